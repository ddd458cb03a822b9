/*
 * Makes collide objects that arrive as raw loaded memory usable, and refuses the ones whose
 * contents do not hold together. An object passes three stages: a check by class name on the raw
 * bytes, a finish that builds the class's table in place and refills members that are not stored,
 * and for two classes a second check that calls methods of the finished objects. The finish
 * functions follow stored pointers and counts without testing them again, so the raw check has to
 * come first. Tables of name and function pairs drive each stage, and install() hands them to the
 * type infos and the load checker.
 */
#include "physics/collide/hkpCollideFinishHooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpCollisionFilterList.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpExtendedMeshShape.h"
#include "physics/collide/shape/hkpFastMeshShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriSampledHeightFieldCollection.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace {

// ---- finishing -------------------------------------------------------------------------------

// Runs the finishing constructor (reference count 1, tables set, stored members kept).
template <class T>
void finishObject(void* p)
{
    // The finish happens in place, so T has to be the exact class of the object at p: the table
    // that ends up in the object is the one of T.
    hkReferencedObject::finishLoaded<T>(p);
}

// The finishing constructor, then the shape type, which is not stored.
template <class T, hkpShapeType TYPE>
void finishShape(void* p)
{
    // The type is written through p after the finish, so a null pointer has to leave before that.
    if (!p) {
        return;
    }
    hkReferencedObject::finishLoaded<T>(p);
    static_cast<T*>(p)->m_type = TYPE;
}

// The single-shape container is no referenced object: its finish only sets its table.
void finishSingleShapeContainer(void* p)
{
    if (p) {
        // Placement new on the loaded bytes with the finishing flag: no memory is allocated, and
        // the container stays at the address other objects already point to.
        new (p) hkpSingleShapeContainer(hkFinishLoadedObjectFlag{});
    }
}

// Subparts stored without a material index type read 8-bit material indices.
void repairMaterialStriding(hkpMeshShape& mesh)
{
    for (hkpMeshShapeSubpart& part : mesh.m_subparts) {
        // Only the invalid value is replaced, so a subpart stored with 16-bit material indices
        // keeps them. Code that picks a buffer by comparing with MATERIAL_INDICES_INT8 relies on
        // this having run.
        if (part.m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INVALID) {
            part.m_materialIndexStridingType = hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
        }
    }
}

// Shared by the plain, fast and storage meshes, which carry the same shape type and the same
// subpart array. T is still needed because the finishing constructor differs per class.
template <class T>
void finishMesh(void* p)
{
    if (!p) {
        return;
    }
    finishShape<T, HK_SHAPE_TRIANGLE_COLLECTION>(p);
    repairMaterialStriding(*static_cast<T*>(p));
}

// A failed adoption is reported but does not stop the load: nothing is returned, and the caller
// goes on with whatever subparts the mesh then holds.
HK_READS_LOADED_OBJECT void adoptSubparts(hkpExtendedMeshShape& mesh)
{
    if (!mesh.adoptLoadedSubparts()) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0030,
                        "No memory for the subparts of a loaded extended mesh; it is left without subparts",
                        __FILE__, __LINE__);
    }
}

HK_READS_LOADED_OBJECT void finishExtendedMesh(void* p)
{
    if (!p) {
        return;
    }
    // The finishing constructor has to run before adoptSubparts, which calls a method on the mesh
    // and so needs a constructed object.
    finishShape<hkpExtendedMeshShape, HK_SHAPE_EXTENDED_MESH>(p);
    adoptSubparts(*static_cast<hkpExtendedMeshShape*>(p));
}

// Gives a null base for an empty array, so that a subpart with no data of a kind shows it by a
// null pointer. The untyped result lets 16-bit and 32-bit arrays feed the same member.
template <class T>
const void* firstOrNull(const hkArray<T>& a)
{
    return a.getSize() > 0 ? a.begin() : nullptr;
}

// Every subpart i reads the buffers of storage i.
HK_READS_LOADED_OBJECT void finishStorageMesh(void* p)
{
    if (!p) {
        return;
    }
    // finishMesh also repairs the material index type, and it has to do so before the loop: the
    // choice of m_materialIndexBase below tests for the 8-bit type, and an unrepaired subpart
    // would be pointed at the 16-bit array.
    finishMesh<hkpStorageMeshShape>(p);
    hkpStorageMeshShape& mesh = *static_cast<hkpStorageMeshShape*>(p);
    // The smaller count bounds the loop, so neither array is read past its end. For an object that
    // passed checkStorageMesh the two counts are equal and each subpart gets its buffers.
    const int n = mesh.m_subparts.getSize() < mesh.m_storage.getSize() ? mesh.m_subparts.getSize()
                                                                          : mesh.m_storage.getSize();
    for (int i = 0; i < n; ++i) {
        hkpMeshShapeSubpart& part = mesh.m_subparts[i];
        const hkpStorageMeshShape::SubpartStorage& st = *mesh.m_storage[i];
        // The bases point into arrays the storage holds and nothing is copied, so the storage has
        // to outlive the mesh and its arrays must not be reallocated while the mesh is in use.
        part.m_vertexBase = st.m_vertices.getSize() > 0 ? st.m_vertices.begin() : nullptr;
        // The striding type picks the array here exactly as it does in checkStorageMesh, so the
        // indices that were checked are the ones that will be read. A change to one choice has to
        // be made in the other.
        part.m_indexBase = part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT16 ? firstOrNull(st.m_indices16)
                                                                                      : firstOrNull(st.m_indices32);
        part.m_materialIndexBase = part.m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INT8
                                       ? firstOrNull(st.m_materialIndices)
                                       : firstOrNull(st.m_materialIndices16);
        part.m_materialBase = firstOrNull(st.m_materials);
    }
}

// A template because the mesh storage and the shape storage are different classes that name their
// three material arrays alike. Only the material pointers are set here; vertices and indices exist
// for triangles subparts alone.
template <class Storage>
HK_READS_LOADED_OBJECT void pointMaterialsAtStorage(hkpExtendedMeshShapeSubpart& part, const Storage& st)
{
    part.m_materialIndexBase = part.m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INT8
                                   ? firstOrNull(st.m_materialIndices)
                                   : firstOrNull(st.m_materialIndices16);
    part.m_materialBase = firstOrNull(st.m_materials);
}

// Every triangles subpart i reads mesh storage i, every shapes subpart i shape storage i; the
// storages are finished on the way.
HK_READS_LOADED_OBJECT void finishStorageExtendedMesh(void* p)
{
    if (!p) {
        return;
    }
    finishShape<hkpStorageExtendedMeshShape, HK_SHAPE_EXTENDED_MESH>(p);
    hkpStorageExtendedMeshShape& mesh = *static_cast<hkpStorageExtendedMeshShape*>(p);
    // Adoption comes before the loops, so the buffer pointers are written into the subparts the
    // mesh holds afterwards, and the loop bounds read the counts that adoption left.
    adoptSubparts(mesh);
    using MeshStorage = hkpStorageExtendedMeshShape::MeshSubpartStorage;
    using ShapeStorage = hkpStorageExtendedMeshShape::ShapeSubpartStorage;
    for (int i = 0; i < mesh.m_numTrianglesSubparts && i < mesh.m_meshstorage.getSize(); ++i) {
        // The storage is finished before anything points into it. The stored pointer is followed
        // without a null test, which relies on checkStorageExtendedMesh having refused null
        // storages.
        hkReferencedObject::finishLoaded<MeshStorage>(mesh.m_meshstorage[i]);
        const MeshStorage& st = *mesh.m_meshstorage[i];
        hkpExtendedMeshShapeTrianglesSubpart& part = mesh.m_trianglesSubparts[i];
        // The subpart reads its vertices as plain floats, a stride apart, hence the cast from the
        // array's element type. An empty array gives a null base.
        part.m_vertexBase = st.m_vertices.getSize() > 0 ? reinterpret_cast<const float*>(st.m_vertices.begin()) : nullptr;
        part.m_indexBase = part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT16 ? firstOrNull(st.m_indices16)
                                                                                      : firstOrNull(st.m_indices32);
        pointMaterialsAtStorage(part, st);
    }
    // A shapes subpart keeps its child shapes itself, so only the material pointers have to be
    // taken from its storage.
    for (int i = 0; i < mesh.m_numShapesSubparts && i < mesh.m_shapestorage.getSize(); ++i) {
        hkReferencedObject::finishLoaded<ShapeStorage>(mesh.m_shapestorage[i]);
        pointMaterialsAtStorage(mesh.m_shapesSubparts[i], *mesh.m_shapestorage[i]);
    }
}

// The shape copies of the code's offset and bytes are not stored: taken again from the code.
HK_READS_LOADED_OBJECT void finishMoppShape(void* p)
{
    if (!p) {
        return;
    }
    finishShape<hkpMoppBvTreeShape, HK_SHAPE_MOPP>(p);
    hkpMoppBvTreeShape& shape = *static_cast<hkpMoppBvTreeShape*>(p);
    // Without a code the three copies are left as they are. With one, m_moppData borrows the
    // code's own bytes, so the code must stay alive and its data array unmoved for as long as the
    // shape uses it.
    if (const hkpMoppCode* code = shape.m_code) {
        shape.m_codeInfoCopy = code->m_info.m_offset;
        shape.m_moppData = code->m_data.getSize() > 0 ? code->m_data.begin() : nullptr;
        shape.m_moppDataSize = uint32_t(code->m_data.getSize());
    }
}

// The shared rounding offset is measured by the first cylinder that finds it unset.
void finishCylinder(void* p)
{
    if (!p) {
        return;
    }
    finishShape<hkpCylinderShape, HK_SHAPE_CYLINDER>(p);
    // The offset is a static member, so a negative value stands for not measured yet, and
    // cylinders finished after the measurement skip this step once the value is zero or more.
    if (hkpCylinderShape::s_roundingOffset < 0.0f) {
        hkpCylinderShape::measureRoundingOffset();
    }
}

// The primary table of the class, from a temporary finished on the stack.
template <class T>
const void* tableOf()
{
    // The buffer is zeroed because the finishing constructor keeps stored members as it finds
    // them; on uninitialised stack memory it would keep leftover bytes. The alignment has to be
    // that of T for the placement new to be valid.
    alignas(T) unsigned char buffer[sizeof(T)] = {};
    T* temp = new (buffer) T(hkFinishLoadedObjectFlag{});
    // The table belongs to the class and not to the temporary, so the pointer remains valid after
    // the buffer is gone.
    return hkVtableOf(temp);
}

// One row per class, tying the name under which its type info is registered to the functions that
// install() writes into that info.
struct Hooks {
    const char* name;
    hkTypeInfo::FinishLoadedObjectFunction finish;
    hkTypeInfo::CleanupLoadedObjectFunction cleanup;
    // A function and not a stored pointer, so the temporary that yields the table is built when
    // install() asks for it and not while g_hooks is being set up.
    const void* (*table)();
};

// Cleanup and table both follow from T, so a row states only its name and its finish function. T
// has to match the class the name stands for, or objects would be given another class's table.
template <class T>
constexpr Hooks hooksOf(const char* name, hkTypeInfo::FinishLoadedObjectFunction finish)
{
    return {name, finish, &hkCleanupLoadedObject<T>, &tableOf<T>};
}

// For shapes that need nothing beyond the constructor and the type. The type is a template
// argument because a finish hook is a plain function taking only the object pointer, with no room
// to pass it at run time.
template <class T, hkpShapeType TYPE>
constexpr Hooks shapeHooks(const char* name)
{
    return hooksOf<T>(name, &finishShape<T, TYPE>);
}

using MeshStorage = hkpStorageExtendedMeshShape::MeshSubpartStorage;
using ShapeStorage = hkpStorageExtendedMeshShape::ShapeSubpartStorage;

// The names are compared and looked up as plain strings, so a new class needs the same spelling
// here, in g_checks and in its type info. Classes with members to rebuild name their own finish
// function; the mopp code and its modifier bring their whole row from hkpMoppCodeHooks.
const Hooks g_hooks[] = {
    hooksOf<hkpSingleShapeContainer>("hkpSingleShapeContainer", &finishSingleShapeContainer),
    hooksOf<hkpMoppBvTreeShape>("hkpMoppBvTreeShape", &finishMoppShape),
    {"hkpMoppCode", &hkpMoppCodeHooks::finishMoppCode, &hkpMoppCodeHooks::cleanupMoppCode,
     &hkpMoppCodeHooks::moppCodeTable},
    {"hkpRemoveTerminalsMoppModifier", &hkpMoppCodeHooks::finishRemoveTerminalsModifier,
     &hkpMoppCodeHooks::cleanupRemoveTerminalsModifier, &hkpMoppCodeHooks::removeTerminalsModifierTable},
    shapeHooks<hkpSimpleMeshShape, HK_SHAPE_TRIANGLE_COLLECTION>("hkpSimpleMeshShape"),
    shapeHooks<hkpMultiRayShape, HK_SHAPE_MULTI_RAY>("hkpMultiRayShape"),
    hooksOf<hkpMeshShape>("hkpMeshShape", &finishMesh<hkpMeshShape>),
    hooksOf<hkpFastMeshShape>("hkpFastMeshShape", &finishMesh<hkpFastMeshShape>),
    shapeHooks<hkpListShape, HK_SHAPE_LIST>("hkpListShape"),
    hooksOf<hkpExtendedMeshShape>("hkpExtendedMeshShape", &finishExtendedMesh),
    shapeHooks<hkpConvexVerticesShape, HK_SHAPE_CONVEX_VERTICES>("hkpConvexVerticesShape"),
    shapeHooks<hkpTriangleShape, HK_SHAPE_TRIANGLE>("hkpTriangleShape"),
    shapeHooks<hkpTriSampledHeightFieldCollection, HK_SHAPE_COLLECTION>("hkpTriSampledHeightFieldCollection"),
    shapeHooks<hkpTriSampledHeightFieldBvTreeShape, HK_SHAPE_BV_TREE>("hkpTriSampledHeightFieldBvTreeShape"),
    shapeHooks<hkpTransformShape, HK_SHAPE_TRANSFORM>("hkpTransformShape"),
    shapeHooks<hkpStorageSampledHeightFieldShape, HK_SHAPE_SAMPLED_HEIGHT_FIELD>("hkpStorageSampledHeightFieldShape"),
    hooksOf<hkpStorageMeshShape>("hkpStorageMeshShape", &finishStorageMesh),
    hooksOf<hkpStorageMeshShape::SubpartStorage>("hkpStorageMeshShapeSubpartStorage",
                                                 &finishObject<hkpStorageMeshShape::SubpartStorage>),
    hooksOf<hkpStorageExtendedMeshShape>("hkpStorageExtendedMeshShape", &finishStorageExtendedMesh),
    hooksOf<MeshStorage>("hkpStorageExtendedMeshShapeMeshSubpartStorage", &finishObject<MeshStorage>),
    hooksOf<ShapeStorage>("hkpStorageExtendedMeshShapeShapeSubpartStorage", &finishObject<ShapeStorage>),
    shapeHooks<hkpSphereShape, HK_SHAPE_SPHERE>("hkpSphereShape"),
    shapeHooks<hkpBoxShape, HK_SHAPE_BOX>("hkpBoxShape"),
    shapeHooks<hkpCapsuleShape, HK_SHAPE_CAPSULE>("hkpCapsuleShape"),
    hooksOf<hkpCylinderShape>("hkpCylinderShape", &finishCylinder),
    shapeHooks<hkpPlaneShape, HK_SHAPE_PLANE>("hkpPlaneShape"),
    shapeHooks<hkpMultiSphereShape, HK_SHAPE_MULTI_SPHERE>("hkpMultiSphereShape"),
    shapeHooks<hkpConvexTranslateShape, HK_SHAPE_CONVEX_TRANSLATE>("hkpConvexTranslateShape"),
    shapeHooks<hkpConvexTransformShape, HK_SHAPE_CONVEX_TRANSFORM>("hkpConvexTransformShape"),
    shapeHooks<hkpConvexPieceMeshShape, HK_SHAPE_COLLECTION>("hkpConvexPieceMeshShape"),
    shapeHooks<hkpConvexListShape, HK_SHAPE_CONVEX_LIST>("hkpConvexListShape"),
    shapeHooks<hkpBvShape, HK_SHAPE_BV>("hkpBvShape"),
    hooksOf<hkpConvexVerticesConnectivity>("hkpConvexVerticesConnectivity",
                                           &finishObject<hkpConvexVerticesConnectivity>),
    hooksOf<hkpDefaultConvexListFilter>("hkpDefaultConvexListFilter", &finishObject<hkpDefaultConvexListFilter>),
    // the filters' finishing constructors write their types
    hooksOf<hkpNullCollisionFilter>("hkpNullCollisionFilter", &finishObject<hkpNullCollisionFilter>),
    hooksOf<hkpGroupFilter>("hkpGroupFilter", &finishObject<hkpGroupFilter>),
    hooksOf<hkpCollisionFilterList>("hkpCollisionFilterList", &finishObject<hkpCollisionFilterList>),
    // the convex piece mesh's stream object is loaded beside it
    hooksOf<hkpConvexPieceStreamData>("hkpConvexPieceStreamData", &finishObject<hkpConvexPieceStreamData>),
};

// ---- load-time checks ------------------------------------------------------------------------

// A stored array: size within its capacity, data present when there are elements.
template <class T>
bool arrayIsSound(const hkArray<T>& a)
{
    // stored elements must also sit on their type's alignment, or reading them is undefined
    return a.getSize() >= 0 && a.getSize() <= a.getCapacity() &&
           (a.getSize() == 0 ||
            (a.begin() != nullptr && reinterpret_cast<uintptr_t>(a.begin()) % alignof(T) == 0));
}

// A stored bool holds 0 or 1; any other byte is no value of the type.
bool boolIsSound(const bool* stored)
{
    uint8_t byte;
    // The byte is copied out because reading a bool that holds, say, 2 is itself undefined, so the
    // value cannot be tested through its own type.
    std::memcpy(&byte, stored, 1);
    return byte <= 1;
}

// count elements read stride bytes apart, each width bytes, inside bytes bytes.
bool stridedFits(int64_t count, int64_t stride, int64_t width, int64_t bytes)
{
    // Nothing is read for an empty run, so it fits even a buffer of 0 bytes. A negative count
    // passes here too; callers have to refuse it themselves, as the mesh headers and
    // indicesAreSound do.
    if (count <= 0) {
        return true;
    }
    // The last element needs only its own width, not a whole stride. Ten elements 16 bytes apart
    // and 12 bytes wide need 9 * 16 + 12 = 156 bytes, not 160. The 64-bit operands keep the
    // product of two 32-bit values from overflowing.
    return stride >= 0 && (count - 1) * stride + width <= bytes;
}

// Highest count a key field of the given bit width can name.
int64_t keySpace(int bits)
{
    // Computed in 64 bits because the results go past the range of int: 31 bits give 2147483648
    // and 32 bits give 4294967296. A width of 0 still names one value.
    return bits >= 32 ? (int64_t(1) << 32) : (int64_t(1) << bits);
}

// Widened before multiplying, so a large element count cannot overflow a 32-bit product.
template <class T>
int64_t bytesOf(const hkArray<T>& a)
{
    return int64_t(a.getSize()) * int64_t(sizeof(T));
}

// The indices of numTriangles triangles (stride bytes apart, 16- or 32-bit) lie inside the
// storage and name one of numVertices vertices.
HK_READS_LOADED_OBJECT bool indicesAreSound(const void* base, int64_t bytes, int stridingType, int numTriangles,
                                            int stride, int numVertices)
{
    // The type is tested before the width is derived from it, since the width below treats
    // anything that is not 16-bit as 32-bit.
    if (stridingType != hkpMeshShapeSubpart::INDICES_INT16 && stridingType != hkpMeshShapeSubpart::INDICES_INT32) {
        return false;
    }
    const int width = stridingType == hkpMeshShapeSubpart::INDICES_INT16 ? 2 : 4;
    // A triangle is three indices side by side, 6 or 12 bytes. With 16-bit indices and a stride of
    // 6, 100 triangles need 99 * 6 + 6 = 600 bytes. This has to pass before the loop, which reads
    // through base without further bounds tests.
    if (numTriangles < 0 || !stridedFits(numTriangles, stride, 3 * width, bytes)) {
        return false;
    }
    for (int t = 0; t < numTriangles; ++t) {
        const char* p = static_cast<const char*>(base) + int64_t(t) * stride;
        for (int k = 0; k < 3; ++k) {
            uint32_t index;
            if (width == 2) {
                uint16_t v;
                // Copied instead of read through a cast pointer, because the stride comes from the
                // file and may put an index at an odd address.
                std::memcpy(&v, p + 2 * k, 2);
                index = v;
            } else {
                std::memcpy(&index, p + 4 * k, 4);
            }
            // With no vertices any index fails, so such a mesh passes only if it has no triangles.
            // numVertices must already be known to be zero or more, as the mesh headers ensure:
            // cast to unsigned, -1 would become 4294967295 and the test would hardly refuse
            // anything.
            if (index >= uint32_t(numVertices)) {
                return false;
            }
        }
    }
    return true;
}

// Per-element material indices (8- or 16-bit by type, stride bytes apart) for count elements,
// each naming a material of materialStriding bytes inside the materials array.
HK_READS_LOADED_OBJECT bool materialsAreSound(int type, const hkArray<uint8_t>& indices8,
                                              const hkArray<uint16_t>& indices16, int64_t stride, int count,
                                              const hkArray<uint32_t>& materials, int64_t materialStriding)
{
    // The invalid type is accepted on purpose, as the 8-bit choice below covers it; only values
    // outside the enumeration are refused.
    if (type < hkpMeshShapeSubpart::MATERIAL_INDICES_INVALID || type >= hkpMeshShapeSubpart::MATERIAL_INDICES_MAX_ID) {
        return false;
    }
    const bool eight = type != hkpMeshShapeSubpart::MATERIAL_INDICES_INT16; // 0 is read as 8-bit after finishing
    const void* base = eight ? static_cast<const void*>(indices8.begin()) : static_cast<const void*>(indices16.begin());
    const int64_t bytes = eight ? bytesOf(indices8) : bytesOf(indices16);
    if (bytes == 0 || materials.getSize() == 0) {
        return true; // no indices or no materials: every filter info reads 0
    }
    // The stride, like the rest, is a stored value. A negative material stride is refused here
    // because the upper bound tested in the loop would not notice an offset in front of the array.
    if (!stridedFits(count, stride, eight ? 1 : 2, bytes) || materialStriding < 0) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const char* p = static_cast<const char*>(base) + int64_t(i) * stride;
        uint32_t index;
        if (eight) {
            index = *reinterpret_cast<const uint8_t*>(p);
        } else {
            uint16_t v;
            std::memcpy(&v, p, 2);
            index = v;
        }
        // Four bytes are read at the start of the chosen material. Index 3 with a stride of 8
        // starts at byte 24 and needs 28 bytes, which is 7 of the array's 32-bit words. A stride
        // of 0 makes every index name the first material.
        if (int64_t(index) * materialStriding + 4 > bytesOf(materials)) {
            return false;
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT hkResult result(bool ok)
{
    return ok ? HK_SUCCESS : HK_FAILURE;
}

HK_READS_LOADED_OBJECT bool checkListShape(const hkpListShape& list)
{
    // Its first key is always 0 and its box is built from the first child: a list without a child
    // would be read past its end by every query.
    if (!arrayIsSound(list.m_childInfo) || list.m_childInfo.getSize() == 0) {
        return false;
    }
    for (const hkpListShapeChildInfo& child : list.m_childInfo) {
        // One null child refuses the whole list, so code that walks the children of a loaded list
        // need not test each pointer.
        if (!child.m_shape) {
            return false;
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT bool checkSimpleMesh(const hkpSimpleMeshShape& mesh)
{
    if (!arrayIsSound(mesh.m_vertices) || !arrayIsSound(mesh.m_triangles) || !arrayIsSound(mesh.m_materialIndices)) {
        return false;
    }
    const uint32_t n = uint32_t(mesh.m_vertices.getSize());
    for (const hkpSimpleMeshShapeTriangle& t : mesh.m_triangles) {
        // The casts let one comparison cover both ends: a stored index of -1 becomes 4294967295
        // and fails just like one past the last vertex.
        if (uint32_t(t.m_a) >= n || uint32_t(t.m_b) >= n || uint32_t(t.m_c) >= n) {
            return false;
        }
    }
    return true;
}

// What every mesh needs: a usable key split, sound arrays, subpart counts its keys can name.
// Subparts of a plain mesh must carry their buffers (the bases are not stored, so a loaded plain
// mesh with triangles has none); a storage mesh takes them from its storages.
HK_READS_LOADED_OBJECT bool checkMeshHeader(const hkpMeshShape& mesh, bool needBases)
{
    // The 32 bits of a key are split between the subpart index and the triangle index, so at least
    // one bit has to be left for each; 0 or 32 bits for the subpart would leave one side with
    // nothing.
    const int bits = mesh.m_numBitsForSubpartIndex;
    if (bits < 1 || bits > 31 || !arrayIsSound(mesh.m_subparts) || !arrayIsSound(mesh.m_weldingInfo)) {
        return false;
    }
    // With 12 subpart bits a key can name 4096 subparts and, from the remaining 20 bits, 1048576
    // triangles in each. Larger counts would make two triangles share a key.
    if (mesh.m_subparts.getSize() > keySpace(bits)) {
        return false;
    }
    for (const hkpMeshShapeSubpart& part : mesh.m_subparts) {
        // the flip bit picks the second or third index of a triangle: any other value reads
        // past the triangle's three indices
        if (part.m_flipAlternateTriangles != 0 && part.m_flipAlternateTriangles != 1) {
            return false;
        }
        if (part.m_numTriangles < 0 || part.m_numVertices < 0 || part.m_numTriangles > keySpace(32 - bits) ||
            part.m_vertexStriding < 0 || part.m_indexStriding < 0 ||
            (part.m_stridingType != hkpMeshShapeSubpart::INDICES_INT16 &&
             part.m_stridingType != hkpMeshShapeSubpart::INDICES_INT32) ||
            part.m_materialIndexStridingType < 0 ||
            part.m_materialIndexStridingType >= hkpMeshShapeSubpart::MATERIAL_INDICES_MAX_ID) {
            return false;
        }
        // Bases are demanded only where there are triangles to read. Storage meshes pass false for
        // needBases because their bases are filled in by the finish, which runs after this check.
        if (needBases && part.m_numTriangles > 0 && (!part.m_vertexBase || !part.m_indexBase)) {
            return false;
        }
    }
    return true;
}

// The header check stands first in the chain because m_subparts[0] may be read only once the array
// is known to be sound. A mesh without subparts passes.
HK_READS_LOADED_OBJECT bool checkFastMesh(const hkpFastMeshShape& mesh)
{
    // one subpart with 16-bit indices is all the fast child builder reads
    return checkMeshHeader(mesh, true) && mesh.m_subparts.getSize() <= 1 &&
           (mesh.m_subparts.getSize() == 0 || mesh.m_subparts[0].m_stridingType == hkpMeshShapeSubpart::INDICES_INT16);
}

HK_READS_LOADED_OBJECT bool checkStorageMesh(const hkpStorageMeshShape& mesh)
{
    // Equal counts are what lets finishStorageMesh give every subpart its own storage; with one
    // storage too few, the last subpart would keep bases that were never set.
    if (!checkMeshHeader(mesh, false) || !arrayIsSound(mesh.m_storage) ||
        mesh.m_storage.getSize() != mesh.m_subparts.getSize()) {
        return false;
    }
    for (int i = 0; i < mesh.m_subparts.getSize(); ++i) {
        const hkpMeshShapeSubpart& part = mesh.m_subparts[i];
        const hkpStorageMeshShape::SubpartStorage* st = mesh.m_storage[i];
        // a stored pointer off the storage's alignment does not name a storage object
        if (!st || reinterpret_cast<uintptr_t>(st) % alignof(hkpStorageMeshShape::SubpartStorage) != 0 ||
            !arrayIsSound(st->m_vertices) || !arrayIsSound(st->m_indices16) || !arrayIsSound(st->m_indices32) ||
            !arrayIsSound(st->m_materialIndices) || !arrayIsSound(st->m_materials) ||
            !arrayIsSound(st->m_materialIndices16)) {
            return false;
        }
        // Twelve bytes have to be present at each vertex position. Five vertices with a stride of
        // 16 need 4 * 16 + 12 = 76 bytes.
        if (!stridedFits(part.m_numVertices, part.m_vertexStriding, 12, bytesOf(st->m_vertices))) {
            return false;
        }
        const bool wide = part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT32;
        // This relies on the vertex count having been matched against the vertex array just above:
        // an index below m_numVertices then also lies inside the stored vertices.
        if (!indicesAreSound(wide ? static_cast<const void*>(st->m_indices32.begin()) : st->m_indices16.begin(),
                             wide ? bytesOf(st->m_indices32) : bytesOf(st->m_indices16), part.m_stridingType,
                             part.m_numTriangles, part.m_indexStriding, part.m_numVertices)) {
            return false;
        }
        if (!materialsAreSound(part.m_materialIndexStridingType, st->m_materialIndices, st->m_materialIndices16,
                               part.m_materialIndexStriding, part.m_numTriangles, st->m_materials,
                               part.m_materialStriding)) {
            return false;
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT bool checkExtendedMeshHeader(const hkpExtendedMeshShape& mesh, bool needBases)
{
    // The same split as in checkMeshHeader, but one bit less is left for the subpart index, hence
    // bits - 1 below.
    const int bits = mesh.m_numBitsForSubpartIndex;
    if (bits < 1 || bits > 31 || !arrayIsSound(mesh.m_weldingInfo)) {
        return false;
    }
    // the subpart index sits below bit 31, the terminal index below the subpart index
    const int64_t subparts = keySpace(bits - 1);
    // With 12 bits for the subpart there are 11 for its index, so 2048 subparts of each kind, and
    // 20 bits for the terminal, so 1048576 per subpart. The two kinds are each held against the
    // limit, not their sum.
    const int64_t terminals = keySpace(32 - bits);
    const int nt = mesh.m_numTrianglesSubparts;
    const int ns = mesh.m_numShapesSubparts;
    // A pointer is demanded only where its count is above zero, so a mesh with one kind of subpart
    // may leave the other array null. The loops below depend on this and on the counts not being
    // negative.
    if (nt < 0 || ns < 0 || nt > subparts || ns > subparts || (nt > 0 && !mesh.m_trianglesSubparts) ||
        (ns > 0 && !mesh.m_shapesSubparts)) {
        return false;
    }
    for (int i = 0; i < nt; ++i) {
        const hkpExtendedMeshShapeTrianglesSubpart& part = mesh.m_trianglesSubparts[i];
        if (part.m_flipAlternateTriangles != 0 && part.m_flipAlternateTriangles != 1) {
            return false;
        }
        // The stored type has to agree with the array the subpart sits in, since code that is
        // handed a general subpart can tell the two kinds apart only by it.
        if (part.m_type != hkpExtendedMeshShapeSubpart::SUBPART_TRIANGLES || part.m_numTriangleShapes < 0 ||
            part.m_numTriangleShapes > terminals || part.m_numVertices < 0 || part.m_vertexStriding < 0 ||
            part.m_indexStriding < 0 ||
            (part.m_stridingType != hkpMeshShapeSubpart::INDICES_INT16 &&
             part.m_stridingType != hkpMeshShapeSubpart::INDICES_INT32) ||
            part.m_materialIndexStridingType < 0 ||
            part.m_materialIndexStridingType >= hkpMeshShapeSubpart::MATERIAL_INDICES_MAX_ID) {
            return false;
        }
        if (needBases && part.m_numTriangleShapes > 0 && (!part.m_vertexBase || !part.m_indexBase)) {
            return false;
        }
    }
    for (int i = 0; i < ns; ++i) {
        const hkpExtendedMeshShapeShapesSubpart& part = mesh.m_shapesSubparts[i];
        // Child shapes are part of the loaded data in both mesh classes, so they are demanded
        // whatever needBases says; that flag concerns only the triangle buffers.
        if (part.m_type != hkpExtendedMeshShapeSubpart::SUBPART_SHAPE || part.m_numChildShapes < 0 ||
            part.m_numChildShapes > terminals || (part.m_numChildShapes > 0 && !part.m_childShapes) ||
            part.m_materialIndexStridingType < 0 ||
            part.m_materialIndexStridingType >= hkpMeshShapeSubpart::MATERIAL_INDICES_MAX_ID) {
            return false;
        }
        for (int c = 0; c < part.m_numChildShapes; ++c) {
            if (!part.m_childShapes[c]) {
                return false;
            }
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT bool checkStorageExtendedMesh(const hkpStorageExtendedMeshShape& mesh)
{
    // The header check comes first because the counts compared here and the subpart arrays walked
    // below are meaningful only once it has passed.
    if (!checkExtendedMeshHeader(mesh, false) || !arrayIsSound(mesh.m_meshstorage) ||
        !arrayIsSound(mesh.m_shapestorage) || mesh.m_meshstorage.getSize() != mesh.m_numTrianglesSubparts ||
        mesh.m_shapestorage.getSize() != mesh.m_numShapesSubparts) {
        return false;
    }
    for (int i = 0; i < mesh.m_numTrianglesSubparts; ++i) {
        const hkpExtendedMeshShapeTrianglesSubpart& part = mesh.m_trianglesSubparts[i];
        const MeshStorage* st = mesh.m_meshstorage[i];
        if (!st || !arrayIsSound(st->m_vertices) || !arrayIsSound(st->m_indices16) || !arrayIsSound(st->m_indices32) ||
            !arrayIsSound(st->m_materialIndices) || !arrayIsSound(st->m_materials) ||
            !arrayIsSound(st->m_materialIndices16)) {
            return false;
        }
        // four floats are read per vertex where the stride leaves room for them
        const int width = part.m_vertexStriding >= 16 ? 16 : 12;
        // The last vertex has to hold the wider read too: ten vertices at a stride of 16 need 9 *
        // 16 + 16 = 160 bytes, while at a stride of 12 they need 9 * 12 + 12 = 120.
        if (!stridedFits(part.m_numVertices, part.m_vertexStriding, width, bytesOf(st->m_vertices))) {
            return false;
        }
        const bool wide = part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT32;
        if (!indicesAreSound(wide ? static_cast<const void*>(st->m_indices32.begin()) : st->m_indices16.begin(),
                             wide ? bytesOf(st->m_indices32) : bytesOf(st->m_indices16), part.m_stridingType,
                             part.m_numTriangleShapes, part.m_indexStriding, part.m_numVertices)) {
            return false;
        }
        if (!materialsAreSound(part.m_materialIndexStridingType, st->m_materialIndices, st->m_materialIndices16,
                               part.m_materialIndexStriding, part.m_numTriangleShapes, st->m_materials,
                               part.m_materialStriding)) {
            return false;
        }
    }
    for (int i = 0; i < mesh.m_numShapesSubparts; ++i) {
        const hkpExtendedMeshShapeShapesSubpart& part = mesh.m_shapesSubparts[i];
        const ShapeStorage* st = mesh.m_shapestorage[i];
        if (!st || !arrayIsSound(st->m_shapes) || !arrayIsSound(st->m_materialIndices) ||
            !arrayIsSound(st->m_materials) || !arrayIsSound(st->m_materialIndices16)) {
            return false;
        }
        // For a shapes subpart the material indices run per child shape, so the child count takes
        // the place of the triangle count.
        if (!materialsAreSound(part.m_materialIndexStridingType, st->m_materialIndices, st->m_materialIndices16,
                               part.m_materialIndexStriding, part.m_numChildShapes, st->m_materials,
                               part.m_materialStriding)) {
            return false;
        }
    }
    return true;
}

// The faces are stored flat: one array gives the vertex count of each face, the other the vertex
// indices of the faces one after another. A negative numVertices means the count is unknown and
// skips the range test.
HK_READS_LOADED_OBJECT bool checkConnectivity(const hkpConvexVerticesConnectivity& c, int numVertices)
{
    if (!arrayIsSound(c.m_vertexIndices) || !arrayIsSound(c.m_numVerticesPerFace)) {
        return false;
    }
    int64_t sum = 0;
    for (uint8_t n : c.m_numVerticesPerFace) {
        sum += n;
    }
    // Walking the faces consumes exactly the sum of their counts. Faces of 4, 4 and 3 vertices
    // need 11 indices; with 10 the last face would run off the end.
    if (sum != c.m_vertexIndices.getSize()) {
        return false;
    }
    if (numVertices >= 0) {
        for (uint16_t v : c.m_vertexIndices) {
            if (v >= numVertices) {
                return false;
            }
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT bool checkConvexVertices(const hkpConvexVerticesShape& shape)
{
    const int n = shape.m_numVertices;
    // Vertices are packed in groups of four, so 9 vertices take (9 + 3) / 4 = 3 groups. The upper
    // limit of 65535 keeps each vertex index within the 16 bits the connectivity uses.
    if (n < 0 || n > 65535 || !arrayIsSound(shape.m_rotatedVertices) || !arrayIsSound(shape.m_planeEquations) ||
        shape.m_rotatedVertices.getSize() != (n + 3) / 4) {
        return false;
    }
    return !shape.m_connectivity || checkConnectivity(*shape.m_connectivity, n);
}

HK_READS_LOADED_OBJECT bool checkStorageHeightField(const hkpStorageSampledHeightFieldShape& hf)
{
    const int x = hf.m_xRes;
    const int z = hf.m_zRes;
    const bool none = x == 0 && z == 0; // a refused field keeps no cells
    const bool valid = x >= 1 && x <= hkpSampledHeightFieldShape::MAX_RESOLUTION && z >= 1 &&
                       z <= hkpSampledHeightFieldShape::MAX_RESOLUTION;
    // Either both resolutions are 0 or both lie in range; 0 by 8 fails. The product is taken in 64
    // bits, and the storage may be larger than needed: a field of 64 by 32 asks for at least 2048
    // entries.
    return (none || valid) && arrayIsSound(hf.m_storage) && int64_t(hf.m_storage.getSize()) >= int64_t(x) * z &&
           boolIsSound(&hf.m_triangleFlip) && boolIsSound(&hf.m_useProjectionBasedHeight);
}

// Unlike checkListShape this accepts an empty list; only a null entry refuses it.
HK_READS_LOADED_OBJECT bool checkConvexList(const hkpConvexListShape& list)
{
    if (!arrayIsSound(list.m_childShapes)) {
        return false;
    }
    for (const hkpConvexShape* child : list.m_childShapes) {
        if (!child) {
            return false;
        }
    }
    return true;
}

HK_READS_LOADED_OBJECT bool checkFilterList(const hkpCollisionFilterList& list)
{
    if (!arrayIsSound(list.m_collisionFilters)) {
        return false;
    }
    for (const hkpCollisionFilter* f : list.m_collisionFilters) {
        if (!f) {
            return false;
        }
    }
    return true;
}

// finishMoppShape takes a pointer and a size from the code's data array, so that array is tested
// here as well as under the code's own entry. The keys in the code can be compared with the child
// only after finishing, in checkFinishedMoppShape.
HK_READS_LOADED_OBJECT bool checkMoppShape(const hkpMoppBvTreeShape& shape)
{
    return shape.m_code && shape.m_child.m_childShape && arrayIsSound(shape.m_code->m_data);
}

// Only the arrays themselves are tested. Whether the offsets and keys in them make sense depends
// on the display mesh, which can be asked only once it is finished, so checkFinishedPieceMesh does
// that.
HK_READS_LOADED_OBJECT bool checkPieceStream(const hkpConvexPieceStreamData& s)
{
    return arrayIsSound(s.m_convexPieceStream) && arrayIsSound(s.m_convexPieceOffsets) &&
           arrayIsSound(s.m_convexPieceSingleTriangles);
}

using CheckFunction = bool (*)(const void*);

// Turns a typed check into the one signature the tables hold. The pointer is cast straight from
// void, so where T is a base class, as for the two convex transform shapes, that base has to sit
// at the very start of the object.
template <class T, bool (*CHECK)(const T&)>
HK_READS_LOADED_OBJECT bool checkAs(const void* p)
{
    return CHECK(*static_cast<const T*>(p));
}

HK_READS_LOADED_OBJECT bool checkMultiSphere(const hkpMultiSphereShape& shape)
{
    return shape.m_numSpheres >= 0 && shape.m_numSpheres <= hkpMultiSphereShape::MAX_SPHERES;
}
HK_READS_LOADED_OBJECT bool checkMultiRay(const hkpMultiRayShape& shape)
{
    return arrayIsSound(shape.m_rays);
}
HK_READS_LOADED_OBJECT bool checkTransform(const hkpTransformShape& shape)
{
    return shape.m_childShape.m_childShape != nullptr;
}
HK_READS_LOADED_OBJECT bool checkConvexWrapper(const hkpConvexTransformShapeBase& shape)
{
    return shape.m_childShape.m_childShape != nullptr;
}
HK_READS_LOADED_OBJECT bool checkBv(const hkpBvShape& bv)
{
    return bv.m_childShape.m_childShape && bv.m_boundingVolumeShape;
}
HK_READS_LOADED_OBJECT bool checkPlainMesh(const hkpMeshShape& mesh)
{
    return checkMeshHeader(mesh, true);
}
HK_READS_LOADED_OBJECT bool checkPlainExtendedMesh(const hkpExtendedMeshShape& mesh)
{
    return checkExtendedMeshHeader(mesh, true);
}
HK_READS_LOADED_OBJECT bool checkHeightFieldCollection(const hkpTriSampledHeightFieldCollection& c)
{
    return c.m_heightfield != nullptr;
}
HK_READS_LOADED_OBJECT bool checkHeightFieldTree(const hkpTriSampledHeightFieldBvTreeShape& t)
{
    return t.m_childContainer.m_childShape != nullptr;
}
HK_READS_LOADED_OBJECT bool checkPieceMesh(const hkpConvexPieceMeshShape& m)
{
    return m.m_convexPieceStream && m.m_displayMesh;
}
// Loaded on its own the connectivity has no vertex count to be held against, so -1 leaves out the
// range test; checkConvexVertices repeats the check with the real count.
HK_READS_LOADED_OBJECT bool checkLoadedConnectivity(const hkpConvexVerticesConnectivity& c)
{
    return checkConnectivity(c, -1);
}
template <class Storage>
HK_READS_LOADED_OBJECT bool checkStorageArrays(const Storage& st)
{
    return arrayIsSound(st.m_vertices) && arrayIsSound(st.m_indices16) && arrayIsSound(st.m_indices32) &&
           arrayIsSound(st.m_materialIndices) && arrayIsSound(st.m_materials) && arrayIsSound(st.m_materialIndices16);
}
HK_READS_LOADED_OBJECT bool checkShapeStorage(const ShapeStorage& st)
{
    return arrayIsSound(st.m_shapes) && arrayIsSound(st.m_materialIndices) && arrayIsSound(st.m_materials) &&
           arrayIsSound(st.m_materialIndices16);
}

struct Check {
    const char* name;
    CheckFunction check;
};

// A class that stores nothing a count or pointer could break, or whose check has not been written,
// simply has no row and passes. The rows run on raw bytes, so a check listed here must not call
// virtual methods of the object or its children.
const Check g_checks[] = {
    {"hkpListShape", &checkAs<hkpListShape, checkListShape>},
    {"hkpMultiSphereShape", &checkAs<hkpMultiSphereShape, checkMultiSphere>},
    {"hkpMultiRayShape", &checkAs<hkpMultiRayShape, checkMultiRay>},
    {"hkpTransformShape", &checkAs<hkpTransformShape, checkTransform>},
    {"hkpConvexTranslateShape", &checkAs<hkpConvexTransformShapeBase, checkConvexWrapper>},
    {"hkpConvexTransformShape", &checkAs<hkpConvexTransformShapeBase, checkConvexWrapper>},
    {"hkpBvShape", &checkAs<hkpBvShape, checkBv>},
    {"hkpSimpleMeshShape", &checkAs<hkpSimpleMeshShape, checkSimpleMesh>},
    {"hkpMeshShape", &checkAs<hkpMeshShape, checkPlainMesh>},
    {"hkpFastMeshShape", &checkAs<hkpFastMeshShape, checkFastMesh>},
    {"hkpStorageMeshShape", &checkAs<hkpStorageMeshShape, checkStorageMesh>},
    {"hkpStorageMeshShapeSubpartStorage",
     &checkAs<hkpStorageMeshShape::SubpartStorage, checkStorageArrays<hkpStorageMeshShape::SubpartStorage>>},
    {"hkpExtendedMeshShape", &checkAs<hkpExtendedMeshShape, checkPlainExtendedMesh>},
    {"hkpStorageExtendedMeshShape", &checkAs<hkpStorageExtendedMeshShape, checkStorageExtendedMesh>},
    {"hkpStorageExtendedMeshShapeMeshSubpartStorage", &checkAs<MeshStorage, checkStorageArrays<MeshStorage>>},
    {"hkpStorageExtendedMeshShapeShapeSubpartStorage", &checkAs<ShapeStorage, checkShapeStorage>},
    {"hkpConvexVerticesShape", &checkAs<hkpConvexVerticesShape, checkConvexVertices>},
    {"hkpConvexVerticesConnectivity", &checkAs<hkpConvexVerticesConnectivity, checkLoadedConnectivity>},
    {"hkpStorageSampledHeightFieldShape", &checkAs<hkpStorageSampledHeightFieldShape, checkStorageHeightField>},
    {"hkpTriSampledHeightFieldCollection", &checkAs<hkpTriSampledHeightFieldCollection, checkHeightFieldCollection>},
    {"hkpTriSampledHeightFieldBvTreeShape", &checkAs<hkpTriSampledHeightFieldBvTreeShape, checkHeightFieldTree>},
    {"hkpConvexListShape", &checkAs<hkpConvexListShape, checkConvexList>},
    {"hkpConvexPieceMeshShape", &checkAs<hkpConvexPieceMeshShape, checkPieceMesh>},
    {"hkpConvexPieceStreamData", &checkAs<hkpConvexPieceStreamData, checkPieceStream>},
    {"hkpMoppBvTreeShape", &checkAs<hkpMoppBvTreeShape, checkMoppShape>},
    {"hkpMoppCode", &hkpMoppCodeHooks::checkLoadedMoppCode},
    {"hkpRemoveTerminalsMoppModifier", &hkpMoppCodeHooks::checkLoadedRemoveTerminalsModifier},
    {"hkpCollisionFilterList", &checkAs<hkpCollisionFilterList, checkFilterList>},
};

// After finishing: every key the code reports must be a key of the finished collection, so
// no query reaches a child the collection does not have. A collection left unfinished (its
// class has no hooks; no table) is refused as well: the shape could not call it.
HK_READS_LOADED_OBJECT bool checkFinishedMoppShape(const void* p)
{
    const hkpMoppBvTreeShape& shape = *static_cast<const hkpMoppBvTreeShape*>(p);
    const hkpShape* child = shape.m_child.m_childShape;
    // The tables are tested before the first virtual call: getContainer() on a child without one
    // would jump through a null pointer.
    if (!shape.m_code || !child || !hkVtableOf(child) || !hkVtableOf(&shape)) {
        return false;
    }
    // A child shape that is no container has no keys to compare the code with, so it is refused as
    // well.
    const hkpShapeContainer* container = child->getContainer();
    return container && hkpCheckMoppCodeKeys(shape.m_code, *container);
}

// After finishing: every piece lies inside its stream and every triangle key of the stream is a
// key of the finished display mesh, so building a piece never asks the mesh for a child it
// does not have.
HK_READS_LOADED_OBJECT bool checkFinishedPieceMesh(const void* p)
{
    const hkpConvexPieceMeshShape& shape = *static_cast<const hkpConvexPieceMeshShape*>(p);
    const hkpConvexPieceStreamData* data = shape.m_convexPieceStream;
    const hkpShapeCollection* mesh = shape.m_displayMesh;
    if (!data || !mesh || !hkVtableOf(mesh) || !hkVtableOf(&shape)) {
        return false;
    }
    std::vector<uint32_t> keys;
    // The keys are gathered by walking the collection, as they need not be consecutive numbers and
    // a count alone would not tell which exist. Sorting them lets each key of the stream be found
    // by binary search instead of another walk over the mesh.
    for (hkpShapeKey k = mesh->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh->getNextKey(k)) {
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    auto known = [&](uint32_t key) { return std::binary_search(keys.begin(), keys.end(), key); };
    const hkArray<uint32_t>& stream = data->m_convexPieceStream;
    for (const uint32_t o : data->m_convexPieceOffsets) {
        // This has to come before the read of the piece's first word, and it also makes the cast
        // of o to int lossless, as the array size is an int.
        if (o >= uint32_t(stream.getSize())) {
            return false;
        }
        // A piece is laid out as its triangle count, then that many keys, then the bit words.
        const uint64_t n = stream[int(o)];
        // Three bits per triangle, packed 31 to a word and rounded up: 10 triangles need 30 bits
        // and one word, 11 need 33 bits and two.
        const uint64_t bitWords = (3 * n + 30) / 31;
        // A piece of 11 triangles at offset 0 takes 1 + 11 + 2 = 14 words. The sum is formed in 64
        // bits, since a count near 4294967295 would wrap in 32 bits and seem to fit.
        if (uint64_t(o) + 1 + n + bitWords > uint64_t(stream.getSize())) {
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            if (!known(stream[int(o + 1 + i)])) {
                return false;
            }
        }
    }
    // Triangles that stand alone are kept outside the stream, so their keys are looked up
    // separately.
    for (const uint32_t key : data->m_convexPieceSingleTriangles) {
        if (!known(key)) {
            return false;
        }
    }
    return true;
}

// Only classes whose check has to call into finished objects are listed. Such checks need the
// tables and rebuilt members in place and cannot move to g_checks.
const Check g_finishedChecks[] = {
    {"hkpMoppBvTreeShape", &checkFinishedMoppShape},
    {"hkpConvexPieceMeshShape", &checkFinishedPieceMesh},
};

} // namespace

namespace hkpCollideFinishHooks {

void install()
{
    // loaded packfiles refuse collide objects whose counts and indices name missing storage
    // (added beside the other libraries' checks: every reader runs all of them)
    hkLoadedObjectCheck::addLoadCheck(&checkLoadedObject);
    // Registered separately from the load check because it runs at a later stage, when the objects
    // have their tables.
    hkLoadedObjectCheck::addFinishedCheck(&checkFinishedObject);
    for (const Hooks& h : g_hooks) {
        // A name without a registered type info is passed over silently, so a misspelt row in
        // g_hooks shows up only as a class that was never given its hooks.
        if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(h.name)) {
            info->m_finishLoadedObjectFunction = h.finish;
            info->m_cleanupLoadedObjectFunction = h.cleanup;
            // Calls the row's function, which builds a temporary object of the class on the stack
            // and hands back its table.
            info->m_vtable = h.table();
        }
    }
}

// A null object or name fails, but a class without a row succeeds: success means that no check
// objected, not that one was made. hkpSphereShape, for example, has hooks but no row here and
// passes whatever it holds.
HK_READS_LOADED_OBJECT hkResult checkLoadedObject(const char* className, const void* object)
{
    if (!object || !className) {
        return HK_FAILURE;
    }
    for (const Check& c : g_checks) {
        if (hkStringCompare(className, c.name) == 0) {
            return result(c.check(object));
        }
    }
    return HK_SUCCESS;
}

// The same rules as checkLoadedObject, applied to the finished stage. Objects must have been
// finished before this call, together with the child or display mesh they point to, because the
// checks refuse a missing table.
HK_READS_LOADED_OBJECT hkResult checkFinishedObject(const char* className, const void* object)
{
    if (!object || !className) {
        return HK_FAILURE;
    }
    for (const Check& c : g_finishedChecks) {
        if (hkStringCompare(className, c.name) == 0) {
            return result(c.check(object));
        }
    }
    return HK_SUCCESS;
}

// Checks the raw object and finishes it only if it passed, so a refused object is left untouched
// and the result is null. The checks on finished objects are not run here; a caller who needs them
// calls checkFinishedObject afterwards.
const hkTypeInfo* finishCheckedObject(const hkTypeInfoRegistry& registry, void* object, const char* className)
{
    if (checkLoadedObject(className, object) != HK_SUCCESS) {
        return nullptr;
    }
    return registry.finishLoadedObject(object, className);
}

} // namespace hkpCollideFinishHooks
