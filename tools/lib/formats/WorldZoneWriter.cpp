/*
 * Packs zones, markers, regions and boxes into byte buffers and emits each kind as a chunk, and
 * builds the preculler script as text. Most records are zeroed first and then patched at fixed
 * offsets, so any byte that is not assigned stays zero. Zones are the one kind whose record length
 * varies, by the number of points.
 */
#include "formats/WorldZoneWriter.h"

#include "formats/CommandScriptWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nrtools {
namespace {

// Writing past the end grows the buffer with zeros. Callers name T explicitly because it sets the
// stored width: a marker's 16-bit angle put as uint32_t fills four bytes, with the upper two zero.
template <class T>
void ZoneWPut(std::vector<uint8_t>& out, size_t at, T v)
{
    if (out.size() < at + sizeof(T))
        out.resize(at + sizeof(T), 0);
    std::memcpy(out.data() + at, &v, sizeof(T)); // little-endian host
}

// Nine significant digits are enough for a float to be read back from the text unchanged.
std::string ZoneWNumber(float v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

} // namespace

// The points follow a 68-byte head, so four points make a record of 100 bytes.
std::vector<uint8_t> WorldZoneRecordBytes(const WorldZoneDesc& z)
{
    const size_t n = z.points.size();
    std::vector<uint8_t> r(68 + 8 * n, 0);
    ZoneWPut<int32_t>(r, 0, z.type);
    ZoneWPut<float>(r, 4, z.pointX);
    ZoneWPut<float>(r, 8, z.pointY);
    ZoneWPut<uint32_t>(r, 12, z.nameKey);
    ZoneWPut<uint32_t>(r, 16, z.word16);
    ZoneWPut<float>(r, 20, z.height);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto [x, y] = z.points[i];
        // The first point seeds all four bounds, so the initial zeros don't pull the box towards
        // the origin: (10, 5) and (20, -3) give (10, -3) to (20, 5). Without points the box stays
        // zero.
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y > maxY) maxY = y;
        ZoneWPut<float>(r, 68 + 8 * i, x);
        ZoneWPut<float>(r, 72 + 8 * i, y);
    }
    ZoneWPut<float>(r, 32, minX);
    ZoneWPut<float>(r, 36, minY);
    ZoneWPut<float>(r, 40, maxX);
    ZoneWPut<float>(r, 44, maxY);
    for (size_t i = 0; i < 4; ++i)
        ZoneWPut<uint32_t>(r, 48 + 4 * i, z.sections[i]);
    ZoneWPut<int16_t>(r, 64, int16_t(n));
    // An override changes only the declared size; the bytes returned still number 68 + 8 x points.
    ZoneWPut<int16_t>(r, 66, z.recordSize != 0 ? z.recordSize : int16_t(r.size()));
    return r;
}

void WriteWorldZonePack(ChunkWriter& out, const std::vector<WorldZoneDesc>& zones)
{
    std::vector<uint8_t> body;
    for (const WorldZoneDesc& z : zones) {
        const std::vector<uint8_t> r = WorldZoneRecordBytes(z);
        body.insert(body.end(), r.begin(), r.end());
    }
    out.Begin(0x80034147u);
    out.Chunk(0x3414au, body);
    out.End();
}

void WriteTrackMarkers(ChunkWriter& out, const std::vector<TrackMarkerDesc>& markers)
{
    // Marker i starts at 48 x i, so the name hash of marker 1 is at byte 56.
    std::vector<uint8_t> payload(48 * markers.size(), 0);
    for (size_t i = 0; i < markers.size(); ++i) {
        const TrackMarkerDesc& m = markers[i];
        ZoneWPut<uint32_t>(payload, 48 * i + 8, bStringHash(m.name.c_str()));
        ZoneWPut<uint32_t>(payload, 48 * i + 12, m.angle);
        for (size_t k = 0; k < 3; ++k)
            ZoneWPut<float>(payload, 48 * i + 16 + 4 * k, m.position[k]);
        ZoneWPut<int32_t>(payload, 48 * i + 32, m.regionId);
    }
    out.AlignedChunk(0x34146u, payload, 16);
}

void WriteTrackRegions(ChunkWriter& out, const std::vector<TrackRegionDesc>& regions)
{
    std::vector<uint8_t> body(408 * regions.size(), 0);
    for (size_t i = 0; i < regions.size(); ++i) {
        // The limit protects the fields behind the name: 128 + 145 ends at byte 273, which stays
        // zero as the terminator, and the id follows at 274. Longer names are cut.
        std::memcpy(body.data() + 408 * i + 128, regions[i].name.data(), std::min<size_t>(regions[i].name.size(), 145));
        ZoneWPut<int16_t>(body, 408 * i + 274, regions[i].id);
    }
    out.Chunk(0x34201u, body);
}

void WriteTrackBoxes(ChunkWriter& out, const std::vector<std::array<uint8_t, 96>>& boxes)
{
    std::vector<uint8_t> payload;
    for (const auto& b : boxes)
        payload.insert(payload.end(), b.begin(), b.end());
    out.AlignedChunk(bChunkIdFromName("BCHUNK_TRACK_OBB", false), payload, 16);
}

std::string PrecullerScriptText(const std::vector<PrecullerBooBooDesc>& commands)
{
    CommandScriptWriter w;
    w.Comment("cells in which preculling is not used");
    // The second and fourth arguments are fixed at "0"; the region, operation and coordinates come
    // from the entry, in the order given.
    for (const PrecullerBooBooDesc& c : commands)
        w.Command("BOOBOO", {c.region, "0", c.operation, "0", ZoneWNumber(c.x), ZoneWNumber(c.y), ZoneWNumber(c.z)});
    return w.Text();
}

} // namespace nrtools
