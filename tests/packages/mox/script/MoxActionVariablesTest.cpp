#include "MoxScriptFixture.h"
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"

#include "formats/mox/ActionAssembler.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {
using MoxVariablesTest = moxtest::MoxScriptTest;
using moxtest::Clip;
using moxtest::gLevel0;
using moxtest::gLevel2;
using moxtest::gUndefinedNames;
} // namespace

TEST_F(MoxVariablesTest, PathsReachMembersOfVariablesAndOfNamedClips)
{
    MoxSetSwfVersion(7); // undefined reads as "undefined"
    MoxObject* x = new MoxObject();
    MoxObject* y = new MoxObject();
    Put(root, "x", x);
    Put(x, "y", y);
    Put(y, "z", MoxInteger::Create(5));
    Clip* menu = new Clip(root);
    Put(root, "menu", menu);
    Put(menu, "count", MoxInteger::Create(3));
    Put(root, "count", MoxInteger::Create(9));
    Clip* inner = Keep(new Clip(menu));
    Put(gpGlobalGlobalObject, "onlyGlobal", MoxInteger::Create(42));
    struct Case {
        MoxValue* context;
        std::string name;
        const char* value;
    };
    const Case cases[] = {
        {root, "x.y.z", "5"},
        {inner, "/menu:count", "3"},   // from level 0's root, wherever the script runs
        {root, "menu:count", "3"},
        {menu, "count", "3"},
        {root, "nothing:count", "9"},  // an unresolved segment before ':' is dropped
        {root, "$version", "$version"},
        {root, "x.y.", "undefined"},   // a path ending in '.'
        {root, "x.q.z", "undefined"},  // a segment that does not resolve
        {root, "onlyGlobal", "42"},
        {root, std::string(300, 'a') + ".b", "undefined"}, // a segment over 255 bytes is refused
        {root, "x." + std::string(300, 'b'), "undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.context, c.name), c.value) << c.name.substr(0, 40);
    MoxSetSwfVersion(0);
}

TEST_F(MoxVariablesTest, AnUnresolvedNameIsReportedToTheHost)
{
    EXPECT_EQ(Read(root, "missing"), "");
    ASSERT_EQ(gUndefinedNames.size(), 1u);
    EXPECT_EQ(gUndefinedNames[0], "missing");
}

TEST_F(MoxVariablesTest, WithMakesItsObjectTheTargetOfPlainNamesUntilTheBlockEnds)
{
    MoxObject* o = new MoxObject();
    Put(root, "o", o);
    Put(root, "k", MoxInteger::Create(1));
    Run(R"(Push "o"
GetVariable
With L1
Push "v", 7
SetVariable
Push "k"
Delete2
StoreRegister 0
Pop
L1:
Push "after", 8
SetVariable
End
)",
        root, [&] { EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 1); });
    EXPECT_EQ(MoxValue::ToInteger(Get(o, "v")), 7); // created on the with object
    EXPECT_EQ(Get(root, "v"), nullptr);
    EXPECT_EQ(Get(root, "k"), nullptr);             // the with object lacked it: removed from the clip
    EXPECT_EQ(MoxValue::ToInteger(Get(root, "after")), 8);
    EXPECT_EQ(Get(o, "after"), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxVariablesTest, WithOfUndefinedSkipsTheBlockAndASecondWithIsReportedAndKeepsTheFirst)
{
    Run("PushUndefined\nWith L1\nPush \"skipped\", 1\nSetVariable\nL1:\nEnd\n", root, [] {});
    EXPECT_EQ(Get(root, "skipped"), nullptr);

    MoxObject* a = new MoxObject();
    MoxObject* b = new MoxObject();
    Put(root, "a", a);
    Put(root, "b", b);
    Run(R"(Push "a"
GetVariable
With L1
Push "b"
GetVariable
With L2
Push "v", 1
SetVariable
L2:
L1:
End
)",
        root, [] {});
    EXPECT_EQ(MoxValue::ToInteger(Get(a, "v")), 1);
    EXPECT_EQ(Get(b, "v"), nullptr);
    bool reported = false;
    for (const std::string& s : host.TakeAsserts())
        reported |= s.find("!pLocalContext->pCurWith") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(MoxVariablesTest, SetTargetClimbsByLeadingDotPairsOnly)
{
    Clip* a = new Clip(root);
    Put(root, "a", a);
    Clip* b = new Clip(a);
    Put(a, "b", b);
    Clip* c = Keep(new Clip(b));
    Put(b, "c", c);
    for (Clip* clip : {a, b, c})
        Put(clip, "id", MoxStringValue::Create(clip == a ? "a" : clip == b ? "b" : "c"));
    struct Case {
        const char* target;
        const char* id;
    };
    // From c, three deep: four dots reach its grandparent, "../.." only its parent (the '/' ends
    // the walk), "/" the clip itself.
    for (const Case& t : {Case{"....", "a"}, Case{"../..", "b"}, Case{"/", "c"}}) {
        std::string id;
        Run(std::string("SetTarget \"") + t.target + "\"\nPush \"id\"\nGetVariable\nStoreRegister 0\nSetTarget \"\"\nEnd\n", c,
            [&] { id = Text(MoxRegisterBlock::Get(0)); });
        EXPECT_EQ(id, t.id) << t.target;
    }
    // A name text resolves from the current clip (trailing '/' dropped).
    std::string id;
    Run("SetTarget \"a/\"\nPush \"id\"\nGetVariable\nStoreRegister 0\nEnd\n", root,
        [&] { id = Text(MoxRegisterBlock::Get(0)); });
    EXPECT_EQ(id, "a");
    Run("Push \"a\"\nSetTarget2\nPush \"id\"\nGetVariable\nStoreRegister 0\nEnd\n", root,
        [&] { id = Text(MoxRegisterBlock::Get(0)); });
    EXPECT_EQ(id, "a");
    EXPECT_TRUE(host.TakeAsserts().empty());
    Run("SetTarget \"nowhere\"\nEnd\n", root, [] {});
    EXPECT_EQ(host.TakeAsserts().size(), 1u); // "pTarget"
}

TEST_F(MoxVariablesTest, MembersOfObjectsAndArrays)
{
    MoxObject* o = new MoxObject();
    MoxArray* list = new MoxArray();
    Put(root, "o", o);
    Put(root, "list", list);
    Run(R"(Push "o"
GetVariable
Push "m", 4
SetMember
Push "list"
GetVariable
Push 2, "e"
SetMember
Push "o"
GetVariable
Push "m"
GetMember
StoreRegister 0
Pop
Push "list"
GetVariable
Push 2
GetMember
StoreRegister 1
Pop
Push "o"
GetVariable
Push "__proto__"
Push "list"
GetVariable
SetMember
Push "o"
GetVariable
PushUndefined
GetMember
StoreRegister 2
End
)",
        root, [&] {
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 4);
            EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "e");
            EXPECT_EQ(MoxRegisterBlock::Get(2), MoxValue::GetUndefined());
        });
    EXPECT_EQ(list->GetLength(), 3);
    EXPECT_EQ(o->GetNativeHash()->GetProto(), list);
    EXPECT_TRUE(o->IsExtendedClass());
}

TEST_F(MoxVariablesTest, DeleteAlwaysPushesOneAndEnumerateListsOwnNamesBeforeThePrototypes)
{
    MoxObject* base = new MoxObject();
    MoxObject* derived = new MoxObject();
    Put(base, "b", MoxInteger::Create(1));
    Put(derived, "d", MoxInteger::Create(2));
    derived->GetNativeHash()->SetProto(base);
    Put(root, "derived", derived);
    Run(R"(Push "derived"
GetVariable
Push "nothing"
Delete
StoreRegister 0
Pop
Push "derived"
Enumerate
StoreRegister 1
Pop
StoreRegister 2
Pop
StoreRegister 3
Pop
End
)",
        root, [&] {
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 1);
            EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "b"); // pushed last
            EXPECT_EQ(Text(MoxRegisterBlock::Get(2)), "d");
            EXPECT_EQ(MoxRegisterBlock::Get(3), MoxValue::GetUndefined()); // the end marker
        });
}

TEST_F(MoxVariablesTest, DefineLocalsAndPropertiesByIndex)
{
    Put(root, "_name", MoxStringValue::Create("rootname"));
    Put(root, "kept", MoxInteger::Create(5));
    Run(R"(Push "local", 3
DefineLocal
Push "fresh"
DefineLocal2
Push "kept"
DefineLocal2
Push "", 13
GetProperty
StoreRegister 0
Pop
Push "", 22
GetProperty
StoreRegister 1
Pop
Push "", 0, 12
SetProperty
Push "", 22, 1
SetProperty
End
)",
        root, [&] {
            EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "rootname");
            EXPECT_EQ(MoxRegisterBlock::Get(1), MoxValue::GetUndefined());
        });
    EXPECT_EQ(MoxValue::ToInteger(Get(root, "local")), 3);
    ASSERT_NE(Get(root, "fresh"), nullptr);
    EXPECT_EQ(Get(root, "fresh"), MoxValue::GetUndefined());
    EXPECT_EQ(MoxValue::ToInteger(Get(root, "kept")), 5); // an existing name is left alone
    EXPECT_EQ(MoxValue::ToInteger(Get(root, "_x")), 12);
    EXPECT_EQ(root->GetNativeHash()->GetCount(), 5); // nothing written for index 22
}

TEST_F(MoxVariablesTest, FusedOpcodesGiveWhatTheirComponentsGive)
{
    MoxObject* o = new MoxObject();
    Put(root, "o", o);
    Put(o, "m", MoxInteger::Create(6));
    Put(root, "v", MoxInteger::Create(11));
    Run(R"(ConstantPool "v", "m"
PushThisName
StoreRegister 0
Pop
PushGlobalName
StoreRegister 1
Pop
PushThis
StoreRegister 2
Pop
PushGlobal
StoreRegister 3
Pop
Push "zero"
SetVariableZero
GetVariableString "v"
StoreRegister 4
Pop
GetVariableString "o"
GetMemberString "m"
StoreRegister 5
Pop
Push 21
SetVariableString "s"
GetVariableString "o"
Push "n"
SetMemberString "nv"
GetVariableConstant8 0
StoreRegister 6
Pop
GetVariableString "o"
GetMemberConstant8 1
StoreRegister 7
Pop
End
)",
        root, [&] {
            EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "this");
            EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "_global");
            EXPECT_EQ(MoxRegisterBlock::Get(2), root);
            EXPECT_EQ(MoxRegisterBlock::Get(3), gpGlobalGlobalObject);
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(4)), 11);
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(5)), 6);
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(6)), 11);
            EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(7)), 6);
        });
    EXPECT_EQ(MoxValue::ToInteger(Get(root, "zero")), 0);
    EXPECT_EQ(Text(Get(root, "21")), "s"); // the top value names the variable, the operand is the value
    EXPECT_EQ(Text(Get(o, "n")), "nv");
}

TEST_F(MoxVariablesTest, TargetPathsNameUnnamedClipsByDepth)
{
    Clip* unnamed = new Clip(root);
    unnamed->mDepth = 3;
    Put(root, "u", unnamed);
    std::string path;
    Run("Push \"u\"\nGetVariable\nTargetPath\nStoreRegister 0\nEnd\n", root,
        [&] { path = Text(MoxRegisterBlock::Get(0)); });
    EXPECT_EQ(path, "_level0.instance3");
    EXPECT_EQ(unnamed->mName, "instance3");
    EXPECT_EQ(Get(root, "instance3"), unnamed);

    Clip* menu = new Clip(root);
    menu->mName = "menu";
    Clip* button = Keep(new Clip(menu, kMoxInstButton));
    button->mName = "button";
    EXPECT_EQ(MoxGetTargetPath(button, true), "_level0.menu.button");
    EXPECT_EQ(MoxGetTargetPath(button, false), "/menu/button");
    EXPECT_EQ(MoxGetTargetPath(root, false), "/");
    EXPECT_EQ(MoxGetTargetPath(root, true), "_level0");
    gLevel2 = Keep(new Clip(nullptr, kMoxInstLevel));
    gLevel2->mDepth = 2; // a level stands on the root level list at its number
    Clip* other = Keep(new Clip(gLevel2));
    other->mName = "menu";
    EXPECT_EQ(MoxGetTargetPath(other, false), "_level2/menu");
    EXPECT_EQ(MoxGetTargetPath(other, true), "_level2.menu");

    // An object that is not a clip has an empty path; a text naming nothing has none.
    Put(root, "o", new MoxObject());
    std::string objectPath;
    MoxValue* missing = nullptr;
    Run("Push \"o\"\nGetVariable\nTargetPath\nStoreRegister 0\nPop\nPush \"nowhere\"\nTargetPath\nStoreRegister 1\nEnd\n",
        root, [&] {
            objectPath = Text(MoxRegisterBlock::Get(0));
            missing = MoxRegisterBlock::Get(1);
        });
    EXPECT_EQ(objectPath, "");
    EXPECT_EQ(missing, MoxValue::GetUndefined());
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxVariablesTest, WritesToShapesAreDroppedAndADeleteRemovesTheName)
{
    Clip* shape = Keep(new Clip(root, kMoxInstShape));
    EXPECT_FALSE(MoxAssignVariable(shape, nullptr, "v", MoxInteger::Create(1), true, true, false));
    EXPECT_EQ(Get(shape, "v"), nullptr);
    EXPECT_TRUE(MoxAssignVariable(root, nullptr, "v", MoxInteger::Create(1), true, true, false));
    EXPECT_TRUE(MoxAssignVariable(root, nullptr, "v", nullptr, true, true, false));
    EXPECT_EQ(Get(root, "v"), nullptr);
    EXPECT_FALSE(MoxAssignVariable(root, nullptr, "nowhere.v", MoxInteger::Create(1), true, true, false));
}

// Member reads and writes of a plain object by a string name, across the changes a script can
// make to the object (a member added, replaced, deleted and added again, a __proto__ link set)
// and the names the object does not answer from its own hash (special names, "$" names,
// registerClass, the empty name), give what the language gives.
TEST_F(MoxVariablesTest, PlainObjectMembersFollowTheObjectsChanges)
{
    MoxSetSwfVersion(7); // undefined reads as "undefined"
    const auto Set = [&](const std::string& name, const std::string& value) {
        return "Push \"o\"\nGetVariable\nPush \"" + name + "\", " + value + "\nSetMember\n";
    };
    const auto Read = [](const std::string& name) { return "Push \"o\"\nGetVariable\nPush \"" + name + "\"\nGetMember\n"; };
    const auto Delete = [](const std::string& name) {
        return "Push \"o\"\nGetVariable\nPush \"" + name + "\"\nDelete\nPop\n";
    };
    const std::string linkProto = "Push \"o\"\nGetVariable\nPush \"__proto__\"\nPush \"p\"\nGetVariable\nSetMember\n";
    struct Case {
        std::string script; // leaves the value to check on the stack
        const char* expected;
    };
    const Case cases[] = {
        {Set("x", "5") + Read("x"), "5"},
        {Set("x", "5") + Set("x", "\"five\"") + Read("x"), "five"},
        {Set("x", "5") + Delete("x") + Read("x"), "undefined"},
        {Set("x", "5") + Delete("x") + Set("x", "6") + Read("x"), "6"},
        {Set("X", "7") + Read("x"), "7"}, // names match ignoring case
        {Read("y"), "undefined"},
        {linkProto + Read("y"), "8"},                                     // found on the prototype
        {linkProto + Set("y", "9") + Read("y"), "9"},                     // the own member hides it
        {linkProto + Set("y", "9") + Delete("y") + Read("y"), "8"},       // and shows it again
        {Set("x", "5") + linkProto + Read("x"), "5"},                     // own members stay
        {Set("Math", "5") + Read("Math") + "Push \"Math\"\nGetVariable\nStrictEquals\n", "true"}, // a special name wins
        {Set("$v", "5") + Read("$v"), "$v"},                              // "$" names read as text
        {Set("registerClass", "5") + Read("registerClass") + "TypeOf\n", "function"},
        {Set("", "5") + Read("") + "TypeOf\n", "object"},                 // the empty name: the object
        {Set("x", "undefined") + Read("x"), "undefined"},
    };
    for (const Case& c : cases) {
        MoxObject* p = new MoxObject();
        Put(p, "y", MoxInteger::Create(8));
        Put(root, "p", p);
        MoxObject* o = new MoxObject();
        Put(root, "o", o);
        std::string result = "<not run>";
        Run(c.script + "StoreRegister 0\nEnd\n", root, [&] { result = Text(MoxRegisterBlock::Get(0)); });
        EXPECT_EQ(result, c.expected) << c.script;
    }
    MoxSetSwfVersion(0);
}

// A plain object's handler members keep its hash's event flags: a handler name stored sets its
// flag, stored as undefined clears it, and names that only begin like a handler change nothing.
TEST_F(MoxVariablesTest, PlainObjectHandlerMembersKeepTheEventFlags)
{
    MoxObject* o = new MoxObject();
    Put(root, "o", o);
    const auto Set = [](const std::string& name, const std::string& value) {
        return "Push \"o\"\nGetVariable\nPush \"" + name + "\", " + value + "\nSetMember\n";
    };
    Run(Set("onEnterFrame", "1") + Set("onion", "1") + Set("on", "1") + "End\n", root, [] {});
    EXPECT_EQ(o->GetNativeHash()->GetEventMask(), 0x2u);
    Run(Set("onLoad", "1") + "End\n", root, [] {});
    EXPECT_EQ(o->GetNativeHash()->GetEventMask(), 0x3u);
    Run(Set("onEnterFrame", "undefined") + "End\n", root, [] {});
    EXPECT_EQ(o->GetNativeHash()->GetEventMask(), 0x1u);
}

// A variable read right after the push of its name, in every form the name can take (alone or
// last of several values, a string or a constant-pool entry, a path, a "$" name, a name that
// resolves to nothing, an entry beyond the pool) and inside a with block, gives what the push
// followed by the read gives: the value in the name's place, the values below it kept.
TEST_F(MoxVariablesTest, ReadingAVariableRightAfterPushingItsName)
{
    MoxSetSwfVersion(7); // undefined reads as "undefined"
    MoxObject* o = new MoxObject();
    Put(o, "x", MoxInteger::Create(4));
    Put(o, "v", MoxStringValue::Create("in o"));
    Put(root, "o", o);
    Put(root, "v", MoxStringValue::Create("in root"));
    struct Case {
        const char* script; // leaves the read value on top and one value below it
        const char* top;
        const char* below;
    };
    const Case cases[] = {
        {"Push 9\nPush \"v\"\nGetVariable\n", "in root", "9"},
        {"Push 9, \"v\"\nGetVariable\n", "in root", "9"},
        {"ConstantPool \"v\"\nPush 9, lookup:0\nGetVariable\n", "in root", "9"},
        {"ConstantPool \"v\"\nPush 9, lookup:3\nGetVariable\n", "undefined", "9"}, // beyond the pool
        {"Push 9, \"o.x\"\nGetVariable\n", "4", "9"},
        {"Push 9, \"$version\"\nGetVariable\n", "$version", "9"},
        {"Push 9, \"nothing\"\nGetVariable\n", "undefined", "9"},
        {"Push 9, 3\nGetVariable\n", "undefined", "9"}, // a number names no variable here
        {"Push 9, \"o\"\nGetVariable\nWith Lw\nPush 8, \"v\"\nGetVariable\nStoreRegister 2\nPop\nStoreRegister 3\n"
         "Pop\nLw:\nPushRegister 3\nPushRegister 2\n",
         "in o", "8"}, // the with object answers first
    };
    for (const Case& c : cases) {
        gUndefinedNames.clear();
        std::string top = "<not run>", below = "<not run>";
        Run(std::string(c.script) + "StoreRegister 0\nPop\nStoreRegister 1\nPop\nEnd\n", root, [&] {
            top = Text(MoxRegisterBlock::Get(0));
            below = Text(MoxRegisterBlock::Get(1));
        });
        EXPECT_EQ(top, c.top) << c.script;
        EXPECT_EQ(below, c.below) << c.script;
        if (std::string(c.script).find("nothing") != std::string::npos) {
            EXPECT_EQ(gUndefinedNames, std::vector<std::string>{"nothing"});
        }
    }
    MoxSetSwfVersion(0);
}
