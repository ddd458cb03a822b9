#include "game/render/world/WorldZone.h"

#include "formats/WorldZoneWriter.h"
#include "game/render/world/VisibleSectionFixture.h"
#include "game/world/public/IWorld.h"

#include <gtest/gtest.h>

#include <memory>

using nrtools::ChunkWriter;
using nrtools::WorldZoneDesc;

namespace {

WorldZoneDesc ZoneSquare(int32_t type, float x0, float y0, float size, uint32_t key = 0)
{
    WorldZoneDesc z;
    z.type = type;
    z.nameKey = key;
    z.points = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    return z;
}

int gZoneRefreshes = 0;
void ZoneCountRefresh() { ++gZoneRefreshes; }

class WorldZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gZoneRefreshes = 0;
        WorldDataRefreshHooks hooks;
        hooks.refreshZones = &ZoneCountRefresh;
        SetWorldDataRefreshHooks(hooks);
    }
    void TearDown() override
    {
        mStream.reset();
        SetWorldDataRefreshHooks(WorldDataRefreshHooks{});
    }
    void Load(const std::vector<WorldZoneDesc>& zones)
    {
        ChunkWriter w;
        nrtools::WriteWorldZonePack(w, zones);
        mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    }
    std::vector<uint32_t> KeysAt(float x, float y, int32_t type)
    {
        std::vector<uint32_t> keys;
        const bVector3 p{x, y, 0.0f};
        // The record just returned is handed back in to get the next one, and null starts from the
        // beginning.
        for (const WorldZoneRecord* z = WorldZoneManager::Get().FindZone(&p, type, nullptr); z != nullptr;
             z = WorldZoneManager::Get().FindZone(&p, type, z)) {
            keys.push_back(z->nameKey);
            // An iteration that never ended would hang the test; stopping past 100 keys turns it
            // into a failed comparison.
            if (keys.size() > 100)
                break;
        }
        return keys;
    }
    std::unique_ptr<VisSecLoadedStream> mStream;
};

TEST_F(WorldZoneTest, TypeNamesFollowTheTable)
{
    // The numbered names are checked at both ends of their runs: 18 to 47 gives 00 to 29, and 50
    // to 53 gives 00 to 03.
    struct Case {
        int type;
        const char* name;
    } cases[] = {{0, "RESET"}, {6, "STREAMER_PREDICTION"}, {15, "HIGHWAY"}, {17, "VERTIGO_CAMERA"},
                 {18, "CORNER_LINE_00"}, {47, "CORNER_LINE_29"}, {48, "WORLD_REVERB"}, {49, "PASPEAKER_REVERB"},
                 {50, "CITY_BOUNDARIES_00"}, {53, "CITY_BOUNDARIES_03"}};
    for (const Case& c : cases)
        EXPECT_STREQ(WorldZoneTypeName(c.type), c.name);
    EXPECT_EQ(WorldZoneTypeName(54), nullptr);
    EXPECT_EQ(WorldZoneTypeName(-1), nullptr);
}

TEST_F(WorldZoneTest, IterationVisitsEveryContainingZoneOnceInFileOrder)
{
    // Type 3: three overlapping zones at the point, others elsewhere; type 8 interleaved.
    Load({ZoneSquare(3, 0, 0, 10, 1), ZoneSquare(8, 0, 0, 10, 100), ZoneSquare(3, 2, 2, 10, 2),
          ZoneSquare(3, 50, 50, 10, 3), ZoneSquare(3, 4, 4, 2, 4)});
    EXPECT_EQ(gZoneRefreshes, 1);
    EXPECT_EQ(WorldZoneManager::Get().ZoneCount(), 5);
    // The zones span 0 to 10, 2 to 12 and 4 to 6 on both axes, so all three hold (5, 5); key 3
    // starts at 50.
    EXPECT_EQ(KeysAt(5, 5, 3), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(KeysAt(5, 5, 8), (std::vector<uint32_t>{100}));
    EXPECT_EQ(KeysAt(55, 55, 3), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(KeysAt(5, 5, 4).empty()); // a type without zones
    EXPECT_TRUE(KeysAt(5, 5, 99).empty());
    // A null point walks every zone of the type.
    int n = 0;
    for (const WorldZoneRecord* z = WorldZoneManager::Get().FindZone(nullptr, 3, nullptr); z != nullptr;
         z = WorldZoneManager::Get().FindZone(nullptr, 3, z))
        ++n;
    EXPECT_EQ(n, 4);
    // Four calls return a zone and a fifth returns null. The walks with a point above added
    // nothing, so they were answered from the candidate list.
    EXPECT_EQ(WorldZoneManager::Get().Index(3).fullScanCount, 5);
}

TEST_F(WorldZoneTest, MoreThanEightCandidatesSwitchToTheFullScanWithTheSameResult)
{
    std::vector<WorldZoneDesc> zones;
    for (int i = 0; i < 12; ++i)
        zones.push_back(ZoneSquare(9, float(i), 0, 20, uint32_t(i + 1)));
    Load(zones);
    const std::vector<uint32_t> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(KeysAt(11.5f, 5, 9), expected);
    const WorldZoneManager::TypeIndex& t = WorldZoneManager::Get().Index(9);
    EXPECT_EQ(t.candidateCount, 12);
    // The zones start at x = 0 to 11 and are 20 wide, so all 12 hold x = 11.5. Being over the
    // limit of eight, the cached list is not used even once.
    EXPECT_EQ(t.useCount, 0);
    EXPECT_GT(t.fullScanCount, 0);
    EXPECT_EQ(WorldZoneManager::Get().LargestCandidateCount(), 12);
}

TEST_F(WorldZoneTest, TheCandidateBoxIncludesItsEdges)
{
    Load({ZoneSquare(14, 0, 0, 10, 1), ZoneSquare(14, 60, 0, 10, 2)});
    WorldZoneManager& m = WorldZoneManager::Get();
    const bVector3 origin{5, 5, 0};
    m.FindZone(&origin, 14, nullptr);
    EXPECT_EQ(m.Index(14).rebuildCount, 1);
    // The box was built around x = 5, so it reaches to 69. The second zone spans 60 to 70 and must
    // already be among the candidates, since no rebuild happens here.
    const bVector3 edge{69, 5, 0}; // exactly 64 away in x: still inside the cached box
    const WorldZoneRecord* z = m.FindZone(&edge, 14, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->nameKey, 2u);
    EXPECT_EQ(m.Index(14).rebuildCount, 1);
    EXPECT_EQ(m.Index(14).useCount, 2);
    // In y the box also ends at 69, so 69.5 is just outside and forces a rebuild.
    const bVector3 beyond{5, 69.5f, 0};
    m.FindZone(&beyond, 14, nullptr);
    EXPECT_EQ(m.Index(14).rebuildCount, 2);
}

TEST_F(WorldZoneTest, BadRecordsRefuseTheZones)
{
    struct Case {
        const char* what;
        int32_t type;
        int16_t size; // the record size written; 1 keeps the right one
    } cases[] = {{"type 54", 54, 1},      {"negative type", -1, 1},       {"size 0", 3, 0},
                 {"negative size", 3, -4}, {"size inside the points", 3, 80}, {"size past the chunk", 3, 4000}};
    for (const Case& c : cases) {
        // A good record comes first in the chunk. The count of 0 below therefore shows that one
        // bad record refuses the good one before it as well.
        std::vector<uint8_t> body = nrtools::WorldZoneRecordBytes(ZoneSquare(3, 0, 0, 10));
        std::vector<uint8_t> bad = nrtools::WorldZoneRecordBytes(ZoneSquare(c.type, 0, 0, 10));
        // The size is stored low byte first at offsets 66 and 67: -4 becomes 0xfc, 0xff. The cast
        // to uint16_t makes the shift work on a value that is not negative.
        if (c.size != 1)
            bad[66] = uint8_t(c.size), bad[67] = uint8_t(uint16_t(c.size) >> 8);
        body.insert(body.end(), bad.begin(), bad.end());
        ChunkWriter w;
        w.Begin(kChunkWorldZonePack);
        w.Chunk(kChunkWorldZones, body);
        w.End();
        mStream = std::make_unique<VisSecLoadedStream>(w.Take());
        EXPECT_EQ(WorldZoneManager::Get().ZoneCount(), 0) << c.what;
        // Needed before the next round: the assignment above constructs the new stream before it
        // destroys the old one, so without this the old stream's unload would run after the new
        // one's load.
        mStream.reset();
    }
}

TEST_F(WorldZoneTest, ResetZonesClearsTheRunTimeWord)
{
    Load({ZoneSquare(10, 0, 0, 10)});
    const bVector3 p{5, 5, 0};
    WorldZoneRecord* z = WorldZoneManager::Get().FindZone(&p, 10, nullptr);
    ASSERT_NE(z, nullptr);
    z->runtime = 7;
    WorldZoneManager::Get().ResetZones();
    EXPECT_EQ(z->runtime, 0);
    mStream.reset();
    EXPECT_EQ(WorldZoneManager::Get().ZoneCount(), 0);
    EXPECT_EQ(WorldZoneManager::Get().FindZone(&p, 10, nullptr), nullptr);
    EXPECT_EQ(gZoneRefreshes, 2); // loading and unloading both refresh gameplay
}

TEST_F(WorldZoneTest, PredictionZonesKeepTheirSectionsAndHeight)
{
    WorldZoneDesc z = ZoneSquare(kZoneStreamerPrediction, 0, 0, 10);
    z.height = -12.5f;
    z.sections = {2001, 2002, 0, 0};
    Load({z});
    const bVector3 p{1, 1, 0};
    const WorldZoneRecord* r = WorldZoneManager::Get().FindZone(&p, kZoneStreamerPrediction, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, -12.5f);
    EXPECT_EQ(r->sections[0], 2001u);
    EXPECT_EQ(r->sections[2], 0u);
}

class ZoneGroundWorld : public IWorld {
public:
    bool FindGround(const bVector3& point, float* height, bVector3* normal) override
    {
        (void)normal;
        // Noted before the ground check, so queries that find nothing are counted too.
        queries.push_back(point);
        if (!hasGround)
            return false;
        *height = 42.0f;
        return true;
    }
    std::vector<bVector3> queries;
    bool hasGround = true;
};

TEST_F(WorldZoneTest, PropGroundHeightAsksTheWorldAtTheTurnedPoint)
{
    ZoneGroundWorld world;
    IWorld* previous = Seam<IWorld>::Install(&world);
    bool found = false;
    EXPECT_EQ(GetPropGroundHeight({1, 2, 3}, &found), 42.0f);
    EXPECT_TRUE(found);
    world.hasGround = false;
    // Without ground the height falls back to the point's own z, which is 3 here.
    EXPECT_EQ(GetPropGroundHeight({1, 2, 3}, &found), 3.0f);
    EXPECT_FALSE(found);
    EXPECT_EQ(GetPropGroundHeight({1, 2, 3}, nullptr), 3.0f);
    // The world is a local, so it is taken out before the ASSERT below, which would leave the
    // function early on failure.
    Seam<IWorld>::Install(previous);
    ASSERT_EQ(world.queries.size(), 3u);
    // The query receives (-y, z, x): (1, 2, 3) becomes (-2, 3, 1).
    EXPECT_EQ(world.queries[0], (bVector3{-2, 3, 1}));
}

} // namespace
