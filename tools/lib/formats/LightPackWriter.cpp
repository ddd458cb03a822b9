/*
 * Serialises two kinds of light pack as nested chunks. Each writer opens a container with Begin,
 * adds its header and data as inner chunks, and closes it with End, so the calls must stay paired
 * and in this order. The first pack can also carry a grid that lists light indices per cell, built
 * here when the caller gives none. The two functions that return bytes run the same writers on a
 * fresh ChunkWriter.
 */
#include "formats/LightPackWriter.h"

#include "formats/ChunkWriter.h"

#include <algorithm>
#include <cstring>

namespace nrtools {

namespace {

void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void PutF32(std::vector<uint8_t>& v, float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    PutU32(v, x);
}

} // namespace

// Eight single bytes and ten floats make 48 bytes; the field order here is the stored layout.
std::vector<uint8_t> LightPackLightBytes(const LightPackLight& l)
{
    std::vector<uint8_t> v = {l.enabled, l.kind, l.subKind, 0, l.r, l.g, l.b, 0};
    PutF32(v, l.x);
    PutF32(v, l.y);
    PutF32(v, l.z);
    PutF32(v, l.outerRadius);
    PutF32(v, l.dx);
    PutF32(v, l.dy);
    PutF32(v, l.dz);
    PutF32(v, l.intensity);
    PutF32(v, l.innerRadius);
    PutF32(v, l.coneAngle);
    return v;
}

void WriteLightPack(ChunkWriter& out, const LightPackDesc& pack)
{
    out.Begin(0x80135000);
    std::vector<uint8_t> header;
    PutU16(header, pack.version);
    header.push_back(0);  // fixed-up: set by the loader
    header.push_back(0);
    PutU32(header, uint32_t(pack.section));
    PutU32(header, 0);  // the light array's address and the list head are the loader's
    PutU32(header, 0);
    out.AlignedChunk(0x00135001, header);
    std::vector<uint8_t> lights;
    for (const LightPackLight& l : pack.lights) {
        const std::vector<uint8_t> b = LightPackLightBytes(l);
        lights.insert(lights.end(), b.begin(), b.end());
    }
    out.AlignedChunk(0x00135002, lights);
    if (pack.withGrid) {
        // Works on a copy, so the fallback below can fill in a grid without changing the caller's
        // description.
        LightPackGrid grid = pack.grid;
        // A zero in either direction selects the fallback, which also replaces any cells the
        // caller listed.
        if (grid.cellsX == 0 || grid.cellsY == 0) {
            float minX = 0, minY = 0, maxX = 1, maxY = 1;
            if (!pack.lights.empty()) {
                // Starts from the first light's centre so that the default 0..1 box does not widen
                // the bounds. One light at x = 5 with radius 10 gives -5..15, a cell 20 wide.
                minX = maxX = pack.lights[0].x;
                minY = maxY = pack.lights[0].y;
                for (const LightPackLight& l : pack.lights) {
                    minX = std::min(minX, l.x - l.outerRadius);
                    minY = std::min(minY, l.y - l.outerRadius);
                    maxX = std::max(maxX, l.x + l.outerRadius);
                    maxY = std::max(maxY, l.y + l.outerRadius);
                }
            }
            grid.minX = minX;
            grid.minY = minY;
            // The minimum of 1 keeps the cell from having zero size, as with a single light of
            // radius 0.
            grid.cellWidth = std::max(maxX - minX, 1.0f);
            grid.cellHeight = std::max(maxY - minY, 1.0f);
            grid.cellsX = grid.cellsY = 1;
            grid.cells.assign(1, {});
            for (size_t i = 0; i < pack.lights.size(); ++i)
                grid.cells[0].push_back(uint16_t(i));
        }
        std::vector<uint8_t> g;
        PutF32(g, grid.minX);
        PutF32(g, grid.minY);
        PutF32(g, grid.cellWidth);
        PutF32(g, grid.cellHeight);
        PutU32(g, grid.cellsX);
        PutU32(g, grid.cellsY);
        uint32_t total = 0;
        // Widened before multiplying, so the product is not computed in 32 bits where size_t is
        // larger.
        const size_t cells = size_t(grid.cellsX) * grid.cellsY;
        // The cell list may be shorter than the grid; cells past its end count as empty here and
        // in the table below.
        for (size_t c = 0; c < cells; ++c)
            total += c < grid.cells.size() ? uint32_t(grid.cells[c].size()) : 0u;
        PutU32(g, total);
        PutU32(g, 0);
        // Running start of each cell's slice in the shared index list. Cells with 2, 0 and 3
        // lights get the pairs (0, 2), (2, 0) and (2, 3), and total is 5.
        uint32_t first = 0;
        for (size_t c = 0; c < cells; ++c) {
            const uint32_t n = c < grid.cells.size() ? uint32_t(grid.cells[c].size()) : 0u;
            PutU32(g, first);
            PutU32(g, n);
            first += n;
        }
        // Indices must follow in the same cell order as the table above, or the slices would point
        // at other cells' lights.
        for (size_t c = 0; c < cells && c < grid.cells.size(); ++c)
            for (uint16_t i : grid.cells[c])
                PutU16(g, i);
        // An odd number of 16-bit indices leaves the payload two bytes short of a multiple of
        // four.
        while (g.size() % 4 != 0)
            g.push_back(0);
        out.AlignedChunk(0x00135003, g);
    }
    out.End();
}

std::vector<uint8_t> LightPackChunk(const LightPackDesc& pack)
{
    ChunkWriter w;
    WriteLightPack(w, pack);
    return w.Take();
}

void WriteLightPack2(ChunkWriter& out, const LightPack2Desc& pack)
{
    out.Begin(0x80135100);
    std::vector<uint8_t> header = {0, 0, 0, 0};
    PutU32(header, pack.kind);
    PutU32(header, 0);  // list head: the loader's
    PutU32(header, uint32_t(pack.records.size()));
    PutU32(header, uint32_t(pack.section));
    out.AlignedChunk(0x00135101, header);
    std::vector<uint8_t> records;
    for (const std::vector<uint8_t>& r : pack.records) {
        std::vector<uint8_t> padded = r;
        // Gives each record the same stride: shorter ones gain zeros, and longer ones are cut to
        // recordSize.
        padded.resize(pack.recordSize, 0);
        records.insert(records.end(), padded.begin(), padded.end());
    }
    out.AlignedChunk(0x00135102, records);
    out.End();
}

std::vector<uint8_t> LightPack2Chunk(const LightPack2Desc& pack)
{
    ChunkWriter w;
    WriteLightPack2(w, pack);
    return w.Take();
}

} // namespace nrtools
