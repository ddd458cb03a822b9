// Host-migration timing and choices: the host-lost wait across the clock's wrap, the new host's
// rejoin window, the candidate a leaving host names and the hand-over checks.
#include <gtest/gtest.h>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmMigration.h"

namespace {

struct MgtFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

TEST_F(MgtFixture, AHostLostAt0xFFFFFF00WaitsUntilTheClockHasWrappedPast0x4DC)
{
    Vorn::GmHostLostWait wait;
    EXPECT_FALSE(wait.LinkLost(0xFFFFFF00u, true)) << "a migratable game waits";
    // 1500 is 0x5DC, and 0xFFFFFF00 + 0x5DC is 0x1000004DC, which leaves 0x4DC in 32 bits.
    EXPECT_EQ(0x000004DCu, wait.Deadline());
    // The first two ticks are larger numbers than the deadline although they come before it. A
    // plain "now >= deadline" would give the host up on the first frame.
    for (uint32_t now : {0xFFFFFF00u, 0xFFFFFFFFu, 0u, 1u, 0x000004DBu})
        EXPECT_FALSE(wait.Frame(now, false)) << std::hex << now;
    EXPECT_TRUE(wait.Waiting());
    EXPECT_TRUE(wait.Frame(0x000004DCu, false)) << "1500 ms after the loss";
    EXPECT_FALSE(wait.Waiting());
    EXPECT_FALSE(wait.Frame(0x00000600u, false)) << "the host is given up once";
}

TEST_F(MgtFixture, AMigrationThatBeginsEndsTheWaitAndAFixedHostGameGivesUpAtOnce)
{
    Vorn::GmHostLostWait wait;
    wait.LinkLost(0u, true); // a tick of 0 is a deadline like any other
    EXPECT_TRUE(wait.Waiting());
    // Ends the wait without giving the host up, so the frame at 5000, well past 1500, reports
    // nothing.
    EXPECT_FALSE(wait.Frame(100u, true)) << "a host-transfer start arrived";
    EXPECT_FALSE(wait.Waiting());
    EXPECT_FALSE(wait.Frame(5000u, false));

    Vorn::GmHostLostWait fixed;
    EXPECT_TRUE(fixed.LinkLost(0x7FFFFFFFu, false));
    EXPECT_FALSE(fixed.Waiting());
}

TEST_F(MgtFixture, ANewHostWhosePlayersAllRejoinAfter300MsFinishesAtOnce)
{
    Vorn::GmRejoinWindow window;
    EXPECT_EQ(Vorn::GmRejoinWindow::kClosed, window.Frame(0u, 0, 3));
    window.Open(0xFFFFFF00u);
    EXPECT_EQ(Vorn::GmRejoinWindow::kWaiting, window.Frame(0xFFFFFF00u + 100u, 1, 3));
    // The clock wraps inside the window: 0xFFFFFF00 + 300 is 0x2C.
    EXPECT_EQ(Vorn::GmRejoinWindow::kFinish, window.Frame(0xFFFFFF00u + 300u, 3, 3));
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(Vorn::GmRejoinWindow::kClosed, window.Frame(0xFFFFFF00u + 400u, 3, 3)) << "finished once";

    window.Open(5000u);
    // With 2 of 3 players back, time alone ends the window: 9999 ms still waits and 10000 ms
    // finishes.
    EXPECT_EQ(Vorn::GmRejoinWindow::kWaiting, window.Frame(5000u + 9999u, 2, 3));
    EXPECT_EQ(Vorn::GmRejoinWindow::kFinish, window.Frame(5000u + 10000u, 2, 3)) << "the window is 10000 ms";
}

TEST_F(MgtFixture, TheCandidateAndTheHandOverChecks)
{
    // Id 7 is passed as the leaving host, so it cannot name itself. An observer or a negative id,
    // -9 as well as -1, also gives -1.
    struct {
        int32_t given;
        bool observer;
        int32_t candidate;
    } const cases[] = {{-1, false, -1}, {7, false, -1}, {4, true, -1}, {4, false, 4}, {-9, false, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.candidate, Vorn::GmTransferCandidate(c.given, 7, c.observer)) << c.given;
    // Both objections apply here, and the fixed host is reported ahead of the observer. A result
    // of 0 lets the hand-over go on.
    EXPECT_EQ(Vorn::kGmHandOverNotMigratable, Vorn::GmHandOverCheck(false, true));
    EXPECT_EQ(Vorn::kGmHandOverToObserver, Vorn::GmHandOverCheck(true, true));
    EXPECT_EQ(0, Vorn::GmHandOverCheck(true, false));
}

} // namespace
