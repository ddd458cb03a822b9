#pragma once
// The event type registry: one descriptor per event class, found by the name key of the class name.
// Data records, the frame schedule and scripts create events through the descriptors' creation
// functions. Every event catalogue contributes a static descriptor table; the tables compiled into
// the game are registered on first use, others (tests, tools) register theirs explicitly.
#include <cstdint>

namespace EventSys {

class Event;
struct DynamicData; // creation context of events made from data

// Kind bits of a descriptor.
enum : uint32_t {
    kEventHasCreate = 1,       // has a creation function that data records or the schedule may call
    kEventScriptCreatable = 2, // may also be created from a script call
    kEventHasTextFields = 4,   // its records hold text fields that are fixed up when loaded
};

// One parameter field of an event record.
struct EventFieldDescriptor {
    uint32_t typeKey;
    uint32_t nameKey;
    uint16_t flags; // bit 1: a reference field
    uint16_t size;  // bytes
};

// Allocates the event (queue 0 for ordinary events, queue 3 for main events), constructs it from
// the record and returns it; null when nothing could be posted.
using CreateEventFunction = Event* (*)(const void* record, const DynamicData* context);

struct EventTypeDescriptor {
    uint32_t nameKey; // UCrc32 of `name`
    const char* name; // the class name
    uint32_t kind;
    CreateEventFunction create;
    uint32_t fieldCount;
    const EventFieldDescriptor* fields;
    uint32_t recordSize; // 4 bytes of name key plus the fields
};

// The descriptor whose name key is `nameKey`, or null (always null for 0).
const EventTypeDescriptor* FindEventType(uint32_t nameKey);

// Adds `count` descriptors. A descriptor already registered (same address) is skipped. Refused with
// a diagnostic: a null name, a name key that is not the name's key, another descriptor with the same
// key, or a full registry. Returns true when every descriptor is registered.
bool RegisterEventTypes(const EventTypeDescriptor* table, uint32_t count);

// Number of registered descriptors.
uint32_t EventTypeCount();

// Registers the tables compiled into the game (called on first use of the registry).
void RegisterBuiltInEventTypes();

} // namespace EventSys
