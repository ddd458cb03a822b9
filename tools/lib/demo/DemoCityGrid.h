#pragma once
// The world grid of the demo city: for every cell of the road pack's grid description the road
// segments that cross it, as the grid chunk (0x3B802) of the pack's section. The world builds its
// grid from it (road queries by cell and the trigger volumes' proxies need a built grid).
#include "formats/ChunkWriter.h"
#include "formats/RoadPackWriter.h"
#include "formats/WorldChunkWriter.h"

#include <vector>

namespace nrtools {

// The cells of the pack's first grid section that some segment crosses (segments followed in
// steps of at most 5 m between their nodes), in global cell order.
std::vector<GridCellSpec> DemoCityGridCells(const RoadPack& pack);
// The grid chunk of the pack's first grid section.
void WriteDemoCityGridChunk(ChunkWriter& bundle, const RoadPack& pack);

} // namespace nrtools
