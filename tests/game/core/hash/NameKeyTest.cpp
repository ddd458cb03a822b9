#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Jenkins' lookup2 written out the classic way (byte pointer, fall-through tail), kept apart from
// the game's implementation so the two can check each other on inputs without published keys.
uint32_t ReferenceLookup2(const unsigned char* k, uint32_t length, uint32_t initval)
{
    uint32_t a = 0x9e3779b9, b = 0x9e3779b9, c = initval;
    uint32_t len = length;
#define REF_MIX(a, b, c)                                                                   \
    {                                                                                      \
        a -= b; a -= c; a ^= (c >> 13); b -= c; b -= a; b ^= (a << 8);                     \
        c -= a; c -= b; c ^= (b >> 13); a -= b; a -= c; a ^= (c >> 12);                    \
        b -= c; b -= a; b ^= (a << 16); c -= a; c -= b; c ^= (b >> 5);                     \
        a -= b; a -= c; a ^= (c >> 3);  b -= c; b -= a; b ^= (a << 10);                    \
        c -= a; c -= b; c ^= (b >> 15);                                                    \
    }
    while (len >= 12) {
        a += (k[0] + ((uint32_t)k[1] << 8) + ((uint32_t)k[2] << 16) + ((uint32_t)k[3] << 24));
        b += (k[4] + ((uint32_t)k[5] << 8) + ((uint32_t)k[6] << 16) + ((uint32_t)k[7] << 24));
        c += (k[8] + ((uint32_t)k[9] << 8) + ((uint32_t)k[10] << 16) + ((uint32_t)k[11] << 24));
        REF_MIX(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
    case 11: c += ((uint32_t)k[10] << 24); [[fallthrough]];
    case 10: c += ((uint32_t)k[9] << 16); [[fallthrough]];
    case 9: c += ((uint32_t)k[8] << 8); [[fallthrough]];
    case 8: b += ((uint32_t)k[7] << 24); [[fallthrough]];
    case 7: b += ((uint32_t)k[6] << 16); [[fallthrough]];
    case 6: b += ((uint32_t)k[5] << 8); [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += ((uint32_t)k[3] << 24); [[fallthrough]];
    case 3: a += ((uint32_t)k[2] << 16); [[fallthrough]];
    case 2: a += ((uint32_t)k[1] << 8); [[fallthrough]];
    case 1: a += k[0]; [[fallthrough]];
    default: break;
    }
    REF_MIX(a, b, c);
#undef REF_MIX
    return c;
}

struct PublishedKey {
    const char* name;
    uint32_t key;
};

// Keys the game's data and messages are known to use. Lengths 3 to 22 cover no block step, the
// exact 12-byte block with an empty tail ("AI_AVOIDABLE", "MNotifyTimer") and one byte past a
// block, which lands in x ("cost_to_state").
const PublishedKey kPublishedKeys[] = {
    {"default", 0xEEC2271A},
    {"car", 0xA13753EB},
    {"AI_AVOIDABLE", 0x6E4DE905},
    {"MNotifyTimer", 0x029084E4},
    {"cost_to_state", 0xDCFC0710},
    {"MJumpCut", 0x3D181622},
    {"MVehicleDamaged", 0xE0094BE3},
    {"MNotifySpeechStatus", 0x24624AED},
    {"MAudioNotifyCollision", 0xC83ED6AB},
    {"Gameplay", 0x20D60DBF},
};

} // namespace

TEST(NameKey, PublishedKeysMatchEveryEntryPoint)
{
    for (const PublishedKey& p : kPublishedKeys) {
        SCOPED_TRACE(p.name);
        uint32_t len = uint32_t(std::strlen(p.name));
        EXPECT_EQ(UCrc32::HashString(p.name), p.key);
        EXPECT_EQ(UCrc32(p.name).GetValue(), p.key);
        EXPECT_EQ(UCrc32::HashBuffer(p.name, len), p.key);
        EXPECT_EQ(bHashLookup2(0xABCDEF00u, p.name, len), p.key);
        EXPECT_EQ(Attrib::StringToKey(p.name), p.key);
        EXPECT_EQ(Attrib::BufferToKey(p.name, len), p.key);
        EXPECT_EQ(UCrc32::Constant(p.name), p.key);
    }
    static_assert(UCrc32::Constant("default") == 0xEEC2271Au);
    static_assert(UCrc32::Constant("car") == 0xA13753EBu);
}

TEST(NameKey, NoNameGivesZero)
{
    EXPECT_EQ(UCrc32::HashString(nullptr), 0u);
    EXPECT_EQ(UCrc32::HashString(""), 0u);
    EXPECT_EQ(UCrc32(nullptr).GetValue(), 0u);
    EXPECT_TRUE(UCrc32("").IsNull());
    EXPECT_EQ(UCrc32::HashBuffer(nullptr, 7), 0u);
    EXPECT_EQ(UCrc32::HashBuffer("default", 0), 0u);
    EXPECT_EQ(Attrib::StringToKey(nullptr), 0u);
    EXPECT_EQ(Attrib::StringToKey(""), 0u);
    EXPECT_EQ(Attrib::BufferToKey(nullptr, 3), 0u);
    EXPECT_EQ(Attrib::StringToLowerCaseKey(nullptr), 0u);
    EXPECT_EQ(Attrib::StringToLowerCaseKey(""), 0u);
    EXPECT_EQ(UCrc32::Constant(""), 0u);
    // The raw hash of no bytes is not 0: only the key functions map "no name" to 0.
    EXPECT_NE(bHashLookup2(0xABCDEF00u, "", 0), 0u);
    EXPECT_EQ(bHashLookup2(0xABCDEF00u, nullptr, 5), bHashLookup2(0xABCDEF00u, "", 0));
}

TEST(NameKey, KeysAreCaseSensitive)
{
    EXPECT_NE(UCrc32::HashString("Default"), UCrc32::HashString("default"));
    EXPECT_EQ(UCrc32::FromValue(0xEEC2271A), UCrc32("default"));
}

TEST(NameKey, BufferHashesExactlyItsLength)
{
    // A buffer key reads only its length: the bytes after it (here "ult") do not matter.
    EXPECT_EQ(UCrc32::HashBuffer("default", 4), UCrc32::HashString("defa"));
    EXPECT_EQ(UCrc32::HashBuffer("carpet", 3), 0xA13753EBu);
}

TEST(NameKey, AgreesWithReferenceAcrossEveryTailLength)
{
    // Lengths 1..40 pass through 0-3 block steps and every tail length 0-11. High bytes are mixed in
    // so a signed byte read in either the block or the tail step shows up.
    std::string s;
    for (uint32_t len = 1; len <= 40; ++len) {
        s.push_back(char((len * 37) ^ (len % 3 == 0 ? 0x80 : 0x00)));
        SCOPED_TRACE(len);
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
        EXPECT_EQ(bHashLookup2(0x12345678u, s.data(), len), ReferenceLookup2(bytes, len, 0x12345678u));
        EXPECT_EQ(UCrc32::HashBuffer(s.data(), len), ReferenceLookup2(bytes, len, 0xABCDEF00u));
    }
}

TEST(NameKey, HighBytesAreAddedUnsigned)
{
    struct Case {
        const char* name;
        const char* what;
    };
    const Case cases[] = {
        {"\xE9", "tail byte into x"},
        {"ca\xE9", "third byte of x"},
        {"\xE9" "bcdefghijkl", "block word, 12 bytes"},
        {"abcdefghijkl\xE9", "13th byte into x"},
        {"voil\xE0 \xE9t\xE9s", "several"},
    };
    // Every case puts a high byte below the top byte of its word, where a sign extension would
    // change the sum (in the top byte the extension bits shift out).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t len = uint32_t(std::strlen(c.name));
        uint32_t expected = ReferenceLookup2(reinterpret_cast<const unsigned char*>(c.name), len, 0xABCDEF00u);
        EXPECT_EQ(UCrc32::HashString(c.name), expected);
        // The same hash with bytes taken as signed values must differ: 0xE9 adds 233, not -23.
        uint32_t signedRead = HashDetail::Lookup2(0xABCDEF00u, len, [&](uint32_t i) {
            return uint32_t(int32_t(static_cast<signed char>(c.name[i])));
        });
        EXPECT_NE(UCrc32::HashString(c.name), signedRead);
    }
}

TEST(NameKey, LowerCaseKeyFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* input;
        const char* lower;
    };
    const Case cases[] = {
        {"DEFAULT", "default"},
        {"Default", "default"},
        {"default", "default"},
        {"CAR", "car"},
        {"AI_AVOIDABLE", "ai_avoidable"},
        {"[@Z`a{]", "[@z`a{]"},          // the neighbours of A-Z and a-z stay
        {"\xC9T\xC9", "\xC9t\xC9"},       // bytes above 0x7F are not letters here
        {"COST_TO_STATE", "cost_to_state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Attrib::StringToLowerCaseKey(c.input), UCrc32::HashString(c.lower));
    }
    EXPECT_EQ(Attrib::StringToLowerCaseKey("DEFAULT"), 0xEEC2271Au);
    EXPECT_EQ(Attrib::StringToLowerCaseKey("COST_TO_STATE"), 0xDCFC0710u);
}

TEST(NameKey, LowerCaseKeyOfLongNamesIsBoundedAndExact)
{
    // Names at and past the old 256-byte working buffer: the key is that of the whole lower-cased
    // name, the input is only read, and nothing past the terminator is touched.
    for (size_t len : {255u, 256u, 257u, 1000u, 70000u}) {
        SCOPED_TRACE(len);
        std::string upper(len, 'X');
        for (size_t i = 0; i < len; ++i)
            upper[i] = char('A' + i % 26);
        std::string lower = upper;
        for (char& ch : lower)
            ch = char(ch - 'A' + 'a');
        const std::string before = upper;
        EXPECT_EQ(Attrib::StringToLowerCaseKey(upper.c_str()), UCrc32::HashString(lower.c_str()));
        EXPECT_EQ(upper, before);
    }
}
