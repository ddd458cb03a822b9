// The zones game audio reads: the lookup installed at start-up answers with the record of the
// zone of the named map under a point, so the audio reads the zone's own attributes (a reverb
// preset's collection key here).
#include "game/audio/AudioMapZones.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/gameplay/map/GMap.h"
#include "game/gameplay/map/GMapAudioZones.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gmtest::ElementBytes;
using gmtest::GameplayRecord;

// A map of two squares, 0..10 and 10..20 (x) by 0..10 (y).
GameplayRecord AzSquaresMap(const std::string& record, const char* mapName, const std::string& west,
                            const std::string& east)
{
    // Seven points per square, each run ending on the point it began with so the outline closes.
    // The edge x = 10 is stored once for each square.
    const std::vector<GMapPoint> points = {{0, 5},  {0, 0},  {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5},
                                           {10, 5}, {10, 0}, {20, 0}, {20, 5}, {20, 10}, {10, 10}, {10, 5}};
    // Each entry is a first point and a point count: {0, 4} takes points 0 to 3 and {3, 4} points
    // 3 to 6, so both halves use point 3, (10, 5).
    const std::vector<GMapCurve> curves = {{0, 4}, {3, 4}, {7, 4}, {10, 4}};
    const std::vector<uint16_t> zoneCurves = {0, 1, 2, 3};
    // The second and third values are a start and a count in zoneCurves; the last four are the box
    // as min x, min y, max x, max y.
    const std::vector<GMapRegionInfo> infos = {{0, 0, 2, 0, 0, 0, 10, 10}, {0, 2, 2, 0, 10, 0, 20, 10}};
    GameplayRecord g;
    g.name = record;
    g.parent = "map";
    g.texts.push_back({"Name", mapName});
    g.arrays.push_back({"MapCurve", "GMapCurve", ElementBytes(curves)});
    g.arrays.push_back({"0x6015AF2E", "GMapPoint", ElementBytes(points)});
    g.arrays.push_back({"0x0E7A1A42", "uint16_t", ElementBytes(zoneCurves)});
    g.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", ElementBytes(infos)});
    // The targets pair with MapRegionInfo by position, so west must stay first to get the 0..10
    // box.
    g.keyLinks.push_back({"MapRegion", {west, east}, true});
    return g;
}

class GMapAudioZonesFixture : public gmtest::GmRecordsFixture {
protected:
    void TearDown() override
    {
        // The maps go while their records are still loaded, since the base TearDown unloads the
        // vault. This also covers a test that stops at a failed ASSERT.
        GMapManager::Destroy();
        gmtest::GmRecordsFixture::TearDown();
    }
};

TEST_F(GMapAudioZonesFixture, TheInstalledLookupFindsTheZoneRecordOfTheNamedMap)
{
    ASSERT_EQ(Sound::gMapZoneLookup, &GMapAudioZones::ZoneAt) << "installed at start-up";
    GameplayRecord base;
    base.name = "map";
    base.isTemplate = true;
    std::vector<GameplayRecord> records = {base};
    // This map covers the same squares, so (5, 5) lies in a zone of both maps and only the name
    // can select "az/zones/hall".
    records.push_back(AzSquaresMap("az/maps/looks", "maps/zone_visual_style_map1", "az/looks/a", "az/looks/b"));
    records.push_back(AzSquaresMap("az/maps/reverb", "maps/audio_worldverb_map1", "az/zones/hall", "az/zones/street"));
    char preset[16];
    // The link target is written as hex text: "0x", eight digits and the terminator take 11 of the
    // 16 bytes.
    std::snprintf(preset, sizeof preset, "0x%08X", Attrib::StringToKey("world_reverb_01"));
    for (const char* name : {"az/looks/a", "az/looks/b", "az/zones/hall", "az/zones/street"}) {
        GameplayRecord z;
        z.name = name;
        if (std::strcmp(name, "az/zones/hall") == 0)
            z.keyLinks.push_back({"0x3AABFB8A", {preset}, false});
        records.push_back(z);
    }
    ASSERT_TRUE(LoadRecords(records));
    EXPECT_EQ(Sound::MapZoneAt("maps/audio_worldverb_map1", 5, 5), nullptr) << "before the maps are built";
    GMapManager::Create();

    const Attrib::Collection* hall = Sound::MapZoneAt("maps/audio_worldverb_map1", 5, 5);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(Attrib::Collection::GetKey(hall), nrtools::GameplayRecordKey("az/zones/hall"));
    Attrib::Instance instance(const_cast<Attrib::Collection*>(hall), nullptr);
    const void* key = instance.Get(0x3AABFB8Au).GetElementPointer(0);
    ASSERT_NE(key, nullptr);
    uint32_t value = 0;
    std::memcpy(&value, key, 4);
    EXPECT_EQ(value, Attrib::StringToKey("world_reverb_01"));

    // At (15, 5) only the edge x = 10 lies to the left, and its lower half ends at y = 5 and does
    // not count. One crossing is odd, so the point is inside.
    const Attrib::Collection* street = Sound::MapZoneAt("maps/audio_worldverb_map1", 15, 5);
    ASSERT_NE(street, nullptr);
    EXPECT_EQ(Attrib::Collection::GetKey(street), nrtools::GameplayRecordKey("az/zones/street"));
    EXPECT_EQ(Sound::MapZoneAt("maps/audio_worldverb_map1", 25, 5), nullptr) << "outside every zone";
    EXPECT_EQ(Sound::MapZoneAt("maps/audio_wallverb_map1", 5, 5), nullptr) << "a map that does not exist";
    // The records stay loaded here, so the null below comes from the missing maps alone.
    GMapManager::Destroy();
    EXPECT_EQ(Sound::MapZoneAt("maps/audio_worldverb_map1", 5, 5), nullptr) << "no maps at all";
}

} // namespace
