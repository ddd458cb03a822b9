/*
 * Unpacks sample headers and block heads from big-endian words and walks a sample's resident
 * blocks to show that they lie within the given bytes. `ReadSampleHeader` has to succeed first,
 * since `CheckResidentBlocks` starts at its `headerBytes` and takes the frame count to reach from
 * its storage kind. `HasLoopOffset` settles whether the last optional field exists for both the
 * reader and `SampleHeaderFieldBytes`, which keeps their sizes in step.
 */
#include "packages/audiocore/decoders/SampleHeader.h"

namespace zt::audio::core {

namespace {
bool HasLoopOffset(uint8_t storage, uint8_t loopFlag, int32_t loopStart, uint32_t residentSampleCount)
{
    if (!loopFlag)
        return false;
    if (storage == kStorageStream)
        return true;
    // The field is present only when the loop starts past the resident frames: with 1000 resident,
    // a start of 1000 has it and 999 does not.
    return storage == kStorageGigastream && loopStart >= int32_t(residentSampleCount);
}
} // namespace

// Ranges from 8 to 20 bytes and leaves out a leading block head, which `headerBytes` does include.
uint32_t SampleHeaderFieldBytes(uint8_t storage, uint8_t loopFlag, int32_t loopStart, uint32_t residentSampleCount)
{
    uint32_t bytes = 8;
    if (loopFlag)
        bytes += 4;
    if (storage == kStorageGigastream)
        bytes += 4;
    if (HasLoopOffset(storage, loopFlag, loopStart, residentSampleCount))
        bytes += 4;
    return bytes;
}

bool ReadSampleHeader(const uint8_t* bytes, size_t size, SampleHeader* out)
{
    if (!bytes || size < 8)
        return false;
    size_t at = 0;
    // No bare header is mistaken for a block head: 'H' is 0x48, which would mean file format 4,
    // and formats above 1 are refused below.
    if (bytes[0] == 'H')
        at = kBlockHeadBytes;
    if (size - at < 8)
        return false;
    const uint32_t w0 = ReadBe32(bytes + at);
    const uint32_t w1 = ReadBe32(bytes + at + 4);
    SampleHeader h{};
    h.fileFormat = uint8_t(w0 >> 28);
    h.codec = uint8_t((w0 >> 24) & 0xF);
    // Stored as count minus one, giving 1 to 64. The word 0x0404BB80 unpacks to format 0, codec 4,
    // 2 channels and 48000 Hz.
    h.channels = uint8_t(((w0 >> 18) & 0x3F) + 1);
    h.sampleRate = w0 & 0x3FFFF;
    h.storage = uint8_t(w1 >> 30);
    h.loopFlag = uint8_t((w1 >> 29) & 1);
    h.sampleCount = w1 & 0x1FFFFFFF;
    h.loopStart = -1;
    if (h.fileFormat > 1 || h.storage > kStorageGigastream)
        return false;
    at += 8;
    auto next = [&](uint32_t* value) {
        if (size - at < 4)
            return false;
        *value = ReadBe32(bytes + at);
        at += 4;
        return true;
    };
    uint32_t v = 0;
    // The order is fixed: loop start, resident count, loop offset. Whether the third exists
    // depends on the first two.
    if (h.loopFlag) {
        if (!next(&v))
            return false;
        h.loopStart = int32_t(v);
    }
    if (h.storage == kStorageGigastream && !next(&h.residentSampleCount))
        return false;
    if (HasLoopOffset(h.storage, h.loopFlag, h.loopStart, h.residentSampleCount) && !next(&h.loopOffset))
        return false;
    h.headerBytes = uint32_t(at);
    *out = h;
    return true;
}

uint32_t CodecDecoderId(uint8_t codec)
{
    switch (codec) {
    case 2: return FourCc('P', '6', 'B', '0');
    case 3: return FourCc('Q', 'X', 'm', '0');
    case 4: return FourCc('X', 'a', 's', '1');
    case 5: return FourCc('Q', 'L', '3', '1');
    case 6: return FourCc('L', '3', '2', 'P');
    case 7: return FourCc('L', '3', '2', 'S');
    default: return 0;
    }
}

BlockHead ReadBlockHead(uint8_t fileFormat, const uint8_t* bytes)
{
    // The caller must have four readable bytes. In format 0, 0x80000010 means a last block of 16
    // bytes.
    BlockHead head{};
    if (fileFormat == 0) {
        const uint32_t word = ReadBe32(bytes);
        head.size = word & 0x7FFFFFFFu;
        head.last = (word >> 31) != 0;
        head.data = true;
    } else {
        head.type = bytes[0];
        head.size = (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
        head.last = head.type == 'E';
        head.data = head.type != 'H' && head.type != 'U' && head.type != 'E';
    }
    return head;
}

bool CheckResidentBlocks(const SampleHeader& header, const uint8_t* bytes, size_t size, size_t* residentBytes)
{
    uint64_t wanted = 0;
    if (header.storage == kStorageRam)
        wanted = header.sampleCount;
    else if (header.storage == kStorageGigastream)
        wanted = header.residentSampleCount;
    // With streamed storage `wanted` stays 0, so the walk is skipped and the result is just the
    // header length.
    size_t at = header.headerBytes;
    if (at > size)
        return false;
    uint64_t frames = 0;
    while (frames < wanted) {
        if (size - at < kBlockHeadBytes)
            return false;
        const BlockHead head = ReadBlockHead(header.fileFormat, bytes + at);
        // The minimum size also keeps `at` moving forward, so a block of size 0 cannot stall the
        // loop.
        const uint32_t least = head.data ? kBlockMinBytes : kBlockHeadBytes;
        if (head.size < least || head.size > size - at)
            return false;
        // Whole blocks are counted: 1000 wanted frames in blocks of 512 take two blocks and stop
        // at 1024.
        if (head.data)
            frames += ReadBe32(bytes + at + 4);
        else if (head.last)
            return false; // the resident part ends before its frames
        at += head.size;
    }
    *residentBytes = at;
    return true;
}

} // namespace zt::audio::core
