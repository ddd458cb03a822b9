#pragma once
// Writers of the front end's content formats, each the inverse of its reader: language packs,
// movie packages (BIG archives holding a movie image, its constants and character assets), font
// tables, UI sound tables and the race route table.
#include "formats/mox/MovieImageWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nrtools {

// ---- language packs ("NRLP") ----
struct LanguagePack {
    int32_t languageId = 0;
    uint32_t encoding = 0; // 0 UTF-8, 1 Latin-1
    std::map<uint32_t, std::string> texts; // by key (bStringHash of the name)
};
std::vector<uint8_t> WriteLanguagePack(const LanguagePack& pack);
// Adds a text under the bStringHash of its name.
void AddLanguageText(LanguagePack& pack, const char* name, const std::string& text);

// ---- movie packages (BIG, named form) ----
// Entries "image", "constants" and "c<index>" for each character asset, then "check": the
// archive's last four bytes, the CRC-32 (bCrc32 from 0xFFFFFFFF, little-endian) of every byte of
// the archive before them, so that the host refuses a package whose bytes changed.
inline constexpr const char* kMoviePackageCheckEntry = "check";
std::vector<uint8_t> WriteMoviePackage(const MovieImage& movie,
                                       const std::map<uint32_t, std::vector<uint8_t>>& characterAssets = {});
// The package of a described movie: its image and constants, and each character's host asset
// (MovieCharacter::hostAsset, when not empty) as that character's entry.
std::vector<uint8_t> WriteMoviePackage(const MovieDescription& movie);

// ---- the host's art of a movie's characters (the game's FEMovieArt reads them) ----
// A bitmap's entry ("NRBM"): the texture it shows, by name in the texture packs.
std::vector<uint8_t> WriteMovieBitmapAsset(const std::string& textureName);
// A shape's fill: 0 solid (colour 0), 1 gradient from colour 0 at the left to colour 1 at the right,
// 2 gradient from colour 0 at the top to colour 1 at the bottom, 3 the bitmap character `bitmap`
// tinted by colour 0 (its cell `uv`). Colours ARGB; the rectangle in the shape's own units.
struct MovieShapeFill {
    uint32_t kind = 0;
    uint32_t bitmap = 0;
    uint32_t colour[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float rect[4] = {}; // left, top, width, height
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
// A shape's entry ("NRSH"): its fills in drawing order.
std::vector<uint8_t> WriteMovieShapeAsset(const std::vector<MovieShapeFill>& fills);

// ---- font tables ("NRFT") ----
struct FontGlyphSpec {
    uint32_t code;
    float advance;
    float width;
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // the glyph's cell in the texture: left, top, right, bottom
};
struct FontSpec {
    std::string name; // the key is bStringHash of the name
    float lineHeight = 48.0f;
    std::string texture; // the glyph texture's name ("" for none)
    std::vector<FontGlyphSpec> glyphs; // sorted by the writer
};
// Version 1 when no font has a texture, else version 2 (each font's texture key, each glyph's cell).
std::vector<uint8_t> WriteFontTable(const std::vector<FontSpec>& fonts);
// A font whose printable ASCII glyphs advance by `advance` and are `width` wide.
FontSpec MonospaceFont(const std::string& name, float lineHeight, float advance, float width);

// ---- UI sound tables ("NRUS") ----
struct UISoundTableSpec {
    uint32_t contextKey = 0;            // 0 the global table
    std::map<uint32_t, uint32_t> sounds; // trigger key -> sound key
};
std::vector<uint8_t> WriteUISoundTables(const std::vector<UISoundTableSpec>& tables);

// ---- race route table ("NRRT") ----
struct RouteSegmentSpec {
    float points[8] = {};
    float distances[2] = {};
};
struct RouteSpec {
    uint32_t eventKey = 0;
    float start[3] = {};
    float direction[3] = {};
    float end[3] = {};
    std::vector<RouteSegmentSpec> segments;
};
std::vector<uint8_t> WriteRouteTable(const std::vector<RouteSpec>& routes);

} // namespace nrtools
