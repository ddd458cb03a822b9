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
    // Beside the buffer (whose bytes stay exactly those of the plain list) the manager keeps, for
    // each of at most kChunks chunks of 2^m_chunkShift bytes, the first free block that starts in
    // it, and a bit per chunk saying whether one does: a freed block's place in address order is
    // then found from its own chunk or the nearest one below instead of a walk from the head.
    static constexpr uint32_t kChunks = 1024;

    CVastaMemoryManager(uint8_t* base, uint32_t size);
    VastaMemoryHeader* Header() const { return reinterpret_cast<VastaMemoryHeader*>(m_base); }
    VastaBlockHeader* Block(uint32_t offset) const { return reinterpret_cast<VastaBlockHeader*>(m_base + offset); }
    // Links a cleared block (its size set) into the free list after prev (0: at the head), which
    // must be the last free block below it, and merges it with its neighbours.
    void InsertFree(uint32_t offset, uint32_t prev);
    // A link that may be followed: past the block it leaves, with room for a header.
    bool Follows(uint32_t from, uint32_t next) const { return next > from && next <= m_size - 8u; }
    // The last free block below offset (0 when none).
    uint32_t FreeBefore(uint32_t offset) const;
    // A free block joined the list; a block left it (its list successor given).
    void IndexAdd(uint32_t offset);
    void IndexRemove(uint32_t offset, uint32_t next);

    uint8_t* m_base;
    uint32_t m_size;
    uint32_t m_chunkShift = 3;
    uint32_t m_chunkHead[kChunks] = {};
    uint64_t m_chunkHasFree[kChunks / 64] = {};
    CVastaCriticalSection* m_lock = nullptr;
    bool m_busy = false; // set while being created or destroyed: the lock is not taken
};

// The library's allocation settings (refused with 201 once a client exists): a pair of functions
// (null: the standard heap), or the memory manager over a buffer (101 when it cannot be made).
uint32_t VastaSetCustomMemoryFunctions(VastaAllocFunc alloc, VastaFreeFunc free);
uint32_t VastaSetCustomMemoryBuffer(void* buffer, uint32_t size);

} // namespace VastaAdClient3
