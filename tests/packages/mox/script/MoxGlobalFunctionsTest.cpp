// The interpreter's global functions and the actions that talk to the host.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxGlobalFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxGlobalFunctionsTest = MoxScriptTest;

// Takes the arguments by value, so the constant case tables can be passed while the call gets a
// writable array. The object the function is called on is undefined.
MoxValue* CallGlobal(int32_t id, std::vector<MoxValue*> args)
{
    return MoxCallNative(MoxGetGlobalFunction(id), MoxValue::GetUndefined(), args.data(), int32_t(args.size()));
}

// Global because the host callbacks that fill it are lambdas without captures. A test that uses it
// clears it first.
std::vector<std::string> gCommands;

} // namespace

TEST_F(MoxGlobalFunctionsTest, IsNaNReadsNumbersSyntacticallyAndUndefinedByVersion)
{
    struct Case {
        std::vector<MoxValue*> args;
        int32_t version;
        bool nan;
    };
    // The form of the text decides: "1x" is not a number, while the unfinished "1e" still passes
    // as one. A boolean counts as not a number, and undefined changes sides between versions 6 and
    // 7.
    const Case cases[] = {
        {{}, 6, true},
        {{Str("12")}, 6, false},
        {{Str("1x")}, 6, true},
        {{Str("1e")}, 6, false},
        {{MoxBoolean::Get(1)}, 6, true},
        {{MoxValue::GetUndefined()}, 7, true},
        {{MoxValue::GetUndefined()}, 6, false},
        {{Num(2.5f)}, 6, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        MoxSetSwfVersion(cases[i].version);
        // Comparing pointers is enough, as MoxBoolean::Get hands out one shared value for true and
        // one for false.
        EXPECT_EQ(CallGlobal(kMoxIsNaN, cases[i].args), MoxBoolean::Get(cases[i].nan ? 1 : 0)) << "case " << i;
    }
    // The version is global state that would outlast this test, so it goes back to 0.
    MoxSetSwfVersion(0);
}

TEST_F(MoxGlobalFunctionsTest, BooleanFollowsItsRulesInOrder)
{
    struct Case {
        const char* what;
        std::vector<MoxValue*> args;
        int32_t version;
        const char* result; // "true", "false" or "undefined"
    };
    // The version matters for texts: "abc" is false in 6 and true in 7, yet "0" and "0.0" are
    // still false in 7. Objects differ by kind, an empty array being false and an empty plain
    // object true. A call without arguments answers undefined, not false.
    const Case cases[] = {
        {"()", {}, 6, "undefined"},
        {"abc below 7", {Str("abc")}, 6, "false"},
        {"abc in 7", {Str("abc")}, 7, "true"},
        {"empty text in 7", {Str("")}, 7, "false"},
        {"0 below 7", {Str("0")}, 6, "false"},
        {"0 in 7", {Str("0")}, 7, "false"},
        {"0.0", {Str("0.0")}, 7, "false"},
        {"5", {Str("5")}, 6, "true"},
        {"empty array", {new MoxArray()}, 7, "false"},
        {"empty plain object", {new MoxObject()}, 6, "true"},
        {"a clip", {root}, 6, "true"},
        {"undefined", {MoxValue::GetUndefined()}, 7, "false"},
        {"integer 0", {Int(0)}, 6, "false"},
        {"float 0.5", {Num(0.5f)}, 6, "true"},
        {"true", {MoxBoolean::Get(1)}, 6, "true"},
        {"false", {MoxBoolean::Get(0)}, 6, "false"},
    };
    for (const Case& k : cases) {
        MoxSetSwfVersion(k.version);
        MoxValue* r = CallGlobal(kMoxBoolean, k.args);
        // Sorts the answer by identity into a word, so a failing case prints what came back, and a
        // value that is none of the three shows up as "other".
        const std::string got = r == MoxValue::GetUndefined() ? "undefined"
                                : r == MoxBoolean::Get(1)     ? "true"
                                : r == MoxBoolean::Get(0)     ? "false"
                                                              : "other";
        EXPECT_EQ(got, k.result) << k.what;
    }
    MoxSetSwfVersion(0);
}

TEST_F(MoxGlobalFunctionsTest, EscapeAndUnescapeTakeOnlyTexts)
{
    struct Case {
        int32_t id;
        std::vector<MoxValue*> args;
        const char* result;
    };
    // Escaping works byte by byte: the two bytes C3 A9 of one accented letter become "%C3%A9". In
    // the other direction '+' turns into a space and "%21" into '!'. A string object is accepted
    // like a plain text.
    const Case cases[] = {
        {kMoxEscape, {Str("a b\n\xC3\xA9!")}, "a%20b%0A%C3%A9%21"},
        {kMoxEscape, {Int(12)}, ""}, // numbers are not converted
        {kMoxEscape, {}, ""},
        {kMoxEscape, {new MoxStringObject(QvString("x y"))}, "x%20y"},
        {kMoxUnescape, {Str("x+y%21")}, "x y!"},
        {kMoxUnescape, {MoxValue::GetUndefined()}, ""},
        {kMoxUnescape, {Str("ab%4")}, nullptr}, // ends in '%' and one character: anything, read in bounds
        {kMoxUnescape, {Str("ab%")}, "ab%"},
    };
    for (const Case& k : cases) {
        MoxValue* r = CallGlobal(k.id, k.args);
        // Holds for the refused arguments too: they give a text, not undefined.
        ASSERT_TRUE(r->isString());
        // A null expectation marks the case whose ending is left open, where just the leading "ab"
        // is checked.
        if (k.result)
            EXPECT_EQ(Text(r), k.result);
        else
            EXPECT_EQ(Text(r).substr(0, 2), "ab");
    }
    host.TakeAsserts(); // the unfinished escape may be reported
}

TEST_F(MoxGlobalFunctionsTest, ScriptsCallTheGlobalFunctionsByName)
{
    // A call takes its operands from the stack as arguments, then their count, then the name on
    // top. StoreRegister leaves the value on the stack, hence the Pop after each one.
    Run("Push \"12\", 1, \"isNaN\"\nCallFunction\nStoreRegister 0\nPop\n"
        "Push \"a b\", 1, \"escape\"\nCallFunction\nStoreRegister 1\nPop\n"
        "Push \"isNaN\"\nGetVariable\nStoreRegister 2\nPop\nEnd\n",
        root, [&] {
            EXPECT_EQ(MoxRegisterBlock::Get(0), MoxBoolean::Get(0));
            EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "a%20b");
            EXPECT_EQ(MoxRegisterBlock::Get(2), MoxGetGlobalFunction(kMoxIsNaN)); // one shared value
        });
}

TEST_F(MoxGlobalFunctionsTest, RandomNumberStaysBelowItsMaximumAndZeroAndUndefinedGiveZero)
{
    Run("Push 10\nRandomNumber\nStoreRegister 0\nPop\n"
        "Push undefined\nRandomNumber\nStoreRegister 1\nPop\n"
        "Push 0\nRandomNumber\nStoreRegister 2\nPop\n"
        "Push 1\nRandomNumber\nStoreRegister 3\nPop\nEnd\n",
        root, [&] {
            MoxValue* r = MoxRegisterBlock::Get(0);
            ASSERT_TRUE(r->isInteger());
            EXPECT_GE(MoxValue::ToInteger(r), 0);
            EXPECT_LE(MoxValue::ToInteger(r), 9);
            // Registers 1 to 3 hold the answers for undefined, 0 and 1. The maximum itself is
            // excluded, so 1 leaves 0 as the sole possible answer.
            for (int32_t i = 1; i <= 3; ++i) {
                EXPECT_TRUE(MoxRegisterBlock::Get(i)->isInteger()) << i;
                EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(i)), 0) << i;
            }
        });
    // Many draws of 10 cover every answer from 0 to 9 and nothing else.
    std::vector<int> counts(10);
    // With even odds, one given digit is missing from 200 draws with probability 0.9 to the power
    // 200, under one in a billion, so a gap points to the generator and not to bad luck.
    for (int i = 0; i < 200; ++i) {
        Run("Push 10\nRandomNumber\nStoreRegister 0\nPop\nEnd\n", root, [&] {
            const int32_t n = MoxValue::ToInteger(MoxRegisterBlock::Get(0));
            // These must be ASSERTs: they leave the lambda before a bad number can index outside
            // the ten counters.
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 9);
            ++counts[size_t(n)];
        });
    }
    for (int n = 0; n < 10; ++n)
        EXPECT_GT(counts[size_t(n)], 0) << n;
}

TEST_F(MoxGlobalFunctionsTest, TraceFSCommandAndVariableRequestsReachTheHost)
{
    gCommands.clear();
    gMoxFuncs.pfnCommand = [](const char* command, const char* target) {
        gCommands.push_back(std::string(command) + "|" + target);
    };
    gMoxFuncs.pfnLoadVariables = [](const char* url) -> MoxValue* {
        gCommands.push_back(std::string("load ") + url);
        return MoxStringValue::Create("a=1&b=x+y%21&c&d=4");
    };
    // The FSCommand prefix is cut off and the rest goes to the command callback with its target,
    // the number 3 arriving as the text "3". "vars.txt" with target "/" goes to the variable
    // loader, whose pairs end up on the root.
    Run("Push \"hello\"\nTrace\n"
        "GetURL \"FSCommand:quit\", \"now\"\n"
        "GetURL \"menu.png\", \"\"\n"
        "GetURL \"MENU.SWF\", \"_level1\"\n"
        "Push \"FSCommand:save\", 3\nGetURL2\n"
        "Push \"vars.txt\", \"/\"\nGetURL2\n"
        "GetTime\nStoreRegister 0\nPop\nEnd\n",
        root, [&] { EXPECT_TRUE(MoxRegisterBlock::Get(0)->isInteger()); });
    // The whole list is compared, so neither "menu.png" nor "MENU.SWF" reached one of these two
    // callbacks.
    EXPECT_EQ(gCommands, (std::vector<std::string>{"quit|now", "save|3", "load vars.txt"}));
    EXPECT_EQ(Text(Get(root, "a")), "1");
    EXPECT_EQ(Text(Get(root, "b")), "x y!");
    EXPECT_EQ(Get(root, "c"), nullptr);
    EXPECT_EQ(Get(root, "d"), nullptr); // the bare pair c ends the text
    // Joined into one text, so a search does not depend on how the host split the output.
    std::string lines;
    for (const std::string& l : host.TakeDebugLines())
        lines += l;
    EXPECT_NE(lines.find("MoxTrace: hello\n"), std::string::npos);
    EXPECT_NE(lines.find("not loading non-swf file: 'menu.png'"), std::string::npos);
    // A movie name goes to the loader (which finds no level 1 here), not to the refusal.
    EXPECT_EQ(lines.find("non-swf file: 'MENU.SWF'"), std::string::npos);
    gUndefinedNames.clear();
}

namespace {

// A timer table of two, installed as the current one for the test.
class Timers {
public:
    Timers()
    {
        // Filled in before it is installed. The destructor goes the other way round, uninstalling
        // first, so the current table is not left pointing at a destroyed one.
        table.Create(2);
        MoxSetCurrentIntervalTimers(&table);
    }
    ~Timers()
    {
        MoxSetCurrentIntervalTimers(nullptr);
        table.Destroy();
    }
    MoxIntervalTimers table;
};

// Gives -1 for null, undefined or anything else that is no integer, so a check for a positive ID
// also catches a refused call.
int32_t IdOf(MoxValue* v) { return v && v->isInteger() ? MoxValue::ToInteger(v) : -1; }

} // namespace

TEST_F(MoxGlobalFunctionsTest, SetIntervalNumbersItsTimersAndAFullTableStillUsesAnId)
{
    Timers timers;
    MoxValue* f = MoxGetGlobalFunction(kMoxIsNaN); // any function will do
    // The function and the interval come first; "x" and "y" are extra arguments for the callback.
    const int32_t first = IdOf(CallGlobal(kMoxSetInterval, {f, Int(100), Str("x"), Str("y")}));
    ASSERT_GT(first, 0);
    EXPECT_EQ(timers.table.GetRemaining(first), 100.0f);
    // The object form: (object, method name, interval).
    MoxObject* o = Keep(new MoxObject());
    // The script leaves an anonymous function on the stack and swaps the name beneath it, the
    // order SetVariable needs. It is then copied from the root to the object, where the method
    // form looks it up.
    Run("DefineFunction \"\", (), L1\nPush 1\nReturn\nL1:\nPush \"tick\"\nStackSwap\nSetVariable\nEnd\n", root,
        [&] { Put(o, "tick", Get(root, "tick")); });
    const int32_t second = IdOf(CallGlobal(kMoxSetInterval, {o, Str("tick"), Str("250")}));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(timers.table.GetRemaining(second), 250.0f);
    // The table is full: nothing is filled, yet the ID is used up.
    EXPECT_EQ(CallGlobal(kMoxSetInterval, {f, Int(5)}), MoxValue::GetUndefined());
    // clearInterval of undefined or of an unknown ID changes nothing; a numeric text clears.
    CallGlobal(kMoxClearInterval, {MoxValue::GetUndefined()});
    CallGlobal(kMoxClearInterval, {Int(second + 100)});
    EXPECT_EQ(timers.table.GetActiveCount(), 2);
    CallGlobal(kMoxClearInterval, {Str(std::to_string(second).c_str())});
    EXPECT_EQ(timers.table.GetActiveCount(), 1);
    // If the first ID is 1, the second is 2, the refused call used up 3, and this one gets 4.
    EXPECT_EQ(IdOf(CallGlobal(kMoxSetInterval, {f, Int(5)})), second + 2);
    // A missing callback fills nothing.
    EXPECT_EQ(CallGlobal(kMoxSetInterval, {MoxValue::GetUndefined(), Int(5)}), MoxValue::GetUndefined());
    std::string lines;
    for (const std::string& l : host.TakeDebugLines())
        lines += l;
    EXPECT_NE(lines.find("[INTERVAL] <WARNING> Maximum number of interval timers reached. Returning undefined.\n"),
              std::string::npos);
    EXPECT_NE(lines.find("[INTERVAL] Undefined callback specified for setInterval, returning undefined.\n"),
              std::string::npos);
    // The two are the first timer and the one that took the cleared place.
    EXPECT_EQ(timers.table.GetActiveCount(), 2);
}

TEST_F(MoxGlobalFunctionsTest, ASeventhExtraArgumentIsReportedAndDropped)
{
    Timers timers;
    MoxValue* f = MoxGetGlobalFunction(kMoxIsNaN);
    std::vector<MoxValue*> args{f, Int(10)};
    // Eight extras, two more than fit. The single report below shows that the seventh is reported
    // and the eighth adds no report of its own, while the timer still gets its ID.
    for (int i = 0; i < 8; ++i)
        args.push_back(Int(i));
    EXPECT_GT(IdOf(CallGlobal(kMoxSetInterval, args)), 0);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"m_nElements < m_nSize"});
    // With no table installed the call says so and fills nothing.
    MoxSetCurrentIntervalTimers(nullptr);
    EXPECT_EQ(CallGlobal(kMoxSetInterval, {f, Int(10)}), MoxValue::GetUndefined());
    // Too few arguments read nothing beyond them.
    EXPECT_EQ(CallGlobal(kMoxSetInterval, {f}), MoxValue::GetUndefined());
    // One report, from the call with a lone argument: the call without a table raised no assert.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nParams >= 2"});
}
