/*
 * Carves large device buffers into element blocks, mirrors each buffer in system memory, and moves
 * writes from that mirror to Direct3D. The constructor publishes the object in a file-level
 * pointer and installs hooks through which deferred commands allocate, upload and release. A
 * caller allocates a key and offset, locks a range to get a shadow address, writes there, then
 * unlocks with the same key, offset and base so that the lock record can be found. Unlocks off the
 * render thread queue an upload for FlushUploads, while the render thread's own unlocks copy
 * through directly. A busy flag and a flushing flag let the flush and off-thread vertex locks wait
 * on each other.
 */
#include "game/render/device/eD3DBufferManager.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"
#include "host/Thread.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace host::d3d9;

namespace {

// The hook functions below take no object argument, so this pointer is how they reach the manager.
// It is null outside a manager's lifetime, and each hook tests it.
eD3DBufferManager* gBufferManager = nullptr;
// Held per thread, so a claim made on one thread does not make any other thread count as the
// render thread.
thread_local bool tClaimedRenderRole = false;

// What the run made, kept past the buffer manager's end for the run's report.
struct BufferRunCounters {
    std::atomic<uint32_t> managersMade{0};
    std::atomic<uint32_t> vertexPoolsMade{0};
    std::atomic<uint32_t> indexPoolsMade{0};
    std::atomic<uint32_t> vertexBlocksMade{0};
    std::atomic<uint32_t> vertexBlocksReleased{0};
    std::atomic<uint32_t> indexBlocksMade{0};
    std::atomic<uint32_t> indexBlocksReleased{0};
} gBufferRun;

// Relaxed order is enough because each counter is a separate tally and no other data is published
// through it.
void CountOne(std::atomic<uint32_t>& counter)
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

void BufferManagerMessage(const char* text)
{
    host::DebugOutput(text);
}

// The release half makes the writes done before the count drops visible to a thread that reads the
// lower count with acquire order. A null counter means nobody is waiting.
void CountDown(std::atomic<int32_t>* pending)
{
    if (pending)
        pending->fetch_sub(1, std::memory_order_acq_rel);
}

// The block operations the deferred vertex and index commands run.
int32_t HookAllocateVertexBlock(uint32_t stride, uint32_t byteSize, int32_t* offset)
{
    *offset = -1;
    // With no manager the caller gets -1 for both key and offset, the same answer as a refused
    // allocation.
    return gBufferManager ? gBufferManager->AllocateVertexBlock(stride, byteSize, offset) : -1;
}

int32_t HookAllocateIndexBlock(uint32_t byteSize, int32_t* offset)
{
    *offset = -1;
    return gBufferManager ? gBufferManager->AllocateIndexBlock(byteSize, offset) : -1;
}

// Trims the byte count to whole elements before writing: 7 index bytes become 6, and 100 vertex
// bytes at stride 12 become 96. Stride returns 0 for an unknown key, so the max with 1 prevents a
// division by zero; WriteVertices then ignores that key.
void HookQueueUpload(int32_t key, int32_t offset, const void* data, uint32_t bytes)
{
    if (!gBufferManager || key == -1)
        return;
    if (static_cast<uint32_t>(key) & eD3DBufferManager::kIndexKeyBit)
        gBufferManager->WriteIndices(key, offset, data, bytes & ~1u);
    else
        gBufferManager->WriteVertices(key, offset, 0, data, bytes - bytes % std::max(1u, gBufferManager->Stride(key)));
}

void HookReleaseVertexBlock(int32_t key, int32_t offset)
{
    if (gBufferManager)
        gBufferManager->ReleaseVertexBlock(key, offset);
}

void HookPushIndexRelease(int32_t key, int32_t offset)
{
    if (gBufferManager)
        gBufferManager->PushIndexRelease(key, offset);
}

} // namespace

bool eOnRenderThread()
{
    return tClaimedRenderRole || eIsRenderThread();
}

void eClaimRenderThreadRoleForTests(bool claim)
{
    tClaimedRenderRole = claim;
}

eD3DBufferManager* eGetBufferManager()
{
    return gBufferManager;
}

// The counters are loaded one by one, so a snapshot taken while blocks are being made or released
// may mix slightly different moments.
eBufferRunStats eGetBufferRunStats()
{
    eBufferRunStats s;
    s.managersMade = gBufferRun.managersMade.load(std::memory_order_relaxed);
    s.vertexPoolsMade = gBufferRun.vertexPoolsMade.load(std::memory_order_relaxed);
    s.indexPoolsMade = gBufferRun.indexPoolsMade.load(std::memory_order_relaxed);
    s.vertexBlocksMade = gBufferRun.vertexBlocksMade.load(std::memory_order_relaxed);
    s.vertexBlocksReleased = gBufferRun.vertexBlocksReleased.load(std::memory_order_relaxed);
    s.indexBlocksMade = gBufferRun.indexBlocksMade.load(std::memory_order_relaxed);
    s.indexBlocksReleased = gBufferRun.indexBlocksReleased.load(std::memory_order_relaxed);
    return s;
}

eD3DBufferManager::eD3DBufferManager(IDirect3DDevice9* device) : mDevice(device)
{
    // The pointer is set before the hooks go in, so a hook called right after installation finds
    // the manager. A later manager takes over both.
    gBufferManager = this;
    CountOne(gBufferRun.managersMade);
    eBufferBlockHooks hooks;
    hooks.allocateVertexBlock = HookAllocateVertexBlock;
    hooks.allocateIndexBlock = HookAllocateIndexBlock;
    hooks.queueUpload = HookQueueUpload;
    hooks.releaseVertexBlock = HookReleaseVertexBlock;
    hooks.pushIndexRelease = HookPushIndexRelease;
    eSetBufferBlockHooks(hooks);
}

// Device buffers go first, then the shadows, which the pools hold as raw pointers and which must
// be freed by hand. The allocators are freed by their unique_ptr when the vectors go.
eD3DBufferManager::~eD3DBufferManager()
{
    OnDeviceLost();
    for (Pool& p : mVertexPools)
        bFree(p.shadow);
    for (Pool& p : mIndexPools)
        bFree(p.shadow);
    // Only the manager that is still current clears the pointer and hooks. One destroyed after a
    // newer one was made leaves the newer one's registration in place.
    if (gBufferManager == this) {
        gBufferManager = nullptr;
        eSetBufferBlockHooks(eBufferBlockHooks{});
    }
}

// Turns a key into its pool: 2 is vertex pool 2 and 0x80000002 is index pool 2. The -1 test comes
// first because -1 has bit 31 set too and would otherwise read as an index key. The result points
// into a vector, so it must not be kept across AddPool.
const eD3DBufferManager::Pool* eD3DBufferManager::PoolOf(int32_t key) const
{
    if (key == -1)
        return nullptr;
    const uint32_t k = static_cast<uint32_t>(key);
    const std::vector<Pool>& table = (k & kIndexKeyBit) ? mIndexPools : mVertexPools;
    const uint32_t index = k & ~kIndexKeyBit;
    return index < table.size() ? &table[index] : nullptr;
}

eD3DBufferManager::Pool* eD3DBufferManager::PoolOf(int32_t key)
{
    return const_cast<Pool*>(static_cast<const eD3DBufferManager*>(this)->PoolOf(key));
}

// Tries default-pool memory first and system memory second, and leaves the buffer null if both
// fail. Without a device it fails at once, so no pool can be added. The vertex buffer is made with
// a vertex format of 0, which leaves the layout to whoever draws from it.
bool eD3DBufferManager::CreateDeviceBuffer(Pool& pool, bool index)
{
    if (!mDevice)
        return false;
    HRESULT hr;
    if (index) {
        IDirect3DIndexBuffer9* ib = nullptr;
        hr = mDevice->CreateIndexBuffer(kIndexPoolBytes, kPoolUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib);
        if (FAILED(hr))
            hr = mDevice->CreateIndexBuffer(kIndexPoolBytes, kPoolUsage, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib);
        pool.buffer = SUCCEEDED(hr) ? ib : nullptr;
    } else {
        IDirect3DVertexBuffer9* vb = nullptr;
        hr = mDevice->CreateVertexBuffer(kVertexPoolBytes, kPoolUsage, 0, D3DPOOL_DEFAULT, &vb);
        if (FAILED(hr))
            hr = mDevice->CreateVertexBuffer(kVertexPoolBytes, kPoolUsage, 0, D3DPOOL_SYSTEMMEM, &vb);
        pool.buffer = SUCCEEDED(hr) ? vb : nullptr;
    }
    return pool.buffer != nullptr;
}

// Builds the pool as a local and appends it only once its allocator, shadow and device buffer all
// exist, so a failure leaves the tables unchanged. Pools are appended and never erased, which
// keeps earlier keys valid, since a key is a position in the table.
bool eD3DBufferManager::AddPool(bool index, uint32_t stride)
{
    const uint32_t bytes = index ? kIndexPoolBytes : kVertexPoolBytes;
    Pool pool;
    pool.stride = stride;
    pool.bufferMap = std::make_unique<eBlockAllocator>();
    pool.bufferMap->Init(stride, bytes);
    pool.shadow = static_cast<uint8_t*>(bMalloc(bytes, bAllocFlags::FromAlignment(kShadowAlignment), 0));
    // The mask is 1023, so an address passes only when its low ten bits are zero. A misaligned
    // block is given back and treated like a failed allocation.
    if (!pool.shadow || (reinterpret_cast<uintptr_t>(pool.shadow) & (kShadowAlignment - 1)) != 0) {
        bFree(pool.shadow);
        BufferManagerMessage("eD3DBufferManager: no memory for a pool's shadow copy\n");
        return false;
    }
    // OnDeviceReset copies the whole shadow, including parts that were never written, so these
    // must hold defined bytes.
    std::memset(pool.shadow, 0, bytes);
    if (!CreateDeviceBuffer(pool, index)) {
        bFree(pool.shadow);
        BufferManagerMessage(index ? "eD3DBufferManager: cannot create an index pool\n"
                                   : "eD3DBufferManager: cannot create a vertex pool\n");
        return false;
    }
    (index ? mIndexPools : mVertexPools).push_back(std::move(pool));
    CountOne(index ? gBufferRun.indexPoolsMade : gBufferRun.vertexPoolsMade);
    return true;
}

// Takes the first pool of exactly this stride that has room, and adds a pool only when none has.
// The offset is in elements: 100 bytes at stride 32 asks for 3 vertices, and the remaining 4 bytes
// are not reserved.
int32_t eD3DBufferManager::AllocateVertexBlock(uint32_t stride, uint32_t byteSize, int32_t* outOffset)
{
    *outOffset = -1;
    // The zero-stride test must stay first, as the next test divides by the stride. A request
    // smaller than one element is refused silently; only an oversized one is reported.
    if (stride == 0 || byteSize / stride == 0 || byteSize > kVertexPoolBytes) {
        if (byteSize > kVertexPoolBytes)
            BufferManagerMessage("eD3DBufferManager: a vertex block larger than a pool is refused\n");
        return -1;
    }
    // The count fits in 32 signed bits, because at stride 1 it is at most 0x500000.
    const int32_t n = static_cast<int32_t>(byteSize / stride);
    for (size_t i = 0; i < mVertexPools.size(); ++i) {
        if (mVertexPools[i].stride != stride)
            continue;
        const int32_t at = mVertexPools[i].bufferMap->Allocate(n);
        if (at >= 0) {
            *outOffset = at;
            CountOne(gBufferRun.vertexBlocksMade);
            return static_cast<int32_t>(i);
        }
    }
    if (!AddPool(false, stride))
        return -1;
    const int32_t at = mVertexPools.back().bufferMap->Allocate(n);
    if (at < 0)
        return -1;
    *outOffset = at;
    CountOne(gBufferRun.vertexBlocksMade);
    return static_cast<int32_t>(mVertexPools.size() - 1);
}

// Works like the vertex version but without a stride match, since index pools all use 2-byte
// elements. A request of 13 bytes reserves 6 indices, and a block from index pool 1 gets the key
// 0x80000001.
int32_t eD3DBufferManager::AllocateIndexBlock(uint32_t byteSize, int32_t* outOffset)
{
    *outOffset = -1;
    if (byteSize / 2 == 0 || byteSize > kIndexPoolBytes) {
        if (byteSize > kIndexPoolBytes)
            BufferManagerMessage("eD3DBufferManager: an index block larger than a pool is refused\n");
        return -1;
    }
    const int32_t n = static_cast<int32_t>(byteSize / 2);
    for (size_t i = 0; i < mIndexPools.size(); ++i) {
        const int32_t at = mIndexPools[i].bufferMap->Allocate(n);
        if (at >= 0) {
            *outOffset = at;
            CountOne(gBufferRun.indexBlocksMade);
            return static_cast<int32_t>(static_cast<uint32_t>(i) | kIndexKeyBit);
        }
    }
    if (!AddPool(true, 2))
        return -1;
    const int32_t at = mIndexPools.back().bufferMap->Allocate(n);
    if (at < 0)
        return -1;
    *outOffset = at;
    CountOne(gBufferRun.indexBlocksMade);
    return static_cast<int32_t>(static_cast<uint32_t>(mIndexPools.size() - 1) | kIndexKeyBit);
}

void eD3DBufferManager::ReleaseVertexBlock(int32_t key, int32_t offset)
{
    if (key == -1)
        return;
    // With bit 31 cleared the lookup goes to the vertex table. The release is counted only when
    // the allocator accepts the offset.
    Pool* pool = PoolOf(static_cast<int32_t>(static_cast<uint32_t>(key) & ~kIndexKeyBit));
    if (pool && pool->bufferMap->Release(offset))
        CountOne(gBufferRun.vertexBlocksReleased);
}

// The queue is not covered by mLock, so this and FlushUploads must run on the same thread. Until
// the flush, the block stays reserved and cannot be handed out again.
void eD3DBufferManager::PushIndexRelease(int32_t key, int32_t offset)
{
    if (key == -1)
        return;
    mIndexReleases.push_back({key, offset});
}

// Turns an element position into a byte offset and checks it against the pool's size, not the
// block's. With stride 32, offset 10 and base 5 give element 15 and byte 480. A negative base is
// accepted as long as the sum is not negative, so offset 10 with base -4 is element 6.
bool eD3DBufferManager::RangeValid(const Pool& pool, bool index, int32_t offset, int32_t base, uint32_t bytes,
                                   uint64_t* byteOffset) const
{
    // The sum and product are done in 64 bits so they cannot wrap, and the size is compared with
    // the room left after the start rather than added to it.
    const int64_t element = int64_t(offset) + int64_t(base);
    if (offset < 0 || element < 0)
        return false;
    const uint64_t at = uint64_t(element) * pool.stride;
    const uint64_t size = index ? kIndexPoolBytes : kVertexPoolBytes;
    if (at > size || bytes > size - at)
        return false;
    *byteOffset = at;
    return true;
}

// The no-overwrite flag promises the driver that data still being drawn is not touched, which lets
// the lock return without waiting for the GPU. Callers must keep that promise.
void eD3DBufferManager::CopyToDevice(const Pool& pool, bool index, uint32_t byteOffset, const uint8_t* from,
                                     uint32_t bytes)
{
    // Direct3D 9 reads a lock size of 0 as the whole buffer, so an empty copy must not get as far
    // as the lock.
    if (!pool.buffer || bytes == 0)
        return;
    void* to = nullptr;
    HRESULT hr = index ? static_cast<IDirect3DIndexBuffer9*>(pool.buffer)->Lock(byteOffset, bytes, &to, D3DLOCK_NOOVERWRITE)
                       : static_cast<IDirect3DVertexBuffer9*>(pool.buffer)->Lock(byteOffset, bytes, &to, D3DLOCK_NOOVERWRITE);
    // When the lock fails the device copy is skipped, but the shadow keeps the bytes and a later
    // OnDeviceReset copies them over.
    if (FAILED(hr) || !to)
        return;
    std::memcpy(to, from, bytes);
    if (index)
        static_cast<IDirect3DIndexBuffer9*>(pool.buffer)->Unlock();
    else
        static_cast<IDirect3DVertexBuffer9*>(pool.buffer)->Unlock();
}

// Updates the shadow first and copies to the device from there, so both hold the same bytes. Index
// keys, unknown keys, null data and ranges outside the pool are ignored. Narrowing the offset
// loses nothing, because the range check bounds it by the pool size.
void eD3DBufferManager::WriteVertices(int32_t key, int32_t first, int32_t base, const void* data, uint32_t bytes)
{
    if (key == -1 || (static_cast<uint32_t>(key) & kIndexKeyBit))
        return;
    Pool* pool = PoolOf(key);
    uint64_t at = 0;
    if (!pool || !data || !RangeValid(*pool, false, first, base, bytes, &at))
        return;
    std::memcpy(pool->shadow + at, data, bytes);
    CopyToDevice(*pool, false, uint32_t(at), pool->shadow + at, bytes);
}

// The position counts 16-bit indices, so first 100 writes from byte 200.
void eD3DBufferManager::WriteIndices(int32_t key, int32_t first, const void* data, uint32_t bytes)
{
    if (key == -1 || !(static_cast<uint32_t>(key) & kIndexKeyBit))
        return;
    Pool* pool = PoolOf(key);
    uint64_t at = 0;
    if (!pool || !data || !RangeValid(*pool, true, first, 0, bytes, &at))
        return;
    std::memcpy(pool->shadow + at, data, bytes);
    CopyToDevice(*pool, true, uint32_t(at), pool->shadow + at, bytes);
}

// Finds the shadow address and records the lock so that Unlock can tell what to copy. The address
// outlives growth of the pool table, because the shadow is a separate allocation. Key -1 takes the
// vertex path and ends in null.
uint8_t* eD3DBufferManager::Lock(int32_t key, int32_t offset, uint32_t bytes, int32_t base)
{
    const bool index = key != -1 && (static_cast<uint32_t>(key) & kIndexKeyBit);
    const bool render = eOnRenderThread();
    // A vertex lock does not start while the render thread copies the uploads.
    if (!index && !render) {
        while (mFlushing.load(std::memory_order_acquire))
            host::SleepMs(0);
    }
    Pool* pool = PoolOf(key);
    uint64_t at = 0;
    if (!pool || !RangeValid(*pool, index, offset, base, bytes, &at))
        return nullptr;
    uint8_t* address = pool->shadow + at;
    // Render-thread records are kept in their own list, which is used without the mutex, so no
    // other thread may touch it.
    if (render) {
        mRenderLocks.push_back({key, offset, bytes, base});
    } else {
        std::lock_guard<std::mutex> guard(mLock);
        mMainLocks.push_back({key, offset, bytes, base, address});
        mDirty.store(1, std::memory_order_relaxed);
        // Only vertex locks raise the busy flag, so an open index lock does not hold up
        // FlushUploads.
        if (!index)
            mBusy.store(1, std::memory_order_release);
    }
    return address;
}

uint8_t* eD3DBufferManager::LockIndices(int32_t key, int32_t offset, uint32_t bytes, int32_t base)
{
    if (key == -1 || !(static_cast<uint32_t>(key) & kIndexKeyBit))
        return nullptr;
    return Lock(key, offset, bytes, base);
}

// Finds the first record with this key, offset and base; the byte count is not compared, so of two
// equal locks the earlier one closes. Without a match it does nothing.
void eD3DBufferManager::Unlock(int32_t key, int32_t offset, int32_t base)
{
    const bool index = key != -1 && (static_cast<uint32_t>(key) & kIndexKeyBit);
    if (eOnRenderThread()) {
        auto it = std::find_if(mRenderLocks.begin(), mRenderLocks.end(), [&](const RenderLockRecord& r) {
            return r.key == key && r.offset == offset && r.base == base;
        });
        if (it == mRenderLocks.end())
            return;
        // Copied out before the erase, which invalidates the iterator.
        const RenderLockRecord record = *it;
        mRenderLocks.erase(it);
        Pool* pool = PoolOf(key);
        uint64_t at = 0;
        if (pool && RangeValid(*pool, index, record.offset, record.base, record.bytes, &at))
            CopyToDevice(*pool, index, uint32_t(at), pool->shadow + at, record.bytes);
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    auto it = std::find_if(mMainLocks.begin(), mMainLocks.end(), [&](const LockRecord& r) {
        return r.key == key && r.offset == offset && r.base == base;
    });
    if (it == mMainLocks.end())
        return;
    // Only the record is queued, not the data. The flush copies whatever the shadow holds when it
    // runs.
    mPendingUploads.push_back(*it);
    mMainLocks.erase(it);
    if (!index) {
        // The flag drops only when the last open vertex lock closes: with two open, the first
        // unlock leaves it at 1 and the second sets 0.
        const bool vertexLockOpen = std::any_of(mMainLocks.begin(), mMainLocks.end(), [&](const LockRecord& r) {
            return !(static_cast<uint32_t>(r.key) & kIndexKeyBit);
        });
        mBusy.store(vertexLockOpen ? 1 : 0, std::memory_order_release);
    }
}

// Waits for open vertex locks, copies the queued uploads in unlock order, then frees index blocks.
// Each off-thread vertex lock needs its matching Unlock, because the first loop waits until the
// busy flag drops.
void eD3DBufferManager::FlushUploads()
{
    while (mBusy.load(std::memory_order_acquire))
        host::SleepMs(0);
    mFlushing.store(1, std::memory_order_release);
    {
        // Held through the copies, so an off-thread Unlock waits until the queue has been emptied.
        std::lock_guard<std::mutex> guard(mLock);
        for (const LockRecord& r : mPendingUploads) {
            const bool index = (static_cast<uint32_t>(r.key) & kIndexKeyBit) != 0;
            Pool* pool = PoolOf(r.key);
            uint64_t at = 0;
            // Records hold element positions, so the byte offset is worked out again here.
            if (pool && RangeValid(*pool, index, r.offset, r.base, r.bytes, &at))
                CopyToDevice(*pool, index, uint32_t(at), r.shadow, r.bytes);
        }
        mPendingUploads.clear();
        mDirty.store(0, std::memory_order_relaxed);
    }
    // Releases come after the uploads, so a block cannot be reused while data queued for its
    // former owner is still to be copied. An entry without the index bit is dropped.
    for (const IndexRelease& r : mIndexReleases) {
        Pool* pool = PoolOf(r.key);
        if (pool && (static_cast<uint32_t>(r.key) & kIndexKeyBit) && pool->bufferMap->Release(r.offset))
            CountOne(gBufferRun.indexBlocksReleased);
    }
    mIndexReleases.clear();
    mFlushing.store(0, std::memory_order_release);
}

// Nulling each pointer marks the pool for re-creation and makes a second call harmless, which the
// destructor relies on after a loss. Keys and block offsets stay valid because tables and
// allocators are untouched.
void eD3DBufferManager::OnDeviceLost()
{
    for (Pool& p : mVertexPools) {
        if (p.buffer)
            static_cast<IDirect3DVertexBuffer9*>(p.buffer)->Release();
        p.buffer = nullptr;
    }
    for (Pool& p : mIndexPools) {
        if (p.buffer)
            static_cast<IDirect3DIndexBuffer9*>(p.buffer)->Release();
        p.buffer = nullptr;
    }
}

// Handles vertex pools in the first pass and index pools in the second.
void eD3DBufferManager::OnDeviceReset()
{
    for (int kind = 0; kind < 2; ++kind) {
        const bool index = kind == 1;
        const uint32_t bytes = index ? kIndexPoolBytes : kVertexPoolBytes;
        for (Pool& p : index ? mIndexPools : mVertexPools) {
            // A pool that fails here stays without a buffer: CopyToDevice skips it, its shadow
            // still takes writes, and the next reset tries again.
            if (!p.buffer && !CreateDeviceBuffer(p, index)) {
                BufferManagerMessage("eD3DBufferManager: a pool could not be re-created after the reset\n");
                continue;
            }
            void* to = nullptr;
            // The whole buffer is replaced, so discard lets the driver hand out fresh memory
            // instead of waiting for the old contents.
            const HRESULT hr = index ? static_cast<IDirect3DIndexBuffer9*>(p.buffer)->Lock(0, bytes, &to, D3DLOCK_DISCARD)
                                     : static_cast<IDirect3DVertexBuffer9*>(p.buffer)->Lock(0, bytes, &to, D3DLOCK_DISCARD);
            if (FAILED(hr) || !to)
                continue;
            std::memcpy(to, p.shadow, bytes);
            if (index)
                static_cast<IDirect3DIndexBuffer9*>(p.buffer)->Unlock();
            else
                static_cast<IDirect3DVertexBuffer9*>(p.buffer)->Unlock();
        }
    }
}

// The kind test guards the cast from the untyped pool pointer. No reference is added, so the
// result must not be used after OnDeviceLost.
IDirect3DVertexBuffer9* eD3DBufferManager::VertexBuffer(int32_t key) const
{
    if (key == -1 || (static_cast<uint32_t>(key) & kIndexKeyBit))
        return nullptr;
    const Pool* p = PoolOf(key);
    return p ? static_cast<IDirect3DVertexBuffer9*>(p->buffer) : nullptr;
}

IDirect3DIndexBuffer9* eD3DBufferManager::IndexBuffer(int32_t key) const
{
    if (key == -1 || !(static_cast<uint32_t>(key) & kIndexKeyBit))
        return nullptr;
    const Pool* p = PoolOf(key);
    return p ? static_cast<IDirect3DIndexBuffer9*>(p->buffer) : nullptr;
}

const uint8_t* eD3DBufferManager::Shadow(int32_t key) const
{
    const Pool* p = PoolOf(key);
    return p ? p->shadow : nullptr;
}

// An unknown key gives 0, so callers that divide by the stride must guard against it.
uint32_t eD3DBufferManager::Stride(int32_t key) const
{
    const Pool* p = PoolOf(key);
    return p ? p->stride : 0;
}

const eBlockAllocator* eD3DBufferManager::Allocator(int32_t key) const
{
    const Pool* p = PoolOf(key);
    return p ? p->bufferMap.get() : nullptr;
}

size_t eD3DBufferManager::PendingUploadCount() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPendingUploads.size();
}

// Counts open locks taken off the render thread; those in mRenderLocks are not included.
size_t eD3DBufferManager::PendingLockCount() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mMainLocks.size();
}

int32_t eCreateRawIndexBufferNow(IDirect3DDevice9* device, IDirect3DIndexBuffer9** out, uint32_t pool,
                                 uint32_t usage, uint32_t length, const void* data, std::atomic<int32_t>* pending)
{
    IDirect3DIndexBuffer9* ib = nullptr;
    // Starting from a failure code makes a null device take the same path as a failed creation.
    HRESULT hr = E_FAIL;
    if (device) {
        hr = device->CreateIndexBuffer(length, usage, D3DFMT_INDEX16, static_cast<D3DPOOL>(pool), &ib);
        if (FAILED(hr))
            hr = device->CreateIndexBuffer(length, usage, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib);
    }
    if (FAILED(hr))
        ib = nullptr;
    // Written on failure too, so the caller's pointer becomes null instead of keeping an old
    // value.
    if (out)
        *out = ib;
    if (ib && data && length) {
        void* to = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        if (SUCCEEDED(ib->Lock(0, 0, &to, 0)) && to) {
            std::memcpy(to, data, length);
            ib->Unlock();
        }
    } else if (!ib) {
        BufferManagerMessage("eCreateRawIndexBuffer: no index buffer in either pool; the data is not copied\n");
    }
    // Counted down last, so a thread waiting on the counter finds the pointer stored and the copy
    // attempt finished.
    CountDown(pending);
    return hr;
}
