// The career tables over an in-memory game database of their schema: bound values, the
// completed / dominated rules, best times, unlocks, the career-values record, the statistic
// primitives and failed writes.
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GCareerTables.h"
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/string/bStringHash.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/gameplay/CareerVaultTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Each test gets a new career database in memory, installed as the one the career classes reach
// through GCareerDatabase. The raw handle also stays in db, so the SQL helpers keep working when a
// test replaces the installed database.
class CareerTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_TRUE(GCareerDatabase::CreateSchema(db));
        previous = GCareerDatabase::Get();
        GCareerDatabase::Set(db);
    }
    void TearDown() override
    {
        // The previous handle goes back before db is closed, so the global pointer is not left on
        // a closed database.
        GCareerDatabase::Set(previous);
        sqlite3_close(db);
    }
    void Sql(const std::string& text) { ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text; }
    // Returns -999 when the statement does not prepare or gives no row, so a missing row cannot
    // pass for a stored 0.
    int Int(const std::string& text)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr);
        int v = -999;
        if (s != nullptr && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    double Real(const std::string& text)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr);
        double v = -999.0;
        if (s != nullptr && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_double(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    static std::vector<uint32_t> Sorted(const GCareerKeyList& l)
    {
        std::vector<uint32_t> v(l.begin(), l.end());
        std::sort(v.begin(), v.end());
        return v;
    }
    sqlite3* db = nullptr;
    sqlite3* previous = nullptr;
    GCareerEvents events;
    GCareerUnlocks unlocks;
};

TEST_F(CareerTableTest, EveryTemplateBindsItsValuesAndPreparesOnTheSchema)
{
    // Every career template comes from the game database's query table and prepares on the schema
    // with its values bound: the statement it runs holds no formatted value, no conversion and no
    // quote.
    const int ids[] = {30, 31, 5,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 29, 32,
                       33, 34, 35, 36, 37, 38, 39, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 61, 64, 66,
                       67, 68, 69, 80, kCareerDataInsert, kCareerDataInsertReal, kQueryUpdateUserDataInt};
    for (int id : ids) {
        const char* text = GCareerQuery::Template(id);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_EQ(text, SqlQueryText(id)) << id;
        // One value per directive; a key fits every numeric directive.
        int directives = 0;
        // Each '%' takes the character after it along, so a text with two directives counts 2 and
        // picks the list of two keys. The limit of 3 checked afterwards keeps the index within
        // values.
        for (const char* p = text; *p != '\0'; ++p)
            if (p[0] == '%' && p[1] != '\0')
                ++directives, ++p;
        ASSERT_LE(directives, 3) << id;
        // 0xFFFFFFF0 is 4294967280 in decimal, the text searched for below. Finding it in the
        // statement would mean that the value was formatted into the SQL and not bound.
        const GCareerValue key = GCareerValue::Key(0xFFFFFFF0u);
        using Values = std::initializer_list<GCareerValue>;
        const Values values[] = {Values{}, Values{key}, Values{key, key}, Values{key, key, key}};
        GCareerQuery query(id, values[directives]);
        ASSERT_TRUE(query.IsPrepared()) << id << ": " << sqlite3_errmsg(db);
        const char* sql = query.StatementText();
        EXPECT_EQ(std::strchr(sql, '%'), nullptr) << id << ": " << sql;
        EXPECT_EQ(std::strchr(sql, '\''), nullptr) << id << ": " << sql;
        EXPECT_EQ(std::strchr(sql, '"'), nullptr) << id << ": " << sql;
        EXPECT_EQ(std::strstr(sql, "4294967280"), nullptr) << id << ": " << sql;
    }
    EXPECT_EQ(GCareerQuery::Template(12345), nullptr);
    // Keys use the whole unsigned range (bound, not printed as signed).
    Sql("INSERT INTO CareerEventTracking VALUES(4294967295, 0, 0)");
    // SQLite integers have 64 bits, so a key bound as a signed 32-bit -1 would not match the
    // stored 4294967295. The third argument of Record() is the one that lands in Flags.
    EXPECT_TRUE(events.Record(0xFFFFFFFFu, 3, 9));
    EXPECT_EQ(Int("SELECT Flags FROM CareerEventTracking WHERE Key = 4294967295"), 9);
    EXPECT_TRUE(events.IsCompleted(0xFFFFFFFFu));
}

TEST_F(CareerTableTest, FlagsFiveToSevenCountAsDominatedButNotInIsDominated)
{
    struct Row {
        uint32_t key;
        uint32_t flags;
    };
    // The rows cover three thresholds: attempted is any value but 0 (8 rows), completed is above 1
    // (7 rows), and dominated in counts and lists is above 4 (5 rows). IsDominated() asks for the
    // value 8 instead, so key 15 with flags 6 is counted as dominated and still answers false.
    const Row rows[] = {{10, 0}, {11, 1}, {12, 2}, {13, 4}, {14, 5}, {15, 6}, {16, 7}, {17, 8}, {18, 12}};
    for (const Row& r : rows)
        Sql("INSERT INTO CareerEventTracking VALUES(" + std::to_string(r.key) + ", 1, " + std::to_string(r.flags) + ")");
    EXPECT_EQ(events.CountDominated(), 5); // 5, 6, 7, 8, 12
    GCareerKeyList dominated;
    events.GetDominatedKeys(dominated);
    EXPECT_EQ(Sorted(dominated), (std::vector<uint32_t>{14, 15, 16, 17, 18}));
    for (uint32_t key : {14u, 15u, 16u})
        EXPECT_FALSE(events.IsDominated(key)) << key; // the value 8 is not set
    EXPECT_TRUE(events.IsDominated(17));
    EXPECT_TRUE(events.IsDominated(18));
    EXPECT_EQ(events.CountAttempted(), 8);
    EXPECT_EQ(events.CountCompleted(), 7);
    EXPECT_EQ(events.CountAll(), 9);
    EXPECT_FALSE(events.IsCompleted(11));
    EXPECT_TRUE(events.IsCompleted(12));
    bool completed = false, isDominated = true;
    events.GetEventState(15, &completed, &isDominated);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(isDominated);

    // The caches of a logic pass answer the same way (the dominated list holds Flags > 4).
    events.BuildCaches();
    ASSERT_TRUE(events.CachesValid());
    EXPECT_EQ(events.CountCompleted(), 7);
    // Key 15 answers true here although the table lookup above said false: with caches built,
    // IsDominated() looks in the list, and flags 6 put the key there.
    EXPECT_TRUE(events.IsDominated(15));
    Sql("UPDATE CareerEventTracking SET Flags = 0"); // the caches, not the table, answer
    EXPECT_TRUE(events.IsCompleted(12));
    events.ClearCaches();
    EXPECT_FALSE(events.IsCompleted(12));
    EXPECT_EQ(events.CountCompleted(), 0);
}

TEST_F(CareerTableTest, BestTimeIsZeroWithoutARowAndTheLaterRowWins)
{
    EXPECT_EQ(events.GetBestTime(5), 0.0);
    // Event 5 gets three rows. The answer is 59.25 from the later event row; 1.0 is lower and
    // newer still, but its second column is 1.
    Sql("INSERT INTO HighScores VALUES(5, 0, 61.5)");
    Sql("INSERT INTO HighScores VALUES(6, 2, 10.0)");
    Sql("INSERT INTO HighScores VALUES(5, 2, 59.25)");
    Sql("INSERT INTO HighScores VALUES(5, 1, 1.0)"); // not an event row
    EXPECT_DOUBLE_EQ(events.GetBestTime(5), 59.25);
    EXPECT_TRUE(events.SetBestTime(6, 9.5));
    EXPECT_DOUBLE_EQ(events.GetBestTime(6), 9.5);
}

TEST_F(CareerTableTest, UnlocksAndMarkingThemSeen)
{
    // The second column is the kind of unlock: 0 for career events 100 and 102, 1 for level 3 and
    // 3 for shop 777. The third is the state, where 0 is locked, 2 is newly unlocked and 1 is
    // unlocked and already seen.
    Sql("INSERT INTO CareerUnlocks VALUES(100, 0, 0), (101, 2, 0), (102, 0, 1), (3, 1, 0), (777, 3, 0)");
    Sql("INSERT INTO UserUnlocks VALUES(100, 0, 0), (101, 2, 0)");
    Sql("INSERT INTO CareerEventTracking VALUES(100, 0, 0), (101, 0, 0), (102, 0, 3)");
    EXPECT_FALSE(unlocks.IsCareerEventUnlocked(100));
    // No race database: the event's quick race is not opened.
    EXPECT_TRUE(unlocks.UnlockCareerEvent(100));
    EXPECT_TRUE(unlocks.IsCareerEventUnlocked(100));
    // A new unlock is stored as 2, which counts as unlocked and also puts the key in the recent
    // list. The row for 100 in UserUnlocks stays 0, as only the career side was opened.
    EXPECT_EQ(Int("SELECT State FROM CareerUnlocks WHERE Key = 100"), 2);
    EXPECT_EQ(Int("SELECT State FROM UserUnlocks WHERE Key = 100"), 0);
    EXPECT_TRUE(unlocks.UnlockLevel(3));
    EXPECT_TRUE(unlocks.IsLevelUnlocked(3));
    EXPECT_FALSE(unlocks.IsLevelUnlocked(4));
    EXPECT_TRUE(unlocks.UnlockShop(777));
    EXPECT_TRUE(unlocks.IsShopUnlocked(777));
    EXPECT_EQ(unlocks.CountUnlockedShops(), 1);
    GCareerKeyList list;
    unlocks.GetRecentlyUnlockedCareerEvents(list);
    EXPECT_EQ(Sorted(list), (std::vector<uint32_t>{100}));
    // Available: unlocked (100, 102) and not completed (102 has flags 3).
    unlocks.GetAvailableCareerEvents(list);
    // The list still held 100 from the call before. A getter that appended would give 100 twice,
    // so it has to empty the list first.
    EXPECT_EQ(Sorted(list), (std::vector<uint32_t>{100}));
    EXPECT_EQ(unlocks.CountAvailableCareerEvents(), 1);
    // The cached count replaces the query outright until it is cleared, even though the table
    // still holds one available event.
    unlocks.SetCachedAvailableCount(9);
    EXPECT_EQ(unlocks.CountAvailableCareerEvents(), 9);
    unlocks.ClearCachedAvailableCount();
    EXPECT_EQ(unlocks.CountAvailableCareerEvents(), 1);

    // Row 101 is raised to 2 so that MarkUnlocksSeen() has something to lower in the user table as
    // well. It turns 2 into 1, which takes the key off the recent list but keeps it unlocked.
    Sql("UPDATE UserUnlocks SET State = 2 WHERE Key = 101");
    EXPECT_TRUE(unlocks.MarkUnlocksSeen());
    unlocks.GetRecentlyUnlockedCareerEvents(list);
    EXPECT_TRUE(list.empty());
    unlocks.GetRecentlyUnlockedQuickRaces(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Int("SELECT State FROM UserUnlocks WHERE Key = 101"), 1);
    EXPECT_TRUE(unlocks.ResetAllUnlocks());
    unlocks.GetUnlockedCareerEvents(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(CareerTableTest, CareerDataLeavesTheValueWithoutARowAndStoresBoundValues)
{
    const uint32_t xp = Attrib::StringToKey("CurrentCareerXP");
    const uint32_t id = Attrib::StringToKey("CareerID");
    Sql("INSERT INTO CareerData VALUES(" + std::to_string(xp) + ", 0)");
    Sql("INSERT INTO CareerData VALUES(" + std::to_string(id) + ", 0)");
    // A missing row shows only in that the variable is left alone, so a caller needs a default in
    // it before the read.
    int32_t value = 41;
    GCareerData::GetInt(Attrib::StringToKey("NoSuchValue"), &value);
    EXPECT_EQ(value, 41);
    // The writers take a name and the readers here take its key, and both have to lead to the same
    // row. 1234.5 is exact in a float, so plain equality holds.
    EXPECT_TRUE(GCareerData::SetReal("CurrentCareerXP", 1234.5));
    EXPECT_TRUE(GCareerData::SetInt("CareerID", 0xBEEF));
    float real = 0.0f;
    GCareerData::GetReal("CurrentCareerXP", &real);
    EXPECT_EQ(real, 1234.5f);
    GCareerData::GetInt("CareerID", &value);
    EXPECT_EQ(value, 0xBEEF);
}

// A fresh career database holds no CareerData rows: a value written there gets its row (once),
// rather than the update reporting success and storing nothing.
TEST_F(CareerTableTest, CareerDataWrittenWithoutARowGetsOneRow)
{
    // The first write has to insert and the second has to update that same row: three writes to
    // two names leave a count of 2, not 3.
    EXPECT_TRUE(GCareerData::SetInt("CareerID", 7));
    EXPECT_TRUE(GCareerData::SetInt("CareerID", 9));
    EXPECT_TRUE(GCareerData::SetReal("ZoneMultiplierMax", 5.0));
    int32_t id = 0;
    GCareerData::GetInt("CareerID", &id);
    EXPECT_EQ(id, 9);
    float zone = 0.0f;
    GCareerData::GetReal("ZoneMultiplierMax", &zone);
    EXPECT_EQ(zone, 5.0f);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(GCareerDatabase::Get(), "SELECT COUNT(*) FROM CareerData", -1, &rows, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(rows, 0), 2);
    sqlite3_finalize(rows);
}

TEST_F(CareerTableTest, StatisticPrimitivesKeepMaximaAndMinima)
{
    Sql("INSERT INTO UserData VALUES(1, 10.0), (2, 10.0)");
    // The calls return true when the statement ran, even if the stored value did not change. Row 1
    // goes 10 + 5 + 0.5 = 15.5, keeps that against 15.0 and rises to 20; row 2 keeps 10 against
    // 11.0 and falls to 2.5.
    GStatsUpdateQuery stats;
    EXPECT_TRUE(stats.AddStatInt(1, 5));
    EXPECT_TRUE(stats.AddStatReal(1, 0.5));
    EXPECT_DOUBLE_EQ(GStatsValueQuery().GetStatReal(1), 15.5);
    EXPECT_TRUE(stats.MaxStatReal(1, 15.0)); // not above: unchanged
    EXPECT_DOUBLE_EQ(GStatsValueQuery().GetStatReal(1), 15.5);
    EXPECT_TRUE(stats.MaxStatInt(1, 20));
    EXPECT_DOUBLE_EQ(GStatsValueQuery().GetStatReal(1), 20.0);
    EXPECT_TRUE(stats.MinStatReal(2, 11.0)); // not below: unchanged
    EXPECT_DOUBLE_EQ(Real("SELECT UDValue FROM UserData WHERE UDKey = 2"), 10.0);
    EXPECT_TRUE(stats.MinStatReal(2, 2.5));
    EXPECT_DOUBLE_EQ(Real("SELECT UDValue FROM UserData WHERE UDKey = 2"), 2.5);
    EXPECT_EQ(GStatsValueQuery().GetStatReal(99), 0.0);
    EXPECT_TRUE(GCareerUpdateUserDataInt(2, -1));
    EXPECT_DOUBLE_EQ(Real("SELECT UDValue FROM UserData WHERE UDKey = 2"), -1.0);
}

TEST_F(CareerTableTest, AFailedWriteReturnsFalseAndReadsStayNeutral)
{
    // A read-only view of the table makes every update fail.
    Sql("INSERT INTO CareerEventTracking VALUES(1, 0, 9)");
    Sql("CREATE TRIGGER career_no_update BEFORE UPDATE ON CareerEventTracking BEGIN SELECT RAISE(ABORT, 'no'); END");
    // RAISE(ABORT) fails the UPDATE and undoes what it did, so Flags keeps its 9 and both writers
    // have to return false.
    EXPECT_FALSE(events.Record(1, 2, 3));
    EXPECT_FALSE(events.ResetAll());
    EXPECT_EQ(Int("SELECT Flags FROM CareerEventTracking WHERE Key = 1"), 9);
    // Without a database nothing prepares: writes fail, counts are 0, lists empty, values kept.
    GCareerDatabase::Set(nullptr);
    EXPECT_FALSE(events.Record(1, 2, 3));
    EXPECT_FALSE(unlocks.UnlockLevel(1));
    EXPECT_FALSE(GCareerData::SetInt("CareerID", 1));
    EXPECT_EQ(events.CountAll(), 0);
    EXPECT_FALSE(events.IsCompleted(1));
    // The list starts filled to show that a failed read empties it and does not leave old keys
    // behind.
    GCareerKeyList list{5};
    events.GetCompletedKeys(list);
    EXPECT_TRUE(list.empty());
    int32_t kept = 7;
    GCareerData::GetInt("CareerID", &kept);
    EXPECT_EQ(kept, 7);
    GCareerQuery q(41, {GCareerValue::Key(1)});
    EXPECT_EQ(q.Step(), GCareerQuery::kError);
}


TEST_F(CareerTableTest, ShowroomsAreFoundByTheirShopNameKey)
{
    std::vector<nrtools::GameplayRecord> records(3);
    records[0].name = "rk3_career/showrooms";
    records[0].children = {"rk3_career/showrooms/docks", "rk3_career/showrooms/hill"};
    records[1].name = "rk3_career/showrooms/docks";
    records[1].texts.push_back({"ShopName", "Docks"});
    // TrackPosition is stored as raw bytes, two floats of 4 bytes each making the 8 below. The
    // hill record gets no position, which is the case where the read has to return false.
    const float docks[2] = {120.5f, -4.0f};
    records[1].arrays.push_back({"TrackPosition", "float", std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(docks),
                                                                                reinterpret_cast<const uint8_t*>(docks) + 8)});
    records[2].name = "rk3_career/showrooms/hill";
    records[2].texts.push_back({"ShopName", "Hill Motors"});
    careertest::CareerRecordsVault vault;
    ASSERT_TRUE(vault.Load(records)) << Attrib::GetLastVaultError();

    // The lookup takes the key of the shop name and gives back the record path. A name that no
    // showroom carries gives an empty optional.
    EXPECT_EQ(unlocks.FindShowroom(Attrib::StringToKey("Hill Motors")).value_or("none"), "rk3_career/showrooms/hill");
    EXPECT_EQ(unlocks.FindShowroom(Attrib::StringToKey("Docks")).value_or("none"), "rk3_career/showrooms/docks");
    EXPECT_FALSE(unlocks.FindShowroom(Attrib::StringToKey("Nowhere")).has_value());
    // Starting at 1 on each axis makes the writes visible: x and y come from the record, and z has
    // to be set to 0 because the array holds two values.
    bVector3 at{1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(unlocks.GetShowroomPosition("rk3_career/showrooms/docks", &at));
    EXPECT_EQ(at.x, 120.5f);
    EXPECT_EQ(at.y, -4.0f);
    EXPECT_EQ(at.z, 0.0f);
    EXPECT_FALSE(unlocks.GetShowroomPosition("rk3_career/showrooms/hill", &at));
    // The HUD key is made from the shop name, not the record path, and uses bStringHash where the
    // showroom lookup uses Attrib::StringToKey.
    EXPECT_EQ(unlocks.GetShowroomHudKey("rk3_career/showrooms/hill"), bStringHash("HUD_HILL MOTORS"));
}

} // namespace
