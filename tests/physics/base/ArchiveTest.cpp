/*
 * Writes values through hkOArchive and checks the resulting bytes, or the values hkIArchive reads
 * back, with and without byte swapping. Output goes to an array, to a writer that records block
 * sizes, or to a fixed block. The stream holds nothing but the values, so a reader needs the
 * writer's swap flag and its sequence of types.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "TestSupport.h"
#include "physics/base/stream/hkArchive.h"

using namespace physics_test;

namespace {

struct Archives : ::testing::Test {
    ScopedThreadMemory mem;
};

TEST_F(Archives, ByteOrderOfASingleValue)
{
    for (int swap = 0; swap <= 1; ++swap) {
        hkArray<char> bytes;
        {
            hkOArchive out(bytes, hkBool(swap));
            out.writeInt32(0x11223344);
        }
        ASSERT_EQ(bytes.getSize(), 4);
        // Indexed by swap: row 0 is the value in a little-endian host's own order, row 1 the same
        // four bytes reversed.
        const unsigned char expect[2][4] = {{0x44, 0x33, 0x22, 0x11}, {0x11, 0x22, 0x33, 0x44}};
        EXPECT_EQ(0, std::memcmp(bytes.begin(), expect[swap], 4)) << swap;
    }
    const unsigned char be[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With swapping on, a little-endian host reads the stream as big-endian, so the first byte
    // becomes the most significant.
    hkIArchive in(be, 8, 1);
    EXPECT_EQ(in.read64u(), 0x0102030405060708ull);
}

TEST_F(Archives, EveryTypeRoundTripsInBothByteOrders)
{
    for (int swap = 0; swap <= 1; ++swap) {
        hkArray<char> bytes;
        const int16_t shorts[3] = {-2, 300, 32767};
        const uint32_t words[2] = {0xDEADBEEF, 7};
        const double doubles[2] = {1.0 / 3.0, -1e300};
        {
            hkOArchive out(bytes, hkBool(swap));
            out.writeInt8(-5);
            out.writeUInt8(250);
            out.writeInt16(-12345);
            out.writeUInt16(54321);
            out.writeInt32(-123456789);
            out.writeUInt32(4000000000u);
            out.writeInt64(-1234567890123ll);
            out.writeUInt64(0xF00DF00DF00DF00Dull);
            out.writeFloat(3.25f);
            out.writeDouble(-2.5e-10);
            out.writeInt16Array(shorts, 3);
            out.writeUInt32Array(words, 2);
            out.writeDoubleArray(doubles, 2);
            EXPECT_EQ(out.writeBytes("raw", 3), 3);
        }
        hkIArchive in(bytes.begin(), bytes.getSize(), hkBool(swap));
        EXPECT_EQ(in.read8(), -5);
        EXPECT_EQ(in.read8u(), 250);
        EXPECT_EQ(in.read16(), -12345);
        EXPECT_EQ(in.read16u(), 54321);
        EXPECT_EQ(in.read32(), -123456789);
        EXPECT_EQ(in.read32u(), 4000000000u);
        EXPECT_EQ(in.read64(), -1234567890123ll);
        EXPECT_EQ(in.read64u(), 0xF00DF00DF00DF00Dull);
        EXPECT_EQ(in.readFloat32(), 3.25f);
        EXPECT_EQ(in.readDouble64(), -2.5e-10);
        int16_t s[3];
        uint32_t w[2];
        double d[2];
        in.readArray(s, 3);
        in.readArray(w, 2);
        in.readArray(d, 2);
        EXPECT_EQ(0, std::memcmp(s, shorts, sizeof(s)));
        EXPECT_EQ(0, std::memcmp(w, words, sizeof(w)));
        EXPECT_EQ(0, std::memcmp(d, doubles, sizeof(d)));
        char raw[3];
        EXPECT_EQ(in.readBytes(raw, 3), 3);
        EXPECT_EQ(std::string(raw, 3), "raw");
        EXPECT_TRUE(in.isOk());
        // The reads above use up exactly what was written and leave the archive ok; one byte more
        // turns it not ok.
        in.read8();
        EXPECT_FALSE(in.isOk());
    }
}

TEST_F(Archives, SwappedArraysReachTheWriterIn512ByteBlocks)
{
    RecordingWriter* w = hkCreateObject<RecordingWriter>();
    std::vector<int16_t> values(300);
    for (int i = 0; i < 300; ++i) {
        values[size_t(i)] = int16_t(i * 3 + 1);
    }
    const std::vector<int16_t> original = values;
    {
        hkOArchive out(w, 1);
        out.writeInt16Array(values.data(), 300);
        // 300 values of 2 bytes are 600 bytes: one full block of 512, then the remaining 88.
        EXPECT_EQ(w->blocks, (std::vector<int>{512, 88}));
        EXPECT_EQ(values, original) << "the caller's data is not modified";
        w->blocks.clear();
        std::vector<int8_t> bytes(1100, 9);
        out.writeInt8Array(bytes.data(), 1100);
        // Single bytes have nothing to swap, yet with the flag on they are cut the same way: 1100
        // = 512 + 512 + 76.
        EXPECT_EQ(w->blocks, (std::vector<int>{512, 512, 76}));
        w->blocks.clear();
        out.setSwapBytes(0);
        out.writeInt16Array(values.data(), 300);
        EXPECT_EQ(w->blocks, (std::vector<int>{600}));
    }
    ASSERT_EQ(w->data.size(), 600u + 1100u + 600u);
    // The first value is 1, or 0x0001, so swapped output begins with the zero high byte. The last,
    // 299 * 3 + 1 = 898 = 0x0382, ends the 600 swapped bytes with its low byte 0x82.
    EXPECT_EQ(uint8_t(w->data[0]), 0x00);
    EXPECT_EQ(uint8_t(w->data[1]), 0x01);
    EXPECT_EQ(uint8_t(w->data[599]), uint8_t(original[299] & 0xFF));
    w->removeReference();
}

TEST_F(Archives, FixedBlockCutsAndEmptyInputTurnsNotOk)
{
    char block[6];
    {
        hkOArchive out(block, 6, 0);
        out.writeUInt32(1);
        // Only 2 of the 6 bytes are left for this 4-byte value.
        out.writeUInt32(2);
        EXPECT_FALSE(out.isOk());
    }
    // Zero bytes of input is not an error in itself; the state changes at the first read that
    // finds nothing.
    hkIArchive in(block, 0, 0);
    EXPECT_TRUE(in.isOk());
    uint32_t v = 0xAAAAAAAA;
    in.readArray(&v, 1);
    EXPECT_EQ(v, 0xAAAAAAAAu) << "a value read past the end keeps its bytes";
    EXPECT_FALSE(in.isOk());
}

} // namespace
