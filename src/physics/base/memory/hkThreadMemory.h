#pragma once
// The per-thread front end of the memory manager: 16 size classes from 8 to 8192 bytes, each a
// short free list refilled and flushed in batches of up to four, plus a stack area (a bump
// allocator over a caller buffer with heap segments as overflow). Every allocation passes its
// exact size both when it allocates and when it frees.
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"

class hkMemory;

class hkThreadMemory {
public:
    enum : int {
        MEMORY_MAX_SIZE_SMALL_BLOCK = 8192,
        MEMORY_SMALL_BLOCK_RSHIFT_BITS = 10,
        MEMORY_MAX_ALL_ROW = 17,
        MEMORY_MAX_SMALL_ROW = 513,
        MEMORY_MAX_LARGE_ROW = 8,
        MEMORY_BATCH_SIZE = 4,
        MEMORY_MAX_CACHE_LENGTH = 0xFFFFFFF,
        // A heap segment of the stack area starts with the four saved fields of the area it
        // replaces (four addresses).
        STACK_SEGMENT_HEADER = 4 * int(sizeof(void*)),
    };
    static constexpr uint32_t SIZED_MAGIC = 0x2345656;
    static constexpr uint32_t FREED_MAGIC = 0xDEADBEEF;

    hkThreadMemory(hkMemory* mainMemory, int maxNumElemsOnFreeList);
    virtual ~hkThreadMemory();
    hkThreadMemory(const hkThreadMemory&) = delete;
    hkThreadMemory& operator=(const hkThreadMemory&) = delete;

    // The deleting destructor: releases cached blocks, then frees with hkSystemFree when asked.
    void deleteObject(bool freeMemory);

    // --- blocks without header ---
    // A block of up to 512 bytes comes from (or goes to) its row here, inline: most blocks are
    // that small, and a row's pop or push is a few instructions beside the call.
    void* allocateBlock(int n, int tag)
    {
        if (unsigned(n) < unsigned(MEMORY_MAX_SMALL_ROW)) {
            return allocateFromRow(m_smallSizeToRow[n]);
        }
        return allocateLargerBlock(n, tag);
    }
    void deallocateBlock(void* p, int n, int tag)
    {
        if (p && unsigned(n) < unsigned(MEMORY_MAX_SMALL_ROW)) {
            giveToRow(m_smallSizeToRow[n], p);
            return;
        }
        deallocateLargerBlock(p, n, tag);
    }

    // --- blocks with a 16-byte header that remembers size and tag ---
    void* allocateSized(int n, int tag);
    void deallocateSized(void* p);

    virtual void* allocateAligned(int alignment, int n, int tag);
    virtual void deallocateAligned(void* p);
    virtual void setStackArea(void* buffer, int size);
    virtual void releaseCachedMemory();
    virtual void* allocateStackSegment(int n);
    virtual void releaseStackSegment(void* p);

    // --- stack area: sizes are multiples of 16; frees in reverse order of allocation ---
    void* allocateStack(int n)
    {
        char* p = m_stack.current;
        if (p == nullptr || m_stack.end - p < n) {
            return allocateStackSegment(n);
        }
        m_stack.current = p + n;
        return p;
    }
    void deallocateStack(void* p)
    {
        m_stack.current = static_cast<char*>(p);
        if (m_stack.current == m_stack.segmentStart) {
            releaseStackSegment(p);
        }
    }

    // --- row operations ---
    int getRow(int n) const
    {
        return n >= MEMORY_MAX_SMALL_ROW ? m_largeSizeToRow[(n - 1) >> MEMORY_SMALL_BLOCK_RSHIFT_BITS] : m_smallSizeToRow[n];
    }
    int getRowSize(int row) const { return m_rowSize[row]; }
    int getRowCount(int row) const { return m_rows[row].count; }
    int getLargeSizeToRow(int i) const { return m_largeSizeToRow[i]; }
    int getMaxNumElemsOnFreeList() const { return m_maxNumElemsOnFreeList; }
    void* refillRow(int row);
    void flushRow(int row, void* p);
    void clearRow(int row);

    hkMemory* getMainMemory() const { return m_mainMemory; }

    // --- the calling thread's instance ---
    static hkThreadMemory* getInstancePtr();
    static hkThreadMemory& getInstance() { return *getInstancePtr(); }
    // Takes a reference on memory (when not null), drops the thread's current one, stores.
    static void replaceInstance(hkThreadMemory* memory);

    void addReference() { ++m_referenceCount; }
    void removeReference();
    int getReferenceCount() const { return m_referenceCount; }

    struct Stack {
        char* current = nullptr;       // next free byte; null while no stack area is set
        char* segment = nullptr;       // heap segment that holds the current area, or null
        char* segmentStart = nullptr;  // first usable byte of that segment; all ones for the caller's buffer
        char* end = nullptr;           // end of the current area
        int initialSize = 0;
    };
    const Stack& getStack() const { return m_stack; }

    // Pops the head of a row directly (null when the row is empty and cannot be refilled).
    void* allocateFromRow(int row)
    {
        Row& r = m_rows[row];
        if (r.head) {
            void* p = r.head;
            r.head = *static_cast<void**>(p);
            --r.count;
            return p;
        }
        return refillRow(row);
    }

private:
    // Blocks of other sizes (above 512 bytes, or a negative size) and the null block.
    void* allocateLargerBlock(int n, int tag);
    void deallocateLargerBlock(void* p, int n, int tag);

    struct Row {
        void* head = nullptr;
        int count = 0;
    };
    void push(int row, void* p)
    {
        *static_cast<void**>(p) = m_rows[row].head;
        m_rows[row].head = p;
        ++m_rows[row].count;
    }
    // A freed block onto its row, or the row flushed to the main memory when it is full.
    void giveToRow(int row, void* p)
    {
        if (m_rows[row].count >= m_maxNumElemsOnFreeList) {
            flushRow(row, p);
        } else {
            push(row, p);
        }
    }
    void* pop(int row)
    {
        Row& r = m_rows[row];
        void* p = r.head;
        if (p) {
            r.head = *static_cast<void**>(p);
            --r.count;
        }
        return p;
    }

    hkMemory* m_mainMemory;
    int m_referenceCount;
    Stack m_stack;
    int m_maxNumElemsOnFreeList;
    Row m_rows[MEMORY_MAX_ALL_ROW];
    int m_rowSize[MEMORY_MAX_ALL_ROW];
    uint8_t m_smallSizeToRow[MEMORY_MAX_SMALL_ROW];
    int m_largeSizeToRow[MEMORY_MAX_LARGE_ROW];
};
