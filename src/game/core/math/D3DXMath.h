#pragma once
// The four D3DX 9 matrix and vector functions the core library builds on, with the same row-vector
// conventions: vectors are rows and multiply matrices from the left. Outputs may alias inputs.
#include "game/core/math/bMatrix.h"

// out = a b.
bMatrix4* D3DXMatrixMultiply(bMatrix4* out, const bMatrix4* a, const bMatrix4* b);
bMatrix4* D3DXMatrixTranspose(bMatrix4* out, const bMatrix4* m);
// out = (v, 1) M.
bVector4* D3DXVec3Transform(bVector4* out, const bVector3* v, const bMatrix4* m);
// out = v M.
bVector4* D3DXVec4Transform(bVector4* out, const bVector4* v, const bMatrix4* m);
