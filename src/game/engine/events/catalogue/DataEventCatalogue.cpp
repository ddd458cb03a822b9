/*
 * Hands seven descriptor tables to the event type registry, one call per table, without using what
 * the calls return. The same seven tables open the list in RegisterEventCatalogue, which does
 * merge the results into one answer.
 */
#include "game/engine/events/catalogue/DataEventCatalogue.h"

#include "game/engine/events/catalogue/CopWorldEvents.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"

namespace Catalogue {

void RegisterDataEventTypes()
{
    // Table and count go in as a pair: the count is the only bound the registry is given for the
    // array.
    EventSys::RegisterEventTypes(kNoActionEventTypes, kNoActionEventTypeCount);
    EventSys::RegisterEventTypes(kVehicleCommandEventTypes, kVehicleCommandEventTypeCount);
    EventSys::RegisterEventTypes(kPursuitHeatEventTypes, kPursuitHeatEventTypeCount);
    EventSys::RegisterEventTypes(kRaceFeedbackEventTypes, kRaceFeedbackEventTypeCount);
    EventSys::RegisterEventTypes(kGameFlowEventTypes, kGameFlowEventTypeCount);
    EventSys::RegisterEventTypes(kRaceMissionEventTypes, kRaceMissionEventTypeCount);
    EventSys::RegisterEventTypes(kCopWorldEventTypes, kCopWorldEventTypeCount);
}

} // namespace Catalogue
