#pragma once
// Helpers the events of this folder share beside CatalogueSupport.h (whose declaration and
// descriptor macros they use too): the queue, name keys and handle resolution from the catalogue (Resolve, ResolveAs),
// the activator and model of a context, interfaces found from an object, a car's handle
// and the single-player gate.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/catalogue/CatalogueSupport.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <iterator>
#include <type_traits>

namespace EventTargets {

using Catalogue::kQueue;
using Catalogue::NameKey;
using Catalogue::Resolve;
using Catalogue::ResolveAs;

// The activator and the model of an event's context; 0 without a context.
inline HSIMABLE Activator(const EventSys::DynamicData* context) { return context != nullptr ? context->activator : 0; }
inline HMODEL ContextModel(const EventSys::DynamicData* context) { return context != nullptr ? context->model : 0; }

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


// The handle of a car's simulation object, 0 when it has none.
inline HSIMABLE HandleOf(IVehicle* vehicle)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return simable != nullptr ? simable->GetHandle() : 0;
}

// At most one player in the game, and a first local player exists.
inline bool SinglePlayerGate() { return PlayerList::Count(PLAYER_ALL) <= 1 && FirstLocalPlayer() != nullptr; }

} // namespace EventTargets
