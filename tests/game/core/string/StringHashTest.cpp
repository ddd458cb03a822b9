/*
 * Checks the string hashes, which multiply by 33 and add the next byte, and the CRC routine
 * against worked values, a plain loop and each other. A hash starts from 0xFFFFFFFF or from a
 * running value the caller passes in, so a text hashed in pieces must equal the text hashed whole.
 * The CRC table runs its inputs from two start values, and the last test covers calls that have no
 * bytes to read.
 */
#include "game/core/string/bCrc32.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct HashCase {
    const char* s;
    std::uint32_t hash;
};

TEST(StringHash, PublishedValues)
{
    // 0xFFFFFFFF * 33 is -33 modulo 2^32, or 0xFFFFFFDF. Adding 'a' (97) wraps round to 64, the
    // 0x40 of the second row, and the "ab" row carries on from there.
    const HashCase cases[] = {
        {"", 0xFFFFFFFFu},
        {"a", 0x00000040u},                    // 0xFFFFFFFF * 33 + 97
        {"ab", 0x00000040u * 33u + 'b'},
        {"\xe9", 0xFFFFFFDFu + 0xE9u},         // bytes are taken as 0-255
    };
    for (const auto& c : cases) EXPECT_EQ(bStringHash(c.s), c.hash) << c.s;
    EXPECT_EQ(bStringHash(nullptr), 0xFFFFFFFFu);
}

TEST(StringHash, CaseSensitiveContinuableAndConstant)
{
    EXPECT_NE(bStringHash("Car"), bStringHash("car"));
    // The running hash is the second argument, so "audio/" is hashed first although it is written
    // last.
    EXPECT_EQ(bStringHashContinue("speech.big", bStringHash("audio/")), bStringHash("audio/speech.big"));
    EXPECT_EQ(bStringHashContinue("", 1234u), 1234u);
    EXPECT_EQ(bStringHashContinue(nullptr, 99u), 99u);
    // The build fails here unless bStringHashConst can be evaluated at compile time.
    static_assert(bStringHashConst("a") == 0x40u);
    EXPECT_EQ(bStringHashConst("TEXTURE_NAME_01"), bStringHash("TEXTURE_NAME_01"));
}

TEST(StringHash, EveryLengthMatchesTheByteByByteLoop)
{
    // Lengths on both sides of every multiple of eight, with bytes above 127, against the loop
    // taken one byte at a time.
    std::string text;
    for (int length = 0; length <= 41; ++length) {
        std::uint32_t expected = kStringHashStart;
        // Reading the text as unsigned char matters: where char is signed, 0x80 would otherwise
        // add -128.
        for (unsigned char c : text) expected = expected * 33u + c;
        EXPECT_EQ(bStringHash(text.c_str()), expected) << length;
        EXPECT_EQ(bStringHashContinue(text.c_str(), 7u), bStringHashBytes(text.c_str(), text.size(), 7u)) << length;
        // Appending after the checks keeps text.size() equal to length. The new byte is never 0
        // (the high ones run from 128 to 245), so c_str() always shows the whole text.
        text.push_back(static_cast<char>(length % 3 == 0 ? 0x80 + length * 3 : 'A' + length));
    }
    // Bytes may include zeros when the length is given.
    const char withZero[] = {'a', 0, 'b'};
    EXPECT_EQ(bStringHashBytes(withZero, 3), (0x40u * 33u + 0u) * 33u + 'b');
}

TEST(StringHash, UpperFoldsLettersAndAddsSignedBytes)
{
    EXPECT_EQ(bStringHashUpper("abc"), bStringHash("ABC"));
    EXPECT_EQ(bStringHashUpper("AbC_1"), bStringHash("ABC_1"));
    // '{' comes right after 'z', so a folding range one character too wide would change it.
    EXPECT_EQ(bStringHashUpper("{"), bStringHash("{"));
    // 0xE9 adds 0xE9 - 256.
    EXPECT_EQ(bStringHashUpper("\xe9"), 0xFFFFFFDFu + 0xFFFFFFE9u);
    EXPECT_EQ(bStringHashUpper(""), 0xFFFFFFFFu);
    EXPECT_EQ(bStringHashUpper(nullptr), 0xFFFFFFFFu);
}

struct CrcCase {
    std::vector<std::uint8_t> data;
    std::uint32_t start;
    std::uint32_t crc;
};

std::vector<std::uint8_t> Bytes(const char* s) { return std::vector<std::uint8_t>(s, s + std::char_traits<char>::length(s)); }

TEST(Crc32, PublishedAndCksumValues)
{
    std::vector<std::uint8_t> long300(300);
    for (int i = 0; i < 300; ++i) long300[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    const CrcCase cases[] = {
        {{}, 0xFFFFFFFFu, 0x00000000u},
        {Bytes("abc"), 0xFFFFFFFFu, 0x8FAEA5D9u},
        // From 0 the checksum is the POSIX cksum of the bytes (`printf abc | cksum`).
        {Bytes("abc"), 0u, 1219131554u},
        {Bytes("123456789"), 0u, 930766865u},
        // 300 bytes: the length is fed as two bytes.
        {long300, 0u, 1626054974u},
        {long300, 0xFFFFFFFFu, 0x786D5530u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bCrc32(c.data.data(), static_cast<int>(c.data.size()), c.start), c.crc)
            << c.data.size() << " bytes from " << c.start;
    }
}

TEST(Crc32, EmptyOrNegativeLengthInvertsTheStart)
{
    const std::uint8_t byte = 0x5A;
    EXPECT_EQ(bCrc32(&byte, 0, 0x12345678u), ~0x12345678u);
    EXPECT_EQ(bCrc32(&byte, -5, 0x12345678u), ~0x12345678u);
    // A null pointer counts as no data whatever the length says, which leaves the inverted start:
    // ~0xFFFFFFFF is 0.
    EXPECT_EQ(bCrc32(nullptr, 10, 0xFFFFFFFFu), 0u);
}

} // namespace
