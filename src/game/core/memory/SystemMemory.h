#pragma once
// Whole blocks of reserved and committed memory from the operating system, for the heaps that
// the allocator factories build in place.
#include <cstddef>

// Defined when the program runs under LeakSanitizer (alone or inside AddressSanitizer), whose
// scan must be told of these blocks. g++ announces AddressSanitizer by a macro, clang by a
// feature test.
#if defined(__SANITIZE_ADDRESS__)
#define B_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define B_LEAK_CHECKED 1
#endif
#endif

// Page-aligned, zero-filled, readable and writable; null on failure or for size 0.
void* bSystemAllocate(size_t size);
void bSystemFree(void* block, size_t size);
