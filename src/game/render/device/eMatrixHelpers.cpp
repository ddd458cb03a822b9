/*
 * Builds and combines 4x4 transforms for row vectors, where the left factor of a product applies
 * first and translation sits in row 3. The rotate and translate helpers build a local matrix and
 * multiply it on the right of the input, so the output is not touched before the product. The
 * inverse, rotation-part and look-at helpers fill the output element by element instead.
 */
#include "game/render/device/eMatrixHelpers.h"

#include "game/core/math/D3DXMath.h"
#include "game/core/math/bAngle.h"

#include <cmath>

namespace {

void MatrixIdentity(bMatrix4* m)
{
    *m = bMatrix4{};
    m->At(0, 0) = m->At(1, 1) = m->At(2, 2) = m->At(3, 3) = 1.0f;
}

bVector3 MatrixNormalise(const bVector3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged, which avoids dividing by 0.
    if (len == 0.0f)
        return v;
    return {v.x / len, v.y / len, v.z / len};
}

bVector3 MatrixCross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float MatrixDot(const bVector3& a, const bVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void RotationAbout(bMatrix4* r, int axis, uint16_t angle)
{
    float s = 0.0f, c = 0.0f;
    bSinCos(angle, &s, &c);
    MatrixIdentity(r);
    // a and b are the two axes that turn: 1 and 2 for X, 0 and 2 for Y, 0 and 1 for Z. A Z angle
    // of 16384, a quarter turn, takes row vector (1, 0, 0) to (0, 1, 0).
    const int a = axis == 0 ? 1 : 0;
    const int b = axis == 2 ? 1 : 2;
    r->At(a, a) = c;
    r->At(b, b) = c;
    if (axis == 1) {
        // Ry: m00 = c, m02 = -s, m20 = s, m22 = c.
        r->At(0, 2) = -s;
        r->At(2, 0) = s;
    } else {
        r->At(a, b) = s;
        r->At(b, a) = -s;
    }
}

} // namespace

uint32_t PackColourBytes(const uint8_t* p)
{
    // Bytes 11 22 33 FF in hex give 0xFF112233.
    return (uint32_t(p[3]) << 24) + (uint32_t(p[0]) << 16) + (uint32_t(p[1]) << 8) + uint32_t(p[2]);
}

void eMulMatrix(bMatrix4* out, const bMatrix4* a, const bMatrix4* b)
{
    D3DXMatrixMultiply(out, a, b);
}

void eTransformVector4(bVector4* out, const bMatrix4* m, const bVector4* v)
{
    D3DXVec4Transform(out, v, m);
}

void eTransformVector3(bVector3* out, const bMatrix4* m, const bVector3* v)
{
    bVector4 r;
    D3DXVec3Transform(&r, v, m);
    *out = {r.x, r.y, r.z};
}

void eRotateMatrixX(bMatrix4* out, const bMatrix4* m, uint16_t angle)
{
    bMatrix4 r;
    RotationAbout(&r, 0, angle);
    D3DXMatrixMultiply(out, m, &r);
}

void eRotateMatrixY(bMatrix4* out, const bMatrix4* m, uint16_t angle)
{
    bMatrix4 r;
    RotationAbout(&r, 1, angle);
    D3DXMatrixMultiply(out, m, &r);
}

void eRotateMatrixZ(bMatrix4* out, const bMatrix4* m, uint16_t angle)
{
    bMatrix4 r;
    RotationAbout(&r, 2, angle);
    D3DXMatrixMultiply(out, m, &r);
}

void eMakeRotationZ(bMatrix4* out, uint16_t angle)
{
    RotationAbout(out, 2, angle);
}

void eMakeAxisRotation(bMatrix4* out, const bVector3* axis, uint16_t angle)
{
    float s = 0.0f, c = 0.0f;
    bSinCos(angle, &s, &c);
    const float x = axis->x, y = axis->y, z = axis->z, t = 1.0f - c;
    MatrixIdentity(out);
    // The sine terms have the opposite sign to RotationAbout: for axis (0, 0, 1), m01 is -s here
    // and +s there. The axis is not normalised here.
    out->At(0, 0) = x * x * t + c;
    out->At(0, 1) = x * y * t - z * s;
    out->At(0, 2) = x * z * t + y * s;
    out->At(1, 0) = x * y * t + z * s;
    out->At(1, 1) = y * y * t + c;
    out->At(1, 2) = y * z * t - x * s;
    out->At(2, 0) = x * z * t - y * s;
    out->At(2, 1) = y * z * t + x * s;
    out->At(2, 2) = z * z * t + c;
}

void eMakeTranslation(bMatrix4* out, const bVector3* v)
{
    MatrixIdentity(out);
    out->At(3, 0) = v->x;
    out->At(3, 1) = v->y;
    out->At(3, 2) = v->z;
}

void eTranslateMatrix(bMatrix4* out, const bMatrix4* m, const bVector3* v)
{
    bMatrix4 t;
    eMakeTranslation(&t, v);
    D3DXMatrixMultiply(out, m, &t);
}

bMatrix4* eInvertRigidMatrix(bMatrix4* out, const bMatrix4* m)
{
    // T(-t) R^T: the rotation transposed, the translation -t R^T.
    const bVector3 t{m->At(3, 0), m->At(3, 1), m->At(3, 2)};
    MatrixIdentity(out);
    // The transpose is the inverse only while the 3x3 rows are orthonormal; scale in m is not
    // undone.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->At(r, c) = m->At(c, r);
    // Reads the transposed part from out, so it must follow the loop above.
    for (int c = 0; c < 3; ++c)
        out->At(3, c) = -(t.x * out->At(0, c) + t.y * out->At(1, c) + t.z * out->At(2, c));
    return out;
}

void eRotationPart(bMatrix4* out, const bMatrix4* m)
{
    *out = bMatrix4{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->At(r, c) = m->At(c, r);
}

void eLookAtMatrix(bMatrix4* out, const bVector3* eye, const bVector3* at, const bVector3* up)
{
    const bVector3 z = MatrixNormalise(*at - *eye);
    // If up is parallel to the view direction and the cross product comes out zero, x and y both
    // stay zero vectors.
    const bVector3 x = MatrixNormalise(MatrixCross(*up, z));
    const bVector3 y = MatrixNormalise(MatrixCross(z, x));
    MatrixIdentity(out);
    const bVector3 axes[3] = {x, y, z};
    // Axes go in columns so that a row vector is dotted with each, and row 3 moves the eye to the
    // origin. An eye at (0, 0, -5) looking at the origin with up (0, 1, 0) gets row 3 of (0, 0, 5,
    // 1).
    for (int c = 0; c < 3; ++c) {
        out->At(0, c) = axes[c].x;
        out->At(1, c) = axes[c].y;
        out->At(2, c) = axes[c].z;
        out->At(3, c) = -MatrixDot(axes[c], *eye);
    }
}
