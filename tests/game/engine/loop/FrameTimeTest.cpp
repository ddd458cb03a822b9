// Frame-time quantisation, the main loop's pass and its wait for the next frame.
#include "game/core/debug/bTicker.h"
#include "game/data/public/IData.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/Joylog.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Quantiser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameTimeState();
        ResetFrameCounters();
        Joylog::Stop();
        ClearMainEventSchedule();
        SetQuitRequested(false);
    }
    void TearDown() override
    {
        Seam<IData>::Install(nullptr);
        Joylog::Stop();
        ResetFrameTimeState();
    }
    static std::vector<int32_t> Quantise(float seconds, int frames)
    {
        std::vector<int32_t> ticks;
        for (int i = 0; i < frames; ++i) {
            QuantiseFrameTime(seconds);
            ticks.push_back(FrameTickCount);
        }
        return ticks;
    }
};

struct OnlineRace : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != kValueEventInProgress)
            return false;
        *value = 1;
        return true;
    }
};

} // namespace

TEST_F(Quantiser, SteadyFramesGiveTheirRepeatingTickPatterns)
{
    struct Case {
        float seconds;
        std::vector<int32_t> ticks;
    } cases[] = {
        {1.0f / 60.0f, {60, 60, 59, 60, 60, 59, 60, 60, 59}},
        {1.0f / 30.0f, {120, 120, 121, 120, 120, 121}},
        {0.025f, {90, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ResetFrameTimeState();
        EXPECT_EQ(Quantise(c.seconds, int(c.ticks.size())), c.ticks);
    }
}

TEST_F(Quantiser, FrameSecondsIsTheTickCountOver3600)
{
    QuantiseFrameTime(0.025f);
    EXPECT_EQ(FrameTickCount, 90);
    EXPECT_FLOAT_EQ(FrameSeconds, 90.0f / 3600.0f);
    EXPECT_FLOAT_EQ(FrameTime(), FrameSeconds);
    EXPECT_NEAR(FrameTimeCarry, 0.0f, 1e-7f); // a 25 ms frame leaves no carry
}

TEST_F(Quantiser, LongFramesAreCappedUnlessAnOnlineRaceRuns)
{
    struct Case {
        float seconds;
        bool online;
        bool slowMotion;
        int32_t ticks;
    } cases[] = {
        {0.2f, false, false, 240},   // cut to 4/60 s; the rest is lost, not carried
        {32.0f, false, false, 240},
        {0.2f, true, false, 720},    // an online race is not capped
        {0.001f, false, true, 240},  // slow motion: every frame lasts 1/15 s
        {5.0f, false, true, 240},
    };
    OnlineRace online;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " online " << c.online << " slow " << c.slowMotion);
        ResetFrameTimeState();
        Seam<IData>::Install(c.online ? &online : nullptr);
        gSlowMotionFrames = c.slowMotion ? 1 : 0;
        QuantiseFrameTime(c.seconds);
        EXPECT_EQ(FrameTickCount, c.ticks);
        if (!c.online) {
            EXPECT_LT(FrameTimeCarry, 1.0f / 3600.0f);
        }
    }
}

TEST_F(Quantiser, AScriptedSceneCapOf15PeriodsAndThe50HzSettingMoveTheCap)
{
    MaxFramesPerTick = 15.0f;
    QuantiseFrameTime(1.0f);
    EXPECT_EQ(FrameTickCount, 900); // 15/60 s
    ResetFrameTimeState();
    FrameRateIs60Hz = 0;
    QuantiseFrameTime(1.0f);
    EXPECT_EQ(FrameTickCount, 288); // 4/50 s
}

TEST_F(Quantiser, AQuarterMillisecondTickLeavesItsRemainderAsCarry)
{
    QuantiseFrameTime(0.00026f);
    EXPECT_EQ(FrameTickCount, 1);
    // The tick is 0.25 ms on the 1/4000 s clock: 0.01 ms stays behind.
    EXPECT_NEAR(FrameTimeCarry, 0.00001f, 2e-8f);
}

TEST_F(Quantiser, CaptureWritesTheTicksAndReplayReproducesThemThenEndsWithTheLog)
{
    Joylog::StartCapture();
    const float frames[] = {0.016f, 0.031f, 0.2f, 0.0003f};
    std::vector<int32_t> captured;
    for (float f : frames) {
        QuantiseFrameTime(f);
        captured.push_back(FrameTickCount);
        AdvanceFrameCounters(FrameSeconds);
    }
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    // Per frame: ticks on channel 3, then the frame number on channel 5, 16 bits each.
    ASSERT_EQ(log.size(), 4u * 6u);
    EXPECT_EQ(log[0], 0x23);
    EXPECT_EQ(log[3], 0x25);

    Joylog::StartReplay(log.data(), log.size());
    ResetFrameTimeState();
    std::vector<int32_t> replayed;
    for (int i = 0; i < 4; ++i) {
        QuantiseFrameTime(0.5f); // the replaying machine is slow: the log decides
        replayed.push_back(FrameTickCount);
    }
    EXPECT_EQ(replayed, captured);
    // The log ended with the last frame's values: the next frame measures real time again.
    EXPECT_FALSE(Joylog::IsReplaying());
    QuantiseFrameTime(0.025f);
    EXPECT_EQ(FrameTickCount, 90);
}

namespace {

class MainLoopPassTest : public Quantiser {
protected:
    void SetUp() override
    {
        Quantiser::SetUp();
        host::UseManualClock(5'000'000'000ull);
        bResetTicker();
        bInitTicker(60000.0f);
        SetLastFrameTicker(bGetTicker());
    }
    void TearDown() override
    {
        host::SetClockSource(nullptr);
        bResetTicker();
        Quantiser::TearDown();
    }
};

} // namespace

TEST_F(MainLoopPassTest, RunsAFrameOnlyAfterMoreThanAQuarterMillisecond)
{
    struct Case {
        uint64_t ns;
        bool frame;
        int32_t ticks;
    } cases[] = {
        {200'000, false, 0}, // 0.2 ms: nothing; the next test measures from the same ticker
        {100'000, true, 1},  // 0.3 ms in all
        {16'666'667, true, 60},
        {40'000'000'000ull, true, 240}, // taken as 32,000 ms, then capped at 4/60 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        const uint32_t framesBefore = GetFrameCounters().frames;
        host::AdvanceManualClock(c.ns);
        EXPECT_EQ(MainLoopPass(), c.frame);
        EXPECT_EQ(GetFrameCounters().frames, framesBefore + (c.frame ? 1u : 0u));
        if (c.frame) {
            EXPECT_EQ(FrameTickCount, c.ticks);
        }
    }
}

// With a fixed frame time every frame that runs simulates it, however long the wall clock took;
// the loop still runs a frame only after more than a quarter millisecond.
TEST_F(MainLoopPassTest, AFixedFrameTimeReplacesWhatTheTickerMeasured)
{
    SetMainLoopFixedFrameMs(1000.0f / 60.0f);
    EXPECT_FLOAT_EQ(GetMainLoopFixedFrameMs(), 1000.0f / 60.0f);
    struct Case {
        uint64_t ns;
        bool frame;
    } cases[] = {{200'000, false}, {100'000, true}, {5'000'000, true}, {90'000'000, true}};
    int32_t ticks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        host::AdvanceManualClock(c.ns);
        EXPECT_EQ(MainLoopPass(), c.frame);
        if (c.frame)
            ticks += FrameTickCount;
    }
    // Three frames of 1/60 s: 60, 60 and 59 ticks of 1/3600 s as the carry goes.
    EXPECT_EQ(ticks, 179);
    SetMainLoopFixedFrameMs(0.0f);
    EXPECT_EQ(GetMainLoopFixedFrameMs(), 0.0f);
    host::AdvanceManualClock(5'000'000);
    ASSERT_TRUE(MainLoopPass());
    EXPECT_EQ(FrameTickCount, 18); // measured again: 5 ms
}

TEST_F(MainLoopPassTest, TheFirstFrameMeasuresFromTheTickerOriginAndIsCapped)
{
    SetLastFrameTicker(0);
    host::AdvanceManualClock(40'000'000'000ull);
    ASSERT_TRUE(MainLoopPass());
    EXPECT_EQ(FrameTickCount, 240);
    EXPECT_EQ(GetLastFrameTicker(), bGetTicker());
}

TEST_F(MainLoopPassTest, AnOnlineRaceLiftsTheCapSoTheLoopsOwnLimitOf32SecondsShows)
{
    // Offline the quantiser's 4/60 s cap hides the loop's limit; an online race is not capped, so
    // a 40 s frame is seen as exactly 32,000 ms.
    OnlineRace online;
    Seam<IData>::Install(&online);
    host::AdvanceManualClock(40'000'000'000ull);
    ASSERT_TRUE(MainLoopPass());
    EXPECT_EQ(FrameTickCount, 32 * 3600);
    EXPECT_FLOAT_EQ(FrameSeconds, 32.0f);
    // A frame under the limit is passed as it is.
    host::AdvanceManualClock(31'000'000'000ull);
    ASSERT_TRUE(MainLoopPass());
    EXPECT_NEAR(FrameTickCount, 31 * 3600, 1);
}

TEST_F(MainLoopPassTest, AFrameLimitEndsTheLoopRightAfterThatFrame)
{
    // A clock that moves a millisecond at every reading, so the loop always finds a frame to run.
    host::SetClockSource([] {
        static uint64_t now = 10'000'000'000ull;
        return now += 1'000'000;
    });
    SetMainLoopFrameLimit(3);
    RunMainLoop();
    SetMainLoopFrameLimit(0);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(GetFrameCounters().frames, 3u);
    SetQuitRequested(false);
}

namespace {

struct RecordedWait {
    uint64_t from;
    uint64_t until;
};

std::vector<RecordedWait>& Waits()
{
    static std::vector<RecordedWait> waits;
    return waits;
}

// Records what the loop asks for and lets the virtual time pass.
void RecordAndPass(uint64_t deadline)
{
    Waits().push_back({host::NowNanoseconds(), deadline});
    host::AdvanceManualClock(deadline - host::NowNanoseconds());
}

// One frame of the main loop, started `sinceLastFrameNs` after the last frame on a manual clock
// set on a ticker step (so 0.25 ms is exactly 7812.5 steps), its clock waits recorded and passed.
void RunOneFrameOfTheLoop(uint64_t sinceLastFrameNs)
{
    Waits().clear();
    host::UseManualClock(5'000'000'000ull);
    host::SetClockWait(&RecordAndPass);
    SetLastFrameTicker(bGetTicker());
    host::AdvanceManualClock(sinceLastFrameNs);
    const uint32_t framesBefore = GetFrameCounters().frames;
    SetMainLoopFrameLimit(framesBefore + 1);
    RunMainLoop();
    SetMainLoopFrameLimit(0);
    SetQuitRequested(false);
    host::SetClockWait(nullptr);
    EXPECT_EQ(GetFrameCounters().frames, framesBefore + 1);
}

} // namespace

TEST_F(MainLoopPassTest, TheLoopWaitsOnTheHostClockForTheTimeLeftUntilTheNextFrame)
{
    // The ticker step on a nanosecond counter set up for 60,000 ms spans.
    const uint64_t stepNs = uint64_t(double(bGetTickerMillisecondsPerTick()) * 1e6 + 0.5);
    ASSERT_EQ(stepNs, 32u);
    struct Case {
        uint64_t sinceLastFrameNs; // time already passed when the loop starts
        bool waits;
    } cases[] = {
        {0, true},
        {100'000, true},
        {249'000, true},
        {250'000, true}, // exactly 0.25 ms is not enough for a frame
        {300'000, false},
        {16'666'667, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceLastFrameNs);
        RunOneFrameOfTheLoop(c.sinceLastFrameNs);
        if (!c.waits) {
            EXPECT_TRUE(Waits().empty());
            continue;
        }
        // One wait, for the time left to 0.25 ms plus at most two ticker steps; then the frame of
        // just over 0.25 ms (1 tick).
        ASSERT_EQ(Waits().size(), 1u);
        const uint64_t asked = Waits()[0].until - Waits()[0].from;
        const uint64_t left = 250'000 - c.sinceLastFrameNs;
        EXPECT_GT(asked, left);
        EXPECT_LE(asked, left + 2 * stepNs);
        EXPECT_EQ(FrameTickCount, 1);
    }
}

TEST_F(MainLoopPassTest, WaitingForTheNextFrameReturnsAtOnceWhenAFrameIsDue)
{
    Waits().clear();
    host::SetClockWait(&RecordAndPass);
    SetLastFrameTicker(bGetTicker());
    host::AdvanceManualClock(400'000);
    WaitForNextFrame();
    host::SetClockWait(nullptr);
    EXPECT_TRUE(Waits().empty());
}

// With a frame period the loop runs a frame only once the period has passed, waiting on the host
// clock for the rest of it (one wait, no polling); a frame that comes late runs at once and
// measures all its time.
TEST_F(MainLoopPassTest, AFramePeriodHoldsEachFrameUntilItHasPassedAndALateFrameRunsAtOnce)
{
    const uint64_t stepNs = uint64_t(double(bGetTickerMillisecondsPerTick()) * 1e6 + 0.5);
    SetMainLoopFramePeriodMs(1000.0f / 60.0f);
    EXPECT_FLOAT_EQ(GetMainLoopFramePeriodMs(), 1000.0f / 60.0f);
    struct Case {
        uint64_t sinceLastFrameNs;
        uint64_t waitNs; // what the loop waits before its frame (0: none)
        int32_t ticks;   // the frame's ticks of 1/3600 s
    } cases[] = {
        {0, 16'666'667, 60},
        {300'000, 16'366'667, 60}, // more than 0.25 ms is no longer enough
        {10'000'000, 6'666'667, 60},
        {16'700'000, 0, 60},
        {40'000'000, 0, 144}, // late: run at once, all 40 ms measured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceLastFrameNs);
        RunOneFrameOfTheLoop(c.sinceLastFrameNs);
        if (c.waitNs == 0) {
            EXPECT_TRUE(Waits().empty());
        } else {
            ASSERT_EQ(Waits().size(), 1u);
            const uint64_t asked = Waits()[0].until - Waits()[0].from;
            EXPECT_GE(asked + stepNs, c.waitNs);
            EXPECT_LE(asked, c.waitNs + 2 * stepNs);
        }
        EXPECT_NEAR(FrameTickCount, c.ticks, 1);
    }
    SetMainLoopFramePeriodMs(0.0f);
    EXPECT_EQ(GetMainLoopFramePeriodMs(), 0.0f);
    host::AdvanceManualClock(400'000);
    EXPECT_TRUE(MainLoopPass()) << "without a period, 0.4 ms is a frame again";
}
