// The player's statistics: the online definition table, the pending online updates and their
// flush, the infraction tracker, the statistics listener and the race statistics, on a real
// UserData table.
#include "game/core/string/bStringHash.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/public/IOnline.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/EventTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the statistics code against an in-memory UserData table, with this class answering for the
// game and the network. Inputs are plain fields that a test sets before a call; outputs are
// appended to vectors or counted, so a test can check what was posted, how often and in what
// order. The fixture creates the schema, seeds the rows and installs the object, then the tests
// drive the tracker, the listener and the race and online functions. Table effects are read back
// with Stat, online effects through sends. GOnlineStats and InfractionTracker outlive a single
// test, so the fixture resets them on both sides of it.
class PlayerStatRecordingServices : public GPlayerStatServices {
public:
    bool loggedIn = true;
    uint64_t userId = 0x1122334455667788ull;
    bool sendError = false;
    // One inner vector per flush, so a test can tell one batch of 40 updates from 40 batches of
    // one. AllSent flattens it when the batching does not matter.
    std::vector<std::vector<GOwnerStatUpdateSet>> sends;
    std::vector<int> achievements;
    int syncs = 0;
    float time = 0.0f;
    bVector3 position{1.0f, 2.0f, 3.0f};
    bool inPursuit = true;
    GPursuitFigures pursuit;
    std::vector<std::pair<float, float>> bountyEvents; // amount, cost
    std::vector<int32_t*> bountyCounters;
    std::vector<std::pair<float, uint32_t>> infractionEvents;
    std::vector<std::pair<std::string, float>> statTable;
    int gameMode = 0;
    int32_t onlineGame = 0;
    int32_t room = 0;
    bool eventActive = false;
    bool raceStatus = true;
    bool missionStatus = false;
    int raceType = 1;
    int place = 1;
    int restarts = 0;
    std::vector<std::pair<float, float>> careerProgress;

    bool IsOnlineLoggedIn() override { return loggedIn; }
    uint64_t SignedInUserId() override { return userId; }
    // Completes before it returns: done runs inside the call, so tests can check the callback and
    // the empty pending list right after a flush without waiting. Set sendError beforehand to pick
    // the outcome.
    void SendStatSets(const std::vector<GOwnerStatUpdateSet>& sets, int timeoutMs,
                      std::function<void(bool error)> done) override
    {
        EXPECT_EQ(timeoutMs, 10000);
        sends.push_back(sets);
        done(sendError);
    }
    void MarkAchievementEarned(int index) override { achievements.push_back(index); }
    void RequestAchievementSync() override { ++syncs; }
    float SimTime() override { return time; }
    bVector3 PlayerPosition() override { return position; }
    // Fills the figures even when it returns false, so code that ignores the result and reads the
    // figures anyway shows up as a wrong statistic or a non-null bounty counter.
    bool GetPursuit(GPursuitFigures* out) override
    {
        *out = pursuit;
        return inPursuit;
    }
    // Kind 16 is the one with a cost, 250 with a bounty of 100; other kinds cost nothing and bring
    // 10. An expected event amount is the reported bounty plus this bounty, for example 50 + 10 =
    // 60 for kind 8.
    void GetInfractionValues(uint32_t kind, float* cost, float* bounty) override
    {
        *cost = kind == 16 ? 250.0f : 0.0f;
        *bounty = kind == 16 ? 100.0f : 10.0f;
    }
    // Records first and forwards to the base class on request. With postBounty left false the
    // counter pointer is stored but the real event is not posted, so most tests need no running
    // event system.
    void PostBountyPointsGained(float amount, float cost, int32_t* counter) override
    {
        bountyEvents.emplace_back(amount, cost);
        bountyCounters.push_back(counter);
        if (postBounty)
            GPlayerStatServices::PostBountyPointsGained(amount, cost, counter);
    }
    bool postBounty = false; // the real bounty event as well
    void PostReportInfraction(float amount, uint32_t kind) override { infractionEvents.emplace_back(amount, kind); }
    void UpdateStatTable(const char* name, float value) override { statTable.emplace_back(name, value); }
    int HubGameMode() override { return gameMode; }
    // Answers the two ids that the tests vary, 3025 from onlineGame and 3008 from room; other ids
    // read as 0.
    int32_t DataValue(int32_t id) override { return id == 3025 ? onlineGame : id == 3008 ? room : 0; }
    bool IsEventActive() override { return eventActive; }
    bool HasRaceStatus() override { return raceStatus; }
    bool HasMissionStatus() override { return missionStatus; }
    int RaceType() override { return raceType; }
    int PlayerPlace() override { return place; }
    bool PlayerTeamWon() override { return false; }
    bool HasCareer() override { return true; }
    int CountDominatedEvents() override { return 3; }
    int CountRaces() override { return 12; }
    // The fractions here and in Completion are chosen so that truncation and rounding differ: 4.7
    // must be stored as 4 and 0.456 as 45 percent.
    float LevelProgress() override { return 4.7f; }
    float Completion() override { return 0.456f; }
    float CompletedEventShare() override { return 0.25f; }
    bool AnyUncompletedHighwayBattle() override { return true; }
    int CountUnlockedShops() override { return 2; }
    int CountCompletedBossEvents() override { return 1; }
    void SendEventRestart() override { ++restarts; }
    void SendCareerProgress(float completion, float share) override { careerProgress.emplace_back(completion, share); }

    // Every update sent, in order.
    std::vector<GOwnerStatUpdateSet> AllSent() const
    {
        std::vector<GOwnerStatUpdateSet> out;
        for (const auto& s : sends)
            out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

// The rows seeded for every test. A statistic that a test reads back with Stat belongs in this
// list, spelled exactly as in the code under test, because the table is keyed by the hash of the
// name.
const char* const kPlayerStatRows[] = {
    "NUM_PURSUITS_TOTAL", "NUM_PURSUITS_BUSTED", "NUM_PURSUITS_ESCAPED", "NUM_INFRACTIONS_SINGLE",
    "NUM_INFRACTIONS_TOTAL", "BOUNTY_TOTAL", "LONGEST_PURSUIT", "SHORTEST_PURSUIT", "NUM_ROADBLOCKS_DODGED_SINGLE",
    "NUM_ROADBLOCKS_DODGED_TOTAL", "NUM_SPIKE_STRIPS_DODGED_SINGLE", "NUM_SPIKE_STRIPS_DODGED_TOTAL",
    "NUM_COPS_DEPLOYED_SINGLE", "NUM_COPS_DEPLOYED_TOTAL", "NUM_COPS_DISABLED_SINGLE", "NUM_COPS_DISABLED_TOTAL",
    "COST_TO_STATE_SINGLE", "COST_TO_STATE_TOTAL", "HIGHEST_TOP_SPEED", "TOTAL_TRAVEL_DISTANCE", "PRF_LONGEST_JUMP",
    "PRF_BEST_JUMP_AIRTIME", "PRF_MOST_STYLE_POINT_SINGLE_TRICK", "PRF_TOTAL_STYLE_POINT", "NUM_SHOPS_UNLOCKED_MAX",
    "NUM_BOSS_EVENT_WON_MAX", "NUM_RANKED_CAREER_RACE_WON", "NUM_CAREER_WINS", "NUM_RANKED_ONLINE_RACE_WON",
    "NUM_QUICK_RACES_WON", "NUM_RACE_WON", "NUM_RACE_DOMINATED", "NUM_RACES_LOST", "NUM_CAREER_RACES",
    "PERCENTAGE_RACES_DOMINATED", "HIGHEST_CAREER_LEVEL", "CAREER_PERCENTAGE_COMPLETE"};

class PlayerStatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_TRUE(GCareerDatabase::CreateSchema(db));
        previous = GCareerDatabase::Get();
        GCareerDatabase::Set(db);
        // SHORTEST_PURSUIT is a minimum, so it starts at 1000: a pursuit of 42 can replace that,
        // while a start of 0 would never be beaten. The other rows start at 0.
        for (const char* name : kPlayerStatRows)
            Sql("INSERT INTO UserData VALUES (" + std::to_string(bStringHash(name)) + ", " +
                (std::strcmp(name, "SHORTEST_PURSUIT") == 0 ? "1000" : "0") + ")");
        GPlayerStatServices::Install(&services);
        GOnlineStats::Get().Reset();
        InfractionTracker::Get().Reset();
    }
    // Undoes the global state while the objects are still alive: the services are uninstalled
    // before the fixture member is destroyed, and the previous database is put back before this
    // handle is closed, so no global keeps a dangling pointer.
    void TearDown() override
    {
        GOnlineStats::Get().Reset();
        InfractionTracker::Get().Reset();
        GPlayerStatServices::Install(nullptr);
        GCareerDatabase::Set(previous);
        sqlite3_close(db);
    }
    // A failed ASSERT here returns from this helper alone, and the calling function carries on.
    // The statement is added to the message because the error code does not say which row failed.
    void Sql(const std::string& text) { ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text; }
    double Stat(const char* name) { return GStatsValueQuery().GetStatReal(bStringHash(name)); }

    sqlite3* db = nullptr;
    sqlite3* previous = nullptr;
    PlayerStatRecordingServices services;
};

// ---- the definition table ----

TEST_F(PlayerStatTest, DefinitionTableHoldsTheIdsKeysDefaultsAndFlags)
{
    // One sampled row of the table. The key is not listed, as it must equal the hash of the name.
    struct Case {
        int id;
        const char* name;
        float defaultValue;
        int order;
        int category;
    };
    const Case cases[] = {
        {0, "NUMBER_OF_ONLINE_RANKED_WINS", 0.0f, 1, 0}, {5, "SKILL_LEVEL", 1500.0f, 1, 0},
        {7, "VIRUS", 0.0f, 0, 0},                        {9, "GLOB_CASH_REWARD_SEED", 500.0f, 1, 0},
        {17, "CURRENT_RANKED_WIN_STREAK", 0.0f, 1, 0},   {18, "LOGIN_BANNED", 0.0f, 1, 1},
        {22, "LEADERBOARD_EVENT_SCORE", 0.0f, 0, 1},     {34, "ZUDO_CHALLENGE_TRIGGER_HIT", 0.0f, 1, 1},
        {35, "TESTSTAT", 0.0f, 1, 0},                    {41, "SHORTEST_PURSUIT", 0.0f, 0, 0},
        {66, "CAREER_PERCENTAGE_COMPLETE", 0.0f, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetStatDefinitionName(c.id), c.name);
        EXPECT_EQ(GetStatDefinitionKey(c.id), bStringHash(c.name)) << c.name;
        EXPECT_EQ(GetAnyStatKey(c.id), bStringHash(c.name)) << c.name;
        EXPECT_EQ(GetStatDefinitionFloat(c.id), c.defaultValue) << c.name;
        EXPECT_EQ(GetStatOrderFlag(c.id), c.order) << c.name;
        EXPECT_EQ(GetStatCategoryFlag(c.id), c.category) << c.name;
        EXPECT_EQ(GetStatDefinition(c.id)->id, c.id);
        // Every sampled row has kind 2, whatever its default and flags.
        EXPECT_EQ(GetStatDefinition(c.id)->kind, 2);
    }
    // The published key of LEADERBOARD_EVENT_SCORE.
    EXPECT_EQ(GetStatDefinitionKey(22), 0x6ACDA290u);
    // The extra rows: ids 68-72 for indexes 67-71, 73 for 72, 0 for 73.
    const int extraIds[] = {68, 69, 70, 71, 72, 73, 0};
    // Indexes 71 and 73, with ids 72 and 0, are the extra rows whose order flag is 0. The id is
    // not the index here, so both arrays are read with i - 67.
    const int extraOrder[] = {1, 1, 1, 1, 0, 1, 0};
    for (int i = 67; i <= 73; ++i) {
        ASSERT_NE(GetExtraStatDefinition(i), nullptr);
        EXPECT_EQ(GetExtraStatDefinition(i)->id, extraIds[i - 67]);
        EXPECT_EQ(GetAnyStatOrderFlag(i), extraOrder[i - 67]);
        EXPECT_EQ(GetAnyStatKey(i), bStringHash(GetStatDefinitionName(i)));
        EXPECT_EQ(GetStatDefinitionKey(i), 0u); // not a row of the first table
    }
    EXPECT_STREQ(GetStatDefinitionName(67), "DISCONNECT_PERCENTAGE");
    EXPECT_STREQ(GetStatDefinitionName(73), "BEST_RANKED_WIN_STREAK");
    // One below the first index, one past the last (73) and one far outside. The lookups answer 0
    // or an empty string, not a null pointer, so callers may compare the name directly.
    for (int id : {-1, 74, 1000}) {
        EXPECT_EQ(GetAnyStatKey(id), 0u);
        EXPECT_EQ(GetAnyStatOrderFlag(id), 0);
        EXPECT_STREQ(GetStatDefinitionName(id), "");
    }
}

TEST_F(PlayerStatTest, StatisticNamesAreTheKeyInHexAndTheSuffixWithinThirtyOneCharacters)
{
    char name[GOnlineStatUpdate::kNameCapacity];
    // An empty suffix still leaves the underscore behind the eight hex digits.
    FormatOnlineStatName(bStringHash("WEB_CASH"), "", name);
    EXPECT_STREQ(name, "3626B5BB_");
    FormatOnlineStatName(0x6ACDA290u, "2F", name);
    EXPECT_STREQ(name, "6ACDA290_2F");
    // Eight digits, the underscore and 36 suffix characters would make 45. The name is cut to 31,
    // which keeps the whole key and the first 22 characters of the suffix.
    FormatOnlineStatName(0x6ACDA290u, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", name);
    EXPECT_EQ(std::strlen(name), 31u);
}

// ---- the pending online updates ----

TEST_F(PlayerStatTest, AFortiethQueuedUpdateFlushesAtOnceAndTheFortyFirstStartsANewList)
{
    // Stops one short of the limit to show that nothing is sent early. The next report makes forty
    // and is itself part of the batch that goes out.
    for (int i = 0; i < 39; ++i)
        ReportOnlineStat(kStatRankedRaces, kOnlineStatAdd, 1.0f);
    EXPECT_TRUE(services.sends.empty());
    EXPECT_EQ(GOnlineStats::Get().Pending().size(), 39u);
    ReportOnlineStat(kStatRankedRaces, kOnlineStatAdd, 1.0f);
    ASSERT_EQ(services.sends.size(), 1u);
    EXPECT_EQ(services.sends[0].size(), 40u);
    EXPECT_TRUE(GOnlineStats::Get().Pending().empty());
    // The full list was emptied by the flush, so this update waits alone and the number of sends
    // stays at 1.
    ReportOnlineStat(kStatRankedWins, kOnlineStatSet, 2.0f);
    EXPECT_EQ(GOnlineStats::Get().Pending().size(), 1u);
    EXPECT_EQ(services.sends.size(), 1u);
}

TEST_F(PlayerStatTest, AQueuedUpdateCarriesTheDefinitionsNameCategoryAndTheSignedInOwner)
{
    // The ids differ in the category they map to: 14 is queued under category 1, while 18, whose
    // category flag is 1 in the table, is queued under 23. The unknown id 99 adds nothing, hence
    // two pending updates.
    ReportOnlineStat(14, kOnlineStatAdd, 1.0f);
    ReportOnlineStat(18, kOnlineStatSet, 5.0f);
    ReportOnlineStat(99, kOnlineStatSet, 5.0f); // no such statistic
    ASSERT_EQ(GOnlineStats::Get().Pending().size(), 2u);
    // A reference into the pending list, so it is read before FlushOnlineStats empties that list;
    // the later checks use the copies in sent.
    const GOnlineStatUpdate& first = GOnlineStats::Get().Pending()[0];
    EXPECT_EQ(first.category, 1);
    EXPECT_EQ(first.operation, 3);
    // The owner is still 0 while the update is queued. The signed-in user appears in the owner
    // part of the set built for sending, which is checked after the flush.
    EXPECT_EQ(first.ownerId, 0u);
    EXPECT_EQ(first.ownerType, 1);
    EXPECT_STREQ(first.text, "");
    EXPECT_EQ(GOnlineStats::Get().Pending()[1].category, 23);
    FlushOnlineStats(nullptr);
    const auto sent = services.AllSent();
    ASSERT_EQ(sent.size(), 2u);
    char expected[GOnlineStatUpdate::kNameCapacity];
    FormatOnlineStatName(bStringHash("NUMBER_OF_RANKED_WINS"), "", expected);
    EXPECT_STREQ(sent[0].update.name, expected);
    EXPECT_EQ(sent[0].owner.id, services.userId);
    EXPECT_EQ(sent[0].owner.type, 1);
    EXPECT_EQ(sent[1].update.operation, 0);
    EXPECT_EQ(sent[1].update.value, 5.0f);
}

// The callback is a plain function without captures, so its result is kept in globals. The -1
// means not called and cannot be confused with the outcomes 1 (sent) and 0 (error).
int gPlayerStatCallbackValue = -1;
int gPlayerStatCallbackCalls = 0;
void PlayerStatCallback(int ok)
{
    gPlayerStatCallbackValue = ok;
    ++gPlayerStatCallbackCalls;
}

TEST_F(PlayerStatTest, FlushReportsTheOutcomeAndWithoutALoginDropsTheUpdatesSilently)
{
    struct Case {
        bool loggedIn;
        bool error;
        int calls;
        int value;
    };
    // A clean send calls back with 1 and a failed one with 0. Without a login there is no send and
    // no callback, so the value stays at -1.
    const Case cases[] = {{true, false, 1, 1}, {true, true, 1, 0}, {false, false, 0, -1}};
    for (const Case& c : cases) {
        // The globals and the recorded sends outlive a loop pass, so they are cleared to keep one
        // case from satisfying the next.
        gPlayerStatCallbackValue = -1;
        gPlayerStatCallbackCalls = 0;
        services.sends.clear();
        services.loggedIn = c.loggedIn;
        services.sendError = c.error;
        ReportOnlineStat(kStatRaceStart, kOnlineStatAdd, 1.0f);
        FlushOnlineStats(&PlayerStatCallback);
        EXPECT_EQ(gPlayerStatCallbackCalls, c.calls);
        EXPECT_EQ(gPlayerStatCallbackValue, c.value);
        EXPECT_EQ(services.sends.size(), c.loggedIn ? 1u : 0u);
        // Holds in all three cases: a failed send does not put its updates back for another try.
        EXPECT_TRUE(GOnlineStats::Get().Pending().empty());
    }
}

// ---- the infraction tracker ----

TEST_F(PlayerStatTest, ARepeatedInfractionKindInOnePursuitChangesNoStatistic)
{
    InfractionTracker& tracker = InfractionTracker::Get();
    // The first report of kind 8 in a pursuit sets its bit, and the count of set bits, 1, goes to
    // both the table row and the on-screen statistic.
    tracker.Report(8, 50.0f);
    EXPECT_EQ(tracker.GetBits(), 8u);
    EXPECT_EQ(Stat("NUM_INFRACTIONS_SINGLE"), 1.0);
    ASSERT_EQ(services.statTable.size(), 1u);
    EXPECT_EQ(services.statTable[0].first, "total_infractions");
    EXPECT_EQ(services.statTable[0].second, 1.0f);

    tracker.Report(8, 50.0f);
    // Its events are posted again, the bits and statistics stay.
    ASSERT_EQ(services.bountyEvents.size(), 2u);
    EXPECT_EQ(services.bountyEvents[1].first, 60.0f); // bounty + the kind's infraction bounty
    EXPECT_EQ(services.infractionEvents.size(), 2u);
    EXPECT_EQ(tracker.GetBits(), 8u);
    EXPECT_EQ(Stat("NUM_INFRACTIONS_SINGLE"), 1.0);
    EXPECT_EQ(services.statTable.size(), 1u);

    // A new kind adds its bit, 8 + 16, so the count becomes 2. The cost of 250 travels in the
    // second value of the bounty event.
    tracker.Report(16, 0.0f);
    EXPECT_EQ(tracker.Count(), 2);
    EXPECT_EQ(Stat("NUM_INFRACTIONS_SINGLE"), 2.0);
    EXPECT_EQ(services.bountyEvents.back().second, 250.0f);
}

// An infraction in a pursuit raises the pursuit's bounty by the kind's cost when its bounty event
// fires, each time it is reported; without a pursuit no bounty is raised.
TEST_F(PlayerStatTest, AnInfractionInAPursuitRaisesThePursuitsBountyByItsCost)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    // The posted event keeps the address of this local, so it has to be drained before the test
    // leaves the scope.
    int32_t bounty = 1000;
    services.pursuit.bountyCounter = &bounty;
    // Lets the real event through; otherwise the call would just be recorded and the counter would
    // never move.
    services.postBounty = true;
    InfractionTracker& tracker = InfractionTracker::Get();
    tracker.Report(16, 0.0f);
    EXPECT_EQ(bounty, 1000) << "raised when the event fires";
    events.Drain();
    // The counter grows by the cost of kind 16, 1000 + 250, and not by its bounty of 100.
    EXPECT_EQ(bounty, 1250);
    // The bit for this kind is already set, yet the event is posted again and adds a further 250.
    // Repeats are filtered for the statistics, not for the bounty.
    tracker.Report(16, 0.0f);
    events.Drain();
    EXPECT_EQ(bounty, 1500);
    ASSERT_EQ(services.bountyCounters.size(), 2u);
    EXPECT_EQ(services.bountyCounters[1], &bounty);

    // The figures still hold the address of bounty, so this shows that the tracker goes by the
    // returned flag and passes a null counter outside a pursuit.
    services.inPursuit = false;
    tracker.Report(16, 0.0f);
    events.Drain();
    EXPECT_EQ(bounty, 1500);
    EXPECT_EQ(services.bountyCounters.back(), nullptr);
}

TEST_F(PlayerStatTest, WithoutAPursuitInfractionsPostButSetNoBitsAndHitAndRunIsRemembered)
{
    services.inPursuit = false;
    services.time = 12.5f;
    services.position = bVector3{4.0f, 5.0f, 6.0f};
    InfractionTracker& tracker = InfractionTracker::Get();
    EXPECT_FALSE(tracker.HasHitAndRun());
    // Kind 16 is the one remembered as a hit and run, with the time and position at the moment of
    // the report, even though no bit is set.
    tracker.Report(16, 0.0f);
    EXPECT_EQ(tracker.GetBits(), 0u);
    EXPECT_EQ(services.infractionEvents.size(), 1u);
    EXPECT_TRUE(tracker.HasHitAndRun());
    EXPECT_EQ(tracker.GetHitAndRunTime(), 12.5f);
    EXPECT_EQ(tracker.GetHitAndRunPosition().z, 6.0f);
    services.time = 20.0f;
    // A later report of another kind moves the last time to 20 but leaves the hit and run at 12.5;
    // the two times are kept apart.
    tracker.Report(1, 0.0f);
    EXPECT_EQ(tracker.GetLastTime(), 20.0f);
    EXPECT_EQ(tracker.GetHitAndRunTime(), 12.5f);
    // Unknown kinds and several bits at once never set bits.
    services.inPursuit = true;
    // Here 3 is 1 + 2, two kinds in one value, and 256 is a single bit that is not a known kind.
    // The tracker is back in a pursuit, so the missing pursuit cannot be what keeps the bits at 0.
    tracker.Report(3, 0.0f);
    tracker.Report(256, 0.0f);
    EXPECT_EQ(tracker.GetBits(), 0u);
}

TEST_F(PlayerStatTest, SpeedLatchesReportOnEachRiseOnly)
{
    InfractionTracker& tracker = InfractionTracker::Get();
    // At 50 the speeding latch closes and kind 1 is reported; at 60 it is still closed, so nothing
    // follows. Dropping to 30 opens it, and the next 50 reports again, although the bit for kind 1
    // was already set.
    tracker.CheckSpeed(50.0f);
    tracker.CheckSpeed(60.0f);
    ASSERT_EQ(services.infractionEvents.size(), 1u);
    EXPECT_EQ(services.infractionEvents[0].second, 1u);
    tracker.CheckSpeed(30.0f);
    tracker.CheckSpeed(50.0f);
    EXPECT_EQ(services.infractionEvents.size(), 2u);
    // Straight to 95 m/s: reckless driving and racing (speeding is still latched).
    tracker.CheckSpeed(95.0f);
    ASSERT_EQ(services.infractionEvents.size(), 4u);
    EXPECT_EQ(services.infractionEvents[2].second, 4u);
    EXPECT_EQ(services.infractionEvents[3].second, 2u);
    // Clear opens the speed latches as well as dropping the bits, so the same 95 now reports all
    // three speed kinds and the total goes from 4 to 7.
    tracker.Clear();
    EXPECT_EQ(tracker.GetBits(), 0u);
    tracker.CheckSpeed(95.0f);
    EXPECT_EQ(services.infractionEvents.size(), 7u);
}

// ---- the statistics listener ----

TEST_F(PlayerStatTest, TwoAutosavesAddTheJumpTwiceAndTheTravelOnce)
{
    // Constructing the listener makes it the one GStatsListener::Get returns. It is created while
    // the time is still 0, which gives the first travel step its full second.
    GStatsListener listener;
    services.time = 1.0f;
    // Distance is speed times elapsed time: 10 for 1 second, then 20 for 2 seconds, 50 together.
    // The top speed stays 10, because -20 is no forward speed and the 99 comes with no time
    // passed.
    listener.AddTravel(10.0f);
    services.time = 3.0f;
    listener.AddTravel(-20.0f); // reversing counts its distance
    services.time = 3.0f;
    listener.AddTravel(99.0f); // no time passed: nothing
    EXPECT_EQ(listener.GetTravelDistance(), 50.0f);
    EXPECT_EQ(listener.GetTopSpeed(), 10.0f);
    // The best distance and the best airtime are kept separately and may come from different
    // jumps, here 30 from the first and 2.5 from the second.
    listener.OnVehicleJump(30.0f, 1.5f);
    listener.OnVehicleJump(20.0f, 2.5f);
    // Type 33 is left out of the best single trick, so the 120 of type 5 wins over its 900.
    listener.OnStylePointUp(33, 900.0f);
    listener.OnStylePointUp(5, 120.0f);
    listener.AddStylePoints(75.0f);
    // A save adds the jump bests and the style points and keeps them, so two saves give 60, 5 and
    // 150. Travel is cleared once written and stays at 50. Top speed, best trick, shops and boss
    // events are maxima, so a second save does not change them.
    listener.OnAutoSave();
    listener.OnAutoSave();
    EXPECT_EQ(Stat("TOTAL_TRAVEL_DISTANCE"), 50.0);
    EXPECT_EQ(Stat("HIGHEST_TOP_SPEED"), 10.0);
    EXPECT_EQ(Stat("PRF_LONGEST_JUMP"), 60.0);
    EXPECT_EQ(Stat("PRF_BEST_JUMP_AIRTIME"), 5.0);
    EXPECT_EQ(Stat("PRF_MOST_STYLE_POINT_SINGLE_TRICK"), 120.0);
    EXPECT_EQ(Stat("PRF_TOTAL_STYLE_POINT"), 150.0);
    EXPECT_EQ(Stat("NUM_SHOPS_UNLOCKED_MAX"), 2.0);
    EXPECT_EQ(Stat("NUM_BOSS_EVENT_WON_MAX"), 1.0);
    ASSERT_EQ(services.careerProgress.size(), 2u);
    EXPECT_FLOAT_EQ(services.careerProgress[0].first, 0.456f);
    EXPECT_EQ(listener.GetTravelDistance(), 0.0f);
    EXPECT_EQ(GStatsListener::Get(), &listener);
}

TEST_F(PlayerStatTest, PursuitEndsWriteTheCountersAndThePursuitStatistics)
{
    GStatsListener listener;
    // Positional values, so the order of the members matters. The checks below pin the bounty 500,
    // the length 42, the 6 cops deployed and the cost 7000.
    services.pursuit = GPursuitFigures{500, 42.0f, 2, 1, 6, 3, 7000};
    // Two different kinds in a pursuit leave two bits set, and their count is what the pursuit's
    // end adds to NUM_INFRACTIONS_TOTAL.
    InfractionTracker::Get().Report(1, 0.0f);
    InfractionTracker::Get().Report(2, 0.0f);
    listener.OnPursuitStarted();
    listener.OnPerpEscaped();
    EXPECT_EQ(Stat("NUM_PURSUITS_TOTAL"), 1.0);
    EXPECT_EQ(Stat("NUM_PURSUITS_ESCAPED"), 1.0);
    EXPECT_EQ(Stat("NUM_INFRACTIONS_TOTAL"), 2.0);
    EXPECT_EQ(Stat("BOUNTY_TOTAL"), 500.0);
    EXPECT_EQ(Stat("LONGEST_PURSUIT"), 42.0);
    EXPECT_EQ(Stat("SHORTEST_PURSUIT"), 42.0);
    EXPECT_EQ(Stat("NUM_COPS_DEPLOYED_SINGLE"), 6.0);
    EXPECT_EQ(Stat("COST_TO_STATE_TOTAL"), 7000.0);
    EXPECT_EQ(services.syncs, 1);
    // Busted without a pursuit: only the counter; disabled: nothing at all.
    services.inPursuit = false;
    // The old figures are still filled in, so an unchanged BOUNTY_TOTAL proves that they are
    // skipped when there is no pursuit.
    listener.OnPerpBusted();
    EXPECT_EQ(Stat("NUM_PURSUITS_BUSTED"), 1.0);
    EXPECT_EQ(Stat("BOUNTY_TOTAL"), 500.0);
    // The pursuit is switched back on so that the enabled flag alone accounts for the unchanged
    // counters.
    listener.enabled = false;
    services.inPursuit = true;
    listener.OnPerpBusted();
    listener.OnPursuitOver();
    listener.OnPursuitStarted();
    EXPECT_EQ(Stat("NUM_PURSUITS_BUSTED"), 1.0);
    EXPECT_EQ(Stat("NUM_PURSUITS_TOTAL"), 1.0);
    EXPECT_EQ(Stat("BOUNTY_TOTAL"), 500.0);
    // The listener is still disabled here: a race restart is passed on regardless of the flag.
    listener.OnRestartRace();
    EXPECT_EQ(services.restarts, 1);
}

// ---- race statistics ----

TEST_F(PlayerStatTest, ALostOnlineRaceSetsTheRankedWinStreakToZero)
{
    // These three settings together make the race count as a running online event; place 3 then
    // makes it a loss, although true is passed in.
    services.gameMode = 2;
    services.onlineGame = 1;
    services.eventActive = true;
    services.place = 3;
    RecordRaceResult(true); // the race status's place decides
    EXPECT_EQ(Stat("NUM_RACES_LOST"), 1.0);
    EXPECT_EQ(Stat("NUM_RACE_WON"), 0.0);
    const auto sent = services.AllSent();
    bool streakReset = false;
    // Looks for the update by name, operation and value instead of by position, so a further
    // statistic in the same report does not break the test. A reset is a Set of 0, not an Add.
    for (const GOwnerStatUpdateSet& s : sent) {
        char name[GOnlineStatUpdate::kNameCapacity];
        FormatOnlineStatName(GetStatDefinitionKey(kStatRankedWinStreak), "", name);
        if (std::strcmp(s.update.name, name) == 0 && s.update.operation == kOnlineStatSet && s.update.value == 0.0f)
            streakReset = true;
    }
    EXPECT_TRUE(streakReset);
    EXPECT_EQ(GOnlineStats::Get().onlineRaces, 1);
    // Recording a result flushes by itself; the caller needs no separate call to send it.
    EXPECT_TRUE(GOnlineStats::Get().Pending().empty());
}

TEST_F(PlayerStatTest, ACareerWinCountsTheWinAndTheCareerRecords)
{
    services.gameMode = 0;
    services.place = 1;
    // Passes false on purpose: with a race status present, first place turns it into a win.
    RecordRaceResult(false);
    EXPECT_EQ(Stat("NUM_RANKED_CAREER_RACE_WON"), 1.0);
    EXPECT_EQ(Stat("NUM_CAREER_WINS"), 1.0);
    EXPECT_EQ(Stat("NUM_RACE_WON"), 1.0);
    EXPECT_EQ(Stat("NUM_RACE_DOMINATED"), 1.0);
    EXPECT_EQ(Stat("NUM_QUICK_RACES_WON"), 0.0);
    EXPECT_EQ(Stat("NUM_RANKED_ONLINE_RACE_WON"), 0.0); // no event running
    EXPECT_EQ(Stat("NUM_CAREER_RACES"), 1.0);
    // Dominated events over races, 3 / 12 = 0.25, stored as a fraction and not as a percentage.
    EXPECT_DOUBLE_EQ(Stat("PERCENTAGE_RACES_DOMINATED"), 0.25);
    // Truncated, not rounded: 4.7 becomes 4, and 0.456 times 100 becomes 45 in the next check.
    EXPECT_EQ(Stat("HIGHEST_CAREER_LEVEL"), 4.0);
    EXPECT_EQ(Stat("CAREER_PERCENTAGE_COMPLETE"), 45.0);
    EXPECT_TRUE(services.achievements.empty()); // a highway battle is still to be won
    EXPECT_EQ(services.AllSent().size(), 2u);     // ranked wins and streak
}

TEST_F(PlayerStatTest, OnlineWinsEarnTheirAchievementsAndTheTwentyFifthWinsTheCounterOne)
{
    services.gameMode = 2;
    services.onlineGame = 1;
    services.eventActive = true;
    services.room = 8;
    // Set just below the limit so that this win is the twenty-fifth. The comparison after it also
    // fixes the order in which the achievements are marked.
    GOnlineStats::Get().onlineWins = 24;
    RecordRaceResult(true);
    EXPECT_EQ(GOnlineStats::Get().onlineWins, 25);
    EXPECT_EQ(services.achievements, (std::vector<int>{2, 3, 49}));
    EXPECT_EQ(Stat("NUM_RANKED_ONLINE_RACE_WON"), 1.0);
    EXPECT_EQ(Stat("NUM_CAREER_WINS"), 0.0);
}

TEST_F(PlayerStatTest, AMissionKeepsTheGivenResultAndNothingRunningCountsAsAWin)
{
    // With a mission and no race status, the passed false stands and counts as a loss, even though
    // the place is still 1. With neither status, the same false is counted as a win.
    services.raceStatus = false;
    services.missionStatus = true;
    services.gameMode = 5;
    RecordRaceResult(false);
    EXPECT_EQ(Stat("NUM_RACES_LOST"), 1.0);
    services.missionStatus = false;
    RecordRaceResult(false);
    EXPECT_EQ(Stat("NUM_RACE_WON"), 1.0);
}

TEST_F(PlayerStatTest, RaceStartReportsRankedRacesInTheCareerAndStartsOfRunningEvents)
{
    struct Case {
        int mode;
        int32_t online;
        bool active;
        std::vector<int> ids;
    };
    // In these rows, 13 appears in mode 0 or with an online game, 4 whenever an event is active,
    // and 1 when both hold. The order within a row is the order of sending.
    const Case cases[] = {
        {0, 0, false, {13}},
        {0, 0, true, {13, 1, 4}},
        {3, 1, true, {13, 1, 4}},
        {3, 0, true, {4}},
        {3, 0, false, {}},
    };
    for (const Case& c : cases) {
        services.sends.clear();
        services.gameMode = c.mode;
        services.onlineGame = c.online;
        services.eventActive = c.active;
        ReportRaceStart();
        const auto sent = services.AllSent();
        // Has to be fatal, since the loop below indexes c.ids by the position in sent.
        ASSERT_EQ(sent.size(), c.ids.size()) << "mode " << c.mode;
        for (size_t i = 0; i < sent.size(); ++i) {
            char name[GOnlineStatUpdate::kNameCapacity];
            FormatOnlineStatName(GetStatDefinitionKey(c.ids[i]), "", name);
            EXPECT_STREQ(sent[i].update.name, name);
            EXPECT_EQ(sent[i].update.operation, kOnlineStatAdd);
        }
    }
}

} // namespace

// ---- the online layer behind the default services ----

// The online layer as the statistics reach it: the signed-in user and the achievement syncs asked.
struct PlayerStatOnline : IOnline {
    // Differs from the id in the recording services, so the owner check shows which of the two
    // supplied the user.
    uint64_t LocalUserId() override { return 0x0102030405060708ull; }
    void RequestAchievementSync() override { ++syncs; }
    int syncs = 0;
};

// Services that leave the user and the achievement sync to the defaults, which ask the online layer.
class PlayerStatDefaultOnlineServices : public PlayerStatRecordingServices {
public:
    // The qualified name skips the recording override and runs the base version; an unqualified
    // call would recurse into this function.
    uint64_t SignedInUserId() override { return GPlayerStatServices::SignedInUserId(); }
    void RequestAchievementSync() override { GPlayerStatServices::RequestAchievementSync(); }
};

TEST_F(PlayerStatTest, TheDefaultServicesSendForTheOnlineLayersUserAndAskItToSyncTheAchievements)
{
    // Declared before the seam, so the online layer is destroyed after it and outlives its use
    // there.
    PlayerStatOnline online;
    ScopedSeam<IOnline> seam(&online);
    PlayerStatDefaultOnlineServices defaults;
    // Replaces the services installed by SetUp; sends are now recorded in defaults, not in the
    // fixture's member.
    GPlayerStatServices::Install(&defaults);
    ReportOnlineStat(14, kOnlineStatAdd, 1.0f);
    FlushOnlineStats(nullptr);
    const auto sent = defaults.AllSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].owner.id, online.LocalUserId());
    RecordRaceResult(true);
    EXPECT_EQ(online.syncs, 1) << "a race result asks the online layer for one achievement sync";
    // Puts the fixture's services back before the local defaults object is destroyed, so that
    // TearDown does not run with a pointer to it.
    GPlayerStatServices::Install(&services);
}
