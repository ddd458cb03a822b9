/*
 * Builds small chunk streams in memory with the nrtools writers, loads them and checks what
 * VisibleSectionManager makes of them: its lists, lookups by point, overlays and counted user info
 * slots. The manager is one shared instance and the restart counter a global, so the fixture
 * clears both before a test starts. Tests that call LoadDefault share one scene, and their
 * expected values are traced from its numbers; tests of limits and bad content write their own
 * pack.
 */
#include "game/render/world/VisibleSection.h"

#include "formats/VisibleSectionWriter.h"
#include "game/render/world/VisibleSectionFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using nrtools::ChunkWriter;
using nrtools::DrivableBoundaryDesc;
using nrtools::VisibleSectionDesc;

namespace {

DrivableBoundaryDesc VisSecSquare(int16_t section, float x0, float y0, float size)
{
    DrivableBoundaryDesc b;
    b.section = section;
    b.points = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    return b;
}

// One level triangle large enough to cover the square with the same x0, y0 and size. Its slanted
// edge is the line x + y = x0 + y0 + 2 * size, which just touches the square's far corner. With
// 200, 0, 100 the vertices are (100, -100), (500, -100) and (100, 300), and the corner (300, 100)
// lies on that edge.
nrtools::LayerTriangleDesc VisSecFlatLayer(uint32_t id, float x0, float y0, float size, float z)
{
    nrtools::LayerTriangleDesc t;
    t.layerId = id;
    const float v[3][3] = {{x0 - size, y0 - size, z}, {x0 + 3 * size, y0 - size, z}, {x0 - size, y0 + 3 * size, z}};
    std::memcpy(t.vertex, v, sizeof v);
    return t;
}

int gVisSecRestarts = 0;
void VisSecCountRestart() { ++gVisSecRestarts; }

// Copies the used part of each list, keyed by section number. The copy stays as it was when an
// overlay edits the lists later, and the key makes comparisons independent of the order of the
// records, which lookups change.
std::map<int, std::vector<int16_t>> VisSecLists()
{
    std::map<int, std::vector<int16_t>> out;
    for (const VisibleSection* r : VisibleSectionManager::Get().VisibleSections())
        out[r->number] = std::vector<int16_t>(r->list.begin(), r->list.begin() + r->count);
    return out;
}

class VisibleSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleSectionManager::Get().Reset();
        gVisSecRestarts = 0;
        mPreviousRestart = VisibleSectionManager::SetChoiceRestart(&VisSecCountRestart);
    }
    void TearDown() override
    {
        // Destroying the stream runs the unloaders and then frees the buffer. It comes before
        // Reset, so the unloaders meet the state that loading built.
        mStream.reset();
        VisibleSectionManager::SetChoiceRestart(mPreviousRestart);
        VisibleSectionManager::Get().Reset();
    }

    // Sections 1, 2 and 3 are squares of 100 side by side along x. With the offset 10 the regular
    // numbers are 1 to 9, so 11, which covers the same square as 1, is not regular.
    void LoadDefault(int lodOffset = 10)
    {
        nrtools::VisibleSectionPackDesc pack;
        pack.lodOffset = lodOffset;
        pack.boundaries = {VisSecSquare(1, 0, 0, 100), VisSecSquare(2, 100, 0, 100), VisSecSquare(3, 200, 0, 100),
                           VisSecSquare(11, 0, 0, 100), VisSecSquare(-1, 500, 500, 10),
                           VisSecSquare(24000, 900, 900, 10)};
        // Square 3 also stands for two upper levels: section 5 goes with layer 77 at height 10,
        // section 6 with layer 88 at height 30. Neither has a boundary of its own.
        pack.boundaries[2].layerSectionA = 5;
        pack.boundaries[2].layerSectionB = 6;
        pack.boundaries[2].layerIdA = 77;
        pack.boundaries[2].layerIdB = 88;
        pack.records = {{1, {1, 2, 24000}, 4}, {2, {2, 1, 3}, 3}, {3, {3, 2}, 4}, {5, {5, 3}, 2}, {6, {6}, 2}};
        pack.layers = {VisSecFlatLayer(77, 200, 0, 100, 10.0f), VisSecFlatLayer(88, 200, 0, 100, 30.0f)};
        pack.extraRecords = 2;
        ChunkWriter w;
        nrtools::WriteVisibleSectionPack(w, pack);
        // An entry is add or remove, the record, then the section. In order: 7 takes the last
        // place in record 1, 1 leaves record 2, 2 is already in record 1, record 99 does not
        // exist, record 5 has both its places taken, 4 is not in record 6, and 1 joins record 3.
        nrtools::WriteSectionOverlay(w, "Bridge",
                                     {{true, 1, 7}, {false, 2, 1}, {true, 1, 2}, {true, 99, 4}, {true, 5, 9},
                                      {false, 6, 4}, {true, 3, 1}});
        nrtools::WriteSectionOverlay(w, "Tunnel", {{true, 2, 8}, {false, 1, 24000}});
        mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    }

    std::unique_ptr<VisSecLoadedStream> mStream;
    VisibleSectionManager::ChoiceRestart mPreviousRestart = nullptr;
};

TEST_F(VisibleSectionTest, LoadsBoundariesIntoRegularAndOtherLists)
{
    LoadDefault();
    VisibleSectionManager& m = VisibleSectionManager::Get();
    EXPECT_EQ(m.LodOffset(), 10);
    EXPECT_EQ(m.RegularBoundaries().size(), 3u);
    ASSERT_EQ(m.OtherBoundaries().size(), 3u); // 11 (LOD variant), -1, 24000
    EXPECT_EQ(m.OtherBoundaries()[0]->sectionNumber, 11);
    EXPECT_EQ(m.VisibleSections().size(), 5u);
    EXPECT_EQ(m.Layers().size(), 2u);
    EXPECT_EQ(m.ExtraRecordCount(), 2);
    EXPECT_EQ(m.Overlays().size(), 2u);
    EXPECT_TRUE(m.HasPack());
    EXPECT_EQ(gVisSecRestarts, 1);
    // Records are bound to their boundaries, including through the layer numbers.
    EXPECT_EQ(m.FindVisibleSection(5)->boundary, m.FindBoundaryBySection(3));
    EXPECT_EQ(m.FindVisibleSection(1)->boundary->sectionNumber, 1);

    mStream->Unload();
    EXPECT_TRUE(m.RegularBoundaries().empty());
    EXPECT_TRUE(m.VisibleSections().empty());
    EXPECT_TRUE(m.Layers().empty());
    EXPECT_TRUE(m.Overlays().empty());
    EXPECT_FALSE(m.HasPack());
}

TEST_F(VisibleSectionTest, LodOffsetDecidesWhichBoundariesAreRegular)
{
    LoadDefault(2); // only numbers 1 .. 1 are drivable
    EXPECT_EQ(VisibleSectionManager::Get().RegularBoundaries().size(), 1u);
    EXPECT_EQ(VisibleSectionManager::Get().LodOffset(), 2);
}

TEST_F(VisibleSectionTest, PointInPolygonFollowsTheHalfOpenRule)
{
    const float square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    // The low edges count as inside and the high edges as outside, so a point on the edge shared
    // by two neighbouring squares belongs to just one: x = 100 in the default scene is outside
    // square 1 and inside square 2.
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{5, 5, true}, {0, 5, true}, {10, 5, false}, {5, 0, true}, {5, 10, false}, {-0.01f, 5, false},
                 {11, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(VisibleSectionManager::PointInPolygon(square, 4, 2, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(VisibleSectionTest, NearPointsFindTheBoundarysSection)
{
    LoadDefault();
    VisibleSectionManager& m = VisibleSectionManager::Get();
    // A point 0.05 outside a square still finds its section; one 0.2 outside finds none.
    struct Case {
        float x, y;
        int section; // -1: none
    } cases[] = {{50, 50, 1}, {150, 50, 2}, {-0.05f, 50, 1}, {50, 100.05f, 1}, {-0.2f, 50, -1}, {50, 300, -1}};
    for (const Case& c : cases) {
        VisibleSection* v = m.FindSectionAt(c.x, c.y, 0.0f);
        EXPECT_EQ(v != nullptr ? v->number : -1, c.section) << c.x << "," << c.y;
    }
    // FindBoundary still answers 3 units outside and reports the distance, where FindBoundaryNear
    // gives null. The starting -1 shows whether d was written.
    float d = -1.0f;
    const DrivableBoundary* b = m.FindBoundary(-3.0f, 50.0f, &d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sectionNumber, 1);
    EXPECT_NEAR(d, 3.0f, 1e-4f);
    EXPECT_EQ(m.FindBoundaryNear(-3.0f, 50.0f), nullptr);
    EXPECT_EQ(m.FindBoundaryNear(-0.05f, 50.0f), b);
    // A hit moves the boundary to the front of the regular list.
    m.FindSectionAt(150, 50, 0);
    EXPECT_EQ(m.RegularBoundaries().front()->sectionNumber, 2);
    // The record moves to the front of its list as well, so a position in either list does not
    // last across lookups.
    EXPECT_EQ(m.VisibleSections().front()->number, 2);
}

TEST_F(VisibleSectionTest, DistanceToBoundaryIsCappedAndZeroInside)
{
    LoadDefault();
    const DrivableBoundary& b = *VisibleSectionManager::Get().FindBoundaryBySection(1);
    EXPECT_EQ(VisibleSectionManager::DistanceToBoundary(b, 50, 50, 10), 0.0f);
    // The nearest point is the corner (100, 100), 4 and 3 away, hence 5.
    EXPECT_NEAR(VisibleSectionManager::DistanceToBoundary(b, 104, 103, 10), 5.0f, 1e-4f);
    EXPECT_EQ(VisibleSectionManager::DistanceToBoundary(b, 150, 50, 10), 10.0f);
    EXPECT_EQ(VisibleSectionManager::DistanceToBoundary(b, 108, 50, 5), 5.0f);
}

TEST_F(VisibleSectionTest, LayersChooseTheLevelAboveTheHighestPlaneBelow)
{
    LoadDefault();
    VisibleSectionManager& m = VisibleSectionManager::Get();
    // The point is in square 3 and within both layer triangles. Below 10 no plane is beneath it,
    // so the square's own section 3 answers. At 20 the plane at 10 gives section 5. At 40 both
    // planes are beneath, and the higher one, at 30, gives section 6.
    struct Case {
        float z;
        int section;
    } cases[] = {{0.0f, 3}, {9.9f, 3}, {20.0f, 5}, {40.0f, 6}};
    for (const Case& c : cases) {
        VisibleSection* v = m.FindSectionAt(250, 50, c.z);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->number, c.section) << c.z;
    }
}

TEST_F(VisibleSectionTest, OverlayAppliesAndRemovesToTheSortedOriginal)
{
    LoadDefault();
    VisibleSectionManager& m = VisibleSectionManager::Get();
    const auto before = VisSecLists();
    m.ActivateOverlay("bridge"); // names match in any case
    EXPECT_EQ(m.ActiveOverlayCount(), 1);
    EXPECT_EQ(gVisSecRestarts, 2);
    auto during = VisSecLists();
    EXPECT_EQ(during[1], (std::vector<int16_t>{1, 2, 7, 24000}));
    EXPECT_EQ(during[2], (std::vector<int16_t>{2, 3}));
    EXPECT_EQ(during[5], (std::vector<int16_t>{3, 5})); // full: 9 not added, the list is sorted
    EXPECT_EQ(during[6], (std::vector<int16_t>{6}));
    EXPECT_EQ(during[3], (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(m.FindVisibleSection(1)->highestCount, 4);
    // The place freed by removing 1 now lies behind the count and holds -1.
    EXPECT_EQ(m.FindVisibleSection(2)->list[2], -1);

    m.ActivateOverlay("Bridge"); // already active: nothing
    EXPECT_EQ(m.ActiveOverlayCount(), 1);
    EXPECT_EQ(VisSecLists(), during);

    m.RemoveOverlay();
    EXPECT_EQ(m.ActiveOverlayCount(), 0);
    EXPECT_EQ(gVisSecRestarts, 2); // removing does not restart the streamer
    // Undoing brings back the members but not their order: record 2 was written as {2, 1, 3} and
    // comes back as {1, 2, 3}, so the snapshot is sorted before comparing.
    for (const auto& [number, list] : VisSecLists()) {
        std::vector<int16_t> sorted = before.at(number);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(list, sorted) << number;
    }
}

TEST_F(VisibleSectionTest, ActivatingASecondOverlayUndoesTheFirst)
{
    LoadDefault();
    VisibleSectionManager& m = VisibleSectionManager::Get();
    m.ActivateOverlay("Bridge");
    m.ActivateOverlay("Tunnel");
    EXPECT_EQ(m.ActiveOverlayCount(), 1);
    ASSERT_NE(m.ActiveOverlay(), nullptr);
    EXPECT_STREQ(m.ActiveOverlay()->name, "Tunnel");
    auto lists = VisSecLists();
    EXPECT_EQ(lists[1], (std::vector<int16_t>{1, 2}));
    // Bridge had removed 1 from this record. Undoing that first fills its three places again; if
    // Tunnel were applied before the undo, 8 would find room.
    EXPECT_EQ(lists[2], (std::vector<int16_t>{1, 2, 3})); // 8 did not fit
    m.ActivateOverlay("Missing");
    EXPECT_STREQ(m.ActiveOverlay()->name, "Tunnel");
}

TEST_F(VisibleSectionTest, UnloadingThePackTakesAnActiveOverlayOff)
{
    LoadDefault();
    VisibleSectionManager::Get().ActivateOverlay("Bridge");
    mStream->Unload();
    EXPECT_EQ(VisibleSectionManager::Get().ActiveOverlayCount(), 0);
    EXPECT_EQ(VisibleSectionManager::Get().ActiveOverlay(), nullptr);
}

TEST_F(VisibleSectionTest, UndoRecordRefusesChangesBeyondItsRoom)
{
    nrtools::VisibleSectionPackDesc pack;
    pack.boundaries = {VisSecSquare(1, 0, 0, 100)};
    // The record has room for 5000, and the 4100 numbers added, 100 to 4199, are distinct, so
    // neither a full list nor a duplicate stops them. The undo record does: a change that cannot
    // be noted there is not made, which lets RemoveOverlay get back to empty.
    pack.records = {{1, {}, 5000}};
    std::vector<nrtools::SectionOverlayEntryDesc> entries;
    for (int i = 0; i < 4100; ++i)
        entries.push_back({true, 1, int16_t(100 + i)});
    ChunkWriter w;
    nrtools::WriteVisibleSectionPack(w, pack);
    nrtools::WriteSectionOverlay(w, "Many", entries);
    mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    VisibleSectionManager& m = VisibleSectionManager::Get();
    m.ActivateOverlay("Many");
    EXPECT_EQ(m.FindVisibleSection(1)->count, VisibleSectionManager::kUndoCapacity);
    m.RemoveOverlay();
    EXPECT_EQ(m.FindVisibleSection(1)->count, 0);
}

TEST_F(VisibleSectionTest, UserInfoSlotsAreCountedAndBounded)
{
    VisibleSectionManager& m = VisibleSectionManager::Get();
    SectionUserInfo* a = m.AcquireUserInfo(1001);
    ASSERT_NE(a, nullptr);
    a->words[SectionUserInfo::kSceneryWord] = a;
    EXPECT_EQ(m.AcquireUserInfo(1001), a);
    m.ReleaseUserInfo(1001);
    EXPECT_EQ(m.UserInfo(1001), a); // acquired twice, released once: kept
    EXPECT_EQ(a->referenceCount, 1);
    // The second release brings the count to 0 and gives the slot back, so the pointer must not be
    // used afterwards.
    m.ReleaseUserInfo(1001);
    EXPECT_EQ(m.UserInfo(1001), nullptr);
    EXPECT_EQ(m.UserInfoInUse(), 0);

    EXPECT_EQ(m.AcquireUserInfo(-1), nullptr);
    EXPECT_EQ(m.AcquireUserInfo(26000), nullptr);
    for (int i = 0; i < VisibleSectionManager::kSlotCount; ++i)
        ASSERT_NE(m.AcquireUserInfo(i), nullptr) << i;
    EXPECT_EQ(m.AcquireUserInfo(600), nullptr); // the 513th
    EXPECT_NE(m.AcquireUserInfo(3), nullptr);   // an existing slot still gains references
    m.ReleaseUserInfo(7);
    SectionUserInfo* again = m.AcquireUserInfo(600);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->referenceCount, 1);
    EXPECT_EQ(again->words[SectionUserInfo::kSceneryWord], nullptr); // zeroed
}

TEST_F(VisibleSectionTest, BadContentIsRefusedAtLoad)
{
    nrtools::VisibleSectionPackDesc pack;
    pack.boundaries = {VisSecSquare(1, 0, 0, 100), VisSecSquare(26000, 0, 0, 10), VisSecSquare(2, 100, 0, 100)};
    pack.boundaries[2].layerSectionA = -5;
    // Record 1 is dropped for the 26001 in its list and the next one for its number -1, while
    // record 3 still loads. In the overlay below only the entry with -1 goes; the overlay itself
    // stays.
    pack.records = {{1, {1, 26001}, 2}, {-1, {1}, 1}, {3, {3}, 1}};
    ChunkWriter w;
    nrtools::WriteVisibleSectionPack(w, pack);
    nrtools::WriteSectionOverlay(w, "Bad", {{true, 3, -1}, {true, 3, 4}});
    mStream = std::make_unique<VisSecLoadedStream>(w.Take());
    VisibleSectionManager& m = VisibleSectionManager::Get();
    EXPECT_EQ(m.RegularBoundaries().size(), 1u);
    EXPECT_TRUE(m.OtherBoundaries().empty());
    ASSERT_EQ(m.VisibleSections().size(), 1u);
    EXPECT_EQ(m.VisibleSections()[0]->number, 3);
    ASSERT_EQ(m.Overlays().size(), 1u);
    EXPECT_EQ(m.Overlays()[0]->entries.size(), 1u);
}

TEST_F(VisibleSectionTest, TruncatedRecordsStopTheWalk)
{
    // A boundary claiming more points than its chunk holds, and a record whose list leaves it.
    std::vector<uint8_t> boundary = nrtools::DrivableBoundaryRecord(VisSecSquare(1, 0, 0, 10));
    boundary[10] = 100;
    std::vector<uint8_t> record = nrtools::VisibleSectionRecord({1, {1}, 1});
    record[16] = 0xff;
    for (const auto& [id, body] : {std::pair<uint32_t, std::vector<uint8_t>>{0x34152u, boundary},
                                   std::pair<uint32_t, std::vector<uint8_t>>{0x34153u, record}}) {
        ChunkWriter w;
        w.Begin(0x80034150u);
        w.Chunk(id, body);
        w.End();
        std::vector<uint8_t> bytes = w.Take();
        // The pack is loaded directly, not through the chunk loader, because this call reports
        // failure. The same bytes go to the unloader even after a failed load, so they must live
        // until then.
        EXPECT_FALSE(VisibleSectionManager::Get().LoadPackBytes(bytes.data(), bytes.size()));
        EXPECT_TRUE(VisibleSectionManager::Get().RegularBoundaries().empty());
        EXPECT_TRUE(VisibleSectionManager::Get().VisibleSections().empty());
        VisibleSectionManager::Get().UnloadPackBytes(bytes.data(), bytes.size());
    }
}

} // namespace
