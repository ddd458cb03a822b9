// The shutdown after the loop (a bounded wait for the render thread) and the other-product check.
#include "game/engine/loop/MainLoop.h"
#include "game/engine/loop/ShellEvents.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two exit-path checks run here without a real renderer or process list. The shutdown tests
// replace the shell events and the seat callback, then play the render thread or leave it out. The
// process tests feed numbered snapshots through a fake source and count the pauses between them.
// Both halves keep their counters in globals, because the callbacks are plain functions or lambdas
// without captures, so each test or case resets them before use.
class Shutdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        // New unsignalled events for each test: a quit or finished signal left over from the
        // previous test would end a wait at once.
        for (auto& event : gShellEvents)
            event = std::make_shared<host::Event>(true, false);
    }
    void TearDown() override
    {
        for (auto& event : gShellEvents)
            event.reset();
        SetMotionSeatShutdown(nullptr);
    }
};

int gSeatStops = 0;

} // namespace

TEST_F(Shutdown, SignalsQuitWaitsForTheRenderThreadThenStopsTheSeat)
{
    gSeatStops = 0;
    SetMotionSeatShutdown([] { ++gSeatStops; });
    // This wait has no time limit, so the join below returns only because ShutdownAfterLoop
    // signals quit.
    std::thread render([] {
        gShellEvents[kShellEventQuit]->Wait(host::kInfinite);
        EXPECT_EQ(gSeatStops, 0); // the seat is stopped only after the render thread finished
        gShellEvents[kShellEventRenderFinished]->Set();
    });
    EXPECT_TRUE(ShutdownAfterLoop(5000));
    render.join();
    EXPECT_TRUE(IsShellEventSignalled(kShellEventQuit));
    EXPECT_EQ(gSeatStops, 1);
}

TEST_F(Shutdown, ARenderThreadThatNeverAnswersIsReportedAndTheShutdownGoesOn)
{
    gSeatStops = 0;
    SetMotionSeatShutdown([] { ++gSeatStops; });
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    // Nothing sets the finished event here, so the 30 ms wait must run out. The five-second bound
    // below is loose to allow for a slow machine.
    EXPECT_FALSE(ShutdownAfterLoop(30));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("render thread did not finish"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(gSeatStops, 1);
}

namespace {

std::vector<std::vector<std::string>> gSnapshots;
size_t gSnapshotIndex = 0;
int gSleeps = 0;

bool FakeSnapshot(std::vector<std::string>* executables)
{
    // Running past the list means a failed snapshot, which is how the short and empty cases work.
    if (gSnapshotIndex >= gSnapshots.size())
        return false;
    *executables = gSnapshots[gSnapshotIndex++];
    return true;
}

class ProcessCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProcessSnapshotSource(&FakeSnapshot);
        SetProcessCheckSleep([](uint32_t ms) {
            EXPECT_EQ(ms, 1000u);
            ++gSleeps;
        });
    }
    void TearDown() override
    {
        SetProcessSnapshotSource(nullptr);
        SetProcessCheckSleep(nullptr);
    }
};

} // namespace

TEST_F(ProcessCheck, NeedsMoreThanCountProcessesInAllFourSnapshots)
{
    // Two matches despite different letter case, folders and path separators.
    const std::vector<std::string> two = {"C:\\Games\\RIVAL.EXE", "/opt/x/rival.exe", "/bin/sh"};
    const std::vector<std::string> one = {"C:\\Games\\Rival.exe", "/bin/sh"};
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> snapshots;
        bool running;
        int sleeps;
    } cases[] = {
        {"one process is not enough", {one, one, one, one}, false, 0},
        {"two in every snapshot", {two, two, two, two}, true, 3},
        {"gone by the third snapshot", {two, two, one, two}, false, 2},
        {"no snapshot", {}, false, 0},
        {"a later snapshot fails", {two, two}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gSnapshots = c.snapshots;
        gSnapshotIndex = 0;
        gSleeps = 0;
        // The count must exceed 1. For two, two, one, two, the first two snapshots pass with a
        // pause after each and the third ends the check: two sleeps.
        EXPECT_EQ(IsProcessRunning("rival.exe", 1), c.running);
        EXPECT_EQ(gSleeps, c.sleeps);
    }
}
