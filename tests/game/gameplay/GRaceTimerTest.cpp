// The race clocks on an injected microsecond clock: timers, the master clock with its time limit
// and bonus time, the lap and split tables with their totals and places, the countdown's three
// modes and the hurry-up timer, with recording services.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/racestatus/GCountDownBehaviour.h"
#include "game/gameplay/racestatus/GRaceClocks.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Msg = GameCore::Lua::Messages;

// A single settable microsecond counter, shared by the tests here, stands in for time: the fixture
// hands it to GRaceTimer, so timers advance only when a test moves it. Timer and table tests set a
// moment and compare the reading with a hand-worked value. Countdown and hurry-up tests instead
// send messages through the real event system and then check what a recording services object saw.
// The hurry-up timer takes its time from the step passed to Update, not from the counter.
uint64_t gRbClockNow = 0;
uint64_t RbClock() { return gRbClockNow; }
// Adding 0.5 rounds to the nearest microsecond; a bare cast would cut a product such as
// 12500399.999 down to 12500399. The value is absolute, so a test may also move time backwards.
void RbSetSeconds(double seconds) { gRbClockNow = uint64_t(seconds * 1e6 + 0.5); }

// What the countdown and the hurry-up timer did, in order.
struct RbRecordingServices : GRaceCountdownServices {
    std::vector<std::string> calls;
    std::vector<uint32_t> posted;
    std::vector<int> finishTypes;
    void SetAllStaging(bool on) override { calls.push_back(on ? "staging on" : "staging off"); }
    void EnableBarriers() override { calls.push_back("barriers"); }
    void SetAudioFlag(const char* flag, bool on) override { calls.push_back(std::string("audio ") + flag + (on ? " on" : " off")); }
    void PlayNIS(const char* scene, int, uint32_t) override { calls.push_back(std::string("nis ") + scene); }
    void ShowHudCountdown() override { calls.push_back("hud countdown"); }
    void ShowHurryUpFlashers(float) override { calls.push_back("flashers"); }
    void HideHurryUpFlashers() override { calls.push_back("hide flashers"); }
    // Copies the type and, for a finish message, its finish type, so no pointer to the message is
    // kept. The cast is valid only after the type check.
    void Post(Pellian::Message* message) override
    {
        posted.push_back(message->type);
        if (message->type == Msg::MNotifyRaceFinished::kType)
            finishTypes.push_back(reinterpret_cast<Msg::MNotifyRaceFinished*>(message)->fFinishType);
    }
    int Count(uint32_t type) const
    {
        int n = 0;
        for (uint32_t t : posted)
            n += t == type ? 1 : 0;
        return n;
    }
};

class RbClockFixture : public ::testing::Test {
protected:
    // The event system must be up before message types are registered. Test bodies run after this,
    // so a countdown or timer built in one finds the clock, event system and services in place. If
    // Init fails, the assertion leaves SetUp before the services are installed.
    void SetUp() override
    {
        gRbClockNow = 0;
        GRaceTimer::SetClock(&RbClock);
        EventSys::Config config;
        config.allocator = &mAllocator;
        config.queueSize[0] = 0x8000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        GameCore::Lua::RegisterScriptMessageTypes();
        GRaceCountdownServices::Install(&services);
    }
    // Objects local to a test body are already destroyed here, so they can still use the event
    // system and services in their destructors. The global service and clock pointers are cleared
    // so that neither outlives this test.
    void TearDown() override
    {
        GRaceCountdownServices::Install(nullptr);
        EventSys::Shutdown();
        GRaceTimer::SetClock(nullptr);
    }
    // Sends on the gameplay port and handles the message before returning, which is why the tests
    // check results on the very next line.
    static void Deliver(Pellian::Message* message)
    {
        Pellian::PortMessage::SendNow(message, GameCore::Lua::PostOffice::kGameplayPort);
    }

    EventSys::EventAllocator mAllocator;
    RbRecordingServices services;
};

TEST_F(RbClockFixture, TimerReadsWholeMillisecondsWhileRunning)
{
    GRaceTimer timer;
    timer.Reset();
    timer.Start();
    // This is 12,500,400 microseconds. The timer drops the odd 400 and reads 12.500 s; a reading
    // of 12.5004 would fail the float comparison.
    RbSetSeconds(12.5004);
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 12.5f);
    timer.Stop();
    RbSetSeconds(20.0);
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 12.5f);
    // Started again (a hold released): 12.5 s plus the time since the restart.
    timer.StartAt(timer.GetSeconds());
    // The 7.5 s spent stopped do not count: 12.5 + (21.25 - 20.0) = 13.75.
    RbSetSeconds(21.25);
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 13.75f);
    // A shift moves the start earlier: the timer reads that much more.
    timer.Shift(500000);
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 14.25f);
}

TEST_F(RbClockFixture, TimeRemainingWithLimitAndBonus)
{
    GRaceClocks clocks;
    GRaceClockEvent event;
    event.hasParameters = true;
    event.timeLimit = 60.0f;
    clocks.ResetTimers(event);
    clocks.StartMasterTimer(event);
    clocks.AddBonusTime(5.0f);
    EXPECT_TRUE(clocks.HasTimeLimit(event));
    // The limit with bonus is 60 + 5 = 65 s, so at 70 s the remainder would be -5 and is held at
    // zero.
    RbSetSeconds(70.0);
    EXPECT_FLOAT_EQ(clocks.GetTimeRemaining(event), 0.0f);
    // Time goes back to 50 s, giving 65 - 50 = 15 and showing that the earlier zero was not
    // latched.
    RbSetSeconds(50.0);
    EXPECT_FLOAT_EQ(clocks.GetTimeRemaining(event), 15.0f);
    // Restarting the limit gives the full limit back.
    clocks.RestartTimeLimit(event);
    // Exactly 60 and not 65: the restart counts from the current moment and drops the earlier
    // bonus.
    EXPECT_FLOAT_EQ(clocks.GetTimeRemaining(event), 60.0f);
    // Without event parameters there is no limit and no race time.
    const GRaceClockEvent none;
    EXPECT_FALSE(clocks.HasTimeLimit(none));
    EXPECT_FLOAT_EQ(clocks.GetTimeRemaining(none), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetRaceTime(none), 0.0f);
}

TEST_F(RbClockFixture, MasterClockStartsAtTheEventStartTimeAndHolds)
{
    GRaceClocks clocks;
    GRaceClockEvent event;
    event.hasParameters = true;
    event.startTime = 30.0f;
    RbSetSeconds(100.0);
    clocks.ResetTimers(event);
    EXPECT_FALSE(clocks.IsMasterTimerRunning());
    clocks.StartMasterTimer(event);
    RbSetSeconds(102.0);
    // Two seconds after the start at 100 s, added to the event's start time: 30 + 2 = 32.
    EXPECT_FLOAT_EQ(clocks.GetRaceTime(event), 32.0f);
    clocks.SetMasterTimerHold(true);
    clocks.ApplyHold();
    RbSetSeconds(110.0);
    // The eight seconds under hold are left out of the race time.
    EXPECT_FLOAT_EQ(clocks.GetRaceTime(event), 32.0f);
    clocks.SetMasterTimerHold(false);
    clocks.ApplyHold();
    RbSetSeconds(111.0);
    // The hold ended at 110 s, so only one more second counts: 32 + 1 = 33.
    EXPECT_FLOAT_EQ(clocks.GetRaceTime(event), 33.0f);
    // A tick is given once per whole second: 33.0 opens second 33, and 33.9 still lies within it.
    EXPECT_TRUE(clocks.TakeSecondTick(33.0f));
    EXPECT_FALSE(clocks.TakeSecondTick(33.9f));
}

TEST_F(RbClockFixture, LapAndSplitTotals)
{
    GRaceClocks clocks;
    const int r = 3;
    clocks.SetLapTime(0, r, 30.0f);
    clocks.SetLapTime(1, r, 0.0f);
    clocks.SetLapTime(2, r, 31.0f);
    // With the total flag set, a missing lap (time 0) makes the whole sum 0 rather than 30 + 31 =
    // 61. Without the flag, the lap's own time is returned.
    EXPECT_FLOAT_EQ(clocks.GetLapTime(2, r, true), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(2, r, false), 31.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(0, r, true), 30.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(-1, r, true), 0.0f);

    const int lap = 1;
    const float splits[5] = {5.0f, 10.0f, 11.0f, 12.0f, 13.0f};
    for (int c = 0; c < 5; ++c)
        clocks.SetSplitTime(lap, c, r, splits[c]);
    // The running total starts at slot 1, so checkpoint 2 gives 10 + 11 = 21 and leaves out the 5
    // in slot 0.
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(lap, 2, r, true, 4), 21.0f);
    // At the last checkpoint, number 4 of 4, the total is slots 1 to 3 plus slot 0, which holds
    // the lap's final segment: 38. The 13 stored in slot 4 shows up only when the total is not
    // asked for.
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(lap, 4, r, true, 4), 10.0f + 11.0f + 12.0f + 5.0f);
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(lap, 4, r, false, 4), 13.0f);
    // The last checkpoint needs the lap's final segment.
    clocks.SetSplitTime(lap, 0, r, 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(lap, 4, r, true, 4), 0.0f);
}

TEST_F(RbClockFixture, TableIndexesOutsideTheTablesAreIgnored)
{
    GRaceClocks clocks;
    clocks.SetLapTime(10, 0, 5.0f);
    clocks.SetLapTime(0, 8, 5.0f);
    clocks.SetLapTime(-1, 0, 5.0f);
    clocks.SetSplitTime(0, 32, 0, 5.0f);
    clocks.SetSplitTime(0, -1, 0, 5.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(10, 0, false), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(0, 8, false), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetLapTime(9, 0, true), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(0, 32, 0, false, 4), 0.0f);
    // The checkpoint equals the checkpoint count, so this asks for a lap's full total with an
    // index outside the table; the answer must still be 0.
    EXPECT_FLOAT_EQ(clocks.GetSplitTime(0, 40, 0, true, 40), 0.0f);
    EXPECT_FLOAT_EQ(clocks.GetBestLapTime(8, 3), 0.0f);
}

TEST_F(RbClockFixture, PlacesBestWorstAndFastestLaps)
{
    GRaceClocks clocks;
    // Lap times by racer: racer 0 {31, 29, 33}, racer 1 {30, 30, 0}, racer 2 without times.
    const float times[2][3] = {{31.0f, 29.0f, 33.0f}, {30.0f, 30.0f, 0.0f}};
    for (int r = 0; r < 2; ++r)
        for (int lap = 0; lap < 3; ++lap)
            clocks.SetLapTime(lap, r, times[r][lap]);
    // Racer 0 took 31 s against 30 s, so one racer is faster and the place is 2. A time of 0 means
    // no time and never counts as faster.
    EXPECT_EQ(clocks.GetLapPlace(0, 0, false, 3), 2);
    EXPECT_EQ(clocks.GetLapPlace(1, 0, false, 3), 1);
    EXPECT_EQ(clocks.GetLapPlace(2, 0, false, 3), 1); // the others have no time
    // Totals over laps 0 and 1 are 30 + 30 and 31 + 29. A tie does not push a racer down.
    EXPECT_EQ(clocks.GetLapPlace(1, 1, true, 3), 1);  // 60 s against 60 s: not below
    // Racer 0 wins lap 1 with 29 against 30, and lap 2 as the only racer with a time; lap 0 goes
    // to racer 1.
    EXPECT_EQ(clocks.GetFastestLapCount(0, 3, 3), 2);
    EXPECT_FLOAT_EQ(clocks.GetBestLapTime(0, 3), 29.0f);
    EXPECT_FLOAT_EQ(clocks.GetWorstLapTime(0, 3), 33.0f);
    // The unset third lap is skipped; otherwise the best would be 0.
    EXPECT_FLOAT_EQ(clocks.GetBestLapTime(1, 3), 30.0f);
    const float raceTimers[3] = {90.0f, 84.5f, 100.0f};
    // The gap is measured to the lowest timer: 90 - 84.5 = 5.5. The racer holding that lowest
    // timer gets 0.
    EXPECT_FLOAT_EQ(GRaceTimeGap(raceTimers, 3, 0), 5.5f);
    EXPECT_FLOAT_EQ(GRaceTimeGap(raceTimers, 3, 1), 0.0f);
}

// ---- countdown ----

struct RbCountdownCase {
    const char* what;
    bool rollingStart;
    bool doCountdown;
    const char* nis;
    bool allowNIS;
    int mode;
};

// A standing start looks only at doCountdown and ignores the scene name. A rolling start ignores
// doCountdown and needs both a scene name and permission to play it.
TEST_F(RbClockFixture, CountdownChoosesItsMode)
{
    const RbCountdownCase cases[] = {
        {"standing start with countdown", false, true, "", true, GCountDownBehaviour::kHud},
        {"standing start without countdown", false, false, "intro", true, GCountDownBehaviour::kNone},
        {"rolling start with a scene", true, false, "intro", true, GCountDownBehaviour::kNIS},
        {"rolling start, scenes not allowed", true, true, "intro", false, GCountDownBehaviour::kNone},
        {"rolling start without a scene", true, true, "", true, GCountDownBehaviour::kNone},
    };
    GCountDownBehaviour countdown;
    for (const RbCountdownCase& c : cases) {
        GCountdownData data;
        data.rollingStart = c.rollingStart;
        data.doCountdown = c.doCountdown;
        data.countdownNIS = c.nis;
        EXPECT_EQ(countdown.ChooseCountdown(data, c.allowNIS), c.mode) << c.what;
    }
}

TEST_F(RbClockFixture, CountdownWithoutSceneCompletesAtOnce)
{
    GCountDownBehaviour countdown;
    GCountdownData data;
    data.rollingStart = true;
    countdown.DoCountDown(data, true);
    EXPECT_TRUE(countdown.IsDone());
    EXPECT_EQ(services.Count(Msg::MCountdownComplete::kType), 1);
    // The order matters to the comparison. There is no "staging on", because nothing is waited
    // for.
    const std::vector<std::string> expected = {"barriers", "audio eNIS_321GO off", "staging off"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_FALSE(countdown.IsSubscribed());
}

TEST_F(RbClockFixture, HudCountdownCompletesWhenTheHudIsDone)
{
    GCountDownBehaviour countdown;
    GCountdownData data;
    data.doCountdown = true;
    countdown.DoCountDown(data, true);
    EXPECT_FALSE(countdown.IsDone());
    EXPECT_FALSE(countdown.IsNISPlaying());
    // Stops the test before the indexing below could read past the end of the list.
    ASSERT_GE(services.calls.size(), 2u);
    EXPECT_EQ(services.calls[0], "staging on");
    EXPECT_EQ(services.calls[1], "hud countdown");
    // A scene ending does not end a HUD countdown; the HUD's message does.
    Msg::MNISComplete nis;
    Deliver(&nis.header);
    EXPECT_FALSE(countdown.IsDone());
    Msg::MCountdownDone done;
    Deliver(&done.header);
    EXPECT_TRUE(countdown.IsDone());
    EXPECT_EQ(services.Count(Msg::MCountdownComplete::kType), 1);
    // Done: a second message changes nothing.
    Deliver(&done.header);
    EXPECT_EQ(services.Count(Msg::MCountdownComplete::kType), 1);
}

TEST_F(RbClockFixture, SceneCountdownCompletesWithTheSceneOrAborts)
{
    GCountDownBehaviour countdown;
    GCountdownData data;
    data.rollingStart = true;
    data.countdownNIS = "countdown_scene";
    countdown.DoCountDown(data, true);
    EXPECT_TRUE(countdown.IsNISPlaying());
    EXPECT_EQ(services.calls[1], "nis countdown_scene");
    Msg::MNISComplete nis;
    Deliver(&nis.header);
    EXPECT_TRUE(countdown.IsDone());
    EXPECT_EQ(services.Count(Msg::MCountdownComplete::kType), 1);

    // The next countdown is aborted by a restart: released, but no completion message.
    services.calls.clear();
    countdown.DoCountDown(data, true);
    EXPECT_FALSE(countdown.IsDone());
    Msg::MRestartRace restart;
    Deliver(&restart.header);
    EXPECT_TRUE(countdown.IsDone());
    // The count is still 1 from the first countdown, so the abort added none.
    EXPECT_EQ(services.Count(Msg::MCountdownComplete::kType), 1);
    EXPECT_EQ(services.calls.back(), "staging off");
}

// ---- hurry-up timer ----

TEST_F(RbClockFixture, ExpiredHurryUpTimerFinishesTheRaceUntilStopped)
{
    // The timer must exist before the start message is delivered, since it learns of the start by
    // receiving it.
    GRaceHurryUpTimer timer;
    Msg::MStartHurryUpTimer start;
    start.fCountdownTime = 1.0f;
    start.fIsFinishTimer = true;
    Deliver(&start.header);
    ASSERT_TRUE(timer.IsRunning());
    // A second start while running is ignored.
    start.fCountdownTime = 50.0f;
    Deliver(&start.header);
    EXPECT_FLOAT_EQ(timer.GetRemaining(), 1.0f);

    timer.Update(0.5f);
    EXPECT_EQ(services.calls.back(), "flashers");
    EXPECT_TRUE(services.finishTypes.empty());
    // The remaining 0.5 s runs out here and posts one finish; the next update posts another, since
    // an expired finish timer posts on each update until stopped.
    timer.Update(0.6f);
    timer.Update(0.1f);
    EXPECT_EQ(services.finishTypes, (std::vector<int>{2, 2}));
    Msg::MStopHurryUpTimer stop;
    Deliver(&stop.header);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(services.calls.back(), "hide flashers");
    timer.Update(0.1f);
    EXPECT_EQ(services.finishTypes.size(), 2u);
}

TEST_F(RbClockFixture, ExpiredHurryUpTimerWithoutFinishPostsNothing)
{
    GRaceHurryUpTimer timer;
    timer.Start(0.5f, false);
    timer.Update(1.0f);
    timer.Update(1.0f);
    EXPECT_TRUE(services.posted.empty());
    // The first step is longer than the 0.5 s countdown, so the timer expires without showing the
    // flashers.
    EXPECT_TRUE(services.calls.empty());
}

} // namespace

namespace {

TEST_F(RbClockFixture, BonusLogKeepsSixteenAwards)
{
    GRaceStatus race;
    GRaceEventValues event;
    event.hasParameters = true;
    event.timeLimit = 60.0f;
    // The event values come before the reset and start, so the clock runs with the 60 s limit.
    race.SetEventValues(event);
    ASSERT_EQ(race.AddRacer(0x51u), 0);
    race.ResetTimers();
    race.StartMasterTimer();
    EXPECT_TRUE(race.HasTimeLimit());
    for (int i = 0; i < 17; ++i) {
        RbSetSeconds(double(i));
        race.AwardBonusTime(1.0f);
    }
    GRacerInfo* racer = race.GetRacerInfoByIndex(0);
    EXPECT_EQ(racer->GetBonusCount(), GRacerInfo::kBonusLogSize);
    // Entry i holds the time remaining when award i came: 60 + i - i.
    EXPECT_FLOAT_EQ(race.GetTimeRemainingAtBonus(15, 0), 60.0f);
    // The seventeenth award found the log full, so index 16 has no entry and reads 0.
    EXPECT_FLOAT_EQ(race.GetTimeRemainingAtBonus(16, 0), 0.0f);
    // Every award still adds its time.
    RbSetSeconds(20.0);
    // All 17 awards count here, including the one that was not logged: 60 + 17 - 20 = 57.
    EXPECT_FLOAT_EQ(race.GetTimeRemaining(), 60.0f + 17.0f - 20.0f);
}

} // namespace
