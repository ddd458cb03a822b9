// The event types compiled into the game: the main events and the event catalogue, listed here so
// the registry holds every event class from its first use, whatever the linker keeps.
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/MainEvents.h"
#include "game/engine/events/catalogue/EventCatalogue.h"

namespace EventSys {

void RegisterBuiltInEventTypes()
{
    RegisterEventTypes(kMainEventTypes, kMainEventTypeCount);
    RegisterEventCatalogue();
}

} // namespace EventSys
