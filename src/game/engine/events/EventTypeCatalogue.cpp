// The event catalogues compiled into the game. Each catalogue's descriptor table is listed here so
// the registry holds every event class from its first use, whatever the linker keeps.
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/MainEvents.h"
#include "game/engine/events/catalogue/DataEventCatalogue.h"
#include "game/engine/events/catalogue2/SceneWorldEventTypes.h"

namespace EventSys {

void RegisterBuiltInEventTypes()
{
    RegisterEventTypes(kMainEventTypes, kMainEventTypeCount);
    Catalogue::RegisterDataEventTypes();
    RegisterSceneWorldEventTypes();
}

} // namespace EventSys
