#pragma once
// A chunk made of a fuzz input for the chunk loaders: the input is copied to 16-byte aligned memory
// (as chunks are loaded) and its first 8 bytes become the header, the id forced and the length the
// rest of the input, so the chunk's body is the input after the header. Freed on leaving scope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/core/chunk/bChunk.h"

class FuzzChunkInput {
public:
    // `size` is at least 8.
    FuzzChunkInput(uint32_t id, const uint8_t* data, size_t size)
        : mem(static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16)))
    {
        std::memcpy(mem, data, size);
        const uint32_t length = uint32_t(size - 8);
        std::memcpy(mem, &id, 4);
        std::memcpy(mem + 4, &length, 4);
    }
    ~FuzzChunkInput() { std::free(mem); }
    FuzzChunkInput(const FuzzChunkInput&) = delete;
    FuzzChunkInput& operator=(const FuzzChunkInput&) = delete;

    bChunk* Chunk() const { return bChunk::At(mem); }
    const uint8_t* Bytes() const { return mem; }

private:
    uint8_t* mem;
};
