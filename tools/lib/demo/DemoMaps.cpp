#include "demo/DemoMaps.h"

#include "game/core/attrib/AttribKey.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace nrtools {
namespace {

struct DemoMapCurve {
    uint16_t first, count;
};
struct DemoMapPoint {
    float x, y;
};
struct DemoMapRegionInfo {
    uint32_t reserved0;
    uint16_t firstZoneCurve, zoneCurveCount;
    uint32_t reserved1;
    float minX, minY, maxX, maxY;
};
static_assert(sizeof(DemoMapCurve) == 4 && sizeof(DemoMapPoint) == 8 && sizeof(DemoMapRegionInfo) == 28);

template <typename T>
std::vector<uint8_t> DemoMapBytes(const std::vector<T>& v)
{
    std::vector<uint8_t> out(v.size() * sizeof(T));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

} // namespace

void AddDemoMapRecords(std::vector<GameplayRecord>& resident)
{
    GameplayRecord mapTemplate;
    mapTemplate.name = "map";
    mapTemplate.isTemplate = true;
    resident.push_back(mapTemplate);

    // The start square -100..100 and the route square 100..300 (x), -100..100 (y). Curves: the
    // start's lower half (its left edge's lower half, the bottom, the right edge's lower half),
    // its upper half, then the route's.
    const std::vector<DemoMapPoint> points = {
        {-100, 0},  {-100, -100}, {100, -100}, {100, 0},  // 0..3   start, lower
        {100, 0},   {100, 100},   {-100, 100}, {-100, 0}, // 4..7   start, upper
        {100, 0},   {100, -100},  {300, -100}, {300, 0},  // 8..11  route, lower
        {300, 0},   {300, 100},   {100, 100},  {100, 0},  // 12..15 route, upper
    };
    const std::vector<DemoMapCurve> curves = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    const std::vector<uint16_t> zoneCurves = {0, 1, 2, 3};
    const std::vector<DemoMapRegionInfo> zones = {{0, 0, 2, 0, -100, -100, 100, 100}, {0, 2, 2, 0, 100, -100, 300, 100}};

    GameplayRecord map;
    map.name = kDemoMapRecord;
    map.parent = "map";
    map.texts.push_back({"Name", kDemoMapName});
    map.arrays.push_back({"MapCurve", "GMapCurve", DemoMapBytes(curves)});
    map.arrays.push_back({"0x6015AF2E", "GMapPoint", DemoMapBytes(points)});
    map.arrays.push_back({"0x0E7A1A42", "uint16_t", DemoMapBytes(zoneCurves)});
    map.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", DemoMapBytes(zones)});
    map.keyLinks.push_back({"MapRegion", {kDemoStartZone, kDemoRouteZone}, true});
    resident.push_back(map);

    for (const char* zone : {kDemoStartZone, kDemoRouteZone}) {
        GameplayRecord z;
        z.name = zone;
        z.texts.push_back({"DebugName", zone == kDemoStartZone ? "career start" : "demo route"});
        resident.push_back(z);
    }

    // The visual-style map over the same two squares: each zone's record name is the colour-grading
    // look that applies there, blending in over its "BlendDuration" seconds.
    GameplayRecord looks = map;
    looks.name = kDemoLookMapRecord;
    looks.texts = {{"Name", kDemoLookMapName}};
    looks.keyLinks = {{"MapRegion", {kDemoStartLook, kDemoRouteLook}, true}};
    resident.push_back(looks);
    for (const char* zone : {kDemoStartLook, kDemoRouteLook}) {
        GameplayRecord z;
        z.name = zone;
        z.floats.push_back({"BlendDuration", zone == kDemoStartLook ? 2.0f : 4.0f});
        resident.push_back(z);
    }

    // The world-reverb map over the same squares: each zone names its world reverb preset
    // (attribute 0x3AABFB8A, a collection key); and the ambience map, whose start zone names the
    // moment that plays as its bed (attribute 0xB0E68581).
    GameplayRecord reverbs = map;
    reverbs.name = kDemoReverbMapRecord;
    reverbs.texts = {{"Name", kDemoReverbMapName}};
    reverbs.keyLinks = {{"MapRegion", {kDemoStartReverbZone, kDemoRouteReverbZone}, true}};
    resident.push_back(reverbs);
    const std::pair<const char*, const char*> presets[] = {{kDemoStartReverbZone, "world_reverb_00"},
                                                           {kDemoRouteReverbZone, "world_reverb_01"}};
    for (const auto& [zone, preset] : presets) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", Attrib::StringToKey(preset));
        GameplayRecord z;
        z.name = zone;
        z.keyLinks.push_back({"0x3AABFB8A", {key}, false});
        resident.push_back(z);
    }
    GameplayRecord walls = map;
    walls.name = kDemoWallReverbMapRecord;
    walls.texts = {{"Name", kDemoWallReverbMapName}};
    walls.keyLinks = {{"MapRegion", {kDemoStartWallZone, kDemoRouteWallZone}, true}};
    resident.push_back(walls);
    GameplayRecord noWall;
    noWall.name = kDemoStartWallZone;
    resident.push_back(noWall);
    {
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", Attrib::StringToKey("wall_reverb_01"));
        GameplayRecord z;
        z.name = kDemoRouteWallZone;
        z.keyLinks.push_back({"0xE637D9FB", {key}, false});
        resident.push_back(z);
    }
    GameplayRecord ambience = map;
    ambience.name = kDemoAmbienceMapRecord;
    ambience.texts = {{"Name", kDemoAmbienceMapName}};
    ambience.keyLinks = {{"MapRegion", {kDemoStartAmbienceZone, kDemoRouteAmbienceZone}, true}};
    resident.push_back(ambience);
    GameplayRecord startBed;
    startBed.name = kDemoStartAmbienceZone;
    startBed.keyLinks.push_back({"0xB0E68581", {kDemoAmbienceBed}, false});
    resident.push_back(startBed);
    GameplayRecord quiet;
    quiet.name = kDemoRouteAmbienceZone;
    resident.push_back(quiet);

    // The off-road map: a rectangle of its own, (-100..100, -300..-20) in the map's plane (the
    // east street from x = 20 to 300, where the pursuit drives run west from where the police first
    // see them), bounded by its lower and upper halves; its zone carries the zone number (attribute
    // 0x8C75094E).
    const std::vector<DemoMapPoint> offRoadPoints = {
        {-100, -160}, {-100, -300}, {100, -300}, {100, -160}, // lower half
        {100, -160},  {100, -20},   {-100, -20}, {-100, -160}, // upper half
    };
    const std::vector<DemoMapCurve> offRoadCurves = {{0, 4}, {4, 4}};
    const std::vector<uint16_t> offRoadZoneCurves = {0, 1};
    const std::vector<DemoMapRegionInfo> offRoadZones = {{0, 0, 2, 0, -100, -300, 100, -20}};
    GameplayRecord offRoad;
    offRoad.name = kDemoOffRoadMapRecord;
    offRoad.parent = "map";
    offRoad.texts.push_back({"Name", kDemoOffRoadMapName});
    offRoad.arrays.push_back({"MapCurve", "GMapCurve", DemoMapBytes(offRoadCurves)});
    offRoad.arrays.push_back({"0x6015AF2E", "GMapPoint", DemoMapBytes(offRoadPoints)});
    offRoad.arrays.push_back({"0x0E7A1A42", "uint16_t", DemoMapBytes(offRoadZoneCurves)});
    offRoad.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", DemoMapBytes(offRoadZones)});
    offRoad.keyLinks.push_back({"MapRegion", {kDemoOffRoadZone}, true});
    resident.push_back(offRoad);
    GameplayRecord offRoadZone;
    offRoadZone.name = kDemoOffRoadZone;
    offRoadZone.ints.push_back({"0x8C75094E", kDemoOffRoadZoneNumber});
    resident.push_back(offRoadZone);
}

} // namespace nrtools
