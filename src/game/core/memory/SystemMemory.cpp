#include "game/core/memory/SystemMemory.h"

#include "game/core/string/bString.h"

#include <sys/mman.h>

#if defined(B_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

// The heaps built in these blocks hold pointers to objects of the C++ heap (the buffers and names
// their records own). LeakSanitizer scans only memory it knows, so under it each block is a root
// region while it is mapped: an object reached from a live record is not reported as leaked.
// Each block is also a noted readable range while mapped, so formatted output checks text held in
// the game's heaps without asking the kernel.

void* bSystemAllocate(size_t size)
{
    if (size == 0)
        return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(B_LEAK_CHECKED)
    __lsan_register_root_region(block, size);
#endif
    bNoteReadableRange(block, size);
    return block;
}

void bSystemFree(void* block, size_t size)
{
    if (!block || !size)
        return;
    bForgetReadableRange(block);
#if defined(B_LEAK_CHECKED)
    __lsan_unregister_root_region(block, size);
#endif
    munmap(block, size);
}
