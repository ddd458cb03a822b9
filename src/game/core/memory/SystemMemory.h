#pragma once
// Whole blocks of reserved and committed memory from the operating system, for the heaps that
// the allocator factories build in place.
#include <cstddef>

// Page-aligned, zero-filled, readable and writable; null on failure or for size 0.
void* bSystemAllocate(size_t size);
void bSystemFree(void* block, size_t size);
