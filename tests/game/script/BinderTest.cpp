/*
 * Checks how C++ functions bound into Lua convert their arguments and results. The binders are
 * global objects that exist before any runtime, and each Runtime the fixture builds offers them in
 * a Lua table named Test. A Lua chunk calls a bound function, which records what it received in
 * gCalls, and the test compares that record with the expected values. For results, the test first
 * sets what the function returns and then inspects the Lua side.
 */
#include "ScriptTestSupport.h"

#include "game/script/LuaFuncBinder.h"
#include "game/script/LuaMarshal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace scripttest;
using namespace GameCore::Lua;

namespace {

// One list per argument type, each in call order, so a single chunk can make many calls and be
// checked with one comparison.
struct Calls {
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<bool> bools;
    std::vector<std::string> texts;
    std::vector<GRuntimeInstance*> instances;
    std::vector<ISimable*> simables;
    void Clear() { *this = Calls{}; }
};
Calls gCalls;

void TakeInt(int v) { gCalls.ints.push_back(v); }
void TakeFloat(float v) { gCalls.floats.push_back(v); }
void TakeBool(bool v) { gCalls.bools.push_back(v); }
// A null text is recorded under a name of its own, because building a std::string from a null
// pointer is undefined and an empty string would hide the difference.
void TakeText(const char* v) { gCalls.texts.push_back(v ? v : "(null)"); }
void TakeInstance(GRuntimeInstance* v) { gCalls.instances.push_back(v); }
void TakeSimable(ISimable* v) { gCalls.simables.push_back(v); }
void TakeSeven(ISimable* s, float a, float b, float c, float d, float e, float f)
{
    // The handle comes first and six floats follow, so a shifted or swapped argument shows in the
    // recorded order.
    gCalls.simables.push_back(s);
    for (float v : {a, b, c, d, e, f})
        gCalls.floats.push_back(v);
}
// The two functions below ignore their argument and return these, so a test must set them before
// its call.
GRuntimeInstance* gReturnInstance = nullptr;
ISimable* gReturnSimable = nullptr;
GRuntimeInstance* ReturnInstance(int) { return gReturnInstance; }
ISimable* ReturnSimable(int) { return gReturnSimable; }
int ReturnInt() { return 16777217; }
float ReturnFloat() { return 0.1f; }
bool ReturnTrue() { return true; }
int First() { return 1; }
int Second() { return 2; }

// Built before main, as the game's binders are.
LuaFuncBinderVoid1<int> bInt("Int", &TakeInt, "Test");
LuaFuncBinderVoid1<float> bFloat("Float", &TakeFloat, "Test");
LuaFuncBinderVoid1<bool> bBool("Bool", &TakeBool, "Test");
LuaFuncBinderVoid1<const char*> bText("Text", &TakeText, "Test");
LuaFuncBinderVoid1<GRuntimeInstance*> bInstance("Instance", &TakeInstance, "Test");
LuaFuncBinderVoid1<ISimable*> bSimable("Simable", &TakeSimable, "Test");
LuaFuncBinderVoid7<ISimable*, float, float, float, float, float, float> bSeven("Seven", &TakeSeven, "Test");
LuaFuncBinder1<GRuntimeInstance*, int> bRetInstance("GetInstance", &ReturnInstance, "Test");
LuaFuncBinder1<ISimable*, int> bRetSimable("GetSimable", &ReturnSimable, "Test");
LuaFuncBinder0<int> bRetInt("GetInt", &ReturnInt, "Test");
LuaFuncBinder0<float> bRetFloat("GetFloat", &ReturnFloat, "Test");
LuaFuncBinder0<bool> bRetBool("GetTrue", &ReturnTrue, "Test");
LuaFuncBinder0<int> bFirst("Which", &First, "Test");  // built first: wins
// Objects within one source file are built in the order they are defined, so moving this line
// above bFirst would change which function wins.
LuaFuncBinder0<int> bSecond("Which", &Second, "Test");
// The name is longer than the 63 characters a binder keeps, and there is no function behind it.
LuaFuncBinderVoid0 bLong("A123456789012345678901234567890123456789012345678901234567890123456789", nullptr,
                         "Test");

// Every test gets a fresh runtime, while the binders and gCalls are shared by all of them; that is
// why SetUp empties the record.
class Binders : public ::testing::Test {
protected:
    void SetUp() override { gCalls.Clear(); }
    double Number(const char* expression)
    {
        const std::string chunk = std::string("result = ") + expression;
        // This helper returns a value, so it can't use ASSERT, which needs a void function; after
        // a failed chunk it goes on and reads the old result.
        EXPECT_EQ(runtime.DoString(chunk.c_str()), 0) << chunk;
        return GlobalNumber(runtime.GetState(), "result");
    }
    RecordingGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    // Comes last so that the gameplay object is installed before the runtime starts and still
    // there while it closes.
    Runtime runtime{policy};
};

TEST_F(Binders, IntArgumentsAreNarrowedAndTruncated)
{
    // Numbers pass through a float and are then cut toward zero, so -1.9 gives -1. 4294967040 is
    // 2^32 - 256, which a float holds exactly; its low 32 bits read as signed give -256. NaN, nil,
    // a table and a missing argument all give 0.
    ASSERT_EQ(runtime.DoString("Test.Int(1.9) Test.Int(-1.9) Test.Int('7') Test.Int(nil) Test.Int() "
                               "Test.Int(16777217) Test.Int({}) Test.Int(4294967040) Test.Int(0/0)"),
              0);
    EXPECT_EQ(gCalls.ints, (std::vector<int>{1, -1, 7, 0, 0, 16777216, 0, -256, 0}));
}

TEST_F(Binders, FloatBoolAndTextArguments)
{
    // A boolean is no number, so Float(true) gives 0. Bool follows Lua, where 0 and the empty
    // string are true. A number is accepted as text, but a table or a missing argument arrives as
    // null.
    ASSERT_EQ(runtime.DoString("Test.Float(1/3) Test.Float('2.5') Test.Float(true) "
                               "Test.Bool(nil) Test.Bool(false) Test.Bool(0) Test.Bool('') "
                               "Test.Text('abc') Test.Text(7) Test.Text({}) Test.Text()"),
              0);
    EXPECT_EQ(gCalls.floats, (std::vector<float>{1.0f / 3.0f, 2.5f, 0.0f}));
    EXPECT_EQ(gCalls.bools, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(gCalls.texts, (std::vector<std::string>{"abc", "7", "(null)", "(null)"}));
}

TEST_F(Binders, InstanceArgumentsNeedTheirMetatable)
{
    lua_State* L = runtime.GetState();
    // This address is only stored and compared, never followed.
    auto* fake = reinterpret_cast<GRuntimeInstance*>(uintptr_t(0x1234560));
    PushRuntimeInstance(L, fake);
    lua_setglobal(L, "inst");
    // A bare userdata holding the same word, and a userdata of another kind.
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = fake;
    lua_setglobal(L, "bare");
    // The same pointer under another kind's metatable: the word alone must not be enough to pass
    // as an instance.
    PushPointer(L, fake, kHubMeta);
    lua_setglobal(L, "hub");
    // A userdata of size zero has no pointer in it, so the metatable must be checked before
    // anything is read.
    lua_newuserdata(L, 0);
    lua_setglobal(L, "empty");
    ASSERT_EQ(runtime.DoString("Test.Instance(inst) Test.Instance(bare) Test.Instance(hub) Test.Instance(empty) "
                               "Test.Instance(5)"),
              0);
    EXPECT_EQ(gCalls.instances, (std::vector<GRuntimeInstance*>{fake, nullptr, nullptr, nullptr, nullptr}));
}

TEST_F(Binders, SimableArgumentsResolveThroughTheHandleTable)
{
    lua_State* L = runtime.GetState();
    TestSimable live;
    HSIMABLE deadHandle;
    {
        TestSimable dead;
        deadHandle = dead.handle;
    }
    PushSimable(L, &live);
    lua_setglobal(L, "car");
    PushSimableHandle(L, deadHandle);
    lua_setglobal(L, "gone");
    ASSERT_EQ(runtime.DoString("Test.Simable(car) Test.Simable(gone) Test.Simable({}) Test.Simable(3) "
                               "Test.Seven(car, 1, 2, 3, 4, 5, 6)"),
              0);
    // Scripts hold handles and not pointers, so the stale one resolves to null; a table and a
    // number give null as well. The last entry comes from Seven.
    EXPECT_EQ(gCalls.simables, (std::vector<ISimable*>{&live, nullptr, nullptr, nullptr, &live}));
    EXPECT_EQ(gCalls.floats, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Binders, ResultsArePushedOnce)
{
    lua_State* L = runtime.GetState();
    gReturnInstance = nullptr;
    // A null instance is exactly one nil.
    lua_getglobal(L, "Test");
    lua_getfield(L, -1, "GetInstance");
    lua_pushnumber(L, 1);
    // LUA_MULTRET keeps every result, so the stack then holds the Test table and exactly one
    // value.
    lua_call(L, 1, LUA_MULTRET);
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    auto* fake = reinterpret_cast<GRuntimeInstance*>(uintptr_t(0xABCDE0));
    gReturnInstance = fake;
    ASSERT_EQ(runtime.DoString("b = Test.GetInstance(1)"), 0);
    lua_getglobal(L, "b");
    EXPECT_EQ(ToRuntimeInstance(L, -1), fake);
    lua_pop(L, 1);
    TestSimable car;
    gReturnSimable = &car;
    ASSERT_EQ(runtime.DoString("c = Test.GetSimable(1)"), 0);
    lua_getglobal(L, "c");
    EXPECT_EQ(ToSimable(L, -1), &car);
    EXPECT_TRUE(HasMetatable(L, -1, kSimableMeta));
    lua_pop(L, 1);
    // The local car ends with this test, so the global must not keep its address.
    gReturnSimable = nullptr;
    EXPECT_EQ(Number("Test.GetInt()"), 16777216.0) << "an int reaches a script as its nearest float";
    // The float is widened to a double unchanged, so the comparison is with the float nearest 0.1.
    EXPECT_EQ(Number("Test.GetFloat()"), double(0.1f));
    EXPECT_EQ(runtime.DoString("d = Test.GetTrue()"), 0);
    lua_getglobal(L, "d");
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(Binders, EarliestBuiltBinderOfANameWinsAndLongNamesAreCut)
{
    EXPECT_EQ(Number("Test.Which()"), 1.0);
    EXPECT_EQ(std::string(bLong.Name()).size(), 63u);
    lua_State* L = runtime.GetState();
    lua_getglobal(L, "Test");
    // The function is registered under the shortened name, so that is the name scripts have to
    // use.
    lua_getfield(L, -1, std::string(bLong.Name()).c_str());
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_pop(L, 2);
    // A binder without a function does nothing when called.
    const std::string call = std::string("Test.") + bLong.Name() + "()";
    EXPECT_EQ(runtime.DoString(call.c_str()), 0);
}

TEST_F(Binders, ANonTableGlobalIsReportedNotFatal)
{
    // Registration into a global that holds a number fails inside the protected set-up.
    ASSERT_EQ(runtime.DoString("Test = 5"), 0);
    lua_State* L = runtime.GetState();
    // The call pushes whatever the global holds, so a caller can't take it for granted that a
    // table is on the stack.
    GetOrCreateGlobalTable(L, "Test");
    EXPECT_EQ(lua_tonumber(L, -1), 5.0) << "left as it is";
    lua_pop(L, 1);
}

} // namespace
