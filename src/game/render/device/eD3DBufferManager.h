#pragma once
// The buffer manager: the game's geometry lives in a few large device vertex and index buffers
// (pools), each with a system-memory shadow of its whole contents, carved into blocks by a best-fit
// block allocator. A block is named by a pool key (the pool's index; bit 31 set for index pools)
// and an element offset; -1 in either means none. Any thread writes into the shadows between a
// lock and its unlock; only the render thread touches the device buffers: a main-thread unlock
// queues an upload that the render thread's FlushUploads copies with a no-overwrite lock, a
// render-thread unlock copies at once. Because every byte is shadowed, a device reset re-creates
// the buffers and copies the shadows back without asking the meshes for their data.
//
// A request larger than a whole pool is refused (-1) rather than adding pools for ever.
//
// The game makes and releases blocks through the deferred vertex and index commands
// (eDeferredCommands.h), which reach the buffer manager only through the block hooks it installs
// while it exists.
#include "game/render/device/eBlockAllocator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
} // namespace host::d3d9

// True on the render thread (the thread that owns the device). Tests may claim the role for the
// calling thread.
bool eOnRenderThread();
void eClaimRenderThreadRoleForTests(bool claim);

class eD3DBufferManager {
public:
    static constexpr uint32_t kVertexPoolBytes = 0x500000;
    static constexpr uint32_t kIndexPoolBytes = 0x50000;
    static constexpr uint32_t kShadowAlignment = 1024;
    static constexpr uint32_t kIndexKeyBit = 0x80000000u;
    static constexpr uint32_t kPoolUsage = 0x208; // write-only | dynamic

    struct Pool {
        std::unique_ptr<eBlockAllocator> bufferMap;
        void* buffer = nullptr; // IDirect3DVertexBuffer9* or IDirect3DIndexBuffer9*
        uint8_t* shadow = nullptr;
        uint32_t stride = 0;
    };
    // A main-thread lock (and, once unlocked, a pending upload).
    struct LockRecord {
        int32_t key;
        int32_t offset;
        uint32_t bytes;
        int32_t base;
        uint8_t* shadow;
    };
    struct RenderLockRecord {
        int32_t key;
        int32_t offset;
        uint32_t bytes;
        int32_t base;
    };
    struct IndexRelease {
        int32_t key;
        int32_t offset;
    };

    // Registers itself as the global buffer manager.
    explicit eD3DBufferManager(host::d3d9::IDirect3DDevice9* device = nullptr);
    ~eD3DBufferManager();
    eD3DBufferManager(const eD3DBufferManager&) = delete;
    eD3DBufferManager& operator=(const eD3DBufferManager&) = delete;

    void SetDevice(host::d3d9::IDirect3DDevice9* device) { mDevice = device; }
    host::d3d9::IDirect3DDevice9* Device() const { return mDevice; }

    // ---- render thread ----
    // A block of byteSize / stride elements in a vertex pool of that stride (a new pool when none
    // has room); the pool key, or -1 (outOffset -1) when it cannot be served.
    int32_t AllocateVertexBlock(uint32_t stride, uint32_t byteSize, int32_t* outOffset);
    // A block of byteSize / 2 indices; the key has bit 31 set; -1 when refused.
    int32_t AllocateIndexBlock(uint32_t byteSize, int32_t* outOffset);
    // The vertex block goes back to its pool at once (key -1: nothing).
    void ReleaseVertexBlock(int32_t key, int32_t offset);
    // The index block goes back at the next FlushUploads (key -1: nothing).
    void PushIndexRelease(int32_t key, int32_t offset);
    // Copies into the shadow at (base + first) x stride and through to the device buffer.
    void WriteVertices(int32_t key, int32_t first, int32_t base, const void* data, uint32_t bytes);
    void WriteIndices(int32_t key, int32_t first, const void* data, uint32_t bytes);
    // Once per pass: copies the pending uploads to the device, then frees the queued index releases.
    void FlushUploads();
    // Device reset: the buffers go (the shadows stay), then are re-created and refilled whole.
    void OnDeviceLost();
    void OnDeviceReset();

    // ---- any thread ----
    // The write address in the shadow for `bytes` bytes at (offset + base) elements; null when the
    // key, the range or the pool is invalid. Vertex and index keys both work (bit 31 selects).
    uint8_t* Lock(int32_t key, int32_t offset, uint32_t bytes, int32_t base);
    void Unlock(int32_t key, int32_t offset, int32_t base);
    uint8_t* LockVertices(int32_t key, int32_t offset, uint32_t bytes, int32_t base) { return Lock(key, offset, bytes, base); }
    void UnlockVertices(int32_t key, int32_t offset, int32_t base) { Unlock(key, offset, base); }
    uint8_t* LockIndices(int32_t key, int32_t offset, uint32_t bytes, int32_t base);
    void UnlockIndices(int32_t key, int32_t offset, int32_t base) { Unlock(key, offset, base); }

    // ---- queries ----
    host::d3d9::IDirect3DVertexBuffer9* VertexBuffer(int32_t key) const;
    host::d3d9::IDirect3DIndexBuffer9* IndexBuffer(int32_t key) const;
    const uint8_t* Shadow(int32_t key) const;
    uint32_t Stride(int32_t key) const;
    size_t VertexPoolCount() const { return mVertexPools.size(); }
    size_t IndexPoolCount() const { return mIndexPools.size(); }
    const eBlockAllocator* Allocator(int32_t key) const;
    size_t PendingUploadCount() const;
    size_t PendingLockCount() const;
    size_t IndexReleaseCount() const { return mIndexReleases.size(); }

private:
    const Pool* PoolOf(int32_t key) const;
    Pool* PoolOf(int32_t key);
    bool AddPool(bool index, uint32_t stride);
    bool CreateDeviceBuffer(Pool& pool, bool index);
    void CopyToDevice(const Pool& pool, bool index, uint32_t byteOffset, const uint8_t* from, uint32_t bytes);
    bool RangeValid(const Pool& pool, bool index, int32_t offset, int32_t base, uint32_t bytes, uint64_t* byteOffset) const;

    host::d3d9::IDirect3DDevice9* mDevice = nullptr;
    std::vector<Pool> mVertexPools;
    std::vector<Pool> mIndexPools;
    std::vector<LockRecord> mMainLocks;
    std::vector<LockRecord> mPendingUploads;
    mutable std::mutex mLock; // the pending uploads (and the main-thread lock records)
    std::vector<RenderLockRecord> mRenderLocks;
    std::vector<IndexRelease> mIndexReleases;
    std::atomic<uint8_t> mDirty{0};
    std::atomic<uint8_t> mFlushing{0};
    std::atomic<uint8_t> mBusy{0};
};

// The global buffer manager (null before the device is up).
eD3DBufferManager* eGetBufferManager();

// What the buffer managers of the run made and released so far (for the run's report; kept after
// the buffer manager has gone with the device).
struct eBufferRunStats {
    uint32_t managersMade = 0;
    uint32_t vertexPoolsMade = 0;
    uint32_t indexPoolsMade = 0;
    uint32_t vertexBlocksMade = 0;
    uint32_t vertexBlocksReleased = 0;
    uint32_t indexBlocksMade = 0;
    uint32_t indexBlocksReleased = 0;
};
eBufferRunStats eGetBufferRunStats();

// The body of the raw index buffer creation (render thread): CreateIndexBuffer in `pool`, again in
// system memory on failure; when a buffer exists and data is given the data is copied in; the
// pending counter is counted down in every case. Returns the device result of the last attempt.
int32_t eCreateRawIndexBufferNow(host::d3d9::IDirect3DDevice9* device, host::d3d9::IDirect3DIndexBuffer9** out,
                                 uint32_t pool, uint32_t usage, uint32_t length, const void* data,
                                 std::atomic<int32_t>* pending);
