#pragma once
// The fixed-function state descriptions of the renderer: the raw records the attribute database
// holds for the four kinds (depth-stencil 80 bytes, blend 156, rasterizer 64, sampler 64; 32-bit
// little-endian fields, byte flags 1 for true, index fields looked up in translation tables), the
// compiled Direct3D values decoded from them, and the decoders.
//
// A record whose index field lies outside its table is refused: the decoder answers false with a
// message naming the field, and the caller keeps the empty (all-zero) compiled state.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kDepthStencilRecordSize = 80;
constexpr uint32_t kBlendRecordSize = 156;
constexpr uint32_t kRasterizerRecordSize = 64;
constexpr uint32_t kSamplerRecordSize = 64;

// Compiled depth-stencil state, in the order it is sent.
struct eDepthStencilDesc {
    uint8_t twoSidedStencil = 0, depthTest = 0, depthWrite = 0, stencilTest = 0;
    uint32_t depthCompare = 0;
    uint32_t stencilCompare = 0;
    uint32_t ccwStencilCompare = 0;
    uint32_t stencilRef = 0;
    uint32_t readMask = 0;
    uint32_t writeMask = 0;
    // fail, counter-clockwise fail, depth-fail, counter-clockwise depth-fail, pass, counter-clockwise pass
    uint32_t ops[6] = {};
};

// Compiled blend state. Colour-write masks: bit 1 red, 2 green, 4 blue, 8 alpha. The blend factor
// is a packed ARGB colour.
struct eBlendDesc {
    uint8_t blendEnable = 0;
    uint32_t srcColour[4] = {}, colourOp[4] = {}, dstColour[4] = {};
    uint32_t srcAlpha[4] = {}, alphaOp[4] = {}, dstAlpha[4] = {};
    uint8_t alphaTest = 0;
    uint32_t alphaRef = 0;
    uint32_t alphaCompare = 0;
    uint32_t writeMask[4] = {};
    uint32_t blendFactor = 0;
};

struct eScissorRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct eRasterizerDesc {
    uint32_t fillMode = 0;
    uint32_t cullMode = 0;
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    uint8_t scissorTest = 0;
    uint8_t multisampleAntialias = 0;
    uint32_t multisampleMask = 0;
    eScissorRect scissor;  // {left, top, left + width, top + height}
};

struct eSamplerDesc {
    uint32_t addressU = 0, addressV = 0, addressW = 0;
    uint32_t magFilter = 0, minFilter = 0, mipFilter = 0;
    uint32_t maxMipLevel = 0;
    uint32_t maxAnisotropy = 0;  // at least 1 once decoded
};

// The render-state ids of the colour-write masks of render targets 0..3 (168, 190, 191, 192).
extern const uint32_t kColourWriteStates[4];

// The limits the texture-filtering option puts on decoded sampler filters: magnification and
// minification at most `maxMagMin` (3 anisotropic or 2 linear), the mip filter at most `maxMip`
// (1 point or 2 linear). Until set: 3 and 2 (no limit beyond the tables).
struct eSamplerFilterLimits {
    uint32_t maxMagFilter = 3;
    uint32_t maxMinFilter = 3;
    uint32_t maxMipFilter = 2;
};
void eSetSamplerFilterLimits(const eSamplerFilterLimits& limits);
eSamplerFilterLimits eGetSamplerFilterLimits();
// The limits of the texture-filtering option (0 bilinear, 1 trilinear, 2 anisotropic) on a card
// with the given filter capabilities (GetMagFilter, GetMinFilter, GetMipFilter of the options).
struct VideoOptions;
eSamplerFilterLimits eSamplerFilterLimitsFor(const VideoOptions& options, uint32_t filterCaps);

// Decoders: `record` holds at least the kind's record size. False (with *error set, `out` left
// all zero) when an index field lies outside its table.
bool DecodeDepthStencilRecord(const void* record, eDepthStencilDesc* out, std::string* error);
bool DecodeBlendRecord(const void* record, eBlendDesc* out, std::string* error);
bool DecodeRasterizerRecord(const void* record, eRasterizerDesc* out, std::string* error);
bool DecodeSamplerRecord(const void* record, eSamplerDesc* out, std::string* error);

// Packs (red, green, blue, alpha) as ARGB, each channel clamped to 0..1, times 255, truncated.
uint32_t PackBlendFactor(const float rgba[4]);
