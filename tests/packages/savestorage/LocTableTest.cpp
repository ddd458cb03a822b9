/*
 * Checks string lookup in localisation tables and the filling of message patterns, both on data
 * built in memory. Tables come from a writer as byte vectors and are read in place by LocTable;
 * the damage test patches single 32-bit words or cuts the bytes between those two steps.
 * Formatting is tested first with a caller's buffer, then through the library's own rotating
 * buffers. That last test installs a text callback shared by the whole process and takes it out
 * again at its end.
 */
#include "packages/savestorage/LocTable.h"
#include "packages/savestorage/MessageFormat.h"
#include "tools/lib/formats/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Turns null into a visible text, so that expected and actual values can be compared and printed
// without reading through a null pointer.
std::u16string Str(const char16_t* s)
{
    return s ? std::u16string(s) : std::u16string(u"(null)");
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    nrtools::PutLe32(v, at, x);
}

// Reads the low byte first, so 2C 01 00 00 gives 300. Each byte is widened to unsigned before its
// shift, which keeps the shift by 24 out of the sign bit.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

TEST(LocTable, StringNumbersWithoutIndex)
{
    // The two languages have three and two strings. Without an index the id is the string number
    // itself, so the valid range changes with the language.
    const auto table = nrtools::WriteLocTable({{u"zero", u"one", u"two"}, {u"null", u"eins"}});
    Ostmc::LocTable loc(table.data(), table.size());
    ASSERT_TRUE(loc.IsValid());
    EXPECT_EQ(loc.LanguageCount(), 2u);
    EXPECT_EQ(Str(loc.Get(0)), u"zero");
    EXPECT_EQ(Str(loc.Get(2)), u"two");
    EXPECT_EQ(loc.Get(3), nullptr);
    EXPECT_EQ(loc.Get(0xFFFFFFFFu), nullptr);
    ASSERT_TRUE(loc.SetLanguage(1));
    EXPECT_EQ(Str(loc.Get(1)), u"eins");
    EXPECT_EQ(loc.Get(2), nullptr); // language 1 has two strings
    EXPECT_FALSE(loc.SetLanguage(2));
    // The refused language 2 must leave language 1 selected.
    EXPECT_EQ(loc.Language(), 1);
}

TEST(LocTable, IdsGoThroughTheIndexByTheirLow16Bits)
{
    // Each pair is an id and a string number: 300 leads to string 1, which is "b".
    const auto table = nrtools::WriteLocTable({{u"a", u"b", u"c"}}, {{900, 2}, {7, 0}, {300, 1}}, true);
    Ostmc::LocTable loc(table.data(), table.size());
    struct Case {
        uint32_t id;
        const char16_t* text;
    };
    // 0x10000 + 300 has 300 in its low 16 bits and finds the same text. 8 and 0 aren't in the
    // index and give null.
    const Case cases[] = {{7, u"a"}, {300, u"b"}, {900, u"c"}, {0x10000u + 300, u"b"}, {8, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(Str(loc.Get(c.id)), Str(c.text)) << c.id;
    }
}

TEST(LocTable, DamagedTablesGiveNullNotACrash)
{
    const auto good = nrtools::WriteLocTable({{u"first", u"second"}}, {{1, 0}, {2, 1}}, true);
    // The words at 4 and 16 give the places of the index and the language's string table, so the
    // cases can reach fields inside both.
    const uint32_t index = Get32(good, 4);
    const uint32_t strings = Get32(good, 16);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Within the string table, the word at 12 is the string count and the one at 20 the offset of
    // the second text. Setting the count to 1 therefore puts string number 1 just out of range.
    const Case cases[] = {
        {"index offset past the end", [](auto& t) { Put32(t, 4, 0xFFFFFFF0u); }},
        {"index entry count too large", [&](auto& t) { Put32(t, index + 8, 0x40000000u); }},
        {"language table offset past the end", [](auto& t) { Put32(t, 16, uint32_t(t.size())); }},
        {"language table offset wraps", [](auto& t) { Put32(t, 16, 0xFFFFFFFFu); }},
        {"string offset past the end", [&](auto& t) { Put32(t, strings + 20, 0x7FFFFFF0u); }},
        {"string offset odd", [&](auto& t) { Put32(t, strings + 20, Get32(t, strings + 20) + 1); }},
        {"string number past the count", [&](auto& t) { Put32(t, strings + 12, 1); }},
        {"string offsets past the end", [&](auto& t) { Put32(t, strings + 12, 0x10000000u); t.resize(strings + 20); }},
        {"text without its end", [](auto& t) { t.resize(t.size() - 2); }},
        {"language count zero", [](auto& t) { Put32(t, 12, 0); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the faults don't add up.
        auto t = good;
        c.damage(t);
        Ostmc::LocTable loc(t.data(), t.size());
        // Every id either gives a text that ends inside the table or null.
        for (uint32_t id : {1u, 2u}) {
            const char16_t* s = loc.Get(id);
            if (s != nullptr) {
                const auto* base = reinterpret_cast<const char16_t*>(t.data());
                const auto* end = base + t.size() / 2;
                // The strict comparison requires the terminator, not only the characters, to lie
                // before the table's end.
                EXPECT_TRUE(s >= base && s + std::char_traits<char16_t>::length(s) < end) << c.what;
            }
        }
        EXPECT_EQ(loc.Get(2), nullptr) << c.what; // the damage always reaches the second text
    }
    // A table too short for its header is refused outright.
    Ostmc::LocTable loc;
    EXPECT_FALSE(loc.Init(good.data(), 15));
    EXPECT_EQ(loc.Get(1), nullptr);
}

TEST(MessageFormat, FillsArgumentsDropsQuotesAndStaysBounded)
{
    struct Case {
        const char16_t* pattern;
        const char* types;
        const char16_t* expected;
    };
    // The type letter at an argument's position selects its field: 's' reads text and 'd' reads
    // number. An argument with another letter adds nothing.
    Ostmc::MessageArg args[2];
    args[0].text = u"Career 1";
    args[1].number = -42;
    const Case cases[] = {
        {u"Save \"%0\" failed", "sd", u"Save Career 1 failed"},
        {u"%1 left", "sd", u"-42 left"},
        {u"%2 and %9", "sd", u" and "},        // past the arguments: nothing
        {u"%0", "xd", u""},                    // unknown type: nothing
        {u"100% sure", "sd", u"100% sure"},    // '%' without a digit stays
        {u"ends with %", "sd", u"ends with %"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        Ostmc::FormatTemplate(c.pattern, c.types, args, 2, out, 64);
        EXPECT_EQ(std::u16string(out), std::u16string(c.expected));
    }
    // A long argument is cut at the buffer's end, terminated.
    std::u16string longText(5000, u'x');
    args[0].text = longText.c_str();
    char16_t small[8];
    // Eight units hold seven characters and the terminator; the returned length leaves the
    // terminator out.
    EXPECT_EQ(Ostmc::FormatTemplate(u"%0%0", "s", args, 1, small, 8), 7u);
    EXPECT_EQ(std::u16string(small), u"xxxxxxx");
}

TEST(MessageFormat, RotatesThroughFiveBuffersOfBoundedLength)
{
    // Static because the callback below is a lambda without captures and can't refer to an
    // ordinary local.
    static std::u16string pattern;
    pattern = u"%0";
    Ostmc::SetTextCallback([](int id, void*) -> const char16_t* { return id == 1 ? pattern.c_str() : nullptr; },
                           nullptr);
    std::u16string longText(3000, u'y');
    Ostmc::MessageArg arg;
    arg.text = longText.c_str();
    const char16_t* first = Ostmc::FormatMessage(1, "s", &arg, 1);
    ASSERT_NE(first, nullptr);
    // 3000 characters are cut to the buffer's length less one for the terminator.
    EXPECT_EQ(std::char_traits<char16_t>::length(first), size_t(Ostmc::kMessageBufferLength - 1));
    std::vector<const char16_t*> seen{first};
    for (int i = 1; i < Ostmc::kMessageBufferCount; ++i) {
        seen.push_back(Ostmc::FormatMessage(1, "s", &arg, 1));
    }
    for (int i = 1; i < Ostmc::kMessageBufferCount; ++i) {
        EXPECT_NE(seen[size_t(i)], seen[size_t(i - 1)]);
    }
    // A returned text is overwritten once all the buffers have been used again, so callers that
    // need it longer must copy it.
    EXPECT_EQ(Ostmc::FormatMessage(1, "s", &arg, 1), first); // the sixth call reuses the first buffer
    EXPECT_EQ(Ostmc::FormatMessage(2, "s", &arg, 1), nullptr);
    // Removes the callback, so that later tests in the process don't get this test's pattern.
    Ostmc::SetTextCallback(nullptr, nullptr);
}

} // namespace
