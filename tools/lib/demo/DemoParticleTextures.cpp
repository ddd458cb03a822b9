#include "demo/DemoParticleTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace nrtools {

namespace {

constexpr int kPage = kDemoParticlePageSize;

using Texel = std::array<float, 4>; // blue, green, red, alpha, each 0..1

// The texture of texels `at(x, y)`, with its levels each a 2 x 2 box average of the one above it,
// each level padded to 16 bytes.
TexturePackTexture PageTexture(const char* name, const std::function<Texel(int, int)>& at)
{
    TexturePackTexture t;
    t.record.name = name;
    t.record.width = t.record.height = uint16_t(kPage);
    std::vector<Texel> level(size_t(kPage) * kPage);
    for (int y = 0; y < kPage; ++y)
        for (int x = 0; x < kPage; ++x)
            level[size_t(y) * kPage + size_t(x)] = at(x, y);
    int levels = 0;
    for (int size = kPage;; size /= 2) {
        ++levels;
        for (const Texel& texel : level)
            for (float c : texel)
                t.image.push_back(uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)));
        t.image.resize((t.image.size() + 15) & ~size_t(15), 0);
        if (size == 1)
            break;
        const int half = size / 2;
        std::vector<Texel> next(size_t(half) * size_t(half));
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x) {
                const size_t a = size_t(2 * y) * size_t(size) + size_t(2 * x);
                for (int c = 0; c < 4; ++c)
                    next[size_t(y) * size_t(half) + size_t(x)][size_t(c)] =
                        0.25f * (level[a][size_t(c)] + level[a + 1][size_t(c)] + level[a + size_t(size)][size_t(c)] +
                                 level[a + size_t(size) + 1][size_t(c)]);
            }
        level = std::move(next);
    }
    t.record.levels = uint8_t(levels);
    return t;
}

// The texel centre's offset from the page's centre, in half widths.
void PageOffset(int x, int y, float* dx, float* dy)
{
    const float half = 0.5f * float(kPage);
    *dx = (float(x) + 0.5f - half) / half;
    *dy = (float(y) + 0.5f - half) / half;
}

} // namespace

float DemoParticlePuffOpacity(float r)
{
    const float u = r / kDemoParticlePuffRadius;
    if (!(u < 1.0f))
        return 0.0f;
    // 1 at the centre, flat there, and reaching 0 with no slope at the rim.
    const float s = 1.0f - u * u;
    return s * s;
}

std::vector<TexturePackTexture> DemoParticleTextures()
{
    TexturePackTexture puff = PageTexture(kDemoParticlePage, [](int x, int y) {
        float dx = 0, dy = 0;
        PageOffset(x, y, &dx, &dy);
        return Texel{1.0f, 1.0f, 1.0f, DemoParticlePuffOpacity(std::sqrt(dx * dx + dy * dy))};
    });
    TexturePackTexture normals = PageTexture(kDemoParticleNormalPage, [](int x, int y) {
        float dx = 0, dy = 0;
        PageOffset(x, y, &dx, &dy);
        const float u2 = (dx * dx + dy * dy) / (kDemoParticlePuffRadius * kDemoParticlePuffRadius);
        float nx = 0, ny = 0, nz = 1;
        if (u2 < 1.0f) {
            nx = dx / kDemoParticlePuffRadius;
            ny = -dy / kDemoParticlePuffRadius; // rows run down the page, y up
            nz = std::sqrt(1.0f - u2);
        }
        auto encode = [](float n) { return n * 0.5f + 0.5f; };
        return Texel{encode(nz), encode(ny), encode(nx), 1.0f};
    });
    return {puff, normals};
}

} // namespace nrtools
