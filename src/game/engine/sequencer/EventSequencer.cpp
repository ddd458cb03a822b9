/*
 * Runs the state machines of loaded event packs, turning stimuli and clock time into created
 * events. LoadPack makes definitions findable by name key, CreateEngine builds an engine with one
 * System per system definition, and inputs then pass through SystemOps, where transitions start
 * actions and actions fire lists. AdvanceClock steps the systems on the active list; an action
 * that ends moves its machine to the next state and takes up the first waiting stimulus.
 * Everything hangs off gState, so Init has to run before engines can be created. Firing a list can
 * re-enter this code, which is why fields are set before firing and compared again afterwards.
 */
#include "game/engine/sequencer/EventSequencer.h"

#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace EventSequencer {
namespace {

constexpr const char* kEngineTag = "EventSequencer::Engine";
constexpr const char* kSystemsTag = "EventSequencerSystems";

// "create" and "trigger" are sent as inputs, so they select transitions. The other six are fired
// as stimuli and only reach lists of the action that is running at that moment.
constexpr uint32_t kCreate = UCrc32::Constant("create");
constexpr uint32_t kStart = UCrc32::Constant("start");
constexpr uint32_t kEnd = UCrc32::Constant("end");
constexpr uint32_t kStop = UCrc32::Constant("stop");
constexpr uint32_t kPause = UCrc32::Constant("pause");
constexpr uint32_t kResume = UCrc32::Constant("resume");
constexpr uint32_t kUnload = UCrc32::Constant("unload");
constexpr uint32_t kTrigger = UCrc32::Constant("trigger");

struct LoadedPack {
    std::unique_ptr<Pack> pack;
};

// Shared by every function here. Engines are appended with rising handles, which keeps the vector
// sorted for the binary searches. The definition and dictionary entries point into packs, so they
// have to go before their pack does. The dictionary is a multimap because two packs may carry the
// same string.
struct State {
    bool dataMap = false; // the engine list and the definition map exist
    bool dictionaryOn = false;
    uint32_t capacity = 0;
    std::vector<std::pair<uint32_t, Engine*>> engines; // sorted by handle
    uint32_t lastHandle = 0;
    std::map<uint32_t, const EngineDefinition*> definitions;
    std::multimap<uint32_t, const char*> dictionary;
    std::list<LoadedPack> packs;
    System* active[kActiveCapacity] = {};
    uint32_t activeCount = 0;
    float clock = 0.0f;
};

State gState;

void Message(const char* text)
{
    host::DebugOutput(text);
}

// Closes the gap and keeps the order of the rest: removing B from {A, B, C} leaves {A, C}, a count
// of 2 and a null third slot. A system that is not listed changes nothing.
void RemoveActive(System* s)
{
    for (uint32_t i = 0; i < gState.activeCount; ++i) {
        if (gState.active[i] == s) {
            std::copy(gState.active + i + 1, gState.active + gState.activeCount, gState.active + i);
            gState.active[--gState.activeCount] = nullptr;
            return;
        }
    }
}

bool AppendActive(System* s)
{
    if (gState.activeCount >= uint32_t(kActiveCapacity))
        return false;
    gState.active[gState.activeCount++] = s;
    return true;
}

// Waiting stimuli are packed from slot 0 and 0 marks a free slot, so the first slot alone decides.
bool PendingEmpty(const System& s)
{
    return s.pending[0] == 0;
}

void ClearPendingOf(System& s)
{
    for (uint32_t& p : s.pending)
        p = 0;
    // With nothing waiting, the last state the machine is due to reach is the running action's own
    // target again.
    s.queuedState = s.nextState;
}

} // namespace

// The operations of one system; a friend of Engine for its fields.
class SystemOps {
public:
    // Valid only for an attached system, which lies inside its owner's array; the result also
    // indexes the definition's system keys.
    static uint32_t IndexOf(const System& s) { return uint32_t(&s - s.owner->mSystems); }

    // Asks a context to fill the creation context; the sequencer's own fields are kept.
    static bool Ask(const IContext* asked, EventSys::DynamicData& context)
    {
        const uint32_t engine = context.engine, system = context.system, state = context.state;
        const bool go = asked->GetDynamicData(&context);
        context.engine = engine;
        context.system = system;
        context.state = state;
        return go;
    }

    static void FireList(System& s, const EventList* list, const IContext* filter)
    {
        if (list == nullptr || s.owner == nullptr)
            return;
        Engine* engine = s.owner;
        // One creation context serves the whole list. The owner's context fills it first and the
        // filter sees that result; a refusal from either one drops the entire list, not single
        // entries.
        EventSys::DynamicData context{};
        context.engine = engine->mHandle;
        context.system = engine->GetSystemKey(IndexOf(s));
        context.state = s.stateKey;
        if (engine->mContext != nullptr && !Ask(engine->mContext, context))
            return;
        if (filter != nullptr && !Ask(filter, context))
            return;
        for (const EventEntry& entry : list->entries) {
            const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(entry.typeKey);
            // An entry whose type has no creator, or whose record was not copied at load, is
            // skipped and the rest of the list still fires.
            if (type == nullptr || type->create == nullptr || entry.record == nullptr)
                continue;
            type->create(entry.record, &context);
        }
    }

    // Fires the running action's list for stimulus `key`; false when it has none.
    static bool FireStimulus(System& s, uint32_t key, const IContext* filter)
    {
        if (s.action == nullptr)
            return false;
        const int i = s.action->FindStimulus(key);
        if (i < 0)
            return false;
        // Stimulus lists lie at the front of the action's lists, so the key's index is used
        // directly. The result is true even when that list is null or a context suppresses it.
        FireList(s, s.action->lists[size_t(i)], filter);
        return true;
    }

    // Fires the timed lists of the running action with times in (from, to].
    static void FireTimed(System& s, float from, float to)
    {
        const ActionDefinition* action = s.action;
        for (size_t i = 0; action != nullptr && i < action->times.size(); ++i) {
            // The open lower end makes a list on a step boundary fire once: with steps (0.5, 1.0]
            // and (1.0, 1.5], a list at 1.0 belongs to the first step only.
            if (action->times[i] > from && action->times[i] <= to) {
                FireList(s, action->TimedList(i), nullptr);
                if (s.action != action)
                    return; // an event made while firing changed the machine
            }
        }
    }

    // Brings the running action's timeline to clock time t. Idle, detached and paused systems are
    // left alone, as are those already at t, so stepping twice to the same time is harmless.
    static void Step(System& s, float t)
    {
        if (s.owner == nullptr || s.action == nullptr || !(t > s.lastTime) || s.pausedAt >= 0.0f)
            return;
        const float old = s.elapsed;
        // A negative lastTime marks an action that has not stepped yet: its timeline goes from -1
        // to 0, which lets lists at time 0 fire. With rate 2, an action started at 10 and stepped
        // to 10.5 moves from 0 to 1.0 and fires the lists in (0, 1.0].
        s.elapsed = s.lastTime < 0.0f ? 0.0f : s.elapsed + (t - s.lastTime) * s.rate;
        const ActionDefinition* action = s.action;
        FireTimed(s, old, s.elapsed);
        // An event may have started another action, whose elapsed and lastTime must not be
        // overwritten with values meant for the old one.
        if (s.action != action)
            return;
        if (action->duration >= 0.0f && s.elapsed >= action->duration) {
            if (!(s.actionFlags & kActionHold)) {
                Exit(s, kEnd, t, false, nullptr);
                return;
            }
            s.lastTime = t;
            // Only holding actions get here, since others have left through Exit. A loop restarts
            // at exactly 0 and drops the overshoot: a duration of 2.0 reached at 2.3 continues
            // from 0, not 0.3. Without the loop flag the timeline runs on past the duration.
            if (s.actionFlags & kActionLoop)
                s.elapsed = 0.0f;
        } else {
            s.lastTime = t;
        }
    }

    // Makes `action` the running one and steps it to t at once. The flags come from a state's
    // default action; GoTo passes 0, so an action started by a transition neither holds nor loops.
    // Returns false, with nothing changed, when the active list is full.
    static bool StartAction(System& s, const ActionDefinition* action, uint32_t next, uint32_t flags, float t,
                            const IContext* filter)
    {
        if (s.owner == nullptr || gState.activeCount >= uint32_t(kActiveCapacity))
            return false;
        if (action == nullptr) {
            // A transition without an action moves straight to its target.
            SetState(s, next, t);
            return true;
        }
        // The whole action is set up and listed before "start" fires, because the events of that
        // list may send inputs that read nextState and the action. The two -1 values make the
        // following Step the first one of this timeline.
        s.nextState = next;
        s.action = action;
        s.actionFlags = flags;
        s.elapsed = -1.0f;
        s.lastTime = -1.0f;
        AppendActive(&s);
        FireStimulus(s, kStart, filter);
        // Skipped when the "start" events have already replaced or ended the action.
        if (s.action == action)
            Step(s, t);
        return true;
    }

    // Enters the state `key` and starts its default action, if it has one. An action still running
    // is stopped first and its waiting stimuli are dropped; Exit clears the action before calling
    // here, so the two do not loop.
    static void SetState(System& s, uint32_t key, float t)
    {
        if (s.action != nullptr)
            Exit(s, kStop, t, true, nullptr);
        if (s.definition == nullptr)
            return;
        const StateDefinition* state = s.definition->FindState(key);
        if (state == nullptr)
            return; // no such state: the machine stays where it is
        s.state = state;
        s.stateKey = key;
        // A default action gets 0 as its target. Unless the definition has a state with key 0, the
        // end of that action therefore leaves the machine in this same state.
        if (state->defaultAction != nullptr)
            StartAction(s, state->defaultAction, 0, state->defaultFlags, t, nullptr);
    }

    // Ends the running action: fires its list for `key`, moves to nextState, then sends the first
    // waiting stimulus from there. A holding action only stops, with neither the move nor the
    // waiting stimulus.
    static void Exit(System& s, uint32_t key, float t, bool clearPending, const IContext* filter)
    {
        if (clearPending)
            ClearPendingOf(s);
        if (s.action != nullptr) {
            // Fired while the action is still set, since the list is looked up in it.
            FireStimulus(s, key, filter);
            const uint32_t flags = s.actionFlags;
            s.pausedAt = -1.0f;
            // Must be null before SetState below, which would otherwise call Exit again for the
            // same action.
            s.action = nullptr;
            RemoveActive(&s);
            if (flags & kActionHold)
                return;
            SetState(s, s.nextState, t);
        }
        if (!PendingEmpty(s)) {
            const uint32_t next = s.pending[0];
            // Takes the front stimulus and moves the others up: {A, B, 0, 0} sends A and leaves
            // {B, 0, 0, 0}.
            std::copy(s.pending + 1, s.pending + 4, s.pending);
            s.pending[3] = 0;
            GoTo(s, next, t, filter);
        }
    }

    static bool GoTo(System& s, uint32_t stimulus, float t, const IContext* filter)
    {
        if (s.state == nullptr)
            return false;
        // Looked up before anything is ended, so a stimulus the state does not know leaves a
        // running action untouched.
        const Transition* transition = s.state->FindTransition(stimulus);
        if (transition == nullptr || gState.activeCount >= uint32_t(kActiveCapacity))
            return false;
        // A holding default action is the usual case here: its "end" list fires, Exit returns
        // without changing the state, and the transition's action takes over.
        if (s.action != nullptr)
            Exit(s, kEnd, t, false, nullptr);
        return StartAction(s, transition->action, transition->target, 0, t, filter);
    }

    // Takes a stimulus now or puts it in the waiting slots, and returns whether it was accepted.
    // An idle system or one with a holding action goes straight to GoTo; any other running action
    // makes the stimulus wait.
    static bool Input(System& s, uint32_t stimulus, float t, int kind, const IContext* filter)
    {
        if (s.owner == nullptr || s.definition == nullptr)
            return false;
        if (kind == kInputInterrupt) {
            if (s.action == nullptr)
                return GoTo(s, stimulus, t, filter);
            // The stop moves the machine to the action's target state, so the stimulus is matched
            // against that state below, not the one in which the action began.
            if (!(s.actionFlags & kActionHold))
                Exit(s, kStop, t, true, filter);
        }
        if (kind == kInputReplace && !PendingEmpty(s))
            ClearPendingOf(s);
        if (s.action != nullptr && !(s.actionFlags & kActionHold)) {
            int slot = -1;
            if (kind == kInputWait && PendingEmpty(s))
                slot = 0;
            else if (kind == kInputQueue && s.pending[3] == 0)
                slot = int(std::find(s.pending, s.pending + 4, 0u) - s.pending);
            if (slot < 0 || s.definition == nullptr)
                return false;
            // A waiting stimulus is checked against the state the machine will be in when its turn
            // comes. If the running action leads to X and a waiting stimulus leads from X to Y,
            // queuedState is Y and the next stimulus needs a transition in Y.
            const StateDefinition* from = s.definition->FindState(PendingEmpty(s) ? s.nextState : s.queuedState);
            const Transition* transition = from != nullptr ? from->FindTransition(stimulus) : nullptr;
            if (transition == nullptr)
                return false;
            s.pending[slot] = stimulus;
            s.queuedState = transition->target;
            return true;
        }
        return GoTo(s, stimulus, t, filter);
    }

    // Fires "unload" while the owner is still set, because FireList needs it, then cuts the system
    // loose. A second call returns at once, so an engine that is stopped and later deleted fires
    // the list one time.
    static void Detach(System& s)
    {
        if (s.owner == nullptr)
            return;
        FireStimulus(s, kUnload, nullptr);
        if (s.action != nullptr)
            RemoveActive(&s);
        Clear(s, nullptr, s.definition, s.rate);
    }

    // Every field back to its start value except the ones given.
    static void Clear(System& s, Engine* owner, const SystemDefinition* definition, float rate)
    {
        // Resets fields only: callers take the system off the active list themselves, or the clock
        // would go on visiting it.
        s.owner = owner;
        s.definition = definition;
        s.state = nullptr;
        s.action = nullptr;
        s.rate = rate;
        s.elapsed = 0.0f;
        s.lastTime = -1.0f;
        s.actionFlags = 0;
        s.pausedAt = -1.0f;
        s.stateKey = 0;
        s.nextState = 0;
        s.queuedState = 0;
        for (uint32_t& p : s.pending)
            p = 0;
    }

    // Drops the running action without firing its "stop" or "end" list, then starts over from the
    // initial state with the new rate.
    static void ResetSystem(System& s, float t, float rate)
    {
        if (s.owner == nullptr)
            return;
        RemoveActive(&s);
        Clear(s, s.owner, s.definition, rate);
        Begin(s, t);
    }

    static void Begin(System& s, float t)
    {
        SetState(s, s.definition != nullptr ? s.definition->initialState : 0, t);
        Input(s, kCreate, t, kInputQueue, nullptr);
    }
};

// ---- System ----

void System::Stimulus(uint32_t tag, const IContext* filter)
{
    SystemOps::FireStimulus(*this, tag, filter);
}

void System::Input(uint32_t stimulus, float time, uint32_t, int kind)
{
    SystemOps::Input(*this, stimulus, time, kind, nullptr);
}

bool System::Input(uint32_t stimulus, float time, const IContext* filter, int kind)
{
    return SystemOps::Input(*this, stimulus, time, kind, filter);
}

void System::Reset(float time, float newRate)
{
    SystemOps::ResetSystem(*this, time, newRate);
}

// ---- Engine ----

void* Engine::operator new(std::size_t size) noexcept
{
    // The function is noexcept, so a null result makes the new expression yield null without
    // running the constructor; CreateEngine tests for that.
    EventSys::IAllocator* allocator = EventSys::GetAllocator();
    return allocator != nullptr ? allocator->Allocate(size, kEngineTag) : nullptr;
}

void Engine::operator delete(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (EventSys::IAllocator* allocator = EventSys::GetAllocator())
        allocator->Free(block, size, kEngineTag);
}

Engine::~Engine()
{
    auto& list = gState.engines;
    auto it = std::lower_bound(list.begin(), list.end(), mHandle,
                               [](const std::pair<uint32_t, Engine*>& e, uint32_t h) { return e.first < h; });
    // Init starts handles at 1 again, so an engine left from an earlier run may share its handle
    // with a newer one. Comparing the pointer keeps the newer engine's entry.
    if (it != list.end() && it->second == this)
        list.erase(it);
    // Runs after the engine has left the list, so events fired by "unload" cannot find it by
    // handle, and before the systems are destroyed.
    for (uint32_t i = 0; i < mSystemCount; ++i)
        SystemOps::Detach(mSystems[i]);
    if (mSystems != nullptr) {
        // The systems were built by placement new in one allocation, so each is destroyed by hand
        // and the block is returned with the size it was requested with.
        for (uint32_t i = 0; i < mSystemCount; ++i)
            mSystems[i].~System();
        if (EventSys::IAllocator* a = EventSys::GetAllocator())
            a->Free(mSystems, sizeof(System) * mSystemCount, kSystemsTag);
    }
}

void Engine::Release()
{
    delete this;
}

// The engine object stays in the engine list, still found by its handle and still counted against
// the capacity, until it is deleted.
void Engine::Stop()
{
    for (uint32_t i = 0; i < mSystemCount; ++i)
        SystemOps::Detach(mSystems[i]);
    // Cleared last: the "unload" lists read the system key through the definition.
    mDefinition = nullptr;
}

uint32_t Engine::GetSystemKey(uint32_t index) const
{
    if (mDefinition == nullptr || index >= mSystemCount || index >= mDefinition->systemKeys.size())
        return 0;
    return mDefinition->systemKeys[index];
}

void Engine::Input(uint32_t stimulus, float time, uint32_t, int kind)
{
    // The nullptr selects the overload with a filter object; it cannot convert to the integer
    // parameter of this one.
    Input(stimulus, time, nullptr, kind);
}

System* Engine::FindSystem(uint32_t key)
{
    if (mDefinition == nullptr)
        return nullptr;
    const int i = mDefinition->FindSystem(key);
    // Systems stand in the order of the definition's sorted keys, so one index serves both arrays.
    return i >= 0 && uint32_t(i) < mSystemCount ? &mSystems[i] : nullptr;
}

bool Engine::IsRunning() const
{
    for (uint32_t i = 0; i < mSystemCount; ++i)
        if (mSystems[i].action != nullptr)
            return true;
    return false;
}

bool Engine::Input(uint32_t stimulus, float time, const IContext* filter, int kind)
{
    bool taken = false;
    for (uint32_t i = 0; i < mSystemCount; ++i)
        taken |= SystemOps::Input(mSystems[i], stimulus, time, kind, filter);
    return taken;
}

bool Engine::InputTo(uint32_t systemKey, uint32_t stimulus, float time, const IContext* filter, int kind)
{
    System* s = FindSystem(systemKey);
    return s != nullptr && SystemOps::Input(*s, stimulus, time, kind, filter);
}

bool Engine::Trigger(float time, const IContext* filter, int kind)
{
    return Input(kTrigger, time, filter, kind);
}

bool Engine::StimulusTo(uint32_t systemKey, uint32_t stimulus, const IContext* filter)
{
    System* s = FindSystem(systemKey);
    return s != nullptr && SystemOps::FireStimulus(*s, stimulus, filter);
}

bool Engine::StimulusAll(uint32_t stimulus, const IContext* filter)
{
    bool fired = false;
    for (uint32_t i = 0; i < mSystemCount; ++i)
        fired |= SystemOps::FireStimulus(mSystems[i], stimulus, filter);
    return fired;
}

void Engine::ClearPending()
{
    for (uint32_t i = 0; i < mSystemCount; ++i)
        if (mSystems[i].owner != nullptr)
            ClearPendingOf(mSystems[i]);
}

// Stopping still moves each non-holding system to its next state, whose default action may start,
// so the engine can be running after this call.
void Engine::StopAll(float time)
{
    for (uint32_t i = 0; i < mSystemCount; ++i)
        if (mSystems[i].action != nullptr)
            SystemOps::Exit(mSystems[i], kStop, time, true, nullptr);
}

// Completes each running action early. With elapsed 1.2 and duration 3, the lists at 2 and 3 fire
// and one at 4 does not; an action without a duration fires no further timed lists. Then "end"
// fires and waiting stimuli proceed as usual.
void Engine::Finish(float time)
{
    for (uint32_t i = 0; i < mSystemCount; ++i) {
        System& s = mSystems[i];
        if (s.action == nullptr)
            continue;
        // From the timeline position reached so far up to the duration.
        const float from = s.elapsed;
        if (s.action->duration >= 0.0f)
            SystemOps::FireTimed(s, from, s.action->duration);
        // Tested again because the timed lists may have ended the action.
        if (s.action != nullptr)
            SystemOps::Exit(s, kEnd, time, false, nullptr);
    }
}

// Records the time for Resume and lets Step skip the system. The time has to be 0 or more, since a
// negative pausedAt means not paused.
void Engine::Pause(float time)
{
    for (uint32_t i = 0; i < mSystemCount; ++i) {
        System& s = mSystems[i];
        if (s.owner == nullptr || s.pausedAt >= 0.0f)
            continue;
        s.pausedAt = time;
        SystemOps::FireStimulus(s, kPause, nullptr);
    }
}

void Engine::Resume(float time)
{
    for (uint32_t i = 0; i < mSystemCount; ++i) {
        System& s = mSystems[i];
        if (s.owner == nullptr || s.pausedAt < 0.0f)
            continue;
        // Shifts the last step by the length of the pause. Last step 10, paused at 12, resumed at
        // 20 gives 18, so a step to 20.5 counts 2.5 seconds: 2 before the pause and 0.5 after it.
        // An action that has not stepped keeps its -1.
        if (s.lastTime >= 0.0f)
            s.lastTime += time - s.pausedAt;
        s.pausedAt = -1.0f;
        SystemOps::FireStimulus(s, kResume, nullptr);
    }
}

void Engine::Reset(float time)
{
    if (mDefinition == nullptr)
        return;
    for (uint32_t i = 0; i < mSystemCount; ++i) {
        System& s = mSystems[i];
        RemoveActive(&s);
        SystemOps::Clear(s, this, mDefinition->systems[i], s.rate);
        SystemOps::Begin(s, time);
    }
    Input(kCreate, time, nullptr, kInputQueue);
}

// ---- the sequencer ----

namespace {

// How the events find engines by handle.
class Directory final : public IEngineDirectory {
public:
    IEngine* FindEngine(uint32_t handle) override { return GetEngine(handle); }
};

Directory gDirectory;

} // namespace

// Starts a fresh run with an empty engine list, while packs and their definitions stay loaded. The
// dictionary is therefore rebuilt from those packs. A capacity of 0 or less leaves dataMap off,
// and CreateEngine then returns null.
void Init(int32_t capacity, bool withDictionary)
{
    Seam<IEngineDirectory>::Install(&gDirectory);
    for (auto& [handle, engine] : gState.engines)
        engine->Stop(); // engines of an earlier run are left stopped, not freed
    gState.engines.clear();
    gState.lastHandle = 0;
    gState.capacity = capacity > 0 ? uint32_t(capacity) : 0;
    gState.engines.reserve(gState.capacity);
    gState.dataMap = capacity > 0;
    gState.dictionaryOn = withDictionary;
    gState.dictionary.clear();
    if (withDictionary)
        for (const LoadedPack& p : gState.packs)
            for (const char* s : p.pack->Strings())
                gState.dictionary.emplace(UCrc32::HashString(s), s);
    gState.activeCount = 0;
    gState.clock = 0.0f;
}

namespace {

void StartHook(int32_t capacity, bool noDictionary)
{
    // Done even when the capacity is 0 and Init is skipped.
    RegisterResolvers();
    if (capacity > 0)
        Init(capacity, !noDictionary);
}

} // namespace

void Install()
{
    EventSys::SetSequencerStartHook(&StartHook);
}

int LoadPack(const UGroup::Block& block, uint32_t root)
{
    // A pack is identified by the base of its first segment and its root, the same pair UnloadPack
    // searches for.
    const uint8_t* base = block.SegmentCount() != 0 ? block.GetSegment(0).base : nullptr;
    for (const LoadedPack& p : gState.packs) {
        if (p.pack->Base() == base && p.pack->Root() == root) {
            Message("EventSequencer: pack refused: it is loaded already\n");
            return -1;
        }
    }
    std::unique_ptr<Pack> pack = Pack::Decode(block, root);
    if (pack == nullptr)
        return -1;
    for (const EngineDefinition* d : pack->Engines())
        gState.definitions[d->nameKey] = d;
    if (gState.dictionaryOn)
        for (const char* s : pack->Strings())
            gState.dictionary.emplace(UCrc32::HashString(s), s);
    const int count = int(pack->Engines().size());
    // Only the owning pointer moves, so the definition pointers registered above stay valid.
    gState.packs.push_back({std::move(pack)});
    return count;
}

// Engines are stopped first, while their definitions and "unload" lists still exist; then the
// lookups are removed, and erasing the pack at the end frees the structures they pointed to.
int UnloadPack(const uint8_t* base, uint32_t root)
{
    auto it = std::find_if(gState.packs.begin(), gState.packs.end(),
                           [&](const LoadedPack& p) { return p.pack->Base() == base && p.pack->Root() == root; });
    if (it == gState.packs.end())
        return -1;
    const Pack& pack = *it->pack;
    for (const EngineDefinition* d : pack.Engines()) {
        for (auto& [handle, engine] : gState.engines)
            if (engine->Definition() == d)
                engine->Stop();
        // Another pack may have registered the same name since: only this definition is removed.
        auto found = gState.definitions.find(d->nameKey);
        if (found != gState.definitions.end() && found->second == d)
            gState.definitions.erase(found);
    }
    for (const char* s : pack.Strings()) {
        auto range = gState.dictionary.equal_range(UCrc32::HashString(s));
        for (auto e = range.first; e != range.second; ++e) {
            // Compares addresses, not text, so an equal string from another pack keeps its entry.
            // The loop must end after the erase, which invalidates the iterator.
            if (e->second == s) {
                gState.dictionary.erase(e);
                break;
            }
        }
    }
    // Read before the erase, because `pack` refers into the list element.
    const int count = int(pack.Engines().size());
    gState.packs.erase(it);
    return count;
}

Engine* CreateEngineByName(const IContext* context, uint32_t nameKey, float time, float rate)
{
    const EngineDefinition* d = FindDefinition(nameKey);
    return d != nullptr ? CreateEngine(context, d, time, rate) : nullptr;
}

// Returns null without side effects if the definition or allocator is missing, the list is full or
// an allocation fails; the systems' storage is handed back when the engine itself cannot be
// allocated.
Engine* CreateEngine(const IContext* context, const EngineDefinition* definition, float time, float rate)
{
    EventSys::IAllocator* allocator = EventSys::GetAllocator();
    if (definition == nullptr || allocator == nullptr || !gState.dataMap ||
        gState.engines.size() >= gState.capacity)
        return nullptr;
    const uint32_t count = uint32_t(definition->systems.size());
    System* systems = nullptr;
    if (count != 0) {
        systems = static_cast<System*>(allocator->Allocate(sizeof(System) * count, kSystemsTag));
        if (systems == nullptr)
            return nullptr;
    }
    Engine* engine = new Engine();
    if (engine == nullptr) {
        if (systems != nullptr)
            allocator->Free(systems, sizeof(System) * count, kSystemsTag);
        return nullptr;
    }
    engine->mDefinition = definition;
    engine->mContext = context;
    engine->mNameKey = definition->nameKey;
    // The first engine after Init gets handle 1. Rising handles appended at the back keep the list
    // sorted for GetEngine.
    engine->mHandle = ++gState.lastHandle;
    gState.engines.emplace_back(engine->mHandle, engine);
    engine->mSystems = systems;
    engine->mSystemCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        System* s = ::new (&systems[i]) System();
        s->owner = engine;
        s->definition = definition->systems[i];
        s->rate = rate;
    }
    // Starts only after every system is built, because the first events may already reach the
    // engine by its handle and address any of its systems. "create" follows once all have entered
    // their initial states.
    for (uint32_t i = 0; i < count; ++i)
        SystemOps::SetState(systems[i], systems[i].definition != nullptr ? systems[i].definition->initialState : 0,
                            time);
    engine->Input(kCreate, time, nullptr, kInputQueue);
    return engine;
}

Engine* GetEngine(uint32_t handle)
{
    auto& list = gState.engines;
    auto it = std::lower_bound(list.begin(), list.end(), handle,
                               [](const std::pair<uint32_t, Engine*>& e, uint32_t h) { return e.first < h; });
    return it != list.end() && it->first == handle ? it->second : nullptr;
}

const EngineDefinition* FindDefinition(uint32_t nameKey)
{
    auto it = gState.definitions.find(nameKey);
    return it != gState.definitions.end() ? it->second : nullptr;
}

uint32_t EngineCount()
{
    return uint32_t(gState.engines.size());
}

void SetClock(float seconds)
{
    // Nothing is stepped here. After a move backwards, Step ignores a running action until the
    // clock passes its lastTime again.
    gState.clock = seconds;
}

void AdvanceClock(float seconds)
{
    // Written this way round, the test also turns away NaN.
    if (!(seconds > 0.0f))
        return;
    const float t = gState.clock + seconds;
    // A small step can vanish in float rounding: 16777216 + 0.5 is still 16777216, and then there
    // is nothing to do.
    if (gState.clock >= t)
        return;
    // The count is read anew each round because steps add and remove systems. If A in {A, B, C}
    // ends and starts another action, the list becomes {B, C, A}: index 0 is kept for B, and A,
    // met again at the end, is already at t.
    for (uint32_t i = 0; i < gState.activeCount;) {
        System* s = gState.active[i];
        SystemOps::Step(*s, t);
        // A system that left the list during its step is replaced by the next one: do not skip it.
        if (i < gState.activeCount && gState.active[i] == s)
            ++i;
    }
    // Set last, so events created during the steps still read the previous time from GetClock.
    gState.clock = t;
}

float GetClock()
{
    return gState.clock;
}

uint32_t ActiveCount()
{
    return gState.activeCount;
}

const char* FindString(uint32_t key)
{
    auto it = gState.dictionary.find(key);
    return it != gState.dictionary.end() ? it->second : nullptr;
}

uint32_t DictionarySize()
{
    return uint32_t(gState.dictionary.size());
}

// ---- chunk loaders ----

namespace {

// The pack of one chunk: its bytes from the first 16-byte boundary of the data to the chunk end.
bool PackBlock(bChunk* chunk, UGroup::Block& block)
{
    uint8_t* data = chunk->GetData();
    uint8_t* aligned = chunk->GetAlignedData();
    const uint32_t skip = uint32_t(aligned - data);
    // Room for the 16 bytes before the root and the 16-byte root node. With 8 bytes of alignment
    // skipped, the chunk needs at least 40; the test also keeps the subtraction below from
    // wrapping.
    if (chunk->GetSize() < skip + 32) {
        Message("EventSequencer: pack chunk too short for a root node\n");
        return false;
    }
    block = UGroup::Block(aligned, chunk->GetSize() - skip);
    return true;
}

int LoadOne(bChunk* chunk)
{
    UGroup::Block block;
    if (PackBlock(chunk, block))
        LoadPack(block, 16);
    return 1; // a refused pack is reported, and the stream goes on loading
}

int UnloadOne(bChunk* chunk)
{
    UGroup::Block block;
    // The base and root must equal those used at load for the pack to be found, so the chunk has
    // to be at the same address.
    if (PackBlock(chunk, block))
        UnloadPack(block.GetSegment(0).base, 16);
    return 1;
}

// Hands every pack chunk of a container to `each`, in stream order or (unloading) in reverse.
int ForEachPack(bChunk* container, int (*each)(bChunk*), bool reverse)
{
    uint8_t* start = container->GetData();
    const size_t size = container->GetSize();
    // Offsets are gathered before any call so that they can be reversed. A corrupt step ends the
    // walk, but packs found up to that point are still handed on.
    std::vector<size_t> packs;
    for (size_t at = 0; at < size;) {
        const uint32_t step = bChunkStep(start, size, at);
        if (step == 0) {
            Message("EventSequencer: corrupt pack container\n");
            break;
        }
        if (bChunk::At(start + at)->GetID() == kPackChunkId)
            packs.push_back(at);
        at += step;
    }
    if (reverse)
        std::reverse(packs.begin(), packs.end());
    for (size_t at : packs)
        each(bChunk::At(start + at));
    return 1;
}

int LoadContainer(bChunk* chunk)
{
    return ForEachPack(chunk, &LoadOne, false);
}

int UnloadContainer(bChunk* chunk)
{
    return ForEachPack(chunk, &UnloadOne, true);
}

bChunkLoader gPackLoader(kPackChunkId, &LoadOne, &UnloadOne);
bChunkLoader gContainerLoader(kPackContainerChunkId, &LoadContainer, &UnloadContainer);

// The event system starts the sequencer through its hook once this unit is part of the program.
struct AutoInstall {
    AutoInstall() { Install(); }
} gAutoInstall;

} // namespace

} // namespace EventSequencer
