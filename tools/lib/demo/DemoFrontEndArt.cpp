#include "demo/DemoFrontEndArt.h"

#include "demo/DemoFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nrtools {
namespace {

void Put(std::vector<uint8_t>& image, int width, int x, int y, uint32_t argb)
{
    uint8_t* t = &image[(size_t(y) * size_t(width) + size_t(x)) * 4];
    t[0] = uint8_t(argb);
    t[1] = uint8_t(argb >> 8);
    t[2] = uint8_t(argb >> 16);
    t[3] = uint8_t(argb >> 24);
}

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float va = float((a >> shift) & 0xFF), vb = float((b >> shift) & 0xFF);
        out |= uint32_t(va + (vb - va) * t + 0.5f) << shift;
    }
    return out;
}

// A small repeatable hash of a texel's place: the art is the same every time it is written.
uint32_t Hash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

MovieShapeFill Fill(uint32_t kind, float x, float y, float w, float h, uint32_t c0, uint32_t c1 = 0xFFFFFFFFu)
{
    MovieShapeFill f;
    f.kind = kind;
    f.colour[0] = c0;
    f.colour[1] = c1;
    f.rect[0] = x, f.rect[1] = y, f.rect[2] = w, f.rect[3] = h;
    return f;
}

} // namespace

TexturePackTexture DemoBackdropTexture()
{
    constexpr int W = kDemoBackdropWidth, H = kDemoBackdropHeight;
    constexpr int kHorizon = 84;
    TexturePackTexture t;
    t.record.name = kDemoBackdropTexture;
    t.record.width = W;
    t.record.height = H;
    t.image.assign(size_t(W) * H * 4, 0);
    // The sky: deep blue at the top to violet at the horizon, an orange glow just above it.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t c = Mix(kDemoBackdropSkyTop, 0xFF402A60u, float(y) / float(kHorizon));
            if (y > kHorizon - 28)
                c = Mix(c, 0xFFD06A28u, float(y - (kHorizon - 28)) / 40.0f);
            // A few stars high up.
            if (y < kHorizon / 2 && Hash(uint32_t(x), uint32_t(y)) % 509 == 0)
                c = 0xFFE8E8FFu;
            Put(t.image, W, x, y, c);
        }
    // The skyline: blocks of differing heights and widths, their windows lit here and there.
    for (int x = 0; x < W;) {
        const uint32_t h = Hash(uint32_t(x), 7u);
        const int width = 10 + int(h % 18);
        const int height = 24 + int((h >> 8) % 52);
        const int top = H - height;
        const uint32_t wall = (h >> 16) % 2 == 0 ? 0xFF10101Cu : 0xFF181426u;
        for (int y = top; y < H; ++y)
            for (int bx = x; bx < std::min(W, x + width - 1); ++bx) {
                const int wx = bx - x, wy = y - top;
                const bool window = wx % 4 >= 1 && wx % 4 <= 2 && wy % 6 >= 2 && wy % 6 <= 4 && wx > 0 && wx < width - 2;
                const bool lit = window && Hash(uint32_t(bx / 4), uint32_t(y / 6) + uint32_t(x)) % 3 == 0;
                Put(t.image, W, bx, y, lit ? 0xFFF0C868u : wall);
            }
        x += width;
    }
    // The street along the bottom with its lamps' glow.
    for (int y = H - 6; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Put(t.image, W, x, y, (x / 16) % 2 == 0 && y == H - 3 ? 0xFFE0E0E0u : 0xFF202028u);
    return t;
}

TexturePackTexture DemoLogoTexture()
{
    constexpr int W = kDemoLogoWidth, H = kDemoLogoHeight, D = kDemoLogoDot;
    const char* const word = "NIGHTRUN";
    const int glyphs = int(std::strlen(word));
    const int left = (W - (glyphs * 6 - 1) * D) / 2, top = (H - 7 * D) / 2;
    TexturePackTexture t;
    t.record.name = kDemoLogoTexture;
    t.record.width = W;
    t.record.height = H;
    t.image.assign(size_t(W) * H * 4, 0);
    auto dotAt = [&](int x, int y) {
        if (x < left || y < top)
            return false;
        const int dx = (x - left) / D, dy = (y - top) / D;
        const int glyph = dx / 6, column = dx % 6;
        if (glyph >= glyphs || column == 5 || dy >= 7)
            return false;
        const uint8_t* dots = DemoFontDots(uint32_t(uint8_t(word[glyph])));
        return dots != nullptr && (dots[dy] >> (4 - column) & 1) != 0;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (dotAt(x, y)) {
                Put(t.image, W, x, y, Mix(0xFFFFB028u, 0xFFD82818u, float(y - top) / float(7 * D)));
                continue;
            }
            // A dark edge two texels wide round the letters.
            bool near = false;
            for (int oy = -2; oy <= 2 && !near; ++oy)
                for (int ox = -2; ox <= 2 && !near; ++ox)
                    near = dotAt(x + ox, y + oy);
            if (near)
                Put(t.image, W, x, y, 0xFF180808u);
        }
    return t;
}

TexturePackTexture DemoHudPanelTexture()
{
    constexpr int W = kDemoHudPanelWidth, H = kDemoHudPanelHeight;
    TexturePackTexture t;
    t.record.name = kDemoHudPanelTexture;
    t.record.width = W;
    t.record.height = H;
    t.image.assign(size_t(W) * H * 4, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A translucent dark body, darker towards the bottom, a light blue rule along the top
            // and a fainter edge round the rest.
            uint32_t c = Mix(0xA0182038u, 0xB0080C18u, float(y) / float(H - 1));
            if (y < 2)
                c = 0xE060A0FFu;
            else if (x == 0 || x == W - 1 || y == H - 1)
                c = 0xC0304870u;
            Put(t.image, W, x, y, c);
        }
    return t;
}

uint32_t DemoHueWheelColour(float wheelAngle)
{
    // The picker's step of the angle: as the paint screen reads the wheel.
    const float whole = std::trunc(wheelAngle);
    const float h = std::fabs(360.0f - (std::fmod(whole, 360.0f) + (wheelAngle - whole)));
    const int step = std::clamp(int(double(h) * 0.19166666269302368), 0, 69);
    const float sectors = float(step) * 6.0f / 70.0f;
    const int sector = int(sectors);
    const float f = sectors - float(sector);
    const float up = f, down = 1.0f - f;
    float r = 1, g = 1, b = 1;
    switch (sector) {
    case 0: r = 1, g = up, b = 0; break;
    case 1: r = down, g = 1, b = 0; break;
    case 2: r = 0, g = 1, b = up; break;
    case 3: r = 0, g = down, b = 1; break;
    case 4: r = up, g = 0, b = 1; break;
    default: r = 1, g = 0, b = down; break;
    }
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

TexturePackTexture DemoHueWheelTexture()
{
    constexpr int N = kDemoHueWheelTexels;
    constexpr float kPi = 3.14159265f;
    TexturePackTexture t;
    t.record.name = kDemoHueWheelTexture;
    t.record.width = N;
    t.record.height = N;
    t.image.assign(size_t(N) * N * 4, 0);
    const float centre = float(N) * 0.5f;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float dx = float(x) + 0.5f - centre, dy = float(y) + 0.5f - centre;
            const float radius = std::sqrt(dx * dx + dy * dy);
            // Coverage of the ring, its edges one texel soft; a dark rim a texel wide on either side.
            const float cover = std::clamp(std::min(radius - kDemoHueWheelInner, kDemoHueWheelOuter - radius) + 0.5f, 0.0f, 1.0f);
            const float rim = std::clamp(std::min(radius - kDemoHueWheelInner + 1.5f, kDemoHueWheelOuter + 1.5f - radius), 0.0f, 1.0f);
            if (rim <= 0.0f)
                continue;
            // Clockwise from the top, with y down: the texel at t is seen at the top when the
            // wheel stands at 360 - t.
            float turn = std::atan2(dx, -dy) * 180.0f / kPi;
            if (turn < 0.0f)
                turn += 360.0f;
            const uint32_t colour = Mix(0xFF101010u, DemoHueWheelColour(360.0f - turn), cover);
            Put(t.image, N, x, y, (colour & 0x00FFFFFFu) | uint32_t(rim * 255.0f + 0.5f) << 24);
        }
    return t;
}

TexturePackTexture DemoHudMinimapTexture()
{
    constexpr int N = kDemoHudMinimapTexels;
    TexturePackTexture t;
    t.record.name = kDemoHudMinimapTexture;
    t.record.width = N;
    t.record.height = N;
    t.image.assign(size_t(N) * N * 4, 0);
    // A dark blue translucent square with rounded corners, a light blue rim and a faint grid.
    constexpr float radius = 8.0f;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float cx = std::clamp(float(x) + 0.5f, radius, float(N) - radius);
            const float cy = std::clamp(float(y) + 0.5f, radius, float(N) - radius);
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            if (d > radius)
                continue;
            const bool edge = x < 2 || y < 2 || x >= N - 2 || y >= N - 2 || d > radius - 2.0f;
            uint32_t c = (x % 16 == 8 || y % 16 == 8) ? 0xB0142440u : 0xB00A1428u;
            if (edge)
                c = 0xE060A0FFu;
            Put(t.image, N, x, y, c);
        }
    return t;
}

TexturePackTexture DemoHudMinimapArrowTexture()
{
    constexpr int N = kDemoHudMinimapArrowTexels;
    TexturePackTexture t;
    t.record.name = kDemoHudMinimapArrowTexture;
    t.record.width = N;
    t.record.height = N;
    t.image.assign(size_t(N) * N * 4, 0);
    // An arrow pointing up: a white triangle from the top's middle to the bottom corners, its
    // bottom cut in by a notch, with a dark edge.
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float u = (float(x) + 0.5f) / float(N) - 0.5f, v = (float(y) + 0.5f) / float(N);
            const float half = 0.5f * v;            // the triangle's half width at this height
            const float notch = 0.75f + std::fabs(u) * 0.5f; // the notch's edge from the bottom
            if (std::fabs(u) > half || v > notch)
                continue;
            const bool edge = std::fabs(u) > half - 0.08f || v > notch - 0.08f || v < 0.1f;
            Put(t.image, N, x, y, edge ? 0xFF202020u : 0xFFFFFFFFu);
        }
    return t;
}

std::vector<TexturePackTexture> DemoFrontEndArtTextures()
{
    return {DemoBackdropTexture(), DemoLogoTexture(),          DemoHudPanelTexture(),
            DemoHueWheelTexture(), DemoHudMinimapTexture(), DemoHudMinimapArrowTexture()};
}

MovieCharacter DemoBitmapCharacter(const char* texture)
{
    MovieCharacter c;
    c.type = 7;
    c.hostAsset = WriteMovieBitmapAsset(texture);
    return c;
}

MovieCharacter DemoShapeCharacter(const std::vector<MovieShapeFill>& fills, uint32_t bitmap)
{
    MovieCharacter c;
    c.type = 1;
    // The bitmap the fills use (bits 0-14): the runtime loads the movie's textures before the
    // shape first draws.
    c.flags = uint16_t(bitmap & 0x7FFFu);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < fills.size(); ++i) {
        const MovieShapeFill& f = fills[i];
        const float fx0 = f.rect[0], fy0 = f.rect[1], fx1 = f.rect[0] + f.rect[2], fy1 = f.rect[1] + f.rect[3];
        x0 = i == 0 ? fx0 : std::min(x0, fx0);
        y0 = i == 0 ? fy0 : std::min(y0, fy0);
        x1 = i == 0 ? fx1 : std::max(x1, fx1);
        y1 = i == 0 ? fy1 : std::max(y1, fy1);
    }
    c.bounds = {x0, y0, x1, y1};
    c.hostAsset = WriteMovieShapeAsset(fills);
    return c;
}

std::vector<MovieShapeFill> DemoBackdropFills(uint32_t bitmap)
{
    MovieShapeFill f = Fill(3, 0, 0, 640, 480, 0xFFFFFFFFu);
    f.bitmap = bitmap;
    // A darker band behind the screen's title, over the sky.
    return {f, Fill(1, 0, 28, 640, 44, 0xC0000000u, 0x00000000u)};
}

std::vector<MovieShapeFill> DemoBackdropWindowFills(uint32_t bitmap, float x, float y, float width, float height)
{
    std::vector<MovieShapeFill> fills;
    auto part = [&](float left, float top, float w, float h) {
        if (w <= 0.0f || h <= 0.0f)
            return;
        MovieShapeFill f = Fill(3, left, top, w, h, 0xFFFFFFFFu);
        f.bitmap = bitmap;
        f.uv[0] = left / 640.0f, f.uv[1] = top / 480.0f;
        f.uv[2] = (left + w) / 640.0f, f.uv[3] = (top + h) / 480.0f;
        fills.push_back(f);
    };
    part(0, 0, 640, y);                                   // above the window
    part(0, y + height, 640, 480 - (y + height));         // below it
    part(0, y, x, height);                                // left of it
    part(x + width, y, 640 - (x + width), height);        // right of it
    // The darker band behind the screen's title, as over the whole backdrop.
    fills.push_back(Fill(1, 0, 28, 640, 44, 0xC0000000u, 0x00000000u));
    return fills;
}

std::vector<MovieShapeFill> DemoHighlightFills(float x, float y, float width, float height)
{
    return {Fill(1, x, y, width, height, kDemoHighlightColour, kDemoHighlightColour & 0x00FFFFFFu),
            Fill(0, x, y + height - 2, width * 0.75f, 2, 0xFFFFD040u)};
}

std::vector<MovieShapeFill> DemoPanelFills(float x, float y, float width, float height)
{
    return {Fill(2, x, y, width, height, kDemoPanelColour, 0xE0080C14u), Fill(0, x, y, width, 3, 0xFFE07020u)};
}

std::vector<MovieShapeFill> DemoLogoFills(uint32_t bitmap, float x, float y)
{
    MovieShapeFill f = Fill(3, x, y, float(kDemoLogoWidth), float(kDemoLogoHeight), 0xFFFFFFFFu);
    f.bitmap = bitmap;
    return {f};
}

std::vector<MovieShapeFill> DemoHueWheelFills(uint32_t bitmap)
{
    MovieShapeFill f = Fill(3, -kDemoHueWheelRadius, -kDemoHueWheelRadius, 2.0f * kDemoHueWheelRadius,
                            2.0f * kDemoHueWheelRadius, 0xFFFFFFFFu);
    f.bitmap = bitmap;
    return {f};
}

std::vector<MovieShapeFill> DemoHueWheelPointerFills()
{
    // From just outside the ring to a third of the way into it.
    const float outer = kDemoHueWheelRadius * kDemoHueWheelOuter / (0.5f * float(kDemoHueWheelTexels));
    const float inner = kDemoHueWheelRadius * kDemoHueWheelInner / (0.5f * float(kDemoHueWheelTexels));
    const float top = -outer - 10.0f, depth = 10.0f + (outer - inner) / 3.0f;
    return {Fill(0, -3.0f, top - 1.0f, 6.0f, depth + 2.0f, 0xFF000000u), Fill(0, -1.5f, top, 3.0f, depth, kDemoHueWheelPointerColour)};
}

} // namespace nrtools
