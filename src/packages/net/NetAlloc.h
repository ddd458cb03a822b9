#pragma once
// Every allocation of the network library goes through the online-service client's allocator with
// the module's four-character memory tag and the current memory group. The client installs its
// allocator here at start-up; until then blocks come from the standard heap (and the first use
// says once that no allocator is defined).
#include <cstddef>
#include <cstdint>

struct NetAllocator {
    void* (*alloc)(size_t size, uint32_t tag, uint32_t group, void* user);
    int (*free)(void* block, uint32_t tag, uint32_t group, void* user);
    void* user;
};

// Installs the allocator (copied); null puts back the standard heap.
void NetSetAllocator(const NetAllocator* allocator);

// Null when the allocator fails.
void* NetAllocTagged(size_t size, uint32_t tag, uint32_t group);
// The allocator's result (0 on the standard-heap path). A null block is ignored.
int NetFreeTagged(void* block, uint32_t tag, uint32_t group);
