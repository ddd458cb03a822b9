/*
 * Answers size, layout and validity questions about Direct3D 9 numbers with functions that keep no
 * state and can be called in any order. The format helpers build on one another: SurfacePitch and
 * SurfaceBytes ask IsBlockCompressed first, then scale by BlockBytes or by FormatBytesPerTexel.
 * The state helpers turn a raw number into a validity flag, a default value or a compact table
 * index. Input they do not know gives 0, false or -1 rather than an error, so the caller has to
 * test for it.
 */
#include "host/d3d9/D3D9Types.h"

#include <cstring>

namespace host::d3d9 {

namespace {

// Render-state values travel as 32-bit integers, so a float default is kept as its bit pattern:
// 1.0f becomes 0x3F800000, where an ordinary conversion would give 1.
constexpr uint32_t FloatBits(float value) {
    return __builtin_bit_cast(uint32_t, value);
}

} // namespace

// The two index formats are listed as well, so the same call gives the size of one index: 2 bytes
// for INDEX16, 4 for INDEX32.
uint32_t FormatBytesPerTexel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INDEX32:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16:
    case D3DFMT_R16F:
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

bool IsBlockCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

uint32_t BlockBytes(D3DFORMAT format) {
    if (format == D3DFMT_DXT1) return 8;
    return IsBlockCompressed(format) ? 16 : 0;
}

bool IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32 || format == D3DFMT_D24S8 ||
           format == D3DFMT_D24X8 || format == D3DFMT_D16;
}

uint32_t SurfacePitch(D3DFORMAT format, uint32_t width) {
    // Rounds up to whole blocks: a DXT1 row 5 texels wide takes (5 + 3) / 4 = 2 blocks, or 16
    // bytes, and a 1-texel mip level still takes a full block.
    if (IsBlockCompressed(format)) return ((width + 3) / 4) * BlockBytes(format);
    return width * FormatBytesPerTexel(format);
}

uint64_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    if (IsBlockCompressed(format)) return uint64_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(format);
    // The cast comes first so that the whole product is 64-bit: 16384 x 16384 texels of 16 bytes
    // are exactly 2^32 bytes, which would wrap to 0 in 32 bits.
    return uint64_t(width) * height * FormatBytesPerTexel(format);
}

uint64_t VerticesForPrimitives(D3DPRIMITIVETYPE type, uint64_t primitives) {
    // Without this test an empty strip or fan would report 2 vertices and an empty line strip 1.
    if (primitives == 0) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

uint32_t DeclTypeBytes(uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

bool IsValidRenderState(uint32_t s) {
    if (s > kMaxRenderState) return false;
    switch (s) {
    case 7: case 8: case 9: case 14: case 15: case 16: case 19: case 20: case 22: case 23: case 24:
    case 25: case 26: case 27: case 28: case 29: case 34: case 35: case 36: case 37: case 38: case 48:
        return true;
    default: break;
    }
    // The ranges leave out numbers that name no state, such as 61..127, 138 and 144. The last
    // range ends at kMaxRenderState, so a higher state number needs both places changed.
    if (s >= 52 && s <= 60) return true;
    if (s >= 128 && s <= 137) return true;
    if (s >= 139 && s <= 143) return true;
    if (s >= 145 && s <= 148) return true;
    if (s == 151 || s == 152) return true;
    if (s >= 154 && s <= 163) return true;
    if (s >= 165 && s <= 168) return true;
    if (s >= 170 && s <= 176) return true;
    if (s >= 178 && s <= 195) return true;
    if (s >= 198 && s <= 209) return true;
    return false;
}

// Returns 0 for an invalid number too, so the result cannot show whether the state exists;
// IsValidRenderState does that. The 0 of the default branch also serves float states, since it is
// the bit pattern of 0.0f.
DWORD DefaultRenderState(uint32_t s) {
    switch (s) {
    case 7: return 1;     // depth test (the device has an automatic depth buffer)
    case 8: return 3;     // solid fill
    case 9: return 2;     // Gouraud shading
    case 14: return 1;
    case 16: return 1;
    case 19: return 2;    // source blend one
    case 20: return 1;    // destination blend zero
    case 22: return 3;    // cull counter-clockwise
    case 23: return 4;    // less-equal
    case 25: return 8;    // always
    case 37: return FloatBits(1.0f);
    case 38: return FloatBits(1.0f);
    case 53: case 54: case 55: return 1;   // keep
    case 56: return 8;
    case 58: case 59: case 60: return 0xFFFFFFFFu;
    case 136: case 137: return 1;
    case 141: case 142: return 1;
    case 145: return 1;
    case 146: return 2;
    case 154: case 155: return FloatBits(1.0f);
    case 158: return FloatBits(1.0f);
    case 161: return 1;
    case 162: return 0xFFFFFFFFu;
    case 165: return 0xBAADCAFEu;
    case 166: return FloatBits(64.0f);
    case 168: return 0xF;
    case 171: return 1;   // add
    case 172: return 3;
    case 173: return 1;
    case 178: case 179: return FloatBits(1.0f);
    case 183: return FloatBits(1.0f);
    // The counter-clockwise stencil states start like their counterparts 53..56: keep three times,
    // then always.
    case 186: case 187: case 188: return 1;
    case 189: return 8;
    case 190: case 191: case 192: return 0xF;
    case 193: return 0xFFFFFFFFu;
    case 207: return 2;
    case 208: return 1;
    case 209: return 1;
    default: return 0;
    }
}

int SamplerSlot(DWORD sampler) {
    if (sampler < kPixelSamplers) return int(sampler);
    // One subtraction covers both groups because their numbers are adjacent: 256 gives slot 16,
    // 257 gives 17 and 260 gives 20. Numbers 16..255 and those above 260 fall through to -1.
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER0 + 3) return int(kPixelSamplers + (sampler - D3DDMAPSAMPLER));
    return -1;
}

} // namespace host::d3d9
