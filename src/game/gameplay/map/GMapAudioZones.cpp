#include "game/gameplay/map/GMapAudioZones.h"

#include "game/audio/AudioMapZones.h"
#include "game/gameplay/map/GMap.h"

namespace GMapAudioZones {

const Attrib::Collection* ZoneAt(const char* mapName, float x, float y)
{
    // The map is found again on every query: the maps are rebuilt with the gameplay manager, so a
    // remembered pointer could outlive them.
    const GMapManager* maps = GMapManager::Get();
    GMap* map = maps != nullptr && mapName != nullptr ? maps->FindByName(mapName) : nullptr;
    const GMapZone* zone = map != nullptr ? map->FindZoneAt(x, y) : nullptr;
    return zone != nullptr ? zone->GetRecord().GetCollection() : nullptr;
}

namespace {
[[maybe_unused]] const bool gAudioZonesInstalled = [] {
    Sound::SetMapZoneLookup(&ZoneAt);
    return true;
}();
} // namespace

} // namespace GMapAudioZones
