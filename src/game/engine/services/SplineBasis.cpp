/*
 * Builds the three matrices once, on the first call, and returns the same object ever after.
 */
#include "game/engine/services/SplineBasis.h"

namespace {

bMatrix4 Rows(const float (&m)[16])
{
    bMatrix4 out;
    for (int i = 0; i < 16; ++i)
        out.Elements()[i] = m[i];
    bMatrix4 t;
    bTransposeMatrix4(&out, &t);
    return t;
}

SplineBasis Build()
{
    static const float kPosition[16] = {0, -0.5f, 1, -0.5f, 1, 0, -2.5f, 1.5f, 0, 0.5f, 2, -1.5f, 0, 0, -0.5f, 0.5f};
    // Each row is the derivative of the same row above, lowest power first: -0.5t + t^2 - 0.5t^3
    // gives -0.5 + 2t - 1.5t^2.
    static const float kFirst[16] = {-0.5f, 2, -1.5f, 0, 0, -5, 4.5f, 0, 0.5f, 4, -4.5f, 0, 0, -1, 1.5f, 0};
    static const float kSecond[16] = {2, -3, 0, 0, -5, 9, 0, 0, 4, -9, 0, 0, -1, 3, 0, 0};
    return SplineBasis{Rows(kPosition), Rows(kFirst), Rows(kSecond)};
}

} // namespace

const SplineBasis& InitSplineBasis()
{
    static const SplineBasis basis = Build();
    return basis;
}
