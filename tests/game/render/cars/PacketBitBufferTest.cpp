/*
 * Exercises a fixed-capacity bit stream by writing fields into one PacketBitBuffer and reading
 * them back, from the same object or from a second one filled through SetData. Writing and reading
 * keep separate positions, so a buffer can be read from its start right after it was written. The
 * stream holds no field boundaries, so reads must repeat the order and widths of the writes.
 */
#include "game/render/cars/PacketBitBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const PacketBitBuffer& b)
{
    return std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize());
}

TEST(PacketBitBuffer, FieldsGoMostSignificantBitFirst)
{
    PacketBitBuffer b;
    // 101 and nine ones make 1011 1111 1111, so the second byte ends in four zero bits. The 16-bit
    // field then starts at bit 12, and its top digit A completes that byte to 0xFA.
    b.WriteBits(5, 3);
    b.WriteBits(0x1FF, 9);
    EXPECT_EQ(b.WriteBitCount(), 12);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xBF, 0xF0}));
    b.WriteBits(0xABCD, 16);
    EXPECT_EQ(b.WriteBitCount(), 28);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xBF, 0xFA, 0xBC, 0xD0}));
    EXPECT_EQ(b.ReadBits(3), 5u);
    EXPECT_EQ(b.ReadBits(9), 0x1FFu);
    EXPECT_EQ(b.ReadBits(16), 0xABCDu);
    EXPECT_FALSE(b.Overrun());
}

// Every width at every bit offset comes back, with floats and byte strings between them.
TEST(PacketBitBuffer, EveryWidthAtEveryOffsetRoundTrips)
{
    PacketBitBuffer out;
    uint32_t seed = 12345;
    std::vector<std::pair<uint32_t, int>> fields;
    // Widths 1 to 32 add up to 528 bits, a whole 66 bytes, so only the extra field of lead + 1
    // bits shifts the next round. The rounds start at offsets 0, 1, 3, 6, 2, 7, 5 and 4, which
    // takes each width through all eight.
    for (int lead = 0; lead < 8; ++lead) {
        for (int n = 1; n <= 32; ++n) {
            seed = seed * 1664525u + 1013904223u;
            // Shifting a 32-bit 1 by 32 is undefined, so the full width skips the mask.
            const uint32_t value = n == 32 ? seed : seed & ((1u << n) - 1);
            fields.emplace_back(value, n);
        }
        fields.emplace_back(1, lead + 1);
    }
    for (auto [v, n] : fields)
        out.WriteBits(v, n);
    out.WriteFloat(-1.5f);
    const uint8_t text[] = {'a', 'b', 'c'};
    out.WriteBytes(text, 3);
    PacketBitBuffer in;
    in.SetData(out.Data(), size_t(out.ByteSize()));
    for (auto [v, n] : fields)
        ASSERT_EQ(in.ReadBits(n), v) << n;
    EXPECT_EQ(in.ReadFloat(), -1.5f);
    char back[2] = {};
    EXPECT_EQ(in.ReadBytes(back, sizeof(back)), 3) << "the length as stored";
    EXPECT_EQ(std::memcmp(back, "ab", 2), 0) << "only the capacity is filled";
    EXPECT_FALSE(in.Overrun());
}

TEST(PacketBitBuffer, NothingLeavesTheBuffer)
{
    PacketBitBuffer b;
    const uint8_t one = 0xFF;
    b.SetData(&one, 1);
    EXPECT_EQ(b.ReadBits(4), 0xFu);
    // Four data bits are left here: 1111 followed by four zeros is 0xF0.
    EXPECT_EQ(b.ReadBits(8), 0xF0u) << "bits past the data read as 0";
    EXPECT_TRUE(b.Overrun());
    PacketBitBuffer full;
    // These writes end exactly on the last bit, which needs kCapacityBits to be a multiple of 32.
    // A full buffer is no overrun; one more bit is, and the count stays put.
    for (int i = 0; i < PacketBitBuffer::kCapacityBits / 32; ++i)
        full.WriteBits(0xFFFFFFFF, 32);
    EXPECT_FALSE(full.Overrun());
    full.WriteBits(1, 1);
    EXPECT_TRUE(full.Overrun());
    EXPECT_EQ(full.WriteBitCount(), PacketBitBuffer::kCapacityBits);
    std::vector<uint8_t> big(PacketBitBuffer::kCapacityBytes + 10, 0x55);
    PacketBitBuffer tooBig;
    tooBig.SetData(big.data(), big.size());
    EXPECT_EQ(tooBig.ByteSize(), PacketBitBuffer::kCapacityBytes);
    EXPECT_TRUE(tooBig.Overrun());
}

} // namespace

namespace {

// Byte strings written and read the way single 8-bit fields are: the same bits, the same
// overrun, the same read position, at every bit offset, up to and past the capacity, and read
// back from a received copy shorter than what was written.
TEST(PacketBitBuffer, ByteStringsMatchEightBitFieldsAtEveryOffsetAndEdge)
{
    std::vector<uint8_t> text(PacketBitBuffer::kCapacityBytes);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t(i * 37 + 11);
    const int32_t cap = PacketBitBuffer::kCapacityBytes;
    for (int offset = 0; offset < 8; ++offset) {
        // The length field takes two bytes, so cap - 2 bytes of text fit only at offset 0, cap - 3
        // is the most that fits at offsets 1 to 7, and cap is too long at each offset.
        for (int32_t length : {0, 1, 7, 300, cap - 4, cap - 3, cap - 2, cap}) {
            auto fresh = std::make_unique<PacketBitBuffer>();
            auto byField = std::make_unique<PacketBitBuffer>();
            for (PacketBitBuffer* b : {fresh.get(), byField.get()})
                if (offset > 0)
                    b->WriteBits(0x5Au, offset);
            fresh->WriteBytes(text.data(), uint16_t(length));
            byField->WriteBits(uint32_t(length), 16);
            for (int32_t i = 0; i < length; ++i)
                byField->WriteBits(text[size_t(i)], 8);
            ASSERT_EQ(byField->WriteBitCount(), fresh->WriteBitCount()) << offset << " " << length;
            ASSERT_EQ(byField->Overrun(), fresh->Overrun()) << offset << " " << length;
            ASSERT_EQ(Bytes(*byField), Bytes(*fresh)) << offset << " " << length;

            // Read back whole, then from a received copy cut 3 bytes short, into a smaller buffer.
            for (int cut : {0, 3}) {
                for (size_t capacity : {size_t(cap), size_t(5)}) {
                    const auto received = std::make_unique<PacketBitBuffer>(), reference = std::make_unique<PacketBitBuffer>();
                    PacketBitBuffer& got = *received;
                    PacketBitBuffer& want = *reference;
                    // A packet of 3 bytes or fewer is cut to nothing, so even its length field is
                    // gone: offset 0 with length 1 makes 3 bytes and keeps 0.
                    const size_t kept = size_t(fresh->ByteSize() > cut ? fresh->ByteSize() - cut : 0);
                    got.SetData(fresh->Data(), kept);
                    want.SetData(fresh->Data(), kept);
                    if (offset > 0) {
                        got.ReadBits(offset);
                        want.ReadBits(offset);
                    }
                    // The 0xEE filler shows up any byte stored past the capacity or the string's
                    // end.
                    std::vector<uint8_t> a(size_t(cap), 0xEE), b(size_t(cap), 0xEE);
                    const int32_t n = got.ReadBytes(a.data(), capacity);
                    const int32_t m = int16_t(want.ReadBits(16));
                    for (int32_t i = 0; i < m; ++i) {
                        // Bytes beyond the capacity are still read, because the position has to
                        // end after the whole string: length 7 into capacity 5 reads two bytes and
                        // drops them.
                        const uint8_t v = uint8_t(want.ReadBits(8));
                        if (size_t(i) < capacity)
                            b[size_t(i)] = v;
                    }
                    EXPECT_EQ(m, n);
                    EXPECT_EQ(b, a) << offset << " " << length << " cut " << cut << " into " << capacity;
                    EXPECT_EQ(want.ReadBitPosition(), got.ReadBitPosition());
                    EXPECT_EQ(want.Overrun(), got.Overrun());
                }
            }
        }
    }
}

} // namespace
