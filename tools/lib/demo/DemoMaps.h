#pragma once
// The demo's gameplay maps: the "map" template and one map, "DemoAudio", that divides the plane
// around the career start into two zones (the start square and the route east of it), each bounded
// by two curves (the lower and upper halves of its outline; the zones share the edge between them);
// the visual-style map "maps/zone_visual_style_map1" over the same two squares, and the audio's
// world-reverb and ambience maps over them, and the police radio's off-road map.
#include "formats/GameplayPackWriter.h"

#include <vector>

namespace nrtools {

constexpr const char* kDemoMapName = "DemoAudio";
constexpr const char* kDemoMapRecord = "gpcore/maps/demo_audio";
constexpr const char* kDemoStartZone = "gpcore/zones/start";
constexpr const char* kDemoRouteZone = "gpcore/zones/route";
// The visual-style map over the same squares and its two zone looks.
constexpr const char* kDemoLookMapName = "maps/zone_visual_style_map1";
constexpr const char* kDemoLookMapRecord = "gpcore/maps/zone_visual_style";
constexpr const char* kDemoStartLook = "looks/downtown";
constexpr const char* kDemoRouteLook = "looks/harbour";

// The world-reverb map over the same squares (presets "world_reverb_00" and "world_reverb_01")
// and the ambience map (a bed in the start square only).
constexpr const char* kDemoReverbMapName = "maps/audio_worldverb_map1";
constexpr const char* kDemoReverbMapRecord = "gpcore/maps/audio_worldverb";
constexpr const char* kDemoStartReverbZone = "gpcore/zones/reverb_start";
constexpr const char* kDemoRouteReverbZone = "gpcore/zones/reverb_route";
// The wall-reverb map: the route square names the wall reverb preset "wall_reverb_01"; the start
// square names none (the world preset's wall link applies there).
constexpr const char* kDemoWallReverbMapName = "maps/audio_wallverb_map1";
constexpr const char* kDemoWallReverbMapRecord = "gpcore/maps/audio_wallverb";
constexpr const char* kDemoStartWallZone = "gpcore/zones/wallverb_start";
constexpr const char* kDemoRouteWallZone = "gpcore/zones/wallverb_route";
constexpr const char* kDemoAmbienceMapName = "maps/audio_ambience_map1";
constexpr const char* kDemoAmbienceMapRecord = "gpcore/maps/audio_ambience";
constexpr const char* kDemoStartAmbienceZone = "gpcore/zones/ambience_start";
constexpr const char* kDemoRouteAmbienceZone = "gpcore/zones/ambience_route";
// The off-road map of the police radio: one zone, zone number 2, over the east street from 100 m
// to 300 m east of the career start (the gameplay maps' ground plane is the world's (z, -x)).
constexpr const char* kDemoOffRoadMapName = "maps/audio_offroad_map1";
constexpr const char* kDemoOffRoadMapRecord = "gpcore/maps/audio_offroad";
constexpr const char* kDemoOffRoadZone = "gpcore/zones/offroad_east";
constexpr int32_t kDemoOffRoadZoneNumber = 2;
// The bed: the demo's countdown moment, by its key.
constexpr const char* kDemoAmbienceBed = "0x28624365";

// Appends the template, the map and its zone records to the resident pack.
void AddDemoMapRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
