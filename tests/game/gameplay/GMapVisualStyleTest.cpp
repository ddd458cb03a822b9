// The city's visual-style zones: the zone of "maps/zone_visual_style_map1" under a point names the
// look that applies there and gives its blend duration; the look manager of the car render side
// reads them through the zone source installed at start-up.
#include "game/gameplay/map/GMapVisualStyle.h"

#include "game/core/attrib/AttribKey.h"
#include "game/gameplay/map/GMap.h"
#include "game/render/cars/VisualLookManager.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gmtest::ElementBytes;
using gmtest::GameplayRecord;

// A map named `mapName` of two squares, 0..10 and 10..20 (x) by 0..10 (y), zones `west` and `east`.
GameplayRecord VsSquaresMap(const std::string& record, const char* mapName, const std::string& west,
                            const std::string& east)
{
    const std::vector<GMapPoint> points = {{0, 5},  {0, 0},  {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5},
                                           {10, 5}, {10, 0}, {20, 0}, {20, 5}, {20, 10}, {10, 10}, {10, 5}};
    // The curves split each square at y = 5, the height the queries use. A segment counts its
    // lower y but not its upper, so an edge broken there is crossed once, not twice.
    const std::vector<GMapCurve> curves = {{0, 4}, {3, 4}, {7, 4}, {10, 4}};
    const std::vector<uint16_t> zoneCurves = {0, 1, 2, 3};
    // The second zone starts at entry 2 of zoneCurves and takes two curves, 2 and 3, with the box
    // 10..20 by 0..10.
    const std::vector<GMapRegionInfo> infos = {{0, 0, 2, 0, 0, 0, 10, 10}, {0, 2, 2, 0, 10, 0, 20, 10}};
    GameplayRecord g;
    g.name = record;
    g.parent = "map";
    g.texts.push_back({"Name", mapName});
    g.arrays.push_back({"MapCurve", "GMapCurve", ElementBytes(curves)});
    g.arrays.push_back({"0x6015AF2E", "GMapPoint", ElementBytes(points)});
    g.arrays.push_back({"0x0E7A1A42", "uint16_t", ElementBytes(zoneCurves)});
    g.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", ElementBytes(infos)});
    g.keyLinks.push_back({"MapRegion", {west, east}, true});
    return g;
}

// A blend of zero or less leaves BlendDuration out of the record, so VsZone("looks/noon", 0.0f)
// tests a zone without the attribute, which the lookup reports as 0.
GameplayRecord VsZone(const std::string& name, float blend)
{
    GameplayRecord g;
    g.name = name;
    if (blend > 0.0f)
        g.floats.push_back({"BlendDuration", blend});
    return g;
}

class GMapVisualStyleZones : public gmtest::GmRecordsFixture {
protected:
    // Loads the records first and builds the maps from them after. It can run once per test,
    // because LoadRecords refuses a second load. A failed ASSERT_TRUE leaves only this helper, not
    // the calling test.
    void LoadMaps(bool withLookMap)
    {
        GameplayRecord base;
        base.name = "map";
        base.isTemplate = true;
        std::vector<GameplayRecord> records = {base};
        // Another map over the same squares comes first and is not the one read.
        records.push_back(VsSquaresMap("gm/maps/audio", "maps/audio_ambience_map1", "gm/zones/a", "gm/zones/b"));
        if (withLookMap)
            records.push_back(VsSquaresMap("gm/maps/looks", GMapVisualStyle::kMapName, "looks/dusk", "looks/noon"));
        // The zones of the audio map carry 9.0, so an answer taken from the wrong map shows in the
        // blend as well as in the name: (5, 5) must give 2.5.
        for (const GameplayRecord& z :
             {VsZone("gm/zones/a", 9.0f), VsZone("gm/zones/b", 9.0f), VsZone("looks/dusk", 2.5f), VsZone("looks/noon", 0.0f)})
            records.push_back(z);
        ASSERT_TRUE(LoadRecords(records));
        GMapManager::Create();
    }
    void TearDown() override
    {
        // Runs before the base TearDown unloads the records the maps were built from. In a test
        // that has already destroyed its maps this is a second call.
        GMapManager::Destroy();
        gmtest::GmRecordsFixture::TearDown();
    }
};

TEST_F(GMapVisualStyleZones, TheZoneUnderAPointNamesItsLookAndBlendDuration)
{
    LoadMaps(true);
    // The last two points miss on different axes: x = 25 is past the largest max x, 20, and y = 11
    // is past the max y, 10, of both zones.
    struct Case {
        float x, y;
        const char* look; // null: outside every zone
        float blend;
    } cases[] = {{5, 5, "looks/dusk", 2.5f}, {15, 5, "looks/noon", 0.0f}, {25, 5, nullptr, -1.0f}, {5, 11, nullptr, -1.0f}};
    for (const Case& c : cases) {
        // The preset of -1 matches no blend in the data, so a miss that still reads -1 proves the
        // output was left untouched, and "looks/noon" proves that 0 was really written.
        float blend = -1.0f;
        const char* look = GMapVisualStyle::ZoneLookAt(c.x, c.y, &blend);
        if (c.look == nullptr) {
            EXPECT_EQ(look, nullptr) << c.x << ", " << c.y;
        } else {
            ASSERT_NE(look, nullptr) << c.x << ", " << c.y;
            EXPECT_STREQ(look, c.look);
        }
        EXPECT_FLOAT_EQ(blend, c.blend) << c.x << ", " << c.y;
    }
}

TEST_F(GMapVisualStyleZones, WithoutTheLookMapEveryPlaceIsOutside)
{
    LoadMaps(false);
    float blend = -1.0f;
    // The audio map still has a zone under (5, 5), so null shows that the lookup does not fall
    // back to another map.
    EXPECT_EQ(GMapVisualStyle::ZoneLookAt(5, 5, &blend), nullptr);
    GMapManager::Destroy();
    EXPECT_EQ(GMapVisualStyle::ZoneLookAt(5, 5, &blend), nullptr) << "no maps at all";
}

TEST_F(GMapVisualStyleZones, TheLookManagerReadsTheInstalledZoneSource)
{
    LoadMaps(true);
    ASSERT_EQ(GetVisualLookZoneSource(), &GMapVisualStyle::ZoneLookAt) << "installed at start-up";
    // Static so that the lambda below can use it without a capture, and so that moving the camera
    // later changes what the hook returns.
    static bVector3 camera{5, 5, 0};
    VisualLookHooks hooks;
    hooks.cameraPosition = [](bVector3* out) {
        *out = camera;
        return true;
    };
    hooks.zoneAt = GetVisualLookZoneSource();
    VisualLookManager look;
    look.SetHooks(hooks);
    look.Init();
    // Init alone does not ask for the zone: the camera already stands in "looks/dusk", yet the
    // look stays "default" until the first Update.
    EXPECT_EQ(look.CurrentLook(), Attrib::StringToKey("default"));
    look.Update(true);
    EXPECT_EQ(look.CurrentLook(), Attrib::StringToKey("looks/dusk"));
    // Outside every zone the look is "default".
    camera = bVector3{50, 5, 0};
    look.Update(true);
    EXPECT_EQ(look.CurrentLook(), Attrib::StringToKey("default"));
    // Two changes: "default" to "looks/dusk", then back to "default". The look set by Init is not
    // counted.
    EXPECT_EQ(look.Changes(), 2u);
}

} // namespace
