#include "packages/zt/util/FreeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace FreeList = zt::core::FreeList;

TEST(FreeList, CarvesEqualLinkedBlocks)
{
    struct Case {
        size_t bufferSize;
        size_t blockSize;
        size_t alignment;
        size_t offset; // start of the buffer past a 64-byte boundary
        size_t blocks;
        size_t stride;
        size_t shift;
    };
    const Case cases[] = {
        {100, 3, 0, 0, 12, 8, 0},   // a block must hold a pointer: 3 grows to 8
        {100, 4, 16, 0, 6, 16, 0},  // grown to 8, then to a multiple of the alignment
        {100, 10, 1, 3, 10, 10, 0},
        {100, 16, 16, 4, 5, 16, 12}, // the shift to the alignment comes out of the buffer
        {100, 32, 64, 1, 1, 32, 63}, // 37 bytes after the shift: one whole block
        {100, 64, 64, 1, 0, 64, 63}, // and no whole block of 64
        {7, 8, 0, 0, 0, 8, 0},
    };
    for (const Case& c : cases) {
        alignas(64) uint8_t storage[256];
        std::fill(std::begin(storage), std::end(storage), uint8_t(0xCD));
        uint8_t* buffer = storage + c.offset;
        void* head = reinterpret_cast<void*>(1);
        EXPECT_EQ(FreeList::Init(&head, buffer, c.bufferSize, c.blockSize, c.alignment), c.blocks) << c.bufferSize;
        if (c.blocks == 0) {
            EXPECT_EQ(head, nullptr);
            continue;
        }
        EXPECT_EQ(head, buffer + c.shift);
        size_t n = 0;
        for (void* block = head; block != nullptr; block = FreeList::Next(block), ++n) {
            EXPECT_EQ(block, buffer + c.shift + n * c.stride);
            ASSERT_LE(n, c.blocks);
        }
        EXPECT_EQ(n, c.blocks);
        // Nothing written past the buffer.
        for (size_t i = c.offset + c.bufferSize; i < sizeof storage; ++i) {
            ASSERT_EQ(storage[i], 0xCD) << c.bufferSize << " byte " << i;
        }
    }
}

} // namespace
