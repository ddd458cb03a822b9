/*
 * Compares the formatter's output with exact texts, mostly from tables of format, argument and
 * expected string that go through the Format helper. Later tests cover formats that come from
 * data, writes into bounded buffers and the debug output, which receives its text in pieces. The
 * number format and the debug output are process-wide settings, so NumberFormatGuard and the
 * PrintfDebug fixture put them back after use. Several expected texts differ from those of the C
 * library on purpose of the test, and the tables are the reference for them.
 */
#include "game/core/format/bPrintf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Formats through the va_list entry point into a 4096-byte buffer, so longer texts would be cut.
// The returned count must equal the length of the text, which every call checks along the way. The
// arguments have to match the directives in type, as with any variadic call.
std::string Format(const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    const int n = bVSNPrintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

// Restores the default number format after a test that changes it.
struct NumberFormatGuard {
    ~NumberFormatGuard() { bSetNumberFormat('.', ',', 3); }
};

struct IntCase {
    const char* format;
    int value;
    const char* expected;
};

TEST(Printf, IntegerConversions)
{
    // A negative number in hexadecimal is shortened to the field width when the digits left still
    // stand for it: -2 in two digits is fe. -300 is fffffed4, whose last byte alone would mean
    // -44, so all digits stay. The 'h' size keeps the low 16 bits: 0x12345678 becomes 0x5678,
    // which is 22136.
    const IntCase cases[] = {
        {"%d", 0, "0"},
        {"%d", -5, "-5"},
        {"%i", 123, "123"},
        {"%d", INT_MIN, "-2147483648"},
        {"%+d", 5, "+5"},
        {"%+d", -5, "-5"},
        {"% d", 5, " 5"},
        {"% d", -5, "-5"},
        {"%5d", -42, "  -42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+05d", 5, "+0005"},
        {"% 05d", 5, " 0005"},
        {"%-05d|", 7, "7    |"},
        {"%.3d", 7, "007"},
        {"%05.3d", 7, "  007"}, // a precision cancels the '0' flag
        {"%.0d", 0, ""},
        {"%5.0d|", 0, "     |"},
        {"%u", -1, "4294967295"},
        {"%o", 8, "10"},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.3o", 8, "010"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%#.0x", 0, ""},
        {"%#06x", 255, "0x00ff"},
        {"%x", -2, "fffffffe"},
        {"%04x", -2, "fffe"},
        {"%4X", -2, "FFFE"},
        {"%2x", -2, "fe"},
        {"%2x", -300, "fffffed4"}, // not sign extension above 8 bits: all digits
        {"%08x", -2, "fffffffe"},
        {"%04x", 0x12345, "12345"},
        {"%b", 5, "101"},
        {"%b", 0, "0"},
        {"%08b", 5, "00000101"},
        {"%$d", 1234567, "1,234,567"},
        {"%$d", -1234567, "-1,234,567"},
        {"%$d", 123, "123"},
        {"%$d", 123456, "123,456"},
        {"%$u", -1, "4,294,967,295"},
        {"%hd", 0xFFFF, "-1"},
        {"%hd", 0x12345678, "22136"},
        {"%hu", -1, "65535"},
        {"%hx", -1, "ffff"},
        {"%ld", 42, "42"},
        {"%Fd", 1, "1"},
        {"%Ld", 2, "2"},
        {"%Nd", 3, "3"},
        {"%lhd", 0x10005, "5"},
        {"%c", 'A', "A"},
        {"%3c|", 'A', "  A|"},
        {"%-3c|", 'A', "A  |"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(Printf, SixtyFourBitAndPointers)
{
    EXPECT_EQ(Format("%I64d", static_cast<long long>(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(Format("%I64u", 18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(Format("%I64x", 0x123456789abcdefull), "123456789abcdef");
    EXPECT_EQ(Format("%4I64x", -2ll), "fffe");
    // The 64-bit argument must be taken at its full size, or the int after it would be read from
    // the wrong place.
    EXPECT_EQ(Format("%I64d %d", 5ll, 6), "5 6");
    // Pointers print at least eight upper-case digits, padded with zeros. A longer address is not
    // cut: the last case shows all ten digits.
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0x1234)), "00001234");
    EXPECT_EQ(Format("%#p", reinterpret_cast<void*>(0xbeef)), "0X0000BEEF");
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0x123456789aull)), "123456789A");
}

struct FloatCase {
    const char* format;
    double value;
    const char* expected;
};

TEST(Printf, FloatingConversions)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Without a precision three decimals are printed, where the C library prints six, and %g uses
    // the exponent form of %e. Exponents have at least three digits. Ties round up, so 2.5 becomes
    // 3 where rounding to even would give 2.
    const FloatCase cases[] = {
        {"%5.2f", 3.14159, " 3.14"},
        {"%f", 2.0, "2.000"},
        {"%e", 1500.0, "1.500e+003"},
        {"%e", 0.0, "0.000e-001"},
        {"%e", 1.5, "1.500e+000"},
        {"%.3f", 9.9996, "10.000"},
        {"%e", 9.9996, "10.000e+000"}, // the exponent is not adjusted after the carry
        {"%f", 0.0, "0.000"},
        {"%f", 0.5, "0.500"},
        {"%f", -0.5, "-0.500"},
        {"%.2f", 0.125, "0.13"},       // half up
        {"%.0f", 2.5, "3"},
        {"%.0f", 0.4, "0"},
        {"%#.0f", 2.0, "2."},
        {"%.1f", 99.95, "100.0"},
        {"%f", 1234567.0, "1234567.000"},
        {"%f", 1e20, "100000000000000000000.000"},
        {"%+f", 1.0, "+1.000"},
        {"% f", 1.0, " 1.000"},
        {"%010.2f", -3.14159, "-000003.14"},
        {"%-8.1f|", 2.25, "2.3     |"},
        {"%e", -1500.0, "-1.500e+003"},
        {"%E", 0.00123, "1.230E-003"},
        {"%g", 1500.0, "1.500e+003"},
        {"%G", 1500.0, "1.500E+003"},
        {"%.1e", 123456.0, "1.2e+005"},
        {"%.0e", 5.0, "5e+000"},
        {"%$f", 1234567.5, "1,234,567.500"},
        {"%$.2f", 999999.996, "1,000,000.00"},
        {"%$.1f", 999.96, "1,000.0"},
        {"%$f", 0.25, "0.250"},
        {"%f", -inf, "-1.#INF"},
        {"%f", inf, "1.#INF"},
        {"%f", std::nan(""), "1.#QNAN"},
        {"%8f|", -inf, " -1.#INF|"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format << " " << c.value;
}

// The digits come from a fixed sequence of double-precision steps (repeated division and
// multiplication by 10), so they are the same on every machine with SSE arithmetic; extended
// x87 precision or fused multiply-adds would change these texts.
TEST(Printf, FloatDigitsFollowDoubleSteps)
{
    // These are the results of the stepwise arithmetic, not the exact values of the doubles. The
    // exact expansion of 0.1 goes on with 555 after sixteen zeros, while the steps give only zeros
    // there.
    const FloatCase cases[] = {
        {"%.20f", 0.1, "0.10000000000000000000"},
        {"%.20f", 1.0 / 3.0, "0.33333333333333330373"},
        {"%.17f", -273.15, "-273.14999999999997726"},
        {"%e", -273.15, "-2.731e+002"},
        {"%.15e", 6.02214076e23, "6.022140759999997e+023"},
        {"%f", 6.02214076e23, "602214076000000037355520.000"},
        {"%.2f", 1e15 + 0.3, "1000000000000000.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(Printf, GroupingFollowsTheNumberFormat)
{
    NumberFormatGuard guard;
    bSetNumberFormat(',', '.', 3);
    EXPECT_EQ(Format("%$.2f", 1234567.5), "1.234.567,50");
    EXPECT_EQ(Format("%.2f", 1234567.5), "1234567.50"); // without '$' nothing changes
    EXPECT_EQ(Format("%$d", 1234567), "1.234.567");
    // Groups count from the right, so nine digits in fours leave a single leading digit.
    bSetNumberFormat('.', '\'', 4);
    EXPECT_EQ(Format("%$d", 123456789), "1'2345'6789");
    // A group size of 0 turns the grouping off, even for directives with '$'.
    bSetNumberFormat('.', ',', 0);
    EXPECT_EQ(Format("%$d", 1234567), "1234567");
    char point = 0, separator = 0;
    // Starts at -1, so the 0 read back is known to have been stored.
    int group = -1;
    bGetNumberFormat(&point, &separator, &group);
    EXPECT_EQ(point, '.');
    EXPECT_EQ(separator, ',');
    EXPECT_EQ(group, 0);
}

TEST(Printf, FixedPointSixteenSixteen)
{
    // The value is the argument divided by 65536: 0x00018000 is 98304 / 65536 = 1.5. Two decimals
    // are the default. 0x0000FFFF is 0.99998, which rounds to 1.00, so the carry has to reach the
    // integer part.
    const IntCase cases[] = {
        {"%z", 0x00018000, "1.50"},
        {"%z", 0, "0.00"},
        {"%z", -0x00018000, "-1.50"},
        {"%z", 0x00004000, "0.25"},
        {"%.4z", 0x00004000, "0.2500"},
        {"%z", 0x0000FFFF, "1.00"},          // rounds half up into the integer part
        {"%.0z", 0x00018000, "2"},
        {"%#.0z", 0x00010000, "1."},
        {"%z", 0x7FFFFFFF, "32768.00"},      // largest positive: 32767.99998
        {"%z", INT_MIN, "-32768.00"},
        {"%+z", 0x00010000, "+1.00"},
        {"%8z|", 0x00018000, "    1.50|"},
        {"%$z", 0x7FFF0000, "32,767.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(Printf, Strings)
{
    EXPECT_EQ(Format("%s", "abc"), "abc");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    // Neither of these addresses can be read by a program: 16 lies in the first page, and the next
    // one in the upper half of the address space that x86-64 Linux keeps for the kernel. Null has
    // a text of its own.
    EXPECT_EQ(Format("%s", reinterpret_cast<const char*>(16)), "(badptr)");
    EXPECT_EQ(Format("%s", reinterpret_cast<const char*>(0xFFFF800000001000ull)), "(badptr)");
    EXPECT_EQ(Format("%.2s", "hello"), "he");
    EXPECT_EQ(Format("%.0s|", "hello"), "|");
    EXPECT_EQ(Format("%8s|", "abc"), "     abc|");
    EXPECT_EQ(Format("%-8s|", "abc"), "abc     |");
    // A negative width taken from the arguments means left alignment with its absolute value.
    EXPECT_EQ(Format("%*s|", -4, "ab"), "ab  |");
    EXPECT_EQ(Format("%.*s", 3, "abcdef"), "abc");
    // The precision bounds the read: the text need not be terminated.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(Format("%.3s", unterminated), "xyz");
}

TEST(Printf, FloatVectors)
{
    const float v3[3] = {1.0f, 2.0f, 3.0f};
    const float v4[4] = {-1.5f, 0.25f, 100.0f, 0.0f};
    // With neither width nor precision each element gets eight columns and two decimals. Giving
    // only one of them drops both defaults: "%.1v4" has no padding, and "%5v2" uses three
    // decimals.
    EXPECT_EQ(Format("%v3", v3), "[    1.00,    2.00,    3.00]");
    EXPECT_EQ(Format("%v2", v3), "[    1.00,    2.00]");
    EXPECT_EQ(Format("%.1v4", v4), "[-1.5,0.3,100.0,0.0]");
    EXPECT_EQ(Format("%5v2", v4), "[-1.500,0.250]");
    // One bracket, three fields of 20, two commas, then the closing bracket and the bar: 65
    // characters.
    EXPECT_EQ(Format("%20v3|", v3).size(), std::string("[").size() + 3 * 20 + 2 + 2);
    EXPECT_EQ(Format("%v3", reinterpret_cast<const float*>(16)), "(badptr)");
    EXPECT_EQ(Format("%v3", static_cast<const float*>(nullptr)), "(badptr)");
    // A vector takes a single pointer argument whatever its size, so the int after it is still
    // found.
    EXPECT_EQ(Format("%v3 %d", v3, 7), "[    1.00,    2.00,    3.00] 7");
}

TEST(Printf, UnreadablePointersPrintBadptr)
{
    // A page that cannot be read and one given back: the text says so instead of faulting,
    // whatever memory around them holds readable text.
    const long page = sysconf(_SC_PAGESIZE);
    // Three pages in a row: the first stays readable, the second loses its access rights and the
    // third is unmapped. Each string below then points at a known kind of memory.
    void* mapped = mmap(nullptr, static_cast<std::size_t>(page) * 3, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* bytes = static_cast<char*>(mapped);
    // The two letters and the terminator fill the last three bytes of the readable page. The text
    // must print although the very next byte cannot be read.
    std::memcpy(bytes + page - 3, "ok", 3);
    ASSERT_EQ(mprotect(bytes + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    ASSERT_EQ(munmap(bytes + 2 * page, static_cast<std::size_t>(page)), 0);
    EXPECT_EQ(Format("%s|%s|%s", bytes + page - 3, bytes + page, bytes + 2 * page), "ok|(badptr)|(badptr)");
    // A vector whose last float lies on the unreadable page.
    EXPECT_EQ(Format("%v3", reinterpret_cast<const float*>(bytes + page - 8)), "(badptr)");
    // Ordinary heap and stack addresses must pass the same check.
    std::string heap = "on the heap";
    char stack[] = "on the stack";
    EXPECT_EQ(Format("%s, %s", heap.c_str(), stack), "on the heap, on the stack");
    // Only the first two pages are still mapped; the third was given back above.
    munmap(bytes, static_cast<std::size_t>(page) * 2);
}

TEST(Printf, DirectivesWithoutText)
{
    EXPECT_EQ(Format("a%yb"), "ab");
    // These letters are accepted as directives but print nothing, and no argument is passed for
    // them.
    EXPECT_EQ(Format("%B%C%S%Z%t%w|"), "|");
    EXPECT_EQ(Format("%%"), "%");
    EXPECT_EQ(Format("100%%!"), "100%!");
    EXPECT_EQ(Format("%q"), "q");     // not a directive letter: printed as it is
    EXPECT_EQ(Format("%5q"), "q");
    EXPECT_EQ(Format("a%"), "a");     // an unfinished directive prints nothing
    EXPECT_EQ(Format("%-"), "");
    EXPECT_EQ(Format("%\x80"), "\x80"); // outside ' '..'z'
    EXPECT_EQ(Format("%{"), "{");
    EXPECT_EQ(Format("%v7"), "7");    // no vector size: no text, nothing taken
}

TEST(Printf, StarWidthAndPrecision)
{
    EXPECT_EQ(Format("%*d", 5, 42), "   42");
    EXPECT_EQ(Format("%*d|", -5, 42), "42   |");
    EXPECT_EQ(Format("%.*f", -1, 2.5), "2.500"); // negative precision: none
    EXPECT_EQ(Format("%.*f", 1, 2.25), "2.3");
    // The arguments are taken in the order width, precision, value.
    EXPECT_EQ(Format("%*.*f|", 7, 2, 1.0), "   1.00|");
    EXPECT_EQ(Format("%-*d|", 3, 1), "1  |");
}

TEST(Printf, CountDirectiveNeverStores)
{
    // In the C library %n stores the number of characters written so far. Here the pointer is
    // taken and nothing is stored, so the odd starting value has to survive.
    int count = -7;
    EXPECT_EQ(Format("ab%ncd", &count), "abcd");
    EXPECT_EQ(count, -7);
    // The pointer is still taken, so the following arguments stay in step.
    EXPECT_EQ(Format("%n%d", &count, 5), "5");
    EXPECT_EQ(count, -7);
    short small = 3;
    EXPECT_EQ(Format("x%hny", &small), "xy");
    EXPECT_EQ(small, 3);
}

// A format that comes from data, and the format in the code whose arguments are really passed.
struct DataFormatCase {
    const char* data;
    const char* expected;
    bool safe;
};

TEST(Printf, DataFormatsAreCheckedAgainstTheCodesFormat)
{
    // The arguments the data format takes must match the first ones of the code's format, in kind
    // and order. Taking fewer is allowed. "%*d" takes two ints, so it fails against "%d" and
    // passes against "%d %d".
    const DataFormatCase cases[] = {
        {"Heat level %d", "%d", true},
        {"%d cops (%s)", "%d %s", true},
        {"Bounty: %$d", "%d", true},         // flags and width do not change the argument
        {"%5.1f km/h", "%f", true},
        {"%e", "%f", true},
        {"no numbers at all", "%d %s", true}, // fewer arguments are fine
        {"%d %d", "%d", false},               // more than the code passes
        {"%s", "%d", false},                  // a string where the code passes an int
        {"%d", "%s", false},
        {"%f", "%d", false},
        {"%I64d", "%d", false},
        {"%*d", "%d", false},                 // '*' takes an int of its own
        {"%*d", "%d %d", true},
        {"%v3", "%v3", true},
        {"%v4", "%v3", false},
        {"%p", "%s", false},
        {"%d%n", "%d %p", false},             // '%n' is refused outright
        {"%n", "%n", false},
        {"100%% %y", "", true},               // no arguments taken
        {nullptr, "%d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bDataFormatMatches(c.data, c.expected), c.safe)
            << (c.data ? c.data : "null") << " for " << c.expected;
    }
}

TEST(Printf, DataFormatFallsBackToTheCodesFormat)
{
    char buffer[64];
    EXPECT_EQ(bSNPrintfData(buffer, sizeof buffer, "Heat %d!", "%d", 4), 7);
    EXPECT_STREQ(buffer, "Heat 4!");
    int count = 0;
    // The data format wants a string where an int is passed, so it is dropped as a whole and "%d"
    // prints the 4. The extra pointer is never used.
    bSNPrintfData(buffer, sizeof buffer, "%s%n", "%d", 4, &count);
    EXPECT_STREQ(buffer, "4");
    EXPECT_EQ(count, 0);
    bSNPrintfData(buffer, sizeof buffer, nullptr, "%d", 5);
    EXPECT_STREQ(buffer, "5");
}

TEST(Printf, BoundedBufferStopsAndTerminates)
{
    char buffer[16];
    // The '#' fill shows which bytes a call has touched.
    std::memset(buffer, '#', sizeof buffer);
    // A size of 4 leaves room for three characters and the terminator. The result is the number of
    // characters stored, not the length of the full text as with the C library's snprintf.
    EXPECT_EQ(bSNPrintf(buffer, 4, "hello"), 3);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(buffer[4], '#');

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(bSNPrintf(buffer, 1, "abc"), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], '#');

    std::memset(buffer, '#', sizeof buffer);
    // With a size of zero or less not even a terminator is written.
    EXPECT_EQ(bSNPrintf(buffer, 0, "abc"), 0);
    EXPECT_EQ(bSNPrintf(buffer, -5, "abc"), 0);
    EXPECT_EQ(buffer[0], '#');

    EXPECT_EQ(bSNPrintf(buffer, 16, nullptr), 0);
    EXPECT_EQ(buffer[0], 0);

    // Counting only.
    EXPECT_EQ(bSNPrintf(nullptr, 100, "%d", 12345), 5);
    // Even without a buffer the size limits the count: 3 leaves room for 2 characters.
    EXPECT_EQ(bSNPrintf(nullptr, 3, "%d", 12345), 2);
    EXPECT_EQ(bSPrintf(nullptr, "%s-%d", "ab", 7), 4);
}

// The argument is used only by the integer and fixed-point formats; the string and floating cases
// pass their own values.
struct LongCase {
    const char* format;
    int argument;
};

TEST(Printf, OverLongTextsNeverOverflow)
{
    const std::string longText(10000, 'L');
    const LongCase cases[] = {
        {"%s", 0},
        {"%1000000000d", 5},   // a width far beyond the buffer
        {"%-1000000000d", 5},
        {"%01000000000d", 5},
        {"%.1000000000d", 5},  // a precision far beyond any text
        {"%$.600d", 1},
        {"%.100000f", 0},
        {"%.100000e", 0},
        {"%.100000z", 0},
        {"%*d", INT_MIN},
    };
    for (const auto& c : cases) {
        for (int size : {1, 2, 7, 64, 500}) {
            // Sixteen marked bytes lie on each side of the buffer, so a write before its start or
            // past its end shows up.
            std::vector<char> area(static_cast<std::size_t>(size) + 32, '#');
            char* buffer = area.data() + 16;
            int n;
            // The type of a variadic argument must match its directive, so the call is chosen by
            // the letters in the format. For "%*d" the argument is the width, here INT_MIN, and 3
            // is the value.
            if (std::strcmp(c.format, "%s") == 0) n = bSNPrintf(buffer, size, c.format, longText.c_str());
            else if (std::strchr(c.format, 'f') || std::strchr(c.format, 'e')) n = bSNPrintf(buffer, size, c.format, 1.5);
            else if (std::strcmp(c.format, "%*d") == 0) n = bSNPrintf(buffer, size, c.format, c.argument, 3);
            else n = bSNPrintf(buffer, size, c.format, c.argument);
            // Every text in the table is longer than 499 characters, so even the largest buffer is
            // filled up to its terminator.
            EXPECT_EQ(n, size - 1) << c.format << " size " << size;
            EXPECT_EQ(buffer[size - 1], 0);
            EXPECT_EQ(static_cast<int>(std::strlen(buffer)), n);
            for (int i = 0; i < 16; ++i) EXPECT_EQ(area[static_cast<std::size_t>(i)], '#');
            for (std::size_t i = 16 + static_cast<std::size_t>(size); i < area.size(); ++i) EXPECT_EQ(area[i], '#');
        }
    }
}

TEST(Printf, PrecisionIsCappedAndWholeTextKept)
{
    std::vector<char> buffer(4096);
    const int n = bSNPrintf(buffer.data(), 4096, "%.100000f", 1.0);
    // The digit and the point make 2 characters, followed by kMaxPrecision decimals instead of the
    // 100000 asked for.
    EXPECT_EQ(n, 2 + kMaxPrecision);
    EXPECT_EQ(std::string(buffer.data(), 2), "1.");
    // The largest finite double has 309 integer digits. With the separators and 600 decimals it
    // still fits into 4096 bytes, so nothing may be cut.
    const int big = bSNPrintf(buffer.data(), 4096, "%$.600f", 1.7976931348623157e308);
    EXPECT_EQ(big, static_cast<int>(std::strlen(buffer.data())));
    EXPECT_EQ(buffer[0], '1');
    EXPECT_EQ(std::string(buffer.data() + 1, 1), "7"); // about 1.797e308, 309 integer digits
}

TEST(Printf, ArrayBufferIsBoundedByItsSize)
{
    // Character arrays need no padding, so after begins right behind small and catches the first
    // byte written too far.
    struct {
        char small[6];
        char after[4];
    } area;
    std::memset(&area, '#', sizeof area);
    // Given an array, bSPrintf takes the size from its type: 6 bytes hold five characters and the
    // terminator.
    EXPECT_EQ(bSPrintf(area.small, "%s", "hello world"), 5);
    EXPECT_STREQ(area.small, "hello");
    for (char c : area.after) EXPECT_EQ(c, '#');

    char big[64];
    EXPECT_EQ(bSPrintf(big, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(big, "12-ab");
    // Through a pointer the size is lost, so the caller has to provide enough room.
    char* pointer = big; // a plain pointer has no known size
    EXPECT_EQ(bSPrintf(pointer, "%05d", 42), 5);
    EXPECT_STREQ(big, "00042");
}

// ---- debug sink ----

struct DebugCapture {
    static std::mutex mutex;
    static std::vector<std::pair<int, std::string>> pieces;
    static bool enabled;
    static int Write(int level, const char* text)
    {
        // Calls may come from several threads at once, and the vector must not be changed by two
        // of them together.
        std::lock_guard<std::mutex> lock(mutex);
        pieces.emplace_back(level, text);
        return 0;
    }
    static bool Enabled() { return enabled; }
};
std::mutex DebugCapture::mutex;
std::vector<std::pair<int, std::string>> DebugCapture::pieces;
bool DebugCapture::enabled = false;

class PrintfDebug : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugCapture::pieces.clear();
        DebugCapture::enabled = true;
        bSetPrintDebugOutput(&DebugCapture::Write, &DebugCapture::Enabled);
    }
    // Unregisters the capture, so text printed by later tests does not end up in it.
    void TearDown() override { bSetPrintDebugOutput(nullptr, nullptr); }
};

// Turns variable arguments into the va_list that bVPrintfLevel takes.
int VPrintfLevel(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = bVPrintfLevel(level, format, arguments);
    va_end(arguments);
    return n;
}

TEST_F(PrintfDebug, TextArrivesInPiecesOf127)
{
    const std::string text(300, 'd');
    // The 301 characters arrive as 127 + 127 + 47, and the result is the length of the whole text.
    EXPECT_EQ(bPrintf("%s!", text.c_str()), 301);
    ASSERT_EQ(DebugCapture::pieces.size(), 3u);
    EXPECT_EQ(DebugCapture::pieces[0].second.size(), 127u);
    EXPECT_EQ(DebugCapture::pieces[1].second.size(), 127u);
    EXPECT_EQ(DebugCapture::pieces[0].first, 0);
    std::string joined;
    for (const auto& p : DebugCapture::pieces) joined += p.second;
    EXPECT_EQ(joined, text + "!");
}

TEST_F(PrintfDebug, SwitchAndLevel)
{
    DebugCapture::enabled = false;
    // With the switch off the call returns 0 and the output function is not called.
    EXPECT_EQ(bPrintf("%d", 5), 0);
    EXPECT_TRUE(DebugCapture::pieces.empty());
    DebugCapture::enabled = true;
    EXPECT_EQ(bPrintf("x=%d\n", 5), 4);
    // The level is handed on to the output function unchanged; bPrintf uses level 0.
    EXPECT_EQ(VPrintfLevel(3, "lvl"), 3);
    ASSERT_EQ(DebugCapture::pieces.size(), 2u);
    EXPECT_EQ(DebugCapture::pieces[0], (std::pair<int, std::string>{0, "x=5\n"}));
    EXPECT_EQ(DebugCapture::pieces[1], (std::pair<int, std::string>{3, "lvl"}));
    bSetPrintDebugOutput(nullptr, nullptr);
    EXPECT_EQ(bPrintf("off"), 0); // no debug output registered: printing is off
}

TEST_F(PrintfDebug, ConcurrentCallsNeverMixWithinAPiece)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread prints 300 copies of its own letter, so a piece with two different
            // letters can only come from mixed calls.
            const std::string text(300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) bPrintf("%s", text.c_str());
        });
    }
    for (auto& t : threads) t.join();
    // The threads have been joined, so the pieces can be read without the lock. Each text of 300
    // gives 127 + 127 + 46, hence three pieces per call.
    ASSERT_EQ(DebugCapture::pieces.size(), 4u * 200u * 3u);
    for (const auto& p : DebugCapture::pieces) {
        ASSERT_FALSE(p.second.empty());
        // Pieces of different threads may follow one another in any order; only the inside of a
        // piece has to be from a single call.
        EXPECT_EQ(p.second.find_first_not_of(p.second[0]), std::string::npos);
    }
}

} // namespace
