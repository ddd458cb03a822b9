/*
 * Checks the table of host functions, gMoxFuncs, through which the runtime reaches its host.
 * RecordingHost installs a full table for the length of a test and keeps what was called, so a
 * test can then blank single members and run MoxCheckHostFuncs or the MoxHost wrappers against
 * what is left. The last tests turn to the recorder itself: which misuse it turns into a test
 * failure, and how it writes down calls and debug lines.
 */
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using moxtest::RecordingHost;

TEST(MoxFuncs, TableIsFiftyFivePointerSizedMembersInFixedOrder)
{
    // Host and runtime agree on the table by position, so a member added, dropped or moved shifts
    // those behind it; the offsets below pin members near the front, in the middle and at the very
    // end.
    EXPECT_EQ(sizeof(MoxFuncsT), 55 * sizeof(void*));
    EXPECT_EQ(offsetof(MoxFuncsT, pfnMemAlloc), 0u);
    EXPECT_EQ(offsetof(MoxFuncsT, pfnAssert), 3 * sizeof(void*));
    EXPECT_EQ(offsetof(MoxFuncsT, pfnLoadVariablesNULL), 14 * sizeof(void*));
    EXPECT_EQ(offsetof(MoxFuncsT, pfnDrawRenderingUnit), 32 * sizeof(void*));
    EXPECT_EQ(offsetof(MoxFuncsT, pfnGetStageWidth), 45 * sizeof(void*));
    EXPECT_EQ(offsetof(MoxFuncsT, pfnGetCurrentTime), 54 * sizeof(void*));
}

TEST(MoxFuncs, FullTablePassesStartUpChecksWithoutReport)
{
    RecordingHost host;
    EXPECT_EQ(MoxCheckHostFuncs(), 0);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST(MoxFuncs, MissingRequiredMembersAreReportedInOrderAndNeverCalled)
{
    RecordingHost host;
    const MoxFuncsT full = gMoxFuncs;
    gMoxFuncs = MoxFuncsT{};
    // The assertion member is put back because the check reports through it; without it the names
    // below could not be recorded.
    gMoxFuncs.pfnAssert = full.pfnAssert;
    // The result is the number of reports, one for each of the 29 names below.
    EXPECT_EQ(MoxCheckHostFuncs(), 29);
    const std::vector<std::string> expected = {
        "gMoxFuncs.pfnMemAlloc", "gMoxFuncs.pfnMemFree", "gMoxFuncs.pfnSetBackgroundColour",
        "gMoxFuncs.pfnDebugPrint", "gMoxFuncs.pfnDebugAddSavedInput",
        "gMoxFuncs.pfnDebugSetScreenGrabPending", "gMoxFuncs.pfnLoadAnimation",
        "gMoxFuncs.pfnFreeConstantTable", "gMoxFuncs.pfnFreeAnimation", "gMoxFuncs.pfnCommand",
        "gMoxFuncs.pfnLoadVariables", "gMoxFuncs.pfnSetExternVariable",
        "gMoxFuncs.pfnGetExternVariable", "gMoxFuncs.pfnAllocateString",
        "gMoxFuncs.pfnDeallocateString", "gMoxFuncs.pfnDrawString", "gMoxFuncs.pfnLoadSound",
        "gMoxFuncs.pfnFreeSound", "gMoxFuncs.pfnStartSound", "gMoxFuncs.pfnStartSoundStream",
        "gMoxFuncs.pfnLoadTexture", "gMoxFuncs.pfnFreeTexture", "gMoxFuncs.pfnBindTexture",
        "gMoxFuncs.pfnLoadRenderingUnit", "gMoxFuncs.pfnFreeRenderingUnit",
        "gMoxFuncs.pfnDrawRenderingUnit", "gMoxFuncs.pfnCustomControlRender",
        "gMoxFuncs.pfnGetStageHeight", "gMoxFuncs.pfnGetStageWidth",
    };
    EXPECT_EQ(host.TakeAsserts(), expected);
    // The missing memory members are skipped, not called: allocation answers null.
    EXPECT_EQ(MoxHostAlloc(16), nullptr);
    // Both frees must cope with a table that has neither free member.
    MoxHostFree(nullptr);
    MoxHostFreeSize(nullptr, 4);
    EXPECT_EQ(host.AllocCalls(), 0u);
    // With no assertion member either, a report goes nowhere.
    gMoxFuncs.pfnAssert = nullptr;
    MoxReportAssert("x", __FILE__, __LINE__);
    // Empty because the reports of the check were already taken above.
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST(MoxFuncs, SizedFreeWithoutMemFreeSizeReachesMemFreeWithTheBlockAlone)
{
    RecordingHost host;
    gMoxFuncs.pfnMemFreeSize = nullptr;
    // Before the start-up checks the table's own fallback does it...
    MoxHostFreeSize(MoxHostAlloc(24), 24);
    EXPECT_EQ(host.FreeCalls(), 1u);
    // ...and after them the runtime's default member does.
    EXPECT_EQ(MoxCheckHostFuncs(), 0);
    // The check has filled in the optional member, so later callers can use it directly.
    ASSERT_NE(gMoxFuncs.pfnMemFreeSize, nullptr);
    {
        DogmaAllocator* pool = new DogmaAllocator(1024, 1024, 4, 64, 0, false, 0, true);
        void* large = pool->Alloc(500); // a tracked large block, freed with its size
        pool->Free(large, 500);
        delete pool; // statistics and free-list heads go back sized
    }
    EXPECT_EQ(host.FreeSizeCalls(), 0u);
    // One free came from the wrapper above, one from the large block, the rest from deleting the
    // pool.
    EXPECT_GE(host.FreeCalls(), 4u);
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(RecordingHost, UnexpectedAssertionsAndBadHostFreesFailTheTest)
{
    // The macro passes on exactly one non-fatal failure containing the given text. The host lives
    // inside the block so that its destructor runs within the macro's reach.
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingHost host;
            MoxReportAssert("left untaken", __FILE__, __LINE__);
        },
        "unexpected assertion: left untaken");
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingHost host;
            int local = 0;
            MoxHostFree(&local);
        },
        "never gave out");
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingHost host;
            MoxHostFreeSize(MoxHostAlloc(8), 16);
        },
        "sized free with 16 bytes of a block of 8");
    // The table in force before the host was installed comes back.
    EXPECT_EQ(gMoxFuncs.pfnMemAlloc, nullptr);
}

TEST(RecordingHost, RecordsHostCallsAndDebugLines)
{
    RecordingHost host;
    // Calling through the table, as the runtime would, is what gets recorded.
    gMoxFuncs.pfnCommand("quit", "now");
    gMoxFuncs.pfnDebugPrint("%s=%d", "frames", 3);
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"Command quit now"}));
    EXPECT_EQ(host.TakeDebugLines(), (std::vector<std::string>{"frames=3"}));
}
