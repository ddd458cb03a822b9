#include "packages/adclient/VastaMemoryManager.h"

#include "packages/adclient/VastaProcess.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace VastaAdClient3 {

namespace {
CVastaMemoryManager* gInstance = nullptr;
// The manager object itself lives outside the buffer it manages.
alignas(CVastaMemoryManager) unsigned char gStorage[sizeof(CVastaMemoryManager)];
} // namespace

CVastaMemoryManager::CVastaMemoryManager(uint8_t* base, uint32_t size) : m_base(base), m_size(size)
{
    m_busy = true;
    std::memset(base, 0, size);
    VastaMemoryHeader* h = Header();
    h->total = size;
    h->reserved = 0;
    uint32_t areaSize = (size - kHeaderSize) & ~7u;
    VastaBlockHeader* b = Block(kHeaderSize);
    b->size = areaSize;
    b->next = 0;
    h->freeList = kHeaderSize;
    h->freeBytes = areaSize;
    while (((size - 1u) >> m_chunkShift) >= kChunks)
        ++m_chunkShift;
    IndexAdd(kHeaderSize);
    // The lock is taken from the standard heap: this buffer's pair is not installed yet.
    void* p = std::malloc(sizeof(CVastaCriticalSection));
    m_lock = p != nullptr ? new (p) CVastaCriticalSection("CVastaMemoryManager::m_pInstance") : nullptr;
    m_busy = false;
}

CVastaMemoryManager* CVastaMemoryManager::Create(void* buffer, uint32_t size)
{
    if (gInstance != nullptr) {
        VastaLog(1, "CVastaMemoryManager", "Memory Manager is already initialized, will continue using previous buffer.");
        return nullptr;
    }
    if (buffer == nullptr) {
        VastaLog(1, "CVastaMemoryManager",
                 "NULL buffer passed to memory manager.  Global Allocators or previous custom allocators will be used.");
        return nullptr;
    }
    if (size < kMinimumBuffer) {
        VastaLog(1, "CVastaMemoryManager",
                 "Buffer passed to memory manager is only %d bytes.  The minimum required is %u bytes.  Global "
                 "Allocators or previous custom allocators will be used.",
                 int(size), kMinimumBuffer);
        return nullptr;
    }
    // The lock's name is copied through the pair in force: the standard heap, as the manager's own
    // pair is installed only after it exists.
    gInstance = new (gStorage) CVastaMemoryManager(static_cast<uint8_t*>(buffer), size);
    return gInstance;
}

CVastaMemoryManager* CVastaMemoryManager::Instance() { return gInstance; }

bool CVastaMemoryManager::Shutdown()
{
    CVastaMemoryManager* m = gInstance;
    if (m == nullptr) {
        VastaLog(1, "CVastaMemoryManager", "No instance of Memory Manager exists to shutdown.");
        return false;
    }
    m->m_busy = true;
    bool allFreed = m->Header()->freeBytes >= m->Header()->total - kHeaderSize - 7u;
    // The pair goes back to the standard heap before the lock (whose name came from it) is freed.
    VastaSetAllocationPair(nullptr, nullptr);
    if (m->m_lock != nullptr) {
        m->m_lock->~CVastaCriticalSection();
        std::free(m->m_lock);
    }
    std::memset(m->m_base, 0, m->m_size);
    m->~CVastaMemoryManager();
    gInstance = nullptr;
    return allFreed;
}

void* CVastaMemoryManager::Allocate(size_t n)
{
    if (n > 0xFFFFFFF0u)
        return nullptr;
    bool locked = !m_busy && m_lock != nullptr;
    if (locked)
        m_lock->Enter("Allocate");
    uint32_t b = (uint32_t(n) + 8u + 7u) & ~7u;
    VastaMemoryHeader* h = Header();
    uint32_t prev = 0, cur = h->freeList;
    // Bounded walk: a free list never holds more blocks than the buffer has 8-byte slots.
    uint32_t guard = m_size / 8u + 1u;
    while (cur != 0 && guard-- > 0 && Block(cur)->size < b) {
        prev = cur;
        cur = Block(cur)->next;
    }
    if (cur == 0 || guard == 0) {
        if (locked)
            m_lock->Leave("Allocate");
        VastaLog(1, "CVastaMemoryManager", "Memory Manager could not find free space of size %d", int(n));
        return nullptr;
    }
    VastaBlockHeader* blk = Block(cur);
    uint32_t next = blk->next;
    if (prev != 0)
        Block(prev)->next = next;
    else
        h->freeList = next;
    h->freeBytes -= blk->size;
    IndexRemove(cur, next);
    // A remainder of a bare 8-byte header could hold nothing: such a block is used whole.
    if (blk->size > b + 8u) {
        // Free blocks are kept cleared (the buffer starts zeroed, every freed block is cleared and a
        // merge clears the header it absorbs), so the tail only needs its own header. It takes the
        // block's place in the list: no free block lies between the block's predecessor and it.
        uint32_t tail = cur + b;
        uint32_t tailSize = blk->size - b;
        Block(tail)->size = tailSize;
        Block(tail)->next = 0;
        InsertFree(tail, prev);
    } else {
        b = blk->size;
    }
    blk->size = b;
    blk->next = 0;
    if (locked)
        m_lock->Leave("Allocate");
    return m_base + cur + 8u;
}

uint32_t CVastaMemoryManager::FreeBefore(uint32_t offset) const
{
    const uint32_t chunk = offset >> m_chunkShift;
    uint32_t p = m_chunkHead[chunk];
    if (p == 0 || p >= offset) {
        // The nearest chunk below with a free block: no free block starts between it and here.
        p = 0;
        for (int word = int(chunk / 64u); word >= 0 && p == 0; --word) {
            uint64_t bits = m_chunkHasFree[word];
            if (uint32_t(word) == chunk / 64u)
                bits &= (uint64_t(1) << (chunk % 64u)) - 1u;
            if (bits != 0)
                p = m_chunkHead[uint32_t(word) * 64u + 63u - uint32_t(__builtin_clzll(bits))];
        }
        if (p == 0)
            return 0;
    }
    for (uint32_t next = Block(p)->next; next != 0 && next < offset && Follows(p, next); next = Block(p)->next)
        p = next;
    return p;
}

void CVastaMemoryManager::IndexAdd(uint32_t offset)
{
    const uint32_t chunk = offset >> m_chunkShift;
    if (m_chunkHead[chunk] == 0 || offset < m_chunkHead[chunk])
        m_chunkHead[chunk] = offset;
    m_chunkHasFree[chunk / 64u] |= uint64_t(1) << (chunk % 64u);
}

void CVastaMemoryManager::IndexRemove(uint32_t offset, uint32_t next)
{
    const uint32_t chunk = offset >> m_chunkShift;
    if (m_chunkHead[chunk] != offset)
        return;
    m_chunkHead[chunk] = next != 0 && (next >> m_chunkShift) == chunk ? next : 0;
    if (m_chunkHead[chunk] == 0)
        m_chunkHasFree[chunk / 64u] &= ~(uint64_t(1) << (chunk % 64u));
}

void CVastaMemoryManager::InsertFree(uint32_t offset, uint32_t prev)
{
    VastaMemoryHeader* h = Header();
    VastaBlockHeader* blk = Block(offset);
    h->freeBytes += blk->size;
    const uint32_t cur = prev != 0 ? Block(prev)->next : h->freeList;
    blk->next = cur;
    if (prev != 0)
        Block(prev)->next = offset;
    else
        h->freeList = offset;
    IndexAdd(offset);
    // Merge with the following block, then with the preceding one.
    if (cur != 0 && offset + blk->size == cur) {
        uint32_t nextNext = Block(cur)->next;
        uint32_t merged = blk->size + Block(cur)->size;
        std::memset(m_base + cur, 0, sizeof(VastaBlockHeader));
        blk->size = merged;
        blk->next = nextNext;
        IndexRemove(cur, nextNext);
    }
    if (prev != 0 && prev + Block(prev)->size == offset) {
        VastaBlockHeader* p = Block(prev);
        uint32_t merged = p->size + blk->size;
        uint32_t after = blk->next;
        std::memset(m_base + offset, 0, sizeof(VastaBlockHeader));
        p->size = merged;
        p->next = after;
        IndexRemove(offset, after);
    }
}

void CVastaMemoryManager::Free(void* p)
{
    if (p == nullptr)
        return;
    uint8_t* q = static_cast<uint8_t*>(p);
    if (q < m_base + kHeaderSize + 8u || q >= m_base + m_size) {
        VastaLog(1, "CVastaMemoryManager",
                 "Address 0x%.2x is not in range(%.2x to %.2x) being managed by the Memory Manager.  Memory will NOT "
                 "be freed.",
                 unsigned(reinterpret_cast<uintptr_t>(p)), unsigned(reinterpret_cast<uintptr_t>(m_base)),
                 unsigned(reinterpret_cast<uintptr_t>(m_base + m_size)));
        return;
    }
    bool locked = !m_busy && m_lock != nullptr;
    if (locked)
        m_lock->Enter("Free");
    uint32_t offset = uint32_t(q - m_base) - 8u;
    VastaBlockHeader* blk = Block(offset);
    uint32_t size = blk->size;
    const uint32_t prev = FreeBefore(offset);
    const uint32_t successor = prev != 0 ? Block(prev)->next : Header()->freeList;
    // A block already on the free list, or an address inside a free block, is not freed (again):
    // inserting it would link the block to itself or clear the list's links.
    if (successor == offset || (prev != 0 && uint64_t(prev) + Block(prev)->size > offset)) {
        VastaLog(1, "CVastaMemoryManager", "Address 0x%.2x is already free.  Memory will NOT be freed again.",
                 unsigned(reinterpret_cast<uintptr_t>(p)));
    } else if (size >= 8u && (size & 7u) == 0 && uint64_t(offset) + size <= m_size) {
        std::memset(m_base + offset, 0, size);
        blk->size = size;
        InsertFree(offset, prev);
    }
    if (locked)
        m_lock->Leave("Free");
}

size_t CVastaMemoryManager::FreeBlocks(uint32_t* offsets, uint32_t* sizes, size_t max) const
{
    size_t n = 0;
    uint32_t guard = m_size / 8u + 1u;
    for (uint32_t cur = Header()->freeList; cur != 0 && n < max && guard-- > 0; cur = Block(cur)->next, ++n) {
        offsets[n] = cur;
        sizes[n] = Block(cur)->size;
    }
    return n;
}

uint32_t CVastaMemoryManager::BlockSize(const void* p) const
{
    const uint8_t* q = static_cast<const uint8_t*>(p);
    if (q < m_base + kHeaderSize + 8u || q >= m_base + m_size)
        return 0;
    return Block(uint32_t(q - m_base) - 8u)->size;
}

void* CVastaMemoryManager::HookAllocate(size_t n)
{
    if (gInstance == nullptr) {
        VastaLog(1, "CVastaMemoryManager",
                 "Memory Manager allocator being used yet not instance of MemoryManager exists.  Returning NULL.");
        return nullptr;
    }
    return gInstance->Allocate(n);
}

void CVastaMemoryManager::HookFree(void* p)
{
    if (gInstance == nullptr) {
        VastaLog(1, "CVastaMemoryManager",
                 "Memory Manager allocator being used yet not instance of MemoryManager exists.  Returning NULL.");
        return;
    }
    gInstance->Free(p);
}

uint32_t VastaSetCustomMemoryFunctions(VastaAllocFunc alloc, VastaFreeFunc free)
{
    if (Process().clientExists) {
        VastaLog(1, "XVastaAdClient", "Already initialized, can't SetCustomMemoryFunctions.");
        return 201;
    }
    VastaSetAllocationPair(alloc, free);
    return 0;
}

uint32_t VastaSetCustomMemoryBuffer(void* buffer, uint32_t size)
{
    if (Process().clientExists) {
        VastaLog(1, "XVastaAdClient",
                 "Already initialized, can't SetCustomMemoryBuffer.  Using global heap for all allocations...");
        return 201;
    }
    if (CVastaMemoryManager::Create(buffer, size) == nullptr)
        return 101;
    VastaSetAllocationPair(CVastaMemoryManager::HookAllocate, CVastaMemoryManager::HookFree);
    return 0;
}

} // namespace VastaAdClient3
