#include "formats/MoppMeshPackfileWriter.h"

#include "formats/CollisionPackfileWriter.h"
#include "game/physics/scgTypes.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {
namespace {

bool MoppMeshFail(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// Far more than any world section holds, and small enough that every offset of the packfile fits
// its 32-bit fields.
constexpr size_t kMoppMeshMaxElements = 1u << 20;

bool MoppMeshSound(const WorldMeshSpec& m, std::string* error)
{
    if (m.triangles.empty())
        return MoppMeshFail(error, "the mesh has no triangles");
    if (m.triangles.size() > kMoppMeshMaxElements || m.vertices.size() > kMoppMeshMaxElements)
        return MoppMeshFail(error, "the mesh has more than " + std::to_string(kMoppMeshMaxElements) +
                                       " triangles or vertices");
    if (m.surfaces.size() != m.triangles.size())
        return MoppMeshFail(error, "the mesh has " + std::to_string(m.surfaces.size()) + " surface key(s) for " +
                                       std::to_string(m.triangles.size()) + " triangle(s)");
    for (const auto& v : m.vertices)
        for (float c : v)
            if (!std::isfinite(c))
                return MoppMeshFail(error, "a vertex is not finite");
    for (size_t i = 0; i < m.triangles.size(); ++i)
        for (int32_t index : m.triangles[i])
            if (index < 0 || size_t(index) >= m.vertices.size())
                return MoppMeshFail(error, "triangle " + std::to_string(i) + " names vertex " + std::to_string(index) +
                                               " of " + std::to_string(m.vertices.size()));
    return true;
}

// The offset of a member inside a live object (the classes are not standard layout).
template <class T, class M>
uint32_t MoppMeshOffset(const T& object, const M& member)
{
    return uint32_t(reinterpret_cast<const uint8_t*>(&member) - reinterpret_cast<const uint8_t*>(&object));
}

// An array header in the data area: `size` elements in storage the array does not own.
void MoppMeshArray(CollisionPackfileWriter& w, uint32_t at, int32_t size)
{
    const int32_t fields[2] = {size, size | int32_t(0x80000000u)};
    w.Put(at + 8, fields, sizeof fields);
}

// The physics library keeps the shapes' arrays in its thread memory. A tool that has not started
// the physics gets a memory of its own for the time of one write; a running physics keeps its own.
class MoppMeshMemoryScope {
public:
    MoppMeshMemoryScope()
    {
        if (hkThreadMemory::getInstancePtr() != nullptr)
            return;
        mServer = std::make_unique<hkSystemMemoryBlockServer>();
        mMemory = std::make_unique<hkFreeListMemory>(mServer.get());
        mThread = std::make_unique<hkThreadMemory>(mMemory.get(), 16);
        mStack.resize(1 << 20);
        hkThreadMemory::replaceInstance(mThread.get());
        mThread->setStackArea(mStack.data(), int(mStack.size()));
    }
    ~MoppMeshMemoryScope()
    {
        if (mThread != nullptr)
            hkThreadMemory::replaceInstance(nullptr);
    }
    MoppMeshMemoryScope(const MoppMeshMemoryScope&) = delete;
    MoppMeshMemoryScope& operator=(const MoppMeshMemoryScope&) = delete;

private:
    std::unique_ptr<hkSystemMemoryBlockServer> mServer;
    std::unique_ptr<hkFreeListMemory> mMemory;
    std::unique_ptr<hkThreadMemory> mThread;
    std::vector<char> mStack;
};

std::vector<uint8_t> WriteMoppMeshPackfileIn(const WorldMeshSpec& source, std::string* error);

} // namespace

std::vector<uint8_t> WriteMoppMeshPackfile(const WorldMeshSpec& source, std::string* error)
{
    if (!MoppMeshSound(source, error))
        return {};
    MoppMeshMemoryScope memory;
    return WriteMoppMeshPackfileIn(source, error);
}

namespace {

// A live object in zeroed storage, so that the bytes it is stored by hold nothing but what its
// constructor wrote (no stray padding).
template <class T>
class MoppMeshZeroed {
public:
    template <class... Args>
    explicit MoppMeshZeroed(Args&&... args)
    {
        std::memset(mBytes, 0, sizeof mBytes);
        mObject = new (mBytes) T(std::forward<Args>(args)...);
    }
    ~MoppMeshZeroed() { mObject->~T(); }
    MoppMeshZeroed(const MoppMeshZeroed&) = delete;
    MoppMeshZeroed& operator=(const MoppMeshZeroed&) = delete;
    T& operator*() { return *mObject; }
    T* operator->() { return mObject; }
    T* get() { return mObject; }

private:
    alignas(T) unsigned char mBytes[sizeof(T)];
    T* mObject = nullptr;
};

// Clears a stored pointer: its fixup (or, for a table, the class of the object) gives its value
// when the packfile loads, and the live address would make the file differ from run to run.
void MoppMeshClearPointer(CollisionPackfileWriter& w, uint32_t at)
{
    const uint64_t none = 0;
    w.Put(at, &none, sizeof none);
}

std::vector<uint8_t> WriteMoppMeshPackfileIn(const WorldMeshSpec& source, std::string* error)
{
    // The live mesh the code is compiled over; its bytes are also the stored object's.
    MoppMeshZeroed<hkpSimpleMeshShape> mesh(0.0f);
    std::vector<hkpSimpleMeshShapeTriangle> triangleRecords(source.triangles.size());
    std::memset(static_cast<void*>(triangleRecords.data()), 0, triangleRecords.size() * sizeof(hkpSimpleMeshShapeTriangle));
    std::vector<float> vertexRecords;
    for (const auto& v : source.vertices) {
        mesh->m_vertices.pushBack(hkVector4(v[0], v[1], v[2], 0.0f));
        vertexRecords.insert(vertexRecords.end(), {v[0], v[1], v[2], 0.0f});
    }
    for (size_t i = 0; i < source.triangles.size(); ++i) {
        hkpSimpleMeshShapeTriangle& tri = triangleRecords[i];
        tri.m_a = source.triangles[i][0], tri.m_b = source.triangles[i][1], tri.m_c = source.triangles[i][2];
        mesh->m_triangles.pushBack(tri);
    }
    hkpMoppCode* code = hkpBuildMoppCode(*mesh);
    if (code == nullptr) {
        MoppMeshFail(error, "the MOPP builder made no code over the mesh");
        return {};
    }

    CollisionPackfileWriter w;
    const uint32_t contents = w.Add(sizeof(CARP_RudarCollisionShape));
    w.Object(contents, "CARP_RudarCollisionShape");
    const uint32_t table = w.Add(4 * source.surfaces.size() + 4);
    w.Put(table, source.surfaces.data(), 4 * source.surfaces.size());

    std::vector<uint8_t> packfile;
    {
        MoppMeshZeroed<hkpMoppBvTreeShape> tree(mesh.get(), code);
        const uint32_t treeAt = w.Add(sizeof(hkpMoppBvTreeShape));
        w.Put(treeAt, tree.get(), sizeof(hkpMoppBvTreeShape));
        w.Object(treeAt, "hkpMoppBvTreeShape");
        MoppMeshClearPointer(w, treeAt);
        // The copies of the code's data are taken again from the code when the shape loads.
        MoppMeshClearPointer(w, treeAt + MoppMeshOffset(*tree, tree->m_moppData));
        MoppMeshClearPointer(w, treeAt + MoppMeshOffset(*tree, tree->m_child));
        const uint32_t codeRef = treeAt + MoppMeshOffset(*tree, tree->m_code);
        const uint32_t childRef = treeAt + MoppMeshOffset(*tree, tree->m_child.m_childShape);
        MoppMeshClearPointer(w, codeRef);
        MoppMeshClearPointer(w, childRef);

        // The code as stored: its info and build type, its bytes in the data area.
        MoppMeshZeroed<hkpMoppCode> stored;
        stored->m_info = code->m_info;
        stored->m_buildType = code->m_buildType;
        const uint32_t codeAt = w.Add(sizeof(hkpMoppCode));
        w.Put(codeAt, stored.get(), sizeof(hkpMoppCode));
        w.Object(codeAt, "hkpMoppCode");
        MoppMeshClearPointer(w, codeAt);
        const uint32_t codeData = w.Add(size_t(code->m_data.getSize()));
        w.Put(codeData, code->m_data.begin(), size_t(code->m_data.getSize()));
        const uint32_t codeArray = codeAt + MoppMeshOffset(*stored, stored->m_data);
        MoppMeshArray(w, codeArray, code->m_data.getSize());
        w.Pointer(codeArray, codeData);
        w.Pointer(codeRef, codeAt);

        const uint32_t meshAt = w.Add(sizeof(hkpSimpleMeshShape));
        w.Put(meshAt, mesh.get(), sizeof(hkpSimpleMeshShape));
        w.Object(meshAt, "hkpSimpleMeshShape");
        MoppMeshClearPointer(w, meshAt);
        // The table of its container side.
        MoppMeshClearPointer(w, meshAt + MoppMeshOffset(*mesh, *static_cast<hkpShapeContainer*>(mesh.get())));
        w.Pointer(childRef, meshAt);

        const uint32_t vertices = w.Add(4 * vertexRecords.size());
        w.Put(vertices, vertexRecords.data(), 4 * vertexRecords.size());
        const uint32_t triangles = w.Add(sizeof(hkpSimpleMeshShapeTriangle) * triangleRecords.size());
        w.Put(triangles, triangleRecords.data(), sizeof(hkpSimpleMeshShapeTriangle) * triangleRecords.size());
        const uint32_t verticesAt = meshAt + MoppMeshOffset(*mesh, mesh->m_vertices);
        const uint32_t trianglesAt = meshAt + MoppMeshOffset(*mesh, mesh->m_triangles);
        MoppMeshClearPointer(w, verticesAt);
        MoppMeshClearPointer(w, trianglesAt);
        MoppMeshClearPointer(w, meshAt + MoppMeshOffset(*mesh, mesh->m_materialIndices));
        MoppMeshArray(w, verticesAt, int32_t(source.vertices.size()));
        MoppMeshArray(w, trianglesAt, int32_t(source.triangles.size()));
        w.Pointer(verticesAt, vertices);
        w.Pointer(trianglesAt, triangles);

        CARP_RudarCollisionShape record;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        record.iID = source.id;
        record.arrSurfaceLookup.size = int32_t(source.surfaces.size());
        record.arrSurfaceLookup.capacityAndFlags = int32_t(source.surfaces.size()) | int32_t(0x80000000u);
        record.shapeType = source.shapeType;
        w.Put(contents, record);
        w.Pointer(contents + offsetof(CARP_RudarCollisionShape, pShape), treeAt);
        w.Pointer(contents + offsetof(CARP_RudarCollisionShape, arrSurfaceLookup), table);
        packfile = w.Packfile();
    }
    code->removeReference();
    return packfile;
}

} // namespace
} // namespace nrtools
