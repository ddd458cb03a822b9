#pragma once
// A sphere centred on the origin of its own space; its whole size is the convex radius.
#include "physics/collide/shape/hkpConvexShape.h"

class hkpSphereShape : public hkpConvexShape {
public:
    explicit hkpSphereShape(float radius) : hkpConvexShape(HK_SHAPE_SPHERE, radius), m_pad16{0, 0, 0} {}
    explicit hkpSphereShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 32; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return 1; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out.setZero4(); }
    void getSupportingVertex(const hkVector4&, hkVector4& out) const override { out.setZero4(); }
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override { out.setZero4(); }

    uint32_t m_pad16[3];
};

// Ray against a sphere of this radius at the origin of the input's space. A hit exactly at the
// incoming fraction, or a ray starting inside, is not reported.
bool castRayIntoSphere(float radius, const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output);
