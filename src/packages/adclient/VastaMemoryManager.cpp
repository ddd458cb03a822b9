#include "packages/adclient/VastaMemoryManager.h"

#include "host/SingleThread.h"
#include "packages/adclient/VastaProcess.h"

#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace VastaAdClient3 {

namespace {
CVastaMemoryManager* gInstance = nullptr;

// Whether a call takes the manager's lock. It is skipped while the manager itself is being made or
// taken down, and while the process has only one thread: then no other thread can be inside the
// manager, and none can start before this call returns (only this thread could start it). Once a
// second thread has started every call locks; each call leaves the lock only when it took it.
bool TakesLock(bool busy, const CVastaCriticalSection* lock)
{
    return !busy && lock != nullptr && !host::ProcessHasOneThread();
}
// The offset kept past the last free block: above every offset, so no compare counts it as below.
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
// The manager object itself lives outside the buffer it manages.
alignas(CVastaMemoryManager) unsigned char gStorage[sizeof(CVastaMemoryManager)];
} // namespace

uint32_t CVastaMemoryManager::FreeCapacity(uint32_t size)
{
    const uint32_t area = (size - kHeaderSize) & ~7u;
    return ((area + 16u) / 32u + 3u) & ~3u;
}

CVastaMemoryManager::CVastaMemoryManager(uint8_t* base, uint32_t size, uint32_t* arrays, uint32_t capacity)
    : m_base(base), m_size(size), m_freeOffsets(arrays), m_freeSizes(arrays + capacity + kSlack), m_freeCapacity(capacity)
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
    for (uint32_t k = 1; k < capacity + kSlack; ++k)
        m_freeOffsets[k] = kNoOffset;
    m_freeOffsets[0] = kHeaderSize;
    m_freeSizes[0] = areaSize;
    m_freeCount = 1;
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
    // The free blocks' arrays come from the standard heap, as the lock does.
    const uint32_t capacity = FreeCapacity(size);
    uint32_t* arrays = static_cast<uint32_t*>(std::calloc((size_t(capacity) + kSlack) * 2u, sizeof(uint32_t)));
    if (arrays == nullptr) {
        VastaLog(1, "CVastaMemoryManager",
                 "No memory for the memory manager's free blocks.  Global Allocators or previous custom allocators "
                 "will be used.");
        return nullptr;
    }
    // The lock's name is copied through the pair in force: the standard heap, as the manager's own
    // pair is installed only after it exists.
    gInstance = new (gStorage) CVastaMemoryManager(static_cast<uint8_t*>(buffer), size, arrays, capacity);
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
    std::free(m->m_freeOffsets);
    std::memset(m->m_base, 0, m->m_size);
    m->~CVastaMemoryManager();
    gInstance = nullptr;
    return allFreed;
}

uint32_t CVastaMemoryManager::FirstFit(uint32_t b) const
{
    // One size at a time: the arrays have just been written by the last call, and a 4-byte load
    // takes its value straight from a 4-byte store still on its way to the cache, where a 16-byte
    // load over such stores waits until they have reached it.
    uint32_t k = 0;
    while (k < m_freeCount && m_freeSizes[k] < b)
        ++k;
    return k;
}

uint32_t CVastaMemoryManager::FreeBelow(uint32_t offset) const
{
    // Halvings while more than 32 blocks remain; then two rounds of independent compares over
    // the 32 entries from there (a compare of every fourth entry, then of the four from the
    // group found) instead of five more halvings, each waiting for the one before. The answer
    // lies within those 32 entries; the entries past it, real ones and the padding past the
    // last block alike, are at or above the offset, so they count as nothing.
    const uint32_t* a = m_freeOffsets;
    uint32_t n = m_freeCount;
    while (n > 32u) {
        const uint32_t half = n / 2u;
        a = a[half] < offset ? a + half : a;
        n -= half;
    }
    const uint32_t group = 4u * (uint32_t(a[3] < offset) + uint32_t(a[7] < offset) + uint32_t(a[11] < offset) +
                                 uint32_t(a[15] < offset) + uint32_t(a[19] < offset) + uint32_t(a[23] < offset) +
                                 uint32_t(a[27] < offset));
    const uint32_t* g = a + group;
    return uint32_t(g - m_freeOffsets) + uint32_t(g[0] < offset) + uint32_t(g[1] < offset) + uint32_t(g[2] < offset) +
           uint32_t(g[3] < offset);
}

void CVastaMemoryManager::LinkBefore(uint32_t i, uint32_t next)
{
    if (i == 0)
        Header()->freeList = next;
    else
        Block(m_freeOffsets[i - 1])->next = next;
}

namespace {
// Sixteen entries moved one place up or down, every load before the first store (so the moves
// may overlap).
inline void MoveSixteen(uint32_t* to, const uint32_t* from)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), d);
}
} // namespace

// Fewer than 16 entries from the place on are moved as sixteen, the padding past the last block
// with them (it stays padding): one shape of move whatever the count, where a copy of the exact
// length chooses its way by the length.
void CVastaMemoryManager::InsertEntry(uint32_t i, uint32_t offset, uint32_t size)
{
    // The arrays have room for one more (the count is below the capacity), so the sixteen end
    // within the room's slack.
    if (m_freeCount - i < 16u) {
        MoveSixteen(m_freeOffsets + i + 1, m_freeOffsets + i);
        MoveSixteen(m_freeSizes + i + 1, m_freeSizes + i);
    } else {
        std::memmove(m_freeOffsets + i + 1, m_freeOffsets + i, size_t(m_freeCount - i) * sizeof(uint32_t));
        std::memmove(m_freeSizes + i + 1, m_freeSizes + i, size_t(m_freeCount - i) * sizeof(uint32_t));
    }
    m_freeOffsets[i] = offset;
    m_freeSizes[i] = size;
    ++m_freeCount;
}

void CVastaMemoryManager::RemoveEntry(uint32_t i)
{
    --m_freeCount;
    if (m_freeCount - i < 16u) {
        MoveSixteen(m_freeOffsets + i, m_freeOffsets + i + 1);
        MoveSixteen(m_freeSizes + i, m_freeSizes + i + 1);
    } else {
        std::memmove(m_freeOffsets + i, m_freeOffsets + i + 1, size_t(m_freeCount - i) * sizeof(uint32_t));
        std::memmove(m_freeSizes + i, m_freeSizes + i + 1, size_t(m_freeCount - i) * sizeof(uint32_t));
        m_freeOffsets[m_freeCount] = kNoOffset;
        m_freeSizes[m_freeCount] = 0;
    }
}

void* CVastaMemoryManager::Allocate(size_t n)
{
    if (n > 0xFFFFFFF0u)
        return nullptr;
    const bool locked = TakesLock(m_busy, m_lock);
    if (locked)
        m_lock->Enter("Allocate");
    uint32_t b = (uint32_t(n) + 8u + 7u) & ~7u;
    // First fit: the lowest free block of at least b bytes.
    const uint32_t i = FirstFit(b);
    if (i == m_freeCount) {
        if (locked)
            m_lock->Leave("Allocate");
        VastaLog(1, "CVastaMemoryManager", "Memory Manager could not find free space of size %d", int(n));
        return nullptr;
    }
    VastaMemoryHeader* h = Header();
    const uint32_t cur = m_freeOffsets[i];
    const uint32_t size = m_freeSizes[i];
    const uint32_t next = i + 1u < m_freeCount ? m_freeOffsets[i + 1u] : 0u;
    // A remainder of a bare 8-byte header could hold nothing: such a block is used whole.
    if (size > b + 8u) {
        // Free blocks are kept cleared (the buffer starts zeroed, every freed block is cleared and a
        // merge clears the header it absorbs), so the tail only needs its own header. It takes the
        // block's place in the list: it touches neither free neighbour, so nothing merges.
        const uint32_t tail = cur + b;
        h->freeBytes -= b;
        Block(tail)->size = size - b;
        Block(tail)->next = next;
        LinkBefore(i, tail);
        m_freeOffsets[i] = tail;
        m_freeSizes[i] = size - b;
    } else {
        b = size;
        h->freeBytes -= size;
        LinkBefore(i, next);
        RemoveEntry(i);
    }
    VastaBlockHeader* blk = Block(cur);
    blk->size = b;
    blk->next = 0;
    if (locked)
        m_lock->Leave("Allocate");
    return m_base + cur + 8u;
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
    const bool locked = TakesLock(m_busy, m_lock);
    if (locked)
        m_lock->Enter("Free");
    const uint32_t offset = uint32_t(q - m_base) - 8u;
    VastaBlockHeader* blk = Block(offset);
    uint32_t size = blk->size;
    // The free blocks below the block and the first at or above it.
    const uint32_t i = FreeBelow(offset);
    const bool hasPrev = i > 0, hasNext = i < m_freeCount;
    const uint32_t prevEnd = hasPrev ? m_freeOffsets[i - 1] + m_freeSizes[i - 1] : 0u;
    const uint32_t nextAt = hasNext ? m_freeOffsets[i] : m_size;
    const bool mergePrev = hasPrev && prevEnd == offset;
    const bool mergeNext = hasNext && offset + size == nextAt;
    // A block already on the free list, or an address inside a free block, is not freed (again):
    // inserting it would link the block to itself or clear the list's links. Nor is a "block"
    // whose size reaches into the next free block: no block handed out does.
    if ((hasNext && nextAt == offset) || (hasPrev && prevEnd > offset)) {
        VastaLog(1, "CVastaMemoryManager", "Address 0x%.2x is already free.  Memory will NOT be freed again.",
                 unsigned(reinterpret_cast<uintptr_t>(p)));
    } else if (size < 8u || (size & 7u) != 0 || uint64_t(offset) + size > nextAt ||
               (!mergePrev && !mergeNext && m_freeCount == m_freeCapacity)) {
        // (A free that would leave more free blocks than the area holds, every one merged with
        // its neighbours, can only be of an address never handed out.)
        VastaLog(1, "CVastaMemoryManager", "Address 0x%.2x is not a block of the Memory Manager.  Memory will NOT be freed.",
                 unsigned(reinterpret_cast<uintptr_t>(p)));
    } else {
        std::memset(m_base + offset, 0, size);
        Header()->freeBytes += size;
        // Merging clears the header the merged block absorbs; the merged block carries the sum.
        const uint32_t follows = mergeNext ? i + 1u : i;
        const uint32_t after = follows < m_freeCount ? m_freeOffsets[follows] : 0u;
        if (mergeNext) {
            size += m_freeSizes[i];
            std::memset(m_base + nextAt, 0, sizeof(VastaBlockHeader));
        }
        if (mergePrev) {
            VastaBlockHeader* prev = Block(m_freeOffsets[i - 1]);
            m_freeSizes[i - 1] += size;
            prev->size = m_freeSizes[i - 1];
            prev->next = after;
            if (mergeNext)
                RemoveEntry(i);
        } else {
            blk->size = size;
            blk->next = after;
            LinkBefore(i, offset);
            if (mergeNext) {
                m_freeOffsets[i] = offset;
                m_freeSizes[i] = size;
            } else {
                InsertEntry(i, offset, size);
            }
        }
    }
    if (locked)
        m_lock->Leave("Free");
}

size_t CVastaMemoryManager::FreeBlocks(uint32_t* offsets, uint32_t* sizes, size_t max) const
{
    const size_t n = m_freeCount < max ? m_freeCount : max;
    std::memcpy(offsets, m_freeOffsets, n * sizeof(uint32_t));
    std::memcpy(sizes, m_freeSizes, n * sizeof(uint32_t));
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
