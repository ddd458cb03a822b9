// Calls, construction, literals and class links as scripts use them.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxScriptFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxActionCallsTest = MoxScriptTest;

// f(a, b) records its this and its two arguments in the clip.
const char* const kRecordingFunction = R"(DefineFunction "f", ("a", "b"), L1
Push "seenThis", "this"
GetVariable
SetVariable
Push "seenArgs", "a"
GetVariable
Push "/"
Add2
Push "b"
GetVariable
Add2
SetVariable
L1:
Push "o", 0
InitObject
SetVariable
)";

} // namespace

TEST_F(MoxActionCallsTest, CallAndApplyChooseThisAndArguments)
{
    struct Case {
        const char* name;
        const char* call;
        bool thisIsO;
        const char* args;
    };
    const Case cases[] = {
        {"f.call(o, 1, 2)", "Push 2, 1, \"o\"\nGetVariable\nPush 3, \"f\"\nGetVariable\nPush \"call\"\nCallMethod\nPop\n",
         true, "1/2"},
        {"f.apply(o, [1, 2])",
         "Push 2, 1, 2\nInitArray\nPush \"o\"\nGetVariable\nPush 2, \"f\"\nGetVariable\nPush \"apply\"\nCallMethod\nPop\n",
         true, "1/2"},
        {"f.call()", "Push 0, \"f\"\nGetVariable\nPush \"call\"\nCallMethod\nPop\n", false, "/"},
        {"f(1, 2)", "Push 2, 1, 2, \"f\"\nCallFunction\nPop\n", false, "1/2"},
    };
    for (const Case& k : cases) {
        Run(std::string(kRecordingFunction) + k.call + "End\n", root, [&] {
            MoxValue* o = Get(root, "o");
            ASSERT_NE(o, nullptr) << k.name;
            if (k.thisIsO)
                EXPECT_EQ(Get(root, "seenThis"), o) << k.name;
            else
                EXPECT_NE(Get(root, "seenThis"), o) << k.name;
            EXPECT_EQ(Text(Get(root, "seenArgs")), k.args) << k.name;
        });
        gUndefinedNames.clear(); // "call" and "apply" are not members of the function
    }
}

TEST_F(MoxActionCallsTest, ArrayAndObjectLiteralsTakeTheirValuesInPushOrder)
{
    Run(R"(Push "arr", 3, 2, 1, 3
InitArray
SetVariable
Push "obj", "a", 1, "b", 2, 2
InitObject
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Elements(Get(root, "arr")), (std::vector<std::string>{"1", "2", "3"}));
            MoxValue* obj = Get(root, "obj");
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(Text(Get(obj, "a")), "1");
            EXPECT_EQ(Text(Get(obj, "b")), "2");
            EXPECT_EQ(obj->GetNativeHash()->GetProto(), gpObjectPrototype);
        });
}

TEST_F(MoxActionCallsTest, NewOfAnUndefinedNamePopsItsArgumentsAndGivesUndefined)
{
    Run(R"(Push 9, 5, 6, 2, "Nope"
NewObject
StoreRegister 0
Pop
StoreRegister 1
Pop
End
)",
        root, [&] {
            EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined());
            EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "9") << "not exactly the two arguments were popped";
        });
    gUndefinedNames.clear();
}

TEST_F(MoxActionCallsTest, ConstructorRunsWithTheNewObjectAsThis)
{
    Run(R"(DefineFunction "Point", ("x"), L1
Push "this"
GetVariable
Push "x", "x"
GetVariable
SetMember
L1:
Push "p", 3, 1, "Point"
NewObject
SetVariable
Push "isPoint", "p"
GetVariable
Push "Point"
GetVariable
InstanceOf
SetVariable
Push "isArray", "p"
GetVariable
Push "Array"
GetVariable
InstanceOf
SetVariable
End
)",
        root, [&] {
            MoxValue* p = Get(root, "p");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Text(Get(p, "x")), "3");
            EXPECT_EQ(p->GetNativeHash()->GetProto(), Get(root, "Point")->GetNativeHash()->GetPrototype());
            EXPECT_EQ(Text(Get(root, "isPoint")), "true");
            EXPECT_EQ(Text(Get(root, "isArray")), "false");
            EXPECT_EQ(gMoxActionInterpreter.createdObjectsStack.GetSize(), 0);
        });
}

TEST_F(MoxActionCallsTest, InheritedMethodGetsTheClassAboveItsDefiningOneAsSuper)
{
    // C extends B extends A; B.prototype.m records its preloaded super; c.m() on a C.
    Run(R"(DefineFunction "A", (), LA
LA:
DefineFunction "B", (), LB
LB:
DefineFunction "C", (), LC
LC:
Push "B"
GetVariable
Push "A"
GetVariable
Extends
Push "C"
GetVariable
Push "B"
GetVariable
Extends
Push "B"
GetVariable
Push "prototype"
GetMember
Push "m"
DefineFunction2 "", 16, (), LM
Push "seenSuper"
PushRegister 1
SetVariable
LM:
SetMember
Push "c", 0, "C"
NewObject
SetVariable
Push 0, "c"
GetVariable
Push "m"
CallMethod
Pop
Push "cIsA", "c"
GetVariable
Push "A"
GetVariable
InstanceOf
SetVariable
End
)",
        root, [&] {
            MoxValue* aProto = Get(root, "A")->GetNativeHash()->GetPrototype();
            ASSERT_NE(aProto, nullptr);
            EXPECT_EQ(Get(root, "seenSuper"), aProto);
            EXPECT_EQ(Text(Get(root, "cIsA")), "true");
            EXPECT_EQ(gMoxActionInterpreter.withStack.GetSize(), 0);
        });
}

TEST_F(MoxActionCallsTest, MethodCallFindsALocalOfTheRunningFunctionFirst)
{
    // function outer() { var show = function () { shownThis = this; }; o.show(); }
    Run(R"(DefineFunction "outer", (), L2
Push "show"
DefineFunction "", (), L1
Push "shownThis", "this"
GetVariable
SetVariable
L1:
DefineLocal
Push 0, "o"
GetVariable
Push "show"
CallMethod
Pop
L2:
Push "o", 0
InitObject
SetVariable
Push 0, "outer"
CallFunction
Pop
End
)",
        root, [&] {
            ASSERT_NE(Get(root, "o"), nullptr);
            EXPECT_EQ(Get(root, "shownThis"), Get(root, "o"));
        });
}

TEST_F(MoxActionCallsTest, FusedCallOpcodesGiveWhatTheirComponentsGive)
{
    // f(x) stores x in n and returns x * 10; o.m is f.
    const std::string prelude = R"(ConstantPool "f", "m"
DefineFunction "f", ("x"), L1
Push "n", "x"
GetVariable
SetVariable
Push "x"
GetVariable
Push 10
Multiply
Return
L1:
Push "o", 0
InitObject
SetVariable
Push "o"
GetVariable
Push "m", "f"
GetVariable
SetMember
)";
    struct Pair {
        const char* fused;
        const char* components;
    };
    const Pair pairs[] = {
        {"Push 4, 1, \"f\"\nCallFunctionPop\n", "Push 4, 1, \"f\"\nCallFunction\nPop\n"},
        {"Push \"out\", 4, 1, \"f\"\nCallFunctionSet\n", "Push \"out\", 4, 1, \"f\"\nCallFunction\nSetVariable\n"},
        {"Push 5, 1, \"o\"\nGetVariable\nPush \"m\"\nCallMethodPop\n",
         "Push 5, 1, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nPop\n"},
        {"Push \"out\", 5, 1, \"o\"\nGetVariable\nPush \"m\"\nCallMethodSet\n",
         "Push \"out\", 5, 1, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\n"},
        {"Push 6, 1\nCallFunctionConstant8Pop 0\n", "Push 6, 1\nPushConstant8 0\nCallFunction\nPop\n"},
        {"Push \"out\", 7, 1\nCallFunctionConstant8Set 0\n",
         "Push \"out\", 7, 1\nPushConstant8 0\nCallFunction\nSetVariable\n"},
        {"Push 8, 1, \"o\"\nGetVariable\nCallMethodConstant8Pop 1\n",
         "Push 8, 1, \"o\"\nGetVariable\nPushConstant8 1\nCallMethod\nPop\n"},
        {"Push \"out\", 9, 1, \"o\"\nGetVariable\nCallMethodConstant8Set 1\n",
         "Push \"out\", 9, 1, \"o\"\nGetVariable\nPushConstant8 1\nCallMethod\nSetVariable\n"},
    };
    auto outcome = [&](const char* script) {
        Put(root, "n", MoxValue::GetUndefined());
        Put(root, "out", MoxValue::GetUndefined());
        std::string seen;
        Run(prelude + script + "PushInt8 -1\nStoreRegister 0\nPop\nEnd\n", root, [&] {
            seen = Text(Get(root, "n")) + "|" + Text(Get(root, "out")) + "|" + Text(MoxRegisterBlock::Get(0));
        });
        return seen;
    };
    for (const Pair& p : pairs) {
        const std::string expanded = outcome(p.components);
        EXPECT_NE(expanded.substr(0, 1), "|") << p.components << ": the call did not run";
        EXPECT_EQ(outcome(p.fused), expanded) << p.fused;
    }
}

TEST_F(MoxActionCallsTest, DiscardArgumentsPopsTheListAndSkipsOnlyWithTheOption)
{
    // 9 below the list [2, 1] and its count 2; the skip covers the next 8 bytes (three pushes).
    const char* script = R"(Push 9, 1, 2, 2
DiscardArguments 12
PushInt32 70000
PushInt8 5
PushZero
StoreRegister 0
Pop
StoreRegister 1
End
)";
    for (uint8_t skip : {0, 1}) {
        gMoxActionInterpreter.skipCallOption = skip;
        Run(script, root, [&] {
            if (skip) {
                EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "9");
            } else {
                EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "0");
                EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "5");
            }
        });
    }
    gMoxActionInterpreter.skipCallOption = 0;
}

TEST_F(MoxActionCallsTest, RecursionBeyondTheStacksStopsTheRunAndTheNextRunGoesOn)
{
    Run(R"(DefineFunction "r", (), L1
Push 0, "r"
CallFunction
Return
L1:
Push 0, "r"
CallFunction
Pop
Push "after", 1
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Get(root, "after"), nullptr) << "the run went on after the failed call";
        });
    const std::vector<std::string> asserts = host.TakeAsserts();
    ASSERT_FALSE(asserts.empty());
    for (const std::string& a : asserts)
        EXPECT_TRUE(a == "m_nElements < m_nCapacity" || a == "nCurrentNum < nMaxSize") << a;
    EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0);
    EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0);
    EXPECT_EQ(gMoxActionInterpreter.currentFunction, nullptr);
    EXPECT_EQ(gpMoxCurrentScope, nullptr);
    EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0);
    EXPECT_FALSE(gMoxActionInterpreter.mbAbortRun);
    Run("Push \"after\", 1\nSetVariable\nEnd\n", root, [&] { EXPECT_EQ(Text(Get(root, "after")), "1"); });
}

TEST_F(MoxActionCallsTest, SuperInTheConstructorOfAMovieClipClassIsTheClassAbove)
{
    // M extends MovieClip; inside M's constructor super is MovieClip.prototype, not M's own.
    Run(R"(DefineFunction "M", (), L1
Push "seenSuper", "super"
GetVariable
SetVariable
L1:
Push "M"
GetVariable
Push "MovieClip"
GetVariable
Extends
Push "m", 0, "M"
NewObject
SetVariable
End
)",
        root, [&] {
            ASSERT_NE(Get(root, "m"), nullptr);
            EXPECT_EQ(Get(root, "seenSuper"), static_cast<MoxValue*>(gpMovieClipPrototype));
            EXPECT_FALSE(static_cast<MoxObject*>(Get(root, "m"))->IsConstructing());
        });
}

TEST_F(MoxActionCallsTest, ABuiltinMethodCallWhoseCountIsAVariablesValueLeavesThatValueAsItWas)
{
    // The count of a call may be a value a variable holds rather than a number pushed with the
    // call: the call takes it off the stack with the reference the stack held, so the value is
    // counted as before the call however often it is made.
    // 1 + 0 makes a value of its own (no constant of the script shares it).
    Run(R"(Push "k", 1, 0
Add2
SetVariable
End
)",
        root, [] {});
    MoxValue* k = Get(root, "k");
    ASSERT_NE(k, nullptr);
    const uint32_t before = k->getRefCount();
    std::string calls;
    for (int i = 0; i < 3; ++i)
        calls += "Push \"r\", \"c\", \"k\"\nGetVariable\nPush \"abc\", \"indexOf\"\nCallMethod\nSetVariable\n";
    Run(calls + "End\n", root, [&] { EXPECT_EQ(Text(Get(root, "r")), "2"); });
    EXPECT_EQ(Get(root, "k"), k);
    EXPECT_EQ(k->getRefCount(), before) << "each call kept a reference to its count";
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxActionCallsTest, ABuiltinMethodCallTakesItsCountInEveryFormACountComesIn)
{
    // "abcabc".indexOf("c", 4) is 5 and "abcabc".indexOf("c") is 2: a count misread takes the
    // wrong arguments. The count comes as a number the call pushes, as a sum computed before the
    // call, as a variable's integer value, as a float value and as a text; a variable's value is
    // counted as before the calls.
    Run(R"(Push "i", 1, 1
Add2
SetVariable
Push "f", 2.5, -0.5
Add2
SetVariable
Push "t", "2"
SetVariable
End
)",
        root, [] {});
    const struct {
        const char* name;
        const char* count; // what pushes the count
        const char* variable; // the variable that holds it, if any
    } kCases[] = {
        {"a count the call pushes", "Push 2\n", nullptr},
        {"a count computed just before the call", "Push 1, 1\nAdd2\n", nullptr},
        {"an integer value", "Push \"i\"\nGetVariable\n", "i"},
        {"a float value", "Push \"f\"\nGetVariable\n", "f"},
        {"a text", "Push \"t\"\nGetVariable\n", "t"},
    };
    for (const auto& k : kCases) {
        MoxValue* held = k.variable ? Get(root, k.variable) : nullptr;
        const uint32_t before = held ? held->getRefCount() : 0;
        std::string calls;
        for (int i = 0; i < 3; ++i)
            calls += std::string("Push \"r") + char('0' + i) + "\", 4, \"c\"\n" + k.count +
                     "Push \"abcabc\", \"indexOf\"\nCallMethod\nSetVariable\n";
        Run(calls + "End\n", root, [&] {
            for (const char* r : {"r0", "r1", "r2"})
                EXPECT_EQ(Text(Get(root, r)), "5") << k.name << ", " << r;
        });
        if (held) {
            EXPECT_EQ(Get(root, k.variable), held) << k.name;
            EXPECT_EQ(held->getRefCount(), before) << k.name << ": the calls left its count changed";
        }
        EXPECT_TRUE(host.TakeAsserts().empty()) << k.name;
    }
}

TEST_F(MoxActionCallsTest, AFunctionCalledByAPushedNameThatDeletesItsNameFinishesItsCalls)
{
    // g(n) gives n + g(n - 1), called by the name its push hands over; g(0) deletes the variable
    // g while the three calls above it are still running, and they finish with their sums. The
    // name's text stays whole through the calls, and the name value is counted as before.
    const MoxPreparedStream* p = Load(R"(DefineFunction2 "g", 0, (1:"n"), LG
Push 0
PushRegister 1
Less2
IfFalse Lbase
PushRegister 1
Decrement
Push 1, "g"
CallFunction
PushRegister 1
Add2
Return
Lbase:
Push "g"
Delete2
Pop
Push 0
Return
LG:
Push "r", 3, 1, "g"
CallFunction
SetVariable
Push "again", 3, 1, "g"
CallFunction
SetVariable
End
)");
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<MoxValue*, uint32_t>> names; // the name values of the stream, with their counts
    for (uint32_t i = 0; i < p->nActions; ++i) {
        const MoxPreparedAction& a = p->pActions[i];
        if (a.nOpcode != 0x96 && a.nOpcode != 0x88)
            continue;
        for (uint32_t k = 0; k < a.values.nCount; ++k)
            if (MoxValue* v = a.values.apValues[k]; v && v->isString() && Text(v) == "g")
                names.emplace_back(v, v->getRefCount());
    }
    ASSERT_FALSE(names.empty());
    RunPrepared(p, root, [&] {
        EXPECT_EQ(Text(Get(root, "r")), "6");
        EXPECT_EQ(Get(root, "g"), nullptr) << "the deepest call did not delete g";
        MoxValue* again = Get(root, "again");
        EXPECT_TRUE(!again || !again->IsValid()) << "a call of the deleted g gave " << Text(again);
    });
    for (const auto& [v, count] : names) {
        EXPECT_EQ(Text(v), "g");
        EXPECT_EQ(v->getRefCount(), count);
    }
    EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0);
    EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxActionCallsTest, BuiltinMethodCallsInsideAMethodLeaveItsThisAndStackAsTheyWere)
{
    // o.m() calls a string's, Math's and an array's built-in methods (the string made for the
    // call, so only the stack holds it), then reads its this; o.m runs twice, the second time
    // with the methods its call sites kept.
    Run(R"(DefineFunction "m", (), L1
Push "r1", 4, "c", 2, "abc", "abc"
Add2
Push "indexOf"
CallMethod
SetVariable
Push "r2", 7, 3, 2, "Math"
GetVariable
Push "max"
CallMethod
SetVariable
Push 9, 1, "l"
GetVariable
Push "push"
CallMethod
Pop
Push "seenThis", "this"
GetVariable
SetVariable
L1:
Push "l", 0
InitArray
SetVariable
Push "o", 0
InitObject
SetVariable
Push "o"
GetVariable
Push "m", "m"
GetVariable
SetMember
Push 0, "o"
GetVariable
Push "m"
CallMethod
Pop
Push 0, "o"
GetVariable
Push "m"
CallMethod
Pop
Push "r3", "l"
GetVariable
Push "length"
GetMember
SetVariable
End
)",
        root, [&] {
            ASSERT_NE(Get(root, "o"), nullptr);
            EXPECT_EQ(Text(Get(root, "r1")), "5");
            EXPECT_EQ(Text(Get(root, "r2")), "7");
            EXPECT_EQ(Text(Get(root, "r3")), "2");
            EXPECT_EQ(Get(root, "seenThis"), Get(root, "o"));
            EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0);
        });
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxActionCallsTest, RegisterFunctionsWithPlainBodiesGiveTheSameResultsOnEveryContext)
{
    // A second-form function whose parameters all have registers and whose body only moves
    // registers and computes, called three times by a pushed name from a loop whose counter and
    // text are in registers; each result is appended to the text. The loop runs on a plain
    // object and on a clip, and gives the same text on both, with the value below the call's
    // arguments, the loop's registers and every count as they were.
    struct Case {
        const char* name;
        const char* function; // defines f
        const char* call;     // pushes the arguments, then `Push count, "f"` and CallFunction
        const char* expected;
    };
    const Case cases[] = {
        {"two arguments in order", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nSubtract\nReturn\nLF:\n",
         "Push 5, 10, 2, \"f\"\nCallFunction\n", "5,5,5,"},
        {"an argument missing", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 2\nReturn\nLF:\n",
         "Push 10, 1, \"f\"\nCallFunction\n", ",,,"},
        {"an argument more", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nSubtract\nReturn\nLF:\n",
         "Push 99, 5, 10, 3, \"f\"\nCallFunction\n", "5,5,5,"},
        {"no argument", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nReturn\nLF:\n",
         "Push 0, \"f\"\nCallFunction\n", ",,,"},
        {"a body that runs off its end", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nStoreRegister 2\nPop\nLF:\n",
         "Push 4, 1, \"f\"\nCallFunction\n", ",,,"},
        {"one register for two parameters", "DefineFunction2 \"f\", 0, (1:\"a\", 1:\"b\"), LF\nPushRegister 1\nReturn\nLF:\n",
         "Push 7, 3, 2, \"f\"\nCallFunction\n", "7,7,7,"},
        {"a body that writes its registers", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nStoreRegister 2\nStoreRegister 3\nIncrement\nReturn\nLF:\n",
         "Push 4, 1, \"f\"\nCallFunction\n", "5,5,5,"},
        {"a counted argument", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nReturn\nLF:\n",
         "Push \"obj\"\nGetVariable\nPush 1, \"f\"\nCallFunction\n", "[object Object],[object Object],[object Object],"},
        {"a result thrown away", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nReturn\nLF:\n",
         "Push 4, 1, \"f\"\nCallFunction\nPop\nPush \"x\"\n", "x,x,x,"},
        {"a sum of two registers returned", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLF:\n",
         "Push 5, 10, 2, \"f\"\nCallFunction\n", "15,15,15,"},
        {"a sum of two registers then more steps",
         "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nAdd2\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "Push 5, 10, 2, \"f\"\nCallFunction\n", "25,25,25,"},
    };
    MoxObject* plain = Keep(new MoxObject());
    MoxObject* obj = Keep(new MoxObject());
    for (const Case& k : cases) {
        const std::string script = std::string(k.function) + R"(Push "below"
Push ""
StoreRegister 3
Pop
PushZero
StoreRegister 2
Pop
Ltop:
PushRegister 2
Push 3
Less2
IfFalse Ldone
PushRegister 3
)" + k.call + R"(Add2
Push ","
Add2
StoreRegister 3
Pop
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
Push "seenBelow"
StackSwap
SetVariable
Push "out"
PushRegister 3
SetVariable
Push "count"
PushRegister 2
SetVariable
End
)";
        for (MoxValue* context : {static_cast<MoxValue*>(plain), static_cast<MoxValue*>(root)}) {
            const char* on = context == plain ? "on a plain object" : "on a clip";
            Put(context, "obj", obj);
            // The second run defines f again in the place of the first run's f: the counts it
            // leaves are the first run's when every call let go of what it held.
            const MoxPreparedStream* p = Load(script);
            ASSERT_NE(p, nullptr);
            RunPrepared(p, context, [] {});
            const uint32_t contextCount = context->getRefCount();
            const uint32_t objCount = obj->getRefCount();
            Put(context, "out", MoxValue::GetUndefined());
            RunPrepared(p, context, [&] { EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 1) << k.name << ' ' << on; });
            EXPECT_EQ(Text(Get(context, "out")), k.expected) << k.name << ' ' << on;
            EXPECT_EQ(Text(Get(context, "seenBelow")), "below") << k.name << ' ' << on;
            EXPECT_EQ(Text(Get(context, "count")), "3") << k.name << ' ' << on;
            EXPECT_EQ(context->getRefCount(), contextCount) << k.name << ' ' << on;
            EXPECT_EQ(obj->getRefCount(), objCount) << k.name << ' ' << on;
            EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0) << k.name << ' ' << on;
            EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0) << k.name << ' ' << on;
            EXPECT_TRUE(host.TakeAsserts().empty()) << k.name << ' ' << on;
            context->GetNativeHash()->ClearEntries();
        }
    }
}

TEST_F(MoxActionCallsTest, PlainRegisterFunctionsLeaveTheirFunctionContextAndArgumentsCountedAsTheyWere)
{
    // A second-form function whose parameters all have registers and whose body only moves
    // registers and computes, defined by the first run of a stream and called by its pushed name
    // three times by every run: with numbers held inline and boxed, texts, booleans, undefined
    // and an object as arguments, with a body that reads only what it pushed and bodies that
    // branch or reach below their own values, with a counted value, undefined or nothing below
    // the call (a body that adds to a value below its own takes that value's place and leaves
    // undefined as its result, so the loop's text is that sum). Each case gives its text on a
    // plain object and on a clip, and the second run leaves the function, its context and the
    // values passed counted as the first left them.
    struct Case {
        const char* name;
        const char* body;  // f(a, b)'s actions up to its Return
        const char* calls; // one call's actions above the text so far, leaving the text to add
        const char* expected;
    };
    const Case cases[] = {
        {"numbers held inline", "PushRegister 1\nPushRegister 2\nSubtract\n", "Push 5, 10, 2, \"f\"\nCallFunction\n", "555"},
        {"a boxed number and a text", "PushRegister 2\nPushRegister 1\nAdd2\n",
         "Push \"num\"\nGetVariable\nPush \"ab\", 2, \"f\"\nCallFunction\n", "7ab7ab7ab"},
        {"a boolean and undefined", "PushRegister 1\nPushRegister 2\nAdd2\n",
         "PushUndefined\nPushTrue\nPush 2, \"f\"\nCallFunction\n", "111"},
        {"an object", "PushRegister 1\nPushRegister 2\nAdd2\n",
         "Push \"obj\"\nGetVariable\nPush \"t\", 2, \"f\"\nCallFunction\n", "t[object Object]t[object Object]t[object Object]"},
        {"a branch", "PushRegister 1\nPushRegister 2\nLess2\nIf Lb\nPushRegister 1\nReturn\nLb:\nPushRegister 2\n",
         "Push 4, 9, 2, \"f\"\nCallFunction\n", "999"},
        {"a body that reads below its values", "PushRegister 1\nAdd2\n", "Push \"p\", 4, 1, \"f\"\nCallFunction\n", "p4"},
        {"an object below a body that reads below", "PushRegister 1\nAdd2\n",
         "Push \"obj\"\nGetVariable\nPush \"q\", 1, \"f\"\nCallFunction\n", "[object Object]q"},
        {"undefined below the call", "PushRegister 1\nPushRegister 2\nAdd2\n",
         "Pop\nPushUndefined\nPush 2, 3, 2, \"f\"\nCallFunction\nStackSwap\nPop\nPushRegister 3\nStackSwap\n", "555"},
        {"nothing below the call", "PushRegister 1\nPushRegister 2\nAdd2\n",
         "Pop\nPush 2, 3, 2, \"f\"\nCallFunctionPop\nPushRegister 3\nPush \"w\"\n", "www"},
    };
    MoxObject* plain = Keep(new MoxObject());
    MoxObject* obj = Keep(new MoxObject());
    MoxValue* num = Keep(MoxSlot::NewValue(MoxSlot::OfInteger(7)));
    for (const Case& k : cases) {
        const MoxPreparedStream* p = Load(std::string(R"(Push "f"
GetVariable
If Ldefined
DefineFunction2 "f", 0, (1:"a", 2:"b"), LF
)") + k.body + R"(Return
LF:
Ldefined:
Push ""
StoreRegister 3
Pop
PushZero
StoreRegister 2
Pop
Ltop:
PushRegister 2
Push 3
Less2
IfFalse Ldone
PushRegister 3
)" + k.calls + R"(Add2
StoreRegister 3
Pop
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
Push "out"
PushRegister 3
SetVariable
End
)");
        ASSERT_NE(p, nullptr) << k.name;
        for (MoxValue* context : {static_cast<MoxValue*>(plain), static_cast<MoxValue*>(root)}) {
            const char* on = context == plain ? "on a plain object" : "on a clip";
            Put(context, "obj", obj);
            Put(context, "num", num);
            RunPrepared(p, context, [] {});
            MoxValue* f = Get(context, "f");
            ASSERT_NE(f, nullptr) << k.name << ' ' << on;
            EXPECT_EQ(Text(Get(context, "out")), k.expected) << k.name << ' ' << on;
            f->AddRef(); // the test's own hold, so that the count stays readable
            const uint32_t fCount = f->getRefCount();
            const uint32_t contextCount = context->getRefCount();
            const uint32_t objCount = obj->getRefCount();
            const uint32_t numCount = num->getRefCount();
            Put(context, "out", MoxValue::GetUndefined());
            RunPrepared(p, context, [&] { EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 1) << k.name << ' ' << on; });
            EXPECT_EQ(Get(context, "f"), f) << k.name << ' ' << on;
            EXPECT_EQ(Text(Get(context, "out")), k.expected) << k.name << ' ' << on;
            EXPECT_EQ(f->getRefCount(), fCount) << k.name << ' ' << on;
            EXPECT_EQ(context->getRefCount(), contextCount) << k.name << ' ' << on;
            EXPECT_EQ(obj->getRefCount(), objCount) << k.name << ' ' << on;
            EXPECT_EQ(num->getRefCount(), numCount) << k.name << ' ' << on;
            EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0) << k.name << ' ' << on;
            EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0) << k.name << ' ' << on;
            EXPECT_TRUE(host.TakeAsserts().empty()) << k.name << ' ' << on;
            context->GetNativeHash()->ClearEntries();
            f->Release();
        }
    }
}

TEST_F(MoxActionCallsTest, BuiltinMethodCallsLeaveTheRunningObjectCountedAsItWas)
{
    // Each call holds the running object on the this stack while the method runs; a loop of
    // five rounds calls a string's, Math's and an array's methods with the name pushed right
    // before the call and with a name made on the stack, on a clip and on a plain object.
    const char* const script = R"(Push "l", 0
InitArray
SetVariable
Push "s", ""
SetVariable
PushZero
StoreRegister 1
Pop
Ltop:
PushRegister 1
Push 5
Less2
IfFalse Ldone
Push "s", "s"
GetVariable
Push "c", 1, "abc", "indexOf"
CallMethod
Add2
Push 7, 3, 2, "Math"
GetVariable
Push "max"
CallMethod
Add2
Push "c", 1, "abc", "index", "Of"
Add2
CallMethod
Add2
SetVariable
Push 9, 1, "l"
GetVariable
Push "pu", "sh"
Add2
CallMethod
Pop
PushRegister 1
Increment
StoreRegister 1
Pop
Jump Ltop
Ldone:
Push "n", "l"
GetVariable
Push "length"
GetMember
SetVariable
End
)";
    MoxObject* object = Keep(new MoxObject());
    for (MoxValue* context : {static_cast<MoxValue*>(root), static_cast<MoxValue*>(object)}) {
        const uint32_t before = context->getRefCount();
        Run(script, context, [&] {
            EXPECT_EQ(Text(Get(context, "s")), "272272272272272");
            EXPECT_EQ(Text(Get(context, "n")), "5");
            EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0);
        });
        EXPECT_EQ(context->getRefCount(), before) << (context == root ? "clip" : "object");
        context->GetNativeHash()->ClearEntries();
        MoxReleaseAtEndFlush();
    }
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxActionCallsTest, FunctionsReadingTheirArgumentsWhereTheyLieGiveWhatTheirRegisterFramesGive)
{
    // A second-form function whose leaf body reads its parameters only by PushRegister is called
    // with its arguments left on the stack; any body that stores into a register, pushes one by
    // Push or reaches below the values it pushed runs with its frame. Each body is called three
    // times from one site by a loop whose text and counter are in registers, with too few, as
    // many and more arguments than parameters of every kind; the run is made without and with an
    // action budget (which has every call open its frame), on a plain object and on a clip, and
    // gives the same text, the value below the loop and every count as they were (a body that
    // reaches below its values takes the caller's, as its frame's run does).
    struct Case {
        const char* name;
        const char* function; // defines f
        const char* call;     // pushes the arguments, then `Push count, "f"` and CallFunction
        const char* expected;
        const char* below = "below"; // what the loop finds below its text at its end
    };
    const Case cases[] = {
        {"parameters in registers 2 and 5", "DefineFunction2 \"f\", 0, (5:\"a\", 2:\"b\"), LF\nPushRegister 2\nPushRegister 5\nSubtract\nReturn\nLF:\n",
         "Push 5, 10, 2, \"f\"\nCallFunction\n", "-5,-5,-5,"},
        {"a register no parameter has", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nPushRegister 4\nAdd2\nReturn\nLF:\n",
         "Push \"t\", 1, \"f\"\nCallFunction\n", "t,t,t,"},
        {"one argument of two", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLF:\n",
         "Push \"u\", 1, \"f\"\nCallFunction\n", "u,u,u,"},
        {"three arguments for two", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 2\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "Push \"c\", \"b\", \"a\", 3, \"f\"\nCallFunction\n", "ba,ba,ba,"},
        {"a float and a boxed number", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLF:\n",
         "Push \"num\"\nGetVariable\nPush 1.5, 2, \"f\"\nCallFunction\n", "8.500000,8.500000,8.500000,"},
        {"an object and a boolean", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 2\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "PushTrue\nPush \"obj\"\nGetVariable\nPush 2, \"f\"\nCallFunction\n", "2,2,2,"},
        {"a branch on an argument", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nIf LY\nPush \"no\"\nReturn\nLY:\nPush \"yes\"\nReturn\nLF:\n",
         "PushTrue\nPush 1, \"f\"\nCallFunction\n", "yes,yes,yes,"},
        {"stack moves of its own values", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 1\nPushRegister 2\nStackSwap\nPop\nPushDuplicate\nAdd2\nReturn\nLF:\n",
         "Push 7, 3, 2, \"f\"\nCallFunction\n", "14,14,14,"},
        {"a body that runs off its end", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nPop\nLF:\n",
         "Push 4, 1, \"f\"\nCallFunction\n", ",,,"},
        {"a body that reaches below its values", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "Push \"p\", 4, 1, \"f\"\nCallFunction\n", "p4,", "p4,"},
        {"a body that pops below its values", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPop\nPushRegister 1\nReturn\nLF:\n",
         "Push \"q\", 4, 1, \"f\"\nCallFunction\nAdd2\n", "q4,q4,q4,"},
        {"a body that branches to different depths", "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nPushRegister 1\nIf LZ\nPushOne\nLZ:\nReturn\nLF:\n",
         "Push 2, 1, \"f\"\nCallFunction\n", "2,2,2,"},
        // Values only the call's arguments hold (one beyond the parameters): their last references
        // go at the call's end.
        {"a new object and a new array", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPushRegister 2\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "PushZero\nInitObject\nPushZero\nInitArray\nPush \"s\", 3, \"f\"\nCallFunction\n", "s,s,s,"},
        {"a body that pushes a register by Push", "DefineFunction2 \"f\", 0, (1:\"a\", 2:\"b\"), LF\nPush r:2\nPushRegister 1\nAdd2\nReturn\nLF:\n",
         "Push \"y\", \"x\", 2, \"f\"\nCallFunction\n", "yx,yx,yx,"},
    };
    MoxObject* plain = Keep(new MoxObject());
    MoxObject* obj = Keep(new MoxObject());
    MoxValue* num = Keep(MoxSlot::NewValue(MoxSlot::OfInteger(7)));
    for (const Case& k : cases) {
        const std::string script = std::string(k.function) + R"(Push "below"
Push ""
StoreRegister 3
Pop
PushZero
StoreRegister 2
Pop
Ltop:
PushRegister 2
Push 3
Less2
IfFalse Ldone
PushRegister 3
)" + k.call + R"(Add2
Push ","
Add2
StoreRegister 3
Pop
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
Push "seenBelow"
StackSwap
SetVariable
Push "out"
PushRegister 3
SetVariable
End
)";
        const MoxPreparedStream* p = Load(script);
        ASSERT_NE(p, nullptr) << k.name;
        for (const uint32_t budget : {0u, 100000u}) {
            for (MoxValue* context : {static_cast<MoxValue*>(plain), static_cast<MoxValue*>(root)}) {
                const std::string on = std::string(context == plain ? "on a plain object" : "on a clip") +
                                       (budget ? " with a budget" : "");
                Put(context, "obj", obj);
                Put(context, "num", num);
                gMoxActionInterpreter.mnActionBudget = budget;
                RunPrepared(p, context, [] {});
                const uint32_t contextCount = context->getRefCount();
                const uint32_t objCount = obj->getRefCount();
                const uint32_t numCount = num->getRefCount();
                Put(context, "out", MoxValue::GetUndefined());
                RunPrepared(p, context, [] {});
                gMoxActionInterpreter.mnActionBudget = 0;
                EXPECT_EQ(Text(Get(context, "out")), k.expected) << k.name << ' ' << on;
                EXPECT_EQ(Text(Get(context, "seenBelow")), k.below) << k.name << ' ' << on;
                EXPECT_EQ(context->getRefCount(), contextCount) << k.name << ' ' << on;
                EXPECT_EQ(obj->getRefCount(), objCount) << k.name << ' ' << on;
                EXPECT_EQ(num->getRefCount(), numCount) << k.name << ' ' << on;
                EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << k.name << ' ' << on;
                EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0) << k.name << ' ' << on;
                EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0) << k.name << ' ' << on;
                EXPECT_TRUE(host.TakeAsserts().empty()) << k.name << ' ' << on;
                context->GetNativeHash()->ClearEntries();
            }
        }
    }
}
