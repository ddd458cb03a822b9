#pragma once
// The host's art of a UI movie: what a movie package keeps for a shape's geometry and a bitmap's
// texture (the package entry "c<character index>" of that character), and the quads a shape's
// fills draw into the front end's draw list.
//
// A bitmap's entry ("NRBM", 12 bytes, little-endian words): magic, version 1, the texture's name
// key (bStringHash of its name in the texture packs).
//
// A shape's entry ("NRSH"): magic, version 1, the fill count (at most kMaxFills), then 48 bytes a
// fill: its kind (kSolid, kGradientAcross: colour 0 at the left edge to colour 1 at the right,
// kGradientDown: colour 0 at the top to colour 1 at the bottom, kBitmap: the bitmap character's
// texture tinted by colour 0), the bitmap's character index (kBitmap), colour 0 and colour 1 (ARGB),
// the fill's rectangle in the shape's own coordinates (left, top, width, height: movie stage units,
// y down) and the texture cell it shows (left u, top v, right u, bottom v). The fills draw in order,
// later over earlier.
#include "game/frontend/framework/FEDrawList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace FEMovieArt {

inline constexpr uint32_t kBitmapMagic = 0x4D42524Eu; // "NRBM"
inline constexpr uint32_t kShapeMagic = 0x4853524Eu;  // "NRSH"
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kBitmapSize = 12;
inline constexpr size_t kShapeHeaderSize = 12;
inline constexpr size_t kFillSize = 48;
inline constexpr uint32_t kMaxFills = 256;

enum FillKind : uint32_t { kSolid = 0, kGradientAcross = 1, kGradientDown = 2, kBitmap = 3 };

struct Fill {
    uint32_t kind = kSolid;
    uint32_t bitmap = 0;
    uint32_t colour[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float rect[4] = {};
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Reads a bitmap's entry: its texture key, 0 (with why) when the entry is no bitmap of this form.
uint32_t ReadBitmap(const uint8_t* data, size_t size, const char** why);

// Reads a shape's entry; false (with why, no fills) when it is short, of another form, has more
// fills than kMaxFills, a fill of an unknown kind, a rectangle that is not finite, or bytes past
// its last fill.
bool ReadShape(const uint8_t* data, size_t size, std::vector<Fill>* fills, const char** why);

// How a shape is drawn: its 4 x 4 transform (row vectors: stage x = x m[0] + y m[4] + m[12],
// stage y = x m[1] + y m[5] + m[13]), a colour tint applied to each ARGB colour, and the texture
// key of a bitmap character (0: untextured).
struct Placement {
    const float* matrix = nullptr; // 16 floats; null: the identity
    std::function<uint32_t(uint32_t argb)> tint;
    std::function<uint32_t(uint32_t bitmap)> textureOf;
};

// The stage quads of the fills, in order; `code` goes into each quad for inspection.
std::vector<FEDrawQuad> Quads(const std::vector<Fill>& fills, const Placement& placement, uint32_t code);

} // namespace FEMovieArt
