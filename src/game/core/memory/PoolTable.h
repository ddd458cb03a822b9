#pragma once
// The pool table of the allocation front end: 32 entries, one per pool index of the allocation
// flags. A pool is served by the memory framework unless an override record is installed for
// it, in which case bMallocCore calls the record's allocate function and the global delete sends
// every pointer inside the record's range to its free function.
#include <cstddef>
#include <cstdint>

// Supplied and owned by whoever installs it; stays installed while the pool exists.
struct bPoolOverride {
    const char* name = nullptr;
    void* user = nullptr;        // first argument of every function below
    uintptr_t rangeStart = 0;    // a pointer in [rangeStart, rangeStart + rangeSize) is this record's
    size_t rangeSize = 0;
    void* (*allocate)(void* user, size_t size, const char* debugName, int category, uint32_t flags) = nullptr;
    void (*free)(void* user, void* block) = nullptr;
    void (*trim)(void* user, void* block, size_t newSize) = nullptr;
    int (*totalFree)(void* user) = nullptr;
    int (*largestFree)(void* user) = nullptr;
    void (*validate)(void* user) = nullptr;
    void (*dump)(void* user, int from, int to) = nullptr;

    bool Contains(const void* p) const
    {
        // Unsigned compare: blocks above 2 GB belong to the range like any other.
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= rangeStart && a - rangeStart < rangeSize;
    }
};

struct bPoolInfo {
    bool directionToggle = false; // a memory pool serving this index inverts flag bit 6
    int defaultAlignment = 0;     // bytes, when the flags carry none (0: the framework chooses)
    bPoolOverride* override = nullptr;
    bool inUse = false;           // marked by the memory system start-up
};

// Null for an index outside 0-31.
bPoolInfo* bGetPoolInfo(int index);
bPoolInfo* bSetPoolOverride(int index, bPoolOverride* record);
void bSetPoolDirectionToggle(int index, bool on);
// True when the pointer lies in the pool's override range or, for a memory pool, in its
// initial memory block.
bool bIsInPool(int index, const void* pointer);
// Running number of memory-pool allocations.
int bGetAllocationCount();
void bIncrementAllocationCount();
// Empties the whole table (no overrides, no toggles, alignment 0).
void bResetPoolTable();
