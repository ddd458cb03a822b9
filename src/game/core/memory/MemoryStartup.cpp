/*
 * Brings the memory framework up once, on the first thread that asks, and serves requests by
 * address and by pool number. gState picks the single starting thread, while gMarkedStarted is
 * what the other threads wait on. Configuration fills gMemoryCategoryTable, through which
 * bPoolCategory leads the largest-block and report queries to a category. Frees and size lookups
 * ask the tracker first and search the allocator instances second. A separate static arena hands
 * out blocks without the framework by moving one atomic offset forward.
 */
#include "game/core/memory/MemoryStartup.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/DynamicSBA.h"
#include "game/core/memory/HeapAllocators.h"
#include "game/core/memory/MemoryDiagnostics.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/Category.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

MemoryCategoryTable gMemoryCategoryTable;

namespace {

enum State : int { kNotStarted = 0, kStarting = 1, kStarted = 2 };
std::atomic<int> gState{kNotStarted};
std::atomic<bool> gMarkedStarted{false};
std::thread::id gStartingThread;
void* gWorldBlock = nullptr;
MemoryStartupHook gStartupHook = nullptr;

// Blocks handed out while the framework is being built (the framework's own start-up may
// allocate); never freed.
alignas(128) unsigned char gBootstrap[256 * 1024];
std::atomic<size_t> gBootstrapUsed{0};

} // namespace

void* bBootstrapAlloc(size_t size, size_t alignment)
{
    // The mask below needs a power of two; values under 16, zero included, become 16.
    if (alignment < 16)
        alignment = 16;
    size_t used = gBootstrapUsed.load();
    for (;;) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(gBootstrap);
        // Rounds the address itself, not the offset. With base a multiple of 128, used 20,
        // alignment 16 and size 40, start is base + 32 and newUsed is 72, so the 12 skipped bytes
        // are spent too.
        const uintptr_t start = (base + used + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
        const size_t newUsed = start - base + size;
        // The separate size test catches a huge request whose sum wrapped to a small newUsed.
        if (size > sizeof(gBootstrap) || newUsed > sizeof(gBootstrap))
            return nullptr;
        // A failed exchange reloads used with the current offset, so the next pass recomputes
        // start; the range belongs to this caller only once the exchange succeeds.
        if (gBootstrapUsed.compare_exchange_weak(used, newUsed))
            return reinterpret_cast<void*>(start);
    }
}

bool bIsBootstrapBlock(const void* block)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    const uintptr_t base = reinterpret_cast<uintptr_t>(gBootstrap);
    return a >= base && a < base + sizeof(gBootstrap);
}

bool IsMemoryFrameworkStarted()
{
    return gMarkedStarted.load(std::memory_order_acquire);
}

void MarkMemoryFrameworkStarted()
{
    // Pairs with the acquire load in IsMemoryFrameworkStarted: a thread that sees true also sees
    // what this thread wrote before the store.
    gMarkedStarted.store(true, std::memory_order_release);
}

void SetMemoryStartupHook(MemoryStartupHook hook)
{
    gStartupHook = hook;
}

void* GetWorldStreamingBlock()
{
    return gWorldBlock;
}

void ConfigureMemoryFramework()
{
    using namespace MemoryFramework;
    using namespace MemoryFramework::Allocator;
    Initialise();
    RegisterAllocatorType("PPMallocMutex", CreatePPMallocMutex);
    RegisterAllocatorType("DynamicSBA4kMutex", CreateDynamicSBA4kMutex);
    RegisterAllocatorType("DynamicSBASKDMutex", CreateDynamicSBASKDMutex);
    RegisterAllocatorType("DynamicSBA16kMutex", CreateDynamicSBA16kMutex);
    RegisterAllocatorType("DynamicSBACARSMutex", CreateDynamicSBACARSMutex);
    RegisterAllocatorType("DynamicSBASQL", CreateDynamicSBASQL);
    RegisterAllocatorType("NonLocalMallocMutex", CreateNonLocalMallocMutex);
    // Parsing creates the heaps through the factories registered above, and the category lookups
    // below need the categories it creates, so the three steps must keep this order.
    const char* text = GetBuiltInConfiguration();
    ParseConfiguration(text, std::strlen(text));

    MemoryCategoryTable& t = gMemoryCategoryTable;
    t.Global = GetCategoryIndex("Global");
    t.FE = GetCategoryIndex("FE");
    t.Rendering = GetCategoryIndex("Rendering");
    t.Audio = GetCategoryIndex("Audio");
    t.VodoAudio = GetCategoryIndex("VodoAudio");
    t.GamePlay = GetCategoryIndex("GamePlay");
    t.Cars = GetCategoryIndex("Cars");
    t.World = GetCategoryIndex("World");
    t.Animation = GetCategoryIndex("Animation");
    t.Online = GetCategoryIndex("Online");
    t.Debug = GetCategoryIndex("Debug");
    t.MainDamage = GetCategoryIndex("MainDamage");
    t.SQL = GetCategoryIndex("SQL");
    t.Transient = GetCategoryIndex("Transient");
    t.ResourcesGlobal = GetCategoryIndex("ResourcesGlobal");
    t.Rudar = GetCategoryIndex("Rudar");
}

void StartMemoryFramework()
{
    if (IsMemoryFrameworkStarted())
        return;
    int expected = kNotStarted;
    // Only one caller moves the state from 0 to 1. For the others the failed exchange leaves the
    // actual state in expected, which the next test reads.
    if (!gState.compare_exchange_strong(expected, kStarting)) {
        if (expected == kStarting && gStartingThread == std::this_thread::get_id())
            return; // re-entered by the start-up's own allocations
        while (!IsMemoryFrameworkStarted())
            std::this_thread::yield();
        return;
    }
    gStartingThread = std::this_thread::get_id();
    for (int pool = 0; pool <= 17; ++pool)
        bGetPoolInfo(pool)->inUse = true;
    ConfigureMemoryFramework();
    // Must precede the bMalloc below, so that this allocation finds the framework started. The
    // World index it passes was filled in by the configuration step.
    MarkMemoryFrameworkStarted();
    gState.store(kStarted);
    gWorldBlock = bMalloc(kWorldStreamingBlockSize, bAllocFlags::FromAlignment(128), gMemoryCategoryTable.World);
    if (gStartupHook)
        gStartupHook();
}

int bPoolCategory(int pool)
{
    // Until ConfigureMemoryFramework has filled the table its fields are -1, which callers treat
    // as a pool without a category.
    const MemoryCategoryTable& t = gMemoryCategoryTable;
    switch (pool) {
    case 0:
    case 1:
    case 2:
    case 14:
        return t.Global;
    case 4:
        return t.MainDamage;
    case 5:
        return t.Audio;
    case 6:
        return t.VodoAudio;
    case 8:
        return t.Online;
    case 9:
    case 10:
        return t.FE;
    case 12:
    case 13:
        return t.GamePlay;
    default:
        return -1;
    }
}

namespace {

// The first allocator instance whose range contains the block.
MemoryFramework::Allocator::IAllocator* OwningInstance(const void* block)
{
    const unsigned count = MemoryFramework::GetAllocatorInstanceCount();
    for (unsigned i = 0; i < count; ++i) {
        MemoryFramework::Allocator::IAllocator* a = MemoryFramework::GetAllocatorInstance(i);
        if (a && a->Contains(block))
            return a;
    }
    return nullptr;
}

[[noreturn]] void NotManaged(const void* block)
{
    bMemoryFatal("Pointer %p does not belong to any of the managed allocators!", block);
}

} // namespace

void FreeByAddress(void* block)
{
    MemoryFramework::TrackedInfo info;
    // The tracker's record names the category, so the block goes back through it. An untracked
    // block, or a record whose index gives no category, falls to the search by address.
    if (MemoryFramework::GetTrackedInfo(block, info)) {
        if (MemoryFramework::Category* category = MemoryFramework::GetCategoryByIndex(info.categoryIndex)) {
            category->Free(block);
            return;
        }
    }
    if (MemoryFramework::Allocator::IAllocator* owner = OwningInstance(block)) {
        // No category is known on this path, so the allocator gets a throwaway entry in place of a
        // category's statistics.
        MemoryFramework::CategoryAllocatorEntry scratch;
        owner->Free(scratch, block);
        return;
    }
    if (!block)
        return;
    NotManaged(block);
}

size_t GetSizeByAddress(const void* block)
{
    MemoryFramework::TrackedInfo info;
    if (MemoryFramework::GetTrackedInfo(block, info)) {
        // A guarded block answers the size its guard records.
        const int64_t guarded = MemoryFramework::GuardedRequestedSize(block, info.allocatedSize);
        if (MemoryFramework::Category* category = MemoryFramework::GetCategoryByIndex(info.categoryIndex)) {
            // With the boundary flag the answer is the guard's figure, or the tracked requested
            // size when guarded is negative; without the flag it is the allocated size.
            if (category->CombinedFlags() & MemoryFramework::kFlagsBoundary)
                return guarded >= 0 ? static_cast<size_t>(guarded) : info.requestedSize;
        }
        return info.allocatedSize;
    }
    if (MemoryFramework::Allocator::IAllocator* owner = OwningInstance(block))
        return owner->GetBlockSize(block);
    NotManaged(block);
}

int64_t bLargestMallocSize(int pool)
{
    const bPoolInfo* info = bGetPoolInfo(pool);
    // An override without largestFree falls through to the category figure; for pool 7, which has
    // no category, that is 0.
    if (info && info->override && info->override->largestFree)
        return info->override->largestFree(info->override->user);
    const int category = bPoolCategory(pool);
    return category >= 0 ? MemoryFramework::GetCategoryLargestFree(category) : 0;
}

void ReportPoolMemory(int pool, uintptr_t firstAddress, uintptr_t lastAddress)
{
    const bPoolInfo* info = bGetPoolInfo(pool);
    if (info && info->override) {
        if (info->override->dump)
            info->override->dump(info->override->user, 0, 0x7FFFFFFF);
        // Unlike in bLargestMallocSize, an override lacking its own function ends the call here,
        // without a category report.
        return;
    }
    const int category = bPoolCategory(pool);
    if (category >= 0)
        MemoryFramework::ReportCategoryMemory(category, firstAddress, lastAddress);
}
