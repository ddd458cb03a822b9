/*
 * Parses DDS images out of a memory buffer, builds DDS files from a description and raw texel
 * data, and decodes single DXT blocks. ReadDds checks the fixed header fields, turns the pixel
 * format into a D3DFORMAT, then walks faces and levels with one running offset, so a DdsSurface
 * locates bytes in the caller's buffer and no texel is copied. WriteDds fills the same header
 * offsets and takes its sizes from the same SurfacePitch and SurfaceBytes, which keeps both
 * directions on one layout. FormatFromPixelFormat and PixelFormatOf mirror each other, so a mask
 * format added to one needs its twin in the other.
 */
#include "host/d3d9/DdsReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host::d3d9 {

namespace {

// Builds the value byte by byte, so neither the pointer's alignment nor the host's byte order
// matters: 44 44 53 20 gives 0x20534444, which is kDdsMagic.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Byte offsets in the file (the magic word included).
enum : size_t {
    kHeaderSize = 4,
    kFlags = 8,
    kHeight = 12,
    kWidth = 16,
    kPitch = 20,
    kDepth = 24,
    kMipCount = 28,
    // The mip count ends at byte 32 and the 11 reserved words take the next 44 bytes, hence the
    // jump to 76.
    kPfSize = 76,
    kPfFlags = 80,
    kPfFourCC = 84,
    kPfBits = 88,
    kPfRMask = 92,
    kPfGMask = 96,
    kPfBMask = 100,
    kPfAMask = 104,
    kCaps = 108,
    kCaps2 = 112,
};

// Answers false in every case so that a caller can refuse with one return statement. The numbers
// arrive as unsigned long long whatever their type was, so formats must use %llu or %llX; a null
// error drops the message.
bool Fail(std::string* error, const char* format, unsigned long long a = 0, unsigned long long b = 0) {
    if (error) {
        char text[256];
        std::snprintf(text, sizeof text, format, a, b);
        *error = text;
    }
    return false;
}

// Counts halvings of the largest side down to 1, rounding down: 256x64x1 gives 9 levels, 5x3x1
// gives 3 (5, 2, 1). A side of 0 or 1 gives 1.
uint32_t FullChain(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t largest = std::max({a, b, c});
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// The pixel-format classes are tried in the order FourCC, RGB, luminance, alpha. Each of the first
// three returns from inside its own branch, so a file that sets several class flags is judged by
// the first one alone.
D3DFORMAT FormatFromPixelFormat(const uint8_t* file) {
    uint32_t flags = U32(file + kPfFlags);
    uint32_t bits = U32(file + kPfBits);
    uint32_t r = U32(file + kPfRMask), g = U32(file + kPfGMask), b = U32(file + kPfBMask), a = U32(file + kPfAMask);
    bool alpha = (flags & DDPF_ALPHAPIXELS) != 0;
    if (flags & DDPF_FOURCC) {
        uint32_t fourCC = U32(file + kPfFourCC);
        // A DXT format's D3DFORMAT value is its FourCC, so the code is returned as it stands.
        if (IsBlockCompressed(fourCC)) return fourCC;
        // Formats without a mask layout are named by their format number.
        switch (fourCC) {
        case D3DFMT_A16B16G16R16:
        case D3DFMT_R16F:
        case D3DFMT_G16R16F:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_R32F:
        case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F:
            return fourCC;
        default:
            return D3DFMT_UNKNOWN;
        }
    }
    if (flags & DDPF_RGB) {
        // The alpha mask counts only together with DDPF_ALPHAPIXELS. A 32-bit file with mask
        // 0xFF000000 but without that flag becomes X8R8G8B8, and its top byte is then not alpha.
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return alpha && a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000) return alpha && a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) return D3DFMT_R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F) return alpha && a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF && alpha && a == 0xF000) return D3DFMT_A4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if (flags & DDPF_LUMINANCE) {
        // Luminance files carry their mask in the red field; green and blue are not looked at.
        if (bits == 8 && r == 0xFF) return D3DFMT_L8;
        if (bits == 16 && r == 0xFF && alpha && a == 0xFF00) return D3DFMT_A8L8;
        return D3DFMT_UNKNOWN;
    }
    if ((flags & DDPF_ALPHA) && bits == 8 && a == 0xFF) return D3DFMT_A8;
    return D3DFMT_UNKNOWN;
}

} // namespace

bool ReadDds(const void* data, size_t size, DdsImage* image, std::string* error) {
    if (!data) return Fail(error, "DDS: no data");
    // Must come before the first U32: the last header field read here, caps2, ends at byte 116.
    if (size < kDdsHeaderBytes)
        return Fail(error, "DDS: %llu bytes are shorter than the 128-byte header", size);
    const auto* file = static_cast<const uint8_t*>(data);
    if (U32(file) != kDdsMagic) return Fail(error, "DDS: the file does not begin with \"DDS \"");
    if (U32(file + kHeaderSize) != 124) return Fail(error, "DDS: header size %llu, not 124", U32(file + kHeaderSize));
    if (U32(file + kPfSize) != 32) return Fail(error, "DDS: pixel-format size %llu, not 32", U32(file + kPfSize));
    uint32_t flags = U32(file + kFlags);
    uint32_t width = U32(file + kWidth);
    uint32_t height = U32(file + kHeight);
    uint32_t caps = U32(file + kCaps);
    uint32_t caps2 = U32(file + kCaps2);
    if (width == 0 || height == 0 || width > kDdsMaxDimension || height > kDdsMaxDimension)
        return Fail(error, "DDS: size %llux%llu is outside 1..16384", width, height);
    D3DFORMAT format = FormatFromPixelFormat(file);
    if (format == D3DFMT_UNKNOWN) return Fail(error, "DDS: unsupported pixel format (flags 0x%llX, FourCC 0x%llX)", U32(file + kPfFlags), U32(file + kPfFourCC));

    DdsImage out;
    out.format = format;
    out.width = width;
    out.height = height;
    // The cube flag is tested first, so a file that sets both the cube and the volume flag is read
    // as a cube and its depth stays 1.
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return Fail(error, "DDS: a cube map without all six faces (caps2 0x%llX)", caps2);
        if (width != height) return Fail(error, "DDS: a cube map of %llux%llu is not square", width, height);
        out.kind = DdsKind::Cube;
        out.faces = 6;
    } else if (caps2 & DDSCAPS2_VOLUME) {
        // The depth field counts only when DDSD_DEPTH is set. Without the flag the depth becomes 0
        // and the volume is refused below.
        uint32_t depth = (flags & DDSD_DEPTH) ? U32(file + kDepth) : 0;
        if (depth == 0 || depth > kDdsMaxVolumeDepth) return Fail(error, "DDS: volume depth %llu is outside 1..2048", depth);
        out.kind = DdsKind::Volume;
        out.depth = depth;
    }
    uint32_t levels = 1;
    // Either flag is enough to use the count, and a stored count of 0 is read as one level.
    if ((flags & DDSD_MIPMAPCOUNT) || (caps & DDSCAPS_MIPMAP)) levels = std::max<uint32_t>(1, U32(file + kMipCount));
    // out.depth is still 1 for 2D images and cubes, so only a volume's depth can lengthen the
    // chain.
    uint32_t chain = FullChain(width, height, out.depth);
    if (levels > chain) return Fail(error, "DDS: %llu mip levels, more than the %llu the size allows", levels, chain);
    out.levels = levels;

    size_t available = size - kDdsHeaderBytes;
    size_t offset = kDdsHeaderBytes;
    for (uint32_t face = 0; face < out.faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            DdsSurface s;
            s.face = face;
            s.level = level;
            // Each side halves on its own and stops at 1: an 8x2 image has levels 8x2, 4x1, 2x1
            // and 1x1.
            s.width = std::max(1u, width >> level);
            s.height = std::max(1u, height >> level);
            s.depth = std::max(1u, out.depth >> level);
            s.rowPitch = SurfacePitch(format, s.width);
            uint64_t slice = SurfaceBytes(format, s.width, s.height);
            uint64_t bytes = slice * s.depth;
            // The remaining length is found by subtraction, which cannot wrap because each earlier
            // surface passed this test before it moved the offset. The slice limit protects the
            // narrowing to 32 bits below. Bytes left over after the last level are not an error.
            if (slice > 0xFFFFFFFFu || bytes > available - (offset - kDdsHeaderBytes))
                return Fail(error, "DDS: the data ends before face %llu level %llu", face, level);
            s.slicePitch = uint32_t(slice);
            s.offset = offset;
            s.size = size_t(bytes);
            offset += s.size;
            out.surfaces.push_back(s);
        }
    }
    *image = std::move(out);
    return true;
}

namespace {

// PixelFormatOf fills this by position, so the member order must not change.
struct PixelFormatBits {
    uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

PixelFormatBits PixelFormatOf(D3DFORMAT format) {
    PixelFormatBits p;
    switch (format) {
    case D3DFMT_A8R8G8B8: return {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    case D3DFMT_X8R8G8B8: return {DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    case D3DFMT_A8B8G8R8: return {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u};
    case D3DFMT_X8B8G8R8: return {DDPF_RGB, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0};
    case D3DFMT_R8G8B8: return {DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    case D3DFMT_R5G6B5: return {DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    case D3DFMT_X1R5G5B5: return {DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0};
    case D3DFMT_A1R5G5B5: return {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
    case D3DFMT_A4R4G4B4: return {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
    case D3DFMT_L8: return {DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0};
    case D3DFMT_A8L8: return {DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 16, 0xFF, 0, 0, 0xFF00};
    case D3DFMT_A8: return {DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF};
    default:
        // Formats without a mask row, DXT included, go out as their own number in the FourCC
        // field, with bit count and masks left at 0.
        p.flags = DDPF_FOURCC;
        p.fourCC = format;
        return p;
    }
}

} // namespace

size_t DdsDataBytes(const DdsWriteDesc& desc) {
    uint32_t faces = desc.kind == DdsKind::Cube ? 6 : 1;
    uint32_t depth = desc.kind == DdsKind::Volume ? std::max(1u, desc.depth) : 1;
    size_t total = 0;
    for (uint32_t level = 0; level < desc.levels; ++level) {
        // Only a volume starts with a depth above 1: four slices over three levels count as 4, 2
        // and 1.
        uint32_t w = std::max(1u, desc.width >> level), h = std::max(1u, desc.height >> level), d = std::max(1u, depth >> level);
        total += size_t(SurfaceBytes(desc.format, w, h)) * d;
    }
    return total * faces;
}

std::vector<uint8_t> WriteDds(const DdsWriteDesc& desc, const void* data) {
    size_t bytes = DdsDataBytes(desc);
    // The zero fill matters: the reserved words and the last caps fields are not written below,
    // and null data relies on it for the texels.
    std::vector<uint8_t> file(kDdsHeaderBytes + bytes, 0);
    uint8_t* p = file.data();
    Put32(p, kDdsMagic);
    Put32(p + kHeaderSize, 124);
    bool compressed = IsBlockCompressed(desc.format);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    if (desc.levels > 1) flags |= DDSD_MIPMAPCOUNT;
    if (desc.kind == DdsKind::Volume) flags |= DDSD_DEPTH;
    Put32(p + kFlags, flags);
    Put32(p + kHeight, desc.height);
    Put32(p + kWidth, desc.width);
    // One field with two meanings, told apart by the flag chosen above: the bytes of the whole top
    // level for DXT, the bytes of one row otherwise.
    Put32(p + kPitch, compressed ? uint32_t(SurfaceBytes(desc.format, desc.width, desc.height)) : SurfacePitch(desc.format, desc.width));
    Put32(p + kDepth, desc.kind == DdsKind::Volume ? desc.depth : 0);
    Put32(p + kMipCount, desc.levels);
    PixelFormatBits pf = PixelFormatOf(desc.format);
    Put32(p + kPfSize, 32);
    Put32(p + kPfFlags, pf.flags);
    Put32(p + kPfFourCC, pf.fourCC);
    Put32(p + kPfBits, pf.bits);
    Put32(p + kPfRMask, pf.r);
    Put32(p + kPfGMask, pf.g);
    Put32(p + kPfBMask, pf.b);
    Put32(p + kPfAMask, pf.a);
    uint32_t caps = DDSCAPS_TEXTURE;
    if (desc.levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (desc.kind != DdsKind::Texture2D) caps |= DDSCAPS_COMPLEX;
    Put32(p + kCaps, caps);
    uint32_t caps2 = 0;
    if (desc.kind == DdsKind::Cube) caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES;
    if (desc.kind == DdsKind::Volume) caps2 = DDSCAPS2_VOLUME;
    Put32(p + kCaps2, caps2);
    if (data && bytes) std::memcpy(p + kDdsHeaderBytes, data, bytes);
    return file;
}

// ---- DXT blocks ----

namespace {

// Copies the top bits of each channel into its empty low bits, so the range ends stay exact: 31
// becomes 255, 16 becomes 132 and 0 stays 0.
void Colour565(uint16_t c, int rgb[3]) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The colour part of a block (8 bytes): four colours, or three and transparent black for DXT1.
void DecodeColours(const uint8_t* block, bool dxt1, uint32_t out[16]) {
    uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    int p[4][4];
    Colour565(c0, p[0]);
    Colour565(c1, p[1]);
    p[0][3] = p[1][3] = 255;
    // In DXT1 the order of the two end colours selects the mode. The colour half of DXT2 to DXT5
    // has four colours whatever the order, which is what !dxt1 brings about.
    if (c0 > c1 || !dxt1) {
        for (int i = 0; i < 3; ++i) {
            p[2][i] = (2 * p[0][i] + p[1][i]) / 3;
            p[3][i] = (p[0][i] + 2 * p[1][i]) / 3;
        }
        p[2][3] = p[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            p[2][i] = (p[0][i] + p[1][i]) / 2;
            p[3][i] = 0;
        }
        p[2][3] = 255;
        p[3][3] = 0;
    }
    // Two bits a texel, texel 0 in the lowest pair.
    uint32_t bits = U32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const int* c = p[(bits >> (2 * i)) & 3];
        out[i] = (uint32_t(c[3]) << 24) | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
    }
}

} // namespace

bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]) {
    switch (format) {
    case D3DFMT_DXT1:
        DecodeColours(block, true, out);
        return true;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: {
        // Alpha fills the first 8 bytes and colour the last 8. DecodeColours sets alpha to 255, so
        // it has to run before the loop that replaces it. DXT2 shares this path, and its
        // premultiplied colours are not divided back.
        DecodeColours(block + 8, false, out);
        for (int i = 0; i < 16; ++i) {
            // The low nibble belongs to the even texel. Multiplying by 17 spreads 0..15 over
            // 0..255: 8 gives 136.
            uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
            out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
        }
        return true;
    }
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: {
        DecodeColours(block + 8, false, out);
        int a[8];
        a[0] = block[0];
        a[1] = block[1];
        // The order of the end alphas picks six blended steps, or four plus fixed 0 and 255. With
        // 210 and 0 the first blend is 6 * 210 / 7 = 180; with 0 and 255 it is 255 / 5 = 51.
        if (a[0] > a[1]) {
            for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
        } else {
            for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
            a[6] = 0;
            a[7] = 255;
        }
        uint64_t bits = 0;
        // The 3-bit indices cross byte borders, so the six bytes are joined first.
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) {
            uint32_t alpha = uint32_t(a[(bits >> (3 * i)) & 7]);
            out[i] = (out[i] & 0x00FFFFFFu) | (alpha << 24);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace host::d3d9
