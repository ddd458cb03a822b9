// The career reward flow on the real career tables and race database: first wins, replays, first
// dominations, reward items and boosts, the level rule, pursuits, and the completion rule.
#include "tests/game/gameplay/RewardTestSupport.h"

#include "game/gameplay/career/GRewards.h"
#include "game/gameplay/manager/GManager.h"
#include "game/data/dal/DALCareer.h"
#include "game/data/dal/DALManager.h"
#include "game/gameplay/public/IGameplay.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rewardflowtest {

using namespace rewardtest;

// SetUp only describes the settings, events, items and levels; nothing is loaded until Start. A
// test can therefore change these tables first, and must call Start before Finish. Finish then
// plays one result through the reward code, and the test compares cash, XP, boosts and stored
// rows.
class RewardFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scales are picked so that every share of a reward can be told apart. A replay of
        // event a pays 1000 x 0.25 = 250, and its style bonus is at most 200 x 0.5 = 100, which
        // takes 1000 style points at 0.1 each.
        world.rewards.settings.replayCashScale = 0.25f;
        world.rewards.settings.eventXpScale = 0.5f;
        world.rewards.settings.stylePointXpScale = 0.1f;
        world.rewards.settings.pursuitXpScale = 0.5f;
        world.rewards.settings.maxPursuitXp = {100.0f, 150.0f, 200.0f};
        world.rewards.settings.zoneMultiplierIncrement = 0.5f;
        world.rewards.settings.zoneMultiplierMax = 3.0f;
        RewardEvent a;
        a.name = "career/races/a";
        a.eventId = "ev_a";
        a.cash = 1000.0f, a.cashDominate = 500.0f, a.xp = 200.0f, a.xpDominate = 100.0f;
        a.story = true;
        a.dominationTime = 60.0f;
        // The two lists hold different items, so the engine and nos boosts show separately whether
        // the completion or the domination reward was granted.
        a.rewardsForCompletion = {"rewards/engine"};
        a.rewardsForDominate = {"rewards/nos"};
        a.unlockEvents = {"career/races/b"};
        RewardEvent b;
        b.name = "career/races/b";
        b.eventId = "ev_b";
        b.cash = 2000.0f, b.xp = 300.0f;
        b.story = true;
        events = {a, b};
        // Item values are percentages: the engine item's 10 becomes a boost of 0.1. The last item
        // has a kind that does not exist, for the test of unknown kinds.
        items = {{"rewards/engine", "engine_boost", 10.0f},
                 {"rewards/nos", "nos_boost", 20.0f},
                 {"rewards/zone", "zone_multiplier", 2.0f},
                 {"rewards/perf", "performance_boost", 5.0f},
                 {"rewards/odd", "no_such_kind", 50.0f}};
        // Level 1 begins at 100 XP and level 2 at 400. Only level 2 carries a reward, so a
        // performance boost shows that it was reached.
        levels = {{"levels/l0", 0, 0.0f, {}, {}}, {"levels/l1", 1, 100.0f, {}, {}}, {"levels/l2", 2, 400.0f, {"rewards/perf"}, {}}};
    }
    // Turns the three tables and any extra records into one database and then starts the game on
    // it. Changes to events, items or levels after this call no longer reach the loaded records.
    void Start(std::vector<GameplayRecord> extra = {})
    {
        std::vector<GameplayRecord> records = EventRecords(events);
        for (GameplayRecord& r : ItemRecords(items))
            records.push_back(r);
        for (GameplayRecord& r : LevelRecords(levels))
            records.push_back(r);
        for (GameplayRecord& r : extra)
            records.push_back(r);
        // If loading fails, the helper returns here, before the world is started, and the loader's
        // own error is shown.
        ASSERT_TRUE(world.Load(records)) << Attrib::GetLastVaultError();
        world.Start(events, levels);
    }
    // OnEventFinished takes the points by reference and replaces the raw style points with the
    // bonus actually paid. That value is kept in lastStyle, as the points object ends with this
    // call.
    void Finish(uint32_t flags, const std::string& name, float style = 0.0f)
    {
        GRewardPoints points;
        points.stylePoints = style;
        GRewards::OnEventFinished(flags, RewardKey(name), points);
        lastStyle = points.stylePoints;
    }

    RewardWorld world;
    std::vector<RewardEvent> events;
    std::vector<RewardItem> items;
    std::vector<RewardLevel> levels;
    float lastStyle = 0.0f;
};

TEST_F(RewardFlowTest, FirstWinPaysCashAndXPGrantsCompletionItemsAndUnlocks)
{
    Start();
    GRK3Game& g = *world.game;
    Finish(GRewards::kFlagWon, "career/races/a", 1000.0f);
    // Style: min((200) x 0.5, 1000 x 0.1) = 100.
    EXPECT_FLOAT_EQ(lastStyle, 100.0f);
    EXPECT_EQ(world.rewards.cash, 1000);
    // 200 XP for the win plus the style bonus of 100. The 100 XP for domination are not part of
    // it, as the flag was not set.
    EXPECT_FLOAT_EQ(g.GetExperience(), 300.0f);
    EXPECT_FLOAT_EQ(g.GetLastExperienceAward(), 300.0f);
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardEngine), 0.1f);
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardNos), 0.0f);
    // The row holds 4 after a win. In the tests below a later domination raises it to 12, and a
    // loss leaves 1.
    EXPECT_EQ(world.Flags("ev_a"), 4);
    // Winning a moves b to state 2, by way of a's unlock list. After a loss it stays at 0.
    EXPECT_EQ(world.UnlockState("ev_b"), 2);
    // Level 1 reached at 100 XP; progress 1 + (300 - 100) / 300.
    EXPECT_EQ(g.Levels().GetCurrentLevel(), 1);
    EXPECT_NEAR(g.Levels().GetProgress(), 1.0f + 200.0f / 300.0f, 1e-5);
    // Reaching a level also writes an unlock row, with Type 1 and the level number as its key.
    EXPECT_EQ(world.Int("SELECT State FROM CareerUnlocks WHERE Type = 1 AND Key = 1"), 1);
    EXPECT_TRUE(g.DoFlasher());
    EXPECT_FLOAT_EQ(g.GetAnnouncementTimer(), 0.5f);
    EXPECT_EQ(world.rewards.statistics, 1);
    // The saved record is that of the last reward.
    float saved = 0.0f;
    // Read back from the career data rather than the game object, so this shows that the award was
    // saved and not only held in memory.
    GCareerData::GetReal("CurrentCareerXP", &saved);
    EXPECT_FLOAT_EQ(saved, 300.0f);
}

TEST_F(RewardFlowTest, ReplayPaysReplayCashNoXPAndCapsStyleByEventXP)
{
    Start();
    GRK3Game& g = *world.game;
    Finish(GRewards::kFlagWon, "career/races/a", 0.0f);
    // Both totals are noted after the first win, so the checks below see only what the replay
    // adds. The cap on style still uses the event's full 200 XP, even though the replay pays none
    // of it.
    const float xpAfterFirst = g.GetExperience();
    const int64_t cashAfterFirst = world.rewards.cash;
    Finish(GRewards::kFlagWon, "career/races/a", 5000.0f);
    // Cash 1000 x 0.25, no XP, style capped by XP 200 x 0.5 = 100.
    EXPECT_EQ(world.rewards.cash - cashAfterFirst, 250);
    EXPECT_FLOAT_EQ(lastStyle, 100.0f);
    EXPECT_FLOAT_EQ(g.GetExperience() - xpAfterFirst, 100.0f);
    EXPECT_FLOAT_EQ(g.GetLastExperienceAward(), 100.0f);
    // Completion items are not granted again and the row keeps its first result.
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardEngine), 0.1f);
    EXPECT_EQ(world.Flags("ev_a"), 4);
}

TEST_F(RewardFlowTest, FirstDominationAfterWinPaysDominationAndGrantsDominateItemsOnly)
{
    Start();
    GRK3Game& g = *world.game;
    Finish(GRewards::kFlagWon, "career/races/a");
    const float xp = g.GetExperience();
    const int64_t cash = world.rewards.cash;
    Finish(GRewards::kFlagWon | GRewards::kFlagDominated, "career/races/a", 10000.0f);
    // Replay cash 250 plus the domination cash 500; XP 0 + 100 and the style capped by (0 + 100) x 0.5.
    EXPECT_EQ(world.rewards.cash - cash, 750);
    // The bonus counts the domination cash alone; the 250 of replay cash is not part of it.
    EXPECT_FLOAT_EQ(g.GetLastCashBonus(), 500.0f);
    EXPECT_FLOAT_EQ(lastStyle, 50.0f);
    EXPECT_FLOAT_EQ(g.GetExperience() - xp, 150.0f);
    EXPECT_FLOAT_EQ(g.GetLastDominationXP(), 100.0f);
    // The engine boost stays at 0.1, so the completion item was not granted a second time, while
    // the nos item's 20 percent arrives now.
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardEngine), 0.1f);
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardNos), 0.2f);
    EXPECT_EQ(world.Flags("ev_a"), 12);
    // A second domination pays only the replay share.
    const int64_t cash2 = world.rewards.cash;
    Finish(GRewards::kFlagWon | GRewards::kFlagDominated, "career/races/a");
    EXPECT_EQ(world.rewards.cash - cash2, 250);
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardNos), 0.2f);
}

TEST_F(RewardFlowTest, LossRecordsTheAttemptAndPaysNothing)
{
    Start();
    // The flags contain neither the win nor the domination bit. The attempt is stored, but the 500
    // style points earn nothing.
    Finish(1, "career/races/a", 500.0f);
    EXPECT_EQ(world.rewards.cash, 0);
    EXPECT_FLOAT_EQ(world.game->GetExperience(), 0.0f);
    EXPECT_EQ(world.Flags("ev_a"), 1);
    EXPECT_EQ(world.UnlockState("ev_b"), 0);
    // An unknown collection: no cash, no XP, no unlocks, the statistics still run.
    Finish(GRewards::kFlagWon, "career/races/none", 500.0f);
    EXPECT_EQ(world.rewards.cash, 0);
    EXPECT_FLOAT_EQ(world.game->GetExperience(), 0.0f);
    // Two calls, the loss and the unknown event, have each run the statistics once, so that step
    // depends neither on a win nor on a known event.
    EXPECT_EQ(world.rewards.statistics, 2);
}

TEST_F(RewardFlowTest, BestTimeKeepsTheFastest)
{
    Start();
    // The time is taken from the services while the event finishes, so it has to be set before
    // each Finish. The slower 90 leaves the record of 80 alone and the faster 70 replaces it,
    // although the second and third wins are replays.
    world.rewards.raceTime = 80.0f;
    Finish(GRewards::kFlagWon, "career/races/a");
    EXPECT_DOUBLE_EQ(world.game->Events().GetBestTime(RewardWorld::EventKey("ev_a")), 80.0);
    world.rewards.raceTime = 90.0f;
    Finish(GRewards::kFlagWon, "career/races/a");
    EXPECT_DOUBLE_EQ(world.game->Events().GetBestTime(RewardWorld::EventKey("ev_a")), 80.0);
    world.rewards.raceTime = 70.0f;
    Finish(GRewards::kFlagWon, "career/races/a");
    EXPECT_DOUBLE_EQ(world.game->Events().GetBestTime(RewardWorld::EventKey("ev_a")), 70.0);
}

TEST_F(RewardFlowTest, GrantsByKind)
{
    Start();
    GRK3Game& g = *world.game;
    GRewards::GrantReward(RewardKey("rewards/zone"), true);
    // The zone multiplier boost ends at 5 after every grant.
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardZoneMultiplier), 5.0f);
    EXPECT_EQ(world.rewards.zoneMessages, 1);
    GRewards::GrantReward(RewardKey("rewards/perf"), true);
    // The performance boost is no kind of its own here: its 5 percent goes to each of the seven
    // kinds from 3 to 9. Earnings lies outside that group and stays at 0.
    for (int k : {6, 8, 3, 5, 7, 9, 4})
        EXPECT_FLOAT_EQ(g.GetBoost(k), 0.05f) << k;
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardEarnings), 0.0f);
    GRewards::GrantReward(RewardKey("rewards/odd"), true);
    GRewards::GrantReward(RewardKey("rewards/engine"), false);
    // With false as the second argument the engine item does not add its full 0.1. The boost reads
    // 0.05, the same figure the kinds in the loop above have from the performance boost.
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardEngine), 0.05f);
    EXPECT_EQ(GRewardKindOf("parts_discount"), 10);
    // Kind names are matched by case: the capitals alone turn 10 into 13.
    EXPECT_EQ(GRewardKindOf("Parts_Discount"), 13);
}

TEST_F(RewardFlowTest, EarningsBoostRaisesCash)
{
    items.push_back({"rewards/earn", "earnings_boost", 50.0f});
    // Changed before Start, so that winning a grants the earnings boost in place of the engine
    // item.
    events[0].rewardsForCompletion = {"rewards/earn"};
    Start();
    Finish(GRewards::kFlagWon, "career/races/a");
    // The win that grants the boost is itself paid without it: 1000, not 1500. Cash is worked out
    // before the items are granted, and an order turned round would change this figure.
    EXPECT_EQ(world.rewards.cash, 1000);
    Finish(GRewards::kFlagWon, "career/races/b");
    // 2000 + 2000 x 0.5.
    EXPECT_EQ(world.rewards.cash, 1000 + 3000);
    EXPECT_FLOAT_EQ(world.game->GetLastCashAward(), 3000.0f);
}

TEST_F(RewardFlowTest, LevelUpGrantsLevelRewardsAndAnnounces)
{
    Start();
    GRK3Game& g = *world.game;
    // Event b is finished first although winning a is what unlocks it; the reward code does not
    // ask whether the event was open. Its 300 XP reach level 1 but not the 400 of level 2, and the
    // level-up mark stays unset.
    Finish(GRewards::kFlagWon, "career/races/b");
    EXPECT_EQ(g.Levels().GetCurrentLevel(), 1);
    EXPECT_FALSE(g.IsLeveledUp());
    Finish(GRewards::kFlagWon, "career/races/a");
    // 500 XP: level 2 (the last row), progress = 2.
    EXPECT_EQ(g.Levels().GetCurrentLevel(), 2);
    EXPECT_FLOAT_EQ(g.Levels().GetProgress(), 2.0f);
    EXPECT_TRUE(g.IsLeveledUp());
    // The reward of level 2 is the performance boost, which shows here through the brakes at 5
    // percent.
    EXPECT_FLOAT_EQ(g.GetBoost(kRewardBrakes), 0.05f);
    EXPECT_EQ(world.Int("SELECT State FROM CareerUnlocks WHERE Type = 1 AND Key = 2"), 1);
}

TEST_F(RewardFlowTest, LevelRuleNeverDividesByZero)
{
    // The level is the last row whose threshold the XP has reached, and progress adds the share of
    // the way to the next row. With thresholds 0, 100, 100, 300 and 150 XP this gives level 2 and
    // 2 + 50 / 200 = 2.25. On the last row progress is the whole level, since there is no next
    // threshold to divide by.
    const struct {
        std::vector<float> thresholds;
        float xp;
        int level;
        float progress;
    } cases[] = {
        {{0.0f, 100.0f, 100.0f}, 100.0f, 2, 2.0f}, // equal thresholds: both reached
        {{0.0f, 100.0f, 100.0f, 300.0f}, 150.0f, 2, 2.0f + 50.0f / 200.0f},
        {{0.0f, 50.0f, 50.0f, 50.0f}, 10.0f, 0, 0.2f},
        {{0.0f}, 1000.0f, 0, 0.0f}, // one level
        {{0.0f, 0.0f}, 0.0f, 1, 1.0f},
    };
    for (const auto& c : cases) {
        // The table is filled by hand and needs no started world. Update must run before
        // GetProgress, because it works out both the level and the progress.
        GCareerLevels levelsTable;
        for (size_t i = 0; i < c.thresholds.size(); ++i) {
            GCareerLevelRow row;
            row.threshold = c.thresholds[i];
            levelsTable.Rows().push_back(row);
        }
        EXPECT_EQ(levelsTable.Update(c.xp), c.level);
        EXPECT_TRUE(std::isfinite(levelsTable.GetProgress()));
        EXPECT_NEAR(levelsTable.GetProgress(), c.progress, 1e-5) << c.xp;
    }
}

TEST_F(RewardFlowTest, PursuitPaysByLevelAndNothingOutsideTheTable)
{
    Start();
    GRK3Game& g = *world.game;
    GRewardPoints points;
    points.stylePoints = 10000.0f;
    // Progress 0: level index -1 lies outside max_pursuit_xp: nothing, no save.
    EXPECT_FALSE(GRewards::OnPursuitEnded(points));
    // A refused pursuit leaves the style points as they came in; they are neither scaled nor
    // capped. The pursuit count does not move either.
    EXPECT_FLOAT_EQ(points.stylePoints, 10000.0f);
    EXPECT_EQ(g.GetPursuitEndCount(), 0u);
    Finish(GRewards::kFlagWon, "career/races/a");
    // Progress 1.67: index 0, base 100, bonus min(50, 1000).
    points.stylePoints = 10000.0f;
    points.costToState = 250.0f;
    const float xp = g.GetExperience();
    // The table is indexed by level minus one, so level 1 takes the first entry, 100. The style
    // bonus is the smaller of 100 x 0.5 and 10000 x 0.1, which is 50, and together they make the
    // 150 XP checked below.
    EXPECT_TRUE(GRewards::OnPursuitEnded(points));
    EXPECT_FLOAT_EQ(points.stylePoints, 50.0f);
    EXPECT_FLOAT_EQ(g.GetExperience() - xp, 150.0f);
    EXPECT_EQ(g.GetPursuitEndCount(), 1u);
    EXPECT_FLOAT_EQ(g.GetCareerCostToState(), 250.0f);
    int32_t saved = 0;
    // The count is read from the career data as well, which shows that a paid pursuit is saved.
    GCareerData::GetInt("PursuitEndCount", &saved);
    EXPECT_EQ(saved, 1);
    // A level past the table's end gives nothing either.
    world.rewards.settings.maxPursuitXp = {100.0f};
    Finish(GRewards::kFlagWon, "career/races/b");
    EXPECT_FALSE(GRewards::OnPursuitEnded(points));
}

TEST_F(RewardFlowTest, CompletionStaysBelowOneUntilCareerComplete)
{
    // Two listed events and many levels, so L reaches 14.
    levels.clear();
    // Seventeen levels, 10 XP apart, replace the usual three, so the last one needs 160 XP. They
    // carry no rewards that could disturb the figures.
    for (int n = 0; n <= 16; ++n)
        levels.push_back({"levels/n" + std::to_string(n), n, float(n) * 10.0f, {}, {}});
    // 1000 XP take the first win past every threshold at once. The level part is then at its
    // limit, and only the number of completed events still changes the result.
    events[0].xp = 1000.0f;
    Start();
    GRK3Game& g = *world.game;
    Finish(GRewards::kFlagWon, "career/races/a");
    // L = min(14, 16 - 1) = 14; g = 1 of h = 2: (28 + 1) / 30.
    EXPECT_NEAR(g.GetCompletion(), 29.0f / 30.0f, 1e-6);
    Finish(GRewards::kFlagWon, "career/races/b");
    // With both events done the formula gives (28 + 2) / 30 = 1, but the result is held at 0.99 as
    // long as the career is not marked complete.
    EXPECT_FLOAT_EQ(g.GetCompletion(), 0.99f);
    EXPECT_NEAR(g.GetPreviousCompletion(), 29.0f / 30.0f, 1e-6);
    g.SetCareerComplete(true);
    // Setting the mark is followed by an explicit update, which works the value out again and lets
    // it reach 1.
    g.UpdateCompletion();
    EXPECT_FLOAT_EQ(g.GetCompletion(), 1.0f);
    // Both tracked events completed: the 100% achievement once.
    EXPECT_TRUE(g.IsCareer100Percent());
    // Counted rather than merely searched for, so a second award from the repeated update would
    // fail the test.
    EXPECT_EQ(std::count(world.rewards.achievements.begin(), world.rewards.achievements.end(), "ACH_CAREER_DONE100"), 1);
    EXPECT_FLOAT_EQ(g.GetCompletedShare(), 1.0f);
}

TEST_F(RewardFlowTest, DominatingTheListSetsCareerDominated)
{
    Start();
    GRK3Game& g = *world.game;
    EXPECT_FALSE(g.IsCareerDominated());
    Finish(GRewards::kFlagWon | GRewards::kFlagDominated, "career/races/a");
    // Dominating a alone is enough. SetUp gives b no domination time, cash or reward, and b does
    // not hold the mark back.
    EXPECT_TRUE(g.IsCareerDominated());
    EXPECT_TRUE(std::find(world.rewards.achievements.begin(), world.rewards.achievements.end(), "ACH_DOMINATE_25") ==
                world.rewards.achievements.end());
}

TEST_F(RewardFlowTest, RewardProgressAgainstTheRewardsRoot)
{
    GameplayRecord root = RewardRec("rk3_career/rewards", "");
    // The root lists the items that progress is measured against: one for the engine and one for
    // nos, with none for earnings or style.
    root.children = {"rewards/engine", "rewards/nos"};
    Start({root});
    GRK3Game& g = *world.game;
    GRewards::GrantReward(RewardKey("rewards/engine"), true);
    // Granting the same item again adds to the boost, 0.1 + 0.1 = 0.2; repeated grants are not
    // filtered out here.
    GRewards::GrantReward(RewardKey("rewards/engine"), true);
    // Neither output can be -1 after a proper answer, so a value the call failed to write would
    // show.
    int percent = -1, maximum = -1;
    g.GetRewardProgress(kRewardEngine, &percent, &maximum);
    // 0.2 x 100 / 10 + 0.1.
    EXPECT_EQ(percent, 2);
    EXPECT_EQ(maximum, 25);
    g.GetRewardProgress(kRewardEarnings, &percent, &maximum);
    EXPECT_EQ(percent, 0);
    // The maximum depends on the kind, not on the root: earnings has no item there and still
    // answers 20, while its progress is 0.
    EXPECT_EQ(maximum, 20);
    g.GetRewardProgress(kRewardStyle, &percent, &maximum);
    EXPECT_EQ(maximum, 30);
}

TEST_F(RewardFlowTest, PursuitEndSettlesTheChallengesAtStake)
{
    // Challenges of two statistics; sorted, each statistic's higher target comes first.
    std::vector<GameplayRecord> extra;
    // Two challenges share STAT_A and one has STAT_B to itself, so settling one per statistic must
    // leave exactly one of the three unpaid. The rewards differ, so the cash total tells which
    // were paid.
    const struct {
        const char* name;
        const char* stat;
        float cash;
    } kChallenges[] = {{"milestones/a_high", "STAT_A", 5000.0f},
                       {"milestones/a_low", "STAT_A", 1000.0f},
                       {"milestones/b", "STAT_B", 700.0f}};
    for (const auto& c : kChallenges) {
        GameplayRecord r = RewardRec(c.name, "");
        r.texts.push_back({"MilestoneName", c.stat});
        r.floats.push_back({"CashReward", c.cash});
        extra.push_back(r);
    }
    Start(extra);
    // The manager is global. The destructor removes it however the test ends, including an early
    // return from a failed ASSERT below.
    struct ManagerScope {
        ~ManagerScope() { GManager::Destroy(); }
    } scope;
    GManager* manager = GManager::Create("GLOBAL\\NONE.BIN");
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(GManager::Get(), manager);
    GStatTable& table = manager->GetStatTable();
    table.SetChallenges({RewardKey("milestones/a_high"), RewardKey("milestones/a_low"), RewardKey("milestones/b")});
    ASSERT_EQ(table.ChallengeCount(), 3u);
    auto setAll = [&](uint8_t state) {
        for (MilestoneChallenge& c : table.Challenges())
            c.state = state;
    };
    // States are unsigned bytes, so -1 cannot be a real state, and a challenge missing from the
    // table fails the comparison.
    auto stateOf = [&](const char* name) {
        for (const MilestoneChallenge& c : table.Challenges())
            if (c.challengeKey == RewardKey(name))
                return int(c.state);
        return -1;
    };
    // Without an escape nothing completes; every challenge at stake goes back to armed.
    setAll(MilestoneChallenge::kAtStake);
    GRewards::SettlePursuitChallenges(false);
    for (const auto& c : kChallenges)
        EXPECT_EQ(stateOf(c.name), MilestoneChallenge::kArmed) << c.name;
    EXPECT_EQ(world.rewards.cash, 0);
    // An escape completes the first at stake of each statistic and pays its CashReward.
    setAll(MilestoneChallenge::kAtStake);
    GRewards::SettlePursuitChallenges(true);
    // The table may order its rows differently from the list passed in. The test therefore reads
    // from the first row which STAT_A challenge should be settled, instead of taking it for
    // granted.
    const MilestoneChallenge& first = table.Challenges()[0];
    const int completedA = first.challengeKey == RewardKey("milestones/a_high") ? stateOf("milestones/a_high")
                                                                                : stateOf("milestones/a_low");
    EXPECT_EQ(completedA, MilestoneChallenge::kCompleted);
    EXPECT_EQ(stateOf("milestones/b"), MilestoneChallenge::kCompleted);
    int armed = 0;
    for (const MilestoneChallenge& c : table.Challenges())
        armed += c.state == MilestoneChallenge::kArmed ? 1 : 0;
    // The other STAT_A challenge goes back to armed and can be played for again; it is neither
    // completed nor left at stake.
    EXPECT_EQ(armed, 1);
    const int64_t paidA = first.challengeKey == RewardKey("milestones/a_high") ? 5000 : 1000;
    // The total is 5700 or 1700, depending on which STAT_A challenge came first. One payment for
    // each statistic is what the sum proves.
    EXPECT_EQ(world.rewards.cash, paidA + 700);
    // A completed challenge is not visited again.
    GRewards::SettlePursuitChallenges(true);
    EXPECT_EQ(world.rewards.cash, paidA + 700);
}

TEST(RewardSettingsTest, ReadFromTheCareerConstantsDefaultCollection)
{
    TestAttributeDatabase db;
    // Read before the class exists: the scales come back as 0 and the pursuit list empty, so
    // absent data gives neutral settings and no failure.
    const GRewardSettings none = GRewardSettings::Read();
    EXPECT_EQ(none.replayCashScale, 0.0f);
    EXPECT_TRUE(none.maxPursuitXp.empty());
    // The second number of each row is the offset in the collection's data, which the SetValue and
    // SetArray calls below use to place the value for that key.
    db.AddClass(GRewardSettings::kClassKey, {{0x18f5f6a7u, 0},
                                             {0x8487bdfeu, 4},
                                             {0xbd3bca88u, 8},
                                             {0x3ca66873u, 12},
                                             {0x7a948e04u, 16},
                                             {0x72ceb1afu, 20},
                                             {0xfc0e9209u, 24, 4}});
    Attrib::Collection* c = db.AddCollection(GRewardSettings::kClassKey, UCrc32::Constant("default"));
    ASSERT_NE(c, nullptr);
    TestAttributeDatabase::SetValue(c, 0, 0.25f);
    TestAttributeDatabase::SetValue(c, 4, 0.5f);
    TestAttributeDatabase::SetValue(c, 8, 0.1f);
    TestAttributeDatabase::SetValue(c, 12, 2.0f);
    TestAttributeDatabase::SetValue(c, 16, 0.5f);
    TestAttributeDatabase::SetValue(c, 20, 3.0f);
    TestAttributeDatabase::SetArray(c, 24, {100.0f, 150.0f, 200.0f});
    const GRewardSettings s = GRewardSettings::Read();
    // Exact comparison is right here, since the values are only copied and no arithmetic is done
    // on them.
    EXPECT_EQ(s.replayCashScale, 0.25f);
    EXPECT_EQ(s.eventXpScale, 0.5f);
    EXPECT_EQ(s.stylePointXpScale, 0.1f);
    EXPECT_EQ(s.pursuitXpScale, 2.0f);
    EXPECT_EQ(s.zoneMultiplierIncrement, 0.5f);
    EXPECT_EQ(s.zoneMultiplierMax, 3.0f);
    EXPECT_EQ(s.maxPursuitXp, (std::vector<float>{100.0f, 150.0f, 200.0f}));
}

// The career's driver skills as the gameplay layer answers them.
struct RewardSkillsGameplay final : IGameplay {
    // Every index gives a different value, 31.5 for skill 3 for example, so a copy that mixed up
    // the indexes would be noticed.
    float DriverSkill(int index) override { return 10.0f * float(index) + 1.5f; }
    int32_t SkillRewardLevel(int index) override { return index % 4; }
};

// The program's own reward services refresh the data layer's career tables (the driver skills and
// their reward levels the front end's pages read) when a reward asks them to.
TEST(RewardServicesDefaults, ARefreshCopiesTheDriverSkillsIntoTheDataLayersCareer)
{
    // The data layer is shared by the whole program. Reset drops what earlier tests left, and Init
    // sets it up again before the career is looked up.
    DALManager& dal = DALManager::Get();
    dal.Reset();
    dal.Init();
    DALCareer* career = DALCareer::Find();
    ASSERT_NE(career, nullptr);
    RewardSkillsGameplay gameplay;
    // The fake has to be in place before the refresh, as that is when the skills are read from it.
    ScopedSeam<IGameplay> seam(&gameplay);
    // Removes any services another test installed, so Get below answers with the program's own.
    GRewardServices::Install(nullptr);
    // Still 0 before the refresh, which proves that the values checked below were brought in by
    // it.
    EXPECT_EQ(career->GetSkillValue(3), 0.0f);
    GRewardServices::Get().RefreshRewards();
    for (int i = 0; i < DALCareer::kSkillCount; ++i) {
        EXPECT_FLOAT_EQ(career->GetSkillValue(i), 10.0f * float(i) + 1.5f) << i;
        EXPECT_EQ(career->GetRewardLevel(i), i % 4) << i;
    }
    // The copied skills must not stay behind in the shared data layer for later tests.
    dal.Reset();
}

} // namespace rewardflowtest
