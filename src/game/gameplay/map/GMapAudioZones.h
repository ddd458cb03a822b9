#pragma once
// The zones game audio reads its reverb presets and ambience beds from: the record of the zone of
// a named gameplay map under a point. Installed as game audio's map-zone lookup at program start.
namespace Attrib {
class Collection;
}

namespace GMapAudioZones {

// The record of the zone of map `mapName` containing (x, y); null outside every zone, without the
// map or before the gameplay maps are built.
const Attrib::Collection* ZoneAt(const char* mapName, float x, float y);

} // namespace GMapAudioZones
