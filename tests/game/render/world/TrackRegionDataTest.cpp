/*
 * Checks the part of the render world that answers questions about regions, markers and zones,
 * through the interface the rest of the game calls. The fixture writes one stream with two
 * regions, a drivable section, three overlapping zones and a marker, and loads it for each test.
 * The tests then call TrackRegionData and compare its answers with those numbers, or look at the
 * shared managers to see its side effects. The race region, the current region and the section
 * manager outlive a test, so teardown resets them.
 */
#include "game/render/world/TrackRegionData.h"

#include "formats/VisibleSectionWriter.h"
#include "formats/WorldZoneWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/Preculler.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionFixture.h"
#include "game/render/world/WorldZone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using nrtools::ChunkWriter;

namespace {

// Gives the bit pattern of a float as an integer, for zone words that are integers in the writer
// but hold floats for some zone types. Copying the bytes avoids the rounding a conversion would
// do: 0.6f would become 0.
uint32_t RegionDataFloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class TrackRegionDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleSectionManager::Get().Reset();
        ChunkWriter w;
        nrtools::WriteTrackRegions(w, {{"Downtown", 2}, {"Harbour", 4}});
        nrtools::VisibleSectionPackDesc pack;
        nrtools::DrivableBoundaryDesc b;
        b.section = 3;
        b.points = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
        pack.boundaries = {b};
        pack.records = {{3, {3}, 1}};
        nrtools::WriteVisibleSectionPack(w, pack);
        nrtools::WorldZoneDesc dynamic;
        dynamic.type = kZoneDynamic;
        dynamic.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        // The other two zones start as copies of this one and cover the same square from 0 to 10,
        // so at (5, 5) only the type tells them apart.
        nrtools::WorldZoneDesc reset = dynamic;
        reset.type = kZoneResetToPoint;
        reset.pointX = 3, reset.pointY = 4;
        reset.nameKey = RegionDataFloatWord(0.6f); // the direction (0.6, 0.8)
        reset.word16 = RegionDataFloatWord(0.8f);
        nrtools::WorldZoneDesc traffic = dynamic;
        traffic.type = kZoneTrafficPattern;
        traffic.nameKey = 0;
        traffic.nameKey = bStringHash("PATTERN_A");
        nrtools::WriteWorldZonePack(w, {dynamic, reset, traffic});
        // The marker has region 0, so it is found whichever region is current.
        nrtools::WriteTrackMarkers(w, {{"TrackMarkerFE", {5, 6, 7}, 0, 0x4000}});
        mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    }
    void TearDown() override
    {
        // The race region id is static and would otherwise carry over into the next test.
        TrackRegionData::SetRaceRegionId(0);
        SetCurrentTrackRegion(nullptr);
        mStream.reset();
        VisibleSectionManager::Get().Reset();
    }
    std::unique_ptr<VisSecLoadedStream> mStream;
    TrackRegionData mData;
};

TEST_F(TrackRegionDataTest, TheRenderWorldHandsItsWorldDataCallsToThisPart)
{
    RenderWorld world;
    IRenderWorld* part = world.Part(RenderWorld::kWorldDataPart);
    ASSERT_NE(part, nullptr);
    EXPECT_NE(dynamic_cast<TrackRegionData*>(part), nullptr);
    // The section's boundary is the square from 0 to 50, so (25, 25) lies inside it and (80, 25)
    // outside, which gives -1.
    EXPECT_EQ(world.FindVisibleSection(25, 25), 3);
    EXPECT_EQ(world.FindVisibleSection(80, 25), -1);
}

TEST_F(TrackRegionDataTest, TheRaceRegionBecomesTheCurrentRegion)
{
    // The call does more than return a name: it also makes the region it finds the current one, as
    // the next check shows.
    EXPECT_STREQ(mData.FindRaceRegion(), "Downtown"); // none chosen: the first of the table
    EXPECT_EQ(CurrentTrackRegionId(), 2);
    TrackRegionData::SetRaceRegionId(4);
    EXPECT_STREQ(mData.FindRaceRegion(), "Harbour");
    EXPECT_EQ(CurrentTrackRegionId(), 4);
    TrackRegionData::SetRaceRegionId(9);
    EXPECT_STREQ(mData.FindRaceRegion(), "Harbour"); // an unknown key keeps the current one
}

TEST_F(TrackRegionDataTest, MarkersAndZonesAnswerThroughTheSeamsShapes)
{
    float position[3] = {};
    ASSERT_TRUE(mData.FindTrackMarker("TrackMarkerFE", position));
    EXPECT_EQ(position[2], 7.0f);
    EXPECT_FALSE(mData.FindTrackMarker("Nowhere", position));
    IRenderWorld::TrackMarkerPlace place;
    ASSERT_TRUE(mData.FindTrackMarkerAt(bStringHash("TrackMarkerFE"), 0, &place));
    EXPECT_EQ(place.position.x, 5.0f);
    EXPECT_EQ(place.angle, 0x4000);
    // Index 1 equals the number of matches, so there is no such marker and the call fails.
    EXPECT_FALSE(mData.FindTrackMarkerAt(bStringHash("TrackMarkerFE"), 1, &place));

    const IRenderWorld::WorldZone* z = mData.FindZone(5, 5, kZoneTrafficPattern, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->nameKey, bStringHash("PATTERN_A"));
    // Passing the previous result continues the search behind it. There is one zone of this type
    // at the point, so the second call ends with null.
    EXPECT_EQ(mData.FindZone(5, 5, kZoneTrafficPattern, z), nullptr);

    IRenderWorld::ResetZonePlace reset;
    ASSERT_TRUE(mData.FindResetZone(kZoneResetToPoint, 5, 5, &reset));
    EXPECT_EQ(reset.x, 3.0f);
    EXPECT_EQ(reset.y, 4.0f);
    EXPECT_EQ(reset.dx, 0.6f);
    EXPECT_EQ(reset.dy, 0.8f);
    // (50, 50) is outside the square of the zone, which ends at 10.
    EXPECT_FALSE(mData.FindResetZone(kZoneResetToPoint, 50, 50, &reset));

    mData.SetDynamicRegionZones(5, 5, true);
    const bVector3 p{5, 5, 0};
    // Switching the zones at a point sets the runtime value of the dynamic zone lying there, and
    // the world reset puts it back to 0.
    EXPECT_EQ(WorldZoneManager::Get().FindZone(&p, kZoneDynamic, nullptr)->runtime, 1);
    mData.ResetWorldState();
    EXPECT_EQ(WorldZoneManager::Get().FindZone(&p, kZoneDynamic, nullptr)->runtime, 0);
}

TEST_F(TrackRegionDataTest, FinishingTheRegionBundleReadsThePrecullerScript)
{
    // One cell is marked first, so that a count of 0 afterwards proves the clearing took place.
    PrecullerBooBooCells().Set(100, 100, true);
    mData.FinishRegionBundle(); // no script file: the bitmap is cleared
    EXPECT_EQ(PrecullerBooBooCells().MarkedCount(), 0);
}

} // namespace
