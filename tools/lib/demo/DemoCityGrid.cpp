/*
 * Samples points along each road segment and files the segment under the grid cells those points
 * fall in. An ordered map gathers the segment lists by global cell index, then becomes the cell
 * specs handed to the chunk writer. Just the first grid section is covered.
 */
#include "demo/DemoCityGrid.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace nrtools {

std::vector<GridCellSpec> DemoCityGridCells(const RoadPack& pack)
{
    std::vector<GridCellSpec> cells;
    if (pack.grid.sections.empty() || pack.grid.cellSize <= 0.0f)
        return cells;
    const GridSection& section = pack.grid.sections.front();
    const float size = pack.grid.cellSize;
    std::map<uint16_t, std::vector<uint16_t>> byCell;
    for (size_t s = 0; s < pack.segments.size(); ++s) {
        const RoadPackSegment& segment = pack.segments[s];
        if (segment.node0 >= pack.nodes.size() || segment.node1 >= pack.nodes.size())
            continue;
        const RoadPackNode& a = pack.nodes[segment.node0];
        const RoadPackNode& b = pack.nodes[segment.node1];
        const float length = std::hypot(b.x - a.x, b.z - a.z);
        // At least one step, so coincident nodes don't divide by zero below; a 12 m segment gets 3
        // steps, sampled every 4 m.
        const int steps = std::max(1, int(std::ceil(length / 5.0f)));
        for (int i = 0; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            const float x = a.x + (b.x - a.x) * t, z = a.z + (b.z - a.z) * t;
            // Floor, not a plain cast: -0.5 must give column -1, which is rejected, rather than 0.
            const int column = int(std::floor((x - pack.grid.origin[0]) / size));
            const int row = int(std::floor((z - pack.grid.origin[2]) / size));
            if (column < int(section.firstColumn) || column >= int(section.firstColumn + section.columns) ||
                row < int(section.firstRow) || row >= int(section.firstRow + section.rows))
                continue;
            // The index uses the whole grid's column count, not the section's.
            const uint16_t global = uint16_t(uint32_t(row) * pack.grid.columns + uint32_t(column));
            std::vector<uint16_t>& list = byCell[global];
            // Neighbouring samples often share a cell, so the segment is listed once.
            if (std::find(list.begin(), list.end(), uint16_t(s)) == list.end())
                list.push_back(uint16_t(s));
        }
    }
    for (auto& [global, segments] : byCell) {
        GridCellSpec cell;
        cell.globalCell = global;
        cell.section = int16_t(section.key);
        cell.segments = segments;
        cells.push_back(cell);
    }
    return cells;
}

void WriteDemoCityGridChunk(ChunkWriter& bundle, const RoadPack& pack)
{
    // Without a section there is no key to write.
    if (pack.grid.sections.empty())
        return;
    WriteWorldGridChunk(bundle, pack.grid.sections.front().key, DemoCityGridCells(pack));
}

} // namespace nrtools
