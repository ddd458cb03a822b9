/*
 * Installs the flasher event poster, then hands the folder's eight descriptor tables one after
 * another to RegisterEventTypes and folds the results into one flag.
 */
#include "game/engine/events/catalogue2/SceneWorldEventTypes.h"

#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/catalogue2/CameraEvents.h"
#include "game/engine/events/catalogue2/DamageEvents.h"
#include "game/engine/events/catalogue2/FlasherEvents.h"
#include "game/engine/events/catalogue2/HudToggleEvents.h"
#include "game/engine/events/catalogue2/MusicMovieEvents.h"
#include "game/engine/events/catalogue2/NisEvents.h"
#include "game/engine/events/catalogue2/ScenePresentationEvents.h"
#include "game/engine/events/catalogue2/WorldObjectEvents.h"

namespace EventSys {

bool RegisterSceneWorldEventTypes()
{
    InstallFlasherEventPoster();
    bool all = true;
    // The call stands left of && so that it runs even when all is already false. Written the other
    // way round, one refused table would short-circuit the rest and leave their events
    // unregistered; this way a failure only turns the result false.
    all = RegisterEventTypes(kCameraEventTypes, kCameraEventTypeCount) && all;
    all = RegisterEventTypes(kFlasherEventTypes, kFlasherEventTypeCount) && all;
    all = RegisterEventTypes(kHudToggleEventTypes, kHudToggleEventTypeCount) && all;
    all = RegisterEventTypes(kNisEventTypes, kNisEventTypeCount) && all;
    all = RegisterEventTypes(kScenePresentationEventTypes, kScenePresentationEventTypeCount) && all;
    all = RegisterEventTypes(kMusicMovieEventTypes, kMusicMovieEventTypeCount) && all;
    all = RegisterEventTypes(kDamageEventTypes, kDamageEventTypeCount) && all;
    all = RegisterEventTypes(kWorldObjectEventTypes, kWorldObjectEventTypeCount) && all;
    return all;
}

} // namespace EventSys
