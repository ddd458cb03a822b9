#pragma once
// The memory of the UI host: the memory framework's "FE" category when the program set it up,
// else the C heap (tests). Kept apart from the host's code because the memory framework's
// allocator interface and the movie runtime's are two classes of the same name.
#include <cstddef>

namespace FEHostMemory {

// Chooses the source once (later calls keep the first choice while blocks are live).
void Initialise();
void* Alloc(size_t size, const char* name);
void Free(void* block);
// Blocks given out and not freed.
long LiveBlocks();
// True when blocks come from the memory framework.
bool FromFramework();

} // namespace FEHostMemory
