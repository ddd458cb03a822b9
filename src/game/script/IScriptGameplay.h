#pragma once
// What the script bridge asks of the gameplay code (the gameplay manager, its runtime instances
// and handlers). Reached through Seam<IScriptGameplay>; the methods below are the do-nothing
// default used while gameplay is absent.
#include "game/engine/Seam.h"
#include "game/script/ScriptGameObjects.h"

#include <lua.hpp>

#include <cstdint>

class GRuntimeInstance;
namespace Attrib {
class Instance;
}

namespace GameCore::Lua {

class IScriptGameplay {
public:
    static constexpr const char* kSubsystem = "gameplay";
    virtual ~IScriptGameplay() = default;

    // The gameplay manager's named timers: a timer repeats every `seconds` until killed, sending
    // "MNotifyTimer" with its name queued to the port "Gameplay".
    virtual void SetTimer(const char* name, float seconds) { (void)name, (void)seconds; }
    virtual void KillTimer(const char* name) { (void)name; }

    // Before a script heap reset: every runtime instance packs its state table into its own
    // storage and drops its registry entry; every handler marks its byte code as not loaded.
    virtual void SaveScriptStates(lua_State* L) { (void)L; }
    virtual void UnloadHandlerCode() {}

    // The race status and the game status while they exist; null otherwise.
    virtual IScriptRaceStatus* RaceStatus() { return nullptr; }
    virtual IScriptGameStatus* GameStatus() { return nullptr; }
    // The current hub and its current event, or null.
    virtual IScriptHub* CurrentHub() { return nullptr; }
    virtual IScriptEvent* CurrentEvent() { return nullptr; }
    // The race database's pending event's parameters (null when none), and dropping that event.
    virtual IScriptRaceParameters* PendingEventParameters() { return nullptr; }
    virtual void DropPendingEvent() {}
    // The gameplay manager releases its event-scoped lists (each object's release, then the nodes).
    virtual void ReleaseEventScopedLists() {}
    // The observer manager: every scoring observer finalizes its scores; ending the race gives every
    // observer its race-end and race-done notices, empties the list and resets the manager.
    virtual void FinalizeObserverScores() {}
    virtual void EndObserverRace() {}
    // The race database: the event parameters of the runtime instance with key `instanceKey` (null
    // when none), an event entry's bits (the entry is created, with no bits, when first asked for),
    // setting bits on it, whether the event has race parameters (missions have none), and the
    // career start's skip-the-intro flag.
    virtual IScriptRaceParameters* FindEventParameters(uint32_t instanceKey) { (void)instanceKey; return nullptr; }
    virtual uint32_t RaceEntryBits(uint32_t eventKey) { (void)eventKey; return 0; }
    virtual void AddRaceEntryBits(uint32_t eventKey, uint32_t bits) { (void)eventKey, (void)bits; }
    virtual bool HasRaceParameters(uint32_t eventKey) { (void)eventKey; return false; }
    virtual bool SkipCareerIntroFlag() { return false; }
    // The gameplay manager's allow-engage-events, allow-menu-gates and allow-engage-safehouse flags,
    // its free-roam start marker, and clearing its milestone tracking (the list and the counter).
    virtual bool AllowEngageEvents() { return false; }
    virtual bool AllowMenuGates() { return false; }
    virtual bool AllowEngageSafehouse() { return false; }
    virtual void SetFreeRoamStartMarker(uint32_t markerKey) { (void)markerKey; }
    virtual void ResetMilestoneTracking() {}
    // The gameplay system manager's win notice and outro request.
    virtual void NotifyWin(float delay, int kind, int value) { (void)delay, (void)kind, (void)value; }
    virtual void RequestOutro(int kind, uint32_t collectionKey) { (void)kind, (void)collectionKey; }
    // The gameplay's hubs, in list order, and the choice of the current one.
    virtual int HubCount() { return 0; }
    virtual IScriptHub* HubAt(int index) { (void)index; return nullptr; }
    virtual void SetCurrentHub(IScriptHub* hub) { (void)hub; }

    // A runtime instance's attributes (its attribute collection), or null.
    virtual const Attrib::Instance* GetAttributes(GRuntimeInstance* instance) { (void)instance; return nullptr; }
    // The instance connected to `instance` under (attribute key, element), or null.
    virtual GRuntimeInstance* FindConnection(GRuntimeInstance* instance, uint32_t key, uint32_t element)
    {
        (void)instance, (void)key, (void)element;
        return nullptr;
    }
    // True when the instance's collection is derived from another (its derived flag).
    virtual bool IsDerived(GRuntimeInstance* instance) { (void)instance; return false; }

    // True while `object` is a live game object of the kind whose registry metatable is `kind`
    // ("GRuntimeInstance", "GRacerInfo", "GHub", ...). Asked before a pointer read back from packed
    // script state is believed.
    virtual bool IsLiveScriptObject(const char* kind, const void* object) { (void)kind, (void)object; return false; }
};

inline IScriptGameplay& ScriptGameplay() { return Seam<IScriptGameplay>::Get(); }

} // namespace GameCore::Lua
