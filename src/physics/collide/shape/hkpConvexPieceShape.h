#pragma once
// One convex piece of a mesh: a group of the display mesh's triangles that together bound a
// convex body. The owning mesh shape builds one in a child-shape buffer and fills the arrays
// (the piece owns none of them). The convex agents collide the piece as one body, its supporting
// vertex taken over the member triangles; ray casts and the container answers go to the member
// triangles themselves.
//
// Vertex ids: 3 * (position of the triangle in triangleKeys) + (corner 0-2 of that triangle).
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

class hkpConvexPieceShape : public hkpConvexShape, public hkpShapeContainer {
public:
    explicit hkpConvexPieceShape(float radius);

    // shape part
    const hkpShapeContainer* getContainer() const override { return this; }
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    // The piece's vertices under the transform, grown by radius and tolerance on all four
    // components (w spans 0). Inverted when the piece has no vertices.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // The nearest hit over the member triangles that the input's filter lets through; the key
    // at this level is the triangle's position in triangleKeys.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    // Every member triangle the filter lets through, as a child body keyed by its position.
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    int getNumCollisionSpheres() const override { return m_numVertices; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getCentre(hkVector4& out) const override;
    void getFirstVertex(hkVector4& out) const override;
    // The furthest corner over the member triangles (the first one wins ties).
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;

    // container part: the member triangles, keyed by their position in triangleKeys
    int getNumChildShapes() const override { return m_numTriangles > 0 ? m_numTriangles : 0; }
    hkpShapeKey getFirstKey() const override { return m_numTriangles > 0 ? 0 : HK_INVALID_SHAPE_KEY; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override
    {
        return int64_t(key) + 1 < int64_t(m_numTriangles) ? key + 1 : HK_INVALID_SHAPE_KEY;
    }
    // key: one the container issued (below numTriangles).
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    const hkVector4* m_vertices;
    int32_t m_numVertices;
    const hkpShapeCollection* m_displayMesh;
    const hkpShapeKey* m_triangleKeys;
    int32_t m_numTriangles;

private:
    // Member triangle i built in the buffer, or null when the display mesh gives no triangle.
    const hkpConvexShape* memberTriangle(int i, void* buffer) const;
};
