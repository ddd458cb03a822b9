/*
 * Builds visible-section data as zero-filled buffers with fields placed at fixed offsets, then
 * hands the buffers to the caller's ChunkWriter. The two record functions size and fill one
 * variable-length record each; WriteVisibleSectionPack joins their results back to back inside one
 * container chunk. Overlays and curtains are single chunks outside that pack. Bytes that no field
 * covers stay zero, so a new field must fit its record's stride.
 */
#include "formats/VisibleSectionWriter.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

// Writes in place and grows the buffer with zeros if the value would end past it. The callers here
// size their buffers beforehand, so a wrong offset would lengthen a record instead of failing.
void VisWPut(std::vector<uint8_t>& out, size_t at, const void* v, size_t n)
{
    if (out.size() < at + n)
        out.resize(at + n, 0);
    std::memcpy(out.data() + at, v, n);
}
template <class T>
void VisWPutT(std::vector<uint8_t>& out, size_t at, T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T)); // little-endian host
    VisWPut(out, at, b, sizeof(T));
}

} // namespace

std::vector<uint8_t> DrivableBoundaryRecord(const DrivableBoundaryDesc& b)
{
    // The count is stored in a signed byte, hence the limit of 127. Points past it are dropped and
    // do not count towards the bounding box either.
    const size_t n = std::min<size_t>(b.points.size(), 127);
    std::vector<uint8_t> r(48 + 8 * n, 0);
    VisWPutT<int16_t>(r, 8, b.section);
    r[10] = uint8_t(int8_t(n));
    VisWPutT<int16_t>(r, 12, b.layerSectionA);
    VisWPutT<int16_t>(r, 14, b.layerSectionB);
    VisWPutT<uint32_t>(r, 16, b.layerIdA);
    VisWPutT<uint32_t>(r, 20, b.layerIdB);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto [x, y] = b.points[i];
        // The first point seeds all four bounds; starting from zero would stretch the box to the
        // origin. Points (5, 5) and (7, 9) give 5, 5, 7, 9, and a boundary without points keeps a
        // box of zeros.
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y > maxY) maxY = y;
        VisWPutT<float>(r, 48 + 8 * i, x);
        VisWPutT<float>(r, 52 + 8 * i, y);
    }
    VisWPutT<float>(r, 24, minX);
    VisWPutT<float>(r, 28, minY);
    VisWPutT<float>(r, 32, maxX);
    VisWPutT<float>(r, 36, maxY);
    return r;
}

std::vector<uint8_t> VisibleSectionRecord(const VisibleSectionDesc& v)
{
    // A capacity below the list length is raised to it, so no entry is cut off.
    const size_t capacity = std::max<size_t>(v.capacity, v.list.size());
    std::vector<uint8_t> r(24 + 2 * capacity, 0);
    VisWPutT<int16_t>(r, 12, v.number);
    VisWPutT<uint16_t>(r, 14, uint16_t(v.list.size()));
    VisWPutT<uint16_t>(r, 16, uint16_t(capacity));
    VisWPutT<int16_t>(r, 18, int16_t(v.list.size()));
    // Free entries hold -1, since 0 would read as a section number. Capacity 4 with the list {7,
    // 9} gives a 32-byte record: 7, 9, -1, -1 from offset 20, then four zero bytes.
    for (size_t i = 0; i < capacity; ++i)
        VisWPutT<int16_t>(r, 20 + 2 * i, i < v.list.size() ? v.list[i] : int16_t(-1));
    return r;
}

void WriteVisibleSectionPack(ChunkWriter& out, const VisibleSectionPackDesc& pack)
{
    out.Begin(0x80034150u);
    std::vector<uint8_t> header(16, 0);
    VisWPutT<int32_t>(header, 0, pack.lodOffset);
    out.Chunk(0x34151u, header);
    std::vector<uint8_t> boundaries;
    for (const DrivableBoundaryDesc& b : pack.boundaries) {
        const std::vector<uint8_t> r = DrivableBoundaryRecord(b);
        boundaries.insert(boundaries.end(), r.begin(), r.end());
    }
    // Written even when empty, as is the record chunk below; the two chunks after those are left
    // out when they have no content.
    out.Chunk(0x34152u, boundaries);
    std::vector<uint8_t> records;
    for (const VisibleSectionDesc& v : pack.records) {
        const std::vector<uint8_t> r = VisibleSectionRecord(v);
        records.insert(records.end(), r.begin(), r.end());
    }
    out.Chunk(0x34153u, records);
    if (pack.extraRecords > 0)
        out.Chunk(0x34155u, std::vector<uint8_t>(76 * size_t(pack.extraRecords), 0));
    if (!pack.layers.empty()) {
        std::vector<uint8_t> layers(64 * pack.layers.size(), 0);
        for (size_t i = 0; i < pack.layers.size(); ++i) {
            VisWPutT<uint32_t>(layers, 64 * i, pack.layers[i].layerId);
            for (int v = 0; v < 3; ++v) {
                for (int c = 0; c < 3; ++c)
                    VisWPutT<float>(layers, 64 * i + 16 + 16 * size_t(v) + 4 * size_t(c), pack.layers[i].vertex[v][c]);
                // Each vertex takes 16 bytes, at 16, 32 and 48 of the 64-byte record, and its
                // fourth float is 1.
                VisWPutT<float>(layers, 64 * i + 16 + 16 * size_t(v) + 12, 1.0f);
            }
        }
        out.AlignedChunk(0x34156u, layers, 16);
    }
    out.End();
}

void WriteSectionOverlay(ChunkWriter& out, const std::string& name, const std::vector<SectionOverlayEntryDesc>& entries)
{
    std::vector<uint8_t> body(52 + 6 * entries.size(), 0);
    // The name field runs from 8 to 47. Copying at most 39 bytes leaves its last byte zero, so a
    // longer name is cut but still terminated.
    std::memcpy(body.data() + 8, name.data(), std::min<size_t>(name.size(), 39));
    VisWPutT<int32_t>(body, 48, int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries are 6 bytes from offset 52: the flag, a zero byte, then the two section numbers.
        body[52 + 6 * i] = entries[i].add ? 1 : 0;
        VisWPutT<int16_t>(body, 52 + 6 * i + 2, entries[i].visibleSection);
        VisWPutT<int16_t>(body, 52 + 6 * i + 4, entries[i].section);
    }
    out.Chunk(0x34158u, body);
}

void WriteVisCurtains(ChunkWriter& out, uint16_t section, const std::vector<VisCurtainDesc>& curtains)
{
    std::vector<uint8_t> payload(48 * curtains.size(), 0);
    for (size_t i = 0; i < curtains.size(); ++i) {
        const VisCurtainDesc& c = curtains[i];
        const size_t at = 48 * i;
        for (int k = 0; k < 3; ++k) {
            VisWPutT<float>(payload, at + 4 * size_t(k), c.cornerA[k]);
            VisWPutT<float>(payload, at + 16 + 4 * size_t(k), c.cornerB[k]);
            VisWPutT<float>(payload, at + 32 + 4 * size_t(k), c.normal[k]);
        }
        // Section and flags use the four bytes left free between cornerA, which ends at 12, and
        // cornerB, which starts at 16.
        VisWPutT<uint16_t>(payload, at + 12, section);
        payload[at + 14] = c.flags;
    }
    out.AlignedChunk(0x34185u, payload, 128);
}

} // namespace nrtools
