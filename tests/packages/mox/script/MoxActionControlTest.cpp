// Branches, Throw and Try as scripts use them.
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxScriptFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxActionControlTest = MoxScriptTest;

// Matches any part of a line, so callers can leave out the "<WARNING>" prefix and the closing
// newline.
bool Printed(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Both cases throw 5 and differ only in where Try puts it: the first names the variable "e", the
// second names register 3. The three labels end the try, catch and finally blocks in turn, so L1,
// L2, L2 gives a catch block and an empty finally block.
TEST_F(MoxActionControlTest, CaughtValueGoesToTheCatchVariable)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"named", R"(Try 1, "e", L1, L2, L2
Push 5
Throw
Push "notReached", 1
SetVariable
L1:
Push "caught", "e"
GetVariable
SetVariable
L2:
End
)"},
        {"register", R"(Try 5, r:3, L1, L2, L2
Push 5
Throw
Push "notReached", 1
SetVariable
L1:
Push "caught"
PushRegister 3
SetVariable
L2:
End
)"},
    };
    for (const Case& k : cases) {
        // Both cases use the same root. Without this reset, the 5 stored by the first case would
        // let the second one pass even if its catch block never ran.
        Put(root, "caught", MoxValue::GetUndefined());
        Run(k.script, root, [&] {
            EXPECT_EQ(Text(Get(root, "caught")), "5") << k.name;
            EXPECT_EQ(Get(root, "notReached"), nullptr) << k.name;
            EXPECT_FALSE(gMoxActionInterpreter.hasThrownValue()) << k.name;
        });
        EXPECT_FALSE(Printed(host.TakeDebugLines(), "un-caught")) << k.name;
    }
}

// In the first case "first" is caught, the catch block throws "second", and that is the value
// still pending when the finally block runs. In the second case L1, L1 leaves the catch block
// empty, so "first" itself waits while the finally block runs. Either way the pending value must
// then end the run before "after" is set.
TEST_F(MoxActionControlTest, FinallyRunsAndThePendingValueGoesOn)
{
    struct Case {
        const char* name;
        const char* script;
        const char* uncaught;
    };
    const Case cases[] = {
        {"throw inside catch", R"(Try 3, "e", L1, L2, L3
Push "first"
Throw
L1:
Push "second"
Throw
L2:
Push "finallyRan", 1
SetVariable
L3:
Push "after", 1
SetVariable
End
)",
         "second"},
        {"finally only", R"(Try 2, "e", L1, L1, L2
Push "first"
Throw
L1:
Push "finallyRan", 1
SetVariable
L2:
Push "after", 1
SetVariable
End
)",
         "first"},
    };
    for (const Case& k : cases) {
        Put(root, "finallyRan", MoxValue::GetUndefined());
        // The callback is empty because the report on an uncaught value is printed when the run
        // closes. The variables stay in root, so they can be checked afterwards too.
        Run(k.script, root, [&] {});
        EXPECT_EQ(Text(Get(root, "finallyRan")), "1") << k.name;
        EXPECT_EQ(Get(root, "after"), nullptr) << k.name << ": the exception did not end the run";
        const std::vector<std::string> lines = host.TakeDebugLines();
        EXPECT_TRUE(Printed(lines, "<WARNING> Actionscript un-caught exception encountered during \"MoxFrameActions\""))
            << k.name;
        EXPECT_TRUE(Printed(lines, std::string("<WARNING> Actionscript error message: \"") + k.uncaught + "\""))
            << k.name;
    }
    // The next frame runs normally.
    Run("Push \"after\", 1\nSetVariable\nEnd\n", root, [&] { EXPECT_EQ(Text(Get(root, "after")), "1"); });
}

// The 11 pushed before Try lies under the call's count and name. After the catch block,
// StoreRegister 0 copies the top of the stack: it must find 11, where a result left by the
// broken-off call would show up instead.
TEST_F(MoxActionControlTest, ThrowFromACallIsCaughtAndTheCallLeavesNoResult)
{
    Run(R"(DefineFunction "thrower", (), LF
Push "boom"
Throw
LF:
Push 11
Try 1, "e", L1, L2, L2
Push 0, "thrower"
CallFunction
Push "notReached", 1
SetVariable
L1:
Push "caught", "e"
GetVariable
SetVariable
L2:
StoreRegister 0
Pop
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "caught")), "boom");
            EXPECT_EQ(Get(root, "notReached"), nullptr);
            EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "11") << "the value below the call moved";
            EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0);
            EXPECT_EQ(gMoxActionInterpreter.currentFunction, nullptr);
            EXPECT_EQ(gpMoxCurrentScope, nullptr);
        });
}

// A throw two calls deep (outer keeps its values in registers and calls inner, which throws):
// the rest of both bodies is skipped, the frame's try catches the value, and every call's
// register frame, this entry and debug record is gone, the frame's own registers as they were.
TEST_F(MoxActionControlTest, ThrowTwoCallsDeepUnwindsBothCallsToTheCatch)
{
    // Both start at -1, a value neither check below accepts, so the test also fails if the
    // callback never runs.
    int32_t frameBase = -1;
    int32_t records = -1;
    // "boom" reaches outer as register 1, is passed on to inner as its register 1 and is thrown
    // there. Outer has also stored 5 in its own register 2, so both calls have register frames in
    // use when the throw happens.
    Run(R"(DefineFunction2 "inner", 0, (1:"v"), LI
PushRegister 1
Throw
LI:
DefineFunction2 "outer", 0, (1:"a"), LO
Push 5
StoreRegister 2
Pop
PushRegister 1
Push 1, "inner"
CallFunction
Push "outerGoesOn", 1
SetVariable
PushRegister 2
Return
LO:
Push 11
StoreRegister 0
Pop
Try 1, "e", L1, L2, L2
Push "boom", 1, "outer"
CallFunction
Push "notReached", 1
SetVariable
L1:
Push "caught", "e"
GetVariable
SetVariable
L2:
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "caught")), "boom");
            EXPECT_EQ(Get(root, "outerGoesOn"), nullptr);
            EXPECT_EQ(Get(root, "notReached"), nullptr);
            // Register numbers count from the base of the current frame. If a call's frame were
            // still open, this would read that call's register 0 and not the frame run's 11.
            EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "11") << "the frame's register";
            EXPECT_FALSE(gMoxActionInterpreter.hasThrownValue());
            EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0);
            EXPECT_EQ(gMoxActionInterpreter.currentFunction, nullptr);
            EXPECT_EQ(gpMoxCurrentScope, nullptr);
            frameBase = MoxRegisterBlock::GetFrameBase();
            records = gMoxActionInterpreter.nDebugCallCount;
        });
    EXPECT_EQ(frameBase, 0) << "the calls' register frames were closed";
    EXPECT_EQ(records, 1) << "only the frame run's own record is left";
}

// The Return with 1 leaves the try block, but the body goes on at L1, sets "afterTry" and returns
// 2, and the caller gets that 2. "r" is pushed before the count and the name, so it waits under
// the result as the name for SetVariable.
TEST_F(MoxActionControlTest, ReturnInsideATryEndsOnlyTheBlock)
{
    Run(R"(DefineFunction "f", (), LF
Try 0, "e", L1, L1, L1
Push 1
Return
L1:
Push "afterTry", 1
SetVariable
Push 2
Return
LF:
Push "r", 0, "f"
CallFunction
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "afterTry")), "1");
            EXPECT_EQ(Text(Get(root, "r")), "2");
        });
}

// The loop raises i before adding it, so the passes add 1, 2, 3, 4 and 5, and the test 5 < 5 then
// leads to Ldone. Of the three branches to the very next action, the first has a condition that
// jumps and the other two do not.
TEST_F(MoxActionControlTest, BranchesLoopAndZeroOffsetsContinue)
{
    // sum of 1..5 by a backward jump; If and IfFalse with offset 0 go on either way.
    Run(R"(Push "i", 0
SetVariable
Push "sum", 0
SetVariable
Ltop:
Push "i"
GetVariable
Push 5
Less2
IfFalse Ldone
Push "i", "i"
GetVariable
Increment
SetVariable
Push "sum", "sum"
GetVariable
Push "i"
GetVariable
Add2
SetVariable
Jump Ltop
Ldone:
PushTrue
If Z1
Z1:
PushFalse
If Z2
Z2:
PushTrue
IfFalse Z3
Z3:
Push "tail", 1
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "sum")), "15");
            EXPECT_EQ(Text(Get(root, "tail")), "1");
            // Every condition was taken off the stack, whether or not its branch jumped.
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
        });
}

// "below" lies under the call, so a Throw that looked past its own body's values would find
// something to throw. StackSwap puts the count 0 under the function value, the order CallFunction
// takes them in. The script must go on after the call, which it shows by setting "after".
TEST_F(MoxActionControlTest, ThrowOnAnEmptyStackIsReportedAndReadsNothing)
{
    Run("Push \"below\"\nDefineFunction \"\", (), L1\nThrow\nL1:\nPush 0\nStackSwap\nCallFunction\nPop\nPush \"after\", 1\n"
        "SetVariable\nPop\nEnd\n",
        root, [&] { EXPECT_EQ(Text(Get(root, "after")), "1"); });
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pInterpreter->stack.GetSize() >= 1"}));
    EXPECT_FALSE(Printed(host.TakeDebugLines(), "un-caught"));
}

// "seen" and "e" are both set inside the function, yet only "seen" may appear in the clip:
// SetVariable on a name the function does not hold reaches root, while the catch variable belongs
// to the call. Reading "e" again after L2 shows that it lasts until the function returns.
TEST_F(MoxActionControlTest, CatchInsideAFunctionMakesALocal)
{
    Run(R"(DefineFunction "f", (), LF
Try 1, "e", L1, L2, L2
Push 5
Throw
L1:
Push "seen", "e"
GetVariable
SetVariable
L2:
Push "e"
GetVariable
Return
LF:
Push "r", 0, "f"
CallFunction
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "seen")), "5");
            EXPECT_EQ(Text(Get(root, "r")), "5") << "the local did not outlive the catch block";
            EXPECT_EQ(Get(root, "e"), nullptr) << "the catch variable leaked into the clip";
        });
}
