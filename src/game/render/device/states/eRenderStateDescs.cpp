/*
 * Decodes raw render-state records into descriptions that hold Direct3D values. A decoder reads
 * fixed byte offsets through U32At, F32At and U8At, and passes table indices through a Translator,
 * which remembers whether one was out of range. If so, the caller gets a default description and
 * false instead of a half-translated one. Sampler decoding also depends on the shared filter
 * limits, which must therefore be set before the records are decoded.
 */
#include "game/render/device/states/eRenderStateDescs.h"

#include "game/render/device/eVideoOptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Translation tables (record index -> Direct3D value).
constexpr uint32_t kCompareTable[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Several indices may share a value, so a decoded value cannot always be turned back into its
// index. In the blend factor table index 6 gives 9, while indices 0, 10, 11, 15 and 16 all give 1.
constexpr uint32_t kStencilOpTable[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kBlendFactorTable[17] = {1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 1, 1, 11, 14, 15, 1, 1};
constexpr uint32_t kBlendOpTable[5] = {1, 2, 4, 5, 3};
constexpr uint32_t kFillModeTable[4] = {1, 3, 2, 1};
constexpr uint32_t kCullModeTable[4] = {1, 2, 3, 0xFFFFFFFFu};
constexpr uint32_t kAddressTable[8] = {1, 2, 3, 4, 5, 1, 1, 1};
constexpr uint32_t kFilterTable[8] = {0, 0, 1, 2, 3, 0, 0, 4};

// Read at decoding time: new limits do not alter descriptions that were already decoded.
eSamplerFilterLimits gFilterLimits;

// Assembles the bytes with the lowest first, so neither the alignment of the record nor the byte
// order of the machine matters: bytes 05 00 00 00 give 5. There is no length check; the caller
// must supply a record that covers the offset.
uint32_t U32At(const void* record, uint32_t offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(record) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32At(const void* record, uint32_t offset)
{
    const uint32_t bits = U32At(record, offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint8_t U8At(const void* record, uint32_t offset) { return static_cast<const uint8_t*>(record)[offset]; }

// One index lookup; on a bad index the first fault is written to *error.
class Translator {
public:
    // Keeps plain pointers, so the record and the strings must outlive it. The error string may be
    // null; Ok() reports the fault either way.
    Translator(const void* record, const char* kind, std::string* error) : mRecord(record), mKind(kind), mError(error) {}
    // The table size N is deduced from the array, so the bounds test follows a table when entries
    // are added.
    template <size_t N>
    uint32_t Look(uint32_t offset, const uint32_t (&table)[N], const char* field)
    {
        const uint32_t index = U32At(mRecord, offset);
        if (index < N)
            return table[index];
        // mOk is still true only for the first bad index, so later ones do not overwrite its
        // message.
        if (mOk && mError) {
            char text[192];
            std::snprintf(text, sizeof text, "%s state: %s (byte %u) holds index %u, outside its table of %u entries",
                          mKind, field, offset, index, uint32_t(N));
            *mError = text;
        }
        mOk = false;
        // A filler that lets decoding run on; the decoders discard the description once Ok() is
        // false.
        return 0;
    }
    bool Ok() const { return mOk; }

private:
    const void* mRecord;
    const char* mKind;
    std::string* mError;
    bool mOk = true;
};

} // namespace

// One state number per render target, in the order of writeMask. Entry 0 is the 168 that SendBlend
// uses for target 0.
const uint32_t kColourWriteStates[4] = {168, 190, 191, 192};

void eSetSamplerFilterLimits(const eSamplerFilterLimits& limits) { gFilterLimits = limits; }
eSamplerFilterLimits eGetSamplerFilterLimits() { return gFilterLimits; }

// Just computes the limits; they take effect when passed to eSetSamplerFilterLimits. The mip limit
// comes from the options alone, without the device's filter caps.
eSamplerFilterLimits eSamplerFilterLimitsFor(const VideoOptions& options, uint32_t filterCaps)
{
    eSamplerFilterLimits l;
    l.maxMagFilter = GetMagFilter(options, filterCaps);
    l.maxMinFilter = GetMinFilter(options, filterCaps);
    l.maxMipFilter = GetMipFilter(options);
    return l;
}

uint32_t PackBlendFactor(const float rgba[4])
{
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) {
        float v = rgba[i];
        // Outside 0..1 (or NaN) the product would not fit a byte: clamp first.
        if (!(v >= 0.0f))
            v = 0.0f;
        if (v > 1.0f)
            v = 1.0f;
        // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
        c[i] = uint32_t(v * 255.0f);
    }
    // The input order is red, green, blue, alpha, the result has alpha in the top byte: {1, 0.5,
    // 0, 1} packs to 0xFFFF7F00.
    return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

// Reads up to byte 67, so the record must hold at least 68 bytes. `out` is written on failure as
// well and must not be null.
bool DecodeDepthStencilRecord(const void* r, eDepthStencilDesc* out, std::string* error)
{
    Translator t(r, "depth-stencil", error);
    eDepthStencilDesc d;
    d.twoSidedStencil = U8At(r, 4);
    d.depthTest = U8At(r, 5);
    d.depthWrite = U8At(r, 6);
    d.stencilTest = U8At(r, 7);
    d.depthCompare = t.Look(8, kCompareTable, "depth compare");
    d.stencilCompare = t.Look(12, kCompareTable, "stencil compare");
    d.ccwStencilCompare = t.Look(16, kCompareTable, "counter-clockwise stencil compare");
    d.stencilRef = U32At(r, 20);
    d.readMask = U32At(r, 28);
    d.writeMask = U32At(r, 36);
    static const char* const kOpNames[6] = {"stencil-fail operation",
                                            "counter-clockwise stencil-fail operation",
                                            "depth-fail operation",
                                            "counter-clockwise depth-fail operation",
                                            "pass operation",
                                            "counter-clockwise pass operation"};
    // The six indices lie at bytes 44 to 64 in steps of four. Their order, each operation followed
    // by its counter-clockwise twin, is the one SendDepthStencil relies on for entries 10 to 15.
    for (int i = 0; i < 6; ++i)
        d.ops[i] = t.Look(44 + 4 * i, kStencilOpTable, kOpNames[i]);
    *out = t.Ok() ? d : eDepthStencilDesc{};
    return t.Ok();
}

// The last mask byte read is 143, so the record must hold at least 144 bytes.
bool DecodeBlendRecord(const void* r, eBlendDesc* out, std::string* error)
{
    Translator t(r, "blend", error);
    eBlendDesc d;
    d.blendEnable = U8At(r, 4);
    d.alphaTest = U8At(r, 5);
    d.alphaRef = U32At(r, 8);
    d.alphaCompare = t.Look(12, kCompareTable, "alpha compare");
    for (uint32_t rt = 0; rt < 4; ++rt) {
        d.srcColour[rt] = t.Look(16 + 4 * rt, kBlendFactorTable, "source colour factor");
        d.colourOp[rt] = t.Look(32 + 4 * rt, kBlendOpTable, "colour operation");
        d.dstColour[rt] = t.Look(48 + 4 * rt, kBlendFactorTable, "destination colour factor");
        d.srcAlpha[rt] = t.Look(64 + 4 * rt, kBlendFactorTable, "source alpha factor");
        d.dstAlpha[rt] = t.Look(80 + 4 * rt, kBlendFactorTable, "destination alpha factor");
        d.alphaOp[rt] = t.Look(96 + 4 * rt, kBlendOpTable, "alpha operation");
        // Four separate bytes become one bit mask, and any non-zero byte counts as set: 1, 1, 1, 0
        // gives 7.
        uint32_t mask = 0;
        for (uint32_t c = 0; c < 4; ++c)
            if (U8At(r, 128 + 4 * rt + c) != 0)
                mask |= 1u << c;
        d.writeMask[rt] = mask;
    }
    const float factor[4] = {F32At(r, 112), F32At(r, 116), F32At(r, 120), F32At(r, 124)};
    d.blendFactor = PackBlendFactor(factor);
    *out = t.Ok() ? d : eBlendDesc{};
    return t.Ok();
}

bool DecodeRasterizerRecord(const void* r, eRasterizerDesc* out, std::string* error)
{
    Translator t(r, "rasterizer", error);
    eRasterizerDesc d;
    d.fillMode = t.Look(4, kFillModeTable, "fill mode");
    d.depthBias = F32At(r, 8);
    d.slopeScaledDepthBias = F32At(r, 12);
    d.scissorTest = U8At(r, 16);
    // The record stores a position and a size, whereas the description stores edges: left 10 and
    // width 640 give right 650.
    const int32_t left = int32_t(U32At(r, 24)), top = int32_t(U32At(r, 28));
    const int32_t width = int32_t(U32At(r, 32)), height = int32_t(U32At(r, 36));
    d.scissor.left = left;
    d.scissor.top = top;
    // Formed in 64 bits so that extreme values cannot overflow; kept in range.
    auto sum = [](int32_t a, int32_t b) {
        const int64_t s = int64_t(a) + int64_t(b);
        return int32_t(s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : s);
    };
    d.scissor.right = sum(left, width);
    d.scissor.bottom = sum(top, height);
    d.cullMode = t.Look(40, kCullModeTable, "cull mode");
    d.multisampleAntialias = U8At(r, 44);
    d.multisampleMask = U32At(r, 48);
    *out = t.Ok() ? d : eRasterizerDesc{};
    return t.Ok();
}

bool DecodeSamplerRecord(const void* r, eSamplerDesc* out, std::string* error)
{
    Translator t(r, "sampler", error);
    eSamplerDesc d;
    d.addressU = t.Look(4, kAddressTable, "address U");
    d.addressV = t.Look(8, kAddressTable, "address V");
    d.addressW = t.Look(12, kAddressTable, "address W");
    d.maxMipLevel = U32At(r, 20);
    const uint32_t aniso = U32At(r, 28);
    // Zero is raised to 1, so the description never carries an anisotropy below 1.
    d.maxAnisotropy = aniso < 1 ? 1 : aniso;
    const eSamplerFilterLimits& l = gFilterLimits;
    const uint32_t mag = t.Look(32, kFilterTable, "magnification filter");
    const uint32_t min = t.Look(36, kFilterTable, "minification filter");
    const uint32_t mip = t.Look(40, kFilterTable, "mip filter");
    // The limits work on the translated values, not on the record's indices: index 4 translates to
    // 3, and a limit of 2 lowers it to 2. Smaller values stay as they are.
    d.magFilter = mag > l.maxMagFilter ? l.maxMagFilter : mag;
    d.minFilter = min > l.maxMinFilter ? l.maxMinFilter : min;
    d.mipFilter = mip > l.maxMipFilter ? l.maxMipFilter : mip;
    *out = t.Ok() ? d : eSamplerDesc{};
    return t.Ok();
}
