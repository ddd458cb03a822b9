#pragma once
// Fonts by name key (bStringHash of the font's name, as "FONT_MOX_AQUARIUS_MEDIUM48"): each has a
// line height and the advance of every character it holds, read from a font table. Texts measure
// with them, and 3-D text (the name labels over the cars, the movie strings) draws through the
// front end's draw list as one textured quad per character.
//
// A font table ("FRONTEND\FONTS.BIN") is little-endian:
//   header (16 bytes): magic "NRFT", version (u32, 1 or 2), font count (u32), reserved (u32)
//   per font: name key (u32), line height (f32), glyph count (u32), in version 2 the texture key
//     (u32: bStringHash of the glyph texture's name, 0 for none), then glyph count records of
//     12 bytes {code point (u32), advance (f32), width (f32)}, in version 2 28 bytes: the same,
//     then the glyph's cell in the texture {left u, top v, right u, bottom v (f32, 0..1)}; code
//     points strictly ascending.
// A glyph's quad is its width by the line height, its top-left corner at the pen; the texture's
// cell covers the whole quad.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct FEFontGlyph {
    uint32_t code;
    float advance;
    float width;
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // left, top, right, bottom in the font's texture
};

class FEFont {
public:
    uint32_t key = 0;
    float lineHeight = 0.0f;
    uint32_t texture = 0; // the glyph texture's name key (0: glyphs draw as plain quads)
    std::vector<FEFontGlyph> glyphs; // by code point, ascending
    const FEFontGlyph* Find(uint32_t code) const;
};

class FontManager {
public:
    static constexpr const char* kDefaultFont = "FONT_MOX_AQUARIUS_MEDIUM48";
    static constexpr const char* kFontTablePath = "FRONTEND\\FONTS.BIN";
    static constexpr uint32_t kMagic = 0x5446524Eu; // "NRFT"
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kVersionTextured = 2;

    static FontManager& Get();

    enum class LoadResult { Ok, TooSmall, BadMagic, BadVersion, Truncated, UnsortedGlyphs, BadValue };
    // Adds the fonts of a table image (a font already known by key is replaced).
    LoadResult LoadTable(const void* data, size_t size);
    // Reads kFontTablePath through the file system; false when missing or bad (reported).
    bool LoadTableFile(const char* path = kFontTablePath);
    void Clear();

    // The font of a name key, or null. The font stays where it is until Clear (a table that
    // brings the same key again changes it in place).
    const FEFont* FindFont(uint32_t key) const;
    const FEFont* FindFont(const char* name) const;
    size_t FontCount() const { return mFonts.size(); }

    // Width of a UTF-8 text at `scale` (characters the font lacks advance by half the line height);
    // the height is the line height times the scale. 0 for a null font or text.
    float TextWidth(const FEFont* font, const char* utf8, float scale) const;
    float TextHeight(const FEFont* font, float scale) const;

    // Draws a UTF-8 text in 3-D: origin, right and up directions (world units per font unit), in
    // a colour (0xAARRGGBB). Returns the quads drawn (0 without a font or the renderer). The quads
    // are the world's (FEDrawQuad::kWorld).
    int DrawText3D(const FEFont* font, const char* utf8, const float origin[3], const float right[3],
                   const float up[3], uint32_t colour) const;
    // Draws a UTF-8 text on the 640 x 480 stage at (x, y), returns the quads drawn.
    int DrawText2D(const FEFont* font, const char* utf8, float x, float y, float scale, uint32_t colour) const;

private:
    int DrawText(const FEFont* font, const char* utf8, const float origin[3], const float right[3], const float up[3],
                 uint32_t colour, uint32_t space) const;

    std::vector<std::unique_ptr<FEFont>> mFonts;
};
