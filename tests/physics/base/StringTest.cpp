/*
 * Pins down the exact return values and edge cases of the C-style string helpers and of
 * hkTextString. The free functions are called on literals and on small stack buffers whose spare
 * bytes are filled with 'q', so a write past the stated length shows. The hkTextString tests then
 * rely on one rule: getSize counts the terminator, so it is one more than strlen. Both groups
 * share one fixture that sets up thread memory before a string or array allocates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "physics/base/string/hkTextString.h"

using namespace physics_test;

namespace {

// The alias below gives the same fixture a second suite name, so hkTextString tests are reported
// apart from those of the free functions.
struct StringFunctions : ::testing::Test {
    ScopedThreadMemory mem;
};
using TextString = StringFunctions;

TEST_F(StringFunctions, ComparisonsAnswerMinusOneZeroOrOne)
{
    // The last row separates the two orders: the exact compare puts byte 0xC0 (192) above 'a'
    // (97), while the case-blind one puts it below, as a signed reading of -64 would.
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int noCase;
    } cases[] = {
        {"abc", "abd", -1, -1}, {"abc", "ab", 1, 1},   {"ABC", "abc", -1, 0},
        {"ab", "abc", -1, -1},  {"same", "same", 0, 0}, {"\xC0", "a", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hkStringCompare(c.a, c.b), c.exact) << c.a << " " << c.b;
        EXPECT_EQ(hkStringCompareNoCase(c.a, c.b), c.noCase) << c.a << " " << c.b;
    }
    // The count stops the compare before 'X' and 'y'; in the next check a count of 4 does reach
    // the differing letters.
    EXPECT_EQ(hkStringCompareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_EQ(hkStringCompareN("abcX", "abcY", 4), -1);
}

TEST_F(StringFunctions, MemCompareFindsTheSignOfTheFirstDifference)
{
    // The arrays differ only in the sixth byte, beyond the first four-byte word, so the tail has
    // to be compared too. Length 5 leaves that byte out and gives 0.
    unsigned char a[6] = {1, 2, 3, 4, 5, 0x10};
    unsigned char b[6] = {1, 2, 3, 4, 5, 0xF0};
    EXPECT_EQ(hkMemCompare(a, b, 6), -1);
    EXPECT_EQ(hkMemCompare(b, a, 6), 1);
    EXPECT_EQ(hkMemCompare(a, b, 5), 0);
    unsigned char c[6] = {1, 0x80, 3, 4, 5, 0x10};
    EXPECT_EQ(hkMemCompare(c, a, 6), 1) << "bytes compare as unsigned inside a differing word";
}

TEST_F(StringFunctions, NumbersCharactersAndCopies)
{
    // The prefix picks the base: 0x1F is 16 + 15 = 31 and octal 017 is 8 + 7 = 15.
    EXPECT_EQ(hkStringToInt("0x1F"), 31u);
    EXPECT_EQ(hkStringToInt("017"), 15u);
    EXPECT_EQ(hkStringToInt("42"), 42u);
    EXPECT_FLOAT_EQ(hkStringToReal("2.5e1"), 25.0f);
    EXPECT_EQ(hkCharToUpper('z'), 'Z');
    // '{' directly follows 'z' and '@' directly precedes 'A', so these catch a range test that is
    // off by one.
    EXPECT_EQ(hkCharToUpper('{'), '{');
    EXPECT_EQ(hkCharToLower('@'), '@');
    EXPECT_EQ(hkCharToLower(char(0xC1)), char(0xC1));
    char buf[8];
    std::memset(buf, 'q', sizeof(buf));
    hkStringCopyN(buf, "abcdef", 4);
    EXPECT_EQ(std::string(buf, 5), "abcdq") << "no terminator when the text fills n";
    // A short text is padded with zeros up to n, here three of them, and the fifth byte stays 'q'.
    hkStringCopyN(buf, "a", 4);
    EXPECT_EQ(std::string(buf, 5), std::string("a\0\0\0q", 5));
    char* dup = hkStringDuplicateN("abcdef", 3);
    EXPECT_STREQ(dup, "abc");
    // The duplicate comes from thread memory and belongs to the caller, who has to give it back
    // there.
    hkThreadMemory::getInstance().deallocateSized(dup);
    hkArray<int> idx;
    EXPECT_TRUE(hkStringFindAll("abab", "ab", idx, REPLACE_ALL));
    EXPECT_FALSE(hkStringFindAll("abab", "", idx, REPLACE_ALL)) << "an empty pattern matches nothing";
    // Matches are at 0 and 2; the empty pattern added none. The assertion also guards the index
    // below.
    ASSERT_EQ(idx.getSize(), 2);
    EXPECT_EQ(idx[1], 2);
}

TEST_F(StringFunctions, FormattersStayInsideTheirBuffers)
{
    char buf[8];
    std::memset(buf, 'q', sizeof(buf));
    // hkStringFormat answers -1 when the text does not fit, whereas hkStringPrint further down
    // cuts the text, terminates it and returns the 4 characters kept.
    EXPECT_EQ(hkStringFormat(buf, 4, "%s", "abcdef"), -1);
    EXPECT_EQ(buf[4], 'q');
    EXPECT_EQ(hkStringFormat(buf, 8, "%d", 1234), 4);
    EXPECT_STREQ(buf, "1234");
    std::memset(buf, 'q', sizeof(buf));
    EXPECT_EQ(hkStringPrint(buf, 5, "%s", "overlong text"), 4);
    EXPECT_STREQ(buf, "over");
    EXPECT_EQ(buf[5], 'q');
}

TEST_F(TextString, SizeCountsTheTerminator)
{
    hkTextString s;
    EXPECT_EQ(s.getSize(), 1);
    EXPECT_STREQ(s.cString(), "");
    s += "xy";
    EXPECT_EQ(s.getSize(), 3);
    s += hkTextString("z");
    EXPECT_EQ(s, "xyz");
    EXPECT_EQ(s.findChar(0), -1) << "the terminator is never found";
    EXPECT_EQ(s.findChar('y'), 1);
    EXPECT_EQ(s.findChar('x', 1), -1);
    EXPECT_EQ((s + "w").getSize(), 5);
    EXPECT_EQ(hkTextString("aXa").findLastChar('a'), 2);
    // The end index is exclusive: with end 2 the 'a' at index 2 is out of range and the one at 0
    // is found.
    EXPECT_EQ(hkTextString("aXa").findLastChar('a', 0, 2), 0);
    // The source pointer lies inside the string's own buffer, so growing must not lose the text
    // "yz" before it is copied.
    s += s.cString() + 1; // appending a piece of its own text
    EXPECT_EQ(s, "xyzyz");
}

// Matches are taken left to right without overlap: "aaaaa" has "aa" at 0 and 2, and the odd last
// letter stays, giving "bba". The rows cover results that shrink, grow and become empty.
TEST_F(TextString, Substitutions)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int scope;
        const char* result;
        bool changed;
    } cases[] = {
        {"aaaaa", "aa", "b", REPLACE_ALL, "bba", true},
        {"xyz", "aa", "b", REPLACE_ALL, "xyz", false},
        {"banana", "a", "xyz", REPLACE_FIRST, "bxyznana", true},
        {"banana", "an", "AN!", REPLACE_ALL, "bAN!AN!a", true},
        {"abcabc", "abc", "", REPLACE_ALL, "", true},
        {"hello", "", "x", REPLACE_ALL, "hello", false},
    };
    for (const Case& c : cases) {
        hkTextString s(c.text);
        // The copy is made first and must leave s alone, because the in-place call then repeats
        // the same substitution on it.
        hkTextString copy = s.substitutedCopy(hkTextString(c.from), hkTextString(c.to), c.scope);
        EXPECT_EQ(copy, c.result) << c.text;
        EXPECT_EQ(copy.getSize(), int(std::strlen(c.result)) + 1);
        EXPECT_EQ(s.substituteInPlace(hkTextString(c.from), hkTextString(c.to), c.scope), hkBool(c.changed)) << c.text;
        EXPECT_EQ(s, c.result) << c.text;
        EXPECT_EQ(s.getSize(), int(std::strlen(c.result)) + 1) << c.text;
    }
    hkTextString s("a.b.c");
    EXPECT_TRUE(s.substituteInPlace('.', '/', REPLACE_FIRST));
    EXPECT_EQ(s, "a/b.c");
    // Without a scope argument every match is replaced, so the dot left by REPLACE_FIRST goes too.
    EXPECT_EQ(s.substitutedCopy('.', '/'), "a/b/c");
    EXPECT_FALSE(s.substituteInPlace('#', '/'));
}

TEST_F(TextString, FormatGrowsToExactSize)
{
    hkTextString shortText;
    shortText.format("%s-%d", "abc", 12);
    EXPECT_EQ(shortText, "abc-12");
    EXPECT_EQ(shortText.getCapacity(), 7);
    hkTextString s;
    const std::string big(300, 'k');
    s.format("%s", big.c_str());
    EXPECT_EQ(s.getSize(), 301);
    EXPECT_EQ(s.getCapacity(), 301);
    EXPECT_EQ(std::string(s.cString()), big);
    s.format("%d-%s", 7, "x");
    EXPECT_EQ(s, "7-x");
    // Capacity follows the new text down as well: from 301 to 4, three characters and the
    // terminator.
    EXPECT_EQ(s.getCapacity(), 4);
}

TEST_F(TextString, PrefixesSuffixesAndCase)
{
    hkTextString s("abc");
    EXPECT_TRUE(s.hasPrefix(""));
    EXPECT_TRUE(s.hasPrefix("ab"));
    EXPECT_FALSE(s.hasPrefix("abcd"));
    EXPECT_TRUE(s.hasSuffix(""));
    EXPECT_TRUE(s.hasSuffix(hkTextString("bc")));
    EXPECT_FALSE(s.hasSuffix("zabc"));
    EXPECT_EQ(s.toUpperCopy(), "ABC");
    EXPECT_EQ(hkTextString("A1b").toLowerCopy(), "a1b");
    // The case conversions return new strings and leave the source as it was.
    EXPECT_EQ(s, "abc");
}

} // namespace
