#pragma once
// Paints one vinyl onto a skin canvas in small steps. Per shape: rasterise the paths into a fill
// mask (even-odd) and an outline mask at two subsamples a pixel, then the shadow (coverage, blur,
// paint), the fill, the gradient, the distance map for the edge bands, the two bands and the
// outline stroke. Each Step call runs one stage that has work, so a car's skin is rebuilt while the
// game keeps running; single-colour mode (flat fills only, used for ID maps) runs as many stages as
// the time budget allows.
//
// Stages: 0 start, 1 set up (once a vinyl), 2 new shape, 3 rasterise, 4-6 shadow, 7 fill,
// 8 gradient, 9-10 distance map, 11 edge band, 12 offset edge band, 13-14 outline, 15 done.
#include "game/render/cars/vinyl/VinylBitMap.h"
#include "game/render/cars/vinyl/VinylData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VinylSystem {

// Scratch texture keys the masks and the float map live in.
constexpr uint32_t kFillMaskTexture = 0x818BF68A;
constexpr uint32_t kOutlineMaskTexture = 0x818F410B;
constexpr uint32_t kStrokeMaskTexture = 0x33813FBB;
constexpr uint32_t kFloatMapTexture = 0xB2C3EDA8;

// The largest stroke brush, in subsamples: its offsets must fit signed bytes.
constexpr float kMaxBrushDiameter = 250.0f;

float CurveLengthEstimate(const float x[4], const float y[4]);

// The thin 8-connected trace of a flattened curve.
struct OutlineTracer {
    SubsampleMask* mask = nullptr;
    int32_t x = -1, y = -1, px = -1, py = -1;

    void Reset() { x = y = px = py = -1; }
    void Add(int32_t nx, int32_t ny);
    void Flush();
    void Write(int32_t wx, int32_t wy);
};

// A disc of signed-byte offsets of diameter D (subsamples).
struct Brush {
    explicit Brush(float diameter);
    std::vector<int8_t> offsets; // pairs (x, y)
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    int Count() const { return int(offsets.size() / 2); }
};

// Stamps the brush at every set source subsample of the rectangle (subsamples) into `target`;
// with a constraint a stamped subsample survives only outside it (outside = true) or inside it.
void StampMask(SubsampleMask& target, const SubsampleMask& source, const SubsampleMask* constraint, const Brush& brush,
               const Rect& rect, bool outside);
// 1.0 where any of the pixel's four subsamples is set, else 0.0, over the pixel rectangle.
void FloatMapFromMaskMax(FloatMap& map, const SubsampleMask& mask, const Rect& rect);
// Third-order recursive Gaussian, in place, over the rectangle kept 4 cells off the map's edges.
void GaussianBlur(FloatMap& map, float sigma, const Rect& rect);
// Distance in pixels to the nearest pixel with any subsample set in the filter's mask.
void DistanceTransform(FloatMap& map, const SubsampleMask& outline, const Rect& rect);

class Rasterizer {
public:
    Rasterizer();

    void Init(int32_t width, int32_t height);
    // Buffer sizes for a canvas: words of one mask, floats of the map.
    static size_t MaskWords(int32_t width, int32_t height);
    static size_t FloatCount(int32_t width, int32_t height) { return size_t(width) * size_t(height); }
    // Points the masks (and the float map, when given) at caller memory of the sizes above.
    void AttachMemory(uint32_t* fill, uint32_t* outline, uint32_t* stroke, float* floatMap);
    // The same over the locked scratch textures; true only when every buffer was attached. The
    // textures stay locked until DetachScratchMemory.
    bool AttachScratchMemory(bool withFloatMap);
    void DetachScratchMemory();

    void SetColourSwaps(const uint32_t* keys, const uint32_t* colours, int count);
    uint32_t SwapColour(uint32_t key) const;

    // One stage with work (or, in single-colour mode, as many as the budget allows); true when
    // the vinyl is done.
    bool Step(float budgetMs);
    // Every remaining stage in one call.
    void RunToEnd();

    bool IsStageAlwaysOn(int stage) const;
    bool IsStageNeeded() const;
    void RunStage();
    void NextStage();

    // Shape rasterising (stage 3).
    void RasterizeShape(const Shape& shape);
    void ToggleEdgeStep(float x0, float y0, float x1, float y1);
    void ToggleEdge(float x0, float y0, float x1, float y1);

    // ---- state ----
    int32_t W = 0, H = 0, maskW = 0, maskH = 0;
    float scale = 0.0f;
    IBitMap* canvas = nullptr;
    const VinylPack* vinyl = nullptr;
    Transform transform;
    bool mirror = false;
    bool singleColourMode = false;
    uint32_t singleColour = 0;
    SubsampleMask fillMask, outlineMask, strokeMask;
    FloatMap floatMap;
    float frameScaleX = 0.0f, frameScaleY = 0.0f;
    Transform frameTransform;
    int32_t minX = 0xFFFF, minY = 0xFFFF, maxX = 0, maxY = 0;
    Rect pixelRect{0xFFFF, 0xFFFF, 0, 0};
    uint32_t swapKeys[4] = {}, swapColours[4] = {};
    int32_t swapCount = 0;
    int32_t stage = 0;
    int32_t shapeIndex = 0;
    Rect effectRect{0xFFFF, 0xFFFF, 0, 0};
    float strokeDiameter = 0.0f;
    int32_t effectsEnabled = 1;

private:
    const Shape* CurrentShape() const;
    void TransformPoint(uint16_t u, uint16_t v, float* X, float* Y) const;
    void ToggleEdgeImpl(float x0, float y0, float x1, float y1, bool singleStep);
    Rect Grow(const Rect& r, int32_t by) const;
    void ResetBounds();

    struct Lock {
        void* texture = nullptr;
    };
    Lock mLocks[4];
};

} // namespace VinylSystem
