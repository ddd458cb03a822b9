#pragma once
// Impulse-response file writer for the convolution reverb: a 48-byte big-endian header, then per
// partition of N samples and per channel a record of K + 8 big-endian 16-bit values: the scale s,
// seven unused values and K/2 complex bins (real, imaginary) of the partition's spectrum over 2N
// points, each stored as round(bin x s). The stored spectrum is half the plain DFT of the
// partition, which the reverb's inverse transform doubles, so a unit impulse reproduces its input.
// The scale of each record is the largest that keeps its bins within 16 bits.
#include <cstdint>
#include <vector>

namespace nrtools {

struct ImpulseResponseSpec {
    uint32_t blockSize = 256;  // N: a power of two, a multiple of 256
    uint32_t storedValues = 0; // K: 16-bit values per record, a multiple of 8 (0: 2N)
    uint32_t binsKept = 0;     // the header's bins-kept field (0: N)
    uint32_t status = 1;       // the conversion status written into the header (1: none converted)
    // One response per channel, all of the same length.
    std::vector<std::vector<float>> channels;
};

// The header's field offsets.
constexpr uint32_t kIrChannelsOffset = 8;
constexpr uint32_t kIrLengthOffset = 12;
constexpr uint32_t kIrBlockSizeOffset = 20;
constexpr uint32_t kIrBinsKeptOffset = 24;
constexpr uint32_t kIrStoredValuesOffset = 28;
constexpr uint32_t kIrStatusOffset = 32;
constexpr uint32_t kIrHeaderBytes = 48;

// Empty when the spec cannot be written (no channels, unequal lengths, bad N or K, or a bin too
// loud for a scale of 1).
std::vector<uint8_t> WriteImpulseResponseFile(const ImpulseResponseSpec& spec);

} // namespace nrtools
