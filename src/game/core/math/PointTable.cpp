/*
 * Looks values up in piecewise-linear tables, by bisection where the x positions are free and by
 * direct index where they are evenly spaced. Both lookups hold the end values outside the table.
 */
#include "game/core/math/PointTable.h"

float PointTable::GetValue(float x) const
{
    if (mCount <= 0 || mPairs == nullptr)
        return 0.0f;
    if (mCount == 1 || x <= mPairs[0].x)
        return mPairs[0].y;
    if (x >= mPairs[mCount - 1].x)
        return mPairs[mCount - 1].y;
    // The end checks leave at least two pairs and x strictly between the ends, so lo and hi start
    // as a valid bracket.
    int lo = 0, hi = mCount - 1;
    // Bisect for x_lo <= x < x_hi.
    while (hi - lo > 1) {
        int mid = (lo + hi) >> 1;
        if (mPairs[mid].x > x)
            hi = mid;
        else
            lo = mid;
    }
    const bVector2& a = mPairs[lo];
    const bVector2& b = mPairs[hi];
    float width = b.x - a.x;
    if (width < 1e-6f)
        return (a.y + b.y) * 0.5f;
    return a.y + (b.y - a.y) * (x - a.x) / width;
}

float bUniformTableValue(const bUniformTable* table, float x)
{
    if (table->count <= 0 || table->values == nullptr)
        return 0.0f;
    // With firstX 10 and inverseStep 0.5, x = 13 gives a = 1.5, halfway between values 1 and 2.
    float a = (x - table->firstX) * table->inverseStep;
    if (a < 0.0f)
        return table->values[0];
    // Compare as floats first: (int) of a huge or NaN value would index outside the table.
    if (!(a < (float)(table->count - 1)))
        return table->values[table->count - 1];
    int i = (int)a;
    if (i >= table->count - 1)
        return table->values[table->count - 1];
    float f = a - (float)i;
    return table->values[i] + (table->values[i + 1] - table->values[i]) * f;
}

// t weights a: t = 1 gives a and t = 0 gives b.
void bLerp(float* out, float a, float b, float t) { *out = (1.0f - t) * b + t * a; }

void bLerp(bVector3* out, const bVector3* a, const bVector3* b, float t)
{
    float u = 1.0f - t;
    *out = {u * b->x + t * a->x, u * b->y + t * a->y, u * b->z + t * a->z};
}
