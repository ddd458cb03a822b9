#pragma once
// The general convex shape: a convex hull given by its vertices (for support queries) and the
// plane equations of its faces (for ray casts), inflated by the convex radius. The vertices are
// stored transposed, four to a block, so the support search handles four per step; the lanes of
// the last block beyond the vertex count repeat the last vertex.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/util/hkStridedVertices.h"

// The x, y and z coordinates of four vertices, one vertex per lane.
struct alignas(16) hkpConvexVerticesShapeFourVectors {
    hkVector4 m_x;
    hkVector4 m_y;
    hkVector4 m_z;
};
static_assert(sizeof(hkpConvexVerticesShapeFourVectors) == 48, "a block is three vectors");

// Optional face lists of a convex vertices shape: the vertex indices of every face one after
// another, and the number of vertices of each face.
class hkpConvexVerticesConnectivity : public hkReferencedObject {
public:
    hkpConvexVerticesConnectivity() = default;
    explicit hkpConvexVerticesConnectivity(hkFinishLoadedObjectFlag f)
        : hkReferencedObject(f), m_vertexIndices(f), m_numVerticesPerFace(f)
    {
    }

    // Appends one face; the indices are kept as 16 bits, the count as 8 bits.
    void addFace(const int* indices, int numIndices);
    // Forgets every face and keeps the storage.
    virtual void clear();
    // True when every edge is used exactly twice, once in each direction.
    bool isClosed() const;

    int getNumFaces() const { return m_numVerticesPerFace.getSize(); }

    hkArray<uint16_t> m_vertexIndices;
    hkArray<uint8_t> m_numVerticesPerFace;
};

class hkpConvexVerticesShape : public hkpConvexShape {
public:
    // Copies the vertices and the planes. Input that cannot be read (negative count or stride,
    // missing pointer, more than 65,535 vertices) or holds no vertex is refused with an error
    // report and leaves a shape without vertices, which answers every query with the origin.
    hkpConvexVerticesShape(const hkStridedVertices& vertices, const hkArray<hkVector4>& planeEquations,
                           float radius = 0.05f);
    // Adopts packed blocks and planes the caller keeps (nothing is copied or freed).
    hkpConvexVerticesShape(hkpConvexVerticesShapeFourVectors* blocks, int numVertices, hkVector4* planes,
                           int numPlanes, const hkAabb& box, float radius = 0.05f);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpConvexVerticesShape(hkFinishLoadedObjectFlag f)
        : hkpConvexShape(f), m_rotatedVertices(f), m_planeEquations(f)
    {
    }
    ~hkpConvexVerticesShape() override;

    // Packs n vertices (three floats each, striding bytes apart) into blocks and computes the box.
    // Returns false, changing nothing, for input isReadable refuses or n = 0.
    bool copyVertexData(const float* vertices, int striding, int numVertices);
    void setConnectivity(hkpConvexVerticesConnectivity* connectivity);
    const hkpConvexVerticesConnectivity* getConnectivity() const { return m_connectivity; }
    // The real vertices as (x, y, z, 0).
    void getOriginalVertices(hkArray<hkVector4>& out) const;
    const hkArray<hkVector4>& getPlaneEquations() const { return m_planeEquations; }
    int getNumVertices() const { return m_numVertices; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 96; }
    // The stored box turned by the transform and grown by radius + tolerance.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Clips the ray against the face planes (the radius is not added); a ray starting inside
    // reports nothing.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return m_numVertices; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override;
    // Ties within a block go to the higher lane (which may be a padding lane); a later block
    // wins only when strictly greater.
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override { out = m_aabbCenter; }

    alignas(16) hkVector4 m_aabbHalfExtents;
    alignas(16) hkVector4 m_aabbCenter;
    hkArray<hkpConvexVerticesShapeFourVectors> m_rotatedVertices;
    int32_t m_numVertices;
    hkArray<hkVector4> m_planeEquations;
    hkpConvexVerticesConnectivity* m_connectivity;

private:
    void vertexOfId(uint32_t id, hkVector4& out) const;
};
