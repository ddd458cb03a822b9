#pragma once
// A polyline with smoothed tangents. The parameter runs from 0 (the first point) to n - 1 (the
// last); segment i joins points i and i + 1. A curve of fewer than two points is no curve: its
// operations answer the start (or zero) and its users refuse it.
#include "physics/dynamics/constraint/pointtopath/hkpParametricCurve.h"

class hkpLinearParametricCurve : public hkpParametricCurve {
public:
    hkpLinearParametricCurve();
    // A curve loaded in place keeps its stored points and distances.
    explicit hkpLinearParametricCurve(hkFinishLoadedObjectFlag flag);

    // Appends a point and its arc length from the first point.
    void addPoint(const hkVector4& p);
    void setSmoothingFactor(float s) { m_smoothingFactor = s; }
    float getSmoothingFactor() const { return m_smoothingFactor; }
    void setClosedLoop(bool closed) { m_closedLoop = closed; }
    // Whether the curve has the two points a curve needs, and a distance for each.
    bool hasSegments() const;

    void getPoint(float t, hkVector4& pointOnCurve) const override;
    float getNearestPoint(float startT, const hkVector4& nearPoint, hkVector4& pointOnCurve) const override;
    void getTangent(float t, hkVector4& tangent) const override;
    float getStart() const override { return 0.0f; }
    float getEnd() const override;
    float getLengthFromStart(float t) const override;
    void getBinormal(float t, hkVector4& binormal) const override;
    bool isClosedLoop() const override { return m_closedLoop; }
    void getPointsToDraw(hkArray<hkVector4>& points) const override;

    float m_smoothingFactor;
    bool m_closedLoop;
    hkVector4 m_dirNotParallelToTangentAlongWholePath;
    hkArray<hkVector4> m_points;
    hkArray<float> m_distance;

private:
    // One search from startT, without the closed loop's continuation.
    float nearestOnce(float startT, const hkVector4& x, hkVector4& pointOnCurve) const;
};
