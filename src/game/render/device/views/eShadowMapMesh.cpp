// Shadow-map meshes: their buffer blocks, filling, drawing and the global list.
#include "game/render/device/views/eShadowMapMesh.h"

#include "game/core/memory/FastMem.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/states/cStateManager.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/Fatal.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace host::d3d9;

namespace {

// Every mesh takes a serial so that a filling command recognises its mesh even when a removed
// mesh's memory has been reused.
uint64_t gMeshSerial = 0;
// CreateMesh adds a record for each linked mesh, and RemoveByOwner and Clear drop it. A retired
// mesh that still waits for its blocks therefore has no record here.
struct MeshSerials {
    const eShadowMapMesh* mesh;
    uint64_t serial;
};
std::vector<MeshSerials> gLiveSerials;

// 0 stands for "no live mesh" and can't clash with a real serial, because CreateMesh raises the
// counter before using it and so starts at 1.
uint64_t SerialOf(const eShadowMapMesh* mesh)
{
    for (const MeshSerials& s : gLiveSerials)
        if (s.mesh == mesh)
            return s.serial;
    return 0;
}

// The entry's index list as the draw path chooses it.
void IndexRange(const eMeshEntry& e, uint32_t* byteOffset, uint32_t* count)
{
    // An entry whose alternate list is empty uses its main list even with the switch on.
    // CreateMesh sizes a mesh through this function and AppendSolid copies through it, so the two
    // agree as long as the switch keeps its value in between.
    if (eGetDrawSwitches().alternateIndexList && e.altIndexCount != 0) {
        *byteOffset = e.altIndexByteOffset;
        *count = e.altIndexCount;
    } else {
        *byteOffset = e.indexByteOffset;
        *count = e.indexCount;
    }
}

// The entries that count: the scan stops at the first entry without an effect or usage.
size_t CountedEntries(const eDrawSolid& solid)
{
    size_t n = 0;
    // Complete entries behind an incomplete one are ignored too: with effects and usages on
    // entries 0, 1 and 3 the result is 2.
    while (n < solid.entries.size() && solid.entries[n].effect != nullptr && solid.entries[n].effect->usage != nullptr)
        ++n;
    return n;
}

// The head has to stay the first member, because ExecuteAppend casts the CommandRecord pointer
// back to the whole record. The matrix travels by value, the solid by pointer.
struct AppendRecord {
    CommandRecord head;
    eShadowMapMesh* mesh;
    const eDrawSolid* solid;
    uint64_t serial;
    bMatrix4 world;
};

void ExecuteAppend(CommandRecord* record)
{
    auto* r = reinterpret_cast<AppendRecord*>(record);
    ShadowMeshList& list = eGetShadowMeshList();
    // Contains compares addresses without reading the mesh, so it can be asked about a deleted
    // one. The serial then catches a reused address: a record made for serial 7 is dropped when
    // the mesh now living there has serial 8.
    if (!list.Contains(r->mesh) || SerialOf(r->mesh) != r->serial || r->solid == nullptr)
        return;
    r->mesh->AppendSolid(*r->solid, r->world);
}

} // namespace

// ---- the mesh ----

eShadowMapMesh::eShadowMapMesh(uint32_t owner, uint32_t indices, uint32_t vertices)
    : ownerKey(owner), indexCapacity(indices), vertexCapacity(vertices)
{
    // Set before the two requests, which both receive the counter's address. Storing it afterwards
    // could overwrite a count-down that had already happened and leave the mesh pending for good.
    pendingBlocks.store(2);
    eCreateVertexBlock(&vertexHandle, &baseVertex, kVertexBytes, vertices * kVertexBytes, nullptr, &pendingBlocks);
    eCreateIndexBlock(&indexHandle, &startIndex, indices * 2u, nullptr, &pendingBlocks);
}

eShadowMapMesh::~eShadowMapMesh()
{
    // A handle of -1 means the block was never obtained, so there is nothing to give back.
    if (vertexHandle != -1)
        eReleaseVertexBlock(vertexHandle, baseVertex);
    if (indexHandle != -1)
        eReleaseIndexBlock(indexHandle, startIndex);
}

eShadowCaster eShadowMapMesh::Caster() const
{
    // Until the first successful append the box is inverted (minimum 1e20, maximum -1e20), so any
    // first vertex replaces both corners.
    eShadowCaster c;
    c.boundsMin = bVector3{boundsMin.x, boundsMin.y, boundsMin.z};
    c.boundsMax = bVector3{boundsMax.x, boundsMax.y, boundsMax.z};
    return c;
}

void eShadowMapMesh::Render() const
{
    if (vertexHandle == -1 || indexHandle == -1)
        return;
    IDirect3DDevice9* device = gD3DDevice;
    eD3DBufferManager* manager = eGetBufferManager();
    if (device == nullptr || manager == nullptr)
        return;
    SetStreamSourceCached(device, 0, manager->VertexBuffer(vertexHandle), 0, kVertexBytes);
    if (indexCount == 0)
        return;
    SetIndicesCached(device, manager->IndexBuffer(indexHandle));
    // The division drops one or two leftover indices: 3000 indices give 1000 triangles, 2 indices
    // give none and no draw.
    const uint32_t primitives = uint32_t(indexCount) / 3u;
    if (primitives == 0 || primitives > 99999)
        return;
    // The stored indices count from the mesh's own first vertex. baseVertex shifts them to the
    // block's place in the shared vertex buffer, and startIndex finds the mesh's list in the
    // shared index buffer.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, uint32_t(vertexCount), uint32_t(startIndex),
                                 primitives);
}

// The first loop sums and checks the sizes, the second validates and copies into local arrays.
// Pools, counts and bounds change only after both have passed, so a return from either loop leaves
// the mesh as it was.
bool eShadowMapMesh::AppendSolid(const eDrawSolid& solid, const bMatrix4& world)
{
    eD3DBufferManager* manager = eGetBufferManager();
    if (manager == nullptr || vertexHandle == -1 || indexHandle == -1 || solid.indexHandle == -1)
        return false;
    const size_t parts = CountedEntries(solid);
    uint32_t indexSum = 0, vertexSum = 0;
    for (size_t p = 0; p < parts; ++p) {
        uint32_t offset = 0, count = 0;
        IndexRange(solid.entries[p], &offset, &count);
        const uint32_t stride = solid.entries[p].stream.Stride();
        // The position is read as three floats from the start of each vertex, which takes 12
        // bytes. The test also keeps a zero stride out of the divisions.
        if (stride < 12)
            return false;
        indexSum += count;
        vertexSum += solid.entries[p].stream.vertexBytes / stride;
    }
    if (indexSum == 0)
        return false;
    // The sums are widened to 64 bits so they can't wrap. Filling a capacity exactly is accepted:
    // 2000 + 48 indices fit into 2048, while 2000 + 51 leave the whole solid out.
    if (uint64_t(indexCount) + indexSum > indexCapacity || uint64_t(vertexCount) + vertexSum > vertexCapacity)
        return false;
    // Every index and vertex is read from the pools' system copies, checked against their sizes.
    const uint8_t* indexData = manager->Shadow(solid.indexHandle);
    if (indexData == nullptr)
        return false;
    const uint64_t solidIndexBytes = uint64_t(solid.indexCount) * 2u;
    std::vector<uint16_t> indices;
    std::vector<float> positions;
    indices.reserve(indexSum);
    positions.reserve(size_t(vertexSum) * 3u);
    const int32_t firstVertex = vertexCount;
    int32_t written = vertexCount;
    // The bounds grow in copies, so a bad later entry can't leave the mesh with a box for geometry
    // it never received.
    bVector4 lo = boundsMin, hi = boundsMax;
    for (size_t p = 0; p < parts; ++p) {
        const eMeshEntry& e = solid.entries[p];
        uint32_t offset = 0, count = 0;
        IndexRange(e, &offset, &count);
        // The first test guards the unsigned subtraction in the second. With a base of 1000, an
        // offset of 1600 and 300 indices, the range ends at byte 600 + 600 = 1200, so the solid
        // must own at least 600 indices.
        if (offset < solid.indexByteBase || uint64_t(offset - solid.indexByteBase) + uint64_t(count) * 2u > solidIndexBytes)
            return false;
        const uint32_t vertices = e.stream.vertexBytes / e.stream.Stride();
        // firstIndex counts indices from the start of the pool, the entry's offset counts bytes:
        // firstIndex 500 and a difference of 600 bytes give byte 1600.
        const uint8_t* from = indexData + (uint64_t(solid.firstIndex) * 2u + (offset - solid.indexByteBase));
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t index;
            std::memcpy(&index, from + size_t(i) * 2u, 2);
            // An index beyond the entry's own vertices would, once raised, point into another
            // entry's vertices or past the written ones.
            if (index >= vertices)
                return false;
            // With 100 vertices in the mesh and 24 from the solid's first entry, index 5 of the
            // second entry becomes 129. The result fits 16 bits because CreateMesh allows at most
            // 65536 vertices, which makes 65535 the highest index.
            indices.push_back(uint16_t(uint32_t(index) + uint32_t(written)));
        }
        const uint8_t* vertexData = manager->Shadow(e.stream.vertexHandle);
        const uint32_t stride = e.stream.Stride();
        // The stream's stride is used to step through the pool's copy, so the two must agree or
        // positions would be read from the middle of vertices.
        if (vertexData == nullptr || manager->Stride(e.stream.vertexHandle) != stride)
            return false;
        for (uint32_t v = 0; v < vertices; ++v) {
            bVector3 position;
            // baseVertex counts vertices, so it is scaled by the stride together with v. Only the
            // first 12 bytes are taken and the rest of the vertex is skipped.
            std::memcpy(&position, vertexData + (uint64_t(e.stream.baseVertex) + v) * stride, 12);
            bVector3 placed;
            eTransformVector3(&placed, &world, &position);
            lo = bVector4{std::min(lo.x, placed.x), std::min(lo.y, placed.y), std::min(lo.z, placed.z), 0.0f};
            hi = bVector4{std::max(hi.x, placed.x), std::max(hi.y, placed.y), std::max(hi.z, placed.z), 0.0f};
            positions.push_back(placed.x);
            positions.push_back(placed.y);
            positions.push_back(placed.z);
        }
        // Raised only after this entry's indices were rebased, so the next entry's indices start
        // behind these vertices.
        written += int32_t(vertices);
    }
    // Both writes land behind the earlier solids: the indices after the indexCount already there,
    // the vertices at firstVertex, the count from before this solid.
    manager->WriteIndices(indexHandle, startIndex + indexCount, indices.data(), uint32_t(indices.size() * 2u));
    manager->WriteVertices(vertexHandle, firstVertex, baseVertex, positions.data(),
                           uint32_t(positions.size() * sizeof(float)));
    indexCount += int32_t(indices.size());
    vertexCount = written;
    boundsMin = lo;
    boundsMax = hi;
    return true;
}

// ---- the filling command ----

DeferredShadowMeshCreationCommand::DeferredShadowMeshCreationCommand(eShadowMapMesh* mesh, const eDrawSolid* solid,
                                                                     const bMatrix4& world, uint64_t serial)
    : mMesh(mesh), mSolid(solid), mWorld(world), mSerial(serial)
{
}

// The record is a local variable, so the queue has to take its copy of the sizeof r bytes during
// Add. The append itself happens later, in ExecuteAppend.
bool DeferredShadowMeshCreationCommand::Execute(CommandQueue* queue)
{
    AppendRecord r{};
    r.mesh = mMesh;
    r.solid = mSolid;
    r.serial = mSerial;
    r.world = mWorld;
    return queue->Add(&r.head, ExecuteAppend, uint32_t(sizeof r));
}

// Counterpart of the placement new in CreateMesh: the memory came from gFastMem with this size and
// tag, so the destructor is called by hand and the block returned there. The object must not be
// touched afterwards.
void DeferredShadowMeshCreationCommand::Destroy()
{
    this->~DeferredShadowMeshCreationCommand();
    gFastMem.Free(this, sizeof(DeferredShadowMeshCreationCommand), "DeferredShadowMeshCreationCommand");
}

// ---- the list ----

ShadowMeshList::ShadowMeshList() : mSharedScope(new cParameterScope) {}

ShadowMeshList::~ShadowMeshList()
{
    // The meshes go before the shared scope, because slot 2 of a drawn mesh's context still points
    // at it.
    Clear();
    delete mSharedScope;
}

void ShadowMeshList::Link(eShadowMapMesh* mesh)
{
    mesh->previous = mTail;
    mesh->next = nullptr;
    if (mTail != nullptr)
        mTail->next = mesh;
    else
        mHead = mesh;
    mTail = mesh;
    ++mCount;
}

bool ShadowMeshList::Contains(const eShadowMapMesh* mesh) const
{
    for (const eShadowMapMesh* m = mHead; m != nullptr; m = m->next)
        if (m == mesh)
            return true;
    return false;
}

eShadowMapMesh* ShadowMeshList::CreateMesh(uint32_t ownerKey, uint32_t indexTotal, uint32_t vertexTotal)
{
    // Gives back the blocks of finished retired meshes before new ones are requested. Retired
    // meshes don't count towards the limit, since mCount covers linked meshes only.
    ReapRetired();
    if (mCount >= kMaxMeshes || indexTotal == 0 || vertexTotal == 0 || vertexTotal > 65536u) {
        ++mRefused;
        host::ReportOncef("ShadowMeshList: a shadow mesh of %u indices and %u vertices is refused (%d of %d in use)\n",
                              indexTotal, vertexTotal, mCount, kMaxMeshes);
        return nullptr;
    }
    auto* mesh = new eShadowMapMesh(ownerKey, indexTotal, vertexTotal);
    gLiveSerials.push_back({mesh, ++gMeshSerial});
    Link(mesh);
    return mesh;
}

eShadowMapMesh* ShadowMeshList::CreateMesh(uint32_t ownerKey, const eShadowBatchEntry* entries, uint32_t count)
{
    // The totals cover every solid of the batch, so solids of 900 and 1100 indices ask for one
    // mesh of 2000.
    uint32_t indexTotal = 0, vertexTotal = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const eDrawSolid* solid = entries[i].solid;
        if (solid == nullptr)
            continue;
        for (size_t p = 0, n = CountedEntries(*solid); p < n; ++p) {
            uint32_t offset = 0, indices = 0;
            IndexRange(solid->entries[p], &offset, &indices);
            const uint32_t stride = solid->entries[p].stream.Stride();
            indexTotal += indices;
            // A zero stride adds no vertices instead of dividing by zero; AppendSolid refuses such
            // a solid later.
            vertexTotal += stride != 0 ? solid->entries[p].stream.vertexBytes / stride : 0;
        }
    }
    // A batch of nothing but null solids reaches this call with totals of 0 and is refused like
    // any empty mesh.
    eShadowMapMesh* mesh = CreateMesh(ownerKey, indexTotal, vertexTotal);
    if (mesh == nullptr)
        return nullptr;
    const uint64_t serial = SerialOf(mesh);
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].solid == nullptr)
            continue;
        // On the render thread the solid is appended directly. Elsewhere each solid gets its own
        // command, carrying the serial taken above so that it can tell whether its mesh still
        // lives.
        if (eOnRenderThread()) {
            mesh->AppendSolid(*entries[i].solid, entries[i].world);
            continue;
        }
        void* memory = gFastMem.Alloc(sizeof(DeferredShadowMeshCreationCommand), "DeferredShadowMeshCreationCommand");
        eQueueDeferredCommand(new (memory) DeferredShadowMeshCreationCommand(mesh, entries[i].solid, entries[i].world, serial));
    }
    return mesh;
}

void ShadowMeshList::Destroy(eShadowMapMesh* mesh)
{
    // The acquire load makes handles stored before a releasing count-down visible to the
    // destructor, which needs them to release the blocks.
    if (mesh->pendingBlocks.load(std::memory_order_acquire) > 0)
        mRetired.push_back(mesh);
    else
        delete mesh;
}

void ShadowMeshList::ReapRetired()
{
    for (size_t i = 0; i < mRetired.size();) {
        if (mRetired[i]->pendingBlocks.load(std::memory_order_acquire) <= 0) {
            delete mRetired[i];
            // The last mesh fills the gap, as the order of retired meshes doesn't matter. i stays
            // put because this slot now holds a mesh that hasn't been checked.
            mRetired[i] = mRetired.back();
            mRetired.pop_back();
        } else {
            ++i;
        }
    }
}

int ShadowMeshList::RemoveByOwner(uint32_t ownerKey)
{
    ReapRetired();
    int removed = 0;
    for (eShadowMapMesh* m = mHead; m != nullptr;) {
        // Saved first, because Destroy may free m and its links are cleared before that.
        eShadowMapMesh* next = m->next;
        if (m->ownerKey == ownerKey) {
            if (m->previous != nullptr)
                m->previous->next = m->next;
            else
                mHead = m->next;
            if (m->next != nullptr)
                m->next->previous = m->previous;
            else
                mTail = m->previous;
            --mCount;
            gLiveSerials.erase(std::remove_if(gLiveSerials.begin(), gLiveSerials.end(),
                                              [m](const MeshSerials& s) { return s.mesh == m; }),
                               gLiveSerials.end());
            m->next = m->previous = nullptr;
            Destroy(m);
            ++removed;
        }
        m = next;
    }
    return removed;
}

void ShadowMeshList::Clear()
{
    while (mHead != nullptr) {
        eShadowMapMesh* m = mHead;
        // The head moves on before Destroy, which may free m.
        mHead = m->next;
        Destroy(m);
    }
    // Meshes whose blocks are still pending remain in mRetired after this, for a later call to
    // delete.
    ReapRetired();
    mTail = nullptr;
    mCount = 0;
    gLiveSerials.clear();
}

void ShadowMeshList::DrawCascade(int n)
{
    // Reset ahead of the early returns, so LastDrawn reports 0 for a cascade that draws nothing.
    mLastDrawn = 0;
    ReapRetired();
    if (mHead == nullptr)
        return;
    eSetCascadeValue(n);
    cHVFXMaterial* material = mMaterial;
    if (material == nullptr || material->Effect() == nullptr)
        return;
    const cEffect* effect = material->Effect();
    // Entry (5, 0) is preferred, then (0, 0), then technique 0. If the effect has none of them,
    // the cascade is left undrawn.
    uint8_t t = effect->TableEntry(5, 0);
    if (t == cEffect::kNoTechnique)
        t = effect->TableEntry(0, 0);
    // Neither entry: the effect's first technique, when it has one.
    if (t == cEffect::kNoTechnique) {
        if (effect->Technique(0) == nullptr)
            return;
        t = 0;
    }
    cStateManager* state = eGetStateManager();
    if (state != nullptr)
        state->ResetBindingCache();
    IDirect3DDevice9* device = gD3DDevice;
    if (device != nullptr && effect->usage != nullptr && effect->usage->declarations[0] != nullptr)
        SetVertexDeclarationCached(device, effect->usage->declarations[0]);
    cGlobalScope* global = eGetGlobalScope();
    const cParameterScope* globalScope = global != nullptr ? global->Scope(global->FrameSlot()) : nullptr;
    bool first = true;
    // AppendSolid already moved the positions into world space, so no mesh needs a world matrix of
    // its own.
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    for (eShadowMapMesh* m = mHead; m != nullptr; m = m->next) {
        if (!ShadowCascades::CasterInCascade(m->Caster(), n))
            continue;
        // All meshes point at the same scope, so the parameters set for the first visible mesh
        // serve the later ones as well.
        m->scopes.scopes[2] = mSharedScope;
        if (first) {
            first = false;
            // Done only once a mesh touches the cascade. A failure ends the cascade, since every
            // later mesh would use the same scope.
            if (!material->SetDrawParameters(mSharedScope, nullptr, &identity, nullptr, nullptr, nullptr, 0, 0))
                return;
        }
        // A failed submit skips this mesh alone and leaves it out of the count.
        if (!material->Submit(&m->scopes, nullptr, globalScope, t, 0, nullptr, nullptr, state))
            continue;
        m->Render();
        ++mLastDrawn;
    }
}

ShadowMeshList& eGetShadowMeshList()
{
    static ShadowMeshList list;
    return list;
}
