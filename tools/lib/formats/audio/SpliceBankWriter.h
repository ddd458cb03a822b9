#pragma once
// Splice bank writer (version 1): the 12-byte header {version, sample-table offset from the end
// of the header, entry count}, the 24-byte entries (byte 7 the voice count), the 44-byte voice
// descriptors of every entry in order, then the sample table {count, offsets from the end of the
// table} and the sample data. The words the loader writes (bank numbers, descriptor addresses)
// are written as 0.
#include <cstdint>
#include <vector>

namespace nrtools {

struct SpliceVoiceDesc {
    uint16_t sample = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    float delay = 0.0f;
    float pan = 0.0f; // -127 marks a stereo voice
    float fadeEnd = 0.0f;
    float fadeIn = 0.0f;
    float fadeStart = 0.0f;
    float gainFloor = 1.0f;
    float pitchRange = 0.0f;
};

struct SpliceBankDesc {
    uint32_t version = 1;
    std::vector<std::vector<SpliceVoiceDesc>> entries;
    std::vector<std::vector<uint8_t>> samples; // each padded to 4 bytes
    // Voice counts written into the entries instead of their sizes (tests of bad data); -1 none.
    std::vector<int> countOverride;
};

constexpr uint32_t kSpliceHeaderBytes = 12;
constexpr uint32_t kSpliceEntryBytes = 24;
constexpr uint32_t kSpliceVoiceBytes = 44;

std::vector<uint8_t> WriteSpliceBank(const SpliceBankDesc& desc);

} // namespace nrtools
