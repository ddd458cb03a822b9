/*
 * Checks string comparison, copying, searching and integer formatting, then the fill, set, clear
 * and copy routines for raw memory. Tables of inputs with known answers run through one loop each,
 * which streams the failing row into the message. Several buffers are prefilled with a marker, so
 * a byte written past the end shows up. The tests share no state and can run in any order.
 */
#include "packages/zt/util/MemoryOps.h"
#include "packages/zt/util/StringOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zt::core;

TEST(StringOps, ComparisonsFoldOnlyBetweenLetters)
{
    struct Case {
        const char* a;
        const char* b;
        size_t n; // SIZE_MAX: StrICmp, else StrNICmp
        int expected;
    };
    // Case is ignored only when both characters are letters. 'A' is 65, '_' is 95 and 'a' is 97,
    // so lower-casing everything first would turn the "A" against "_" row from -1 into 1.
    const Case cases[] = {
        {"abc", "ABD", SIZE_MAX, -1},
        {"abcX", "ABCy", 3, 0},
        {"abcX", "ABCy", 4, -1},
        {"abc", "xyz", 0, 0},
        {"A", "_", SIZE_MAX, -1}, // an upper-case letter sorts before the underscore
        {"a", "_", SIZE_MAX, 1},  // a lower-case one after it
        {"Zeta", "zeta", SIZE_MAX, 0},
        {"ab", "abc", SIZE_MAX, -1},
        {"abc", "ab", 2, 0},
        {"\xE9", "e", SIZE_MAX, -1}, // bytes compare as signed characters
    };
    for (const Case& c : cases) {
        int r = c.n == SIZE_MAX ? StrICmp(c.a, c.b) : StrNICmp(c.a, c.b, c.n);
        EXPECT_EQ(r, c.expected) << c.a << " " << c.b << " " << c.n;
    }
    EXPECT_EQ(StrCmp("abc", "abd"), -1);
    // The result is exactly -1, 0 or 1, not the byte difference, which would be 32 here.
    EXPECT_EQ(StrCmp("abc", "ABC"), 1);
    EXPECT_EQ(StrCmp("", ""), 0);
    EXPECT_EQ(StrCmp("\xE9", "e"), -1);
}

TEST(StringOps, StrNCpyStopsAfterTheTerminatorAndNeverPads)
{
    char d[8];
    std::memset(d, '#', sizeof d);
    StrNCpy(d, "abc", 3);
    EXPECT_EQ(std::string(d, 8), "abc#####"); // unterminated
    std::memset(d, '#', sizeof d);
    StrNCpy(d, "abc", 5);
    // Four bytes are written for a limit of 5; strncpy would have zeroed the fifth too. The length
    // is passed because a string built from the literal alone would stop at its zero.
    EXPECT_EQ(std::string(d, 8), std::string("abc\0####", 8));
}

TEST(StringOps, CopyConcatenateLengthAndSearch)
{
    char d[16];
    EXPECT_EQ(StrCpy(d, "path"), d);
    StrCat(d, "/file");
    EXPECT_STREQ(d, "path/file");
    EXPECT_EQ(StrLen(d), 9u);
    EXPECT_EQ(StrRChr(d, 'a'), d + 1);
    EXPECT_EQ(StrRChr(d, 0), d + 9);
    EXPECT_EQ(StrRChr(d, 'q'), nullptr);
    const char16_t w[] = u"wide";
    EXPECT_EQ(WcsChr(w, u'd'), w + 2);
    EXPECT_EQ(WcsChr(w, 0), w + 4);
    EXPECT_EQ(WcsChr(w, u'x'), nullptr);
}

TEST(StringOps, IntegerConversions)
{
    struct Case {
        int64_t value;
        int base;
        bool is64;
        bool isUnsigned;
        const char* expected;
    };
    // In bases 2 and 16 a negative value shows its two's complement bits instead of a sign. Each
    // base 16 digit of -1 is 15, and '0' + 15 is '?'.
    const Case cases[] = {
        {0, 10, false, false, "0"},
        {-42, 10, false, false, "-42"},
        {INT32_MIN, 10, false, false, "-2147483648"},
        {-1, 2, false, false, "11111111111111111111111111111111"},
        {8, 8, false, false, "10"},
        {1, 0, false, false, "1"}, // an invalid base counts as 10
        {INT64_MIN, 10, true, false, "-9223372036854775808"},
        {-1, 10, true, true, "18446744073709551615"},
        {-1, 16, true, false, "???????????????\?"}, // digits are '0' + d in every base
        {0, 16, true, false, "0"},
    };
    for (const Case& c : cases) {
        char b[80];
        if (c.is64)
            Int64ToString(c.value, b, c.base, c.isUnsigned);
        else
            IntToString(int32_t(c.value), b, c.base);
        EXPECT_STREQ(b, c.expected) << c.value << " base " << c.base;
    }
}

TEST(MemoryOps, FillKeepsThePatternByteOrderInEveryTail)
{
    for (size_t count : {0u, 1u, 2u, 3u, 5u, 7u, 31u, 32u, 45u, 100u}) {
        unsigned char b[112];
        std::memset(b, 0xEE, sizeof b);
        // The count is in bytes and may end inside the pattern: 5 gives 11 22 33 44 11.
        void* end = MemFill32(b + 1, 0x44332211u, count);
        EXPECT_EQ(end, b + 1 + count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(b[1 + i], 0x11 + 0x11 * (i % 4)) << count << " at " << i;
        EXPECT_EQ(b[0], 0xEE);
        EXPECT_EQ(b[1 + count], 0xEE) << count;
    }
    unsigned char s[9];
    MemSet(s, 0x5A, 9);
    for (unsigned char c : s)
        EXPECT_EQ(c, 0x5A);
    MemZero(s, 9);
    for (unsigned char c : s)
        EXPECT_EQ(c, 0);
}

TEST(MemoryOps, CopyMovesEveryByteForSmallAndLargeRanges)
{
    for (size_t count : {0u, 1u, 7u, 511u, 512u, 1000u}) {
        unsigned char src[1001], dst[1002];
        for (size_t i = 0; i < sizeof src; ++i)
            src[i] = (unsigned char)(i * 7 + 3);
        std::memset(dst, 0, sizeof dst);
        MemCopy(dst + 1, src, count);
        EXPECT_EQ(std::memcmp(dst + 1, src, count), 0);
        EXPECT_EQ(dst[0], 0);
        // One byte too many would put src[count] here, which is nonzero for each tested count,
        // such as 7 * 7 + 3 = 52.
        EXPECT_EQ(dst[1 + count], 0);
    }
}
