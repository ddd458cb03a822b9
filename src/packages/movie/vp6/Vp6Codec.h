#pragma once
// The VP6 codec core shared by the decoder and the content tools' encoder: the probability
// models and their derived tables, the frame geometry and buffers, the per-frame block contexts,
// and block reconstruction (inverse transform, prediction, border extension).
#include "packages/movie/vp6/Vp6Tables.h"

#include <cstdint>

namespace Vp6 {

// ---- models ----

struct Models {
    uint8_t modeStats[3][10][2];
    uint8_t modeProbs[3][10][10]; // [context][previous mode]: [0] repeat, [1..9] the mode tree
    uint8_t vectorDct[2];
    uint8_t vectorSign[2];
    uint8_t vectorShort[2][7];
    uint8_t vectorLong[2][8];
    uint8_t dcProbs[2][11];
    uint8_t dcContextProbs[2][3][5];
    uint8_t acProbs[2][3][6][11]; // [plane type][token context][band]
    uint8_t runProbs[2][14];
    uint8_t reorder[64];
    uint8_t scan[64];    // scan index -> zigzag index
    uint8_t scanPos[64]; // scan index -> row-major coefficient position
};

// Key-frame defaults (interlaced streams take the interlaced reorder table).
void ResetModels(Models& m, bool interlaced);
void DeriveModeProbs(Models& m);
void DeriveDcContextProbs(Models& m);
void BuildScan(Models& m);
// A 7-bit model value as stored: 2v, or 1 for 0.
inline uint8_t ModelValue(uint32_t v) { return v ? uint8_t(2 * v) : uint8_t(1); }

// ---- geometry and buffers ----

constexpr int kLumaBorder = 48;
constexpr int kChromaBorder = 24;
constexpr int kGridBorder = 3; // macroblocks around the grid

struct Geometry {
    int width = 0;  // pixels, multiple of 16
    int height = 0;
    int mbCols = 0;
    int mbRows = 0;
    int yStride = 0;
    int uvStride = 0;
    int planeSize = 0; // bordered Y plane bytes (S)
    int gridCols = 0;  // mbCols + 6
    int gridRows = 0;
    // Byte offsets of the first visible pixel of each plane in a frame buffer.
    int offset[3] = {};
    // The buffer size: S x 3/2 plus one Y row.
    int bufferSize = 0;

    void Set(int w, int h);
    int Stride(int plane) const { return plane == 0 ? yStride : uvStride; }
    int PlaneWidth(int plane) const { return plane == 0 ? width : width / 2; }
    int PlaneHeight(int plane) const { return plane == 0 ? height : height / 2; }
    int Border(int plane) const { return plane == 0 ? kLumaBorder : kChromaBorder; }
};

struct MotionVector {
    int16_t x = 0;
    int16_t y = 0;
    bool operator==(const MotionVector& o) const { return x == o.x && y == o.y; }
    bool IsZero() const { return x == 0 && y == 0; }
};

// One block's left or above context.
struct BlockContext {
    int8_t reference = -1; // -1 none yet; else 0 intra, 1 last, 2 golden
    uint8_t codedDc = 0;   // the coded (residual) DC was not zero
    int32_t dc = 0;
};

// ---- reconstruction ----

// Rounds the four block vectors' sum / 4 half away from zero.
int16_t ChromaVectorComponent(int sum);

// Dequantises and inverse-transforms row-major quantised coefficients: the DC-only form for
// extents 0 and 1, else the full transform.
void InverseTransform(const int32_t coefficients[64], int32_t dcFactor, int32_t acFactor, bool dcOnly,
                      int16_t residual[64]);

// 8x8 prediction from `plane` (pointer to the plane's first visible pixel, `stride` bytes a row)
// for the block at (x, y) displaced by the vector (quarter pixels for luma, eighth for chroma).
// Rows of the block are `lineStep` plane rows apart. The read position is clamped so the block
// and its interpolation neighbours stay inside the bordered plane.
void Predict(const uint8_t* plane, int stride, int planeWidth, int planeHeight, int border, int x, int y, int vx,
             int vy, bool chroma, int lineStep, uint8_t prediction[64]);

// Writes clamp(base + residual) into the 8x8 block at dst (rows `stride` apart); base is the
// prediction, or 128 everywhere when `prediction` is null (intra).
void StoreBlock(uint8_t* dst, int stride, const uint8_t* prediction, const int16_t residual[64]);

// Fills the border of each plane from the picture's edge pixels.
void ExtendBorders(uint8_t* buffer, const Geometry& g);

} // namespace Vp6
