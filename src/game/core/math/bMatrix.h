#pragma once
// 4x4 single-precision matrices, row-major and used with row vectors: a point p transforms as
// p' = p M, rows 0-2 hold the images of the x, y and z axes and row 3 the translation (elements
// 12, 13, 14). Functions take pointers; an output may alias an input unless noted.
#include "game/core/math/bVector.h"

struct bMatrix4 {
    bVector4 v0, v1, v2, v3;

    bVector4& operator[](int row) { return (&v0)[row]; }
    const bVector4& operator[](int row) const { return (&v0)[row]; }
    // Element (row, column).
    float& At(int row, int column) { return (&v0.x)[row * 4 + column]; }
    float At(int row, int column) const { return (&v0.x)[row * 4 + column]; }
    float* Elements() { return &v0.x; }
    const float* Elements() const { return &v0.x; }
};
static_assert(sizeof(bMatrix4) == 64);

void bIdentityMatrix(bMatrix4* out);

// out = (p, 1) M, first three components.
void bTransformPoint(const bVector3* p, const bMatrix4* m, bVector3* out);
// out = (v, 0) M.
void bRotateVector(const bVector3* v, const bMatrix4* m, bVector3* out);
// out = v M for a 4-component v.
void bTransformVector4Row(const bVector4* v, const bMatrix4* m, bVector4* out);
// out.xyz = (v.xyz, 0) M, out.w = v.w.
void bRotateVectorKeepW(const bVector4* v, const bMatrix4* m, bVector4* out);

// out = a b.
void bMulMatrix4(const bMatrix4* a, const bMatrix4* b, bMatrix4* out);
// out = b a (the arguments reach the row-vector product in reverse).
void bMulMatrix(bMatrix4* out, const bMatrix4* a, const bMatrix4* b);
// out = v M.
void bTransformVector4(bVector4* out, const bVector4* v, const bMatrix4* m);
// out = (v, 1) M, all four components.
void bTransformVector3(bVector4* out, const bVector3* v, const bMatrix4* m);
bMatrix4* bTransposeMatrix(bMatrix4* out, const bMatrix4* m);
void bTransposeMatrix4(const bMatrix4* m, bMatrix4* out);

// Upper 3x4 from r, translation row (t, 1).
void bMakeMatrix(bMatrix4* out, const bMatrix4* r, const bVector3* t);
// Rotation about Y by an angle in turns.
void bMakeRotationY(bMatrix4* out, float turns);
// out = M R, R the rotation about the axis by an angle in turns (every row of M rotated).
void bRotateMatrixX(const bMatrix4* m, float turns, bMatrix4* out);
void bRotateMatrixY(const bMatrix4* m, float turns, bMatrix4* out);
void bRotateMatrixZ(const bMatrix4* m, float turns, bMatrix4* out);
// out = R M (rows of M mixed), R the rotation by a 16-bit angle.
void bRotateMatrixXAngle(bMatrix4* out, const bMatrix4* m, int angle);
void bRotateMatrixYAngle(bMatrix4* out, const bMatrix4* m, int angle);
void bRotateMatrixZAngle(bMatrix4* out, const bMatrix4* m, int angle);

// Inverse of an affine matrix (3x3 by cofactors, translation -t times the inverse, column 3 =
// (0, 0, 0, 1)). A determinant of exactly 0 gives a copy of m.
void bInvertMatrix(bMatrix4* out, const bMatrix4* m);
// Full 4x4 inverse in place; returns the determinant. Within (-1e-6, 1e-6) m is left unchanged.
float bInvertMatrixGeneral(bMatrix4* m);
// Inverse of rotation plus translation: the 3x3 transposed, translation -(t . row i).
void bInvertRigidMatrix(bMatrix4* m);
void bInvertRigidMatrix(bMatrix4* out, const bMatrix4* m);
float bMatrixDeterminant3(const bMatrix4* m);
// out = B P, B the cubic Bezier basis, the rows of P the four control points.
void bBezierCoefficients(bMatrix4* out, const bMatrix4* p);
