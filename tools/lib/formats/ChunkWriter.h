#pragma once
// Chunk stream writer: {u32 id, u32 size, body} records, containers nesting child streams.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

class ChunkWriter {
public:
    // A leaf chunk with the given body.
    void Chunk(uint32_t id, const std::vector<uint8_t>& body);
    // A leaf chunk whose payload starts at the first 16-byte boundary of the body (offsets are
    // counted from the start of the stream, which readers load at a 16-byte aligned address).
    void AlignedChunk(uint32_t id, const std::vector<uint8_t>& payload, uint32_t alignment = 16);
    // A compress-in-place chunk: the first body word holds the chunk's whole length.
    void CompressInPlaceChunk(const std::vector<uint8_t>& rest);
    // Containers: chunks written between Begin and End become the container's body.
    void Begin(uint32_t id);
    void End();

    const std::vector<uint8_t>& Bytes() const { return mOut; }
    std::vector<uint8_t> Take() { return std::move(mOut); }

private:
    std::vector<uint8_t> mOut;
    std::vector<size_t> mOpen;
};

} // namespace nrtools
