#pragma once
// The runtime instance of a state record: one state of an activity's machine. It has no fields of
// its own; its "Name" attribute names it, and two names mean something to an activity: "initial"
// (entered when an activity starts without a saved state) and "done" (an activity whose current
// state has this name keeps no script table when it saves).
#include "game/gameplay/public/GRuntimeInstance.h"

#include <cstdint>

class GState : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kState;
    static constexpr const char* kTemplateName = "state";
    static constexpr const char* kInitialName = "initial";
    static constexpr const char* kDoneName = "done";

    explicit GState(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
    ~GState() override = default;
    int GetType() const override { return kTypeCode; }

    // The "Name" text ("" when absent).
    const char* GetName() const;
    // The program-wide name hash of the name (what a saved script state records).
    uint32_t GetNameHash() const;
    // The activity record (usually a template) whose descendants own this state ("templateref").
    uint32_t GetTemplateRef() const;
};

// Attribute keys of the activity, state and handler records.
namespace GActivityKeys {
constexpr uint32_t kName = UCrc32::Constant("Name");
constexpr uint32_t kTemplateRef = UCrc32::Constant("templateref");
constexpr uint32_t kStateRef = UCrc32::Constant("stateref");
constexpr uint32_t kHandlerOwner = UCrc32::Constant("handler_owner");
constexpr uint32_t kBytecode = UCrc32::Constant("bytecode");
// The handler's message type (name hash of the typed message it answers, "MStateEnter" ...).
constexpr uint32_t kMessageType = UCrc32::Constant("MessageType");
// The record's own name (the Lua registry key of an activity's table, the global of a handler).
constexpr uint32_t kRecordName = GameplayKeys::kRecordName;
constexpr uint32_t kPersistent = UCrc32::Constant("Persistent");
// Text: the event sequence started with the activity.
constexpr uint32_t kSequence = 0xBE839A1Au;
// Collection keys: handlers that do not apply to the activity or to activities deriving from it.
constexpr uint32_t kExcludedHandlers = 0x4717C583u;
// Bool: ActivateTree descends into a connected instance that is not a trigger.
constexpr uint32_t kActivateDescend = 0x9A1DD118u;
// Collection keys: the root event activity's rounds.
constexpr uint32_t kRaces = UCrc32::Constant("races");
constexpr uint32_t kNumRounds = UCrc32::Constant("NumRounds");
// The gameplay record the event's root activity is cloned from.
constexpr uint32_t kRootEventRecord = 0x8FF913DEu;
} // namespace GActivityKeys

namespace Attrib {
class Collection;
}
// The gameplay collection with that key, or null.
Attrib::Collection* FindGameplayCollection(uint32_t key);
// The record name of the gameplay collection ("" when absent).
const char* GameplayRecordName(const Attrib::Collection* collection);
// The longest parent chain a membership walk follows (a loop of parents ends there).
constexpr int kMaxAncestorWalk = 64;
