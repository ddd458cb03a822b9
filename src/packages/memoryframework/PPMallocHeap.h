#pragma once
// General-purpose boundary-tag heap: size-binned free lists, quick lists for small blocks, a top
// chunk at the end of the managed memory, optional two-ended placement (long-lived blocks from
// the low end, temporary blocks from the high end), cores handed to it or taken from the system,
// separate system blocks for large requests, core trimming and a consistency check.
//
// Chunk layout (every chunk address and size a multiple of 8; the block handed out starts 8
// bytes into its chunk): 32-bit previous size (valid while the chunk below is free), 32-bit size
// and flags (bit 0: chunk below in use; bit 1: separate system block; bits 2 and 31: in a quick
// list; bit 2 alone: free outside the quick lists), then, while free, two 32-bit list links, so
// the smallest chunk stays 16 bytes. A link names an address window (one of kWindowCount, each
// reaching 2 GB above its origin, placed around the first core that needed it) and the chunk's
// offset in it in 8-byte units. Cores may lie anywhere in the address space; cores near each
// other share a window, and a core that fits no window when all are placed is refused. A chunk
// and a core are below 2 GB.
#include "packages/memoryframework/OptionalLock.h"
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace MemoryFramework {

class PPMallocHeap {
public:
    // Releases a core that the heap was given (context, core address, core size). It runs inside
    // the heap's lock, which a one-thread process skips: it must not start a thread.
    using ReleaseFunction = void (*)(void* context, void* address, size_t size);

    enum Option : int {
        kOptionLock = 1,              // nonzero: the heap takes its own lock in every public call
        kOptionTwoEnded = 2,          // nonzero: temporary blocks come from the high end
        kOptionMayGrow = 3,           // nonzero: the heap may take memory from the system
        kOptionCoreReserveSize = 4,   // bytes reserved per new system core (0: 16 MB)
        kOptionCommitIncrement = 5,   // bytes committed at a time (0: 4 MB)
        kOptionQuickListLimit = 6,    // largest request served by quick lists (capped at 80; 0: off)
        kOptionTrimThreshold = 7,     // free run at a core's end that triggers trimming
        kOptionTopKeepSize = 8,       // bytes kept committed when trimming
        kOptionSeparateThreshold = 9, // requests of at least this chunk size may use system blocks
        kOptionSeparateLimit = 10,    // most separate system blocks at once
        kOptionTopDown = 11,          // system memory is taken from high addresses
    };
    // Flag bit 0 of Malloc/Memalign/Realloc: allocate at the high end (a temporary block).
    static constexpr uint32_t kFlagHigh = 1;

    static constexpr size_t kBinCount = 128;
    static constexpr size_t kQuickListCount = 10;
    static constexpr size_t kMinChunk = 16;
    static constexpr size_t kDefaultQuickListLimit = 72;
    // Address windows of the 32-bit links: cores lying in this many separate 2 GB ranges.
    static constexpr unsigned kWindowCount = 15;

    PPMallocHeap();
    ~PPMallocHeap();
    PPMallocHeap(const PPMallocHeap&) = delete;
    PPMallocHeap& operator=(const PPMallocHeap&) = delete;

    // Default settings, initialisation, then AddCore with the arguments. False when the core
    // could not be added (the heap is usable and grows if allowed).
    bool Construct(void* coreAddress, size_t coreSize, bool mayRelease, bool mayDecommit,
                   ReleaseFunction release = nullptr, void* releaseContext = nullptr);
    void SetOption(int option, size_t value);

    void* Malloc(size_t size, uint32_t flags = 0);
    // A block b with (b + offset) a multiple of the alignment.
    void* Memalign(size_t size, size_t alignment, size_t offset = 0, uint32_t flags = 0);
    void* Realloc(void* block, size_t size, uint32_t flags = 0);
    void Free(void* block);

    // Usable bytes of an in-use block (a block in a quick list counts as in use); 0 for a free
    // chunk or null.
    size_t GetUsableSize(const void* block);
    // The chunk's size field (size and flag bits).
    uint32_t GetChunkSize(const void* block);
    size_t GetLargestFreeBlock(bool consolidate);

    // Number of inconsistencies found at the given level (0-3); 0 = sound.
    int Validate(int level);
    // True when Validate finds none (also while a validation is already running).
    bool IsValid(int level);

    // With an address and at least 64 bytes: the region becomes a core. Without an address and
    // with a size: a new system core. False when nothing was added.
    bool AddCore(void* address, size_t size, bool mayRelease, bool mayDecommit,
                 ReleaseFunction release = nullptr, void* releaseContext = nullptr);
    // Decommits free memory at the end of decommittable cores, keeping `keep` bytes; bytes freed.
    size_t TrimCores(size_t keep);
    // Releases what may be released and returns the heap to the uninitialised state.
    void Destroy();

    // Chunk size for a request of n bytes: (n + 11) rounded down to 8, at least 16; 0 when the
    // chunk would not fit in 31 bits.
    static size_t ChunkSizeFor(size_t n);

    // Inspection for reports and tests.
    size_t GetTopSize() const;
    uintptr_t GetBoundary() const { return mBoundary; }
    size_t GetSeparateBlockCount() const { return mSeparateCount; }
    size_t GetSeparateBlockBytes() const { return mSeparateBytes; }
    size_t GetQuickListLimit() const { return mQuickLimit; }

private:
    struct Core;

    // Internal steps (called without the heap's own lock).
    void Initialise();
    void* MallocUnlocked(size_t size, uint32_t flags);
    void* MallocLocked(size_t size, uint32_t flags);
    void FreeLocked(void* block);
    void* MallocInternal(size_t nb, bool high);
    void* MallocTwoEnded(size_t nb, bool high);
    template <bool kTwoEnded> char* TakeQuickOrExact(size_t nb, bool high);
    template <bool kTwoEnded> void* MallocSearch(size_t nb, bool high, bool retried);
    void* MemalignInternal(size_t size, size_t alignment, size_t offset, bool high);
    void* ReallocInternal(void* block, size_t size, uint32_t flags);
    void FreeInternal(void* block);
    void FreeBlock(char* chunk);
    void FreeInLaterWindow(char* chunk, bool quick);
    void FreeChunk(char* chunk, bool mayTrim);
    // The freed chunk's head (without quick marks) and its id when known (0: found from its address).
    char* MergeFreed(char* chunk, uint32_t head, uint32_t id, size_t& total);
    void Consolidate();
    bool AddCoreInternal(void* address, size_t size, bool mayRelease, bool mayDecommit,
                         ReleaseFunction release, void* releaseContext);
    bool NewSystemCore(size_t n);
    char* Extend(size_t nb);
    void* SeparateAlloc(size_t n);
    void SeparateFree(char* chunk);
    size_t TrimInternal(size_t keep);
    int ValidateInternal(int level);
    void SetTop(char* chunk);
    char* SplitTop(size_t nb, bool high);
    template <bool kTwoEnded> bool Accepts(const char* chunk, size_t size, bool high) const;
    template <bool kTwoEnded> void FileIntoBin(char* chunk, uint32_t id, size_t size);
    void MarkEnds(const char* chunk, uint32_t bit, unsigned bin);
    void ResetEndMaps();
    template <bool kTwoEnded> void FileIntoLargeBin(char* chunk, uint32_t id, size_t size);
    void PutUnsorted(char* chunk);
    void PutUnsorted(char* chunk, uint32_t id);
    char* BinChunk(unsigned bin);
    template <bool kTwoEnded> char* TakeFromBin(unsigned bin, size_t nb, bool high, bool keepRemainder);
    void Unlink(char* chunk);
    void WriteFence(Core* core);
    Core* CoreOf(const char* chunk) const;
    // True when [address, address + size) lies in the window (chunk ids in range).
    bool InWindow(const void* address, size_t size, unsigned window) const;
    // Finds a window holding the range or places a new one; false when none can.
    bool PlaceInWindow(const void* address, size_t size);

    // 32-bit links: the window number (top 4 bits) and the offset from the window's origin in
    // 8-byte units; the window after the cores' ones holds the bin headers (mBinLinks).
    uint32_t Id(const char* chunk) const;
    uint32_t IdInLaterWindow(uintptr_t address) const;
    char* Ptr(uint32_t id) const;
    char* ChunkPtr(uint32_t id) const;
    uint32_t Fd(uint32_t id) const;
    uint32_t Bk(uint32_t id) const;
    void SetFd(uint32_t id, uint32_t value);
    void SetBk(uint32_t id, uint32_t value);

    bool mInitialised = false;
    size_t mQuickLimit = kDefaultQuickListLimit;
    uint32_t mQuick[kQuickListCount + 2] = {};   // index = chunk size / 8
    uint32_t mQuickLists = 0;                    // bit i: list i may be non-empty (none: no quick chunks)
    uint32_t mBinLinks[kBinCount][2] = {};       // forward, backward of each bin header (bin 0
                                                 // holds no chunk: a quick free writes there what
                                                 // an unsorted one writes into the chunk above)
    uint32_t mBinMap[kBinCount / 32] = {};
    // Of a two-ended heap, for each end: bins that may hold a chunk a request of that end accepts.
    uint32_t mEndMap[2][kBinCount / 32] = {};
    // Written in place of a link a quick list lacks (the back link of a bin's new front, the
    // unsorted list's back at a quick free); it sits in what would be padding
    // before the pointers, so the heap's record keeps its size (a core placed after it keeps
    // its address).
    uint32_t mUnusedLink = 0;
    char* mTop = nullptr;                        // null: the dummy top of size 0
    char* mLastRemainder = nullptr;
    Core* mCores = nullptr;                      // newest first
    uintptr_t mWindows[kWindowCount + 1] = {};   // origin of each link window less its number × 2 GB
    unsigned mWindowCount = 0;
    uintptr_t mBoundary = 0;                     // 0: one-ended
    bool mTwoEndedSwitchedOff = false;
    bool mMayGrow = true;
    size_t mSeparateCount = 0;
    size_t mSeparateBytes = 0;
    char* mSeparateList = nullptr;               // chunk of the newest separate block
    size_t mCoreReserveSize = 16u << 20;
    size_t mCommitIncrement = 4u << 20;
    size_t mSeparateThreshold = 128u << 10;
    size_t mSeparateLimit = 65536;
    bool mTopDown = false;
    size_t mTrimThreshold = 256u << 10;
    size_t mTopKeepSize = 64u << 10;
    size_t mPageSize = 4096;
    OptionalLock mLock;
    bool mValidating = false;
};

} // namespace MemoryFramework
