#include "game/core/memory/SystemMemory.h"

#include <sys/mman.h>

void* bSystemAllocate(size_t size)
{
    if (size == 0)
        return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void bSystemFree(void* block, size_t size)
{
    if (block && size)
        munmap(block, size);
}
