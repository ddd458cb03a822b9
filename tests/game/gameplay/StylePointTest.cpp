// Style points and the zone multiplier: repeats and chains, rounding to tens, zone levels up and
// down, the idle and crash losses, the settings' checked indexes, and the activity made by name.
#include "game/gameplay/progress/GStylePoints.h"

#include "../engine/ScopedSeam.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/progress/GPresentationQueue.h"
#include "game/gameplay/public/GHub.h"

#include "game/core/UCrc32.h"
#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Stands in for the game around the manager: the tests set the public inputs, and each outgoing
// call is appended to a vector or counted so its values and order can be checked.
class StylePointRecorder : public GStylePointServices {
public:
    GStylePointSettings settings;
    bool copsAndRobbers = false, hasPlayer = true;
    // The cap the tests lower to limit the levels; settings.zoneMultiplierMax is a separate value,
    // left at 5 by the fixture.
    float boost = 0.0f, zoneMax = 5.0f;
    // An arbitrary non-zero handle that the crash test copies into body1; without a player the
    // service reports 0.
    uint32_t handle = 77;
    GStylePlayerValues values;
    std::vector<float> intensities, playerValues, statistics;
    std::vector<bool> zoneMessages;
    std::vector<std::vector<float>> ups; // {points, category, tag}
    int rebuilds = 0;

    GStylePointSettings Settings() override { return settings; }
    bool IsOnlineCopsAndRobbers() override { return copsAndRobbers; }
    float StyleBoost() override { return boost; }
    float ZoneMultiplierMax() override { return zoneMax; }
    void SetScreenEffectIntensity(float v) override { intensities.push_back(v); }
    void SetPlayerZoneValue(float v) override { playerValues.push_back(v); }
    void AddStatisticsStylePoints(float p) override { statistics.push_back(p); }
    void PostZoneMultiplier(bool decreasing) override { zoneMessages.push_back(decreasing); }
    void PostStylePointUp(float points, int category, int tag) override
    {
        // Category and tag are stored as floats so that one call fits one vector; tests read the
        // tag back at index 2.
        ups.push_back({points, float(category), float(tag)});
    }
    bool ReadPlayerValues(GStylePlayerValues* out) override
    {
        // Without a player the output is left untouched and the false result tells the caller so.
        if (hasPlayer)
            *out = values;
        return hasPlayer;
    }
    uint32_t PlayerSimableHandle() override { return hasPlayer ? handle : 0u; }
    void RebuildHubEventList() override { ++rebuilds; }
};

// GoogleTest makes a new fixture for each test, so the recorder starts empty every time. SetUp
// installs it before a test builds its manager, because the constructor already reports to the
// services.
class StylePoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an increment of 1 the multiplier values 1, 2 and 3 stand for consecutive zone
        // levels, which keeps the expected numbers whole.
        recorder.settings.zoneMultiplierIncrement = 1.0f;
        recorder.settings.zoneMultiplierMax = 5.0f;
        GStylePointServices::Install(&recorder);
    }
    void TearDown() override { GStylePointServices::Install(nullptr); }
    // Gives -1 while no award has been posted, which differs from a posted award of 0.
    float LastPoints() const { return recorder.ups.empty() ? -1.0f : recorder.ups.back()[0]; }
    StylePointRecorder recorder;
};

// The repeat factor halves its distance to 1 with each award: 0, 0.5, 0.75, 0.875. An award pays
// 100 * (1 - factor), so the three give 100, 50 and 25, the last rounded to 30, and the total is
// 180.
TEST_F(StylePoint, ThreeAwardsInOneCategoryGiveHundredFiftyThirty)
{
    IGameplaySystemMgr manager;
    std::vector<float> points;
    for (int i = 0; i < 3; ++i) {
        manager.AwardStylePoints(100.0f, 5, 0);
        points.push_back(LastPoints());
    }
    EXPECT_EQ(points, (std::vector<float>{100.0f, 50.0f, 30.0f}));
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(5), 0.875f);
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 180.0f);
    EXPECT_EQ(recorder.statistics, (std::vector<float>{100.0f, 50.0f, 30.0f}));
}

TEST_F(StylePoint, AwardsRoundToTensWithAFloorOfTen)
{
    struct Case {
        float amount;
        float points;
    };
    // Halves round up, so 15 gives 20 and 25 gives 30, while 14 gives 10. A positive amount below
    // ten is lifted to 10, zero and losses pay 0, and 1e12 is cut to 1e9.
    const Case cases[] = {{3.0f, 10.0f}, {14.0f, 10.0f}, {15.0f, 20.0f}, {10.0f, 10.0f}, {25.0f, 30.0f},
                          {0.0f, 0.0f},  {-40.0f, 0.0f}, {1.0e12f, 1.0e9f}};
    for (const Case& c : cases) {
        // A new manager per case, since a second award in category 0 would be cut by the repeat
        // factor.
        IGameplaySystemMgr manager;
        manager.AwardStylePoints(c.amount, 0, 0);
        EXPECT_FLOAT_EQ(LastPoints(), c.points) << c.amount;
    }
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    // The total is checked here because LastPoints could still show the award of the last case.
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 0.0f) << "a non-finite award gives nothing";
}

// Category 14 grows where others shrink: its factor counts the chain, so the awards pay 100 times
// 1, 2 and 3. The first keeps the caller's tag 9; after that the count 1, then 2, replaces it.
TEST_F(StylePoint, ChainOfCategoryFourteenDoublesThenTriplesAndOtherCategoryBreaksIt)
{
    IGameplaySystemMgr manager;
    std::vector<float> points, tags;
    for (int i = 0; i < 3; ++i) {
        manager.AwardStylePoints(100.0f, 14, 9);
        points.push_back(LastPoints());
        tags.push_back(recorder.ups.back()[2]);
    }
    EXPECT_EQ(points, (std::vector<float>{100.0f, 200.0f, 300.0f}));
    EXPECT_EQ(tags, (std::vector<float>{9.0f, 1.0f, 2.0f})) << "the chain count becomes the tag";
    // One award elsewhere sets the chain's factor back to 0, so the next award in category 14 pays
    // the single 100 again.
    manager.AwardStylePoints(100.0f, 3, 0);
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(14), 0.0f);
    manager.AwardStylePoints(100.0f, 14, 0);
    EXPECT_FLOAT_EQ(LastPoints(), 100.0f);
}

TEST_F(StylePoint, MultiplierAndBoostScalePoints)
{
    recorder.boost = 0.5f;
    recorder.settings.zoneMultiplierIncrement = 0.5f;
    IGameplaySystemMgr manager;
    manager.SetZoneMultiplier(2.0f);
    manager.AwardStylePoints(100.0f, 0, 0);
    // (2 - 1) * 100 + 100 = 200, boosted by half: 300.
    EXPECT_FLOAT_EQ(LastPoints(), 300.0f);
    // No thresholds are set here, so the 100 stays as progress and is not spent on a level.
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 100.0f) << "the zone counts the unscaled points";
}

TEST_F(StylePoint, ZoneLevelsRiseAndFall)
{
    recorder.settings.zoneMultiplierThreshold = {100.0f, 200.0f, 300.0f};
    recorder.settings.zoneMultiplierPlayerValue = {0.1f, 0.2f, 0.3f};
    IGameplaySystemMgr manager;
    // Building the manager already sent its first values; clearing them leaves those of the award.
    recorder.intensities.clear();
    recorder.playerValues.clear();
    // Of the 150 points, 100 pay for the first threshold and raise the multiplier to 2. The other
    // 50 count towards the second threshold, so the progress is 50 / 200 = 0.25, and the player
    // value is the second entry, 0.2.
    manager.AwardStylePoints(150.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 2.0f);
    EXPECT_EQ(manager.GetZoneLevel(), 2);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 50.0f);
    EXPECT_FLOAT_EQ(manager.GetZoneProgress(), 0.25f);
    ASSERT_FALSE(recorder.intensities.empty());
    EXPECT_FLOAT_EQ(recorder.intensities.back(), 0.475f);
    EXPECT_FLOAT_EQ(recorder.playerValues.back(), 0.2f);
    // The loss is larger than the 50 points held, so the zone drops one level. The lower level
    // starts at 0, and the shortfall of 50 is not carried into it.
    manager.AwardStylePoints(-100.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 0.0f);
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 150.0f) << "a loss takes no points";
    EXPECT_TRUE(recorder.zoneMessages.back()) << "MZoneMultiplier tells of a decrease";
    // Two levels at once, then held full at the top.
    // Each level's threshold is spent, also at the top where the multiplier stays.
    recorder.zoneMax = 3.0f;
    // From level 1 with no progress, 900 - 100 - 200 reaches the cap of 3 with 600 left. The top
    // threshold takes another 300, and the last 300 fill it exactly. The zone counts the whole
    // 900, although category 0 was awarded before and its points are cut for repeating.
    manager.AwardStylePoints(900.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 3.0f);
    EXPECT_FLOAT_EQ(manager.GetZoneProgress(), 1.0f);
    EXPECT_TRUE(manager.IsZoneFull());
    // The extra 50 would make 350; progress is held at the top threshold of 300.
    manager.AwardStylePoints(50.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 300.0f) << "a full zone is held full";
}

// Checks both ends of the range: at the lowest level a loss has no level to fall to and the
// progress stops at 0, and with a cap of 1 even 5000 points can't raise the multiplier.
TEST_F(StylePoint, LossAtLevelZeroAndOneLevelMaximumLeaveTheMultiplier)
{
    recorder.settings.zoneMultiplierThreshold = {100.0f, 200.0f};
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(-500.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 0.0f);
    recorder.zoneMax = 1.0f;
    manager.AwardStylePoints(5000.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
}

TEST_F(StylePoint, MissingOrShortSettingsNeverIndexOutsideOrDivideByZero)
{
    // No thresholds: no level change, no crash loss; a zero increment: no level at all.
    IGameplaySystemMgr manager;
    // An empty threshold list leaves the 1000 points without a level to measure them against, so
    // the progress share must read 0 and not come from a division by zero.
    manager.AwardStylePoints(1000.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetZoneProgress(), 0.0f);
    recorder.settings.zoneMultiplierIncrement = 0.0f;
    recorder.settings.zoneMultiplierThreshold = {10.0f};
    recorder.settings.zonePointDecaySpeed = 5.0f;
    recorder.settings.zonePointDecay = 10.0f;
    recorder.settings.zonePointDecayMultiplier = 1.0f;
    // An increment of 0 has no levels to count, so -1 is returned as a marker that must not be
    // used as an index.
    EXPECT_EQ(IGameplaySystemMgr::LevelIndex(1.0f, 0.0f), -1);
    manager.AwardStylePoints(100.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
    manager.Step(100.0f);
    EXPECT_TRUE(std::isfinite(manager.GetStylePoints()));
    // Player values shorter than the levels are not read past their end.
    recorder.settings.zoneMultiplierIncrement = 1.0f;
    recorder.settings.zoneMultiplierThreshold = {10.0f, 10.0f, 10.0f};
    recorder.settings.zoneMultiplierPlayerValue = {0.5f};
    // The new manager starts at the first level, whose player value exists, so exactly one value
    // is sent.
    IGameplaySystemMgr fresh;
    EXPECT_EQ(recorder.playerValues, (std::vector<float>{0.5f}));
    recorder.playerValues.clear();
    // With thresholds of 10 the award climbs two levels, 25 - 10 - 10, and leaves 5. The second
    // and third levels have no entry in the one-element list, so no player value is sent for them.
    fresh.AwardStylePoints(25.0f, 0, 0);
    EXPECT_FLOAT_EQ(fresh.GetZoneMultiplier(), 3.0f);
    EXPECT_TRUE(recorder.playerValues.empty());
}

TEST_F(StylePoint, StandingStillCostsZoneProgressAfterTheInitialTime)
{
    // High enough that the 50 points below don't raise a level, which leaves the progress to show
    // the idle loss alone.
    recorder.settings.zoneMultiplierThreshold = {1000.0f};
    recorder.settings.zonePointDecaySpeed = 10.0f;
    recorder.settings.zonePointDecayInitialTime = 2.0f;
    recorder.settings.zonePointDecayTime = 1.0f;
    recorder.settings.zonePointDecay = 5.0f;
    recorder.settings.zonePointDecayMultiplier = 2.0f;
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(50.0f, 0, 0);
    recorder.values.speed = 0.0f;
    // The idle timer starts at the initial 2 seconds, so the first second costs nothing. The next
    // one brings it to 0 and takes 5 * 2 = 10 points, 50 to 40, after which the timer restarts at
    // the shorter decay time of 1.
    manager.Step(1.0f);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 50.0f);
    manager.Step(1.0f);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 40.0f);
    EXPECT_FLOAT_EQ(manager.GetIdleTimer(), 1.0f);
    // Half the standing-still speed halves the loss; driving resets the timer.
    recorder.values.speed = -5.0f;
    manager.Step(1.0f);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 35.0f);
    // At 20, above the limit of 10, nothing is lost and the timer returns to the initial 2
    // seconds.
    recorder.values.speed = 20.0f;
    manager.Step(1.0f);
    EXPECT_FLOAT_EQ(manager.GetIdleTimer(), 2.0f);
    EXPECT_FLOAT_EQ(manager.GetPlayerSpeed(), 20.0f);
}

TEST_F(StylePoint, RepeatFactorsDecayExceptTheChain)
{
    recorder.settings.stylePointDecay = 0.5f;
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(100.0f, 5, 0);
    manager.AwardStylePoints(100.0f, 14, 0);
    manager.AwardStylePoints(100.0f, 14, 0);
    // Category 5 stands at 0.5 after one award and loses half of that in one second, which leaves
    // 0.25. Category 14 keeps its chain count of 1, since time does not break a chain.
    manager.Step(1.0f);
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(5), 0.25f);
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(14), 1.0f);
    // Ten seconds at a rate of 0.5 would carry the factor below zero, and a negative factor would
    // pay more than the full award, so it is floored.
    manager.Step(10.0f);
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(5), 0.0f) << "floored at 0";
}

// A crash costs 0.1 of the level's threshold of 200, which is 20 points whatever the progress is:
// 100 to 80, and later 80 to 60.
TEST_F(StylePoint, CrashOfThePlayerCostsAShareOfTheLevelOncePerCooldown)
{
    recorder.settings.zoneMultiplierThreshold = {200.0f};
    recorder.settings.zonePointCollisionPenalty = 0.1f;
    recorder.settings.zonePointCollisionPenaltyTime = 3.0f;
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(100.0f, 0, 0);
    Sim::Collision::Info crash{};
    crash.kindFlags = 2;
    crash.body1 = recorder.handle;
    manager.OnCollision(crash);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 80.0f);
    manager.OnCollision(crash);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 80.0f) << "within the cooldown";
    // Runs out the cooldown of 3 seconds, so the ignored crashes that follow are refused for their
    // kind or handle and not for their timing.
    manager.Step(3.0f);
    crash.kindFlags = 1;
    manager.OnCollision(crash);
    crash.kindFlags = 2;
    crash.body1 = 5;
    manager.OnCollision(crash);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 80.0f) << "another kind or another party";
    crash.body1 = recorder.handle;
    // It counts at once, which also shows that the two ignored crashes started no cooldown of
    // their own.
    manager.OnCollision(crash);
    EXPECT_FLOAT_EQ(manager.GetRawZoneProgress(), 60.0f);
}

TEST_F(StylePoint, OnlineCopsAndRobbersAwardsNothing)
{
    recorder.copsAndRobbers = true;
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(100.0f, 0, 0);
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 0.0f);
    EXPECT_TRUE(recorder.ups.empty());
}

TEST_F(StylePoint, ResetAndCostToState)
{
    IGameplaySystemMgr manager;
    manager.AwardStylePoints(100.0f, 5, 0);
    // Costs add up over calls, 250 + 50 = 300, apart from the style points.
    manager.AddCostToState(250.0f, 0, nullptr);
    manager.AddCostToState(50.0f, 0, nullptr);
    EXPECT_FLOAT_EQ(manager.GetCostToState(), 300.0f);
    manager.Reset();
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 0.0f);
    EXPECT_FLOAT_EQ(manager.GetCostToState(), 0.0f);
    EXPECT_FLOAT_EQ(manager.GetRepeatFactor(5), 0.0f);
    // The multiplier and the vehicle value go back to 1, since as factors their neutral value is
    // not 0.
    EXPECT_FLOAT_EQ(manager.GetZoneMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(manager.GetVehicleValue2006(), 1.0f);
}

TEST_F(StylePoint, ActivityMadeByNameIsTheSingletonWithItsTask)
{
    // Tasks left by other tests are freed first, so the task found below belongs to this manager.
    Sim::FreeAllTasks();
    Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString("GameplaySystemManager"), Sim::Param{});
    // The factory returns the general activity interface, and the cast gives null if the name made
    // some other type.
    auto* manager = dynamic_cast<GameplaySystemManager*>(activity);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(IGameplaySystemMgr::Get(), static_cast<IGameplaySystemMgr*>(manager));
    EXPECT_NE(Sim::FindTask(manager->GetTask()), nullptr);
    EXPECT_EQ(GameplaySystemManager::Create(), nullptr) << "one manager at a time";
    EXPECT_TRUE(manager->OnTask(manager->GetTask(), 0.1f));
    // A task id that is not the manager's own is refused, so it does not step for someone else's
    // task.
    EXPECT_FALSE(manager->OnTask(manager->GetTask() + 1, 0.1f));
    // Deleting the manager must also clear the singleton, or Get would hand later tests a dangling
    // pointer.
    delete manager;
    EXPECT_EQ(IGameplaySystemMgr::Get(), nullptr);
    Sim::FreeAllTasks();
}

// The game's calls through the gameplay seam reach the manager and the career's queue.
TEST_F(StylePoint, GameplaySeamReachesTheManagerAndTheQueue)
{
    Gameplay gameplay;
    ScopedSeam<IGameplay> seam(&gameplay);
    IGameplay& game = Seam<IGameplay>::Get();
    game.AwardStylePoints(100.0f, 5, 0); // no manager yet: nothing
    IGameplaySystemMgr manager;
    EXPECT_EQ(game.GetSystemManagerCollisionListener(), static_cast<Sim::Collision::IListener*>(&manager));
    game.AwardStylePoints(100.0f, 5, 0);
    game.AwardStylePoints(100.0f, 5, 0);
    // 100 + 50 also proves that the award made before the manager existed was dropped: had it
    // counted, the repeats would have given 180.
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 150.0f);
    game.OnEventStart();
    EXPECT_FLOAT_EQ(manager.GetStylePoints(), 0.0f) << "an event start begins afresh";

    GCareerPresentationQ* queue = GCareerPresentationQ::Create();
    GHub hub;
    GHub::SetCurrent(&hub);
    game.QueueCareerMovie("INTRO_MOVIE", 10, GCareerPresentationQ::kDirectMovie);
    EXPECT_TRUE(queue->GetFlag(GCareerPresentationQ::kFlagDirectMovie));
    EXPECT_STREQ(queue->GetDirectMovie(), "INTRO_MOVIE");
    // The hub is a local object, so the global pointer to it is cleared before the test ends.
    GHub::SetCurrent(nullptr);
    // This queue was made by hand. It is destroyed here because the career object created below
    // brings its own, which Get then returns.
    GCareerPresentationQ::Destroy();

    // The autosave waits in a busy queue and is allowed once it is idle.
    EXPECT_FALSE(game.CareerSaveAllowed()) << "no career object";
    GRK3Game::Create();
    GCareerPresentationQ* owned = GCareerPresentationQ::Get();
    ASSERT_NE(owned, nullptr);
    // A pending pink slip makes the queue busy, so the save is refused but remembered in the
    // autosave flag.
    owned->SetPinkSlip("car");
    EXPECT_FALSE(game.CareerSaveAllowed());
    EXPECT_TRUE(owned->GetFlag(GCareerPresentationQ::kFlagAutoSave));
    // Reloading the flags leaves the queue idle, and the same question now gets a yes.
    owned->ReloadFlags();
    EXPECT_TRUE(game.CareerSaveAllowed());
    GRK3Game::Destroy();
}

} // namespace
