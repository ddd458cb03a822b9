/*
 * Builds, combines and inverts row-vector matrices. Products, transposes and four-component
 * transforms go to the D3DX functions, with some wrappers differing only in argument order; the
 * rest is written out by component. Rotations come in two families: those taking turns multiply on
 * the right and also turn the translation row, while those taking an integer angle mix rows on the
 * left and leave the translation alone. Routines that may work in place gather their results in
 * locals, or copy the input, before they write the output.
 */
#include "game/core/math/bMatrix.h"

#include <cmath>

#include "game/core/math/D3DXMath.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bMath.h"

void bIdentityMatrix(bMatrix4* out)
{
    out->v0 = {1.0f, 0.0f, 0.0f, 0.0f};
    out->v1 = {0.0f, 1.0f, 0.0f, 0.0f};
    out->v2 = {0.0f, 0.0f, 1.0f, 0.0f};
    out->v3 = {0.0f, 0.0f, 0.0f, 1.0f};
}

void bTransformPoint(const bVector3* p, const bMatrix4* m, bVector3* out)
{
    // All three sums are finished before the output is written, so p and out may be the same
    // vector; writing x early would spoil y and z.
    float x = p->x * m->v0.x + p->y * m->v1.x + p->z * m->v2.x + m->v3.x;
    float y = p->x * m->v0.y + p->y * m->v1.y + p->z * m->v2.y + m->v3.y;
    float z = p->x * m->v0.z + p->y * m->v1.z + p->z * m->v2.z + m->v3.z;
    *out = {x, y, z};
}

void bRotateVector(const bVector3* v, const bMatrix4* m, bVector3* out)
{
    float x = v->x * m->v0.x + v->y * m->v1.x + v->z * m->v2.x;
    float y = v->x * m->v0.y + v->y * m->v1.y + v->z * m->v2.y;
    float z = v->x * m->v0.z + v->y * m->v1.z + v->z * m->v2.z;
    *out = {x, y, z};
}

void bTransformVector4Row(const bVector4* v, const bMatrix4* m, bVector4* out) { D3DXVec4Transform(out, v, m); }

// The vector goes through the three-component rotation, so row 3 of m has no effect and w is
// carried across unchanged.
void bRotateVectorKeepW(const bVector4* v, const bMatrix4* m, bVector4* out)
{
    bVector3 r;
    bVector3 in = {v->x, v->y, v->z};
    bRotateVector(&in, m, &r);
    *out = {r.x, r.y, r.z, v->w};
}

void bMulMatrix4(const bMatrix4* a, const bMatrix4* b, bMatrix4* out) { D3DXMatrixMultiply(out, a, b); }

// With row vectors the left factor acts first, so this product applies b and then a. Swapping it
// for bMulMatrix4 without swapping the arguments reverses the order of the transforms.
void bMulMatrix(bMatrix4* out, const bMatrix4* a, const bMatrix4* b) { D3DXMatrixMultiply(out, b, a); }

void bTransformVector4(bVector4* out, const bVector4* v, const bMatrix4* m) { D3DXVec4Transform(out, v, m); }

void bTransformVector3(bVector4* out, const bVector3* v, const bMatrix4* m) { D3DXVec3Transform(out, v, m); }

bMatrix4* bTransposeMatrix(bMatrix4* out, const bMatrix4* m) { return D3DXMatrixTranspose(out, m); }

void bTransposeMatrix4(const bMatrix4* m, bMatrix4* out) { D3DXMatrixTranspose(out, m); }

void bMakeMatrix(bMatrix4* out, const bMatrix4* r, const bVector3* t)
{
    out->v0 = r->v0;
    out->v1 = r->v1;
    out->v2 = r->v2;
    out->v3 = {t->x, t->y, t->z, 1.0f};
}

// A quarter turn (0.25) gives c = 0 and s = 1 up to rounding, so the x axis maps to -z and the z
// axis to +x.
void bMakeRotationY(bMatrix4* out, float turns)
{
    float a = bTurnsToRadians(turns);
    float c = std::cos(a);
    float s = std::sin(a);
    out->v0 = {c, 0.0f, -s, 0.0f};
    out->v1 = {0.0f, 1.0f, 0.0f, 0.0f};
    out->v2 = {s, 0.0f, c, 0.0f};
    out->v3 = {0.0f, 0.0f, 0.0f, 1.0f};
}

namespace {

// Rotates the plane of columns i and j of every row: (mi, mj) -> (mi c - mj s, mi s + mj c).
void RotateColumns(const bMatrix4* m, int i, int j, float c, float s, bMatrix4* out)
{
    // Each new pair needs both old values, so reads come from m and writes go to the copy. This
    // lets bEulerToMatrix pass one matrix as both input and output.
    bMatrix4 r = *m;
    for (int row = 0; row < 4; ++row) {
        const float mi = m->At(row, i), mj = m->At(row, j);
        r.At(row, i) = mi * c - mj * s;
        r.At(row, j) = mi * s + mj * c;
    }
    *out = r;
}

} // namespace

// Row 3 is rotated with the others, so a translated matrix swings around the origin of the space
// it maps into. A quarter turn takes a row (0, 1, 0) to (0, 0, 1).
void bRotateMatrixX(const bMatrix4* m, float turns, bMatrix4* out)
{
    const float a = bTurnsToRadians(turns);
    RotateColumns(m, 1, 2, std::cos(a), std::sin(a), out);
}

// About y the sine enters with the other sign (x' = x c + z s, z' = z c - x s).
void bRotateMatrixY(const bMatrix4* m, float turns, bMatrix4* out)
{
    const float a = bTurnsToRadians(turns);
    RotateColumns(m, 0, 2, std::cos(a), -std::sin(a), out);
}

void bRotateMatrixZ(const bMatrix4* m, float turns, bMatrix4* out)
{
    const float a = bTurnsToRadians(turns);
    RotateColumns(m, 0, 1, std::cos(a), std::sin(a), out);
}

namespace {
// out row = a * p + b * q, component by component.
bVector4 Mix(float a, const bVector4& p, float b, const bVector4& q)
{
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, a * p.w + b * q.w};
}
} // namespace

// Only rows 1 and 2 change, so the matrix turns about its own x axis and keeps its position. Both
// new rows are mixed from the old rows of m, never from a row already replaced.
void bRotateMatrixXAngle(bMatrix4* out, const bMatrix4* m, int angle)
{
    float s, c;
    bSinCos(angle, &s, &c);
    bMatrix4 r = *m;
    r.v1 = Mix(c, m->v1, s, m->v2);
    r.v2 = Mix(-s, m->v1, c, m->v2);
    *out = r;
}

void bRotateMatrixYAngle(bMatrix4* out, const bMatrix4* m, int angle)
{
    float s, c;
    bSinCos(angle, &s, &c);
    bMatrix4 r = *m;
    // The signs match bMakeRotationY: row 0 takes -s of row 2, and row 2 takes +s of row 0.
    r.v0 = Mix(c, m->v0, -s, m->v2);
    r.v2 = Mix(s, m->v0, c, m->v2);
    *out = r;
}

void bRotateMatrixZAngle(bMatrix4* out, const bMatrix4* m, int angle)
{
    float s, c;
    bSinCos(angle, &s, &c);
    bMatrix4 r = *m;
    r.v0 = Mix(c, m->v0, s, m->v1);
    r.v1 = Mix(-s, m->v0, c, m->v1);
    *out = r;
}

float bMatrixDeterminant3(const bMatrix4* m)
{
    const bMatrix4& a = *m;
    return a.At(0, 0) * (a.At(1, 1) * a.At(2, 2) - a.At(1, 2) * a.At(2, 1)) -
           a.At(0, 1) * (a.At(1, 0) * a.At(2, 2) - a.At(1, 2) * a.At(2, 0)) +
           a.At(0, 2) * (a.At(1, 0) * a.At(2, 1) - a.At(1, 1) * a.At(2, 0));
}

void bInvertMatrix(bMatrix4* out, const bMatrix4* m)
{
    // The copy keeps every cofactor reading the old elements when out and m are the same matrix.
    const bMatrix4 a = *m;
    float det = bMatrixDeterminant3(&a);
    if (det == 0.0f) {
        *out = a;
        return;
    }
    float inv[3][3];
    // Entry (i, j) is the cofactor of (j, i) over the determinant, so the transpose is already
    // built into the indices. For a diagonal of (2, 1, 1) the determinant is 2 and this entry is 1
    // / 2 = 0.5.
    inv[0][0] = (a.At(1, 1) * a.At(2, 2) - a.At(1, 2) * a.At(2, 1)) / det;
    inv[0][1] = (a.At(0, 2) * a.At(2, 1) - a.At(0, 1) * a.At(2, 2)) / det;
    inv[0][2] = (a.At(0, 1) * a.At(1, 2) - a.At(0, 2) * a.At(1, 1)) / det;
    inv[1][0] = (a.At(1, 2) * a.At(2, 0) - a.At(1, 0) * a.At(2, 2)) / det;
    inv[1][1] = (a.At(0, 0) * a.At(2, 2) - a.At(0, 2) * a.At(2, 0)) / det;
    inv[1][2] = (a.At(0, 2) * a.At(1, 0) - a.At(0, 0) * a.At(1, 2)) / det;
    inv[2][0] = (a.At(1, 0) * a.At(2, 1) - a.At(1, 1) * a.At(2, 0)) / det;
    inv[2][1] = (a.At(0, 1) * a.At(2, 0) - a.At(0, 0) * a.At(2, 1)) / det;
    inv[2][2] = (a.At(0, 0) * a.At(1, 1) - a.At(0, 1) * a.At(1, 0)) / det;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->At(i, j) = inv[i][j];
        out->At(i, 3) = 0.0f;
    }
    // Undoing p' = p A + t gives p = p' inv(A) - t inv(A), so the 3x3 inverse must be ready first.
    // With x scaled by 2 and a translation of (6, 0, 0), the new x translation is -(6 * 0.5) = -3.
    for (int j = 0; j < 3; ++j)
        out->At(3, j) = -(a.At(3, 0) * inv[0][j] + a.At(3, 1) * inv[1][j] + a.At(3, 2) * inv[2][j]);
    out->At(3, 3) = 1.0f;
}

// The s values are the 2x2 minors of rows 0 and 1, the c values those of rows 2 and 3. Pairing
// each s with the c of the two remaining columns gives the determinant, and the same twelve
// products are reused for the whole inverse.
float bInvertMatrixGeneral(bMatrix4* m)
{
    const bMatrix4 a = *m;
    auto e = [&a](int r, int c) { return a.At(r, c); };
    float s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    float s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    float s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    float s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    float s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    float s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    float c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    float c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    float c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    float c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    float c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    float c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Callers tell success from the returned value, since nothing is written here. The limit is
    // absolute, so scale matters: a uniform scale of 0.005 has determinant 1.25e-7 and is left as
    // it was.
    if (det > -1e-6f && det < 1e-6f)
        return det;
    float b[4][4] = {
        {e(1, 1) * c5 - e(1, 2) * c4 + e(1, 3) * c3, -e(0, 1) * c5 + e(0, 2) * c4 - e(0, 3) * c3,
         e(3, 1) * s5 - e(3, 2) * s4 + e(3, 3) * s3, -e(2, 1) * s5 + e(2, 2) * s4 - e(2, 3) * s3},
        {-e(1, 0) * c5 + e(1, 2) * c2 - e(1, 3) * c1, e(0, 0) * c5 - e(0, 2) * c2 + e(0, 3) * c1,
         -e(3, 0) * s5 + e(3, 2) * s2 - e(3, 3) * s1, e(2, 0) * s5 - e(2, 2) * s2 + e(2, 3) * s1},
        {e(1, 0) * c4 - e(1, 1) * c2 + e(1, 3) * c0, -e(0, 0) * c4 + e(0, 1) * c2 - e(0, 3) * c0,
         e(3, 0) * s4 - e(3, 1) * s2 + e(3, 3) * s0, -e(2, 0) * s4 + e(2, 1) * s2 - e(2, 3) * s0},
        {-e(1, 0) * c3 + e(1, 1) * c1 - e(1, 2) * c0, e(0, 0) * c3 - e(0, 1) * c1 + e(0, 2) * c0,
         -e(3, 0) * s3 + e(3, 1) * s1 - e(3, 2) * s0, e(2, 0) * s3 - e(2, 1) * s1 + e(2, 2) * s0},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m->At(i, j) = b[i][j] / det;
    return det;
}

// Relies on rows 0 to 2 being unit length and mutually perpendicular, which is not checked: a row
// of length 2 would keep its 2 where a true inverse needs 0.5. In exchange there is no division
// and no singular case.
void bInvertRigidMatrix(bMatrix4* out, const bMatrix4* m)
{
    // The one-argument overload passes the same matrix twice, and transposing without this copy
    // would overwrite elements still to be read.
    const bMatrix4 a = *m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->At(i, j) = a.At(j, i);
        out->At(i, 3) = 0.0f;
    }
    for (int i = 0; i < 3; ++i)
        out->At(3, i) = -(a.At(3, 0) * a.At(i, 0) + a.At(3, 1) * a.At(i, 1) + a.At(3, 2) * a.At(i, 2));
    out->At(3, 3) = 1.0f;
}

void bInvertRigidMatrix(bMatrix4* m) { bInvertRigidMatrix(m, m); }

void bBezierCoefficients(bMatrix4* out, const bMatrix4* p)
{
    // Rows of the product are polynomial coefficients from the cubic term down to the constant, so
    // a point is (t^3, t^2, t, 1) times the result. The last row is simply the first control
    // point, the value at t = 0.
    static const bMatrix4 kBezier = {{-1.0f, 3.0f, -3.0f, 1.0f},
                                     {3.0f, -6.0f, 3.0f, 0.0f},
                                     {-3.0f, 3.0f, 0.0f, 0.0f},
                                     {1.0f, 0.0f, 0.0f, 0.0f}};
    D3DXMatrixMultiply(out, &kBezier, p);
}
