// The network library's allocation hook.
#include "packages/net/NetAlloc.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "host/DebugOutput.h"

namespace {
// Allocating and freeing both copy the hook under this lock and call it after release, so a hook
// may itself allocate or install another without deadlock.
std::mutex gAllocLock;
NetAllocator gAllocator{};
bool gInstalled = false;
std::atomic<bool> gWarned{false};

void WarnOnce()
{
    if (!gWarned.exchange(true))
        host::DebugOutput("no VORN allocator defined\n");
}
} // namespace

void NetSetAllocator(const NetAllocator* allocator)
{
    std::lock_guard<std::mutex> g(gAllocLock);
    // A table missing either function counts as none, so its alloc is not paired with std::free.
    gInstalled = allocator != nullptr && allocator->alloc != nullptr && allocator->free != nullptr;
    gAllocator = gInstalled ? *allocator : NetAllocator{};
}

void* NetAllocTagged(size_t size, uint32_t tag, uint32_t group)
{
    NetAllocator a;
    {
        std::lock_guard<std::mutex> g(gAllocLock);
        a = gAllocator;
        if (!gInstalled)
            a.alloc = nullptr;
    }
    if (a.alloc != nullptr)
        return a.alloc(size, tag, group, a.user);
    WarnOnce();
    // malloc(0) may return null, which would read as failure, so size 0 asks for one byte.
    return std::malloc(size ? size : 1);
}

int NetFreeTagged(void* block, uint32_t tag, uint32_t group)
{
    if (block == nullptr)
        return 0;
    NetAllocator a;
    {
        std::lock_guard<std::mutex> g(gAllocLock);
        a = gAllocator;
        if (!gInstalled)
            a.free = nullptr;
    }
    // The block goes to the allocator installed now, whichever one made it, so swap allocators
    // only while no blocks are outstanding.
    if (a.free != nullptr)
        return a.free(block, tag, group, a.user);
    WarnOnce();
    std::free(block);
    return 0;
}
