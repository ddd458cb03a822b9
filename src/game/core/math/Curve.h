#pragma once
// Data-driven curves: natural cubic splines through points on normalised axes. X holds positions
// in [0, 1] in increasing order, Y normalised values and Y2 the spline's second derivatives; the
// ranges map x into [0, 1] and the spline's value back to [y min, y max].

struct bCurveRange {
    float xMin, xMax, yMin, yMax;
};

class Curve {
public:
    Curve() = default;
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // Points the curve at arrays the caller keeps (not owned).
    void Attach(const bCurveRange& range, float* x, float* y, float* y2, int count);
    // Copies another curve's ranges, fifth value and arrays into arrays of its own.
    void Clone(const Curve& other);

    float GetValue(float x) const;
    // x clamped to [x min, x max], the value clamped to [y min, y max].
    float GetValueClamped(float x) const;
    // The straight line through the values at x min and x max (the value at x min when the
    // x range is below 1e-6).
    float GetLinearValue(float x) const;

    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    float fifth = 1.0f; // carried along with the curve, not used in evaluation
    float* X = nullptr;
    int xCount = 0;
    float* Y = nullptr;
    int yCount = 0;
    float* Y2 = nullptr;
    int y2Count = 0;
    int owned = 0; // 1 when Clone allocated the arrays

private:
    void FreeOwned();
};

// Value of the spline through n points at x. Equal x min and x max give (y min + y max) / 2;
// outside the x range the end values hold; a zero-width interval gives 0. A single point is a
// constant; no points give y min.
float bSplineValue(float x, float xMin, float xMax, float yMin, float yMax, const float* X, const float* Y,
                   const float* Y2, int n);
// Second derivatives of the cubic spline through (x, y). An end slope above 999 makes that end
// natural; otherwise the end is clamped to the slope. Zero-width intervals contribute no slope.
void bSplineSecondDerivatives(const float* x, const float* y, int n, float startSlope, float endSlope, float* y2);

// A curve through raw points: the ranges are the points' extents and the arrays the normalised
// points (capacity floats each). One point gives a constant, two are put in increasing position
// order, three or more must not decrease in position (only the first pair must strictly increase).
// Fails when count exceeds capacity or is below 1.
bool bCurveFromPoints(const float* values, const float* positions, int count, bCurveRange* range, float* outX,
                      float* outY, float* outY2, int capacity);
// Points at normalised positions whose values get a linear ramp from rampStart at position 0 to
// rampEnd at position 1, divided by range->yMax - range->yMin (1 when that is 0).
bool bCurveWithRamp(const float* positions, const float* values, int count, float rampStart, float rampEnd,
                    const bCurveRange* range, float* outX, float* outY, float* outY2, int capacity);
// (1 - weight) a + weight b, with b's values mapped into a's value range, resampled at sampleCount
// evenly spaced positions k / sampleCount, rescaled to [0, 1]; the ranges blended by weight.
bool bBlendCurves(const Curve& a, const Curve& b, float weight, int sampleCount, bCurveRange* range, float* outX,
                  float* outY, float* outY2, int capacity);
