/*
 * Caches free blocks in rows by size class, so that the main memory is reached in batches rather
 * than once per block. Refilling a row hands one block to the caller and keeps the others;
 * flushing gives blocks back until half the maximum is left. Blocks over
 * MEMORY_MAX_SIZE_SMALL_BLOCK bypass the rows. Sized and aligned allocations store a 16-byte
 * header before the payload, so that their frees need only the pointer. Heap segments for the
 * stack form a chain, each holding the state it replaced, and are released newest first.
 */
#include "physics/base/memory/hkThreadMemory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/system/hkError.h"

namespace {

thread_local hkThreadMemory* t_threadMemory = nullptr;

// Value of segmentStart while no heap segment is active; releasing the oldest segment brings it
// back from the saved state.
char* const kAllOnes = reinterpret_cast<char*>(~uintptr_t(0));

// Returns the first row whose limit holds n, counting from 1: 100 exceeds 96 and gets row 7, with
// blocks of 128 bytes.
int rowForSize(int n)
{
    static const int limits[] = {8, 16, 32, 48, 64, 96, 128, 160, 192, 256, 320, 512, 1024, 2048, 4096, 8192};
    for (int i = 0; i < 16; ++i) {
        if (n <= limits[i]) {
            return i + 1;
        }
    }
    return 16;
}

} // namespace

hkThreadMemory::hkThreadMemory(hkMemory* mainMemory, int maxNumElemsOnFreeList)
    : m_mainMemory(mainMemory), m_referenceCount(1)
{
    m_stack.segmentStart = kAllOnes;
    // A maximum of 0 turns caching off: refillRow and flushRow then pass single blocks to and from
    // the main memory.
    if (mainMemory && mainMemory->isDebugMemory()) {
        m_maxNumElemsOnFreeList = 0;
    } else {
        m_maxNumElemsOnFreeList = std::clamp(maxNumElemsOnFreeList, 0, int(MEMORY_MAX_CACHE_LENGTH));
    }
    std::fill(std::begin(m_rowSize), std::end(m_rowSize), 0);
    // Each row's size is the largest request size that maps to it.
    for (int n = 0; n <= 512; ++n) {
        int row = rowForSize(n);
        m_smallSizeToRow[n] = static_cast<uint8_t>(row);
        m_rowSize[row] = n;
    }
    // Steps of 1024 are enough because the row limits above 512 are multiples of 1024. Ascending
    // order leaves the largest size in place: 5120 to 8192 all write row 16, which ends with 8192.
    for (int n = 1024; n <= MEMORY_MAX_SIZE_SMALL_BLOCK; n += 1024) {
        int row = rowForSize(n);
        m_largeSizeToRow[(n - 1) >> MEMORY_SMALL_BLOCK_RSHIFT_BITS] = row;
        m_rowSize[row] = n;
    }
}

hkThreadMemory::~hkThreadMemory()
{
    // Cached blocks go back to the main memory, which must therefore still exist here.
    releaseCachedMemory();
}

void hkThreadMemory::deleteObject(bool freeMemory)
{
    this->~hkThreadMemory();
    if (freeMemory) {
        hkSystemFree(this);
    }
}

hkThreadMemory* hkThreadMemory::getInstancePtr()
{
    return t_threadMemory;
}

void hkThreadMemory::replaceInstance(hkThreadMemory* memory)
{
    // Adding before removing keeps the object alive when a thread installs its current instance
    // again.
    if (memory) {
        memory->addReference();
    }
    if (t_threadMemory) {
        t_threadMemory->removeReference();
    }
    t_threadMemory = memory;
}

void hkThreadMemory::removeReference()
{
    if (--m_referenceCount == 0) {
        deleteObject(true);
    }
}

void* hkThreadMemory::allocateLargerBlock(int n, int tag)
{
    if (n > MEMORY_MAX_SIZE_SMALL_BLOCK) {
        return m_mainMemory->allocateChunk(n, tag);
    }
    if (n < 0) {
        return nullptr;
    }
    return allocateFromRow(getRow(n));
}

void hkThreadMemory::deallocateLargerBlock(void* p, int n, int tag)
{
    if (!p) {
        return;
    }
    if (n > MEMORY_MAX_SIZE_SMALL_BLOCK) {
        m_mainMemory->deallocateChunk(p, n, tag);
        return;
    }
    giveToRow(getRow(n < 0 ? 0 : n), p);
}

void* hkThreadMemory::refillRow(int row)
{
    // Asks for the row's full size, not the caller's, because flushRow gives the block back with
    // that same size.
    if (m_maxNumElemsOnFreeList == 0) {
        return m_mainMemory->allocateChunk(m_rowSize[row], 0);
    }
    void* local[MEMORY_BATCH_SIZE] = {};
    const int k = std::min(m_maxNumElemsOnFreeList, int(MEMORY_BATCH_SIZE));
    m_mainMemory->allocateChunkBatch(local, k, m_rowSize[row]);
    // A manager that runs short may leave entries null: those are never put on the row.
    void* result = nullptr;
    for (int i = 0; i < k; ++i) {
        if (!local[i]) {
            continue;
        }
        // The first block obtained goes to the caller: of 8 blocks without nulls, 7 land on the
        // row. If all are null, the result is null.
        if (!result) {
            result = local[i];
        } else {
            push(row, local[i]);
        }
    }
    return result;
}

void hkThreadMemory::flushRow(int row, void* p)
{
    if (m_maxNumElemsOnFreeList == 0) {
        m_mainMemory->deallocateChunk(p, m_rowSize[row], 0);
        return;
    }
    // Emptying only half leaves blocks for coming allocations and room for coming frees. With a
    // maximum of 100 and a full row, 50 blocks go back and p makes the count 51.
    const int half = m_maxNumElemsOnFreeList / 2;
    while (m_rows[row].count > half) {
        void* batch[MEMORY_BATCH_SIZE] = {};
        const int k = std::min(m_rows[row].count - half, int(MEMORY_BATCH_SIZE));
        for (int i = 0; i < k; ++i) {
            batch[i] = pop(row);
        }
        m_mainMemory->deallocateChunkBatch(batch, k, m_rowSize[row]);
    }
    push(row, p);
}

void hkThreadMemory::clearRow(int row)
{
    while (m_rows[row].count > 0) {
        void* batch[MEMORY_BATCH_SIZE] = {};
        int k = 0;
        while (k < MEMORY_BATCH_SIZE && m_rows[row].head) {
            batch[k++] = pop(row);
        }
        // The list ended before the count reached 0; without this reset the outer loop would never
        // finish.
        if (k == 0) {
            m_rows[row].count = 0;
            break;
        }
        m_mainMemory->deallocateChunkBatch(batch, k, m_rowSize[row]);
    }
}

void hkThreadMemory::releaseCachedMemory()
{
    for (int row = MEMORY_MAX_ALL_ROW - 1; row >= 0; --row) {
        if (m_rows[row].count != 0) {
            clearRow(row);
        }
    }
}

void* hkThreadMemory::allocateSized(int n, int tag)
{
    // The upper bound keeps n + 16 from overflowing an int.
    if (n < 0 || n > 0x7FFFFFFF - 16) {
        return nullptr;
    }
    auto* h = static_cast<uint32_t*>(allocateBlock(n + 16, tag));
    if (!h) {
        return nullptr;
    }
    h[0] = SIZED_MAGIC;
    h[1] = static_cast<uint32_t>(n);
    h[2] = static_cast<uint32_t>(tag);
    return reinterpret_cast<char*>(h) + 16;
}

void hkThreadMemory::deallocateSized(void* p)
{
    if (!p) {
        return;
    }
    // Size and tag are read before the block is given back, since the header lies inside it. The
    // size passed on is again n + 16, which leads to the same row as the allocation.
    auto* h = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 16);
    const int n = static_cast<int>(h[1]);
    const int tag = static_cast<int>(h[2]);
    h[0] = FREED_MAGIC;
    deallocateBlock(h, n + 16, tag);
}

void* hkThreadMemory::allocateAligned(int alignment, int n, int tag)
{
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || n < 0) {
        return nullptr;
    }
    char* b = static_cast<char*>(allocateBlock(alignment + n + 16, tag));
    if (!b) {
        return nullptr;
    }
    // Finds an aligned payload with at least 16 bytes before it for the header. For b = 0x1010 and
    // alignment 64, the sum 0x105F is rounded down to 0x1040, so the header sits at 0x1030 and the
    // distance is 0x30.
    const uintptr_t p = (reinterpret_cast<uintptr_t>(b) + alignment + 15) & ~uintptr_t(alignment - 1);
    auto* h = reinterpret_cast<uint32_t*>(p - 16);
    h[0] = SIZED_MAGIC;
    // The stored size includes the alignment, so that adding 16 in deallocateAligned gives the
    // size of the whole block.
    h[1] = static_cast<uint32_t>(alignment + n);
    h[2] = static_cast<uint32_t>(tag);
    h[3] = static_cast<uint32_t>(p - reinterpret_cast<uintptr_t>(b));
    return reinterpret_cast<void*>(p);
}

void hkThreadMemory::deallocateAligned(void* p)
{
    if (!p) {
        return;
    }
    auto* h = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 16);
    const int size = static_cast<int>(h[1]);
    const int tag = static_cast<int>(h[2]);
    const uint32_t distance = h[3];
    h[0] = FREED_MAGIC;
    // The payload may start more than 16 bytes into the block, so the stored distance leads back
    // to its real start.
    deallocateBlock(static_cast<char*>(p) - distance, size + 16, tag);
}

void hkThreadMemory::setStackArea(void* buffer, int size)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    // Rounding up to 16 can skip up to 15 bytes, while end still marks the real end of the buffer.
    m_stack.current = reinterpret_cast<char*>((b + 15) & ~uintptr_t(15));
    m_stack.segmentStart = kAllOnes;
    m_stack.initialSize = size;
    m_stack.end = static_cast<char*>(buffer) + size;
}

void* hkThreadMemory::allocateStackSegment(int n)
{
    if (m_stack.current == nullptr) {
        hkError::report(hkError::MESSAGE_ERROR, 0x2BEBBA62,
                        "The system needs to use a local stack for simulation.\n"
                        "You need to call hkThreadMemory::setStackArea() to set up a buffer for this stack. "
                        "Failure to do this results in lots of heap allocations which can lead to large slowdowns.",
                        "Memory/hkThreadMemory", 301);
    }
    // Leaves at least 1024 spare bytes, so that small requests can follow in the same segment: n =
    // 100 gives 4096, n = 5000 gives 6024.
    const int len = std::max(n + 1024, 4096);
    hkThreadMemory* owner = getInstancePtr() ? getInstancePtr() : this;
    char* s = static_cast<char*>(owner->allocateBlock(len + STACK_SEGMENT_HEADER, HK_MEMORY_CLASS_ARRAY));
    if (!s) {
        return nullptr;
    }
    // The segment's header saves the area it replaces: four addresses.
    char** saved = reinterpret_cast<char**>(s);
    // The old state must be saved before the fields below are overwritten; releaseStackSegment
    // reads it back in the same order.
    saved[0] = m_stack.current;
    saved[1] = m_stack.segment;
    saved[2] = m_stack.segmentStart;
    saved[3] = m_stack.end;
    m_stack.segment = s;
    m_stack.segmentStart = s + STACK_SEGMENT_HEADER;
    // The first n bytes belong to this request, so the next one starts behind them.
    m_stack.current = s + STACK_SEGMENT_HEADER + n;
    m_stack.end = s + STACK_SEGMENT_HEADER + len;
    return s + STACK_SEGMENT_HEADER;
}

void hkThreadMemory::releaseStackSegment(void*)
{
    // The argument is ignored: the newest segment is the one released, so callers must release in
    // reverse order of allocation.
    char* segment = m_stack.segment;
    if (!segment) {
        return;
    }
    // Computed before the restore replaces end and segmentStart; it equals the len plus header
    // that was allocated.
    const int size = static_cast<int>(m_stack.end - m_stack.segmentStart) + STACK_SEGMENT_HEADER;
    char** saved = reinterpret_cast<char**>(m_stack.segmentStart - STACK_SEGMENT_HEADER);
    m_stack.current = saved[0];
    m_stack.segment = saved[1];
    m_stack.segmentStart = saved[2];
    m_stack.end = saved[3];
    // Freed last, because the saved state was read from inside this block.
    deallocateBlock(segment, size, HK_MEMORY_CLASS_ARRAY);
}
