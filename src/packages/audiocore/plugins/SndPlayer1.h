#pragma once
// The sample player's file queries.
#include <cstdint>

namespace zt::audio::core {

struct FileInfo {
    uint8_t channels;
    uint32_t sampleRate;
    uint32_t sampleCount;
    uint8_t codec;
};

struct SndPlayer1 {
    // Reads channel count, rate, length and codec from the first 64 header bits (a leading "H"
    // block head skipped). The header must hold at least 8 bytes (12 with the block head).
    static void GetFileInfo(const uint8_t* header, FileInfo* out);
};

} // namespace zt::audio::core
