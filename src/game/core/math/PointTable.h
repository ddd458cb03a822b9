#pragma once
// Piecewise-linear lookup tables: {x, y} pairs sorted by x, and tables of values at evenly spaced x.
#include "game/core/math/bVector.h"

class PointTable {
public:
    // The pairs are not copied; they must outlive the table.
    PointTable(const bVector2* pairs, int count) : mPairs(pairs), mCount(count) {}

    // The first y at or before the first x (or for one pair), the last y at or after the last x,
    // otherwise linear interpolation in [x_i, x_i+1) (the mean of the two y values when the
    // interval is narrower than 1e-6). An empty table gives 0.
    float GetValue(float x) const;

    int GetCount() const { return mCount; }

private:
    const bVector2* mPairs;
    int mCount;
};

struct bUniformTable {
    int count;
    float firstX;
    float inverseStep;
    const float* values;
};

// a = (x - firstX) * inverseStep: the first value when a < 0, the last when (int)a >= count - 1
// (or a is not a number), otherwise linear between values (int)a and (int)a + 1. An empty table
// gives 0.
float bUniformTableValue(const bUniformTable* table, float x);

// out = (1 - t) b + t a.
void bLerp(float* out, float a, float b, float t);
void bLerp(bVector3* out, const bVector3* a, const bVector3* b, float t);
