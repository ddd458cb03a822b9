#pragma once
// Carves a buffer into a singly linked list of equal blocks: each free block's first word points
// to the next block, the last one's to null.
#include <cstddef>

namespace zt::core::FreeList {

// Alignment 0 counts as 1. A block too small to hold the link (a pointer) grows to the pointer's
// size raised to a multiple of the alignment. The first block starts at the buffer raised to
// the alignment; later blocks follow block size apart. Only whole blocks that lie inside the
// buffer (after the alignment shift) are listed. Returns the number of blocks; *head receives
// the first block, or null when none fits.
size_t Init(void** head, void* buffer, size_t bufferSize, size_t blockSize, size_t alignment);

// The block after `block` in a list built by Init.
void* Next(const void* block);

} // namespace zt::core::FreeList
