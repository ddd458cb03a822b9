// The adaptive race bonus: which races get one, the rules of each race type, the career-progress
// share, the clamp to [-1, 1] and the single adjustment per race.
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/Curve.h"
#include "game/data/public/IData.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "game/gameplay/hubs/GHubModes.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/racestatus/GRaceBonus.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using rstest::RaceStatusFixture;
using rstest::TestRacerObject;

// Replaces the source of the stored value, the tuning, the career level and the racers' positions
// with plain fields, and records writes and curve reads so that a test can count them.
class RaceBonusRecordingServices : public GAdaptiveBonusServices {
public:
    // Read and written alike: a bonus created after an adjustment starts from the adjusted value.
    // Loops over cases therefore set it again in each pass.
    float stored = 0.0f;
    std::vector<float> writes;
    // Keyed by collection name. A collection the test did not fill gives a default-constructed
    // tuning instead of failing.
    std::map<std::string, GAdaptiveTuning> tuning;
    bool career = false;
    int level = 1;
    int levelCount = 1;
    float curve4 = 1.0f;
    float curve5 = 1.0f;
    // Holds each curve number with the argument it was read at, so a test can check the career
    // progress as well as the choice of curve.
    std::vector<std::pair<int, float>> curveCalls;
    // Keyed by the address of the racer's info, so entries must be set after Add has returned it,
    // and again once the racers were cleared and added anew.
    std::map<const GRacerInfo*, bVector3> positions;
    std::map<const GRacerInfo*, float> covered;

    float ReadValue() override { return stored; }
    void WriteValue(float value) override
    {
        stored = value;
        writes.push_back(value);
    }
    GAdaptiveTuning ReadTuning(const char* collection) override { return tuning[collection]; }
    float CurveValue(int curve, float x) override
    {
        curveCalls.emplace_back(curve, x);
        // Only curves 4 and 5 have a value here; reading another one gives 0.
        return curve == 4 ? curve4 : curve == 5 ? curve5 : 0.0f;
    }
    // Both outputs are written even when the result is false, so the level numbers count only if
    // `career` is set.
    bool CareerLevels(int* current, int* count) override
    {
        *current = level;
        *count = levelCount;
        return career;
    }
    bVector3 RacerPosition(GRacerInfo& racer) override
    {
        auto it = positions.find(&racer);
        // A racer without an entry stands at the origin, so two unset racers are 0 m apart.
        return it != positions.end() ? it->second : bVector3{0.0f, 0.0f, 0.0f};
    }
    float DistanceCovered(GRacerInfo& racer) override
    {
        auto it = covered.find(&racer);
        return it != covered.end() ? it->second : 0.0f;
    }
};

class RaceBonusTest : public RaceStatusFixture {
protected:
    void SetUp() override
    {
        RaceStatusFixture::SetUp();
        // Installed on top of the base fixture and removed before it in TearDown, so the base
        // teardown runs without a pointer to this object.
        GAdaptiveBonusServices::Install(&bonus);
    }
    void TearDown() override
    {
        GAdaptiveBonusServices::Install(nullptr);
        RaceStatusFixture::TearDown();
    }
    // A race of `type` over one 1000 m leg, with the adaptive-bonus switch on, at race time `t`.
    void StartRace(int type, float timeLimit = 0.0f, float t = 0.0f)
    {
        GRaceEventValues v = Event(type, timeLimit);
        // The race time the bonus sees comes from this start time; the highway tests check it
        // before relying on it.
        v.startTime = t;
        race->SetEventValues(v);
        race->ResetTimers();
        // With a single leg of 1000 m, one percent of race progress is 10 m, which is how the
        // distances in the tests below are worked out.
        const float legs[1] = {1000.0f};
        race->Route().SetLegs(legs, 1, false, 1);
        // The switch must be on before CreateRaceBonus, which makes no bonus without it. Tests
        // likewise fill the stored value and the tuning before calling StartRace.
        race->GetRaceSettingsBlock()->adaptiveBonus = true;
        race->CreateRaceBonus();
    }
    // Sets progress and place directly, with no driving. The place is not worked out from the
    // percent, so a test has to pass two values that agree.
    GRacerInfo* Add(TestRacerObject& object, float percent, int place)
    {
        GRacerInfo* r = race->AddRacerFromOpponent(&object);
        r->SetRacePercent(percent);
        r->SetPlace(place);
        return r;
    }
    GRaceBonus* Bonus() { return race->GetRaceBonus(); }

    RaceBonusRecordingServices bonus;
    // The only racer built with `true`. It is the human whose win, loss, restart or elimination
    // moves the value; the other two are opponents.
    TestRacerObject player{true};
    TestRacerObject rival;
    TestRacerObject third;
};

TEST_F(RaceBonusTest, OnlyKindOneRacesOfTheFourTypesWithTheSwitchGetABonus)
{
    struct Case {
        int type;
        bool switchOn;
        int kind;
        const char* expected; // null: no bonus
    };
    // The first four rows differ only in type. The others each break one condition: the switch
    // off, a kind other than 1, or one of the types 2 and 3.
    const Case cases[] = {
        {0, true, 1, typeid(GP2PRaceBonus).name()},       {1, true, 1, typeid(GCircuitRaceBonus).name()},
        {4, true, 1, typeid(GOutrunRaceBonus).name()},    {5, true, 1, typeid(GHighWayBattleBonus).name()},
        {1, false, 1, nullptr},                           {1, true, 2, nullptr},
        {2, true, 1, nullptr},                            {3, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        GRaceEventValues v = Event(c.type);
        v.eventKind = c.kind;
        race->SetEventValues(v);
        race->GetRaceSettingsBlock()->adaptiveBonus = c.switchOn;
        // The same race is used for every row, so the null expected after the type 5 row also
        // shows that the call removes the bonus made before it.
        race->CreateRaceBonus();
        GRaceBonus* made = race->GetRaceBonus();
        if (c.expected == nullptr) {
            EXPECT_EQ(made, nullptr) << "type " << c.type;
        } else {
            ASSERT_NE(made, nullptr) << "type " << c.type;
            // Compares the exact class of the object. A dynamic_cast would also accept a class
            // derived from the expected one.
            EXPECT_STREQ(typeid(*made).name(), c.expected);
        }
    }
}

TEST_F(RaceBonusTest, EachKindReadsItsOwnCollectionAndTheStoredValue)
{
    bonus.stored = 0.25f;
    // Race type 0 reads the collection "sprint". The stored value and the tuning differ, so
    // neither can pass for the other.
    bonus.tuning["sprint"].WinBonus = 0.5f;
    StartRace(0);
    auto* made = dynamic_cast<GAdaptiveBonus*>(Bonus());
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(race->GetRaceBonusValue(), 0.25f);
    EXPECT_FLOAT_EQ(made->Tuning().WinBonus, 0.5f);
}

TEST_F(RaceBonusTest, AnEasyWinRisesOnceAndASecondFinishDoesNotAdjustAgain)
{
    bonus.stored = 0.3f;
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    // The ramp runs from 0 to 800 m: a rival 400 m short gives 0.2 x 0.5 = 0.1 on top of the
    // stored 0.3.
    t.WinBonus = 0.2f, t.WinDistMin = 0.0f, t.WinDistMax = 800.0f;
    StartRace(1);
    ASSERT_FLOAT_EQ(race->GetRaceLength(), 1000.0f);
    Add(player, 100.0f, 1);
    Add(rival, 60.0f, 2);
    // This rival is 800 m short, which would be the full ramp and a value of 0.5. The expected 0.4
    // shows that the nearest rival decides.
    Add(third, 20.0f, 3);
    // The nearest rival is 400 m short: half of the ramp.
    EXPECT_EQ(race->NotifyRaceBonus(1, &player), 1);
    // The adjusted value is visible on the race at once and is also written out, exactly once.
    EXPECT_NEAR(race->GetRaceBonusValue(), 0.4f, 1e-6f);
    ASSERT_EQ(bonus.writes.size(), 1u);
    EXPECT_NEAR(bonus.writes[0], 0.4f, 1e-6f);
    // Anything later in the same race changes nothing.
    race->GetRacerInfoByIndex(0)->SetPlace(1);
    // The return value tells whether an adjustment was made. After the first one a finish (1), a
    // restart (2) and an elimination (0) are all refused.
    EXPECT_EQ(race->NotifyRaceBonus(1, &player), 0);
    EXPECT_EQ(race->NotifyRaceBonus(2, nullptr), 0);
    EXPECT_EQ(race->NotifyRaceBonus(0, &player), 0);
    EXPECT_EQ(bonus.writes.size(), 1u);
}

// The race's difficulty (what the racers' skill refresh reads, and what the gameplay answers the
// post-race screen) is the adaptive value its bonus started with, clamped: the win that moves the
// value is for the next race, so the racers still driving keep their strength. A race without a
// bonus has no difficulty.
TEST_F(RaceBonusTest, TheRacesDifficultyIsTheValueItsBonusStartedWith)
{
    GameplayDataLink gameplay;
    // A value no difficulty can have, so the test can tell an answer from an untouched output.
    float answered = 9.0f;
    bonus.stored = 0.3f;
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    t.WinBonus = 0.2f, t.WinDistMin = 0.0f, t.WinDistMax = 800.0f;
    StartRace(1);
    EXPECT_FLOAT_EQ(race->GetDifficultyBias(), 0.3f);
    Add(player, 100.0f, 1);
    Add(rival, 60.0f, 2);
    ASSERT_EQ(race->NotifyRaceBonus(1, &player), 1);
    EXPECT_NEAR(race->GetRaceBonusValue(), 0.4f, 1e-6f);
    // The win has moved the bonus value to 0.4, but the difficulty stays at the 0.3 the race began
    // with, and the gameplay gives the same answer.
    EXPECT_FLOAT_EQ(race->GetDifficultyBias(), 0.3f);
    ASSERT_TRUE(gameplay.RaceDifficulty(&answered));
    EXPECT_FLOAT_EQ(answered, 0.3f);

    // Far outside the range on purpose: the difficulty is limited to -1 although the stored value
    // is -3.
    bonus.stored = -3.0f;
    StartRace(0);
    EXPECT_FLOAT_EQ(race->GetDifficultyBias(), -1.0f);
    // Creating the bonus again with the switch off leaves the race without one. The difficulty is
    // then 0, and RaceDifficulty returns false without touching its output.
    race->GetRaceSettingsBlock()->adaptiveBonus = false;
    race->CreateRaceBonus();
    ASSERT_EQ(race->GetRaceBonus(), nullptr);
    EXPECT_EQ(race->GetDifficultyBias(), 0.0f);
    answered = 9.0f;
    EXPECT_FALSE(gameplay.RaceDifficulty(&answered));
    EXPECT_EQ(answered, 9.0f);
}

TEST_F(RaceBonusTest, ARacersFinishReachesTheBonusThroughTheRaceStatus)
{
    bonus.stored = 0.0f;
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    // The rival is 500 m short and the ramp ends at 500 m, so the whole 0.2 is expected.
    t.WinBonus = 0.2f, t.WinDistMin = 0.0f, t.WinDistMax = 500.0f;
    StartRace(1);
    GRacerInfo* p = Add(player, 100.0f, 1);
    Add(rival, 50.0f, 2);
    services.vehicles = {&player, &rival};
    // The test does not notify the bonus itself: finishing the racer must lead to the one write
    // checked below.
    p->FinishRace(kFinishReasonCompleted);
    ASSERT_EQ(bonus.writes.size(), 1u);
    EXPECT_NEAR(bonus.writes[0], 0.2f, 1e-6f);
}

TEST_F(RaceBonusTest, ValuesNeverLeaveTheUnitRange)
{
    struct Case {
        float stored;
        bool playerWins;
        float expected;
    };
    // Both cases overshoot widely. The win adds 5 to 0.95. The loss, 100 m behind on a 10 m ramp
    // and at 90 % progress, takes 4.5 from -0.95.
    const Case cases[] = {{0.95f, true, 1.0f}, {-0.95f, false, -1.0f}};
    for (const Case& c : cases) {
        // The race object is reused, so racers left from the previous case would count as rivals
        // in this one.
        race->ClearRacers();
        bonus.writes.clear();
        bonus.stored = c.stored;
        GAdaptiveTuning& t = bonus.tuning["circuit"];
        t.WinBonus = 5.0f, t.WinDistMin = 0.0f, t.WinDistMax = 10.0f;
        t.LossBonus = -5.0f, t.LossBonusMin = -5.0f, t.LossDistMin = 0.0f, t.LossDistMax = 10.0f;
        StartRace(1);
        Add(player, c.playerWins ? 100.0f : 90.0f, c.playerWins ? 1 : 2);
        Add(rival, c.playerWins ? 50.0f : 100.0f, c.playerWins ? 2 : 1);
        // The object passed is the one that finished. In the losing case that is the rival, and
        // its finish is what makes the human's value fall.
        EXPECT_EQ(race->NotifyRaceBonus(1, c.playerWins ? static_cast<ISimable*>(&player) : &rival), 1);
        EXPECT_FLOAT_EQ(race->GetRaceBonusValue(), c.expected);
        ASSERT_EQ(bonus.writes.size(), 1u);
        // What is written out is already clamped, not just the value the race reports.
        EXPECT_FLOAT_EQ(bonus.writes[0], c.expected);
    }
}

TEST_F(RaceBonusTest, NoAdjustmentWithOneRacerOrARivalAlreadyHome)
{
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    t.WinBonus = 0.5f, t.WinDistMax = 100.0f;
    StartRace(1);
    Add(player, 100.0f, 1);
    EXPECT_EQ(race->NotifyRaceBonus(1, &player), 0); // alone
    // A rival at 100 % has no distance left, so the ramp gives 0 and no adjustment is made.
    Add(rival, 100.0f, 2);
    EXPECT_EQ(race->NotifyRaceBonus(1, &player), 0); // the rival covered 100 %: g = 0
    // A second place finish is no win either.
    EXPECT_EQ(race->NotifyRaceBonus(1, &rival), 0);
    EXPECT_TRUE(bonus.writes.empty());
    // Refused notifications do not use up the race's single adjustment.
    EXPECT_FALSE(dynamic_cast<GAdaptiveBonus*>(Bonus())->IsApplied());
}

TEST_F(RaceBonusTest, ALossFallsByTheRampWeightedByTheHumansProgress)
{
    GAdaptiveTuning& t = bonus.tuning["sprint"];
    // Before weighting, the fall goes from -0.1 at 0 m to -0.4 at 1000 m. The -0.3 in the sum
    // below is the difference between the two ends.
    t.LossBonus = -0.4f, t.LossBonusMin = -0.1f, t.LossDistMin = 0.0f, t.LossDistMax = 1000.0f;
    StartRace(0);
    Add(rival, 100.0f, 1);
    // The 50 % enters twice: as the 500 m gap that gives the ramp its first 0.5, and as the
    // human's own progress, the last factor.
    Add(player, 50.0f, 2);
    // 500 m short: (-0.3 x 0.5 - 0.1) x 0.5.
    EXPECT_EQ(race->NotifyRaceBonus(1, &rival), 1);
    EXPECT_NEAR(race->GetRaceBonusValue(), -0.125f, 1e-6f);
}

TEST_F(RaceBonusTest, ARestartBehindTheLeaderAndAnEliminationFall)
{
    struct Case {
        int what;
        float expected;
    };
    // h = 40, a = 60: 200 m behind, half of the 400 m ramp, times 0.4.
    const Case cases[] = {{2, -0.1f}, {0, -0.04f}};
    for (const Case& c : cases) {
        race->ClearRacers();
        // The previous case wrote its result into the stored value, so without this the second
        // would start at -0.1.
        bonus.stored = 0.0f;
        GAdaptiveTuning& t = bonus.tuning["circuit"];
        t.RestartBonus = -0.5f, t.RestartDistMin = 0.0f, t.RestartDistMax = 400.0f;
        t.EliminationBonus = -0.2f, t.EliminationDistMin = 0.0f, t.EliminationDistMax = 400.0f;
        StartRace(1);
        Add(player, 40.0f, 2);
        Add(rival, 60.0f, 1);
        // A restart concerns the race and names no racer; an elimination passes the one who is
        // out.
        EXPECT_EQ(race->NotifyRaceBonus(c.what, c.what == 0 ? &player : nullptr), 1);
        EXPECT_NEAR(race->GetRaceBonusValue(), c.expected, 1e-6f) << "what " << c.what;
    }
}

TEST_F(RaceBonusTest, OutOfRaceRivalsDoNotCountForARestart)
{
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    t.RestartBonus = -0.5f, t.RestartDistMax = 400.0f;
    StartRace(1);
    Add(player, 40.0f, 2);
    GRacerInfo* r = Add(rival, 60.0f, 1);
    // The standing is the one that made the restart fall by 0.1 in the test above. With the only
    // rival out of the race there is no leader to be behind, and nothing is adjusted.
    r->AddFlags(0x4A); // finished with a failure
    EXPECT_EQ(race->NotifyRaceBonus(2, nullptr), 0);
    EXPECT_TRUE(bonus.writes.empty());
}

TEST_F(RaceBonusTest, CareerProgressSharesARiseAndAFallByTheirCurves)
{
    struct Case {
        bool win;
        int curve;
        float expected;
    };
    // Level 3 of 5: progress 0.5; rises take curve 4 (0.5), falls curve 5 (0.25). The loss at 50 %
    // is -0.1 x 0.5 before the share.
    const Case cases[] = {{true, 4, 0.05f}, {false, 5, -0.0125f}};
    for (const Case& c : cases) {
        race->ClearRacers();
        bonus.stored = 0.0f;
        bonus.curveCalls.clear();
        bonus.career = true, bonus.level = 3, bonus.levelCount = 5;
        bonus.curve4 = 0.5f, bonus.curve5 = 0.25f;
        GAdaptiveTuning& t = bonus.tuning["circuit"];
        // The ramp ends at 1 m, so the rival's 500 m give the full WinBonus and only the career
        // share is left to check.
        t.WinBonus = 0.1f, t.WinDistMin = 0.0f, t.WinDistMax = 1.0f;
        // With both ends of the loss ramp equal, the distance has no effect and the loss distances
        // need not be set.
        t.LossBonus = -0.1f, t.LossBonusMin = -0.1f;
        StartRace(1);
        Add(player, c.win ? 100.0f : 50.0f, c.win ? 1 : 2);
        Add(rival, c.win ? 50.0f : 100.0f, c.win ? 2 : 1);
        race->NotifyRaceBonus(1, c.win ? static_cast<ISimable*>(&player) : &rival);
        // One read per adjustment: a rise must not touch the curve for falls, nor a fall the curve
        // for rises.
        ASSERT_EQ(bonus.curveCalls.size(), 1u);
        EXPECT_EQ(bonus.curveCalls[0].first, c.curve);
        EXPECT_FLOAT_EQ(bonus.curveCalls[0].second, 0.5f);
        EXPECT_NEAR(race->GetRaceBonusValue(), c.expected, 1e-6f);
    }
}

TEST_F(RaceBonusTest, AOneLevelTableIsTheStartOfTheCareer)
{
    // The progress formula would divide 0 by 0 here. The curve must be read at 0 instead, since a
    // NaN would pass into the value and from there into the stored one.
    bonus.career = true, bonus.level = 1, bonus.levelCount = 1;
    GAdaptiveTuning& t = bonus.tuning["circuit"];
    t.WinBonus = 0.1f, t.WinDistMax = 1.0f;
    StartRace(1);
    Add(player, 100.0f, 1);
    Add(rival, 50.0f, 2);
    race->NotifyRaceBonus(1, &player);
    ASSERT_EQ(bonus.curveCalls.size(), 1u);
    EXPECT_FLOAT_EQ(bonus.curveCalls[0].second, 0.0f);
    EXPECT_TRUE(std::isfinite(race->GetRaceBonusValue()));
}

TEST_F(RaceBonusTest, HighwayTargetTimeUsesTheMarginClampedToTenthAndOne)
{
    struct Case {
        float margin;
        float limit;
        float defaultTarget;
        float target;
        float cap;
    };
    // The target is the limit times the clamped margin: 0.05 counts as 0.1 and gives 10 s of 100.
    // Without a limit the default is the target, and the cap follows from dividing by the margin:
    // 30 / 0.5 = 60.
    const Case cases[] = {
        {0.05f, 100.0f, 0.0f, 10.0f, 100.0f}, // below 0.1
        {2.0f, 100.0f, 0.0f, 100.0f, 100.0f}, // above 1
        {0.5f, 100.0f, 0.0f, 50.0f, 100.0f},
        {0.5f, 0.0f, 30.0f, 30.0f, 60.0f}, // no limit: the default target time
    };
    for (const Case& c : cases) {
        GAdaptiveTuning& t = bonus.tuning["highwaybattle"];
        t.TimeMargin = c.margin, t.DefaultTargetTime = c.defaultTarget;
        // No racers are added: both times are fixed by the tuning and the limit alone, and each
        // call creates a new bonus.
        StartRace(5, c.limit);
        auto* made = dynamic_cast<GHighWayBattleBonus*>(Bonus());
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->TargetTime(), c.target) << "margin " << c.margin;
        EXPECT_FLOAT_EQ(made->TimeCap(), c.cap) << "margin " << c.margin;
    }
}

TEST_F(RaceBonusTest, HighwayWinEarlyAndLateAndAZeroTargetTime)
{
    struct Case {
        float t;
        float defaultTarget;
        float expected;
    };
    // No limit, margin 0.5: T = default target, C = 2 T. WinBonus 0.2, WinLateBonus -0.1.
    const Case cases[] = {
        {25.0f, 100.0f, 0.15f},  // early: 0.2 x (1 - 0.25)
        {150.0f, 100.0f, -0.05f}, // late: -0.1 x ramp(150, 100, 200)
        {10.0f, 0.0f, 0.0f},      // a zero target time: late, empty ramp, no change
    };
    for (const Case& c : cases) {
        race->ClearRacers();
        bonus.stored = 0.0f;
        bonus.writes.clear();
        GAdaptiveTuning& t = bonus.tuning["highwaybattle"];
        // The limit is 0 in each case, so the target is the default time itself. At 100 the cap is
        // 200, and a time of 150 lies halfway between them.
        t.TimeMargin = 0.5f, t.DefaultTargetTime = c.defaultTarget;
        t.WinBonus = 0.2f, t.WinLateBonus = -0.1f;
        StartRace(5, 0.0f, c.t);
        // The expected values depend on the race time alone, so the test first makes sure that the
        // start time took effect.
        ASSERT_NEAR(race->GetRaceTime(), c.t, 1e-3f);
        Add(player, 100.0f, 1);
        Add(rival, 50.0f, 2);
        // The return value is left unchecked because the third case expects no change.
        race->NotifyRaceBonus(1, &player);
        EXPECT_NEAR(race->GetRaceBonusValue(), c.expected, 1e-5f) << "t " << c.t;
        // With a zero target, target and cap are both 0; dividing by the length of that ramp would
        // give a value that is not finite.
        EXPECT_TRUE(std::isfinite(race->GetRaceBonusValue()));
    }
}

TEST_F(RaceBonusTest, OutrunWinsByTheDuelDistanceAndLosesByTheDistanceShare)
{
    GAdaptiveTuning& t = bonus.tuning["outrun"];
    // The 50 m between the cars are a quarter of the 200 m ramp: 0.4 x 0.25 = 0.1. The 500 m of
    // route between the racers would have given the full 0.4, so the positions are what counts.
    t.WinBonus = 0.4f, t.WinDistMin = 0.0f, t.WinDistMax = 200.0f;
    t.LossBonus = -0.4f, t.LossBonusMin = -0.2f, t.LossDistMin = 0.0f, t.LossDistMax = 100.0f;
    StartRace(4);
    GRacerInfo* p = Add(player, 100.0f, 1);
    GRacerInfo* r = Add(rival, 50.0f, 2);
    bonus.positions[p] = bVector3{0.0f, 0.0f, 0.0f};
    bonus.positions[r] = bVector3{30.0f, 0.0f, 40.0f}; // 50 m apart
    EXPECT_EQ(race->NotifyRaceBonus(1, &player), 1);
    EXPECT_NEAR(race->GetRaceBonusValue(), 0.1f, 1e-6f);

    // The player's vehicle blown up: the loss rule, 50 m behind (half the ramp), having covered
    // 300 of the duel's 800 m: share 0.375, doubled.
    race->ClearRacers();
    // The second half starts from 0 with a new bonus, because the first one has already made its
    // adjustment.
    bonus.stored = 0.0f;
    StartRace(4);
    p = Add(player, 30.0f, 2);
    r = Add(rival, 60.0f, 1);
    bonus.positions[p] = bVector3{0.0f, 0.0f, 0.0f};
    bonus.positions[r] = bVector3{50.0f, 0.0f, 0.0f};
    bonus.covered[p] = 300.0f;
    bonus.covered[r] = 500.0f;
    // Announced as an elimination, but no elimination tuning is set for this collection; the value
    // can only come from the loss tuning.
    EXPECT_EQ(race->NotifyRaceBonus(0, &player), 1);
    // Half the loss ramp is -0.2 + (-0.2 x 0.5) = -0.3, and the doubled share is 2 x 0.375 = 0.75,
    // together -0.225.
    EXPECT_NEAR(race->GetRaceBonusValue(), -0.3f * 0.75f, 1e-6f);
}

TEST(RaceBonusCurves, TheDefaultServicesEvaluateTheRegisteredBlockOfFiveCurves)
{
    GAdaptiveBonusServices defaults;
    // Asked before a block is registered, so the result does not depend on the curves set up
    // below.
    EXPECT_EQ(defaults.CurveValue(4, 0.5f), 0.0f); // no block, no class: empty curves
    float x[2] = {0.0f, 1.0f}, y[2] = {0.0f, 1.0f}, y2[2] = {0.0f, 0.0f};
    Curve curves[5];
    // Curve numbers start at 1: curve 4 is the element at index 3. The other four curves stay
    // empty.
    curves[3].Attach(bCurveRange{0.0f, 1.0f, 0.2f, 0.6f}, x, y, y2, 2);
    // The entry carries the address of the local array, not a copy made here, so the table is
    // withdrawn at the end of the test before the array goes away.
    const Attrib::StaticBlockEntry table[1] = {{UCrc32::Constant("adaptivedifficulty"), curves, sizeof curves}};
    Attrib::SetStaticBlockTable(table, 1);
    EXPECT_FLOAT_EQ(defaults.CurveValue(4, 0.5f), curves[3].GetValueClamped(0.5f));
    EXPECT_FLOAT_EQ(defaults.CurveValue(4, 7.0f), curves[3].GetValueClamped(1.0f)); // clamped
    // The numbers 0 and 6 lie just outside the five curves on either side and give 0 instead of
    // reading past the array.
    EXPECT_EQ(defaults.CurveValue(0, 0.5f), 0.0f);
    EXPECT_EQ(defaults.CurveValue(6, 0.5f), 0.0f);
    Attrib::SetStaticBlockTable(nullptr, 0);
}

// The class's curves reach their readers, each clamped to its range: the AI's difficulty factor by
// a racer's skill (curve 1 for a positive bias, curve 2 for a bias of 0 or below) and the career
// race set-up's catch-up by the adaptive value (curve 3); without the class data all three are 0.
TEST(RaceBonusCurves, TheAIsDifficultyFactorAndTheCareerCatchUpAreTheClassCurves)
{
    // Straight lines: points on the normalised axes, mapped onto the ranges.
    float x[2] = {0.0f, 1.0f}, falling[2] = {1.0f, 0.0f}, rising[2] = {0.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
    Curve curves[5];
    // The first curve falls from 0.5 to 0.2 and the second rises from 0.2 to 0.5. At skill 0.25
    // they give 0.2 + 0.75 x 0.3 = 0.425 and 0.2 + 0.25 x 0.3 = 0.275, so swapped curves would be
    // noticed.
    curves[0].Attach(bCurveRange{0.0f, 1.0f, 0.2f, 0.5f}, x, falling, zero, 2);
    curves[1].Attach(bCurveRange{0.0f, 1.0f, 0.2f, 0.5f}, x, rising, zero, 2);
    curves[2].Attach(bCurveRange{-1.0f, 1.0f, -0.1f, 0.1f}, x, rising, zero, 2);
    GameplayDataLink gameplay;
    GHubServices hub;
    // Both readers are tried before the table is set, which covers the case without class data.
    EXPECT_EQ(gameplay.DifficultyCurveValue(true, 0.25f), 0.0f);
    EXPECT_EQ(hub.CareerCatchUp(0.5f), 0.0f);
    const Attrib::StaticBlockEntry table[1] = {{UCrc32::Constant("adaptivedifficulty"), curves, sizeof curves}};
    Attrib::SetStaticBlockTable(table, 1);
    struct Case {
        bool positive;
        float skill;
        float expected;
    };
    // The last two cases leave the range: skill 3 counts as 1 on the falling curve and skill -1 as
    // 0 on the rising one, and both end at 0.2.
    const Case cases[] = {{true, 0.25f, 0.425f}, {false, 0.25f, 0.275f}, {true, 1.0f, 0.2f},
                          {false, 1.0f, 0.5f},   {true, 3.0f, 0.2f},     {false, -1.0f, 0.2f}};
    for (const Case& c : cases)
        EXPECT_NEAR(gameplay.DifficultyCurveValue(c.positive, c.skill), c.expected, 1e-5f)
            << (c.positive ? "positive" : "not positive") << " bias, skill " << c.skill;
    // On the range from -1 to 1 the value 0.5 lies at 0.75 of the axis, which maps to -0.1 + 0.75
    // x 0.2 = 0.05. An input of 4 stops at the upper end, 0.1.
    EXPECT_NEAR(hub.CareerCatchUp(0.5f), 0.05f, 1e-5f);
    EXPECT_NEAR(hub.CareerCatchUp(-0.25f), -0.025f, 1e-5f);
    EXPECT_NEAR(hub.CareerCatchUp(4.0f), 0.1f, 1e-5f);
    Attrib::SetStaticBlockTable(nullptr, 0);
}

// A career race's set-up reads the saved adaptive value from the data layer and adds the catch-up
// curve's value at it to the three minima of the opponents' strength windows; a value the layer
// holds as NaN (a damaged save) adds nothing.
TEST(RaceBonusCurves, ACareerRaceSetUpRaisesTheStrengthMinimaByTheCatchUpAtTheSavedValue)
{
    // A data layer that knows a single id. For any other it returns false and leaves the output
    // alone.
    class AdaptiveData : public IData {
    public:
        float value = 0.5f;
        bool GetFloat(int32_t id, int32_t index, float* out) override
        {
            (void)index;
            if (id != 6000)
                return false;
            *out = value;
            return true;
        }
    } data;
    ScopedSeam<IData> dataSeam(&data);
    float x[2] = {0.0f, 1.0f}, rising[2] = {0.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
    Curve curves[5];
    curves[2].Attach(bCurveRange{-1.0f, 1.0f, -0.1f, 0.1f}, x, rising, zero, 2);
    const Attrib::StaticBlockEntry table[1] = {{UCrc32::Constant("adaptivedifficulty"), curves, sizeof curves}};
    Attrib::SetStaticBlockTable(table, 1);
    struct Case {
        float saved;
        float raised;
    };
    // The catch-up can also lower the minima: a saved -1 gives -0.1. The NaN case must give
    // exactly the plain setup, as a NaN carried into the fractions would fail the comparison.
    const Case cases[] = {{0.5f, 0.05f}, {-1.0f, -0.1f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        data.value = c.saved;
        // Hub and settings are made anew for each saved value, so nothing raised in one case is
        // added to in the next.
        GCareerHub hub(UCrc32::HashString("career_hub_test"));
        GRaceSettings settings;
        hub.FillRaceSetup(nullptr, &settings);
        EXPECT_TRUE(settings.career);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(settings.skillFractions[i], c.raised, 1e-5f) << "saved " << c.saved << ", fraction " << i;
        // The remaining eight fractions must stay untouched, which is why they are compared
        // exactly and not within a tolerance.
        for (int i = 3; i < 11; ++i)
            EXPECT_EQ(settings.skillFractions[i], 0.0f) << "saved " << c.saved << ", fraction " << i;
    }
    Attrib::SetStaticBlockTable(nullptr, 0);
}

} // namespace
