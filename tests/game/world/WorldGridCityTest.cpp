// A generated city of four overlapping sections streamed through the grid: each section's grid
// chunk is loaded, queried, unloaded, and later loaded again from a copy at another address (the
// bytes as the first load left them). Every answer of the segment walk, and every cell record it
// leads to, must equal a brute-force scan of the same chunk and rectangle.
#include "game/world/WGrid.h"

#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace world_test;
using nrtools::GridCellSpec;

namespace {

constexpr int kWorld = 120;     // cells per side
constexpr float kCell = 4;      // metres
constexpr float kOrigin = -240; // a multiple of the cell size

struct Section {
    uint16_t key, firstRow, firstColumn, columns, rows;
};
const Section kSections[] = {{1, 0, 0, 64, 60}, {2, 0, 56, 64, 60}, {3, 56, 0, 60, 64}, {4, 60, 60, 60, 60}};

std::vector<GridCellSpec> CityCells(const Section& s, std::mt19937& rng)
{
    std::vector<GridCellSpec> cells;
    std::uniform_int_distribution<int> segs(0, 5), seg(0, 4000), extra(0, 3), pick(0, 9);
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            if (pick(rng) == 0)
                continue; // an empty cell
            GridCellSpec cell;
            cell.globalCell = uint16_t((s.firstRow + r) * kWorld + s.firstColumn + c);
            cell.section = int16_t(s.key);
            cell.otherLists = {uint8_t(extra(rng)), 0, uint8_t(extra(rng))};
            for (int n = segs(rng); n > 0; --n)
                cell.segments.push_back(uint16_t(seg(rng)));
            cells.push_back(cell);
            if (pick(rng) == 1) { // a second record for the cell, and one of another section
                cell.segments.push_back(uint16_t(seg(rng)));
                cells.push_back(cell);
                cell.section = int16_t(s.key % 4 + 1);
                cells.push_back(cell);
            }
        }
    }
    return cells;
}

// Liang-Barsky: the parameter range of p0 + t (p1 - p0), t in [t0, t1], inside the box.
bool Clip(double x0, double z0, double x1, double z1, double minX, double minZ, double maxX, double maxZ, double& t0, double& t1)
{
    const double p[4] = {-(x1 - x0), x1 - x0, -(z1 - z0), z1 - z0};
    const double q[4] = {x0 - minX, maxX - x0, z0 - minZ, maxZ - z0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

// Whether the segment passes within `eps` of a grid corner (where float walks may tie).
bool NearCorner(double x0, double z0, double x1, double z1, double eps)
{
    const double dx = x1 - x0, dz = z1 - z0;
    for (int k = -100; k <= 100; ++k) {
        const double line = k * double(kCell);
        if (dx != 0) {
            const double t = (line - x0) / dx;
            if (t >= 0 && t <= 1) {
                const double z = z0 + t * dz;
                if (std::fabs(z - std::round(z / kCell) * kCell) < eps)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(WorldGridCity, EverySegmentWalkEqualsABruteForceScanAcrossStreamedSections)
{
    nrtools::GridDescription description;
    description.origin[0] = kOrigin, description.origin[2] = kOrigin;
    description.cellSize = kCell;
    description.rows = kWorld, description.columns = kWorld;
    for (const Section& s : kSections)
        description.sections.push_back({s.key, s.firstRow, s.firstColumn, s.columns, s.rows});
    RoadPackTree pack(description);
    WGridMaker& maker = WGridMaker::Instance();
    int builds = 0;
    maker.AddGridBuiltListener([&] { ++builds; });
    ASSERT_TRUE(maker.SetRoadPack(&pack.block));

    std::mt19937 rng(4711);
    std::vector<std::vector<GridCellSpec>> cells;
    std::vector<std::unique_ptr<AlignedBytes>> chunks;
    for (const Section& s : kSections) {
        cells.push_back(CityCells(s, rng));
        chunks.push_back(std::make_unique<AlignedBytes>(GridChunk(s.key, cells.back())));
    }

    const int order[] = {0, 1, 2, 3, 0, 2, 1, 3, 0};
    int loads = 0, compared = 0, capped = 0;
    std::uniform_real_distribution<float> unit(0, 1);
    for (int n : order) {
        const Section& s = kSections[n];
        // Every load after the first of a section is a copy at another address.
        if (loads >= 4)
            chunks[size_t(n)] = chunks[size_t(n)]->Moved();
        AlignedBytes& chunk = *chunks[size_t(n)];
        ASSERT_EQ(LoadWorldGridChunk(chunk.Chunk()), 1);
        ++loads;
        EXPECT_EQ(builds, loads);
        WGrid* grid = maker.Grid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->Columns(), s.columns);
        ASSERT_EQ(grid->Rows(), s.rows);

        // The brute-force table: the last record of the section for each cell, found by walking the
        // chunk's records in file order.
        std::map<uint32_t, const uint8_t*> expectedRecord;
        {
            UGroup::Block tree(chunk.Chunk()->GetAlignedData() + 16, uint32_t(chunk.Size() - 32));
            const uint32_t item = UGroup::FindItem(tree, 0, WorldGridTags::kCGcn);
            uint32_t at = UGroup::ItemData(tree, item);
            for (const GridCellSpec& c : cells[size_t(n)]) {
                const uint8_t* bytes = tree.At(at, 20);
                const WGridCellRecord record(bytes);
                at += record.Size();
                const int row = c.globalCell / kWorld - s.firstRow, column = c.globalCell % kWorld - s.firstColumn;
                if (c.section == int16_t(s.key) && row >= 0 && row < s.rows && column >= 0 && column < s.columns)
                    expectedRecord[uint32_t(column + s.columns * row)] = bytes;
            }
        }
        for (uint32_t i = 0; i < grid->Cells(); ++i) {
            auto it = expectedRecord.find(i);
            ASSERT_EQ(grid->Record(i), it == expectedRecord.end() ? nullptr : it->second) << "cell " << i;
        }

        const double ox = grid->Origin().x, oz = grid->Origin().z;
        const double width = s.columns * double(kCell), depth = s.rows * double(kCell);
        for (int q = 0; q < 400; ++q) {
            float x0 = float(ox + 1 + unit(rng) * (width - 2)), z0 = float(oz + 1 + unit(rng) * (depth - 2));
            // Short walks, long ones that may leave the grid, and ends anywhere in the section
            // (some of those cross more than 100 cells).
            const float reach = q % 4 == 1 ? 260.0f : 30.0f;
            float x1 = x0 + (unit(rng) - 0.5f) * 2 * reach, z1 = z0 + (unit(rng) - 0.5f) * 2 * reach;
            if (q % 4 == 0) { // corner to corner: around 100 cells, on both sides of the cap
                const float a = unit(rng) * 0.12f, b = unit(rng) * 0.12f, c = unit(rng) * 0.12f, d = unit(rng) * 0.12f;
                x0 = float(ox + 1 + a * width), x1 = float(ox + width - 1 - b * width);
                z0 = float(oz + 1 + c * depth), z1 = float(oz + depth - 1 - d * depth);
                if (q % 8 == 0)
                    std::swap(z0, z1);
            }
            if (std::fabs(x1 - x0) < 0.05f || std::fabs(z1 - z0) < 0.05f || NearCorner(x0, z0, x1, z1, 1e-3) ||
                (x1 < ox && x1 > ox - kCell) || (z1 < oz && z1 > oz - kCell))
                continue; // less than a cell below the origin truncates into the first row or column
            double t0 = 0, t1 = 1;
            const bool endInside = x1 >= ox && x1 < ox + width && z1 >= oz && z1 < oz + depth;
            if (!endInside) {
                // The walk stops 0.1 inside the border it leaves by.
                Clip(x0, z0, x1, z1, ox + 0.1, oz + 0.1, ox + width - 0.1, oz + depth - 0.1, t0, t1);
            }
            const double cx1 = x0 + t1 * (double(x1) - x0), cz1 = z0 + t1 * (double(z1) - z0);
            if (!endInside && NearCorner(x0, z0, cx1, cz1, 1e-2))
                continue;
            std::set<uint32_t> brute;
            for (int r = 0; r < s.rows; ++r) {
                for (int c = 0; c < s.columns; ++c) {
                    double a = 0, b = 1;
                    if (Clip(x0, z0, cx1, cz1, ox + c * kCell, oz + r * kCell, ox + (c + 1) * kCell, oz + (r + 1) * kCell, a, b) && b - a > 1e-9)
                        brute.insert(uint32_t(c + s.columns * r));
                }
            }
            const bool bruteCapped = brute.size() > 100;
            if (bruteCapped) {
                brute.clear();
                ++capped;
                std::vector<uint32_t> square;
                grid->CellsInRect(bVector4{x0 - 1, 0, z0 - 1, 0}, bVector4{x0 + 1, 0, z0 + 1, 0}, square);
                brute.insert(square.begin(), square.end());
            }
            const bVector4 seg[2] = {{x0, 0, z0, 1}, {x1, 0, z1, 1}};
            std::vector<uint32_t> walked = {0xDEAD}; // the walk appends
            grid->CellsAlongSegment(seg, walked);
            // A capped walk empties the vector before it appends the square around the start.
            const bool wasCapped = walked.empty() || walked[0] != 0xDEAD;
            ASSERT_EQ(wasCapped, bruteCapped) << x0 << "," << z0 << " -> " << x1 << "," << z1;
            std::vector<uint32_t> got(walked.begin() + (wasCapped ? 0 : 1), walked.end());
            const std::set<uint32_t> gotSet(got.begin(), got.end());
            ASSERT_EQ(gotSet.size(), got.size()) << "a cell twice: " << x0 << "," << z0 << " -> " << x1 << "," << z1;
            ASSERT_EQ(gotSet, brute) << x0 << "," << z0 << " -> " << x1 << "," << z1;
            // Each walked cell leads to the same record the brute-force table holds.
            for (uint32_t cell : got) {
                auto it = expectedRecord.find(cell);
                ASSERT_EQ(grid->Record(cell), it == expectedRecord.end() ? nullptr : it->second);
            }
            ++compared;
        }
        ASSERT_EQ(UnloadWorldGridChunk(chunk.Chunk()), 1);
        EXPECT_FALSE(maker.Grid()->IsBuilt());
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(capped, 50);
    WGridMaker::Destroy();
}
