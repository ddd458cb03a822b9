#pragma once
// The route guidance's planned route as the HUD minimap draws it: the points of the path the route
// finder planned, in world axes (y up), from the player's car to the destination, each road
// segment of the path followed along its curve in the direction the path drives it.
#include "game/core/math/bVector.h"

#include <vector>

struct GpsRoute {
    // Points sampled along each road segment's curve (the segment's end shared with the next
    // segment given once).
    static constexpr int kPointsPerSegment = 4;
    std::vector<bVector3> points;
};
