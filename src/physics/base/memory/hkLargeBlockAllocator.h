#pragma once
// Best-fit allocator with boundary tags for blocks of 256 bytes and more. Memory comes from a
// block server in pages; inside a page, chunks carry a 16-byte header {prevFoot, head}. Free
// chunks live in 32 bitwise tries indexed by size (the tree bins); the free end of the newest
// page is the top chunk, split when no free chunk fits. Payloads are 16-byte aligned.
//
// head = chunk size | PINUSE (bit 0: previous chunk in use) | CINUSE (bit 1: this chunk in
// use). A free chunk's size is also in the prevFoot of the chunk after it. Every page ends in
// a 16-byte fence chunk (in use) whose size reaches the next page's start, or 0 for the last;
// the fence's PINUSE tells whether the page's last chunk is in use.
#include <cstddef>
#include <cstdint>

#include "physics/base/memory/hkMemory.h"

class hkMemoryBlockServer;

// The large-block allocator as the free lists see it.
class hkFreeListMemoryServer {
public:
    virtual ~hkFreeListMemoryServer() = default;
    virtual void* allocate(int size) = 0;
    virtual void free(void* payload) = 0;
    virtual bool isValidAlloc(const void* payload) = 0;
    // What the caller may use / the whole chunk.
    virtual int getAllocSize(const void* payload, int size) = 0;
    virtual int getAllocTotalSize(const void* payload, int size) = 0;
    virtual void* criticalAlloc(int size) = 0;
    virtual void criticalFree(void* payload, int size) = 0;
};

// Told by the allocator when the server refuses memory.
class hkLargeBlockLimitedMemoryListener {
public:
    virtual ~hkLargeBlockLimitedMemoryListener() = default;
    virtual void cannotAllocate(int size) = 0;
    virtual void allocationFailed(int size) = 0;
};

class hkLargeBlockAllocator : public hkFreeListMemoryServer {
public:
    enum : uint32_t { PINUSE = 1, CINUSE = 2, FLAG_BITS = 3, MIN_CHUNK = 256, HEADER = 16, NUM_TREE_BINS = 32 };

    explicit hkLargeBlockAllocator(hkMemoryBlockServer* server, hkLargeBlockLimitedMemoryListener* listener = nullptr);
    ~hkLargeBlockAllocator() override;
    hkLargeBlockAllocator(const hkLargeBlockAllocator&) = delete;
    hkLargeBlockAllocator& operator=(const hkLargeBlockAllocator&) = delete;

    void* allocate(int size) override;
    void free(void* payload) override;
    bool isValidAlloc(const void* payload) override;
    int getAllocSize(const void* payload, int size) override;
    int getAllocTotalSize(const void* payload, int size) override;
    void* criticalAlloc(int size) override;
    void criticalFree(void* payload, int size) override;

    void setLimitedMemoryListener(hkLargeBlockLimitedMemoryListener* l) { m_limitedMemoryListener = l; }
    // Returns pages with nothing in use to the server and picks the largest free page end as top.
    void garbageCollect();
    void calculateStatistics(hkMemoryStatistics& stats);
    int64_t getUsedBytes() const { return m_usedBytes; }
    int64_t getTopSize() const { return m_topSize; }
    int getNumPages() const;
    // Bytes of the chunks in use (a walk).
    int64_t calculateUsedMemory();
    // Calls f(payload, chunk size - 16, userData) for every chunk in use.
    void forAllAllocations(void (*f)(void* payload, int size, void* userData), void* userData);
    // Consistency of the whole heap: chunk sizes walk exactly to each fence, flags agree with
    // neighbours, free chunks are in the bins.
    bool checkHeap();

    static int getTreeIndex(uint32_t chunkSize);
    // Chunk size for a request of size bytes: (size + 31) & ~15, at least 256.
    static uint32_t getChunkSizeFor(int size);

    // Walk over every chunk of every page in address order.
    struct Iterator {
        char* chunk;
        void* payload;
        uint32_t head;
        void* page;
        bool isInUse() const { return (head & CINUSE) != 0; }
        uint32_t getSize() const { return head & ~FLAG_BITS; }
    };
    bool iterateBegin(Iterator& it);
    bool iterateNext(Iterator& it);

private:
    struct Chunk;
    struct TreeChunk;
    struct Page;

    void* tryAllocate(uint32_t nb);
    void* allocateFromTree(uint32_t nb);
    void* splitTop(uint32_t nb);
    bool addPage(uint32_t nb);
    // Grows the only page of a single-block server by nb bytes; the top takes the growth.
    bool growSinglePage(uint32_t nb);
    void insertChunk(TreeChunk* x, uint32_t size);
    void unlinkChunk(TreeChunk* x);
    void completeTop();
    void clearTop();
    bool hasTop() const;
    Page* findPage(const void* address);
    void writeFences();
    int64_t pageOverhead() const;

    hkLargeBlockLimitedMemoryListener* m_limitedMemoryListener;
    uint32_t m_treemap = 0;
    char* m_leastAddress = nullptr;
    char* m_top;
    uint32_t m_topSize = 0;
    TreeChunk* m_treeBins[NUM_TREE_BINS] = {};
    hkMemoryBlockServer* m_blockServer;
    alignas(16) uint64_t m_dummy[2]; // {0, 3}: where top points when there is none
    Page* m_sentinel;
    alignas(16) unsigned char m_sentinelStorage[64];
    int64_t m_usedBytes = 0;
};
