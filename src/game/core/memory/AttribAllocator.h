#pragma once
// Memory of the run-time attribute data: a private FastMem whose arena and large blocks come from
// the allocation front end (pool 0, the Global category) through this object's bMemoryAllocator
// side. Its own allocations are always permanent.
#include "game/core/memory/AllocatorAdaptors.h"
#include "game/core/memory/FastMem.h"

class AttribAllocator : public bMemoryAllocator {
public:
    static constexpr uint32_t kArenaSize = 1310720; // 0x140000

    AttribAllocator();
    ~AttribAllocator() override;

    // The attribute database's allocator operations.
    void* Allocate(size_t size, const char* name) { return mFastMem.Alloc(size, name); }
    void Free(void* block, size_t size, const char* name) { mFastMem.Free(block, size, name); }
    // Bytes still free in the arena.
    uint32_t GetBuffer() const { return mFastMem.UncarvedBytes(); }
    void OnLoadDone() {}

    // Adds a permanence request before passing the request on.
    void* Alloc(size_t size, const Qv::Allocator::Request* requests) override;
    using bMemoryAllocator::Free;

    FastMem& Arena() { return mFastMem; }

private:
    FastMem mFastMem{0, "AttribAllocator", 0};
};

// The one attribute allocator of the run, created on first use; the attribute database takes its
// memory from it.
AttribAllocator* bGetAttribAllocator();
