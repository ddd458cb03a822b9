#include "game/render/cars/OnlineRaceState.h"

#include "OnlineCarStandIns.h"

#include <gtest/gtest.h>

namespace {

TEST(OnlineRaceStateTimer, ARaceRunningTooLongIsClosedOnce)
{
    onlinestandin::World world;
    OnlineRaceState race;
    EXPECT_EQ(race.deadline, 1800.0f);
    race.SetState(OnlineRaceState::kRacing);
    world.sessionSeconds = 100.0f;
    race.RestartTimer(world);
    EXPECT_EQ(race.elapsedTicks, 400000);
    EXPECT_EQ(race.deadline, 1900.0f);
    // Just short of the deadline the race goes on.
    world.sessionSeconds = 1899.9f;
    race.Update(world);
    // Two calls on each side of the deadline also catch a timeout that would show, or repeat, on
    // the following update.
    race.Update(world);
    EXPECT_EQ(race.state, OnlineRaceState::kRacing);
    EXPECT_EQ(world.shutdowns, 0);
    world.sessionSeconds = 1900.5f;
    race.Update(world);
    race.Update(world);
    EXPECT_EQ(race.state, OnlineRaceState::kOver);
    EXPECT_EQ(world.shutdowns, 1);
    EXPECT_EQ(world.monitor, std::vector<int>{-1});
    // A deadline of 0 stands for none: 5000 s is far beyond it, yet no further shutdown follows.
    EXPECT_EQ(race.deadline, 0.0f);
    world.sessionSeconds = 5000.0f;
    for (int i = 0; i < 3; ++i)
        race.Update(world);
    EXPECT_EQ(world.shutdowns, 1) << "no further timeout";
}

TEST(OnlineRaceStateTimer, NoActiveGameKeepsTheTimerStill)
{
    onlinestandin::World world;
    world.activeGame = false;
    OnlineRaceState race;
    race.SetState(OnlineRaceState::kRacing);
    world.sessionSeconds = 4000.0f;
    race.Update(world);
    race.Update(world);
    // The session clock reads 4000 s, past the default deadline of 1800, but without an active
    // game it is not taken over.
    EXPECT_EQ(race.elapsedTicks, 0);
    EXPECT_EQ(world.shutdowns, 0);
}

TEST(OnlineRaceStateTimer, AStartTimeInThePastStartsTheRace)
{
    onlinestandin::World world;
    OnlineRaceState race;
    world.onlineClock = 50.0f;
    world.sessionSeconds = 20.0f;
    race.SetStartTime(49.8f);
    race.SetState(OnlineRaceState::kWaitingForStart);
    EXPECT_EQ(race.startTimeSet, 1);
    // 49.8 - 50.0 on the online clock: negative once the start has passed.
    EXPECT_NEAR(race.GetTimeToStart(world), -0.2f, 1e-5f);
    race.Update(world);
    EXPECT_EQ(race.state, OnlineRaceState::kRacing);
    EXPECT_NEAR(race.timeLeftAtStart, -0.2f, 1e-5f);
    EXPECT_EQ(world.raceMessages, std::vector<std::string>{"MPreRaceSynch"});
    EXPECT_EQ(race.elapsedTicks, 80000) << "the timer restarted";
    EXPECT_EQ(race.deadline, 1820.0f);
    // A start still ahead waits.
    OnlineRaceState later;
    later.SetStartTime(51.0f);
    later.SetState(OnlineRaceState::kWaitingForStart);
    later.Update(world);
    EXPECT_EQ(later.state, OnlineRaceState::kWaitingForStart);
}

TEST(OnlineRaceStateTimer, LoadingSendsRoundLoadedOnceThenRaces)
{
    onlinestandin::World world;
    OnlineRaceState race;
    race.SetState(OnlineRaceState::kLoading);
    race.Update(world);
    race.Update(world);
    EXPECT_EQ(world.roundLoadedQueued, 1);
    EXPECT_EQ(race.state, OnlineRaceState::kLoading);
    world.roundLoaded = true;
    race.Update(world);
    EXPECT_EQ(race.state, OnlineRaceState::kRacing);
    race.SetStartTime(3.0f);
    race.Reset();
    EXPECT_EQ(race.state, OnlineRaceState::kOver);
    EXPECT_EQ(race.startTimeSet, 0);
    // An update in kOver queues nothing, so the flag cleared by Reset stays 0.
    race.Update(world);
    EXPECT_EQ(race.roundLoadedSent, 0);
}

} // namespace
