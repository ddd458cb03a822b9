/*
 * Builds mesh shapes that own their geometry, copying vertices, indices and materials out of the
 * caller's strided buffers into reference-counted storage objects. Adding a subpart creates one
 * storage object, fills it through the shared copy helpers, and registers a new subpart whose
 * pointers and strides describe the packed copy. Those pointers lead straight into the storage
 * arrays, so the arrays must not grow or be freed while the subpart is in use. Convex child shapes
 * are the exception: they are shared by reference, not duplicated.
 */
#include "physics/collide/shape/hkpStorageMeshShape.h"

#include <cstring>

namespace {
// Indices a subpart of n triangles needs when consecutive triangles start s indices apart.
int indexCount(int n, int s, int wide)
{
    // The last triangle needs three indices whatever the stride, so strips need (n - 1) * s + 3:
    // five triangles take 7 at s = 1 and 11 at s = 2. Other strides reserve wide per triangle, so
    // s = 3 with wide = 4 gets more room than it fills.
    if (n <= 0) {
        return 0;
    }
    if (s == 1) {
        return n + 2;
    }
    if (s == 2) {
        return 2 * n + 1;
    }
    return wide * n;
}

// offset is in bytes. Copying the bytes lets T be read from an address not aligned for it, which
// arbitrary source strides can produce; T must be trivially copyable.
template <class T>
T readAt(const void* base, ptrdiff_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof(T));
    return v;
}

// Copies the indices of n triangles into out (stride newStride elements), returning the start.
template <class T>
const T* copyIndices(hkArray<T>& out, const void* base, int stride, int n, int maxStride)
{
    // The byte stride becomes a stride in elements, capped at maxStride so that extra data between
    // triangles is dropped: 16-bit indices 12 bytes apart give 6, capped to 3. Smaller strides are
    // kept, so strips stay strips.
    const int s = stride / int(sizeof(T)) < maxStride ? stride / int(sizeof(T)) : maxStride;
    const int count = indexCount(n, s, maxStride);
    const int start = out.getSize();
    // The zero fill matters at a stride of 4, where only three indices per triangle are copied and
    // the fourth stays 0.
    out.setSize(start + count, T(0));
    T* dst = out.begin() + start;
    for (int t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) {
            // In a strip, neighbouring triangles write the same slots again: at s = 1, triangle 0
            // fills slots 0 to 2 and triangle 1 fills 1 to 3, with the shared ones getting equal
            // values.
            dst[t * s + k] = readAt<T>(base, ptrdiff_t(t) * stride + ptrdiff_t(k) * ptrdiff_t(sizeof(T)));
        }
    }
    return dst;
}

// Where the copied materials ended up, in the form a subpart wants: pointers into the storage and
// strides in bytes. The defaults describe a part without material indices.
struct MaterialCopy {
    const void* indexBase = nullptr;
    int indexStriding = 0;
    const void* materialBase = nullptr;
    int materialStriding = 0;
    int numMaterials = 1;
};

// Copies per-triangle material indices (8- or 16-bit by type) and the materials they name.
template <class Storage>
MaterialCopy copyMaterials(Storage& st, int8_t indexType, const void* indexBase, int indexStriding, int count,
                           const void* materialBase, int materialStriding, int numMaterials)
{
    MaterialCopy m;
    if (!indexBase) {
        return m;
    }
    const bool eight = indexType == hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
    // A stride of 0 means that all triangles share one index, so a single entry is copied and the
    // stride stays 0 in the result.
    const int n = indexStriding != 0 ? count : 1;
    if (eight) {
        const int start = st.m_materialIndices.getSize();
        for (int i = 0; i < n; ++i) {
            st.m_materialIndices.pushBack(readAt<uint8_t>(indexBase, ptrdiff_t(i) * indexStriding));
        }
        // The address is taken after the loop because pushBack may move the array while it grows.
        m.indexBase = st.m_materialIndices.begin() + start;
        m.indexStriding = indexStriding != 0 ? 1 : 0;
    } else {
        const int start = st.m_materialIndices16.getSize();
        for (int i = 0; i < n; ++i) {
            st.m_materialIndices16.pushBack(readAt<uint16_t>(indexBase, ptrdiff_t(i) * indexStriding));
        }
        // The array holds two-byte indices, so the packed stride is 2 bytes however far apart the
        // source had them.
        m.indexBase = st.m_materialIndices16.begin() + start;
        m.indexStriding = indexStriding != 0 ? 2 : 0;
    }
    const int start = st.m_materials.getSize();
    // As with the indices, stride 0 means one material for all, and the count returned is then 1
    // whatever numMaterials says.
    const int materials = materialStriding != 0 ? numMaterials : 1;
    for (int i = 0; i < materials; ++i) {
        // Only the first four bytes of each source material are kept. With no material array,
        // zeros are stored so that the copied indices still have entries to name.
        st.m_materials.pushBack(materialBase ? readAt<uint32_t>(materialBase, ptrdiff_t(i) * materialStriding) : 0u);
    }
    m.materialBase = st.m_materials.begin() + start;
    m.materialStriding = materialStriding != 0 ? 4 : 0;
    m.numMaterials = materials;
    return m;
}
} // namespace

// ---- storage mesh ----------------------------------------------------------------------------

hkpStorageMeshShape::hkpStorageMeshShape(float radius, int numBitsForSubpartIndex)
    : hkpMeshShape(radius, numBitsForSubpartIndex)
{
}

// Deep-copies the geometry of mesh, which must not be null, so its vertex and index buffers may go
// away afterwards. Each subpart passes through addSubpart and gets its own storage.
hkpStorageMeshShape::hkpStorageMeshShape(const hkpMeshShape* mesh)
    : hkpMeshShape(mesh->m_radius, mesh->m_numBitsForSubpartIndex)
{
    m_scaling = mesh->m_scaling;
    m_userData = mesh->m_userData;
    m_disableWelding = mesh->m_disableWelding;
    for (int i = 0; i < mesh->getNumSubparts(); ++i) {
        addSubpart(mesh->getSubpart(i));
    }
    m_weldingInfo = mesh->m_weldingInfo;
    m_weldingType = mesh->m_weldingType;
}

hkpStorageMeshShape::~hkpStorageMeshShape()
{
    for (int i = 0; i < m_storage.getSize(); ++i) {
        // Gives back the reference held on each storage object since addSubpart. The subparts
        // still hold addresses inside that storage, so they must not be followed after this.
        m_storage[i]->removeReference();
    }
}

void hkpStorageMeshShape::addSubpart(const hkpMeshShapeSubpart& part)
{
    SubpartStorage* st = hkCreateObject<SubpartStorage>();
    // The storage is listed before it is filled, so the destructor releases it. Its arrays are
    // reached through st, and growing m_storage moves only the pointers.
    m_storage.pushBack(st);
    hkpMeshShapeSubpart p;
    // vertices: three floats each
    st->m_vertices.setSize(part.m_numVertices * 3);
    for (int v = 0; v < part.m_numVertices; ++v) {
        for (int k = 0; k < 3; ++k) {
            // Offsets are in bytes: with a source stride of 32, vertex 2 has its y at 2 * 32 + 4 =
            // 68. Anything stored after the three floats is left behind.
            st->m_vertices[v * 3 + k] =
                readAt<float>(part.m_vertexBase, ptrdiff_t(v) * part.m_vertexStriding + ptrdiff_t(k) * 4);
        }
    }
    p.m_vertexBase = st->m_vertices.begin();
    p.m_vertexStriding = 12;
    p.m_numVertices = part.m_numVertices;
    // indices
    if (part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT16) {
        p.m_indexBase = copyIndices(st->m_indices16, part.m_indexBase, part.m_indexStriding, part.m_numTriangles, 3);
        // Repeats the cap used inside copyIndices and turns it back into bytes; the two must agree
        // or triangles would be read from the wrong place. A source stride of 12 gives 6, and a
        // strip with stride 2 keeps 2.
        p.m_indexStriding = (part.m_indexStriding / 2 < 3 ? part.m_indexStriding / 2 : 3) * 2;
    } else {
        p.m_indexBase = copyIndices(st->m_indices32, part.m_indexBase, part.m_indexStriding, part.m_numTriangles, 3);
        // The same rule for four-byte indices: a stride of 16 becomes 12, and 4 stays 4. Any
        // striding type other than the 16-bit one ends up here.
        p.m_indexStriding = (part.m_indexStriding / 4 < 3 ? part.m_indexStriding / 4 : 3) * 4;
    }
    p.m_stridingType = part.m_stridingType;
    p.m_numTriangles = part.m_numTriangles;
    p.m_flipAlternateTriangles = part.m_flipAlternateTriangles;
    p.m_materialIndexStridingType = part.m_materialIndexStridingType;
    p.m_triangleOffset = part.m_triangleOffset;
    if (part.m_materialIndexBase) {
        const MaterialCopy m =
            copyMaterials(*st, part.m_materialIndexStridingType, part.m_materialIndexBase, part.m_materialIndexStriding,
                          part.m_numTriangles, part.m_materialBase, part.m_materialStriding, part.m_numMaterials);
        p.m_materialIndexBase = m.indexBase;
        p.m_materialIndexStriding = m.indexStriding;
        p.m_materialBase = m.materialBase;
        p.m_materialStriding = m.materialStriding;
        p.m_numMaterials = m.numMaterials;
        // With its materials filled in, p is complete and goes directly into the list.
        m_subparts.pushBack(p);
    } else {
        p.m_materialIndexBase = nullptr;
        hkpMeshShape::addSubpart(p); // points it at the shared zero material
    }
}

// ---- storage extended mesh -------------------------------------------------------------------

hkpStorageExtendedMeshShape::ShapeSubpartStorage::~ShapeSubpartStorage()
{
    for (int i = 0; i < m_shapes.getSize(); ++i) {
        // Balances the addReference made for each child in addShapesSubpart, so a child lives on
        // only if someone else holds it.
        const_cast<hkpConvexShape*>(m_shapes[i])->removeReference();
    }
}

hkpStorageExtendedMeshShape::hkpStorageExtendedMeshShape(float radius, int numBitsForSubpartIndex)
    : hkpExtendedMeshShape(radius, numBitsForSubpartIndex)
{
}

// Copies triangle subparts first and then shape subparts, each kind in its original order.
// Triangle data is duplicated, but convex children are shared with mesh, which must not be null.
hkpStorageExtendedMeshShape::hkpStorageExtendedMeshShape(const hkpExtendedMeshShape* mesh)
    : hkpExtendedMeshShape(mesh->m_triangleRadius, mesh->m_numBitsForSubpartIndex)
{
    m_scaling = mesh->m_scaling;
    m_userData = mesh->m_userData;
    m_disableWelding = mesh->m_disableWelding;
    for (int i = 0; i < mesh->getNumTrianglesSubparts(); ++i) {
        addTrianglesSubpart(mesh->getTrianglesSubpartAt(i));
    }
    for (int i = 0; i < mesh->getNumShapesSubparts(); ++i) {
        addShapesSubpart(mesh->getShapesSubpartAt(i));
    }
    m_weldingInfo = mesh->m_weldingInfo;
    m_weldingType = mesh->m_weldingType;
    // Each add has already recalculated the extents; this call also covers a mesh that has no
    // subparts.
    recalcAabbExtents();
}

hkpStorageExtendedMeshShape::~hkpStorageExtendedMeshShape()
{
    // Triangle and shape storage are kept in separate lists, so both have to be released. Freeing
    // shape storage in turn releases its convex children.
    for (int i = 0; i < m_meshstorage.getSize(); ++i) {
        m_meshstorage[i]->removeReference();
    }
    for (int i = 0; i < m_shapestorage.getSize(); ++i) {
        m_shapestorage[i]->removeReference();
    }
}

void hkpStorageExtendedMeshShape::addTrianglesSubpart(const hkpExtendedMeshShapeTrianglesSubpart& part)
{
    MeshSubpartStorage* st = hkCreateObject<MeshSubpartStorage>();
    m_meshstorage.pushBack(st);
    hkpExtendedMeshShapeTrianglesSubpart p;
    p.m_triangleOffset = part.m_triangleOffset;
    st->m_vertices.setSize(part.m_numVertices);
    for (int v = 0; v < part.m_numVertices; ++v) {
        const ptrdiff_t at = ptrdiff_t(v) * part.m_vertexStriding;
        // Vertices are widened to four floats with w = 0, unlike the three-float layout of the
        // plain storage mesh, so the new stride is 16. Only twelve bytes per source vertex are
        // read, so a tightly packed source works.
        st->m_vertices[v].set(readAt<float>(part.m_vertexBase, at), readAt<float>(part.m_vertexBase, at + 4),
                              readAt<float>(part.m_vertexBase, at + 8), 0.0f);
    }
    p.m_vertexBase = reinterpret_cast<const float*>(st->m_vertices.begin());
    p.m_vertexStriding = 16;
    p.m_numVertices = part.m_numVertices;
    if (part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT16) {
        p.m_indexBase =
            copyIndices(st->m_indices16, part.m_indexBase, part.m_indexStriding, part.m_numTriangleShapes, 4);
        // Must match the cap of 4 passed to copyIndices, one more than in the plain mesh: a source
        // stride of 12 gives 8 here, with the fourth index of each triangle left at 0.
        p.m_indexStriding = (part.m_indexStriding / 2 < 4 ? part.m_indexStriding / 2 : 4) * 2;
    } else {
        p.m_indexBase =
            copyIndices(st->m_indices32, part.m_indexBase, part.m_indexStriding, part.m_numTriangleShapes, 4);
        p.m_indexStriding = (part.m_indexStriding / 4 < 4 ? part.m_indexStriding / 4 : 4) * 4;
    }
    p.m_stridingType = part.m_stridingType;
    p.m_numTriangleShapes = part.m_numTriangleShapes;
    p.m_flipAlternateTriangles = part.m_flipAlternateTriangles;
    p.m_materialIndexStridingType = part.m_materialIndexStridingType;
    // the extrusion is part of the geometry: a copy keeps it
    p.m_extrusion = part.m_extrusion;
    if (part.m_materialIndexBase) {
        const MaterialCopy m =
            copyMaterials(*st, part.m_materialIndexStridingType, part.m_materialIndexBase, part.m_materialIndexStriding,
                          part.m_numTriangleShapes, part.m_materialBase, part.m_materialStriding, part.m_numMaterials);
        p.m_materialIndexBase = m.indexBase;
        // The narrowing loses nothing, as copyMaterials returns index strides of only 0, 1 or 2
        // and material strides of only 0 or 4.
        p.m_materialIndexStriding = uint16_t(m.indexStriding);
        p.m_materialBase = m.materialBase;
        p.m_materialStriding = int16_t(m.materialStriding);
        p.m_numMaterials = uint16_t(m.numMaterials);
    }
    hkpExtendedMeshShape::addTrianglesSubpart(p);
    // Runs after the subpart is registered so that the extents can take it in.
    recalcAabbExtents();
}

void hkpStorageExtendedMeshShape::addShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& part)
{
    ShapeSubpartStorage* st = hkCreateObject<ShapeSubpartStorage>();
    m_shapestorage.pushBack(st);
    for (int i = 0; i < part.m_numChildShapes; ++i) {
        // The storage keeps one reference per child, taken before the pointer is stored. Entries
        // must not be null, since neither this loop nor the storage destructor checks.
        const_cast<hkpConvexShape*>(part.m_childShapes[i])->addReference();
        st->m_shapes.pushBack(part.m_childShapes[i]);
    }
    hkpExtendedMeshShapeShapesSubpart p(part);
    if (part.m_materialIndexBase) {
        const MaterialCopy m =
            copyMaterials(*st, part.m_materialIndexStridingType, part.m_materialIndexBase, part.m_materialIndexStriding,
                          part.m_numChildShapes, part.m_materialBase, part.m_materialStriding, part.m_numMaterials);
        p.m_materialIndexBase = m.indexBase;
        p.m_materialIndexStriding = uint16_t(m.indexStriding);
        p.m_materialBase = m.materialBase;
        p.m_materialStriding = int16_t(m.materialStriding);
        p.m_numMaterials = uint16_t(m.numMaterials);
    }
    hkpExtendedMeshShape::addShapesSubpart(p);
    recalcAabbExtents();
}
