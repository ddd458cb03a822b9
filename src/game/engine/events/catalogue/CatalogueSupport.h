#pragma once
// What the event catalogues share: the declaration macros of catalogue events, descriptor
// table entries, and the look-ups every action starts with (handles, the first local player, the
// player vehicle, port keys).
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/events/targets/SimInterfaces.h"

#include <cstdint>
#include <iterator>

// Members every catalogue event declares: its action (the destructor), its name and, for events
// made from data, its creation function.
#define NIGHTRUN_EVENT(Name)                                        \
    ~Name() override;                                               \
    const char* GetName() const override { return #Name; }

#define NIGHTRUN_EVENT_NO_ACTION(Name)                              \
    ~Name() override = default;                                     \
    const char* GetName() const override { return #Name; }

#define NIGHTRUN_EVENT_CREATE \
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

// Descriptor entries: made from data (and scripts) with a field table, without fields, or posted
// by code only.
#define NIGHTRUN_DATA_EVENT(Name, fields)                                                                   \
    EventSys::EventTypeDescriptor                                                                           \
    {                                                                                                       \
        UCrc32::Constant(#Name), #Name,                                                                     \
            EventSys::kEventHasCreate | EventSys::kEventScriptCreatable |                                   \
                (EventSys::HasTextField(fields) ? EventSys::kEventHasTextFields : 0u),                      \
            &Name::Create, uint32_t(std::size(fields)), fields, EventSys::RecordSizeOf(fields)              \
    }
#define NIGHTRUN_DATA_ONLY_EVENT(Name, fields)                                                              \
    EventSys::EventTypeDescriptor                                                                           \
    {                                                                                                       \
        UCrc32::Constant(#Name), #Name,                                                                     \
            EventSys::kEventHasCreate | (EventSys::HasTextField(fields) ? EventSys::kEventHasTextFields : 0u), \
            &Name::Create, uint32_t(std::size(fields)), fields, EventSys::RecordSizeOf(fields)              \
    }
#define NIGHTRUN_DATA_EVENT_NO_FIELDS(Name)                                                                 \
    EventSys::EventTypeDescriptor                                                                           \
    {                                                                                                       \
        UCrc32::Constant(#Name), #Name, EventSys::kEventHasCreate | EventSys::kEventScriptCreatable,        \
            &Name::Create, 0, nullptr, 4                                                                    \
    }
#define NIGHTRUN_CODE_EVENT(Name) \
    EventSys::EventTypeDescriptor { UCrc32::Constant(#Name), #Name, 0, nullptr, 0, nullptr, 4 }

namespace Catalogue {

// Catalogue sources name the event system's types, posting and field type keys unqualified.
using EventSys::DynamicData;
using EventSys::Event;
using EventSys::IsEmptyText;
using EventSys::Post;
using EventSys::RecordReader;
using namespace EventSys;

// The queue events made from data are posted in.
constexpr int kQueue = EventSys::kDataEventQueue;

// Port keys.
constexpr uint32_t PortKey(const char* name) { return UCrc32::Constant(name); }
// The port the gameplay message adapters listen to.
constexpr uint32_t kGameplayAdapterPort = 0x4B505784;

// The name key of a text; 0 for null or "".
inline uint32_t NameKey(const char* text) { return UCrc32::HashString(text); }

// The object behind a handle, or null for 0 or an unknown handle.
inline ISimable* Resolve(HSIMABLE handle) { return UCOM::FindObjectByHandle(handle); }
// Interface I on the object behind `handle`, or null.
template <class I>
I* ResolveAs(HSIMABLE handle)
{
    ISimable* s = Resolve(handle);
    return s != nullptr ? FindSibling<I>(s) : nullptr;
}
// Interface I on the car the player drives, or null.
template <class I>
I* OnPlayerCar(IPlayer* player)
{
    ISimable* s = player != nullptr ? player->GetSimable() : nullptr;
    return s != nullptr ? FindSibling<I>(s) : nullptr;
}
// Interface I on the player's HUD object, or null.
template <class I>
I* OnHud(IPlayer* player)
{
    UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
    return hud != nullptr ? FindOn<I>(hud) : nullptr;
}
// The first local player's simable, or null.
inline ISimable* FirstLocalSimable()
{
    IPlayer* p = FirstLocalPlayer();
    return p != nullptr ? p->GetSimable() : nullptr;
}

// Delivers a message now / posts it in queue 0 to a port. A message starts with its header.
template <class M>
void SendNow(M message, uint32_t port)
{
    Pellian::PortMessage::SendNow(&message.header, port);
}
template <class M>
void Send(M message, uint32_t port)
{
    Pellian::PortMessage::Send(&message.header, port, EventSys::kDataEventQueue);
}

} // namespace Catalogue
