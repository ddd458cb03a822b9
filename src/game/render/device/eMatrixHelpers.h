#pragma once
// The renderer's small matrix and vector helpers over the D3DX math: 4x4 row-major matrices used
// with row vectors; 16-bit angles of 65,536 units per turn with the core library's sine and cosine.
// Each helper writes through `out`; out may alias an input only where noted.
#include "game/core/math/bMatrix.h"

#include <cstdint>

// Four R, G, B, A bytes to an A8R8G8B8 word: (p[3] << 24) + (p[0] << 16) + (p[1] << 8) + p[2].
uint32_t PackColourBytes(const uint8_t* p);

// out = a b (may alias).
void eMulMatrix(bMatrix4* out, const bMatrix4* a, const bMatrix4* b);
// out = v m (may alias v).
void eTransformVector4(bVector4* out, const bMatrix4* m, const bVector4* v);
// x, y, z of (v, 1) m, no division by w.
void eTransformVector3(bVector3* out, const bMatrix4* m, const bVector3* v);
// out = m R (may alias m).
void eRotateMatrixX(bMatrix4* out, const bMatrix4* m, uint16_t angle);
void eRotateMatrixY(bMatrix4* out, const bMatrix4* m, uint16_t angle);
void eRotateMatrixZ(bMatrix4* out, const bMatrix4* m, uint16_t angle);
void eMakeRotationZ(bMatrix4* out, uint16_t angle);
// Rotation about a unit axis.
void eMakeAxisRotation(bMatrix4* out, const bVector3* axis, uint16_t angle);
// out = m T(v) (may alias m); out = T(v).
void eTranslateMatrix(bMatrix4* out, const bMatrix4* m, const bVector3* v);
void eMakeTranslation(bMatrix4* out, const bVector3* v);
// For a rotation-plus-translation m: T(-t) R^T (t = row 3, R the 3x3 part). out must not alias m.
bMatrix4* eInvertRigidMatrix(bMatrix4* out, const bMatrix4* m);
// m transposed with row 3 and column 3 cleared (m33 too). out must not alias m.
void eRotationPart(bMatrix4* out, const bMatrix4* m);
// The left-handed look-at of D3DX.
void eLookAtMatrix(bMatrix4* out, const bVector3* eye, const bVector3* at, const bVector3* up);
