#pragma once
// A convex shape: a core geometry inflated by the convex radius. Support vertices carry their
// vertex id in the bit pattern of w (0x3f000000 | id).
#include <cstdint>

#include "physics/collide/shape/hkpShape.h"

class hkpConvexShape : public hkpSphereRepShape {
public:
    enum WeldResult : int {
        WELD_RESULT_REJECT_CONTACT_POINT = 0,
        WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED = 1,
        WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED = 2,
    };

    hkpConvexShape(hkpShapeType type, float radius) : hkpSphereRepShape(type), m_radius(radius) {}
    explicit hkpConvexShape(hkFinishLoadedObjectFlag f) : hkpSphereRepShape(f) {}

    // dot(direction, support vertex) + radius.
    float getMaximumProjection(const hkVector4& direction) const override;
    // castRay into a fresh output limited by the collector's early-out fraction; a hit has its
    // normal turned by the body's rotation (w 0) and goes to the collector.
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    // A hit of that cast: output's normal turned by the body's rotation (w 0), then the hit to the
    // collector.
    static void reportRayHit(const hkpCdBody& cdBody, hkpShapeRayCastOutput& output, hkpRayHitCollector& collector);

    virtual void getFirstVertex(hkVector4& out) const = 0;
    virtual void getSupportingVertex(const hkVector4& direction, hkVector4& out) const = 0;
    // Writes one vector per id; returns the position after the last one written.
    virtual hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const = 0;
    virtual int weldContactPoint(uint16_t* featurePoints, uint8_t& numFeaturePoints, hkVector4& contactPoint,
                                 const hkTransform* thisTransform, const hkpConvexShape* otherShape,
                                 const hkTransform* otherTransform, hkVector4& separatingNormal) const;
    // Centre of the box under the identity with tolerance 0.
    virtual void getCentre(hkVector4& out) const;

    float getRadius() const { return m_radius; }
    void setRadius(float r) { m_radius = r; }

    float m_radius;
    // Explicit tail padding (see hkpShape): derived members start at offset 40.
    uint32_t m_convexTailPad = 0;
};

// The w component of a vertex that carries the id: the float 0.5 with the id in its low bits.
inline float hkVertexIdToW(uint32_t id)
{
    return hkMath::bitsFloat(0x3f000000u | id);
}
inline uint32_t hkVertexIdFromW(float w)
{
    return hkMath::floatBits(w) & 0xFFFFu;
}
