#pragma once
// Writers of the texture packs (resident bundles 0xb3300000 with their header 0xb3310000 and data
// 0xb3320000 chunks, streamed texture entries, texture extra data 0xb0300300) and of the
// renderer's global texture chunks: the noise volume texture (0x30300200) and the
// cube textures (0x30300201), each a chunk whose payload is a whole DDS file. Level data is a
// deterministic pattern (or zeros), laid out as the DDS reader expects.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

constexpr uint32_t kNoiseVolumeTextureChunkId = 0x30300200;
constexpr uint32_t kCubeTextureChunkId = 0x30300201;

// The chunk {id, size, DDS file}.
std::vector<uint8_t> WriteDdsChunk(uint32_t id, const std::vector<uint8_t>& dds);
// A volume DDS of width x height x depth in `format` (a D3DFORMAT number) with `levels` levels.
std::vector<uint8_t> WriteNoiseVolumeTextureChunk(uint32_t width, uint32_t height, uint32_t depth, uint32_t format,
                                                  uint32_t levels);
// A cube DDS of edge x edge faces.
std::vector<uint8_t> WriteCubeTextureChunk(uint32_t edge, uint32_t format, uint32_t levels);

// ---- texture packs ----
// One stored texture record: 89 + L bytes in a header (L = 4 x floor((strlen + 5) / 4) - 1, names
// cut to 34 characters), 124 bytes at the start of a streamed entry. Pointer slots are written 0.
struct TextureRecordDesc {
    std::string name;
    uint32_t nameHash = 0;    // the record's hash; 0: bStringHash of the name (cut to 34 characters)
    uint16_t width = 4, height = 4;
    uint8_t format = 32;      // 32-bit colour
    uint8_t levels = 1;       // byte 47
    uint32_t imageOffset = 0; // in the pack data (the pack writer assigns it)
    int32_t secondOffset = -1;
    uint32_t imageSize = 0;
    uint32_t secondSize = 0;
    uint8_t alphaTest = 0, blendMode = 0, addressMode = 0, filter = 0;
};
std::vector<uint8_t> WriteTextureInfoRecord(const TextureRecordDesc& record, bool whole124);
// The hash a record is stored and sorted under.
uint32_t TextureRecordHash(const TextureRecordDesc& record);

struct TexturePackTexture {
    TextureRecordDesc record;     // offsets and sizes are filled from the bytes below
    std::vector<uint8_t> image;   // empty: no image data
    std::vector<uint8_t> second;  // empty: no second block
    bool secondOutsidePack = false; // a second block expected but not in the pack data (extra chunk)
};
struct TextureAnimationDesc {
    uint32_t nameHash = 0;
    uint8_t framesPerSecond = 10;
    uint8_t realTimeClock = 0;
    std::vector<uint32_t> frameHashes;
};
struct TexturePackDesc {
    std::string packName;
    std::string fileName;
    uint32_t packKey = 0;
    std::vector<TexturePackTexture> textures; // written sorted by name hash
    std::vector<TextureAnimationDesc> animations;
    int platformRecordDelta = 0; // platform records = textures + delta (a mismatch is refused)
    bool emptyData = false;      // the data chunk carries no image bytes
};
// Image offsets are assigned in `desc` (each image at a 128-byte boundary of the pack data, its
// second block right after at a 16-byte boundary) and the textures sorted by hash.
void LayOutTexturePack(TexturePackDesc& desc);
// 0xb3310000 {0x33310001 header record, 0x33310002 index, 0x33310004 records, 0x33310005 platform
// records, 0xb3312000 animations}.
std::vector<uint8_t> WriteTexturePackHeaderChunk(const TexturePackDesc& laidOut);
// 0xb3320000 {data header (key at 12), alignment chunk, image bytes at a 128-byte boundary of the
// stream}; `streamOffset` is where the chunk starts in the stream it is written into.
std::vector<uint8_t> WriteTexturePackDataChunk(const TexturePackDesc& laidOut, size_t streamOffset);
// 0xb3300000 {header, data}: lay out, then both chunks (loaded at a 128-byte aligned address).
std::vector<uint8_t> WriteTexturePackBundle(TexturePackDesc desc);
// A streamed texture entry: the 124-byte record, its 24-byte platform record, image bytes from
// offset 256 and the second block after them (at the offsets of the record, relative to the image).
std::vector<uint8_t> WriteStreamedTextureEntry(const TexturePackTexture& texture);
// 0xb0300300 {0x30300301 record (aligned to 16, first word the texture hash, `recordSize` bytes)}.
std::vector<uint8_t> WriteTextureExtraChunk(uint32_t textureHash, uint32_t recordSize);

} // namespace nrtools
