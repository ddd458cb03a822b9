#include "packages/zt/util/PrintFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using zt::core::SNPrintf;
using zt::core::SPrintf;

namespace {

// Formats with both formatters and checks that they agree.
std::string F(const char* format, ...)
{
    char unbounded[512];
    char bounded[512];
    std::memset(unbounded, 'Z', sizeof unbounded);
    va_list a, b;
    va_start(a, format);
    va_copy(b, a);
    int n = zt::core::VSPrintf(unbounded, format, a);
    int m = zt::core::VSNPrintf(bounded, sizeof bounded, format, b);
    va_end(b);
    va_end(a);
    EXPECT_EQ(n, int(std::strlen(unbounded))) << format;
    EXPECT_EQ(m, n) << format;
    EXPECT_STREQ(bounded, unbounded) << format;
    return unbounded;
}

struct Row {
    std::string got;
    const char* expected;
};

void CheckRows(const Row* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(rows[i].got, rows[i].expected) << "row " << i;
}

} // namespace

TEST(PrintFormat, IntegerAndTextDirectives)
{
    const char16_t wide[] = {u'h', u'i', 0x141, 0};
    const Row rows[] = {
        {F("%5s", "ab"), "   ab"},
        {F("%-5s|", "ab"), "ab   |"},
        {F("%05s", "ab"), "000ab"},
        {F("%s", (const char*)nullptr), "(null)"},
        {F("%S", (const char16_t*)nullptr), "(null)"},
        {F("%S", wide), "hiA"},
        {F("%p", (void*)0x1A2B), "00001A2B"},
        {F("%x", 0), "0"},
        {F("%X|%x", 0xBEEFu, 0xbeefu), "BEEF|beef"},
        {F("%I64x", uint64_t(1) << 32), "100000000"},
        {F("%I64d", INT64_MIN), "-9223372036854775808"},
        {F("%I64u", UINT64_MAX), "18446744073709551615"},
        {F("%d", INT32_MIN), "-2147483648"},
        {F("%u", 4294967295u), "4294967295"},
        {F("%o", 8), "10"},
        {F("%*d", 6, 42), "    42"},
        {F("%*d|", -6, 42), "42|"},
        {F("%05d", -42), "-0042"},
        {F("%05d", INT32_MIN), "-2147483648"},
        {F("%012d", INT32_MIN), "-02147483648"},
        {F("%-08d|", 5), "5       |"},
        {F("%5c|%c|", 'x', 0), "    x||"},
        {F("%08p", (void*)0x12), "00000012"},
        {F("%ld", 5), "d"},
        {F("%I6d", 5), "5"},
        {F("%Id", 5), "5"},
        {F("100%%"), "100%"},
        {F("%+d % d %#x", 3, 4, 255), "3 4 ff"},
        {F("%.2d", 7), "7"},
        {F("%.1s", "abc"), "abc"},
        {F("ends in %"), "ends in "},
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(PrintFormat, FloatingDirectives)
{
    const Row rows[] = {
        {F("%08.3f", 3.14159), "   3.142"},
        {F("%.12f", 1.0), "1.0000000000"},
        {F("%.2f", 0.05), "0.05"},
        {F("%.1f", 9.96), "10.0"},
        {F("%.0f", 2.5), "3"},
        {F("%.0f", 0.4), "0"},
        {F("%f", -1.5), "-1.500000"},
        {F("%f", -0.0), "0.000000"},
        {F("%f", 1.0 / 0.0), "?.??????"},
        {F("%f", -1.0 / 0.0), "-?.??????"},
        {F("%.0f", 1.0 / 0.0), "?"},
        {F("%f", __builtin_nan("")), "#NAN"},
        {F("%f", 1e308), "#NAN"},
        {F("%e", 1234.5), "1.234500e3"},
        {F("%e", 0.0), "0.000000e0"},
        {F("%E", -0.00125), "-1.250000E-3"},
        {F("%e", 9.9999999), "10.000000e0"},
        {F("%e", 1e308), "0.000000e??"},
        {F("%g", 3.14159265), "3.141593"},
        {F("%g", 0.0001), "0.0001"},
        {F("%g", 100.0), "100"},
        {F("%g", 1234567.0), "1.234567e6"},
        {F("%G", 0.00001), "1E-5"},
        {F("%.0g", 100.0), "1e2"},
        {F("%g", 0.0), "0"},
        {F("%10.2f|%-8.1f|", 2.0, 2.0), "      2.00|2.0     |"},
        {F("%f", 1e20), "100000000000000000000.000000"},
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(PrintFormat, NIsNeverHonoured)
{
    int stored = 12345;
    EXPECT_EQ(F("ab%ncd%d", &stored, 7), "abcd7");
    EXPECT_EQ(stored, 12345);
}

TEST(PrintFormat, BoundedFormatterNeverWritesPastItsCapacity)
{
    struct Case {
        const char* format;
        size_t capacity;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"abcde", 6, -1, "abcde"},
        {"abcde", 7, 5, "abcde"},
        {"abcde", 1, -1, ""},
        {"abcdefghij", 4, -1, "abc"},
        {"x%sy", 4, -1, "xlo"}, // the directive is cut, the format stops after it
        {"%s", 8, -1, "longtex"},
        {"", 3, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        int r = SNPrintf(buffer, c.capacity, c.format, "longtext");
        EXPECT_EQ(r, c.result) << c.format << " " << c.capacity;
        EXPECT_STREQ(buffer, c.text) << c.format << " " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past capacity: " << c.format;
    }
    char padded[8];
    std::memset(padded, '#', sizeof padded);
    EXPECT_EQ(SNPrintf(padded, 5, "%20d", 7), -1);
    EXPECT_STREQ(padded, "    ");
    EXPECT_EQ(padded[5], '#');
    char untouched = '#';
    EXPECT_EQ(SNPrintf(&untouched, 0, "abc"), -1);
    EXPECT_EQ(untouched, '#');
    char b[8];
    EXPECT_EQ(SNPrintf(b, sizeof b, nullptr), 0);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(SNPrintf(b, 7, "%*d", 6, 42), -1); // exactly capacity - 1 characters
    EXPECT_STREQ(b, "    42");
    EXPECT_EQ(SNPrintf(b, 8, "%*d", 6, 42), 6);
    EXPECT_EQ(SPrintf(b, nullptr), 0);
}
