// Array.sort with a comparison written in script: the function runs for every comparison, with
// its two elements as arguments, and its integer result orders them.
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

class MoxArraySortScriptTest : public MoxScriptTest {
protected:
    std::vector<std::string> SortedElements(const char* name)
    {
        std::vector<std::string> out;
        MoxValue* v = Get(root, name);
        if (!v || !v->isArray())
            return out;
        MoxArray* a = static_cast<MoxArray*>(v);
        for (int32_t i = 0; i < a->GetLength(); ++i)
            out.push_back(Text(a->GetAtSafe(i)));
        return out;
    }
};

// function cmp(a, b) { calls++; return SIGN * (a - b); }  arr = [2, 1, 3]  arr.sort(cmp)
std::string SortScript(const char* sign)
{
    return std::string(R"(Push "calls", 0
SetVariable
DefineFunction2 "cmp", 0, (1:"a", 2:"b"), L1
Push "calls", "calls"
GetVariable
Increment
SetVariable
PushRegister 1
PushRegister 2
Subtract
Push )") + sign + R"(
Multiply
Return
L1:
Push "arr", 3, 1, 2, 3
InitArray
SetVariable
Push "cmp"
GetVariable
Push 1, "arr"
GetVariable
Push "sort"
CallMethod
Pop
End
)";
}

} // namespace

TEST_F(MoxArraySortScriptTest, AScriptComparisonFunctionOrdersTheElements)
{
    struct Case {
        const char* sign;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {"1", {"1", "2", "3"}},
        {"-1", {"3", "2", "1"}},
    };
    for (const Case& c : cases) {
        Run(SortScript(c.sign), root, [&] {
            EXPECT_EQ(SortedElements("arr"), c.sorted) << "sign " << c.sign;
            EXPECT_GE(MoxValue::ToInteger(Get(root, "calls")), 2) << "the comparison ran";
            // Each comparison closed its own run again.
            EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 0);
        });
    }
}

// A comparison that throws ends its own run (the value is reported and dropped); the sort and
// the script that called it go on.
TEST_F(MoxArraySortScriptTest, AComparisonThatThrowsLeavesTheCallingScriptRunning)
{
    Run(R"(DefineFunction2 "cmp", 0, (), L1
Push "bad"
Throw
L1:
Push "arr", 2, 1, 2
InitArray
SetVariable
Push "cmp"
GetVariable
Push 1, "arr"
GetVariable
Push "sort"
CallMethod
Pop
Push "after", 1
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(MoxValue::ToInteger(Get(root, "after")), 1);
            EXPECT_EQ(SortedElements("arr").size(), 2u);
        });
    const std::vector<std::string> lines = host.TakeDebugLines();
    bool reported = false;
    for (const std::string& line : lines)
        reported = reported || line.find("MoxArraySortScriptFunction") != std::string::npos;
    EXPECT_TRUE(reported);
}
