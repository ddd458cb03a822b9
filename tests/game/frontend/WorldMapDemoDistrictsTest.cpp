// The demo city's districts as the world map finds them: the zone pack the demo writes, read by
// the world's zone loader, answers the world view's district lookup under the cursor, and the
// map's events stand in districts at the ground points the demo gives them.
#include "demo/DemoDistricts.h"
#include "demo/DemoRaces.h"
#include "formats/ChunkWriter.h"
#include "game/engine/Seam.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/UITrackMapStreamer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/WorldZone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The render world's zone lookup, answered by the world's zone manager (as the region's data does).
class DemoDistrictsWorld : public IRenderWorld {
public:
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override
    {
        const bVector3 p{x, y, 0.0f};
        return WorldZoneManager::Get().FindZone(&p, type, static_cast<const WorldZoneRecord*>(previous));
    }
};

class WorldMapDemoDistricts : public ::testing::Test {
protected:
    void SetUp() override
    {
        nrtools::ChunkWriter w;
        nrtools::WriteWorldZonePack(w, nrtools::DemoDistrictZones());
        mPack = w.Take();
        ASSERT_TRUE(WorldZoneManager::Get().LoadZoneBytes(mPack.data(), mPack.size()));
        mPrevious = Seam<IRenderWorld>::Install(&mWorld);
    }
    void TearDown() override
    {
        Seam<IRenderWorld>::Install(mPrevious);
        WorldZoneManager::Get().UnloadZoneBytes(mPack.data(), mPack.size());
    }
    std::vector<uint8_t> mPack;
    DemoDistrictsWorld mWorld;
    IRenderWorld* mPrevious = nullptr;
};

TEST_F(WorldMapDemoDistricts, TheZonePackReadsBackAsFourDistrictsOverTheCity)
{
    const std::vector<nrtools::WorldZoneDesc> written = nrtools::DemoDistrictZones();
    const std::vector<WorldZoneRecord>& read = WorldZoneManager::Get().Zones();
    ASSERT_EQ(read.size(), written.size());
    ASSERT_EQ(read.size(), size_t(FE::FEWMWorldViewScreen::kDistrictCount));
    for (size_t n = 0; n < read.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read[n].type, FE::FEWMWorldViewScreen::kFirstDistrictZone + int32_t(n));
        EXPECT_STREQ(WorldZoneTypeName(read[n].type), (std::string("CITY_BOUNDARIES_0") + char('0' + n)).c_str());
        EXPECT_FLOAT_EQ(read[n].pointX, written[n].pointX);
        EXPECT_FLOAT_EQ(read[n].pointY, written[n].pointY);
        EXPECT_EQ(read[n].PointCount(), 4);
        // Each district's reference point lies in it and in no other.
        EXPECT_EQ(FE::FEWMWorldViewScreen::DistrictAt({read[n].pointX, read[n].pointY}), int32_t(n));
    }
}

TEST_F(WorldMapDemoDistricts, TheCursorFindsTheDistrictOfEachPlaceOfTheCity)
{
    struct Place {
        const char* what;
        float x, y; // ground
        int32_t district;
    };
    const Place places[] = {
        {"the loop's corner A, where the career starts", 0.0f, 0.0f, 0},
        {"the loop's far corner E", 200.0f, -300.0f, 3},
        {"the highway's west end", -100.0f, 200.0f, 0},
        {"the highway's east end", -100.0f, -600.0f, 2},
        {"the dense junction", 500.0f, 500.0f, 1},
        {"far outside the city", 5000.0f, 5000.0f, -1},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(FE::FEWMWorldViewScreen::DistrictAt({p.x, p.y}), p.district);
    }
}

TEST_F(WorldMapDemoDistricts, TheMapsEventsStandInDistrictsAtTheirGroundPoints)
{
    const int32_t expected[] = {0, 2};
    ASSERT_EQ(std::size(nrtools::kDemoMapEvents), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const nrtools::DemoMapEvent& e = nrtools::kDemoMapEvents[i];
        SCOPED_TRACE(e.eventId);
        float mapX = 0.0f, mapY = 0.0f;
        nrtools::DemoGroundToMap(e.groundX, e.groundY, mapX, mapY);
        // The map's own conversion of the race's "TrackPosition" gives the ground point back.
        const FE::MapPoint world = FE::UITrackMapStreamer::MapToWorld({mapX, mapY});
        EXPECT_NEAR(world.x, e.groundX, 0.01f);
        EXPECT_NEAR(world.y, e.groundY, 0.01f);
        EXPECT_EQ(FE::FEWMWorldViewScreen::DistrictAt(world), expected[i]);
    }
}

} // namespace
