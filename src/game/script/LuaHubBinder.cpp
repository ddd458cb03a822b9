/*
 * Makes the hub simulation reachable from scripts in two steps. Bind fills the metatables of the
 * wrapped objects with C functions, and Resolve answers the lookup of a global name by wrapping
 * whatever hub, event or race parameters exist at that moment. Nothing is cached here, so each
 * lookup asks IGameplay again. A later method call goes through Method, whose Wrapped getter
 * checks argument 1 before the game object is touched.
 */
#include "game/script/LuaHubBinder.h"

#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaMarshal.h"
#include "game/script/LuaMethodGlue.h"

#include <cstring>
#include <iterator>

namespace GameCore::Lua {

namespace {

struct MethodEntry {
    const char* name;
    lua_CFunction function;
};

// One token gives both the script name and the member pointer, so renaming the C++ method also
// renames it for scripts.
#define NR_HUB(Name) {#Name, &Method<&GHub::Name, &Wrapped<GHub, &kHubMeta>>}
const MethodEntry kHubMethods[] = {
    NR_HUB(UpdateCars),       NR_HUB(StartEventFromKey), NR_HUB(StartEventFromIndex), NR_HUB(StartCurrentEvent),
    NR_HUB(SetupPlayerCar),   NR_HUB(Reset),             NR_HUB(RequestSetupData),    NR_HUB(DoSetup),
    NR_HUB(DoEventSelect),    NR_HUB(DoRacing),          NR_HUB(DoEventOver),         NR_HUB(SetSelectedEventIndex),
    NR_HUB(OnEnterHubSelect), NR_HUB(OnExitHubSelect),   NR_HUB(StartRace),           NR_HUB(AllowEventMovies),
};
#undef NR_HUB

#define NR_EVENT(Name) {#Name, &Method<&GEvent::Name, &Wrapped<GEvent, &kEventMeta>>}
const MethodEntry kEventMethods[] = {
    NR_EVENT(Prepare),     NR_EVENT(Tally),        NR_EVENT(Cleanup),      NR_EVENT(BestowRewards),
    NR_EVENT(Reset),       NR_EVENT(IsLastRound),  NR_EVENT(IsFirstRound), NR_EVENT(IsMultiRound),
};
#undef NR_EVENT

// Hub.SetCurrentHub(instance): the first hub whose collection is the instance's becomes current.
void SetCurrentHub(GRuntimeInstance* instance)
{
    if (instance == nullptr)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const uint32_t key = instance->GetKey();
    for (int i = 0; i < gameplay.HubCount(); ++i) {
        GHub* hub = gameplay.HubAt(i);
        // Null slots are skipped, and when no key matches, the current hub stays as it was.
        if (hub != nullptr && hub->GetCollectionKey() == key) {
            gameplay.SetCurrentHub(hub);
            return;
        }
    }
}

// Reads the name that ResolveGlobal left on top of the stack without popping it, so a binder that
// returns 0 leaves the stack as it found it.
bool NameIs(lua_State* L, const char* name)
{
    const char* key = lua_tostring(L, -1);
    return key != nullptr && std::strcmp(key, name) == 0;
}

} // namespace

void LuaHubBinder::Bind(lua_State* L)
{
    for (const MethodEntry& m : kHubMethods)
        AddMethod(L, kHubMeta, m.name, m.function);
    RegisterFunction(L, "Hub", "SetCurrentHub", reinterpret_cast<void*>(&SetCurrentHub),
                     &Glue::Function<void, GRuntimeInstance*>);
    for (const MethodEntry& m : kEventMethods)
        AddMethod(L, kEventMeta, m.name, m.function);
}

int LuaHubBinder::Resolve(lua_State* L)
{
    // With no current hub this still returns 1, with nil pushed: the name counts as resolved,
    // while 0 means it is not this binder's.
    if (NameIs(L, "GHub"))
        return PushHub(L, Seam<IGameplay>::Get().CurrentHub());
    if (NameIs(L, "GEvent"))
        return PushEvent(L, Seam<IGameplay>::Get().CurrentHubEvent());
    return 0;
}

void LuaRaceParametersBinder::Bind(lua_State* L)
{
    AddMethod(L, kRaceParametersMeta, "GetKnockoutsPerLap",
              &Method<&GRaceParameters::GetKnockoutsPerLap, &Wrapped<GRaceParameters, &kRaceParametersMeta>>);
}

int LuaRaceParametersBinder::Resolve(lua_State* L)
{
    if (!NameIs(L, "GRaceParameters"))
        return 0;
    // Without a race status there are no race parameters: nil.
    IRaceStatus* status = Seam<IGameplay>::Get().RaceStatus();
    return PushRaceParameters(L, status != nullptr ? status->GetRaceParameters() : nullptr);
}

} // namespace GameCore::Lua
