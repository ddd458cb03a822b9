/*
 * Serializes front-end content into byte vectors: language packs, movie packages and their assets,
 * fonts, sound tables and routes. Apart from the movie packages, which are archives built by
 * WriteBig, each format begins with a four-letter tag and a version word and then lists
 * little-endian records. Variable-length lists have their count written ahead of them, and names
 * are stored as bStringHash values, so a reader matches hashes and cannot get the names back.
 */
#include "formats/frontend/FrontEndContentWriter.h"

#include "formats/BigWriter.h"
#include "game/core/string/bCrc32.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>

namespace nrtools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}
// Puts the first letter in the lowest byte, so that PutU32 writes the letters in reading order.
// The array type accepts only four-letter literals at compile time.
uint32_t Magic(const char (&m)[5]) { return uint32_t(uint8_t(m[0])) | uint32_t(uint8_t(m[1])) << 8 | uint32_t(uint8_t(m[2])) << 16 | uint32_t(uint8_t(m[3])) << 24; }

} // namespace

std::vector<uint8_t> WriteLanguagePack(const LanguagePack& pack)
{
    // An entry keeps the offset where its text starts, taken before the text is added, and a zero
    // byte ends the text. "OK" and "Back" get offsets 0 and 3 in a pool of 8 bytes.
    std::vector<uint8_t> pool;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (const auto& [key, text] : pack.texts) {
        entries.push_back({key, uint32_t(pool.size())});
        pool.insert(pool.end(), text.begin(), text.end());
        pool.push_back(0);
    }
    std::vector<uint8_t> out;
    PutU32(out, Magic("NRLP"));
    PutU32(out, 1);
    PutU32(out, uint32_t(pack.languageId));
    PutU32(out, uint32_t(entries.size()));
    PutU32(out, uint32_t(pool.size()));
    PutU32(out, pack.encoding);
    for (const auto& [key, offset] : entries) {
        PutU32(out, key);
        PutU32(out, offset);
    }
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

// Adding a name a second time replaces its text, since the hash is the key.
void AddLanguageText(LanguagePack& pack, const char* name, const std::string& text) { pack.texts[bStringHash(name)] = text; }

std::vector<uint8_t> WriteMoviePackage(const MovieImage& movie, const std::map<uint32_t, std::vector<uint8_t>>& characterAssets)
{
    std::vector<BigEntry> entries;
    entries.push_back({"image", movie.image, false});
    entries.push_back({"constants", movie.constants, false});
    for (const auto& [index, bytes] : characterAssets)
        entries.push_back({"c" + std::to_string(index), bytes, false});
    // The check value last: its four bytes end the archive, and it covers every byte before them.
    entries.push_back({kMoviePackageCheckEntry, std::vector<uint8_t>(4, 0), false});
    BigOptions options;
    options.form = BigOptions::kNamed;
    std::vector<uint8_t> bytes = WriteBig(entries, options).bytes;
    // The archive is built with four zero bytes in this entry, so its size and offsets are settled
    // before the check is computed. Filling them in afterwards changes nothing that the check
    // covers. An entry added after this one would break that.
    const uint32_t check = bCrc32(bytes.data(), int(bytes.size() - 4), 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + size_t(i)] = uint8_t(check >> (8 * i));
    return bytes;
}

std::vector<uint8_t> WriteMoviePackage(const MovieDescription& movie)
{
    std::map<uint32_t, std::vector<uint8_t>> assets;
    // An asset keeps its character's index, and characters without one leave a gap: assets on
    // characters 0 and 2 become the entries "c0" and "c2".
    for (size_t i = 0; i < movie.characters.size(); ++i)
        if (!movie.characters[i].hostAsset.empty())
            assets[uint32_t(i)] = movie.characters[i].hostAsset;
    return WriteMoviePackage(WriteMovieImage(movie), assets);
}

// Holds no pixels, just a 12-byte reference to a texture by the hash of its name.
std::vector<uint8_t> WriteMovieBitmapAsset(const std::string& textureName)
{
    std::vector<uint8_t> out;
    PutU32(out, Magic("NRBM"));
    PutU32(out, 1);
    PutU32(out, bStringHash(textureName.c_str()));
    return out;
}

std::vector<uint8_t> WriteMovieShapeAsset(const std::vector<MovieShapeFill>& fills)
{
    std::vector<uint8_t> out;
    PutU32(out, Magic("NRSH"));
    PutU32(out, 1);
    PutU32(out, uint32_t(fills.size()));
    for (const MovieShapeFill& f : fills) {
        PutU32(out, f.kind);
        PutU32(out, f.bitmap);
        PutU32(out, f.colour[0]);
        PutU32(out, f.colour[1]);
        for (float v : f.rect)
            PutF32(out, v);
        for (float v : f.uv)
            PutF32(out, v);
    }
    return out;
}

std::vector<uint8_t> WriteFontTable(const std::vector<FontSpec>& fonts)
{
    std::vector<uint8_t> out;
    // One textured font switches the whole table to version 2, because the version stands once in
    // the header and the record sizes depend on it.
    const bool textured =
        std::any_of(fonts.begin(), fonts.end(), [](const FontSpec& f) { return !f.texture.empty(); });
    PutU32(out, Magic("NRFT"));
    PutU32(out, textured ? 2 : 1);
    PutU32(out, uint32_t(fonts.size()));
    PutU32(out, 0);
    for (const FontSpec& f : fonts) {
        std::vector<FontGlyphSpec> glyphs = f.glyphs;
        // Sorts a copy by character code, so callers may list glyphs in any order. Duplicate codes
        // are not removed and their order among themselves is unspecified.
        std::sort(glyphs.begin(), glyphs.end(), [](const FontGlyphSpec& a, const FontGlyphSpec& b) { return a.code < b.code; });
        PutU32(out, bStringHash(f.name.c_str()));
        PutF32(out, f.lineHeight);
        PutU32(out, uint32_t(glyphs.size()));
        // In a version 2 table a font without a texture still writes this word, as 0, and its
        // glyphs still carry their uv values; otherwise the records after it would be read out of
        // place.
        if (textured)
            PutU32(out, f.texture.empty() ? 0u : bStringHash(f.texture.c_str()));
        for (const FontGlyphSpec& g : glyphs) {
            PutU32(out, g.code);
            PutF32(out, g.advance);
            PutF32(out, g.width);
            if (textured)
                for (float uv : g.uv)
                    PutF32(out, uv);
        }
    }
    return out;
}

FontSpec MonospaceFont(const std::string& name, float lineHeight, float advance, float width)
{
    FontSpec f;
    f.name = name;
    f.lineHeight = lineHeight;
    // Printable ASCII, 32 to 126, makes 95 glyphs. The space moves the pen by the full advance but
    // has no width.
    for (uint32_t c = 32; c < 127; ++c)
        f.glyphs.push_back({c, advance, c == 32 ? 0.0f : width});
    return f;
}

std::vector<uint8_t> WriteUISoundTables(const std::vector<UISoundTableSpec>& tables)
{
    std::vector<uint8_t> out;
    PutU32(out, Magic("NRUS"));
    PutU32(out, 1);
    PutU32(out, uint32_t(tables.size()));
    PutU32(out, 0);
    // Tables vary in length and no offsets are stored, so a reader finds a table by walking the
    // ones before it. Tables and sounds keep the order given.
    for (const UISoundTableSpec& t : tables) {
        PutU32(out, t.contextKey);
        PutU32(out, uint32_t(t.sounds.size()));
        for (const auto& [trigger, sound] : t.sounds) {
            PutU32(out, trigger);
            PutU32(out, sound);
        }
    }
    return out;
}

std::vector<uint8_t> WriteRouteTable(const std::vector<RouteSpec>& routes)
{
    std::vector<uint8_t> out;
    PutU32(out, Magic("NRRT"));
    PutU32(out, 1);
    PutU32(out, uint32_t(routes.size()));
    PutU32(out, 0);
    for (const RouteSpec& r : routes) {
        PutU32(out, r.eventKey);
        for (float v : r.start)
            PutF32(out, v);
        for (float v : r.direction)
            PutF32(out, v);
        for (float v : r.end)
            PutF32(out, v);
        PutU32(out, uint32_t(r.segments.size()));
        // The segment count stands in front, but the points and distances are written without
        // counts, so their lengths are part of the format and changing them breaks readers.
        for (const RouteSegmentSpec& s : r.segments) {
            for (float v : s.points)
                PutF32(out, v);
            for (float v : s.distances)
                PutF32(out, v);
        }
    }
    return out;
}

} // namespace nrtools
