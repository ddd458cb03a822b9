// The simulation loop's catch-up steps reaching the online game: each step moves the online clock
// and the timers of a race timed online by the same microseconds; a jump (the whole pending time
// above the threshold in one step) is told to the first local player, which records its car's
// state at the clock after the jump.
#include "../engine/SimTestGameState.h"
#include "../engine/events/SimableStandIn.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/frame/SimFrameEvents.h"
#include "game/engine/services/OnlineClock.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineClockSync.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The local player's online side: what the online clock read each time the car was sampled.
struct JumpRecorder : IOnlinePlayer {
    explicit JumpRecorder(UCOM::Object* owner) : IOnlinePlayer(owner) {}
    void SetOnlineRacer(OnlineRacer*) override {}
    OnlineRacer* GetOnlineRacer() override { return nullptr; }
    void SampleNow() override { sampledAt.push_back(Seam<IOnline>::Get().OnlineClockSeconds()); }
    void BumpSequence() override {}
    std::vector<double> sampledAt;
};

class OnlineClockJump : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.allocator = &allocator;
        for (int q = 0; q < 4; ++q)
            config.queueSize[q] = 256;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        simtest::StartSimulation();
        GetOnlineClockSync().Reset();
        GetOnlineClockSync().ApplySync(0.0f);
        GetOnlineClock() = OnlineClock{};
        GetOnlineActiveGameState() = OnlineActiveGameState{};
        GetOnlineActiveGameState().exists = true;
        GetOnlineActiveGameState().raceState = 3;
        GetOnlineActiveGameState().raceRunning = true;
        modeBefore = GIMessageAdapter::GetMode();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
        PlayerList::Add(PLAYER_LOCAL, &player);
        PlayerList::Add(PLAYER_ALL, &player);
    }
    void TearDown() override
    {
        GRaceTimer::SetClock(nullptr);
        PlayerList::RemoveEverywhere(&player);
        GIMessageAdapter::SetMode(modeBefore);
        GetOnlineActiveGameState() = OnlineActiveGameState{};
        GetOnlineClockSync().Reset();
        GetOnlineClock() = OnlineClock{};
        simtest::StopSimulation();
        EventSys::Shutdown();
    }
    // One pass of the loop: `frame` seconds stepped, the loop `behind` seconds behind in all.
    void Loop(float frame, float behind)
    {
        EventSys::Post<ESimLoop>(1, frame, behind - frame);
        ASSERT_TRUE(EventSys::Pump(1));
        EventSys::ResetQueue(-1); // the frame the loop starts is not this test's
    }
    double Clock() { return Seam<IOnline>::Get().OnlineClockSeconds(); }
    // The race's one racer, its race timer running on the race clock, which stands still here: only
    // a shift moves what it reads.
    static GRaceTimer& RunningRaceTimer(GRaceStatus& race)
    {
        GRaceTimer::SetClock([] { return uint64_t(90000000); });
        race.AddRacer(1u);
        GRaceTimer& timer = race.GetRacerInfoByIndex(0)->RaceTimer();
        timer.StartAt(0.0f);
        return timer;
    }

    EventSys::EventAllocator allocator;
    EventSys::Config config;
    uint32_t modeBefore = 0;
    UCOM::Object owner;
    simtest::QuietPlayer player{&owner};
    JumpRecorder online{&owner};
};

TEST_F(OnlineClockJump, ATenthPendingWithTheLoopTwoTenthsBehindMovesClockAndRaceTimersATwentiethAtATime)
{
    GRaceStatus race;
    GRaceTimer& timer = RunningRaceTimer(race);
    const float raceStart = timer.GetSeconds();
    const double clockStart = Clock();
    GetOnlineClock().lag = 0.1f;
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        Loop(1.0f / 60, 0.2f);
        // Two steps of 0.05 s take the tenth; the third finds nothing pending.
        const double taken = 0.05 * (step < 3 ? step : 2);
        EXPECT_NEAR(Clock() - clockStart, taken, 1e-5);
        EXPECT_NEAR(timer.GetSeconds() - raceStart, float(taken), 1e-4f);
    }
    EXPECT_LE(GetOnlineClock().lag, 1e-6f);
    EXPECT_TRUE(online.sampledAt.empty()) << "steps within the threshold are no jump";
}

TEST_F(OnlineClockJump, AJumpIsToldToTheLocalPlayerAfterTheClockHasMoved)
{
    GRaceStatus race;
    GRaceTimer& timer = RunningRaceTimer(race);
    const float raceStart = timer.GetSeconds();
    const double clockStart = Clock();
    GetOnlineClock().lag = 0.3f;
    Loop(1.0f / 60, 1.0f / 60);
    EXPECT_NEAR(Clock() - clockStart, 0.3, 1e-5);
    EXPECT_NEAR(timer.GetSeconds() - raceStart, 0.3f, 1e-4f);
    ASSERT_EQ(online.sampledAt.size(), 1u);
    EXPECT_NEAR(online.sampledAt[0] - clockStart, 0.3, 1e-5) << "the car is sampled at the clock after the jump";
}

TEST_F(OnlineClockJump, AnOfflineRaceKeepsItsTimersAndWithoutAGameNoPlayerIsTold)
{
    // A race that began online keeps online timing after the connection dropped; an offline one
    // does not.
    struct Case {
        uint32_t mode;
        float raceShift;
    } cases[] = {
        {GIMessageAdapter::kModeOnline | GIMessageAdapter::kModeDisconnected, 0.3f},
        {GIMessageAdapter::kModeOffline, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        online.sampledAt.clear();
        GIMessageAdapter::SetMode(c.mode);
        GRaceStatus race;
        GRaceTimer& timer = RunningRaceTimer(race);
        const float raceStart = timer.GetSeconds();
        GetOnlineClock().lag = 0.3f;
        Loop(1.0f / 60, 1.0f / 60);
        EXPECT_EQ(online.sampledAt.size(), 1u);
        EXPECT_NEAR(timer.GetSeconds() - raceStart, c.raceShift, 1e-4f);
    }
    // No active game: a jump reaches no player.
    online.sampledAt.clear();
    GetOnlineActiveGameState().exists = false;
    OnOnlineClockCorrected(300000, true);
    EXPECT_TRUE(online.sampledAt.empty());
}

} // namespace
