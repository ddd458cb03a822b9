#pragma once
// The runtime instance of an activity record: the scripted state machine of a piece of the career
// (a race, a free-roam episode, a hub's world). It holds the current state, the handlers that
// apply in each of its states, its Lua table (registry[record name]), its running event sequence
// and the triggers it switches on while it runs. State changes are always deferred through
// EChangeState in event queue 0, so a handler that calls "ChangeState" finishes before the old
// state's "MStateExit" handlers run.
//
// What an activity needs of the gameplay manager (the script runtime, the script post office, the
// two saved-state stores, instance look-up) it asks through GActivityHost, which the manager
// installs; without a host an activity keeps no script state and subscribes nothing.
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/gameplay/instances/GHandler.h"
#include "game/gameplay/instances/GState.h"
#include "game/script/PostOffice.h"

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <vector>

class GObjectStateStore;

namespace EventSequencer {
class Engine;
}

// What activities ask of the gameplay manager.
class GActivityHost {
public:
    virtual ~GActivityHost() = default;
    // The script runtime (null while none exists).
    virtual GameCore::Lua::IRuntime* GetScriptRuntime() = 0;
    // The script post office's message interface: deliver messages of `type` to `handler`, or stop.
    virtual void SubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) = 0;
    virtual void UnsubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) = 0;
    // The store of saved script states: the persistent one (saved spans) or the other (temporary
    // spans). Both are spans of the manager's object-state store; null without a store.
    virtual GObjectStateStore* GetObjectStateStore() = 0;
    // The instance registered under `key` in the manager's table, or null.
    virtual GRuntimeInstance* FindInstance(uint32_t key) = 0;
    // Rebuilds every instance's connection list (GManager::LinkConnections).
    virtual void LinkConnections() {}
    // The race database's event parameters of `eventKey`: false when there are none; otherwise
    // they make their data resident and `rounds` receives the signed rounds byte of their race
    // record, or their NumRounds attribute when they have no race record.
    virtual bool GetEventRounds(uint32_t eventKey, int32_t* rounds)
    {
        (void)eventKey, (void)rounds;
        return false;
    }
};

// The host used while none is installed: the gameplay manager singleton (nothing without it).
GActivityHost& GetManagerActivityHost();

class GActivity : public GRuntimeInstance, public EventSequencer::IContext, public GameCore::Lua::IMessageHandler {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kActivity;
    static constexpr const char* kTemplateName = "activity";
    // Flags of a saved script state.
    static constexpr uint16_t kSavedActive = 0x1;
    static constexpr uint16_t kSavedDone = 0x2;
    // The saved record: {u32 state name hash, u16 flags, u16 table length, table bytes}.
    static constexpr uint32_t kSavedHeaderBytes = 8;
    static constexpr uint32_t kMaxSavedTableBytes = 0xFFFF;

    explicit GActivity(const uint32_t& collectionKey);
    // The event's root activity: a private dynamic copy of `source`.
    GActivity(CloneConstructTag tag, const Attrib::Gen::gameplay& source);
    ~GActivity() override;
    int GetType() const override { return kTypeCode; }

    // ---- the machine ----
    void Start();
    void Stop();
    void Release();
    void ChangeState(GState* state);
    void SendMessage(uint32_t messageType);
    void DispatchToHandlers(GameCore::Lua::Message& message);
    // The first of the activity's states, in the order they were constructed, named `name`.
    GState* FindState(const char* name) const;
    bool OwnsState(const GState* state) const;
    bool OwnsHandler(const GState* state, const GHandler* handler) const;
    // Switches the triggers connected to `instance` (and to what it leads to) on or off.
    static void ActivateTree(bool on, GRuntimeInstance* instance);

    // ---- saved script state ----
    // Writes the script state into the store chosen by "Persistent" (only when the script is
    // ready). False when the table does not fit its 16-bit length or the store has no room: the
    // state is then not saved (and a previously saved record is removed, never left stale).
    // `dropTable` forgets the Lua table afterwards.
    bool SaveScriptState(bool dropTable);
    // Reads the saved record back (state, table); nothing when none. `takeState` false brings
    // back only the table: the activity's table is wanted while a state change is under way, and
    // the record must not move the machine back to the state it was saved in.
    void RestoreScriptState(bool takeState = true);
    // Pushes the activity's Lua table (created empty when missing); null state: nothing pushed.
    void PushTable(lua_State* L);

    GState* GetCurrentState() const { return mCurrentState; }
    GState* GetRegisteredState() const { return mRegisteredState; }
    bool IsActive() const { return mActive != 0; }
    bool IsScriptReady() const { return mScriptReady != 0; }
    EventSequencer::Engine* GetSequencer() const { return mSequencer; }
    const std::map<GState*, std::vector<GHandler*>>& GetStateMap() const { return mStateMap; }
    bool IsPersistent() const;
    const char* GetRecordName() const;

    // ---- what the rest of the game asks of an instance ----
    void SetState(GRuntimeInstance* state) override;
    void StopActivity() override { Stop(); }
    void ResetScriptTable() override { Release(); }
    void StartActivity(float now) override { (void)now, Start(); }
    // The script post office delivers a subscribed message.
    void OnScriptMessage(GameCore::Lua::Message& message) override { DispatchToHandlers(message); }
    // The sequencer context: a zero creation context.
    bool GetDynamicData(EventSys::DynamicData* out) const override;

    // Every activity saves its script state and drops its table, then every handler unloads (the
    // script heap is about to be rebuilt). False when one state could not be saved.
    static bool SaveAllScriptStates(bool dropTables);

    // Installs a host (null: back to the manager's).
    static void SetHost(GActivityHost* host) { sHost = host; }
    static GActivityHost& Host() { return sHost != nullptr ? *sHost : GetManagerActivityHost(); }
    // "ChangeState" bound to an activity (upvalue 1: the activity's userdata word).
    static int LuaChangeState(lua_State* L);

private:
    void BuildStateMap();
    // The first state of the map, in state-ring order, for which `match` holds; null when none.
    template <typename Match>
    GState* FirstMappedState(Match match) const;
    void Subscribe(GState* state);
    void Unsubscribe();
    void StartSequence();
    void ReleaseSequencer();
    GObjectStateStore* Store() const;
    bool IsPrivateRecord() const;

    static inline GActivityHost* sHost = nullptr;

    GState* mCurrentState = nullptr;
    GState* mRegisteredState = nullptr;
    std::map<GState*, std::vector<GHandler*>> mStateMap;
    uint8_t mActive = 0;
    uint8_t mScriptReady = 0;
    uint8_t mClone = 0;
    EventSequencer::Engine* mSequencer = nullptr;
};
