/*
 * Builds, stores and evaluates cubic spline curves whose points are kept as fractions of an x and
 * a y range. The builders fill arrays supplied by the caller with positions, values and second
 * derivatives; a curve then borrows such arrays or copies them, and evaluation finds the segment
 * and scales the result back to the range. Second derivatives must be recomputed whenever
 * positions or values change, since evaluation reads them as stored.
 */
#include "game/core/math/Curve.h"

#include <cstring>

namespace {
// A slope above this asks for a natural end, with second derivative 0; the callers here pass 1000.
constexpr float kNaturalSlope = 999.0f;

float Quotient(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

float* CopyArray(const float* from, int count)
{
    if (from == nullptr || count <= 0)
        return nullptr;
    float* to = new float[count];
    std::memcpy(to, from, sizeof(float) * (size_t)count);
    return to;
}
} // namespace

Curve::~Curve() { FreeOwned(); }

void Curve::FreeOwned()
{
    if (owned) {
        delete[] X;
        delete[] Y;
        delete[] Y2;
    }
    X = Y = Y2 = nullptr;
    xCount = yCount = y2Count = 0;
    owned = 0;
}

void Curve::Attach(const bCurveRange& range, float* x, float* y, float* y2, int count)
{
    FreeOwned();
    xMin = range.xMin;
    xMax = range.xMax;
    yMin = range.yMin;
    yMax = range.yMax;
    // The arrays are borrowed: owned is 0 after FreeOwned, so they must outlive the curve's use of
    // them, and each must hold count elements.
    X = x;
    Y = y;
    Y2 = y2;
    xCount = yCount = y2Count = count;
}

void Curve::Clone(const Curve& other)
{
    // Freeing first would destroy the source when a curve is cloned onto itself.
    if (&other == this)
        return;
    FreeOwned();
    xMin = other.xMin;
    xMax = other.xMax;
    yMin = other.yMin;
    yMax = other.yMax;
    fifth = other.fifth;
    X = CopyArray(other.X, other.xCount);
    xCount = X ? other.xCount : 0;
    Y = CopyArray(other.Y, other.yCount);
    yCount = Y ? other.yCount : 0;
    Y2 = CopyArray(other.Y2, other.y2Count);
    y2Count = Y2 ? other.y2Count : 0;
    owned = 1;
}

float Curve::GetValue(float x) const
{
    int n = xCount;
    if (yCount < n)
        n = yCount;
    if (y2Count < n)
        n = y2Count;
    return bSplineValue(x, xMin, xMax, yMin, yMax, X, Y, Y2, n);
}

float Curve::GetValueClamped(float x) const
{
    float cx = x < xMin ? xMin : (x > xMax ? xMax : x);
    float v = GetValue(cx);
    // The spline can overshoot between points, so clamping x alone does not keep the value within
    // yMin..yMax.
    return v < yMin ? yMin : (v > yMax ? yMax : v);
}

float Curve::GetLinearValue(float x) const
{
    float v0 = GetValue(xMin);
    float span = xMax - xMin;
    if (span < 1e-6f)
        return v0;
    float v1 = GetValue(xMax);
    return v0 + (v1 - v0) * (x - xMin) / span;
}

float bSplineValue(float x, float xMin, float xMax, float yMin, float yMax, const float* X, const float* Y,
                   const float* Y2, int n)
{
    if (xMin == xMax)
        return (yMin + yMax) / 2.0f;
    if (n <= 0)
        return yMin;
    float range = yMax - yMin;
    if (x > xMax)
        return yMin + range * Y[n - 1];
    float t = (x - xMin) / (xMax - xMin);
    if (x < xMin)
        return yMin + range * Y[0];
    if (n == 1)
        return yMin + range * Y[0];
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        int k = (hi + lo) >> 1;
        if (X[k] > t)
            hi = k;
        else
            lo = k;
    }
    float h = X[hi] - X[lo];
    if (h == 0.0f)
        return 0.0f;
    float A = (X[hi] - t) / h;
    float B = (t - X[lo]) / h;
    // The cubic terms vanish where A or B is 1, so the curve passes through its points. With Y =
    // 0, 1, 0 at X = 0, 0.5, 1 and Y2 = 0, -12, 0, t = 0.25 gives 0.5 + 4.5 x 0.25 / 6 = 0.6875.
    float s = A * Y[lo] + B * Y[hi] + ((A * A * A - A) * Y2[lo] + (B * B * B - B) * Y2[hi]) * (h * h) / 6.0f;
    return yMin + range * s;
}

// Solves a tridiagonal system in two passes: the forward sweep leaves elimination factors in y2
// and right-hand sides in u, then the backward pass turns y2 into the second derivatives. x must
// ascend. Natural ends with x = 0, 0.5, 1 and y = 0, 1, 0 give u[1] = -24 / 2 = -12 and y2 = 0,
// -12, 0.
void bSplineSecondDerivatives(const float* x, const float* y, int n, float startSlope, float endSlope, float* y2)
{
    if (n <= 0)
        return;
    if (n == 1) {
        y2[0] = 0.0f;
        return;
    }
    float* u = new float[n];
    if (startSlope > kNaturalSlope) {
        y2[0] = 0.0f;
        u[0] = 0.0f;
    } else {
        float h = x[1] - x[0];
        y2[0] = -0.5f;
        u[0] = Quotient(3.0f, h) * (Quotient(y[1] - y[0], h) - startSlope);
    }
    for (int i = 1; i < n - 1; ++i) {
        float sig = Quotient(x[i] - x[i - 1], x[i + 1] - x[i - 1]);
        float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        float d = Quotient(y[i + 1] - y[i], x[i + 1] - x[i]) - Quotient(y[i] - y[i - 1], x[i] - x[i - 1]);
        u[i] = (Quotient(6.0f * d, x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    float qn, un;
    if (endSlope > kNaturalSlope) {
        qn = 0.0f;
        un = 0.0f;
    } else {
        float h = x[n - 1] - x[n - 2];
        qn = 0.5f;
        un = Quotient(3.0f, h) * (endSlope - Quotient(y[n - 1] - y[n - 2], h));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    delete[] u;
}

// Takes values before positions, the reverse of bCurveWithRamp. Two points in falling order are
// swapped; three or more must already ascend, the first step strictly. Positions 10, 20, 30 with
// values 5, 15, 5 become X = 0, 0.5, 1 and Y = 0, 1, 0. On failure no output is written.
bool bCurveFromPoints(const float* values, const float* positions, int count, bCurveRange* range, float* outX,
                      float* outY, float* outY2, int capacity)
{
    if (count < 1 || count > capacity)
        return false;
    float px[2], py[2];
    const float* pos = positions;
    const float* val = values;
    if (count == 2 && positions[0] > positions[1]) {
        px[0] = positions[1];
        px[1] = positions[0];
        py[0] = values[1];
        py[1] = values[0];
        pos = px;
        val = py;
    }
    if (count >= 3) {
        if (!(pos[1] > pos[0]))
            return false;
        for (int i = 2; i < count; ++i)
            if (!(pos[i] >= pos[i - 1]))
                return false;
    }
    bCurveRange r = {pos[0], pos[0], val[0], val[0]};
    for (int i = 1; i < count; ++i) {
        if (pos[i] < r.xMin)
            r.xMin = pos[i];
        if (pos[i] > r.xMax)
            r.xMax = pos[i];
        if (val[i] < r.yMin)
            r.yMin = val[i];
        if (val[i] > r.yMax)
            r.yMax = val[i];
    }
    for (int i = 0; i < count; ++i) {
        outX[i] = Quotient(pos[i] - r.xMin, r.xMax - r.xMin);
        outY[i] = Quotient(val[i] - r.yMin, r.yMax - r.yMin);
    }
    *range = r;
    bSplineSecondDerivatives(outX, outY, count, 1000.0f, 1000.0f, outY2);
    return true;
}

bool bCurveWithRamp(const float* positions, const float* values, int count, float rampStart, float rampEnd,
                    const bCurveRange* range, float* outX, float* outY, float* outY2, int capacity)
{
    if (count < 1 || count > capacity)
        return false;
    float span = range->yMax - range->yMin;
    if (span == 0.0f)
        span = 1.0f;
    for (int i = 0; i < count; ++i) {
        // Positions must already be fractions of the range, since they weight the ramp and are
        // stored unchanged. Values count from yMin: with span 10, value 3 and a ramp from 0 to 4,
        // position 0.5 gives (3 + 2) / 10 = 0.5.
        float ramp = rampStart + (rampEnd - rampStart) * positions[i];
        outX[i] = positions[i];
        outY[i] = (values[i] + ramp) / span;
    }
    bSplineSecondDerivatives(outX, outY, count, 1000.0f, 1000.0f, outY2);
    return true;
}

namespace {
int ArrayCount(const Curve& c)
{
    int n = c.xCount;
    if (c.yCount < n)
        n = c.yCount;
    if (c.y2Count < n)
        n = c.y2Count;
    return n;
}

// The curve's normalised value at normalised position t.
float Normalised(const Curve& c, float t) { return bSplineValue(t, 0.0f, 1.0f, 0.0f, 1.0f, c.X, c.Y, c.Y2, ArrayCount(c)); }

float Blend(float a, float b, float w) { return (1.0f - w) * a + w * b; }
} // namespace

bool bBlendCurves(const Curve& a, const Curve& b, float weight, int sampleCount, bCurveRange* range, float* outX,
                  float* outY, float* outY2, int capacity)
{
    int na = ArrayCount(a), nb = ArrayCount(b);
    if (sampleCount < 1 || sampleCount > capacity || na < 1 || nb < 1)
        return false;

    // Union of both curves' positions, in order and without repeats.
    float* ux = new float[na + nb];
    float* uy = new float[na + nb];
    int nu = 0, ia = 0, ib = 0;
    while (ia < na || ib < nb) {
        float next;
        // Both position lists must ascend; on a tie a's entry goes first and b's equal one is then
        // dropped below.
        if (ib >= nb || (ia < na && a.X[ia] <= b.X[ib]))
            next = a.X[ia++];
        else
            next = b.X[ib++];
        if (nu == 0 || next > ux[nu - 1])
            ux[nu++] = next;
    }
    float aSpan = a.yMax - a.yMin;
    for (int i = 0; i < nu; ++i) {
        float va = Normalised(a, ux[i]);
        float realB = b.yMin + (b.yMax - b.yMin) * Normalised(b, ux[i]);
        // Brings b into a's normalised units before mixing: with a spanning 0 to 10 and b 0 to 20,
        // b's 0.5 is 10 in real units and becomes 1.
        float vb = aSpan != 0.0f ? (realB - a.yMin) / aSpan : realB - a.yMin;
        uy[i] = Blend(va, vb, weight);
    }

    // Resample linearly at k / sampleCount.
    float lo = 0.0f, hi = 0.0f;
    int seg = 0;
    for (int k = 0; k < sampleCount; ++k) {
        // The last sample falls short of 1: four samples land at 0, 0.25, 0.5 and 0.75. t only
        // rises, so seg never has to move back.
        float t = (float)k / (float)sampleCount;
        while (seg + 1 < nu && ux[seg + 1] <= t)
            ++seg;
        float v;
        if (seg + 1 >= nu || t <= ux[seg]) {
            v = uy[seg];
        } else {
            float h = ux[seg + 1] - ux[seg];
            v = uy[seg] + (uy[seg + 1] - uy[seg]) * (t - ux[seg]) / h;
        }
        outX[k] = t;
        outY[k] = v;
        if (k == 0 || v < lo)
            lo = v;
        if (k == 0 || v > hi)
            hi = v;
    }
    delete[] ux;
    delete[] uy;

    float span = hi - lo;
    // In a flat result every numerator below is 0, so a non-zero divisor is enough to give zeros.
    if (span == 0.0f)
        span = hi != 0.0f ? hi : 1e-6f;
    for (int k = 0; k < sampleCount; ++k)
        outY[k] = (outY[k] - lo) / span;

    range->xMin = Blend(a.xMin, b.xMin, weight);
    range->xMax = Blend(a.xMax, b.xMax, weight);
    range->yMin = Blend(a.yMin, b.yMin, weight);
    range->yMax = Blend(a.yMax, b.yMax, weight);
    bSplineSecondDerivatives(outX, outY, sampleCount, 1000.0f, 1000.0f, outY2);
    return true;
}
