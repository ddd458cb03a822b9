#include "packages/memoryframework/PPMallocHeap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace MemoryFramework {

namespace {

constexpr uint32_t kPrevInUse = 0x1;
constexpr uint32_t kSeparate = 0x2;
constexpr uint32_t kQuickMarks = 0x80000004u;
// Bit 2 without bit 31: the chunk is free outside the quick lists (in a bin, the unsorted list or
// the top), so a free tells from the chunk above alone whether it merges with it.
constexpr uint32_t kFreeMark = 0x4u;
constexpr uint32_t kSizeMask = 0x7FFFFFF8u;
constexpr size_t kMaxChunk = 0x7FFFFFF8u;
constexpr size_t kSmallLimit = 512;
constexpr size_t kFenceSize = 16;
// Link ids: the top bits name an address window, the rest the offset in 8-byte units from the
// window's origin. A window reaches 2 GB above its origin; its first kWindowLead bytes hold no
// chunk, so no chunk id is 0 (the empty quick list). The window after the cores' windows holds
// the bin headers, laid out like the links of free chunks, so a link is followed the same way
// whether it names a chunk or a bin header.
constexpr unsigned kWindowShift = 28;
constexpr uint32_t kBinIds = uint32_t(PPMallocHeap::kWindowCount) << kWindowShift;
constexpr uint32_t BinId(unsigned bin) { return kBinIds | bin; }
constexpr uint32_t kUnsorted = BinId(1); // the unsorted list
constexpr uintptr_t kWindowSpan = uintptr_t(1) << (kWindowShift + 3);
constexpr uintptr_t kWindowLead = 2048;
static_assert(PPMallocHeap::kWindowCount + 1 <= (uint64_t(1) << (32 - kWindowShift)), "window number must fit its bits");
constexpr size_t kSeparateTrailer = 16;

inline uint32_t& PrevSize(char* c) { return *reinterpret_cast<uint32_t*>(c); }
inline uint32_t& Head(char* c) { return *reinterpret_cast<uint32_t*>(c + 4); }
inline uint32_t HeadOf(const char* c) { return *reinterpret_cast<const uint32_t*>(c + 4); }
inline size_t SizeOf(const char* c) { return HeadOf(c) & kSizeMask; }
inline char* NextChunk(char* c) { return c + SizeOf(c); }
inline bool InUse(char* c) { return (Head(NextChunk(c)) & kPrevInUse) != 0; }
inline bool MarkedFree(uint32_t head) { return (head & kQuickMarks) == kFreeMark; }
inline size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
// The list links of a free chunk (walks that hold a chunk read them without decoding its id).
inline uint32_t FdOf(const char* c) { return *reinterpret_cast<const uint32_t*>(c + 8); }
inline uint32_t BkOf(const char* c) { return *reinterpret_cast<const uint32_t*>(c + 12); }
inline uint32_t& FdRef(char* c) { return *reinterpret_cast<uint32_t*>(c + 8); }
inline uint32_t& BkRef(char* c) { return *reinterpret_cast<uint32_t*>(c + 12); }

// Free chunk of the given size: head keeps the below-in-use bit given and is marked free, the
// chunk above learns the size and that this one is free.
inline void SetFree(char* c, size_t size, uint32_t prevInUse)
{
    Head(c) = static_cast<uint32_t>(size) | prevInUse | kFreeMark;
    char* next = c + size;
    PrevSize(next) = static_cast<uint32_t>(size);
    Head(next) &= ~kPrevInUse;
}

// The same where the chunk above already counts the chunk below it free (the rest of a free chunk
// split at its low end, the top's included): only its previous size changes, so its head is not
// read.
inline void SetFreeBelowFree(char* c, size_t size, uint32_t prevInUse)
{
    Head(c) = static_cast<uint32_t>(size) | prevInUse | kFreeMark;
    PrevSize(c + size) = static_cast<uint32_t>(size);
}

// The bin of a chunk size, by the bounds of each kind of bin.
constexpr unsigned BinIndexByBounds(size_t s)
{
    if (s < kSmallLimit)
        return static_cast<unsigned>(s / 8);
    if (s / 64 <= 32)
        return static_cast<unsigned>(56 + s / 64);
    if (s / 512 <= 20)
        return static_cast<unsigned>(91 + s / 512);
    if (s / 4096 <= 10)
        return static_cast<unsigned>(110 + s / 4096);
    if (s / 32768 <= 4)
        return static_cast<unsigned>(119 + s / 32768);
    if (s / 262144 <= 2)
        return static_cast<unsigned>(124 + s / 262144);
    return 126;
}

// The large bins of sizes below kBinTableLimit by 64-byte step: every bound is a multiple of 64,
// so a step lies in one bin. A large size finds its bin in one read instead of a row of tests,
// which follow the sizes freed and asked for.
constexpr size_t kBinTableLimit = 163840;
struct LargeBinTable {
    uint8_t bin[kBinTableLimit / 64];
    constexpr LargeBinTable() : bin()
    {
        for (size_t i = 0; i < kBinTableLimit / 64; ++i)
            bin[i] = static_cast<uint8_t>(BinIndexByBounds(i * 64));
    }
};
constexpr LargeBinTable kLargeBins;
constexpr bool LargeBinTableMatchesBounds()
{
    for (size_t s = kSmallLimit; s < kBinTableLimit; s += 8)
        if (kLargeBins.bin[s / 64] != BinIndexByBounds(s))
            return false;
    return true;
}
static_assert(LargeBinTableMatchesBounds(), "every chunk size of a 64-byte step must lie in one bin");

inline unsigned BinIndex(size_t s)
{
    if (s < kSmallLimit)
        return static_cast<unsigned>(s / 8);
    if (__builtin_expect(s < kBinTableLimit, 1))
        return kLargeBins.bin[s / 64];
    return BinIndexByBounds(s);
}

// ifSet when the condition holds, else ifClear, through a conditional move (for conditions that
// follow the sizes asked for or freed, which no branch predicts).
template <typename T>
inline T Select(bool condition, T ifSet, T ifClear)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "a conditional move of a word");
    __asm__("test %b[c], %b[c]\n\tcmovne %[s], %[r]" : [r] "+r"(ifClear) : [c] "r"(condition), [s] "rm"(ifSet) : "cc");
    return ifClear;
}

size_t SystemPageSize()
{
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

} // namespace

// Header at the start of every core (native layout).
struct PPMallocHeap::Core {
    char* firstChunk;
    size_t committed;         // bytes usable now, from the core start
    size_t reserved;
    uint8_t oneCall;          // whole region obtained in one system call
    uint8_t mayRelease;
    uint8_t owned;
    uint8_t mayDecommit;
    ReleaseFunction release;
    void* releaseContext;
    Core* next;
    Core* prev;

    char* Start() { return reinterpret_cast<char*>(this); }
    char* Fence() { return Start() + committed - kFenceSize; }
};

namespace {
constexpr size_t kCoreHeader = (sizeof(void*) * 8 + 15) & ~size_t(15);
}

PPMallocHeap::PPMallocHeap() = default;

PPMallocHeap::~PPMallocHeap()
{
    if (mInitialised)
        Destroy(); // the lock member ends itself
}

size_t PPMallocHeap::ChunkSizeFor(size_t n)
{
    if (n > kMaxChunk - 11)
        return 0;
    size_t nb = (n + 11) & ~size_t(7);
    return nb < kMinChunk ? kMinChunk : nb;
}

// ---- links ----

// mWindows[w] holds the window's origin less w × 2 GB, so that an id times 8 added to it gives
// the address: the window number in the id's top bits makes up the difference.
inline uint32_t PPMallocHeap::Id(const char* chunk) const
{
    // Every chunk lies in a window that was placed for its core, usually the first one.
    const uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
    const uintptr_t e = a - mWindows[0];
    if (__builtin_expect(e - kWindowLead < kWindowSpan - kWindowLead, 1))
        return static_cast<uint32_t>(e >> 3);
    return IdInLaterWindow(a);
}

uint32_t PPMallocHeap::IdInLaterWindow(uintptr_t a) const
{
    uintptr_t e = a - mWindows[0];
    unsigned w = 0;
    while (e - w * kWindowSpan - kWindowLead >= kWindowSpan - kWindowLead && ++w < mWindowCount)
        e = a - mWindows[w];
    return static_cast<uint32_t>(e >> 3);
}

// A bin header seen as a chunk: its links sit where a chunk keeps them, so Ptr(BinId(bin)) is
// this address too.
inline char* PPMallocHeap::BinChunk(unsigned bin)
{
    return reinterpret_cast<char*>(&mBinLinks[bin][0]) - 8;
}
inline char* PPMallocHeap::Ptr(uint32_t id) const
{
    return reinterpret_cast<char*>(mWindows[id >> kWindowShift] + (uintptr_t(id) << 3));
}
// The id of a chunk (never a bin header): chunks of a heap with one core all lie in the first
// window, whose origin does not depend on the id, so a walk over chunks does not wait for the
// window table's entry before each chunk it reads.
inline char* PPMallocHeap::ChunkPtr(uint32_t id) const
{
    if (__builtin_expect((id >> kWindowShift) == 0, 1))
        return reinterpret_cast<char*>(mWindows[0] + (uintptr_t(id) << 3));
    return Ptr(id);
}
inline uint32_t PPMallocHeap::Fd(uint32_t id) const { return FdOf(Ptr(id)); }
inline uint32_t PPMallocHeap::Bk(uint32_t id) const { return BkOf(Ptr(id)); }
inline void PPMallocHeap::SetFd(uint32_t id, uint32_t v) { *reinterpret_cast<uint32_t*>(Ptr(id) + 8) = v; }
inline void PPMallocHeap::SetBk(uint32_t id, uint32_t v) { *reinterpret_cast<uint32_t*>(Ptr(id) + 12) = v; }

bool PPMallocHeap::InWindow(const void* address, size_t size, unsigned window) const
{
    uintptr_t d = reinterpret_cast<uintptr_t>(address) - mWindows[window] - window * kWindowSpan;
    return d >= kWindowLead && d < kWindowSpan && size <= kWindowSpan - d;
}

bool PPMallocHeap::PlaceInWindow(const void* address, size_t size)
{
    if (size > kWindowSpan - kWindowLead)
        return false;
    for (unsigned w = 0; w < mWindowCount; ++w)
        if (InWindow(address, size, w))
            return true;
    if (mWindowCount == kWindowCount)
        return false;
    // A new window centred on the range, so that later cores just above or below it share it.
    // A range low in the address space gets a window starting at address 0.
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    uintptr_t below = std::max<uintptr_t>(kWindowLead, ((kWindowSpan - size) / 2) & ~uintptr_t(7));
    uintptr_t origin = a > below ? a - below : 0;
    mWindows[mWindowCount] = origin - mWindowCount * kWindowSpan;
    if (!InWindow(address, size, mWindowCount))
        return false; // only a range within the first bytes of the address space
    ++mWindowCount;
    return true;
}

// ---- set-up ----

void PPMallocHeap::Initialise()
{
    mQuickLimit = kDefaultQuickListLimit;
    mQuickLists = 0;
    std::memset(mQuick, 0, sizeof(mQuick));
    std::fill(std::begin(mWindows), std::end(mWindows), uintptr_t(0));
    mWindowCount = 0;
    // The bin headers' window: bin i's links sit where a chunk at id BinId(i) keeps its links.
    mWindows[kWindowCount] =
        reinterpret_cast<uintptr_t>(&mBinLinks[0][0]) - 8 - uintptr_t(kWindowCount) * kWindowSpan;
    for (uint32_t i = 0; i < kBinCount; ++i)
        mBinLinks[i][0] = mBinLinks[i][1] = BinId(i);
    std::memset(mBinMap, 0, sizeof(mBinMap));
    ResetEndMaps();
    mTop = nullptr;
    mLastRemainder = nullptr;
    mBoundary = 0;
    mCores = nullptr;
    mSeparateThreshold = 128u << 10;
    mSeparateLimit = 65536;
    mTopKeepSize = 64u << 10;
    mTrimThreshold = 256u << 10;
    mPageSize = SystemPageSize();
    mInitialised = true;
}

bool PPMallocHeap::Construct(void* coreAddress, size_t coreSize, bool mayRelease, bool mayDecommit,
                             ReleaseFunction release, void* releaseContext)
{
    mCoreReserveSize = 16u << 20;
    mCommitIncrement = 4u << 20;
    mMayGrow = true;
    mTopDown = false;
    mTwoEndedSwitchedOff = false;
    mSeparateCount = 0;
    mSeparateBytes = 0;
    mSeparateList = nullptr;
    Initialise();
    OptionalLock::Guard lock(mLock);
    if (!coreAddress && coreSize == 0)
        return true;
    return AddCoreInternal(coreAddress, coreSize, mayRelease, mayDecommit, release, releaseContext);
}

void PPMallocHeap::SetOption(int option, size_t value)
{
    if (option == kOptionLock) {
        mLock.Set(value != 0);
        return;
    }
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        Initialise();
    switch (option) {
    case kOptionTwoEnded:
        if (value && !mTwoEndedSwitchedOff)
            mBoundary = mTop ? reinterpret_cast<uintptr_t>(mTop + SizeOf(mTop)) : 1;
        else if (!value)
            mBoundary = 0;
        ResetEndMaps();
        break;
    case kOptionMayGrow: mMayGrow = value != 0; break;
    case kOptionCoreReserveSize:
        mCoreReserveSize = value ? std::max(AlignUp(value, mPageSize), mPageSize) : (16u << 20);
        break;
    case kOptionCommitIncrement:
        mCommitIncrement = value ? std::min(AlignUp(value, mPageSize), mCoreReserveSize) : (4u << 20);
        break;
    case kOptionQuickListLimit: {
        Consolidate();
        size_t v = std::min<size_t>(value, 80);
        mQuickLimit = v ? ChunkSizeFor(v) : 0;
        break;
    }
    case kOptionTrimThreshold: mTrimThreshold = value; break;
    case kOptionTopKeepSize: mTopKeepSize = value; break;
    case kOptionSeparateThreshold: mSeparateThreshold = value; break;
    case kOptionSeparateLimit: mSeparateLimit = value; break;
    case kOptionTopDown: mTopDown = value != 0; break;
    default: break;
    }
}

bool PPMallocHeap::AddCore(void* address, size_t size, bool mayRelease, bool mayDecommit,
                           ReleaseFunction release, void* releaseContext)
{
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        Initialise();
    return AddCoreInternal(address, size, mayRelease, mayDecommit, release, releaseContext);
}

void PPMallocHeap::WriteFence(Core* core)
{
    char* f = core->Fence();
    Head(f) = 8;                 // below-in-use bit set by the caller when the chunk below is in use
    Head(f + 8) = 8 | kPrevInUse;
    PrevSize(f + 8) = 8;
}

bool PPMallocHeap::AddCoreInternal(void* address, size_t size, bool mayRelease, bool mayDecommit,
                                   ReleaseFunction release, void* releaseContext)
{
    if (!address)
        return size ? NewSystemCore(size) : false;
    if (size < 64)
        return false;
    char* start = static_cast<char*>(address);
    char* aligned = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(start), 16));
    size_t lost = static_cast<size_t>(aligned - start);
    if (lost >= size)
        return false;
    size = (size - lost) & ~(mPageSize - 1) & ~size_t(15);
    // A chunk size must fit in 31 bits and a core must fit in one link window, so a core larger
    // than that is used only up to it.
    size = std::min({size, kMaxChunk & ~size_t(15), (kWindowSpan - kWindowLead) & ~(mPageSize - 1)});
    if (size < kCoreHeader + kFenceSize + kMinChunk)
        return false;
    if (!PlaceInWindow(aligned, size))
        return false;
    if (mCores) {
        // A second core ends two-ended operation for good.
        mBoundary = 0;
        mTwoEndedSwitchedOff = true;
    }
    Core* core = reinterpret_cast<Core*>(aligned);
    core->firstChunk = aligned + kCoreHeader;
    core->committed = size;
    core->reserved = size;
    core->oneCall = 0;
    core->mayRelease = mayRelease;
    core->owned = mayRelease;
    core->mayDecommit = mayDecommit;
    core->release = release;
    core->releaseContext = releaseContext;
    core->prev = nullptr;
    core->next = mCores;
    if (mCores)
        mCores->prev = core;
    mCores = core;

    char* old = mTop;
    char* chunk = core->firstChunk;
    size_t chunkSize = size - kCoreHeader - kFenceSize;
    WriteFence(core);
    SetFree(chunk, chunkSize, kPrevInUse);
    mTop = nullptr;
    SetTop(chunk);
    if (old && SizeOf(old) >= kMinChunk)
        PutUnsorted(old);
    ResetEndMaps();
    return true;
}

bool PPMallocHeap::NewSystemCore(size_t n)
{
    if (n > kMaxChunk)
        return false;
    size_t size = std::max(AlignUp(n + kCoreHeader + kFenceSize, mPageSize), mCoreReserveSize);
    size_t reserve = AlignUp(size, 64u << 10);
    int extra = MAP_NORESERVE;
    void* hint = nullptr;
    char* region = nullptr;
    bool oneCall = false;
    size_t committed = 0;
    void* r = mmap(hint, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | extra, -1, 0);
    if (r != MAP_FAILED) {
        committed = std::min(AlignUp(std::max(n + kCoreHeader + kFenceSize, mCommitIncrement), mPageSize), reserve);
        if (mprotect(r, committed, PROT_READ | PROT_WRITE) != 0) {
            munmap(r, reserve);
            r = MAP_FAILED;
        }
    }
    if (r == MAP_FAILED) {
        reserve = size;
        r = mmap(hint, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (r == MAP_FAILED)
            return false;
        committed = reserve;
        oneCall = true;
    }
    region = static_cast<char*>(r);
    if (!PlaceInWindow(region, reserve)) {
        munmap(region, reserve);
        return false;
    }
    bool first = mCores == nullptr;
    if (!AddCoreInternal(region, committed, true, !first, nullptr, nullptr)) {
        munmap(region, reserve);
        return false;
    }
    Core* core = mCores;
    core->reserved = reserve;
    core->oneCall = oneCall;
    core->owned = 1;
    return true;
}

// ---- helpers ----

inline void PPMallocHeap::SetTop(char* chunk)
{
    mTop = chunk;
    if (mBoundary)
        mBoundary = reinterpret_cast<uintptr_t>(chunk + SizeOf(chunk));
}

size_t PPMallocHeap::GetTopSize() const { return mTop ? SizeOf(mTop) : 0; }

// The allocation steps come in a one-ended and a two-ended form: in a one-ended heap every chunk
// is acceptable to every request; the two-ended form runs only while the boundary is on.
template <bool kTwoEnded>
inline bool PPMallocHeap::Accepts(const char* chunk, size_t size, bool high) const
{
    if constexpr (kTwoEnded) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
        return high ? a + size >= mBoundary : a < mBoundary;
    }
    return true;
}

inline void PPMallocHeap::Unlink(char* chunk)
{
    const uint32_t f = FdOf(chunk), b = BkOf(chunk);
    BkRef(Ptr(f)) = b;
    FdRef(Ptr(b)) = f;
}

inline void PPMallocHeap::PutUnsorted(char* chunk)
{
    PutUnsorted(chunk, Id(chunk));
}

inline void PPMallocHeap::PutUnsorted(char* chunk, uint32_t id)
{
    // At the back of the unsorted list.
    uint32_t& last = mBinLinks[1][1];
    FdRef(chunk) = kUnsorted;
    BkRef(chunk) = last;
    FdRef(Ptr(last)) = id;
    last = id;
}

// In a two-ended heap: the bin may now hold a chunk that a request of the chunk's end accepts. A
// free chunk lies wholly below the top chunk, so it starts below the boundary and ends before it
// (a low request's chunk), or wholly above (a high request's chunk).
inline void PPMallocHeap::MarkEnds(const char* chunk, uint32_t bit, unsigned bin)
{
    mEndMap[reinterpret_cast<uintptr_t>(chunk) >= mBoundary][bin / 32] |= bit;
}

// Every bin may hold chunks of either end: when two-ended operation starts or the boundary moves
// past free chunks.
void PPMallocHeap::ResetEndMaps()
{
    std::memset(mEndMap, 0xFF, sizeof(mEndMap));
}

template <bool kTwoEnded>
inline void PPMallocHeap::FileIntoBin(char* chunk, uint32_t id, size_t size)
{
    if (size < kSmallLimit) {
        // At the back of its exact-size bin.
        const unsigned bin = static_cast<unsigned>(size / 8);
        uint32_t& last = mBinLinks[bin][1];
        FdRef(chunk) = BinId(bin);
        BkRef(chunk) = last;
        FdRef(Ptr(last)) = id;
        last = id;
        const uint32_t bit = 1u << (bin % 32);
        mBinMap[bin / 32] |= bit;
        if constexpr (kTwoEnded)
            MarkEnds(chunk, bit, bin);
        return;
    }
    FileIntoLargeBin<kTwoEnded>(chunk, id, size);
}

template <bool kTwoEnded>
void PPMallocHeap::FileIntoLargeBin(char* chunk, uint32_t id, size_t size)
{
    const unsigned bin = BinIndex(size);
    const uint32_t header = BinId(bin);
    uint32_t after; // the new chunk goes directly behind this one
    char* a;
    const uint32_t front = mBinLinks[bin][0];
    if (front == header || size <= SizeOf(ChunkPtr(front))) {
        after = header;
        a = BinChunk(bin);
    } else {
        // The front chunk is smaller, so the walk stops at a chunk, never at the header.
        after = mBinLinks[bin][1];
        for (a = ChunkPtr(after); SizeOf(a) > size; a = ChunkPtr(after))
            after = BkOf(a);
    }
    const uint32_t before = FdOf(a);
    FdRef(chunk) = before;
    BkRef(chunk) = after;
    FdRef(a) = id;
    BkRef(Ptr(before)) = id;
    const uint32_t bit = 1u << (bin % 32);
    mBinMap[bin / 32] |= bit;
    if constexpr (kTwoEnded)
        MarkEnds(chunk, bit, bin);
}

PPMallocHeap::Core* PPMallocHeap::CoreOf(const char* chunk) const
{
    for (Core* c = mCores; c; c = c->next)
        if (chunk >= c->Start() && chunk < c->Start() + c->committed)
            return c;
    return nullptr;
}

char* PPMallocHeap::SplitTop(size_t nb, bool high)
{
    char* t = mTop;
    size_t s = SizeOf(t);
    uint32_t below = Head(t) & kPrevInUse;
    if (!high || !mBoundary) {
        char* rest = t + nb;
        Head(t) = static_cast<uint32_t>(nb) | below;
        SetFreeBelowFree(rest, s - nb, kPrevInUse);
        SetTop(rest);
        return t;
    }
    char* c = t + s - nb;
    SetFreeBelowFree(t, s - nb, below);
    Head(c) = static_cast<uint32_t>(nb);
    Head(c + nb) |= kPrevInUse;
    SetTop(t);
    return c;
}

// The first chunk of the bin that fits nb bytes at the asked end: unlinked, split when the rest
// makes a chunk (the rest goes to the unsorted list, and becomes the last remainder when asked).
// Returns the block, or null when no chunk of the bin fits. Built into the search's two calls, so
// the step to the next bin saves and restores no registers.
template <bool kTwoEnded>
[[gnu::always_inline]] inline char* PPMallocHeap::TakeFromBin(unsigned bin, size_t nb, bool high,
                                                              bool keepRemainder)
{
    const uint32_t header = BinId(bin);
    for (uint32_t id = mBinLinks[bin][0]; id != header;) {
        char* c = ChunkPtr(id);
        size_t size = SizeOf(c);
        if (size < nb || !Accepts<kTwoEnded>(c, size, high)) {
            id = FdOf(c);
            continue;
        }
        Unlink(c);
        if (size - nb < kMinChunk) {
            Head(c) &= ~kFreeMark;
            Head(c + size) |= kPrevInUse;
            return c + 8;
        }
        Head(c) = static_cast<uint32_t>(nb) | (Head(c) & kPrevInUse);
        SetFreeBelowFree(c + nb, size - nb, kPrevInUse);
        PutUnsorted(c + nb);
        if (keepRemainder)
            mLastRemainder = c + nb;
        return c + 8;
    }
    return nullptr;
}

// ---- allocation ----

inline void* PPMallocHeap::MallocUnlocked(size_t size, uint32_t flags)
{
    if (__builtin_expect(!mInitialised, 0))
        Initialise();
    const size_t nb = ChunkSizeFor(size);
    if (__builtin_expect(!nb, 0))
        return nullptr;
    return MallocInternal(nb, (flags & kFlagHigh) != 0);
}

// The locked call stays out of line, so that a call that needs no lock saves no registers for it.
[[gnu::noinline]] void* PPMallocHeap::MallocLocked(size_t size, uint32_t flags)
{
    OptionalLock::Guard lock(mLock);
    return MallocUnlocked(size, flags);
}

void* PPMallocHeap::Malloc(size_t size, uint32_t flags)
{
    if (__builtin_expect(mLock.WouldLock(), 0))
        return MallocLocked(size, flags);
    return MallocUnlocked(size, flags);
}

// Steps 1 and 2: a quick list (low requests only) or the front of the exact small bin. Null when
// neither serves the request; they change nothing then.
template <bool kTwoEnded>
[[gnu::always_inline]] inline char* PPMallocHeap::TakeQuickOrExact(size_t nb, bool high)
{
    // Both steps take the front of a list of chunks of exactly nb bytes, so one sequence serves
    // both, the list and the header bits to change chosen by value: whether a request is of a
    // quick list's size follows the sizes asked for, which no branch predicts.
    if (nb >= kSmallLimit)
        return nullptr; // larger than any quick list's chunks, and no exact bin
    const size_t bin = nb / 8;
    // Quick list 0 is always empty: it stands in for a request the quick lists do not serve
    // (the limit keeps a served size within the table). The mask is hidden from the compiler
    // so that the choice stays a selection instead of a branch on it; the choices below are
    // conditional moves.
    uint64_t quickSize = uint64_t(0) - uint64_t((nb <= mQuickLimit) & !high);
    __asm__("" : "+r"(quickSize));
    const size_t quick = bin & quickSize;
    const uint32_t quickFront = mQuick[quick];
    const bool fromQuick = quickFront != 0;
    uint32_t* const list = Select(fromQuick, &mQuick[quick], &mBinLinks[bin][0]);
    const uint32_t front = Select(fromQuick, quickFront, mBinLinks[bin][0]);
    // A chunk's id never equals a bin header's, so an empty quick list is never taken.
    if (front == BinId(static_cast<unsigned>(bin)))
        return nullptr;
    char* c = ChunkPtr(front);
    // A quick chunk serves a low request wherever it lies.
    if (!(fromQuick | Accepts<kTwoEnded>(c, nb, high)))
        return nullptr;
    const uint32_t next = FdOf(c);
    *list = next;
    // A quick chunk loses its quick marks (the chunk above already counts it in use); a
    // binned chunk loses its free mark (bit 2 of the same marks), becomes in use in the chunk
    // above (for a quick chunk the second write sets no bit in its own head), and the bin's new
    // front points back at the header (a quick list has no back links: the unused word takes
    // the write).
    Head(c) &= ~kQuickMarks;
    *Select(fromQuick, &Head(c), &Head(c + nb)) |= Select(fromQuick, 0u, kPrevInUse);
    *Select(fromQuick, &mUnusedLink, &BkRef(Ptr(next))) = BinId(static_cast<unsigned>(bin));
    return c + 8;
}

inline void* PPMallocHeap::MallocInternal(size_t nb, bool high)
{
    if (__builtin_expect(mBoundary != 0, 0))
        return MallocTwoEnded(nb, high);
    if (char* block = TakeQuickOrExact<false>(nb, high))
        return block;
    return MallocSearch<false>(nb, high, false);
}

[[gnu::noinline]] void* PPMallocHeap::MallocTwoEnded(size_t nb, bool high)
{
    if (char* block = TakeQuickOrExact<true>(nb, high))
        return block;
    return MallocSearch<true>(nb, high, false);
}

// Steps 3 to 7, after steps 1 and 2 found nothing.
template <bool kTwoEnded>
void* PPMallocHeap::MallocSearch(size_t nb, bool high, bool retried)
{
    const bool small = nb < kSmallLimit;
    if (!small && mQuickLists)
        Consolidate();
    for (;;) {
        // 3. Empty the unsorted list, oldest first. The list's header learns its new front only
        // when the walk stops: nothing reads the list while its chunks are filed.
        uint32_t vid = mBinLinks[1][0];
        while (vid != kUnsorted) {
            char* v = ChunkPtr(vid);
            const size_t size = SizeOf(v);
            if (small && v == mLastRemainder && mBinLinks[1][1] == vid && size > nb + kMinChunk &&
                Accepts<kTwoEnded>(v, size, high)) {
                // The last remainder, alone in the list: split, the rest stays there alone.
                char* rest = v + nb;
                const uint32_t restId = Id(rest);
                Head(v) = static_cast<uint32_t>(nb) | (Head(v) & kPrevInUse);
                SetFreeBelowFree(rest, size - nb, kPrevInUse);
                FdRef(rest) = kUnsorted;
                BkRef(rest) = kUnsorted;
                mBinLinks[1][0] = mBinLinks[1][1] = restId;
                mLastRemainder = rest;
                return v + 8;
            }
            const uint32_t next = FdOf(v);
            if (size == nb && Accepts<kTwoEnded>(v, size, high)) {
                mBinLinks[1][0] = next;
                BkRef(Ptr(next)) = kUnsorted;
                Head(v) &= ~kFreeMark;
                Head(v + size) |= kPrevInUse;
                return v + 8;
            }
            FileIntoBin<kTwoEnded>(v, vid, size);
            vid = next;
        }
        mBinLinks[1][0] = mBinLinks[1][1] = kUnsorted;
        // 4. Best fit in the bin of a large request.
        if (!small) {
            if (char* block = TakeFromBin<kTwoEnded>(BinIndex(nb), nb, high, false))
                return block;
        }
        // 5. The next non-empty bin above, found through the bin map; in a two-ended heap only
        // the bins that may hold a chunk of the request's end (the walk over a bin of larger
        // chunks fails only when it holds none, and then the bin's bit of that end is cleared).
        for (unsigned bin = BinIndex(nb) + 1; bin < kBinCount; ++bin) {
            uint32_t& word = mBinMap[bin / 32];
            uint32_t bits = word & (~0u << (bin % 32));
            if constexpr (kTwoEnded)
                bits &= mEndMap[high][bin / 32];
            if (!bits) {
                bin = (bin / 32) * 32 + 31;
                continue;
            }
            bin = (bin / 32) * 32 + static_cast<unsigned>(__builtin_ctz(bits));
            if (mBinLinks[bin][0] == BinId(bin)) {
                word &= ~(1u << (bin % 32));
                continue;
            }
            if (char* block = TakeFromBin<kTwoEnded>(bin, nb, high, small))
                return block;
            if constexpr (kTwoEnded)
                mEndMap[high][bin / 32] &= ~(1u << (bin % 32));
        }
        // 6. The top chunk.
        if (!mTop || SizeOf(mTop) < nb + kMinChunk) {
            if (mQuickLists) {
                Consolidate();
                continue;
            }
            break;
        }
        return SplitTop(nb, high) + 8;
    }
    // 7. Out of room.
    if (mMayGrow && nb >= mSeparateThreshold && mSeparateCount < mSeparateLimit) {
        if (void* p = SeparateAlloc(nb))
            return p;
    }
    if (mBoundary && !retried) {
        // Once more from step 1, as a request of the other end.
        high = !high;
        if (char* block = TakeQuickOrExact<true>(nb, high))
            return block;
        return MallocSearch<true>(nb, high, true);
    }
    if (mMayGrow) {
        if (char* c = Extend(nb))
            return c + 8;
    }
    return nullptr;
}

void* PPMallocHeap::SeparateAlloc(size_t n)
{
    if (n > kMaxChunk - 64)
        return nullptr;
    size_t total = AlignUp(n + 31, mPageSize);
    if (total - kSeparateTrailer > kMaxChunk)
        return nullptr;
    void* r = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (r == MAP_FAILED)
        return nullptr;
    char* region = static_cast<char*>(r);
    char* c = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(region), 8));
    size_t gap = static_cast<size_t>(c - region);
    size_t size = (total - gap - kSeparateTrailer) & ~size_t(7);
    PrevSize(c) = static_cast<uint32_t>(gap);
    Head(c) = static_cast<uint32_t>(size) | kSeparate | kPrevInUse;
    // Trailer: links of the separate-block list (chunk addresses).
    char** trailer = reinterpret_cast<char**>(c + size);
    trailer[0] = mSeparateList; // next (older)
    trailer[1] = nullptr;       // previous (newer)
    if (mSeparateList) {
        char** t = reinterpret_cast<char**>(mSeparateList + SizeOf(mSeparateList));
        t[1] = c;
    }
    mSeparateList = c;
    ++mSeparateCount;
    mSeparateBytes += total;
    return c + 8;
}

void PPMallocHeap::SeparateFree(char* c)
{
    size_t size = SizeOf(c);
    char** trailer = reinterpret_cast<char**>(c + size);
    char* next = trailer[0];
    char* prev = trailer[1];
    if (prev)
        reinterpret_cast<char**>(prev + SizeOf(prev))[0] = next;
    else
        mSeparateList = next;
    if (next)
        reinterpret_cast<char**>(next + SizeOf(next))[1] = prev;
    char* region = c - PrevSize(c);
    size_t total = static_cast<size_t>(c + size + kSeparateTrailer - region);
    total = AlignUp(total, mPageSize);
    --mSeparateCount;
    mSeparateBytes -= total;
    munmap(region, total);
}

char* PPMallocHeap::Extend(size_t nb)
{
    for (Core* core = mCores; core; core = core->next) {
        if (core->reserved - core->committed < nb)
            continue;
        size_t grow = std::min(AlignUp(std::max(nb, mCommitIncrement), mPageSize), core->reserved - core->committed);
        if (mprotect(core->Start() + core->committed, grow, PROT_READ | PROT_WRITE) != 0) {
            core->reserved = core->committed; // the core is full
            continue;
        }
        char* oldFence = core->Fence();
        bool belowFree = !(Head(oldFence) & kPrevInUse);
        core->committed += grow;
        WriteFence(core);
        char* chunk = oldFence;
        size_t size = grow;
        bool wasTop = false;
        if (belowFree) {
            char* below = oldFence - PrevSize(oldFence);
            if (below == mTop)
                wasTop = true;
            else
                Unlink(below);
            chunk = below;
            size += SizeOf(below);
            SetFree(chunk, size, Head(below) & kPrevInUse);
        } else {
            SetFree(chunk, size, kPrevInUse);
        }
        if (wasTop || core == mCores) {
            if (!wasTop && mTop)
                PutUnsorted(mTop);
            SetTop(chunk);
            if (!wasTop)
                ResetEndMaps(); // the boundary moved up past the chunks above the old top
            if (SizeOf(mTop) >= nb + kMinChunk)
                return SplitTop(nb, false);
            continue;
        }
        if (size < nb)
            continue;
        Head(chunk) &= ~kFreeMark;
        Head(chunk + size) |= kPrevInUse;
        if (size - nb >= kMinChunk) {
            Head(chunk) = static_cast<uint32_t>(nb) | (Head(chunk) & kPrevInUse);
            SetFree(chunk + nb, size - nb, kPrevInUse);
            PutUnsorted(chunk + nb);
        }
        return chunk;
    }
    if (!NewSystemCore(nb))
        return nullptr;
    if (SizeOf(mTop) < nb + kMinChunk)
        return nullptr;
    return SplitTop(nb, false);
}

void* PPMallocHeap::Memalign(size_t size, size_t alignment, size_t offset, uint32_t flags)
{
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        Initialise();
    return MemalignInternal(size, alignment, offset, (flags & kFlagHigh) != 0);
}

void* PPMallocHeap::MemalignInternal(size_t size, size_t alignment, size_t offset, bool high)
{
    size_t nb = ChunkSizeFor(size);
    if (!nb)
        return nullptr;
    if (alignment <= 8 && offset == 0)
        return MallocInternal(nb, high);
    if (alignment > (size_t(1) << 30) || offset > (size_t(1) << 30))
        return nullptr;
    size_t a = 16;
    while (a < alignment)
        a <<= 1;
    offset = AlignUp(offset, 8);
    size_t request = nb + a + offset + 16;
    size_t rb = ChunkSizeFor(request);
    if (!rb || rb < request)
        return nullptr;
    char* block = static_cast<char*>(MallocInternal(rb, high));
    if (!block)
        return nullptr;
    char* c = block - 8;
    if ((reinterpret_cast<uintptr_t>(block) + offset) % a != 0) {
        uintptr_t q = AlignUp(reinterpret_cast<uintptr_t>(block) + 16 + offset, a) - offset;
        char* nc = reinterpret_cast<char*>(q) - 8;
        size_t lead = static_cast<size_t>(nc - c);
        size_t csize = SizeOf(c);
        if (Head(c) & kSeparate) {
            PrevSize(nc) = PrevSize(c) + static_cast<uint32_t>(lead);
            Head(nc) = static_cast<uint32_t>(csize - lead) | kSeparate | kPrevInUse;
            // The separate-block list refers to chunk addresses: repoint the neighbours.
            char** trailer = reinterpret_cast<char**>(nc + SizeOf(nc));
            if (trailer[1])
                reinterpret_cast<char**>(trailer[1] + SizeOf(trailer[1]))[0] = nc;
            else
                mSeparateList = nc;
            if (trailer[0])
                reinterpret_cast<char**>(trailer[0] + SizeOf(trailer[0]))[1] = nc;
            return nc + 8;
        }
        Head(nc) = static_cast<uint32_t>(csize - lead) | kPrevInUse;
        Head(c) = static_cast<uint32_t>(lead) | (Head(c) & kPrevInUse);
        FreeInternal(c + 8);
        c = nc;
    }
    if (!(Head(c) & kSeparate)) {
        size_t csize = SizeOf(c);
        if (csize > nb + kMinChunk) {
            char* rest = c + nb;
            Head(c) = static_cast<uint32_t>(nb) | (Head(c) & kPrevInUse);
            Head(rest) = static_cast<uint32_t>(csize - nb) | kPrevInUse;
            FreeChunk(rest, false);
        }
    }
    return c + 8;
}

void* PPMallocHeap::Realloc(void* block, size_t size, uint32_t flags)
{
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        Initialise();
    return ReallocInternal(block, size, flags);
}

void* PPMallocHeap::ReallocInternal(void* block, size_t size, uint32_t flags)
{
    size_t nb = ChunkSizeFor(size);
    if (!nb)
        return nullptr;
    bool high = (flags & kFlagHigh) != 0;
    if (!block)
        return MallocInternal(nb, high);
    char* c = static_cast<char*>(block) - 8;
    size_t csize = SizeOf(c);
    if (Head(c) & kSeparate) {
        if (csize >= nb + 4)
            return block;
        void* p = MallocInternal(nb, high);
        if (!p)
            return nullptr;
        std::memcpy(p, block, std::min(csize - 8, size));
        FreeInternal(block);
        return p;
    }
    if (nb > csize) {
        char* next = c + csize;
        if (next == mTop && csize + SizeOf(mTop) >= nb + kMinChunk) {
            size_t total = csize + SizeOf(mTop);
            Head(c) = static_cast<uint32_t>(nb) | (Head(c) & kPrevInUse);
            SetFree(c + nb, total - nb, kPrevInUse);
            SetTop(c + nb);
            return block;
        }
        if (next != mTop && !InUse(next) && csize + SizeOf(next) >= nb) {
            Unlink(next);
            csize += SizeOf(next);
            Head(c) = static_cast<uint32_t>(csize) | (Head(c) & kPrevInUse);
            Head(c + csize) |= kPrevInUse;
        } else {
            char* p = static_cast<char*>(MallocInternal(nb, high));
            if (!p)
                return nullptr;
            if (p - 8 == next) {
                csize += SizeOf(next);
                Head(c) = static_cast<uint32_t>(csize) | (Head(c) & kPrevInUse);
            } else {
                std::memcpy(p, block, csize - 4);
                FreeInternal(block);
                return p;
            }
        }
    }
    if (csize - nb >= kMinChunk) {
        char* rest = c + nb;
        Head(c) = static_cast<uint32_t>(nb) | (Head(c) & kPrevInUse);
        Head(rest) = static_cast<uint32_t>(csize - nb) | kPrevInUse;
        FreeChunk(rest, false);
    }
    return block;
}

// ---- free ----

[[gnu::noinline]] void PPMallocHeap::FreeLocked(void* block)
{
    OptionalLock::Guard lock(mLock);
    FreeInternal(block);
}

void PPMallocHeap::Free(void* block)
{
    if (!block)
        return;
    if (__builtin_expect(mLock.WouldLock(), 0))
        return FreeLocked(block);
    FreeBlock(static_cast<char*>(block) - 8);
}

void PPMallocHeap::FreeInternal(void* block)
{
    if (block)
        FreeBlock(static_cast<char*>(block) - 8);
}

// FreeBlock's steps for a chunk outside the first window, which touches no free chunk and not
// the top.
[[gnu::noinline]] void PPMallocHeap::FreeInLaterWindow(char* c, bool quick)
{
    if (!quick) {
        FreeChunk(c, true);
        return;
    }
    const size_t size = SizeOf(c);
    Head(c) |= kQuickMarks;
    FdRef(c) = mQuick[size / 8];
    mQuick[size / 8] = Id(c);
    mQuickLists |= 1u << (size / 8);
}

// A freed chunk goes to its quick list, or, when it touches no free chunk and not the top, to the
// back of the unsorted list as it is; only a chunk that merges (or may start a trim) goes on to
// the merging step. Which of the first two it takes follows the sizes freed, which no branch
// predicts, so both are one sequence: the words to write are chosen by conditional moves.
[[gnu::always_inline]] inline void PPMallocHeap::FreeBlock(char* c)
{
    const uint32_t head = Head(c);
    if (__builtin_expect((head & kSeparate) != 0, 0)) {
        SeparateFree(c);
        return;
    }
    const size_t size = head & kSizeMask;
    // Below the boundary, or no boundary (then the bound is the largest address).
    const bool quick = (size <= mQuickLimit) & (reinterpret_cast<uintptr_t>(c) - 1 < mBoundary - 1);
    // A free chunk below shows in this chunk's own head, before the chunks above are read.
    if (__builtin_expect(!(head & kPrevInUse) & !quick, 0)) {
        FreeChunk(c, true);
        return;
    }
    // A quick chunk reads no neighbour: it reads itself, which is in use. The chunk above is free
    // when it is marked so.
    char* const next = Select(quick, c, c + size);
    if (__builtin_expect(MarkedFree(HeadOf(next)) | (next == mTop) | (size > 65535), 0)) {
        FreeChunk(c, true);
        return;
    }
    // The chunk's id, of the first window (a chunk of another window takes the steps apart, so
    // that no value here lives across a call).
    const uintptr_t offset = reinterpret_cast<uintptr_t>(c) - mWindows[0];
    if (__builtin_expect(offset - kWindowLead >= kWindowSpan - kWindowLead, 0)) {
        FreeInLaterWindow(c, quick);
        return;
    }
    const uint32_t id = static_cast<uint32_t>(offset >> 3);
    const size_t list = (size / 8) & (size_t(0) - quick); // quick list 0 (never used) when not quick
    uint32_t& last = mBinLinks[1][1];
    const uint32_t lastId = last;
    Head(c) = head | kFreeMark | (kQuickMarks & (0u - quick));
    // The word that names the chunk after it: the quick list's front, or the forward link of the
    // unsorted list's back (the header's, when the list is empty), which names the header.
    uint32_t* const link = Select(quick, &mQuick[list], &FdRef(Ptr(lastId)));
    FdRef(c) = *link;
    BkRef(c) = lastId; // a quick chunk has no back link: for it the word is unused
    *link = id;
    *Select(quick, &mUnusedLink, &last) = id;
    // The chunk above learns that this one is free; bin 0, which holds no chunk, takes these
    // writes for a quick chunk (which stays in use for its neighbours).
    char* const above = Select(quick, reinterpret_cast<char*>(&mBinLinks[0][0]), next);
    PrevSize(above) = static_cast<uint32_t>(size);
    Head(above) &= ~kPrevInUse;
    mQuickLists |= (1u << list) & (0u - quick);
}

void PPMallocHeap::FreeChunk(char* c, bool mayTrim)
{
    size_t total;
    char* start = MergeFreed(c, Head(c), 0, total);
    if (mayTrim && total > 65535 && total >= mTrimThreshold) {
        Core* core = CoreOf(start);
        if (core && start + total == core->Fence())
            TrimInternal(mTopKeepSize);
    }
}

// Free step 3: merges the freed chunk with its free neighbours and puts the result into the top
// chunk or at the back of the unsorted list. Returns the merged chunk and its size.
[[gnu::always_inline]] inline char* PPMallocHeap::MergeFreed(char* c, uint32_t head, uint32_t id, size_t& total)
{
    size_t size = head & kSizeMask;
    char* start = c;
    uint32_t belowInUse = head & kPrevInUse; // of the merged chunk
    total = size;
    bool touchesTop = false;
    if (!belowInUse) {
        Head(c) = head; // stays inside the merged chunk, its quick marks cleared
        char* below = c - PrevSize(c);
        if (below == mTop)
            touchesTop = true;
        else
            Unlink(below);
        start = below;
        const uint32_t belowHead = Head(below);
        total += belowHead & kSizeMask;
        belowInUse = belowHead & kPrevInUse;
        id = 0;
    }
    char* next = c + size;
    if (next == mTop) {
        total += SizeOf(mTop);
        touchesTop = true;
    } else if (MarkedFree(HeadOf(next))) {
        Unlink(next);
        total += SizeOf(next);
    }
    SetFree(start, total, belowInUse);
    if (touchesTop)
        SetTop(start);
    else if (id)
        PutUnsorted(start, id);
    else
        PutUnsorted(start);
    return start;
}

void PPMallocHeap::Consolidate()
{
    if (mQuickLimit == 0 && mQuickLists == 0) {
        if (!mInitialised)
            Initialise();
        return;
    }
    // The lists given a chunk since the last consolidation, in index order, newest first in
    // each. One loop runs over all their chunks: the chunk after a list's last one is the next
    // list's front, chosen by conditional moves, since how many chunks each list holds follows
    // the sizes freed, which no branch predicts. The fronts are copied first, with an empty entry
    // past them standing for "no list left", and the lists emptied by requests since they were
    // given a chunk are left out, so the loop ends at one test, after the last chunk.
    if (!mQuickLists)
        return;
    constexpr unsigned kNoList = kQuickListCount + 2;
    static_assert(sizeof(mQuick) == 3 * sizeof(__m128i), "the fronts are read as three vectors");
    alignas(16) uint32_t fronts[kNoList + 4];
    // The lists that hold a chunk now.
    const __m128i zero = _mm_setzero_si128();
    unsigned empty = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mQuick) + i);
        _mm_store_si128(reinterpret_cast<__m128i*>(fronts) + i, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mQuick) + i, zero);
        empty |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)))) << (4 * i);
    }
    fronts[kNoList] = 0;
    uint32_t rest = mQuickLists & ~empty;
    mQuickLists = 0;
    if (!rest)
        return;
    uint32_t id = fronts[__builtin_ctz(rest)];
    rest &= rest - 1; // the lists after the one walked
    while (id) {
        char* c = ChunkPtr(id);
        const uint32_t cid = id;
        const uint32_t next = FdOf(c);
        const bool more = next != 0;
        id = Select(more, next, fronts[__builtin_ctz(rest | (1u << kNoList))]);
        rest = Select(more, rest, rest & (rest - 1));
        // The merging step writes the chunk's head (or, merged into the chunk below, leaves it
        // inside the merged chunk) and files the chunk under the id it was listed by.
        size_t total;
        MergeFreed(c, Head(c) & ~kQuickMarks, cid, total);
    }
}

// ---- queries ----

size_t PPMallocHeap::GetUsableSize(const void* block)
{
    if (!block)
        return 0;
    OptionalLock::Guard lock(mLock);
    char* c = const_cast<char*>(static_cast<const char*>(block)) - 8;
    if (Head(c) & kSeparate)
        return SizeOf(c) - 8;
    return InUse(c) ? SizeOf(c) - 4 : 0;
}

uint32_t PPMallocHeap::GetChunkSize(const void* block)
{
    if (!block)
        return 0;
    return HeadOf(static_cast<const char*>(block) - 8);
}

size_t PPMallocHeap::GetLargestFreeBlock(bool consolidate)
{
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        return 0;
    if (consolidate)
        Consolidate();
    size_t best = mTop ? SizeOf(mTop) : 0;
    for (unsigned bin = kBinCount - 1; bin >= 2; --bin) {
        if (Fd(BinId(bin)) != BinId(bin)) {
            best = std::max(best, SizeOf(Ptr(Fd(BinId(bin)))));
            break;
        }
    }
    for (uint32_t id = Fd(kUnsorted); id != kUnsorted; id = Fd(id))
        best = std::max(best, SizeOf(Ptr(id)));
    if (!consolidate && best < mQuickLimit) {
        for (size_t i = kQuickListCount + 1; i > 0; --i) {
            if (mQuick[i]) {
                best = std::max(best, SizeOf(Ptr(mQuick[i])));
                break;
            }
        }
    }
    return best;
}

// ---- trimming and destruction ----

size_t PPMallocHeap::TrimCores(size_t keep)
{
    OptionalLock::Guard lock(mLock);
    if (!mInitialised)
        return 0;
    return TrimInternal(keep);
}

size_t PPMallocHeap::TrimInternal(size_t keep)
{
    size_t total = 0;
    size_t step = AlignUp(mCommitIncrement / 2, 64u << 10);
    for (Core* core = mCores; core; core = core->next) {
        if (!core->mayRelease || !core->mayDecommit)
            continue;
        char* fence = core->Fence();
        if (Head(fence) & kPrevInUse)
            continue;
        char* last = fence - PrevSize(fence);
        size_t size = SizeOf(last);
        if (size <= keep + 64)
            continue;
        size_t room = size - keep - 64;
        if (step >= room)
            continue;
        size_t amount = (room - 1) / step * step;
        char* cut = core->Start() + core->committed - amount;
        if (mprotect(cut, amount, PROT_NONE) != 0)
            continue;
        madvise(cut, amount, MADV_DONTNEED);
        core->committed -= amount;
        WriteFence(core);
        SetFree(last, size - amount, Head(last) & kPrevInUse);
        if (last == mTop)
            SetTop(last);
        total += amount;
    }
    return total;
}

void PPMallocHeap::Destroy()
{
    {
        OptionalLock::Guard lock(mLock);
        if (mInitialised) {
            Consolidate();
            while (mSeparateList)
                SeparateFree(mSeparateList);
            Core* core = mCores;
            while (core) {
                Core* next = core->next;
                if (core->mayRelease || core->owned) {
                    if (core->release)
                        core->release(core->releaseContext, core, core->reserved);
                    else
                        munmap(core, core->reserved);
                }
                core = next;
            }
            mCores = nullptr;
            mTop = nullptr;
            mBoundary = 0;
            mInitialised = false;
        }
    }
    mLock.Disable();
}

// ---- validation ----

bool PPMallocHeap::IsValid(int level)
{
    OptionalLock::Guard lock(mLock);
    if (mValidating)
        return true;
    return ValidateInternal(level) == 0;
}

int PPMallocHeap::Validate(int level)
{
    OptionalLock::Guard lock(mLock);
    if (mValidating)
        return 0;
    return ValidateInternal(level);
}

int PPMallocHeap::ValidateInternal(int level)
{
    if (level <= 0 || !mInitialised)
        return 0;
    mValidating = true;
    int errors = 0;
    auto inCore = [&](const char* c) { return CoreOf(c) != nullptr; };
    if (mTop) {
        if (!inCore(mTop) || (reinterpret_cast<uintptr_t>(mTop) & 7) || (SizeOf(mTop) & 7))
            ++errors;
        else {
            Core* core = CoreOf(mTop);
            if (mTop + SizeOf(mTop) > core->Fence())
                ++errors;
        }
    }
    if (mSeparateCount > mSeparateLimit)
        ++errors;
    if (level >= 2) {
        size_t limit = mQuickLimit;
        for (size_t i = 0; i < kQuickListCount + 2; ++i) {
            size_t n = 0;
            for (uint32_t id = mQuick[i]; id && n < 2000000; ++n) {
                char* c = Ptr(id);
                if (!inCore(c) || (HeadOf(c) & kQuickMarks) != kQuickMarks || SizeOf(c) != i * 8) {
                    ++errors;
                    break;
                }
                id = *reinterpret_cast<uint32_t*>(c + 8);
            }
        }
        for (unsigned bin = 1; bin < kBinCount; ++bin) {
            bool mapped = (mBinMap[bin / 32] >> (bin % 32)) & 1;
            const uint32_t header = BinId(bin);
            if (bin >= 2 && Fd(header) != header && !mapped)
                ++errors;
            size_t prevSize = 0;
            size_t n = 0;
            for (uint32_t id = Fd(header); id != header && n < 2000000; id = Fd(id), ++n) {
                char* c = Ptr(id);
                if (!inCore(c) || Bk(Fd(id)) != id) {
                    ++errors;
                    break;
                }
                size_t s = SizeOf(c);
                if (bin >= 2) {
                    if (BinIndex(s) != bin)
                        ++errors;
                    if (s >= kSmallLimit && s < prevSize)
                        ++errors;
                    // The end maps cover every bin holding a chunk of their end, and a free chunk
                    // lies wholly on one side of the boundary (the maps file it by its start).
                    const uintptr_t at = reinterpret_cast<uintptr_t>(c);
                    const bool highEnd = at >= mBoundary;
                    if (mBoundary && !((mEndMap[highEnd][bin / 32] >> (bin % 32)) & 1))
                        ++errors;
                    if (mBoundary && !highEnd && at + s > mBoundary)
                        ++errors;
                }
                prevSize = s;
            }
        }
        for (char* s = mSeparateList; s; s = reinterpret_cast<char**>(s + SizeOf(s))[0]) {
            char* next = reinterpret_cast<char**>(s + SizeOf(s))[0];
            if (next && reinterpret_cast<char**>(next + SizeOf(next))[1] != s) {
                ++errors;
                break;
            }
        }
        if (mTopKeepSize > 99999)
            ++errors;
        if (!mPageSize || (mPageSize & (mPageSize - 1)))
            ++errors;
        if (limit > 88)
            ++errors;
    }
    if (level >= 3 && errors == 0) {
        for (char* s = mSeparateList; s; s = reinterpret_cast<char**>(s + SizeOf(s))[0])
            if (!(HeadOf(s) & kSeparate) || (SizeOf(s) & 7)) {
                ++errors;
                break;
            }
        for (Core* core = mCores; core && errors == 0; core = core->next) {
            char* fence = core->Fence();
            char* c = core->firstChunk;
            bool prevFree = false;
            if (!(HeadOf(c) & kPrevInUse))
                ++errors;
            while (errors == 0 && c < fence) {
                size_t s = SizeOf(c);
                if (s < kMinChunk || (reinterpret_cast<uintptr_t>(c) & 7) || c + s > fence) {
                    ++errors;
                    break;
                }
                char* next = c + s;
                bool free = !(HeadOf(next) & kPrevInUse);
                if (free) {
                    if (prevFree || PrevSize(next) != s)
                        ++errors;
                }
                // A free chunk carries its free mark, and only a free chunk does.
                if (free != MarkedFree(HeadOf(c)))
                    ++errors;
                bool belowBit = (HeadOf(c) & kPrevInUse) != 0;
                if (belowBit == prevFree)
                    ++errors;
                prevFree = free;
                c = next;
            }
            if (errors == 0 && c != fence)
                ++errors;
        }
    }
    mValidating = false;
    return errors;
}

} // namespace MemoryFramework
