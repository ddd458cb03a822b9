// The statistics table and its milestone challenges: bests and their notifications, challenge
// checks, the milestone walk and order, and the saved records.
#include "tests/game/gameplay/GActivityTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/manager/GStatistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace gbtest;

namespace {

// Runs a GStatTable with four definitions and checks what it gives back: current values and bests,
// posted progress messages, and the state of its challenges. A report goes from Update into the
// message queue, and draining the queue hands it to a handler that copies it into the fixture's
// progress vector. Tests that count messages go through Posted, which drains first and remembers
// how far it has counted. Looping tests call Build at the start of each case, so no value or best
// carries over. Later tests load challenges from records, round-trip the saved bytes, reset the
// table and run the pursuit step.
struct GbStatProgress {
    std::string name;
    float value;
};

class GStatisticsTest : public GbGameplayFixture {
protected:
    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        // The arguments are name, mode, resettable and HUD index. Modes 0 and 2 give both
        // directions: more cops_destroyed is better, less pursuit_evasion_time is better. The HUD
        // indices 3 and 5 come back as the challenge numbers in the loading test.
        table.SetDefinitions({Definition("cops_destroyed", 0, 1, 3), Definition("pursuit_evasion_time", 2, 0, 5),
                              Definition("bounty_in_pursuit", 0, 1, 0), Definition("cost_to_state", 0, 0, 0)});
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                // The cast holds because the handler is registered for this one message type.
                const auto& message = reinterpret_cast<const GameCore::Lua::Messages::MNotifyMilestoneProgress&>(m);
                // The name is copied into a string, so the entry does not depend on the message's
                // pointer later. A null name becomes an empty string, since building a std::string
                // from null is undefined.
                static_cast<GStatisticsTest*>(user)->progress.push_back(
                    {message.fMilestoneName != nullptr ? message.fMilestoneName : "", message.fValueReached});
            },
            this, GameCore::Lua::Messages::MNotifyMilestoneProgress::kType, 0, true);
        handlerId = Pellian::Handler::Register(h, GameCore::Lua::PostOffice::kGameplayPort);
        // An id of 0 means the registration failed, and every message count below would then be
        // wrong.
        ASSERT_NE(handlerId, 0u);
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it goes before the base teardown and
        // before the progress vector dies.
        Pellian::Handler::Unregister(&handlerId);
        GbGameplayFixture::TearDown();
    }
    static GStatDefinition Definition(const char* name, int32_t mode, uint8_t resettable, int32_t hud)
    {
        GStatDefinition d;
        d.key = Attrib::StringToKey(name);
        d.mode = mode;
        d.resettable = resettable;
        d.hudIndex = hud;
        return d;
    }
    // Fires the queued notifications; returns how many arrived since the last call.
    size_t Posted()
    {
        Drain();
        // The vector is not cleared between calls, so the difference gives the new arrivals: with
        // 3 entries and seen at 1 the answer is 2, and an immediate second call gives 0. It also
        // means progress[0] stays the first message of the whole test.
        const size_t n = progress.size() - seen;
        seen = progress.size();
        return n;
    }
    // A challenge of a statistic, armed, with a target (the loader leaves targets at 0).
    MilestoneChallenge Challenge(const char* stat, uint32_t key, float target)
    {
        MilestoneChallenge c;
        c.statKey = Attrib::StringToKey(stat);
        c.challengeKey = key;
        c.state = MilestoneChallenge::kArmed;
        const GStatRecord* r = table.Find(c.statKey);
        // The direction is copied from the statistic's record, so the definitions must be set
        // before this is called. An unknown statistic gets no flag and counts as lower is better.
        c.flags = r != nullptr && r->HigherIsBetter() ? MilestoneChallenge::kHigherIsBetter : uint8_t(0);
        c.target = target;
        return c;
    }

    GStatTable table;
    std::vector<GbStatProgress> progress;
    size_t seen = 0;
    uint32_t handlerId = 0;
};

TEST_F(GStatisticsTest, FirstReportOfZeroIsANewBestAndIsPosted)
{
    // -1 marks a statistic without a report, which keeps it apart from a reported 0.
    EXPECT_EQ(table.GetValue("cops_destroyed"), -1.0f);
    table.Update("cops_destroyed", 0.0f);
    ASSERT_EQ(Posted(), 1u);
    EXPECT_EQ(progress[0].name, "cops_destroyed");
    EXPECT_EQ(progress[0].value, 0.0f);
    EXPECT_EQ(table.GetValue("cops_destroyed"), 0.0f);
    EXPECT_EQ(table.Find(Attrib::StringToKey("cops_destroyed"))->best, 0.0f);
}

TEST_F(GStatisticsTest, OnlyStrictlyBetterValuesArePosted)
{
    struct Case {
        const char* stat;
        float first, second;
        // Counts the posts of both updates together; the first report after Build is a best in
        // either direction. For lower is better, the unset -1 must therefore not be compared as a
        // number, or 5 would lose to it.
        size_t posts;
        float best;
    };
    const Case cases[] = {
        {"cops_destroyed", 5.0f, 5.0f, 1, 5.0f},       // higher is better: an equal value is no best
        {"cops_destroyed", 5.0f, 3.0f, 1, 5.0f},
        {"cops_destroyed", 5.0f, 6.0f, 2, 6.0f},
        {"pursuit_evasion_time", 5.0f, 3.0f, 2, 3.0f}, // lower is better
        {"pursuit_evasion_time", 5.0f, 7.0f, 1, 5.0f},
        {"pursuit_evasion_time", 5.0f, 5.0f, 1, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stat) + " " + std::to_string(c.first) + " " + std::to_string(c.second));
        // Without the rebuild the best of 5 from the first case would remain, and the second case
        // would post nothing instead of once.
        table.Build();
        table.Update(c.stat, c.first);
        table.Update(c.stat, c.second);
        EXPECT_EQ(Posted(), c.posts);
        // The value follows the latest report even when it is worse: 5 then 3 reads 3 while the
        // best stays 5.
        EXPECT_EQ(table.GetValue(c.stat), c.second);
        EXPECT_EQ(table.Find(Attrib::StringToKey(c.stat))->best, c.best);
    }
}

TEST_F(GStatisticsTest, IncrementStartsAtOneAndCountsUp)
{
    // Adding one to the unset -1 would give 0, so the first increment has to treat it as a count
    // of zero.
    table.Increment("cops_destroyed");
    EXPECT_EQ(table.GetValue("cops_destroyed"), 1.0f);
    table.Update("cops_destroyed", 4.0f);
    table.Increment("cops_destroyed");
    EXPECT_EQ(table.GetValue("cops_destroyed"), 5.0f);
    // A name without a definition finds no record.
    table.Update("no_such_stat", 3.0f);
    table.Increment("no_such_stat");
    // An unknown name reads the same -1 as an unreported statistic; the count below shows that no
    // record was added for it.
    EXPECT_EQ(table.GetValue("no_such_stat"), -1.0f);
    EXPECT_EQ(table.StatCount(), 4u);
}

TEST_F(GStatisticsTest, ChallengesAreAtStakeWhenTheirTargetIsReached)
{
    struct Case {
        const char* stat;
        float target, value;
        bool atStake;
    };
    // Reaching the target includes equality in both directions: 10 of 10 and 60 of 60 count, while
    // 9.5 and 60.5 each miss by half.
    const Case cases[] = {
        {"cops_destroyed", 10.0f, 10.0f, true},
        {"cops_destroyed", 10.0f, 9.5f, false},
        {"pursuit_evasion_time", 60.0f, 60.0f, true},
        {"pursuit_evasion_time", 60.0f, 60.5f, false},
        {"pursuit_evasion_time", 60.0f, 12.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stat) + " " + std::to_string(c.value));
        table.Build();
        table.Challenges() = {Challenge(c.stat, 0xC0u, c.target)};
        table.Update(c.stat, c.value);
        EXPECT_EQ(table.Challenges()[0].state, c.atStake ? MilestoneChallenge::kAtStake : MilestoneChallenge::kArmed);
    }
    // Only an armed challenge is checked.
    MilestoneChallenge loaded = Challenge("cops_destroyed", 0xC1u, 1.0f);
    loaded.state = MilestoneChallenge::kLoaded;
    // 50 is far beyond the target of 1, so the state alone makes the check fail.
    EXPECT_FALSE(loaded.Check(50.0f));
    EXPECT_EQ(loaded.state, MilestoneChallenge::kLoaded);
}

TEST_F(GStatisticsTest, WhileAnEventRunsReportsChangeNoChallenge)
{
    table.Challenges() = {Challenge("cops_destroyed", 0xC0u, 2.0f)};
    // A running event holds back the challenge check alone; the value is still stored and the new
    // best still posted.
    mStatus.eventMode = 1;
    table.Update("cops_destroyed", 8.0f);
    EXPECT_EQ(table.GetValue("cops_destroyed"), 8.0f);
    EXPECT_EQ(Posted(), 1u);
    EXPECT_EQ(table.Challenges()[0].state, MilestoneChallenge::kArmed);
    mStatus.eventMode = 0;
    // The same 8 is no new best, yet the challenge changes now, so the check runs on each report
    // and not just on improvements.
    table.Update("cops_destroyed", 8.0f);
    EXPECT_EQ(table.Challenges()[0].state, MilestoneChallenge::kAtStake);
    EXPECT_EQ(table.Challenges()[0].GetNumber(), 0); // the HUD index comes with loading
}

TEST_F(GStatisticsTest, ChallengesOfOneStatisticAreStoredHigherTargetFirst)
{
    table.Challenges() = {Challenge("cops_destroyed", 0xA1u, 10.0f), Challenge("pursuit_evasion_time", 0xB1u, 5.0f),
                          Challenge("cops_destroyed", 0xA2u, 20.0f)};
    table.SortChallenges();
    const uint32_t cops = Attrib::StringToKey("cops_destroyed");
    const uint32_t evasion = Attrib::StringToKey("pursuit_evasion_time");
    std::vector<uint32_t> order;
    for (const MilestoneChallenge& c : table.Challenges())
        order.push_back(c.challengeKey);
    // By the signed difference of the statistic keys, then by target, higher first.
    const bool copsFirst = int32_t(cops - evasion) < 0;
    // The signed difference is not the same as unsigned order: for keys 0xF0000000 and 0x10000000
    // it is 0xE0000000, which is negative, so the larger key comes first. The expected order is
    // worked out from the real hashes, and in both outcomes target 20 stands before target 10.
    EXPECT_EQ(order, copsFirst ? std::vector<uint32_t>({0xA2u, 0xA1u, 0xB1u}) : std::vector<uint32_t>({0xB1u, 0xA2u, 0xA1u}));
}

TEST_F(GStatisticsTest, LoadingWalksFromMilestonesThroughChildren)
{
    std::vector<GameplayRecord> records;
    GameplayRecord root = Record("0x1D975142", "", 0);
    // No record is made for ms/missing, so the walk has to pass over a child it cannot find.
    root.children = {"ms/cops_a", "ms/group", "ms/cops_b", "ms/missing"};
    records.push_back(root);
    records.push_back(Record("0xA3D34781", "", 0, true));
    GameplayRecord group = Record("ms/group", "", 0);
    group.children = {"ms/evade", "0x1D975142"}; // a loop back to the root is walked once
    records.push_back(group);
    for (const auto& [name, stat] : {std::pair<const char*, const char*>{"ms/cops_a", "cops_destroyed"},
                                     {"ms/cops_b", "cops_destroyed"}, {"ms/evade", "pursuit_evasion_time"}}) {
        GameplayRecord c = Record(name, "0xA3D34781", 0);
        c.texts.push_back({"MilestoneName", stat});
        // This field comes back as the challenge's group.
        c.ints.push_back({"0x6CE23062", 7});
        records.push_back(c);
    }
    ASSERT_TRUE(LoadRecords(records)) << Attrib::GetLastVaultError();
    table.LoadChallenges();
    // The root and ms/group are walked but not counted, as they lack the challenge parent. Two
    // challenges of one statistic are both kept.
    ASSERT_EQ(table.ChallengeCount(), 3u);
    for (const MilestoneChallenge& c : table.Challenges()) {
        EXPECT_EQ(c.state, MilestoneChallenge::kArmed);
        EXPECT_EQ(c.group, 7u);
        EXPECT_EQ(c.target, 0.0f);
        const bool cops = c.statKey == Attrib::StringToKey("cops_destroyed");
        EXPECT_TRUE(cops || c.statKey == Attrib::StringToKey("pursuit_evasion_time"));
        EXPECT_EQ(c.flags, cops ? MilestoneChallenge::kHigherIsBetter : 0u);
        EXPECT_EQ(c.GetNumber(), cops ? 3 : 5);
    }
    // Re-reading puts every challenge back to armed without reallocating.
    const MilestoneChallenge* before = table.Challenges().data();
    table.Challenges()[1].state = MilestoneChallenge::kCompleted;
    table.ReloadChallenges();
    // The same address shows that pointers to challenges stay valid across a reload.
    EXPECT_EQ(table.Challenges().data(), before);
    EXPECT_EQ(table.Challenges()[1].state, MilestoneChallenge::kArmed);
}

TEST_F(GStatisticsTest, SavedRecordsRestoreByKey)
{
    table.Update("cops_destroyed", 4.0f);
    table.Update("pursuit_evasion_time", 30.0f);
    // The challenges are set after the reports, so those updates cannot change their states.
    table.Challenges() = {Challenge("cops_destroyed", 0xA1u, 10.0f), Challenge("cops_destroyed", 0xA2u, 3.0f)};
    table.Challenges()[1].state = MilestoneChallenge::kCompleted;
    table.Challenges()[1].achieved = 4.0f;
    std::vector<uint8_t> stats(table.StatCount() * GStatTable::kRecordBytes);
    std::vector<uint8_t> challenges(table.ChallengeCount() * GStatTable::kChallengeRecordBytes);
    ASSERT_EQ(table.SaveStats(stats.data(), uint32_t(stats.size())), stats.size());
    ASSERT_EQ(table.SaveChallenges(challenges.data(), uint32_t(challenges.size())), challenges.size());
    // One byte too few writes no partial result; the answer is 0.
    EXPECT_EQ(table.SaveStats(stats.data(), uint32_t(stats.size()) - 1), 0u); // does not fit

    // Saved layout of a challenge: keys, state, flags, group, target, achieved.
    uint32_t key;
    float target;
    // A saved challenge takes 20 bytes, so 20 + 4 is the second record's challenge key, behind its
    // 4-byte statistic key. Copying the bytes avoids a misaligned read.
    std::memcpy(&key, challenges.data() + 20 + 4, 4);
    std::memcpy(&target, challenges.data() + 20 + 12, 4);
    EXPECT_EQ(key, 0xA2u);
    EXPECT_EQ(challenges[20 + 8], MilestoneChallenge::kCompleted);
    EXPECT_EQ(target, 3.0f);

    // The live table is moved away from the saved state, so a restore that did nothing would fail
    // the checks below.
    table.Update("cops_destroyed", 9.0f);
    table.Challenges()[1] = Challenge("cops_destroyed", 0xA2u, 0.0f);
    // A record of a key that is no longer defined is skipped.
    std::vector<uint8_t> extra(16, 0);
    const uint32_t gone = 0xDEADBEEFu;
    std::memcpy(extra.data(), &gone, 4);
    stats.insert(stats.end(), extra.begin(), extra.end());
    // The buffer now holds five records of 16 bytes, 80 in all, and the count has to include the
    // appended one.
    ASSERT_TRUE(table.RestoreStats(stats.data(), uint32_t(stats.size()), table.StatCount() + 1));
    EXPECT_EQ(table.GetValue("cops_destroyed"), 4.0f);
    EXPECT_EQ(table.GetValue("pursuit_evasion_time"), 30.0f);
    EXPECT_EQ(table.StatCount(), 4u);
    ASSERT_TRUE(table.RestoreChallenges(challenges.data(), uint32_t(challenges.size()), 2));
    EXPECT_EQ(table.Challenges()[1].state, MilestoneChallenge::kCompleted);
    EXPECT_EQ(table.Challenges()[1].achieved, 4.0f);
    EXPECT_EQ(table.Challenges()[1].target, 3.0f);
    // Counts beyond the length are refused and change nothing.
    table.Update("cost_to_state", 2.0f);
    // Six records would need 96 bytes, but the buffer has 80.
    EXPECT_FALSE(table.RestoreStats(stats.data(), uint32_t(stats.size()), table.StatCount() + 2));
    EXPECT_EQ(table.GetValue("cost_to_state"), 2.0f);
    // One byte less than a single record is refused too.
    EXPECT_FALSE(table.RestoreChallenges(challenges.data(), 19, 1));
}

TEST_F(GStatisticsTest, ResettableStatisticsAndCompletedChallengesStartOver)
{
    table.Update("cops_destroyed", 4.0f);
    table.Update("pursuit_evasion_time", 30.0f);
    table.Challenges() = {Challenge("cops_destroyed", 0xA1u, 10.0f)};
    table.Challenges()[0].state = MilestoneChallenge::kCompleted;
    // Empties the queue of the progress messages, so the count after the reset covers the reset's
    // own message.
    Drain();
    table.ResetResettable();
    EXPECT_EQ(table.GetValue("cops_destroyed"), -1.0f);
    EXPECT_EQ(table.Find(Attrib::StringToKey("cops_destroyed"))->best, -1.0f);
    // This statistic is defined as not resettable and keeps its value here, but ResetTracking
    // below clears it as well.
    EXPECT_EQ(table.GetValue("pursuit_evasion_time"), 30.0f);
    EXPECT_EQ(table.Challenges()[0].state, MilestoneChallenge::kArmed);
    EXPECT_EQ(Drain(), 1); // ERefreshHud
    // ResetTracking rebuilds the table and clears the HUD tracker's entry.
    struct RecordingHud : IHudSystem {
        int cleared = 0;
        void OnStatisticsRebuilt() override { ++cleared; }
    } hud;
    IHudSystem* previous = Seam<IHudSystem>::Install(&hud);
    table.ResetTracking();
    // The previous HUD goes back before the checks, because hud is a local object and must not
    // stay installed after the test.
    Seam<IHudSystem>::Install(previous);
    EXPECT_EQ(hud.cleared, 1);
    EXPECT_EQ(table.GetValue("pursuit_evasion_time"), -1.0f);
}

TEST_F(GStatisticsTest, PursuitStepReportsAndDecidesTheFlags)
{
    struct Case {
        bool pursuit;
        int32_t state;
        bool eventRunning, keep;
        bool chased, evading;
    };
    // State 1 gives chased and state 2 gives evading. A running event suppresses the evading flag
    // in the fourth case, while keep lets chased through in the fifth.
    const Case cases[] = {
        {false, 0, false, false, false, false}, {true, 1, false, false, true, false},
        {true, 2, false, false, false, true},   {true, 2, true, false, false, false},
        {true, 1, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        table.Build();
        GPursuitSample sample;
        sample.hasPursuit = c.pursuit;
        sample.state = c.state;
        sample.bounty = 1500;
        sample.costToState = 250;
        // Starts as true, so a false result proves that the call wrote it. It follows the pursuit
        // state alone: in the fourth case it stays true although flags.evading is false.
        bool evading = true;
        const GPursuitFlags flags = RunPursuitStatistics(table, sample, c.eventRunning, c.keep, &evading);
        EXPECT_EQ(flags.chased, c.chased);
        EXPECT_EQ(flags.evading, c.evading);
        EXPECT_EQ(evading, c.pursuit && c.state == 2);
        // Without a pursuit the sample's amounts are not reported, so the statistics remain unset.
        EXPECT_EQ(table.GetValue("bounty_in_pursuit"), c.pursuit ? 1500.0f : -1.0f);
        EXPECT_EQ(table.GetValue("cost_to_state"), c.pursuit ? 250.0f : -1.0f);
    }
}

} // namespace
