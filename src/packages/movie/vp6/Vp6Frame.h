#pragma once
// One frame's coding state and syntax, written once for both directions: a coder either reads
// each value from the bitstream (the decoder) or writes the value it is given (the content
// tools' encoder). Every function takes its values by reference; a reading coder overwrites them.
//
// A coder has `static constexpr bool kWriting`, `int Bool(int probability, int bit)` and
// `int Equi(int bit)`, each returning the bit coded.
#include "packages/movie/vp6/Vp6Codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace Vp6 {

struct Candidates {
    MotionVector nearest;
    MotionVector near;
    int context = 1; // 0 both found, 2 only the nearest, 1 none
    int nearestPosition = -1;
};

struct MacroblockInfo {
    uint8_t mode = 1;
    uint8_t interlaced = 0;
    MotionVector vector;         // the macroblock's vector (modes 2, 3, 4, 6, 8, 9)
    uint8_t subModes[4] = {};    // mode 7
    MotionVector blockVectors[4];
};

struct FrameState {
    Geometry g;
    Models m;
    std::vector<uint8_t> gridModes;
    std::vector<MotionVector> gridVectors;
    std::vector<BlockContext> aboveY, aboveU, aboveV;
    BlockContext left[4]; // luma rows 0 and 1, U, V
    int32_t lastDc[3][3] = {};
    bool key = true;
    bool interlacedStream = false;
    bool huffman = false;
    bool goldenRefresh = false;
    bool refused = false; // the frame asked for something this codec cannot code
    int quantiser = 0;
    int interlaceProbability = 128;
    int previousMode = 0;
    bool previousInterlaced = false;
    int32_t dcFactor = 0;
    int32_t acFactor = 0;
    const uint8_t* lastFrame = nullptr;
    const uint8_t* goldenFrame = nullptr;
    uint8_t* target = nullptr;

    // (Re)builds the geometry, grid and context arrays for a size.
    void SetSize(int width, int height)
    {
        g.Set(width, height);
        gridModes.assign(size_t(g.gridCols) * g.gridRows, 1);
        gridVectors.assign(size_t(g.gridCols) * g.gridRows, MotionVector{});
        aboveY.assign(size_t(2 * g.mbCols + 10), BlockContext{});
        aboveU.assign(size_t(g.mbCols + 10), BlockContext{});
        aboveV.assign(size_t(g.mbCols + 10), BlockContext{});
    }
    size_t GridIndex(int row, int col) const
    {
        return size_t(row + kGridBorder) * size_t(g.gridCols) + size_t(col + kGridBorder);
    }
    void SetQuantiser(int q)
    {
        quantiser = q & 63;
        dcFactor = kDcDequant[quantiser] * 4;
        acFactor = kAcDequant[quantiser] * 4;
    }
    // Per-frame context reset.
    void ResetContexts()
    {
        for (auto* v : {&aboveY, &aboveU, &aboveV})
            for (BlockContext& b : *v)
                b = BlockContext{};
        for (auto& row : lastDc)
            for (int32_t& d : row)
                d = 0;
        lastDc[1][0] = lastDc[2][0] = 128;
        previousMode = 0;
    }
    void ResetLeft()
    {
        for (BlockContext& b : left)
            b = BlockContext{};
        previousInterlaced = false;
    }
};

// ---- coding helpers ----

template <class C>
uint32_t CodeLiteral(C& c, int bits, uint32_t value)
{
    uint32_t v = 0;
    for (int i = bits - 1; i >= 0; --i)
        v |= uint32_t(c.Equi(int((value >> i) & 1))) << i;
    return v;
}

// The path of `value` through the tree from node `node` (bits appended, MSB first).
inline bool TreePath(const Tree& t, int node, int value, uint32_t& path, int& length)
{
    for (int b = 0; b < 2; ++b) {
        const int child = t.children[node][b];
        path = (path << 1) | uint32_t(b);
        ++length;
        if (child < 0 ? ~child == value : TreePath(t, child, value, path, length))
            return true;
        path >>= 1;
        --length;
    }
    return false;
}

template <class C>
int CodeTree(C& c, const Tree& t, const uint8_t* probs, int value)
{
    if constexpr (C::kWriting) {
        uint32_t path = 0;
        int length = 0;
        TreePath(t, 0, value, path, length);
        int node = 0;
        for (int i = length - 1; i >= 0; --i) {
            const int bit = int((path >> i) & 1);
            c.Bool(probs[t.probIndex[node]], bit);
            node = t.children[node][bit];
        }
        return value;
    } else {
        int node = 0;
        for (;;) {
            const int child = t.children[node][c.Bool(probs[t.probIndex[node]], 0)];
            if (child < 0)
                return ~child;
            node = child;
        }
    }
}

// A model entry: an update flag under `updateProbability`, then the 7-bit value. A writer sends an
// update when `target` differs and can be stored.
template <class C>
void CodeModelEntry(C& c, int updateProbability, uint8_t& entry, uint8_t target, bool resetTo128)
{
    bool update = false;
    if constexpr (C::kWriting)
        update = target != entry && (target == 1 || (target % 2 == 0 && target >= 2));
    if (c.Bool(updateProbability, update ? 1 : 0))
        entry = ModelValue(CodeLiteral(c, 7, target == 1 ? 0u : uint32_t(target / 2)));
    else if (resetTo128)
        entry = 128;
}

// ---- frame models ----

// Macroblock-mode statistics of an inter frame. A writer sends no predefined set; a reader that
// meets one refuses the frame.
template <class C>
void CodeModeModels(C& c, FrameState& s, const Models* target)
{
    for (int ctx = 0; ctx < 3; ++ctx) {
        if (c.Bool(174, 0)) {
            CodeLiteral(c, 4, 0);
            s.refused = true;
        }
        bool any = false;
        if constexpr (C::kWriting)
            for (int t = 0; t < 10; ++t)
                for (int i = 0; i < 2; ++i)
                    any = any || (target && target->modeStats[ctx][t][i] != s.m.modeStats[ctx][t][i]);
        if (!c.Bool(254, any ? 1 : 0))
            continue;
        for (int t = 0; t < 10; ++t)
            for (int i = 0; i < 2; ++i) {
                int delta = 0;
                if constexpr (C::kWriting)
                    delta = target ? int(target->modeStats[ctx][t][i]) - int(s.m.modeStats[ctx][t][i]) : 0;
                if (!c.Bool(205, delta != 0 ? 1 : 0))
                    continue;
                const int sign = c.Equi(delta < 0 ? 1 : 0);
                int magnitude = std::abs(delta);
                // Multiples of 4 up to 24 have their own codes; others take the escape (4 x 7 bits).
                int coded = (magnitude % 4 == 0 && magnitude <= 24 && magnitude > 0) ? magnitude : 0;
                coded = CodeTree(c, kModeDeltaTree, kModeDeltaProbs, coded);
                if (coded == 0)
                    coded = 4 * int(CodeLiteral(c, 7, uint32_t(magnitude / 4)));
                s.m.modeStats[ctx][t][i] = uint8_t(s.m.modeStats[ctx][t][i] + (sign ? -coded : coded));
            }
    }
    DeriveModeProbs(s.m);
}

template <class C>
void CodeVectorModels(C& c, FrameState& s, const Models* target)
{
    const Models& t = target ? *target : s.m;
    for (int comp = 0; comp < 2; ++comp) {
        CodeModelEntry(c, kVectorSignDctUpdateProbs[comp][0], s.m.vectorDct[comp], t.vectorDct[comp], false);
        CodeModelEntry(c, kVectorSignDctUpdateProbs[comp][1], s.m.vectorSign[comp], t.vectorSign[comp], false);
    }
    for (int comp = 0; comp < 2; ++comp)
        for (int n = 0; n < 7; ++n)
            CodeModelEntry(c, kShortVectorUpdateProbs[comp][n], s.m.vectorShort[comp][n], t.vectorShort[comp][n], false);
    for (int comp = 0; comp < 2; ++comp)
        for (int n = 0; n < 8; ++n)
            CodeModelEntry(c, kLongVectorUpdateProbs[comp][n], s.m.vectorLong[comp][n], t.vectorLong[comp][n], false);
}

template <class C>
void CodeCoefficientModels(C& c, FrameState& s, const Models* target)
{
    const Models& t = target ? *target : s.m;
    for (int pt = 0; pt < 2; ++pt)
        for (int n = 0; n < 11; ++n)
            CodeModelEntry(c, kDcUpdateProbs[pt][n], s.m.dcProbs[pt][n], t.dcProbs[pt][n], s.key);
    bool reorder = false;
    if constexpr (C::kWriting)
        for (int z = 1; z < 64; ++z)
            reorder = reorder || t.reorder[z] != s.m.reorder[z];
    if (c.Equi(reorder ? 1 : 0)) {
        for (int z = 1; z < 64; ++z) {
            const bool changed = t.reorder[z] != s.m.reorder[z];
            if (c.Bool(kReorderUpdateProbs[z], changed ? 1 : 0))
                s.m.reorder[z] = uint8_t(CodeLiteral(c, 4, t.reorder[z]));
        }
        BuildScan(s.m);
    }
    for (int set = 0; set < 2; ++set)
        for (int n = 0; n < 14; ++n)
            CodeModelEntry(c, kRunUpdateProbs[set][n], s.m.runProbs[set][n], t.runProbs[set][n], false);
    for (int ct = 0; ct < 3; ++ct)
        for (int pt = 0; pt < 2; ++pt)
            for (int band = 0; band < 6; ++band)
                for (int n = 0; n < 11; ++n)
                    CodeModelEntry(c, kAcUpdateProbs[ct][pt][band][n], s.m.acProbs[pt][ct][band][n],
                                   t.acProbs[pt][ct][band][n], s.key);
    DeriveDcContextProbs(s.m);
}

// ---- macroblock header ----

inline Candidates FindCandidates(const FrameState& s, int row, int col, int reference)
{
    Candidates out;
    int found = 0;
    for (int pos = 0; pos < 12; ++pos) {
        const size_t i = s.GridIndex(row + kCandidateOffsets[pos][0], col + kCandidateOffsets[pos][1]);
        if (kModeReference[s.gridModes[i] % 10] != reference)
            continue;
        const MotionVector v = s.gridVectors[i];
        if (v.IsZero() || (found == 1 && v == out.nearest))
            continue;
        if (found == 0) {
            out.nearest = v;
            out.nearestPosition = pos;
            found = 1;
        } else {
            out.near = v;
            found = 2;
            break;
        }
    }
    out.context = found == 2 ? 0 : (found == 1 ? 2 : 1);
    return out;
}

template <class C>
void CodeVectorDelta(C& c, const Models& m, MotionVector& delta)
{
    for (int comp = 0; comp < 2; ++comp) {
        const int value = comp ? delta.y : delta.x;
        const int magnitude = std::abs(value);
        int coded = 0;
        if (c.Bool(m.vectorDct[comp], magnitude >= 8 ? 1 : 0)) {
            for (int k : kLongVectorBitOrder)
                coded |= c.Bool(m.vectorLong[comp][k], (magnitude >> k) & 1) << k;
            if (coded & 0xF0)
                coded |= c.Bool(m.vectorLong[comp][3], (magnitude >> 3) & 1) << 3;
            else
                coded |= 8;
        } else {
            coded = CodeTree(c, kShortVectorTree, m.vectorShort[comp], magnitude);
        }
        if (coded != 0 && c.Bool(m.vectorSign[comp], value < 0 ? 1 : 0))
            coded = -coded;
        (comp ? delta.y : delta.x) = int16_t(coded);
    }
}

// A coded vector: the base (the nearest vector when it came from candidate 0 or 1, else zero)
// plus a delta. `vector` is the result; a writer gives it.
template <class C>
void CodeVector(C& c, const Models& m, const Candidates& cand, MotionVector& vector)
{
    const MotionVector base = cand.nearestPosition >= 0 && cand.nearestPosition < 2 ? cand.nearest : MotionVector{};
    MotionVector delta;
    if constexpr (C::kWriting)
        delta = MotionVector{int16_t(vector.x - base.x), int16_t(vector.y - base.y)};
    CodeVectorDelta(c, m, delta);
    vector = MotionVector{int16_t(base.x + delta.x), int16_t(base.y + delta.y)};
}

// Interlace flag, mode and vectors of one macroblock; stores mode and vector in the grid. A
// writer's `info` holds its choice (vectors as the decoder will derive them).
template <class C>
void CodeMacroblockHeader(C& c, FrameState& s, int row, int col, MacroblockInfo& info)
{
    if (s.interlacedStream) {
        int p = s.interlaceProbability;
        if (col > 0)
            p = s.previousInterlaced ? p - p / 2 : p + (256 - p) / 2;
        info.interlaced = uint8_t(c.Bool(p, info.interlaced));
        s.previousInterlaced = info.interlaced != 0;
    } else {
        info.interlaced = 0;
    }
    if (s.key) {
        info.mode = 1;
        info.vector = MotionVector{};
    } else {
        const Candidates last = FindCandidates(s, row, col, 1);
        const uint8_t* probs = s.m.modeProbs[last.context][s.previousMode];
        int mode = info.mode;
        if (c.Bool(probs[0], mode == s.previousMode ? 1 : 0))
            mode = s.previousMode;
        else
            mode = CodeTree(c, kModeTree, probs, mode);
        info.mode = uint8_t(mode);
        s.previousMode = mode;
        Candidates golden;
        if (mode == 6 || mode == 8 || mode == 9)
            golden = FindCandidates(s, row, col, 2);
        switch (mode) {
        case 0:
        case 1:
        case 5:
            info.vector = MotionVector{};
            break;
        case 2:
            CodeVector(c, s.m, last, info.vector);
            break;
        case 3:
            info.vector = last.nearest;
            break;
        case 4:
            info.vector = last.near;
            break;
        case 6:
            CodeVector(c, s.m, golden, info.vector);
            break;
        case 8:
            info.vector = golden.nearest;
            break;
        case 9:
            info.vector = golden.near;
            break;
        case 7:
            for (int b = 0; b < 4; ++b)
                info.subModes[b] = uint8_t(CodeLiteral(c, 2, info.subModes[b] & 3));
            for (int b = 0; b < 4; ++b) {
                switch (kSubBlockModes[info.subModes[b]]) {
                case 0:
                    info.blockVectors[b] = MotionVector{};
                    break;
                case 2:
                    CodeVector(c, s.m, last, info.blockVectors[b]);
                    break;
                case 3:
                    info.blockVectors[b] = last.nearest;
                    break;
                default:
                    info.blockVectors[b] = last.near;
                    break;
                }
            }
            info.vector = info.blockVectors[3];
            break;
        default:
            break;
        }
    }
    const size_t i = s.GridIndex(row, col);
    s.gridModes[i] = info.mode;
    s.gridVectors[i] = info.vector;
}

// ---- block coefficients (bool-coded) ----

// The tokens of one block into row-major quantised coefficients (the DC as coded, before its
// prediction); returns the scan index after the last coded coefficient. A writer's `coefficients`
// hold the values to code (at most 2114 in magnitude).
template <class C>
int CodeBlockTokens(C& c, const FrameState& s, int planeType, const BlockContext& left, const BlockContext& above,
                    int32_t coefficients[64])
{
    const Models& m = s.m;
    const int dcContext = left.codedDc + above.codedDc;
    int last = -1;
    if constexpr (C::kWriting) {
        for (int i = 63; i >= 0; --i)
            if (coefficients[m.scanPos[i]] != 0) {
                last = i;
                break;
            }
    } else {
        for (int i = 0; i < 64; ++i)
            coefficients[i] = 0;
    }
    int i = 0;
    int tokenContext = 0;
    uint8_t dcProbs[11];
    for (int n = 0; n < 11; ++n)
        dcProbs[n] = n < 5 ? m.dcContextProbs[planeType][dcContext][n] : m.dcProbs[planeType][n];
    while (i < 64) {
        const uint8_t* p = i == 0 ? dcProbs : m.acProbs[planeType][tokenContext][kCoefficientBands[i]];
        const int position = m.scanPos[i];
        const int wanted = C::kWriting ? coefficients[position] : 0;
        const bool afterRun = i > 1 && tokenContext == 0;
        int nonZero = 1;
        if (!afterRun)
            nonZero = c.Bool(p[0], wanted != 0 ? 1 : 0);
        if (nonZero) {
            int magnitude = std::min(std::abs(wanted), 2114);
            int value;
            if (!c.Bool(p[2], magnitude > 1 ? 1 : 0)) {
                value = 1;
                tokenContext = 1;
            } else {
                if (!c.Bool(p[3], magnitude > 4 ? 1 : 0)) {
                    if (c.Bool(p[4], magnitude > 2 ? 1 : 0))
                        value = 3 + c.Bool(p[5], magnitude == 4 ? 1 : 0);
                    else
                        value = 2;
                } else {
                    int category = 5;
                    for (int k = 0; k < 6; ++k)
                        if (magnitude < kCategoryBase[k] + (1 << kCategoryBits[k])) {
                            category = k;
                            break;
                        }
                    category = CodeTree(c, kCategoryTree, p, category);
                    const int extra = magnitude - kCategoryBase[category];
                    value = kCategoryBase[category];
                    for (int b = kCategoryBits[category] - 1; b >= 0; --b)
                        value += c.Bool(kCategoryProbs[category][kCategoryBits[category] - 1 - b], (extra >> b) & 1) << b;
                }
                tokenContext = 2;
            }
            const int sign = c.Equi(wanted < 0 ? 1 : 0);
            coefficients[position] = sign ? -value : value;
            ++i;
        } else if (i == 0) {
            tokenContext = 0;
            i = 1;
        } else {
            // A zero run, or the end of the block.
            const bool more = i <= last;
            if (!c.Bool(p[1], more ? 1 : 0))
                break;
            const uint8_t* runProbs = m.runProbs[i >= 6 ? 1 : 0];
            int run = 0;
            if constexpr (C::kWriting)
                while (coefficients[m.scanPos[i + run]] == 0)
                    ++run;
            int coded = run <= 8 ? run : 0;
            coded = CodeTree(c, kRunTree, runProbs, coded);
            if (coded == 0) {
                coded = 9;
                for (int b = 0; b < 6; ++b)
                    coded += c.Bool(runProbs[8 + b], ((run - 9) >> b) & 1) << b;
            }
            tokenContext = 0;
            i += coded;
        }
    }
    return std::min(i, 64);
}

} // namespace Vp6

namespace Vp6 {

// The DC predictor of a block: the left and/or above block's DC when they used the same
// reference frame (both: their sum halved toward zero), else the last DC of the plane and frame.
inline int32_t DcPredictor(const FrameState& s, int plane, const BlockContext& left, const BlockContext& above,
                           int reference)
{
    int32_t sum = 0;
    int count = 0;
    if (left.reference == reference) {
        sum += left.dc;
        ++count;
    }
    if (above.reference == reference) {
        sum += above.dc;
        ++count;
    }
    if (count == 0)
        return s.lastDc[plane][reference];
    return count == 2 ? sum / 2 : sum;
}

// Where block b of a macroblock lies: plane, pixel position, row step and its contexts.
struct BlockPlace {
    int plane;
    int x;
    int y;
    int lineStep;
    BlockContext* left;
    BlockContext* above;
};

inline BlockPlace PlaceBlock(FrameState& s, int row, int col, int b, bool interlaced)
{
    if (b < 4) {
        const int y = interlaced ? 16 * row + (b >> 1) : 16 * row + 8 * (b >> 1);
        return BlockPlace{0, 16 * col + 8 * (b & 1), y, interlaced ? 2 : 1, &s.left[b >> 1],
                          &s.aboveY[size_t(2 * col + (b & 1))]};
    }
    const int plane = b - 3;
    return BlockPlace{plane, 8 * col, 8 * row, 1, &s.left[b - 2], plane == 1 ? &s.aboveU[size_t(col)] : &s.aboveV[size_t(col)]};
}

// The vector a block predicts with (luma quarter pixels, chroma eighth pixels).
inline MotionVector BlockVector(const MacroblockInfo& info, int b)
{
    if (info.mode != 7)
        return info.vector;
    if (b < 4)
        return info.blockVectors[b];
    int sx = 0, sy = 0;
    for (const MotionVector& v : info.blockVectors) {
        sx += v.x;
        sy += v.y;
    }
    return MotionVector{ChromaVectorComponent(sx), ChromaVectorComponent(sy)};
}

template <class C>
int CodeBlockTokensHuffman(C& c, const FrameState& s, int planeType, int32_t coefficients[64]);

// The six blocks of a macroblock: prediction, coefficients, DC prediction and reconstruction into
// the frame being coded. A writer's `provide`(block, place, prediction or null, DC predictor,
// coefficients) fills the quantised coefficients to code (the DC less the predictor).
template <class C, class Provide>
void CodeMacroblockBlocks(C& c, FrameState& s, int row, int col, const MacroblockInfo& info, Provide&& provide)
{
    const int reference = kModeReference[info.mode % 10];
    const uint8_t* refFrame = reference == 2 ? s.goldenFrame : s.lastFrame;
    for (int b = 0; b < 6; ++b) {
        const BlockPlace place = PlaceBlock(s, row, col, b, info.interlaced != 0);
        const int stride = s.g.Stride(place.plane);
        uint8_t prediction[64];
        const uint8_t* base = nullptr;
        if (reference != 0) {
            const MotionVector v = BlockVector(info, b);
            Predict(refFrame + s.g.offset[place.plane], stride, s.g.PlaneWidth(place.plane), s.g.PlaneHeight(place.plane),
                    s.g.Border(place.plane), place.x, place.y, v.x, v.y, place.plane != 0, place.lineStep, prediction);
            base = prediction;
        }
        const int32_t predictor = DcPredictor(s, place.plane, *place.left, *place.above, reference);
        int32_t coefficients[64];
        if constexpr (C::kWriting)
            provide(b, place, base, predictor, coefficients);
        int end;
        if constexpr (requires { C::kHuffman; })
            end = CodeBlockTokensHuffman(c, s, place.plane != 0 ? 1 : 0, coefficients);
        else
            end = CodeBlockTokens(c, s, place.plane != 0 ? 1 : 0, *place.left, *place.above, coefficients);
        const uint8_t codedDc = coefficients[0] != 0 ? 1 : 0;
        coefficients[0] += predictor;
        s.lastDc[place.plane][reference] = coefficients[0];
        for (BlockContext* ctx : {place.left, place.above}) {
            ctx->dc = coefficients[0];
            ctx->reference = int8_t(reference);
            ctx->codedDc = codedDc;
        }
        int16_t residual[64];
        InverseTransform(coefficients, s.dcFactor, s.acFactor, end <= 1, residual);
        uint8_t* dst = s.target + s.g.offset[place.plane] + std::ptrdiff_t(place.y) * stride + place.x;
        StoreBlock(dst, stride * place.lineStep, base, residual);
    }
}

} // namespace Vp6
