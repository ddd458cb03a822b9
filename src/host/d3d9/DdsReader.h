#pragma once
// Reader of DDS image files held in memory: 2D textures, volume textures and cube maps, with their
// mip levels, in DXT1..DXT5 or an uncompressed format (A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, A8, L8, A8L8, and the float formats named by their format number).
//
// The file: "DDS " then a 124-byte header (size, flags, height, width, pitch or linear size, depth,
// mip count, 11 reserved words, a 32-byte pixel format {size, flags, FourCC, bit count, four masks},
// caps, caps2, caps3, caps4, a reserved word), then the data: per face (six for a cube map, in
// the order +X, -X, +Y, -Y, +Z, -Z) each level from the largest; a volume's level holds all its
// slices. Every size and count of the header is checked against the data: a bad header or short
// data is refused with a message, never read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace host::d3d9 {

enum class DdsKind : uint8_t { Texture2D, Volume, Cube };

struct DdsSurface {
    uint32_t face = 0;   // 0 for 2D and volume
    uint32_t level = 0;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t rowPitch = 0;    // bytes of a row (of 4x4 blocks for DXT)
    uint32_t slicePitch = 0;  // bytes of one slice
    size_t offset = 0;        // from the start of the file
    size_t size = 0;          // slicePitch x depth
};

struct DdsImage {
    DdsKind kind = DdsKind::Texture2D;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
    uint32_t faces = 1;
    std::vector<DdsSurface> surfaces;  // face-major: surfaces[face * levels + level]
    const DdsSurface& Surface(uint32_t face, uint32_t level) const { return surfaces[face * levels + level]; }
};

constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr size_t kDdsHeaderBytes = 128;       // magic + header

// Header flags and caps the reader and writer use.
enum : uint32_t {
    DDSD_CAPS = 0x1,
    DDSD_HEIGHT = 0x2,
    DDSD_WIDTH = 0x4,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_MIPMAPCOUNT = 0x20000,
    DDSD_LINEARSIZE = 0x80000,
    DDSD_DEPTH = 0x800000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS_COMPLEX = 0x8,
    DDSCAPS_TEXTURE = 0x1000,
    DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000,
};

// Largest side and level count the reader accepts.
constexpr uint32_t kDdsMaxDimension = 16384;
constexpr uint32_t kDdsMaxVolumeDepth = 2048;

// Parses the file; false with a message ("DDS: ..."), image untouched, when it is refused.
bool ReadDds(const void* data, size_t size, DdsImage* image, std::string* error);

// Writes a DDS file of the given kind and format from the level data (face-major, each level's
// bytes in the reader's layout); the inverse of ReadDds. Used by the content tools and tests.
struct DdsWriteDesc {
    DdsKind kind = DdsKind::Texture2D;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
};
// Bytes of the data part the description needs (all faces and levels).
size_t DdsDataBytes(const DdsWriteDesc& desc);
// The file; `data` must hold DdsDataBytes(desc) bytes (null: zero-filled data).
std::vector<uint8_t> WriteDds(const DdsWriteDesc& desc, const void* data);

// Decodes one 4x4 DXT block into 16 A8R8G8B8 texels (row-major); false for a format that is not DXT.
bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]);

} // namespace host::d3d9
