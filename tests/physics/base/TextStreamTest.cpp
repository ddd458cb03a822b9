#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StreamTestSupport.h"
#include "TestSupport.h"
#include "physics/base/stream/hkIstream.h"
#include "physics/base/stream/hkOstream.h"
#include "physics/base/string/hkTextString.h"

using namespace physics_test;

namespace {

struct TextStreams : ::testing::Test {
    ScopedThreadMemory mem;
};

std::string rest(hkIstream& is)
{
    std::string out;
    char c;
    while (is.read(&c, 1) == 1) {
        out += c;
    }
    return out;
}

TEST_F(TextStreams, OutputFormatsEveryType)
{
    hkArray<char> text;
    {
        hkOstream os(text);
        os << static_cast<const char*>(nullptr) << "|" << "" << "|" << short(-1) << "|" << static_cast<unsigned short>(0xFFFF)
           << "|" << -7 << "|" << 4000000000u << "|" << 1.5f << "|" << 'c' << "|" << true << "|" << false << "|"
           << -5000000000ll << "|" << 18000000000000000000ull << "|" << hkTextString("ts");
        os.format("|%03d", 7);
    }
    EXPECT_STREQ(text.begin(), "(null)||-1|65535|-7|4000000000|1.500000|c|true|false|-5000000000|18000000000000000000|ts|007");
}

TEST_F(TextStreams, EndLineWritesCarriageReturnLineFeedAndFlushes)
{
    RecordingWriter* w = hkCreateObject<RecordingWriter>();
    {
        hkOstream os(w);
        os << "x" << endLine;
        EXPECT_EQ(w->data, "x\r\n");
        EXPECT_EQ(w->flushes, 1);
        os << flush;
        EXPECT_EQ(w->flushes, 2);
    }
    w->removeReference();
}

TEST_F(TextStreams, FormatLongerThanItsBufferIsCutAndTerminated)
{
    hkArray<char> text;
    {
        hkOstream os(text);
        const std::string big(20000, 'w');
        os.format("%s", big.c_str());
    }
    EXPECT_EQ(text.getSize(), hkOstream::FORMAT_BUFFER_SIZE - 1);
}

TEST_F(TextStreams, FixedBufferOutputIsCutAtItsEnd)
{
    char buf[8];
    {
        hkOstream os(buf, 8, 1);
        os << "0123456789";
        EXPECT_FALSE(os.isOk());
    }
    EXPECT_STREQ(buf, "0123456");
}

TEST_F(TextStreams, IntegersFollowTheirPrefixes)
{
    struct Case {
        const char* text;
        int value;
        const char* left;
    } cases[] = {
        {"  -0x1a;", -26, ";"}, {"017 ", 15, " "}, {"09 ", 0, "9 "}, {"abc", 0, "abc"},
        {"0x1F", 31, ""},       {"0x1", 0, "x1"},  {"+12x", 12, "x"}, {"-", 0, ""},     {"\t\r\n 42", 42, ""},
        {"0xg", 0, "xg"},
    };
    for (const Case& c : cases) {
        hkIstream is(c.text, int(std::strlen(c.text)));
        int v = 99;
        is >> v;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(rest(is), c.left) << c.text;
    }
    hkIstream is("65537 -1 4294967297", 19);
    short s;
    unsigned int u;
    long long ll;
    is >> s >> u >> ll;
    EXPECT_EQ(s, 1) << "the magnitude is cut to the target's width";
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(ll, 4294967297ll);
}

TEST_F(TextStreams, RealsAcceptCommasAndGiveMinusOneForNothing)
{
    struct Case {
        const char* text;
        float value;
        const char* left;
    } cases[] = {
        {"3,5e2 ", 350.0f, " "}, {"x", -1.0f, "x"}, {"  -0.25;", -0.25f, ";"}, {"1-2 z", 1.0f, " z"}, {"", -1.0f, ""},
    };
    for (const Case& c : cases) {
        hkIstream is(c.text, int(std::strlen(c.text)));
        float v = 0;
        is >> v;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        EXPECT_EQ(rest(is), c.left) << c.text;
    }
}

TEST_F(TextStreams, BooleansNeedWhitespaceOrTheEndAfterThem)
{
    struct Case {
        const char* text;
        int value;
        const char* left;
    } cases[] = {
        {"true\n", 1, "\n"}, {"true", 1, ""}, {" trueish", 7, "trueish"}, {"falsey", 7, "falsey"}, {"false x", 0, " x"},
    };
    for (const Case& c : cases) {
        hkIstream is(c.text, int(std::strlen(c.text)));
        hkBool v = 7;
        is.readBool(v);
        EXPECT_EQ(int(v), c.value) << c.text;
        EXPECT_EQ(rest(is), c.left) << c.text;
    }
}

TEST_F(TextStreams, WordsAndLines)
{
    const char text[] = "  alpha beta\nab\ncd";
    hkIstream is(text, int(std::strlen(text)));
    hkTextString w;
    is >> w;
    EXPECT_EQ(w, "alpha");
    is >> w;
    EXPECT_EQ(w, "beta");
    char c = 0;
    is >> c;
    EXPECT_EQ(c, '\n') << "the whitespace after a word stays unread";
    char line[10];
    EXPECT_EQ(is.readLine(line, 10), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(rest(is), "cd");

    hkIstream small("ab\ncd", 5);
    EXPECT_EQ(small.readLine(line, 2), -1);
    hkIstream empty("   ", 3);
    is >> w;
    empty >> w;
    EXPECT_EQ(w, "");
}

// A reader that cannot mark is read through a buffer, so look-ahead never loses bytes.
TEST_F(TextStreams, ReaderWithoutMarksParsesAsWell)
{
    const char text[] = "12 34 word";
    hkMemoryStreamReader* inner = hkCreateObject<hkMemoryStreamReader>(text, 10, hkMemoryStreamReader::BUFFER_BORROW);
    RecordingReader* plain = hkCreateObject<RecordingReader>(inner);
    inner->removeReference();
    ASSERT_FALSE(plain->canMark());
    {
        hkIstream is(plain);
        int a = 0, b = 0;
        hkTextString w;
        is >> a >> b >> w;
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, 34);
        EXPECT_EQ(w, "word");
    }
    EXPECT_EQ(plain->getReferenceCount(), 1);
    plain->removeReference();
}

} // namespace
