#pragma once
// The online-service client's allocator: one per process, installed once, holding an allocation
// hook and a free hook. Every block the library (and the network library beneath it) takes goes
// through it, with an allocation kind the hooks receive unchanged.
#include <cstddef>
#include <new>

#include "host/Fatal.h"

namespace Vorn {

// Kinds of allocation the library passes to the hooks.
enum AllocKind : int {
    kAllocGeneral = 0,
    kAllocJoinBuffer = 1, // buffers that join fragmented incoming packets
    kAllocTempText = 2,   // short-lived text (encodings, names, flattened packets)
    kAllocPacketChunk = 3 // field-packet chunks
};

// (size, tag text, kind) -> block or null.
using AllocHook = void* (*)(size_t size, const char* tag, int kind);
// (block, kind). Never called with null.
using FreeHook = void (*)(void* block, int kind);

class Allocator {
public:
    // Installs the allocator; null (and nothing changes) when one is installed already. With an
    // allocation hook the object itself comes from that hook (tag "AllocatorImpl::Init"), and no
    // allocator is installed when it returns null; without one the process heap and the default
    // hooks are used. A null free hook makes every free a no-operation. Installing also routes
    // the network library's allocations here.
    static Allocator* Init(AllocHook allocHook, FreeHook freeHook);
    // Uninstalls and frees the allocator (through its own free hook) and puts the network
    // library back on the standard heap. Nothing when none is installed.
    static void Shutdown();
    // The installed allocator, or null.
    static Allocator* Get();

    // Plain allocation (kind 0, tag "Vorn"): without an installed allocator these print
    // "no VORN allocator defined\n" on the standard output and use the process heap.
    static void* Alloc(size_t size);
    static void Free(void* block);
    // The network library's entry: tag and pool are not used; kind 0; heap fallback as above.
    static void* AllocTagged(size_t size, const char* tag, int pool);

    // Allocation with a kind: no fallback (null, and the message) without an allocator.
    static void* AllocKind(size_t size, const char* tag, int kind);
    static void FreeKind(void* block, int kind);

    AllocHook AllocHookFn() const { return m_alloc; }
    FreeHook FreeHookFn() const { return m_free; }

private:
    Allocator(AllocHook allocHook, FreeHook freeHook) : m_alloc(allocHook), m_free(freeHook) {}
    AllocHook m_alloc;
    FreeHook m_free;
};

// A standard-container allocator over the plain operations.
template <class T>
struct StlAllocator {
    using value_type = T;
    StlAllocator() = default;
    template <class U>
    StlAllocator(const StlAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        void* p = Allocator::Alloc(n * sizeof(T));
        if (p == nullptr)
            host::FatalStop("Vorn: the allocator refused a container's storage");
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Allocator::Free(p); }
    template <class U>
    bool operator==(const StlAllocator<U>&) const
    {
        return true;
    }
};

} // namespace Vorn
