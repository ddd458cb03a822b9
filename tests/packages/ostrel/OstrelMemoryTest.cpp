#include "packages/ostrel/OstrelMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSelections[] = {0, kOstrelFeature32ByteBlocks, kOstrelFeature128ByteCopy, kOstrelFeature64BitMoves,
                                    kOstrelFeature32ByteBlocks | kOstrelFeature64BitMoves};
constexpr size_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 63, 64, 127, 128, 129, 255, 300};

class MemoryRoutines : public ::testing::Test {
protected:
    void TearDown() override { ostrel_mem_select(0); }
};

TEST_F(MemoryRoutines, EveryRoutineFillsAndCopiesExactlyTheRange)
{
    alignas(64) uint8_t buffer[512];
    alignas(64) uint8_t expected[512];
    alignas(64) uint8_t source[512];
    for (size_t i = 0; i < sizeof source; ++i)
        source[i] = uint8_t(i * 7 + 3);
    for (uint32_t features : kSelections) {
        ostrel_mem_select(features);
        for (size_t offset = 0; offset < 40; offset += 3) {
            for (size_t length : kLengths) {
                for (uint32_t value : {0u, 0xABABABABu, 0xFFFFFFFFu}) {
                    std::memset(buffer, 0x5A, sizeof buffer);
                    std::memset(expected, 0x5A, sizeof expected);
                    std::memset(expected + offset, int(value & 0xFF), length);
                    if (value == 0)
                        ostrel_mem_zero(buffer + offset, length);
                    else
                        ostrel_mem_fill(buffer + offset, value, length);
                    ASSERT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0)
                        << "fill features " << features << " offset " << offset << " length " << length;
                }
                std::memset(buffer, 0x5A, sizeof buffer);
                std::memset(expected, 0x5A, sizeof expected);
                std::memcpy(expected + offset, source + 5, length);
                ostrel_mem_copy(buffer + offset, source + 5, length);
                ASSERT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0)
                    << "copy features " << features << " offset " << offset << " length " << length;
            }
        }
    }
}

TEST(OstrelReadBigEndian, WidthsOneToFourAndNothingElse)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
    struct Case {
        int width;
        uint32_t value;
    };
    for (const Case& c : {Case{1, 0x12}, Case{2, 0x1234}, Case{3, 0x123456}, Case{4, 0x12345678}, Case{0, 0},
                          Case{5, 0}, Case{-1, 0}, Case{8, 0}})
        EXPECT_EQ(ostrel_read_be(bytes, c.width), c.value) << c.width;
    EXPECT_EQ(ostrel_read_be(bytes + 4, 4), 0x9ABCDEF0u); // unsigned
    EXPECT_EQ(ostrel_read_be(nullptr, 4), 0u);

    struct Case64 {
        int n;
        uint64_t value;
    };
    for (const Case64& c : {Case64{0, 0}, Case64{1, 0x12}, Case64{5, 0x123456789Aull},
                            Case64{8, 0x123456789ABCDEF0ull}, Case64{9, 0x3456789ABCDEF011ull}, Case64{-2, 0}})
        EXPECT_EQ(ostrel_read_be64(bytes, c.n), c.value) << c.n;
}

} // namespace
