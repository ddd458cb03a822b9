/*
 * Converts rotations between quaternions, matrices and Euler angles, and rotates and blends
 * quaternions. The matrix is the hub: Euler conversions in both directions go through it, so its
 * row-vector layout and the X, Y, Z order must agree across all of these functions. Conversions
 * from a quaternion expect unit length and do not normalise.
 */
#include "game/core/math/bQuaternion.h"

#include <cmath>

#include "game/core/math/bMath.h"

void bQuaternionToMatrix(const bVector4* q, bMatrix4* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    out->v0 = {1.0f - 2.0f * (y * y + z * z), 2.0f * (w * z + x * y), 2.0f * (x * z - w * y), 0.0f};
    out->v1 = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
    out->v2 = {2.0f * (w * y + x * z), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
    out->v3 = {0.0f, 0.0f, 0.0f, 1.0f};
}

void bQuaternionXAxis(const bVector4* q, bVector3* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = {1.0f - 2.0f * (y * y + z * z), 2.0f * (w * z + x * y), 2.0f * (x * z - w * y)};
}

void bQuaternionYAxis(const bVector4* q, bVector3* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
}

void bQuaternionZAxis(const bVector4* q, bVector3* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = {2.0f * (w * y + x * z), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
}

namespace {
// m(i, j) is row i, column j of a 3x3 rotation.
template <typename Element>
void MatrixToQuaternion(Element m, bVector4* out)
{
    // The element accessor lets the 4x4 and the packed 3x3 input share this one algorithm.
    float d[3] = {m(0, 0), m(1, 1), m(2, 2)};
    float trace = d[0] + d[1] + d[2];
    // A positive trace means w is above one half, so dividing by it is well conditioned. The
    // identity has trace 3, giving s = 2, w = 1 and a zero vector part.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        float w = s * 0.5f;
        float sp = 0.5f / s;
        *out = {(m(1, 2) - m(2, 1)) * sp, (m(2, 0) - m(0, 2)) * sp, (m(0, 1) - m(1, 0)) * sp, w};
        return;
    }
    // Otherwise the largest diagonal element marks the largest of x, y and z, which then serves as
    // the divisor. A half turn about X has diagonal (1, -1, -1), so i = 0, s = 2, x = 1 and w = 0.
    int i = d[0] < d[1] ? 1 : 0;
    if (d[2] > d[i])
        i = 2;
    // i, j, k stay in cyclic order; swapping j and k would flip the sign of w.
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    float s = std::sqrt(d[i] - (d[j] + d[k]) + 1.0f);
    float c[3];
    c[i] = s * 0.5f;
    float sp = s != 0.0f ? 0.5f / s : 0.0f;
    float w = (m(j, k) - m(k, j)) * sp;
    c[j] = (m(i, j) + m(j, i)) * sp;
    c[k] = (m(i, k) + m(k, i)) * sp;
    *out = {c[0], c[1], c[2], w};
}
} // namespace

void bMatrixToQuaternion(const bMatrix4* m, bVector4* out)
{
    MatrixToQuaternion([m](int r, int c) { return m->At(r, c); }, out);
}

void bMatrixToQuaternion(const float* m3x3, bVector4* out)
{
    MatrixToQuaternion([m3x3](int r, int c) { return m3x3[r * 3 + c]; }, out);
}

void bQuaternionRotate(const bVector4* q, const bVector3* v, bVector3* out)
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    bVector3 u = {q->x, q->y, q->z};
    bVector3 uv, uuv;
    bCross(&uv, &u, v);
    bCross(&uuv, &u, &uv);
    float w2 = 2.0f * q->w;
    *out = {v->x + w2 * uv.x + 2.0f * uuv.x, v->y + w2 * uv.y + 2.0f * uuv.y, v->z + w2 * uv.z + 2.0f * uuv.z};
}

void bQuaternionTransform(const bVector4* q, const bVector3* v, const bVector3* t, bVector3* out)
{
    bVector3 r;
    bQuaternionRotate(q, v, &r);
    *out = r + *t;
}

void bNormalizeQuaternion(const bVector4* q, bVector4* out)
{
    float len = bLength4(q);
    if (len != 0.0f)
        *out = {q->x / len, q->y / len, q->z / len, q->w / len};
    else
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
}

void bQuaternionNlerp(const bVector4* a, const bVector4* b, float t, bVector4* out)
{
    bVector4 sum = {a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w};
    bVector4 diff = {b->x - a->x, b->y - a->y, b->z - a->z, b->w - a->w};
    // The squared lengths differ by four times the dot product, so this tests its sign without
    // computing it. When it is negative a is negated, which is the same rotation, and the blend
    // cannot cancel: for b = -a it yields b at every t.
    float sumSq = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z + sum.w * sum.w;
    float diffSq = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z + diff.w * diff.w;
    float u = 1.0f - t;
    bVector4 r;
    if (sumSq >= diffSq)
        r = {u * a->x + t * b->x, u * a->y + t * b->y, u * a->z + t * b->z, u * a->w + t * b->w};
    else
        r = {t * b->x - u * a->x, t * b->y - u * a->y, t * b->z - u * a->z, t * b->w - u * a->w};
    bNormalizeQuaternion(&r, out);
}

void bEulerToMatrix(const bVector3* turns, bMatrix4* out)
{
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    bMatrix4 m;
    // Each call multiplies on the right of what is already there, so the call order is the
    // rotation order.
    bRotateMatrixX(&identity, turns->x, &m);
    bRotateMatrixY(&m, turns->y, &m);
    bRotateMatrixZ(&m, turns->z, &m);
    *out = m;
}

void bEulerToQuaternion(const bVector3* turns, bVector4* out)
{
    bMatrix4 m;
    bEulerToMatrix(turns, &m);
    bMatrixToQuaternion(&m, out);
}

void bMatrixToEuler(const bMatrix4* m, bVector3* out)
{
    // Element (0, 2) is minus the sine of y. Rounding can push it just past 1, which would make
    // the square root below take a negative number.
    float s = bClamp(m->At(0, 2), -1.0f, 1.0f);
    float c = std::sqrt(1.0f - s * s);
    // The root alone loses the sign of the cosine. Taking it as negative when both elements are
    // negative brings a half turn about Y back as y alone, instead of half turns in both x and z.
    if (m->At(0, 0) < 0.0f && m->At(2, 2) < 0.0f)
        c = -c;
    float x, y, z;
    if (std::fabs(c) > 0.001f) {
        x = std::atan2(m->At(1, 2) / c, m->At(2, 2) / c);
        y = -std::atan2(s, c);
        z = std::atan2(m->At(0, 1) / c, m->At(0, 0) / c);
    } else {
        // With y near a quarter turn, x and z turn about the same axis and only their combination
        // is known, so all of it goes into x and z is set to 0.
        x = std::atan2(-m->At(2, 1), m->At(1, 1));
        y = -std::asin(s);
        z = 0.0f;
    }
    *out = {x / bTwoPi, y / bTwoPi, z / bTwoPi};
}

void bQuaternionToEuler(const bVector4* q, bVector3* out)
{
    bMatrix4 m;
    bQuaternionToMatrix(q, &m);
    bMatrixToEuler(&m, out);
}
