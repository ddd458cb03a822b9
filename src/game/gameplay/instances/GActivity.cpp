/*
 * Runs an activity as a state machine whose states and handlers are other gameplay instances.
 * BuildStateMap collects the ones that belong to the activity, Start resumes a known state or
 * posts a change to the initial one, and ChangeState moves the message subscriptions and sends the
 * exit and enter messages. DispatchToHandlers then calls the handlers of the current state with
 * the activity's Lua table, which lives in the Lua registry under the record's name.
 * SaveScriptState and RestoreScriptState carry that table and the state's name hash to and from
 * the object-state store under the activity's key. The runtime and the store come from the
 * activity host and may be null, in which case the steps that need them are skipped.
 */
#include "game/gameplay/instances/GActivity.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/debug/bDebug.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GStateBlock.h"
#include "game/script/LuaMarshal.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessageRegistry.h"
#include "game/script/TablePacking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ChangeState sends these two types itself; a state reacts to them through handlers whose message
// type equals the hash.
constexpr uint32_t kStateEnter = UCrc32::Constant("MStateEnter");
constexpr uint32_t kStateExit = UCrc32::Constant("MStateExit");
// The deepest chain of instances ActivateTree descends.
constexpr int kMaxActivateDepth = 32;

// The host that answers through the gameplay manager singleton.
class ManagerActivityHost final : public GActivityHost {
public:
    GameCore::Lua::IRuntime* GetScriptRuntime() override
    {
        // The manager is looked up on every call and not kept, so the host can be used before a
        // manager exists and after it has gone.
        GManager* manager = GManager::Get();
        return manager != nullptr ? manager->GetScriptRuntime() : nullptr;
    }
    void SubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) override
    {
        if (GameCore::Lua::PostOffice* office = Office())
            office->Subscribe(type, handler);
    }
    void UnsubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) override
    {
        if (GameCore::Lua::PostOffice* office = Office())
            office->Unsubscribe(type, handler);
    }
    GObjectStateStore* GetObjectStateStore() override
    {
        GManager* manager = GManager::Get();
        return manager != nullptr ? &manager->GetStateStore() : nullptr;
    }
    GRuntimeInstance* FindInstance(uint32_t key) override
    {
        GManager* manager = GManager::Get();
        return manager != nullptr ? manager->FindInstance(key) : nullptr;
    }
    void LinkConnections() override
    {
        if (GManager* manager = GManager::Get())
            manager->LinkConnections();
    }
    bool GetEventRounds(uint32_t eventKey, int32_t* rounds) override
    {
        // Hubs name events by their collection key (the key the root's "races" elements hold);
        // an event key is taken as well.
        GRaceDatabase* db = GRaceDatabase::Get();
        GRaceParameters* parameters = db != nullptr ? GRaceDatabase::AsRace(db->FindByCollectionKey(eventKey)) : nullptr;
        if (parameters == nullptr)
            parameters = Seam<IGameplay>::Get().GetRaceParameters(eventKey);
        if (parameters == nullptr)
            return false;
        // The parameters are prepared before the round count is read from them. `rounds` is
        // written only on success and must not be null.
        parameters->PrepareForStart();
        *rounds = parameters->GetIntAttribute(GActivityKeys::kNumRounds);
        return true;
    }

private:
    static GameCore::Lua::PostOffice* Office()
    {
        GManager* manager = GManager::Get();
        GameCore::Lua::Runtime* runtime = manager != nullptr ? manager->GetScriptRuntime() : nullptr;
        return runtime != nullptr ? runtime->GetPostOffice() : nullptr;
    }
};

lua_State* ActivityLuaState()
{
    GameCore::Lua::IRuntime* runtime = GActivity::Host().GetScriptRuntime();
    return runtime != nullptr ? runtime->GetState() : nullptr;
}

// Calls `visit` for the collection and each of its ancestors (bounded); stops when it returns true.
template <typename Visit>
bool ForEachAncestor(const Attrib::Collection* collection, bool includeSelf, Visit visit)
{
    // Without `includeSelf` the walk begins at the parent. The depth bound ends it even if the
    // parent links should form a loop.
    const Attrib::Collection* at = includeSelf ? collection : Attrib::Collection::GetParent(collection);
    for (int depth = 0; at != nullptr && depth < kMaxAncestorWalk; ++depth) {
        if (visit(at))
            return true;
        at = Attrib::Collection::GetParent(at);
    }
    return false;
}

// Whether the key-list attribute of the collection (read with inheritance) holds `key`.
bool KeyListHolds(const Attrib::Collection* collection, uint32_t listKey, uint32_t key)
{
    // The const is cast away only because the instance takes a mutable collection; this function
    // does nothing but read through it.
    const Attrib::Instance view(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute list = view.Get(listKey);
    if (!list.IsValid())
        return false;
    const uint32_t count = list.GetLength();
    for (uint32_t i = 0; i < count; ++i) {
        const void* p = list.GetElementPointer(i);
        if (p != nullptr && *static_cast<const uint32_t*>(p) == key)
            return true;
    }
    return false;
}

// These four helpers copy bytes instead of casting the pointer, so a saved record needs no
// alignment. Values are stored in the machine's own byte order.
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void PutU16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
uint32_t GetU32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
uint16_t GetU16(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

void SayActivity(const char* what, uint32_t key, uint32_t value)
{
    char text[128];
    // A line longer than the buffer is cut short and stays terminated.
    std::snprintf(text, sizeof text, "GActivity %08X: %s (%u)\n", key, what, value);
    bDebugOutput(1, text);
    std::fputs(text, stderr);
}

} // namespace

GActivityHost& GetManagerActivityHost()
{
    static ManagerActivityHost host;
    return host;
}

// ---- construction ----

GActivity::GActivity(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode)
{
    // If the store still holds a record for this key, the new instance takes up its state and
    // table at once. The saved state is found only if its GState instance already exists by now.
    RestoreScriptState();
}

GActivity::GActivity(CloneConstructTag tag, const Attrib::Gen::gameplay& source)
    : GRuntimeInstance(tag, source, kTypeCode), mClone(1)
{
    // By this point mClone is already set, so the activity counts as having a private record.
    RestoreScriptState();
}

GActivity::~GActivity()
{
    if (IsPrivateRecord())
        ActivateTree(false, this);
    const bool persistent = IsPersistent();
    // Saving comes before Stop because the record's flags include whether the activity is active,
    // and Stop clears that.
    if (persistent)
        SaveScriptState(true);
    // Must come before the map is cleared: Unsubscribe finds the handlers to sign off through the
    // map, and with an empty map their subscriptions would remain.
    Unsubscribe();
    mStateMap.clear();
    // Release forgets the script state; a persistent activity's record was just saved so that it
    // outlives the instance (the next construction of the activity restores it).
    Stop();
    if (lua_State* L = ActivityLuaState()) {
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, GetRecordName());
    }
    mScriptReady = 0;
    // A persistent activity keeps its span for the next instance with this key; for others the
    // saved record ends with the instance.
    if (!persistent)
        if (GObjectStateStore* store = Store())
            store->FreeSpan(GetKey());
    mCurrentState = nullptr;
    // Stop releases the sequencer only for an active activity, so it is released here for the
    // inactive case as well.
    ReleaseSequencer();
}

bool GActivity::IsPersistent() const { return GetRecord().GetBool(GActivityKeys::kPersistent); }

const char* GActivity::GetRecordName() const { return GetRecord().GetRecordName(); }

bool GActivity::IsPrivateRecord() const { return mClone != 0 || GetRecord().IsDynamic(); }

GObjectStateStore* GActivity::Store() const { return Host().GetObjectStateStore(); }

// Answers true even for a null `out`; otherwise the data is reset to its default value.
bool GActivity::GetDynamicData(EventSys::DynamicData* out) const
{
    if (out != nullptr)
        *out = EventSys::DynamicData{};
    return true;
}

// ---- membership ----

bool GActivity::OwnsState(const GState* state) const
{
    if (state == nullptr)
        return false;
    const uint32_t templateRef = state->GetTemplateRef();
    if (templateRef == 0)
        return false;
    // A state belongs to the activity when its template is one of the activity's ancestors. The
    // activity's own collection does not count, so states come only from the records it inherits
    // from.
    return ForEachAncestor(GetRecord().GetCollection(), false,
                           [&](const Attrib::Collection* c) { return Attrib::Collection::GetKey(c) == templateRef; });
}

// Decides in two steps: the handler must name this state and have an owner that fits the activity,
// and then no exclusion list may hold its key. An owner fits if it is the activity's own key, a
// record with the same name, or the activity's collection or one of its ancestors.
bool GActivity::OwnsHandler(const GState* state, const GHandler* handler) const
{
    if (state == nullptr || handler == nullptr || handler->GetStateRef() != state->GetKey())
        return false;
    const Attrib::Collection* own = GetRecord().GetCollection();
    const uint32_t owner = handler->GetHandlerOwner();
    bool applies = owner != 0 && owner == GetKey();
    if (!applies && owner != 0) {
        const char* name = GetRecordName();
        const Attrib::Collection* ownerRecord = FindGameplayCollection(owner);
        // An empty name is never a match; otherwise all unnamed records would own each other's
        // handlers.
        if (ownerRecord != nullptr && name[0] != '\0' && std::strcmp(GameplayRecordName(ownerRecord), name) == 0)
            applies = true;
    }
    if (!applies && owner != 0)
        applies = ForEachAncestor(own, true, [&](const Attrib::Collection* c) { return Attrib::Collection::GetKey(c) == owner; });
    if (!applies)
        return false;
    const uint32_t handlerKey = handler->GetKey();
    // Each level is searched separately because a list on a lower record hides the inherited one.
    // Reading only the activity's own view would miss a handler excluded further up.
    return !ForEachAncestor(own, true, [&](const Attrib::Collection* c) {
        return KeyListHolds(c, GActivityKeys::kExcludedHandlers, handlerKey);
    });
}

void GActivity::BuildStateMap()
{
    mStateMap.clear();
    // Indexing the map creates an entry with an empty list, so a state without handlers is still a
    // member and can be found and entered.
    for (GInstanceIterator<GState> it; it.IsValid(); it.Advance())
        if (OwnsState(it.Get()))
            mStateMap[it.Get()];
    for (auto& [state, handlers] : mStateMap) {
        // The first pass only counts, so the list is allocated once: three matching handlers
        // reserve room for three. The second pass adds them in ring order, which is also the order
        // in which they are called.
        size_t count = 0;
        for (GInstanceIterator<GHandler> it; it.IsValid(); it.Advance())
            if (OwnsHandler(state, it.Get()))
                ++count;
        handlers.reserve(count);
        for (GInstanceIterator<GHandler> it; it.IsValid(); it.Advance())
            if (OwnsHandler(state, it.Get()))
                handlers.push_back(it.Get());
    }
}

// The map is keyed by the states' addresses, which say nothing about the states themselves: a
// look-up that took the map's first match would answer by where the heap placed two states of the
// same name. The activity's states are taken instead in the order of the state ring (the order the
// map was built in, the states' construction order), so the first match is always the same state.
template <typename Match>
GState* GActivity::FirstMappedState(Match match) const
{
    if (mStateMap.empty())
        return nullptr;
    // The predicate sees every state in the program, so a match counts only if the state is also
    // in this activity's map.
    for (GInstanceIterator<GState> it; it.IsValid(); it.Advance())
        if (match(*it.Get()) && mStateMap.count(it.Get()) != 0)
            return it.Get();
    return nullptr;
}

GState* GActivity::FindState(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return FirstMappedState([name](const GState& state) { return std::strcmp(state.GetName(), name) == 0; });
}

// ---- the machine ----

void GActivity::StartSequence()
{
    // The sequence is optional: an empty name leaves the activity without a sequencer, and
    // ChangeState tests for that.
    const char* name = GetRecord().GetText(GActivityKeys::kSequence);
    if (name[0] == '\0')
        return;
    mSequencer = EventSequencer::CreateEngineByName(this, UCrc32::HashString(name), Sim::GetTime(), 1.0f);
}

void GActivity::ReleaseSequencer()
{
    if (mSequencer != nullptr) {
        EventSequencer::Engine* engine = mSequencer;
        // The member is cleared before the engine is released, so a call that comes back here
        // during Release finds nothing to release a second time.
        mSequencer = nullptr;
        engine->Release();
    }
}

void GActivity::Start()
{
    // A repeated Start does nothing; otherwise the triggers would get a second activation with
    // only one Stop to undo it.
    if (mActive != 0)
        return;
    StartSequence();
    if (mStateMap.empty())
        BuildStateMap();
    mActive = 1;
    ActivateTree(true, this);
    // A state that is already known, from a restored record or from before a Stop, is resumed: its
    // handlers are subscribed again but no enter message is sent.
    if (mCurrentState != nullptr) {
        Subscribe(mCurrentState);
        return;
    }
    // The first state is requested through an event, like the changes scripts ask for. An activity
    // without an initial state stays active with no current state.
    if (GState* initial = FindState(GState::kInitialName))
        EventSys::Post<EChangeState>(0, GetKey(), initial->GetKey());
}

// Pauses the activity: the current state, the script table and the saved record are kept, so a
// later Start resumes in the same state. Release is the call that forgets them.
void GActivity::Stop()
{
    if (mActive == 0)
        return;
    ReleaseSequencer();
    mActive = 0;
    ActivateTree(false, this);
    // The order matters, since Unsubscribe needs the map that the next line empties.
    Unsubscribe();
    mStateMap.clear();
}

// Goes further than Stop: it drops the Lua table, the saved record (even a persistent one) and the
// current state, so the next Start begins at the initial state again.
void GActivity::Release()
{
    Stop();
    if (lua_State* L = ActivityLuaState()) {
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, GetRecordName());
    }
    mScriptReady = 0;
    if (GObjectStateStore* store = Store())
        store->FreeSpan(GetKey());
    mCurrentState = nullptr;
}

void GActivity::SetState(GRuntimeInstance* state)
{
    // The type test is what makes the cast below valid. Null is let through and means no state; an
    // instance of another type is ignored.
    if (state == nullptr || state->GetType() == GState::kTypeCode)
        ChangeState(static_cast<GState*>(state));
}

// Going from A to B runs A's exit handlers, drops A's subscriptions, makes B current, subscribes
// B's handlers and runs B's enter handlers. A change to the current state does nothing, so a state
// cannot re-enter itself this way.
void GActivity::ChangeState(GState* state)
{
    // This comes before the comparison because restoring a record can itself set the current
    // state.
    if (mScriptReady == 0)
        RestoreScriptState();
    if (state == mCurrentState)
        return;
    // Sent while the old state is still current, because DispatchToHandlers picks the handlers by
    // mCurrentState. For the same reason the new state is stored before the enter message goes
    // out.
    if (mCurrentState != nullptr)
        SendMessage(kStateExit);
    Unsubscribe();
    if (mScriptReady == 0)
        RestoreScriptState();
    mCurrentState = state;
    if (state != nullptr) {
        Subscribe(state);
        SendMessage(kStateEnter);
    }
    // Tested only after the enter handlers have run, since one of them may stop the activity and
    // release the sequencer. A state named Race sends the hash of STATEENTER_Race; names beyond
    // 244 characters are cut before hashing.
    if (mSequencer != nullptr && state != nullptr) {
        char name[256];
        std::snprintf(name, sizeof name, "STATEENTER_%s", state->GetName());
        mSequencer->Input(UCrc32::HashString(name), Sim::GetTime(), nullptr, 2);
    }
}

void GActivity::Subscribe(GState* state)
{
    // At most one state is registered at a time, and asking for it again adds no second
    // subscription.
    if (state == mRegisteredState)
        return;
    Unsubscribe();
    if (state == nullptr)
        return;
    auto found = mStateMap.find(state);
    if (found != mStateMap.end()) {
        GActivityHost& host = Host();
        // Subscribes once per handler, even when two share a message type. Unsubscribe walks the
        // same list, so the calls pair up as long as the map is not rebuilt in between.
        for (GHandler* handler : found->second)
            host.SubscribeScriptMessages(handler->GetMessageType(), this);
    }
    // Recorded even when the state is not in the map; Unsubscribe then finds no handlers and just
    // clears the field.
    mRegisteredState = state;
}

void GActivity::Unsubscribe()
{
    if (mRegisteredState == nullptr)
        return;
    auto found = mStateMap.find(mRegisteredState);
    if (found != mStateMap.end()) {
        GActivityHost& host = Host();
        for (GHandler* handler : found->second)
            host.UnsubscribeScriptMessages(handler->GetMessageType(), this);
    }
    mRegisteredState = nullptr;
}

// Hands the message straight to this activity's handlers without going through the post office, so
// other subscribers do not receive it. A type without a script message record is dropped silently.
void GActivity::SendMessage(uint32_t messageType)
{
    GameCore::Lua::IRuntime* runtime = Host().GetScriptRuntime();
    if (runtime == nullptr)
        return;
    const GameCore::Lua::ScriptMessageRecord* record = GameCore::Lua::FindScriptMessageRecord(messageType);
    if (record == nullptr)
        return;
    GameCore::Lua::Message message(record, nullptr);
    message.SetRuntime(runtime);
    DispatchToHandlers(message);
}

void GActivity::DispatchToHandlers(GameCore::Lua::Message& message)
{
    // A copy: a handler may stop or release the activity, which clears the state map. A state
    // outside the map (or none) has no handlers.
    const auto entry = mStateMap.find(mCurrentState);
    const std::vector<GHandler*> handlers = entry != mStateMap.end() ? entry->second : std::vector<GHandler*>{};
    message.SetInstance(this);
    GameCore::Lua::IRuntime* runtime = message.GetRuntime();
    lua_State* L = runtime != nullptr ? runtime->GetState() : nullptr;
    if (L == nullptr)
        return;
    // A message without a record is treated as type 0.
    const uint32_t type = message.GetRecord() != nullptr ? message.GetRecord()->type : 0;
    bool matched = false;
    int top = 0, messageIndex = 0, userdataIndex = 0, tableIndex = 0;
    for (GHandler* handler : handlers) {
        if (handler->GetMessageType() != type)
            continue;
        // The Lua values are pushed only when the first handler matches, so a message nobody
        // handles costs no stack work. Later handlers share the same message, instance and table
        // through the saved stack indexes.
        if (!matched) {
            message.Push();
            messageIndex = lua_gettop(L);
            top = messageIndex;
            GameCore::Lua::PushRuntimeInstance(L, this);
            userdataIndex = lua_gettop(L);
            PushTable(L);
            tableIndex = lua_gettop(L);
            // The global ChangeState is bound anew for each handled message to a closure carrying
            // this activity's key, so a script's call reaches the activity whose handler is
            // running. The key fits in a light userdata because it is only a 32-bit number stored
            // as a pointer.
            lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(GetKey())));
            lua_pushcclosure(L, &GActivity::LuaChangeState, 1);
            lua_setfield(L, LUA_GLOBALSINDEX, "ChangeState");
            matched = true;
        }
        handler->Invoke(runtime, userdataIndex, messageIndex, tableIndex);
    }
    if (matched)
        lua_settop(L, top);
}

int GActivity::LuaChangeState(lua_State* L)
{
    const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(lua_touserdata(L, lua_upvalueindex(1))));
    // Only a real string is accepted; lua_tostring alone would also turn a number into a name.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    // The activity is found again by its key: a closure kept by a script outlives no activity.
    auto* activity = static_cast<GActivity*>(GRuntimeInstance::Find(key, kTypeCode));
    if (activity == nullptr || name == nullptr)
        return 0;
    // Posts the request instead of calling ChangeState from inside the handler. An unknown state
    // name is ignored, and the script gets no result either way.
    if (GState* state = activity->FindState(name))
        EventSys::Post<EChangeState>(0, activity->GetKey(), state->GetKey());
    return 0;
}

// Leaves exactly one value on the stack, the activity's table, and creates an empty one if the
// registry has none. With a null `L` nothing is pushed.
void GActivity::PushTable(lua_State* L)
{
    if (L == nullptr)
        return;
    // Passes false so that only the table is restored: a handler is about to run, and the current
    // state must not change underneath it.
    if (mScriptReady == 0)
        RestoreScriptState(false);
    const char* name = GetRecordName();
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // The registry store pops one copy, so the table is duplicated first to leave the other
        // for the caller.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, name);
    }
    // From here on there is a table worth saving; SaveScriptState does nothing while this is 0.
    mScriptReady = 1;
}

// ---- triggers ----

namespace {

void ActivateTreeAt(bool on, GRuntimeInstance* instance, int depth, std::vector<GRuntimeInstance*>& visited)
{
    // The root has depth 0, so an instance at depth 32 is still handled and one at depth 33 is
    // dropped.
    if (instance == nullptr || depth > kMaxActivateDepth)
        return;
    // Connections and children may lead back to an instance already handled. Each one is processed
    // once per walk, which also ends loops.
    if (std::find(visited.begin(), visited.end(), instance) != visited.end())
        return;
    visited.push_back(instance);
    const GConnection* connections = instance->GetConnections();
    const uint32_t count = connections != nullptr ? instance->GetConnectionCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        GRuntimeInstance* target = connections[i].target;
        if (target == nullptr)
            continue;
        // A trigger gets its activation and is not descended into. Triggers are not entered in the
        // visited list, so one that is reached over two connections is told twice, both when
        // switching on and when switching off.
        if (GRuntimeInstance* trigger = GRuntimeInstance::FindTrigger(target->GetKey())) {
            static_cast<GTrigger*>(trigger)->AddActivation(on);
            continue;
        }
        // Other connection targets are followed only if their record asks for it, whereas the
        // children below are always followed.
        if (target->GetRecord().GetBool(GActivityKeys::kActivateDescend))
            ActivateTreeAt(on, target, depth + 1, visited);
    }
    const Attrib::Gen::gameplay& record = instance->GetRecord();
    const uint32_t children = record.GetLength(GameplayKeys::kChildren);
    for (uint32_t i = 0; i < children; ++i)
        if (GRuntimeInstance* child = GActivity::Host().FindInstance(record.GetU32(GameplayKeys::kChildren, i)))
            ActivateTreeAt(on, child, depth + 1, visited);
}

} // namespace

void GActivity::ActivateTree(bool on, GRuntimeInstance* instance)
{
    // Every call starts with a fresh list, so switching off walks the same tree as switching on,
    // provided the connections and children have not changed.
    std::vector<GRuntimeInstance*> visited;
    ActivateTreeAt(on, instance, 0, visited);
}

// ---- saved script state ----

bool GActivity::SaveScriptState(bool dropTable)
{
    // No table has been set up, so there is nothing to write. This counts as success and leaves
    // any record already in the store as it is.
    if (mScriptReady == 0)
        return true;
    lua_State* L = ActivityLuaState();
    GObjectStateStore* store = Store();
    const uint32_t key = GetKey();
    const char* name = GetRecordName();
    const bool persistent = IsPersistent();
    const bool done = mCurrentState != nullptr && std::strcmp(mCurrentState->GetName(), GState::kDoneName) == 0;
    const uint16_t flags = uint16_t((mActive != 0 ? kSavedActive : 0) | (done ? kSavedDone : 0));
    bool saved = true;
    const int top = L != nullptr ? lua_gettop(L) : 0;
    size_t length = 0;
    // A finished activity saves only its header: length stays 0 and the table is left out.
    if (L != nullptr && !done) {
        // The table stays on top of the stack from here to the second PackTable call. The first
        // call has no buffer and only measures; the second writes into the span allocated with
        // that size.
        lua_getfield(L, LUA_REGISTRYINDEX, name);
        if (lua_istable(L, -1))
            length = GameCore::Lua::PackTable(L, nullptr, !persistent);
    }
    if (length > kMaxSavedTableBytes) {
        // The record's length field holds 16 bits: a larger table is not saved at all rather
        // than cut short.
        SayActivity("script table does not fit its saved record; not saved", key, uint32_t(length));
        saved = false;
    } else if (store == nullptr) {
        saved = false;
    } else {
        uint8_t* span = store->AllocSpan(key, uint32_t(kSavedHeaderBytes + length), persistent);
        if (span == nullptr) {
            SayActivity("object-state store is full; script state not saved", key, uint32_t(kSavedHeaderBytes + length));
            saved = false;
        } else {
            // The header holds the state's name hash at byte 0, the flags at byte 4 and the table
            // length at byte 6; the table follows at kSavedHeaderBytes. A hash of 0 stands for no
            // state.
            PutU32(span, mCurrentState != nullptr ? mCurrentState->GetNameHash() : 0u);
            PutU16(span + 4, flags);
            PutU16(span + 6, uint16_t(length));
            if (length != 0)
                GameCore::Lua::PackTable(L, span + kSavedHeaderBytes, !persistent);
        }
    }
    // A record that could not be written must not be read back as the current state.
    if (!saved && store != nullptr)
        store->FreeSpan(key);
    if (L != nullptr)
        lua_settop(L, top);
    // Happens whether or not the record was written, so a caller that drops the table must look at
    // the result to know if the data was kept.
    if (dropTable) {
        if (L != nullptr) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, name);
        }
        mScriptReady = 0;
    }
    return saved;
}

// Reads back what SaveScriptState wrote. With `takeState` false only the table is taken. A missing
// or short record changes nothing, and the flags are not read here, so a restored activity still
// has to be started.
void GActivity::RestoreScriptState(bool takeState)
{
    GObjectStateStore* store = Store();
    if (store == nullptr)
        return;
    uint32_t size = 0;
    const uint8_t* record = store->FindSpan(GetKey(), true, &size);
    if (record == nullptr)
        record = store->FindSpan(GetKey(), false, &size);
    // The size is checked before the fields are read, since the state hash and the length both lie
    // inside the header.
    if (record == nullptr || size < kSavedHeaderBytes)
        return;
    const uint32_t stateHash = GetU32(record);
    const uint32_t length = GetU16(record + 6);
    if (kSavedHeaderBytes + length > size)
        return; // a record shorter than its own length field says is not believed
    // The state look-up below works only on mapped states, so a map is built for it when there is
    // none.
    const bool builtHere = mStateMap.empty();
    if (builtHere)
        BuildStateMap();
    // A hash that matches no mapped state leaves the current state as it was.
    if (takeState && stateHash != 0)
        if (GState* state = FirstMappedState([stateHash](const GState& s) { return s.GetNameHash() == stateHash; }))
            mCurrentState = state;
    lua_State* L = ActivityLuaState();
    if (length > 0 && L != nullptr) {
        const int top = lua_gettop(L);
        // The last argument must equal the one used for packing, so both sides derive it from
        // IsPersistent. On success the table is on the stack and the next line moves it into the
        // registry.
        if (GameCore::Lua::UnpackTable(L, record + kSavedHeaderBytes, length, !IsPersistent()) != 0) {
            lua_setfield(L, LUA_REGISTRYINDEX, GetRecordName());
            // Set only once a table is in place. After a header-only record it stays 0, and
            // PushTable creates an empty table when a handler first needs one.
            mScriptReady = 1;
        }
        lua_settop(L, top);
    }
    // A map built only for this look-up is dropped again while the activity is inactive, so Start
    // collects the states and handlers that exist at that time.
    if (builtHere && mActive == 0)
        mStateMap.clear();
}

bool GActivity::SaveAllScriptStates(bool dropTables)
{
    bool all = true;
    // One failure does not end the loop: the remaining activities are still saved, and the result
    // is false if any of them failed.
    for (GInstanceIterator<GActivity> it; it.IsValid(); it.Advance())
        if (!it->SaveScriptState(dropTables))
            all = false;
    // Handlers are unloaded only after every activity has been through its save.
    if (dropTables)
        GHandler::UnloadAll();
    return all;
}
