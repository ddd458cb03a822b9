#include "game/core/memory/SystemMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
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

#if defined(__SANITIZE_ADDRESS__)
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
