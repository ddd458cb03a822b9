// Road network pack loading and checks, segment geometry, lane profiles, the nearest-segment
// search and the race marks.
#include "RoadFixtures.h"

#include "game/core/group/UGroup.h"
#include "game/core/math/bCubicSegment.h"
#include "game/world/WorldSimulation.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackLane;
using nrtools::RoadPackNode;
using nrtools::RoadPackProfile;
using nrtools::RoadPackSegment;

namespace {

// Two traffic lanes each way, 3.5 m wide, centres at 1.75 and 5.25 m from the reference line.
RoadPackProfile FourLanes()
{
    RoadPackProfile p;
    p.lanes = {{1, 3.5f, 5.25f}, {1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    p.split = 2;
    return p;
}

RoadPackSegment Seg(uint16_t a, uint16_t b, int16_t road, uint16_t flags = 0)
{
    RoadPackSegment s;
    s.node0 = a;
    s.node1 = b;
    s.road = road;
    s.flags = flags;
    return s;
}

// Fills in every node's segment list from the segments.
void LinkNodes(RoadPack& pack)
{
    for (RoadPackNode& n : pack.nodes)
        n.segments.clear();
    for (size_t i = 0; i < pack.segments.size(); ++i) {
        pack.nodes[pack.segments[i].node0].segments.push_back(uint16_t(i));
        pack.nodes[pack.segments[i].node1].segments.push_back(uint16_t(i));
    }
}

// A straight east-west road (road 0: nodes 0-1-2 along x at z = 0) and a north-south road
// (road 1: nodes 3-4 along z at x = 300), every node with the four-lane profile.
RoadPack TwoRoads()
{
    RoadPack pack;
    pack.profiles = {FourLanes()};
    pack.nodes = {{0, 0, 0, 0, {}}, {100, 0, 0, 0, {}}, {200, 0, 0, 0, {}}, {300, 0, -100, 0, {}}, {300, 0, 100, 0, {}}};
    pack.segments = {Seg(0, 1, 0), Seg(1, 2, 0), Seg(3, 4, 1)};
    pack.roads = {{256, 255, 11}, {256, 255, 22}};
    LinkNodes(pack);
    return pack;
}

} // namespace

TEST(RoadPack, WriterRoundTripsThroughTheLoader)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    RoadPackProfile odd;
    odd.lanes = {{1, 3.0f, 2.0f}, {-3, 0.5f, 7.25f}, {2, 12.0f, 30.0f}};
    odd.split = 1;
    pack.profiles.push_back(odd);
    pack.nodes[4].profile = 1;
    pack.nodes[3].profile = -1;
    pack.segments[2].flags = kSegCurved | kSegOneWay;
    pack.segments[2].handle0[0] = 30.0f;
    pack.segments[2].handle0[2] = 40.0f;
    pack.segments[2].handle1[0] = -12.0f;
    pack.segments[2].handle1[1] = 2.0f;
    pack.roads[1].distanceWeight = 300;
    pack.grid.origin[0] = -500.0f;
    pack.grid.origin[2] = -250.0f;
    pack.grid.cellSize = 50.0f;
    pack.grid.rows = 10;
    pack.grid.columns = 20;
    pack.grid.sections = {{2100, 0, 0, 10, 5}, {2200, 5, 0, 10, 5}};
    pack.sectionValue = 0xC0FFEE;
    scope.Load(pack);

    ASSERT_TRUE(WRoadNetwork::IsValid());
    ASSERT_EQ(WRoadNetwork::GetProfileCount(), 2);
    ASSERT_EQ(WRoadNetwork::GetNodeCount(), 5);
    ASSERT_EQ(WRoadNetwork::GetSegmentCount(), 3);
    ASSERT_EQ(WRoadNetwork::GetRoadCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const RoadLaneProfile& got = *WRoadNetwork::GetProfile(p);
        const RoadPackProfile& want = pack.profiles[size_t(p)];
        ASSERT_EQ(got.laneCount, want.lanes.size());
        EXPECT_EQ(got.split, want.split);
        for (size_t k = 0; k < want.lanes.size(); ++k) {
            EXPECT_EQ(RoadLaneProfile::LaneType(got.lanes[k]), want.lanes[k].type) << p << "/" << k;
            EXPECT_NEAR(RoadLaneProfile::LaneWidth(got.lanes[k]), want.lanes[k].width, 0.007f);
            EXPECT_NEAR(RoadLaneProfile::LaneOffset(got.lanes[k]), want.lanes[k].offset, 0.007f);
        }
    }
    for (int i = 0; i < 5; ++i) {
        const RoadNode& n = *WRoadNetwork::GetNode(i);
        const RoadPackNode& want = pack.nodes[size_t(i)];
        EXPECT_EQ(n.Position(), (bVector3{want.x, want.y, want.z}));
        EXPECT_EQ(n.index, i);
        EXPECT_EQ(n.profile, want.profile);
        ASSERT_EQ(n.SegmentCount(), int(want.segments.size()));
        for (size_t k = 0; k < want.segments.size(); ++k)
            EXPECT_EQ(n.segments[k], want.segments[k]);
    }
    for (int i = 0; i < 3; ++i) {
        const RoadSegment& s = *WRoadNetwork::GetSegment(i);
        const RoadPackSegment& want = pack.segments[size_t(i)];
        EXPECT_EQ(s.node[0], want.node0);
        EXPECT_EQ(s.node[1], want.node1);
        EXPECT_EQ(s.road, want.road);
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.flags & ~uint16_t(kSegOnRoute | kSegRouteForward), want.flags);
        EXPECT_NEAR(s.Length(), i < 2 ? 100.0f : 200.0f, 0.01f);
        bVector3 h0, h1;
        s.GetHandle(0, &h0);
        s.GetHandle(1, &h1);
        EXPECT_NEAR(h0.x, want.handle0[0], 0.3f);
        EXPECT_NEAR(h0.z, want.handle0[2], 0.3f);
        EXPECT_NEAR(h1.x, want.handle1[0], 0.3f);
        EXPECT_NEAR(h1.y, want.handle1[1], 0.3f);
    }
    // Segment 0 and 1 are 100 m: the road's length word holds their units.
    EXPECT_EQ(WRoadNetwork::GetRoad(0)->length, 2 * nrtools::RoadSegmentLengthUnits(100.0f));
    EXPECT_EQ(WRoadNetwork::GetRoad(0)->roadId, 11);
    EXPECT_EQ(WRoadNetwork::GetRoad(1)->roadId, 22);
    // The route reset at start-up rewrites every distance weight.
    EXPECT_EQ(WRoadNetwork::GetRoad(1)->distanceWeight, 256);

    // The world grid's description and the section record travel with the pack.
    const UGroup::Block& block = *WRoadNetwork::GetPack();
    EXPECT_EQ(CARP::GetSectionValue(block, 0), 0xC0FFEEu);
    const uint32_t cdat = UGroup::FindChild(block, 0, RoadPackTag::kGridData);
    ASSERT_NE(cdat, UGroup::ChildrenEnd(block, 0));
    const uint32_t cgrd = UGroup::FindItem(block, cdat, RoadPackTag::kGridHeader);
    ASSERT_NE(cgrd, UGroup::ItemsEnd(block, cdat));
    const uint8_t* grid = block.At(UGroup::ItemData(block, cgrd), 32);
    ASSERT_NE(grid, nullptr);
    float origin[4], cell;
    uint32_t rows, columns;
    std::memcpy(origin, grid, 16);
    std::memcpy(&cell, grid + 16, 4);
    std::memcpy(&rows, grid + 24, 4);
    std::memcpy(&columns, grid + 28, 4);
    EXPECT_EQ(origin[0], -500.0f);
    EXPECT_EQ(origin[2], -250.0f);
    EXPECT_EQ(cell, 50.0f);
    EXPECT_EQ(rows, 10u);
    EXPECT_EQ(columns, 20u);
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t item = UGroup::FindItem(block, cdat, RoadPackTag::kSectionEntry + n);
        ASSERT_NE(item, UGroup::ItemsEnd(block, cdat));
        const uint8_t* e = block.At(UGroup::ItemData(block, item), 10);
        ASSERT_NE(e, nullptr);
        uint16_t words[5];
        std::memcpy(words, e, 10);
        const nrtools::RoadPackSectionEntry& want = pack.grid.sections[n];
        EXPECT_EQ(words[0], want.key);
        EXPECT_EQ(words[1], want.firstRow);
        EXPECT_EQ(words[2], want.firstColumn);
        EXPECT_EQ(words[3], want.columns);
        EXPECT_EQ(words[4], want.rows);
    }
}

TEST(RoadPack, RefusesPacksWhoseCountsOrIndexesDoNotFit)
{
    struct Case {
        const char* name;
        void (*spoil)(RoadPack&);
        const char* message;
    } cases[] = {
        {"eight segments at a node", [](RoadPack& p) { p.nodes[1].segmentCountOverride = 8; }, "at most 7"},
        {"node names a missing segment", [](RoadPack& p) { p.nodes[1].segments[1] = 3; }, "names segment 3 of 3"},
        {"node names a missing profile", [](RoadPack& p) { p.nodes[2].profile = 1; }, "lane profile 1 of 1"},
        {"node names a negative profile", [](RoadPack& p) { p.nodes[2].profile = -2; }, "lane profile -2"},
        {"segment names a missing node", [](RoadPack& p) { p.segments[2].node1 = 5; }, "names nodes 3 and 5 of 5"},
        {"segment names a missing road", [](RoadPack& p) { p.segments[0].road = 2; }, "names road 2 of 2"},
        {"sixteen lanes", [](RoadPack& p) { p.profiles[0].laneCountOverride = 16; }, "at most 15 lanes"},
        {"split past the lanes", [](RoadPack& p) { p.profiles[0].split = 5; }, "split at 5"},
        {"section past the last row", [](RoadPack& p) { p.grid.sections.push_back({7, 1, 0, 1, 1}); },
         "section entry 1 (1 x 1 cells at row 1, column 0) leaves the 1 x 1 world grid"},
        {"section of 65535 x 65535 cells",
         [](RoadPack& p) {
             p.grid.rows = p.grid.columns = 256;
             p.grid.sections = {{7, 0, 0, 65535, 65535}};
         },
         "section entry 0 (65535 x 65535 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadNetworkScope scope;
        RoadPack pack = TwoRoads();
        c.spoil(pack);
        scope.Load(pack);
        EXPECT_FALSE(WRoadNetwork::IsValid());
        EXPECT_EQ(WRoadNetwork::GetPack(), nullptr);
        EXPECT_EQ(WRoadNetwork::GetNodeCount(), 0);
        EXPECT_NE(std::string(WRoadNetwork::GetLastError()).find(c.message), std::string::npos)
            << WRoadNetwork::GetLastError();
    }
}

TEST(RoadPack, RefusesTablesCutShortByTheChunkEnd)
{
    RoadNetworkScope scope;
    std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(TwoRoads());
    // The segment table is the last payload: a chunk ending inside it is refused.
    const uint32_t cut = 16;
    uint32_t size;
    std::memcpy(&size, bytes.data() + 4, 4);
    size -= cut;
    std::memcpy(bytes.data() + 4, &size, 4);
    bytes.resize(bytes.size() - cut);
    scope.chunk = LoadedChunk(bytes);
    EXPECT_TRUE(WRoadNetwork::LoadChunk(scope.chunk.Chunk()));
    WRoadNetwork::Init(0);
    EXPECT_FALSE(WRoadNetwork::IsValid());
    EXPECT_NE(std::string(WRoadNetwork::GetLastError()).find("segments do not fit"), std::string::npos)
        << WRoadNetwork::GetLastError();
}

TEST(RoadPack, RefusesTablesThatShareBytes)
{
    // The road records are laid over the segment records: a route reset writing the roads'
    // weights would rewrite the segments' node indexes.
    RoadNetworkScope scope;
    std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(TwoRoads());
    auto recordOf = [&](uint32_t tag) {
        for (size_t at = 16; at + 16 <= bytes.size(); at += 16) {
            uint32_t word;
            std::memcpy(&word, bytes.data() + at, 4);
            if (word == tag)
                return at;
        }
        return size_t(0);
    };
    const size_t roads = recordOf(RoadPackTag::kRoads), segments = recordOf(RoadPackTag::kSegments);
    ASSERT_NE(roads, 0u);
    ASSERT_NE(segments, 0u);
    uint32_t segmentData;
    std::memcpy(&segmentData, bytes.data() + segments + 12, 4);
    const uint32_t roadData = uint32_t(segmentData + (segments - roads));
    std::memcpy(bytes.data() + roads + 12, &roadData, 4);
    scope.chunk = LoadedChunk(bytes);
    EXPECT_TRUE(WRoadNetwork::LoadChunk(scope.chunk.Chunk()));
    WRoadNetwork::Init(0);
    EXPECT_FALSE(WRoadNetwork::IsValid());
    EXPECT_NE(std::string(WRoadNetwork::GetLastError()).find("share bytes"), std::string::npos)
        << WRoadNetwork::GetLastError();
}

TEST(RoadPack, RefusesTablesAtMisalignedOffsets)
{
    // The records are read in place: a node or profile table moved two bytes off its records'
    // alignment (its floats would be read misaligned) is refused.
    const struct {
        uint32_t tag;
        const char* name;
    } cases[] = {{RoadPackTag::kNodes, "nodes"}, {RoadPackTag::kProfiles, "lane profiles"}};
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(TwoRoads());
        size_t record = 0;
        for (size_t at = 16; at + 16 <= bytes.size() && record == 0; at += 16) {
            uint32_t word;
            std::memcpy(&word, bytes.data() + at, 4);
            if (word == c.tag)
                record = at;
        }
        ASSERT_NE(record, 0u) << c.name;
        uint32_t data;
        std::memcpy(&data, bytes.data() + record + 12, 4);
        data += 2;
        std::memcpy(bytes.data() + record + 12, &data, 4);
        scope.chunk = LoadedChunk(bytes);
        EXPECT_TRUE(WRoadNetwork::LoadChunk(scope.chunk.Chunk()));
        WRoadNetwork::Init(0);
        EXPECT_FALSE(WRoadNetwork::IsValid()) << c.name;
        EXPECT_EQ(std::string(WRoadNetwork::GetLastError()),
                  "road pack refused: " + std::string(c.name) + " table at a misaligned offset");
    }
}

TEST(RoadPack, WithoutNetworkOrNodesStaysInvalid)
{
    {
        RoadNetworkScope scope;
        RoadPack pack = TwoRoads();
        pack.withNetwork = false;
        scope.Load(pack);
        EXPECT_NE(WRoadNetwork::GetPack(), nullptr);
        EXPECT_FALSE(WRoadNetwork::IsValid());
        EXPECT_EQ(WRoadNetwork::GetSegmentCount(), 0);
    }
    {
        // Segments and roads counted but no nodes: the counts are kept, no table is bound and no
        // mark touches the records.
        RoadNetworkScope scope;
        RoadPack pack = TwoRoads();
        pack.nodes.clear();
        pack.segments[0].flags = kSegOnRoute;
        scope.Load(pack);
        EXPECT_FALSE(WRoadNetwork::IsValid());
        EXPECT_EQ(WRoadNetwork::GetSegmentCount(), 3);
        EXPECT_EQ(WRoadNetwork::GetRoadCount(), 2);
        EXPECT_EQ(WRoadNetwork::GetSegment(0), nullptr);
        EXPECT_EQ(WRoadNetwork::GetRoad(0), nullptr);
        ScriptedRace race;
        race.shortcuts = {{{0, 0, 0}, {1, 0, 0}}};
        InstallRace(&race);
        WRoadNetwork::SetRaceRouteFlag(true);
        WRoadNetwork::MarkShortcutRoads();
        WRoadNetwork::MarkBarriers();
        WRoadNetwork::ResetRaceRoute();
        WRoadNetwork::MarkRouteJunctionLinks();
        const int path[] = {0, 1};
        WRoadNetwork::MarkRouteFromPath(path);
        EXPECT_EQ(WRoadNetwork::FindUnroutedShortcutSegment(), -1);
        EXPECT_EQ(WRoadNetwork::GetShortcutOfPath(path), 255);
        EXPECT_FALSE(WRoadNetwork::IsRaceRouteSet());
        bVector3 p;
        float t;
        EXPECT_EQ(WRoadNetwork::FindNearestSegment({}, {0, 0, 0}, {1, 0, 0}, 1.0f, &p, &t), -1);
        // The file's bytes were not touched: the route bit written by the pack is still there.
        const uint8_t* payload = scope.chunk.Chunk()->GetAlignedData();
        bool found = false;
        for (size_t at = 0; at + 22 <= scope.chunk.Size() - 16 && !found; at += 2) {
            uint16_t words[6];
            std::memcpy(words, payload + at, 12);
            found = words[0] == 0 && words[1] == 1 && words[3] == 0 && words[4] == 0 && words[5] == kSegOnRoute;
        }
        EXPECT_TRUE(found);
    }
}

TEST(RoadPack, OtherChunkIdsAreNotHandled)
{
    RoadNetworkScope scope;
    std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(TwoRoads());
    bytes[0] = 0x01; // id 0x3B801
    LoadedChunk other(bytes);
    EXPECT_FALSE(WRoadNetwork::LoadChunk(other.Chunk()));
    EXPECT_FALSE(WRoadNetwork::UnloadChunk(other.Chunk()));
}

TEST(RoadPack, UnloadClearsTheTablesAndInvalidatesTheNetwork)
{
    RoadNetworkScope scope;
    int told = 0;
    static int* sTold;
    sTold = &told;
    WRoadNetwork::SetPackListener([](const UGroup::Block* pack, uint32_t) { *sTold += pack ? 1 : 100; });
    scope.Load(TwoRoads());
    ASSERT_TRUE(WRoadNetwork::IsValid());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(WRoadNetwork::UnloadChunk(scope.chunk.Chunk()));
    EXPECT_EQ(told, 101);
    EXPECT_FALSE(WRoadNetwork::IsValid());
    EXPECT_EQ(WRoadNetwork::GetSegmentCount(), 0);
    EXPECT_EQ(WRoadNetwork::GetSegment(0), nullptr);
    EXPECT_EQ(WRoadNetwork::GetNode(0), nullptr);
    EXPECT_EQ(WRoadNetwork::GetRoad(0), nullptr);
    EXPECT_EQ(WRoadNetwork::GetPack(), nullptr);
    bVector3 p;
    float t;
    EXPECT_EQ(WRoadNetwork::FindNearestSegment({}, {50, 0, 0}, {1, 0, 0}, 1.0f, &p, &t), -1);
    // The memory may go now; marks that run later touch nothing.
    scope.chunk = LoadedChunk();
    WRoadNetwork::MarkBarriers();
    WRoadNetwork::ResetRaceRoute();
}

TEST(RoadPack, LoadingTheSamePackTwiceKeepsOneGridOneCollisionTableAndOneNetwork)
{
    RoadNetworkScope scope;
    scope.Load(TwoRoads());
    WGridMaker* maker = WGridMaker::Existing();
    WCollisionAssets* assets = WCollisionAssets::Get();
    ASSERT_NE(maker, nullptr);
    ASSERT_NE(assets, nullptr);
    EXPECT_TRUE(WRoadNetwork::LoadChunk(scope.chunk.Chunk()));
    EXPECT_EQ(WGridMaker::Existing(), maker);
    EXPECT_EQ(WCollisionAssets::Get(), assets);
    EXPECT_TRUE(maker->HasRoadPack());
    EXPECT_TRUE(WRoadNetwork::IsValid());
    EXPECT_EQ(WRoadNetwork::GetSegmentCount(), 3);
    EXPECT_EQ(WRoadNetwork::GetNode(4)->Position(), (bVector3{300, 0, 100}));
    EXPECT_TRUE(WRoadNetwork::UnloadChunk(scope.chunk.Chunk()));
    EXPECT_FALSE(maker->HasRoadPack());
}

TEST(RoadPack, TheWorldReportsWhetherTheNetworkIsLoaded)
{
    RoadNetworkScope scope;
    world_test::WorldSeamScope worldSeam;
    IWorld& world = Seam<IWorld>::Get();
    EXPECT_FALSE(world.IsRoadNetworkLoaded());
    scope.Load(TwoRoads());
    EXPECT_TRUE(world.IsRoadNetworkLoaded());
    scope.Unload();
    EXPECT_FALSE(world.IsRoadNetworkLoaded());
}

TEST(RoadPack, LoadedAgainAtAnotherAddressRebinds)
{
    RoadNetworkScope scope;
    scope.Load(TwoRoads());
    const LoadedChunk first = LoadedChunk(std::vector<uint8_t>(scope.chunk.Bytes(), scope.chunk.Bytes() + scope.chunk.Size()));
    WRoadNetwork::UnloadChunk(scope.chunk.Chunk());
    // The relocated bytes move 48 bytes further on.
    scope.chunk = LoadedChunk();
    scope.chunk.Place(first.Bytes(), first.Size(), 3);
    ASSERT_TRUE(WRoadNetwork::LoadChunk(scope.chunk.Chunk()));
    ASSERT_TRUE(WRoadNetwork::IsValid());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(WRoadNetwork::GetNode(0)) >= scope.chunk.Bytes(), true);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(WRoadNetwork::GetNode(0)) < scope.chunk.Bytes() + scope.chunk.Size(), true);
    EXPECT_EQ(WRoadNetwork::GetNode(4)->Position(), (bVector3{300, 0, 100}));
}

// ---- geometry ----

TEST(RoadGeometry, SegmentPointClampsToTheNodes)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    pack.nodes[3] = {300.1f, 0.3f, -100.7f, 0, {}};
    pack.segments[2].flags = kSegCurved;
    pack.segments[2].handle0[0] = 40.0f;
    pack.segments[2].handle1[0] = 40.0f;
    LinkNodes(pack);
    scope.Load(pack);
    struct Case {
        int segment;
        float t;
        int node;
    } cases[] = {{0, 1.7f, 1}, {0, 1.0f, 1}, {0, -0.3f, 0}, {2, 1.7f, 4}, {2, -5.0f, 3}, {2, 0.0f, 3}};
    for (const Case& c : cases) {
        bVector3 p;
        WRoadNetwork::GetSegmentPoint(*WRoadNetwork::GetSegment(c.segment), c.t, &p);
        EXPECT_EQ(p, WRoadNetwork::GetNode(c.node)->Position()) << c.segment << " at " << c.t;
    }
    // The curve bulges towards +x by 3/4 of its handles at the middle.
    bVector3 mid, tangent;
    WRoadNetwork::GetSegmentPointAndTangent(2, 0.5f, &mid, &tangent);
    EXPECT_NEAR(mid.x, 300.05f + 0.75f * 40.0f * (127.0f / 127.0f), 0.2f);
    EXPECT_NEAR(tangent.z, 1.0f, 1e-3f);
}

TEST(RoadGeometry, SplineAndEndTangentsFollowTheHandles)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    pack.segments[2].flags = kSegCurved;
    pack.segments[2].handle0[0] = 40.0f;
    pack.segments[2].handle0[2] = 30.0f;
    pack.segments[2].handle1[0] = 20.0f;
    pack.segments[2].handle1[2] = -60.0f;
    scope.Load(pack);
    const RoadSegment& s = *WRoadNetwork::GetSegment(2);
    bCubicSegment spline;
    WRoadNetwork::BuildSegmentCurve(s, &spline);
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        bVector3 p;
        WRoadNetwork::GetSegmentPoint(s, t, &p);
        const bVector4 q = spline.Evaluate(t);
        EXPECT_NEAR(q.x, p.x, 1e-3f) << t;
        EXPECT_NEAR(q.y, p.y, 1e-3f) << t;
        EXPECT_NEAR(q.z, p.z, 1e-3f) << t;
    }
    // Travel leaves node 0 along handle 0 and reaches node 1 against handle 1.
    float x, z;
    s.GetEndTangent2D(0, &x, &z);
    EXPECT_NEAR(x, 0.8f, 0.01f);
    EXPECT_NEAR(z, 0.6f, 0.01f);
    s.GetEndTangent2D(1, &x, &z);
    EXPECT_NEAR(x, -20.0f / std::sqrt(4000.0f), 0.01f);
    EXPECT_NEAR(z, 60.0f / std::sqrt(4000.0f), 0.01f);
    bVector3 p, tangent;
    WRoadNetwork::GetSegmentPointAndTangent(s, 0.0f, &p, &tangent);
    EXPECT_NEAR(tangent.x, 0.8f, 0.01f);
    EXPECT_NEAR(tangent.z, 0.6f, 0.01f);
}

TEST(RoadGeometry, ProjectionRefinementAndLateralOffset)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    pack.segments[2].flags = kSegCurved;
    pack.segments[2].handle0[0] = 40.0f;
    pack.segments[2].handle1[0] = 40.0f;
    scope.Load(pack);
    const RoadSegment& straight = *WRoadNetwork::GetSegment(0);
    bVector3 c;
    EXPECT_FLOAT_EQ(WRoadNetwork::ProjectOnChord(straight, {25, 5, 7}, &c, true), 0.25f);
    EXPECT_EQ(c, (bVector3{25, 0, 0}));
    EXPECT_EQ(WRoadNetwork::ProjectOnChord(straight, {130, 0, 0}, &c, true), 1.0f);
    EXPECT_EQ(c, (bVector3{100, 0, 0}));
    EXPECT_FLOAT_EQ(WRoadNetwork::ProjectOnChord(straight, {130, 0, 0}, &c, false), 1.3f);
    // Lateral axis (tz, 0, -tx) of an eastward chord points to -z.
    EXPECT_FLOAT_EQ(WRoadNetwork::GetLateralOffset({40, 0, -6}, straight), 6.0f);

    // On the curve, refinement walks from the chord's foot to the bulge's nearest point.
    const RoadSegment& curved = *WRoadNetwork::GetSegment(2);
    const bVector3 query{335, 0, 0};
    float t = WRoadNetwork::ProjectOnChord(curved, query, &c, true);
    WRoadNetwork::GetSegmentPoint(curved, t, &c);
    const float before = bDistance(&query, &c);
    float after = WRoadNetwork::RefineOnCurve(query, &c, &t, 1.0f, curved);
    after = WRoadNetwork::RefineOnCurve(query, &c, &t, 0.25f, curved);
    EXPECT_LE(after, before);
    bVector3 sample, tangent;
    const float st = WRoadNetwork::FindClosestSample(curved, query, &sample, &tangent, 0.25f);
    EXPECT_NEAR(after, bDistance(&query, &sample), 0.05f);
    EXPECT_NEAR(t, st, 0.01f);
}

TEST(RoadGeometry, LaneProfileCountsAndPicksTrafficLanes)
{
    RoadLaneProfile p{};
    // Side 0: lanes 0 (parking, type 2), 1, 2; side 1: 3, 4 (shoulder, type 0), 5.
    const int types[6] = {2, 1, 1, 1, 0, 1};
    p.laneCount = 6;
    p.split = 3;
    for (int i = 0; i < 6; ++i)
        p.lanes[i] = RoadLaneProfile::MakeLane(types[i], 3.0f, 1.5f + 3.0f * float(i % 3));
    EXPECT_EQ(p.CountTrafficLanes(0), 2);
    EXPECT_EQ(p.CountTrafficLanes(1), 2);
    struct Case {
        int k, side, inside, outside;
    } cases[] = {{0, 0, 2, 1}, {1, 0, 1, 2}, {5, 0, 1, 2}, {0, 1, 3, 5}, {1, 1, 5, 3}, {9, 1, 5, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetTrafficLaneFromInside(c.k, c.side), c.inside) << c.k << "/" << c.side;
        EXPECT_EQ(p.GetTrafficLaneFromOutside(c.k, c.side), c.outside) << c.k << "/" << c.side;
    }
    // A side without traffic lanes: n - split for side 0, split for side 1.
    RoadLaneProfile q{};
    q.laneCount = 4;
    q.split = 1;
    EXPECT_EQ(q.GetTrafficLaneFromInside(0, 0), 3);
    EXPECT_EQ(q.GetTrafficLaneFromOutside(0, 1), 1);
    const RoadLaneProfile& empty = WRoadNetwork::GetEmptyProfile();
    EXPECT_EQ(empty.CountTrafficLanes(0), 0);
    EXPECT_EQ(empty.CountTrafficLanes(1), 0);
    // Signed fields: type -3, width and offset below zero survive.
    const uint32_t w = RoadLaneProfile::MakeLane(-3, -2.0f, -40.0f);
    EXPECT_EQ(RoadLaneProfile::LaneType(w), -3);
    EXPECT_NEAR(RoadLaneProfile::LaneWidth(w), -2.0f, 0.007f);
    EXPECT_NEAR(RoadLaneProfile::LaneOffset(w), -40.0f, 0.007f);
}

TEST(RoadGeometry, NodeWithoutProfileGivesTheEmptyProfile)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    pack.nodes[0].profile = -1;
    scope.Load(pack);
    const RoadSegment& s = *WRoadNetwork::GetSegment(0);
    EXPECT_EQ(&WRoadNetwork::GetEndProfile(s, 0), &WRoadNetwork::GetEmptyProfile());
    EXPECT_EQ(WRoadNetwork::GetEndProfile(s, 1).laneCount, 4);
    const RoadLaneProfile *p0, *p1;
    EXPECT_FALSE(WRoadNetwork::GetEndProfiles(s, &p0, &p1));
    EXPECT_EQ(p0, &WRoadNetwork::GetEmptyProfile());
    EXPECT_EQ(p1, &WRoadNetwork::GetEmptyProfile());
    EXPECT_TRUE(WRoadNetwork::GetEndProfiles(*WRoadNetwork::GetSegment(1), &p0, &p1));
}

// ---- nearest segment ----

TEST(RoadNearest, SearchWindowsEndAt160Metres)
{
    RoadNetworkScope scope;
    scope.Load(TwoRoads());
    struct Case {
        bVector3 point;
        int segment;
    } cases[] = {
        {{50, 0, 20}, 0},   // first window
        {{150, 0, 70}, 1},  // second window (nothing within 32 m)
        {{50, 0, 155}, 0},  // third window
        {{50, 0, 165}, -1}, // nothing within 160 m
        {{-170, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        bVector3 p{};
        float t = -1.0f;
        EXPECT_EQ(WRoadNetwork::FindNearestSegment({}, c.point, {0, 0, 0}, 0.0f, &p, &t), c.segment)
            << c.point.x << "," << c.point.z;
    }
}

TEST(RoadNearest, HeadingScoresTwoWayAndOneWaySegments)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    pack.segments[1].flags = kSegOneWay;
    scope.Load(pack);
    const float w = 0.7f;
    const RoadSegment& twoWay = *WRoadNetwork::GetSegment(0);
    const RoadSegment& oneWay = *WRoadNetwork::GetSegment(1);
    bVector3 p;
    float t;
    // Inside the lanes, level: only the heading term counts.
    const bVector3 onRoad0{50, 1, -4}, onRoad1{150, 1, -4};
    EXPECT_EQ(WRoadNetwork::ScoreSegment(twoWay, onRoad0, {1, 0, 0}, w, &p, &t), 0.0f);
    EXPECT_EQ(WRoadNetwork::ScoreSegment(twoWay, onRoad0, {-1, 0, 0}, w, &p, &t), 0.0f);
    const float c60 = std::cos(3.14159265f / 3.0f), s60 = std::sin(3.14159265f / 3.0f);
    EXPECT_NEAR(WRoadNetwork::ScoreSegment(twoWay, onRoad0, {c60, 0, s60}, w, &p, &t), (1.0f - c60) * 10.0f * w, 1e-5f);
    EXPECT_EQ(WRoadNetwork::ScoreSegment(oneWay, onRoad1, {1, 0, 0}, w, &p, &t), 0.0f);
    // Against a one-way segment: 20 w worse, plus the distance terms (q = 0, h = 1 here).
    EXPECT_NEAR(WRoadNetwork::ScoreSegment(oneWay, onRoad1, {-1, 0, 0}, w, &p, &t), 20.0f * w + 1.0f, 1e-5f);
    // Beside the road (the lanes end 7 m out): q counts from the lane edge.
    const bVector3 beside{150, 0, -12};
    // (lane fields are stored in steps of 100/8191 m).
    const float along = WRoadNetwork::ScoreSegment(oneWay, beside, {1, 0, 0}, w, &p, &t);
    EXPECT_NEAR(along, 5.0f, 0.01f);
    EXPECT_NEAR(WRoadNetwork::ScoreSegment(oneWay, beside, {-1, 0, 0}, w, &p, &t), 20.0f * w + along, 1e-5f);
    EXPECT_EQ(WRoadNetwork::ScoreSegment(twoWay, {50, 0, -12}, {-1, 0, 0}, w, &p, &t), along);
    // High above: h caps at 25.
    EXPECT_NEAR(WRoadNetwork::ScoreSegment(twoWay, {50, 40, 0}, {1, 0, 0}, w, &p, &t), 25.0f, 1e-4f);
    // Without a heading weight the score is the distance.
    EXPECT_NEAR(WRoadNetwork::ScoreSegment(oneWay, beside, {-1, 0, 0}, 0.0f, &p, &t), 12.0f, 1e-4f);
}

TEST(RoadNearest, HeadingAndRestrictionsPickTheSegment)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    // A junction link beside road 0, restricted segment 1.
    pack.nodes.push_back({40, 0, 5, 0, {}});
    pack.nodes.push_back({60, 0, 5, -1, {}});
    pack.segments.push_back(Seg(5, 6, -1, kSegJunctionLink));
    pack.segments[1].flags = kSegRestricted;
    LinkNodes(pack);
    scope.Load(pack);
    bVector3 p;
    float t;
    // Nearest by distance: the link.
    EXPECT_EQ(WRoadNetwork::FindNearestSegment({}, {50, 0, 4}, {1, 0, 0}, 0.0f, &p, &t), 3);
    EXPECT_FLOAT_EQ(t, 0.5f);
    WRoadNavRestrictions avoidLinks;
    avoidLinks.avoidJunctionLinks = true;
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(avoidLinks, {50, 0, 4}, {1, 0, 0}, 0.0f, &p, &t), 0);
    EXPECT_EQ(p, (bVector3{50, 0, 0}));
    // Avoiding restricted segments also drops links with no lane ahead (node 6 has no profile).
    WRoadNavRestrictions avoidRestricted;
    avoidRestricted.avoidRestricted = true;
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(avoidRestricted, {50, 0, 4}, {1, 0, 0}, 1.0f, &p, &t), 0);
    EXPECT_EQ(WRoadNetwork::FindNearestSegment({}, {110, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 1);
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(avoidRestricted, {110, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 0);
    // Where every segment of a window is refused, the search goes on to the wider windows: the
    // restricted segment fills the 32 m window round (150, 0); segment 0 ends 50 m away.
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(avoidRestricted, {150, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 0);
    EXPECT_EQ(p, (bVector3{100, 0, 0}));
    // Route only: nothing is on the route yet; then the path marks segment 1.
    WRoadNavRestrictions route;
    route.routeOnly = true;
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(route, {150, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), -1);
    const int path[] = {1};
    WRoadNetwork::MarkRouteFromPath(path);
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(route, {90, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 1);
    EXPECT_EQ(p, (bVector3{100, 0, 0}));
    // The race status's allowed set.
    ScriptedRace race;
    race.disallowed = {0};
    InstallRace(&race);
    WRoadNavRestrictions allowed;
    allowed.raceAllowedOnly = true;
    allowed.avoidJunctionLinks = true;
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(allowed, {90, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 1);
    race.disallowed = {};
    EXPECT_EQ(WRoadNetwork::FindNearestSegment(allowed, {90, 0, 1}, {1, 0, 0}, 1.0f, &p, &t), 0);
}

// ---- race marks ----

TEST(RoadChords, BarrierTestsSampleTheCurveByLength)
{
    RoadNetworkScope scope;
    RoadPack pack = TwoRoads();
    const float lengths[] = {25.0f, 55.0f, 5.0f, 40.0f, 41.0f, 95.0f, 999.0f};
    const int chords[] = {4, 6, 4, 4, 5, 10, 100};
    for (float l : lengths) {
        RoadPackSegment s = Seg(0, 1, 0);
        s.length = l;
        pack.segments.push_back(s);
    }
    LinkNodes(pack);
    pack.nodes[0].segments.resize(2);
    pack.nodes[1].segments.resize(3);
    scope.Load(pack);
    for (size_t i = 0; i < std::size(lengths); ++i)
        EXPECT_EQ(WRoadNetwork::GetBarrierChordCount(*WRoadNetwork::GetSegment(int(3 + i))), chords[i]) << lengths[i];
}

TEST(RoadChords, ALineBetweenTheSampledChordsAndTheCurveIsMissed)
{
    RoadNetworkScope scope;
    RoadPack pack;
    pack.nodes = {{0, 0, 0, -1, {}}, {0, 0, 25, -1, {}}};
    RoadPackSegment s = Seg(0, 1, -1, kSegCurved);
    s.handle0[0] = 40.0f;
    s.handle1[0] = 40.0f;
    pack.segments = {s};
    LinkNodes(pack);
    scope.Load(pack);
    const RoadSegment& seg = *WRoadNetwork::GetSegment(0);
    ASSERT_EQ(WRoadNetwork::GetBarrierChordCount(seg), 4);
    // The curve peaks at x = 30 at t = 0.5, which is a sample; between samples t = 0.25 and 0.5
    // (x 22.5 .. 30) the curve at t = 0.375 lies outside the chord.
    bVector3 a, b, mid;
    WRoadNetwork::GetSegmentPoint(seg, 0.25f, &a);
    WRoadNetwork::GetSegmentPoint(seg, 0.5f, &b);
    WRoadNetwork::GetSegmentPoint(seg, 0.375f, &mid);
    const bVector3 chordMid = (a + b) * 0.5f;
    // A short line across the curve only, between the chord and the curve.
    const float x0 = chordMid.x + 0.25f * (mid.x - chordMid.x), x1 = mid.x + 1.0f;
    const WBarrierLine curveOnly = LineBetween(x0, mid.z, x1, mid.z);
    EXPECT_FALSE(WRoadNetwork::BarrierCrossesSegment(seg, curveOnly.start, curveOnly.end));
    const WBarrierLine across = LineBetween(chordMid.x - 1.0f, chordMid.z, x1, chordMid.z);
    EXPECT_TRUE(WRoadNetwork::BarrierCrossesSegment(seg, across.start, across.end));
}

namespace {

// Road 0: nodes 0-1-2 along x at z = 0 (segments 0, 1); road 1: nodes 3-4 along z at x = 300
// (segment 2); road 2: nodes 5-6 parallel to road 0 at z = 60 (segment 3).
RoadPack ThreeRoads()
{
    RoadPack pack = TwoRoads();
    pack.nodes.push_back({0, 0, 60, 0, {}});
    pack.nodes.push_back({200, 0, 60, 0, {}});
    pack.segments.push_back(Seg(5, 6, 2));
    pack.roads.push_back({256, 255, 33});
    LinkNodes(pack);
    return pack;
}

uint16_t BarrierBits(int segment)
{
    return WRoadNetwork::GetSegment(segment)->flags & (kSegRaceBarrier | kSegPlayerBarrier);
}

} // namespace

TEST(RoadMarks, BarriersMarkCrossedSegmentsExceptExemptRoads)
{
    RoadNetworkScope scope;
    ScriptedTrack track;
    // A race barrier across roads 0 and 2 at x = 150; a player barrier across road 1; a disabled
    // barrier across segment 0.
    track.lines = {LineBetween(150, -10, 150, 70), LineBetween(290, 0, 310, 0, true),
                   LineBetween(50, -10, 50, 10, false, false)};
    WRoadNetwork::SetTrackInfo(&track);

    struct Case {
        const char* name;
        bool race;
        std::vector<GRacePlace> exemptions;
        uint16_t expect[4];
    } cases[] = {
        {"no race status", false, {}, {0, kSegRaceBarrier, kSegPlayerBarrier, kSegRaceBarrier}},
        {"no exemptions", true, {}, {0, kSegRaceBarrier, kSegPlayerBarrier, kSegRaceBarrier}},
        {"road 2 exempt", true, {{{100, 0, 61}, {1, 0, 0}}}, {0, kSegRaceBarrier, kSegPlayerBarrier, 0}},
        {"roads 0 and 1 exempt", true, {{{20, 0, 1}, {-1, 0, 0}}, {{301, 0, 50}, {0, 0, 1}}}, {0, 0, 0, kSegRaceBarrier}},
        {"exemption off the roads", true, {{{5000, 0, 5000}, {1, 0, 0}}}, {0, kSegRaceBarrier, kSegPlayerBarrier, kSegRaceBarrier}},
    };
    ScriptedRace race;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race.exemptions = c.exemptions;
        InstallRace(c.race ? &race : nullptr);
        scope.Load(ThreeRoads());
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(BarrierBits(s), c.expect[s]) << "segment " << s;
        // Marking again clears the old marks first.
        track.lines[0].enabled = false;
        WRoadNetwork::MarkBarriers();
        EXPECT_EQ(BarrierBits(1), 0);
        EXPECT_EQ(BarrierBits(3), 0);
        track.lines[0].enabled = true;
    }
}

TEST(RoadMarks, ShortcutRoadsFromTheRaceEntries)
{
    RoadNetworkScope scope;
    ScriptedRace race;
    // Shortcut 0 lands on road 2, shortcut 1 on road 1; entry 2 lands nowhere.
    race.shortcuts = {{{100, 0, 58}, {1, 0, 0}}, {{302, 0, 0}, {0, 0, 1}}, {{9000, 0, 0}, {1, 0, 0}}};
    InstallRace(&race);
    scope.Load(ThreeRoads());
    EXPECT_EQ(WRoadNetwork::GetRoad(0)->shortcut, 255);
    EXPECT_EQ(WRoadNetwork::GetRoad(1)->shortcut, 1);
    EXPECT_EQ(WRoadNetwork::GetRoad(2)->shortcut, 0);
    const int expectIndex[4] = {255, 255, 1, 0};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(WRoadNetwork::GetSegment(s)->Has(kSegShortcut), expectIndex[s] != 255) << s;
        EXPECT_EQ(WRoadNetwork::GetSegmentShortcutIndex(*WRoadNetwork::GetSegment(s)), expectIndex[s]) << s;
    }
    EXPECT_EQ(WRoadNetwork::FindUnroutedShortcutSegment(), 2);
    const int path[] = {0, 1, 3};
    EXPECT_EQ(WRoadNetwork::GetShortcutOfPath(path), 0);
    const int none[] = {0, 1};
    EXPECT_EQ(WRoadNetwork::GetShortcutOfPath(none), 255);

    // Outside events (no parameters) and without a race status the marks only clear.
    race.hasParameters = false;
    WRoadNetwork::MarkShortcutRoads();
    EXPECT_EQ(WRoadNetwork::GetRoad(2)->shortcut, 255);
    EXPECT_EQ(WRoadNetwork::FindUnroutedShortcutSegment(), -1);
    InstallRace(nullptr);
    WRoadNetwork::MarkShortcutRoads();
    EXPECT_FALSE(WRoadNetwork::GetSegment(3)->Has(kSegShortcut));
}

TEST(RoadMarks, BypassedRoadsAskTheRaceStatus)
{
    RoadNetworkScope scope;
    RoadPack pack = ThreeRoads();
    pack.segments[0].flags = kSegBypassed;
    pack.segments[2].flags = kSegBypassed;
    scope.Load(pack);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(0)), 255);
    ScriptedRace race;
    race.shortcutForRoad = {4, 7};
    InstallRace(&race);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(0)), 4);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(2)), 7);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(1)), 255);
}

namespace {

// A junction: road A comes from the west into node 1 (segment 0: node 0 -> 1); the junction's
// nodes 1, 2, 3 are joined by links (segments 1: 1-2, 2: 3-1); road B leaves node 2 north
// (segment 3: 2 -> 4); road C leaves node 3 south (segment 4: 5 -> 3, drawn backwards); road D
// leaves node 1 east (segment 5: 1 -> 6).
RoadPack Junction()
{
    RoadPack pack;
    pack.profiles = {FourLanes()};
    pack.nodes = {{-100, 0, 0, 0, {}}, {0, 0, 0, 0, {}}, {10, 0, 10, 0, {}}, {10, 0, -10, 0, {}},
                  {10, 0, 100, 0, {}}, {10, 0, -100, 0, {}}, {100, 0, 0, 0, {}}};
    pack.segments = {Seg(0, 1, 0), Seg(1, 2, -1, kSegJunctionLink), Seg(3, 1, -1, kSegJunctionLink),
                     Seg(2, 4, 1, kSegRouteEntry), Seg(5, 3, 2), Seg(1, 6, 3)};
    pack.roads = {{256, 255, 1}, {256, 255, 2}, {256, 255, 3}, {256, 255, 4}};
    LinkNodes(pack);
    // Node 2 and 3 need a third segment to count as junction nodes: extra stubs.
    pack.nodes.push_back({20, 0, 10, 0, {}});
    pack.nodes.push_back({20, 0, -10, 0, {}});
    pack.segments.push_back(Seg(2, 7, 4));
    pack.segments.push_back(Seg(3, 8, 5));
    pack.roads.push_back({256, 255, 5});
    pack.roads.push_back({256, 255, 6});
    LinkNodes(pack);
    return pack;
}

} // namespace

TEST(RoadMarks, RouteFromPathSetsDirectionsAndJunctionLinks)
{
    RoadNetworkScope scope;
    scope.Load(Junction());
    // The path A (0: 0 -> 1) then D (5: 1 -> 6), both drawn along the travel.
    WRoadNetwork::SetRaceRouteFlag(true);
    const int path2[] = {0, 5};
    WRoadNetwork::MarkRouteFromPath(path2);
    EXPECT_TRUE(WRoadNetwork::IsRaceRouteSet());
    const RoadSegment& a = *WRoadNetwork::GetSegment(0);
    const RoadSegment& d = *WRoadNetwork::GetSegment(5);
    EXPECT_TRUE(a.Has(kSegOnRoute) && a.Has(kSegRouteForward));
    EXPECT_TRUE(d.Has(kSegOnRoute) && d.Has(kSegRouteForward));
    struct Travel {
        int segment;
        bool towardsNode1, against;
    } travels[] = {{0, true, false}, {0, false, true}, {5, false, true}, {1, false, false}, {1, true, false}};
    for (const Travel& c : travels)
        EXPECT_EQ(WRoadNetwork::RunsAgainstRoute(c.segment, c.towardsNode1), c.against) << c.segment;
    WRoadNetwork::SetRaceRouteFlag(false);
    EXPECT_FALSE(WRoadNetwork::RunsAgainstRoute(0, false));
    WRoadNetwork::SetRaceRouteFlag(true);
    EXPECT_TRUE(WRoadNetwork::RouteEntersNode(a, WRoadNetwork::GetNode(1)));
    EXPECT_FALSE(WRoadNetwork::RouteEntersNode(a, WRoadNetwork::GetNode(0)));
    EXPECT_FALSE(WRoadNetwork::RouteEntersNode(*WRoadNetwork::GetSegment(1), WRoadNetwork::GetNode(1)));
    // A path drawn against the segments: D backwards then A backwards.
    WRoadNetwork::ResetRaceRoute();
    EXPECT_FALSE(WRoadNetwork::IsRaceRouteSet());
    const int back[] = {5, 0};
    WRoadNetwork::MarkRouteFromPath(back);
    EXPECT_FALSE(WRoadNetwork::GetSegment(5)->Has(kSegRouteForward));
    EXPECT_FALSE(WRoadNetwork::GetSegment(0)->Has(kSegRouteForward));
    EXPECT_TRUE(WRoadNetwork::RouteEntersNode(*WRoadNetwork::GetSegment(0), WRoadNetwork::GetNode(0)));

    // Junction links: the route comes up C (5 -> 3, into node 3) and continues on B (2 -> 4)
    // whose route-entry flag asks for the links into its start (node 2).
    WRoadNetwork::ResetRaceRoute();
    const int cPath[] = {4};
    WRoadNetwork::MarkRouteFromPath(cPath);
    const int bPath[] = {3};
    WRoadNetwork::MarkRouteFromPath(bPath);
    // A single-segment path gets no direction from a neighbour: B runs 2 -> 4, C runs 5 -> 3.
    WRoadNetwork::GetSegment(3)->flags |= kSegRouteForward;
    WRoadNetwork::GetSegment(4)->flags |= kSegRouteForward;
    WRoadNetwork::MarkRouteJunctionLinks();
    // Node 2's links: segment 1 (1-2) leads to node 1, whose through segment A is not on the
    // route: unchanged. Nothing joins 2 and 3 directly, so no link is added.
    EXPECT_FALSE(WRoadNetwork::GetSegment(1)->Has(kSegOnRoute));
    // With A on the route into node 1, link 1 (node 1 -> 2) joins the route, running 1 -> 2.
    const int aPath[] = {0};
    WRoadNetwork::MarkRouteFromPath(aPath);
    WRoadNetwork::GetSegment(0)->flags |= kSegRouteForward;
    WRoadNetwork::MarkRouteJunctionLinks();
    EXPECT_TRUE(WRoadNetwork::GetSegment(1)->Has(kSegOnRoute));
    EXPECT_TRUE(WRoadNetwork::GetSegment(1)->Has(kSegRouteForward));
    EXPECT_FALSE(WRoadNetwork::GetSegment(2)->Has(kSegOnRoute));
    // A blocked link is never added.
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::MarkRouteFromPath(aPath);
    WRoadNetwork::MarkRouteFromPath(bPath);
    WRoadNetwork::GetSegment(0)->flags |= kSegRouteForward;
    WRoadNetwork::GetSegment(3)->flags |= kSegRouteForward;
    WRoadNetwork::GetSegment(1)->flags |= kSegRaceBarrier;
    WRoadNetwork::MarkRouteJunctionLinks();
    EXPECT_FALSE(WRoadNetwork::GetSegment(1)->Has(kSegOnRoute));
    // The reset puts every weight back to 256.
    WRoadNetwork::GetRoad(2)->distanceWeight = 80;
    WRoadNetwork::ResetRaceRoute();
    EXPECT_EQ(WRoadNetwork::GetRoad(2)->distanceWeight, 256);
    EXPECT_FALSE(WRoadNetwork::GetSegment(0)->Has(kSegOnRoute));
}

TEST(RoadTopology, ThroughSegmentsLinksAndPartners)
{
    RoadNetworkScope scope;
    scope.Load(Junction());
    const RoadNode* n1 = WRoadNetwork::GetNode(1);
    // Node 1 lists 0 (A), 1 (link), 2 (link), 5 (D).
    EXPECT_EQ(WRoadNetwork::GetThroughSegment(n1, nullptr), WRoadNetwork::GetSegment(0));
    EXPECT_EQ(WRoadNetwork::GetThroughSegment(n1, WRoadNetwork::GetSegment(0)), WRoadNetwork::GetSegment(5));
    int position = -1;
    EXPECT_EQ(WRoadNetwork::GetContinuation(n1, 0, &position), WRoadNetwork::GetSegment(5));
    EXPECT_EQ(position, 3);
    EXPECT_TRUE(WRoadNetwork::NodeHasJunctionLink(n1));
    EXPECT_FALSE(WRoadNetwork::NodeHasJunctionLink(WRoadNetwork::GetNode(0)));
    EXPECT_FALSE(WRoadNetwork::NodeHasJunctionLink(nullptr));
    EXPECT_EQ(WRoadNetwork::GetOtherNode(1, n1), WRoadNetwork::GetNode(2));
    EXPECT_EQ(WRoadNetwork::GetOtherNode(1, WRoadNetwork::GetNode(2)), n1);
    EXPECT_TRUE(n1->FindSegment(5, &position));
    EXPECT_EQ(position, 3);
    EXPECT_FALSE(n1->FindSegment(3, &position));
    EXPECT_EQ(WRoadNetwork::GetRoadIdentifier(3), 2);
    EXPECT_EQ(WRoadNetwork::GetRoadIdentifier(1), 0);
    EXPECT_EQ(WRoadNetwork::GetRoadIdentifier(99), 0);

    // Shortcut partner: A (into node 1) and B (out of node 2) both on the route and bypassed.
    EXPECT_EQ(WRoadNetwork::FindShortcutJunctionPartner(n1), nullptr);
    const int path[] = {0};
    WRoadNetwork::MarkRouteFromPath(path);
    const int pathB[] = {3};
    WRoadNetwork::MarkRouteFromPath(pathB);
    WRoadNetwork::GetSegment(0)->flags |= kSegRouteForward | kSegBypassed;
    WRoadNetwork::GetSegment(3)->flags |= kSegRouteForward | kSegBypassed;
    EXPECT_EQ(WRoadNetwork::FindShortcutJunctionPartner(n1), WRoadNetwork::GetNode(2));
    EXPECT_EQ(WRoadNetwork::FindShortcutJunctionPartner(WRoadNetwork::GetNode(2)), n1);
    // The same direction at both ends is no partner.
    WRoadNetwork::GetSegment(3)->flags &= uint16_t(~kSegRouteForward);
    EXPECT_EQ(WRoadNetwork::FindShortcutJunctionPartner(n1), nullptr);
}

TEST(RoadMarks, ZoneMarksSegmentsOfNodesInZones)
{
    RoadNetworkScope scope;
    ScriptedTrack track;
    // A zone around node 4 (x 300, z 100): 2-D (z, -x) = (100, -300).
    track.zones = {{90, -310, 110, -290}};
    WRoadNetwork::SetTrackInfo(&track);
    RoadPack pack = ThreeRoads();
    pack.segments[0].flags = kSegInZone; // a stale bit from the file is cleared
    scope.Load(pack);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(WRoadNetwork::IsSegmentInZone(s), s == 2) << s;
}
