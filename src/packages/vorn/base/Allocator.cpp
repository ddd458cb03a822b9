// The SDK allocator and its routing of the network library's allocations.
#include "packages/vorn/base/Allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "packages/net/NetAlloc.h"

namespace Vorn {
namespace {

std::atomic<Allocator*> gAllocator{nullptr};
// Whether the object came from the process heap (no allocation hook was given).
bool gFromHeap = false;

void* HeapAlloc(size_t size, const char*, int) { return std::malloc(size ? size : 1); }
void HeapFree(void* block, int) { std::free(block); }

void NoAllocator() { std::fputs("no VORN allocator defined\n", stdout); }

void* NetAlloc(size_t size, uint32_t, uint32_t, void*) { return Allocator::AllocTagged(size, nullptr, 0); }
int NetFree(void* block, uint32_t, uint32_t, void*)
{
    Allocator::Free(block);
    return 0;
}

} // namespace

Allocator* Allocator::Init(AllocHook allocHook, FreeHook freeHook)
{
    if (gAllocator.load() != nullptr)
        return nullptr;
    Allocator* a = nullptr;
    if (allocHook != nullptr) {
        void* block = allocHook(sizeof(Allocator), "AllocatorImpl::Init", kAllocGeneral);
        if (block == nullptr)
            return nullptr;
        a = new (block) Allocator(allocHook, freeHook);
        gFromHeap = false;
    } else {
        void* block = std::malloc(sizeof(Allocator));
        if (block == nullptr)
            return nullptr;
        a = new (block) Allocator(&HeapAlloc, &HeapFree);
        gFromHeap = true;
    }
    gAllocator.store(a);
    NetAllocator net{&NetAlloc, &NetFree, nullptr};
    NetSetAllocator(&net);
    return a;
}

void Allocator::Shutdown()
{
    Allocator* a = gAllocator.exchange(nullptr);
    if (a == nullptr)
        return;
    NetSetAllocator(nullptr);
    if (gFromHeap) {
        std::free(a);
    } else if (a->m_free != nullptr) {
        a->m_free(a, kAllocGeneral);
    }
}

Allocator* Allocator::Get() { return gAllocator.load(); }

void* Allocator::Alloc(size_t size) { return AllocTagged(size, "Vorn", 0); }

void* Allocator::AllocTagged(size_t size, const char*, int)
{
    Allocator* a = gAllocator.load();
    if (a == nullptr) {
        NoAllocator();
        return std::malloc(size ? size : 1);
    }
    return a->m_alloc(size, "Vorn", kAllocGeneral);
}

void Allocator::Free(void* block)
{
    Allocator* a = gAllocator.load();
    if (a == nullptr) {
        NoAllocator();
        std::free(block);
        return;
    }
    if (block != nullptr && a->m_free != nullptr)
        a->m_free(block, kAllocGeneral);
}

void* Allocator::AllocKind(size_t size, const char* tag, int kind)
{
    Allocator* a = gAllocator.load();
    if (a == nullptr) {
        NoAllocator();
        return nullptr;
    }
    return a->m_alloc(size, tag != nullptr ? tag : "Vorn", kind);
}

void Allocator::FreeKind(void* block, int kind)
{
    Allocator* a = gAllocator.load();
    if (a == nullptr) {
        NoAllocator();
        return;
    }
    if (block != nullptr && a->m_free != nullptr)
        a->m_free(block, kind);
}

} // namespace Vorn
