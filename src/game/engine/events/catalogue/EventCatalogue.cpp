/*
 * Registers the whole catalogue in one pass: a local list pairs each descriptor table with its
 * count, a loop hands the pairs to RegisterEventTypes, and the results are merged into one answer.
 * The first seven tables come from the Catalogue namespace and are the ones RegisterDataEventTypes
 * registers as well.
 */
#include "game/engine/events/catalogue/EventCatalogue.h"

#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/catalogue/CameraEvents.h"
#include "game/engine/events/catalogue/CopWorldEvents.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/HudToggleEvents.h"
#include "game/engine/events/catalogue/MusicMovieEvents.h"
#include "game/engine/events/catalogue/NisEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/events/catalogue/ScenePresentationEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/catalogue/WorldObjectEvents.h"

namespace EventSys {

bool RegisterEventCatalogue()
{
    struct Table {
        const EventTypeDescriptor* entries;
        uint32_t count;
    };
    // The list order is the registration order. It matters when two classes share a key: the table
    // that comes later is the one whose entry is refused.
    const Table tables[] = {
        {Catalogue::kNoActionEventTypes, Catalogue::kNoActionEventTypeCount},
        {Catalogue::kVehicleCommandEventTypes, Catalogue::kVehicleCommandEventTypeCount},
        {Catalogue::kPursuitHeatEventTypes, Catalogue::kPursuitHeatEventTypeCount},
        {Catalogue::kRaceFeedbackEventTypes, Catalogue::kRaceFeedbackEventTypeCount},
        {Catalogue::kGameFlowEventTypes, Catalogue::kGameFlowEventTypeCount},
        {Catalogue::kRaceMissionEventTypes, Catalogue::kRaceMissionEventTypeCount},
        {Catalogue::kCopWorldEventTypes, Catalogue::kCopWorldEventTypeCount},
        {kCameraEventTypes, kCameraEventTypeCount},
        {kFlasherEventTypes, kFlasherEventTypeCount},
        {kHudToggleEventTypes, kHudToggleEventTypeCount},
        {kNisEventTypes, kNisEventTypeCount},
        {kScenePresentationEventTypes, kScenePresentationEventTypeCount},
        {kMusicMovieEventTypes, kMusicMovieEventTypeCount},
        {kDamageEventTypes, kDamageEventTypeCount},
        {kWorldObjectEventTypes, kWorldObjectEventTypeCount},
    };
    bool all = true;
    // The call stands to the left of the && so that it runs even after a failure. With the
    // operands swapped, the first refusal would skip every table after it.
    for (const Table& table : tables)
        all = RegisterEventTypes(table.entries, table.count) && all;
    return all;
}

} // namespace EventSys
