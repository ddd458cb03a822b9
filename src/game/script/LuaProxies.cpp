#include "game/script/LuaProxies.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaBindable.h"
#include "game/script/LuaFuncBinder.h"
#include "game/script/LuaMarshal.h"
#include "game/script/LuaMethodGlue.h"
#include "game/script/Runtime.h"

#include <cstring>
#include <iterator>

namespace GameCore::Lua {

namespace {

inline constexpr const char* kGameStatusMeta = "IGameStatus";
inline constexpr const char* kRaceStatusMeta = "RaceStatusLuaProxy";
inline constexpr const char* kMissionStatusMeta = "MissionStatusLuaProxy";
inline constexpr const char* kCareerMeta = "GCareer";

// A one-byte object of the gameplay part that stands behind the "Career" global.
uint8_t gCareerPlaceholder;

// Keeps the script name callable: any arguments are accepted and no value is returned.
int DoNothing(lua_State*) { return 0; }

// "RaceStatus" methods ignore their receiver and reach the race status that exists now.
IRaceStatus* CurrentRaceStatus(lua_State*) { return Seam<IGameplay>::Get().RaceStatus(); }
// "GameStatus" methods need the proxy as receiver and reach the game status that exists now (the
// address kept in the proxy may be stale).
IGameStatus* CurrentGameStatus(lua_State* L)
{
    // Only the metatable is compared. A receiver of another kind gives null, and Method then skips
    // the call and returns the zero value.
    return HasMetatable(L, 1, kGameStatusMeta) ? Seam<IGameplay>::Get().GameStatus() : nullptr;
}

// ISimable:IsPlayer(): the receiver is resolved from the handle it holds.
int SimableIsPlayer(lua_State* L)
{
    // ToSimable accepts any userdata of at least four bytes, so the kind is checked first;
    // otherwise the leading bytes of some other wrapper would be looked up as a handle. A
    // destroyed simable gives null here and the script gets false.
    ISimable* s = HasMetatable(L, 1, kSimableMeta) ? ToSimable(L, 1) : nullptr;
    lua_pushboolean(L, s != nullptr && s->IsPlayer());
    return 1;
}

// A proxy global: a one-pointer userdata with its metatable.
void Proxy(lua_State* L, const char* global, const void* object, const char* metatable)
{
    // The metatable has to exist before SetMetatableByName runs, because that function leaves the
    // userdata untagged when the name is not registered.
    GetOrCreateMetatable(L, metatable);
    lua_pop(L, 1);
    // Unlike PushPointer, a null object still gets a userdata here. The global therefore exists
    // even when there is no game status at registration time, and its methods start working once
    // one appears.
    void* block = lua_newuserdata(L, sizeof object);
    std::memcpy(block, &object, sizeof object);
    SetMetatableByName(L, metatable);
    // Pops the userdata, so the stack is level again when the function returns.
    lua_setfield(L, LUA_GLOBALSINDEX, global);
}

struct MethodEntry {
    const char* name;
    lua_CFunction function;
};

// Entries are stored in order, so if a name appears twice in a table the later entry replaces the
// earlier one.
void AddMethods(lua_State* L, const char* metatable, const MethodEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        AddMethod(L, metatable, entries[i].name, entries[i].function);
}

// The receiver getter ignores the stack, but arguments are still read from index 2, so scripts
// must call with a colon. An overloaded member cannot go through this macro, because its address
// alone does not pick one overload; such entries need a cast.
#define NR_RACE(Name) {#Name, &Method<&IRaceStatus::Name, &CurrentRaceStatus>}
const MethodEntry kRaceStatusMethods[] = {
    NR_RACE(DoCountDown),       NR_RACE(ClearRacers),        NR_RACE(AddRacer),
    NR_RACE(AddAvailableEventToMap), NR_RACE(AddSpeedTrapToMap), NR_RACE(ClearCheckpoints),
    NR_RACE(AddCheckpoint),     NR_RACE(SetNextCheckpointPos), NR_RACE(EnterSuddenDeath),
    NR_RACE(AwardBonusTime),    NR_RACE(SetActivelyRacing),  NR_RACE(SetTaskTime),
    NR_RACE(DisableBarriers),   NR_RACE(EnableBinBarriers),  NR_RACE(SetHasBeenWon),
    NR_RACE(EndStopAll),        NR_RACE(ResetRaceData),      NR_RACE(EnableBarriers),
    NR_RACE(SetWaitForMusicTransition), NR_RACE(SetIsRestartAllowed), NR_RACE(StartMasterTimer),
    NR_RACE(StopMasterTimer),   NR_RACE(Prepare),            NR_RACE(PlaceGrid),
    NR_RACE(Cleanup),           NR_RACE(Finish),             NR_RACE(GetRacerInfo),
    NR_RACE(LocalPlayerWon),    NR_RACE(StateOverrideAll),   NR_RACE(StateCatchupAll),
    NR_RACE(CheckDisconnects),  NR_RACE(StateCheckAll),      NR_RACE(StateCheck),
    NR_RACE(StateRangeCheckAny),
    // "StateCheckAny" and "StateCheckFirst" take one state: their two-state forms were replaced by
    // these in the same table, so only these are reachable from scripts.
    {"StateCheckAny", &Method<static_cast<bool (IRaceStatus::*)(int)>(&IRaceStatus::StateCheckAny), &CurrentRaceStatus>},
    {"StateCheckFirst", &Method<static_cast<bool (IRaceStatus::*)(int)>(&IRaceStatus::StateCheckFirst), &CurrentRaceStatus>},
    NR_RACE(RacerStateChanged),
    NR_RACE(FinalizeStatistics), NR_RACE(CalculateRankings), NR_RACE(RepairAllLocalAI),
};
#undef NR_RACE

// Here argument 1 must be the "GameStatus" proxy itself; with anything else the member is not
// called.
#define NR_GAME(Name) {#Name, &Method<&IGameStatus::Name, &CurrentGameStatus>}
const MethodEntry kGameStatusMethods[] = {NR_GAME(SetRoaming), NR_GAME(NotifyScriptWhenLoaded),
                                          NR_GAME(ClearUsedVehicleList)};
#undef NR_GAME

// These act on the racer whose pointer the wrapper holds, so unlike the status proxies they do not
// look up a current object on each call.
#define NR_RACER(Name) {#Name, &Method<&IRacerInfo::Name, &Wrapped<IRacerInfo, &kRacerInfoMeta>>}
const MethodEntry kRacerMethods[] = {
    NR_RACER(GetIsLocalPlayer), NR_RACER(StartRace),        NR_RACER(Launch),         NR_RACER(FinishRace),
    NR_RACER(RaceOver),         NR_RACER(SetNextGoal),      NR_RACER(SetStaging),     NR_RACER(EnableDamage),
    NR_RACER(CheckpointReached), NR_RACER(ExtrapolateFinish), NR_RACER(PrePassStatistics),
    NR_RACER(HasFinishReason),  NR_RACER(GetIndex),         NR_RACER(GetName),        NR_RACER(GetSimable),
    NR_RACER(EnableAiControl),  NR_RACER(SetState),         NR_RACER(GetState),       NR_RACER(GetIsAnimating),
};
#undef NR_RACER

struct RaceType {
    const char* name;
    int value;
};
// Scripts see these as plain numbers, for example GRaceType.Circuit == 1. Values 0 to 12 are the
// types in order, which makes NumTypes 13 their count; None lies outside that range at -1.
constexpr RaceType kRaceTypes[] = {
    {"None", -1},         {"P2P", 0},         {"Circuit", 1},          {"Checkpoint", 2},
    {"CopsAndRobbers", 3}, {"OutRun", 4},     {"HighWayBattle", 5},    {"Challenge", 6},
    {"Challenge_Bounty", 7}, {"Challenge_Cop_Takeout", 8}, {"Challenge_Escape", 9}, {"Mission", 10},
    {"Shop", 11},         {"NotSupported", 12}, {"NumTypes", 13},
};

} // namespace

void AddMethod(lua_State* L, const char* metatable, const char* name, lua_CFunction f)
{
    // Creating the metatable on demand means methods may be added before any object of that kind
    // has been pushed.
    GetOrCreateMetatable(L, metatable);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
    // lua_setfield has already taken the function, so only the metatable is left to pop.
    lua_pop(L, 1);
}

void RegisterRaceStatusLua(lua_State* L)
{
    GetOrCreateGlobalTable(L, "Debug");
    lua_pushcfunction(L, &DoNothing);
    lua_setfield(L, -2, "ExecuteDebugScript");
    lua_pop(L, 1);

    // The address stored here is whatever exists at registration and may be null;
    // CurrentGameStatus never reads it back.
    Proxy(L, "GameStatus", Seam<IGameplay>::Get().GameStatus(), kGameStatusMeta);
    AddMethods(L, kGameStatusMeta, kGameStatusMethods, std::size(kGameStatusMethods));
    // The placeholder only gives the userdata something to hold, since CurrentRaceStatus asks
    // IGameplay on each call.
    Proxy(L, "RaceStatus", Runtime::RaceStatusPlaceholder(), kRaceStatusMeta);
    AddMethods(L, kRaceStatusMeta, kRaceStatusMethods, std::size(kRaceStatusMethods));
    Proxy(L, "MissionStatus", Runtime::MissionStatusPlaceholder(), kMissionStatusMeta);
    Proxy(L, "Career", &gCareerPlaceholder, kCareerMeta);

    // "ISimable" and "GRacerInfo" get no global: scripts meet these objects as results of other
    // calls, and this step is what gives those results their methods.
    AddMethod(L, kSimableMeta, "IsPlayer", &SimableIsPlayer);
    AddMethods(L, kRacerInfoMeta, kRacerMethods, std::size(kRacerMethods));

    GetOrCreateGlobalTable(L, "GRaceType");
    for (const RaceType& t : kRaceTypes) {
        lua_pushnumber(L, t.value);
        lua_setfield(L, -2, t.name);
    }
    lua_pop(L, 1);

    // Runs last, when the stack is level and the tables above exist for the bindables to extend.
    ILuaBindable::BindAll(L);
}

} // namespace GameCore::Lua
