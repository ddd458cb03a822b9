/*
 * Serialises solids, the lists that index them and the bundle that holds both. WriteSolidBundle
 * reserves its own header, appends each list chunk followed by that list's solids, passing the
 * current length as their stream offset, and fills in the total size last. WriteSolid emits the
 * solid record, then those tables that have content, then the mesh through WriteSolidChunk. Index
 * and record both take the hash from SolidHashOf, so a solid's entry and its record agree.
 */
#include "formats/SolidListWriter.h"

#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

void SlPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Copies the float's bit pattern through memcpy, so the value is stored unconverted and no
// aliasing rule is broken.
void SlPutF(std::vector<uint8_t>& out, size_t at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SlPut32(out, at, v);
}
void SlAppend32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    SlPut32(out, out.size() - 4, v);
}
void SlAppendF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SlAppend32(out, v);
}

// Appends a child chunk at body position `out.size()` of a stream position `base`; with
// `alignment` its data starts at that boundary of the stream. Keeps the next header 4-aligned.
void SlChild(std::vector<uint8_t>& out, size_t base, uint32_t id, const std::vector<uint8_t>& data, size_t alignment = 1)
{
    const size_t header = out.size();
    const size_t dataStart = base + header + 8;
    const size_t pad = alignment > 1 ? (alignment - dataStart % alignment) % alignment : 0;
    SlAppend32(out, id);
    // The size is a placeholder until the padding on both sides is known; the last line of the
    // function sets it.
    SlAppend32(out, 0);
    out.resize(out.size() + pad, 0);
    out.insert(out.end(), data.begin(), data.end());
    while ((base + out.size()) % 4 != 0)
        out.push_back(0);
    SlPut32(out, header + 4, uint32_t(out.size() - header - 8));
}

// A hash that is given wins even when it is 0; only an absent one falls back to the name.
uint32_t SolidHashOf(const SolidDesc& s) { return s.hash.value_or(bStringHash(s.name.c_str())); }

} // namespace

SolidMeshDesc SolidMeshWithEntries(int entries, const std::vector<uint8_t>& textureIndex,
                                   const std::vector<uint32_t>& samplerKeys, const std::vector<uint32_t>& materialKeys,
                                   uint8_t material)
{
    SolidMeshDesc m;
    m.triangleCount0 = uint32_t(entries);
    // The optional is set even for an empty key list, so the mesh still gets a counted array, with
    // count 0.
    m.countedArray = materialKeys;
    for (int e = 0; e < entries; ++e) {
        // Each segment has its own three vertices, so its indices restart at 0, while the index
        // range runs on: entry 2 covers 6 to 9.
        m.indices.insert(m.indices.end(), {0, 1, 2});
        SolidSegmentDesc s;
        s.indexStart = uint32_t(3 * e);
        s.indexEnd = uint32_t(3 * e + 3);
        s.vertices = PackSolidVertices({SolidVertex{}, SolidVertex{}, SolidVertex{}});
        s.recordTail.assign(208, 0);
        // Ten is the limit because the texture indices fill record bytes 48 to 57 and their count
        // follows directly at 58.
        const size_t n = std::min<size_t>(samplerKeys.size(), 10);
        for (size_t j = 0; j < n; ++j) {
            s.recordTail[j] = j < textureIndex.size() ? textureIndex[j] : 0;
            // The tail begins at record offset 48, hence the subtraction: key j lands at record
            // offset 140 + 4 * j, low byte first.
            for (int b = 0; b < 4; ++b)
                s.recordTail[140 - 48 + 4 * j + size_t(b)] = uint8_t(samplerKeys[j] >> (8 * b));
        }
        s.recordTail[58 - 48] = uint8_t(n);
        s.recordTail[59 - 48] = material;
        m.segments.push_back(s);
    }
    return m;
}

std::vector<uint8_t> WriteSolid(const SolidDesc& d, size_t streamOffset)
{
    std::vector<uint8_t> body;
    const size_t base = streamOffset + 8;
    std::vector<uint8_t> r(256, 0);
    // The shift puts the flags into bytes 14 and 15 of the record and leaves 12 and 13 at 0.
    SlPut32(r, 12, uint32_t(d.flags) << 16);
    SlPut32(r, 16, SolidHashOf(d));
    r[20] = uint8_t(d.detailCount);
    // Going through uint16_t keeps the sign bits intact: -2 is stored as FE FF.
    r[21] = uint8_t(uint16_t(d.detailCount) >> 8);
    r[25] = d.textureCount.value_or(uint8_t(d.textures.size()));
    // The three table counts are single bytes, so a table's length is representable only up to
    // 255.
    r[26] = uint8_t(d.lightMaterials.size());
    r[27] = uint8_t(d.markers.size());
    for (int i = 0; i < 3; ++i) {
        // Each bound takes 12 of its 16 bytes; the words at 44 and 60 stay 0.
        SlPutF(r, 32 + 4 * size_t(i), d.boundsMin[i]);
        SlPutF(r, 48 + 4 * size_t(i), d.boundsMax[i]);
    }
    for (int i = 0; i < 16; ++i)
        SlPutF(r, 64 + 4 * size_t(i), d.pivot[i]);
    SlPutF(r, 156, d.detailSize);
    // At most 51 characters fill bytes 200 to 250, which leaves byte 251 as the terminating zero.
    std::memcpy(r.data() + 200, d.name.c_str(), std::min<size_t>(d.name.size(), 51));
    SlChild(body, base, 0x134011, r, 16);
    if (!d.textures.empty()) {
        std::vector<uint8_t> t;
        for (const SolidTextureDesc& e : d.textures) {
            SlAppend32(t, e.hash);
            SlAppend32(t, e.reserved);
            SlAppend32(t, 0);
        }
        SlChild(body, base, 0x134012, t);
    }
    if (!d.lightMaterials.empty()) {
        std::vector<uint8_t> t;
        for (uint32_t h : d.lightMaterials) {
            SlAppend32(t, h);
            SlAppend32(t, 0);
        }
        SlChild(body, base, 0x134013, t);
    }
    // Presence decides here, not length: an empty offset table still writes a chunk with count 0
    // followed by offsetData.
    if (d.offsets) {
        std::vector<uint8_t> t;
        SlAppend32(t, uint32_t(d.offsets->size()));
        for (uint32_t o : *d.offsets)
            SlAppend32(t, o);
        t.insert(t.end(), d.offsetData.begin(), d.offsetData.end());
        SlChild(body, base, 0x134015, t);
    }
    // Either list is enough to write all three chunks, so the record never appears without both of
    // its data chunks, though one may be empty.
    if (!d.smoothingSamples.empty() || !d.smoothingTargets.empty()) {
        SlChild(body, base, 0x134017, std::vector<uint8_t>(12, 0));
        SlChild(body, base, 0x134018, d.smoothingSamples);
        SlChild(body, base, 0x134019, d.smoothingTargets);
    }
    if (!d.markers.empty()) {
        std::vector<uint8_t> t;
        for (const std::vector<uint8_t>& m : d.markers) {
            // Markers have a fixed size: a shorter one is filled up with zeros and a longer one is
            // cut at 80 bytes.
            std::vector<uint8_t> one(80, 0);
            std::memcpy(one.data(), m.data(), std::min<size_t>(m.size(), 80));
            t.insert(t.end(), one.begin(), one.end());
        }
        SlChild(body, base, 0x13401a, t, 16);
    }
    if (!d.morphs.empty()) {
        std::vector<uint8_t> t;
        for (const SolidMorphDesc& m : d.morphs) {
            SlAppend32(t, m.solidHash);
            SlAppend32(t, 0);
            SlAppendF(t, m.weight);
        }
        SlChild(body, base, 0x13401d, t);
    }
    if (d.withMesh) {
        // The mesh container lands after its 8-byte header at the stream position it is written to.
        const size_t at = base + body.size();
        std::vector<uint8_t> mesh = WriteSolidChunk(d.mesh, 0x80134100u, at);
        body.insert(body.end(), mesh.begin(), mesh.end());
        while ((base + body.size()) % 4 != 0)
            body.push_back(0);
    }
    std::vector<uint8_t> out;
    SlAppend32(out, 0x80134010u);
    SlAppend32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> WriteSolidList(const SolidListDesc& l, size_t streamOffset)
{
    std::vector<uint8_t> body;
    const size_t base = streamOffset + 8;
    std::vector<uint32_t> hashes;
    for (const SolidDesc& s : l.solids)
        hashes.push_back(SolidHashOf(s));
    // Only this copy of the hashes is sorted; the solids in a bundle keep the order of the list.
    // Equal hashes stay as separate entries.
    std::sort(hashes.begin(), hashes.end());
    std::vector<uint8_t> r(144, 0);
    SlPut32(r, 8, 30);
    // An explicit count changes this field alone; the index below still names each solid.
    SlPut32(r, 12, uint32_t(l.solidCount.value_or(int32_t(hashes.size()))));
    // The name ends at byte 102 at the latest, so a zero remains before the resident offset at
    // 104.
    std::memcpy(r.data() + 16, l.name.c_str(), std::min<size_t>(l.name.size(), 87));
    SlPut32(r, 104, l.residentOffset);
    SlPut32(r, 108, l.residentSize);
    SlChild(body, base, 0x134002, r);
    std::vector<uint8_t> index;
    for (uint32_t h : hashes) {
        SlAppend32(index, h);
        SlAppend32(index, 0);
    }
    SlChild(body, base, 0x134003, index);
    std::vector<uint8_t> out;
    SlAppend32(out, 0x80134001u);
    SlAppend32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> WriteSolidBundle(const std::vector<SolidListDesc>& lists)
{
    std::vector<uint8_t> out;
    SlAppend32(out, 0x80134000u);
    SlAppend32(out, 0);
    for (const SolidListDesc& l : lists) {
        std::vector<uint8_t> c = WriteSolidList(l, out.size());
        // out already includes the bundle's header, so its length is the absolute position from
        // which alignment is counted.
        out.insert(out.end(), c.begin(), c.end());
        for (const SolidDesc& s : l.solids) {
            std::vector<uint8_t> sc = WriteSolid(s, out.size());
            out.insert(out.end(), sc.begin(), sc.end());
        }
    }
    SlPut32(out, 4, uint32_t(out.size() - 8));
    return out;
}

} // namespace nrtools
