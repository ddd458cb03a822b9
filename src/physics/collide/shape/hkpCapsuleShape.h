#pragma once
// A segment swept by a sphere: two end points (w holds the radius) and the convex radius. Vertex
// ids are byte distances from vertexA: 0 for A, 16 for B. Ray hits name the part they struck in
// extraInfo.
#include "physics/collide/shape/hkpConvexShape.h"

class hkpCapsuleShape : public hkpConvexShape {
public:
    enum RayHitType : int { HIT_CAP0 = 0, HIT_CAP1 = 1, HIT_BODY = 2 };

    hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, float radius);
    explicit hkpCapsuleShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    const hkVector4& getVertex(int i) const { return i == 0 ? m_vertexA : m_vertexB; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 64; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return 2; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out = m_vertexB; }
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override;

    alignas(16) hkVector4 m_vertexA;
    alignas(16) hkVector4 m_vertexB;
};

// The closest point of segment a-b to p (w interpolated like x, y, z).
void closestPointOnSegment(const hkVector4& p, const hkVector4& a, const hkVector4& b, hkVector4& out);

// Closest points of the line p + s·u and the line q + t·v, neither parameter clamped. Parallel
// lines give s = 0; a zero direction v (the point q) gives t = 0 and the s nearest to q.
struct hkClosestLinesResult {
    hkVector4 m_pointOnFirst;
    hkVector4 m_pointOnSecond;
    float m_distanceSquared;
    float m_s;
    float m_t;
};
void closestPointsOfLines(const hkVector4& p, const hkVector4& u, const hkVector4& q, const hkVector4& v,
                          hkClosestLinesResult& out);
