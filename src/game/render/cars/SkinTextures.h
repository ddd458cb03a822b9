#pragma once
// Texture operations of the skin compositing steps: fill, copy, tint and mask blends, and the
// weighted colour mix they share. Formats are the texture's format byte: 0x20 32-bit (bytes B, G,
// R, A), 8 paletted (palette entries of bytes R, G, B, A), 0x22 DXT1, 0x24 DXT3, 0x26 DXT5. Every
// operation checks sizes and formats first and touches nothing it cannot handle.
#include <cstddef>
#include <cstdint>

struct eTextureInfo;

constexpr uint8_t kSkinFormat32 = 0x20;
constexpr uint8_t kSkinFormat8 = 8;
constexpr uint8_t kSkinFormatDxt1 = 0x22;
constexpr uint8_t kSkinFormatDxt3 = 0x24;
constexpr uint8_t kSkinFormatDxt5 = 0x26;

// The top level's bytes for the texture's format (0 for formats without a rule).
size_t SkinLevelBytes(const eTextureInfo* texture);
// The top level for reading and writing: the device texture's locked memory when it has one (not
// for paletted textures, whose device copy is expanded), else the texture's own pixel memory when it
// holds the whole level; null otherwise. Every successful lock is matched by UnlockSkinTexture.
uint8_t* LockSkinTexture(eTextureInfo* texture);
void UnlockSkinTexture(eTextureInfo* texture);

// Copies width x height pixels (and, for paletted textures, the palette) when sizes and formats
// match. False when they differ, or for paletted textures whose palettes differ in size (the
// pixels are copied then).
bool CopyTexturePixels(eTextureInfo* destination, eTextureInfo* source);
// 32-bit: every pixel; paletted: every index 0 and palette entry 0; DXT1: every block with both
// endpoints the colour in RGB565 and all indices 0. Other formats are left as they are.
bool FillTexture(eTextureInfo* texture, uint32_t argb);
// Sums int(channel x weight) over the colours (bytes B, G, R, A) whose weight is above 1/255,
// alpha summed or (alphaMaximum) the largest weighted alpha; each channel clamped to 255.
uint32_t MixWeightedColours(const uint8_t* colours, const float* weights, int count, bool alphaMaximum);
// The colour's R, G and B (0..1) through the core's opposite-colour transform (each of hue,
// saturation and value moved half way round), scaled back to bytes (truncated); alpha kept. ARGB
// from the high byte.
uint32_t TransformColour(uint32_t argb);
// A 256-entry palette of 16 tint levels of the source's first 16 entries, and each target pixel the
// level the index map's palette gives (bits 4..7) times 16 plus the source pixel. Tint: R in the
// lowest byte, then G, B and A.
bool TintPalettedTexture(eTextureInfo* target, eTextureInfo* source, eTextureInfo* indexMap, uint32_t tint);
// Per pixel, the source tinted by the mask's green level; the source's alpha kept.
bool BlendTexturesByMask(eTextureInfo* target, eTextureInfo* source, eTextureInfo* mask, uint32_t tint);
