/*
 * Builds a small character tree to check the movie clip counters, then sets the profiler's
 * threshold, buffer size and on/off state and reads them back. Each test creates its RecordingHost
 * before the scope that takes it, and reads the asserts and debug lines the host recorded.
 */
#include "packages/mox/player/RenderFixtures.h"

#include "packages/mox/player/MoxDiagnostics.h"
#include "packages/mox/script/MoxActionInterpreter.h"

#include <gtest/gtest.h>

using namespace moxtest;

// Counts go by character type over the tree, through sprites, movie roots and buttons; they are
// only added to, and a disabled call changes nothing.
TEST(MoxDiagnostics, MovieClipMetricsCountTheTree)
{
    RecordingHost host;
    RenderScope scope(host);
    TreeNode* level = scope.Node(nullptr, scope.Character(MoxCharacterType_Animation), 0);
    TreeNode* clip = scope.Sprite(level, 1);
    scope.Shape(clip, 1, 1);
    TreeNode* button = scope.Node(level, scope.Character(MoxCharacterType_Button), 2);
    scope.Shape(button, 1, 2);
    scope.Node(level, scope.Character(MoxCharacterType_DynamicText), 3);
    scope.Shape(level, 4, 3);
    MoxMovieClipInfo info{};
    // A start of 10 tells adding from overwriting: the tree's three shapes bring it to 13, not 3.
    info.nShapes = 10;
    MoxGetMovieClipMetrics(&info, false);
    EXPECT_EQ(info.nShapes, 10);
    // The disabled call still logs one debug line.
    EXPECT_EQ(host.TakeDebugLines().size(), 1u);
    MoxGetMovieClipMetrics(&info, true);
    EXPECT_EQ(info.nMovies, 1);
    EXPECT_EQ(info.nSprites, 1);
    EXPECT_EQ(info.nButtons, 1);
    EXPECT_EQ(info.nDynamicTexts, 1);
    EXPECT_EQ(info.nShapes, 13);
    // A null info is reported by an assert that carries the text of the condition.
    MoxGetMovieClipMetrics(nullptr, true);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"pMCInfo"});
}

TEST(MoxDiagnostics, ProfilerControls)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxSetProfilerThreshold(25);
    EXPECT_EQ(MoxGetProfilerThreshold(), 25u);
    MoxSetProfilerBufferSize(0x1000010); // the low 24 bits: 16 KiB
    EXPECT_EQ(MoxGetProfilerBufferSize(), 16u);
    // Without a clock the enabling call asserts, yet the profiler still ends up on.
    gMoxFuncs.pfnGetCurrentTime = nullptr;
    MoxEnableProfiler(true);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"gMoxFuncs.pfnGetCurrentTime"});
    EXPECT_TRUE(MoxIsProfilerEnabled());
    MoxEnableProfiler(false);
    EXPECT_FALSE(MoxIsProfilerEnabled());
    // These settings are process-wide, so the defaults go back for later tests. The divisions turn
    // the constants into the units the setters take.
    MoxSetProfilerBufferSize(MoxActionScriptFunctionProfiler::kDefaultBufferSize / 1024);
    MoxSetProfilerThreshold(MoxActionScriptFunctionProfiler::kDefaultThreshold / 1000);
}
