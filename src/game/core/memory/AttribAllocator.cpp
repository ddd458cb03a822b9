/*
 * Sets up the attribute arena on first use and marks the blocks it requests permanent.
 */
#include "game/core/memory/AttribAllocator.h"

AttribAllocator::AttribAllocator() : bMemoryAllocator(bAllocatorSettings{"AttribAllocator", 0, 0, 0, false})
{
    mFastMem.Init(this, kArenaSize, "AttribAllocator", 0);
}

AttribAllocator::~AttribAllocator()
{
    if (mFastMem.IsInitialised())
        mFastMem.Release();
}

void* AttribAllocator::Alloc(size_t size, const Qv::Allocator::Request* requests)
{
    // The list is read only during the call, so this node can live on the stack in front of the
    // caller's requests.
    const Qv::Allocator::Request permanent{Qv::Allocator::kRequestPermanent, 0, requests};
    return bMemoryAllocator::Alloc(size, &permanent);
}

AttribAllocator* bGetAttribAllocator()
{
    static AttribAllocator* instance = new AttribAllocator;
    return instance;
}
