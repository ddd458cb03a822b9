/*
 * Creates a Lua state that takes its memory from the runtime's own heap, fills it with globals
 * under a protected call, and snapshots the heap so that a reset can return to that point. Script
 * text enters through DoString and RunBuffer, whose failed loads and calls go to ReportError.
 * Heap, state and snapshot must be made in that order, and the state must be closed before the
 * heap goes, since closing it still frees blocks through Allocate.
 */
#include "game/script/Runtime.h"

#include "game/core/math/bRandom.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaAttributes.h"
#include "game/script/LuaBindable.h"
#include "game/script/LuaFuncBinder.h"
#include "game/script/LuaMarshal.h"
#include "game/script/LuaProxies.h"
#include "game/script/PostOffice.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <string>

namespace GameCore::Lua {

namespace {

uint8_t gRaceStatusPlaceholder;
uint8_t gMissionStatusPlaceholder;

// The state's allocation function: its user data is the runtime, whose heap serves it.
void* Allocate(void* user, void* block, size_t oldSize, size_t newSize)
{
    auto* runtime = static_cast<Runtime*>(user);
    if (runtime == nullptr)
        return nullptr;
    // Lua passes a newSize of 0 to free a block, and turns a null answer to a request for more
    // memory into a memory error.
    return runtime->Heap().Realloc(block, oldSize, newSize);
}

// Lists the stack to the debug channel; Lua ends the process when this returns.
int Panic(lua_State* L)
{
    std::string listing = "Lua panic:\n";
    const int top = lua_gettop(L);
    char line[160];
    for (int i = 1; i <= top; ++i) {
        std::snprintf(line, sizeof line, "%d/-%d ", i, top - i + 1);
        listing += line;
        // The type is tested first because lua_tostring would turn a number into a string in place
        // and allocate from the Lua heap.
        switch (lua_type(L, i)) {
        case LUA_TBOOLEAN: listing += lua_toboolean(L, i) ? "true" : "false"; break;
        case LUA_TNUMBER: std::snprintf(line, sizeof line, "%.2f", lua_tonumber(L, i)); listing += line; break;
        case LUA_TSTRING: listing += lua_tostring(L, i); break;
        default: std::snprintf(line, sizeof line, "%p", lua_topointer(L, i)); listing += line; break;
        }
        listing += "\n";
    }
    host::DebugOutput(listing.c_str());
    return 0;
}

// The initial "_ALERT": converts its argument to text and drops it.
int DefaultAlert(lua_State* L)
{
    (void)lua_tolstring(L, 1, nullptr);
    return 0;
}

// Table.Randomize(t): shuffles t[1..n-1] against random partners in 1..n.
int TableRandomize(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    const int n = int(lua_objlen(L, 1));
    // Each of the n passes makes n-1 draws, so n = 4 gives 12; with n of 0 or 1 nothing is drawn
    // or moved.
    for (int pass = 0; pass < n; ++pass) {
        for (int j = 1; j < n; ++j) {
            const int a = 1 + bRandom(n);
            if (a == j)
                continue;
            lua_rawgeti(L, 1, j);
            lua_rawgeti(L, 1, a);
            // The value on top is the old t[a], so it goes to j first; the old t[j] below it then
            // goes to a.
            lua_rawseti(L, 1, j);
            lua_rawseti(L, 1, a);
        }
    }
    return 0;
}

int DoNothing(lua_State*) { return 0; }

int IsNextGen(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}

int SetTimer(lua_State* L)
{
    Seam<IGameplay>::Get().SetTimer(lua_tolstring(L, 1, nullptr), ToFloat(L, 2));
    return 0;
}

int KillTimer(lua_State* L)
{
    Seam<IGameplay>::Get().KillTimer(lua_tolstring(L, 1, nullptr));
    return 0;
}

void Plain(lua_State* L, const char* table, const char* name, lua_CFunction f)
{
    GetOrCreateGlobalTable(L, table);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void RegisterBuiltins(lua_State* L)
{
    Plain(L, "Table", "Randomize", &TableRandomize);
    Plain(L, "Lua", "ResetHeap", &DoNothing);
    Plain(L, "Debug", "Print", &DoNothing);
    Plain(L, "Debug", "PrintInstance", &DoNothing);
    Plain(L, "Debug", "Assert", &DoNothing);
    Plain(L, "Platform", "IsNextGen", &IsNextGen);
    Plain(L, "Game", "SetTimer", &SetTimer);
    Plain(L, "Game", "KillTimer", &KillTimer);
    RegisterRaceStatusLua(L);
    LuaFuncBinderBase::RegisterAll(L);
}

// The set-up steps that touch script values, run protected so that a script-side surprise (a
// global table name bound to a non-table) is reported instead of ending the process.
int SetUpState(lua_State* L)
{
    lua_pushcfunction(L, &DefaultAlert);
    lua_setfield(L, LUA_GLOBALSINDEX, "_ALERT");
    lua_newtable(L);
    lua_pushcfunction(L, &ResolveGlobal);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    lua_gc(L, LUA_GCSTOP, 0);
    RegisterBuiltins(L);
    RegisterInstanceMetatables(L);
    return 0;
}

} // namespace

void* Runtime::RaceStatusPlaceholder() { return &gRaceStatusPlaceholder; }
void* Runtime::MissionStatusPlaceholder() { return &gMissionStatusPlaceholder; }

Runtime::Runtime(IPolicy& policy)
{
    mHeap = std::make_unique<LuaHeap>(policy);
    LuaHeap::SetInstance(mHeap.get());
    mPostOffice = std::make_unique<PostOffice>(this);
    mAttributes = std::make_unique<LuaAttributes>();
    LuaAttributes::SetInstance(mAttributes.get());
    CreateState();
    if (mState != nullptr && !mHeap->Snapshot())
        host::DebugOutput("Runtime: the script state does not fit its heap; the heap is never reset\n");
}

void Runtime::CreateState()
{
    mState = lua_newstate(&Allocate, this);
    if (mState == nullptr) {
        host::DebugOutput("Runtime: no Lua state could be created\n");
        return;
    }
    lua_atpanic(mState, &Panic);
    // On failure lua_cpcall leaves one error value, which ReportError consumes; clearing the stack
    // afterwards keeps leftovers out of the snapshot.
    const int status = lua_cpcall(mState, &SetUpState, nullptr);
    ReportError(mState, status);
    lua_settop(mState, 0);
}

Runtime::~Runtime()
{
    mPostOffice.reset();
    // The shared pointer is cleared only while it still names this runtime's object, so another
    // runtime's registration survives.
    if (LuaAttributes::Get() == mAttributes.get())
        LuaAttributes::SetInstance(nullptr);
    mAttributes.reset();
    if (mState != nullptr)
        lua_close(mState);
    mState = nullptr;
    if (LuaHeap::Get() == mHeap.get())
        LuaHeap::SetInstance(nullptr);
    mHeap.reset();
}

int Runtime::DoString(const char* text)
{
    if (text == nullptr)
        return LUA_ERRSYNTAX;
    return RunBuffer(text, std::char_traits<char>::length(text), text);
}

int Runtime::RunBuffer(const char* buffer, size_t length, const char* chunkName)
{
    if (mState == nullptr || buffer == nullptr)
        return LUA_ERRMEM;
    // A successful load leaves the function on the stack for lua_pcall. Results stay there for the
    // caller to remove, while a failed run's error value is taken off by ReportError.
    int status = luaL_loadbuffer(mState, buffer, length, chunkName);
    if (status == 0)
        status = lua_pcall(mState, 0, LUA_MULTRET, 0);
    ReportError(mState, status);
    return status;
}

void Runtime::ReportError(lua_State* L, int status)
{
    if (status == 0 || L == nullptr)
        return;
    lua_getfield(L, LUA_GLOBALSINDEX, "_ALERT");
    if (lua_isfunction(L, -1)) {
        // The stack holds error, alert; the insert makes it alert, error, the order lua_pcall
        // needs. Whether or not the alert fails, the error value is gone on return.
        lua_insert(L, -2);
        // The alert runs protected: a failing alert must not end the process.
        if (lua_pcall(L, 1, 0, 0) != 0)
            lua_pop(L, 1);
        return;
    }
    const char* text = lua_tolstring(L, -2, nullptr);
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "(error object is not a string)");
    lua_pop(L, 2);
}

void Runtime::EndDispatch()
{
    --mDispatchDepth;
    // Going from depth 2 to 1 leaves even a full heap alone, because the outer delivery is still
    // using it; going from 1 to 0 allows the reset.
    if (mDispatchDepth < 1 && mHeap->IsFull())
        ResetScriptHeap();
}

bool Runtime::ResetScriptHeap()
{
    if (mState == nullptr || mDispatchDepth > 0 || !mHeap->HasSnapshot())
        return false;
    lua_Debug ar;
    // The depth alone is not enough: RunBuffer runs scripts without raising it, so the call stack
    // is checked for an active level 0 as well.
    if (lua_getstack(mState, 0, &ar) != 0)
        return false; // a script function is running: its frames live in the heap
    // Saving must come before Restore, which overwrites the live script tables. mState is not
    // reassigned afterwards, so the restored state has to lie at the same address.
    Seam<IGameplay>::Get().SaveScriptStates(mState);
    Seam<IGameplay>::Get().UnloadHandlerCode();
    if (!mHeap->Restore())
        return false;
    ++mResetCount;
    return true;
}

} // namespace GameCore::Lua
