// The achievements: their states in the game database (only ever raised), the award pass with
// its catch-up of the totals-based achievements, the awarded count capped at 50 and reported as a
// statistic, the telemetry of each award, and requests made during a pass collapsing into one
// further pass. The client's achievement manager is replaced by a recording one.
#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQuery.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineStats.h"
#include "formats/GameDbImageWriter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Award only records the call and returns true; it never calls the manager back. A pass therefore
// stays running until the test itself calls OnAwarded, which lets a test make requests in the
// middle of a pass.
struct OatClient : IOnlineAchievementClient {
    std::vector<std::vector<std::string>> awards;
    // Parallel to `awards`: entry i holds the forLocalUser flag of the call that sent awards[i].
    std::vector<bool> online;
    bool RequestStatus(const std::vector<std::string>&) override { return true; }
    bool IsAwarded(const char*) override { return false; }
    bool Award(bool forLocalUser, const std::vector<std::string>& names) override
    {
        awards.push_back(names);
        online.push_back(forLocalUser);
        return true;
    }
    // The offline cache: `cacheSize` bytes at most.
    int cacheSize = 0;
    std::string cache;
    // Kept apart from `cache`, so a load never changes what the next save would hand over.
    std::vector<std::string> restored;
    int CacheSize() override { return cacheSize; }
    // Copies no more than `size` bytes and leaves the rest of the buffer as the caller prepared
    // it.
    void SaveCache(char* buffer, int size) override { std::memcpy(buffer, cache.data(), std::min<size_t>(cache.size(), size_t(size))); }
    // Built from pointer and length, so zero bytes inside the cache are kept and can be compared.
    void RestoreCache(char* bytes, int size) override { restored.emplace_back(bytes, size_t(size)); }
};

struct OatStats : GPlayerStatServices {
    std::vector<GOwnerStatUpdateSet> sent;
    bool IsOnlineLoggedIn() override { return true; }
    // Sets accumulate in `sent` over the whole test, and `done` is called before this returns, so
    // no test has to wait for an answer.
    void SendStatSets(const std::vector<GOwnerStatUpdateSet>& sets, int, std::function<void(bool)> done) override
    {
        sent.insert(sent.end(), sets.begin(), sets.end());
        if (done)
            done(false);
    }
};

// A global because the observer is a plain function and carries no state; SetUp clears it between
// tests.
std::vector<std::string> gOatTelemetry;
void OatTelemetry(uint32_t, uint32_t event, const char* text)
{
    // The event code is four characters packed with the first in the highest byte, so an entry
    // reads like "EARN/19~".
    gOatTelemetry.push_back(std::string(1, char(event >> 24)) + char(event >> 16) + char(event >> 8) + char(event) +
                            "/" + text);
}

class OatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        for (const std::string& statement : nrtools::GameDbSchema())
            ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Each key from 0 to kAchievementCount - 1 gets a row in state 0, so State() returns -1
        // only for a key outside that range.
        for (int i = 0; i < kAchievementCount; ++i)
            Exec("INSERT INTO Achievement VALUES (" + std::to_string(i) + ", 0)");
        SetAchievementDatabase(db);
        SetOnlineAchievementClient(&client);
        GPlayerStatServices::Install(&stats);
        GOnlineStats::Get().Reset();
        SetTelemetrySendObserver(&OatTelemetry);
        gOatTelemetry.clear();
        // Created last, when the database, the client and the statistics services are already the
        // test's own.
        manager = AchievementManager::Create();
    }
    void TearDown() override
    {
        AchievementManager::Destroy();
        SetTelemetrySendObserver(nullptr);
        GOnlineStats::Get().Reset();
        GPlayerStatServices::Install(nullptr);
        SetOnlineAchievementClient(nullptr);
        SetAchievementDatabase(nullptr);
        // Cached statements must be finalized first: sqlite3_close refuses to close a connection
        // that still has prepared statements.
        SqlQueryFinalizeIdleStatements(db);
        sqlite3_close(db);
    }
    // A failed ASSERT leaves only this helper, so the calling test carries on after it; the SQL
    // text is printed to identify the statement.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    int State(int key)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT State FROM Achievement WHERE AchKey = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, key);
        const int state = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return state;
    }
    std::vector<int> States()
    {
        std::vector<int> all;
        for (int i = 0; i < kAchievementCount; ++i)
            all.push_back(State(i));
        return all;
    }
    sqlite3* db = nullptr;
    OatClient client;
    OatStats stats;
    AchievementManager* manager = nullptr;
};

TEST_F(OatFixture, StatesOnlyRise)
{
    EXPECT_STREQ(GetAchievementDefinition(19)->name, "ACH_PHOTO");
    EXPECT_STREQ(GetAchievementDefinition(49)->category, "default");
    EXPECT_EQ(FindAchievementIndex("ACH_ONLINE_WON_25"), 49);
    const std::vector<int> before = States();
    manager->AwardByName("ACH_NOT_ONE_OF_THEM");
    manager->AwardByName("ach_photo");
    EXPECT_EQ(States(), before) << "only an exact name among the 50 is awarded";
    manager->AwardByName("ACH_PHOTO");
    EXPECT_EQ(State(19), 1);
    Exec("UPDATE Achievement SET State = 2 WHERE AchKey = 7");
    MarkAchievementEarned(7);
    EXPECT_EQ(State(7), 2) << "a state-2 achievement is never moved back to 1";
    // 50 and -1 lie just outside the valid keys 0 to 49, one on each side.
    MarkAchievementEarned(50);
    MarkAchievementEarned(-1);
    EXPECT_EQ(State(19), 1);
}

TEST_F(OatFixture, AnAwardPassCatchesUpAwardsAndReports)
{
    // Offline (not logged in), the first pass awards: the totals give 34 and 44 (50 escapes), 45 is
    // not reached (99 cops), 48 is (12 spike strips).
    Exec("INSERT INTO UserData VALUES (" + std::to_string(bStringHash("NUM_PURSUITS_ESCAPED")) + ", 50)");
    Exec("INSERT INTO UserData VALUES (" + std::to_string(bStringHash("NUM_COPS_DISABLED_TOTAL")) + ", 99)");
    Exec("INSERT INTO UserData VALUES (" + std::to_string(bStringHash("NUM_SPIKE_STRIPS_DODGED_TOTAL")) + ", 12)");
    // The rows above are keyed with the same function the test calls, so a changed hash could go
    // unnoticed there; this fixed number would catch it.
    EXPECT_EQ(bStringHash("NUM_ROADBLOCKS_DODGED_TOTAL"), 3378051675u);
    manager->AwardByName("ACH_PHOTO");
    manager->RequestSync();
    EXPECT_TRUE(manager->IsRunning());
    ASSERT_EQ(client.awards.size(), 1u);
    // The names come in key order: 19, 34, 44, 48. The one awarded by name and those found from
    // the totals go out in a single call.
    EXPECT_EQ(client.awards[0], (std::vector<std::string>{"ACH_PHOTO", "ACH_PURSUIT_50", "ACH_PURSUIT_5",
                                                          "ACH_PURSUIT_SPIKE_TOTAL"}));
    EXPECT_FALSE(client.online[0]) << "not logged in: kept by the client for later";

    // Requests during the pass collapse into one more.
    manager->RequestSync();
    manager->RequestSync();
    EXPECT_TRUE(manager->IsPending());
    // Plays the client's answer to the first pass. Only two of the four names are confirmed, so 19
    // and 44 go from state 1 to 2 while 34 and 48 stay at 1.
    manager->OnAwarded({"ACH_PHOTO", "ACH_PURSUIT_5"}, false);
    EXPECT_EQ(State(19), 2);
    EXPECT_EQ(State(44), 2);
    EXPECT_EQ(State(34), 1);
    EXPECT_EQ(GetAwardedAchievementCount(), 2);
    EXPECT_EQ(gOatTelemetry, (std::vector<std::string>{"EARN/19~", "EARN/44~"}));
    // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(stats.sent.empty());
    char achievementsKey[kOnlineStatKeyTextSize];
    StatKeyText(achievementsKey, 12);
    EXPECT_STREQ(stats.sent.back().update.name, achievementsKey) << "ACHIEVEMENTS_UNLOCKED";
    EXPECT_FLOAT_EQ(stats.sent.back().update.value, 2.0f);
    EXPECT_EQ(stats.sent.back().update.category, 23) << "period flag 1";
    ASSERT_EQ(client.awards.size(), 2u) << "the pending request ran one further pass";
    // Two requests led to one pass, and it sends only what is still in state 1: keys 34 and 48.
    EXPECT_EQ(client.awards[1], (std::vector<std::string>{"ACH_PURSUIT_50", "ACH_PURSUIT_SPIKE_TOTAL"}));
    EXPECT_FALSE(manager->IsPending());

    // A failed answer changes nothing.
    manager->OnAwarded({"ACH_PURSUIT_50"}, true);
    EXPECT_EQ(State(34), 1);
    EXPECT_FALSE(manager->IsRunning());
}

TEST_F(OatFixture, TheAwardedCountStopsAtFifty)
{
    for (int round = 0; round < 2; ++round) {
        // Touches only rows in state 0, so in the second round the 45 already awarded stay at 2.
        Exec("UPDATE Achievement SET State = 1 WHERE State = 0");
        manager->RequestSync();
        ASSERT_TRUE(manager->IsRunning());
        // The server lists 45, then 10 more than remain.
        std::vector<std::string> names;
        const int listed = round == 0 ? 45 : 10;
        // Round 0 names keys 0 to 44. Round 1 names 45 to 49 twice, for example i = 7 gives 45 + 2
        // = 47, so adding up the answers would give 55 instead of 50.
        for (int i = 0; i < listed; ++i)
            names.push_back(GetAchievementDefinition(round == 0 ? i : 45 + (i % 5))->name);
        manager->OnAwarded(names, false);
        EXPECT_EQ(GetAwardedAchievementCount(), round == 0 ? 45 : 50);
    }
    EXPECT_FLOAT_EQ(stats.sent.back().update.value, 50.0f);
    EXPECT_EQ(States(), std::vector<int>(kAchievementCount, 2));
}

TEST_F(OatFixture, TheClientsCacheTravelsInTheBlobRowAndALargerBlobIsRefused)
{
    // The blob starts as NULL, so the bytes restored later must have been written by BeforeSave.
    Exec("INSERT INTO Blobs (BlobID, Blob) VALUES (" + std::to_string(AchievementManager::kCacheBlobId) + ", NULL)");
    // The cache holds 6 bytes against a size of 8, which leaves two bytes of padding to check.
    client.cacheSize = 8;
    client.cache = "queued";
    manager->BeforeSave();
    // With the client's copy gone, the restored bytes can only come from the database.
    client.cache.clear();
    manager->AfterLoad();
    ASSERT_EQ(client.restored.size(), 1u);
    // The explicit length is needed because a string built from the literal alone would stop at
    // the first zero, after 6 characters.
    EXPECT_EQ(client.restored[0], std::string("queued\0\0", 8)) << "the whole zeroed buffer is stored";

    // A blob that outgrows the client's cache is never read.
    Exec("UPDATE Blobs SET Blob = zeroblob(9) WHERE BlobID = " + std::to_string(AchievementManager::kCacheBlobId));
    manager->AfterLoad();
    EXPECT_EQ(client.restored.size(), 1u);
    // Without a client cache nothing is written or read.
    client.cacheSize = 0;
    manager->BeforeSave();
    manager->AfterLoad();
    EXPECT_EQ(client.restored.size(), 1u);
}

} // namespace
