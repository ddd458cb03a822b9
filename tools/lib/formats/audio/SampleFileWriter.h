#pragma once
// Sample file writer: the bit-packed big-endian sample header and the blocks of coded data, split
// into the resident part (after the header) and the stream part as the storage type says.
// Format 0 frames blocks with a 32-bit size (bit 31 on the last block of the stream); format 1
// with a type byte and a 24-bit size, the header inside an "H" block and the stream ended by an
// "E" block.
#include <cstdint>
#include <vector>

namespace nrtools {

struct SampleSpec {
    uint8_t fileFormat = 0;   // 0 or 1
    uint8_t codec = 4;        // codec index ('Xas1' = 4)
    uint8_t channels = 1;     // 1..64
    uint32_t sampleRate = 48000;
    uint8_t storage = 0;      // 0 RAM, 1 stream, 2 gigastream
    bool loop = false;
    uint32_t loopStart = 0;   // first frame of the loop
    // Gigastream: blocks are resident until they hold at least this many frames.
    uint32_t residentSampleCount = 0;
    // Format 1 stream storage: the stream part begins with the "H" block too.
    bool headerInStream = false;
};

struct SampleBlock {
    uint32_t frames = 0;
    std::vector<uint8_t> payload; // the codec's data after the frame count
    uint8_t type = 'D';           // format-1 type byte of a data block
};

struct SampleFile {
    std::vector<uint8_t> resident; // header and resident blocks ("SNR1" contents)
    std::vector<uint8_t> stream;   // the stream part (empty for RAM storage)
    uint32_t headerBytes = 0;      // header bytes at the start of `resident`
    uint32_t sampleCount = 0;
    uint32_t loopOffset = 0;       // as written in the header
};

// The header alone (format 1: inside its "H" block). `sampleCount`, `residentSampleCount` and
// `loopOffset` are written as given.
std::vector<uint8_t> WriteSampleHeader(const SampleSpec& spec, uint32_t sampleCount, uint32_t residentSampleCount,
                                       uint32_t loopOffset);
// One framed block.
std::vector<uint8_t> WriteSampleBlock(uint8_t fileFormat, const SampleBlock& block, bool lastOfStream);
// A whole sample: counts frames, splits the blocks, finds the loop block's stream offset.
SampleFile WriteSampleFile(const SampleSpec& spec, const std::vector<SampleBlock>& blocks);

} // namespace nrtools
