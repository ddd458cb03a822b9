#pragma once
// A first-fit memory manager over a caller-given buffer. The buffer starts with a 16-byte header
// (first free block, free bytes, total, reserved); every block, free or used, starts with an
// 8-byte header {size, next}. Links are offsets from the buffer's base (0 = none, since the
// manager's own header sits at offset 0), so the layout is the same whatever the pointer width.
// Free blocks are kept in address order and merged with their neighbours.
#include "packages/adclient/VastaBase.h"

#include <cstddef>
#include <cstdint>

namespace VastaAdClient3 {

struct VastaMemoryHeader {
    uint32_t freeList;  // offset of the first free block, 0 when none
    uint32_t freeBytes; // sum of the free blocks' sizes
    uint32_t total;     // size of the buffer
    uint32_t reserved;
};
static_assert(sizeof(VastaMemoryHeader) == 16);

struct VastaBlockHeader {
    uint32_t size; // the whole block, header included
    uint32_t next; // offset of the next free block (free blocks only), 0 at the end
};
static_assert(sizeof(VastaBlockHeader) == 8);

class CVastaMemoryManager {
public:
    static constexpr uint32_t kMinimumBuffer = 65536;
    static constexpr uint32_t kHeaderSize = 16;

    // Creates the one manager over the buffer; null (with a message) when one exists, the buffer
    // is missing or smaller than 65536 bytes.
    static CVastaMemoryManager* Create(void* buffer, uint32_t size);
    static CVastaMemoryManager* Instance();
    // Deletes the manager, clears the buffer; true when every block had come back. False (and
    // nothing done) without a manager.
    static bool Shutdown();

    void* Allocate(size_t n);
    void Free(void* p);

    uint32_t FreeBytes() const { return Header()->freeBytes; }
    uint32_t Total() const { return Header()->total; }
    // The free blocks as (offset, size), in address order; the count written (at most `max`).
    size_t FreeBlocks(uint32_t* offsets, uint32_t* sizes, size_t max) const;
    // The size of the used block holding p (0 when p is not a block of this buffer).
    uint32_t BlockSize(const void* p) const;

    // The pair the client library installs.
    static void* HookAllocate(size_t n);
    static void HookFree(void* p);

private:
    // Beside the buffer (whose bytes stay exactly those of the plain list) the manager keeps the
    // free blocks' offsets and sizes in two arrays in address order: the first fit is a scan of
    // the sizes instead of a walk of dependent loads through the buffer, and a freed block's
    // place is a count of the offsets below it (halvings, then compares that do not wait for
    // one another). The manager reads its free blocks
    // only from these arrays, so what a caller writes into a free block cannot lead it astray;
    // it writes the list's links and sizes into the buffer as the plain list has them.
    //
    // Free blocks never touch (they are merged) and a block handed out takes at least 16 bytes,
    // so the area holds at most (area + 16) / 32 free blocks; the arrays have that room, rounded
    // up to whole groups of four, and kSlack entries more, so a count may read a fixed number
    // of entries past the last block. Past the last block the sizes stay 0 (which fits nothing)
    // and the offsets kNoOffset (which lies below nothing).
    static constexpr uint32_t kSlack = 16;
    CVastaMemoryManager(uint8_t* base, uint32_t size, uint32_t* arrays, uint32_t capacity);
    // Room for the free blocks of an area of the buffer's size (a multiple of four).
    static uint32_t FreeCapacity(uint32_t size);
    VastaMemoryHeader* Header() const { return reinterpret_cast<VastaMemoryHeader*>(m_base); }
    VastaBlockHeader* Block(uint32_t offset) const { return reinterpret_cast<VastaBlockHeader*>(m_base + offset); }
    // The index of the first free block of at least b bytes (m_freeCount when none).
    uint32_t FirstFit(uint32_t b) const;
    // The number of free blocks that start below offset.
    uint32_t FreeBelow(uint32_t offset) const;
    // Points the list link before free block i (the header's head for the first) at next.
    void LinkBefore(uint32_t i, uint32_t next);
    // Opens room for a free block at index i (the arrays having room), or closes entry i.
    void InsertEntry(uint32_t i, uint32_t offset, uint32_t size);
    void RemoveEntry(uint32_t i);

    uint8_t* m_base;
    uint32_t m_size;
    uint32_t* m_freeOffsets = nullptr;
    uint32_t* m_freeSizes = nullptr;
    uint32_t m_freeCount = 0;
    uint32_t m_freeCapacity = 0;
    CVastaCriticalSection* m_lock = nullptr;
    bool m_busy = false; // set while being created or destroyed: the lock is not taken
};

// The library's allocation settings (refused with 201 once a client exists): a pair of functions
// (null: the standard heap), or the memory manager over a buffer (101 when it cannot be made).
uint32_t VastaSetCustomMemoryFunctions(VastaAllocFunc alloc, VastaFreeFunc free);
uint32_t VastaSetCustomMemoryBuffer(void* buffer, uint32_t size);

} // namespace VastaAdClient3
