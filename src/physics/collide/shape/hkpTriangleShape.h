#pragma once
// One triangle, optionally extruded along a vector into a prism and inflated by the convex
// radius. Containers build these on the caller's stack for every child query. Vertex ids 0, 1, 2
// name A, B, C; 3, 4, 5 the same corners plus the extrusion. Edge i runs from corner i to corner
// (i + 1) mod 3 and carries a 5-bit welding code in bits 5i..5i+4 of weldingInfo.
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"

class hkpTriangleShape : public hkpConvexShape {
public:
    explicit hkpTriangleShape(float radius = 0.0f, uint16_t weldingInfo = 0,
                              uint8_t weldingType = hkpWeldingUtility::WELDING_TYPE_NONE);
    hkpTriangleShape(const hkVector4& a, const hkVector4& b, const hkVector4& c, float radius = 0.0f);
    explicit hkpTriangleShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    const hkVector4& getVertex(int i) const { return i == 0 ? m_vertexA : (i == 1 ? m_vertexB : m_vertexC); }
    void setVertex(int i, const hkVector4& v) { (i == 0 ? m_vertexA : (i == 1 ? m_vertexB : m_vertexC)) = v; }
    void setExtrusion(const hkVector4& e)
    {
        m_extrusion = e;
        m_isExtruded = (e.v[0] != 0.0f || e.v[1] != 0.0f || e.v[2] != 0.0f) ? 1 : 0;
    }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 96; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Against the flat triangle (radius and extrusion ignored), from either side.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    // The same cast against the triangle of corners a, b and c (what castRay does with its own).
    static bool castRayOnCorners(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                 const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output);
    int getNumCollisionSpheres() const override { return m_isExtruded ? 6 : 3; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out = m_vertexA; }
    // Ties go to B, then to C over A; a positive extrusion along the direction adds 3 to the id.
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    // Accepts, rejects or bends a contact normal on one of this triangle's edges by the edge's
    // welding code (see weldingSectorTable).
    int weldContactPoint(uint16_t* featurePoints, uint8_t& numFeaturePoints, hkVector4& contactPoint,
                         const hkTransform* thisTransform, const hkpConvexShape* otherShape,
                         const hkTransform* otherTransform, hkVector4& separatingNormal) const override;
    void getCentre(hkVector4& out) const override;

    uint16_t m_weldingInfo;
    uint8_t m_weldingType;
    uint8_t m_isExtruded;
    alignas(16) hkVector4 m_vertexA;
    alignas(16) hkVector4 m_vertexB;
    alignas(16) hkVector4 m_vertexC;
    alignas(16) hkVector4 m_extrusion;
};
