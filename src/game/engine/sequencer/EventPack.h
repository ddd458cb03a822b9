#pragma once
// Event-sequencer packs decoded into native structures.
//
// A pack is a data group (game/core/group/UGroup.h) of 16-byte nodes and leaves. Node flags: bit 0
// the key is indexed (its low half is an index, folded to two spaces when compared), bit 1 the
// reference is relative, bit 3 the leaves are sorted, bits 5-31 the child count; a string leaf
// keeps its block length in flag bits 8-31. References inside records are 32-bit leaf keys: 0 and
// 0xFFFFFFFF mean none, a key that names no leaf (or a leaf of another kind) gives none.
//
// Decoding reads every record with bounds checks and builds the structures below; references
// become pointers between them. Event records are copied out of the pack, each text field turned
// into the distance from the field to a copy of its text behind the record, the form the record
// readers of the events take (game/engine/events/records/EventRecord.h). Engine
// names and the string-block strings point into the pack's bytes, which stay loaded with the pack.
#include "game/core/group/UGroup.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace EventSequencer {

// Record kinds: two letters and two spaces.
constexpr uint32_t kKindEngine = 0x65452020; // "eE  "
constexpr uint32_t kKindSystem = 0x65532020; // "eS  "
constexpr uint32_t kKindState = 0x65542020;  // "eT  "
constexpr uint32_t kKindAction = 0x65412020; // "eA  "
constexpr uint32_t kKindList = 0x656C2020;   // "el  "
constexpr uint32_t kKindStrings = 0x53747273; // "Strs"
constexpr uint32_t kKindSection = 0x53656374; // "Sect"

constexpr uint32_t kFlagIndexedKey = 1u << 0;
constexpr uint32_t kActionHold = 1u << 0;
constexpr uint32_t kActionLoop = 1u << 1;

// The key as compared: an indexed key's low half folded to two spaces.
inline uint32_t FoldKey(uint32_t key, uint32_t flags)
{
    return (flags & kFlagIndexedKey) ? ((key & 0xFFFF0000u) | 0x2020u) : key;
}

struct EventEntry {
    uint32_t typeKey = 0;
    uint32_t word1 = 0;
    uint32_t word3 = 0;
    const uint8_t* record = nullptr; // native copy, null when the type was unknown at load
    uint32_t recordSize = 0;
};

struct EventList {
    uint32_t words[3] = {};
    std::vector<EventEntry> entries;
};

struct ActionDefinition {
    uint32_t word = 0;
    float duration = -1.0f; // negative: none
    std::vector<uint32_t> stimulusKeys; // sorted
    std::vector<float> times;           // ascending
    std::vector<const EventList*> lists; // stimulus lists first, then timed lists; entries may be null

    // Index of the list for stimulus `key`, or -1.
    int FindStimulus(uint32_t key) const;
    const EventList* TimedList(size_t i) const { return lists[stimulusKeys.size() + i]; }
};

struct Transition {
    uint32_t stimulus = 0;
    uint32_t target = 0;
    const ActionDefinition* action = nullptr;
};

struct StateDefinition {
    const ActionDefinition* defaultAction = nullptr;
    uint32_t defaultFlags = 0;
    std::vector<Transition> transitions; // sorted by stimulus

    const Transition* FindTransition(uint32_t stimulus) const;
};

struct SystemDefinition {
    uint32_t initialState = 0;
    std::vector<uint32_t> stateKeys; // sorted
    std::vector<const StateDefinition*> states;

    const StateDefinition* FindState(uint32_t key) const;
};

struct EngineDefinition {
    const char* name = nullptr; // null or a string of the pack
    uint32_t nameKey = 0;
    uint32_t value = 0;
    std::vector<uint32_t> systemKeys; // sorted
    std::vector<const SystemDefinition*> systems;

    int FindSystem(uint32_t key) const;
};

// Enters the decoders of the engine-definition, system-definition, state, action and event-list
// kinds in the resolver table (once per process; later calls do nothing).
void RegisterResolvers();

// One decoded pack. Owns every structure it decoded.
class Pack {
public:
    // Relocates the tree below `root` in `block` and decodes it. Null, with a message, when any
    // record lies outside the block or contradicts itself; the block is then left as relocated.
    static std::unique_ptr<Pack> Decode(const UGroup::Block& block, uint32_t root);

    const std::vector<const EngineDefinition*>& Engines() const { return mEngineOrder; }
    const std::vector<const char*>& Strings() const { return mStrings; }
    const uint8_t* Base() const { return mBase; }
    uint32_t Root() const { return mRoot; }

private:
    friend class PackDecoder;
    const uint8_t* mBase = nullptr;
    uint32_t mRoot = 0;
    std::deque<EventList> mLists;
    std::deque<ActionDefinition> mActions;
    std::deque<StateDefinition> mStates;
    std::deque<SystemDefinition> mSystems;
    std::deque<EngineDefinition> mEngines;
    std::vector<const EngineDefinition*> mEngineOrder;
    std::vector<const char*> mStrings;
    std::vector<std::unique_ptr<uint64_t[]>> mRecords;
};

} // namespace EventSequencer
