#pragma once
// Paint targets of the vinyl painter. A layer's shape is first rasterised into 1-bit masks at twice
// the canvas resolution in both axes (SubsampleMask); a sampler filter turns each pixel's 2 x 2
// subsamples into a coverage decision, and a bitmap blends or writes the colour. BitMap32 is a
// B, G, R, A canvas (the skin texture's locked memory); BitMap8 records which layer covers each
// pixel and ignores colours. Bitmaps and masks never own their memory.
//
// Blend rule of every blending operation, with coverage k (float): each byte becomes
// truncate(old x (1 - k) + k x channel) in double precision, (1 - k) formed in float first; the
// colour's alpha enters the alpha byte only.
#include <cstddef>
#include <cstdint>

namespace VinylSystem {

// Covers x0 <= x < x1, y0 <= y < y1.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Bit (x AND 31) of word (x >> 5) + y x pitch, least significant bit first. Rows are whole
// 128-bit groups.
struct SubsampleMask {
    uint32_t* words = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0; // words per row

    static int32_t PitchFor(int32_t width) { return width > 0 ? 4 * ((width - 1) / 128 + 1) : 0; }
    size_t WordCount() const { return size_t(pitch) * size_t(height > 0 ? height : 0); }
    bool Get(int32_t x, int32_t y) const
    {
        return ((words[size_t(x >> 5) + size_t(y) * size_t(pitch)] >> (x & 31)) & 1u) != 0;
    }
    void Set(int32_t x, int32_t y) { words[size_t(x >> 5) + size_t(y) * size_t(pitch)] |= 1u << (x & 31); }
    void Toggle(int32_t x, int32_t y) { words[size_t(x >> 5) + size_t(y) * size_t(pitch)] ^= 1u << (x & 31); }
    void Clear();
    // The number of set subsamples of pixel (px, py). Inline: the stages ask it for every pixel.
    int CountPixel(int32_t px, int32_t py) const
    {
        const int32_t x = 2 * px, y = 2 * py;
        const uint32_t* row0 = words + size_t(x >> 5) + size_t(y) * size_t(pitch);
        const uint32_t* row1 = row0 + pitch;
        const int shift = x & 31; // even, so both subsamples of the pixel lie in one word
        const uint32_t a = (*row0 >> shift) & 3u;
        const uint32_t b = (*row1 >> shift) & 3u;
        return int((a & 1u) + (a >> 1) + (b & 1u) + (b >> 1));
    }
    // Running XOR over rows minY..maxY and words (minX >> 5)..(maxX >> 5): a subsample ends up set
    // when an odd number of toggles lie at or left of it on its row (even-odd fill).
    void XorFill(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);
};

// Value (x, y) is values[x + y x pitch].
struct FloatMap {
    float* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;

    float At(int32_t x, int32_t y) const { return values[size_t(x) + size_t(y) * size_t(pitch)]; }
    float& At(int32_t x, int32_t y) { return values[size_t(x) + size_t(y) * size_t(pitch)]; }
    // The value, or 0 outside the map.
    float Sample(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? At(x, y) : 0.0f;
    }
};

class Sampler4XAABoxFilter;
class Sampler4XAAMinFilter;
class Sampler4XAAMaxFilter;
class Sampler4XAANoFilter;

// Turns a pixel's four subsamples of `mask` into a decision; the kind is asked in the order box,
// min, max, no.
class ISamplerFilter {
public:
    explicit ISamplerFilter(const SubsampleMask* m = nullptr) : mask(m) {}
    virtual ~ISamplerFilter() = default;
    virtual const Sampler4XAABoxFilter* AsBoxFilter() const { return nullptr; }
    virtual const Sampler4XAAMinFilter* AsMinFilter() const { return nullptr; }
    virtual const Sampler4XAAMaxFilter* AsMaxFilter() const { return nullptr; }
    virtual const Sampler4XAANoFilter* AsNoFilter() const { return nullptr; }

    const SubsampleMask* mask = nullptr;
};

// Coverage n / 4 (blend on 32-bit canvases; any coverage writes on 8-bit ones).
class Sampler4XAABoxFilter final : public ISamplerFilter {
public:
    using ISamplerFilter::ISamplerFilter;
    const Sampler4XAABoxFilter* AsBoxFilter() const override { return this; }
};
// Writes when all four subsamples are set.
class Sampler4XAAMinFilter final : public ISamplerFilter {
public:
    using ISamplerFilter::ISamplerFilter;
    const Sampler4XAAMinFilter* AsMinFilter() const override { return this; }
};
// Writes when any subsample is set.
class Sampler4XAAMaxFilter final : public ISamplerFilter {
public:
    using ISamplerFilter::ISamplerFilter;
    const Sampler4XAAMaxFilter* AsMaxFilter() const override { return this; }
};
// Writes when the top-left subsample is set.
class Sampler4XAANoFilter final : public ISamplerFilter {
public:
    using ISamplerFilter::ISamplerFilter;
    const Sampler4XAANoFilter* AsNoFilter() const override { return this; }
};

// The gradient record of a vinyl shape (40 bytes as stored).
struct Gradient {
    float angle = 0.0f;       // degrees, 0 to 360
    uint32_t unused = 0;
    uint32_t startColour = 0; // 0xAARRGGBB
    uint32_t endColour = 0;
    float colourStart = 0.0f, colourEnd = 1.0f; // fractions of the gradient length
    float alphaStart = 0.0f, alphaEnd = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;      // fractions of the rectangle's width and height

    static constexpr size_t kStoredSize = 40;
    // Decodes the stored little-endian record.
    static Gradient Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// Gives a bitmap its pixel memory (the second operation of the provider).
class IPixelProvider {
public:
    virtual ~IPixelProvider() = default;
    // Stores a buffer of `bytes` bytes, aligned to `alignment`, at *field; false when none.
    virtual bool AllocatePixels(void** field, size_t bytes, size_t alignment) = 0;
};

class IBitMap {
public:
    virtual ~IBitMap() = default;
    // Asks the provider for pitch x height x bytes-per-pixel bytes aligned to 1024.
    virtual bool AllocatePixels(IPixelProvider& provider) = 0;
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    virtual void Clear() = 0;
    virtual void SetPixel(int32_t x, int32_t y, uint32_t colour) = 0;
    // Drop shadows: coverage map(x + dx, y + dy), 0 outside the map.
    virtual void BlendCoverageMap(const FloatMap& map, uint32_t colour, int32_t dx, int32_t dy, const Rect& rect,
                                  bool mirror) = 0;
    virtual void FillMask(const ISamplerFilter& filter, uint32_t colour, const Rect& rect, bool mirror) = 0;
    virtual void FillGradient(const ISamplerFilter& filter, const Gradient& gradient, const Rect& rect,
                              bool mirror) = 0;
    // Edge bands over the distance map, on pixels whose four subsamples are all set.
    virtual void BlendDistanceBand(const FloatMap& map, int32_t dx, int32_t dy, float outer, float inner,
                                   bool invert, uint32_t colour, const ISamplerFilter& filter, const Rect& rect,
                                   bool mirror) = 0;

    void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0; // pixels per row

protected:
    // The rectangle cut to the bitmap (and to the filter's mask when given, at two subsamples a pixel).
    Rect Clip(const Rect& rect, const SubsampleMask* mask) const;
};

class BitMap32 final : public IBitMap {
public:
    bool AllocatePixels(IPixelProvider& provider) override;
    void Clear() override;
    void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
    void BlendCoverageMap(const FloatMap& map, uint32_t colour, int32_t dx, int32_t dy, const Rect& rect,
                          bool mirror) override;
    void FillMask(const ISamplerFilter& filter, uint32_t colour, const Rect& rect, bool mirror) override;
    void FillGradient(const ISamplerFilter& filter, const Gradient& gradient, const Rect& rect, bool mirror) override;
    void BlendDistanceBand(const FloatMap& map, int32_t dx, int32_t dy, float outer, float inner, bool invert,
                           uint32_t colour, const ISamplerFilter& filter, const Rect& rect, bool mirror) override;

    uint8_t* Pixel(int32_t x, int32_t y) const
    {
        return static_cast<uint8_t*>(pixels) + (size_t(x) + size_t(y) * size_t(pitch)) * 4;
    }
    uint32_t GetPixel(int32_t x, int32_t y) const;
};

class BitMap8 final : public IBitMap {
public:
    bool AllocatePixels(IPixelProvider& provider) override;
    void Clear() override;
    void SetPixel(int32_t, int32_t, uint32_t) override {}
    void BlendCoverageMap(const FloatMap&, uint32_t, int32_t, int32_t, const Rect&, bool) override {}
    void FillMask(const ISamplerFilter& filter, uint32_t colour, const Rect& rect, bool mirror) override;
    void FillGradient(const ISamplerFilter&, const Gradient&, const Rect&, bool) override {}
    void BlendDistanceBand(const FloatMap&, int32_t, int32_t, float, float, bool, uint32_t, const ISamplerFilter&,
                           const Rect&, bool) override {}

    uint8_t* Pixel(int32_t x, int32_t y) const
    {
        return static_cast<uint8_t*>(pixels) + size_t(x) + size_t(y) * size_t(pitch);
    }

    uint8_t value = 0; // the byte every fill writes
};

// One blended byte by the blend rule.
uint8_t BlendByte(uint8_t old, float k, uint32_t channel);
// A whole B, G, R, A pixel by the blend rule with the colour (0xAARRGGBB).
void BlendPixel(uint8_t* pixel, float k, uint32_t colour);

} // namespace VinylSystem
