/*
 * Links game audio to the gameplay maps: a static initialiser registers ZoneAt, which returns the
 * record collection of the zone under a point, or null without one.
 */
#include "game/gameplay/map/GMapAudioZones.h"

#include "game/audio/AudioMapZones.h"
#include "game/gameplay/map/GMap.h"

namespace GMapAudioZones {

const Attrib::Collection* ZoneAt(const char* mapName, float x, float y)
{
    const GMapZone* zone = GMapManager::FindZoneInMap(mapName, x, y);
    return zone != nullptr ? zone->GetRecord().GetCollection() : nullptr;
}

namespace {
[[maybe_unused]] const bool gAudioZonesInstalled = [] {
    Sound::SetMapZoneLookup(&ZoneAt);
    return true;
}();
} // namespace

} // namespace GMapAudioZones
