/*
 * Keeps a fixed table of pool entries and a separate atomic allocation counter. bGetPoolInfo does
 * the bounds check for the setters and bIsInPool, so an index outside the table changes nothing
 * and matches no pointer.
 */
#include "game/core/memory/PoolTable.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryPool.h"

#include <atomic>

namespace {
bPoolInfo gPools[bAllocFlags::kNumPools];
std::atomic<int> gAllocationCount{0};
} // namespace

bPoolInfo* bGetPoolInfo(int index)
{
    if (index < 0 || index >= bAllocFlags::kNumPools)
        return nullptr;
    return &gPools[index];
}

bPoolInfo* bSetPoolOverride(int index, bPoolOverride* record)
{
    bPoolInfo* info = bGetPoolInfo(index);
    if (info)
        info->override = record;
    return info;
}

void bSetPoolDirectionToggle(int index, bool on)
{
    if (bPoolInfo* info = bGetPoolInfo(index))
        info->directionToggle = on;
}

bool bIsInPool(int index, const void* pointer)
{
    const bPoolInfo* info = bGetPoolInfo(index);
    if (!info)
        return false;
    // A pointer outside the override's range still gets the memory-pool test below.
    if (info->override && info->override->Contains(pointer))
        return true;
    uintptr_t start = 0;
    size_t size = 0;
    if (bGetMemoryPoolRange(index, &start, &size)) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
        // The first test keeps the subtraction from wrapping: with start 1000 and size 100,
        // address 1099 is inside and 1100 is not.
        return a >= start && a - start < size;
    }
    return false;
}

int bGetAllocationCount() { return gAllocationCount.load(std::memory_order_relaxed); }
void bIncrementAllocationCount() { gAllocationCount.fetch_add(1, std::memory_order_relaxed); }

void bResetPoolTable()
{
    for (bPoolInfo& info : gPools)
        info = bPoolInfo{};
}
