/*
 * Fills a texture's native record in one of two ways, from arguments given by code or from the
 * bytes of a stored record, and works out the values that follow from its format and size. Both
 * ways end with the name copied into the record's own buffer, the device format chosen from the
 * format code and the total texel count set. The decoding way leaves the pixel and second-block
 * pointers null, for the pack code to set when the image data arrives. No device texture is
 * created here.
 */
#include "game/render/device/assets/eTextureInfo.h"

#include "game/core/string/bStringHash.h"

#include <cstring>

namespace {

// Copying through memcpy lets the field be read at any address, aligned or not; the bytes are
// taken in the host's own order.
uint32_t TexInfoU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t TexInfoU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Smallest n with 2^n >= size: 256 and 200 both give 8, and 1 or less gives 0. Testing n < 31
// first keeps the signed shift from ever reaching bit 31.
uint8_t TexInfoShift(int size)
{
    uint8_t n = 0;
    while (n < 31 && (1 << n) < size)
        ++n;
    return n;
}

} // namespace

uint8_t eTextureInfoNameFieldLength(const char* name)
{
    size_t n = name ? std::strlen(name) : 0;
    if (n > kTextureInfoMaxNameLength)
        n = kTextureInfoMaxNameLength;
    // Makes 89 + L a multiple of 4 with room for the NUL, which eDecodeTextureInfo checks. An
    // empty name gives 3 (92 bytes), 7 characters give 11 (100 bytes), and 34 give 35, the full
    // 124 bytes.
    return uint8_t(4 * ((n + 5) / 4) - 1);
}

uint32_t eTextureInfoImageSize(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint32_t texels = uint32_t(width) * uint32_t(height);
    // Block counts round up, so a 5x5 image takes 2x2 = 4 blocks, which is 32 bytes for format 34.
    // Only one level is counted, never a mip chain.
    const uint32_t blocks = uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4);
    switch (format) {
    case 8:
    case 128:
    case 129:
    case 41:
        return texels;
    case 16:
    case 17:
    case 18:
    case 19:
    case 42:
    case 43:
        return texels * 2;
    case 24:
        return texels * 3;
    case 32:
    case 33:
        return texels * 4;
    case 4:
        // Two texels share a byte and an odd count rounds up: 3x3 = 9 texels take 5 bytes.
        return (texels + 1) / 2;
    case 34:
        return blocks * 8;  // 4x4 blocks of 8 bytes
    case 36:
    case 38:
        return blocks * 16; // 4x4 blocks of 16 bytes
    default:
        return 0;
    }
}

namespace {

// The device format of a format code (the packs' codes; unknown codes leave the device format
// unknown and the texture is not created).
host::d3d9::D3DFORMAT TexInfoDeviceFormat(uint8_t format)
{
    using namespace host::d3d9;
    // Codes 4, 42 and 43 have a size rule above but no device format here. The D3DFMT_P8 result
    // also matters later: TexturePack::AttachData tests for it before it sets a palette.
    switch (format) {
    case 8:
    case 128:
    case 129:
    case 41: return D3DFMT_P8;
    case 16: return D3DFMT_R5G6B5;
    case 17: return D3DFMT_A1R5G5B5;
    case 18: return D3DFMT_A4R4G4B4;
    case 19: return D3DFMT_X1R5G5B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_A8R8G8B8;
    case 33: return D3DFMT_X8R8G8B8;
    case 34: return D3DFMT_DXT1;
    case 36: return D3DFMT_DXT3;
    case 38: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
    }
}

void TexInfoSetName(TextureInfo* info, const char* name)
{
    size_t n = name ? std::strlen(name) : 0;
    if (n > kTextureInfoMaxNameLength)
        n = kTextureInfoMaxNameLength;
    // Clearing all 35 bytes and copying at most 34 guarantees the NUL. The source must not be this
    // same buffer, since it is wiped before the copy.
    std::memset(info->nameText, 0, sizeof info->nameText);
    if (n)
        std::memcpy(info->nameText, name, n);
    info->name = info->nameText;
}

} // namespace

void TextureInfo::Init(TextureInfo* info, const char* textName, void* data, int w, int h, int format,
                       void* second, uint16_t c16, uint8_t c8a, uint8_t c8b)
{
    if (!info)
        return;
    TexInfoSetName(info, textName);
    info->nameLength = eTextureInfoNameFieldLength(info->nameText);
    // Hashing the cut copy means that names alike in their first 34 characters get the same hash.
    info->nameHash = bStringHash(info->nameText);
    info->opaque16 = 0;
    std::memset(info->opaque4, 0, sizeof info->opaque4);
    info->imageOffset = 0;
    info->secondOffset = -1;
    const uint32_t size = eTextureInfoImageSize(format, w, h);
    info->imageSize = size;
    info->computedSize = size;
    info->secondSize = 0;
    info->width = int16_t(w);
    info->height = int16_t(h);
    info->widthShift = TexInfoShift(w);
    info->heightShift = TexInfoShift(h);
    info->formatCode = uint8_t(format);
    info->creator16 = c16;
    info->madeInCode = 1;
    std::memset(info->bytes51to54, 0, sizeof info->bytes51to54);
    info->touched = 0;
    info->creator8a = c8a;
    info->creator8b = c8b;
    std::memset(info->stored60to67, 0, sizeof info->stored60to67);
    info->word68 = info->word70 = 0;
    info->word72 = info->word74 = 256;
    info->pack = nullptr;
    info->pixels = static_cast<uint8_t*>(data);
    // The pixel pointer is kept, not copied, so the caller's bytes must outlive their use here.
    // Without data the byte count is 0, while imageSize still tells what the format needs.
    info->pixelBytes = data ? size : 0;
    info->secondBlock = second;
    info->mipCount = 1;
    info->totalPixels = uint32_t(w > 0 ? w : 0) * uint32_t(h > 0 ? h : 0);
    info->platformNode.deviceFormat = TexInfoDeviceFormat(uint8_t(format));
}

size_t eDecodeTextureInfo(const uint8_t* b, size_t available, TextureInfo* info)
{
    // The fixed part must be there before byte 88, its last one, can be read. Nothing is written
    // to the info until these checks and the next ones pass, so a return of 0 leaves it as it was.
    if (!b || !info || available < kTextureInfoFixedSize)
        return 0;
    const uint8_t length = b[88];
    // The stored size is a multiple of 4 and the name fits 34 characters plus its NUL.
    if (length == 0 || length > kTextureInfoMaxNameLength + 1 || (kTextureInfoFixedSize + length) % 4 != 0 ||
        available < kTextureInfoFixedSize + length)
        return 0;
    std::memcpy(info->opaque4, b + 4, 8);
    // The hash is taken as stored and not compared with the name; callers compare it with the hash
    // they expect.
    info->nameHash = TexInfoU32(b + 12);
    info->opaque16 = TexInfoU32(b + 16);
    info->imageOffset = TexInfoU32(b + 20);
    info->secondOffset = int32_t(TexInfoU32(b + 24));
    info->imageSize = TexInfoU32(b + 28);
    info->secondSize = TexInfoU32(b + 32);
    info->computedSize = TexInfoU32(b + 36);
    info->width = int16_t(TexInfoU16(b + 40));
    info->height = int16_t(TexInfoU16(b + 42));
    info->widthShift = b[44];
    info->heightShift = b[45];
    info->formatCode = b[46];
    // Byte 47 holds the level count (0 in code-made records: one level).
    info->mipCount = int8_t(b[47] ? b[47] : 1);
    info->creator16 = TexInfoU16(b + 48);
    info->madeInCode = b[50];
    std::memcpy(info->bytes51to54, b + 51, 4);
    // The device's render-flag bytes are the four bytes at 51.
    info->alphaTest = b[51];
    info->blendMode = b[52];
    info->addressMode = b[53];
    info->filter = b[54];
    info->touched = 0;
    info->flags = b[56];
    info->creator8a = b[57];
    info->creator8b = b[58];
    info->flags2 = b[59];
    std::memcpy(info->stored60to67, b + 60, 8);
    info->word68 = TexInfoU16(b + 68);
    info->word70 = TexInfoU16(b + 70);
    info->word72 = TexInfoU16(b + 72);
    info->word74 = TexInfoU16(b + 74);
    info->nameLength = length;
    char text[kTextureInfoMaxNameLength + 1] = {};
    // With L = 35 only 34 bytes are copied, and the last element of the text stays NUL.
    std::memcpy(text, b + 89, length < sizeof text ? length : sizeof text - 1);
    text[kTextureInfoMaxNameLength] = 0;
    TexInfoSetName(info, text);
    // Decoding into an info already in use drops its data pointers too, so it has to be attached
    // again afterwards.
    info->pack = nullptr;
    info->pixels = nullptr;
    info->pixelBytes = 0;
    info->secondBlock = nullptr;
    const uint32_t w = uint32_t(info->width > 0 ? info->width : 0), h = uint32_t(info->height > 0 ? info->height : 0);
    uint32_t total = 0;
    // Each level halves both sides but never goes below 1: 8x2 with 3 levels gives 16 + 4 + 2 =
    // 22. At most 16 levels are summed.
    for (int i = 0; i < info->mipCount && i < 16; ++i)
        total += ((w >> i) ? (w >> i) : 1) * ((h >> i) ? (h >> i) : 1);
    info->totalPixels = total;
    info->platformNode.deviceFormat = TexInfoDeviceFormat(info->formatCode);
    return kTextureInfoFixedSize + length;
}

TextureInfo* eNewTextureInfo() { return new TextureInfo(); }

void eSetTextureFlag2(TextureInfo* info, bool on)
{
    if (info)
        info->flags2 = on ? 1 : 0;
}
