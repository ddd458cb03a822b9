/*
 * Fills, copies, tints and blends the top level of skin textures on the CPU. Each operation first
 * compares formats and sizes, then locks its textures through a scope guard that unlocks them on
 * each way out. The lock gives either device memory or the texture's own pixels, so the pixel
 * loops need not know which. Both tint operations go through one weighted mix, which works on byte
 * positions and so serves both the B, G, R, A pixels and the R, G, B, A palettes.
 */
#include "game/render/cars/SkinTextures.h"

#include "game/core/math/bColour.h"
#include "game/render/device/eTextures.h"

#include <algorithm>
#include <cstring>

namespace {

size_t PixelCount(const eTextureInfo* t) { return size_t(std::max<int16_t>(t->width, 0)) * size_t(std::max<int16_t>(t->height, 0)); }

// Bytes the top level holds, or 0 when the texture's memory cannot hold it.
size_t LevelBytes(const eTextureInfo* t)
{
    // Size check made before locking. A device texture counts as large enough by its format alone,
    // while one in its own memory must have pixelBytes covering the level.
    const size_t bytes = SkinLevelBytes(t);
    const bool device = t->node != nullptr && t->node->texture != nullptr && t->formatCode != kSkinFormat8;
    return bytes != 0 && (device || (t->pixels != nullptr && t->pixelBytes >= bytes)) ? bytes : 0;
}

// Paletted textures' palettes live in the loaded texture's own memory, which compositing rewrites.
uint32_t* WritablePalette(eTextureInfo* t) { return const_cast<uint32_t*>(t->palette); }

// Holds a texture locked for a scope. The pixels are null when the lock failed, and then nothing
// is unlocked, which keeps locks and unlocks paired.
struct Locked {
    explicit Locked(eTextureInfo* t) : texture(t), pixels(LockSkinTexture(t)) {}
    ~Locked()
    {
        if (pixels != nullptr)
            UnlockSkinTexture(texture);
    }
    eTextureInfo* texture;
    uint8_t* pixels;
};

} // namespace

size_t SkinLevelBytes(const eTextureInfo* t)
{
    const size_t w = size_t(std::max<int16_t>(t->width, 0)), h = size_t(std::max<int16_t>(t->height, 0));
    switch (t->formatCode) {
    case kSkinFormat32: return w * h * 4;
    case kSkinFormat8: return w * h;
    // Compressed levels are stored in 4x4 blocks, so partial blocks round up: 10x6 pixels take 3x2
    // blocks, which is 48 bytes in DXT1 and 96 in DXT3 or DXT5.
    case kSkinFormatDxt1: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kSkinFormatDxt3:
    case kSkinFormatDxt5: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    default: return 0;
    }
}

uint8_t* LockSkinTexture(eTextureInfo* t)
{
    if (t == nullptr)
        return nullptr;
    if (t->formatCode != kSkinFormat8 && t->node != nullptr && t->node->texture != nullptr)
        return t->LockPixels();
    const size_t bytes = SkinLevelBytes(t);
    return bytes != 0 && t->pixels != nullptr && t->pixelBytes >= bytes ? t->pixels : nullptr;
}

void UnlockSkinTexture(eTextureInfo* t)
{
    // This must stay the same test as in LockSkinTexture, so that UnlockPixels runs only for
    // textures that were locked through LockPixels.
    if (t != nullptr && t->formatCode != kSkinFormat8 && t->node != nullptr && t->node->texture != nullptr)
        t->UnlockPixels();
}

bool CopyTexturePixels(eTextureInfo* destination, eTextureInfo* source)
{
    if (destination == nullptr || source == nullptr || destination->width != source->width ||
        destination->height != source->height || destination->formatCode != source->formatCode)
        return false;
    const size_t bytes = source->formatCode == kSkinFormat8 ? PixelCount(source) : PixelCount(source) * 4;
    if (LevelBytes(destination) < bytes || LevelBytes(source) < bytes)
        return false;
    Locked d(destination), s(source);
    if (d.pixels == nullptr || s.pixels == nullptr)
        return false;
    // memmove allows the two textures to share pixel memory. The palette copy below uses memcpy
    // and therefore skips a shared palette.
    std::memmove(d.pixels, s.pixels, bytes);
    if (source->formatCode == kSkinFormat8) {
        if ((destination->palette == nullptr) != (source->palette == nullptr))
            return false;
        if (source->palette != nullptr && destination->palette != source->palette)
            std::memcpy(WritablePalette(destination), source->palette, 256 * 4);
    }
    return true;
}

// Returns false only for a null texture. True does not prove that anything was written, since
// unsupported formats and failed locks also give true.
bool FillTexture(eTextureInfo* texture, uint32_t argb)
{
    if (texture == nullptr)
        return false;
    const size_t bytes = LevelBytes(texture);
    if (bytes == 0)
        return true; // other formats (or no memory) stay as they are
    Locked lock(texture);
    if (lock.pixels == nullptr)
        return true;
    uint8_t* p = lock.pixels;
    const uint8_t a = uint8_t(argb >> 24), r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), b = uint8_t(argb);
    switch (texture->formatCode) {
    case kSkinFormat32:
        // The colour has alpha in its high byte while memory order is B, G, R, A: 0xFF102030 is
        // stored as 30 20 10 FF.
        for (size_t i = 0; i < bytes; i += 4)
            p[i] = b, p[i + 1] = g, p[i + 2] = r, p[i + 3] = a;
        break;
    case kSkinFormat8:
        std::memset(p, 0, bytes);
        // Palette entries keep R in the lowest byte, so red and blue change places: 0xFF102030
        // becomes 0xFF302010.
        if (uint32_t* palette = WritablePalette(texture))
            palette[0] = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
        break;
    case kSkinFormatDxt1: {
        // Packs the colour into 5, 6 and 5 bits, truncating each channel: a grey of 128 gives 15,
        // 31 and 15, which is 0x7BEF.
        const uint16_t c = uint16_t(int(float(r) / 255.0f * 31.0f) << 11 | int(float(g) / 255.0f * 63.0f) << 5 |
                                    int(float(b) / 255.0f * 31.0f));
        for (size_t i = 0; i + 8 <= bytes; i += 8) {
            p[i] = uint8_t(c), p[i + 1] = uint8_t(c >> 8), p[i + 2] = uint8_t(c), p[i + 3] = uint8_t(c >> 8);
            // Index 0 selects the first endpoint for all 16 pixels of the block.
            std::memset(p + i + 4, 0, 4);
        }
        break;
    }
    default: break;
    }
    return true;
}

// Each product is truncated before it is added, so two weights of 0.5 on a value of 255 give 127 +
// 127 = 254, not 255. Callers that need alpha exact put the source's alpha back afterwards.
uint32_t MixWeightedColours(const uint8_t* colours, const float* weights, int count, bool alphaMaximum)
{
    int sum[4] = {};
    for (int i = 0; i < count; ++i) {
        const float w = weights[i];
        // Written as a negated comparison so that a NaN weight is skipped too.
        if (!(w > 0.003921569f))
            continue;
        const uint8_t* c = colours + 4 * i;
        for (int ch = 0; ch < 3; ++ch)
            sum[ch] += int(float(c[ch]) * w);
        const int alpha = int(float(c[3]) * w);
        sum[3] = alphaMaximum ? std::max(sum[3], alpha) : sum[3] + alpha;
    }
    for (int& s : sum)
        s = std::clamp(s, 0, 255);
    return uint32_t(sum[0]) | uint32_t(sum[1]) << 8 | uint32_t(sum[2]) << 16 | uint32_t(sum[3]) << 24;
}

uint32_t TransformColour(uint32_t argb)
{
    const float rgb[3] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                          float(argb & 0xFF) / 255.0f};
    float out[3] = {};
    bOppositeColour(out, rgb);
    uint32_t result = argb & 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) {
        const int v = std::clamp(int(out[ch] * 255.0f), 0, 255);
        // Channel 0 is red and goes to bit 16, green to bit 8 and blue to bit 0.
        result |= uint32_t(v) << (16 - 8 * ch);
    }
    return result;
}

// Builds the tinted colours in the palette and lets each pixel choose one by index. Palette row i
// holds the source's first 16 colours at tint strength i/15: row 0 reproduces them and row 15 is
// fully tinted.
bool TintPalettedTexture(eTextureInfo* target, eTextureInfo* source, eTextureInfo* indexMap, uint32_t tint)
{
    if (target == nullptr || source == nullptr || indexMap == nullptr || target->formatCode != kSkinFormat8 ||
        source->formatCode != kSkinFormat8 || indexMap->formatCode != kSkinFormat8 || target->palette == nullptr ||
        source->palette == nullptr || indexMap->palette == nullptr || target->width != source->width ||
        target->height != source->height || indexMap->width != source->width || indexMap->height != source->height ||
        LevelBytes(target) == 0 || LevelBytes(source) == 0 || LevelBytes(indexMap) == 0)
        return false;
    uint32_t* out = WritablePalette(target);
    const uint32_t* in = source->palette;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const uint32_t e = in[j];
            uint8_t pair[8];
            for (int ch = 0; ch < 4; ++ch)
                pair[ch] = uint8_t(e >> (8 * ch));
            for (int ch = 0; ch < 3; ++ch)
                pair[4 + ch] = uint8_t(float(pair[ch]) * (float((tint >> (8 * ch)) & 0xFF) / 255.0f));
            pair[7] = pair[3];
            const float weights[2] = {1.0f - float(i) / 15.0f, float(i) / 15.0f};
            const uint32_t mixed = MixWeightedColours(pair, weights, 2, false);
            // Alpha comes straight from the source entry, because the mix can lose a step: alpha
            // 200 in row 1 would give 186 + 13 = 199.
            out[16 * i + j] = (mixed & 0x00FFFFFFu) | (e & 0xFF000000u);
        }
    Locked t(target), s(source), m(indexMap);
    if (t.pixels == nullptr || s.pixels == nullptr || m.pixels == nullptr)
        return false;
    const size_t n = PixelCount(target);
    // The index map's palette entry gives the row from the high half of its lowest byte, and the
    // source pixel gives the column. An entry byte of 0xA7 is row 10, so source pixel 3 becomes
    // 163. Source pixels must be below 16 to stay within their row.
    for (size_t i = 0; i < n; ++i)
        t.pixels[i] = uint8_t(((indexMap->palette[m.pixels[i]] >> 4) & 15u) * 16u + s.pixels[i]);
    return true;
}

bool BlendTexturesByMask(eTextureInfo* target, eTextureInfo* source, eTextureInfo* mask, uint32_t tint)
{
    if (target == nullptr || source == nullptr || mask == nullptr || target->formatCode != kSkinFormat32 ||
        source->formatCode != kSkinFormat32 || mask->formatCode != kSkinFormat32 || target->width != source->width ||
        target->height != source->height || mask->width != source->width || mask->height != source->height ||
        LevelBytes(target) == 0 || LevelBytes(source) == 0 || LevelBytes(mask) == 0)
        return false;
    Locked t(target), s(source), m(mask);
    if (t.pixels == nullptr || s.pixels == nullptr || m.pixels == nullptr)
        return false;
    // The tint has R in its lowest byte but the pixels start with B, so the blue factor is taken
    // from bits 16 to 23.
    const float tintB = float((tint >> 16) & 0xFF) / 255.0f, tintG = float((tint >> 8) & 0xFF) / 255.0f,
                tintR = float(tint & 0xFF) / 255.0f;
    const size_t n = PixelCount(target);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* sp = s.pixels + 4 * i;
        // Byte 1 of a mask pixel is green. At 0 the source colour passes unchanged and at 255 it
        // is fully tinted: a channel of 200 under a tint of 128 then becomes 100.
        const float level = float(m.pixels[4 * i + 1]) / 255.0f;
        const uint8_t pair[8] = {sp[0], sp[1], sp[2], sp[3], uint8_t(float(sp[0]) * tintB), uint8_t(float(sp[1]) * tintG),
                                 uint8_t(float(sp[2]) * tintR), sp[3]};
        const float weights[2] = {1.0f - level, level};
        const uint32_t mixed = MixWeightedColours(pair, weights, 2, false);
        uint8_t* tp = t.pixels + 4 * i;
        tp[0] = uint8_t(mixed), tp[1] = uint8_t(mixed >> 8), tp[2] = uint8_t(mixed >> 16), tp[3] = sp[3];
    }
    return true;
}
