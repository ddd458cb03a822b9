#pragma once
// Sample files: a bit-packed big-endian header followed by blocks of coded sample data. The
// header says how the data is framed (format 0: a 32-bit size head whose bit 31 marks the last
// block of a stream; format 1: a type byte and a 24-bit size, "E" ending the stream), which codec
// decodes it, and which part lies in memory (resident) and which is streamed from disc.
#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

enum SampleStorage : uint8_t {
    kStorageRam = 0,        // every block resident
    kStorageStream = 1,     // every block in the stream part
    kStorageGigastream = 2, // the first part resident, the rest streamed
};

struct SampleHeader {
    uint8_t fileFormat;    // 0 or 1
    uint8_t codec;         // index into the codec table
    uint8_t channels;      // 1..64
    uint8_t storage;       // SampleStorage
    uint32_t sampleRate;   // Hz
    uint8_t loopFlag;
    uint32_t sampleCount;  // sample frames per channel
    int32_t loopStart;     // -1 without a loop
    uint32_t residentSampleCount; // gigastream only, else 0
    uint32_t loopOffset;   // byte offset of the loop block in the stream part, 0 when absent
    uint32_t headerBytes;  // bytes from the header's first byte to the first resident block
                           // (a leading "H" block head included)
};

// The header field bytes (not counting a leading "H" block head): 8, 12, 16 or 20.
uint32_t SampleHeaderFieldBytes(uint8_t storage, uint8_t loopFlag, int32_t loopStart, uint32_t residentSampleCount);

// Reads the header at `bytes` (skipping a leading "H" block head). False when it does not fit in
// `size` bytes, or its file format or storage type is not one the players know.
bool ReadSampleHeader(const uint8_t* bytes, size_t size, SampleHeader* out);

// The decoder id of a codec index; 0 for codecs without a decoder id.
uint32_t CodecDecoderId(uint8_t codec);

constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

// One block head. Format 0: size with bit 31 cleared, `last` from bit 31. Format 1: `type` is
// the type byte, `last` is true for an "E" block, `data` false for "H", "U" and "E" blocks.
struct BlockHead {
    uint32_t size; // bytes of the whole block, head included
    uint8_t type;
    bool last;
    bool data;
};
constexpr uint32_t kBlockHeadBytes = 4;
// The smallest data block: the head and the 32-bit frame count.
constexpr uint32_t kBlockMinBytes = 8;

// Reads a block head from at least 4 bytes.
BlockHead ReadBlockHead(uint8_t fileFormat, const uint8_t* bytes);

inline uint32_t ReadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t ReadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Walks the resident blocks that follow a header: every block head must fit, be at least 8 bytes
// (data blocks; "U"/"E"/"H" blocks at least 4) and lie inside `size`. The walk ends when the data
// blocks hold the resident frames (all frames for RAM storage, the resident count for
// gigastream, none for stream storage). False when a block leaves the buffer or the frames run
// short; `residentBytes` receives the bytes from `bytes` to the end of the last resident block.
bool CheckResidentBlocks(const SampleHeader& header, const uint8_t* bytes, size_t size, size_t* residentBytes);

} // namespace zt::audio::core
