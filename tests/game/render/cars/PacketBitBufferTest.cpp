#include "game/render/cars/PacketBitBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const PacketBitBuffer& b)
{
    return std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize());
}

TEST(PacketBitBuffer, FieldsGoMostSignificantBitFirst)
{
    PacketBitBuffer b;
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
    for (int lead = 0; lead < 8; ++lead) {
        for (int n = 1; n <= 32; ++n) {
            seed = seed * 1664525u + 1013904223u;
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
    EXPECT_EQ(b.ReadBits(8), 0xF0u) << "bits past the data read as 0";
    EXPECT_TRUE(b.Overrun());
    PacketBitBuffer full;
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
