/*
 * Turns vinyl descriptors into little-endian bytes. WriteVinylPack nests the shapes of a pack as
 * chunks in the caller's ChunkWriter, and VinylPackChunk runs it on a writer of its own, which
 * gives bytes that WriteVinylFile can take as an entry's chunk. The placement and part table
 * functions return bare bodies, without a chunk header around them. Element counts are taken from
 * the vectors and so match the rows written, while the index ranges inside placement rows are
 * copied as the caller gives them.
 */
#include "formats/VinylWriter.h"

#include <algorithm>
#include <cstring>

namespace nrtools {

namespace {

// Shifts fix the byte order whatever the host: 0x01020304 is appended as 04 03 02 01.
void VinylPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void VinylPutF(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    VinylPut32(out, bits);
}
void VinylPut16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The clamp comes first because converting a float outside the range of uint16_t is undefined.
// Adding 0.5 rounds to nearest: 1.0 gives 65534, 0.5 gives 32767, and a negative input gives 0.
uint16_t VinylUnit(float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65534.0f + 0.5f); }

} // namespace

// Alpha and green stay in place: 0xFF102030 becomes 0xFF302010. A second application restores the
// input, so a colour already in stored form must not pass through here again.
uint32_t VinylStoredColour(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); }

void AddVinylRectanglePath(VinylShapeDesc& shape, float x0, float y0, float x1, float y1)
{
    const float corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    VinylPathDesc path;
    // Read before any point is appended, so that the path leads to its own points when the shape
    // already holds others: a second rectangle in a new shape gets 13.
    path.firstPoint = uint16_t(shape.points.size());
    path.segments = 4;
    for (int side = 0; side < 4; ++side) {
        const float* a = corners[side];
        const float* b = corners[side + 1];
        // Neighbouring segments share an end point, so just the first side adds its start corner;
        // a later side starts at the last point of the side before it.
        if (side == 0)
            shape.points.push_back({VinylUnit(a[0]), VinylUnit(a[1])});
        for (int k = 1; k <= 3; ++k) {
            // Control points at one and two thirds of the side keep the cubic straight and evenly
            // spaced. A side from 0 to 1 stores 0, 21845, 43689 and 65534.
            const float t = float(k) / 3.0f;
            shape.points.push_back({VinylUnit(a[0] + (b[0] - a[0]) * t), VinylUnit(a[1] + (b[1] - a[1]) * t)});
        }
    }
    shape.paths.push_back(path);
}

void WriteVinylPack(ChunkWriter& out, const VinylPackDesc& pack)
{
    out.Begin(0x8003CE00u);
    // The header is 32 bytes: shape count at 8, key at 16, aspect at 28, and zeros elsewhere.
    std::vector<uint8_t> header;
    VinylPut32(header, 0);
    VinylPut32(header, 0);
    VinylPut32(header, uint32_t(pack.shapes.size()));
    VinylPut32(header, 0);
    VinylPut32(header, pack.key);
    VinylPut32(header, 0);
    VinylPut32(header, 0);
    VinylPutF(header, pack.aspect);
    out.Chunk(0x3CE01u, header);
    // One zero word per shape, so the size of this chunk has to follow the shape count in the
    // header.
    out.Chunk(0x3CE02u, std::vector<uint8_t>(4 * pack.shapes.size(), 0));
    for (const VinylShapeDesc& s : pack.shapes) {
        out.Begin(0x8003CE03u);
        std::vector<uint8_t> h;
        VinylPut32(h, uint32_t(s.paths.size()));
        VinylPut32(h, 0);
        VinylPut32(h, uint32_t(s.points.size()));
        // Zeros fill the shape header up to 40 bytes; the path count stays at 0 and the point
        // count at 8.
        for (int i = 0; i < 7; ++i)
            VinylPut32(h, 0);
        out.Chunk(0x3CE04u, h);
        std::vector<uint8_t> paths, points;
        for (const VinylPathDesc& p : s.paths) {
            VinylPut16(paths, p.firstPoint);
            VinylPut16(paths, p.segments);
        }
        for (const auto& p : s.points) {
            VinylPut16(points, p[0]);
            VinylPut16(points, p[1]);
        }
        out.Chunk(0x3CE05u, paths);
        out.Chunk(0x3CE06u, points);
        // From here on a chunk is written just for the parts that are set. An unset optional
        // leaves its chunk out altogether, which is not the same as a chunk of zeros.
        if (s.fill) {
            std::vector<uint8_t> r;
            VinylPut32(r, VinylStoredColour(*s.fill));
            out.Chunk(0x3CE07u, r);
        }
        if (s.outline) {
            std::vector<uint8_t> r;
            VinylPut32(r, VinylStoredColour(s.outline->colour));
            VinylPutF(r, s.outline->width);
            VinylPut32(r, s.outline->kind);
            out.Chunk(0x3CE08u, r);
        }
        if (s.shadow) {
            std::vector<uint8_t> r;
            VinylPut32(r, VinylStoredColour(s.shadow->colour));
            VinylPutF(r, s.shadow->offsetX);
            VinylPutF(r, s.shadow->offsetY);
            VinylPutF(r, s.shadow->blurRadius);
            out.Chunk(0x3CE09u, r);
        }
        if (s.edgeBand) {
            std::vector<uint8_t> r;
            VinylPut32(r, VinylStoredColour(s.edgeBand->colour));
            // Here the invert word stands between colour and width; the offset band below has its
            // two offsets in that place.
            VinylPut32(r, s.edgeBand->invert);
            VinylPutF(r, s.edgeBand->width);
            VinylPutF(r, s.edgeBand->innerFraction);
            out.Chunk(0x3CE0Au, r);
        }
        if (s.offsetEdgeBand) {
            std::vector<uint8_t> r;
            VinylPut32(r, VinylStoredColour(s.offsetEdgeBand->colour));
            VinylPutF(r, s.offsetEdgeBand->offsetX);
            VinylPutF(r, s.offsetEdgeBand->offsetY);
            VinylPutF(r, s.offsetEdgeBand->width);
            VinylPutF(r, s.offsetEdgeBand->innerFraction);
            out.Chunk(0x3CE0Bu, r);
        }
        if (s.gradient) {
            const VinylGradientDesc& g = *s.gradient;
            std::vector<uint8_t> r;
            VinylPutF(r, g.angle);
            // This zero word keeps the two colours at offsets 8 and 12; the six floats after them
            // bring the chunk to 40 bytes.
            VinylPut32(r, 0);
            VinylPut32(r, VinylStoredColour(g.startColour));
            VinylPut32(r, VinylStoredColour(g.endColour));
            for (float f : {g.colourStart, g.colourEnd, g.alphaStart, g.alphaEnd, g.offsetX, g.offsetY})
                VinylPutF(r, f);
            out.Chunk(0x3CE0Cu, r);
        }
        out.End();
    }
    out.End();
}

std::vector<uint8_t> VinylPackChunk(const VinylPackDesc& pack)
{
    ChunkWriter w;
    WriteVinylPack(w, pack);
    return w.Take();
}

std::vector<uint8_t> VinylPlacementBody(const VinylPlacementDesc& t)
{
    // The body is a header of six words and then seven arrays without gaps. No array offsets are
    // stored, so each position follows from the counts: with one car (28 bytes) and one zone (12
    // bytes), the zones start at 52 and the rectangles at 64.
    std::vector<uint8_t> out;
    VinylPut32(out, t.magic);
    VinylPut32(out, uint32_t(t.cars.size()));
    VinylPut32(out, uint32_t(t.zones.size()));
    VinylPut32(out, uint32_t(t.rects.size()));
    VinylPut32(out, uint32_t(t.slots.size()));
    VinylPut32(out, uint32_t(t.choices.size()));
    for (const auto& c : t.cars) {
        for (uint32_t v : {c.key, c.firstZone, c.endZone, c.firstSlot, c.endSlot})
            VinylPut32(out, v);
        VinylPutF(out, c.scaleX);
        VinylPutF(out, c.scaleY);
    }
    for (const auto& z : t.zones)
        for (uint32_t v : {z.key, z.firstRect, z.endRect})
            VinylPut32(out, v);
    for (const auto& r : t.rects) {
        VinylPut32(out, r.id);
        for (float f : {r.centreX, r.centreY, r.width, r.height, r.angle})
            VinylPutF(out, f);
    }
    // The order table needs exactly one entry per rectangle, since it has no count of its own.
    // Missing entries fall back to their own index and surplus ones are dropped: three rectangles
    // with rectOrder {2} give 2, 1, 2.
    for (size_t i = 0; i < t.rects.size(); ++i)
        VinylPut32(out, i < t.rectOrder.size() ? t.rectOrder[i] : uint32_t(i));
    for (const auto& s : t.slots)
        for (uint32_t v : {s.key, s.zoneKey, s.defaultValue, s.firstChoice, s.endChoice})
            VinylPut32(out, v);
    for (const auto& c : t.choices) {
        VinylPut32(out, c.rectId);
        VinylPut32(out, c.value);
    }
    // Filled up in the same way as the rectangle order; an empty choiceOrder yields 0, 1, 2 and so
    // on.
    for (size_t i = 0; i < t.choices.size(); ++i)
        VinylPut32(out, i < t.choiceOrder.size() ? t.choiceOrder[i] : uint32_t(i));
    return out;
}

std::vector<uint8_t> VinylPartTableBody(std::vector<std::pair<uint32_t, float>> rows)
{
    // The rows are a by-value copy, so the caller's order is untouched. Rows with equal keys are
    // all kept, in no particular order among themselves.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint8_t> out;
    for (const auto& [key, aspect] : rows) {
        VinylPut32(out, key);
        VinylPutF(out, aspect);
    }
    return out;
}

std::vector<uint8_t> WriteVinylFile(std::vector<VinylFileEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    std::vector<uint8_t> out;
    VinylPut32(out, 0x4C594E56u);
    VinylPut32(out, uint32_t(entries.size()));
    // The index is reserved as zeros before the first chunk, because an offset is known only once
    // its chunk is placed; the loop then overwrites one 12-byte row per entry.
    const size_t indexAt = out.size();
    out.resize(out.size() + 12 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // With two entries the index ends at 32, where the first chunk starts; if that is 100
        // bytes long, it ends at 132 and the second starts at 144. The padding is not counted in
        // the stored size.
        while (out.size() % 16 != 0)
            out.push_back(0);
        const uint32_t offset = uint32_t(out.size());
        out.insert(out.end(), entries[i].chunk.begin(), entries[i].chunk.end());
        std::vector<uint8_t> row;
        VinylPut32(row, entries[i].key);
        VinylPut32(row, offset);
        VinylPut32(row, uint32_t(entries[i].chunk.size()));
        // The iterator is taken after the insert, which may have moved the buffer.
        std::copy(row.begin(), row.end(), out.begin() + long(indexAt + 12 * i));
    }
    return out;
}

} // namespace nrtools
