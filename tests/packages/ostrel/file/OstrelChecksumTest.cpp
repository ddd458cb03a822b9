#include "packages/ostrel/file/OstrelChecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(OstrelChecksum, Crc16MatchesThePublishedCheckValues)
{
    const char* check = "123456789";
    EXPECT_EQ(ostrel_crc16(check, 9, 0x0000), 0xBB3D); // the ARC parameters
    EXPECT_EQ(ostrel_crc16(check, 9, 0xFFFF), 0x4B37); // the MODBUS parameters
    EXPECT_EQ(ostrel_crc16(check, 0, 0xFBEA), 0xFBEA);
    // Chunked computation continues from the previous value.
    const uint16_t first = ostrel_crc16(check, 4, 0xFBEA);
    EXPECT_EQ(ostrel_crc16(check + 4, 5, first), ostrel_crc16(check, 9, 0xFBEA));
}

// Remainder of the message (first 32 bits inverted) divided by the polynomial, bit by bit.
uint32_t Reference(const std::string& m)
{
    uint32_t reg = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        uint8_t byte = uint8_t(m[i]);
        if (i < 4)
            byte = uint8_t(~byte);
        for (int b = 7; b >= 0; --b) {
            const bool top = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((byte >> b) & 1u);
            if (top)
                reg ^= 0x04C11DB7u;
        }
    }
    return ~reg;
}

TEST(OstrelChecksum, Crc32ShiftsEveryByteThroughTheRegister)
{
    // With four zero bytes appended the register form gives the common CRC of polynomial
    // 0x04C11DB7 without reflection (the BZIP2 parameters): 0xFC891918 for "123456789".
    EXPECT_EQ(ostrel_crc32(std::string("123456789\0\0\0\0", 13).data(), 13), 0xFC891918u);
    for (const std::string& m : {std::string("abcd"), std::string("123456789"), std::string(300, '\x5a'),
                                std::string("\0\0\0\0\0", 5)})
        EXPECT_EQ(ostrel_crc32(m.data(), m.size()), Reference(m)) << m.size();
    EXPECT_EQ(ostrel_crc32("abc", 3), 0u) << "fewer than four bytes give 0";
    EXPECT_EQ(ostrel_crc32(nullptr, 10), 0u);
}

} // namespace
