/*
 * Checks that curtains, rectangular walls stored per visible section, are loaded into their
 * section's slot and then hide the boxes behind them. Descriptions are written to chunk streams,
 * loading a stream attaches its curtains, BuildOccluders picks those that count for a view and
 * makes volumes of them, and IsOccluded tests a box against these volumes. The section manager and
 * the occluder are shared by all tests, so the fixture resets both before and after each one.
 */
#include "game/render/world/Curtain.h"

#include "formats/VisibleSectionWriter.h"
#include "formats/WorldZoneWriter.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionFixture.h"

#include <gtest/gtest.h>

#include <memory>

using nrtools::ChunkWriter;
using nrtools::VisCurtainDesc;

namespace {

// A wall across the x axis at x = 50 (y -10 .. 10, z 0 .. 20), facing the camera at the origin.
VisCurtainDesc CurtainWallAt(float x, float y0 = -10.0f, float y1 = 10.0f)
{
    // The two corners are diagonal opposites of the rectangle. The normal points to negative x,
    // towards the camera, and has length 2; the loader must accept it without unit length.
    VisCurtainDesc c;
    c.cornerA[0] = x, c.cornerA[1] = y0, c.cornerA[2] = 0.0f;
    c.cornerB[0] = x, c.cornerB[1] = y1, c.cornerB[2] = 20.0f;
    c.normal[0] = -2.0f, c.normal[1] = 0.0f, c.normal[2] = 0.0f;
    return c;
}

OcclusionView CurtainView(int id, float x = 0.0f)
{
    OcclusionView v;
    v.viewId = id;
    v.position = {x, 0.0f, 10.0f};
    // Looks towards the wall at x = 50 from either side: from 0 along positive x, from 100 along
    // negative x.
    v.forward = {x <= 50.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
    // A frustum that holds everything near the origin: six planes far away.
    const float planes[6][4] = {{1, 0, 0, 1000}, {-1, 0, 0, 1000}, {0, 1, 0, 1000},
                                {0, -1, 0, 1000}, {0, 0, 1, 1000}, {0, 0, -1, 1000}};
    // A point is inside a plane when ax + by + cz + d is not negative; the second row, for
    // example, keeps x <= 1000.
    std::memcpy(v.planes, planes, sizeof planes);
    return v;
}

class CurtainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleSectionManager::Get().Reset();
        CurtainOccluder::Get().Clear();
        // One test switches the occluder off, and the setting would otherwise carry over to the
        // next.
        CurtainOccluder::Get().SetEnabled(true);
    }
    void TearDown() override
    {
        // Destroying a stream detaches its curtains from the manager's slots, so the streams go
        // before the manager is reset.
        mStreams.clear();
        mPack.reset();
        VisibleSectionManager::Get().Reset();
        CurtainOccluder::Get().Clear();
    }

    // Visible sections `sections` in list order (the last one first in the list after loading),
    // each with its curtains.
    void Load(const std::vector<std::pair<int16_t, std::vector<VisCurtainDesc>>>& sections)
    {
        nrtools::VisibleSectionPackDesc pack;
        for (const auto& [number, curtains] : sections)
            pack.records.push_back({number, {number}, 1});
        ChunkWriter w;
        nrtools::WriteVisibleSectionPack(w, pack);
        mPack = std::make_unique<VisSecLoadedStream>(w.Take());
        for (const auto& [number, curtains] : sections) {
            ChunkWriter c;
            nrtools::WriteVisCurtains(c, uint16_t(number), curtains);
            // Kept as a member because the curtains stay attached only as long as their stream
            // lives.
            mStreams.push_back(std::make_unique<VisSecLoadedStream>(c.Take()));
        }
    }

    std::unique_ptr<VisSecLoadedStream> mPack;
    std::vector<std::unique_ptr<VisSecLoadedStream>> mStreams;
};

TEST_F(CurtainTest, LoaderAttachesTheCurtainsToTheSectionSlot)
{
    Load({{3, {CurtainWallAt(50), CurtainWallAt(60)}}});
    const SectionUserInfo* slot = VisibleSectionManager::Get().UserInfo(3);
    ASSERT_NE(slot, nullptr);
    const auto* header = static_cast<const VisCurtainHeader*>(slot->words[SectionUserInfo::kCurtainWord]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->count, 2);
    EXPECT_EQ(header->first[1].cornerA.x, 60.0f);
    EXPECT_EQ(slot->referenceCount, 1);
    // The stream held the slot's only reference, so dropping it frees the slot and the lookup
    // gives null.
    mStreams.clear();
    EXPECT_EQ(VisibleSectionManager::Get().UserInfo(3), nullptr);
}

TEST_F(CurtainTest, CurtainsAfterOtherChunksStartAtTheNext128ByteBoundary)
{
    ChunkWriter w;
    nrtools::WriteTrackMarkers(w, {{"A", {0, 0, 0}, 0}}); // leaves the stream off a 128 boundary
    // No section pack is loaded here: the curtains alone make the slot for section 9, and
    // unloading them removes it again.
    nrtools::WriteVisCurtains(w, 9, {CurtainWallAt(50), CurtainWallAt(70)});
    mStreams.push_back(std::make_unique<VisSecLoadedStream>(w.Take()));
    const SectionUserInfo* slot = VisibleSectionManager::Get().UserInfo(9);
    ASSERT_NE(slot, nullptr);
    const auto* header = static_cast<const VisCurtainHeader*>(slot->words[SectionUserInfo::kCurtainWord]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->count, 2);
    EXPECT_EQ(header->first[1].cornerA.x, 70.0f);
    EXPECT_EQ(header->first[0].normal.x, -2.0f);
    mStreams.clear();
    EXPECT_EQ(VisibleSectionManager::Get().UserInfo(9), nullptr);
}

TEST_F(CurtainTest, AWallHidesWhatLiesWhollyBehindIt)
{
    Load({{3, {CurtainWallAt(50)}}});
    CurtainOccluder& o = CurtainOccluder::Get();
    o.BuildOccluders(CurtainView(1));
    ASSERT_EQ(o.VolumeCount(), 1);
    // Seen from (0, 0, 10), the wall's shadow grows with distance: at x = 70 it is 70 / 50 = 1.4
    // times as large, spanning y -14 to 14 and z -4 to 24. A box from y 12 to 16 is therefore only
    // partly covered and must stay visible.
    struct Case {
        bVector3 min, max;
        bool hidden;
    } cases[] = {
        {{70, -1, 9}, {72, 1, 11}, true},    // behind the middle
        {{40, -1, 9}, {42, 1, 11}, false},   // in front of the wall
        {{70, 12, 9}, {72, 16, 11}, false},  // straddles the side plane
        {{70, 30, 9}, {72, 32, 11}, false},  // beside the shadow
        {{70, -1, 30}, {72, 1, 33}, false},  // above it
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.IsOccluded(c.min, c.max), c.hidden) << c.min.x << "," << c.min.y << "," << c.min.z;
}

TEST_F(CurtainTest, CurtainsSeenFromBehindOrDisabledOrOutsideTheFrustumDoNotOcclude)
{
    VisCurtainDesc disabled = CurtainWallAt(50);
    disabled.flags = 1;
    VisCurtainDesc reversed = CurtainWallAt(50);
    reversed.flags = 2;
    // At each build the disabled curtain drops out by its flag, so the counts below depend on the
    // reversed one alone.
    Load({{3, {disabled}}, {4, {reversed}}});
    CurtainOccluder& o = CurtainOccluder::Get();
    o.BuildOccluders(CurtainView(1, 100.0f)); // the camera behind the wall, looking back
    EXPECT_EQ(o.SelectedCount(), 0);
    // From x = 100 this box lies beyond the wall and would be hidden had the wall been selected
    // from its back.
    EXPECT_FALSE(o.IsOccluded({20, -1, 9}, {22, 1, 11}));

    o.BuildOccluders(CurtainView(1)); // the reversed winding gives the same volume
    EXPECT_EQ(o.SelectedCount(), 1);
    EXPECT_TRUE(o.IsOccluded({70, -1, 9}, {72, 1, 11}));

    OcclusionView narrow = CurtainView(1);
    // The plane becomes -x + 20 >= 0; the wall at 50 gives -30 and is rejected.
    narrow.planes[1][3] = 20.0f; // x <= 20: the wall lies outside
    o.BuildOccluders(narrow);
    EXPECT_EQ(o.SelectedCount(), 0);
}

TEST_F(CurtainTest, OnlyTheFirstPlayerViewIsOcclusionCulled)
{
    Load({{3, {CurtainWallAt(50)}}});
    CurtainOccluder& o = CurtainOccluder::Get();
    o.BuildOccluders(CurtainView(1));
    o.BuildOccluders(CurtainView(2)); // the second player's view: remembered, nothing built
    // Building for view 2 makes it the current view, so the volumes of view 1 no longer hide
    // anything until view 1 is built again.
    EXPECT_FALSE(o.IsOccluded({70, -1, 9}, {72, 1, 11}));
    o.BuildOccluders(CurtainView(1));
    EXPECT_TRUE(o.IsOccluded({70, -1, 9}, {72, 1, 11}));
    // Takes effect at once, without another build.
    o.SetEnabled(false);
    EXPECT_FALSE(o.IsOccluded({70, -1, 9}, {72, 1, 11}));
}

TEST_F(CurtainTest, OnlyTheFirst32SelectedCurtainsOcclude)
{
    // 40 narrow walls side by side, each hiding its own lane; one section each so the order is
    // the visible-section list's.
    std::vector<std::pair<int16_t, std::vector<VisCurtainDesc>>> sections;
    // Each wall is 8 wide with a gap of 2: the first spans y -200 to -192, the last 190 to 198.
    for (int i = 0; i < 40; ++i)
        sections.push_back({int16_t(100 + i), {CurtainWallAt(50, -200.0f + 10 * i, -200.0f + 10 * i + 8)}});
    Load(sections);
    CurtainOccluder& o = CurtainOccluder::Get();
    o.BuildOccluders(CurtainView(1));
    // Selection goes on past the limit; only the volumes stop at 32.
    EXPECT_EQ(o.SelectedCount(), 40);
    EXPECT_EQ(o.VolumeCount(), 32);
    const auto& list = VisibleSectionManager::Get().VisibleSections();
    // The section loaded last stands first, so places 0 to 31 are lanes 39 down to 8, and lanes 7
    // to 0 hide nothing.
    for (size_t k = 0; k < list.size(); ++k) {
        const int lane = list[k]->number - 100;
        const float y = -200.0f + 10 * lane + 4; // behind the middle of the lane's wall
        // Follows the line from the camera through the wall's middle to x = 52: for lane 0, y =
        // -196 becomes -196 * 1.04 = -203.84. The box is 0.4 wide, well within that lane's shadow
        // and clear of its neighbours'.
        const bVector3 min{52.0f, y * 52.0f / 50.0f - 0.2f, 9.8f}, max{52.4f, y * 52.0f / 50.0f + 0.2f, 10.2f};
        EXPECT_EQ(o.IsOccluded(min, max), k < 32) << "list place " << k << " lane " << lane;
    }
}

} // namespace
