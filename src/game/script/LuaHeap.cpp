/*
 * Serves a script runtime's memory from one fixed block, with freed blocks kept for reuse in lists
 * by size and anything that does not fit taken from the policy as overflow. The used part of the
 * block can be packed into a snapshot and later put back at the same address, so pointers inside
 * it stay valid. A snapshot covers only the block, so it is refused while overflow blocks are
 * live.
 */
#include "game/script/LuaHeap.h"

#include "game/core/compress/bCompression.h"
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "host/Fatal.h"

#include <algorithm>
#include <cstring>

namespace GameCore {

namespace {
// The memory category every script allocation is counted under.
constexpr int kScriptCategory = 0;
} // namespace

// LuaHeap releases these blocks with bFree, so any policy must hand out memory that bFree accepts.
void* GPolicy::GetHeapBlock() { return bMalloc(mHeapSize, 0, kScriptCategory); }
void* GPolicy::AllocOverflow(size_t size) { return bMalloc(size, bAllocFlags::kTemporary, kScriptCategory); }
void* GPolicy::AllocScratch(size_t size) { return AllocOverflow(size); }
void* GPolicy::AllocSnapshot(size_t size) { return bMalloc(size, 0, kScriptCategory); }

namespace Lua {

LuaHeap::LuaHeap(IPolicy& policy) : mPolicy(policy)
{
    mSize = policy.GetHeapSize();
    mReserve = policy.GetHeapReserve();
    mBase = static_cast<uint8_t*>(policy.GetHeapBlock());
    if (mBase == nullptr)
        mSize = 0; // every request overflows
    else
        std::memset(mBase, 0, mSize);
}

LuaHeap::~LuaHeap()
{
    ReturnOverflow();
    FreeSnapshot();
    bFree(mBase);
    mLarge.clear();
    if (sInstance == this)
        sInstance = nullptr;
}

bool LuaHeap::Contains(const void* block) const
{
    auto* p = static_cast<const uint8_t*>(block);
    return mBase != nullptr && p >= mBase && p < mBase + mSize;
}

void* LuaHeap::Alloc(size_t size)
{
    // Sizes are classed in units of 8 bytes, rounded up: 20 bytes gives class 3, a 24-byte block.
    const size_t k = (size + 7) / 8;
    if (k != 0) {
        if (k < kSmallClasses) {
            if (void* head = mFree[k]) {
                // A free block holds the pointer to the next one in its first bytes; 8-byte units
                // leave room for it in even the smallest class.
                std::memcpy(&mFree[k], head, sizeof(void*));
                return head;
            }
        } else if (auto it = mLarge.find(k); it != mLarge.end()) {
            void* head = it->second;
            void* next;
            std::memcpy(&next, head, sizeof next);
            if (next == nullptr)
                mLarge.erase(it);
            else
                it->second = next;
            return head;
        }
    }
    // The end is kept 8-byte aligned: with 40 bytes used, a request for 20 moves it to 64. The
    // comparison is strict, so a request that would fill the block exactly overflows.
    if (mUsed + size < mSize) {
        void* block = mBase + mUsed;
        mUsed = (mUsed + size + 7) & ~size_t(7);
        if (mReserve + mUsed > mSize)
            mFull = true;
        return block;
    }
    mFull = true;
    void* block = mPolicy.AllocOverflow(size == 0 ? 1 : size);
    if (block != nullptr)
        mOverflow.insert(block);
    return block;
}

void LuaHeap::Free(void* block, size_t size)
{
    if (block == nullptr)
        return;
    // Overflow blocks go straight back to the allocator and never join the free lists; a pointer
    // that is in neither place is ignored.
    if (!Contains(block)) {
        if (mOverflow.erase(block) != 0)
            bFree(block);
        return;
    }
    // The size must round to the same class as the one allocated, or the block would later be
    // handed out for requests it cannot hold.
    const size_t k = (size + 7) / 8;
    if (k == 0)
        return;
    void** head;
    if (k < kSmallClasses) {
        head = &mFree[k];
    } else {
        auto it = mLarge.try_emplace(k, nullptr).first;
        head = &it->second;
    }
    std::memcpy(block, head, sizeof(void*));
    *head = block;
}

// Always moves the data, even when shrinking, since a block belongs to its size class. A new size
// of 0 frees the block and returns null.
void* LuaHeap::Realloc(void* block, size_t oldSize, size_t newSize)
{
    void* result = nullptr;
    if (newSize > 0) {
        result = Alloc(newSize);
        if (block == nullptr || result == nullptr)
            return result; // a failed request keeps the old block
        std::memcpy(result, block, std::min(oldSize, newSize));
    }
    Free(block, oldSize);
    return result;
}

void LuaHeap::FreeSnapshot()
{
    bFree(mSnapshot);
    mSnapshot = nullptr;
    mSnapshotLength = 0;
    mSnapshotUsed = 0;
    mSnapshotCompressed = false;
}

void LuaHeap::ReturnOverflow()
{
    for (void* block : mOverflow)
        bFree(block);
    mOverflow.clear();
}

bool LuaHeap::Snapshot()
{
    // The old snapshot goes first, so after a false result there is nothing to restore.
    FreeSnapshot();
    if (!mOverflow.empty() || mBase == nullptr)
        return false;
    const size_t bound = bMaxCompressedSize(mUsed);
    uint8_t* scratch = nullptr;
    bool scratchAllocated = false;
    // The unused tail of the heap serves as scratch space when the worst-case packed size fits
    // there; otherwise a temporary block is tried, and failing that the snapshot is a plain copy.
    if (mSize - mUsed >= bound) {
        scratch = mBase + mUsed;
    } else if (bLargestMallocSize(0) >= int64_t(bound)) {
        scratch = static_cast<uint8_t*>(mPolicy.AllocScratch(bound));
        scratchAllocated = scratch != nullptr;
    }
    const uint8_t* copy = mBase;
    size_t length = mUsed;
    bool compressed = false;
    if (scratch != nullptr && mUsed > 0) {
        length = bCompress(mBase, uint32_t(mUsed), scratch);
        copy = scratch;
        compressed = true;
    }
    auto* snapshot = static_cast<uint8_t*>(mPolicy.AllocSnapshot(length == 0 ? 1 : length));
    if (snapshot != nullptr) {
        std::memcpy(snapshot, copy, length);
        mSnapshot = snapshot;
        mSnapshotLength = length;
        mSnapshotUsed = mUsed;
        mSnapshotCompressed = compressed;
    }
    if (scratch != nullptr && !scratchAllocated)
        std::memset(scratch, 0, bound); // the free tail stays zero, as the heap started
    if (scratchAllocated)
        bFree(scratch);
    return snapshot != nullptr;
}

bool LuaHeap::Restore()
{
    if (mSnapshot == nullptr)
        return false;
    // Overflow blocks and free lists date from after the snapshot; a kept free list could hand out
    // memory that is live again in the restored image.
    ReturnOverflow();
    std::fill(std::begin(mFree), std::end(mFree), nullptr);
    mLarge.clear();
    if (mSnapshotCompressed) {
        // The snapshot is our own block: a failure here means the heap's bookkeeping is broken.
        if (bDecompress(mSnapshot, mSnapshotLength, mBase, mSize) != mSnapshotUsed)
            host::FatalStop("LuaHeap: the script heap snapshot does not unpack");
    } else {
        std::memcpy(mBase, mSnapshot, mSnapshotLength);
    }
    mUsed = mSnapshotUsed;
    // Worked out again, because the flag may have been set by allocations that the restore has
    // just undone.
    mFull = mReserve + mUsed > mSize;
    return true;
}

} // namespace Lua
} // namespace GameCore
