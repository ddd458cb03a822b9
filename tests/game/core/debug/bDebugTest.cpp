/*
 * Checks where bDebugOutput sends its text: standard output, the debugger sink, a hook, or
 * nowhere. The hooks and the sink record what they receive in file-level globals, which the
 * fixture clears before each test. A hook that returns true keeps the text from both outputs and
 * makes bDebugOutput return 1; one that returns false lets it through. The printing switch comes
 * first: while it is off, not even the hook is called.
 */
#include "game/core/debug/bDebug.h"

#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_debugger;
void DebuggerSink(const char* text, void*) { g_debugger += text; }

enum class HookKind { None, Takes, PassesOn, PrintsInside };

int g_hookCalls = 0;
int g_lastLevel = 0;
std::string g_hookText;

bool Takes(int8_t level, const char* text)
{
    ++g_hookCalls;
    g_lastLevel = level;
    g_hookText += text;
    return true;
}

// Records the call through Takes but returns its own false, so the text goes on to the console and
// the debugger.
bool PassesOn(int8_t level, const char* text)
{
    Takes(level, text);
    return false;
}

bool PrintsInside(int8_t level, const char* text)
{
    Takes(level, text);
    // The nested text reaches the outputs directly. If the hook were entered again, the call count
    // would pass 1 and the recursion would not end.
    bDebugOutput(level, "inner;"); // must not come back into this hook
    return true;
}

bDebugPrintHook HookOf(HookKind kind)
{
    switch (kind) {
    case HookKind::Takes: return &Takes;
    case HookKind::PassesOn: return &PassesOn;
    case HookKind::PrintsInside: return &PrintsInside;
    default: return nullptr;
    }
}

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_debugger.clear();
        g_hookText.clear();
        g_hookCalls = 0;
        g_lastLevel = 0;
        host::SetDebugOutputSink(&DebuggerSink, nullptr);
    }
    void TearDown() override
    {
        // The hook, the switch and the sink are process-wide and outlive the fixture. Turning the
        // switch off here also keeps the test of its starting state independent of test order.
        bSetDebugPrintHook(nullptr);
        bSetDebugPrinting(false);
        host::SetDebugOutputSink(nullptr, nullptr);
    }
};

TEST_F(DebugOutput, SwitchIsOffAtStart) { EXPECT_FALSE(bIsDebugPrinting()); }

TEST_F(DebugOutput, SwitchAndHookDecideWhereTextGoes)
{
    struct Case {
        const char* name;
        bool on;
        HookKind hook;
        int result;
        const char* console;
        const char* debugger;
        int hookCalls;
    };
    const Case cases[] = {
        {"off, no hook", false, HookKind::None, 0, "", "", 0},
        {"off, hook", false, HookKind::Takes, 0, "", "", 0},
        {"on, no hook", true, HookKind::None, 0, "text", "text", 0},
        {"on, hook takes", true, HookKind::Takes, 1, "", "", 1},
        {"on, hook passes on", true, HookKind::PassesOn, 0, "text", "text", 1},
        {"on, hook prints inside", true, HookKind::PrintsInside, 1, "inner;", "inner;", 1},
    };
    for (const Case& c : cases) {
        // All rows share the recording globals, so they are cleared again for each row; otherwise
        // text and counts would add up across rows.
        SetUp();
        bSetDebugPrinting(c.on);
        bSetDebugPrintHook(HookOf(c.hook));
        ::testing::internal::CaptureStdout();
        const int result = bDebugOutput(-3, "text");
        // Fetching the text also ends the capture, so it comes before the checks and their failure
        // messages reach the real output.
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(console, c.console) << c.name;
        EXPECT_EQ(g_debugger, c.debugger) << c.name;
        EXPECT_EQ(g_hookCalls, c.hookCalls) << c.name;
        if (c.hookCalls) {
            EXPECT_EQ(g_lastLevel, -3) << c.name;
            EXPECT_EQ(g_hookText.substr(0, 4), "text") << c.name;
        }
    }
}

TEST_F(DebugOutput, TextIsWrittenAsItIsWhateverItsLength)
{
    bSetDebugPrinting(true);
    // The percent sequences would be changed or read missing arguments if the text were ever used
    // as a format string.
    const std::string tricky = "100% %s%n%x done\n";
    const std::string huge(100000, 'z');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(bDebugOutput(0, tricky.c_str()), 0);
    EXPECT_EQ(bDebugOutput(0, huge.c_str()), 0);
    // A null text returns 0 and adds nothing to either output, as the totals below show.
    EXPECT_EQ(bDebugOutput(0, nullptr), 0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, tricky + huge);
    EXPECT_EQ(g_debugger, tricky + huge);
}

TEST_F(DebugOutput, RemovedHookNoLongerSeesText)
{
    bSetDebugPrinting(true);
    bSetDebugPrintHook(&Takes);
    bSetDebugPrintHook(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(bDebugOutput(1, "x"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "x");
    EXPECT_EQ(g_hookCalls, 0);
}

} // namespace
