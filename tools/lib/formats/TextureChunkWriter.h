#pragma once
// Writers of the renderer's global texture chunks: the noise volume texture (0x30300200) and the
// cube textures (0x30300201), each a chunk whose payload is a whole DDS file. Level data is a
// deterministic pattern (or zeros), laid out as the DDS reader expects.
#include <cstdint>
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

} // namespace nrtools
