#pragma once
// The demo city's four districts as the world map finds them: world zones of the types
// "CITY_BOUNDARIES_00" .. "CITY_BOUNDARIES_03" (50-53), written into the region bundle's zone pack.
// The districts are the four quarters of one box round the whole small city (its loop, the
// highway and the dense junction), split at the loop's middle; each zone's reference point is its
// quarter's centre. Points are world ground coordinates (a simulation point (x, z) lies at
// (z, -x)).
#include "formats/WorldZoneWriter.h"

#include <vector>

namespace nrtools {

inline constexpr int kDemoDistrictCount = 4;
inline constexpr int32_t kDemoFirstDistrictZoneType = 50;
// The box the districts fill, and where it is split (ground coordinates).
inline constexpr float kDemoDistrictMinX = -400.0f, kDemoDistrictMaxX = 800.0f;
inline constexpr float kDemoDistrictMinY = -900.0f, kDemoDistrictMaxY = 800.0f;
inline constexpr float kDemoDistrictSplitX = 200.0f, kDemoDistrictSplitY = -150.0f;

// District n (0-3, zone type 50 + n): bit 0 set, ground x from the split up (else below it); bit 1
// set, ground y below the split (else from it up). District 0 holds the loop's corner A (ground
// (0, 0)), where the career starts.
std::vector<WorldZoneDesc> DemoDistrictZones();

// The world's edges: four reset-to-point zones (type 1) over everything beyond the ground the
// world's sections cover (simulation x -600 to 650, z -650 to 650), so a car driven past an edge
// is put back inside, on the open ground west of the city facing east, instead of falling off.
inline constexpr float kDemoWorldMinX = -600.0f, kDemoWorldMaxX = 650.0f;
inline constexpr float kDemoWorldMinZ = -650.0f, kDemoWorldMaxZ = 650.0f;
inline constexpr float kDemoEdgeResetX = -250.0f, kDemoEdgeResetZ = 400.0f;
std::vector<WorldZoneDesc> DemoEdgeResetZones();

// The highway zone (type 15) over the highway's eastern part, simulation x from
// kDemoHighwayZoneFromX to its end and 15 m either side of its middle: there the traffic comes in
// highway patterns and a race that starts in it places traffic ahead of the player. Every AI car
// inside it drives by the highway's rules (its lane choice at forks, its look-ahead, its speed), so
// it starts east of where the pursuit drives meet the police and their road blocks stand (up to
// x = 380): the part west of it stays a plain wide road.
inline constexpr float kDemoHighwayZoneFromX = 440.0f;
WorldZoneDesc DemoHighwayZone();

} // namespace nrtools
