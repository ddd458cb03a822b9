#include "packages/mox/script/DogmaAllocator.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr uint32_t kPoolHeader = 64; // room for the pool record; keeps the data 16-aligned
constexpr uint8_t kFreshFill = 0x0D;
constexpr uint8_t kFreedFill = 0xCD;

// The longest block FillFreed writes (the general pool's largest pooled size).
constexpr uint32_t kLongestInPlaceFill = 256;

// Writes the freed byte over the s bytes of a block (s a multiple of 4, from 4 to 256) with no
// branch on the size within each of three ranges. From 16 to 128 bytes: eight 16-byte stores,
// four from the front and four from the back, each moved inside the block where the block is
// shorter (overlapping stores of the same byte); under 16 bytes, three such 4-byte stores; above
// 128, the first 128 bytes and the last 128 in eight stores each.
[[gnu::always_inline]] inline void FillFreed(uint8_t* block, uint32_t s)
{
    if (s < 16) {
        const uint32_t word = 0x01010101u * kFreedFill;
        const uint32_t last = s - 4;
        std::memcpy(block, &word, 4);
        std::memcpy(block + (last < 4 ? last : 4), &word, 4);
        std::memcpy(block + (last < 8 ? last : 8), &word, 4);
        return;
    }
    const __m128i fill = _mm_set1_epi8(char(kFreedFill));
    if (s > 128) {
        uint8_t* const tail = block + s - 128;
        for (uint32_t o = 0; o < 128; o += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + o), fill);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tail + o), fill);
        }
        return;
    }
    const uint32_t last = s - 16;
    const uint32_t front1 = last < 16 ? last : 16;
    const uint32_t front2 = last < 32 ? last : 32;
    const uint32_t front3 = last < 48 ? last : 48;
    const uint32_t back1 = last > 16 ? last - 16 : 0;
    const uint32_t back2 = last > 32 ? last - 32 : 0;
    const uint32_t back3 = last > 48 ? last - 48 : 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + front1), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + front2), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + front3), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + back3), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + back2), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + back1), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + last), fill);
}

} // namespace

DogmaAllocator* gpMoxGeneralPool = nullptr;
MoxValueGCAllocator* gpMoxGCAllocator = nullptr;

void* DogmaAllocator::operator new(size_t size) noexcept { return MoxHostAlloc(uint32_t(size)); }

void DogmaAllocator::operator delete(void* block, size_t size) { MoxHostFreeSize(block, uint32_t(size)); }

DogmaAllocator::DogmaAllocator(uint32_t firstPoolBytes, uint32_t overflowPoolBytes,
                               uint32_t minimumAllocation, uint32_t maxPooledSize,
                               uint32_t nextLinkOffset, bool storeSize, uint32_t sizeOffset,
                               bool trackLarge, bool alignEights)
    : mnOverflowPoolSize(overflowPoolBytes), mnMaxSizeAllocation(maxPooledSize & ~3u),
      mnNextLinkOffset(nextLinkOffset & ~3u), mnOffsetToStoreSize(sizeOffset & ~3u),
      mnMinimumAllocationSize(minimumAllocation), mbStoreSize(storeSize), mbTrackLarge(trackLarge),
      mbAlignEights(alignEights)
{
    if (mnMinimumAllocationSize < mnNextLinkOffset + 4)
        mnMinimumAllocationSize = mnNextLinkOffset + 4;
    if (mbStoreSize && mnMinimumAllocationSize < mnOffsetToStoreSize + 4)
        mnMinimumAllocationSize = mnOffsetToStoreSize + 4;
    mnMinimumAllocationSize = (mnMinimumAllocationSize + 3) & ~3u;
    MOX_ASSERT(mnMaxSizeAllocation >= mnMinimumAllocationSize,
               "mnMaxSizeAllocation >= mnMinimumAllocationSize");
    const uint32_t classes = mnMaxSizeAllocation / 4 + 1;
    mpStats = static_cast<SizeStats*>(MoxHostAlloc(classes * sizeof(SizeStats)));
    mpFreeHeads = static_cast<uint32_t*>(MoxHostAlloc(classes * sizeof(uint32_t)));
    if (mpStats)
        std::memset(mpStats, 0, classes * sizeof(SizeStats));
    if (mpFreeHeads)
        std::memset(mpFreeHeads, 0, classes * sizeof(uint32_t));
    if (firstPoolBytes)
        AddPool(firstPoolBytes);
}

DogmaAllocator::~DogmaAllocator()
{
    const uint32_t classes = mnMaxSizeAllocation / 4 + 1;
    if (mpFreeHeads)
        MoxHostFreeSize(mpFreeHeads, classes * sizeof(uint32_t));
    if (mpStats)
        MoxHostFreeSize(mpStats, classes * sizeof(SizeStats));
    for (Pool* p = mpPools; p;) {
        Pool* next = p->next;
        MoxHostFree(p);
        p = next;
    }
    if (mpPoolTable)
        MoxHostFreeSize(mpPoolTable, uint32_t(mnPoolTableCapacity * sizeof(Pool*)));
    for (LargeHeader* h = mpLargeBlocks; h;) {
        LargeHeader* next = h->next;
        MoxHostFree(h);
        h = next;
    }
}

const DogmaAllocator::SizeStats* DogmaAllocator::GetSizeStats(uint32_t size) const
{
    if (!mpStats || (size & 3) || size > mnMaxSizeAllocation)
        return nullptr;
    return &mpStats[size / 4];
}

uint32_t DogmaAllocator::ReadWord(const void* block, uint32_t offset) const
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
    return v;
}

void DogmaAllocator::WriteWord(void* block, uint32_t offset, uint32_t value) const
{
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 4);
}

DogmaAllocator::Pool* DogmaAllocator::AddPool(uint32_t bytes)
{
    if (bytes <= kPoolHeader + 16)
        return nullptr;
    const uint32_t capacity = (bytes - kPoolHeader) & ~15u;
    if (uint64_t(mnNextBaseWord) + capacity / 4 + 1 > 0xFFFFFFFFull) {
        MOX_ASSERT(false, "nTotalWords < 0xFFFFFFFF && \"Pool positions exhausted\"");
        return nullptr;
    }
    if (mnPools == mnPoolTableCapacity) {
        const uint32_t cap = mnPoolTableCapacity ? mnPoolTableCapacity * 2 : 8;
        Pool** table = static_cast<Pool**>(MoxHostAlloc(uint32_t(cap * sizeof(Pool*))));
        if (!table)
            return nullptr;
        if (mpPoolTable) {
            std::memcpy(table, mpPoolTable, mnPools * sizeof(Pool*));
            MoxHostFreeSize(mpPoolTable, uint32_t(mnPoolTableCapacity * sizeof(Pool*)));
        }
        mpPoolTable = table;
        mnPoolTableCapacity = cap;
    }
    uint8_t* raw = static_cast<uint8_t*>(MoxHostAlloc(bytes));
    if (!raw)
        return nullptr;
    std::memset(raw, kFreshFill, bytes);
    static_assert(sizeof(Pool) <= kPoolHeader);
    Pool* pool = reinterpret_cast<Pool*>(raw);
    pool->data = raw + kPoolHeader;
    pool->capacity = capacity;
    pool->remaining = capacity;
    pool->baseWord = mnNextBaseWord;
    pool->index = mnPools;
    pool->next = mpPools;
    mnNextBaseWord += capacity / 4;
    mpPools = pool;
    mpNewestData = pool->data;
    mnNewestBaseWord = pool->baseWord;
    mpPoolTable[mnPools++] = pool;
    return pool;
}

bool DogmaAllocator::CanFit(const Pool* pool, uint32_t size) const
{
    const uint32_t pad = (mbAlignEights && (size & 7) == 0) ? (pool->usedEnd() & 4) : 0;
    return pool->remaining >= size && pool->remaining - size >= pad;
}

void* DogmaAllocator::Carve(Pool* pool, uint32_t size)
{
    const uint32_t pad = (mbAlignEights && (size & 7) == 0) ? (pool->usedEnd() & 4) : 0;
    uint8_t* block = pool->data + pool->usedEnd() + pad;
    pool->remaining -= size + pad;
    return block;
}

const DogmaAllocator::Pool* DogmaAllocator::FindPool(const void* block) const
{
    const uint8_t* b = static_cast<const uint8_t*>(block);
    for (const Pool* p = mpPools; p; p = p->next)
        if (b >= p->data && b < p->data + p->usedEnd())
            return p;
    return nullptr;
}

bool DogmaAllocator::IsLarge(const void* block) const
{
    for (const LargeHeader* h = mpLargeBlocks; h; h = h->next)
        if (reinterpret_cast<const uint8_t*>(h) + kLargeHeader == block)
            return true;
    return false;
}

uint32_t DogmaAllocator::EncodeLink(const Pool* pool, const void* block) const
{
    return pool->baseWord + uint32_t((static_cast<const uint8_t*>(block) - pool->data) / 4) + 1;
}

void* DogmaAllocator::DecodeLink(uint32_t link) const
{
    if (link == 0)
        return nullptr;
    const uint32_t word = link - 1;
    uint32_t lo = 0, hi = mnPools; // the last pool whose base word is at most `word`
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (mpPoolTable[mid]->baseWord <= word)
            lo = mid;
        else
            hi = mid;
    }
    const Pool* p = mpPoolTable[lo];
    return p->data + size_t(word - p->baseWord) * 4;
}

// The common allocation, a pop from the free list of its size, runs here without a call, so it
// needs no saved registers; everything else (a large block, an empty list, a link into an older
// pool, a size word that does not match, a missing table) goes to AllocSlow, which does the whole
// allocation from the start. Nothing is changed before that choice is made.
void* DogmaAllocator::Alloc(uint32_t n)
{
    const uint32_t s = AlignSize(n);
    uint32_t* const heads = mpFreeHeads;
    SizeStats* const stats = mpStats;
    if (s > mnMaxSizeAllocation || !heads || !stats)
        return AllocSlow(n);
    const uint32_t cls = s / 4;
    const uint32_t link = heads[cls];
    if (link == 0 || link - 1 < mnNewestBaseWord)
        return AllocSlow(n);
    uint8_t* const block = mpNewestData + size_t(link - 1 - mnNewestBaseWord) * 4;
    if (mbStoreSize && ReadWord(block, mnOffsetToStoreSize) != s)
        return AllocSlow(n);
    // The list's store between the two pairs of counters keeps each counter a single add to
    // memory: with the four together the compiler builds them into one 16-byte store from four
    // registers, which ran slower.
    --mnFreeListEntries;
    mnBytesOnFreeLists -= s;
    heads[cls] = ReadWord(block, mnNextLinkOffset);
    ++mnItemsAllocated;
    mnBytesAllocated += s;
    SizeStats& st = stats[cls];
    const uint32_t live = st.live + 1;
    st.live = live;
    if (live > st.peak)
        st.peak = live;
    ++st.allocations;
    return block;
}

void* DogmaAllocator::AllocSlow(uint32_t n)
{
    const uint32_t s = AlignSize(n);
    if (s > mnMaxSizeAllocation) {
        if (!mbTrackLarge) {
            void* block = MoxHostAlloc(n);
            if (block) {
                ++mnItemsAllocated;
                mnBytesAllocated += s;
            }
            return block;
        }
        if (n > 0xFFFFFFFFu - kLargeHeader)
            return nullptr;
        LargeHeader* h = static_cast<LargeHeader*>(MoxHostAlloc(n + kLargeHeader));
        if (!h)
            return nullptr;
        ++mnItemsAllocated;
        mnBytesAllocated += s;
        h->prev = nullptr;
        h->next = mpLargeBlocks;
        if (mpLargeBlocks)
            mpLargeBlocks->prev = h;
        mpLargeBlocks = h;
        return reinterpret_cast<uint8_t*>(h) + kLargeHeader;
    }

    void* block = nullptr;
    const uint32_t cls = s / 4;
    if (mpFreeHeads && mpFreeHeads[cls]) {
        block = DecodeLink(mpFreeHeads[cls]);
        mpFreeHeads[cls] = ReadWord(block, mnNextLinkOffset);
        if (mbStoreSize)
            MOX_ASSERT(ReadWord(block, mnOffsetToStoreSize) == s,
                       "pReturn[mnOffsetToStoreSize] == (nSize)");
        --mnFreeListEntries;
        mnBytesOnFreeLists -= s;
    } else {
        Pool* pool = mpPools;
        while (pool && !CanFit(pool, s))
            pool = pool->next;
        if (!pool) {
            MOX_ASSERT(mnOverflowPoolSize != 0,
                       "mnOverflowPoolSize != 0 && \"Attempting to allocate a overflow pool of 0 bytes\"");
            uint32_t bytes = mnOverflowPoolSize;
            if (bytes < s + kPoolHeader + 16) // a pool always fits the request that asked for it
                bytes = s + kPoolHeader + 16;
            pool = AddPool(bytes);
            if (!pool)
                return nullptr;
            MOX_ASSERT(CanFit(pool, s), "pPool->CanFitBytes( nSize )");
        }
        block = Carve(pool, s);
    }
    ++mnItemsAllocated;
    mnBytesAllocated += s;
    if (mpStats) {
        SizeStats& st = mpStats[cls];
        ++st.allocations;
        ++st.live;
        if (st.live > st.peak)
            st.peak = st.live;
    }
    return block;
}

// The common free, of a pooled block of the newest pool, runs here without a call (the freed fill
// is written in place); every other case goes to FreeSlow, which does the whole free from the
// start. Nothing is changed before that choice is made.
void DogmaAllocator::Free(void* block, uint32_t n)
{
    const uint32_t s = AlignSize(n);
    const Pool* const pool = mpPools;
    uint32_t* const heads = mpFreeHeads;
    SizeStats* const stats = mpStats;
    uint8_t* const b = static_cast<uint8_t*>(block);
    if (!block || s > mnMaxSizeAllocation || s > kLongestInPlaceFill || !pool || !heads || !stats ||
        b < pool->data)
        return FreeSlow(block, n);
    const size_t offset = size_t(b - pool->data);
    if (offset >= pool->usedEnd() || s > pool->usedEnd() - offset || (offset & 3) != 0)
        return FreeSlow(block, n);
    --mnItemsAllocated;
    mnBytesAllocated -= s;
    const uint32_t cls = s / 4;
    --stats[cls].live;
    FillFreed(b, s);
    WriteWord(b, mnNextLinkOffset, heads[cls]);
    if (mbStoreSize)
        WriteWord(b, mnOffsetToStoreSize, s);
    heads[cls] = pool->baseWord + uint32_t(offset / 4) + 1;
    ++mnFreeListEntries;
    mnBytesOnFreeLists += s;
}

void DogmaAllocator::FreeSlow(void* block, uint32_t n)
{
    if (!block) {
        MOX_ASSERT(false, "pNowFree != NULL && \"Attempting to Deallocate NULL pointer!\"");
        return;
    }
    const uint32_t s = AlignSize(n);
    if (s > mnMaxSizeAllocation) {
        if (!mbTrackLarge) {
            --mnItemsAllocated;
            mnBytesAllocated -= s;
            MoxHostFreeSize(block, n);
            return;
        }
        if (!IsLarge(block)) {
            MOX_ASSERT(false, "bFound && \"Error! Deallocate recieved pointer to object that was not allocated here!\"");
            return;
        }
        --mnItemsAllocated;
        mnBytesAllocated -= s;
        LargeHeader* h = reinterpret_cast<LargeHeader*>(static_cast<uint8_t*>(block) - kLargeHeader);
        if (h->prev)
            h->prev->next = h->next;
        else
            mpLargeBlocks = h->next;
        if (h->next)
            h->next->prev = h->prev;
        MoxHostFreeSize(h, n + kLargeHeader);
        return;
    }
    const Pool* pool = FindPool(block);
    if (!pool || static_cast<uint8_t*>(block) + s > pool->data + pool->usedEnd() ||
        ((static_cast<uint8_t*>(block) - pool->data) & 3) != 0) {
        // A block of another allocator (or a size that runs past what was carved): reported and
        // left untouched, never written or put on a free list.
        MOX_ASSERT(false, "bFound && \"Error! Deallocate recieved pointer to object that was not allocated here!\"");
        return;
    }
    --mnItemsAllocated;
    mnBytesAllocated -= s;
    const uint32_t cls = s / 4;
    if (mpStats)
        --mpStats[cls].live;
    std::memset(block, kFreedFill, s);
    if (!mpFreeHeads)
        return;
    WriteWord(block, mnNextLinkOffset, mpFreeHeads[cls]);
    if (mbStoreSize)
        WriteWord(block, mnOffsetToStoreSize, s);
    mpFreeHeads[cls] = EncodeLink(pool, block);
    ++mnFreeListEntries;
    mnBytesOnFreeLists += s;
}

void* DogmaAllocator::AllocSized(uint32_t n)
{
    MOX_ASSERT(n != 0, "nAllocatedSize != 0");
    if (n > 0xFFFFFFFFu - 64)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(Alloc(n + kSizedPrefix));
    if (!block)
        return nullptr;
    WriteWord(block, 0, n);
    WriteWord(block, 4, 0);
    return block + kSizedPrefix;
}

void DogmaAllocator::FreeSized(void* block, uint32_t n)
{
    if (!block) {
        MOX_ASSERT(false, "pNowFree != NULL && \"Attempting to Deallocate NULL pointer!\"");
        return;
    }
    uint8_t* base = static_cast<uint8_t*>(block) - kSizedPrefix;
    if (!FindPool(base) && !(mbTrackLarge && IsLarge(base)) && mbTrackLarge) {
        // Not a block of this allocator: its size word is not read and nothing is written.
        MOX_ASSERT(false, "bFound && \"Error! Deallocate recieved pointer to object that was not allocated here!\"");
        return;
    }
    const uint32_t stored = ReadWord(base, 0);
    if (stored != n) {
        // The stored size is the one the block was carved with: freeing with it keeps the block
        // on the free list of its real size.
        MOX_ASSERT(false, "*pBuffer == nAllocatedSize && \"Buffer Deallocated with the wrong Size!!!!\"");
        n = stored;
    }
    Free(base, n + kSizedPrefix);
}

void* MoxNonGCAllocSized(uint32_t size)
{
    return gpMoxGeneralPool ? gpMoxGeneralPool->AllocSized(size) : nullptr;
}

void MoxNonGCFreeSized(void* block)
{
    if (!gpMoxGeneralPool || !block)
        return;
    uint32_t stored;
    std::memcpy(&stored, static_cast<uint8_t*>(block) - DogmaAllocator::kSizedPrefix, 4);
    gpMoxGeneralPool->FreeSized(block, stored);
}
