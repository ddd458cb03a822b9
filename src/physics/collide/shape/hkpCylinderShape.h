#pragma once
// A core cylinder (two end centres and cylRadius) inflated by the convex radius. Support
// vertices snap to a fixed number of virtual rim vertices per end; the id names the rim vertex:
// bits 0-3 the quantised smaller of |cos θ| and |sin θ|, bit 4 "the sine is the smaller one",
// bit 5 cos θ >= 0, bit 6 sin θ >= 0, bit 7 on the rim at vertexA. θ is measured from
// perpendicular1 towards perpendicular2.
#include "physics/collide/shape/hkpConvexShape.h"

class hkpCylinderShape : public hkpConvexShape {
public:
    enum VertexIdEncoding : int {
        VERTEX_ID_ENCODING_VALUE_MASK = 15,
        VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT = 4,
        VERTEX_ID_ENCODING_COS_SIGN_SHIFT = 5,
        VERTEX_ID_ENCODING_SIN_SIGN_SHIFT = 6,
        VERTEX_ID_ENCODING_IS_BASE_A_SHIFT = 7,
    };

    hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, float cylinderRadius, float radius);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpCylinderShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    float getCylRadius() const { return m_cylRadius; }
    void setCylRadius(float r);
    void updatePerpendiculars();

    // Sets the virtual side segments for every cylinder: k = n / 8 must lie in 1..16.
    static void setSideSegmentCount(int n);

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 96; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Against a flat-ended cylinder of radius cylRadius + radius whose ends lie radius beyond the
    // end centres; a ray starting inside reports nothing.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return 18; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out = m_vertexB; }
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override;

    // The rim vertex an id names (on the core cylinder), w carrying the id.
    void decodeVertexId(uint16_t id, hkVector4& out) const;

    float m_cylRadius;
    float m_cylBaseRadiusFactorForHeightFieldCollisions;
    alignas(16) hkVector4 m_vertexA;
    alignas(16) hkVector4 m_vertexB;
    alignas(16) hkVector4 m_perpendicular1;
    alignas(16) hkVector4 m_perpendicular2;

    // Shared by every cylinder.
    static float s_sideSegmentScale;
    static float s_sideSegmentScaleInverse;
    static float s_roundingOffset; // negative until measured

    // Measures the offset that turns the current float-to-integer conversion into rounding down.
    static void measureRoundingOffset();
};
