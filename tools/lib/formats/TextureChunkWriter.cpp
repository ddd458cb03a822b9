/*
 * Produces texture chunks whose payload is a whole DDS file filled with generated level data. The
 * volume and cube writers describe the image, the local helper sizes and fills it, and one shared
 * function puts the chunk id and size in front.
 */
#include "formats/TextureChunkWriter.h"

#include "host/d3d9/DdsReader.h"

namespace nrtools {
namespace {

std::vector<uint8_t> TextureChunkDds(host::d3d9::DdsKind kind, uint32_t w, uint32_t h, uint32_t d, uint32_t format,
                                     uint32_t levels)
{
    host::d3d9::DdsWriteDesc desc;
    desc.kind = kind;
    desc.format = format;
    desc.width = w;
    desc.height = h;
    desc.depth = d;
    desc.levels = levels;
    std::vector<uint8_t> data(host::d3d9::DdsDataBytes(desc));
    // The start value must not be zero, because xor and shift steps would then yield zeros
    // forever; being fixed, it gives the same bytes on each run.
    uint32_t x = 0x9E3779B9u;
    for (uint8_t& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return host::d3d9::WriteDds(desc, data.data());
}

} // namespace

std::vector<uint8_t> WriteDdsChunk(uint32_t id, const std::vector<uint8_t>& dds)
{
    std::vector<uint8_t> out;
    const uint32_t size = uint32_t(dds.size());
    // Both words go out low byte first, so 0x30300200 becomes 00 02 30 30.
    for (uint32_t v : {id, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), dds.begin(), dds.end());
    return out;
}

std::vector<uint8_t> WriteNoiseVolumeTextureChunk(uint32_t width, uint32_t height, uint32_t depth, uint32_t format,
                                                  uint32_t levels)
{
    return WriteDdsChunk(kNoiseVolumeTextureChunkId,
                         TextureChunkDds(host::d3d9::DdsKind::Volume, width, height, depth, format, levels));
}

std::vector<uint8_t> WriteCubeTextureChunk(uint32_t edge, uint32_t format, uint32_t levels)
{
    return WriteDdsChunk(kCubeTextureChunkId, TextureChunkDds(host::d3d9::DdsKind::Cube, edge, edge, 1, format, levels));
}

} // namespace nrtools
