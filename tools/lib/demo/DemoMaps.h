#pragma once
// The demo's gameplay maps: the "map" template and one map, "DemoAudio", that divides the plane
// around the career start into two zones (the start square and the route east of it), each bounded
// by two curves (the lower and upper halves of its outline; the zones share the edge between them);
// and the visual-style map "maps/zone_visual_style_map1" over the same two squares.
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

// Appends the template, the map and its zone records to the resident pack.
void AddDemoMapRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
