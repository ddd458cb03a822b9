/*
 * Packs scene specs into little-endian byte vectors and hands them to a ChunkWriter, with the
 * records of each container written between one Begin and its End.
 */
#include "formats/NISCatalogueWriter.h"

#include "formats/ChunkWriter.h"

namespace nrtools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Copies at most `field` bytes and fills the rest with zeros: "abc" in a 20-byte field gets 17
// zeros, while a 20-character text leaves no terminator.
void PutField(std::vector<uint8_t>& out, const std::string& text, size_t field)
{
    for (size_t i = 0; i < field; ++i)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

} // namespace

std::vector<uint8_t> NISCatalogueRecordBody(const NISCatalogueSpec& r)
{
    std::vector<uint8_t> body;
    body.push_back(r.flags);
    PutField(body, r.name, 20);
    PutField(body, r.bundle, 128);
    // Begins at byte 149 (1 + 20 + 128) and has no fixed width, so the record's length varies with
    // it.
    body.insert(body.end(), r.extra.begin(), r.extra.end());
    if (r.terminateExtra)
        body.push_back(0);
    return body;
}

void WriteNISCatalogue(ChunkWriter& out, const std::vector<NISCatalogueSpec>& records)
{
    out.Begin(0x80037051u);
    for (const NISCatalogueSpec& r : records)
        out.Chunk(0x37061u, NISCatalogueRecordBody(r));
    out.End();
}

void WriteNISSceneData(ChunkWriter& out, uint32_t nameKey, const std::vector<NISSceneEntitySpec>& entities)
{
    out.Begin(0x80037020u);
    std::vector<uint8_t> start;
    PutU32(start, nameKey);
    out.Chunk(0x37030u, start);
    for (const NISSceneEntitySpec& e : entities) {
        std::vector<uint8_t> payload;
        PutU32(payload, e.type);
        // These bytes start 4 past the aligned payload start.
        payload.insert(payload.end(), e.bytes.begin(), e.bytes.end());
        out.AlignedChunk(0x37040u, payload);
    }
    out.End();
}

} // namespace nrtools
