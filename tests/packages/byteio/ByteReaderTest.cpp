/*
 * Checks that ByteReader decodes both byte orders up to the last byte, and that a read it cannot
 * satisfy gives 0 or null and leaves a lasting failure mark.
 */
#include "packages/byteio/ByteReader.h"

#include <gtest/gtest.h>

using byteio::ByteReader;

namespace {

// Each byte is its offset plus one, so a result shows which bytes were read and in what order.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

} // namespace

TEST(ByteReader, ReadsBothByteOrders)
{
    ByteReader r(kBytes, sizeof kBytes);
    EXPECT_EQ(r.U8(8), 0x09u);
    EXPECT_EQ(r.U16(0), 0x0201u);
    EXPECT_EQ(r.U32(1), 0x05040302u);
    EXPECT_EQ(r.U64(1), 0x0908070605040302ull);
    EXPECT_EQ(r.U16BE(0), 0x0102u);
    EXPECT_EQ(r.U32BE(5), 0x06070809u);
    EXPECT_EQ(r.BE(2, 3), 0x030405u);
    EXPECT_EQ(r.LE(2, 3), 0x050403u);
    EXPECT_EQ(r.BE(1, 8), 0x0203040506070809ull);
    EXPECT_EQ(r.BE(9, 0), 0u); // nothing, at the very end
    EXPECT_TRUE(r.Ok());
}

// In the wrapping case offset + 8 overflows to 5, which a plain comparison with the size 9 would
// accept.
TEST(ByteReader, ReadsPastTheEndGiveZeroAndStayFailed)
{
    struct Case {
        const char* what;
        uint64_t (*read)(ByteReader&);
    } cases[] = {
        {"word over the end", [](ByteReader& r) { return uint64_t(r.U32(6)); }},
        {"byte at the end", [](ByteReader& r) { return uint64_t(r.U8(9)); }},
        {"offset far beyond", [](ByteReader& r) { return uint64_t(r.U16(~size_t(0))); }},
        {"offset that wraps", [](ByteReader& r) { return uint64_t(r.U64(~size_t(0) - 2)); }},
        {"width above 8", [](ByteReader& r) { return r.BE(0, 9); }},
        {"negative width", [](ByteReader& r) { return r.LE(0, -1); }},
    };
    for (const auto& c : cases) {
        // A new reader per case, since the failure mark would carry over.
        ByteReader r(kBytes, sizeof kBytes);
        EXPECT_EQ(c.read(r), 0u) << c.what;
        EXPECT_FALSE(r.Ok()) << c.what;
        EXPECT_EQ(r.U8(0), 0x01u) << c.what; // later reads still work, the mark stays
        EXPECT_FALSE(r.Ok()) << c.what;
    }
    ByteReader r(kBytes, sizeof kBytes);
    EXPECT_EQ(r.At(5, 4), kBytes + 5);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.At(6, 4), nullptr);
    EXPECT_FALSE(r.Ok());
}

TEST(ByteReader, NullBufferHoldsNothing)
{
    // The stated size of 100 must not count when the pointer is null.
    ByteReader r(nullptr, 100);
    EXPECT_EQ(r.Size(), 0u);
    EXPECT_FALSE(r.Has(0, 1));
    EXPECT_EQ(r.U32(0), 0u);
    EXPECT_FALSE(r.Ok());
}
