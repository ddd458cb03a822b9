#pragma once
// Helpers the events of this folder share: resolving handles to objects and interfaces, the first
// local player and the player vehicle, the single-player gate, name keys, and the event
// descriptors' boilerplate.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <iterator>
#include <type_traits>

namespace EventTargets {

// The object behind a simulation handle, or null for 0 or an unknown handle.
inline ISimable* Resolve(HSIMABLE handle) { return UCOM::FindObjectByHandle(handle); }

// Interface I of the object carrying `from`, or null.
template <class I, class From>
I* Find(From* from)
{
    if (from == nullptr)
        return nullptr;
    if constexpr (std::is_base_of_v<I, From>)
        return from;
    else
        return FindSibling<I>(from);
}

// Interface I of the object behind `handle`, or null.
template <class I>
I* FindByHandle(HSIMABLE handle)
{
    return Find<I>(Resolve(handle));
}

// The handle of a car's simulation object, 0 when it has none.
inline HSIMABLE HandleOf(IVehicle* vehicle)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return simable != nullptr ? simable->GetHandle() : 0;
}

// At most one player in the game, and a first local player exists.
inline bool SinglePlayerGate() { return PlayerList::Count(PLAYER_ALL) <= 1 && FirstLocalPlayer() != nullptr; }

// The name key of a text; 0 for null or "".
inline uint32_t NameKey(const char* text) { return UCrc32::HashString(text); }

} // namespace EventTargets

// The name getter of an event class.
#define NIGHTRUN_EVENT_NAME(ClassName) \
    const char* GetName() const override { return #ClassName; }

// A descriptor of an event class with a creation function: kind bits, the field table and the
// record size taken from it.
#define NIGHTRUN_EVENT_TYPE(ClassName, kind, fields)                                                        \
    EventSys::EventTypeDescriptor                                                                          \
    {                                                                                                      \
        UCrc32::Constant(#ClassName), #ClassName, (kind), &ClassName::Create, uint32_t(std::size(fields)), \
            (fields), EventSys::RecordSizeOf(fields)                                                       \
    }
// The same for an event whose record holds only the name key.
#define NIGHTRUN_EVENT_TYPE_NO_FIELDS(ClassName, kind) \
    EventSys::EventTypeDescriptor { UCrc32::Constant(#ClassName), #ClassName, (kind), &ClassName::Create, 0, nullptr, 4 }
// A descriptor of an event class that only code posts.
#define NIGHTRUN_EVENT_TYPE_CODE_ONLY(ClassName) \
    EventSys::EventTypeDescriptor { UCrc32::Constant(#ClassName), #ClassName, 0, nullptr, 0, nullptr, 4 }

namespace EventSys {
// Kind bits of events made from data and scripts, without and with text fields.
constexpr uint32_t kDataScript = kEventHasCreate | kEventScriptCreatable;
constexpr uint32_t kDataScriptText = kDataScript | kEventHasTextFields;
} // namespace EventSys
