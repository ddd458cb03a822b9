// The statistics popup: labels, the thirty value texts from the career, cash, units and the saved
// user-data statistics, the three pages (wrapping), and what a page sends to the movie.
#include "FrameworkTestSupport.h"
#include "WorldMapTestSupport.h"

#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/worldmap/FEWMScreen.h"
#include "game/frontend/worldmap/WorldMapStatistics.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/gameplay/CareerVaultTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Backs the popup's value texts with plain public fields: a test assigns a field, asks for a text,
// and sees what the formatter made of it. Nothing is cached here, so a field changed between two
// StatText calls shows up in the second one.
class StatsRecordedSources : public FE::IWorldMapStatSources {
public:
    float CareerCompletion() override { return completion; }
    float BountyValue() override { return bounty; }
    int32_t Cash() override { return cash; }
    // The mask keeps the index inside the four-element array: 4 reads totals[0] and -1 reads
    // totals[3], so a bad index gives a wrong total rather than a read out of bounds.
    float RunningTotal(int32_t i) override { return totals[i & 3]; }
    int32_t TotalCareerEvents() override { return total; }
    int32_t CompletedCareerEvents() override { return completed; }
    int32_t DominatedCareerEvents() override { return dominated; }
    int32_t AttemptedCareerEvents() override { return attempted; }
    int32_t CareerCount() override { return careerCount; }
    int32_t CareerShowroomValue() override { return showroomValue; }
    int32_t ShowroomCount() override { return showrooms; }
    float TotalPlayTime() override { return playTime; }
    bool Metric() override { return metric; }
    // A key that was not stored reads as 0, like a fresh profile. The lookup uses find because
    // operator[] would add an entry just by reading.
    int32_t UserDataInt(uint32_t key) override
    {
        auto it = ints.find(key);
        return it != ints.end() ? it->second : 0;
    }
    float UserDataFloat(uint32_t key) override
    {
        auto it = floats.find(key);
        return it != floats.end() ? it->second : 0.0f;
    }
    // Stores under the hash of the name, since the readers above look up by hash. A misspelt name
    // is not reported: it lands under a key nobody asks for and the statistic stays at zero.
    void Int(const char* name, int32_t v) { ints[bStringHash(name)] = v; }
    void Float(const char* name, float v) { floats[bStringHash(name)] = v; }

    float completion = 0.0f, bounty = 0.0f;
    int32_t cash = 0;
    float totals[4] = {};
    int32_t total = 0, completed = 0, dominated = 0, attempted = 0, careerCount = 0, showroomValue = 0, showrooms = 0;
    float playTime = 0.0f;
    bool metric = true;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, float> floats;
};

// The buffer starts uninitialised, so FormatStat has to terminate it even for a number out of
// range, where the tests expect an empty text. Returning a string copies the text out before the
// buffer goes away.
std::string StatText(int32_t n)
{
    char text[128];
    FE::FormatStat(n, text, sizeof text);
    return text;
}

// Installs the recorded sources for the length of one test, on top of the recording movie of the
// base fixture.
class WorldMapStatisticsFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::SetWorldMapStatSources(&sources);
    }
    void TearDown() override
    {
        // Cleared while the fixture still exists, so the global pointer never refers to a
        // destroyed sources object. The base is torn down last, the reverse of SetUp.
        FE::SetWorldMapStatSources(nullptr);
        FrameworkFixture::TearDown();
    }
    StatsRecordedSources sources;
};

} // namespace

TEST(WorldMapStatisticsPages, PagesHoldTheirStatisticsAndWrap)
{
    EXPECT_EQ(FE::StatPageStep(0, -1), 2); // "previous" from page 0 goes to page 2
    EXPECT_EQ(FE::StatPageStep(2, 1), 0);
    EXPECT_EQ(FE::StatPageStep(1, -1), 0);
    EXPECT_EQ(FE::StatPageStep(1, 1), 2);
    // The running sum proves that the pages leave no gap and no overlap: a page must start where
    // the previous ones ended, and the last must end at kStatCount. With 11, 8 and 11 rows the
    // pages start at 0, 11 and 19 and the sum is 30.
    int32_t covered = 0;
    for (int32_t page = 0; page < FE::kStatPages; ++page) {
        EXPECT_EQ(FE::StatPageFirst(page), covered);
        covered += FE::StatPageCount(page);
    }
    EXPECT_EQ(covered, FE::kStatCount);
    // One key is checked from each page: 0 on the first, 18 as the last row of the second, 29 as
    // the last row of the third.
    EXPECT_EQ(FE::StatLabelKey(0), 0x06EE7FFAu);
    EXPECT_EQ(FE::StatLabelKey(18), 0x41771280u);
    EXPECT_EQ(FE::StatLabelKey(29), 0x21DC9701u);
    // 30 and -1 are the nearest numbers outside the valid 0 to 29. The label falls back to a fixed
    // word, while the value text for 30 is empty.
    EXPECT_EQ(FE::GetStatLabel(30), "Unlocalized");
    EXPECT_EQ(FE::GetStatLabel(-1), "Unlocalized");
    EXPECT_EQ(StatText(30), "");
}

TEST_F(WorldMapStatisticsFixture, ValuesFromTheCareerTheDataLayerAndTheSavedStatistics)
{
    // Statistic 1 is 100 when completed and total are both 0.
    EXPECT_EQ(StatText(1), "100");
    // 1 of 3 is 33.3 percent and shows as 33. Both counts at 0 must be caught before the division,
    // which is why the case above is tested on its own.
    sources.completed = 1;
    sources.total = 3;
    EXPECT_EQ(StatText(1), "33");
    sources.completed = 3;
    EXPECT_EQ(StatText(1), "100");

    // The fraction becomes a percentage cut to a whole number: 0.456 is 45.6 and shows as 45, not
    // 46. The two cases after it hold the clamp to the range 0 to 100.
    sources.completion = 0.456f;
    EXPECT_EQ(StatText(0), "45");
    sources.completion = 1.5f;
    EXPECT_EQ(StatText(0), "100");
    sources.completion = -0.2f;
    EXPECT_EQ(StatText(0), "0");

    // The fractions are chosen to tell cutting from rounding. The bounty 1234.9 must show as 1234,
    // but the running total 12.6 must show as 13, so the two cannot share one conversion.
    sources.bounty = 1234.9f;
    sources.cash = 5000;
    sources.totals[0] = 250.0f;
    sources.totals[1] = 75.0f;
    sources.totals[2] = 12.6f;
    sources.totals[3] = 3.2f;
    sources.dominated = 2;
    sources.careerCount = 40;
    sources.attempted = 5;
    sources.total = 10;
    sources.completed = 3;
    sources.showroomValue = 1;
    sources.showrooms = 4;
    sources.Int("TOTAL_PINK_SLIP_CARS", 2);
    sources.Int("TOTAL_CARS_PURCHASED", 6);
    sources.Int("TOTAL_CARS_IMPOUNDED", 1);
    // 99999.7 shows as 99999 and 17.9 as 17, so these saved floats are cut, not rounded. Rounding
    // would give 100000 and 18.
    sources.Float("TOTAL_CASH_EARNED", 99999.7f);
    sources.Float("NUM_INFRACTIONS_TOTAL", 17.9f);
    sources.Int("NUM_SPIKE_STRIPS_DODGED_SINGLE", 8);
    // Pairs are written as "part / whole": statistic 7 is completed over total, 9 is showroom
    // value over showrooms, 10 is attempted over total. Statistic 21 has nothing set for it and
    // must still give "0", not an empty text.
    const std::map<int32_t, std::string> expected = {
        {2, "1234"},     {3, "5000"},  {4, "250"},  {5, "13"},    {6, "2 / 40"}, {7, "3 / 10"},
        {8, "2 / 5"},    {9, "1 / 4"}, {10, "5 / 10"}, {13, "99999"}, {14, "75"}, {16, "3"},
        {17, "6"},       {18, "1"},    {23, "17"},  {29, "8"},    {21, "0"},
    };
    for (const auto& [n, text] : expected)
        EXPECT_EQ(StatText(n), text) << "statistic " << n;
}

TEST_F(WorldMapStatisticsFixture, DistanceAndSpeedFollowTheUnitsAndAnUnsetShortestPursuitIsZero)
{
    sources.Float("TOTAL_TRAVEL_DISTANCE", 12345.0f); // metres: 12.3 km
    sources.Float("HIGHEST_TOP_SPEED", 50.0f);        // m/s: 180 km/h
    sources.metric = true;
    // Only the leading digits are compared, so whatever follows the number is not tested here.
    EXPECT_EQ(StatText(12).substr(0, 4), "12.3");
    EXPECT_EQ(StatText(15).substr(0, 5), "180.0");
    // 12345 m is about 7.67 miles and shows as 7.6, so the distance is cut to tenths. 50 m/s is
    // about 111.85 mph, right at a rounding boundary, so a slightly different conversion factor
    // changes the last digit.
    sources.metric = false;
    EXPECT_EQ(StatText(12).substr(0, 3), "7.6");
    EXPECT_EQ(StatText(15).substr(0, 5), "111.9");

    const std::string zero = StatText(20); // nothing stored: a time of 0
    EXPECT_FALSE(zero.empty());
    // A stored 99990 means that no pursuit has set the record yet, and must read the same as
    // nothing stored. Without this case the popup would show more than a day as the shortest
    // pursuit.
    sources.Float("SHORTEST_PURSUIT", 99990.0f);
    EXPECT_EQ(StatText(20), zero);
    sources.Float("SHORTEST_PURSUIT", 65.5f);
    EXPECT_NE(StatText(20), zero);
    sources.Float("LONGEST_PURSUIT", 65.5f);
    // The times are compared with each other instead of with a literal, so the test holds that
    // statistics 11, 19 and 20 share one time format without fixing what it looks like.
    EXPECT_EQ(StatText(19), StatText(20));
    sources.playTime = 65.5f;
    EXPECT_EQ(StatText(11), StatText(19));
}

TEST_F(WorldMapStatisticsFixture, APageSendsItsTitleBarsRowsAndCounts)
{
    sources.Int("TOTAL_CARS_IMPOUNDED", 4);
    FE::FEWMScreen screen(80, "WorldView");
    screen.SetLevel(1);
    // Drops whatever the construction and SetLevel recorded, so that the checks below see only
    // what filling the popup sent.
    movie.calls.clear();
    FE::FillStatsPopup(screen, 1);
    const std::string box = "rightMover.mciStatsPopup.mci_data_box_mc.";
    // Looks for the fragment anywhere in a recorded call, so the screen's path prefix need not be
    // spelled out. The order of the calls is not checked.
    auto has = [&](const std::string& fragment) {
        for (const std::string& c : movie.calls)
            if (c.find(fragment) != std::string::npos)
                return true;
        return false;
    };
    // Pages count from 0 but the bars from 1: page 1 selects bar2, and the other two must be sent
    // as unselected or the bar of the page left behind would stay lit.
    EXPECT_TRUE(has("GotoAndPlayOrStop(" + box + "mcBumper.trail_bar,COUNT_3,stop)"));
    EXPECT_TRUE(has("GotoAndPlayOrStop(" + box + "mcBumper.trail_bar.bar2,selected,play)"));
    EXPECT_TRUE(has("GotoAndPlayOrStop(" + box + "mcBumper.trail_bar.bar1,unselected,play)"));
    EXPECT_TRUE(has("GotoAndPlayOrStop(" + box + "mcBumper.trail_bar.bar3,unselected,play)"));
    // Page 1 holds statistics 11 to 18: row 8 is the impounded cars.
    EXPECT_TRUE(has("ChangeMCText(" + box + "data_text_8,^4)"));
    // The row is the statistic minus the page's first plus one: 18 - 11 + 1 = 8. The header goes
    // out as a localisation key in hex, the same key that StatLabelKey(18) returns, and the value
    // as finished text.
    EXPECT_TRUE(has("ChangeMCText(" + box + "data_header_8,^0x41771280)"));
    EXPECT_FALSE(has(box + "data_text_9,"));
    EXPECT_TRUE(has("SetStatsInfoNumRows(8)"));
    EXPECT_TRUE(has("SetStatsToggleStateIndex(2)"));
    // Needed because calls accumulate: without it the messages of page 1 would still be in the
    // list.
    movie.calls.clear();
    FE::FillStatsPopup(screen, 7); // out of range: the last page
    EXPECT_TRUE(has("SetStatsToggleStateIndex(3)"));
    EXPECT_TRUE(has("SetStatsInfoNumRows(11)"));
}

// The default sources: the bounty is the map's career level value, the completion the career
// object's (none here), the running totals zero.
TEST(WorldMapStatisticsDefaults, BountyIsTheCareerLevelValueAndNoCareerCompletesNothing)
{
    FE::SetWorldMapStatSources(nullptr);
    WorldMapRecordingGame game;
    game.level = 7.45f;
    FE::SetWorldMapServices(&game);
    FE::IWorldMapStatSources& defaults = FE::WorldMapStatSources();
    EXPECT_FLOAT_EQ(defaults.BountyValue(), 7.45f);
    EXPECT_EQ(StatText(2), "7");
    // A precondition, so it stops the test: with a career object left over from elsewhere, the
    // completion of 0 below would prove nothing.
    ASSERT_EQ(GRK3Game::Get(), nullptr);
    EXPECT_EQ(defaults.CareerCompletion(), 0.0f);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(defaults.RunningTotal(i), 0.0f) << i;
    // The game is a local object, so it has to be uninstalled before the test returns.
    FE::SetWorldMapServices(nullptr);
}

// Statistic 9 by default: the career's unlocked shops (shop rows of CareerUnlocks with a state
// other than 0) over the showrooms the gameplay collection "rk3_career/showrooms" lists.
TEST(WorldMapStatisticsShops, TheDefaultsCountTheUnlockedShopsAndTheListedShowrooms)
{
    FE::SetWorldMapStatSources(nullptr);
    FE::IWorldMapStatSources& defaults = FE::WorldMapStatSources();
    // The career database is a process-wide pointer. It is remembered here and put back at the
    // end, so other tests find what they had.
    sqlite3* previous = GCareerDatabase::Get();
    GCareerDatabase::Set(nullptr);
    // Neither a game database nor the collection: 0 of 0.
    EXPECT_EQ(defaults.CareerShowroomValue(), 0);
    EXPECT_EQ(defaults.ShowroomCount(), 0);
    EXPECT_EQ(StatText(9), "0 / 0");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(GCareerDatabase::CreateSchema(db));
    GCareerDatabase::Set(db);
    // Shops 0x51 (unlocked), 0x52 (unlocked, not yet announced), 0x53 (locked); an unlocked career
    // event and an unlocked level are no shops.
    const char* sql = "INSERT INTO CareerUnlocks (Key, Type, State) VALUES (81, 3, 1), (82, 3, 2), (83, 3, 0), "
                      "(17, 0, 1), (2, 1, 1);";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(defaults.CareerShowroomValue(), 2);
    {
        // Record 0 is the collection and lists three children by name; records 1 to 3 carry those
        // names, so child i - 1 belongs to record i. The block ends the vault's lifetime before
        // the database is put back.
        std::vector<nrtools::GameplayRecord> records(4);
        records[0].name = "rk3_career/showrooms";
        records[0].children = {"rk3_career/showrooms/a", "rk3_career/showrooms/b", "rk3_career/showrooms/c"};
        for (size_t i = 1; i < records.size(); ++i) {
            records[i].name = records[0].children[i - 1];
            records[i].texts.push_back({"ShopName", "Shop " + std::to_string(i)});
        }
        careertest::CareerRecordsVault vault;
        ASSERT_TRUE(vault.Load(records)) << Attrib::GetLastVaultError();
        EXPECT_EQ(defaults.ShowroomCount(), 3);
        EXPECT_EQ(StatText(9), "2 / 3");
    }
    // Put back before the close, so the global never holds a closed handle.
    GCareerDatabase::Set(previous);
    sqlite3_close(db);
}
