#pragma once
// Unit quaternions as bVector4 {x, y, z, w}, w the scalar part. A quaternion q rotates v to q v q*,
// which equals v times the matrix bQuaternionToMatrix builds. Euler angles are in turns and mean
// rotate about X, then Y, then Z (the matrix Rx Ry Rz in row-vector form).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

void bQuaternionToMatrix(const bVector4* q, bMatrix4* out);
// Rows 0, 1 and 2 of that matrix.
void bQuaternionXAxis(const bVector4* q, bVector3* out);
void bQuaternionYAxis(const bVector4* q, bVector3* out);
void bQuaternionZAxis(const bVector4* q, bVector3* out);
// Trace method; from the rotation part of a 4x4 or from a row-major 3x3 (9 floats).
void bMatrixToQuaternion(const bMatrix4* m, bVector4* out);
void bMatrixToQuaternion(const float* m3x3, bVector4* out);
// q v q*.
void bQuaternionRotate(const bVector4* q, const bVector3* v, bVector3* out);
// q v q* + t.
void bQuaternionTransform(const bVector4* q, const bVector3* v, const bVector3* t, bVector3* out);
// Normalised linear blend, taking the shorter way round.
void bQuaternionNlerp(const bVector4* a, const bVector4* b, float t, bVector4* out);
// q / |q|; a zero quaternion stays zero.
void bNormalizeQuaternion(const bVector4* q, bVector4* out);
// The rotation matrix of Euler angles (turns).
void bEulerToMatrix(const bVector3* turns, bMatrix4* out);
void bEulerToQuaternion(const bVector3* turns, bVector4* out);
void bMatrixToEuler(const bMatrix4* m, bVector3* out);
void bQuaternionToEuler(const bVector4* q, bVector3* out);
