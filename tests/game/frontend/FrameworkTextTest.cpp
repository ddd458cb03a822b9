// The front end's texts: the localiser over language packs, the language table, the formatter,
// race times, the name hashes, the conversions and the smaller text services.
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/engine/services/RegionChecks.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FETextServices.h"
#include "game/frontend/framework/FEngHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A localiser set up with one table made by the writer, put back to empty afterwards.
class FrameworkText : public ::testing::Test {
protected:
    // Builds a pack of four texts, loads it and hands the table's address to the localiser. The
    // ASSERT macros end SetUp at the first failure, and gtest then skips the test body, so no test
    // runs on a half-made localiser.
    void SetUp() override
    {
        nrtools::LanguagePack pack;
        nrtools::AddLanguageText(pack, "COMMON_YES", "Yes");
        nrtools::AddLanguageText(pack, "COMMON_NO", "No");
        nrtools::AddLanguageText(pack, "FE_SCORE", "{0:d} / {1:d}");
        // The two-byte "ü" fills bytes 2 and 3 of this text; the bounded copies below count on it
        // to place their cut before or inside the character.
        nrtools::AddLanguageText(pack, "FE_LONG", "Grüße aus Köln");
        bytes = nrtools::WriteLanguagePack(pack);
        ASSERT_EQ(table.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
        ASSERT_TRUE(FELocalizer::AddTable(&table));
    }
    // The localiser, geo source and current language are static state shared by all tests. The
    // tables go first because the localiser was given the address of a member that dies with the
    // fixture.
    void TearDown() override
    {
        FELocalizer::RemoveAllTables();
        FELocalizer::SetRemapHook(nullptr);
        FELocalizer::SetFallbackText(nullptr);
        SetUserGeoSource(nullptr);
        FESetCurrentLanguage(FE_LANGUAGE_ENGLISH);
    }
    // The intact pack stays here after loading, since the damage cases copy it and work out their
    // offsets from its size.
    std::vector<uint8_t> bytes;
    FELanguageTableData table;
};

// Maps one key to another and returns every other key unchanged, so with the hook installed just
// the lookup of COMMON_NO gives a different text.
uint32_t TextRemapNoToYes(uint32_t key) { return key == bStringHash("COMMON_NO") ? bStringHash("COMMON_YES") : key; }

} // namespace

TEST_F(FrameworkText, LocaliserFindsRemapsFallsBackAndNamesMissingStrings)
{
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("COMMON_YES")), "Yes");
    EXPECT_TRUE(FELocalizer::HasString(bStringHash("COMMON_NO")));
    EXPECT_EQ(FELocalizer::FindString(bStringHash("NOT_THERE")), nullptr) << "FindString is null when missing";
    EXPECT_FALSE(FELocalizer::HasString(bStringHash("NOT_THERE")));
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("NOT_THERE")), FELocalizer::kMissingStringText);
    FELocalizer::SetFallbackText("???");
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("NOT_THERE")), "???") << "the fallback comes before the missing text";
    EXPECT_EQ(FELocalizer::FindString(bStringHash("NOT_THERE")), nullptr) << "FindString never falls back";
    FELocalizer::SetRemapHook(&TextRemapNoToYes);
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("COMMON_NO")), "Yes") << "the hook runs before the lookup";
    FELocalizer::SetRemapHook(nullptr);
    EXPECT_STREQ(FELocalizer::GetString(bStringHash("COMMON_NO")), "No");

    // The copying form is bounded and never ends inside a UTF-8 sequence ("ü" is two bytes).
    char small[5];
    // Five bytes hold four of text and the end: 'G', 'r' and both bytes of "ü". The returned
    // length leaves out the terminator.
    EXPECT_EQ(FELocalizer::GetString(bStringHash("FE_LONG"), small, sizeof small), 4u);
    EXPECT_STREQ(small, "Grü");
    char tiny[4];
    // Three bytes of text would fit here, but the third is the first half of "ü", so the copy
    // stops after two.
    EXPECT_EQ(FELocalizer::GetString(bStringHash("FE_LONG"), tiny, sizeof tiny), 2u);
    EXPECT_STREQ(tiny, "Gr");
    // A null destination counts as no room, even when the size passed with it is not zero.
    EXPECT_EQ(FELocalizer::GetString(bStringHash("FE_LONG"), nullptr, 4), 0u);
}

TEST_F(FrameworkText, LanguagePackRoundTripsAndRefusesDamagedPacks)
{
    FELanguageTableData copy;
    ASSERT_EQ(copy.Load(bytes.data(), bytes.size()), FELanguageTableData::LoadResult::Ok);
    EXPECT_EQ(copy.Count(), 4u);
    EXPECT_STREQ(copy.Find(bStringHash("FE_SCORE")), "{0:d} / {1:d}");

    using R = FELanguageTableData::LoadResult;
    struct Case {
        const char* what;
        size_t at;      // byte to change (or the size to cut to when `cut`)
        uint8_t value;
        bool cut;
        R expected;
    };
    // Start of the string pool: the header, then one entry for each of the four texts. Adding a
    // text in SetUp changes this sum and the count checked above.
    const size_t pool = FELanguageTableData::kHeaderSize + 4 * FELanguageTableData::kEntrySize;
    // Each entry starts with its key, followed by its text offset, both little-endian. Byte 3 of
    // the first entry is thus the top of its key, where 0xFF lifts it above the next key, and byte
    // 7 is the top of its offset, where 0x40 points about a gigabyte past the pool. The last byte
    // of the pack ends the last text, so overwriting it leaves that text open.
    const Case cases[] = {
        {"empty", 0, 0, true, R::TooSmall},
        {"short header", 23, 0, true, R::TooSmall},
        {"magic", 0, 'X', false, R::BadMagic},
        {"version", 4, 9, false, R::BadVersion},
        {"count larger than the file", 12, 200, false, R::BadCount},
        {"pool size wrong", 16, 1, false, R::BadCount},
        {"encoding", 20, 7, false, R::BadEncoding},
        {"offset outside the pool", FELanguageTableData::kHeaderSize + 7, 0x40, false, R::BadOffset},
        {"keys out of order", FELanguageTableData::kHeaderSize + 3, 0xFF, false, R::UnsortedKeys},
        {"text without its end", bytes.size() - 1, 'x', false, R::BadOffset},
        {"cut in the pool", pool + 2, 0, true, R::BadCount},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so one case's change cannot cause the result of the
        // next.
        std::vector<uint8_t> bad = bytes;
        if (c.cut)
            bad.resize(c.at);
        else
            bad[c.at] = c.value;
        FELanguageTableData t;
        EXPECT_EQ(t.Load(bad.data(), bad.size()), c.expected) << c.what;
        EXPECT_EQ(t.Count(), 0u) << c.what << ": a refused pack leaves the table empty";
    }
}

TEST_F(FrameworkText, LanguageTableHasSixteenLanguagesAndCodesNeedTables)
{
    // Counts the slots that hold a record instead of trusting kCount, so an empty slot in the
    // table shows up as a wrong total.
    int count = 0;
    for (int i = 0; i < FELanguageTable::kCount; ++i)
        count += FELanguageTable::At(i) != nullptr;
    EXPECT_EQ(count, 16);
    EXPECT_EQ(FELanguageTable::At(16), nullptr);
    struct Known {
        int32_t id;
        const char* name;
    };
    // Find takes a language id, and ids have gaps: 11, 12, 13 and 16 name nothing. Code that walks
    // ids as if they were continuous has to expect null.
    for (const Known& k : {Known{0, "ENGLISH"}, Known{2, "GERMAN"}, Known{10, "MEXICAN"}, Known{14, "JAPANESE"},
                           Known{15, "RUSSIAN"}, Known{17, "POLISH"}, Known{19, "NORWEGIAN"}}) {
        const FELanguageRecord* r = FELanguageTable::Find(k.id);
        ASSERT_NE(r, nullptr) << k.id;
        EXPECT_STREQ(r->name, k.name);
    }
    for (int32_t absent : {11, 12, 13, 16, 20, -1})
        EXPECT_EQ(FELanguageTable::Find(absent), nullptr) << absent;
    EXPECT_STREQ(FEGetLanguageCode(FE_LANGUAGE_JAPANESE), "ja");
    EXPECT_STREQ(FEGetLanguageCode(12), "UNKNOWN");
    // Up to here the tables were loaded, so "UNKNOWN" for 12 came from the id. With the tables
    // gone a known id gives the same answer, which ties the codes to loaded tables.
    FELocalizer::RemoveAllTables();
    EXPECT_STREQ(FEGetLanguageCode(FE_LANGUAGE_JAPANESE), "UNKNOWN") << "without tables";
    // Setting the language checks the id but needs no table: 12 is refused and 19 accepted while
    // none is loaded. TearDown puts English back.
    EXPECT_FALSE(FESetCurrentLanguage(12));
    EXPECT_TRUE(FESetCurrentLanguage(FE_LANGUAGE_NORWEGIAN));
    EXPECT_EQ(FEGetCurrentLanguage(), 19);
}

TEST(FrameworkTextFormat, PlaceHoldersAreTypedAndBounded)
{
    struct Case {
        const char* format;
        std::string expected;
    };
    // Formats into a buffer filled with 'Z', so the terminator has to come from the call and not
    // from a zero that happened to be there. It also checks that the result is the length written.
    auto run = [](const char* format, auto... args) {
        char out[64];
        std::memset(out, 'Z', sizeof out);
        const size_t n = FEFormatStringN(out, sizeof out, format, args...);
        EXPECT_EQ(n, std::strlen(out)) << format;
        return std::string(out);
    };
    EXPECT_EQ(run("{0:d} / {1:d}", 3, 7), "3 / 7");
    EXPECT_EQ(run("{1:d} of {0:d}", 8, 2), "2 of 8");
    EXPECT_EQ(run("{0:s} wins", "Kai"), "Kai wins");
    // 2.5 and 12.25 are exact in binary, so both are true ties and go to the even digit: 2 and
    // 12.2, not 3 and 12.3.
    EXPECT_EQ(run("{0:f.0}", 2.5f), "2");
    EXPECT_EQ(run("{0:f.1} km", 12.25), "12.2 km");
    EXPECT_EQ(run("{0:f.1}", 3), "3.0") << "an integer formats as a number";
    // The LL suffix keeps the literal a 64-bit value. The number is the lowest 32-bit integer,
    // whose positive counterpart does not fit in 32 bits.
    EXPECT_EQ(run("{0:d}", -2147483648LL), "-2147483648");
    EXPECT_EQ(run("{0:d} {1:d} {2:s}", 1), "1  ") << "place-holders beyond the arguments write nothing";
    {
        // The argument after the last one given is a valid one here: a place-holder naming it must
        // still read nothing.
        const FEFormatArg args[] = {FEFormatArg(1), FEFormatArg(99), FEFormatArg("past")};
        char out[32];
        // The count passed is 1 although the array holds three, so the limit must come from the
        // count. The two blanks left over are the plain text between the place-holders.
        EXPECT_EQ(FEFormatStringV(out, sizeof out, "{0:d} {1:d} {2:s}", args, 1), 3u);
        EXPECT_STREQ(out, "1  ");
        EXPECT_EQ(FEFormatStringV(out, sizeof out, "{0:d} {1:d}", args, 0), 1u);
        EXPECT_STREQ(out, " ") << "no argument at all";
    }
    EXPECT_EQ(run("{0:s}", 5), "") << "a type that does not match writes nothing";
    EXPECT_EQ(run("{0:d}", "text"), "");
    EXPECT_EQ(run("%s%n%x {0:d}", 4), "%s%n%x 4") << "a localised text is never a printf format";
    // "{{" writes one "{" and turns what follows into plain text, so the 4 is not put in, while
    // "}}" stays as two. An unknown type letter and a place-holder without its end are copied as
    // they stand.
    EXPECT_EQ(run("{{0:d}} {0:q} {9", 4), "{0:d}} {0:q} {9");
    EXPECT_EQ(run(nullptr, 1), "");

    char four[4];
    EXPECT_EQ(FEFormatStringN(four, sizeof four, "{0:d} / {1:d}", 123, 456), 3u);
    EXPECT_STREQ(four, "123") << "the N form stops at size - 1 and terminates";
    char one[1] = {'x'};
    // With size 1 there is room for the terminator alone, so the old 'x' must be overwritten; with
    // size 0 below, not even that may be written.
    EXPECT_EQ(FEFormatStringN(one, 1, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
    char none = 'x';
    EXPECT_EQ(FEFormatStringN(&none, 0, "abc"), 0u);
    EXPECT_EQ(none, 'x') << "size 0 writes nothing";
    char array[8];
    // This form takes its size from the array type: eight bytes give seven characters and the end.
    // A plain pointer would carry no size to take.
    EXPECT_EQ(FEFormatString(array, "{0:s}", "longer than eight"), 7u);
    EXPECT_STREQ(array, "longer ");

    EXPECT_TRUE(FEIsFinishedText("^Done"));
    EXPECT_FALSE(FEIsFinishedText("~KEY"));
    EXPECT_TRUE(FEIsLookupText("~KEY"));
    EXPECT_FALSE(FEIsLookupText(nullptr));
}

TEST_F(FrameworkText, MovieTextsResolveFinishedAndLookedUpTexts)
{
    char out[16];
    // The leading "^" marks a text as finished: it is dropped and the rest is copied without a
    // lookup.
    EXPECT_EQ(FEResolveMovieText("^As it stands", out, sizeof out), 12u);
    EXPECT_STREQ(out, "As it stands");
    EXPECT_EQ(FEResolveMovieText("~COMMON_YES", out, sizeof out), 3u);
    EXPECT_STREQ(out, "Yes");
    // The key itself after "~" (as the tree rows send their texts): eight hex digits exactly.
    char key[16];
    // %08X pads with zeros, so a hash with leading zero digits still gives the eight digits that
    // the key form needs.
    std::snprintf(key, sizeof key, "~%08X", unsigned(bStringHash("COMMON_YES")));
    EXPECT_EQ(FEResolveMovieText(key, out, sizeof out), 3u);
    EXPECT_STREQ(out, "Yes");
    // Larger than `out` because the missing text must arrive whole; a shortened copy would not
    // compare equal.
    char wide[32];
    // Seven digits, ten digits, and eight characters ending in a 'g' that is no hex digit: each
    // just fails the key form and ends as a missing text.
    for (const char* notKeys : {"~0123456", "~0123456789", "~0123456g"}) {
        FEResolveMovieText(notKeys, wide, sizeof wide);
        EXPECT_STREQ(wide, FELocalizer::kMissingStringText) << notKeys;
    }
    FEResolveMovieText("~NOT_THERE", wide, sizeof wide);
    EXPECT_STREQ(wide, FELocalizer::kMissingStringText);
    // Without a mark the text is copied as it is, cut to the 15 characters that fit before the
    // terminator.
    FEResolveMovieText("plain text that is long", out, sizeof out);
    EXPECT_STREQ(out, "plain text that");
    // `out` still holds the previous text, so this shows that null clears the buffer instead of
    // leaving it alone.
    FEResolveMovieText(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(FrameworkText, FormatLocalizedTakesTheLocalisedFormat)
{
    char out[32];
    // The key takes the place of the format: its text "{0:d} / {1:d}" is looked up first and then
    // filled with 10 and 12.
    FEFormatLocalized(out, bStringHash("FE_SCORE"), 10, 12);
    EXPECT_STREQ(out, "10 / 12");
}

TEST(FrameworkTextTime, TimesFollowTheLayout)
{
    // Timer::PrintToString gets its text through the installed formatter, so this has to come
    // before the first print.
    FEInstallTimeFormatter();
    char text[Timer::kTimeTextSize];
    // 4,000 ticks make a second: 14,938,000 / 4,000 = 3,734.5 seconds, which is 1 hour, 2 minutes
    // and 14.50 seconds.
    Timer race(14938000);
    EXPECT_EQ(race.PrintToString(text, 0), 10);
    EXPECT_STREQ(text, "1:02:14.50") << "14,938,000 ticks";
    struct Case {
        int h, m, s, hh, extra, flags;
        const char* expected;
    };
    // The layout is shared state. The timer above was printed before this change, and the end of
    // the test puts a default layout back.
    FETimeLayout layout;
    layout.extraPrefix = "BEST ";
    FESetTimeLayout(layout);
    // The hours show when they are not zero, and the under-minute flag drops "0:" just when the
    // minutes are zero too. Minus wins over the plus sign and also suppresses the prefix. Negative
    // fields lose their sign, and fields too large are clamped: 123456789 hours become 99999, 99
    // minutes become 59 and 999 hundredths become 99.
    const Case cases[] = {
        {0, 2, 5, 7, 0, 0, "2:05.07"},
        {0, 0, 5, 7, 0, 0, "0:05.07"},
        {0, 0, 5, 7, 0, kFETimeUnderMinute, "5.07"},
        {0, 1, 5, 7, 0, kFETimeUnderMinute, "1:05.07"},
        {0, 1, 0, 0, 0, kFETimeMinus, "-1:00.00"},
        {0, 1, 0, 0, 0, kFETimeSigned, "+1:00.00"},
        {0, 1, 0, 0, 0, kFETimeSigned | kFETimeMinus, "-1:00.00"},
        {0, 1, 0, 0, 1, 0, "BEST 1:00.00"},
        {0, 1, 0, 0, 1, kFETimeMinus, "-1:00.00"},
        {0, 1, 0, 0, 1, kFETimeSigned | kFETimeUnderMinute, "BEST +1:00.00"},
        {-3, -4, -5, -6, 0, 0, "3:04:05.06"},
        {123456789, 99, 99, 999, 0, 0, "99999:59:59.99"},
    };
    for (const Case& c : cases) {
        char out[kFETimeTextSize];
        const int n = FormatTimeString(out, c.h, c.m, c.s, c.hh, c.extra, c.flags);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(n, int(std::strlen(out)));
    }
    layout.extraPrefix = "A VERY LONG PREFIX OF THE LAYOUT ";
    FESetTimeLayout(layout);
    char out[kFETimeTextSize];
    // The prefix alone has 33 characters, so it is already cut and the time does not appear. The
    // result counts what was written, not what was wanted, unlike snprintf.
    EXPECT_EQ(FormatTimeString(out, 99999, 59, 59, 99, 1, kFETimeSigned | kFETimeUnderMinute), 29) << "at most 29";
    EXPECT_EQ(std::strlen(out), 29u);
    FESetTimeLayout(FETimeLayout{});
}

TEST(FrameworkTextHash, HashesFoldCaseAndFormatIntoTwoHundredFiftySixBytes)
{
    EXPECT_EQ(FEngHashUpper("abc"), bStringHash("ABC"));
    EXPECT_EQ(FEngHashUpper("FeIceCam_Showroom"), bStringHash("FEICECAM_SHOWROOM"));
    // Only 'a'..'z' fold: digits, '_', '-' and blanks hash as they are.
    EXPECT_EQ(FEngHashUpper("Car-Preset 1"), bStringHash("CAR-PRESET 1"));
    // Nothing to hash leaves the start value, so null and the empty string share one hash and
    // cannot be told apart by it.
    EXPECT_EQ(FEngHashUpper(""), 0xFFFFFFFFu);
    EXPECT_EQ(FEngHashUpper(nullptr), 0xFFFFFFFFu);
    // Works the hash out by hand as the reference. The 32-bit product is meant to wrap, and the
    // uint8_t cast keeps characters above 127 from being added as negative numbers.
    uint32_t h = 0xFFFFFFFFu;
    for (char c : std::string("A1_Z"))
        h = h * 33u + uint8_t(c);
    EXPECT_EQ(FEngHashUpper("a1_z"), h) << "h * 33 + upper(c) from 0xFFFFFFFF";
    EXPECT_EQ(FEngHashPrintf("%s_%d", "CAR", 5), bStringHash("CAR_5"));
    const std::string longText(400, 'q');
    // The formatted text is cut to 255 characters and its end before hashing, so longer names that
    // agree in their first 255 characters get the same hash.
    EXPECT_EQ(FEngHashPrintf("%s", longText.c_str()), bStringHash(std::string(255, 'q').c_str()));
}

TEST_F(FrameworkText, ConversionsAreSizedTerminatedAndJoinSurrogates)
{
    // The last two units before the end are a surrogate pair for U+1F697. In UTF-8 the text takes
    // 1+2+1+1+1+3+1+4 = 14 bytes.
    const uint16_t wide[] = {'K', 0xF6, 'l', 'n', ' ', 0x20AC, ' ', 0xD83D, 0xDE97, 0};
    char utf8[32];
    EXPECT_EQ(FEConvertWideToUTF8(utf8, sizeof utf8, wide), 14u);
    EXPECT_STREQ(utf8, "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x9A\x97");
    // Eight bytes are free for text. "Köln " takes six, and the three of the euro sign would make
    // nine, so it is left out entirely.
    char cut[9];
    EXPECT_EQ(FEConvertWideToUTF8(cut, sizeof cut, wide), 6u) << "the euro sign does not fit whole";
    EXPECT_STREQ(cut, "K\xC3\xB6ln ");
    uint16_t back[32];
    FESetNarrowEncoding(0);
    // The size is in 16-bit units, and the character beyond 16 bits comes back as two of them,
    // hence nine. The memcmp below covers the terminator as well.
    EXPECT_EQ(FEConvertToWide(back, 32, utf8), 9u);
    EXPECT_EQ(std::memcmp(back, wide, sizeof wide), 0) << "UTF-8 widens back while the converter exists";
    char narrow[32];
    EXPECT_GT(FEConvertWideToNarrow(narrow, sizeof narrow, wide), 0u);
    FESetNarrowEncoding(1);
    // Eight characters from nine units: the surrogate pair is joined before it is replaced, so it
    // gives one '?' and not two.
    EXPECT_EQ(FEConvertWideToNarrow(narrow, sizeof narrow, wide), 8u);
    EXPECT_STREQ(narrow, "K\xF6ln ? ?") << "Latin-1: what it cannot show is '?'";
    EXPECT_EQ(FELanguage::ConvertText(narrow, 4, wide), 3);
    EXPECT_STREQ(narrow, "K\xF6l");
    char latin[32];
    EXPECT_EQ(FEConvertToUTF8(latin, sizeof latin, "K\xF6ln"), 5u);
    EXPECT_STREQ(latin, "K\xC3\xB6ln");
    FELocalizer::RemoveAllTables();
    EXPECT_EQ(FELanguage::ConvertText(narrow, sizeof narrow, wide), -1) << "no converter without a language";
    // Room for three units means two characters and the end. Each byte of "ö" becomes a unit of
    // its own, and the 'x' no longer fits.
    EXPECT_EQ(FEConvertToWide(back, 3, "\xC3\xB6x"), 2u) << "byte by byte without a converter";
    EXPECT_EQ(back[0], 0xC3);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(FEConvertToWide(back, 0, "abc"), 0u);
    // TearDown does not touch the narrow encoding, so the test itself decides what the following
    // ones find.
    FESetNarrowEncoding(1);
}

TEST_F(FrameworkText, RegionCreditsKeyValueAndGlyphs)
{
    char path[64];
    ASSERT_TRUE(FEGetCreditsPath(path, sizeof path));
    EXPECT_STREQ(path, "CREDITS\\NA_ENGLISH.TXT");
    // The region is the host's nation (the United States while none is reported); the name is the
    // language's.
    FESetCurrentLanguage(FE_LANGUAGE_GERMAN);
    SetUserGeoSource([](int32_t) { return 94; }); // a nation outside the Americas
    EXPECT_TRUE(IsUserGeoOutsideAmericas());
    ASSERT_TRUE(FEGetCreditsPath(path, sizeof path));
    EXPECT_STREQ(path, "CREDITS\\UK_GERMAN.TXT");
    SetUserGeoSource(nullptr);
    EXPECT_TRUE(IsUserGeoInAmericas());
    ASSERT_TRUE(FEGetCreditsPath(path, sizeof path));
    EXPECT_STREQ(path, "CREDITS\\NA_GERMAN.TXT");
    char small[10];
    // The path needs 21 characters and its end. When it does not fit, the call fails and empties
    // the buffer, so no shortened file name gets out.
    EXPECT_FALSE(FEGetCreditsPath(small, sizeof small));
    EXPECT_STREQ(small, "");

    FEKeyValueText kv;
    kv.AddLine("name", "Kai");
    // A value is cut to 255 characters, and the line still gets its line break, so the next line
    // would start cleanly.
    kv.AddLine("car", std::string(300, 'x').c_str());
    EXPECT_EQ(kv.LineCount(), 2u);
    const std::string joined = kv.Join();
    EXPECT_EQ(joined, "name=Kai\ncar=" + std::string(255, 'x') + "\n");
    kv.Clear();
    EXPECT_STREQ(kv.Join(), "");
    kv.Free();
    EXPECT_EQ(kv.LineCount(), 0u);

    const uint32_t accept = bStringHash("FRONTENDACTION_ACCEPT");
    EXPECT_EQ(FEButtonGlyphFor(0, accept, 0), 0u) << "no button bound";
    ASSERT_TRUE(FESetButtonForAction(1, accept, 3));
    // The glyph code adds 0x100 for each step of the last argument, 0x20 for each step of the
    // scheme, and the button: 0xE000 + 2 * 0x100 + 1 * 0x20 + 3 = 0xE223.
    EXPECT_EQ(FEButtonGlyphFor(1, accept, 2), 0xE000u + 0x200u + 0x20u + 3u);
    EXPECT_EQ(FEButtonGlyphFor(0, accept, 2), 0u) << "another scheme";
    // Scheme 9 is out of range and is refused, so a caller has to look at the result before
    // relying on the binding.
    EXPECT_FALSE(FESetButtonForAction(9, accept, 1));
}
