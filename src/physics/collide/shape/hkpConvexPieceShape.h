#pragma once
// One convex piece of a convex piece mesh, built on the fly in a child-shape buffer: the piece's
// corner points (vertices) and the display-mesh triangles it is made of. As a container it
// exposes those triangles (key = their index in displayShapeKeys).
//
// The piece's own queries here are those its fields answer directly: box, supports and
// collision spheres from the corner points, and ray casts against its display triangles (the
// piece's surface).
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

class hkpConvexPieceShape : public hkpConvexShape, public hkpShapeContainer {
public:
    explicit hkpConvexPieceShape(float radius);

    // shape part
    const hkpShapeContainer* getContainer() const override { return this; }
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    // The corner points' box grown by radius and tolerance; w 0. Inverted without points.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // The nearest hit on the piece's display triangles.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return m_numVertices; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override;
    // The first corner point of largest projection; its id is its index.
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;

    // container part: the display triangles
    int getNumChildShapes() const override { return m_numDisplayShapeKeys; }
    hkpShapeKey getFirstKey() const override { return m_numDisplayShapeKeys > 0 ? 0 : HK_INVALID_SHAPE_KEY; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override
    {
        return int(key) + 1 < m_numDisplayShapeKeys ? key + 1 : HK_INVALID_SHAPE_KEY;
    }
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    const hkVector4* m_vertices;
    int32_t m_numVertices;
    const hkpShapeCollection* m_displayMesh;
    const hkpShapeKey* m_displayShapeKeys;
    int32_t m_numDisplayShapeKeys;
};
