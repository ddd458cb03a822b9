#include "game/render/device/assets/TSMemoryPool.h"

#include <emmintrin.h>

#include "game/core/memory/AllocationFlags.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

TSMemoryPool* gTSMemoryPoolInstance = nullptr;

uint64_t TSRoundUp(uint64_t size)
{
    uint64_t e = (size + (TSMemoryPool::kGranularity - 1)) & ~uint64_t(TSMemoryPool::kGranularity - 1);
    return e == 0 ? TSMemoryPool::kGranularity : e;
}

void* TSCoreAllocate(void* user, size_t size, const char* name, int /*category*/, uint32_t flags)
{
    return static_cast<TSMemoryPool*>(user)->AllocateForCore(size, name, flags);
}
void TSCoreFree(void* user, void* block) { static_cast<TSMemoryPool*>(user)->FreeForCore(block); }
void TSCoreResize(void* user, void* block, size_t newSize)
{
    // The core hands the block as it gave it out: the low 7 bits are cleared first.
    auto* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(0x7F));
    static_cast<TSMemoryPool*>(user)->Resize(start, newSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(newSize));
}
int TSCoreFreeBytes(void* user)
{
    uint32_t v = static_cast<TSMemoryPool*>(user)->GetFreeBytes();
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
}
int TSCoreLargest(void* user)
{
    uint32_t v = static_cast<TSMemoryPool*>(user)->GetLargestFreeBlock();
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
}
void TSCoreNothing(void*) {}
void TSCoreWalk(void* user, int, int)
{
    // Walks to the end of the block list; nothing else.
    const TSMemoryBlock* b = static_cast<TSMemoryPool*>(user)->FirstBlock();
    while (b && b->next)
        b = b->next;
}

} // namespace

TSMemoryPool::TSMemoryPool(void* memory, size_t size, int recordCount)
{
    if (size > 0xFFFFFF80u)
        size = 0xFFFFFF80u;
    mBase = static_cast<uint8_t*>(memory);
    mSize = memory ? (size & ~size_t(kGranularity - 1)) : 0;
    mRecordCount = recordCount < 2 ? 2 : recordCount;
    mRecords = new TSMemoryBlock[size_t(mRecordCount)];
    uint32_t tableSize = 16;
    while (tableSize < 2u * uint32_t(mRecordCount))
        tableSize *= 2;
    mUsed = new TSMemoryBlock*[tableSize]();
    mUsedMask = tableSize - 1;
    mFreeOffset = new uint32_t[size_t(mRecordCount)];
    mFreeSize = new uint32_t[size_t(mRecordCount)];
    mFreeRecord = new TSMemoryBlock*[size_t(mRecordCount)];
    for (int i = mRecordCount - 1; i >= 0; --i)
        ReturnSpare(&mRecords[i]);
    if (mSize > 0) {
        TSMemoryBlock* all = TakeSpare();
        all->address = mBase;
        all->size = uint32_t(mSize);
        InsertAfter(nullptr, all);
        FreeInsert(0, all);
        mFreeBytes = uint32_t(mSize);
        mLargest = uint32_t(mSize);
        mLargestStale = false;
    }
    mRegistration.name = kName;
    mRegistration.user = this;
    mRegistration.rangeStart = reinterpret_cast<uintptr_t>(mBase);
    mRegistration.rangeSize = mSize;
    mRegistration.allocate = TSCoreAllocate;
    mRegistration.free = TSCoreFree;
    mRegistration.trim = TSCoreResize;
    mRegistration.totalFree = TSCoreFreeBytes;
    mRegistration.largestFree = TSCoreLargest;
    mRegistration.validate = TSCoreNothing;
    mRegistration.dump = TSCoreWalk;
}

TSMemoryPool::~TSMemoryPool()
{
    Unregister();
    delete[] mRecords;
    delete[] mUsed;
    delete[] mFreeOffset;
    delete[] mFreeSize;
    delete[] mFreeRecord;
}

void TSMemoryPool::Register()
{
    bSetPoolOverride(kPoolId, &mRegistration);
    mRegistered = true;
    gTSMemoryPoolInstance = this;
}

void TSMemoryPool::Unregister()
{
    if (mRegistered) {
        bPoolInfo* info = bGetPoolInfo(kPoolId);
        if (info && info->override == &mRegistration)
            bSetPoolOverride(kPoolId, nullptr);
        mRegistered = false;
    }
    if (gTSMemoryPoolInstance == this)
        gTSMemoryPoolInstance = nullptr;
}

TSMemoryPool* TSMemoryPool::Instance() { return gTSMemoryPoolInstance; }

bool TSMemoryPool::Contains(const void* p) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(mBase);
    return mSize != 0 && a >= b && a - b < mSize;
}

TSMemoryBlock* TSMemoryPool::TakeSpare()
{
    TSMemoryBlock* b = mSpare;
    if (!b)
        return nullptr;
    mSpare = b->next;
    --mSpareCount;
    b->next = nullptr; // the rest of a spare record was cleared as it was given back
    return b;
}

namespace {
// Copied over a record given back: a copy of a constant record is a few vector moves, where
// clearing it in place is a string store whose start-up costs more than the whole record.
const TSMemoryBlock kClearedRecord{};
} // namespace

void TSMemoryPool::ReturnSpare(TSMemoryBlock* block)
{
    *block = kClearedRecord;
    block->next = mSpare;
    mSpare = block;
    ++mSpareCount;
}

void TSMemoryPool::InsertAfter(TSMemoryBlock* at, TSMemoryBlock* block)
{
    block->prev = at;
    block->next = at ? at->next : mHead;
    if (block->next)
        block->next->prev = block;
    else
        mTail = block;
    if (at)
        at->next = block;
    else
        mHead = block;
}

void TSMemoryPool::Unlink(TSMemoryBlock* block)
{
    if (block->prev)
        block->prev->next = block->next;
    else
        mHead = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        mTail = block->prev;
    block->next = block->prev = nullptr;
}

int TSMemoryPool::FreeLowerBound(const uint8_t* address) const
{
    // Halving without a branch on the offsets (a branch the processor mispredicts half the
    // time) down to a short run: `first` stays at or below the answer, which lies in
    // [first, first + length]. The run's offsets below the address, counted four a vector step,
    // then reach the answer.
    const uint32_t offset = uint32_t(address - mBase);
    const uint32_t* first = mFreeOffset;
    size_t length = size_t(mFreeCount);
    while (length > 32) {
        const size_t half = length / 2;
        first += half & (size_t(0) - size_t(first[half - 1] < offset));
        length -= half;
    }
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i wanted = _mm_set1_epi32(int32_t(offset ^ 0x80000000u));
    __m128i below = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i)), flip);
        below = _mm_sub_epi32(below, _mm_cmpgt_epi32(wanted, v));
    }
    below = _mm_add_epi32(below, _mm_shuffle_epi32(below, 0x4E));
    below = _mm_add_epi32(below, _mm_shuffle_epi32(below, 0xB1));
    size_t count = size_t(_mm_cvtsi128_si32(below));
    for (; i < length; ++i)
        count += first[i] < offset;
    return int(first - mFreeOffset) + int(count);
}

void TSMemoryPool::FreeInsert(int at, TSMemoryBlock* block)
{
    // Never full: a free block has a record of its own.
    const size_t moved = size_t(mFreeCount - at);
    std::memmove(mFreeOffset + at + 1, mFreeOffset + at, moved * sizeof(uint32_t));
    std::memmove(mFreeSize + at + 1, mFreeSize + at, moved * sizeof(uint32_t));
    std::memmove(mFreeRecord + at + 1, mFreeRecord + at, moved * sizeof(TSMemoryBlock*));
    ++mFreeCount;
    FreeSet(at, block);
}

void TSMemoryPool::FreeErase(int at)
{
    const size_t moved = size_t(mFreeCount - at - 1);
    std::memmove(mFreeOffset + at, mFreeOffset + at + 1, moved * sizeof(uint32_t));
    std::memmove(mFreeSize + at, mFreeSize + at + 1, moved * sizeof(uint32_t));
    std::memmove(mFreeRecord + at, mFreeRecord + at + 1, moved * sizeof(TSMemoryBlock*));
    --mFreeCount;
}

void TSMemoryPool::FreeSet(int at, TSMemoryBlock* block)
{
    mFreeOffset[at] = uint32_t(block->address - mBase);
    mFreeSize[at] = block->size;
    mFreeRecord[at] = block;
}

void TSMemoryPool::TagName(char* out, const char* tag, const char* name)
{
    const char* text = name ? name : "";
    if (text[0] == '[') {
        if (const char* end = std::strstr(text, "] "))
            text = end + 2;
    }
    // "tag name", a long name cut to the block's name field.
    size_t at = 0;
    for (const char* part : {tag, " ", text})
        for (const char* c = part; *c != '\0' && at + 1 < TSMemoryBlock::kNameSize; ++c)
            out[at++] = *c;
    out[at] = '\0';
}

namespace {

// The entry of the least size of at least e, the lowest such on a tie; -1 when none. Sizes are
// whole granules, so none is 0xFFFFFFFF, the "none" of the search. The least size is found four
// entries a step (unsigned sizes compared as signed ones with their top bits flipped), then its
// first entry, also four a step.
int BestFitEntry(const uint32_t* sizes, int count, uint32_t e)
{
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i wanted = _mm_set1_epi32(int32_t(e ^ 0x80000000u));
    const __m128i ones = _mm_set1_epi32(-1);
    __m128i best = _mm_set1_epi32(0x7FFFFFFF); // 0xFFFFFFFF flipped
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sizes + i)), flip);
        const __m128i fits = _mm_xor_si128(_mm_cmpgt_epi32(wanted, v), ones); // v >= e
        const __m128i smaller = _mm_and_si128(fits, _mm_cmpgt_epi32(best, v));
        best = _mm_or_si128(_mm_and_si128(smaller, v), _mm_andnot_si128(smaller, best));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(best, flip));
    uint32_t m = lanes[0];
    for (int l = 1; l < 4; ++l)
        m = lanes[l] < m ? lanes[l] : m;
    for (int t = i; t < count; ++t)
        if (sizes[t] >= e && sizes[t] < m)
            m = sizes[t];
    if (m == 0xFFFFFFFFu)
        return -1;
    // Its first entry, four a step.
    const __m128i least = _mm_set1_epi32(int32_t(m));
    int t = 0;
    for (; t + 4 <= count; t += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sizes + t));
        if (const int lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, least))))
            return t + __builtin_ctz(unsigned(lanes));
    }
    for (; t < count; ++t)
        if (sizes[t] == m)
            return t;
    return -1;
}

// Lanes of four sizes that hold at least e, as bits 0-3 (sizes compared as in BestFitEntry).
inline unsigned FittingLanes(const uint32_t* sizes, __m128i wanted, __m128i flip)
{
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sizes)), flip);
    return ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(wanted, v)))) & 0xFu;
}

// The first entry of at least e from the low end, four entries a step; -1 when none.
int FirstFitEntry(const uint32_t* sizes, int count, uint32_t e)
{
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i wanted = _mm_set1_epi32(int32_t(e ^ 0x80000000u));
    int i = 0;
    for (; i + 4 <= count; i += 4)
        if (const unsigned lanes = FittingLanes(sizes + i, wanted, flip))
            return i + __builtin_ctz(lanes);
    for (; i < count; ++i)
        if (sizes[i] >= e)
            return i;
    return -1;
}

// The last entry of at least e, searched from the high end four entries a step; -1 when none.
int LastFitEntry(const uint32_t* sizes, int count, uint32_t e)
{
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i wanted = _mm_set1_epi32(int32_t(e ^ 0x80000000u));
    int i = count;
    for (; i >= 4; i -= 4)
        if (const unsigned lanes = FittingLanes(sizes + i - 4, wanted, flip))
            return i - 4 + (31 - __builtin_clz(lanes));
    while (--i >= 0)
        if (sizes[i] >= e)
            return i;
    return -1;
}

} // namespace

void* TSMemoryPool::Allocate(uint32_t size, const TSBlockTag* tag, const char* name, bool bestFit, bool fromLowEnd,
                             void* fixedAddress)
{
    const uint64_t e64 = TSRoundUp(size);
    if (e64 > mSize)
        return nullptr;
    const uint32_t e = uint32_t(e64);
    uint8_t* fixed = static_cast<uint8_t*>(fixedAddress);
    if (fixed && (!Contains(fixed) || (fixed - mBase) % kGranularity != 0))
        return nullptr;

    // The chosen free block's entry: the free block holding the fixed address; the least size of
    // at least e, the lowest such on a tie (best fit); the lowest of at least e (low end); or the
    // highest (top).
    int k = -1;
    if (fixed) {
        const int i = FreeLowerBound(fixed + 1) - 1; // the last free block starting at or below it
        const uint32_t offset = uint32_t(fixed - mBase);
        if (i >= 0 && uint64_t(mFreeOffset[i]) + mFreeSize[i] > offset && mFreeSize[i] >= e &&
            uint64_t(offset - mFreeOffset[i]) + e <= mFreeSize[i]) // the whole range must lie in the block
            k = i;
    } else if (bestFit) {
        k = BestFitEntry(mFreeSize, mFreeCount, e);
    } else if (fromLowEnd) {
        k = FirstFitEntry(mFreeSize, mFreeCount, e);
    } else {
        k = LastFitEntry(mFreeSize, mFreeCount, e);
    }
    if (k < 0)
        return nullptr;
    TSMemoryBlock* chosen = mFreeRecord[k];

    uint8_t* address = fixed ? fixed : fromLowEnd ? chosen->address : chosen->address + chosen->size - e;
    const uint32_t before = uint32_t(address - chosen->address);
    const uint32_t after = chosen->size - before - e;
    // Records needed: the used block (the chosen record serves when nothing lies before it) and
    // a free record for the bytes after it.
    const int needed = (before > 0 ? 1 : 0) + (after > 0 ? 1 : 0);
    if (mSpareCount < needed)
        return nullptr;

    mFreeBytes -= e;
    if (chosen->size == mLargest)
        mLargestStale = true;

    TSMemoryBlock* block = chosen;
    if (before > 0) {
        chosen->size = before;
        block = TakeSpare();
        InsertAfter(chosen, block);
    }
    block->address = address;
    block->size = e;
    block->used = 1;
    block->pending = tag ? tag->pending : 0;
    block->fileLoaded = tag ? tag->fileLoaded : 0;
    block->moveCallback = nullptr;
    block->requestedSize = size;
    block->owner = tag ? tag->owner : nullptr;
    block->userOffset = 0;
    // The name cut to the field, as "%s" would print it: at most 31 characters and the end.
    const char* text = name ? name : "";
    size_t length = 0;
    while (length + 1 < sizeof block->name && text[length] != '\0')
        ++length;
    std::memcpy(block->name, text, length);
    block->name[length] = '\0';
    UsedInsert(block);
    TSMemoryBlock* rest = nullptr;
    if (after > 0) {
        rest = TakeSpare();
        rest->address = address + e;
        rest->size = after;
        InsertAfter(block, rest);
    }
    // The chosen entry keeps what lies before the block, and the rest after it follows.
    if (before > 0) {
        mFreeSize[k] = before;
        if (rest)
            FreeInsert(k + 1, rest);
    } else if (rest) {
        FreeSet(k, rest);
    } else {
        FreeErase(k);
    }
    ++mBlocksInUse;
    mChanged = true;
    return address;
}

void TSMemoryPool::Free(void* address)
{
    TSMemoryBlock* b = FindUsedBlock(address);
    if (!b)
        return;
    UsedErase(b);
    const uint32_t size = b->size;
    b->used = 0;
    b->pending = 0;
    b->fileLoaded = 0;
    b->moveCallback = nullptr;
    b->requestedSize = 0;
    b->owner = nullptr;
    b->userOffset = 0;
    b->name[0] = '\0';
    const bool prevFree = b->prev && !b->prev->used;
    const bool nextFree = b->next && !b->next->used;
    if (TSMemoryBlock* p = b->prev; p && !p->used) {
        p->size += b->size;
        Unlink(b);
        ReturnSpare(b);
        b = p;
    }
    if (TSMemoryBlock* n = b->next; n && !n->used) {
        b->size += n->size;
        Unlink(n);
        ReturnSpare(n);
    }
    // The merged block's entry: the preceding free block's grown, the following one's taken over,
    // or a new one.
    const int i = FreeLowerBound(b->address);
    if (prevFree) {
        mFreeSize[i] = b->size;
        if (nextFree)
            FreeErase(i + 1);
    } else if (nextFree) {
        FreeSet(i, b);
    } else {
        FreeInsert(i, b);
    }
    mFreeBytes += size;
    if (b->size > mLargest) {
        mLargest = b->size;
        mLargestStale = false;
    }
    --mBlocksInUse;
    mChanged = true;
}

void TSMemoryPool::Resize(void* address, uint32_t newSize)
{
    TSMemoryBlock* b = FindUsedBlock(address);
    if (!b)
        return;
    const uint64_t e = TSRoundUp(newSize);
    if (e >= b->size)
        return;
    const uint32_t remainder = b->size - uint32_t(e);
    TSMemoryBlock* n = b->next;
    if (n && !n->used) {
        // The freed tail joins the following free block: no record is needed.
        n->address -= remainder;
        n->size += remainder;
        FreeSet(FreeLowerBound(b->address), n);
    } else {
        TSMemoryBlock* rest = TakeSpare();
        if (!rest)
            return; // no record for the tail: the block keeps its size
        rest->address = b->address + e;
        rest->size = remainder;
        InsertAfter(b, rest);
        FreeInsert(FreeLowerBound(rest->address), rest);
        n = rest;
    }
    b->size = uint32_t(e);
    b->requestedSize = newSize;
    if (n->size > mLargest) {
        mLargest = n->size;
        mLargestStale = false;
    }
    mFreeBytes += remainder;
    mChanged = true;
}

uint32_t TSMemoryPool::GetLargestFreeBlock()
{
    if (mLargestStale) {
        uint32_t largest = 0;
        for (int i = 0; i < mFreeCount; ++i)
            largest = mFreeSize[i] > largest ? mFreeSize[i] : largest;
        mLargest = largest;
        mLargestStale = false;
    }
    return mLargest;
}

uint32_t TSMemoryPool::SlotOf(const uint8_t* address) const
{
    const uint64_t granule = uint64_t(address - mBase) / kGranularity;
    return uint32_t((granule * 0x9E3779B97F4A7C15ull) >> 40) & mUsedMask;
}

TSMemoryBlock* TSMemoryPool::FindUsedBlock(const void* address) const
{
    if (!Contains(address))
        return nullptr;
    const uint8_t* a = static_cast<const uint8_t*>(address);
    for (uint32_t s = SlotOf(a), probes = 0; probes <= mUsedMask; s = (s + 1) & mUsedMask, ++probes) {
        TSMemoryBlock* b = mUsed[s];
        if (b == nullptr)
            return nullptr;
        if (b->address == a)
            return b;
    }
    return nullptr;
}

void TSMemoryPool::UsedInsert(TSMemoryBlock* block)
{
    // Never full: at most the record count of blocks is used, half the table.
    uint32_t s = SlotOf(block->address);
    while (mUsed[s] != nullptr)
        s = (s + 1) & mUsedMask;
    mUsed[s] = block;
}

void TSMemoryPool::UsedErase(TSMemoryBlock* block)
{
    uint32_t s = SlotOf(block->address);
    for (uint32_t probes = 0; mUsed[s] != block; s = (s + 1) & mUsedMask, ++probes)
        if (mUsed[s] == nullptr || probes > mUsedMask)
            return;
    // Backward-shift deletion keeps every probe sequence unbroken.
    uint32_t hole = s;
    for (uint32_t j = (hole + 1) & mUsedMask; mUsed[j] != nullptr; j = (j + 1) & mUsedMask) {
        const uint32_t home = SlotOf(mUsed[j]->address);
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            mUsed[hole] = mUsed[j];
            hole = j;
        }
    }
    mUsed[hole] = nullptr;
}

TSMemoryBlock* TSMemoryPool::FindBlock(const void* address) const
{
    if (!Contains(address))
        return nullptr;
    for (TSMemoryBlock* b = mHead; b; b = b->next)
        if (b->address == address)
            return b;
    return nullptr;
}

TSMemoryBlock* TSMemoryPool::FindAllocatedBlock(const void* address) const
{
    if (!Contains(address))
        return nullptr;
    const uint8_t* a = static_cast<const uint8_t*>(address);
    for (TSMemoryBlock* b = mHead; b; b = b->next)
        if (b->used && b->address + b->userOffset == a)
            return b;
    return nullptr;
}

void TSMemoryPool::SetLoadingMark(void* address, TSMoveCallback moveCallback)
{
    TSMemoryBlock* b = FindUsedBlock(address);
    if (!b)
        return;
    b->pending = 1;
    b->fileLoaded = 1;
    b->moveCallback = moveCallback;
    char name[TSMemoryBlock::kNameSize];
    TagName(name, "[UL]", b->name);
    std::memcpy(b->name, name, sizeof name);
}

void TSMemoryPool::SetLoadedMark(void* address)
{
    TSMemoryBlock* b = FindUsedBlock(address);
    if (!b)
        return;
    b->pending = 0;
    char name[TSMemoryBlock::kNameSize];
    TagName(name, "[UD]", b->name);
    std::memcpy(b->name, name, sizeof name);
}

bool TSMemoryPool::HasPendingForeignLoads() const
{
    for (const TSMemoryBlock* b = mHead; b; b = b->next)
        if (b->used && b->owner == nullptr && b->pending)
            return true;
    return false;
}

void* TSMemoryPool::AllocateForCore(size_t size, const char* name, uint32_t flags)
{
    const uint32_t offset = bAllocFlags::AlignmentOffset(flags);
    // With an offset the block grows by the offset raised to a multiple of 128, so the address
    // handed out (block + pad - offset) stays inside the block and address + offset is aligned.
    const uint64_t pad = offset == 0 ? 0 : TSRoundUp(offset);
    if (uint64_t(size) + pad > 0xFFFFFFFFull)
        return nullptr;
    char tagged[TSMemoryBlock::kNameSize];
    TagName(tagged, "[U]", name);
    uint8_t* block = static_cast<uint8_t*>(Allocate(uint32_t(size + pad), nullptr, tagged,
                                                    bAllocFlags::IsBestFit(flags), (flags & 0x40) != 0));
    if (!block)
        return nullptr;
    if (offset == 0)
        return block;
    TSMemoryBlock* b = FindUsedBlock(block);
    b->userOffset = uint32_t(pad - offset);
    return block + b->userOffset;
}

void TSMemoryPool::FreeForCore(void* address)
{
    if (TSMemoryBlock* b = FindAllocatedBlock(address))
        Free(b->address);
}
