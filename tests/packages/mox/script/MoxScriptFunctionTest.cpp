// Script functions as scripts make and call them: scopes, register frames and preloads,
// captured scopes, clones and detached functions.
#include "MoxScriptFixture.h"

#include "MoxScriptCall.h"
#include "packages/mox/script/MoxScriptFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Capacities of the call scope seen by the native "probe" each time a body calls it.
std::vector<int32_t> gProbedScopeSizes;

MoxValue* Probe(MoxValue*, int32_t)
{
    gProbedScopeSizes.push_back(gpMoxCurrentScope ? gpMoxCurrentScope->GetNativeHash()->GetTotalSize() : 0);
    return MoxValue::GetUndefined();
}

class MoxScriptFunctionTest : public MoxScriptTest {
protected:
    MoxScriptFunctionTest() { gProbedScopeSizes.clear(); }
    MoxScriptFunction* Function(const char* name)
    {
        MoxValue* v = Get(root, name);
        return v && v->isScriptFunction() ? static_cast<MoxScriptFunction*>(v) : nullptr;
    }
};

} // namespace

TEST_F(MoxScriptFunctionTest, SecondFormWithRegisterParametersMakesNoScope)
{
    // function add(a in r1, b in r2) { return a + b; }  sum = add(2, 40)
    Run(R"(DefineFunction2 "add", 0, (1:"a", 2:"b"), L1
PushRegister 1
PushRegister 2
Add2
Return
L1:
Push "sum", 40, 2, 2, "add"
CallFunction
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "sum")), "42");
            ASSERT_NE(Function("add"), nullptr);
            EXPECT_EQ(Function("add")->GetLearnedScopeSize(), 0) << "a scope was made";
            EXPECT_EQ(gpMoxCurrentScope, nullptr);
            // The call's register frame is closed again: the run's own frame is current.
            EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 0);
        });
}

TEST_F(MoxScriptFunctionTest, PreloadsOfThisAndGlobalTakeRegistersOneAndTwo)
{
    Run(R"(DefineFunction2 "g", 257, (), L1
Push "seenThis"
PushRegister 1
SetVariable
Push "seenGlobal"
PushRegister 2
SetVariable
L1:
Push 0, "g"
CallFunction
Pop
End
)",
        root, [&] {
            EXPECT_EQ(Get(root, "seenThis"), root);
            EXPECT_EQ(Get(root, "seenGlobal"), gpGlobalGlobalObject);
        });
}

TEST_F(MoxScriptFunctionTest, ScopeCapacityIsLearnedFromTheLastCall)
{
    Put(root, "probe", MoxNativeFunction::Create(&Probe));
    // f(n1..n5) defines a local for each name it is given, then probes its scope.
    const char* define = R"(DefineFunction2 "f", 0, (1:"n1", 2:"n2", 3:"n3", 4:"n4", 5:"n5"), L1
PushRegister 1
PushZero
DefineLocal
PushRegister 2
PushZero
DefineLocal
PushRegister 3
PushZero
DefineLocal
PushRegister 4
PushZero
DefineLocal
PushRegister 5
PushZero
DefineLocal
Push 0, "probe"
CallFunction
Pop
L1:
)";
    const std::string sameName = R"(Push "a", "a", "a", "a", "a", 5, "f"
CallFunction
Pop
)";
    const std::string fiveNames = R"(Push "e", "d", "c", "b", "a", 5, "f"
CallFunction
Pop
)";
    Run(std::string(define) + sameName + fiveNames + sameName + "End\n", root, [&] {
        // First call: 4; the second grows to 8; the third starts at 8.
        EXPECT_EQ(gProbedScopeSizes, (std::vector<int32_t>{4, 8, 8}));
        EXPECT_EQ(Function("f")->GetLearnedScopeSize(), 8);
    });
}

TEST_F(MoxScriptFunctionTest, InnerFunctionKeepsTheOuterCallsScopeAlive)
{
    // function outer() { var v = 42; return function () { return v; }; }
    Run(R"(DefineFunction "outer", (), L2
Push "v", 42
DefineLocal
DefineFunction "", (), L1
Push "v"
GetVariable
Return
L1:
Return
L2:
Push "inner", 0, "outer"
CallFunction
SetVariable
Push "result", 0, "inner"
CallFunction
SetVariable
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "result")), "42");
            EXPECT_EQ(Get(root, "v"), nullptr) << "the local leaked into the clip";
            MoxScriptFunction* inner = Function("inner");
            ASSERT_NE(inner, nullptr);
            ASSERT_NE(inner->GetParentScope(), nullptr);
            EXPECT_EQ(Text(inner->GetParentScope()->GetNativeHash()->Get("v")), "42");
            // Two owners: the captured scope is held by the inner function alone now.
            EXPECT_EQ(inner->GetParentScope()->getRefCount(), 1u);
        });
}

TEST_F(MoxScriptFunctionTest, FirstFormArgumentsAreLocalsAndMissingOnesUndefined)
{
    // function f(a, b) { out = a + "/" + b; }  f(7)
    Run(R"(DefineFunction "f", ("a", "b"), L1
Push "out", "a"
GetVariable
Push "/"
Add2
Push "b"
GetVariable
Add2
SetVariable
L1:
Push 7, 1, "f"
CallFunction
Pop
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "out")), "7/");
            EXPECT_EQ(Get(root, "a"), nullptr);
        });
}

TEST_F(MoxScriptFunctionTest, CloneSharesItsSourcesPrototype)
{
    Run("DefineFunction \"f\", (), L1\nL1:\nEnd\n", root, [&] {
        MoxScriptFunction* f = Function("f");
        ASSERT_NE(f, nullptr);
        Clip* other = Keep(new Clip(root));
        Held copy(f->Clone(other));
        auto* c = static_cast<MoxScriptFunction*>(copy.get());
        EXPECT_EQ(c->GetContext(), other);
        MoxValue* proto = f->GetNativeHash()->GetPrototype();
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(c->GetNativeHash()->GetPrototype(), proto);
        Put(proto, "shared", MoxInteger::Create(5));
        EXPECT_EQ(Text(c->GetNativeHash()->GetPrototype()->GetNativeHash()->Get("shared")), "5");
        // The prototype inherits from Object.prototype.
        EXPECT_EQ(proto->GetNativeHash()->GetProto(), gpObjectPrototype);
    });
}

TEST_F(MoxScriptFunctionTest, FunctionOfAGoneClipIsDetachedForGood)
{
    Clip* menu = Keep(new Clip(root));
    Put(root, "menu", menu);
    // The function is written for the clip menu and kept in the root.
    Run(R"(DefineFunction "", (), L1
Push 1
Return
L1:
StoreRegister 0
Pop
Push "/:f"
PushRegister 0
SetVariable
End
)",
        menu, [&] {});
    MoxScriptFunction* f = Function("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetContext(), menu);
    EXPECT_EQ(f->GetParentAnim(), root) << "the parent animation is the clip's level";
    const char* call = "Push \"r\", 0, \"f\"\nCallFunction\nSetVariable\nEnd\n";
    // Still a placeholder waiting for its movie: not run, and detached.
    menu->mAwaiting = true;
    Run(call, root, [&] { EXPECT_EQ(Get(root, "r"), MoxValue::GetUndefined()); });
    menu->mAwaiting = false;
    Run(call, root, [&] { EXPECT_EQ(Get(root, "r"), MoxValue::GetUndefined()); });
    EXPECT_NE(f->GetContext(), menu);
}

TEST_F(MoxScriptFunctionTest, FunctionOfAnUnloadedMovieNeverRunsAgain)
{
    Run("DefineFunction \"f\", (), L1\nPush 1\nReturn\nL1:\nPush \"r\", 0, \"f\"\nCallFunction\nSetVariable\nEnd\n", root,
        [&] { EXPECT_EQ(Text(Get(root, "r")), "1"); });
    MoxScriptFunction* f = Function("f");
    ASSERT_NE(f, nullptr);
    // Loading the next script unloads the movie that held f's code.
    Run("Push \"r\", 0, \"f\"\nCallFunction\nSetVariable\nEnd\n", root,
        [&] { EXPECT_EQ(Get(root, "r"), MoxValue::GetUndefined()); });
    EXPECT_EQ(f->GetStream(), nullptr);
    // Its copies are detached as well.
    Held copy(f->Clone(root));
    EXPECT_EQ(static_cast<MoxScriptFunction*>(copy.get())->GetStream(), nullptr);
}

TEST_F(MoxScriptFunctionTest, RegisterFunctionOfAnUnloadedMovieNeverRunsAgain)
{
    // add(a in r1, b in r2) { return a + b; } called twice from one site, once through a copy.
    Run(R"(DefineFunction2 "add", 0, (1:"a", 2:"b"), L1
PushRegister 1
PushRegister 2
Add2
Return
L1:
Push 0
StoreRegister 3
Pop
L2:
Push "r", 40, 2, 2, "add"
CallFunction
SetVariable
PushRegister 3
Increment
StoreRegister 3
Push 2
Less2
If L2
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "r")), "42");
            MoxScriptFunction* f = Function("add");
            ASSERT_NE(f, nullptr);
            Held object(new MoxObject());
            Held bound(f->Clone(object.get()));
            gMoxActionInterpreter.stack.Push(MoxInteger::Create(5));
            gMoxActionInterpreter.stack.Push(MoxInteger::Create(7));
            gMoxActionInterpreter.CallValue(object.get(), bound.get(), 2, nullptr, nullptr);
            ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
            EXPECT_EQ(Text(gMoxActionInterpreter.stack.Peek(0)), "12");
            gMoxActionInterpreter.stack.Pop();
        });
    MoxScriptFunction* f = Function("add");
    ASSERT_NE(f, nullptr);
    // The next script unloads the movie that held add's code: neither add nor a copy runs.
    Run("Push \"r\", 40, 2, 2, \"add\"\nCallFunction\nSetVariable\nEnd\n", root,
        [&] { EXPECT_EQ(Get(root, "r"), MoxValue::GetUndefined()); });
    EXPECT_EQ(f->GetStream(), nullptr);
    Held copy(f->Clone(root));
    gMoxActionInterpreter.stack.Push(MoxInteger::Create(1));
    gMoxActionInterpreter.CallValue(root, copy.get(), 1, nullptr, nullptr);
    ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
    EXPECT_EQ(gMoxActionInterpreter.stack.Peek(0), MoxValue::GetUndefined());
    gMoxActionInterpreter.stack.Pop();
}

TEST_F(MoxScriptFunctionTest, CopyBoundToAnObjectFallsBackToTheMovieItWasWrittenIn)
{
    // f reads rootOnly; bound to a plain object, the name is found in the movie's root.
    Put(root, "rootOnly", MoxInteger::Create(17));
    Run("DefineFunction \"f\", (), L1\nPush \"rootOnly\"\nGetVariable\nReturn\nL1:\nEnd\n", root, [&] {
        MoxScriptFunction* f = Function("f");
        ASSERT_NE(f, nullptr);
        Held object(new MoxObject());
        Held bound(f->Clone(object.get()));
        auto* copy = static_cast<MoxScriptFunction*>(bound.get());
        EXPECT_EQ(copy->GetParentAnim(), root);
        gMoxActionInterpreter.CallValue(object.get(), copy, 0, nullptr, nullptr);
        ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
        EXPECT_EQ(Text(gMoxActionInterpreter.stack.Peek(0)), "17");
        gMoxActionInterpreter.stack.Pop();
    });
}

TEST_F(MoxScriptFunctionTest, ByteCodeBlockRunsAsACallAndCannotBeCopied)
{
    const MoxPreparedStream* p = Load("Push \"ran\", 1\nSetVariable\nEnd\n");
    ASSERT_NE(p, nullptr);
    Held block(MoxScriptFunction::CreateBlock(root, p, 0, -1, "onLoad", 0, nullptr));
    auto* f = static_cast<MoxScriptFunction*>(block.get());
    EXPECT_STREQ(f->GetName(), "onLoad");
    EXPECT_EQ(f->GetNativeHash()->GetPrototype(), nullptr);
    Put(root, "ran", MoxValue::GetUndefined());
    gMoxActionInterpreter.CallValue(root, f, 0, nullptr, nullptr);
    ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1); // the call's result
    gMoxActionInterpreter.stack.Pop();
    EXPECT_EQ(Text(Get(root, "ran")), "1");
    EXPECT_EQ(f->Clone(root), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"false"}));
}

TEST_F(MoxScriptFunctionTest, FunctionsAndScopesReportTheirReferencesByName)
{
    struct Seen {
        std::string name;
        MoxValue* reference;
        uint32_t flags;
    };
    static std::vector<Seen> seen;
    seen.clear();
    Run(R"(DefineFunction "outer", (), L2
Push "v", 1
DefineLocal
DefineFunction "", (), L1
L1:
Return
L2:
Push "inner", 0, "outer"
CallFunction
SetVariable
End
)",
        root, [&] {
            MoxScriptFunction* inner = Function("inner");
            ASSERT_NE(inner, nullptr);
            gpfnMoxReferenceVisitor = [](MoxValue*, const char* name, MoxValue* reference, uint32_t flags) {
                seen.push_back({name, reference, flags});
            };
            inner->MarkReferences();
            inner->GetParentScope()->MarkReferences();
            gpfnMoxReferenceVisitor = nullptr;
            auto find = [&](const std::string& name) -> const Seen* {
                for (const Seen& s : seen)
                    if (s.name == name)
                        return &s;
                return nullptr;
            };
            ASSERT_NE(find("ParentScope"), nullptr);
            EXPECT_EQ(find("ParentScope")->reference, inner->GetParentScope());
            EXPECT_EQ(find("ParentScope")->flags, 0u);
            ASSERT_NE(find("CIH"), nullptr);
            EXPECT_EQ(find("CIH")->reference, root);
            EXPECT_EQ(find("CIH")->flags, 1u);
            ASSERT_NE(find("ParentAnim"), nullptr);
            EXPECT_EQ(find("ParentAnim")->flags, 1u);
            ASSERT_NE(find("v"), nullptr) << "the scope's local";
            EXPECT_EQ(Text(find("v")->reference), "1");
        });
}

TEST_F(MoxScriptFunctionTest, DeclaredLocalKeepsAValueTheCallAlreadyHolds)
{
    // function f(a) { var a; var b; out = a + "/" + typeof b; }  f(3); the clip's b stays.
    Put(root, "b", MoxInteger::Create(9));
    Run(R"(DefineFunction "f", ("a"), L1
Push "a"
DefineLocal2
Push "b"
DefineLocal2
Push "out", "a"
GetVariable
Push "/"
Add2
Push "b"
GetVariable
TypeOf
Add2
SetVariable
L1:
Push 3, 1, "f"
CallFunction
Pop
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "out")), "3/undefined");
            EXPECT_EQ(Text(Get(root, "b")), "9");
        });
}

// Parameters of the second form in registers and in the call's scope side by side, missing
// and extra arguments, and a recursive call: each call binds its own arguments, the caller's
// registers come back as they were, and every frame closes.
TEST_F(MoxScriptFunctionTest, RegisterAndScopeParametersBindPerCallThroughRecursion)
{
    MoxSetSwfVersion(7); // undefined reads as "undefined"
    Run(R"(DefineFunction2 "mix", 0, (1:"a", 0:"b"), L1
PushRegister 1
Push "b"
GetVariable
Add2
Return
L1:
DefineFunction2 "second", 0, (1:"a", 0:"b"), L2
Push "b"
GetVariable
Return
L2:
DefineFunction2 "fact", 0, (1:"n"), L3
PushRegister 1
Push 2
Less2
IfFalse Lrec
Push 1
Return
Lrec:
PushRegister 1
Push 1
Subtract
Push 1, "fact"
CallFunction
PushRegister 1
Multiply
Return
L3:
Push 7
StoreRegister 3
Pop
Push "r1", "x", 3, 2, "mix"
CallFunction
SetVariable
Push "r2", 1, 1, "second"
CallFunction
SetVariable
Push "r3", "extra", "y", 1, 3, "second"
CallFunction
SetVariable
Push "r4", 5, 1, "fact"
CallFunction
SetVariable
PushRegister 3
StoreRegister 4
End
)",
        root, [&] {
            EXPECT_EQ(Text(Get(root, "r1")), "3x");
            EXPECT_EQ(Text(Get(root, "r2")), "undefined");
            EXPECT_EQ(Text(Get(root, "r3")), "y");
            EXPECT_EQ(Text(Get(root, "r4")), "120");
            EXPECT_EQ(Text(MoxRegisterBlock::Get(4)), "7"); // the caller's register is kept
            EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 5);
            EXPECT_EQ(gpMoxCurrentScope, nullptr);
        });
    MoxSetSwfVersion(0);
}
