/*
 * Answers free-memory and membership questions about pools, and keeps one number each for pools 7
 * and 11. The free count tries the override first, then the general heap for pool 0, then the
 * pool's category. StateSlot gives the getter and setter one shared rule for pool numbers without
 * a state, while bArenaFlagForPointer reads the array directly.
 */
#include "game/core/memory/MemoryQueries.h"

#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/PoolTable.h"
#include "packages/memoryframework/MemoryFramework.h"

#include <cstring>

namespace {

constexpr int kStreamingPoolA = 7;
constexpr int kStreamingPoolB = 11;
constexpr const char* kGeneralHeap = "SKD_PP";

int32_t gPoolState[2] = {0, 0};

int32_t* StateSlot(int pool)
{
    if (pool == kStreamingPoolA)
        return &gPoolState[0];
    if (pool == kStreamingPoolB)
        return &gPoolState[1];
    return nullptr;
}

int64_t GeneralHeapFree()
{
    using namespace MemoryFramework;
    for (unsigned i = 0; i < GetAllocatorInstanceCount(); ++i) {
        const char* name = GetAllocatorInstanceName(i);
        Allocator::IAllocator* heap = GetAllocatorInstance(i);
        if (name == nullptr || heap == nullptr || std::strcmp(name, kGeneralHeap) != 0)
            continue;
        uintptr_t first = 0, end = 0;
        heap->GetRange(first, end);
        // An empty or inverted range counts as size 0. With size 1000 and 300 bytes summed over
        // the categories the answer is 700; at 1000 or more allocated it is 0, since the unsigned
        // subtraction would otherwise wrap.
        uint64_t size = end > first ? uint64_t(end - first) : 0;
        // The heap's allocated bytes: the statistics every category keeps for it.
        uint64_t allocated = 0;
        for (unsigned c = 0; c < GetCategoryCount(); ++c) {
            Category* category = GetCategoryByIndex(int(c));
            if (category == nullptr)
                continue;
            for (unsigned a = 0; a < category->GetAllocatorCount(); ++a)
                if (category->GetAllocator(a) == heap)
                    allocated += category->GetEntry(a).size;
        }
        return allocated < size ? int64_t(size - allocated) : 0;
    }
    return 0;
}

} // namespace

int64_t bCountFreeMemory(int pool)
{
    const bPoolInfo* info = bGetPoolInfo(pool);
    if (info == nullptr)
        return 0;
    if (info->override != nullptr && info->override->totalFree != nullptr)
        return info->override->totalFree(info->override->user);
    // Pool 0 also has a category, Global, so this test must come before the category lookup to
    // give the heap's own figure.
    if (pool == 0)
        return GeneralHeapFree();
    int category = bPoolCategory(pool);
    if (category < 0)
        return 0;
    return MemoryFramework::GetCategoryAvailableMemory(category);
}

int32_t bGetPoolStateValue(int pool)
{
    int32_t* slot = StateSlot(pool);
    return slot != nullptr ? *slot : 0;
}

void bSetPoolStateValue(int pool, int32_t value)
{
    if (int32_t* slot = StateSlot(pool))
        *slot = value;
}

int bPoolOfPointer(const void* pointer)
{
    // Pool 7 is tested first and wins if both pools claim the pointer.
    if (bIsInPool(kStreamingPoolA, pointer))
        return kStreamingPoolA;
    if (bIsInPool(kStreamingPoolB, pointer))
        return kStreamingPoolB;
    return -1;
}

bool bArenaFlagForPointer(const void* pointer)
{
    return (bIsInPool(kStreamingPoolA, pointer) && gPoolState[0] != 0) ||
           (bIsInPool(kStreamingPoolB, pointer) && gPoolState[1] != 0);
}
