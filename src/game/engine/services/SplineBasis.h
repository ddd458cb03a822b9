#pragma once
// The Catmull-Rom basis matrices of the spline records: position, first and second derivative,
// each stored transposed. Built on first use.
#include "game/core/math/bMatrix.h"

struct SplineBasis {
    bMatrix4 position;
    bMatrix4 firstDerivative;
    bMatrix4 secondDerivative;
};

const SplineBasis& InitSplineBasis();
