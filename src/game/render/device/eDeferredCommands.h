#pragma once
// Deferred render commands: code on the main thread that needs a device resource created, filled,
// locked or released makes a small command that waits on a list; the next hand-off turns each into
// a record of the resource queue, which the render thread runs after the frame's records. Creators
// called on the render thread act at once where the table of commands says so.
//
// A record is {executor, size} in a 16-byte head, then the command's fields. Before the resource
// queue has storage (before the first synchronous hand-off) a drained command runs at once on the
// main thread.
#include "game/core/util/CommandQueue.h"
#include "host/d3d9/D3D9.h"

#include <atomic>
#include <cstdint>

// The base of every command kept on the deferred list.
class CommandQueueCommand {
public:
    virtual ~CommandQueueCommand() = default;
};

class IDeferredCommand : public CommandQueueCommand {
public:
    // Appends the command's record to the queue (a storage-less queue runs it at once). False when
    // the queue cannot take it now: the command then stays on the list for the next hand-off.
    virtual bool Execute(CommandQueue* queue) = 0;
    // Frees the command (made from FastMem with its exact size).
    virtual void Destroy() = 0;
};

// The deferred list: FIFO of commands, not locked (main thread only).
uint32_t eDeferredCommandCount();
void eQueueDeferredCommand(IDeferredCommand* command);
// eDrainDeferredCommands is declared with the hand-off (eRenderThread.h).

// The buffer manager's block operations the vertex and index commands call; the buffer manager
// installs them (null hooks: the blocks stay -1, the pending counters still count down).
struct eBufferBlockHooks {
    // A block of byteSize / stride elements in a vertex pool of that stride: pool key, or -1.
    int32_t (*allocateVertexBlock)(uint32_t stride, uint32_t byteSize, int32_t* elementOffset) = nullptr;
    // A block of byteSize / 2 indices in an index pool: key with bit 31 set, or -1.
    int32_t (*allocateIndexBlock)(uint32_t byteSize, int32_t* elementOffset) = nullptr;
    // Queues the upload of `bytes` bytes into the block.
    void (*queueUpload)(int32_t key, int32_t elementOffset, const void* data, uint32_t bytes) = nullptr;
    // The vertex block goes back to its pool (key with bit 31 cleared).
    void (*releaseVertexBlock)(int32_t key, int32_t elementOffset) = nullptr;
    // The index block waits on the release list until the next upload flush.
    void (*pushIndexRelease)(int32_t key, int32_t elementOffset) = nullptr;
};
void eSetBufferBlockHooks(const eBufferBlockHooks& hooks);

// A texture the CreateTexture command makes from pixel data in memory. The caller keeps it alive
// until the command has run; the made texture goes to `texture` or `cubeTexture`.
struct eTextureSource {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0; // levels held in the data
    host::d3d9::D3DFORMAT format = 0;
    bool cube = false;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    void (*freeData)(uint8_t* data) = nullptr; // how the data is freed (when the free flag is set)
    host::d3d9::IDirect3DTexture9* texture = nullptr;
    host::d3d9::IDirect3DCubeTexture9* cubeTexture = nullptr;
};

// ---- creators (see the table of commands: "queued" always goes through the list) ----
void eCreateTexture(eTextureSource* source, uint32_t mipCount, bool freeSource);
// Outputs are -1 until the block exists.
void eCreateVertexBlock(int32_t* outKey, int32_t* outOffset, uint32_t stride, uint32_t byteSize, const void* data,
                        std::atomic<int32_t>* pending);
void eCreateIndexBlock(int32_t* outKey, int32_t* outOffset, uint32_t byteSize, const void* data,
                       std::atomic<int32_t>* pending);
void eCreateRawIndexBuffer(host::d3d9::IDirect3DIndexBuffer9** out, host::d3d9::D3DPOOL pool, uint32_t usage,
                           uint32_t length, const void* data, std::atomic<int32_t>* pending);
void eCreateVolumeTextureFromDDS(host::d3d9::IDirect3DVolumeTexture9** out, const void* data, uint32_t size);
void eCreateCubeTextureFromDDS(host::d3d9::IDirect3DCubeTexture9** out, const void* data, uint32_t size);
void eReleaseVertexBlock(int32_t key, int32_t offset);
void eReleaseIndexBlock(int32_t key, int32_t offset);
void eReleaseRawIndexBuffer(host::d3d9::IDirect3DIndexBuffer9* buffer);
void eReleaseResource(host::d3d9::IUnknown* resource);
void eLockTexture(host::d3d9::IDirect3DTexture9* texture, host::d3d9::D3DLOCKED_RECT* out);
void eUnlockTexture(host::d3d9::IDirect3DTexture9* texture);
void eCreateQuery(host::d3d9::D3DQUERYTYPE type, host::d3d9::IDirect3DQuery9** out);
void eCallOnRenderThread(void (*function)());
void eSetRenderEngineReady(uint8_t flag);
// The shadow mesh's build: its 60-byte parameters are copied into the command; `build` runs on the
// render thread with the mesh object and the copy.
void eQueueShadowMeshBuild(void* mesh, const void* parameters60, void (*build)(void* mesh, const uint8_t* parameters));

// The render-engine-ready flag of the display configuration (set by its command).
bool eIsRenderEngineReady();
void eResetRenderEngineReady();

// Commands made and executed so far, and the textures their executors made (for the run's report).
struct eDeferredStats {
    uint32_t queued = 0;
    uint32_t executed = 0;
    uint32_t texturesMade = 0;       // by the create-texture command (2D and cube)
    uint32_t volumeTexturesMade = 0; // from DDS data
    uint32_t cubeTexturesMade = 0;   // from DDS data
};
eDeferredStats eGetDeferredStats();
// Drops every queued command without running it (for tests).
void eClearDeferredCommands();
