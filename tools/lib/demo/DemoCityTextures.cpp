#include "demo/DemoCityTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace nrtools {

namespace {

constexpr int kSize = kDemoCityTextureSize;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Value noise in -1..1 over a lattice of `cell` texels, wrapping at the texture's edge.
float Noise(int x, int y, int cell, uint32_t seed)
{
    const int cells = kSize / cell;
    const int cx = x / cell, cy = y / cell;
    const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [&](int i, int j) {
        return float(Hash(uint32_t((i % cells + cells) % cells), uint32_t((j % cells + cells) % cells), seed) & 0xFFFF) /
                   32767.5f - 1.0f;
    };
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
    const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// The texture of grey levels `level(x, y)` (0..1), with its levels each a 2 x 2 box average of the
// one above it, each level padded to 16 bytes.
TexturePackTexture GreyTexture(const char* name, const std::function<float(int, int)>& level)
{
    TexturePackTexture t;
    t.record.name = name;
    t.record.width = t.record.height = uint16_t(kSize);
    std::vector<float> grey(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            grey[size_t(y) * kSize + size_t(x)] = std::clamp(level(x, y), 0.0f, 1.0f);
    int levels = 0;
    for (int size = kSize;; size /= 2) {
        ++levels;
        for (float g : grey) {
            const uint8_t v = uint8_t(std::lround(g * 255.0f));
            t.image.insert(t.image.end(), {v, v, v, 0xFF});
        }
        // Each level starts at a 16-byte boundary of the image.
        t.image.resize((t.image.size() + 15) & ~size_t(15), 0);
        if (size == 1)
            break;
        const int half = size / 2;
        std::vector<float> next(size_t(half) * size_t(half));
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x) {
                const size_t a = size_t(2 * y) * size_t(size) + size_t(2 * x);
                next[size_t(y) * size_t(half) + size_t(x)] =
                    0.25f * (grey[a] + grey[a + 1] + grey[a + size_t(size)] + grey[a + size_t(size) + 1]);
            }
        grey = std::move(next);
    }
    t.record.levels = uint8_t(levels);
    return t;
}

} // namespace

std::vector<TexturePackTexture> DemoCityTextures()
{
    // Asphalt: a fine grain on every texel, a few pale stones, and broad darker patches.
    TexturePackTexture asphalt = GreyTexture(kDemoAsphaltTexture, [](int x, int y) {
        const float grain = float(Hash(uint32_t(x), uint32_t(y), 1) & 0xFF) / 255.0f - 0.5f;
        const bool stone = Hash(uint32_t(x), uint32_t(y), 2) % 37u == 0;
        const float patch = Noise(x, y, 32, 3) * 0.6f + Noise(x, y, 8, 4) * 0.4f;
        return 0.86f + 0.16f * grain + (stone ? 0.12f : 0.0f) + 0.07f * patch;
    });
    // Paving: 2 x 2 slabs over the texture, joints 3 texels wide, each slab a shade of its own.
    TexturePackTexture paving = GreyTexture(kDemoPavingTexture, [](int x, int y) {
        constexpr int kSlab = kSize / 2;
        const int jx = x % kSlab, jy = y % kSlab;
        if (jx < 2 || jy < 2 || jx == kSlab - 1 || jy == kSlab - 1)
            return 0.55f;
        const float slab = float(Hash(uint32_t(x / kSlab), uint32_t(y / kSlab), 5) & 0xFF) / 255.0f - 0.5f;
        const float grain = float(Hash(uint32_t(x), uint32_t(y), 6) & 0xFF) / 255.0f - 0.5f;
        return 0.92f + 0.08f * slab + 0.08f * grain + 0.03f * Noise(x, y, 16, 7);
    });
    // Facade: one storey of one panel, the floor's band along the bottom, the panel's joint at the
    // left, weathering streaks down the panel.
    TexturePackTexture facade = GreyTexture(kDemoFacadeTexture, [](int x, int y) {
        if (y >= kSize - 10)
            return y >= kSize - 2 ? 0.62f : 0.80f;
        if (x < 2)
            return 0.68f;
        const float streak = Noise(x, 0, 4, 8) * 0.5f + Noise(x, y, 16, 9) * 0.5f;
        const float grain = float(Hash(uint32_t(x), uint32_t(y), 10) & 0xFF) / 255.0f - 0.5f;
        return 0.93f + 0.05f * streak + 0.05f * grain;
    });
    return {asphalt, paving, facade};
}

} // namespace nrtools
