#pragma once
// The demo's track region "DEMO": the small city (DemoCity.h) cut into the eight streamed track
// sections of its world collision (DemoCityCollision.h), and the files the game reads to stream
// them:
//   - "GLOBAL\\GLOBALB.LZC": the region table (one region, "DEMO"), a compressed block read at boot;
//   - "TRACKS\\DEMO.BUN": the region bundle: the stream's section table, the visible-section pack
//     (one drivable boundary per section, covering the city; each section sees itself and its
//     neighbours), the zone pack (the city's four districts, DemoDistricts.h) and the track
//     markers (the showroom's, kDemoShowroomMarkerName);
//   - "TRACKS\\STREAMDEMO.BUN": the stream file, each city section's chunks holding its world
//     collision pack and its scenery (a grid of street lamps), plus the sections 24000 and 25000
//     every set needs (padding only);
//   - "TRACKS\\PrecullerBooBooScript.hoo": the preculler script (no cell of the demo is excluded).
// The section numbers are those of the collision packs (1..8, letter A); the boundaries are in
// world ground coordinates, a simulation point (x, y, z) lying at (z, -x).
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCityCollision.h"
#include "formats/RoadPackWriter.h"
#include "formats/SceneryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

constexpr const char* kDemoRegionName = "DEMO";
constexpr int16_t kDemoRegionId = 1;
constexpr const char* kDemoGlobalBPath = "GLOBAL\\GLOBALB.LZC";
constexpr const char* kDemoRegionBundlePath = "TRACKS\\DEMO.BUN";
constexpr const char* kDemoTrackStreamPath = "TRACKS\\STREAMDEMO.BUN";
constexpr const char* kDemoPrecullerScriptPath = "TRACKS\\PrecullerBooBooScript.hoo";
// The showroom's place ("TrackMarkerFE", a track marker of the region bundle): the garage's car
// stands on the middle of the west street (x = 0 of the city) 30 m north of the loop's corner A,
// heading north (render axes: x north, y west, z up), with the street running on ahead of it. The
// showroom stands the car's body centre on the marker, so the marker lies as high over the street
// as a demo car rests its body's centre.
constexpr const char* kDemoShowroomMarkerName = "TrackMarkerFE";
constexpr float kDemoShowroomMarker[3] = {30.0f, 0.0f, kDemoStreetLevel + kDemoCarRestHeight};
// The model of the street lamps standing in a grid over every city section (its scenery).
constexpr const char* kDemoStreetLampModel = "DEMO_STREET_LAMP";

struct DemoTrackSection {
    int16_t number = 0;
    std::string name;
    // The boundary's corners in world ground coordinates, and the section's visible list.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<int16_t> visible;
    uint32_t offset = 0, size = 0; // where its chunks lie in the stream file
    bool hasCollision = true;
};

struct DemoTrack {
    std::vector<uint8_t> globalB;       // the compressed block of the region-table chunk stream
    std::vector<uint8_t> globalBChunks; // that chunk stream uncompressed
    std::vector<uint8_t> regionBundle;
    std::vector<uint8_t> streamFile;
    std::string precullerScript;
    std::vector<DemoTrackSection> sections; // the city's drivable sections, by number
};

// The street lamps of a section's scenery: a 3 x 3 grid of kDemoStreetLampModel over the section
// (a quarter of its shorter side apart, starting a quarter in), standing on the ground, without
// the points that lie on a road or bridge or within kDemoStreetLampClearance metres of one.
constexpr float kDemoStreetLampClearance = 2.0f;
SceneryPackDesc DemoStreetLampGrid(const DemoTrackSection& section, const DemoCollisionSection& area);

// The demo region of the city whose road pack is `city`. `sectionWithoutCollision` (bad content for
// tests) names a section whose chunks are written without its collision pack; 0 for none. False,
// with a message, when a collision pack cannot be made.
bool WriteDemoTrack(const RoadPack& city, DemoTrack& out, int16_t sectionWithoutCollision = 0);

// The world ground point of a simulation point (x, z).
inline void DemoSimToGround(float simX, float simZ, float& groundX, float& groundY)
{
    groundX = simZ;
    groundY = -simX;
}

} // namespace nrtools
