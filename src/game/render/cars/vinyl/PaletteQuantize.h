#pragma once
// Reduces a painted 32-bit skin (bytes B, G, R, A) to at most N palette colours and one index byte
// a pixel over a 16384-bin histogram (4 bits each of B, R, G and 2 of A): when the used bins are
// fewer than N each gets its own entry; otherwise groups of bins are split one at a time, always
// the group holding the most bins. The palette entries are then stretched so that the top bin
// values (240, alpha 192) become 255.
#include <cstddef>
#include <cstdint>

namespace VinylSystem {

class BitMap32;

constexpr size_t kQuantizeScratchBytes = 16384 * 12;

// Pixels are read contiguously (width x height of them). `indices` receives width x height bytes,
// `palette` N colours (0xAARRGGBB). `service`, when given, is called once after counting so that a
// long quantise keeps other services running. False (nothing written) for N outside 1..256, a
// missing buffer or scratch below kQuantizeScratchBytes.
bool PaletteQuantize(const BitMap32& source, uint8_t* indices, uint32_t* palette, int n, void* scratch,
                     size_t scratchBytes, void (*service)() = nullptr);

// The skin wrapper: quantises into an 8-bit texture's index map and palette using the upper half
// of the float-map scratch texture (0xB2C3EDA8) as the histogram, then stores the fixed colours
// (0xAARRGGBB) at palette positions N, N + 1, ...; the palette is written in the paletted
// texture's byte order R, G, B, A. Nothing happens without that texture or when its upper half is
// too small. True when the skin was quantised.
bool QuantizeSkin(uint8_t* indices, uint32_t* palette, const uint8_t* pixels, int32_t width, int32_t height, int n,
                  const uint32_t* fixedColours, int fixedCount);

} // namespace VinylSystem
