#pragma once
// The script heap: one fixed block from which the Lua state takes all its memory, with exact-size
// free lists and no garbage collection. When the block fills up the heap marks itself full; the
// runtime then restores the whole block to a snapshot taken after start-up (see Runtime).
//
// A block's size class is (size + 7) / 8. Classes 1..15 have a free list each, larger classes one
// list per class in a map. Blocks are never split or merged: a freed block serves only a later
// request of exactly its class. Requests that do not fit in the block come from the policy's
// overflow allocation and are tracked so a restore can return them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace GameCore {

// Where the script heap takes its memory. GPolicy is the game's policy.
class IPolicy {
public:
    virtual ~IPolicy() = default;
    virtual void* GetHeapBlock() = 0;
    virtual void* AllocOverflow(size_t size) = 0;
    virtual void* AllocScratch(size_t size) = 0;
    virtual void* AllocSnapshot(size_t size) = 0;
    virtual size_t GetHeapSize() const = 0;
    virtual size_t GetHeapReserve() const = 0;
};

// The game's memory policy: every block through the core allocator (freed with bFree). The heap
// size and the reserve are settings; a 64-bit Lua state's objects are larger than a 32-bit one's,
// so the program may raise them.
class GPolicy : public IPolicy {
public:
    static constexpr size_t kDefaultHeapSize = 0x18000;
    static constexpr size_t kDefaultHeapReserve = 0x3000;

    explicit GPolicy(size_t heapSize = kDefaultHeapSize, size_t reserve = kDefaultHeapReserve)
        : mHeapSize(heapSize), mReserve(reserve)
    {
    }
    void* GetHeapBlock() override;
    void* AllocOverflow(size_t size) override;
    void* AllocScratch(size_t size) override;
    void* AllocSnapshot(size_t size) override;
    size_t GetHeapSize() const override { return mHeapSize; }
    size_t GetHeapReserve() const override { return mReserve; }

private:
    size_t mHeapSize;
    size_t mReserve;
};

namespace Lua {

class LuaHeap {
public:
    static constexpr uint32_t kSmallClasses = 16;

    // Takes the heap block from the policy and fills it with zeros.
    explicit LuaHeap(IPolicy& policy);
    // Frees the heap block, the snapshot and every overflow block.
    ~LuaHeap();
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;

    // A block of `size` bytes; null only when the block was full and the overflow allocation failed.
    void* Alloc(size_t size);
    void Free(void* block, size_t size);
    // Lua's reallocation rule: new size 0 frees and returns null; otherwise a new block holding the
    // old contents. When no new block can be had, returns null and leaves the old block intact.
    void* Realloc(void* block, size_t oldSize, size_t newSize);

    // Saves the used part of the heap block (compressed when there is room to do so). False, with
    // nothing saved, while blocks live outside the heap block: a restore could not bring them back.
    bool Snapshot();
    // Returns every overflow block, empties the free lists and copies the snapshot back. False, with
    // nothing changed, when there is no snapshot.
    bool Restore();

    bool IsFull() const { return mFull; }
    bool HasSnapshot() const { return mSnapshot != nullptr; }
    size_t Used() const { return mUsed; }
    size_t Size() const { return mSize; }
    size_t OverflowCount() const { return mOverflow.size(); }
    bool SnapshotCompressed() const { return mSnapshotCompressed; }
    bool Contains(const void* block) const;

    // The one heap of the running runtime, or null.
    static LuaHeap* Get() { return sInstance; }
    static void SetInstance(LuaHeap* heap) { sInstance = heap; }

private:
    void FreeSnapshot();
    void ReturnOverflow();

    IPolicy& mPolicy;
    void* mFree[kSmallClasses] = {};
    std::map<size_t, void*> mLarge;
    std::unordered_set<void*> mOverflow;
    size_t mUsed = 0;
    uint8_t* mBase = nullptr;
    size_t mSize = 0;
    size_t mReserve = 0;
    bool mFull = false;
    uint8_t* mSnapshot = nullptr;
    size_t mSnapshotLength = 0;     // bytes held by the snapshot
    size_t mSnapshotUsed = 0;       // the value of used when it was taken
    bool mSnapshotCompressed = false;

    static inline LuaHeap* sInstance = nullptr;
};

} // namespace Lua
} // namespace GameCore
