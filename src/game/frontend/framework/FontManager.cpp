/*
 * Parses font table images into fonts, measures UTF-8 texts and turns them into quads. LoadTable
 * builds its fonts in a local list and merges them into mFonts only once the entire image has
 * passed, so a refused table changes nothing. TextWidth and DrawText walk a text the same way,
 * NextCode and then Find, with the same advance for a missing character, so measured and drawn
 * widths agree. The public draw calls differ only in the vectors and the space they hand to
 * DrawText.
 */
#include "game/frontend/framework/FontManager.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FETableImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMaxFonts = 256;
constexpr uint32_t kMaxGlyphs = 0x10000;

using FETableImage::ReadF32;
using FETableImage::ReadU32;
// NaN fails here, as do infinities, negative values and values from 65536 up. Zero passes: a glyph
// of zero width moves the pen but gets no quad.
bool Sane(float v) { return std::isfinite(v) && v >= 0.0f && v < 65536.0f; }

// Decodes one UTF-8 code point (a malformed byte counts as itself).
uint32_t NextCode(const char*& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const uint32_t c = p[0];
    // The lead byte tells how many continuation bytes follow, and each of them adds six bits
    // below. The bytes C3 A9 give extra 1 and a start value of 3, then 3 << 6 | 0x29 = 0xE9.
    const int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i <= extra; ++i) {
        // The terminating zero fails this test too, so a sequence cut off by the end of the text
        // is not read past it. Only the lead byte is consumed then, and decoding resumes at the
        // byte after it.
        if ((p[i] & 0xC0) != 0x80) {
            ++s;
            return c;
        }
        cp = cp << 6 | (p[i] & 0x3F);
    }
    s += 1 + extra;
    return cp;
}

} // namespace

const FEFontGlyph* FEFont::Find(uint32_t code) const
{
    // The binary search needs the ascending codes that LoadTable enforces. It lands on the first
    // glyph not below the code, which may be another character, hence the equality test after it.
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                               [](const FEFontGlyph& g, uint32_t c) { return g.code < c; });
    return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

FontManager& FontManager::Get()
{
    static FontManager manager;
    return manager;
}

FontManager::LoadResult FontManager::LoadTable(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || size < kHeaderSize)
        return LoadResult::TooSmall;
    const uint32_t version = ReadU32(p + 4);
    // An image that says 2 is checked against 2 and any other against 1. The version can be read
    // before this check because the size test above covers the whole header.
    if (const LoadResult head = FETableImage::CheckHead<LoadResult>(p, size, kHeaderSize, kMagic,
                                                                    version == kVersionTextured ? kVersionTextured : kVersion);
        head != LoadResult::Ok)
        return head;
    const bool textured = version == kVersionTextured;
    const size_t fontHead = textured ? 16 : 12;
    const size_t glyphSize = textured ? 28 : 12;
    const uint32_t count = ReadU32(p + 8);
    if (count > kMaxFonts)
        return LoadResult::Truncated;
    std::vector<FEFont> fonts;
    size_t at = kHeaderSize;
    for (uint32_t f = 0; f < count; ++f) {
        // The offset moves only after the bytes it skips were checked, so it stays within size and
        // this unsigned subtraction cannot wrap.
        if (size - at < fontHead)
            return LoadResult::Truncated;
        FEFont font;
        font.key = ReadU32(p + at);
        font.lineHeight = ReadF32(p + at + 4);
        const uint32_t glyphs = ReadU32(p + at + 8);
        font.texture = textured ? ReadU32(p + at + 12) : 0u;
        at += fontHead;
        if (!Sane(font.lineHeight))
            return LoadResult::BadValue;
        // Dividing the bytes left avoids a product that could overflow, and it bounds the resize
        // below by the real image size. With 100 bytes left and 28-byte records, 3 glyphs pass and
        // 4 are refused.
        if (glyphs > kMaxGlyphs || glyphs > (size - at) / glyphSize)
            return LoadResult::Truncated;
        font.glyphs.resize(glyphs);
        for (uint32_t g = 0; g < glyphs; ++g, at += glyphSize) {
            FEFontGlyph& glyph = font.glyphs[g];
            glyph.code = ReadU32(p + at);
            glyph.advance = ReadF32(p + at + 4);
            glyph.width = ReadF32(p + at + 8);
            if (!Sane(glyph.advance) || !Sane(glyph.width))
                return LoadResult::BadValue;
            if (textured) {
                // The glyph's cell lies within the texture.
                for (int k = 0; k < 4; ++k) {
                    glyph.uv[k] = ReadF32(p + at + 12 + size_t(k) * 4);
                    // Written as a negated range test so that NaN, which fails both comparisons,
                    // is refused as well.
                    if (!(glyph.uv[k] >= 0.0f && glyph.uv[k] <= 1.0f))
                        return LoadResult::BadValue;
                }
            }
            // An equal code is refused like a smaller one, so a font holds a character at most
            // once.
            if (g > 0 && glyph.code <= font.glyphs[g - 1].code)
                return LoadResult::UnsortedGlyphs;
        }
        fonts.push_back(std::move(font));
    }
    // Replacing assigns into the existing object, which keeps pointers from FindFont valid; glyph
    // pointers from Find do not survive it. If one table brings a key twice, the later font wins.
    for (FEFont& font : fonts) {
        auto it = std::find_if(mFonts.begin(), mFonts.end(), [&](const std::unique_ptr<FEFont>& f) { return f->key == font.key; });
        if (it != mFonts.end())
            **it = std::move(font);
        else
            mFonts.push_back(std::make_unique<FEFont>(std::move(font)));
    }
    return LoadResult::Ok;
}

bool FontManager::LoadTableFile(const char* path)
{
    return FETableImage::LoadFile(path, "nightrun: the font table is missing\n",
                                  "nightrun: the font table is malformed; its fonts are left out\n",
                                  [this](const void* data, size_t size) { return LoadTable(data, size) == LoadResult::Ok; });
}

void FontManager::Clear() { mFonts.clear(); }

const FEFont* FontManager::FindFont(uint32_t key) const
{
    for (const std::unique_ptr<FEFont>& f : mFonts)
        if (f->key == key)
            return f.get();
    return nullptr;
}

const FEFont* FontManager::FindFont(const char* name) const { return name ? FindFont(bStringHash(name)) : nullptr; }

float FontManager::TextWidth(const FEFont* font, const char* utf8, float scale) const
{
    if (font == nullptr || utf8 == nullptr)
        return 0.0f;
    float width = 0.0f;
    for (const char* s = utf8; *s != '\0';) {
        const FEFontGlyph* g = font->Find(NextCode(s));
        // NextCode moves s itself, which is why the loop has no step of its own. With a line
        // height of 48, a missing character adds 24.
        width += g != nullptr ? g->advance : font->lineHeight * 0.5f;
    }
    return width * scale;
}

float FontManager::TextHeight(const FEFont* font, float scale) const { return font ? font->lineHeight * scale : 0.0f; }

int FontManager::DrawText3D(const FEFont* font, const char* utf8, const float origin[3], const float right[3],
                            const float up[3], uint32_t colour) const
{
    return DrawText(font, utf8, origin, right, up, colour, FEDrawQuad::kWorld);
}

int FontManager::DrawText(const FEFont* font, const char* utf8, const float origin[3], const float right[3],
                          const float up[3], uint32_t colour, uint32_t space) const
{
    if (font == nullptr || utf8 == nullptr)
        return 0;
    int quads = 0;
    float pen = 0.0f;
    for (const char* s = utf8; *s != '\0';) {
        const uint32_t code = NextCode(s);
        const FEFontGlyph* g = font->Find(code);
        const float advance = g != nullptr ? g->advance : font->lineHeight * 0.5f;
        if (g != nullptr && g->width > 0.0f) {
            FEDrawQuad q;
            for (int k = 0; k < 3; ++k) {
                // The pen counts font units along the right vector: with right = (0.5, 0, 0) and
                // the pen at 20, the corner lies 10 units from the origin.
                q.corner[k] = origin[k] + right[k] * pen;
                q.right[k] = right[k] * g->width;
                q.up[k] = up[k] * font->lineHeight;
            }
            q.colour = colour;
            q.code = code;
            q.space = space;
            q.texture = font->texture;
            for (int k = 0; k < 4; ++k)
                q.uv[k] = g->uv[k];
            // Only quads the draw list accepts are counted. The pen moves on regardless, so a
            // refused quad leaves a gap and does not shift the rest.
            if (FEDrawList::Add(q))
                ++quads;
        }
        pen += advance;
    }
    return quads;
}

int FontManager::DrawText2D(const FEFont* font, const char* utf8, float x, float y, float scale, uint32_t colour) const
{
    const float origin[3] = {x, y, 0.0f};
    // The scale becomes the length of both vectors, so a glyph 20 units wide at scale 0.5 covers
    // 10 stage units.
    const float right[3] = {scale, 0.0f, 0.0f};
    const float up[3] = {0.0f, scale, 0.0f};
    return DrawText(font, utf8, origin, right, up, colour, FEDrawQuad::kStage);
}
