#include "game/core/string/bSharedStringPool.h"
#include "host/SingleThread.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace {

// Holds the pool's lock for a call, unless the process has only one thread: then no other thread
// can be inside the pool, and none can start before the call returns (only this thread could start
// it). Once a second thread has started every call locks; the guard unlocks only what it locked.
class PoolLock {
public:
    explicit PoolLock(std::mutex& mutex) : mMutex(host::ProcessHasOneThread() ? nullptr : &mutex)
    {
        if (mMutex) mMutex->lock();
    }
    ~PoolLock()
    {
        if (mMutex) mMutex->unlock();
    }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    std::mutex* mMutex;
};

// The pool's block comes from the general allocator, unnamed and uncategorised; these two
// functions are the only place that knows it.
std::uint8_t* AllocateBlock(std::size_t bytes)
{
    return static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{8}, std::nothrow));
}

void ReleaseBlock(std::uint8_t* block) { ::operator delete(block, std::align_val_t{8}); }

inline std::uint64_t Load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t Load32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The n bytes (at most 8) at s as one word, the first byte lowest, the rest zero.
inline std::uint64_t TailWord(const char* s, std::size_t n)
{
    if (n == 8) return Load64(s);
    if (n >= 4) return std::uint64_t(Load32(s)) | (std::uint64_t(Load32(s + n - 4)) << ((n - 4) * 8));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
    return v;
}

// The 128-bit product of a and b folded to 64 bits: every input bit reaches the middle bits.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The high half of a text's index cell: the top bits of a hash of the text taken sixteen bytes
// at a time, each pair of words folded through one wide multiplication. The index lives in memory
// only, so its hash is free to differ from bStringHash; this one costs one multiplication per 16
// bytes and spreads texts that differ only in a few characters over the whole table.
inline std::uint32_t CellTag(const char* s, std::size_t length)
{
    constexpr std::uint64_t kLeft = 0xA0761D6478BD642Full, kRight = 0xE7037ED1A0B428DBull;
    std::uint64_t h = 0x8EBC6AF09C88C6E3ull ^ length;
    std::size_t i = 0;
    for (; i + 16 < length; i += 16) h = Fold(Load64(s + i) ^ kLeft ^ h, Load64(s + i + 8) ^ kRight);
    // The last 1 to 16 bytes (none for an empty text); the second word may overlap the first.
    const std::size_t rest = length - i;
    std::uint64_t left, right = 0;
    if (rest > 8) {
        left = Load64(s + i);
        right = Load64(s + length - 8);
    } else {
        left = TailWord(s + i, rest);
    }
    h = Fold(left ^ kLeft ^ h, right ^ kRight ^ length);
    return static_cast<std::uint32_t>(h >> 32) & 0xFFFF0000u;
}
inline std::uint32_t CellTag(const char* s) { return CellTag(s, std::strlen(s)); }

// Whether the n bytes (n >= 1) at a and b are equal: sixteen at a time from 16 bytes on (the last
// sixteen may overlap the ones before), a word at a time below.
inline bool SameBytes(const char* a, const char* b, std::size_t n)
{
    if (n >= 16) {
        const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        // 16 to 32 bytes (most names): the first and the last sixteen, one test for both.
        if (n <= 32)
            return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(load(a), load(b)),
                                                   _mm_cmpeq_epi8(load(a + n - 16), load(b + n - 16)))) == 0xFFFF;
        for (std::size_t i = 0; i + 16 < n; i += 16)
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(load(a + i), load(b + i))) != 0xFFFF) return false;
        return _mm_movemask_epi8(_mm_cmpeq_epi8(load(a + n - 16), load(b + n - 16))) == 0xFFFF;
    }
    if (n < 8) return std::memcmp(a, b, n) == 0;
    return Load64(a) == Load64(b) && Load64(a + n - 8) == Load64(b + n - 8);
}

constexpr int kFirstIndexBits = 6;

} // namespace

bSharedStringPool::~bSharedStringPool() { Shutdown(); }

std::uint16_t bSharedStringPool::Size(int unit) const
{
    std::uint16_t v;
    std::memcpy(&v, mBlock + unit * kUnitBytes, 2);
    return v;
}

std::uint16_t bSharedStringPool::Prev(int unit) const
{
    std::uint16_t v;
    std::memcpy(&v, mBlock + unit * kUnitBytes + 2, 2);
    return v;
}

std::uint16_t bSharedStringPool::Refs(int unit) const
{
    std::uint16_t v;
    std::memcpy(&v, mBlock + unit * kUnitBytes + 4, 2);
    return v;
}

void bSharedStringPool::SetSize(int unit, int value)
{
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(mBlock + unit * kUnitBytes, &v, 2);
}

void bSharedStringPool::SetPrev(int unit, int value)
{
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(mBlock + unit * kUnitBytes + 2, &v, 2);
}

void bSharedStringPool::SetRefs(int unit, int value)
{
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(mBlock + unit * kUnitBytes + 4, &v, 2);
}

char* bSharedStringPool::Text(int unit) const
{
    return reinterpret_cast<char*>(mBlock + unit * kUnitBytes + kHeaderBytes);
}

int bSharedStringPool::Next(int unit) const
{
    const int next = unit + Size(unit);
    return next >= mUnits ? 0 : next;
}

bool bSharedStringPool::Init(int bytes)
{
    PoolLock lock(mMutex);
    if (mBlock || bytes < kUnitBytes) return false;
    int units = bytes / kUnitBytes;
    if (units > kMaxUnits) units = kMaxUnits;
    std::uint8_t* block = AllocateBlock(static_cast<std::size_t>(units) * kUnitBytes);
    if (!block) return false;
    std::unique_ptr<std::uint32_t[]> cells(new (std::nothrow) std::uint32_t[std::size_t(1) << kFirstIndexBits]);
    if (!cells) {
        ReleaseBlock(block);
        return false;
    }
    std::memset(block, 0, static_cast<std::size_t>(units) * kUnitBytes);
    mBlock = block;
    mUnits = units;
    SetSize(0, units);
    SetPrev(0, 0);
    SetRefs(0, 0);
    mRover = 0;
    mBytesInUse = mPeakBytes = mStringsInUse = mPeakStrings = 0;
    std::fill_n(cells.get(), std::size_t(1) << kFirstIndexBits, kEmptyCell);
    mIndex = std::move(cells);
    mIndexBits = kFirstIndexBits;
    mEntryStart.assign(static_cast<std::size_t>(units), 0);
    mEntryStart[0] = 1;
    return true;
}

void bSharedStringPool::Shutdown()
{
    PoolLock lock(mMutex);
    if (mBlock) ReleaseBlock(mBlock);
    mBlock = nullptr;
    mUnits = 0;
    mRover = 0;
    mBytesInUse = mStringsInUse = 0;
    mIndex.reset();
    mIndexBits = 0;
    mEntryStart.clear();
}

const char* bSharedStringPool::AddReference(int unit)
{
    const int refs = Refs(unit);
    if (refs < kMaxReferences) SetRefs(unit, refs + 1);
    return Text(unit);
}

const char* bSharedStringPool::Allocate(const char* s)
{
    if (!s) return nullptr;
    // The text's length and hash need no lock.
    const std::size_t length = std::strlen(s);
    const std::uint32_t tag = CellTag(s, length);
    // With one thread no lock is held, so a look-up that finds its text keeps no guard (no
    // register holds the mutex, no test follows the look-up) and a new entry's placement is a
    // call that ends this one.
    if (!host::ProcessHasOneThread()) return AllocateLocked(s, length, tag);
    return FindOrInsert(s, length, tag);
}

[[gnu::always_inline]] inline const char* bSharedStringPool::FindOrInsert(const char* s, std::size_t length,
                                                                           std::uint32_t tag)
{
    if (!mBlock) return nullptr;
    // A live text is in the pool once: an equal one found is the one.
    const int found = Find(s, length, tag);
    if (found >= 0) return AddReference(found);
    return Insert(s, length, tag);
}

[[gnu::noinline]] const char* bSharedStringPool::AllocateLocked(const char* s, std::size_t length, std::uint32_t tag)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return FindOrInsert(s, length, tag);
}

// Kept out of Allocate, so that a look-up that finds its text (the common call) saves and
// restores only the registers it uses.
[[gnu::noinline]] const char* bSharedStringPool::Insert(const char* s, std::size_t length, std::uint32_t tag)
{
    if (length > static_cast<std::size_t>(mUnits) * kUnitBytes) return nullptr;
    const int needed = static_cast<int>((length + 14) / kUnitBytes);
    if (needed > mUnits) return nullptr;

    int u = mRover;
    do {
        const int size = Size(u);
        if (Refs(u) == 0 && size >= needed) {
            if (!Index(u, tag)) return nullptr; // no index cell could be had
            if (size > needed) {
                const int rest = u + needed;
                SetSize(rest, size - needed);
                SetPrev(rest, needed);
                SetRefs(rest, 0);
                Text(rest)[0] = 0;
                mEntryStart[static_cast<std::size_t>(rest)] = 1;
                const int after = u + size;
                if (after < mUnits) SetPrev(after, size - needed);
                SetSize(u, needed);
            }
            SetRefs(u, 1);
            char* text = Text(u);
            const std::size_t room = static_cast<std::size_t>(needed) * kUnitBytes - kHeaderBytes;
            std::memcpy(text, s, length + 1);
            std::memset(text + length + 1, 0, room - (length + 1));
            mBytesInUse += needed * kUnitBytes;
            if (mBytesInUse > mPeakBytes) mPeakBytes = mBytesInUse;
            if (++mStringsInUse > mPeakStrings) mPeakStrings = mStringsInUse;
            mRover = Next(u);
            return text;
        }
        u = Next(u);
    } while (u != mRover);
    return nullptr;
}

// Find and FindLive are written into their callers: a look-up's walk is a few instructions, and a
// call around it would cost as many again.
[[gnu::always_inline]] inline int bSharedStringPool::Find(const char* s, std::size_t length, std::uint32_t cellTag) const
{
    const std::uint32_t mask = (1u << mIndexBits) - 1;
    for (std::uint32_t i = Home(cellTag);; i = (i + 1) & mask) {
        const std::uint32_t cell = mIndex[i];
        if (cell == kEmptyCell) return -1;
        if ((cell & 0xFFFF0000u) != cellTag) continue;
        // Equal texts are equal bytes, terminator included (whatever order bStrCmp gives
        // unequal ones); the comparison stays inside the entry, which must hold them all.
        const int unit = static_cast<int>(cell & 0xFFFFu);
        if (length + 1 <= static_cast<std::size_t>(Size(unit)) * kUnitBytes - kHeaderBytes &&
            SameBytes(Text(unit), s, length + 1))
            return unit;
    }
}

bool bSharedStringPool::Index(int unit, std::uint32_t cellTag)
{
    const std::size_t cells = std::size_t(1) << mIndexBits;
    if (static_cast<std::size_t>(mStringsInUse + 1) * 2 > cells && mIndexBits < kMaxIndexBits) {
        std::unique_ptr<std::uint32_t[]> larger(new (std::nothrow) std::uint32_t[cells * 2]);
        if (larger) Reindex(std::move(larger), mIndexBits + 1);
    }
    // Without a larger table the present one serves while a cell stays empty.
    if (static_cast<std::size_t>(mStringsInUse) + 1 >= std::size_t(1) << mIndexBits) return false;
    const std::uint32_t mask = (1u << mIndexBits) - 1;
    std::uint32_t i = Home(cellTag);
    while (mIndex[i] != kEmptyCell) i = (i + 1) & mask;
    mIndex[i] = cellTag | static_cast<std::uint32_t>(unit);
    return true;
}

void bSharedStringPool::Unindex(int unit, std::uint32_t cellTag)
{
    const std::uint32_t mask = (1u << mIndexBits) - 1;
    std::uint32_t i = Home(cellTag);
    while (mIndex[i] != (cellTag | static_cast<std::uint32_t>(unit))) {
        if (mIndex[i] == kEmptyCell) return;
        i = (i + 1) & mask;
    }
    // Close the gap: a later cell of the run moves into it unless its home lies after the gap
    // (cyclically, within (gap, cell]), where a lookup would no longer pass the gap to reach it.
    for (std::uint32_t j = i;;) {
        j = (j + 1) & mask;
        const std::uint32_t cell = mIndex[j];
        if (cell == kEmptyCell) break;
        const std::uint32_t home = Home(cell);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            mIndex[i] = cell;
            i = j;
        }
    }
    mIndex[i] = kEmptyCell;
}

void bSharedStringPool::Reindex(std::unique_ptr<std::uint32_t[]> cells, int bits)
{
    const std::size_t oldCount = std::size_t(1) << mIndexBits;
    std::unique_ptr<std::uint32_t[]> old = std::move(mIndex);
    mIndex = std::move(cells);
    mIndexBits = bits;
    std::fill_n(mIndex.get(), std::size_t(1) << bits, kEmptyCell);
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::size_t k = 0; k < oldCount; ++k) {
        const std::uint32_t cell = old[k];
        if (cell == kEmptyCell) continue;
        std::uint32_t i = Home(cell);
        while (mIndex[i] != kEmptyCell) i = (i + 1) & mask;
        mIndex[i] = cell;
    }
}

[[gnu::always_inline]] inline int bSharedStringPool::FindLive(const char* text) const
{
    if (!mBlock || !text) return -1;
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto base = reinterpret_cast<std::uintptr_t>(mBlock);
    if (address < base + kHeaderBytes || address >= base + static_cast<std::uintptr_t>(mUnits) * kUnitBytes)
        return -1;
    const std::uintptr_t offset = address - base - kHeaderBytes;
    if (offset % kUnitBytes != 0) return -1;
    const int unit = static_cast<int>(offset / kUnitBytes);
    if (!mEntryStart[static_cast<std::size_t>(unit)] || Refs(unit) == 0) return -1;
    return unit;
}

[[gnu::always_inline]] inline void bSharedStringPool::DropReference(const char* text)
{
    int u = FindLive(text);
    if (u < 0) return;
    const int refs = Refs(u);
    if (refs >= kMaxReferences) return; // saturated: held for good
    SetRefs(u, refs - 1);
    if (refs > 1) return;
    Release(u);
}

// With one thread no lock is held, so a free that only drops a reference saves no registers and a
// last reference's release is a call that ends this one.
void bSharedStringPool::Free(const char* text)
{
    if (!host::ProcessHasOneThread()) return FreeLocked(text);
    DropReference(text);
}

[[gnu::noinline]] void bSharedStringPool::FreeLocked(const char* text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    DropReference(text);
}

// Kept out of Free, as Insert is kept out of Allocate: most frees only drop a reference.
[[gnu::noinline]] void bSharedStringPool::Release(int u)
{
    Unindex(u, CellTag(Text(u)));
    Text(u)[0] = 0;
    --mStringsInUse;
    mBytesInUse -= Size(u) * kUnitBytes;

    // Merge with the following entry, then into the preceding one, when they are free. The
    // rover never stays on an entry that was absorbed.
    const int next = u + Size(u);
    if (next < mUnits && Refs(next) == 0) {
        SetSize(u, Size(u) + Size(next));
        mEntryStart[static_cast<std::size_t>(next)] = 0;
        if (mRover == next) mRover = u;
    }
    if (Prev(u) != 0) {
        const int before = u - Prev(u);
        if (Refs(before) == 0) {
            SetSize(before, Size(before) + Size(u));
            mEntryStart[static_cast<std::size_t>(u)] = 0;
            if (mRover == u) mRover = before;
            u = before;
        }
    }
    const int after = u + Size(u);
    if (after < mUnits) SetPrev(after, Size(u));
    if (Size(u) > Size(mRover)) mRover = u;
}

bool bSharedStringPool::Validate()
{
    PoolLock lock(mMutex);
    if (!mBlock) return mUnits == 0;
    std::vector<std::uint8_t> starts(static_cast<std::size_t>(mUnits), 0);
    int previous = 0;
    bool previousFree = false;
    int live = 0;
    int bytes = 0;
    int u = 0;
    while (u < mUnits) {
        const int size = Size(u);
        if (size == 0 || u + size > mUnits || Prev(u) != previous) return false;
        const bool isFree = Refs(u) == 0;
        if (isFree && previousFree) return false;
        if (!isFree) {
            const char* text = Text(u);
            if (std::memchr(text, 0, static_cast<std::size_t>(size) * kUnitBytes - kHeaderBytes) == nullptr)
                return false;
            ++live;
            bytes += size * kUnitBytes;
            const std::size_t length = std::strlen(text);
            if (Find(text, length, CellTag(text, length)) != u) return false;
        }
        starts[static_cast<std::size_t>(u)] = 1;
        previous = size;
        previousFree = isFree;
        u += size;
    }
    if (starts != mEntryStart || !starts[static_cast<std::size_t>(mRover)]) return false;
    if (live != mStringsInUse || bytes != mBytesInUse) return false;
    // Every cell names a live entry start; with the lookups above, each live entry is indexed
    // exactly once.
    int indexed = 0;
    for (std::size_t k = 0; k < std::size_t(1) << mIndexBits; ++k) {
        const std::uint32_t cell = mIndex[k];
        if (cell == kEmptyCell) continue;
        const int unit = static_cast<int>(cell & 0xFFFFu);
        if (unit >= mUnits || !starts[static_cast<std::size_t>(unit)] || Refs(unit) == 0) return false;
        ++indexed;
    }
    if (indexed != live) return false;
    return true;
}

int bSharedStringPool::References(const char* text)
{
    PoolLock lock(mMutex);
    const int u = FindLive(text);
    return u < 0 ? 0 : Refs(u);
}

bool bSharedStringPool::Contains(const char* text) { return References(text) > 0; }

int bSharedStringPool::BytesInUse()
{
    PoolLock lock(mMutex);
    return mBytesInUse;
}

int bSharedStringPool::PeakBytesInUse()
{
    PoolLock lock(mMutex);
    return mPeakBytes;
}

int bSharedStringPool::StringsInUse()
{
    PoolLock lock(mMutex);
    return mStringsInUse;
}

int bSharedStringPool::PeakStringsInUse()
{
    PoolLock lock(mMutex);
    return mPeakStrings;
}

bSharedStringPool& bGetSharedStringPool()
{
    static bSharedStringPool pool;
    return pool;
}

void bInitSharedStrings(int bytes) { bGetSharedStringPool().Init(bytes); }

const char* bAllocateSharedString(const char* s) { return bGetSharedStringPool().Allocate(s); }

void bFreeSharedString(const char* text) { bGetSharedStringPool().Free(text); }
