#pragma once
// MemoryPool: a general-purpose heap over one block handed to it at set-up, with debugging built
// in. Every allocation carries a header with a magic byte; free memory is an address-ordered list
// of blocks each carrying a 32-bit magic; allocated and freed bytes are filled with patterns
// (0xAA, 0xEE); the pool checks itself, prints its contents and reports exhaustion. When the
// initial block is full it borrows blocks of at least 102,400 bytes from the system heap and
// gives them back once entirely free. One pool per pool index of the allocation flags; the pool
// serves bMalloc for its index through an override record (bMakeMemoryPoolOverride).
//
// Placement: flag bit 6 set = the low end of the first fitting free block walking up from the
// lowest address; clear = the high end of the first fitting block walking down from the highest.
// Bit 7 = best fit (smallest leftover, earliest in walk order on ties).
#include "game/core/memory/PoolTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bMemoryPoolLayout {
// Header of every free block: next, prev, length (header included), magic.
constexpr size_t kFreeBlockSize = 24;
// Header immediately before every pointer the pool returns: next, prev, pool index, magic,
// leading padding, block length, requested size.
constexpr size_t kAllocationHeaderSize = 28;
constexpr uint32_t kFreeMagic = 0x44443333;
constexpr uint8_t kAllocationMagic = 0x22;
constexpr uint8_t kAllocatedFill = 0xAA;
constexpr uint8_t kFreeFill = 0xEE;
constexpr size_t kMinBorrow = 102400;
// Slack kept between the longest free block and the largest request reported as allocatable.
constexpr size_t kLargestSlack = kAllocationHeaderSize + 200;
} // namespace bMemoryPoolLayout

void bInitMemoryPool(int index, void* memory, size_t size, const char* name);
// Fatal when allocations are still live (after a dump).
void bCloseMemoryPool(int index);
// True when the index has a memory pool.
bool bGetMemoryPool(int index);
bool bSetMemoryPoolFill(int index, bool on);
bool bGetMemoryPoolRange(int index, uintptr_t* start, size_t* size);
// Sorts the live allocations by address and writes up to capacity user pointers.
int bGetMemoryPoolAllocations(int index, void** out, int capacity);
// Requested size kept in the header before the pointer; 0 for null.
size_t bMemoryPoolBlockSize(const void* pointer);

// Pool statistics (for reports and tests).
struct bMemoryPoolStats {
    int liveAllocations;
    int allocationCount;
    size_t totalBytes;
    size_t allocatedBytes;
    size_t peakAllocatedBytes;
    size_t freeBytes;
    size_t lowestFreeBytes;
    int freeBlocks;
    int borrowedBlocks;
};
bool bGetMemoryPoolStats(int index, bMemoryPoolStats* out);

// The override functions; 'pool' is the value bMemoryPoolHandle returns.
void* bMemoryPoolHandle(int index);
void* bMemoryPoolAllocate(void* pool, size_t size, const char* debugName, int category, uint32_t flags);
void bMemoryPoolFree(void* user, void* pointer);
void bMemoryPoolTrim(void* user, void* pointer, size_t newSize);
int bMemoryPoolTotalFree(void* pool);
int bMemoryPoolLargestAllocatable(void* pool);
// The integrity check without the fill check (fatal on corruption).
void bMemoryPoolValidate(void* pool);
// The full check, fill patterns included.
void bMemoryPoolValidateFull(void* pool);
void bMemoryPoolDump(void* pool, int from, int to);
// Text left in freed memory at an address (as the dump prints it after "Prev = "); empty when
// the address is in no free block or nothing readable is there.
std::string bMemoryPoolFreeText(int index, const void* address);

// Fills a record with the pool's functions, its name and its initial block as range.
void bMakeMemoryPoolOverride(int index, bPoolOverride* record);

// The override record of the pool that borrowed the block holding this pointer (pointers in
// borrowed blocks lie outside the record's range); null when no pool borrowed it.
bPoolOverride* bFindMemoryPoolBorrower(const void* pointer);
