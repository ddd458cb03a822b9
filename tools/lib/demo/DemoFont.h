#pragma once
// The demo's front-end font, "FONT_MOX_AQUARIUS_MEDIUM48": printable ASCII drawn as 5 x 7 dot
// glyphs (lower-case letters as their capitals), each in a 22 x 48 cell of one 32-bit texture
// ("FONT_MOX_AQUARIUS_MEDIUM48_GLYPHS", 16 cells across, 6 down, white with the dots' coverage in
// the alpha), advancing 26 units a character on a 48-unit line. The font table names the texture
// and gives every glyph its cell.
#include "formats/TextureChunkWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

constexpr const char* kDemoFontName = "FONT_MOX_AQUARIUS_MEDIUM48";
constexpr const char* kDemoFontTextureName = "FONT_MOX_AQUARIUS_MEDIUM48_GLYPHS";
constexpr int kDemoFontCellWidth = 22;  // font units = texels
constexpr int kDemoFontLineHeight = 48;
constexpr int kDemoFontAdvance = 26;
constexpr int kDemoFontColumns = 16;
constexpr int kDemoFontRows = 6;
constexpr int kDemoFontTextureWidth = kDemoFontCellWidth * kDemoFontColumns;   // 352
constexpr int kDemoFontTextureHeight = kDemoFontLineHeight * kDemoFontRows;    // 288

// The glyph's dots: 7 rows, top first, bit 4 the leftmost of 5 columns (a character outside
// printable ASCII has none).
const uint8_t* DemoFontDots(uint32_t code);
// The coverage (0..255) of the glyph of `code` at texel (x, y) of its cell (0 outside the dots).
uint8_t DemoFontCoverage(uint32_t code, int x, int y);
// The font as the font table holds it (texture and cells included).
FontSpec DemoFont();
// The glyph texture: B, G, R, A bytes, rows top first.
TexturePackTexture DemoFontTexture();

} // namespace nrtools
