// The credits text and the movie subtitles: the credits lines the movie scrolls (wrapping, "^"
// pieces, localised "$" lines, the 126-character cap, the UTF-16 decoding), the credits flow's
// line feeding and scroll speed, the subtitle files and the subtitler's timing.
#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/frontend/FrontEndTextWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FESubTitler.h"
#include "game/frontend/worldmap/FECredits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Writes the lines as a credits file and reads them back, so a case states its input and its
// expected output as plain strings and covers the decoding as well.
std::vector<std::string> CreditsOf(const std::vector<std::string>& lines, bool mark = true)
{
    const std::vector<uint8_t> bytes = nrtools::WriteCreditsText(lines, mark);
    return FE::BuildCreditsLines(bytes.data(), bytes.size());
}

// The expected form of an output line. Each piece gets its own "^", also an empty one and one that
// came from a wrap.
std::string Hat(const std::string& text) { return "^" + text; }

// The subtitler takes a plain function as its clock, which cannot carry state, so the time a test
// sets has to live in a global.
float gSubtitleClockMs = 0.0f;
float SubtitleTestClock() { return gSubtitleClockMs; }

// A subtitler that records what it shows.
class RecordingSubTitler final : public FE::SubTitler {
public:
    RecordingSubTitler() : SubTitler(1, "test") {}
    std::vector<uint32_t> shown;

protected:
    // Replaces the display step, so the test sees which entries fell due, and in which order, by
    // their keys alone.
    void ShowEntry(const FE::SubtitleEntry& entry) override { shown.push_back(entry.key); }
};

} // namespace

TEST(CreditsLines, PiecesWrapAtTheEightiethCharacterAndCarryTheHat)
{
    // The lengths sit on the limits: 70 + 1 + 9 is 80, the first length that wraps, and 79 is the
    // longest that stays whole.
    const std::string a70(70, 'a'), b9(9, 'b'), c79(79, 'c'), d100(100, 'd'), e200(200, 'e');
    struct Case {
        std::string line;
        std::vector<std::string> lines;
    };
    // The search for a space covers only the first 80 characters. In the case ending in " x" there
    // are spaces at 70 and 80, and the cut falls at 70. The case with c79 has 153 characters: the
    // cut at 70 leaves 82, which is cut again after the 79 c's and leaves "xy". Of the 200 e's,
    // 126 are kept and the other 74 are dropped. A trailing space stays part of the rest.
    const Case cases[] = {
        {"Lead programmer", {Hat("Lead programmer")}},
        {c79, {Hat(c79)}},                                     // 79 characters stay one line
        {a70 + " " + b9, {Hat(a70), Hat(b9)}},                 // 80 are wrapped at the last space
        {a70 + " b", {Hat(a70 + " b")}},                       // 72: one line
        {a70 + " " + c79 + " xy", {Hat(a70), Hat(c79), Hat("xy")}}, // a rest past 79 is wrapped again
        {a70 + " " + b9 + " x", {Hat(a70), Hat(b9 + " x")}},
        {a70 + " " + std::string(9, 'b') + " ", {Hat(a70), Hat(b9 + " ")}},
        {d100, {Hat(""), Hat(d100)}},                          // no space: an empty line, then all of it
        {e200, {Hat(""), Hat(std::string(126, 'e'))}},         // a line holds 126 characters
        {"Art^Sound", {Hat("Art"), Hat("Sound")}},
        {"", {Hat("")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditsOf({c.line}), c.lines) << c.line;
    // A one-character rest after a cut is dropped.
    const std::string oneRest = std::string(79, 'f') + " g";
    // The line has 81 characters with its space at 79, so the rest is just "g". The two-character
    // rest "xy" in the table above is kept.
    EXPECT_EQ(CreditsOf({oneRest}), (std::vector<std::string>{Hat(std::string(79, 'f'))}));
}

TEST(CreditsLines, DollarLinesAreLocalisedAndTheTextIsDecodedFromUtf16)
{
    nrtools::LanguagePack pack;
    nrtools::AddLanguageText(pack, "CREDITS_THANKS", "Special thanks^Everyone");
    const std::vector<uint8_t> table = nrtools::WriteLanguagePack(pack);
    FELanguageTableData data;
    ASSERT_EQ(data.Load(table.data(), table.size()), FELanguageTableData::LoadResult::Ok);
    // The localizer is given the address of a local object, so the tables are removed again below,
    // before `data` goes out of scope.
    ASSERT_TRUE(FELocalizer::AddTable(&data));
    // The looked-up text is split at "^" just like text from the file. The last character of the
    // second line lies outside the 16-bit range, so it takes a surrogate pair in UTF-16 (D83D
    // DE97) and has to come back as one four-byte UTF-8 character.
    EXPECT_EQ(CreditsOf({"$CREDITS_THANKS", "Köln \xF0\x9F\x9A\x97"}),
              (std::vector<std::string>{Hat("Special thanks"), Hat("Everyone"), Hat("Köln \xF0\x9F\x9A\x97")}));
    FELocalizer::RemoveAllTables();

    // Without a byte-order mark, with bare line feeds, a reversed mark and an odd trailing byte.
    std::vector<uint8_t> bytes = {'A', 0, '\n', 0, '\n', 0, 'B', 0, 'x'};
    // Nine bytes make four units, A, line feed, line feed, B, and a lone 'x' that is ignored. The
    // two line feeds in a row give the empty line.
    EXPECT_EQ(FE::BuildCreditsLines(bytes.data(), bytes.size()), (std::vector<std::string>{Hat("A"), Hat(""), Hat("B")}));
    // The reversed mark is skipped but does not switch the byte order: 'C', 0 is still read low
    // byte first.
    bytes = {0xFE, 0xFF, 'C', 0};
    EXPECT_EQ(FE::BuildCreditsLines(bytes.data(), bytes.size()), (std::vector<std::string>{Hat("C")}));
    // A null pointer gives no lines, even with a size that is not zero.
    EXPECT_TRUE(FE::BuildCreditsLines(nullptr, 10).empty());
}

TEST(CreditsLines, SeededTextsReadBackLineForLine)
{
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20261220);
    // At most 79 characters, so no line reaches the wrapping length and each must come back
    // unchanged. Letter 26 stands for a space, 0 to 25 for a to z; length 0 covers empty lines.
    std::uniform_int_distribution<int> length(0, 79), letter(0, 26);
    for (int round = 0; round < 50; ++round) {
        // One to seven lines per round.
        std::vector<std::string> lines(size_t(1 + round % 7));
        std::vector<std::string> expected;
        for (std::string& line : lines) {
            const int n = length(random);
            for (int i = 0; i < n; ++i) {
                const int l = letter(random);
                line += l == 26 ? ' ' : char('a' + l);
            }
            expected.push_back(Hat(line));
        }
        // Even rounds pass true for `mark` and odd rounds false, so both ways of writing the text
        // are covered.
        EXPECT_EQ(CreditsOf(lines, round % 2 == 0), expected) << round;
    }
}

TEST(CreditsFlow, FeedsEachLineOnceAndKeepsTheSpeedInItsTwoSteps)
{
    FE::CreditsRoll roll;
    roll.SetLines({"^a", "^b"});
    EXPECT_FALSE(roll.LineDeleted()) << "nothing spawned, nothing to delete";
    EXPECT_STREQ(roll.NextLine(), "^a");
    EXPECT_STREQ(roll.NextLine(), "^b");
    EXPECT_EQ(roll.NextLine(), nullptr);
    // Two lines have been handed out, so the first deletion still leaves one on screen. The second
    // returns true, which marks the end of the roll, and a further one finds nothing left and
    // returns false.
    EXPECT_FALSE(roll.LineDeleted());
    EXPECT_TRUE(roll.LineDeleted()) << "the last line gone";
    EXPECT_FALSE(roll.LineDeleted());
    roll.ShiftUp();
    EXPECT_EQ(roll.Speed(), FE::CreditsRoll::kNormalSpeed) << "up at normal speed keeps it";
    roll.ShiftDown();
    roll.ShiftDown();
    EXPECT_EQ(roll.Speed(), FE::CreditsRoll::kFastSpeed) << "down twice is still fast";
    roll.ShiftUp();
    EXPECT_EQ(roll.Speed(), FE::CreditsRoll::kNormalSpeed);
    FE::FECreditsStateManager flow;
    // Constructing the manager is enough to make it the current one.
    EXPECT_EQ(FE::FECreditsStateManager::Current(), &flow);
}

TEST(Subtitles, FilesReadBackAndTheWalkStopsAtTheTerminatorOrTheEnd)
{
    // The clear key comes back like any other key; it does not end the walk.
    const std::vector<nrtools::SubtitleSpec> specs = {{0, 0x11u}, {25, 0x22u}, {600, FE::SubTitler::kClearKey}};
    std::vector<uint8_t> bytes = nrtools::WriteSubtitleFile(specs);
    std::vector<FE::SubtitleEntry> entries = FE::ReadSubtitleEntries(bytes.data(), bytes.size());
    ASSERT_EQ(entries.size(), specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(entries[i].start, specs[i].start);
        EXPECT_EQ(entries[i].key, specs[i].key);
    }
    // A file without entries holds just the terminator, and the 8 passed here is the size of one
    // entry.
    EXPECT_TRUE(FE::ReadSubtitleEntries(nrtools::WriteSubtitleFile({}).data(), 8).empty()) << "terminator first";
    // Dropping 8 bytes removes the terminator, and 3 more cut the third entry to 5 of its 8 bytes.
    // Two whole entries remain, and the partial one must not be reported.
    bytes.resize(bytes.size() - 8 - 3); // no terminator, a partial last entry
    EXPECT_EQ(FE::ReadSubtitleEntries(bytes.data(), bytes.size()).size(), 2u);
}

TEST(Subtitles, NotWantedForTheFirstFiveLanguagesAndRussian)
{
    for (int32_t language : {0, 1, 2, 3, 4, 15}) {
        // Asserted, because if the change failed the next line would check the language set
        // before.
        ASSERT_TRUE(FESetCurrentLanguage(language));
        EXPECT_FALSE(FE::SubTitler::SubtitlesWanted()) << language;
    }
    for (int32_t language : {5, 14, 17, 19}) {
        ASSERT_TRUE(FESetCurrentLanguage(language));
        EXPECT_TRUE(FE::SubTitler::SubtitlesWanted()) << language;
    }
    // The language is global, so it is put back for the tests that follow.
    FESetCurrentLanguage(FE_LANGUAGE_ENGLISH);
}

TEST(Subtitles, EntriesFallDueAsTheMoviesTimeReachesThem)
{
    // The clock is shared by subtitlers, so it is set before the first one is used and taken back
    // at the end.
    FE::SubTitler::SetClock(&SubtitleTestClock);
    RecordingSubTitler subtitler;
    EXPECT_EQ(FE::SubTitler::Current(), &subtitler);
    EXPECT_FALSE(subtitler.Load("no_such_movie"));
    subtitler.Update(); // nothing loaded: nothing happens
    EXPECT_TRUE(subtitler.shown.empty());
    const std::vector<uint8_t> bytes = nrtools::WriteSubtitleFile({{0, 0x11u}, {25, 0x22u}, {40, 0x33u}});
    subtitler.LoadEntries(bytes.data(), bytes.size());
    ASSERT_TRUE(subtitler.IsLoaded());
    // Loading alone does not start the timing; even the entry due at 0 waits for Start.
    subtitler.Update();
    EXPECT_TRUE(subtitler.shown.empty()) << "nothing before the movie starts";
    // Entry times count from the clock's value at Start, so 1000 is the zero point here, and a
    // clock that does not begin at 0 is covered.
    gSubtitleClockMs = 1000.0f;
    subtitler.Start();
    subtitler.Update();
    EXPECT_EQ(subtitler.shown, (std::vector<uint32_t>{0x11u})) << "the entry at 0 is due at once";
    gSubtitleClockMs = 3400.0f; // 2.4 s in: 24 tenths
    subtitler.Update();
    // The second entry is due at 25 tenths, so one tenth earlier it must still be held back.
    EXPECT_EQ(subtitler.shown.size(), 1u);
    gSubtitleClockMs = 3500.0f; // 25 tenths
    subtitler.Update();
    EXPECT_EQ(subtitler.shown, (std::vector<uint32_t>{0x11u, 0x22u}));
    // A restart keeps the time reached and takes the clock from now: the second spent before it
    // does not count.
    gSubtitleClockMs = 4500.0f;
    subtitler.Restart();
    subtitler.Update();
    // Still the 2.5 s reached at 3500, although the clock has moved on to 4500.
    EXPECT_FLOAT_EQ(subtitler.Time(), 2.5f);
    // 1.5 s after the restart, added to the 2.5 s kept, makes 4.0 s or 40 tenths, exactly when the
    // third entry is due.
    gSubtitleClockMs = 6000.0f;
    subtitler.Update();
    EXPECT_EQ(subtitler.shown, (std::vector<uint32_t>{0x11u, 0x22u, 0x33u}));
    // One past the last of the three entries, so nothing is left to show.
    EXPECT_EQ(subtitler.NextIndex(), 3u);
    subtitler.Unload();
    EXPECT_FALSE(subtitler.IsLoaded());
    FE::SubTitler::SetClock(nullptr);
}
