/*
 * Shares one node per sample through an open-addressing table whose nodes live in a fixed slot
 * pool. FindOrCreate looks up the interleaved key, takes a slot and has Place put it in the first
 * free bucket from its home, and Release undoes this at the last holder. Rebuild and the shifting
 * in Release move buckets but not nodes, so node pointers stay valid while bucket indices do not.
 * The lookup relies on there being no empty bucket between a key's home and its place.
 */
#include "game/speech/SpeechSampleMap.h"

#include "game/audio/AudioMemory.h"
#include "game/core/memory/SlotPool.h"

#include <new>

namespace Speech {
namespace {
constexpr int kMaxBuckets = 65535;

uint64_t Spread(uint32_t v)
{
    // Each step halves the groups of bits and opens a gap of zeros between them, until bit i sits
    // at bit 2i. For v = 3 the last two steps give 3, then (3 | 6) & 0x55... = 5, binary 101.
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}
} // namespace

// The shift binds tighter than the OR. Handle 3 and offset 1 give 5 | 2 = 7. No two pairs share a
// key, but the low word holds just the low 16 bits of each input, so pairs that differ only above
// them share a home bucket.
uint64_t InterleaveSampleKey(uint32_t bankHandle, uint32_t offset) { return Spread(bankHandle) | Spread(offset) << 1; }

SpeechSampleMap::~SpeechSampleMap() { Destroy(); }

void SpeechSampleMap::Reset(int buckets)
{
    if (!mPool) {
        mPool = bNewSlotPool(int((sizeof(SpeechSampleNode) + 3) & ~size_t(3)), kSampleNodeSlots,
                             "SpeechSampleData slotpool", AudioMemory::AudioCategory(), 5);
        // With growth off, the pool has a fixed number of slots, and FindOrCreate answers null
        // once they are used up.
        if (mPool)
            mPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
    }
    // Nodes go back whatever their reference count, so a pointer obtained before Reset must not be
    // used or released after it.
    for (Bucket& b : mBuckets)
        if (b.node && mPool)
            mPool->Free(b.node);
    mBuckets.assign(size_t(buckets < kMinSampleBuckets ? kMinSampleBuckets : buckets), Bucket{});
    mUsed = 0;
    mGreatestRun = 0;
}

void SpeechSampleMap::Destroy()
{
    for (Bucket& b : mBuckets)
        if (b.node && mPool)
            mPool->Free(b.node);
    // Swapping with an empty temporary frees the storage, which clear() would keep.
    std::vector<Bucket>().swap(mBuckets);
    mUsed = 0;
    mGreatestRun = 0;
    if (mPool) {
        bDeleteSlotPool(mPool);
        mPool = nullptr;
    }
}

int SpeechSampleMap::FindBucket(uint64_t key) const
{
    // This also keeps Home from taking a remainder by zero.
    if (mBuckets.empty())
        return -1;
    const int n = int(mBuckets.size());
    int i = Home(key);
    // The probe count bounds the search, since a completely full table has no empty bucket to stop
    // at.
    for (int probes = 0; probes < n; ++probes, i = (i + 1) % n) {
        const Bucket& b = mBuckets[size_t(i)];
        if (!b.node)
            return -1;
        if (b.keyLow == uint32_t(key) && b.keyHigh == uint32_t(key >> 32))
            return i;
    }
    return -1;
}

SpeechSampleNode* SpeechSampleMap::Find(uint32_t bankHandle, uint32_t offset) const
{
    const int i = FindBucket(InterleaveSampleKey(bankHandle, offset));
    return i < 0 ? nullptr : mBuckets[size_t(i)].node;
}

// The caller must make sure that the key is absent and a bucket is free, as the probe loop has no
// other end. A run of 1 means the node landed in its home bucket.
void SpeechSampleMap::Place(uint64_t key, SpeechSampleNode* node)
{
    const int n = int(mBuckets.size());
    int i = Home(key);
    int run = 1;
    while (mBuckets[size_t(i)].node)
        i = (i + 1) % n, ++run;
    mBuckets[size_t(i)] = Bucket{uint32_t(key), uint32_t(key >> 32), node};
    ++mUsed;
    // This is a high mark: Release does not lower it, and Rebuild, Reset and Destroy start it
    // again from 0.
    if (run > mGreatestRun)
        mGreatestRun = run;
}

void SpeechSampleMap::Rebuild(int buckets)
{
    // Homes depend on the bucket count, so the nodes are placed anew rather than copied across.
    // The new count must be at least the number of nodes held.
    std::vector<Bucket> old;
    old.swap(mBuckets);
    mBuckets.assign(size_t(buckets), Bucket{});
    mUsed = 0;
    mGreatestRun = 0;
    for (const Bucket& b : old)
        if (b.node)
            Place(uint64_t(b.keyHigh) << 32 | b.keyLow, b.node);
}

SpeechSampleNode* SpeechSampleMap::FindOrCreate(uint32_t bankHandle, uint32_t offset, uint32_t size, int32_t now)
{
    if (mBuckets.empty())
        Reset();
    const uint64_t key = InterleaveSampleKey(bankHandle, offset);
    if (const int i = FindBucket(key); i >= 0)
        return mBuckets[size_t(i)].node;
    // Checked before any growth, so a full pool leaves the table as it was.
    if (!mPool || mPool->IsFull())
        return nullptr;
    // A full table grows (a rebuild at the same size would find no room either).
    if (mUsed + 1 > int(mBuckets.size())) {
        if (int(mBuckets.size()) >= kMaxBuckets)
            return nullptr;
        // Growth is by a quarter plus one: 500 buckets become 500 + 125 + 1 = 626.
        const int grown = int(mBuckets.size()) + int(mBuckets.size()) / 4 + 1;
        Rebuild(grown > kMaxBuckets ? kMaxBuckets : grown);
    }
    void* slot = mPool->Malloc();
    if (!slot)
        return nullptr;
    auto* node = new (slot) SpeechSampleNode{};
    node->createdTime = now;
    node->bankHandle = bankHandle;
    node->dataOffset = offset;
    node->byteSize = size;
    Place(key, node);
    // One bucket more changes the remainders and so spreads the homes differently, repeated until
    // the longest run fits or the table reaches its limit.
    while (mGreatestRun > kMaxProbeRun && int(mBuckets.size()) < kMaxBuckets)
        Rebuild(int(mBuckets.size()) + 1);
    return node;
}

void SpeechSampleMap::Release(SpeechSampleNode* node)
{
    // A new node starts at 0, so each holder must raise the count itself before it releases.
    if (!node || --node->refCount > 0)
        return;
    const int n = int(mBuckets.size());
    int hole = FindBucket(InterleaveSampleKey(node->bankHandle, node->dataOffset));
    if (hole >= 0 && mBuckets[size_t(hole)].node == node) {
        // Backward-shift removal: later members of the run whose home lies at or before the hole
        // move into it, so lookups still stop at the first empty bucket.
        mBuckets[size_t(hole)] = Bucket{};
        --mUsed;
        for (int j = (hole + 1) % n; mBuckets[size_t(j)].node; j = (j + 1) % n) {
            const Bucket b = mBuckets[size_t(j)];
            const int home = Home(uint64_t(b.keyHigh) << 32 | b.keyLow);
            // A member may move only if the hole is not before its home on the circular path. With
            // the hole at 5 and j at 7, home 5 moves and home 6 stays. Wrapped, with the hole at
            // 498 and j at 1, home 498 moves, while homes 499, 0 and 1 stay.
            const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                mBuckets[size_t(hole)] = b;
                mBuckets[size_t(j)] = Bucket{};
                hole = j;
            }
        }
    }
    if (mPool)
        mPool->Free(node);
}

} // namespace Speech
