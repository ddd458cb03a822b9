// Key=value text fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "packages/net/FieldText.h"

TEST(FieldText, QuotedValuesAndEscapes)
{
    char text[256] = "";
    EXPECT_GT(FieldTextSetString(text, sizeof(text), "name", "a b"), 0);
    // A blank in the value makes the writer add quotes, because an unquoted value ends at the
    // first blank when it is read back.
    EXPECT_STREQ("name=\"a b\"\n", text);
    char out[64];
    EXPECT_EQ(3, FieldTextGetString(FieldTextFind(text, "NAME"), out, sizeof(out), nullptr));
    EXPECT_STREQ("a b", out);
    // Without this reset the next field would be appended after name, and the comparison of the
    // whole text would fail.
    text[0] = 0;
    FieldTextSetString(text, sizeof(text), "v", "x=y%z\nq\"");
    // An escape is a percent sign and two lower-case hexadecimal digits. The value holds no blank
    // or comma, so it gets no quotes.
    EXPECT_STREQ("v=x%3dy%25z%0aq%22\n", text);
    EXPECT_EQ(8, FieldTextGetString(FieldTextFind(text, "v"), out, sizeof(out), nullptr));
    EXPECT_STREQ("x=y%z\nq\"", out);
    EXPECT_EQ(8, FieldTextGetString(FieldTextFind(text, "v"), nullptr, 0, nullptr)) << "measures without out";
    // '%%' is one '%'; a '%' not followed by two hexadecimal digits stands for itself.
    EXPECT_EQ(6, FieldTextGetString("a%%b%zz", out, sizeof(out), nullptr));
    EXPECT_STREQ("a%b%zz", out);
}

// FieldTextFind returns a pointer into the text just behind the =, or null when no field matches.
// The name must match as a whole, but its case does not matter.
TEST(FieldText, FindRules)
{
    EXPECT_STREQ("1", FieldTextFind("name=1", "Name"));
    EXPECT_EQ(nullptr, FieldTextFind("aname=1", "name"));
    EXPECT_EQ(nullptr, FieldTextFind("x =1", "x"));
    // The result is not cut at the end of the field but runs to the end of the text, so the
    // readers have to find where the value stops.
    EXPECT_STREQ("2\n", FieldTextFind("a=1\nb=2\n", "B"));
    EXPECT_STREQ("3", FieldTextFind("a=1 c=3", "c"));
    EXPECT_EQ(nullptr, FieldTextFind("=1", "x"));
    EXPECT_EQ(nullptr, FieldTextFind("a=1", ""));
    EXPECT_EQ(nullptr, FieldTextFind(nullptr, "a"));
}

TEST(FieldText, Numbers)
{
    EXPECT_EQ(255, FieldTextGetNumber("$ff", 0));
    EXPECT_EQ(-12, FieldTextGetNumber("-12x", 0));
    // A null field gives the default, so the result of a failed FieldTextFind can be passed
    // straight in.
    EXPECT_EQ(7, FieldTextGetNumber(nullptr, 7));
    EXPECT_EQ(5, FieldTextGetNumber("+5", 0));
    EXPECT_EQ(int32_t(0x80000000u), FieldTextGetNumber("2147483648", 0)) << "wraps";
    // The first part of the address lands in the top byte: 10, 1, 2 and 3 become 0A, 01, 02 and
    // 03.
    EXPECT_EQ(0x0A010203u, FieldTextGetAddress("10.1.2.3", 0));
    EXPECT_EQ(9u, FieldTextGetAddress(nullptr, 9));
    char text[64] = "";
    // The result counts the characters added without the terminator: 2 for n=, 11 for the number
    // and 1 for the newline.
    EXPECT_EQ(14, FieldTextSetNumber(text, sizeof(text), "n", int32_t(0x80000000u)));
    EXPECT_STREQ("n=-2147483648\n", text);
    text[0] = 0;
    FieldTextSetNumber(text, sizeof(text), "d", 7);
    EXPECT_STREQ("d=7\n", text);
}

TEST(FieldText, BinaryAndWords)
{
    char text[64] = "";
    const uint8_t bytes[2] = {0x01, 0xAB};
    EXPECT_EQ(8, FieldTextSetBinary(text, sizeof(text), "b", bytes, 2));
    EXPECT_STREQ("b=$01ab\n", text);
    EXPECT_EQ(-1, FieldTextSetBinary(text, sizeof(text), "b", bytes, -1));
    alignas(4) uint32_t word = 0x0A000001;
    char hex[64];
    EXPECT_EQ(1, FormatWordAsHexField(hex, &word));
    // The digits follow the bytes as they lie in memory. A little-endian machine stores 0x0A000001
    // as 01 00 00 0a, so this expected text depends on the byte order.
    EXPECT_STREQ("$0100000a", hex);
    uint32_t back = 0;
    // Nine characters are consumed: the $ and two digits for each of the four bytes.
    EXPECT_EQ(9, ParseHexFieldAsWord(&back, 4, hex));
    EXPECT_EQ(word, back);
    EXPECT_EQ(0, ParseHexFieldAsWord(&back, 3, hex));
    // One byte past an aligned word is a misaligned address, which the formatter refuses by
    // returning 0.
    EXPECT_EQ(0, FormatWordAsHexField(hex, reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&word) + 1)));
    EXPECT_EQ(0, FormatWordAsHexField(hex, nullptr));
}

TEST(FieldText, ReplacingMovesTheFieldToTheEnd)
{
    char text[128] = "";
    FieldTextSetNumber(text, sizeof(text), "a", 1);
    FieldTextSetNumber(text, sizeof(text), "b", 2);
    // A matches the stored a, so that field is removed and the new one is appended in the caller's
    // spelling.
    FieldTextSetNumber(text, sizeof(text), "A", 3);
    EXPECT_STREQ("b=2\nA=3\n", text);
    EXPECT_EQ(0, FieldTextDelete(text, "b"));
    EXPECT_STREQ("A=3", text) << "trailing blanks and control characters are cut";
    EXPECT_EQ(-1, FieldTextDelete(text, "b"));
    // A null value removes the field and writes nothing in its place.
    FieldTextSetString(text, sizeof(text), "A", nullptr);
    EXPECT_STREQ("", text);
    // Fields on one line: the removed value ends at the last space before the next "=".
    std::strcpy(text, "a=1 b=2");
    // The next = belongs to b and the last space before it follows the 1, so only a=1 is removed
    // and b=2 survives.
    FieldTextSetNumber(text, sizeof(text), "a", 5);
    EXPECT_STREQ("5", FieldTextFind(text, "a") == nullptr ? "" : std::string(FieldTextFind(text, "a"), 1).c_str());
    EXPECT_STREQ("2", std::string(FieldTextFind(text, "b"), 1).c_str());
}

TEST(FieldText, AFailedWriteLeavesTheTextUnchanged)
{
    char text[64] = "keep=1\nname=old\n";
    const std::string before = text;
    // "name=new value\n" plus terminator needs 18 bytes after "keep=1\n" (7): 25 fit, 24 do not.
    EXPECT_EQ(-1, FieldTextSetString(text, 24, "name", "new value"));
    EXPECT_EQ(before, text) << "the old field stays";
    // The old field's 9 characters count as free room: 7 stay, and 17 new ones plus the terminator
    // make exactly 25.
    EXPECT_GT(FieldTextSetString(text, 25, "name", "new value"), 0);
    EXPECT_STREQ("keep=1\nname=\"new value\"\n", text);
    char full[16] = "a=1\n";
    // The stated size is the limit, not the array: 4 characters present, 6 for bb=12 and its
    // newline, and the terminator need 11, more than 8.
    EXPECT_EQ(-1, FieldTextSetNumber(full, 8, "bb", 12));
    EXPECT_STREQ("a=1\n", full);
    EXPECT_EQ(-1, FieldTextSetBinary(full, 8, "bb", "xy", 2));
    EXPECT_STREQ("a=1\n", full);
    char bad[16] = "x =1";
    EXPECT_EQ(-1, FieldTextSetNumber(bad, sizeof(bad), "y", 1)) << "malformed text";
    EXPECT_STREQ("x =1", bad);
}

TEST(FieldText, RandomFieldsReadBackEqual)
{
    std::mt19937 rng(103);
    for (int round = 0; round < 200; ++round) {
        // Large enough for the worst case: six values of 39 bytes, all escaped to three characters
        // each, stay below 800 characters together with the names, the number and the binary
        // field.
        char text[2048] = "";
        std::vector<std::string> values;
        for (int f = 0; f < 6; ++f) {
            std::string v(rng() % 40, 0);
            for (char& c : v)
                c = char(1 + rng() % 255); // any byte but NUL
            values.push_back(v);
            const std::string name = "f" + std::to_string(f);
            ASSERT_GT(FieldTextSetString(text, sizeof(text), name.c_str(), v.c_str()), 0);
        }
        const int number = int(rng());
        FieldTextSetNumber(text, sizeof(text), "num", number);
        uint8_t bin[16];
        for (auto& b : bin)
            b = uint8_t(rng());
        FieldTextSetBinary(text, sizeof(text), "bin", bin, 16);
        for (int f = 0; f < 6; ++f) {
            // The fields were written with a small f, so each lookup here also depends on case
            // being ignored.
            const std::string name = "F" + std::to_string(f);
            char out[256];
            const int n = FieldTextGetString(FieldTextFind(text, name.c_str()), out, sizeof(out), nullptr);
            ASSERT_EQ(values[size_t(f)], std::string(out, size_t(n))) << text;
        }
        EXPECT_EQ(number, FieldTextGetNumber(FieldTextFind(text, "num"), 0));
        // Walking the names finds every field in order.
        std::vector<std::string> names;
        char name[32];
        // Each call copies one name and returns the position to continue from, so the result must
        // be fed back in. Null ends the walk.
        for (const char* p = FieldTextNextName(text, name, sizeof(name)); p != nullptr;
             p = FieldTextNextName(p, name, sizeof(name)))
            names.push_back(name);
        EXPECT_EQ((std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "num", "bin"}), names);
    }
}

TEST(FieldText, TokensAndRawCopies)
{
    const char* text = "a=1 b=\"x y\"\nc=$ff";
    const char* p = text;
    char tok[32];
    std::vector<std::string> tokens;
    // The call moves p past the token it copied. A blank or newline ends a token, but the blank
    // inside the quotes of b does not.
    while (FieldTextNextToken(&p, tok, sizeof(tok), 0) > 0)
        tokens.push_back(tok);
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=\"x y\"", "c=$ff"}), tokens);
    char out[32];
    // The raw copy keeps the quotes, so the count is 5 where FieldTextGetString would give 3.
    EXPECT_EQ(5, FieldTextCopyRaw(FieldTextFind(text, "b"), out, sizeof(out), nullptr));
    EXPECT_STREQ("\"x y\"", out);
    EXPECT_EQ(2, FieldTextCopyRaw(nullptr, out, sizeof(out), "dd"));
    EXPECT_EQ(-1, FieldTextCopyRaw(nullptr, out, sizeof(out), nullptr));
    char key[8];
    EXPECT_STREQ("1 b=\"x y\"\nc=$ff", FieldTextGetKey(text, key, sizeof(key)));
    EXPECT_STREQ("a", key);
}

// Long values are written and read sixteen bytes a step where nothing needs escaping: the text
// must be what the byte-by-byte rules give, whatever the length and wherever an escaped, quoting
// or stopping byte falls, and a bounded read stops at the same byte.
TEST(FieldText, LongValuesMatchTheByteRules)
{
    const auto reference = [](const std::string& v) {
        static const char hex[] = "0123456789abcdef";
        std::string body;
        bool quoted = false;
        // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the test for
        // control characters and give bad indexes into hex.
        for (unsigned char c : v) {
            quoted |= c == ' ' || c == ',';
            if (c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F) {
                body += '%';
                body += hex[c >> 4];
                body += hex[c & 15];
            } else {
                body += char(c);
            }
        }
        return "k=" + (quoted ? "\"" + body + "\"" : body) + "\n";
    };
    // Six bytes that are escaped, two that only cause quoting, and z as the ordinary case.
    const char specials[] = {'=', '%', '"', '\n', char(0x7F), char(0x01), ' ', ',', 'z'};
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 100u}) {
        for (char special : specials) {
            // Short values try every position. Longer ones step by 7, which shares no factor with
            // 16, so the special byte falls at varying offsets within the sixteen-byte steps.
            for (size_t at = 0; at < length; at += (length > 20 ? 7 : 1)) {
                std::string v(length, 'a');
                for (size_t k = 0; k < length; ++k)
                    v[k] = char("ABCxyz0189+/"[k % 12]);
                v[at] = special;
                char text[512] = "";
                ASSERT_GT(FieldTextSetString(text, sizeof(text), "k", v.c_str()), 0);
                ASSERT_EQ(reference(v), std::string(text)) << "length " << length << " at " << at;
                char out[256];
                const int n = FieldTextGetString(FieldTextFind(text, "k"), out, sizeof(out), nullptr);
                ASSERT_EQ(v, std::string(out, size_t(n)));
                EXPECT_EQ(n, FieldTextGetString(FieldTextFind(text, "k"), nullptr, 0, nullptr));
                // A read into a smaller buffer keeps the first outSize - 1 characters.
                for (int room : {1, 2, 16, 17, 18, 33}) {
                    char small[64];
                    std::memset(small, '#', sizeof(small));
                    const int m = FieldTextGetString(FieldTextFind(text, "k"), small, room, nullptr);
                    // The room includes the terminator: room 17 on a value of 100 gives 16
                    // characters and a zero at index 16, and room 1 gives only the terminator.
                    const int expected = std::min(room - 1, n);
                    ASSERT_EQ(expected, m) << "room " << room;
                    EXPECT_EQ(v.substr(0, size_t(expected)), std::string(small, size_t(m)));
                    EXPECT_EQ(0, small[m]);
                    EXPECT_EQ('#', small[room]) << "nothing written past the room";
                }
            }
        }
    }
    // An unquoted value read from raw text stops at the first blank or control character, also
    // past the first sixteen bytes.
    char out[128];
    EXPECT_EQ(20, FieldTextGetString("abcdefghijklmnopqrst uvw", out, sizeof(out), nullptr));
    EXPECT_EQ(18, FieldTextGetString("abcdefghijklmnopqr\tuvw", out, sizeof(out), nullptr));
    // Room 22 leaves 21 characters: the 18 letters up to r, the A decoded from %41, then t and u.
    // An escape counts as the one character it yields.
    EXPECT_EQ(21, FieldTextGetString("abcdefghijklmnopqr%41tuvwxyz", out, 22, nullptr));
    EXPECT_STREQ("abcdefghijklmnopqrAtu", out);
}
