/*
 * Checks how the script profiler counts its buffer, which frames it writes and how the text looks,
 * then the interpreter's debug call stack. ProfileHost swaps the time and file hooks in gMoxFuncs
 * for in-memory ones, so a test moves the clock by hand and reads the output as strings. The
 * profiler tests enable first, then record FrameStart, Start and End calls, and FrameEnd, after
 * which a frame beyond the threshold appears as a file.
 */
#include "packages/mox/MoxTestRuntime.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxPubDebugCallStack.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxProfiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// A host clock the test sets, and files kept as text.
struct ProfileHost {
    // The hooks are lambdas without captures, so their state has to be static. It outlives a test,
    // which is why Install resets it.
    static inline uint32_t clock = 0;
    static inline std::vector<std::string> opened;
    static inline std::vector<std::string> files;
    static inline bool openFails = false;
    static void Install()
    {
        clock = 0;
        opened.clear();
        files.clear();
        openFails = false;
        gMoxFuncs.pfnGetCurrentTime = []() -> uint32_t { return clock; };
        gMoxFuncs.pfnFileOpen = [](const char* name) -> void* {
            // The name is noted before the failure check, so a failed open still counts as an
            // attempt.
            opened.push_back(name);
            if (openFails)
                return nullptr;
            files.emplace_back();
            // The handle is the file's index plus one: the first file gets 1, as 0 would read as a
            // failed open. The write hook subtracts the one again.
            return reinterpret_cast<void*>(files.size());
        };
        gMoxFuncs.pfnFileWrite = [](void* f, uint32_t position, const void* data, uint32_t size) {
            std::string& file = files[reinterpret_cast<uintptr_t>(f) - 1];
            // Writes must follow each other without gaps or overlaps.
            EXPECT_EQ(position, file.size());
            EXPECT_LT(size, 128u);
            file.append(static_cast<const char*>(data), size);
        };
        gMoxFuncs.pfnFileClose = [](void*) {};
    }
};

class MoxProfilerTest : public ::testing::Test {
protected:
    // The hooks go in after the members are built, so they replace whatever the host set up for
    // them.
    MoxProfilerTest() : memory(host) { ProfileHost::Install(); }
    // Runs before the members are destroyed, while the memory scope and host still exist.
    ~MoxProfilerTest() override { profiler.Disable(); }
    RecordingHost host;
    MoxMemoryScope memory;
    MoxActionScriptFunctionProfiler profiler;
};

} // namespace

TEST_F(MoxProfilerTest, AStartTakesSixBytesAndItsNameAnEndFive)
{
    profiler.Enable();
    profiler.FrameStart();
    EXPECT_EQ(profiler.GetUsed(), 1u);
    profiler.Start("abcdefghijklmnopqrst"); // 20 characters
    // 1 for the frame start, 6 for the entry and 20 for the name make 27; the End below brings it
    // to 32.
    EXPECT_EQ(profiler.GetUsed(), 27u);
    profiler.End();
    EXPECT_EQ(profiler.GetUsed(), 32u);
    EXPECT_EQ(profiler.GetBufferSize(), 204800u);
}

TEST_F(MoxProfilerTest, OnlyAFrameEndingBeyondTheThresholdIsWritten)
{
    profiler.SetThreshold(100);
    profiler.Enable();
    // One threshold unit is 50 clock ticks. 5000 ticks give 100, which is not beyond the
    // threshold; 5050 give 101, which is.
    for (uint32_t units : {100u, 101u}) {
        ProfileHost::clock = 1000;
        profiler.FrameStart();
        profiler.Start("MoxFrameActions");
        // Half a unit, so the inner entry's time is rounded down to 0 in the text.
        ProfileHost::clock = 1000 + 25;
        profiler.Start("f");
        profiler.End();
        ProfileHost::clock = 1000 + 50 * units;
        profiler.End();
        profiler.FrameEnd();
    }
    // The skipped frame used up no file number.
    ASSERT_EQ(ProfileHost::opened, (std::vector<std::string>{"ActionScriptProf001.gpftxt"}));
    EXPECT_EQ(ProfileHost::files[0], "//--------------------- Frame Start ----------------------\n"
                                     "        0 start MoxFrameActions\n"
                                     "        0 start   f\n"
                                     "        0 end\n"
                                     "      101 end\n"
                                     "//--------------------- Frame End ------------------------\n");
    // The next file is number 002, also after disabling and enabling again.
    profiler.Disable();
    profiler.Enable();
    profiler.FrameStart();
    profiler.Start("x");
    ProfileHost::clock += 50 * 200;
    profiler.End();
    profiler.FrameEnd();
    EXPECT_EQ(ProfileHost::opened.back(), "ActionScriptProf002.gpftxt");
}

TEST_F(MoxProfilerTest, LinesStayWithinTheirBufferAndTheIndentWithinItsSpaces)
{
    profiler.SetThreshold(0);
    profiler.Enable();
    profiler.FrameStart();
    // At two spaces a level, the last of these asks for 138 spaces, more than a line holds. From
    // depth 55 on, the indent alone (110) fills the line.
    for (int i = 0; i < 70; ++i)
        profiler.Start("n");
    profiler.Start(std::string(300, 'x').c_str());
    // 50 ticks are one unit, just beyond the threshold of 0.
    ProfileHost::clock = 50;
    profiler.End();
    profiler.FrameEnd();
    ASSERT_EQ(ProfileHost::files.size(), 1u);
    const std::string& text = ProfileHost::files[0];
    size_t start = 0, longest = 0, widestIndent = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Even a line cut short must keep its newline.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        longest = std::max(longest, line.size() + 1);
        const size_t at = line.find(" start ");
        if (at != std::string::npos) {
            const size_t name = line.find_first_not_of(' ', at + 7);
            // When the indent fills the line there is no name left to find, so the line's end
            // closes the indent.
            widestIndent = std::max(widestIndent, (name == std::string::npos ? line.size() : name) - (at + 7));
        }
        start = end + 1;
    }
    EXPECT_LE(longest, 127u);
    // Deep entries are indented until the line is full (the indentation itself stops at 127).
    EXPECT_EQ(widestIndent, 126u - 16u); // 127 bytes with the newline, 16 before the indent
}

TEST_F(MoxProfilerTest, AFileThatDoesNotOpenGetsNothingAndAFullBufferSaysSo)
{
    ProfileHost::openFails = true;
    profiler.SetThreshold(0);
    profiler.Enable();
    profiler.FrameStart();
    profiler.Start("a");
    ProfileHost::clock = 50;
    profiler.End();
    profiler.FrameEnd();
    EXPECT_EQ(ProfileHost::opened.size(), 1u);
    EXPECT_TRUE(ProfileHost::files.empty());

    ProfileHost::openFails = false;
    profiler.SetBufferSize(16); // stops profiling until enabled again
    EXPECT_FALSE(profiler.IsEnabled());
    profiler.Enable();
    profiler.FrameStart();
    ProfileHost::clock += 100;
    profiler.Start("a");          // 7 bytes
    // 8 bytes are used by now; 6 plus 13 characters would make 27, beyond the 16 available.
    profiler.Start("too long name"); // dropped
    profiler.End();               // 5 bytes: 13 used
    // 13 plus 5 would be 18, so this does not fit, while the single byte of the frame end still
    // does.
    profiler.End();               // dropped
    profiler.FrameEnd();          // 14
    EXPECT_EQ(profiler.GetUsed(), 14u);
    ASSERT_EQ(ProfileHost::files.size(), 1u);
    EXPECT_NE(ProfileHost::files[0].find("Frame End"), std::string::npos);
}

TEST_F(MoxProfilerTest, TheCallStackNamesTheInnermostRunFirst)
{
    gMoxActionInterpreter.Initialize(MoxInitParmsT());
    EXPECT_EQ(MoxGetDebugCallStackSize(), 0u);
    EXPECT_EQ(MoxGetDebugCallStackName(0), nullptr);
    // Asking for index 0 of an empty stack gives null and reports an assertion; index 3 of three
    // runs does the same below.
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"0"}));
    const MoxDebugCallRecord a{"a", nullptr, 0}, b{"b", nullptr, 0}, c{"c", nullptr, 0};
    const int32_t ta = gMoxActionInterpreter.BeginScriptRun(a);
    const int32_t tb = gMoxActionInterpreter.BeginScriptRun(b);
    const int32_t tc = gMoxActionInterpreter.BeginScriptRun(c);
    EXPECT_EQ(MoxGetDebugCallStackSize(), 3u);
    EXPECT_STREQ(MoxGetDebugCallStackName(0), "c");
    EXPECT_STREQ(MoxGetDebugCallStackName(1), "b");
    EXPECT_STREQ(MoxGetDebugCallStackName(2), "a");
    EXPECT_EQ(MoxGetDebugCallStackName(3), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"0"}));
    // Runs end innermost first, each with the token its own BeginScriptRun returned.
    gMoxActionInterpreter.EndScriptRun(tc, c);
    gMoxActionInterpreter.EndScriptRun(tb, b);
    gMoxActionInterpreter.EndScriptRun(ta, a);
    EXPECT_EQ(MoxGetDebugCallStackSize(), 0u);
    gMoxActionInterpreter.Shutdown();
}
