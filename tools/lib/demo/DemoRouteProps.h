#pragma once
// The props along the demo races' route: a pair of cones ("demo_cone", prop group 1) at each place
// of a race marker (the races share two checkpoints), one either side of the street, a little ahead of or behind the marker wherever both
// stand clear of every street of the road network (so no cone stands on a junction's other street
// or on the start grid). The first cone is animated. The demo has no scenery render or cone
// collision model yet, so they load as placements without models.
#include "formats/PropPlacementWriter.h"
#include "formats/RoadPackWriter.h"

#include <vector>

namespace nrtools {

// How far beside the street's middle each cone stands, and how far clear of a street's edge.
constexpr float kDemoConeSideOffset = 5.0f;
constexpr float kDemoConeClearance = 1.0f;

// The cones of every marker of DemoRaceMarkers, beside the streets of `roads`.
std::vector<PropPlacementSpec> DemoRouteProps(const RoadPack& roads);

// Whether the point (x, z) is on a street of `roads` or within `margin` of its edge.
bool DemoOnStreet(const RoadPack& roads, float x, float z, float margin);

} // namespace nrtools
