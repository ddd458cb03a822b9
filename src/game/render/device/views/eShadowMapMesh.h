#pragma once
// Shadow-map meshes: merged, position-only copies of static geometry (12-byte vertices, 16-bit
// indices, a world-space bounding box) that cast the sun's shadows into the cascades with one draw
// each through one shared shadow material. A mesh is a batch of solids placed by world matrices,
// up to 2048 indices (a single larger solid forms a batch of its own); its owner key names what it
// was built for (the track section) and removes it again. At most 40 meshes live at once.
//
// The list is global. Meshes are created on the game thread (their buffer blocks come through the
// deferred commands when called off the render thread), filled on the render thread by the
// deferred creation command, drawn there once per enabled cascade, and removed by owner key.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/eDeferredCommands.h"

#include <atomic>
#include <cstdint>
#include <vector>

class cHVFXMaterial;
struct cParameterScope;
struct eShadowCaster;

class eShadowMapMesh {
public:
    static constexpr uint32_t kVertexBytes = 12;

    eShadowMapMesh(uint32_t ownerKey, uint32_t indexCapacity, uint32_t vertexCapacity);
    // Gives the buffer blocks back.
    virtual ~eShadowMapMesh();
    eShadowMapMesh(const eShadowMapMesh&) = delete;
    eShadowMapMesh& operator=(const eShadowMapMesh&) = delete;

    // Stream 0 := the vertex block (stride 12); with indices written, the index block and one
    // indexed triangle list of indices / 3 triangles. Nothing while either block is missing.
    void Render() const;
    // Adds the solid's triangles placed by `world` (render thread): indices raised by the vertices
    // written so far, positions transformed and added to the bounds. False (nothing written) when
    // the solid does not fit the capacities, its data cannot be read, or a block is missing.
    bool AppendSolid(const eDrawSolid& solid, const bMatrix4& world);
    eShadowCaster Caster() const;

    eShadowMapMesh* next = nullptr;
    eShadowMapMesh* previous = nullptr;
    bVector4 boundsMin{1e20f, 1e20f, 1e20f, 0.0f};
    bVector4 boundsMax{-1e20f, -1e20f, -1e20f, 0.0f};
    // The shadow material's draw context; slot 2 receives the list's shared scope before a draw.
    eMaterialContext scopes;
    uint32_t ownerKey = 0;
    int32_t indexCount = 0;   // indices written (the base of the next append)
    int32_t indexHandle = -1;
    int32_t startIndex = 0;   // in the index block's pool
    uint32_t indexCapacity = 0;
    int32_t vertexCount = 0;  // vertices written
    int32_t vertexHandle = -1;
    int32_t baseVertex = 0;   // in the vertex block's pool
    uint32_t vertexCapacity = 0;
    std::atomic<int32_t> pendingBlocks{0};
};

// The render thread's filling command: appends one solid placed by a matrix to a mesh. The caller
// keeps the solid alive until the command has run; a mesh removed before then is not touched.
class DeferredShadowMeshCreationCommand final : public IDeferredCommand {
public:
    DeferredShadowMeshCreationCommand(eShadowMapMesh* mesh, const eDrawSolid* solid, const bMatrix4& world, uint64_t serial);
    bool Execute(CommandQueue* queue) override;
    void Destroy() override;

private:
    eShadowMapMesh* mMesh;
    const eDrawSolid* mSolid;
    bMatrix4 mWorld;
    uint64_t mSerial;
};

// One entry of a batch: a solid and the matrix that places it.
struct eShadowBatchEntry {
    const eDrawSolid* solid = nullptr;
    bMatrix4 world{};
};

class ShadowMeshList {
public:
    static constexpr int kMaxMeshes = 40;
    static constexpr uint32_t kBatchIndices = 2048;

    ShadowMeshList();
    ~ShadowMeshList();
    ShadowMeshList(const ShadowMeshList&) = delete;
    ShadowMeshList& operator=(const ShadowMeshList&) = delete;

    // A mesh with room for the totals, appended to the list: null (with a one-time message) when 40
    // meshes live, a total is 0, or the vertices would pass 65535 (16-bit indices).
    eShadowMapMesh* CreateMesh(uint32_t ownerKey, uint32_t indexTotal, uint32_t vertexTotal);
    // A mesh for the batch, with one filling command queued per entry (run at once on the render
    // thread). Null as CreateMesh.
    eShadowMapMesh* CreateMesh(uint32_t ownerKey, const eShadowBatchEntry* entries, uint32_t count);
    // Unlinks and destroys every mesh with that owner key; the others keep their order. The count.
    // A mesh whose buffer blocks are still being made is destroyed once they exist (the block
    // commands write into it), at a later call of the list.
    int RemoveByOwner(uint32_t ownerKey);
    // Unlinked meshes that wait for their blocks.
    size_t RetiredCount() const { return mRetired.size(); }
    void Clear();

    // Draws every mesh that touches cascade n with the shadow material (render thread).
    void DrawCascade(int n);

    void SetMaterial(cHVFXMaterial* material) { mMaterial = material; }
    cHVFXMaterial* Material() const { return mMaterial; }
    cParameterScope& SharedScope() { return *mSharedScope; }
    eShadowMapMesh* First() const { return mHead; }
    int Count() const { return mCount; }
    uint32_t Refused() const { return mRefused; }
    // Whether the mesh is still in the list (the filling commands check before they write).
    bool Contains(const eShadowMapMesh* mesh) const;
    // Meshes drawn by the last DrawCascade.
    uint32_t LastDrawn() const { return mLastDrawn; }

private:
    void Link(eShadowMapMesh* mesh);
    void Destroy(eShadowMapMesh* mesh);
    void ReapRetired();
    std::vector<eShadowMapMesh*> mRetired;
    eShadowMapMesh* mHead = nullptr;
    eShadowMapMesh* mTail = nullptr;
    int mCount = 0;
    uint32_t mRefused = 0;
    uint32_t mLastDrawn = 0;
    cHVFXMaterial* mMaterial = nullptr;
    cParameterScope* mSharedScope;
};
ShadowMeshList& eGetShadowMeshList();
