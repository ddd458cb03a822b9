/*
 * Serves allocations from one heap per pool index, cutting blocks out of an address-ordered free
 * list and merging them back on release. bMemoryPoolAllocate turns the flags into alignment and
 * direction, AllocBlock splits a free block or borrows from the system heap, and the new header
 * joins the allocation list. bMemoryPoolFree and bMemoryPoolTrim step back from the pointer to its
 * header, find the owning pool there and hand memory to AddFreeBlock. Both lists are threaded
 * through the managed memory itself, so Validate and Dump work by walking them. bInitMemoryPool
 * has to come first, and bCloseMemoryPool only after every allocation is freed.
 */
#include "game/core/memory/MemoryPool.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/debug/bMutex.h"
#include "game/core/memory/MemoryDiagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using namespace bMemoryPoolLayout;

namespace {

// Headers may sit at any 4-byte boundary (the alignment arithmetic works in 4-byte units), so
// they are declared with 4-byte alignment and the compiler never assumes more.
struct __attribute__((packed, aligned(4))) FreeBlock {
    FreeBlock* next;
    FreeBlock* prev;
    // Counts the whole block, this header included, so address + length is the first byte after
    // it. The field is signed 32-bit, which limits a free block, merged ones too, to below 2 GB.
    int32_t length;
    uint32_t magic;
};
// Two 8-byte pointers and two 4-byte fields give 24, so the layout assumes 64-bit pointers. It is
// also the smallest block that can exist, because each free block must hold its own header.
static_assert(sizeof(FreeBlock) == kFreeBlockSize);

// Sits directly before the user pointer, not at the block start: block start + padding = header,
// and header + 28 = user pointer. Freeing has to undo both steps.
struct __attribute__((packed, aligned(4))) AllocationHeader {
    AllocationHeader* next;
    AllocationHeader* prev;
    uint8_t poolIndex;
    uint8_t magic;
    uint16_t padding;     // bytes between the block start and this header
    uint32_t blockLength; // bytes taken from the free list, padding included
    uint32_t requestedSize;
};
static_assert(sizeof(AllocationHeader) == kAllocationHeaderSize);

// Record of one borrowed block. It is allocated separately from the memory it describes, so that
// memory can become one entirely free block.
struct Overflow {
    Overflow* next;
    Overflow* prev;
    uint8_t* memory;
    size_t size;
};

// The list sentinels live inside this object and the lists are circular through them, so a Pool
// must stay at one address while in use; it is created with new and never copied.
struct Pool {
    const char* name = nullptr;
    int index = 0;
    FreeBlock freeHead{};        // sentinel of the free list (ascending addresses)
    AllocationHeader allocHead{}; // sentinel of the allocation list
    Overflow overflowHead{};      // sentinel of the borrowed blocks
    uint8_t* initialMemory = nullptr;
    size_t initialSize = 0;
    // Falls with each free, while allocationCount below is a running total that is never reduced.
    int liveAllocations = 0;
    int allocationCount = 0;
    // The initial block plus the blocks currently borrowed; it shrinks when a borrowed block goes
    // back.
    size_t totalBytes = 0;
    // Counts whole blocks taken from the free list, with headers, padding and rounding, not the
    // requested sizes.
    size_t allocatedBytes = 0;
    size_t peakAllocatedBytes = 0;
    bool fill = true;
    bMutex lock; // recursive: operations nest
    bPoolOverride record;
};

// A null slot means the index has no pool. The pool locks guard the contents of the pools, not
// this table.
Pool* gPools[bAllocFlags::kNumPools];

// Holds a pool's lock for a scope.
class PoolLock {
public:
    explicit PoolLock(bMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~PoolLock() { mMutex.Unlock(); }
    // A copied guard would unlock the mutex twice.
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    bMutex& mMutex;
};

// Gives null both for an index out of range and for an unused slot, so callers need a single test.
Pool* PoolAt(int index)
{
    return (index >= 0 && index < bAllocFlags::kNumPools) ? gPools[index] : nullptr;
}

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Tells whether bytes starting at p lie wholly inside the initial block or one borrowed block.
// Validate uses it before it reads through a link.
bool InRange(const Pool& pool, const void* p, size_t bytes)
{
    const uintptr_t a = Addr(p);
    auto inside = [&](const uint8_t* start, size_t size) {
        // The distance from the start is compared with the size before it is subtracted, so
        // neither unsigned subtraction can wrap around.
        return a >= Addr(start) && a - Addr(start) <= size && size - (a - Addr(start)) >= bytes;
    };
    if (inside(pool.initialMemory, pool.initialSize))
        return true;
    for (const Overflow* o = pool.overflowHead.next; o != &pool.overflowHead; o = o->next)
        if (inside(o->memory, o->size))
            return true;
    return false;
}

void UpdatePeak(Pool& pool)
{
    if (pool.allocatedBytes > pool.peakAllocatedBytes)
        pool.peakAllocatedBytes = pool.allocatedBytes;
}

// The sentinel guarantees a neighbour on both sides, so no null tests are needed. The removed
// block's own links and magic stay as they were.
void Unlink(FreeBlock* b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

// Passing the sentinel as where appends at the tail, which is how a block with the highest address
// is added.
void InsertBefore(FreeBlock* b, FreeBlock* where)
{
    b->next = where;
    b->prev = where->prev;
    where->prev->next = b;
    where->prev = b;
}

// Gives [address, address + length) back to the free list, merging with its neighbours, and
// returns a borrowed block to the system heap once it is entirely free again.
void AddFreeBlock(Pool& pool, uint8_t* address, size_t length)
{
    PoolLock guard(pool.lock);
    auto* block = reinterpret_cast<FreeBlock*>(address);
    block->length = static_cast<int32_t>(length);
    block->magic = kFreeMagic;
    // The list must stay in ascending address order: merging looks only at the direct list
    // neighbours, and the placement walks take list order as address order.
    FreeBlock* after = pool.freeHead.next;
    while (after != &pool.freeHead && Addr(after) < Addr(block))
        after = after->next;
    InsertBefore(block, after);

    size_t fillEnd = length;
    // The following block is absorbed first, so its length is already included if the block then
    // merges into the one before. Example: freeing 64 bytes at 0x1040 between free blocks 0x1000
    // (64 bytes) and 0x1080 (128 bytes) first gives 192 at 0x1040, then 256 at 0x1000.
    if (after != &pool.freeHead && Addr(address) + length == Addr(after)) {
        block->length += after->length;
        Unlink(after);
        fillEnd += kFreeBlockSize; // the absorbed header is free memory now
    }
    FreeBlock* result = block;
    FreeBlock* before = block->prev;
    if (before != &pool.freeHead && Addr(before) + static_cast<size_t>(before->length) == Addr(block)) {
        before->length += block->length;
        Unlink(block);
        result = before;
    }
    // Only bytes that are not already patterned are written. A surviving new header is skipped;
    // once merged into the block before, that header is ordinary free memory and is filled as
    // well. In the example above, bytes 0 to 88 are filled: 64 freed plus the absorbed 24-byte
    // header.
    if (pool.fill) {
        const size_t fillStart = (result == block) ? kFreeBlockSize : 0;
        if (fillEnd > fillStart)
            std::memset(address + fillStart, kFreeFill, fillEnd - fillStart);
    }
    for (Overflow* o = pool.overflowHead.next; o != &pool.overflowHead; o = o->next) {
        // A borrowed block is released only when one free block matches it exactly in start and
        // size. Its free header lies inside that memory, so it has to leave the free list before
        // the memory is released.
        if (Bytes(result) == o->memory && static_cast<size_t>(result->length) == o->size) {
            pool.totalBytes -= o->size;
            Unlink(result);
            o->prev->next = o->next;
            o->next->prev = o->prev;
            std::free(o->memory);
            std::free(o);
            break;
        }
    }
}

// Best candidate of a search: the free block, the bytes lost to alignment, and what remains of the
// block afterwards.
struct Placement {
    FreeBlock* block = nullptr;
    size_t padding = 0;
    size_t leftover = 0;
};

// Checks a free block of n bytes with g bytes of alignment loss. The remainder must be zero or
// able to hold a free header: with n = 100, g = 4 and length = 80, the 16 bytes left are too few
// and the block is refused.
bool Fits(size_t n, size_t g, size_t length, size_t* leftover)
{
    if (n < g || n - g < length)
        return false;
    *leftover = n - g - length;
    return *leftover == 0 || *leftover >= kFreeBlockSize;
}

// Finds and takes a free block; returns the block start (the low-end padding is reported
// through padding) or null.
uint8_t* AllocBlock(Pool& pool, size_t length, size_t alignment, size_t offset, bool lowEnd, bool bestFit,
                    size_t* padding, size_t* allocated)
{
    // Rounding to 4 bytes keeps later headers on 4-byte boundaries, and the minimum ensures that
    // the block can carry a free header when it is given back.
    length = (length + 3) & ~static_cast<size_t>(3);
    if (length < kFreeBlockSize)
        length = kFreeBlockSize;
    if (alignment == 0)
        alignment = 4;
    // The first pass searches the existing free list; the second runs only after a block has been
    // borrowed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Placement best;
        if (lowEnd) {
            for (FreeBlock* b = pool.freeHead.next; b != &pool.freeHead; b = b->next) {
                const size_t n = static_cast<size_t>(b->length);
                // Padding that makes block start + padding + offset a multiple of the alignment.
                // The caller's offset includes the 28-byte header, so it is the user pointer that
                // ends up aligned: for a block at 0x1000 and alignment 16, the padding is 4, the
                // header is at 0x1004 and the pointer is 0x1020.
                const size_t g = (alignment - (Addr(b) + offset) % alignment) % alignment;
                size_t left;
                if (!Fits(n, g, length, &left))
                    continue;
                if (!best.block || left < best.leftover)
                    best = {b, g, left};
                // First fit stops at the first candidate; best fit stops early only on an exact
                // fit, which nothing can beat.
                if (!bestFit || left == 0)
                    break;
            }
        } else {
            for (FreeBlock* b = pool.freeHead.prev; b != &pool.freeHead; b = b->prev) {
                const size_t n = static_cast<size_t>(b->length);
                if (n < length)
                    continue;
                // At the high end the start slides down until start + offset is aligned, and the
                // lost bytes stay behind the allocation. With the block end at 0x2000, length 128,
                // offset 28 and alignment 16, the loss is 12, the start 0x1F74 and the user
                // pointer 0x1F90.
                const size_t g = (Addr(b) + n + offset - length) % alignment;
                size_t left;
                if (!Fits(n, g, length, &left))
                    continue;
                if (!best.block || left < best.leftover)
                    best = {b, g, left};
                if (!bestFit || left == 0)
                    break;
            }
        }
        if (best.block) {
            FreeBlock* b = best.block;
            const size_t n = static_cast<size_t>(b->length);
            const size_t taken = length + best.padding;
            uint8_t* start;
            if (lowEnd) {
                start = Bytes(b);
                if (best.leftover == 0) {
                    Unlink(b);
                } else {
                    // The remainder takes over the old block's place in the list, which keeps the
                    // address order without a search. At least 24 bytes are taken, so the new
                    // header cannot overlap the old one, whose links are still being read.
                    auto* rest = reinterpret_cast<FreeBlock*>(start + taken);
                    rest->length = static_cast<int32_t>(n - taken);
                    rest->magic = kFreeMagic;
                    rest->next = b->next;
                    rest->prev = b->prev;
                    b->prev->next = rest;
                    b->next->prev = rest;
                }
                *padding = best.padding;
            } else {
                // Taking from the top leaves the free header where it is, so only its length
                // changes. The reported padding is 0 because the alignment loss lies at the end
                // and the header goes at the block start.
                start = Bytes(b) + n - taken;
                if (best.leftover == 0)
                    Unlink(b);
                else
                    b->length = static_cast<int32_t>(n - taken);
                *padding = 0;
            }
            // Runs before the caller writes the allocation header, since it covers the whole
            // block, including the bytes where that header will go.
            if (pool.fill)
                std::memset(start, kAllocatedFill, taken);
            pool.allocatedBytes += taken;
            ++pool.liveAllocations;
            ++pool.allocationCount;
            UpdatePeak(pool);
            *allocated = taken;
            return start;
        }
        if (attempt == 1)
            break;
        // Nothing fits: borrow a block from the system heap and search again.
        size_t borrow = alignment + length + 2 * kFreeBlockSize;
        // The size includes room for the worst alignment loss and two free headers, so the second
        // pass finds a remainder large enough to stay a free block.
        if (borrow < kMinBorrow)
            borrow = kMinBorrow;
        // aligned_alloc is called with 16-byte alignment, and the size is kept a multiple of it.
        borrow = (borrow + 15) & ~static_cast<size_t>(15);
        auto* memory = static_cast<uint8_t*>(std::aligned_alloc(16, borrow));
        auto* record = static_cast<Overflow*>(std::malloc(sizeof(Overflow)));
        // Either of the two may have failed; free accepts null, so both can be released without a
        // test. The pool's totals and lists are still unchanged here.
        if (!memory || !record) {
            std::free(memory);
            std::free(record);
            return nullptr;
        }
        pool.totalBytes += borrow;
        // This has to happen before the record joins the overflow list. With the record already
        // linked, AddFreeBlock would see an entirely free borrowed block and return it to the
        // system at once.
        AddFreeBlock(pool, memory, borrow);
        record->memory = memory;
        record->size = borrow;
        record->next = &pool.overflowHead;
        record->prev = pool.overflowHead.prev;
        pool.overflowHead.prev->next = record;
        pool.overflowHead.prev = record;
    }
    return nullptr;
}

size_t TotalFree(const Pool& pool)
{
    size_t total = 0;
    for (const FreeBlock* b = pool.freeHead.next; b != &pool.freeHead; b = b->next)
        total += static_cast<size_t>(b->length);
    return total;
}

size_t LongestFree(const Pool& pool)
{
    size_t longest = 0;
    for (const FreeBlock* b = pool.freeHead.next; b != &pool.freeHead; b = b->next)
        longest = std::max(longest, static_cast<size_t>(b->length));
    return longest;
}

// Valid only for pointers the pool returned; it is plain arithmetic and checks nothing.
AllocationHeader* HeaderOf(const void* pointer)
{
    return reinterpret_cast<AllocationHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) -
                                               kAllocationHeaderSize);
}

uint8_t* BlockStart(AllocationHeader* h) { return Bytes(h) - h->padding; }

// Relinks the allocation list by ascending block start. New allocations are appended at the tail,
// so the order lasts only until the next one. The caller must hold the pool lock.
void SortAllocations(Pool& pool)
{
    std::vector<AllocationHeader*> all;
    for (AllocationHeader* h = pool.allocHead.next; h != &pool.allocHead; h = h->next)
        all.push_back(h);
    std::stable_sort(all.begin(), all.end(),
                     [](AllocationHeader* a, AllocationHeader* b) { return Addr(BlockStart(a)) < Addr(BlockStart(b)); });
    AllocationHeader* last = &pool.allocHead;
    for (AllocationHeader* h : all) {
        last->next = h;
        h->prev = last;
        last = h;
    }
    // Closes the circle again; with no allocations, the sentinel ends up pointing to itself.
    last->next = &pool.allocHead;
    pool.allocHead.prev = last;
}

[[noreturn]] void StompStop(const Pool& pool)
{
    bMemoryFatal("ERROR:  Stomp detected in pool %s.  Countinue stepping to print allocations.\n", pool.name);
}

// Walks the free list, then the allocation list, and stops the program at the first damage found.
// It takes the lock itself, and fillCheck adds a read of every free byte after the headers.
void Validate(Pool& pool, bool fillCheck)
{
    PoolLock guard(pool.lock);
    const FreeBlock* previous = nullptr;
    for (const FreeBlock* b = pool.freeHead.next; b != &pool.freeHead; b = b->next) {
        // The range test of the block comes first in the chain, so a wild link is reported instead
        // of being read through. The neighbours are tested before the loop moves on to them.
        const bool linksOk = InRange(pool, b, kFreeBlockSize) &&
                             (b->next == &pool.freeHead || InRange(pool, b->next, kFreeBlockSize)) &&
                             (b->prev == &pool.freeHead || InRange(pool, b->prev, kFreeBlockSize));
        if (!linksOk) {
            bMemoryPrintf("ERROR:  Links in free memory list are corrupt at 0x%08" PRIxPTR ".  Previous block was 0x%08" PRIxPTR "\n",
                          Addr(b), previous ? Addr(previous) : 0);
            StompStop(pool);
        }
        if (b->magic != kFreeMagic) {
            bMemoryPrintf("ERROR:  Free memory list is missing magic number at 0x%08" PRIxPTR "\n", Addr(b));
            StompStop(pool);
        }
        // Skipped while filling is off, because freed memory then carries no pattern to compare
        // with.
        if (fillCheck && pool.fill) {
            const uint8_t* word = reinterpret_cast<const uint8_t*>(b) + kFreeBlockSize;
            const uint8_t* end = reinterpret_cast<const uint8_t*>(b) + b->length;
            for (; word + 4 <= end; word += 4) {
                uint32_t v;
                std::memcpy(&v, word, 4);
                if (v != 0xEEEEEEEEu) {
                    bMemoryPrintf("ERROR:  Memory stomp detected at 0x%08" PRIXPTR ".  Freeblock = 0x%08" PRIxPTR "\n",
                                  Addr(word), Addr(b));
                    StompStop(pool);
                }
            }
        }
        previous = b;
    }
    const AllocationHeader* previousHeader = nullptr;
    for (const AllocationHeader* h = pool.allocHead.next; h != &pool.allocHead; h = h->next) {
        const bool linksOk = InRange(pool, h, kAllocationHeaderSize) &&
                             (h->next == &pool.allocHead || InRange(pool, h->next, kAllocationHeaderSize)) &&
                             (h->prev == &pool.allocHead || InRange(pool, h->prev, kAllocationHeaderSize));
        if (!linksOk)
            bMemoryFatal("ERROR:  Links in AllocationHeader list are corrupt at 0x%08" PRIxPTR ".  Previous header = 0x%08" PRIxPTR "\n",
                         Addr(h), previousHeader ? Addr(previousHeader) : 0);
        if (h->magic != kAllocationMagic)
            bMemoryFatal("ERROR:  AllocationHeader->Magic is clobbered at 0x%08" PRIxPTR ".  Previous_header - 0x%08" PRIxPTR "\n",
                         Addr(h), previousHeader ? Addr(previousHeader) : 0);
        previousHeader = h;
    }
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle)
{
    if (needle.size() > haystack.size())
        return false;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (strncasecmp(haystack.c_str() + i, needle.c_str(), needle.size()) == 0)
            return true;
    return false;
}

} // namespace

// Text left in the free block that contains the address: the body is read skipping every fourth
// byte; NUL-terminated printable strings are kept (at most 32, at most 62 characters in all),
// duplicates and strings contained in another are dropped, and the rest are joined with ", ".
std::string bMemoryPoolFreeText(int index, const void* address)
{
    Pool* pool = PoolAt(index);
    if (!pool)
        return {};
    PoolLock guard(pool->lock);
    const FreeBlock* block = nullptr;
    for (const FreeBlock* b = pool->freeHead.next; b != &pool->freeHead; b = b->next) {
        // An address within the free header counts as inside the block too. Dump relies on this,
        // as it passes the first byte of a gap.
        if (Addr(address) >= Addr(b) && Addr(address) - Addr(b) < static_cast<size_t>(b->length)) {
            block = b;
            break;
        }
    }
    if (!block)
        return {};
    std::vector<std::string> found;
    std::string current;
    size_t gathered = 0;
    const uint8_t* body = reinterpret_cast<const uint8_t*>(block) + kFreeBlockSize;
    const size_t bodyLength = static_cast<size_t>(block->length) - kFreeBlockSize;
    // Characters of strings dropped later count towards the 62 as well, and a string that has not
    // reached its NUL when the loop ends is not kept. Example: the bytes A B C x D E NUL give
    // "ABCDE", the x being at index 3.
    for (size_t i = 0; i < bodyLength && found.size() < 32 && gathered < 62; ++i) {
        if (i % 4 == 3)
            continue;
        const uint8_t c = body[i];
        if (c == 0) {
            if (!current.empty()) {
                bool duplicate = false;
                // Comparison ignores case, so "Car" and "CAR" are kept once, in the first spelling
                // met.
                for (const std::string& f : found)
                    duplicate = duplicate || strcasecmp(f.c_str(), current.c_str()) == 0;
                if (!duplicate)
                    found.push_back(current);
            }
            current.clear();
        } else if (c >= 32 && c < 127) {
            current.push_back(static_cast<char>(c));
            ++gathered;
        } else {
            current.clear(); // not text
        }
    }
    std::string text;
    for (size_t i = 0; i < found.size(); ++i) {
        bool contained = false;
        // Only strictly longer strings can swallow another, so two strings can never remove each
        // other.
        for (size_t j = 0; j < found.size() && !contained; ++j)
            contained = i != j && found[j].size() > found[i].size() && ContainsNoCase(found[j], found[i]);
        if (contained)
            continue;
        if (!text.empty())
            text += ", ";
        text += found[i];
    }
    // The separators are not part of the character limit above, so the joined text can still be
    // longer and is cut here.
    if (text.size() > 63)
        text.resize(63);
    return text;
}

namespace {

// Sorting comes first because free gaps are derived from the distance between one block's end and
// the next block's start.
void Dump(Pool& pool, int from, int to)
{
    PoolLock guard(pool.lock);
    SortAllocations(pool);
    bMemoryPrintf("\nMemoryPool: \"%s\"\n", pool.name);
    bMemoryPrintf("AllocationNumber Address      Size    Debug Text (& Line)\n");
    bMemoryPrintf("=========================================================\n");
    // Headers keep no allocation number: every allocation counts as number 0.
    if (!(from <= 0 && 0 < to))
        return;
    // Zero means no block has been seen yet, so free space before the first allocation is not
    // printed; nor is space after the last one.
    uintptr_t previousEnd = 0;
    for (AllocationHeader* h = pool.allocHead.next; h != &pool.allocHead; h = h->next) {
        const uintptr_t start = Addr(BlockStart(h));
        if (previousEnd && previousEnd < start) {
            bMemoryPrintf("     *************** FREE   %7d   **************", static_cast<int>(start - previousEnd));
            // Takes the pool lock a second time on the same thread, which works because the lock
            // is recursive.
            const std::string text = bMemoryPoolFreeText(pool.index, reinterpret_cast<const void*>(previousEnd));
            if (!text.empty())
                bMemoryPrintf("   Prev = %s", text.c_str());
        }
        bMemoryPrintf("    %5d        0x%08" PRIxPTR " %7d   %s", 0, start, static_cast<int>(h->blockLength), "");
        bMemoryPrintf("\n");
        previousEnd = start + h->blockLength;
    }
}

// Finds the owner from the header alone. The magic is tested before the pool index is used, and
// what is the operation's name for the message.
Pool* PoolOfHeader(AllocationHeader* h, const char* what)
{
    if (h->magic != kAllocationMagic)
        bMemoryFatal("ERROR:  %s of a block whose header magic is wrong at 0x%08" PRIxPTR "\n", what, Addr(h));
    Pool* pool = PoolAt(h->poolIndex);
    if (!pool)
        bMemoryFatal("ERROR:  %s of a block of pool %d, which has no memory pool\n", what, h->poolIndex);
    return pool;
}

} // namespace

// An index out of range or already in use leaves everything unchanged. The name is kept as a
// pointer, so the string must outlive the pool, and the memory remains the caller's.
void bInitMemoryPool(int index, void* memory, size_t size, const char* name)
{
    if (index < 0 || index >= bAllocFlags::kNumPools || gPools[index])
        return;
    bPoolInfo* info = bGetPoolInfo(index);
    info->directionToggle = false;
    info->defaultAlignment = 16;
    auto* pool = new Pool;
    pool->name = name;
    pool->index = index;
    // An empty circular list is a sentinel linked to itself. AddFreeBlock below already depends on
    // these links and on the created lock.
    pool->freeHead.next = pool->freeHead.prev = &pool->freeHead;
    pool->allocHead.next = pool->allocHead.prev = &pool->allocHead;
    pool->overflowHead.next = pool->overflowHead.prev = &pool->overflowHead;
    pool->lock.Create();
    // Work in 4-byte units: trim the block to 4-byte boundaries.
    uint8_t* start = reinterpret_cast<uint8_t*>((Addr(memory) + 3) & ~static_cast<uintptr_t>(3));
    // Bytes skipped at the front are taken off the size, then the tail is cut. Memory at 0x1002
    // with 100 bytes starts at 0x1004 with 98 usable bytes, trimmed to 96.
    size_t usable = size > static_cast<size_t>(start - Bytes(memory)) ? size - static_cast<size_t>(start - Bytes(memory)) : 0;
    usable &= ~static_cast<size_t>(3);
    pool->initialMemory = start;
    pool->initialSize = usable;
    pool->totalBytes = usable;
    gPools[index] = pool;
    // A block too small for a free header is not used at all; the pool starts with zero bytes and
    // borrows on its first allocation.
    if (usable >= kFreeBlockSize)
        AddFreeBlock(*pool, start, usable);
    else
        pool->initialSize = pool->totalBytes = 0;
}

// Runs without taking the pool lock and then destroys it, so no other thread may still be using
// the pool. The initial memory is not released here.
void bCloseMemoryPool(int index)
{
    Pool* pool = PoolAt(index);
    if (!pool)
        return;
    if (pool->liveAllocations > 0) {
        Dump(*pool, 0, 0x7FFFFFFF);
        bMemoryFatal("ERROR:  Closing memory pool %s with %d live allocations\n", pool->name, pool->liveAllocations);
    }
    for (Overflow* o = pool->overflowHead.next; o != &pool->overflowHead;) {
        // The link is read before its record is freed.
        Overflow* next = o->next;
        std::free(o->memory);
        std::free(o);
        o = next;
    }
    gPools[index] = nullptr;
    pool->lock.Destroy();
    delete pool;
}

bool bGetMemoryPool(int index) { return PoolAt(index) != nullptr; }

// The switch governs both the writing of the patterns and the full check's comparison. The
// previous setting is returned so a caller can restore it.
bool bSetMemoryPoolFill(int index, bool on)
{
    Pool* pool = PoolAt(index);
    if (!pool)
        return false;
    PoolLock guard(pool->lock);
    const bool previous = pool->fill;
    pool->fill = on;
    return previous;
}

// Needs no lock, as the range is fixed at set-up. Borrowed blocks are not part of it.
bool bGetMemoryPoolRange(int index, uintptr_t* start, size_t* size)
{
    Pool* pool = PoolAt(index);
    if (!pool)
        return false;
    *start = Addr(pool->initialMemory);
    *size = pool->initialSize;
    return true;
}

// Returns the number of pointers written, so a result equal to capacity can mean that more
// allocations exist.
int bGetMemoryPoolAllocations(int index, void** out, int capacity)
{
    Pool* pool = PoolAt(index);
    if (!pool || capacity <= 0)
        return 0;
    PoolLock guard(pool->lock);
    SortAllocations(*pool);
    int n = 0;
    for (AllocationHeader* h = pool->allocHead.next; h != &pool->allocHead && n < capacity; h = h->next)
        out[n++] = Bytes(h) + kAllocationHeaderSize;
    return n;
}

size_t bMemoryPoolBlockSize(const void* pointer)
{
    return pointer ? HeaderOf(pointer)->requestedSize : 0;
}

bool bGetMemoryPoolStats(int index, bMemoryPoolStats* out)
{
    Pool* pool = PoolAt(index);
    if (!pool)
        return false;
    PoolLock guard(pool->lock);
    out->liveAllocations = pool->liveAllocations;
    out->allocationCount = pool->allocationCount;
    out->totalBytes = pool->totalBytes;
    out->allocatedBytes = pool->allocatedBytes;
    out->peakAllocatedBytes = pool->peakAllocatedBytes;
    out->freeBytes = pool->totalBytes - pool->allocatedBytes;
    // The peak can exceed the present total once borrowed blocks have gone back. With a peak of
    // 50,000 and a total of 1,000, the result is 0 instead of a wrapped value.
    out->lowestFreeBytes = pool->totalBytes > pool->peakAllocatedBytes ? pool->totalBytes - pool->peakAllocatedBytes : 0;
    out->freeBlocks = 0;
    for (FreeBlock* b = pool->freeHead.next; b != &pool->freeHead; b = b->next)
        ++out->freeBlocks;
    out->borrowedBlocks = 0;
    for (Overflow* o = pool->overflowHead.next; o != &pool->overflowHead; o = o->next)
        ++out->borrowedBlocks;
    return true;
}

void* bMemoryPoolHandle(int index) { return PoolAt(index); }

void* bMemoryPoolAllocate(void* user, size_t size, const char* debugName, int, uint32_t flags)
{
    Pool& pool = *static_cast<Pool*>(user);
    PoolLock guard(pool.lock);
    const int index = bAllocFlags::PoolIndex(flags);
    const bPoolInfo* info = bGetPoolInfo(index);
    // Flipping the bit swaps the low and high ends for this request, so one pool setting reverses
    // every caller's direction.
    if (info && info->directionToggle)
        flags ^= bAllocFlags::kTemporary;
    size_t alignment = bAllocFlags::Alignment(flags);
    if (alignment == 0)
        alignment = info && info->defaultAlignment > 0 ? static_cast<size_t>(info->defaultAlignment) : 16;
    // The header lies between the block start and the user pointer, so its size is added for the
    // alignment to apply to the pointer.
    const size_t offset = bAllocFlags::AlignmentOffset(flags) + kAllocationHeaderSize;

    uint8_t* start = nullptr;
    size_t padding = 0;
    size_t allocated = 0;
    // Sizes that cannot be represented in the header return null.
    if (size <= 0x7FFFFFFFu - kAllocationHeaderSize - alignment)
        start = AllocBlock(pool, size + kAllocationHeaderSize, alignment, offset, bAllocFlags::IsTemporary(flags),
                           bAllocFlags::IsBestFit(flags), &padding, &allocated);
    else
        return nullptr;
    // Reached only when borrowing failed too. The dump and the figures describe the free list as
    // it stands, and the program ends here.
    if (!start) {
        Dump(pool, 0, 0x7FFFFFFF);
        const size_t largest = LongestFree(pool) > kLargestSlack ? LongestFree(pool) - kLargestSlack : 0;
        bMemoryFatal("ERROR:  Out of memory in pool %s allocating %s (size = %d).  Largest possible = %d  Total = %d\n",
                     pool.name, debugName ? debugName : "", static_cast<int>(size), static_cast<int>(largest),
                     static_cast<int>(TotalFree(pool)));
    }
    auto* h = reinterpret_cast<AllocationHeader*>(start + padding);
    h->poolIndex = static_cast<uint8_t>(pool.index);
    h->magic = kAllocationMagic;
    h->padding = static_cast<uint16_t>(padding);
    h->blockLength = static_cast<uint32_t>(allocated);
    h->requestedSize = static_cast<uint32_t>(size);
    // Appended at the tail, which gives allocation order until something sorts the list.
    h->next = &pool.allocHead;
    h->prev = pool.allocHead.prev;
    pool.allocHead.prev->next = h;
    pool.allocHead.prev = h;
    bIncrementAllocationCount();
    return Bytes(h) + kAllocationHeaderSize;
}

// The owning pool is read from the header and the first argument is ignored, so a block returns to
// the pool that made it.
void bMemoryPoolFree(void*, void* pointer)
{
    if (!pointer)
        return;
    AllocationHeader* h = HeaderOf(pointer);
    Pool& pool = *PoolOfHeader(h, "Free");
    PoolLock guard(pool.lock);
    h->prev->next = h->next;
    h->next->prev = h->prev;
    h->magic = 0;
    // Read before AddFreeBlock, which can overwrite this header with a free header or the fill
    // pattern, or return the memory to the system.
    const size_t length = h->blockLength;
    AddFreeBlock(pool, BlockStart(h), length);
    pool.allocatedBytes -= length;
    --pool.liveAllocations;
}

// Shrinks an allocation in place; the pointer stays valid and never moves. Each call runs two full
// checks, so its cost grows with the contents of the pool.
void bMemoryPoolTrim(void*, void* pointer, size_t newSize)
{
    if (!pointer)
        return;
    AllocationHeader* h = HeaderOf(pointer);
    Pool& pool = *PoolOfHeader(h, "Trim");
    Validate(pool, true);
    {
        PoolLock guard(pool.lock);
        const bPoolInfo* info = bGetPoolInfo(pool.index);
        const size_t alignment = info && info->defaultAlignment > 0 ? static_cast<size_t>(info->defaultAlignment) : 16;
        uint8_t* start = BlockStart(h);
        const size_t headerEnd = h->padding + kAllocationHeaderSize;
        // Example: a block at 0x1000 with padding 4 and length 1032, trimmed to 100 bytes. The
        // kept part is 128, plus 4 of padding is 132, then grows to 144 so that it ends at 0x1090,
        // and 888 bytes are freed.
        size_t kept = (newSize + kAllocationHeaderSize + 3) & ~static_cast<size_t>(3);
        if (kept < kFreeBlockSize)
            kept = kFreeBlockSize;
        kept += h->padding;
        // Keep the end of the kept part aligned so the freed rest starts on a usable boundary.
        while ((Addr(start) + kept) % alignment != 0)
            kept += 4;
        // Nothing changes when the new size is larger than the old or the rest could not hold a
        // free header; the recorded size then stays as well.
        if (newSize <= h->requestedSize && h->blockLength > kept && h->blockLength - kept >= kFreeBlockSize &&
            kept >= headerEnd) {
            const size_t rest = h->blockLength - kept;
            h->blockLength = static_cast<uint32_t>(kept);
            h->requestedSize = static_cast<uint32_t>(newSize);
            AddFreeBlock(pool, start + kept, rest);
            pool.allocatedBytes -= rest;
        }
    }
    Validate(pool, true);
}

int bMemoryPoolTotalFree(void* user)
{
    Pool& pool = *static_cast<Pool*>(user);
    PoolLock guard(pool.lock);
    return static_cast<int>(std::min<size_t>(TotalFree(pool), 0x7FFFFFFF));
}

// Looks only at the present free list, not at what borrowing could add. A longest block of 1,000
// bytes reports 772, and one of 228 or less reports 0.
int bMemoryPoolLargestAllocatable(void* user)
{
    Pool& pool = *static_cast<Pool*>(user);
    PoolLock guard(pool.lock);
    const size_t longest = LongestFree(pool);
    return longest > kLargestSlack ? static_cast<int>(std::min<size_t>(longest - kLargestSlack, 0x7FFFFFFF)) : 0;
}

void bMemoryPoolValidate(void* user) { Validate(*static_cast<Pool*>(user), false); }
void bMemoryPoolValidateFull(void* user) { Validate(*static_cast<Pool*>(user), true); }
void bMemoryPoolDump(void* user, int from, int to) { Dump(*static_cast<Pool*>(user), from, to); }

// The record is cleared first, so an index without a pool yields an empty one. It holds a raw
// pointer to the pool and must not be used after the pool is closed.
void bMakeMemoryPoolOverride(int index, bPoolOverride* record)
{
    Pool* pool = PoolAt(index);
    *record = bPoolOverride{};
    if (!pool)
        return;
    record->name = pool->name;
    record->user = pool;
    record->rangeStart = Addr(pool->initialMemory);
    record->rangeSize = pool->initialSize;
    record->allocate = bMemoryPoolAllocate;
    record->free = bMemoryPoolFree;
    record->trim = bMemoryPoolTrim;
    record->totalFree = bMemoryPoolTotalFree;
    record->largestFree = bMemoryPoolLargestAllocatable;
    record->validate = bMemoryPoolValidate;
    record->dump = bMemoryPoolDump;
}

// Pools are locked one at a time while their borrowed blocks are searched.
bPoolOverride* bFindMemoryPoolBorrower(const void* pointer)
{
    for (int i = 0; i < bAllocFlags::kNumPools; ++i) {
        Pool* pool = gPools[i];
        if (!pool)
            continue;
        PoolLock guard(pool->lock);
        for (Overflow* o = pool->overflowHead.next; o != &pool->overflowHead; o = o->next) {
            const uintptr_t a = Addr(pointer);
            if (a >= Addr(o->memory) && a - Addr(o->memory) < o->size) {
                const bPoolInfo* info = bGetPoolInfo(i);
                // The table's override counts only if it points to this very pool; otherwise the
                // result is null although the block was found.
                return (info && info->override && info->override->user == pool) ? info->override : nullptr;
            }
        }
    }
    return nullptr;
}
