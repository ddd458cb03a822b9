/*
 * Gives tests memory sources whose every call leaves a trace in public fields, which tests read
 * directly. The fallback hands out real heap blocks and can be told to fail. The arena reaches the
 * code under test through its record, which ScopedPoolOverride installs on a pool and later
 * replaces with the previous one; the arena must therefore outlive that scope.
 */
#pragma once
// Allocators for memory tests: a counting fallback over the C heap, and a pool override record
// over a private bump arena so front-end tests need no memory framework.
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/QvAllocator.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

class CountingFallback : public Qv::Allocator::IAllocator {
public:
    // The call, size and name are noted before failAll is looked at, so refused requests are
    // recorded too. If several name requests are chained, the last one with a value wins.
    void* Alloc(size_t size, const Qv::Allocator::Request* requests) override
    {
        ++allocCalls;
        lastSize = size;
        lastName.clear();
        for (const Qv::Allocator::Request* r = requests; r; r = r->next)
            if (r->type == Qv::Allocator::kRequestName && r->value)
                lastName = reinterpret_cast<const char*>(r->value);
        if (failAll)
            return nullptr;
        // aligned_alloc expects a size that is a multiple of the alignment, so 20 becomes 32.
        void* p = std::aligned_alloc(16, (size + 15) & ~size_t(15));
        live.insert(p);
        return p;
    }
    void Free(void* block) override
    {
        ++freeCalls;
        // A block that is not in the live set is counted but not released, so a repeated or
        // foreign free does not reach the C heap.
        if (live.erase(block))
            std::free(block);
    }
    int AddRef() override { return ++refs; }
    // Reaching zero deletes nothing; the test owns the object.
    int Release() override { return --refs; }
    ~CountingFallback() override
    {
        for (void* p : live)
            std::free(p);
    }

    bool failAll = false;
    int allocCalls = 0;
    int freeCalls = 0;
    int refs = 1;
    size_t lastSize = 0;
    std::string lastName;
    std::set<void*> live;
};

// A pool override over a private arena: allocations bump through it, frees are counted.
class ArenaOverride {
public:
    // The record keeps this object's address and that of its buffer, so the arena must not be
    // copied or moved while the record is in use.
    explicit ArenaOverride(size_t size, const char* name = "TestArena") : memory(size)
    {
        record.name = name;
        record.user = this;
        record.rangeStart = reinterpret_cast<uintptr_t>(memory.data());
        record.rangeSize = size;
        record.allocate = [](void* user, size_t n, const char* debugName, int category, uint32_t flags) -> void* {
            auto* self = static_cast<ArenaOverride*>(user);
            self->lastFlags = flags;
            self->lastCategory = category;
            self->lastName = debugName ? debugName : "";
            // Offsets are rounded up to 16: with 20 bytes used, the next block starts at 32. A
            // request that does not fit updates the last-call fields but leaves used and
            // allocations as they were.
            size_t start = (self->used + 15) & ~size_t(15);
            if (start + n > self->memory.size())
                return nullptr;
            self->used = start + n;
            ++self->allocations;
            return self->memory.data() + start;
        };
        // Nothing is reclaimed, so a test's allocations must fit the arena in total, not just at
        // one time.
        record.free = [](void* user, void*) { ++static_cast<ArenaOverride*>(user)->frees; };
    }

    std::vector<unsigned char> memory;
    bPoolOverride record;
    size_t used = 0;
    int allocations = 0;
    int frees = 0;
    uint32_t lastFlags = 0;
    int lastCategory = 0;
    std::string lastName;
};

// Installs an override on a pool for the life of a test.
class ScopedPoolOverride {
public:
    // The previous override is read before the body replaces it, so nested scopes restore
    // correctly when they end in reverse order.
    ScopedPoolOverride(int pool, bPoolOverride* record) : mPool(pool), mPrevious(bGetPoolInfo(pool)->override)
    {
        bSetPoolOverride(pool, record);
    }
    ~ScopedPoolOverride() { bSetPoolOverride(mPool, mPrevious); }

private:
    int mPool;
    bPoolOverride* mPrevious;
};
