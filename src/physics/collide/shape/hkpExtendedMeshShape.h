#pragma once
// The general mesh collection: triangle subparts (application-owned strided vertex and index
// arrays, optionally extruded) and shape subparts (arrays of convex shapes placed with an
// optional offset and rotation) in one key space, with a cached box of everything. Shape keys
// have bit 31 set; the subpart index sits in the top numBitsForSubpartIndex bits (bit 31
// excluded) and the triangle or child index below.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpShapeCollection.h"

// The subpart records carry no member initialisers: their finishing constructors (an extended
// mesh loaded in place embeds one) must leave the stored bytes as they are.
struct hkpExtendedMeshShapeSubpart {
    enum SubpartType : int8_t { SUBPART_TRIANGLES = 0, SUBPART_SHAPE = 1 };

    hkpExtendedMeshShapeSubpart()
        : m_type(SUBPART_TRIANGLES), m_materialIndexStridingType(hkpMeshShapeSubpart::MATERIAL_INDICES_INT8),
          m_materialStriding(0), m_materialIndexBase(nullptr), m_materialIndexStriding(0), m_numMaterials(1),
          m_materialBase(nullptr)
    {
    }
    explicit hkpExtendedMeshShapeSubpart(hkFinishLoadedObjectFlag) {}

    int8_t m_type;
    int8_t m_materialIndexStridingType;
    int16_t m_materialStriding;
    const void* m_materialIndexBase;
    uint16_t m_materialIndexStriding;
    uint16_t m_numMaterials;
    const void* m_materialBase;
};

struct alignas(16) hkpExtendedMeshShapeTrianglesSubpart : hkpExtendedMeshShapeSubpart {
    hkpExtendedMeshShapeTrianglesSubpart()
        : m_numTriangleShapes(0), m_vertexBase(nullptr), m_vertexStriding(0), m_numVertices(0),
          m_extrusion(0, 0, 0, 0), m_indexBase(nullptr), m_indexStriding(0),
          m_stridingType(hkpMeshShapeSubpart::INDICES_INT32), m_flipAlternateTriangles(0), m_triangleOffset(0)
    {
    }
    explicit hkpExtendedMeshShapeTrianglesSubpart(hkFinishLoadedObjectFlag f) : hkpExtendedMeshShapeSubpart(f) {}

    int32_t m_numTriangleShapes;
    const float* m_vertexBase; // four floats are read per vertex
    int32_t m_vertexStriding;
    int32_t m_numVertices;
    hkVector4 m_extrusion;
    const void* m_indexBase;
    int32_t m_indexStriding;
    int8_t m_stridingType;
    int8_t m_flipAlternateTriangles;
    int32_t m_triangleOffset;

    void getIndices(int t, uint32_t out[3]) const;
    bool indicesInRange(int t) const;
};

struct alignas(16) hkpExtendedMeshShapeShapesSubpart : hkpExtendedMeshShapeSubpart {
    // The subpart owns the child-pointer array and one reference per child.
    const hkpConvexShape** m_childShapes = nullptr;
    int32_t m_numChildShapes = 0;
    bool m_offsetSet = false;
    bool m_rotationSet = false;
    hkQuaternion m_rotation;
    hkVector4 m_translation{0, 0, 0, 0};

    hkpExtendedMeshShapeShapesSubpart() { m_type = SUBPART_SHAPE; m_rotation.setIdentity(); }
    hkpExtendedMeshShapeShapesSubpart(const hkpConvexShape* const* childShapes, int count,
                                      const hkVector4& translation);
    hkpExtendedMeshShapeShapesSubpart(const hkpConvexShape* const* childShapes, int count,
                                      const hkTransform& transform);
    hkpExtendedMeshShapeShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& other);
    hkpExtendedMeshShapeShapesSubpart& operator=(const hkpExtendedMeshShapeShapesSubpart&) = delete;
    ~hkpExtendedMeshShapeShapesSubpart();

    void getTransform(hkTransform& out) const;

private:
    void adoptChildren(const hkpConvexShape* const* childShapes, int count);
};

class hkpExtendedMeshShape : public hkpShapeCollection {
public:
    // numBitsForSubpartIndex outside 1..31 is refused with an error report (12 is used then).
    hkpExtendedMeshShape(float triangleRadius = 0.0f, int numBitsForSubpartIndex = 12);
    // The triangles of a mesh shape, one triangle subpart per mesh subpart.
    explicit hkpExtendedMeshShape(const hkpMeshShape& mesh);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpExtendedMeshShape(hkFinishLoadedObjectFlag f)
        : hkpShapeCollection(f), m_weldingInfo(f), m_embeddedTrianglesSubpart(f)
    {
    }
    ~hkpExtendedMeshShape() override;

    virtual void addTrianglesSubpart(const hkpExtendedMeshShapeTrianglesSubpart& part);
    virtual void addShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& part);
    void recalcAabbExtents();
    // For an object loaded in place: subparts without a material index type get 8-bit indices;
    // the stored subpart records are copied into storage the shape owns (one triangles subpart
    // into the embedded record), each shapes subpart with its own child array and one reference
    // per child, so the destructor frees only what it owns. False (the shape left without
    // subparts) when no memory is available.
    bool adoptLoadedSubparts();
    void setScaling(const hkVector4& s) { m_scaling = s; }

    int getNumTrianglesSubparts() const { return m_numTrianglesSubparts; }
    int getNumShapesSubparts() const { return m_numShapesSubparts; }
    const hkpExtendedMeshShapeTrianglesSubpart& getTrianglesSubpartAt(int i) const { return m_trianglesSubparts[i]; }
    const hkpExtendedMeshShapeShapesSubpart& getShapesSubpartAt(int i) const { return m_shapesSubparts[i]; }

    static bool isShapeKey(hkpShapeKey key) { return (key & 0x80000000u) != 0; }
    int getSubpartIndex(hkpShapeKey key) const
    {
        return int((key & 0x7FFFFFFFu) >> (32 - m_numBitsForSubpartIndex));
    }
    int getTerminalIndex(hkpShapeKey key) const { return int(key & (0xFFFFFFFFu >> m_numBitsForSubpartIndex)); }
    hkpShapeKey makeTriangleKey(int subpart, int triangle) const
    {
        return (hkpShapeKey(subpart) << (32 - m_numBitsForSubpartIndex)) | hkpShapeKey(triangle);
    }
    hkpShapeKey makeShapeKey(int subpart, int child) const { return 0x80000000u | makeTriangleKey(subpart, child); }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    // From the cached box only.
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    uint32_t getCollisionFilterInfo(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, void* buffer) const override;

    int32_t m_numBitsForSubpartIndex;
    alignas(16) hkVector4 m_scaling;
    alignas(16) hkVector4 m_aabbHalfExtents;
    alignas(16) hkVector4 m_aabbCenter;
    hkpExtendedMeshShapeTrianglesSubpart* m_trianglesSubparts;
    int32_t m_numTrianglesSubparts;
    hkpExtendedMeshShapeShapesSubpart* m_shapesSubparts;
    int32_t m_numShapesSubparts;
    hkArray<uint16_t> m_weldingInfo;
    uint8_t m_weldingType;
    hkpExtendedMeshShapeTrianglesSubpart m_embeddedTrianglesSubpart;
    float m_triangleRadius;
    int32_t m_pad16[3]; // reflected tail: the object ends on a 16-byte boundary as stored

protected:
    void getTriangleVertices(const hkpExtendedMeshShapeTrianglesSubpart& part, int t, hkVector4* out) const;
    void trianglesSubpartAabb(const hkpExtendedMeshShapeTrianglesSubpart& part, hkAabb& out) const;
    void shapesSubpartAabb(const hkpExtendedMeshShapeShapesSubpart& part, hkAabb& out) const;
    void mergeIntoCachedBox(const hkAabb& box);
    // The first usable key at or after (shape flag, subpart, index); -1 when none.
    hkpShapeKey firstUsableFrom(bool shapes, int subpart, int index) const;
    const hkpExtendedMeshShapeSubpart& subpartOf(hkpShapeKey key) const;
};
