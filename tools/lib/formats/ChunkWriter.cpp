/*
 * Appends little-endian chunk records to one growing buffer. A leaf's size is known up front,
 * while a container's is written as zero and patched when it closes. Open containers form a stack,
 * so each End closes the innermost one.
 */
#include "formats/ChunkWriter.h"

namespace nrtools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

void ChunkWriter::Chunk(uint32_t id, const std::vector<uint8_t>& body)
{
    PutU32(mOut, id);
    PutU32(mOut, uint32_t(body.size()));
    mOut.insert(mOut.end(), body.begin(), body.end());
}

void ChunkWriter::AlignedChunk(uint32_t id, const std::vector<uint8_t>& payload, uint32_t alignment)
{
    const size_t bodyStart = mOut.size() + 8;
    // In an empty stream the body starts at 8 and gets 8 bytes of padding; the outer modulo turns
    // a full 16 into 0.
    const size_t pad = (alignment - bodyStart % alignment) % alignment;
    std::vector<uint8_t> body(pad, 0);
    body.insert(body.end(), payload.begin(), payload.end());
    Chunk(id, body);
}

void ChunkWriter::CompressInPlaceChunk(const std::vector<uint8_t>& rest)
{
    const uint32_t length = uint32_t(12 + rest.size());
    PutU32(mOut, 0x55441122);
    // With 20 bytes of rest, the size word is 24 and the whole length 32.
    PutU32(mOut, uint32_t(4 + rest.size()));
    PutU32(mOut, length);
    mOut.insert(mOut.end(), rest.begin(), rest.end());
}

void ChunkWriter::Begin(uint32_t id)
{
    mOpen.push_back(mOut.size());
    PutU32(mOut, id);
    PutU32(mOut, 0);
}

void ChunkWriter::End()
{
    // An unmatched End changes nothing.
    if (mOpen.empty())
        return;
    const size_t at = mOpen.back();
    mOpen.pop_back();
    SetU32(mOut, at + 4, uint32_t(mOut.size() - at - 8));
}

} // namespace nrtools
