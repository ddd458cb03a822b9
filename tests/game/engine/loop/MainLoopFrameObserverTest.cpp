// The main loop's frame observer: called once after every frame the loop runs, with the wall time
// the frame took, never for a pass that runs no frame, and no more once it is removed.
#include "game/core/debug/bTicker.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/Joylog.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint64_t> gFrameObserverSeen;

void FrameObserverRecord(uint64_t wallNanoseconds) { gFrameObserverSeen.push_back(wallNanoseconds); }

class FrameObserverLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameTimeState();
        ResetFrameCounters();
        Joylog::Stop();
        ClearMainEventSchedule();
        SetQuitRequested(false);
        host::UseManualClock(7'000'000'000ull);
        bResetTicker();
        bInitTicker(60000.0f);
        SetLastFrameTicker(bGetTicker());
        gFrameObserverSeen.clear();
    }
    void TearDown() override
    {
        SetMainLoopFrameObserver(nullptr);
        host::SetClockSource(nullptr);
        bResetTicker();
        ResetFrameTimeState();
        gFrameObserverSeen.clear();
    }
};

} // namespace

TEST_F(FrameObserverLoop, SeesEveryFrameThatRunsAndNothingOnceRemoved)
{
    SetMainLoopFrameObserver(&FrameObserverRecord);
    struct Case {
        uint64_t ns;
        bool frame;
    } cases[] = {{200'000, false}, {100'000, true}, {16'666'667, true}, {100'000, false}, {5'000'000, true}};
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        host::AdvanceManualClock(c.ns);
        EXPECT_EQ(MainLoopPass(), c.frame);
        frames += c.frame ? 1 : 0;
        EXPECT_EQ(gFrameObserverSeen.size(), frames);
    }
    // The clock stands still while a frame runs here: each frame took no wall time.
    for (uint64_t ns : gFrameObserverSeen)
        EXPECT_EQ(ns, 0u);
    SetMainLoopFrameObserver(nullptr);
    host::AdvanceManualClock(16'666'667);
    ASSERT_TRUE(MainLoopPass());
    EXPECT_EQ(gFrameObserverSeen.size(), frames);
}
