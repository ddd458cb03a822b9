/*
 * Decodes the package entries of a UI movie's bitmaps and shapes and turns a shape's fills into
 * quads for the draw list. ReadShape checks a whole entry before its fills reach the caller, and
 * Quads then applies a Placement to them. Nothing is kept between calls, and the readers set `why`
 * to an empty string on success.
 */
#include "game/frontend/framework/FEMovieArt.h"

#include "game/frontend/framework/FETableImage.h"

#include <cmath>

namespace FEMovieArt {

using FETableImage::ReadF32;
using FETableImage::ReadU32;

uint32_t ReadBitmap(const uint8_t* data, size_t size, const char** why)
{
    const char* unused = nullptr;
    // Bound to the caller's pointer or to a local dummy, so the code below can set a reason
    // without testing `why` each time.
    const char*& reason = why != nullptr ? *why : unused;
    if (data == nullptr || size == 0) {
        reason = "it has no texture reference";
        return 0;
    }
    // The size is tested first, so the reads after it stay within the 12 bytes.
    if (size != kBitmapSize || ReadU32(data) != kBitmapMagic || ReadU32(data + 4) != kVersion) {
        reason = "its texture reference is damaged";
        return 0;
    }
    reason = "";
    return ReadU32(data + 8);
}

bool ReadShape(const uint8_t* data, size_t size, std::vector<Fill>* fills, const char** why)
{
    const char* unused = nullptr;
    const char*& reason = why != nullptr ? *why : unused;
    fills->clear();
    if (data == nullptr || size == 0) {
        reason = "it has no geometry";
        return false;
    }
    if (size < kShapeHeaderSize || ReadU32(data) != kShapeMagic || ReadU32(data + 4) != kVersion) {
        reason = "its geometry is damaged (no shape of this form)";
        return false;
    }
    const uint32_t count = ReadU32(data + 8);
    // Checked before the count sizes anything: 256 fills make at most 12 + 256 * 48 = 12300 bytes.
    if (count > kMaxFills) {
        reason = "its geometry is damaged (too many fills)";
        return false;
    }
    // Must match exactly: 2 fills need 12 + 2 * 48 = 108 bytes. A count of 0 with a bare header
    // passes and gives no fills.
    if (size != kShapeHeaderSize + size_t(count) * kFillSize) {
        reason = "its geometry is damaged (its size does not match its fills)";
        return false;
    }
    std::vector<Fill> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kShapeHeaderSize + size_t(i) * kFillSize;
        Fill& f = out[i];
        f.kind = ReadU32(p);
        f.bitmap = ReadU32(p + 4);
        f.colour[0] = ReadU32(p + 8);
        f.colour[1] = ReadU32(p + 12);
        bool finite = true;
        for (int k = 0; k < 4; ++k) {
            f.rect[k] = ReadF32(p + 16 + 4 * k);
            f.uv[k] = ReadF32(p + 32 + 4 * k);
            finite = finite && std::isfinite(f.rect[k]) && std::isfinite(f.uv[k]);
        }
        if (f.kind > kBitmap) {
            reason = "its geometry is damaged (a fill of an unknown kind)";
            return false;
        }
        if (!finite) {
            reason = "its geometry is damaged (a fill's place is not a number)";
            return false;
        }
    }
    // Reached only when all fills passed; after an earlier return the caller's list stays empty
    // from the clear at the top.
    fills->swap(out);
    reason = "";
    return true;
}

std::vector<FEDrawQuad> Quads(const std::vector<Fill>& fills, const Placement& placement, uint32_t code)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* m = placement.matrix != nullptr ? placement.matrix : kIdentity;
    // An empty std::function throws when called, so a missing tint returns the colour unchanged.
    auto tint = [&](uint32_t argb) { return placement.tint ? placement.tint(argb) : argb; };
    std::vector<FEDrawQuad> quads;
    quads.reserve(fills.size());
    for (const Fill& f : fills) {
        FEDrawQuad q;
        const float x = f.rect[0], y = f.rect[1], w = f.rect[2], h = f.rect[3];
        // The rectangle's corner and its two edges through the shape's transform.
        q.corner[0] = x * m[0] + y * m[4] + m[12];
        q.corner[1] = x * m[1] + y * m[5] + m[13];
        // The edges are directions and leave out the translation m[12], m[13]. With scale 2
        // across, 1 down and translation (100, 50), the rectangle 10, 20, 30, 40 gives corner
        // (120, 70), right (60, 0) and up (0, 40).
        q.right[0] = w * m[0];
        q.right[1] = w * m[1];
        q.up[0] = h * m[4];
        q.up[1] = h * m[5];
        q.code = code;
        const uint32_t c0 = tint(f.colour[0]), c1 = tint(f.colour[1]);
        q.colour = c0;
        if (f.kind == kGradientAcross || f.kind == kGradientDown) {
            q.shaded = true;
            const bool across = f.kind == kGradientAcross;
            // Corners: corner, + right, + right + up, + up.
            q.cornerColours[0] = c0;
            // Across gives c0, c1, c1, c0 and down gives c0, c0, c1, c1 around the quad.
            q.cornerColours[1] = across ? c1 : c0;
            q.cornerColours[2] = c1;
            q.cornerColours[3] = across ? c0 : c1;
        } else if (f.kind == kBitmap) {
            // Without a lookup the key is 0, and the quad is left untextured in colour 0.
            q.texture = placement.textureOf ? placement.textureOf(f.bitmap) : 0;
            for (int k = 0; k < 4; ++k)
                q.uv[k] = f.uv[k];
        }
        quads.push_back(q);
    }
    return quads;
}

} // namespace FEMovieArt
