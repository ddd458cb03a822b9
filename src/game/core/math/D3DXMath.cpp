/*
 * Multiplies and transposes 4x4 matrices and transforms row vectors; each function builds its
 * result in a local and stores it last, so the output may be one of the inputs, and returns the
 * output pointer so calls can be nested.
 */
#include "game/core/math/D3DXMath.h"

bMatrix4* D3DXMatrixMultiply(bMatrix4* out, const bMatrix4* a, const bMatrix4* b)
{
    bMatrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.At(i, j) = a->At(i, 0) * b->At(0, j) + a->At(i, 1) * b->At(1, j) + a->At(i, 2) * b->At(2, j) +
                         a->At(i, 3) * b->At(3, j);
        }
    }
    *out = r;
    return out;
}

bMatrix4* D3DXMatrixTranspose(bMatrix4* out, const bMatrix4* m)
{
    bMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.At(i, j) = m->At(j, i);
    *out = r;
    return out;
}

bVector4* D3DXVec3Transform(bVector4* out, const bVector3* v, const bMatrix4* m)
{
    bVector4 r;
    // Row 3 is added unscaled because w counts as 1; the result is not divided by its w.
    for (int j = 0; j < 4; ++j)
        r[j] = v->x * m->At(0, j) + v->y * m->At(1, j) + v->z * m->At(2, j) + m->At(3, j);
    *out = r;
    return out;
}

bVector4* D3DXVec4Transform(bVector4* out, const bVector4* v, const bMatrix4* m)
{
    bVector4 r;
    for (int j = 0; j < 4; ++j)
        r[j] = v->x * m->At(0, j) + v->y * m->At(1, j) + v->z * m->At(2, j) + v->w * m->At(3, j);
    *out = r;
    return out;
}
