#pragma once
// Small vector, matrix and angle routines shared by the camera, scene and animation code, and the
// conversions between the world (z up: x forward, y left) and simulation (y up) axis conventions:
// a world vector (x, y, z) is (-y, z, x) in simulation space, a simulation vector (x, y, z) is
// (z, -x, y) in the world. The render camera's own frame is x right, y up, z forward.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

void bAdd(bVector3* out, const bVector3* a, const bVector3* b);
void bNegate(bVector3* out, const bVector3* v);
void bScale(bVector3* out, const bVector3* v, float s);
inline bVector3 operator-(const bVector3& v)
{
    bVector3 r;
    bNegate(&r, &v);
    return r;
}
// out = a x b; returns out.
bVector3* bCrossInto(bVector3* out, const bVector3* a, const bVector3* b);
bMatrix4* bCopyMatrix4(bMatrix4* dst, const bMatrix4* src);
// Rows 0..2 = the three rotation rows (four floats each), row 3 = (position, 1).
void bMatrixFromRows(bMatrix4* dst, const bVector4 rows[3], const bVector3* position);
// The normalised second column of the matrix, in a routine-owned static vector.
const bVector3* bMatrixColumn1NormalisedA(const bMatrix4* m);
const bVector3* bMatrixColumn1NormalisedB(const bMatrix4* m);
// A 16-bit angle (65536 per turn) in degrees.
float bAngToDeg(uint16_t angle);
float bExp(float x);

void bConvertToSimMatrix(bMatrix4* dst, const bMatrix4* src);
void bConvertToWorldMatrix(bMatrix4* dst, const bMatrix4* src);
void bConvertRenderToWorldMatrix(bMatrix4* dst, const bMatrix4* src);
