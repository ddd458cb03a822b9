/*
 * Routes the attribute database's memory through one replaceable pair of allocator hooks and keeps
 * a running byte total with its peak. The hooks, the totals and the block of zeros are shared
 * file-wide; the default hooks are put in place the first time Current runs.
 */
#include "game/core/attrib/AttribMemory.h"

#include "game/core/memory/AttribAllocator.h"
#include "host/Fatal.h"

#include <cstring>

namespace Attrib {
namespace {

// Stands in for the allocator set-up handing its AttribAllocator to the database as the current
// attribute allocator: the program's one AttribAllocator, created on first use.
AllocatorHooks DefaultAllocatorHooks()
{
    static AttribAllocator* allocator = new AttribAllocator;
    AllocatorHooks hooks;
    // The lambdas capture nothing, so they convert to plain function pointers; the allocator
    // reaches them through context.
    hooks.allocate = [](void* context, size_t size, const char* name) {
        return static_cast<AttribAllocator*>(context)->Allocate(size, name);
    };
    hooks.free = [](void* context, void* block, size_t size) {
        static_cast<AttribAllocator*>(context)->Free(block, size, "Attrib");
    };
    hooks.context = allocator;
    return hooks;
}

AllocatorHooks gHooks;
bool gHooksSet = false;
int64_t gTotal = 0;
int64_t gHighWater = 0;
alignas(16) const uint8_t gZeros[kDefaultDataSize + 16] = {};

const AllocatorHooks& Current()
{
    if (!gHooksSet) {
        gHooks = DefaultAllocatorHooks();
        gHooksSet = true;
    }
    return gHooks;
}

} // namespace

AllocatorHooks SetAllocator(const AllocatorHooks& hooks)
{
    // Reading through Current first means that even the first call returns usable hooks to restore
    // later.
    AllocatorHooks previous = Current();
    if (hooks.allocate && hooks.free)
        gHooks = hooks;
    else
        gHooks = DefaultAllocatorHooks();
    gHooksSet = true;
    return previous;
}

AllocatorHooks GetAllocator() { return Current(); }

void* AllocMemory(size_t size, const char* name)
{
    if (size == 0)
        return nullptr;
    const AllocatorHooks& hooks = Current();
    void* block = hooks.allocate(hooks.context, size, name);
    if (!block)
        host::FatalStopf("Attrib: out of attribute memory allocating %zu bytes for %s\n", size, name ? name : "?");
    std::memset(block, 0, size);
    TrackMemory(size, true);
    return block;
}

void FreeMemory(void* block, size_t size)
{
    if (!block || size == 0)
        return;
    const AllocatorHooks& hooks = Current();
    hooks.free(hooks.context, block, size);
    // Nothing here records the size per block, so the caller must pass the size it allocated or
    // the total drifts.
    TrackMemory(size, false);
}

void TrackMemory(size_t bytes, bool add)
{
    if (add) {
        gTotal += static_cast<int64_t>(bytes);
        // Only growth can move the peak: adding 100, freeing 60 and adding 30 leaves a total of 70
        // and a peak of 100.
        if (gTotal > gHighWater)
            gHighWater = gTotal;
    } else {
        gTotal -= static_cast<int64_t>(bytes);
    }
}

int64_t GetTrackedMemory() { return gTotal; }
int64_t GetTrackedMemoryHighWater() { return gHighWater; }

const void* DefaultData(size_t size) { return size <= kDefaultDataSize ? gZeros : nullptr; }

} // namespace Attrib
