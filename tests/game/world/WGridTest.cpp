#include "game/world/WGrid.h"
#include "game/world/WorldSimulation.h"

#include "WorldTestSupport.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace world_test;
using nrtools::GridCellSpec;
using nrtools::GridDescription;

namespace {

// A world of 20 x 16 cells of 10 m from (-100, 0, -80); three sections and a catch-all entry.
GridDescription World()
{
    GridDescription s;
    s.origin[0] = -100, s.origin[2] = -80;
    s.cellSize = 10;
    s.rows = 16;
    s.columns = 20;
    s.sections = {{7, 0, 0, 8, 6}, {9, 4, 6, 10, 8}, {11, 10, 12, 8, 6}};
    return s;
}

uint16_t Cell(int row, int column) { return uint16_t(row * 20 + column); }

class GridTest : public ::testing::Test {
protected:
    void TearDown() override { WGridMaker::Destroy(); }

    WGridMaker& WithPack(const GridDescription& description = World())
    {
        pack = std::make_unique<RoadPackTree>(description);
        WGridMaker& maker = WGridMaker::Instance();
        maker.AddGridBuiltListener([this] { ++builds; });
        EXPECT_TRUE(maker.SetRoadPack(&pack->block));
        return maker;
    }
    AlignedBytes& Load(const std::vector<uint8_t>& bytes)
    {
        chunks.push_back(std::make_unique<AlignedBytes>(bytes));
        EXPECT_EQ(LoadWorldGridChunk(chunks.back()->Chunk()), 1);
        return *chunks.back();
    }
    std::vector<uint32_t> Walk(float x0, float z0, float x1, float z1)
    {
        const bVector4 seg[2] = {{x0, 0, z0, 1}, {x1, 0, z1, 1}};
        std::vector<uint32_t> out;
        WGridMaker::Instance().Grid()->CellsAlongSegment(seg, out);
        return out;
    }

    std::unique_ptr<RoadPackTree> pack;
    std::vector<std::unique_ptr<AlignedBytes>> chunks;
    int builds = 0;
};

} // namespace

TEST_F(GridTest, RoadPackMakesAnEmptyGridForTheLargestSection)
{
    WGridMaker& maker = WithPack();
    ASSERT_NE(maker.Grid(), nullptr);
    // No key yet: the fallback entry, the one with the most cells (key 9, 10 x 8).
    EXPECT_EQ(maker.Grid()->Columns(), 10u);
    EXPECT_EQ(maker.Grid()->Rows(), 8u);
    EXPECT_EQ(maker.Grid()->Origin().x, -100.0f + 60.0f);
    EXPECT_EQ(maker.Grid()->Origin().z, -80.0f + 40.0f);
    EXPECT_FALSE(maker.Grid()->IsBuilt());
    EXPECT_FALSE(maker.Grid()->OwnsTable());
    EXPECT_EQ(maker.SharedTableSize(), 80u);
    EXPECT_EQ(builds, 0);
}

TEST_F(GridTest, FillTakesTheSectionsRecordsAndTheLaterOfTwoForACell)
{
    WithPack();
    std::vector<GridCellSpec> cells = {
        {Cell(4, 6), 9, {}, {1}},        // first cell of section 9
        {Cell(5, 7), 9, {2, 0, 1}, {2}}, // other lists shift the road list
        {Cell(5, 7), 9, {}, {3, 4}},     // the same cell again: this one wins
        {Cell(5, 8), 7, {}, {5}},        // another section's record
        {Cell(0, 0), 9, {}, {6}},        // outside section 9's rectangle
    };
    Load(GridChunk(9, cells));
    WGridMaker& maker = WGridMaker::Instance();
    WGrid* grid = maker.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsBuilt());
    EXPECT_EQ(builds, 1);
    const uint32_t a = 0 + 10 * 0, b = 1 + 10 * 1, c = 2 + 10 * 1;
    ASSERT_NE(grid->Record(a), nullptr);
    EXPECT_EQ(WGridCellRecord(grid->Record(a)).Segment(0), 1);
    ASSERT_NE(grid->Record(b), nullptr);
    const WGridCellRecord later(grid->Record(b));
    EXPECT_EQ(later.SegmentCount(), 2u);
    EXPECT_EQ(later.Segment(0), 3);
    EXPECT_EQ(later.Segment(1), 4);
    EXPECT_EQ(grid->Record(c), nullptr);
    int filled = 0;
    for (uint32_t i = 0; i < grid->Cells(); ++i)
        filled += grid->Record(i) != nullptr;
    EXPECT_EQ(filled, 2);
}

TEST_F(GridTest, CatchAllEntryTakesEveryRecordInItsRectangle)
{
    GridDescription description = World();
    description.sections.push_back({0xFFFF, 0, 0, 4, 4});
    WithPack(description);
    Load(GridChunk(0xFFFF, {{Cell(1, 1), 7, {}, {1}}, {Cell(2, 3), 9, {}, {2}}, {Cell(5, 5), 9, {}, {3}}}));
    WGrid* grid = WGridMaker::Instance().Grid();
    EXPECT_EQ(grid->Columns(), 4u);
    EXPECT_NE(grid->Record(1 + 4 * 1), nullptr);
    EXPECT_NE(grid->Record(3 + 4 * 2), nullptr);
    EXPECT_EQ(grid->Record(3 + 4 * 3), nullptr);
}

TEST_F(GridTest, ListenersRunAfterEachBuildAndSameDataTwiceDoesNothing)
{
    WGridMaker& maker = WithPack();
    int second = 0;
    maker.AddGridBuiltListener([&] { second += builds; }); // runs after the first listener
    AlignedBytes& a = Load(GridChunk(7, {{Cell(1, 1), 7, {}, {1}}}));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(second, 1);
    // The same chunk again: the maker already holds it.
    EXPECT_EQ(LoadWorldGridChunk(a.Chunk()), 1);
    EXPECT_EQ(builds, 1);
    Load(GridChunk(9, {{Cell(4, 6), 9, {}, {1}}}));
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(second, 3);
    // A chunk without cell records leaves the grid unbuilt: no listener runs.
    Load(GridChunk(11, {}));
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(maker.Grid()->IsBuilt());
    EXPECT_EQ(maker.Grid()->Columns(), 8u);
}

TEST_F(GridTest, UnloadingTheCurrentSectionLeavesAnEmptyGridForItsKey)
{
    WGridMaker& maker = WithPack();
    AlignedBytes& a = Load(GridChunk(7, {{Cell(1, 1), 7, {}, {1}}}));
    ASSERT_TRUE(maker.Grid()->AttachNode(1 + 8 * 1, &maker));
    ASSERT_TRUE(maker.Grid()->AttachNode(1 + 8 * 1, &maker));
    EXPECT_EQ(maker.Grid()->NodeCount(1 + 8 * 1), 2u);
    EXPECT_EQ(UnloadWorldGridChunk(a.Chunk()), 1);
    EXPECT_FALSE(maker.HasSectionData());
    EXPECT_EQ(maker.SectionKey(), 7);
    ASSERT_NE(maker.Grid(), nullptr);
    EXPECT_FALSE(maker.Grid()->IsBuilt());
    EXPECT_EQ(maker.Grid()->Columns(), 8u);
    EXPECT_EQ(maker.Grid()->Record(1 + 8 * 1), nullptr);
}

TEST_F(GridTest, CellOfClampsPointsIntoTheGrid)
{
    WithPack();
    Load(GridChunk(7, {{Cell(1, 1), 7, {}, {1}}})); // 8 columns x 6 rows from (-100, -80)
    struct Case {
        float x, z;
        int row, column;
    } cases[] = {
        {-95, -75, 0, 0},  {-85.5f, -65, 1, 1}, {-20, -20, 5, 7}, // far edges map to the last cell
        {-120, -90, 0, 0}, {500, 500, 5, 7},    {-100, -80, 0, 0},
    };
    for (const Case& c : cases) {
        int row = -1, column = -1;
        WGridMaker::Instance().Grid()->CellOf(bVector4{c.x, 0, c.z, 1}, &row, &column);
        EXPECT_EQ(row, c.row) << c.x << "," << c.z;
        EXPECT_EQ(column, c.column) << c.x << "," << c.z;
    }
    std::vector<uint32_t> out = {99};
    WGridMaker::Instance().Grid()->CellsInRect(bVector4{-75, 0, -55, 0}, bVector4{-88, 0, -78, 0}, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{99, 1 + 0, 1 + 8, 1 + 16, 2, 2 + 8, 2 + 16}));
}

TEST_F(GridTest, SegmentWalkCases)
{
    WithPack();
    Load(GridChunk(7, {{Cell(1, 1), 7, {}, {1}}})); // 8 x 6 cells of 10 from (-100, -80)
    auto at = [](int row, int column) { return uint32_t(column + 8 * row); };
    struct Case {
        const char* what;
        float x0, z0, x1, z1;
        std::vector<uint32_t> cells;
    } cases[] = {
        {"inside one cell", -95, -75, -93, -72, {at(0, 0)}},
        {"into the next column", -92, -75, -88, -75.5f, {at(0, 0), at(0, 1)}},
        {"diagonal", -95, -75, -75, -62, {at(0, 0), at(0, 1), at(1, 1), at(1, 2)}},
        // dx = -0.01 is walked as +0.05: the start cell, then the rows up to the end.
        // dx = -0.03 is walked as +0.05: the rows first, then the step back to column 0 (with the
        // true sign the walk would cross into column 0 on row 1).
        {"tiny negative dx", -89.99f, -75, -90.02f, -55, {at(0, 1), at(1, 1), at(2, 1), at(2, 0)}},
        {"start outside is clipped", -130, -75, -85, -75, {at(0, 0), at(0, 1)}},
        {"both ends outside", -130, -75, 0, -75, {}},
        {"end outside is clipped", -35, -35, -5, -35, {at(4, 6), at(4, 7)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.x0, c.z0, c.x1, c.z1), c.cells) << c.what;
}

TEST_F(GridTest, WalkOfMoreThanAHundredCellsGivesTheCellsAroundTheStart)
{
    GridDescription description = World();
    description.rows = 200;
    description.columns = 200;
    description.cellSize = 1;
    description.sections = {{3, 0, 0, 200, 200}};
    WithPack(description);
    Load(GridChunk(3, {{1, 3, {}, {1}}}));
    // 99 borders: 100 cells, walked.
    std::vector<uint32_t> walked = Walk(-99.5f, -79.5f, -0.5f, -79.5f);
    EXPECT_EQ(walked.size(), 100u);
    // 100 borders: the 3 x 3 cells within one unit of (-50.5, -40.5), column-major.
    std::vector<uint32_t> out = Walk(-50.5f, -40.5f, 49.5f, -40.5f);
    std::vector<uint32_t> expected;
    for (int c = 48; c <= 50; ++c)
        for (int r = 38; r <= 40; ++r)
            expected.push_back(uint32_t(c + 200 * r));
    EXPECT_EQ(out, expected);
}

TEST_F(GridTest, BadCellRecordsRefuseTheChunk)
{
    WithPack();
    std::vector<uint8_t> bytes = GridChunk(7, {{Cell(1, 1), 7, {}, {1}}, {Cell(1, 2), 7, {}, {2}}});
    // The second record claims 200 road items: it leaves the chunk.
    const size_t second = 8 + 8 + 16 + 32 + 24; // chunk header and pad, payload header, records, first record
    std::vector<uint8_t> bad = bytes;
    ASSERT_EQ(bad[second + 11], 1);
    bad[second + 11] = 200;
    Load(bad);
    EXPECT_FALSE(WGridMaker::Instance().Grid()->IsBuilt());
    EXPECT_EQ(builds, 0);
    // A road list offset past the record's end.
    bad = bytes;
    bad[second + 18] = 8;
    Load(bad);
    EXPECT_FALSE(WGridMaker::Instance().Grid()->IsBuilt());
    // A data size past the chunk.
    bad = bytes;
    bad[16] = 0xFF, bad[17] = 0xFF;
    Load(bad);
    EXPECT_FALSE(WGridMaker::Instance().Grid()->IsBuilt());
    Load(bytes);
    EXPECT_TRUE(WGridMaker::Instance().Grid()->IsBuilt());
}

TEST_F(GridTest, ASectionLargerThanTheSharedTableGrowsIt)
{
    WGridMaker& maker = WithPack();
    EXPECT_EQ(maker.SharedTableSize(), 80u);
    // A second road pack: the table stays; its section 5 is larger than any of the first.
    GridDescription description = World();
    description.sections.push_back({5, 0, 0, 20, 16});
    RoadPackTree second(description);
    maker.SetRoadPack(nullptr);
    ASSERT_TRUE(maker.SetRoadPack(&second.block));
    std::vector<GridCellSpec> cells;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 20; ++c)
            cells.push_back({Cell(r, c), 5, {}, {uint16_t(r * 20 + c)}});
    Load(GridChunk(5, cells));
    ASSERT_NE(maker.Grid(), nullptr);
    EXPECT_EQ(maker.Grid()->Cells(), 320u);
    EXPECT_GE(maker.SharedTableSize(), 320u);
    EXPECT_EQ(WGridCellRecord(maker.Grid()->Record(319)).Segment(0), 319);
}

TEST_F(GridTest, SectionEntriesLeavingTheWorldGridAreRefused)
{
    // Entry 3 runs past the last row, entry 4 claims 65535 x 65535 cells (the shared table would
    // take four billion slots), entry 5 ends exactly on the world grid's last row and column.
    GridDescription description = World();
    description.sections.push_back({13, 10, 15, 4, 8});
    description.sections.push_back({21, 0, 0, 65535, 65535});
    description.sections.push_back({15, 6, 4, 16, 10});
    std::string out;
    host::SetDebugOutputSink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &out);
    WGridMaker& maker = WithPack(description);
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_NE(out.find("section entry 3 (key 13"), std::string::npos) << out;
    EXPECT_NE(out.find("section entry 4 (key 21"), std::string::npos) << out;
    EXPECT_EQ(out.find("section entry 5"), std::string::npos) << out;

    WGridSectionEntry e;
    EXPECT_FALSE(maker.FindEntry(13, &e));
    EXPECT_FALSE(maker.FindEntry(21, &e));
    ASSERT_TRUE(maker.FindEntry(15, &e));
    EXPECT_EQ(e.Cells(), 160u);
    // The fallback is the largest entry inside the grid, and the table is sized for it.
    EXPECT_EQ(maker.Grid()->Cells(), 160u);
    EXPECT_EQ(maker.SharedTableSize(), 160u);
    // A refused key's chunk is laid on the fallback grid (which takes its own key's records).
    Load(GridChunk(21, {{Cell(6, 4), 15, {}, {1}}, {Cell(7, 4), 21, {}, {2}}}));
    ASSERT_TRUE(maker.Grid()->IsBuilt());
    EXPECT_EQ(maker.Grid()->Cells(), 160u);
    EXPECT_NE(maker.Grid()->Record(0), nullptr);
    EXPECT_EQ(maker.Grid()->Record(16), nullptr);
}

TEST_F(GridTest, TheChunkLoaderHandsGridChunksToTheMaker)
{
    WorldSeamScope worldSeam;
    WithPack();
    chunks.push_back(std::make_unique<AlignedBytes>(GridChunk(7, {{Cell(1, 1), 7, {}, {1}}})));
    EXPECT_EQ(bLoadChunk(chunks.back()->Chunk()), 1);
    EXPECT_TRUE(WGridMaker::Instance().Grid()->IsBuilt());
}
