#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// A real is read ahead up to 255 bytes: numbers of every length up to that bound (and past it)
// come out whole, after whitespace runs of any length (some running across the end of the 4096
// bytes the buffered reader takes at a time, with the number after them or across it), read
// straight from a reader that marks and through the buffered reader that one without marks is
// given. Each is the second number of its text, read once the first has filled the buffer. Each
// ends in a 7 after its zeros, so a number cut short reads 0 and leaves its tail behind.
TEST_F(TextStreams, RealsOfEveryLengthUpToTheReadAheadComeOutWhole)
{
    struct Case {
        int spaces; // after the first number's separating space
        int length; // characters of the number
    } cases[] = {{1, 1},     {0, 31},     {2, 32},     {1, 33},   {17, 63},   {70, 64},  {3, 200},
                 {1, 254},   {1, 255},    {1, 300},    {4090, 12}, {4095, 1}, {4000, 255}, {4100, 40}};
    for (bool buffered : {false, true}) {
        for (const Case& c : cases) {
            const std::string number = std::string(size_t(c.length - 1), '0') + "7";
            const std::string lead = "5 " + std::string(size_t(c.spaces), ' ');
            const std::string text = lead + number + " x";
            hkMemoryStreamReader* inner =
                hkCreateObject<hkMemoryStreamReader>(text.data(), int(text.size()), hkMemoryStreamReader::BUFFER_BORROW);
            hkStreamReader* reader = inner;
            if (buffered) {
                reader = hkCreateObject<RecordingReader>(inner);
                inner->removeReference();
            }
            {
                hkIstream is(reader);
                float first = 0.0f, v = -2.0f;
                is >> first >> v;
                EXPECT_EQ(first, 5.0f) << c.length << (buffered ? " buffered" : "");
                // Past 255 characters the number is its first 255 (all zeros here); the rest stays.
                const bool whole = c.length <= 255;
                EXPECT_EQ(v, whole ? 7.0f : 0.0f) << c.length << (buffered ? " buffered" : "");
                EXPECT_EQ(rest(is), whole ? std::string(" x") : text.substr(lead.size() + 255))
                    << c.length << (buffered ? " buffered" : "");
            }
            reader->removeReference();
        }
    }
}

// Every real comes out as the C library's strtod converts its text, to the bit: plain decimals
// of up to 15 digits and past that, with and without signs, points and exponents, and the odd
// forms the reader takes in (a lone point or sign, a second point, a sign inside); read straight
// from the text and through the buffered reader that a reader without marks is given, whose
// blocks end inside numbers.
TEST_F(TextStreams, RealsAreTheBitsStrtodGives)
{
    std::vector<std::string> tokens = {"-0",    "+.5",  "5.",   ".",     "-",      "1.2.3", "1e5",  "-2.5E-3",
                                       "1-2",   "0.1",  "0.3",  "-0.7",  "3.14159", "1,5",  "999999999999999",
                                       "9999999999999999", "0.000000000000001", "123456789012345",
                                       "12345678.9012345", "0000000000000001234", "16777217", "0.1000000000000000055511",
                                       // Within a unit of the double's last place of a float's halfway
                                       // point: a conversion off by that unit rounds to the other float.
                                       "1.0000002980232239", "1.0000006556510925", "1.0000008940696715",
                                       "0.015625006519258021"};
    std::mt19937 rng(91);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(rng() % 18);
        const int point = int(rng() % uint32_t(digits + 2)) - 1; // -1: no point
        std::string t = rng() % 3 == 0 ? "-" : (rng() % 8 == 0 ? "+" : "");
        for (int d = 0; d < digits; ++d) {
            if (d == point) {
                t += '.';
            }
            t += char('0' + rng() % 10);
        }
        if (point == digits) {
            t += '.';
        }
        tokens.push_back(t);
    }
    std::string text;
    for (const std::string& t : tokens) {
        text += t + ' ';
    }
    for (bool buffered : {false, true}) {
        hkStreamReader* reader =
            hkCreateObject<hkMemoryStreamReader>(text.data(), int(text.size()), hkMemoryStreamReader::BUFFER_BORROW);
        if (buffered) {
            hkStreamReader* inner = reader;
            reader = hkCreateObject<RecordingReader>(inner);
            inner->removeReference();
        }
        {
            hkIstream is(reader);
            for (const std::string& t : tokens) {
                std::string c = t;
                for (char& ch : c) {
                    ch = ch == ',' ? '.' : ch;
                }
                // The reader stops a number at its first character that is no digit, sign, point
                // or exponent letter (these tokens have none) and converts what it took.
                const float want = float(std::strtod(c.c_str(), nullptr));
                float v = 0;
                is >> v;
                uint32_t got = 0, expected = 0;
                std::memcpy(&got, &v, 4);
                std::memcpy(&expected, &want, 4);
                ASSERT_EQ(got, expected) << t << (buffered ? " buffered" : "");
            }
        }
        reader->removeReference();
    }
}

// A real leaves the reader's mark at its first character, so a caller that returns to the mark
// reads the number again, whether the stream reads its reader straight or through a buffer (the
// second number of the text, read once the first has filled the buffer).
TEST_F(TextStreams, AfterARealTheMarkStandsAtTheNumber)
{
    const std::string text = "1  12,5 x";
    for (bool buffered : {false, true}) {
        hkStreamReader* reader =
            hkCreateObject<hkMemoryStreamReader>(text.data(), int(text.size()), hkMemoryStreamReader::BUFFER_BORROW);
        if (buffered) {
            hkStreamReader* inner = reader;
            reader = hkCreateObject<RecordingReader>(inner);
            inner->removeReference();
        }
        {
            hkIstream is(reader);
            float first = 0, v = 0;
            is >> first >> v;
            EXPECT_EQ(first, 1.0f) << (buffered ? "buffered" : "straight");
            EXPECT_EQ(v, 12.5f) << (buffered ? "buffered" : "straight");
            EXPECT_EQ(is.getStreamReader()->returnToMark(), HK_SUCCESS) << (buffered ? "buffered" : "straight");
            EXPECT_EQ(rest(is), "12,5 x") << (buffered ? "buffered" : "straight");
        }
        reader->removeReference();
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
