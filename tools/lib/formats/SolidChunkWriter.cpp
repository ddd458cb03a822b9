/*
 * Packs vertices into 32 bytes each and serialises a mesh as one container chunk. WriteSolidChunk
 * fills the body first, mostly through SolidSubChunk, which pads each payload according to its
 * position in the whole stream, and then puts the container's id and size in front. The result
 * therefore fits only the stream offset it was built for: moving it by anything but a multiple of
 * 128 bytes breaks the alignment of its payloads.
 */
#include "formats/SolidChunkWriter.h"

#include <cmath>
#include <cstring>

namespace nrtools {
namespace {

void SolidPut16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void SolidPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void SolidAppend32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    SolidPut32(out, out.size() - 4, v);
}

// Maps -range..range to -32767..32767 and truncates: 5 with range 10 scales to 16383.5 and is
// stored as 16383.
int16_t SolidField(float value, float range)
{
    const float scaled = value * 32767.0f / range;
    // Only NaN differs from itself. It must be caught here, since it would fail both range tests
    // below and converting it to int is undefined.
    if (!(scaled == scaled))
        return 0;
    // Clamping comes before the conversion, because a float too large for int has no defined
    // result.
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(int(scaled));
}

// Appends a sub-chunk whose data begins at an `alignment` boundary of the stream.
void SolidSubChunk(std::vector<uint8_t>& out, size_t streamOffset, uint32_t id, uint32_t alignment,
                   const std::vector<uint8_t>& data)
{
    const size_t header = out.size();
    const size_t dataStart = streamOffset + header + 8;
    // Example: with the 48-byte mesh header alone in a body at stream offset 8, the next header
    // sits at 64 and its data would start at 72; alignment 128 adds 56 bytes, so it starts at 128.
    const size_t pad = alignment > 1 ? (alignment - dataStart % alignment) % alignment : 0;
    SolidAppend32(out, id);
    // The leading padding counts as part of the chunk's size, so stepping by that size still
    // reaches the next header.
    SolidAppend32(out, uint32_t(pad + data.size()));
    out.resize(out.size() + pad, 0);
    out.insert(out.end(), data.begin(), data.end());
    // Keep the next header 4-byte aligned.
    while ((streamOffset + out.size()) % 4 != 0) {
        out.push_back(0);
        // The size is rewritten for each byte added, so the trailing zeros belong to this chunk
        // too.
        SolidPut32(out, header + 4, uint32_t(out.size() - header - 8));
    }
}

} // namespace

void PackSolidVertex(uint8_t* out, const SolidVertex& v)
{
    std::vector<uint8_t> b(32, 0);
    const int16_t f[] = {SolidField(v.x, 10), SolidField(v.y, 10), SolidField(v.z, 10), int16_t(v.damaged ? 32767 : 0),
                         SolidField(v.s, 32), SolidField(v.t, 32)};
    for (int i = 0; i < 6; ++i)
        SolidPut16(b, size_t(2 * i), uint16_t(f[i]));
    const int16_t n[] = {SolidField(v.nx, 1), SolidField(v.ny, 1), SolidField(v.nz, 1), 0,
                         SolidField(v.tx, 1), SolidField(v.ty, 1), SolidField(v.tz, 1)};
    // The normal starts at byte 16 and the tangent at 24; bytes 12 to 15 and 30 to 31 stay 0.
    for (int i = 0; i < 7; ++i)
        SolidPut16(b, size_t(16 + 2 * i), uint16_t(n[i]));
    std::memcpy(out, b.data(), 32);
}

std::vector<uint8_t> PackSolidVertices(const std::vector<SolidVertex>& vertices)
{
    std::vector<uint8_t> out(vertices.size() * 32);
    for (size_t i = 0; i < vertices.size(); ++i)
        PackSolidVertex(out.data() + 32 * i, vertices[i]);
    return out;
}

std::vector<uint8_t> WriteSolidChunk(const SolidMeshDesc& mesh, uint32_t containerId, size_t streamOffset)
{
    std::vector<uint8_t> body;
    const size_t bodyOffset = streamOffset + 8;

    std::vector<uint8_t> header(48, 0);
    SolidPut32(header, 0, mesh.segmentCount.value_or(uint32_t(mesh.segments.size())));
    SolidPut32(header, 4, mesh.triangleCount0);
    header[10] = mesh.relocationFlag;
    SolidPut32(header, 12, mesh.triangleCount1);
    SolidSubChunk(body, bodyOffset, 0x134900, 16, header);

    // Three words must fit, so a count below 12 writes nothing. For 128 the size word is 120, as
    // it leaves out the 8-byte header, while the third word is the full 128.
    if (mesh.paddingChunkBytes >= 12) {
        const size_t at = body.size();
        body.resize(at + mesh.paddingChunkBytes, 0);
        SolidPut32(body, at, 0x55441122);
        SolidPut32(body, at + 4, mesh.paddingChunkBytes - 8);
        SolidPut32(body, at + 8, mesh.paddingChunkBytes);
    }

    if (mesh.countedArray) {
        std::vector<uint8_t> a;
        SolidAppend32(a, uint32_t(mesh.countedArray->size()));
        for (uint32_t w : *mesh.countedArray)
            SolidAppend32(a, w);
        SolidSubChunk(body, bodyOffset, 0x134F01, 128, a);
    }

    std::vector<uint8_t> records(mesh.segments.size() * 256, 0);
    for (size_t i = 0; i < mesh.segments.size(); ++i) {
        const SolidSegmentDesc& s = mesh.segments[i];
        const size_t r = i * 256;
        SolidPut32(records, r + 0, s.indexStart);
        SolidPut32(records, r + 4, s.indexEnd);
        // An explicit vertexBytes or boneCount changes only the record; the data written stays as
        // it is, so the two can be made to disagree.
        SolidPut32(records, r + 8, s.vertexBytes.value_or(uint32_t(s.vertices.size())));
        SolidPut16(records, r + 12, s.stride);
        records[r + 14] = s.boneCount.value_or(uint8_t(s.bones.size()));
        for (size_t b = 0; b < s.bones.size() && b < 10; ++b)
            records[r + 16 + b] = s.bones[b];
        for (size_t b = 0; b < s.recordTail.size() && b < 208; ++b)
            records[r + 48 + b] = s.recordTail[b];
        // Offset 60 lies inside the tail just copied, so this has to come after it; zero flags
        // leave the tail's own bytes in place.
        if (s.flags != 0)
            SolidPut32(records, r + 60, s.flags);
    }
    SolidSubChunk(body, bodyOffset, 0x134902, 128, records);

    std::vector<uint8_t> idx(mesh.indices.size() * 2);
    for (size_t i = 0; i < mesh.indices.size(); ++i)
        SolidPut16(idx, 2 * i, mesh.indices[i]);
    SolidSubChunk(body, bodyOffset, 0x134903, 32, idx);

    for (const SolidSegmentDesc& s : mesh.segments) {
        if (!s.boneTable.empty()) {
            // One count byte comes before the words, which are thus not 4-byte aligned within the
            // payload: two entries take 9 bytes.
            std::vector<uint8_t> t(1 + 4 * s.boneTable.size(), 0);
            t[0] = uint8_t(s.boneTable.size());
            for (size_t b = 0; b < s.boneTable.size(); ++b)
                SolidPut32(t, 1 + 4 * b, s.boneTable[b]);
            SolidSubChunk(body, bodyOffset, 0x134022, 32, t);
        }
        SolidSubChunk(body, bodyOffset, 0x134901, 128, s.vertices);
        // No data and alignment 1 leave a bare 8-byte header of size 0.
        if (s.ready)
            SolidSubChunk(body, bodyOffset, 0x134C02, 1, {});
    }

    if (mesh.skinning) {
        const SolidSkinningDesc& k = *mesh.skinning;
        std::vector<uint8_t> rec(144, 0);
        SolidPut16(rec, 2, k.countC.value_or(uint16_t(k.wordsC0.size())));
        SolidPut16(rec, 4, uint16_t(k.wordsB.size()));
        rec.insert(rec.end(), k.block, k.block + 16);
        for (uint32_t w : k.wordsB)
            SolidAppend32(rec, w);
        for (uint32_t w : k.wordsC0)
            SolidAppend32(rec, w);
        // One header count covers both C arrays, so the second is written at the length of the
        // first: missing words become 0 and surplus ones are dropped.
        for (size_t i = 0; i < k.wordsC0.size(); ++i)
            SolidAppend32(rec, i < k.wordsC1.size() ? k.wordsC1[i] : 0);
        SolidSubChunk(body, bodyOffset, 0x134C04, 16, rec);
    }

    std::vector<uint8_t> out;
    SolidAppend32(out, containerId);
    SolidAppend32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace nrtools
