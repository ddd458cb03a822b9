/*
 * Hands out the UI host's blocks from one of two sources, chosen at the first allocation or by an
 * earlier Initialise, and counts the live blocks so that the choice holds while any is out.
 */
#include "game/frontend/framework/FEHostMemory.h"

#include "packages/memoryframework/MemoryFramework.h"

#include <atomic>
#include <cstdlib>

namespace FEHostMemory {
namespace {

std::atomic<int> gCategory{-2}; // -2 undecided, -1 the C heap, else the category index
std::atomic<long> gLive{0};

} // namespace

void Initialise()
{
    // Free goes by the current source, not by the block, so a switch with blocks still out would
    // hand them to the wrong allocator.
    if (gCategory.load() != -2 && gLive.load() != 0)
        return;
    const int index = MemoryFramework::FindCategoryIndex("FE");
    gCategory.store(index >= 0 && MemoryFramework::GetCategoryByIndex(index) != nullptr ? index : -1);
}

void* Alloc(size_t size, const char* name)
{
    if (gCategory.load() == -2)
        Initialise();
    const int category = gCategory.load();
    void* block = nullptr;
    // A size of 0 asks for 1 byte, since malloc(0) may return null and look like a failure.
    if (category >= 0)
        block = MemoryFramework::AllocateInCategoryIndex(size ? size : 1, category, name ? name : "MoxHost",
                                                         MemoryFramework::kAllocMayFail, 16, 0);
    else
        block = std::malloc(size ? size : 1);
    if (block != nullptr)
        gLive.fetch_add(1);
    return block;
}

void Free(void* block)
{
    if (block == nullptr)
        return;
    const int category = gCategory.load();
    if (category >= 0)
        MemoryFramework::GetCategoryByIndex(category)->Free(block);
    else
        std::free(block);
    gLive.fetch_sub(1);
}

long LiveBlocks() { return gLive.load(); }
bool FromFramework() { return gCategory.load() >= 0; }

} // namespace FEHostMemory
