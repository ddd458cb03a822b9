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

// The world's edges: reset-to-point zones (type 1) over everything beyond the ground the world's
// sections cover (simulation x -600 to 650, z -650 to 650), so a car driven past an edge is put
// back inside instead of falling off. Each zone puts the car on a road near the stretch of edge it
// lies beyond, in a lane facing the way that lane runs, within the track sections loaded round a
// car at that stretch (the sections are four columns split at x = -100, 150 and 350, by two rows
// split at z = -50; a car's section and those touching it are loaded): the west edge on the
// highway's west end; the east edge beside the highway's strip on its westbound lanes 150 m back
// from its end (clear of where the police drives turn round beyond the end), beside the city on
// the loop's east street facing north; the south edge's two halves (split at x = 150) on the
// highway above them and the north edge's two halves on the loop's north street.
inline constexpr float kDemoWorldMinX = -600.0f, kDemoWorldMaxX = 650.0f;
inline constexpr float kDemoWorldMinZ = -650.0f, kDemoWorldMaxZ = 650.0f;
inline constexpr float kDemoEdgeSplitX = 150.0f;
struct DemoEdgeReset {
    const char* edge;
    float x0, x1, z0, z1; // the simulation area beyond the edge (x0 <= x < x1, z0 <= z < z1)
    float x, z, dx, dz;   // the place (simulation x, z) and the way the car faces (unit, simulation)
};
inline constexpr float kDemoEdgeFar = 20000.0f;
inline constexpr float kDemoEdgeSplitZ = -50.0f;
inline constexpr DemoEdgeReset kDemoEdgeResets[] = {
    {"west", -kDemoEdgeFar, kDemoWorldMinX, -kDemoEdgeFar, kDemoEdgeFar, -150.0f, -105.25f, 1.0f, 0.0f},
    {"east, by the highway", kDemoWorldMaxX, kDemoEdgeFar, -kDemoEdgeFar, kDemoEdgeSplitZ, 450.0f, -94.75f, -1.0f, 0.0f},
    {"east, by the city", kDemoWorldMaxX, kDemoEdgeFar, kDemoEdgeSplitZ, kDemoEdgeFar, 301.75f, 80.0f, 0.0f, 1.0f},
    {"south, west half", kDemoWorldMinX, kDemoEdgeSplitX, -kDemoEdgeFar, kDemoWorldMinZ, 0.0f, -105.25f, 1.0f, 0.0f},
    {"south, east half", kDemoEdgeSplitX, kDemoWorldMaxX, -kDemoEdgeFar, kDemoWorldMinZ, 400.0f, -94.75f, -1.0f, 0.0f},
    {"north, west half", kDemoWorldMinX, kDemoEdgeSplitX, kDemoWorldMaxZ, kDemoEdgeFar, 75.0f, 198.25f, 1.0f, 0.0f},
    {"north, east half", kDemoEdgeSplitX, kDemoWorldMaxX, kDemoWorldMaxZ, kDemoEdgeFar, 225.0f, 201.75f, -1.0f, 0.0f},
};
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
