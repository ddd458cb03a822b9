#pragma once
// Triangle-soup collections. The simple mesh owns its vertices, triangles and material indices
// (key = triangle index); the mesh shape reads application-owned strided subparts, scaled by a
// common factor (key = subpart in the top numBitsForSubpartIndex bits, triangle below). Both
// build each triangle on demand in the caller's buffer and skip degenerate triangles.
#include "physics/base/container/hkArray.h"
#include "physics/collide/shape/hkpShapeCollection.h"
#include "physics/collide/shape/hkpWeldingUtility.h"

class hkpBvTreeShape;

struct hkpSimpleMeshShapeTriangle {
    int32_t m_a = 0;
    int32_t m_b = 0;
    int32_t m_c = 0;
    uint16_t m_weldingInfo = 0;
};
static_assert(sizeof(hkpSimpleMeshShapeTriangle) == 16, "16-byte triangle record");

class hkpSimpleMeshShape : public hkpShapeCollection {
public:
    explicit hkpSimpleMeshShape(float radius);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpSimpleMeshShape(hkFinishLoadedObjectFlag f)
        : hkpShapeCollection(f), m_vertices(f), m_triangles(f), m_materialIndices(f)
    {
    }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    // Every vertex counts, used by a triangle or not.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    // Stores the welding type and every triangle's welding word, found from its edge neighbours
    // through bvTree (a tree over this mesh); then turns welding in the collision pipeline off
    // (the words carry it). A degenerate triangle, or one naming a vertex the mesh does not
    // have, gets 0.
    void computeWeldingInfo(const hkpBvTreeShape* bvTree, hkpWeldingUtility::WeldingType weldingType);

    hkArray<hkVector4> m_vertices;
    hkArray<hkpSimpleMeshShapeTriangle> m_triangles;
    hkArray<uint8_t> m_materialIndices;
    float m_radius;
    uint8_t m_weldingType;

private:
    hkpShapeKey firstUsableFrom(int triangle) const;
};

struct hkpMeshMaterial {
    uint32_t m_filterInfo = 0;
};

struct hkpMeshShapeSubpart {
    enum IndexStridingType : int8_t { INDICES_INVALID = 0, INDICES_INT16 = 1, INDICES_INT32 = 2, INDICES_MAX_ID = 3 };
    enum MaterialIndexStridingType : int8_t {
        MATERIAL_INDICES_INVALID = 0,
        MATERIAL_INDICES_INT8 = 1,
        MATERIAL_INDICES_INT16 = 2,
        MATERIAL_INDICES_MAX_ID = 3,
    };

    const float* m_vertexBase = nullptr;
    int32_t m_vertexStriding = 0;
    int32_t m_numVertices = 0;
    const void* m_indexBase = nullptr;
    int8_t m_stridingType = INDICES_INT32;
    int8_t m_materialIndexStridingType = MATERIAL_INDICES_INT8;
    int32_t m_indexStriding = 0;
    int32_t m_flipAlternateTriangles = 0;
    int32_t m_numTriangles = 0;
    const void* m_materialIndexBase = nullptr;
    int32_t m_materialIndexStriding = 0;
    const void* m_materialBase = nullptr;
    int32_t m_materialStriding = 0;
    int32_t m_numMaterials = 0;
    int32_t m_triangleOffset = 0;

    // The three vertex indices of triangle t.
    void getIndices(int t, uint32_t out[3]) const;
    // Whether all three indices of triangle t name one of the numVertices vertices.
    bool indicesInRange(int t) const;
    // Vertex i (x, y, z; w 0).
    void getVertex(uint32_t i, hkVector4& out) const;
};

class hkpMeshShape : public hkpShapeCollection {
public:
    // numBitsForSubpartIndex outside 1..31 is refused with an error report (12 is used then).
    hkpMeshShape(float radius = 0.0f, int numBitsForSubpartIndex = 12);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpMeshShape(hkFinishLoadedObjectFlag f) : hkpShapeCollection(f), m_subparts(f), m_weldingInfo(f) {}

    virtual void addSubpart(const hkpMeshShapeSubpart& part);
    void setScaling(const hkVector4& s) { m_scaling = s; }
    int getNumSubparts() const { return m_subparts.getSize(); }
    const hkpMeshShapeSubpart& getSubpart(int i) const { return m_subparts[i]; }

    int getSubpartIndex(hkpShapeKey key) const { return int(key >> (32 - m_numBitsForSubpartIndex)); }
    int getTriangleIndex(hkpShapeKey key) const { return int(key & (0xFFFFFFFFu >> m_numBitsForSubpartIndex)); }
    hkpShapeKey makeKey(int subpart, int triangle) const
    {
        return (hkpShapeKey(subpart) << (32 - m_numBitsForSubpartIndex)) | hkpShapeKey(triangle);
    }
    // -1 when the key's subpart has no material indices.
    int getMaterialIndex(hkpShapeKey key) const;
    // The triangle's corners, scaled, in child order (alternate triangles flipped when asked).
    void getTriangleVertices(hkpShapeKey key, hkVector4* out) const;
    // The child under key (getChildShape's triangle) built in buffer from its corners v, as
    // getTriangleVertices gives them.
    const hkpShape* getChildShapeOfCorners(hkpShapeKey key, const hkVector4* v, void* buffer) const;

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    // Only vertices that triangles use count.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    uint32_t getCollisionFilterInfo(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    // Numbers the subparts' triangles one after the other (triangleOffset), sizes weldingInfo to
    // all of them and fills it from the edge neighbours found through bvTree (a tree over this
    // mesh); stores the welding type and turns welding in the collision pipeline off. A
    // degenerate triangle, or one naming a vertex past its subpart's, gets 0.
    void computeWeldingInfo(const hkpBvTreeShape* bvTree, hkpWeldingUtility::WeldingType weldingType);

    alignas(16) hkVector4 m_scaling;
    int32_t m_numBitsForSubpartIndex;
    hkArray<hkpMeshShapeSubpart> m_subparts;
    hkArray<uint16_t> m_weldingInfo;
    uint8_t m_weldingType;
    float m_radius;
    int32_t m_pad[3]; // reflected tail: the object ends on a 16-byte boundary as stored

private:
    // The first non-degenerate triangle at or after (subpart, triangle); -1 when none.
    hkpShapeKey firstUsableFrom(int subpart, int triangle) const;
};
