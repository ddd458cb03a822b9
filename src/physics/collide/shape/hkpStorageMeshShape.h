#pragma once
// Mesh shapes that copy every added subpart into buffers of their own (small reference-counted
// storage objects), so the shape outlives the application's buffers.
#include "physics/collide/shape/hkpExtendedMeshShape.h"
#include "physics/collide/shape/hkpMeshShape.h"

class hkpStorageMeshShape : public hkpMeshShape {
public:
    struct SubpartStorage : hkReferencedObject {
        SubpartStorage() = default;
        explicit SubpartStorage(hkFinishLoadedObjectFlag f)
            : hkReferencedObject(f), m_vertices(f), m_indices16(f), m_indices32(f), m_materialIndices(f),
              m_materials(f), m_materialIndices16(f)
        {
        }
        int getAllocationTag() const override { return HK_MEMORY_CLASS_CDINFO; }
        hkArray<float> m_vertices; // x, y, z per vertex
        hkArray<uint16_t> m_indices16;
        hkArray<uint32_t> m_indices32;
        hkArray<uint8_t> m_materialIndices;
        hkArray<uint32_t> m_materials;
        hkArray<uint16_t> m_materialIndices16;
    };

    hkpStorageMeshShape(float radius = 0.0f, int numBitsForSubpartIndex = 12);
    explicit hkpStorageMeshShape(const hkpMeshShape* mesh);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpStorageMeshShape(hkFinishLoadedObjectFlag f) : hkpMeshShape(f), m_storage(f) {}
    ~hkpStorageMeshShape() override;

    // Copies the subpart's vertices, indices and materials into a new storage.
    void addSubpart(const hkpMeshShapeSubpart& part) override;

    hkArray<SubpartStorage*> m_storage;
};

class hkpStorageExtendedMeshShape : public hkpExtendedMeshShape {
public:
    struct MeshSubpartStorage : hkReferencedObject {
        MeshSubpartStorage() = default;
        explicit MeshSubpartStorage(hkFinishLoadedObjectFlag f)
            : hkReferencedObject(f), m_vertices(f), m_indices16(f), m_indices32(f), m_materialIndices(f),
              m_materials(f), m_materialIndices16(f)
        {
        }
        int getAllocationTag() const override { return HK_MEMORY_CLASS_CDINFO; }
        hkArray<hkVector4> m_vertices;
        hkArray<uint16_t> m_indices16;
        hkArray<uint32_t> m_indices32;
        hkArray<uint8_t> m_materialIndices;
        hkArray<uint32_t> m_materials;
        hkArray<uint16_t> m_materialIndices16;
    };
    struct ShapeSubpartStorage : hkReferencedObject {
        ShapeSubpartStorage() = default;
        explicit ShapeSubpartStorage(hkFinishLoadedObjectFlag f)
            : hkReferencedObject(f), m_shapes(f), m_materialIndices(f), m_materials(f), m_materialIndices16(f)
        {
        }
        ~ShapeSubpartStorage() override;
        int getAllocationTag() const override { return HK_MEMORY_CLASS_CDINFO; }
        hkArray<const hkpConvexShape*> m_shapes; // one reference each
        hkArray<uint8_t> m_materialIndices;
        hkArray<uint32_t> m_materials;
        hkArray<uint16_t> m_materialIndices16;
    };

    hkpStorageExtendedMeshShape(float radius = 0.0f, int numBitsForSubpartIndex = 12);
    explicit hkpStorageExtendedMeshShape(const hkpExtendedMeshShape* mesh);
    // Finishing constructor: tables only; every stored member stays.
    explicit hkpStorageExtendedMeshShape(hkFinishLoadedObjectFlag f)
        : hkpExtendedMeshShape(f), m_meshstorage(f), m_shapestorage(f)
    {
    }
    ~hkpStorageExtendedMeshShape() override;

    // Copies the subpart's geometry (its extrusion included) and materials into a new storage.
    void addTrianglesSubpart(const hkpExtendedMeshShapeTrianglesSubpart& part) override;
    // Keeps the children (one reference each) and materials in a new storage.
    void addShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& part) override;

    hkArray<MeshSubpartStorage*> m_meshstorage;
    hkArray<ShapeSubpartStorage*> m_shapestorage;
};
