#include "game/core/memory/SystemMemory.h"
#include "game/core/string/bString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/mman.h>

#if defined(B_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(SystemMemory, BlocksArePageAlignedZeroFilledAndWritable)
{
    const size_t size = 3 * 4096 + 5;
    auto* block = static_cast<unsigned char*>(bSystemAllocate(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    for (size_t i = 0; i < size; i += 512)
        EXPECT_EQ(block[i], 0);
    std::memset(block, 0xAB, size);
    EXPECT_EQ(block[size - 1], 0xAB);
    bSystemFree(block, size);
    EXPECT_EQ(bSystemAllocate(0), nullptr);
}

// A block is trusted by the pointer check while it is held (shown with a page the kernel would
// refuse) and asked of the kernel again once given back.
TEST(SystemMemory, HeldBlocksAreKnownReadable)
{
    const size_t size = 2 * 4096;
    auto* block = static_cast<char*>(bSystemAllocate(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(bIsValidPointer(block + size - 1, 1));
    ASSERT_EQ(mprotect(block + 4096, 4096, PROT_NONE), 0);
    EXPECT_TRUE(bIsValidPointer(block + 4096, 1));
    bSystemFree(block, size);
    EXPECT_FALSE(bIsValidPointer(block + 4096, 1));
}

#if defined(B_LEAK_CHECKED)
// A heap object whose only pointer lies in a system block (as the buffers and names the game's
// heap records own do) is alive, not leaked; once the block is given back, it is a leak.
TEST(SystemMemory, HeapObjectsReachedFromABlockAreNotLeaks)
{
    const size_t size = 1 << 20;
    auto* block = static_cast<char**>(bSystemAllocate(size));
    ASSERT_NE(block, nullptr);
    block[1000] = new char[24];
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    delete[] block[1000];
    bSystemFree(block, size);
}
#endif

} // namespace
