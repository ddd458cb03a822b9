/*
 * Loads one stream holding regions, markers and boxes, then checks the lookups over them and what
 * is left after it is unloaded. The fixture builds the stream with the tools' writers and keeps it
 * loaded for the length of a test, unless the test unloads it early to look at the cleared state.
 * The current region is global and changes what the marker searches by name return, so teardown
 * clears it.
 */
#include "game/render/world/TrackMarker.h"

#include "formats/WorldZoneWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/TrackBox.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/VisibleSectionFixture.h"
#include "game/render/world/WorldZone.h"

#include <gtest/gtest.h>

#include <memory>

using nrtools::ChunkWriter;

namespace {

// Counts calls of the marker refresh hook: one when the stream loads and one more when it unloads.
int gMarkerRefreshes = 0;
void MarkerCountRefresh() { ++gMarkerRefreshes; }

class TrackMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMarkerRefreshes = 0;
        WorldDataRefreshHooks hooks;
        hooks.refreshMarkers = &MarkerCountRefresh;
        // The hook has to be in place before the stream is built, because loading the markers
        // already calls it.
        SetWorldDataRefreshHooks(hooks);
        ChunkWriter w;
        nrtools::WriteTrackRegions(w, {{"City", 3}, {"Canyon", 5}});
        nrtools::WriteTrackMarkers(w, {{"START_GRID", {1, 2, 3}, 0},
                                       {"START_GRID", {4, 5, 6}, 3},
                                       {"ICON", {7, 8, 9}, 5},
                                       {"START_GRID", {10, 11, 12}, 5}});
        std::vector<std::array<uint8_t, 96>> boxes(3);
        // Marks the first byte of the second box. Boxes are 96 bytes each, so the byte must turn
        // up at offset 96 of the loaded table.
        boxes[1][0] = 0xab;
        nrtools::WriteTrackBoxes(w, boxes);
        mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    }
    void TearDown() override
    {
        // The current region belongs to the loaded table, so it is dropped before the stream goes.
        // The hooks are cleared last, after the unload has used them.
        SetCurrentTrackRegion(nullptr);
        mStream.reset();
        SetWorldDataRefreshHooks(WorldDataRefreshHooks{});
    }
    std::unique_ptr<VisSecLoadedStream> mStream;
};

TEST_F(TrackMarkerTest, RegionsAreFoundByIdAndNameTheStreamFile)
{
    ASSERT_EQ(TrackRegionList().size(), 2u);
    const TrackRegion* city = FindRegion(3);
    ASSERT_NE(city, nullptr);
    EXPECT_STREQ(city->name, "City");
    EXPECT_EQ(FindRegion(4), nullptr);
    // Region names are matched without regard to case.
    EXPECT_EQ(FindRegionNamed("canyon"), FindRegion(5));
    char file[64];
    ASSERT_TRUE(TrackRegionStreamFile(*city, file, sizeof file));
    EXPECT_STREQ(file, "TRACKS\\STREAMCity.BUN");
    // The full name has 21 characters and needs 22 bytes with its ending zero, so a buffer of 8 is
    // refused.
    EXPECT_FALSE(TrackRegionStreamFile(*city, file, 8));
    // With no region chosen the id reads as 0.
    EXPECT_EQ(CurrentTrackRegionId(), 0);
    SetCurrentTrackRegion(city);
    EXPECT_EQ(CurrentTrackRegionId(), 3);
    mStream->Unload();
    EXPECT_EQ(CurrentTrackRegion(), nullptr); // the current region went with its table
    EXPECT_TRUE(TrackRegionList().empty());
}

TEST_F(TrackMarkerTest, MarkersOfRegionZeroAreFoundInEveryRegion)
{
    EXPECT_EQ(gMarkerRefreshes, 1);
    const uint32_t grid = bStringHash("START_GRID");
    EXPECT_EQ(CountTrackMarkers(0, grid), 3); // every region
    // Counting is stricter than finding: region 5 counts its own marker and leaves out the one of
    // region 0, whereas FindTrackMarker below returns both.
    EXPECT_EQ(CountTrackMarkers(5, grid), 1);
    EXPECT_EQ(CountTrackMarkersNamed("START_GRID"), 3); // no current region
    SetCurrentTrackRegion(FindRegion(5));
    EXPECT_EQ(CountTrackMarkersNamed("START_GRID"), 1);
    const TrackMarker* first = FindTrackMarker("START_GRID", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->position.x, 1.0f); // region 0
    const TrackMarker* second = FindTrackMarker("START_GRID", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->position.x, 10.0f); // region 5; the region-3 marker is skipped
    EXPECT_EQ(FindTrackMarker("START_GRID", 2), nullptr); // n equal to the number of matches
    EXPECT_EQ(FindTrackMarker("START_GRID", -1), nullptr);
    SetCurrentTrackRegion(FindRegion(3));
    EXPECT_EQ(FindTrackMarker("START_GRID", 1)->position.x, 4.0f);
    // The icon belongs to region 5, so it is hidden while region 3 is current.
    EXPECT_EQ(FindTrackMarker("ICON", 0), nullptr);
    mStream->Unload();
    EXPECT_EQ(gMarkerRefreshes, 2);
    EXPECT_TRUE(TrackMarkerList().empty());
}

uint32_t MarkerVisitUntilIcon(const TrackMarker* m, void* user)
{
    // Records the x of each marker visited, which shows both the order of the visits and where
    // they ended.
    auto* seen = static_cast<std::vector<float>*>(user);
    seen->push_back(m->position.x);
    return m->nameHash == bStringHash("ICON") ? 0x100u : 1u; // low byte 0 stops
}

TEST_F(TrackMarkerTest, ForEachStopsAtAResultWithLowByteZero)
{
    std::vector<float> seen;
    // The stopping result comes back whole, 0x100, although it is not zero itself. The third
    // marker is the icon, so the fourth, at x = 10, is not visited.
    EXPECT_EQ(ForEachTrackMarker(&MarkerVisitUntilIcon, &seen), 0x100u);
    EXPECT_EQ(seen, (std::vector<float>{1, 4, 7}));
}

TEST_F(TrackMarkerTest, TrackBoxesKeepStartAndCount)
{
    const TrackBoxTable& t = TrackBoxes();
    EXPECT_EQ(t.count, 3);
    ASSERT_NE(t.first, nullptr);
    EXPECT_EQ(t.first[96], 0xab);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.first) % 16, 0u);
    mStream->Unload();
    EXPECT_EQ(TrackBoxes().count, 0);
    EXPECT_EQ(TrackBoxes().first, nullptr);
}

} // namespace
