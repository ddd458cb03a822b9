/*
 * Draws shapes into 32-bit and 8-bit bitmaps through a one-bit mask that has two samples per pixel
 * in each direction. XorFill turns edge marks in the mask into filled spans, and the fill methods
 * then ask how many of a pixel's four samples are set. Clip bounds the loops of every fill and
 * blend, so they stay inside both bitmap and mask. The 32-bit methods mix colours through
 * BlendPixel or overwrite them, while the 8-bit bitmap only overwrites. With `mirror` set, a pixel
 * at x is also drawn at width - 1 - x of the bitmap.
 */
#include "game/render/cars/vinyl/VinylBitMap.h"

#include "game/core/math/bAngle.h"
#include "game/core/math/bVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace VinylSystem {

namespace {

// Box coverage is 64 * n * kBoxStep, so three set samples of four give 0.75.
constexpr float kBoxStep = 1.0f / 256.0f;

enum class FilterKind { None, Box, Min, Max, No };

// The first conversion that yields a non-null pointer decides the kind. None makes the FillMask
// methods return without drawing.
FilterKind KindOf(const ISamplerFilter& filter)
{
    if (filter.AsBoxFilter() != nullptr)
        return FilterKind::Box;
    if (filter.AsMinFilter() != nullptr)
        return FilterKind::Min;
    if (filter.AsMaxFilter() != nullptr)
        return FilterKind::Max;
    if (filter.AsNoFilter() != nullptr)
        return FilterKind::No;
    return FilterKind::None;
}

// Whether a write-kind filter writes the pixel.
bool Writes(FilterKind kind, const SubsampleMask& mask, int32_t x, int32_t y)
{
    // Min wants all four samples, which shrinks the shape to its fully covered pixels; Max wants
    // at least one, which grows it; No looks at a single sample. Box ends in the default, so a
    // caller must deal with it before coming here.
    switch (kind) {
    case FilterKind::Min: return mask.CountPixel(x, y) == 4;
    case FilterKind::Max: return mask.CountPixel(x, y) >= 1;
    case FilterKind::No: return mask.Get(2 * x, 2 * y);
    default: return false;
    }
}

uint32_t ReadU32(const uint8_t* p)
{
    // Assembled byte by byte, so the pointer needs no alignment and the stored order is
    // little-endian on any host.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void WriteF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteU32(p, bits);
}

void WriteColour(uint8_t* pixel, uint32_t colour)
{
    pixel[0] = uint8_t(colour);
    pixel[1] = uint8_t(colour >> 8);
    pixel[2] = uint8_t(colour >> 16);
    pixel[3] = uint8_t(colour >> 24);
}

} // namespace

// ---- masks ----

void SubsampleMask::Clear()
{
    if (words != nullptr)
        std::memset(words, 0, WordCount() * 4);
}

void SubsampleMask::XorFill(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    // The bounds are inclusive, unlike those of Rect.
    if (words == nullptr || minX > maxX || minY > maxY)
        return;
    minX = std::max(minX, 0), minY = std::max(minY, 0);
    maxX = std::min(maxX, width - 1), maxY = std::min(maxY, height - 1);
    for (int32_t y = minY; y <= maxY; ++y) {
        uint32_t* row = words + size_t(y) * size_t(pitch);
        // The parity starts afresh on each row, so a row with an odd number of marks cannot spill
        // into the next.
        uint32_t carry = 0;
        for (int32_t w = minX >> 5; w <= (maxX >> 5); ++w) {
            // The five shifts make each bit the XOR of itself and the lower bits in the word, so a
            // span opens at one mark and closes at the next: marks at bits 2 and 6 (0x44) become
            // bits 2 to 5 (0x3C). The marks are replaced in place, so filling the same area twice
            // does not give the same result.
            uint32_t p = row[w];
            p ^= p << 1;
            p ^= p << 2;
            p ^= p << 4;
            p ^= p << 8;
            p ^= p << 16;
            row[w] = p ^ carry;
            // The test uses p before the carry is applied, because its top bit then holds the
            // parity of this word's own marks. An odd word flips the carry, and the next word is
            // inverted: a mark at bit 30 and one at bit 1 of the next word fill bits 30, 31 and 0.
            if ((p & 0x80000000u) != 0)
                carry = ~carry;
        }
    }
}

// ---- the gradient record ----

Gradient Gradient::Read(const uint8_t* b)
{
    // The record is 40 bytes at fixed offsets, read field by field so that struct layout plays no
    // part. `unused` is carried along so that Write puts the same four bytes back. Read and Write
    // must keep identical offsets.
    Gradient g;
    g.angle = ReadF32(b + 0);
    g.unused = ReadU32(b + 4);
    g.startColour = ReadU32(b + 8);
    g.endColour = ReadU32(b + 12);
    g.colourStart = ReadF32(b + 16);
    g.colourEnd = ReadF32(b + 20);
    g.alphaStart = ReadF32(b + 24);
    g.alphaEnd = ReadF32(b + 28);
    g.offsetX = ReadF32(b + 32);
    g.offsetY = ReadF32(b + 36);
    return g;
}

void Gradient::Write(uint8_t* b) const
{
    WriteF32(b + 0, angle);
    WriteU32(b + 4, unused);
    WriteU32(b + 8, startColour);
    WriteU32(b + 12, endColour);
    WriteF32(b + 16, colourStart);
    WriteF32(b + 20, colourEnd);
    WriteF32(b + 24, alphaStart);
    WriteF32(b + 28, alphaEnd);
    WriteF32(b + 32, offsetX);
    WriteF32(b + 36, offsetY);
}

// ---- blending ----

uint8_t BlendByte(uint8_t old, float k, uint32_t channel)
{
    // k is expected in 0 to 1. The result is truncated, not rounded: old 10, channel 20 and k =
    // 0.25 give 12.5, stored as 12. `keep` is formed in float before widening, and BlendPixel has
    // to do the same to match.
    const float keep = 1.0f - k;
    const double v = double(old) * double(keep) + double(k) * double(channel);
    return uint8_t(int32_t(v));
}

void BlendPixel(uint8_t* pixel, float k, uint32_t colour)
{
    // BlendByte for the four bytes, two to a vector: the same double operations in the same order
    // (no fused multiply-add on this target), so each byte comes out as BlendByte gives it.
    const __m128d keep = _mm_set1_pd(double(1.0f - k)), weight = _mm_set1_pd(double(k));
    const __m128d oldLow = _mm_setr_pd(pixel[0], pixel[1]), oldHigh = _mm_setr_pd(pixel[2], pixel[3]);
    const __m128d colourLow = _mm_setr_pd(double(colour & 0xFF), double((colour >> 8) & 0xFF));
    const __m128d colourHigh = _mm_setr_pd(double((colour >> 16) & 0xFF), double(colour >> 24));
    // The conversion truncates towards zero like the cast in BlendByte, and leaves its two results
    // in the lowest two 32-bit lanes; the 4-byte shifts below fetch the second one.
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(oldLow, keep), _mm_mul_pd(weight, colourLow)));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(oldHigh, keep), _mm_mul_pd(weight, colourHigh)));
    pixel[0] = uint8_t(_mm_cvtsi128_si32(low));
    pixel[1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(low, 4)));
    pixel[2] = uint8_t(_mm_cvtsi128_si32(high));
    pixel[3] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(high, 4)));
}

// Intersects a half-open rectangle with the bitmap and, when given, with the mask at half its
// size: a 300-sample mask covers 150 pixels. The result may be empty or inverted, in which case
// the callers' loops do nothing.
Rect IBitMap::Clip(const Rect& rect, const SubsampleMask* mask) const
{
    Rect r = rect;
    int32_t w = width, h = height;
    if (mask != nullptr) {
        w = std::min(w, mask->width / 2);
        h = std::min(h, mask->height / 2);
    }
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, w), r.y1 = std::min(r.y1, h);
    return r;
}

// ---- BitMap32 ----

bool BitMap32::AllocatePixels(IPixelProvider& provider)
{
    // The pitch counts pixels here, hence the factor 4 for bytes.
    return provider.AllocatePixels(&pixels, size_t(pitch) * size_t(height) * 4, 1024);
}

void BitMap32::Clear()
{
    if (pixels != nullptr && width > 0 && height > 0)
        std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
}

// Coordinates outside the bitmap are ignored. GetPixel makes no such test, so its caller must stay
// inside.
void BitMap32::SetPixel(int32_t x, int32_t y, uint32_t colour)
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        WriteColour(Pixel(x, y), colour);
}

uint32_t BitMap32::GetPixel(int32_t x, int32_t y) const { return ReadU32(Pixel(x, y)); }

// The map's sample is used directly as the blend weight, so it should lie in 0 to 1. `dx` and `dy`
// carry bitmap coordinates into the map, and the mirrored pixel reuses the sample taken for the
// original. A rectangle that reaches across the centre line blends some pixels twice when
// mirrored.
void BitMap32::BlendCoverageMap(const FloatMap& map, uint32_t colour, int32_t dx, int32_t dy, const Rect& rect,
                                bool mirror)
{
    const Rect r = Clip(rect, nullptr);
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const float k = map.Sample(x + dx, y + dy);
            BlendPixel(Pixel(x, y), k, colour);
            if (mirror)
                BlendPixel(Pixel(width - 1 - x, y), k, colour);
        }
}

void BitMap32::FillMask(const ISamplerFilter& filter, uint32_t colour, const Rect& rect, bool mirror)
{
    const FilterKind kind = KindOf(filter);
    if (kind == FilterKind::None || filter.mask == nullptr)
        return;
    const SubsampleMask& mask = *filter.mask;
    const Rect r = Clip(rect, &mask);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        if (kind == FilterKind::Box) {
            for (int32_t x = r.x0; x < r.x1; ++x) {
                const int n = mask.CountPixel(x, y);
                if (n == 0)
                    continue; // coverage 0 leaves the pixel as it is
                const float k = float(64 * n) * kBoxStep;
                BlendPixel(Pixel(x, y), k, colour);
                if (mirror)
                    BlendPixel(Pixel(width - 1 - x, y), k, colour);
            }
            continue;
        }
        // Min, Max and No are hard-edged: the colour replaces the pixel, alpha byte included, with
        // no mixing.
        for (int32_t x = r.x0; x < r.x1; ++x)
            if (Writes(kind, mask, x, y))
                WriteColour(Pixel(x, y), colour);
        if (mirror)
            for (int32_t x = r.x1 - 1; x >= r.x0; --x)
                if (Writes(kind, mask, x, y))
                    WriteColour(Pixel(width - 1 - x, y), colour);
    }
}

// Only the filter's mask is used here; its kind is not consulted.
void BitMap32::FillGradient(const ISamplerFilter& filter, const Gradient& g, const Rect& rect, bool mirror)
{
    if (filter.mask == nullptr || rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    const SubsampleMask& mask = *filter.mask;
    // The size comes from the rectangle before clipping, so a shape partly off the bitmap keeps
    // the same gradient geometry.
    const float W = float(rect.x1 - rect.x0);
    const float H = float(rect.y1 - rect.y0);
    // Reverses the turning direction, then folds the angle into a quadrant q and an acute angle
    // theta, so the geometry below is solved once and only signs and corners differ. An angle of
    // 300 gives 60: quadrant 0, theta 60. The angle is expected in 0 to 360.
    const float gAngle = 360.0f - g.angle;
    int q;
    float theta;
    if (gAngle < 90.0f)
        q = 0, theta = gAngle;
    else if (gAngle < 180.0f)
        q = 1, theta = 180.0f - gAngle;
    else if (gAngle < 270.0f)
        q = 2, theta = gAngle - 180.0f;
    else
        q = 3, theta = 360.0f - gAngle;
    const float rad = theta * 0.01745329238f;
    const float sinT = bSinRadians(rad);
    const float cosT = bSinRadians(rad + 1.5707964f);

    float vx, vy, sx, sy;
    // Finds where a line through the rectangle's centre at theta meets its border: (sx, sy) is the
    // start and (vx, vy) runs to the opposite side. This branch is for lines that leave through
    // the horizontal sides, with h the gap to the corner. For W 200, H 100 and theta 45, h is 50
    // and the vector is (100, 100) from (x0 + 50, y0). The cosine test comes first so that a
    // near-zero value is never divided by.
    if (std::fabs(cosT) < 0.0001f || W * sinT / cosT > H) {
        const float h = (W - H * cosT / sinT) / 2.0f;
        switch (q) {
        case 0: vx = W - 2 * h, vy = H, sx = float(rect.x0) + h, sy = float(rect.y0); break;
        case 1: vx = 2 * h - W, vy = H, sx = float(rect.x1) - h, sy = float(rect.y0); break;
        case 2: vx = 2 * h - W, vy = -H, sx = float(rect.x1) - h, sy = float(rect.y1); break;
        default: vx = W - 2 * h, vy = -H, sx = float(rect.x0) + h, sy = float(rect.y1); break;
        }
    } else {
        const float h = (H - W * sinT / cosT) / 2.0f;
        switch (q) {
        case 0: vx = W, vy = H - 2 * h, sx = float(rect.x0), sy = float(rect.y0) + h; break;
        case 1: vx = -W, vy = H - 2 * h, sx = float(rect.x1), sy = float(rect.y0) + h; break;
        case 2: vx = -W, vy = 2 * h - H, sx = float(rect.x1), sy = float(rect.y1) - h; break;
        default: vx = W, vy = 2 * h - H, sx = float(rect.x0), sy = float(rect.y1) - h; break;
        }
    }
    // The offsets are fractions of the rectangle's size, so 0.5 moves the start by half its width
    // or height. The vector itself stays the same.
    sx += g.offsetX * W;
    sy += g.offsetY * H;
    const float L = std::sqrt(vx * vx + vy * vy);
    // Everything below divides by L; the negated test stops a zero length and NaN alike.
    if (!(L > 0.0f))
        return;
    bVector2 v{vx, vy}, dir{};
    bNormalize2(&dir, &v);

    const float c0[4] = {float(g.startColour & 0xFF), float((g.startColour >> 8) & 0xFF),
                         float((g.startColour >> 16) & 0xFF), float(g.startColour >> 24)};
    const float c1[4] = {float(g.endColour & 0xFF), float((g.endColour >> 8) & 0xFF),
                         float((g.endColour >> 16) & 0xFF), float(g.endColour >> 24)};
    // Colour and alpha have separate ramps along the same line, with their starts and ends given
    // as fractions of its length.
    const float colourSpan = g.colourEnd - g.colourStart;
    const float alphaSpan = g.alphaEnd - g.alphaStart;
    // A ramp of zero length is a hard step at its start.
    auto ramp = [](float t, float start, float span) {
        const float f = span != 0.0f ? (t - start) / span : (t >= start ? 1.0f : 0.0f);
        return std::clamp(f, 0.0f, 1.0f);
    };
    // One pixel to the right moves the position on the line by dir.x / L, so a channel going from
    // 0 to 200 over a span of 0.5 with L = 100 and dir.x = 1 changes by 4 a pixel. lo and hi order
    // the two end colours, because a channel may fall as well as rise.
    float increment[4], lo[4], hi[4];
    for (int c = 0; c < 4; ++c) {
        const float span = c < 3 ? colourSpan : alphaSpan;
        increment[c] = span != 0.0f ? (c1[c] - c0[c]) * dir.x / (L * span) : 0.0f;
        lo[c] = std::min(c0[c], c1[c]);
        hi[c] = std::max(c0[c], c1[c]);
    }

    const Rect r = Clip(rect, &mask);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // Projects the row's first pixel onto the line: 0 at the start, 1 at the end. Starting
        // afresh on each row keeps rounding from the additions below from building up down the
        // shape.
        const float t = ((float(r.x0) - sx) * dir.x + (float(y) - sy) * dir.y) / L;
        const float f = ramp(t, g.colourStart, colourSpan);
        const float a = ramp(t, g.alphaStart, alphaSpan);
        float ch[4];
        for (int c = 0; c < 3; ++c)
            ch[c] = c0[c] * (1.0f - f) + c1[c] * f;
        ch[3] = c0[3] * (1.0f - a) + c1[3] * a;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int n = mask.CountPixel(x, y);
            if (n != 0) {
                const int32_t B = int32_t(ch[0]), G = int32_t(ch[1]), R = int32_t(ch[2]), A = int32_t(ch[3]);
                // The divisor is 256 * 255, so four samples at alpha 255 give a weight of 1 and
                // two samples give 0.5.
                const float k = float(64 * n) * float(A) * (1.0f / 65280.0f);
                const uint32_t colour = uint32_t(B) | uint32_t(G) << 8 | uint32_t(R) << 16 | uint32_t(A) << 24;
                BlendPixel(Pixel(x, y), k, colour);
                if (mirror)
                    BlendPixel(Pixel(width - 1 - x, y), k, colour);
            }
            // The step is taken for uncovered pixels too, or the colours after a gap in the mask
            // would lag behind their position.
            for (int c = 0; c < 4; ++c)
                ch[c] = std::clamp(ch[c] + increment[c], lo[c], hi[c]);
        }
    }
}

void BitMap32::BlendDistanceBand(const FloatMap& map, int32_t dx, int32_t dy, float outer, float inner, bool invert,
                                 uint32_t colour, const ISamplerFilter& filter, const Rect& rect, bool mirror)
{
    if (filter.mask == nullptr)
        return;
    const SubsampleMask& mask = *filter.mask;
    // Only the square of the width is used below, so the sign of outer - inner does not matter. A
    // width near zero gets a huge factor instead of a division by zero, which makes the band a
    // hard step at `outer`.
    const double e = double(outer) - double(inner);
    const double k = std::fabs(float(e)) < 0.0001f ? 1e12 : double(float(1.0 / (e * e)));
    const float alpha = float(colour >> 24) / 255.0f;
    const Rect r = Clip(rect, &mask);
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            // Only fully covered pixels take part, so the band leaves partly covered edge pixels
            // alone.
            if (mask.CountPixel(x, y) != 4)
                continue;
            const float u = map.Sample(x + dx, y + dy);
            const float d = u - outer;
            // Rises along a parabola from 0 at one band width below `outer` to 1 at `outer`. With
            // outer 8 and inner 4, a sample of 6 gives d = -2 and (-4 + 16) / 16 = 0.75, or 0.25
            // when inverted. The negated comparison that follows turns NaN into 0.
            float v = float((double(std::fabs(d) * d) + e * e) * k);
            if (!(v > 0.0f))
                v = 0.0f;
            else if (v > 1.0f)
                v = 1.0f;
            if (invert)
                v = 1.0f - v;
            const float cover = float(v * alpha);
            if (cover == 0.0f)
                continue; // coverage 0 leaves the pixel as it is (most of the shape, away from its edge)
            BlendPixel(Pixel(x, y), cover, colour);
            if (mirror)
                BlendPixel(Pixel(width - 1 - x, y), cover, colour);
        }
}

// ---- BitMap8 ----

bool BitMap8::AllocatePixels(IPixelProvider& provider)
{
    return provider.AllocatePixels(&pixels, size_t(pitch) * size_t(height), 1024);
}

void BitMap8::Clear()
{
    if (pixels != nullptr && width > 0 && height > 0)
        std::memset(pixels, 0, size_t(width) * size_t(height));
}

// The colour argument is ignored; the bitmap's own `value` is stored whole wherever the filter
// accepts the pixel, so it must be set before the call.
void BitMap8::FillMask(const ISamplerFilter& filter, uint32_t, const Rect& rect, bool mirror)
{
    FilterKind kind = KindOf(filter);
    if (kind == FilterKind::None || filter.mask == nullptr)
        return;
    if (kind == FilterKind::Box)
        kind = FilterKind::Max; // any partial coverage writes the value
    const SubsampleMask& mask = *filter.mask;
    const Rect r = Clip(rect, &mask);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x)
            if (Writes(kind, mask, x, y))
                *Pixel(x, y) = value;
        if (mirror)
            for (int32_t x = r.x1 - 1; x >= r.x0; --x)
                if (Writes(kind, mask, x, y))
                    *Pixel(width - 1 - x, y) = value;
    }
}

} // namespace VinylSystem
