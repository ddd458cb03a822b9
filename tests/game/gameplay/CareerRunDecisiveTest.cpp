// A seeded career of random event results and pursuit ends on the real career tables, race
// database and logic graph, checked after every step against a plain model of the reward, level,
// completion and logic rules: XP, cash, boosts, level and progress, unlocked events and levels,
// tracking rows, the pursuit count, the completion and the career flags.
#include "tests/game/gameplay/RewardTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace careerruntest {

using namespace rewardtest;

constexpr int kCareerRunEvents = 8;

struct CareerRunItem {
    const char* name;
    const char* kind;
    float amount;
};
// Order matters: events hand out items 0 to 3 by index modulo 4, a domination grants item 4 and
// level 2 grants item 5.
constexpr CareerRunItem kCareerRunItems[] = {{"items/engine", "engine_boost", 10.0f},
                                             {"items/earn", "earnings_boost", 20.0f},
                                             {"items/zone", "zone_multiplier", 1.0f},
                                             {"items/perf", "performance_boost", 5.0f},
                                             {"items/nos", "nos_boost", 20.0f},
                                             {"items/brakes", "brakes_boost", 10.0f}};
// Must stay ascending, because Levels() walks the list upwards and takes the last threshold met as
// the current level. The number of entries has to match kCareerRunLevels.
constexpr float kCareerRunThresholds[] = {0.0f, 150.0f, 400.0f, 800.0f, 1500.0f, 2500.0f};
constexpr int kCareerRunLevels = 6;

std::string CareerRunEventName(int i) { return "career/races/r" + std::to_string(i); }
std::string CareerRunEventId(int i) { return "r" + std::to_string(i); }

// The plain model of the career.
struct CareerRunModel {
    struct Event {
        float cash, cashDom, xp, xpDom;
        bool story, domList;
        int completionItem; // index into kCareerRunItems
        int unlock;         // event index or -1
        int flags = 0, rank = 0;
    };
    GRewardSettings settings;
    std::vector<Event> events;
    float xp = 0.0f;
    int64_t cash = 0;
    // The shipped rows start at 0 (a new career writes the zone multiplier maximum as 5).
    float boosts[11] = {};
    bool reached[kCareerRunLevels] = {};
    int level = 0;
    float progress = 0.0f;
    std::set<int> unlocked;
    std::set<int> levelUnlocks;
    int pursuits = 0;
    float completion = 0.0f;
    bool careerComplete = false, dominated = false, full = false;
    // The logic graph: t/count (complete_x_events 4 -> unlock r6), t/xp (complete_xp 600 -> unlock
    // r5), t/level (complete_level 4 -> career_complete).
    bool countActive = false, countFired = false, xpFired = false, levelFired = false;
    int countBaseline = 0;

    // A result of 1 is stored as an attempt but does not complete the event; 4, 8 and 12 do.
    static bool Completed(const Event& e) { return e.flags > 1; }

    // Amounts are percentages, so 10.0 adds 0.10, and repeated grants add up. Kind 2 is the
    // exception: it is assigned, so a second grant changes nothing.
    void Grant(int item)
    {
        const CareerRunItem& it = kCareerRunItems[item];
        const int kind = GRewardKindOf(it.kind);
        if (kind == 2) {
            boosts[2] = 5.0f;
        } else if (kind == 12) {
            // Kind 12 has no slot of its own, as boosts ends at index 10. It is spread over seven
            // slots instead, and an amount of 5.0 adds 0.05 to each.
            for (int k : {6, 8, 3, 5, 7, 9, 4})
                boosts[k] += it.amount / 100.0f;
        } else {
            boosts[kind] += it.amount / 100.0f;
        }
    }
    // Has to run after a change to xp. One award may cross several thresholds, and each newly
    // reached level then gives its rewards in ascending order. Going from 0 to 450 XP reaches
    // levels 0, 1 and 2 and leaves progress at 2 + (450 - 400) / 400 = 2.125.
    void Levels()
    {
        for (int n = 0; n < kCareerRunLevels; ++n) {
            if (!(xp >= kCareerRunThresholds[n]) || reached[n])
                continue;
            reached[n] = true;
            level = n;
            levelUnlocks.insert(n);
            if (n == 2)
                Grant(5);
            if (n == 3)
                unlocked.insert(7);
        }
        if (level + 1 < kCareerRunLevels) {
            const float span = kCareerRunThresholds[level + 1] - kCareerRunThresholds[level];
            progress = float(level) + (xp - kCareerRunThresholds[level]) / span;
        } else {
            progress = float(level);
        }
    }
    int CompletedCount() const
    {
        int n = 0;
        for (const Event& e : events)
            n += Completed(e) ? 1 : 0;
        return n;
    }
    void LogicPass()
    {
        // Conditions read the state at the start of the pass; the actions then run.
        const int count = CompletedCount() + pursuits;
        int available = 0;
        for (int i = 0; i < kCareerRunEvents; ++i)
            available += unlocked.count(i) != 0 && !Completed(events[size_t(i)]) ? 1 : 0;
        bool unlock6 = false, unlock5 = false, complete = false;
        if (!countFired) {
            // The baseline is taken on the first pass, which follows the first finished event or
            // paid pursuit, so that result is not among the four. If it completed an event, the
            // baseline is 1 and the trigger waits for a count of 5.
            if (!countActive) {
                countActive = true;
                countBaseline = count;
            }
            if (count >= countBaseline + 4 || available == 0)
                countFired = unlock6 = true;
        }
        if (!xpFired && xp >= 600.0f)
            xpFired = unlock5 = true;
        if (!levelFired && progress >= 4.0f)
            levelFired = complete = true;
        if (unlock6)
            unlocked.insert(6);
        if (unlock5)
            unlocked.insert(5);
        if (complete)
            careerComplete = true;
    }
    // Levels can give up to 28 points (2 * 14) and each completed story event gives one, over a
    // total of h + 28. Progress 3.5 with two of the four story events completed gives (2 * 2.5 +
    // 2) / 32 = 0.21875.
    void Completion()
    {
        int h = 0, g = 0, domTotal = 0, domDone = 0;
        for (const Event& e : events) {
            if (e.story) {
                ++h;
                g += Completed(e) ? 1 : 0;
            }
            if (e.domList) {
                ++domTotal;
                domDone += e.flags > 4 ? 1 : 0;
            }
        }
        const float L = std::min(14.0f, std::max(0.0f, progress - 1.0f));
        float c = std::clamp((2.0f * L + float(g)) / float(h + 28), 0.0f, 1.0f);
        if (!careerComplete && c > 0.99f)
            c = 0.99f;
        if (careerComplete && g == h && L >= 14.0f)
            c = 1.0f;
        completion = c;
        // Both flags below are latches: once set, nothing in the model clears them.
        if (!dominated && domDone == domTotal)
            dominated = true;
        if (!full && CompletedCount() == kCareerRunEvents)
            full = true;
    }
    // The result is paid against the state stored before it, then recorded, and LogicPass() and
    // Completion() come last because they read the new XP, unlocks and flags. A loss pays nothing
    // but still runs both.
    void EventFinished(int i, int flags, float style, int rank)
    {
        Event& e = events[size_t(i)];
        const bool won = (flags & 4) != 0, dom = (flags & 8) != 0;
        const bool completedBefore = Completed(e);
        const bool domBefore = completedBefore && (e.flags & 8) != 0;
        float cash = 0, xpAward = 0, domCash = 0, domXP = 0, bonus = 0;
        if (won || dom) {
            // A replay pays a quarter of the cash and no base XP: event 0 gives 100 cash and 40 XP
            // on the first win, then 25 cash.
            cash = completedBefore ? e.cash * settings.replayCashScale : e.cash;
            xpAward = completedBefore ? 0.0f : e.xp;
            const bool newDom = dom && !domBefore;
            if (newDom)
                domCash = e.cashDom, domXP = e.xpDom;
            // The style bonus is capped at half of the XP at stake. For event 0 that is 20 on a
            // first win (40 * 0.5), 30 on a first finish that dominates (60 * 0.5) and 10 when a
            // replay adds the domination (20 * 0.5). A plain replay awards no base XP, so its cap
            // is taken from e.xp and is 20 again.
            const float capBase = (completedBefore && !newDom) ? e.xp : xpAward + domXP;
            bonus = std::min(capBase * settings.eventXpScale, style * settings.stylePointXpScale);
            // The boost applies to the event cash but not to the domination cash, and the fraction
            // is dropped only after the three parts are summed. Items are granted further down, so
            // a cash boost won here counts from the next payout.
            const float boosted = cash * boosts[0];
            this->cash += int64_t(std::trunc(double(cash) + double(domCash) + double(boosted)));
            xp += bonus + xpAward + domXP;
            Levels();
            if (!completedBefore)
                Grant(e.completionItem);
            if (dom && !domBefore)
                Grant(4);
        }
        // A completed row is replaced only by its first domination, so a later win cannot lower
        // the flags or change the rank. An uncompleted row takes each new result.
        if (!completedBefore || (dom && !domBefore)) {
            e.flags = flags;
            e.rank = rank;
        }
        if ((won || dom) && e.unlock >= 0)
            unlocked.insert(e.unlock);
        LogicPass();
        Completion();
    }
    // Pays by whole level: progress 2.7 gives index 1, a base of 150 and a style bonus of at most
    // 75. Progress below 1 has no entry, and neither has level 5 with a list of four; both return
    // false and leave the state alone, without a logic pass.
    bool PursuitEnded(float style)
    {
        const double l = std::trunc(double(progress)) - 1.0;
        if (l < 0.0 || l >= double(settings.maxPursuitXp.size()))
            return false;
        const float base = settings.maxPursuitXp[size_t(l)];
        const float bonus = std::min(settings.pursuitXpScale * base, style * settings.stylePointXpScale);
        xp += bonus + base;
        Levels();
        ++pursuits;
        LogicPass();
        Completion();
        return true;
    }
};

class CareerRunDecisiveTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CareerRunDecisiveTest, SeededCareerMatchesThePlainModel)
{
    std::mt19937 rng(GetParam());
    RewardWorld world;
    CareerRunModel model;
    model.settings.replayCashScale = 0.25f;
    model.settings.eventXpScale = 0.5f;
    model.settings.stylePointXpScale = 0.1f;
    model.settings.pursuitXpScale = 0.5f;
    model.settings.maxPursuitXp = {100.0f, 150.0f, 200.0f, 250.0f};
    model.settings.zoneMultiplierIncrement = 0.5f;
    model.settings.zoneMultiplierMax = 4.0f;
    world.rewards.settings = model.settings;

    std::vector<RewardEvent> events;
    for (int i = 0; i < kCareerRunEvents; ++i) {
        RewardEvent e;
        e.name = CareerRunEventName(i);
        e.eventId = CareerRunEventId(i);
        CareerRunModel::Event m;
        m.cash = e.cash = 100.0f * float(i + 1);
        m.cashDom = e.cashDominate = 50.0f * float(i + 1);
        m.xp = e.xp = 40.0f * float(i + 1);
        m.xpDom = e.xpDominate = 20.0f * float(i + 1);
        m.story = e.story = i % 2 == 0;
        m.domList = i < 4;
        e.dominationTime = m.domList ? 60.0f : 0.0f;
        e.initiallyUnlocked = i < 3;
        m.completionItem = i % 4;
        e.rewardsForCompletion = {kCareerRunItems[m.completionItem].name};
        e.rewardsForDominate = {kCareerRunItems[4].name};
        // Events 0 to 4 unlock events 3 to 7. Events 5, 6 and 7 can also open through a trigger or
        // level 3, so an unlock may arrive twice.
        m.unlock = i + 3 < kCareerRunEvents ? i + 3 : -1;
        if (m.unlock >= 0)
            e.unlockEvents = {CareerRunEventName(m.unlock)};
        events.push_back(e);
        model.events.push_back(m);
        if (i < 3)
            model.unlocked.insert(i);
    }
    std::vector<RewardItem> items;
    for (const CareerRunItem& it : kCareerRunItems)
        items.push_back({it.name, it.kind, it.amount});
    std::vector<RewardLevel> levels;
    for (int n = 0; n < kCareerRunLevels; ++n) {
        RewardLevel l{"levels/n" + std::to_string(n), n, kCareerRunThresholds[n], {}, {}};
        if (n == 2)
            l.rewards = {"items/brakes"};
        if (n == 3)
            l.unlockEvents = {CareerRunEventName(7)};
        levels.push_back(l);
    }

    std::vector<GameplayRecord> records = EventRecords(events);
    for (GameplayRecord& r : ItemRecords(items))
        records.push_back(r);
    for (GameplayRecord& r : LevelRecords(levels))
        records.push_back(r);
    for (GameplayRecord& r : LogicRoots())
        records.push_back(r);
    // The numbers and targets below are repeated as constants in LogicPass(), as the level rewards
    // are in Levels(), so a change here needs the same change there.
    GameplayRecord count = RewardRec("n/count", "logic_node_complete_x_events");
    count.ints.push_back({"NumEvents", 4});
    GameplayRecord unlock6 = RewardRec("a/unlock6", "logic_action_unlock_event");
    unlock6.keyLinks.push_back(RewardLinks("UnlockEvents", {CareerRunEventName(6)}));
    GameplayRecord xp = RewardRec("n/xp", "logic_node_complete_xp");
    xp.floats.push_back({"XP", 600.0f});
    GameplayRecord unlock5 = RewardRec("a/unlock5", "logic_action_unlock_event");
    unlock5.keyLinks.push_back(RewardLinks("UnlockEvents", {CareerRunEventName(5)}));
    GameplayRecord level = RewardRec("n/level", "logic_node_complete_level");
    level.floats.push_back({"Level", 4.0f});
    for (GameplayRecord* r : {&count, &unlock6, &xp, &unlock5, &level})
        records.push_back(*r);
    records.push_back(RewardRec("a/complete", "logic_action_career_complete"));
    records.push_back(RewardTrigger("t/count", {"n/count", "a/unlock6"}));
    records.push_back(RewardTrigger("t/xp", {"n/xp", "a/unlock5"}));
    records.push_back(RewardTrigger("t/level", {"n/level", "a/complete"}));
    ASSERT_TRUE(world.Load(records)) << Attrib::GetLastVaultError();
    world.Start(events, levels);
    GRK3Game& g = *world.game;

    // A failed ASSERT leaves only the lambda, not the test, so HasFatalFailure() is tested after
    // each call. Floats are compared with tolerances, while cash is a whole number and must match
    // exactly.
    auto check = [&](int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_NEAR(g.GetExperience(), model.xp, 1e-2);
        ASSERT_EQ(world.rewards.cash, model.cash);
        for (int k = 0; k < 11; ++k)
            ASSERT_NEAR(g.GetBoost(k), model.boosts[k], 1e-5) << "boost " << k;
        ASSERT_EQ(g.Levels().GetCurrentLevel(), model.level);
        ASSERT_NEAR(g.Levels().GetProgress(), model.progress, 1e-4);
        for (int i = 0; i < kCareerRunEvents; ++i) {
            const std::string id = CareerRunEventId(i);
            ASSERT_EQ(world.Flags(id), model.events[size_t(i)].flags) << id;
            ASSERT_EQ(world.Int("SELECT Rank FROM CareerEventTracking WHERE Key = " +
                                std::to_string(RewardWorld::EventKey(id))),
                      model.events[size_t(i)].rank)
                << id;
            ASSERT_EQ(world.UnlockState(id) != 0, model.unlocked.count(i) != 0) << id;
        }
        for (int n = 0; n < kCareerRunLevels; ++n)
            ASSERT_EQ(g.Unlocks().IsLevelUnlocked(n), model.levelUnlocks.count(n) != 0) << "level " << n;
        ASSERT_EQ(int(g.GetPursuitEndCount()), model.pursuits);
        ASSERT_NEAR(g.GetCompletion(), model.completion, 1e-5);
        ASSERT_EQ(g.IsCareerComplete(), model.careerComplete);
        ASSERT_EQ(g.IsCareerDominated(), model.dominated);
        ASSERT_EQ(g.IsCareer100Percent(), model.full);
    };
    // Before the first step level 0 is still expected to be locked, because its threshold of 0
    // takes effect only when Levels() first runs.
    check(-1);
    if (::testing::Test::HasFatalFailure())
        return;

    const int flagChoices[] = {1, 4, 8, 12};
    for (int step = 0; step < 80; ++step) {
        // Plain remainders of mt19937 output give the same sequence with every standard library,
        // which the std distributions do not promise. Adding or moving a draw changes the whole
        // run of each seed.
        const float style = float(rng() % 4000);
        if (rng() % 4 == 0) {
            GRewardPoints points;
            points.stylePoints = style;
            const bool paid = GRewards::OnPursuitEnded(points);
            ASSERT_EQ(paid, model.PursuitEnded(style)) << step;
        } else {
            const int i = int(rng() % kCareerRunEvents);
            const int flags = flagChoices[rng() % 4];
            const int rank = 1 + int(rng() % 4);
            // The rank is not an argument of OnEventFinished, so it has to be set before the call.
            world.rewards.place = rank;
            GRewardPoints points;
            points.stylePoints = style;
            GRewards::OnEventFinished(uint32_t(flags), RewardKey(CareerRunEventName(i)), points);
            model.EventFinished(i, flags, style, rank);
        }
        check(step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The run went somewhere: levels were reached and the graph fired.
    EXPECT_GT(model.level, 1);
    EXPECT_TRUE(model.countFired);
}

// Each seed gets its own world and model, and has to reach level 2 and fire t/count by itself to
// pass the closing checks.
INSTANTIATE_TEST_SUITE_P(Seeds, CareerRunDecisiveTest, ::testing::Values(1u, 7u, 2024u, 99u));

} // namespace careerruntest
