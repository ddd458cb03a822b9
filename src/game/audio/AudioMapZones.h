#pragma once
// How game audio finds the zones of the gameplay maps (the reverb and ambience maps): the
// gameplay side installs a lookup at program start that answers with the record of the zone of a
// named map containing a point. The installer is inline, so the gameplay library installs it without
// linking game audio. Until it is installed (tools, most tests) no point lies in any zone.
#include <cstdint>

namespace Attrib {
class Collection;
}

namespace Sound {

// The record of the zone of map `mapName` containing (x, y) (game axes); null outside every zone,
// without the map or before the gameplay maps are built.
using MapZoneLookup = const Attrib::Collection* (*)(const char* mapName, float x, float y);

inline MapZoneLookup gMapZoneLookup = nullptr;

// Installs the lookup (null: none) and returns the previous one.
inline MapZoneLookup SetMapZoneLookup(MapZoneLookup lookup)
{
    const MapZoneLookup previous = gMapZoneLookup;
    gMapZoneLookup = lookup;
    return previous;
}

inline const Attrib::Collection* MapZoneAt(const char* mapName, float x, float y)
{
    return gMapZoneLookup != nullptr ? gMapZoneLookup(mapName, x, y) : nullptr;
}

// The collection key a zone attribute names: a reference's collection key, or a plain 32-bit key
// (0 when the record or the attribute is missing). Defined by game audio.
uint32_t ZoneKeyAttribute(const Attrib::Collection* record, uint32_t attribute);

} // namespace Sound
