#pragma once
// The process-wide memory manager: requests below 512 bytes come from 19 free lists of fixed
// element sizes that carve their elements out of blocks of the large-block allocator; larger
// requests go to the large-block allocator directly. Big buffers the simulation needs again
// and again (runtime blocks) are recorded in a table of 128 entries and reused by best fit.
//
// Locking: the manager's critical section guards the large-block allocator, the runtime-block
// table and the limits; each free list has a critical section of its own, so threads that refill
// and flush different size classes do not wait for each other. Whoever needs both takes the
// manager's section first. A free list that needs a new block from the large-block allocator
// therefore leaves its own section when the manager's is busy, and takes both in order.
// Large chunks are not queued for one by one when another thread holds the manager's section:
// frees are left on a list, and allocations as requests, which the holder serves (when it enters
// and before it leaves, outside nested entries) while the large-block allocator's lines are in
// its cache. A waiting allocator spins on its own request. Every locked operation therefore
// sees the work of other threads done.
#include <atomic>
#include <cstdint>

#include "physics/base/memory/hkLargeBlockAllocator.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/thread/hkCriticalSection.h"

class hkMemoryBlockServer;

// One free list: elements of one size carved lazily from blocks. Records sit on cache lines of
// their own, so threads working on different lists do not share lines.
struct alignas(64) hkFreeList {
    // Block header (16 bytes): the first element is at (block + align + 15) & ~(align - 1).
    struct Block {
        Block* next;
        uint32_t usableSize;
        uint32_t numElements;
    };
    static_assert(sizeof(Block) == 16, "block header");

    void* free = nullptr;          // free elements; an element's first word links to the next
    int elementSize = 0;
    Block* activeBlocks = nullptr; // blocks that elements are carved from
    Block* freeBlocks = nullptr;   // entirely free blocks kept for reuse
    int blockSize = 0;             // size asked for the next new block
    int align = 0;
    int maxBlockSize = 0;          // growth stops there: 4080 + max(align, 16)
    char* top = nullptr;           // next never-used element of the newest block
    char* blockEnd = nullptr;
    int numFreeElements = 0;       // includes uncarved elements and those of freeBlocks
    int totalNumElements = 0;
    hkFreeListMemoryServer* elementAllocator = nullptr;
    hkCriticalSection lock{4000};  // guards every field above except the allocator

    char* firstElement(Block* b) const
    {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(b) + uintptr_t(align) + 15) &
                                       ~uintptr_t(align - 1));
    }
};

class hkFreeListMemory : public hkMemory, public hkLargeBlockLimitedMemoryListener {
public:
    enum : int {
        MAX_RUNTIME_BLOCKS = 128,
        MAX_FREE_LISTS = 32,
        SMALL_LIMIT = 512,
        // Free elements hold a link pointer, so the smallest list has pointer-sized elements.
        MIN_ELEMENT_SIZE = int(sizeof(void*)),
    };

    struct RuntimeBlock {
        bool isFree;
        int size;
        void* block;
        int tag;
        bool isUserProvided;
    };

    explicit hkFreeListMemory(hkMemoryBlockServer* blockServer);
    ~hkFreeListMemory() override;

    void allocateChunkBatch(void** blocksOut, int count, int size) override;
    void deallocateChunkBatch(void** blocks, int count, int size) override;
    void* allocateChunk(int size, int tag) override;
    void deallocateChunk(void* block, int size, int tag) override;
    void* allocateRuntimeBlock(int size, int tag) override;
    void deallocateRuntimeBlock(void* block, int size, int tag) override;
    // Both refuse (HK_FAILURE) when the table is full or no memory is available.
    hkResult preAllocateRuntimeBlock(int size, int tag) override;
    hkResult provideRuntimeBlock(void* block, int size, int tag) override;
    void freeRuntimeBlocks() override;
    void garbageCollect() override;
    void optimize() override;
    void freeUnusedMemory() override { garbageCollect(); }
    void printStatistics(hkMemoryTextWriter* out) override;
    int getAllocatedSize(int size) override;
    void calculateStatistics(hkMemoryStatistics& stats) override;
    void setMemoryHardLimit(int64_t bytes) override;
    int64_t getMemoryHardLimit() override;
    void setMemorySoftLimit(int64_t bytes) override;
    int64_t getMemorySoftLimit() override { return m_softLimit; }
    void setLimitedMemoryListener(hkLimitedMemoryListener* l) override;
    hkLimitedMemoryListener* getLimitedMemoryListener() override { return m_limitedMemoryListener; }
    bool hasMemoryAvailable(int size) override;
    bool isOk() override;
    hkResult walkMemory(MemoryWalkCallback callback, void* userData) override;

    // The large-block allocator's listener part.
    void cannotAllocate(int size) override;
    void allocationFailed(int size) override;

    // Inspection.
    int getNumFreeLists() const { return m_numFreeLists; }
    const hkFreeList* getFreeList(int index) const { return m_freeLists[index]; }
    const hkFreeList* getFreeListForSize(int size) const { return m_sizeToFreeList[(size + 15) >> 4]; }
    int getNumRuntimeBlocks() const { return m_numRuntimeBlocks; }
    const RuntimeBlock& getRuntimeBlock(int i) const { return m_runtimeBlocks[i]; }
    hkLargeBlockAllocator& getLargeBlockAllocator() { return m_largeBlockAllocator; }
    hkCriticalSection& getLock() { return m_lock; }

private:
    hkFreeList* addFreeList(int elementSize, int align, int initialBlockSize);
    // Called with the list's section held; may leave and re-enter it (see the locking note).
    void* addBlock(hkFreeList* list);
    // Carves a new block for the list; both sections are held.
    void* addNewBlock(hkFreeList* list);
    int collect(hkFreeList* list);
    void releaseBlock(hkFreeList* list, hkFreeList::Block* block);
    void releaseFreeBlocks(hkFreeList* list, int keepAbove);
    void* allocateSmall(hkFreeList* list);
    // The manager's section: the outermost entry and leave serve the work other threads left.
    void enterMain();
    bool tryEnterMain();
    void leaveMain();
    void serveLeftWork();
    // Allocates count chunks of size bytes from the large-block allocator, or has the holder of
    // the section do it.
    void allocateLarge(void** out, int count, int size);
    // Frees large chunks of size bytes (null entries skipped), or, while another thread holds
    // the section, keeps them for reuse or leaves them for the holder.
    void freeLarge(void* const* blocks, int count, int size);
    // Recycled chunks: once a thread has found the section busy, threads keep the large chunks
    // they free (up to STASH_MAX_SIZE bytes) on stripes of their own and serve their next large
    // requests of at most that size from them, so threads that churn chunks of similar sizes
    // neither queue for the section nor carve chunks other threads' caches hold. A memory used
    // by one thread never keeps chunks. Everything that reports on or collects memory gives
    // the chunks back first.
    enum : int { NUM_STASH_STRIPES = 8, STASH_ENTRIES = 32, STASH_MAX_SIZE = 32768 };
    struct StashStripe {
        std::atomic<uint32_t> busy{0};
        int count = 0;
        struct Entry {
            void* block;
            int size; // the size the chunk was last asked for: it holds at least that much
        } entries[STASH_ENTRIES];
        char pad[64 - (sizeof(std::atomic<uint32_t>) + sizeof(int) + sizeof(Entry) * STASH_ENTRIES) % 64];
    };
    StashStripe& myStripe();
    static bool tryLockStripe(StashStripe& s);
    static void unlockStripe(StashStripe& s) { s.busy.store(0, std::memory_order_release); }
    // Keeps the chunk for reuse. Returns the chunk that is to be freed instead: the block itself
    // when the stripe is busy or the chunk too large, the oldest kept one when the stripe was
    // full, else null.
    void* stashChunk(void* block, int size);
    // A kept chunk that holds size bytes and is not much larger, or null.
    void* takeStashedChunk(int size);
    // Frees every kept chunk into the large-block allocator; the section is held.
    void releaseStash();
    struct LargeRequest {
        LargeRequest* next = nullptr;
        void** out = nullptr;
        int size = 0;
        int count = 0;
        std::atomic<bool> done{false};
    };
    class MainLocked {
    public:
        explicit MainLocked(hkFreeListMemory& m) : m_memory(m) { m_memory.enterMain(); }
        ~MainLocked() { m_memory.leaveMain(); }
        MainLocked(const MainLocked&) = delete;
        MainLocked& operator=(const MainLocked&) = delete;

    private:
        hkFreeListMemory& m_memory;
    };
    // Takes an element that the list can give without a new block (null when it cannot).
    void* takeReadyElement(hkFreeList* list);

    // Noted batches: a batch free of four elements of 32 bytes or more writes into the element it
    // leaves at the head, after its link, the other three (in list order) and the element below
    // them, and notes that head here (the newest heads of each list, in list order, the oldest
    // dropped when full). A batch take that finds a noted head at the list's head takes the four
    // and the new head from that one element instead of walking the links of four elements that
    // have mostly left the caches since they were freed: the same elements in the same order.
    // A noted head stays valid while it is in the list (the elements below an element of a
    // last-in first-out list do not change while it is there): every pop of a noted head forgets
    // it, and a rebuild of the list forgets them all.
    enum : int { MAX_BATCH_HEADS = 256 };
    struct BatchHeads {
        int count = 0;  // noted heads held, at most MAX_BATCH_HEADS
        int newest = 0; // the place of the newest
        void* heads[MAX_BATCH_HEADS];

        const void* top() const { return count > 0 ? heads[newest] : nullptr; }
        void push(void* head)
        {
            newest = (newest + 1) % MAX_BATCH_HEADS;
            heads[newest] = head;
            count = count < MAX_BATCH_HEADS ? count + 1 : count;
        }
        void pop()
        {
            newest = (newest + MAX_BATCH_HEADS - 1) % MAX_BATCH_HEADS;
            --count;
        }
        // p leaves the list: when it is the newest noted head, it is forgotten.
        void forget(const void* p)
        {
            if (count > 0 && heads[newest] == p) {
                pop();
            }
        }
    };
    BatchHeads m_batchHeads[MAX_FREE_LISTS];
    BatchHeads& batchHeadsOf(const hkFreeList* list) { return m_batchHeads[list - m_poolBase]; }
    int m_numRuntimeBlocks = 0;
    RuntimeBlock m_runtimeBlocks[MAX_RUNTIME_BLOCKS];
    // The lock word, the holder's own fields and the lists other threads leave work on each have
    // cache lines of their own: waiting threads read the busy mark over and over without taking
    // the lines the holder writes, and a thread leaving work does not take the lock word's.
    char m_padBeforeLock[64];
    hkCriticalSection m_lock;
    char m_padAfterLock[64];
    // The thread holding the section through enterMain/tryEnterMain (NO_OWNER when none): a
    // thread that sees another one there does not try to take the lock word, which would take
    // its line from the holder.
    std::atomic<uint64_t> m_mainHolder{hkCriticalSection::NO_OWNER};
    int m_mainDepth = 0;                            // entries of the section's holder
    char m_padAfterHolder[64];
    std::atomic<void*> m_deferredFrees{nullptr};    // large chunks left for the holder to free
    std::atomic<LargeRequest*> m_largeRequests{nullptr}; // allocations left for the holder
    char m_padAfterLists[64];
    std::atomic<bool> m_sharedByThreads{false}; // set for good when a thread first found the section busy
    char m_padAfterShared[64];
    StashStripe m_stash[NUM_STASH_STRIPES];
    hkMemoryBlockServer* m_blockServer;
    hkLargeBlockAllocator m_largeBlockAllocator;
    hkFreeList* m_sizeToFreeList[33] = {};
    hkFreeList* m_freeLists[MAX_FREE_LISTS] = {};
    int m_numFreeLists = 0;
    hkFreeList* m_poolCursor = nullptr;
    hkFreeList* m_poolEnd = nullptr;
    hkFreeList* m_poolBase = nullptr;
    void* m_poolMemory = nullptr; // the pool's block as the allocator gave it
    hkLimitedMemoryListener* m_limitedMemoryListener = nullptr;
    int64_t m_softLimit = 0;
    int64_t m_hardLimit = 0;
};
