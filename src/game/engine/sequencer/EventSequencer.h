#pragma once
// The event sequencer: plays data-authored sequences of events for game objects.
//
// A game object creates an engine from a named definition of a loaded pack and feeds it stimuli.
// Each engine runs systems; a system is a state machine whose states offer transitions on
// stimuli, and a transition runs an action: it fires event lists on stimuli and at set times on
// its own timeline, and after its duration moves the machine to the transition's target state.
// Events are created from the pack's records through the event type registry. One clock, in
// seconds, drives every running action; the simulation advances it once per tick.
//
// Main thread only; no locks.
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sequencer/EventPack.h"

#include <cstddef>
#include <cstdint>

namespace EventSequencer {

class Engine;

// Contexts: the owner's context (IContext, from the events' interfaces) is asked before a list
// fires; GetDynamicData fills the creation context and false suppresses the list. A filter given
// to an input or a stimulus is asked the same way. The sequencer's own fields of the creation
// context (engine, system, state) are set again after each of these calls.

// Input kinds: 1 waits while an action runs (only when nothing is pending); 2 queues up to four;
// 3 drops what is pending first; 4 stops a running action that does not hold first.
enum InputKind : int { kInputWait = 1, kInputQueue = 2, kInputReplace = 3, kInputInterrupt = 4 };

// One state machine of an engine.
class System final : public ISystem {
public:
    Engine* owner = nullptr; // null when detached
    const SystemDefinition* definition = nullptr;
    const StateDefinition* state = nullptr;
    const ActionDefinition* action = nullptr;
    float rate = 1.0f;
    float elapsed = 0.0f;
    float lastTime = -1.0f;
    uint32_t actionFlags = 0;
    float pausedAt = -1.0f;
    uint32_t stateKey = 0;
    uint32_t nextState = 0;
    uint32_t queuedState = 0;
    uint32_t pending[4] = {};

    bool IsRunning() const { return action != nullptr; }
    bool IsPaused() const { return pausedAt >= 0.0f; }

    // Fires the running action's list for `tag`, asking `filter` first.
    void Stimulus(uint32_t tag, const IContext* filter) override;
    // Input without a filter object (the word form carries none).
    void Input(uint32_t stimulus, float time, uint32_t filter, int kind) override;
    float GetRate() const override { return rate; }
    // Back to the initial state at `time` with `rate`, then "create" as an input of kind 2.
    void Reset(float time, float rate) override;

    // The input with a filter object; true when taken.
    bool Input(uint32_t stimulus, float time, const IContext* filter, int kind);
};

// An engine: the systems of one engine definition, driven by its owner and the clock. Created by
// CreateEngine; deleted by Release (or delete), which detaches its systems and returns its storage
// to the event system's allocator.
class Engine final : public IEngine {
public:
    // ---- the events' interface ----
    uint32_t GetHandle() const override { return mHandle; }
    // Fires the list for `tag` in every system whose running action has one.
    void Stimulus(uint32_t tag, const IContext* filter) override { StimulusAll(tag, filter); }
    System* FindSystem(uint32_t key) override;
    void Input(uint32_t stimulus, float time, uint32_t filter, int kind) override;
    void Reset(float time) override;

    // ---- the full engine ----
    void Release();
    const char* GetName() const { return mDefinition != nullptr ? mDefinition->name : nullptr; }
    // Detaches every system (each fires its "unload" list) and drops the definition.
    void Stop();
    bool IsValid() const { return mDefinition != nullptr; }
    const IContext* GetContext() const { return mContext; }
    void SetContext(const IContext* context) { mContext = context; }
    uint32_t GetSystemCount() const { return mSystemCount; }
    uint32_t GetSystemKey(uint32_t index) const;
    System* GetSystem(uint32_t index) { return index < mSystemCount ? &mSystems[index] : nullptr; }
    bool IsRunning() const;
    // Input to every system; true if any took it.
    bool Input(uint32_t stimulus, float time, const IContext* filter, int kind);
    bool InputTo(uint32_t systemKey, uint32_t stimulus, float time, const IContext* filter, int kind);
    bool Trigger(float time, const IContext* filter, int kind);
    bool StimulusTo(uint32_t systemKey, uint32_t stimulus, const IContext* filter);
    // Stimulus to every system; true if any fired a list.
    bool StimulusAll(uint32_t stimulus, const IContext* filter);
    void ClearPending();
    void StopAll(float time);
    void Finish(float time);
    void Pause(float time);
    void Resume(float time);
    void SetFlag(uint32_t flag) { mFlag = flag; }
    uint32_t GetFlag() const { return mFlag; }
    uint32_t GetDefinitionValue() const { return mDefinition != nullptr ? mDefinition->value : 0; }

    const EngineDefinition* Definition() const { return mDefinition; }
    uint32_t NameKey() const { return mNameKey; }

    ~Engine() override;
    // Storage from the event system's allocator (tag "EventSequencer::Engine").
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;

private:
    friend Engine* CreateEngine(const IContext*, const EngineDefinition*, float, float);
    friend class SystemOps;
    Engine() = default;

    const EngineDefinition* mDefinition = nullptr;
    const IContext* mContext = nullptr;
    System* mSystems = nullptr;
    uint32_t mSystemCount = 0;
    uint32_t mHandle = 0;
    uint32_t mFlag = 0;
    uint32_t mNameKey = 0;
};

constexpr int kActiveCapacity = 1024;

// Creates the name dictionary (unless not wanted), the engine list reserved for `capacity`
// engines and the definition map; the clock and the active list start at 0. Run by the event
// system's start-up through the hook that Install sets.
void Init(int32_t capacity, bool withDictionary);
// Sets the event system's start hook to the sequencer's start (RegisterResolvers, then Init when
// the capacity is above 0). The engine start-up calls it before starting the event system.
void Install();

// Decodes and registers the pack rooted at `root` of `block`: every engine definition under its
// name key, its strings in the dictionary. Returns the number of engine-definition records, or
// -1 (with a message) for a malformed pack or one already loaded from the same bytes.
int LoadPack(const UGroup::Block& block, uint32_t root);
// Stops every engine built on the pack's definitions, removes the definitions and the strings.
// Returns the number of engine-definition records, or -1 when no such pack is loaded.
int UnloadPack(const uint8_t* base, uint32_t root);

Engine* CreateEngineByName(const IContext* context, uint32_t nameKey, float time, float rate);
// Null when the engine list is full (or was never created).
Engine* CreateEngine(const IContext* context, const EngineDefinition* definition, float time, float rate);
// The engine with that handle, or null. (The events reach it through FindEngine and the engine
// directory, which Init installs.)
Engine* GetEngine(uint32_t handle);
const EngineDefinition* FindDefinition(uint32_t nameKey);
uint32_t EngineCount();

void SetClock(float seconds);
// Steps every running system to the clock plus `seconds` (when positive), then moves the clock.
void AdvanceClock(float seconds);
float GetClock();

uint32_t ActiveCount();
// The first dictionary string whose name key is `key`, or null.
const char* FindString(uint32_t key);
uint32_t DictionarySize();

// Packs arrive in chunk streams: a chunk 0x0003B811 holds one pack (its root node 16 bytes after
// the first 16-byte boundary of the chunk's data), a container 0x8003B810 holds several, padding
// chunks being skipped. Loaders for both are registered with the chunk loader table.
constexpr uint32_t kPackChunkId = 0x0003B811;
constexpr uint32_t kPackContainerChunkId = 0x8003B810;

} // namespace EventSequencer
