/*
 * Turns a sample description and its coded blocks into a resident part and a stream part. The
 * header is built twice, because the loop offset is known only after the stream blocks are laid
 * out. Its length depends on the spec and the resident count but not on the offset's value, so the
 * second version fits exactly over the first.
 */
#include "formats/audio/SampleFileWriter.h"

#include <algorithm>
#include <cstddef>

namespace nrtools {

namespace {
void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// The size passed in already counts these four bytes. It has 24 bits, so a block must stay below
// 0x1000000 bytes.
void Head1(std::vector<uint8_t>& out, uint8_t type, uint32_t size)
{
    out.push_back(type);
    out.push_back(uint8_t(size >> 16));
    out.push_back(uint8_t(size >> 8));
    out.push_back(uint8_t(size));
}
// Decides whether the header has a loop offset word. With storage 2 it appears once the loop
// starts at or after the resident sample count, compared as signed numbers.
bool HasLoopOffset(const SampleSpec& spec, uint32_t residentSampleCount)
{
    if (!spec.loop)
        return false;
    return spec.storage == 1 || (spec.storage == 2 && int32_t(spec.loopStart) >= int32_t(residentSampleCount));
}
} // namespace

std::vector<uint8_t> WriteSampleHeader(const SampleSpec& spec, uint32_t sampleCount, uint32_t residentSampleCount,
                                       uint32_t loopOffset)
{
    std::vector<uint8_t> fields;
    // Channels are stored minus one. The default spec gives 0x0400BB80: codec 4 in bits 24-27 and
    // 48000 in the low 18 bits; stereo would add 0x00040000.
    Be32(fields, (uint32_t(spec.fileFormat & 0xF) << 28) | (uint32_t(spec.codec & 0xF) << 24) |
                     (uint32_t((spec.channels - 1) & 0x3F) << 18) | (spec.sampleRate & 0x3FFFF));
    Be32(fields, (uint32_t(spec.storage & 3) << 30) | (uint32_t(spec.loop ? 1 : 0) << 29) | (sampleCount & 0x1FFFFFFF));
    if (spec.loop)
        Be32(fields, spec.loopStart);
    if (spec.storage == 2)
        Be32(fields, residentSampleCount);
    if (HasLoopOffset(spec, residentSampleCount))
        Be32(fields, loopOffset);
    if (spec.fileFormat == 0)
        return fields;
    std::vector<uint8_t> out;
    Head1(out, 'H', uint32_t(fields.size() + 4));
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

std::vector<uint8_t> WriteSampleBlock(uint8_t fileFormat, const SampleBlock& block, bool lastOfStream)
{
    std::vector<uint8_t> out;
    // The 8 covers the size word or block head plus the frame count. A 100-byte payload gives 108,
    // or 0x8000006C as the last format 0 block.
    const uint32_t size = uint32_t(8 + block.payload.size());
    if (fileFormat == 0)
        Be32(out, size | (lastOfStream ? 0x80000000u : 0u));
    else
        Head1(out, block.type, size);
    Be32(out, block.frames);
    out.insert(out.end(), block.payload.begin(), block.payload.end());
    return out;
}

SampleFile WriteSampleFile(const SampleSpec& spec, const std::vector<SampleBlock>& blocks)
{
    SampleFile file;
    uint64_t total = 0;
    for (const SampleBlock& b : blocks)
        total += b.frames;
    file.sampleCount = uint32_t(total);

    // Which blocks stay resident.
    size_t residentBlocks = 0;
    uint32_t residentFrames = 0;
    if (spec.storage == 0) {
        residentBlocks = blocks.size();
    } else if (spec.storage == 2) {
        // Whole blocks are taken until the target is reached: with 1024-frame blocks and a target
        // of 1500, two blocks stay resident and the stream starts at frame 2048.
        while (residentBlocks < blocks.size() && residentFrames < spec.residentSampleCount)
            residentFrames += blocks[residentBlocks++].frames;
    }
    const uint32_t residentCount = spec.storage == 2 ? spec.residentSampleCount : 0;

    // The stream part, noting the byte offset of the block that holds the loop start.
    std::vector<uint8_t> header0 = WriteSampleHeader(spec, file.sampleCount, residentCount, 0);
    // The copy goes in before the blocks, so that the loop offset counted from the start of the
    // stream includes the header's bytes.
    if (spec.storage == 1 && spec.fileFormat == 1 && spec.headerInStream)
        file.stream = header0; // rewritten below once the loop offset is known
    uint32_t frameAt = residentFrames;
    for (size_t i = residentBlocks; i < blocks.size(); ++i) {
        // The offset is taken before the block is appended, so it points at the block's head. A
        // loop start inside the resident blocks matches nothing here and leaves the offset 0.
        if (spec.loop && file.loopOffset == 0 && spec.loopStart >= frameAt && spec.loopStart < frameAt + blocks[i].frames)
            file.loopOffset = uint32_t(file.stream.size());
        frameAt += blocks[i].frames;
        const bool last = spec.fileFormat == 0 && i + 1 == blocks.size();
        std::vector<uint8_t> b = WriteSampleBlock(spec.fileFormat, blocks[i], last);
        file.stream.insert(file.stream.end(), b.begin(), b.end());
    }
    if (spec.storage != 0 && spec.fileFormat == 1)
        Head1(file.stream, 'E', 4);

    std::vector<uint8_t> header = WriteSampleHeader(spec, file.sampleCount, residentCount, file.loopOffset);
    if (spec.storage == 1 && spec.fileFormat == 1 && spec.headerInStream)
        std::copy(header.begin(), header.end(), file.stream.begin());
    file.resident = header;
    file.headerBytes = uint32_t(header.size());
    for (size_t i = 0; i < residentBlocks; ++i) {
        std::vector<uint8_t> b = WriteSampleBlock(spec.fileFormat, blocks[i], false);
        file.resident.insert(file.resident.end(), b.begin(), b.end());
    }
    return file;
}

} // namespace nrtools
