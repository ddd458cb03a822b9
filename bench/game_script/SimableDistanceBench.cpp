// Game.SimableDistance2 called 100,000 times from a Lua loop, through its function binder, against
// the same native registered as a raw lua_CFunction that converts the two arguments and pushes the
// result itself. Both run in the same script runtime on the same two cars; only the calling glue
// differs.
#include <benchmark/benchmark.h>

#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/script/LuaHeap.h"
#include "game/script/LuaMarshal.h"
#include "game/script/LuaNumbers.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptFunctions.h"
#include "game/script/ScriptNatives.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <lua.hpp>

namespace {

using namespace GameCore::Lua;

// Calls made inside Lua per benchmark iteration, which makes the cost of entering the loop from
// C++ negligible beside them.
constexpr int kCalls = 100000;

// A motionless body whose one piece of data is its position. Velocity and dimensions return that
// same vector merely to fill the interface, and the force and velocity setters do nothing.
struct Body : IRigidBody {
    explicit Body(UCOM::Object* owner, bVector3 p) : IRigidBody(owner), position(p) {}
    float GetMass() const override { return 1.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = position; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    bVector3 position;
};

struct Simable : simtest::RegisteredSimable {
    Simable(UCOM::Object* owner, IRigidBody* body) : simtest::RegisteredSimable(owner), body(body) {}
    IRigidBody* GetRigidBody() override { return body; }
    IRigidBody* body;
};

// Member order matters: body takes the address of object, and simable takes both, so each must be
// declared after what it points to. A Car should stay where it was built, because simable keeps a
// pointer to its sibling.
struct Car {
    UCOM::Object object{4};
    Body body;
    Simable simable{&object, &body};
    explicit Car(bVector3 p) : body(&object, p) {}
};

// The returned 1 tells Lua how many results were pushed.
int RawSimableDistance2(lua_State* L)
{
    PushNumber(L, Natives::SimableDistance2(ToSimable(L, 1), ToSimable(L, 2)));
    return 1;
}

// Times one Lua loop around the function named by the given expression. The text is pasted into
// Lua source, so it has to be a valid expression such as a global or a table field.
void RunLoop(benchmark::State& state, const char* function)
{
    // Also links the script function table, whose binders install Game.SimableDistance2.
    if (FindScriptFunction("Game", "SimableDistance2") == nullptr) {
        state.SkipWithError("Game.SimableDistance2 is not in the table");
        return;
    }
    // Declared before the runtime and therefore destroyed after it, so the Lua globals a and b
    // never outlive the cars they refer to.
    Car a({0, 0, 0}), b({3, 4, 0});
    GameCore::GPolicy policy(0x40000, 0x3000);
    Runtime runtime(policy);
    lua_State* L = runtime.GetState();
    lua_pushcfunction(L, &RawSimableDistance2);
    lua_setglobal(L, "RawSimableDistance2");
    PushSimable(L, &a.simable);
    lua_setglobal(L, "a");
    PushSimable(L, &b.simable);
    lua_setglobal(L, "b");
    // The function and both cars are copied into locals before the loop. Otherwise each call would
    // repeat the lookups, and Game.SimableDistance2 would need one more than the raw global,
    // blurring the comparison.
    const std::string chunk = std::string("return function(n) local f, a, b, s = ") + function +
                              ", a, b, 0 for i = 1, n do s = s + f(a, b) end return s end";
    // Running the chunk does not start the loop; it leaves the inner function on the stack.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    // Pops the function and anchors it in the registry, safe from the collector and fetched by
    // integer in the timed part.
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_pushnumber(L, kCalls);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            state.SkipWithError("the loop failed");
            return;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        // Removes the sum, so the Lua stack does not grow by one slot per iteration.
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    // Items are single calls, so the reported rate is calls per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

void BM_SimableDistance2Binder(benchmark::State& state) { RunLoop(state, "Game.SimableDistance2"); }
void BM_SimableDistance2RawCFunction(benchmark::State& state) { RunLoop(state, "RawSimableDistance2"); }

BENCHMARK(BM_SimableDistance2Binder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimableDistance2RawCFunction)->Unit(benchmark::kMillisecond);

} // namespace
