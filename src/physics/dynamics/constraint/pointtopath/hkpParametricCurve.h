#pragma once
// A curve parameterised by a float from its start to its end value: what a point-to-path
// constraint holds a body's pivot on.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpParametricCurve : public hkReferencedObject {
public:
    hkpParametricCurve() = default;
    explicit hkpParametricCurve(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_curveTailPad(0) {}

    virtual void getPoint(float t, hkVector4& pointOnCurve) const = 0;
    // The parameter of the curve point nearest to nearPoint, searched from startT; the point is
    // written to pointOnCurve.
    virtual float getNearestPoint(float startT, const hkVector4& nearPoint, hkVector4& pointOnCurve) const = 0;
    // The unit tangent at t.
    virtual void getTangent(float t, hkVector4& tangent) const = 0;
    virtual float getStart() const = 0;
    virtual float getEnd() const = 0;
    // The arc length from the start to t.
    virtual float getLengthFromStart(float t) const = 0;
    // A unit vector perpendicular to the tangent at t.
    virtual void getBinormal(float t, hkVector4& binormal) const = 0;
    virtual bool isClosedLoop() const = 0;
    virtual void getPointsToDraw(hkArray<hkVector4>& points) const = 0;

    // Explicit tail padding: derived members start after the whole referenced object, as the
    // reflected layout (and loaded curves) place them.
    uint32_t m_curveTailPad = 0;
};
