/*
 * Pins down the string, number parsing, copying, pointer probe and byte swap helpers at their
 * edges: null, empty, zero or negative sizes and bytes above 127. Many tests walk a local table of
 * cases and print the input that failed. The pointer tests map two pages with mmap, take access
 * away from part of them and compare the probe's answers, then unmap what is left. Ranges noted as
 * readable outlast the call that notes them, so the test that notes them also has to forget them.
 */
#include "game/core/string/bString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

// Under AddressSanitizer and ThreadSanitizer malloc is the sanitizer's, which maps its own memory
// and leaves the C heap's break area empty. g++ says so with __SANITIZE_*__, clang with
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STRING_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STRING_TEST_SANITIZER_HEAP 1
#endif
#endif

namespace {

// Reduces a result to -1, 0 or 1, for example -5 to 0 - 1 = -1, so a table can state the order
// without fixing the size of the difference.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
};

TEST(String, CompareSortsNullFirstAndBytesAsSigned)
{
    const CompareCase cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, "", -1},
        {"", nullptr, 1},
        {"", "", 0},
        {"abc", "abc", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"ABC", "abc", -1},
        {"\x80", "a", -1}, // 128-255 are negative
        {"a", "\xff", 1},
    };
    for (const auto& c : cases) {
        // Streaming a null char pointer is undefined, so the message prints a word in its place.
        EXPECT_EQ(Sign(bStrCmp(c.a, c.b)), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
    EXPECT_EQ(bStrCmp("abc", "abd"), 'c' - 'd');
}

TEST(String, CaseInsensitiveCompareFoldsOnlyLetters)
{
    // Folding goes to upper case; folding to lower case would leave 'a' (97) above '[' (91) and
    // reverse that row. '{' and '[', like 0xE9 and 0xC9, differ by 0x20 just as 'a' and 'A' do, so
    // a fold that simply cleared that bit would call them equal.
    const CompareCase cases[] = {
        {"abc", "ABC", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {"a", "[", -1},        // 'A' < '[' once folded, though 'a' > '['
        {"{", "[", 1},         // '{' is not a letter and stays as it is
        {"\xe9", "\xc9", 1},   // no folding outside a-z
        {nullptr, "", -1},
        {"x", nullptr, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(bStrICmp(c.a, c.b)), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
        // Equality has to agree with the ordering for nulls too: null and "" are different strings
        // here.
        EXPECT_EQ(bStrIEqual(c.a, c.b), c.sign == 0);
    }
}

// Here result is the exact return value, not just its sign.
struct BoundedCase {
    const char* a;
    const char* b;
    int n;
    int result;
};

TEST(String, BoundedCompareKeepsItsOwnOrder)
{
    // A mismatch yields the character difference when it falls on the last compared character or
    // on a's last one: "ab" against "ax" gives 98 - 120 = -22. If a still has characters to
    // compare after it, the result is 1, so "abx" against "acx" gives 1 although 'b' sorts before
    // 'c'. When one string ends first the result is a plain -1 or 1. Because "axc" and "abc" give
    // 1 in both directions, this result cannot serve as a sort order.
    const BoundedCase cases[] = {
        {"abx", "acx", 3, 1},
        {"ab", "abc", 3, -1},
        {"abc", "abd", 3, -1},
        {"xyz", "abc", 0, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abc", 3, 0},
        {"abc", "abc", 9, 0},
        {"", "", 4, 0},
        {"ab", "a", 3, 1},
        {"", "a", 3, -1},
        {"axc", "abc", 3, 1},  // a continues past the difference: 1 whatever the characters
        {"abc", "axc", 3, 1},
        {"ab", "ax", 2, 'b' - 'x'},
        {"ab", "ax", 5, 'b' - 'x'},
        {"ax", "a", 2, 1},
        {nullptr, nullptr, 3, 0},
        {nullptr, "a", 3, -1},
        {"a", nullptr, 3, 1},
        {"abc", "xyz", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bStrNCmp(c.a, c.b, c.n), c.result)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null") << " n=" << c.n;
    }
}

TEST(String, BoundedCaseInsensitiveCompare)
{
    // The same rules apply after folding to upper case. "aBX" against "Acx" differs in the middle
    // and gives 1, while '[' - '{' gives -32 because neither is a letter.
    const BoundedCase cases[] = {
        {"ABx", "abx", 3, 0},
        {"abX", "ABy", 3, 'X' - 'Y'},
        {"aBX", "Acx", 3, 1},
        {"AB", "abc", 3, -1},
        {"a[", "A{", 2, '[' - '{'},
    };
    // No row here holds a null, so both strings can be streamed as they are; a null row would need
    // the guard the other tables use.
    for (const auto& c : cases) EXPECT_EQ(bStrNICmp(c.a, c.b, c.n), c.result) << c.a << " vs " << c.b;
}

TEST(String, SearchFunctions)
{
    const char* s = "hello";
    // EXPECT_EQ on char pointers compares addresses, so this checks that the result points into s
    // itself.
    EXPECT_EQ(bStrStr(s, "ll"), s + 2);
    EXPECT_EQ(bStrStr(s, "lo"), s + 3);
    EXPECT_EQ(bStrStr(s, "hello"), s);
    EXPECT_EQ(bStrStr(s, "hello!"), nullptr);
    EXPECT_EQ(bStrStr(s, "LL"), nullptr);
    // An empty search text finds nothing here, unlike the standard strstr, which returns the
    // start.
    EXPECT_EQ(bStrStr(s, ""), nullptr);
    EXPECT_EQ(bStrStr("", "a"), nullptr);
    EXPECT_EQ(bStrStr(nullptr, "a"), nullptr);
    EXPECT_EQ(bStrStr(s, nullptr), nullptr);

    const char* t = "Hello";
    EXPECT_EQ(bStrIStr(t, "LL"), t + 2);
    EXPECT_EQ(bStrIStr(t, "hELLO"), t);
    // The case-insensitive search differs from bStrStr: an empty search text matches at the start,
    // unless the text searched is empty too.
    EXPECT_EQ(bStrIStr(t, ""), t);
    EXPECT_EQ(bStrIStr("", ""), nullptr);
    EXPECT_EQ(bStrIStr(t, "hellos"), nullptr);
    EXPECT_EQ(bStrIStr(nullptr, "a"), nullptr);

    EXPECT_EQ(bStrChr(s, 'l'), s + 2);
    // The terminator can be searched for, so 0 finds the end of the string, at index 5.
    EXPECT_EQ(bStrChr(s, 0), s + 5);
    EXPECT_EQ(bStrChr(s, 'z'), nullptr);
    EXPECT_EQ(bStrChr(nullptr, 'a'), nullptr);
    const char* high = "a\xe9";
    // The argument is the int 233, while the stored byte reads as -23 where char is signed; the
    // two still have to match.
    EXPECT_EQ(bStrChr(high, 0xe9), high + 1);
}

TEST(String, LengthsAndNull)
{
    EXPECT_EQ(bStrLen(nullptr), 0);
    EXPECT_EQ(bStrLen(""), 0);
    EXPECT_EQ(bStrLen("abc"), 3);
    EXPECT_EQ(bStrSize(nullptr), 0);
    // The size includes the terminator, so "" takes one byte, while null has no terminator and
    // takes none.
    EXPECT_EQ(bStrSize(""), 1);
    EXPECT_EQ(bStrSize("abc"), 4);
}

struct SafeCopyCase {
    const char* src;
    int size;
    const char* expected; // null: nothing written
};

TEST(String, SafeCopyIsBoundedAndTerminated)
{
    const SafeCopyCase cases[] = {
        {"hello", 4, "hel"},
        {"hello", 6, "hello"},
        {"hello", 5, "hell"},
        {"hello", 1, ""},
        {nullptr, 8, ""},
        {"hello", 0, nullptr},
        {"hello", -3, nullptr},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // The copy starts four bytes into the buffer, leaving '#' on both sides to show a write
        // before or after the destination. Twelve bytes remain from there, so a row's size must
        // not exceed 12.
        bSafeStrCpy(buffer + 4, c.src, c.size);
        if (c.expected) {
            EXPECT_STREQ(buffer + 4, c.expected) << "size " << c.size;
            const std::size_t used = std::strlen(c.expected) + 1;
            // Bytes past the terminator must be untouched, which rules out the zero padding
            // strncpy does. For "hello" with size 4, indices 4 to 7 hold "hel" and its terminator,
            // and the check starts at 8.
            for (std::size_t i = 4 + used; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
        } else {
            for (char b : buffer) EXPECT_EQ(b, '#');
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], '#');
    }
}

TEST(String, CopiesAndConcatenation)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    bStrNCpy(buffer, "abcdef", 3); // n reached: not terminated
    EXPECT_EQ(std::string(buffer, 4), "abc#");
    std::memset(buffer, '#', sizeof buffer);
    bStrNCpy(buffer, "ab", 6); // stops after the terminator, no padding
    // The length is passed because a std::string built from the literal alone would stop at the
    // embedded zero and lose the '#' after it.
    EXPECT_EQ(std::string(buffer, 4), std::string("ab\0#", 4));
    std::memset(buffer, '#', sizeof buffer);
    bStrNCpy(buffer, "ab", 0);
    EXPECT_EQ(buffer[0], '#');

    EXPECT_STREQ(bStrCpy(buffer, "xyz"), "xyz");
    EXPECT_STREQ(bStrCpy(buffer, nullptr), "");

    char cat[16] = "abc";
    // The destination is also the first source, so appending in place has to work.
    EXPECT_STREQ(bStrCat(cat, cat, "def"), "abcdef");
    EXPECT_STREQ(bStrCat(cat, "12", "34"), "1234");
    EXPECT_STREQ(bStrCat(cat, nullptr, "x"), "x");
    EXPECT_STREQ(bStrCat(cat, "y", nullptr), "y");
}

TEST(String, CaseConversionTouchesOnlyLetters)
{
    // '@' and '[' sit just outside 'A' to 'Z', and '`' and '{' just outside 'a' to 'z', so a range
    // that is off by one changes one of them. It is an array because the conversions write into
    // the string they are given.
    char s[] = "aZ{[@`z\xe9";
    EXPECT_EQ(bToUpper(s), s);
    EXPECT_STREQ(s, "AZ{[@`Z\xe9");
    EXPECT_EQ(bToLower(s), s);
    EXPECT_STREQ(s, "az{[@`z\xe9");
    EXPECT_EQ(bToUpper(nullptr), nullptr);
    EXPECT_EQ(bToUpperChar('q'), 'Q');
    EXPECT_EQ(bToUpperChar('{'), '{');
    EXPECT_EQ(bToUpperChar('\xe9'), '\xe9');
}

struct WildcardCase {
    const char* pattern;
    const char* s;
    bool match;
};

TEST(String, WildcardMatching)
{
    // Case is ignored and null acts as an empty string. For "*ab" on "aab", matching from the
    // first 'a' fails at the second, so the star has to take one character and try again. For
    // "a*c" on "abcbc", the first 'c' is not the end of the text, so the match has to go on to the
    // last one.
    const WildcardCase cases[] = {
        {"*.BIG", "speech.big", true},
        {"a?c", "ABC", true},
        {"a*", "", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"a**b", "ab", true},
        {"*ab", "aab", true},     // needs the retry after a false start
        {"*aab", "aaab", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "ab", false},
        {"a*c", "abcbd", false},
        {"a*c", "abcbc", true},
        {"abc", "abcd", false},
        {"abc*", "ab", false},
        {"?", "", false},
        {"??", "a", false},
        {"*?", "a", true},
        {"b*", "abc", false},     // before the first '*' a mismatch fails at once
        {"*.big", "speech.bigx", false},
        {nullptr, "", true},
        {"*", nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bMatchWildcard(c.pattern, c.s), c.match)
            << (c.pattern ? c.pattern : "null") << " ~ " << (c.s ? c.s : "null");
    }
}

struct AtoICase {
    const char* s;
    int value;
};

TEST(String, IntegerParsing)
{
    // Unlike the standard atoi, leading spaces are not skipped, so " 5" gives 0. Parsing stops at
    // the first character that does not fit: "0X1F" yields the 0 before the 'X'. 2147483648 is one
    // more than INT_MAX and wraps to INT_MIN, and 0xffffffff has the bit pattern of -1.
    const AtoICase cases[] = {
        {"0x1F", 31},
        {"-12abc", -12},
        {" 5", 0},
        {"0x", 0},
        {"0xffffffff", -1},
        {"0x1fz", 31},
        {"0X1F", 0},    // only a lower-case x starts hexadecimal
        {"0x-1", 0},    // no sign after 0x
        {"+7", 7},
        {"-", 0},
        {"--5", 0},
        {"12 34", 12},
        {"2147483648", INT_MIN}, // 32-bit wrap-around
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(bAtoI(c.s), c.value) << (c.s ? c.s : "null");
}

TEST(String, FloatParsingFollowsSinglePrecisionSteps)
{
    EXPECT_EQ(bAtoF("3"), 3.0f);
    EXPECT_EQ(bAtoF("-2.25"), -2.25f);
    // The raise described below does not show here: 0.5 + 2^-24 added to 1 falls halfway between
    // two floats and rounds to the even one, 1.5. With a whole part of 0 there is nothing to round
    // it away.
    EXPECT_EQ(bAtoF("1.5"), 1.5f);
    EXPECT_EQ(bAtoF("1e3"), 1000.0f);
    EXPECT_EQ(bAtoF("1.5E2"), 150.0f);
    EXPECT_EQ(bAtoF("+4"), 4.0f);
    // A non-zero fraction is raised one step before it is added.
    EXPECT_EQ(bAtoF("0.5"), std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(bAtoF(".5"), std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(bAtoF("0.1"), std::nextafter(0.1f, 1.0f));
    // The sign is applied after the raise, so a negative value moves away from zero.
    EXPECT_EQ(bAtoF("-0.5"), -std::nextafter(0.5f, 1.0f));
    EXPECT_TRUE(std::isinf(bAtoF("1e99")));
    EXPECT_EQ(bAtoF("1e-99"), 0.0f);
    EXPECT_EQ(bAtoF(nullptr), 0.0f);
    EXPECT_EQ(bAtoF("abc"), 0.0f);
}

TEST(String, FloatParsingHugeExponentEndsQuickly)
{
    // An exponent of two billion must neither hang nor change the saturated result.
    EXPECT_TRUE(std::isinf(bAtoF("1e2000000000")));
    EXPECT_EQ(bAtoF("1e-2000000000"), 0.0f);
    // A zero mantissa has to stay zero; scaling it by a power that had reached infinity would give
    // NaN.
    EXPECT_EQ(bAtoF("0e2000000000"), 0.0f);
    // The exponent may be hexadecimal: were it read as just the 0 before the 'x', the result would
    // be -1 and not infinite.
    EXPECT_TRUE(std::isinf(bAtoF("-1e0x7fffffff")));
}

TEST(String, FloatParsingEndPosition)
{
    struct Case {
        const char* s;
        int end;
    } const cases[] = {
        {"1.5xyz", 3},
        {"-2", 2},
        {"1.5e7abc", 4}, // right after the 'e'
        {"3E-2", 2},
        {"abc", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // Starting from null makes the comparison fail if bAtoF leaves the end position unset.
        // Text with no number in it reports its own start.
        const char* end = nullptr;
        bAtoF(c.s, &end);
        EXPECT_EQ(end, c.s + c.end) << c.s;
    }
}

TEST(String, WideStrings)
{
    const char16_t* s = u"ab\u00e9";
    EXPECT_EQ(bWideStrLen(s), 3);
    EXPECT_EQ(bWideStrLen(nullptr), 0);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(bWideStrCpy(buffer, s), buffer);
    // Five units cover the three characters, the terminator and the first untouched '#'. The
    // explicit length is needed to get past the embedded zero.
    EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"ab\u00e9\0#", 5));
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // As with bStrNCpy, reaching the limit leaves the copy without a terminator; a shorter source,
    // as in the next call, is terminated but not padded.
    bWideStrNCpy(buffer, s, 2);
    EXPECT_EQ(std::u16string(buffer, 3), u"ab#");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    bWideStrNCpy(buffer, u"a", 5);
    EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"a\0#", 3));
}

TEST(String, OverlappedCopyMatchesAMoveForEveryLayout)
{
    // With ten bytes to copy, offsets from -7 to 9 overlap the source, 0 copies it onto itself,
    // and 12 and 20 lie clear of it. Starting from index 16, the destinations stay within 9 to 45
    // of the 48 bytes.
    const int offsets[] = {-7, -3, -1, 0, 1, 2, 3, 7, 9, 12, 20};
    const int n = 10;
    for (int offset : offsets) {
        char expected[48];
        char actual[48];
        for (int i = 0; i < 48; ++i) expected[i] = actual[i] = static_cast<char>('A' + i % 26);
        const int src = 16;
        // memmove serves as the reference. The source bytes are 'Q' to 'Z', all different, so a
        // copy in the wrong direction shows: going forwards at offset 1 would smear 'Q' over the
        // whole range.
        std::memmove(expected + src + offset, expected + src, n);
        bOverlappedMemCpy(actual + src + offset, actual + src, n);
        EXPECT_EQ(std::string(actual, 48), std::string(expected, 48)) << "offset " << offset;
    }
    char unchanged[4] = {'a', 'b', 'c', 'd'};
    bOverlappedMemCpy(unchanged + 1, unchanged, 0);
    bOverlappedMemCpy(unchanged + 1, unchanged, -4);
    bOverlappedMemCpy(nullptr, unchanged, 4);
    EXPECT_EQ(std::string(unchanged, 4), "abcd");
}

TEST(String, ValidPointerProbeNeverFaults)
{
    alignas(16) char local[32] = {};
    EXPECT_TRUE(bIsValidPointer(local, 16));
    EXPECT_TRUE(bIsValidPointer(local + 1, 1));
    // The memory is readable, yet size 4 at an odd address is refused while size 1 is accepted:
    // the size also sets the alignment the pointer must have. That is why local is aligned to 16.
    EXPECT_FALSE(bIsValidPointer(local + 1, 4));
    EXPECT_TRUE(bIsValidPointer(local, 0));
    EXPECT_FALSE(bIsValidPointer(nullptr, 1));
    EXPECT_FALSE(bIsValidPointer(reinterpret_cast<const void*>(16), 1));

    const long page = sysconf(_SC_PAGESIZE);
    // Two pages in one mapping put a readable byte directly next to an unreadable one.
    void* guarded = mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guarded, MAP_FAILED);
    char* bytes = static_cast<char*>(guarded);
    ASSERT_EQ(mprotect(bytes + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    EXPECT_TRUE(bIsValidPointer(bytes + page - 1, 1));
    EXPECT_FALSE(bIsValidPointer(bytes + page, 1));
    // The page now goes from mapped without access to not mapped at all, a different state that
    // must give the same answer.
    ASSERT_EQ(munmap(bytes + page, static_cast<std::size_t>(page)), 0);
    EXPECT_FALSE(bIsValidPointer(bytes + page, 1));
    munmap(bytes, static_cast<std::size_t>(page));
}

const char gGlobalText[] = "global";

TEST(String, ValidPointerKnowsEveryKindOfMemory)
{
    // Readable: the program's literals and globals, stack frames of this thread and of another,
    // the heap. Unreadable: a guard page, a page given back, and addresses no mapping can have.
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped = mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* bytes = static_cast<char*>(mapped);
    // Unlike the test above, the first page is the one that loses access and the second is given
    // back, so neither can be read.
    ASSERT_EQ(mprotect(bytes, static_cast<std::size_t>(page), PROT_NONE), 0);
    ASSERT_EQ(munmap(bytes + page, static_cast<std::size_t>(page)), 0);
    const auto heap = std::make_unique<char[]>(64);
    char local[16] = {};

    struct Case {
        const void* p;
        bool readable;
    } const cases[] = {
        {"literal", true},
        {gGlobalText, true},
        {local, true},
        {local + sizeof local - 1, true},
        {heap.get(), true},
        {bytes, false},
        {bytes + page - 1, false},
        {bytes + page, false},
        {reinterpret_cast<const void*>(0xFFF), false},
        {reinterpret_cast<const void*>(0x0000800000000000ull), false},   // above user space
        {reinterpret_cast<const void*>(0x0100000000000000ull), false},   // above any user space
        {reinterpret_cast<const void*>(0xFFFF800000001000ull), false},   // kernel space
    };
    // A size of 1 keeps alignment out of these answers, since several of the addresses are odd.
    for (const auto& c : cases) EXPECT_EQ(bIsValidPointer(c.p, 1), c.readable) << c.p;
#if !defined(STRING_TEST_SANITIZER_HEAP)
    // The C heap's break area up to its last byte (the test program has allocated from it).
    EXPECT_TRUE(bIsValidPointer(static_cast<const char*>(sbrk(0)) - 1, 1));
#endif

    // Another thread: its own frames, and this thread's, which lie outside its stack.
    bool inThread[4] = {};
    // The thread only records its answers; they are checked after join, which also makes its
    // writes visible here. The captured local and bytes stay alive because join waits for the
    // thread.
    std::thread([&] {
        char own[8] = {};
        inThread[0] = bIsValidPointer(own, 1);
        inThread[1] = bIsValidPointer(local, 1);
        inThread[2] = bIsValidPointer(bytes, 1);
        inThread[3] = bIsValidPointer("literal", 1);
    }).join();
    EXPECT_TRUE(inThread[0]);
    EXPECT_TRUE(inThread[1]);
    EXPECT_FALSE(inThread[2]);
    EXPECT_TRUE(inThread[3]);
    munmap(bytes, static_cast<std::size_t>(page));
}

TEST(String, ValidPointerTrustsNotedRanges)
{
    // A noted range is answered from the table, without the kernel: even a page the kernel would
    // refuse counts as readable while noted, and is asked of the kernel again once forgotten.
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped = mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* bytes = static_cast<char*>(mapped);
    char* refused = bytes + page;
    ASSERT_EQ(mprotect(refused, static_cast<std::size_t>(page), PROT_NONE), 0);
    EXPECT_FALSE(bIsValidPointer(refused, 1));
    // The noted range spans both pages, including the one without access, so a true answer for
    // refused can come only from the table.
    bNoteReadableRange(bytes, static_cast<std::size_t>(page) * 2);
    EXPECT_TRUE(bIsValidPointer(refused, 1));
    EXPECT_TRUE(bIsValidPointer(refused + page - 1, 1));
    // A range is forgotten by its start address alone, the same one it was noted with.
    bForgetReadableRange(bytes);
    EXPECT_FALSE(bIsValidPointer(refused, 1));
    EXPECT_TRUE(bIsValidPointer(bytes, 1)); // readable all along

    // Empty, null and wrapping ranges are not noted.
    bNoteReadableRange(refused, 0);
    bNoteReadableRange(nullptr, 16);
    // Adding the largest size to the address would wrap past the top of memory, so an end worked
    // out that way would lie below the start.
    bNoteReadableRange(refused, ~std::size_t(0));
    EXPECT_FALSE(bIsValidPointer(refused, 1));

    // A full table keeps the ranges it has and leaves further ones to the kernel; forgetting one
    // makes room again.
    constexpr int kNoted = 70; // more than the table holds
    // Each range is one byte long at its own address, so the 70 calls ask for 70 separate entries.
    for (int i = 0; i < kNoted; ++i) bNoteReadableRange(refused + i, 1);
    // Ranges 64 to 69 found no room, so the kernel is asked and refuses the page.
    for (int i = 64; i < kNoted; ++i) EXPECT_FALSE(bIsValidPointer(refused + i, 1)) << i;
    EXPECT_FALSE(bIsValidPointer(refused + kNoted, 1));
    // This also forgets ranges that were never taken in, which must do no harm.
    for (int i = 0; i < kNoted; ++i) bForgetReadableRange(refused + i);
    for (int i = 0; i < kNoted; ++i) EXPECT_FALSE(bIsValidPointer(refused + i, 1)) << i;
    bNoteReadableRange(refused + kNoted, 1);
    EXPECT_TRUE(bIsValidPointer(refused + kNoted, 1));
    // Forgetting has to come before the unmapping; otherwise the table would go on calling this
    // address readable once its page is gone.
    bForgetReadableRange(refused + kNoted);
    munmap(bytes, static_cast<std::size_t>(page) * 2);
}

TEST(String, ByteSwapsInPlace)
{
    // The zero in front moves the 32-bit value off the start of the array and acts as a guard.
    // Bytes 1 to 4 turn from 11 22 33 44 into 44 33 22 11, and bytes 5 and 6 are swapped as a pair
    // of their own.
    unsigned char bytes[7] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    bSwap32InPlace(bytes + 1); // unaligned on purpose
    EXPECT_EQ(bytes[1], 0x44);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0x22);
    EXPECT_EQ(bytes[4], 0x11);
    bSwap16InPlace(bytes + 5);
    EXPECT_EQ(bytes[5], 0x66);
    EXPECT_EQ(bytes[6], 0x55);
    EXPECT_EQ(bytes[0], 0);
    bSwap32InPlace(nullptr);
    bSwap16InPlace(nullptr);
}

} // namespace
