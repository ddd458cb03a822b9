#include "packages/ostrel/OstrelWideFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(size_t capacity, const char16_t* format, ...)
{
    std::string out(capacity, '\x7F');
    va_list arguments;
    va_start(arguments, format);
    ostrel_wide_format(out.data(), capacity, format, arguments);
    va_end(arguments);
    return std::string(out.c_str());
}

TEST(OstrelWideFormat, ReadsArgumentsAsTheWidePrintfDoes)
{
    EXPECT_EQ(Format(64, u"plain"), "plain");
    EXPECT_EQ(Format(64, u"%s|%ls|%ws", u"wide", u"long", u"w"), "wide|long|w");
    EXPECT_EQ(Format(64, u"%hs|%S", "narrow", "big S"), "narrow|big S");
    EXPECT_EQ(Format(64, u"[%5s][%-4s][%.2s]", u"ab", u"cd", u"xyz"), "[   ab][cd  ][xy]");
    EXPECT_EQ(Format(64, u"%d %i %u %x %X %o", -5, 7, 4000000000u, 255, 255, 8), "-5 7 4000000000 ff FF 10");
    EXPECT_EQ(Format(64, u"%05d|%+d|%*d|%.*f", 42, 3, 4, 9, 2, 3.14159), "00042|+3|   9|3.14");
    EXPECT_EQ(Format(64, u"%lld %I64d %ld %zu", -1234567890123ll, 9000000000ll, -7L, size_t(12)),
              "-1234567890123 9000000000 -7 12");
    EXPECT_EQ(Format(64, u"%hd %hhu", 70000, 300), "4464 44");
    EXPECT_EQ(Format(64, u"%c%c%hc", u'O', u'K', '!'), "OK!");
    EXPECT_EQ(Format(64, u"%e %g", 1500.0, 0.25), "1.500000e+03 0.25");
    EXPECT_EQ(Format(64, u"100%% sure"), "100% sure");
    EXPECT_EQ(Format(64, u"%s", static_cast<const char16_t*>(nullptr)), "(null)");
}

TEST(OstrelWideFormat, NarrowsUnitsToTheirLowByte)
{
    EXPECT_EQ(Format(64, u"\u0141\u4F42"), "AB");
    EXPECT_EQ(Format(64, u"%s", u"\u0163"), "c");
}

TEST(OstrelWideFormat, StaysInsideItsBufferAndWritesNothingThroughN)
{
    int stored = -1;
    EXPECT_EQ(Format(64, u"ab%ncd", &stored), "abcd");
    EXPECT_EQ(stored, -1);
    EXPECT_EQ(Format(5, u"abcdefgh"), "abcd");
    EXPECT_EQ(Format(5, u"%s", u"abcdefgh"), "abcd");
    EXPECT_EQ(Format(6, u"%d", 123456789), "12345");
    EXPECT_EQ(Format(8, u"%1000d", 1).size(), 7u);
    EXPECT_EQ(Format(1, u"abc"), "");
    EXPECT_EQ(Format(64, u"end%"), "end%");      // a cut-off conversion is kept as text
    EXPECT_EQ(Format(64, u"%q|%5"), "%q|%5");  // unknown conversions too
}

} // namespace
