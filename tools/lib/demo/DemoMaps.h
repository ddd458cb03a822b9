#pragma once
// The demo's gameplay map: the "map" template and one map, "DemoAudio", that divides the plane
// around the career start into two zones (the start square and the route east of it), each bounded
// by two curves (the lower and upper halves of its outline; the zones share the edge between them).
#include "formats/GameplayPackWriter.h"

#include <vector>

namespace nrtools {

constexpr const char* kDemoMapName = "DemoAudio";
constexpr const char* kDemoMapRecord = "gpcore/maps/demo_audio";
constexpr const char* kDemoStartZone = "gpcore/zones/start";
constexpr const char* kDemoRouteZone = "gpcore/zones/route";

// Appends the template, the map and its zone records to the resident pack.
void AddDemoMapRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
