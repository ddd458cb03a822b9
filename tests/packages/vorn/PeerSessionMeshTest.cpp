// The host's mesh check: a joining player waits for both sides of every link to an older player,
// a lost link fails the newer player when the mesh is required and is skipped otherwise, the host
// itself is never checked, and the table stays bounded.
#include <gtest/gtest.h>

#include "VornTestSupport.h"
#include "packages/vorn/gamemanager/GmMeshTable.h"

namespace {

using Vorn::GmMeshTable;

struct PsxFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    GmMeshTable table{32};
    // Host 1, players 2 and 3 joined, 4 joining.
    const int32_t players[4] = {1, 2, 3, 4};
    void Both(int32_t a, int32_t b)
    {
        ASSERT_TRUE(table.Report(a, b, true));
        ASSERT_TRUE(table.Report(b, a, true));
    }
};

TEST_F(PsxFixture, ANewPlayerJoinsOnceBothSidesOfEveryOlderLinkAreUp)
{
    EXPECT_EQ(GmMeshTable::kPending, table.Check(4, players, 4, 1, 1));
    Both(2, 4);
    ASSERT_TRUE(table.Report(4, 3, true));
    EXPECT_EQ(GmMeshTable::kPending, table.Check(4, players, 4, 1, 1)) << "3 has not reported 4 yet";
    ASSERT_TRUE(table.Report(3, 4, true));
    EXPECT_EQ(GmMeshTable::kJoined, table.Check(4, players, 4, 1, 1)) << "the host's link is not checked";
    EXPECT_EQ(GmMeshTable::kJoined, table.Check(2, players, 4, 1, 1)) << "no older player but the host";
}

TEST_F(PsxFixture, ALostLinkFailsTheNewerPlayerOnlyWhenTheMeshIsRequired)
{
    Both(2, 4);
    ASSERT_TRUE(table.Report(3, 4, false)); // 3 lost its link to 4
    EXPECT_EQ(GmMeshTable::kFailed, table.Check(4, players, 4, 1, 2));
    EXPECT_EQ(GmMeshTable::kJoined, table.Check(4, players, 4, 1, 1)) << "mode 1 skips the lost pair";
    // A later report that the link is up again replaces the loss.
    Both(3, 4);
    EXPECT_EQ(GmMeshTable::kJoined, table.Check(4, players, 4, 1, 2));
}

TEST_F(PsxFixture, ForgottenPlayersLeaveNoEntriesAndTheTableIsBounded)
{
    Both(2, 4);
    table.Forget(4);
    EXPECT_EQ(GmMeshTable::kUnknown, table.State(2, 4));
    EXPECT_EQ(GmMeshTable::kUnknown, table.State(4, 2));
    EXPECT_FALSE(table.Report(5, 5, true));
    GmMeshTable small(2);
    EXPECT_TRUE(small.Report(1, 2, true));
    EXPECT_TRUE(small.Report(1, 3, true));
    EXPECT_FALSE(small.Report(1, 4, true)) << "a row holds at most the game's players";
    EXPECT_TRUE(small.Report(2, 1, true));
    EXPECT_FALSE(small.Report(3, 1, true)) << "and the table at most that many rows";
    EXPECT_TRUE(small.Report(1, 2, false)) << "an existing entry is updated";
    EXPECT_EQ(GmMeshTable::kLost, small.State(1, 2));
}

} // namespace
