// Maps and zones: the zone of a map that contains a point, found by bounding boxes and the parity
// of curve crossings, answered first from the last zone hit; maps found by name; and the indexes
// of the data that point outside their arrays.
#include "game/gameplay/map/GMap.h"

#include "game/gameplay/map/GCareerElement.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gmtest::ElementBytes;
using gmtest::GameplayRecord;
using gptest::RecordKey;

struct GmZoneSpec {
    std::string region; // the zone's record
    uint16_t firstCurve, curveCount;
    float minX, minY, maxX, maxY;
};

// A map record: curves, points, zone curves and zones.
GameplayRecord MapRecord(const std::string& name, const std::string& parent, const char* mapName,
                         const std::vector<GMapCurve>& curves, const std::vector<GMapPoint>& points,
                         const std::vector<uint16_t>& zoneCurves, const std::vector<GmZoneSpec>& zones)
{
    GameplayRecord g;
    g.name = name;
    g.parent = parent;
    if (mapName != nullptr)
        g.texts.push_back({"Name", mapName});
    g.arrays.push_back({"MapCurve", "GMapCurve", ElementBytes(curves)});
    g.arrays.push_back({"0x6015AF2E", "GMapPoint", ElementBytes(points)});
    g.arrays.push_back({"0x0E7A1A42", "uint16_t", ElementBytes(zoneCurves)});
    std::vector<GMapRegionInfo> infos;
    GameplayRecord::KeyLink regions{"MapRegion", {}, true};
    for (const GmZoneSpec& z : zones) {
        infos.push_back(GMapRegionInfo{0xDEADu, z.firstCurve, z.curveCount, 0xBEEFu, z.minX, z.minY, z.maxX, z.maxY});
        regions.targets.push_back(z.region);
    }
    g.arrays.push_back({"MapRegionInfo", "GMapRegionInfo", ElementBytes(infos)});
    if (!zones.empty())
        g.keyLinks.push_back(regions);
    return g;
}

GameplayRecord Plain(const std::string& name, const std::string& parent, bool isTemplate = false)
{
    GameplayRecord g;
    g.name = name;
    g.parent = parent;
    g.isTemplate = isTemplate;
    return g;
}

// A square 0..10 x 0..10 drawn as two curves, the lower half (0,0)->(10,0)->(10,10)... split at
// the left and right edges: curve 0 the lower outline (0,5)-(0,0)-(10,0)-(10,5), curve 1 the upper
// (10,5)-(10,10)-(0,10)-(0,5). A second zone, 10..20, shares curve 0's right edge region through
// curves 2 and 3.
GameplayRecord SquaresMap(const std::string& name, const char* mapName)
{
    std::vector<GMapPoint> points = {{0, 5},  {0, 0},  {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5},
                                     {10, 5}, {10, 0}, {20, 0}, {20, 5}, {20, 10}, {10, 10}, {10, 5}};
    std::vector<GMapCurve> curves = {{0, 4}, {3, 4}, {7, 4}, {10, 4}};
    std::vector<uint16_t> zoneCurves = {0, 1, 2, 3};
    return MapRecord(name, "map", mapName, curves, points, zoneCurves,
                     {{"gm/zones/west", 0, 2, 0, 0, 10, 10}, {"gm/zones/east", 2, 2, 10, 0, 20, 10}});
}

class GMapZones : public gmtest::GmRecordsFixture {
protected:
    void Load(std::vector<GameplayRecord> records)
    {
        records.insert(records.begin(), Plain("map", "", true));
        GameplayRecord west = Plain("gm/zones/west", "");
        west.texts.push_back({"DebugName", "West side"});
        records.push_back(west);
        records.push_back(Plain("gm/zones/east", ""));
        ASSERT_TRUE(LoadRecords(records));
    }
    static const char* ZoneName(const GMapZone* zone)
    {
        return zone != nullptr ? zone->GetRecord().GetRecordName() : "(none)";
    }
};

TEST_F(GMapZones, ASquareOfTwoCurvesContainsItsCentreAndNotAPointLeftOfIt)
{
    Load({SquaresMap("gm/maps/squares", "squares")});
    GMap map(RecordKey("gm/maps/squares"));
    ASSERT_EQ(map.GetZones().size(), 2u);
    EXPECT_STREQ(ZoneName(map.FindZoneAt(5, 5)), "gm/zones/west");
    EXPECT_EQ(map.CountCrossings(0, 5, 5) + map.CountCrossings(1, 5, 5), 1);
    EXPECT_EQ(map.FindZoneAt(-1, 5), nullptr);
    EXPECT_EQ(map.CountCrossings(0, -1, 5) + map.CountCrossings(1, -1, 5), 0);
    EXPECT_STREQ(ZoneName(map.FindZoneAt(15, 2)), "gm/zones/east");
    EXPECT_EQ(map.FindZoneAt(25, 2), nullptr);
}

TEST_F(GMapZones, APointOnTheUpperYOfASegmentDoesNotCountItOnTheLowerYItDoes)
{
    // One vertical segment (0,0)-(0,10) and a point right of it.
    Load({MapRecord("gm/maps/line", "map", "line", {{0, 2}}, {{0, 0}, {0, 10}}, {0}, {})});
    GMap map(RecordKey("gm/maps/line"));
    EXPECT_EQ(map.CountCrossings(0, 1, 10), 0); // upper y
    EXPECT_EQ(map.CountCrossings(0, 1, 0), 1);  // lower y
    EXPECT_EQ(map.CountCrossings(0, 1, 5), 1);
    EXPECT_EQ(map.CountCrossings(0, -1, 5), 0); // left of the crossing
    EXPECT_EQ(map.CountCrossings(0, 0, 5), 1);  // on it: x >= x'
}

TEST_F(GMapZones, AHorizontalSegmentNeverCounts)
{
    Load({MapRecord("gm/maps/flat", "map", "flat", {{0, 2}}, {{0, 3}, {10, 3}}, {0}, {})});
    GMap map(RecordKey("gm/maps/flat"));
    EXPECT_EQ(map.CountCrossings(0, 20, 3), 0);
}

TEST_F(GMapZones, APointOnTheBoundingBoxEdgeIsDecidedByTheCrossings)
{
    Load({SquaresMap("gm/maps/squares", "squares")});
    GMap map(RecordKey("gm/maps/squares"));
    // On the west zone's left edge (x = min x): the box lets it through, the crossings count the
    // left edge (x >= x'), so it is inside.
    EXPECT_STREQ(ZoneName(map.FindZoneAt(0, 5)), "gm/zones/west");
    // On the top edge (y = max y): no segment has y below its upper y, so it is outside both.
    EXPECT_EQ(map.FindZoneAt(5, 10), nullptr);
    // On the shared edge x = 10: the west zone counts both of its edges (even), the east its left.
    EXPECT_STREQ(ZoneName(map.FindZoneAt(10, 5)), "gm/zones/east");
}

TEST_F(GMapZones, ASecondQueryIsAnsweredFromTheLastHitZone)
{
    // Two zones over the same square: list order finds the first, the last hit answers first.
    std::vector<GMapPoint> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    Load({MapRecord("gm/maps/twins", "map", "twins", {{0, 5}}, points, {0},
                    {{"gm/zones/west", 0, 1, 0, 0, 10, 10}, {"gm/zones/east", 0, 1, 0, 0, 20, 10}})});
    GMap map(RecordKey("gm/maps/twins"));
    EXPECT_EQ(map.GetLastHitZone(), nullptr);
    GMapZone* first = map.FindZoneAt(5, 5);
    EXPECT_STREQ(ZoneName(first), "gm/zones/west");
    EXPECT_EQ(map.GetLastHitZone(), first);
    EXPECT_EQ(map.FindZoneAt(6, 6), first);
    // A miss keeps the last hit zone.
    EXPECT_EQ(map.FindZoneAt(50, 50), nullptr);
    EXPECT_EQ(map.GetLastHitZone(), first);
}

TEST_F(GMapZones, IndexesOutsideTheirArraysAreSkipped)
{
    // Zone entries beyond the zone-curve list, a zone curve beyond the curves, and a curve whose
    // points run past the point array.
    std::vector<GMapPoint> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<GMapCurve> curves = {{0, 5}, {3, 60000}, {9000, 4}};
    std::vector<uint16_t> zoneCurves = {0, 7, 1, 2};
    Load({MapRecord("gm/maps/broken", "map", "broken", curves, points, zoneCurves,
                    {{"gm/zones/west", 0, 2, 0, 0, 10, 10},     // curve 0 and the missing curve 7
                     {"gm/zones/east", 2, 65000, 0, 0, 10, 10}})}); // curves 1, 2 and entries past the list
    GMap map(RecordKey("gm/maps/broken"));
    EXPECT_STREQ(ZoneName(map.FindZoneAt(5, 5)), "gm/zones/west");
    EXPECT_EQ(map.CountCrossings(7, 5, 5), 0);
    EXPECT_EQ(map.CountCrossings(2, 5, 5), 0);
    // Curve 1 keeps only the segments its points give: (0,10)-(0,0) is left of (5, 5).
    EXPECT_EQ(map.CountCrossings(1, 5, 5), 1);
}

TEST_F(GMapZones, MapsWithMoreThanSixtyFourCurvesCountOnTheHeap)
{
    // 70 curves: 69 far-away single segments, then the square.
    std::vector<GMapPoint> points;
    std::vector<GMapCurve> curves;
    for (uint16_t i = 0; i < 69; ++i) {
        curves.push_back({uint16_t(points.size()), 2});
        points.push_back({1000.0f + i, 1000.0f});
        points.push_back({1000.0f + i, 1001.0f});
    }
    curves.push_back({uint16_t(points.size()), 5});
    for (GMapPoint p : std::vector<GMapPoint>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
        points.push_back(p);
    Load({MapRecord("gm/maps/many", "map", "many", curves, points, {69}, {{"gm/zones/west", 0, 1, 0, 0, 10, 10}})});
    GMap map(RecordKey("gm/maps/many"));
    EXPECT_EQ(map.GetCurveCount(), 70u);
    EXPECT_STREQ(ZoneName(map.FindZoneAt(5, 5)), "gm/zones/west");
    EXPECT_EQ(map.FindZoneAt(11, 5), nullptr);
}

TEST_F(GMapZones, TheManagerBuildsEveryMapAndFindsThemByName)
{
    GameplayRecord city = Plain("maps/city_template", "map", true);
    GameplayRecord mapTemplate = Plain("map", "", true);
    mapTemplate.children = {"maps/city_template"};
    std::vector<GameplayRecord> records = {mapTemplate, city, SquaresMap("gm/maps/audio", "Audio"),
                                           SquaresMap("gm/maps/city", "City")};
    records.back().parent = "maps/city_template";
    records.push_back(MapRecord("gm/maps/nameless", "map", nullptr, {}, {}, {}, {}));
    records.push_back(Plain("gm/zones/west", ""));
    records.push_back(Plain("gm/zones/east", ""));
    ASSERT_TRUE(LoadRecords(records));

    GMapManager manager;
    manager.Build();
    // Every record that derives from "map", then again those deriving from its child template.
    size_t audio = 0, city2 = 0, nameless = 0;
    for (const GMap* m : manager.GetMaps()) {
        const uint32_t key = m->GetRecord().GetCollectionKey();
        audio += key == RecordKey("gm/maps/audio");
        city2 += key == RecordKey("gm/maps/city");
        nameless += key == RecordKey("gm/maps/nameless");
    }
    EXPECT_EQ(audio, 1u);
    EXPECT_EQ(city2, 2u);
    EXPECT_EQ(nameless, 1u);
    EXPECT_EQ(manager.GetMaps().size(), 4u);

    GMap* found = manager.FindByName("City");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetRecord().GetCollectionKey(), RecordKey("gm/maps/city"));
    EXPECT_EQ(manager.FindByName("city"), nullptr); // case-sensitive
    EXPECT_EQ(manager.FindByName("Nowhere"), nullptr);
    EXPECT_EQ(GMap::FindByName(nullptr, "City"), nullptr);
    EXPECT_STREQ(ZoneName(manager.FindByName("Audio")->FindZoneAt(15, 5)), "gm/zones/east");
}

TEST_F(GMapZones, ArraysOfTheWrongElementSizeReadAsEmpty)
{
    // Zone records and curves written as 2-byte elements: not this map's data, nothing is read
    // past them.
    GameplayRecord g = SquaresMap("gm/maps/narrow", "narrow");
    for (auto& a : g.arrays)
        if (a.attribute == "MapRegionInfo" || a.attribute == "MapCurve")
            a.type = "uint16_t";
    Load({g});
    GMap map(RecordKey("gm/maps/narrow"));
    EXPECT_TRUE(map.GetZones().empty());
    EXPECT_EQ(map.GetCurveCount(), 0u);
    EXPECT_EQ(map.FindZoneAt(5, 5), nullptr);
}

TEST_F(GMapZones, ASingleElementOfTheWrongSizeReadsAsEmpty)
{
    // One 2-byte element each for the curves and the zone records: a single element holds only
    // what its type holds, so neither is read as a whole curve or zone record.
    GameplayRecord g = SquaresMap("gm/maps/single", "single");
    for (auto& a : g.arrays)
        if (a.attribute == "MapRegionInfo" || a.attribute == "MapCurve") {
            a.type = "uint16_t";
            a.bytes.resize(2);
        }
    Load({g});
    GMap map(RecordKey("gm/maps/single"));
    EXPECT_TRUE(map.GetZones().empty());
    EXPECT_EQ(map.GetCurveCount(), 0u);
    EXPECT_EQ(map.FindZoneAt(5, 5), nullptr);
}

TEST_F(GMapZones, AMapWithoutItsAttributesHasNoZonesAndFindsNothing)
{
    Load({Plain("gm/maps/empty", "map")});
    GMap map(RecordKey("gm/maps/empty"));
    EXPECT_TRUE(map.GetZones().empty());
    EXPECT_EQ(map.GetCurveCount(), 0u);
    EXPECT_EQ(map.FindZoneAt(0, 0), nullptr);
    EXPECT_EQ(map.GetName(), nullptr);
    GMap unbound(0x1234u);
    EXPECT_EQ(unbound.FindZoneAt(0, 0), nullptr);
}

TEST_F(GMapZones, ACareerElementAnswersItsDebugName)
{
    Load({});
    GCareerElement west(RecordKey("gm/zones/west"));
    EXPECT_STREQ(west.GetDebugName(), "West side");
    GCareerElement east(RecordKey("gm/zones/east"));
    EXPECT_STREQ(east.GetDebugName(), "");
    GCareerElement none(0x42u);
    EXPECT_STREQ(none.GetDebugName(), "");
}

} // namespace
