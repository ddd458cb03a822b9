/*
 * Encodes pictures as VP6 frames while keeping the reconstructed pictures that later frames are
 * predicted from. EncodeFrame settles the frame type and models, writes the header, then goes
 * through the macroblocks: ChooseMacroblock selects a mode by comparing prediction costs, and
 * Quantise supplies the coefficients through a callback given to the block coder. Models,
 * reference buffers and the frame counter carry over between calls, so an encoder must be fed one
 * stream's pictures in order. Helpers at the end make a moving test pattern and measure picture
 * quality.
 */
#include "formats/movie/Vp6Encoder.h"

#include "formats/movie/Vp6BoolEncoder.h"
#include "packages/movie/vp6/Vp6Huffman.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace nrtools {

using namespace Vp6;

namespace {

// Coders of the first pass of a Huffman frame: they write nothing.
struct Vp6NullBoolWriter {
    static constexpr bool kWriting = true;
    // Returns the value just as the real encoder does, so the coding routines follow the same path
    // in both passes.
    int Bool(int, int bit) { return bit != 0; }
    int Equi(int bit) { return bit != 0; }
};

struct Vp6NullHuffmanWriter {
    static constexpr bool kWriting = true;
    static constexpr bool kHuffman = true;
    // Borrowed: the tables must outlive this writer.
    const HuffmanTables* tables;
    const HuffmanTables& Tables() const { return *tables; }
    uint32_t Bits(int, uint32_t v) { return v; }
    int Symbol(const HuffmanCode&, int v) { return v; }
    void BeginBlock(int) {}
    // The shapes are still being collected during this pass, so there are no runs to report yet.
    int NextCount(int, int, int) const { return 0; }
    int nullCounts[2][2] = {};
};

// Orthonormal 8-point cosine basis, with the frequency as the first index and the sample as the
// second. The row for frequency 0 is flat at 0.5 * sqrt(0.5), about 0.354.
struct Vp6DctTable {
    double c[8][8];
    Vp6DctTable()
    {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int i = 0; i < 8; ++i)
                c[u][i] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * i + 1) * u * pi / 16.0);
    }
};

// The table is built on first use and then shared by all encoders.
const Vp6DctTable& Dct()
{
    static const Vp6DctTable table;
    return table;
}

// Divides by the quantiser factor, rounding halves away from zero: 100 / 40 = 2.5 becomes 3. The
// clamp holds the level within the range used throughout this encoder.
int32_t RoundQuotient(double value, int32_t factor)
{
    const double q = value / double(factor);
    const long r = std::lround(q);
    return int32_t(std::clamp<long>(r, -2114, 2114));
}

// Clears the lowest bit and keeps the result between 2 and 254, so 77 becomes 76, and 1 becomes 2
// rather than 0.
uint8_t Even(int v) { return uint8_t(std::clamp(v & ~1, 2, 254)); }

} // namespace

Vp6Encoder::Vp6Encoder() = default;
Vp6Encoder::~Vp6Encoder() = default;

// Gives the buffers new storage and distinct roles. Earlier reference pictures are lost, which is
// why EncodeFrame turns a frame of a new size into a key frame.
void Vp6Encoder::SetSize(int width, int height)
{
    mState.SetSize(width, height);
    for (auto& b : mBuffers)
        b.assign(size_t(mState.g.bufferSize), 0);
    mDecode = 0;
    mGolden = 1;
    mLast = 2;
    // -1 means that no buffer is set aside.
    mSpare = -1;
}

// Sum of absolute luma differences between the source and the prediction from a reference: 2 is
// the golden frame, any other value the last one. With b negative all four 8x8 blocks count,
// otherwise only block b.
int64_t Vp6Encoder::PredictionCost(const Vp6Picture& source, int reference, int b, int row, int col, bool interlaced,
                                   MotionVector v) const
{
    const Geometry& g = mState.g;
    const uint8_t* ref = (reference == 2 ? mBuffers[mGolden] : mBuffers[mLast]).data() + g.offset[0];
    int64_t cost = 0;
    for (int k = 0; k < 4; ++k) {
        if (b >= 0 && k != b)
            continue;
        const int x = 16 * col + 8 * (k & 1);
        // With field coding, blocks 0 and 1 cover the even lines and blocks 2 and 3 the odd ones,
        // so block 2 starts one line down and steps by two. In frame coding it starts eight lines
        // down.
        const int y = interlaced ? 16 * row + (k >> 1) : 16 * row + 8 * (k >> 1);
        const int step = interlaced ? 2 : 1;
        uint8_t p[64];
        Predict(ref, g.yStride, g.width, g.height, kLumaBorder, x, y, v.x, v.y, false, step, p);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                cost += std::abs(int(source.y[size_t(y + r * step) * size_t(source.width) + size_t(x + c)]) - p[8 * r + c]);
    }
    return cost;
}

// Searches in two stages around a base: whole-sample steps of 4 units up to `range`, then single
// units around the winner. A range of 8 gives 17 * 17 = 289 positions in the first stage. Later
// candidates must be strictly cheaper, so the base itself wins ties.
MotionVector Vp6Encoder::SearchVector(const Vp6Picture& source, int reference, int row, int col, bool interlaced,
                                      const Candidates& cand, int blockOnly, int range) const
{
    // The nearest candidate serves as base only when it was found at position 0 or 1; otherwise
    // the search is centred on the zero vector.
    const MotionVector base = cand.nearestPosition >= 0 && cand.nearestPosition < 2 ? cand.nearest : MotionVector{};
    // Each component must stay within 255 units of the base, whatever the search range.
    auto fits = [&](int x, int y) { return std::abs(x - base.x) <= 255 && std::abs(y - base.y) <= 255; };
    MotionVector best = base;
    int64_t bestCost = PredictionCost(source, reference, blockOnly, row, col, interlaced, best);
    for (int dy = -range; dy <= range; ++dy)
        for (int dx = -range; dx <= range; ++dx) {
            const int x = base.x + 4 * dx, y = base.y + 4 * dy;
            if (!fits(x, y))
                continue;
            const MotionVector v{int16_t(x), int16_t(y)};
            const int64_t cost = PredictionCost(source, reference, blockOnly, row, col, interlaced, v);
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    // Fixes the centre of the second stage, since `best` moves while the loop runs.
    const MotionVector whole = best;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = whole.x + dx, y = whole.y + dy;
            if ((dx == 0 && dy == 0) || !fits(x, y))
                continue;
            const MotionVector v{int16_t(x), int16_t(y)};
            const int64_t cost = PredictionCost(source, reference, blockOnly, row, col, interlaced, v);
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    return best;
}

// Decides field coding first, because every cost below depends on it, then the mode. Key frames
// are all intra, a valid mode from the caller's hook is taken as it is, and otherwise the cheapest
// mode wins.
void Vp6Encoder::ChooseMacroblock(const Vp6Picture& source, const Vp6FrameOptions& o, int row, int col,
                                  MacroblockInfo& info)
{
    const FrameState& s = mState;
    info = MacroblockInfo{};
    if (s.interlacedStream) {
        int forced = o.interlace ? o.interlace(row, col) : -1;
        if (forced < 0) {
            // Field coding where the lines of one field differ less than neighbouring lines.
            int64_t frameDiff = 0, fieldDiff = 0;
            for (int r = 0; r < 14; ++r)
                for (int c = 0; c < 16; ++c) {
                    const size_t at = size_t(16 * row + r) * size_t(source.width) + size_t(16 * col + c);
                    frameDiff += std::abs(int(source.y[at]) - source.y[at + size_t(source.width)]);
                    fieldDiff += std::abs(int(source.y[at]) - source.y[at + 2 * size_t(source.width)]);
                }
            forced = fieldDiff < frameDiff ? 1 : 0;
        }
        info.interlaced = uint8_t(forced != 0);
    }
    // Mode 1 is intra, the one mode that needs no earlier picture.
    if (s.key) {
        info.mode = 1;
        return;
    }
    const bool il = info.interlaced != 0;
    const Candidates last = FindCandidates(s, row, col, 1);
    const Candidates golden = FindCandidates(s, row, col, 2);
    // Modes 2 and 6 search for a vector, 3 and 8 take the nearest candidate, 4 and 9 the near one;
    // the rest use the zero vector. Modes 6, 8 and 9 work from the golden frame's candidates.
    auto modeVector = [&](int mode, MotionVector& v) {
        switch (mode) {
        case 2:
            v = SearchVector(source, 1, row, col, il, last, -1, o.searchRange);
            break;
        case 3:
            v = last.nearest;
            break;
        case 4:
            v = last.near;
            break;
        case 6:
            v = SearchVector(source, 2, row, col, il, golden, -1, o.searchRange);
            break;
        case 8:
            v = golden.nearest;
            break;
        case 9:
            v = golden.near;
            break;
        default:
            v = MotionVector{};
            break;
        }
    };
    // Picks a vector for each of the four luma blocks, always from the last frame, and returns
    // their summed cost without a bias.
    auto fourVectors = [&](MacroblockInfo& m) {
        int64_t total = 0;
        for (int b = 0; b < 4; ++b) {
            int forced = o.subMode ? o.subMode(row, col, b) : -1;
            // The index is stored as the block's sub-mode, so the order matters: 0 zero, 1
            // searched, 2 nearest, 3 near.
            MotionVector options[4] = {MotionVector{}, SearchVector(source, 1, row, col, il, last, b, o.searchRange),
                                       last.nearest, last.near};
            if (forced < 0) {
                int64_t best = -1;
                for (int k = 0; k < 4; ++k) {
                    const int64_t cost = PredictionCost(source, 1, b, row, col, il, options[k]);
                    if (best < 0 || cost < best) {
                        best = cost;
                        forced = k;
                    }
                }
            }
            m.subModes[b] = uint8_t(forced & 3);
            m.blockVectors[b] = options[m.subModes[b]];
            total += PredictionCost(source, 1, b, row, col, il, m.blockVectors[b]);
        }
        m.vector = m.blockVectors[3];
        return total;
    };
    const int forcedMode = o.mode ? o.mode(row, col) : -1;
    // A forced mode skips the cost comparison; a value outside 0 to 9 leaves the choice to it.
    if (forcedMode >= 0 && forcedMode <= 9) {
        info.mode = uint8_t(forcedMode);
        if (forcedMode == 7)
            fourVectors(info);
        else
            modeVector(forcedMode, info.vector);
        return;
    }
    // Intra: the spread around the mean, plus a bias for its costlier coefficients.
    int64_t intra = 0;
    {
        int64_t sum = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                sum += source.y[size_t(16 * row + r) * size_t(source.width) + size_t(16 * col + c)];
        const int mean = int(sum / 256);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                intra += std::abs(int(source.y[size_t(16 * row + r) * size_t(source.width) + size_t(16 * col + c)]) - mean);
        // Even a perfectly flat macroblock costs 512 as intra, so a prediction with a total of 500
        // is still preferred to it.
        intra += 512;
    }
    int bestMode = 1;
    int64_t bestCost = intra;
    MotionVector bestVector;
    // Equal costs go to the mode listed earlier, so the plain zero vector comes first and the
    // searched vectors last.
    const int order[] = {0, 5, 3, 4, 8, 9, 2, 6};
    for (int mode : order) {
        MotionVector v;
        modeVector(mode, v);
        const int reference = kModeReference[mode];
        // The bias makes a searched vector earn its extra bits: at a difference of 300 mode 0
        // costs 300, mode 3 costs 316 and mode 2 costs 348. Four vectors carry 96, added below.
        const int64_t bias = (mode == 2 || mode == 6) ? 48 : (mode == 0 ? 0 : 16);
        const int64_t cost = PredictionCost(source, reference, -1, row, col, il, v) + bias;
        if (cost < bestCost) {
            bestCost = cost;
            bestMode = mode;
            bestVector = v;
        }
    }
    // Starting from a copy of info keeps the field coding decision.
    MacroblockInfo four = info;
    four.mode = 7;
    if (fourVectors(four) + 96 < bestCost) {
        info = four;
        return;
    }
    info.mode = uint8_t(bestMode);
    info.vector = bestVector;
}

// Transforms the difference between source and prediction, rows first and then columns, and
// divides by the quantiser factors. Coefficients come out in plain row order, with u as the
// vertical frequency.
void Vp6Encoder::Quantise(const Vp6Picture& source, int, const BlockPlace& place, const uint8_t* prediction,
                          int32_t predictor, int32_t coefficients[64]) const
{
    const int planeWidth = mState.g.PlaneWidth(place.plane);
    const std::vector<uint8_t>& plane = source.Plane(place.plane);
    double residual[8][8];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int src = plane[size_t(place.y + r * place.lineStep) * size_t(planeWidth) + size_t(place.x + c)];
            // Without a prediction the block is coded around mid-grey, 128.
            residual[r][c] = double(src - (prediction ? prediction[8 * r + c] : 128));
        }
    const Vp6DctTable& d = Dct();
    double rows[8][8];
    for (int r = 0; r < 8; ++r)
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int c = 0; c < 8; ++c)
                sum += residual[r][c] * d.c[v][c];
            rows[r][v] = sum;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            // A flat residual of 10 has an orthonormal DC of 80, which becomes 320 here; a
            // dcFactor of 32 would then give level 10.
            double sum = 0;
            for (int r = 0; r < 8; ++r)
                sum += rows[r][v] * d.c[u][r];
            // The transform's input is four times the orthonormal coefficient.
            coefficients[8 * u + v] = RoundQuotient(4.0 * sum, (u == 0 && v == 0) ? mState.dcFactor : mState.acFactor);
        }
    // DC is coded as the distance from the predictor, in quantised units. The difference can leave
    // the range although both values were inside it, hence the second clamp: 2000 - (-500) gives
    // 2114.
    coefficients[0] = std::clamp(coefficients[0] - predictor, -2114, 2114);
}

// Encodes one picture and advances the references. The result is empty when the first partition is
// too long for its 16-bit offset, so callers should check for that.
std::vector<uint8_t> Vp6Encoder::EncodeFrame(const Vp6Picture& source, const Vp6FrameOptions& asked)
{
    Vp6FrameOptions o = asked;
    if (mPortableOnly) {
        o.huffman = false;
        o.updateModels = false;
    }
    FrameState& s = mState;
    const bool resize = source.width != s.g.width || source.height != s.g.height;
    // The first frame and any change of size force a key frame, since no usable reference exists
    // then.
    const bool key = o.key || !mHaveKey || resize;
    if (resize)
        SetSize(source.width, source.height);
    s.key = key;
    s.huffman = o.huffman;
    // A key frame replaces the golden frame in any case, so the flag belongs to the other frames
    // only.
    s.goldenRefresh = !key && o.goldenRefresh;
    s.SetQuantiser(o.quantiser);
    if (key) {
        s.interlacedStream = o.interlaced;
        ResetModels(s.m, o.interlaced);
        std::fill(s.gridModes.begin(), s.gridModes.end(), uint8_t(1));
    }
    // The target holds the models wanted for this frame, while s.m holds those in force so far.
    // The model coders below receive both.
    Models target = s.m;
    if (o.updateModels) {
        // These changes follow from the frame counter, not from the picture, so successive frames
        // update different entries. For frame 0, dcProbs[0][1] becomes Even(40 + 37) = 76.
        const int f = mFrame;
        for (int pt = 0; pt < 2; ++pt)
            for (int n = 0; n < 11; ++n)
                target.dcProbs[pt][n] = Even(40 + ((n * 37 + f * 11 + pt * 5) % 180));
        for (int pt = 0; pt < 2; ++pt)
            for (int ct = 0; ct < 3; ++ct)
                for (int band = 0; band < 6; ++band)
                    for (int n = 0; n < 11; ++n)
                        if ((n + band + ct + f) % 3 == 0)
                            target.acProbs[pt][ct][band][n] = Even(30 + ((n * 53 + band * 17 + ct * 7 + f * 3) % 200));
        for (int set = 0; set < 2; ++set)
            for (int n = 0; n < 14; n += 3)
                target.runProbs[set][n] = Even(s.m.runProbs[set][n] + 10 - 20 * ((n + f) & 1));
        // Touches entries 1, 8 and so on up to 57; the remainder keeps each within 0 to 15, and
        // entry 0 is left alone.
        for (int z = 1; z < 64; z += 7)
            target.reorder[z] = uint8_t((s.m.reorder[z] + 1 + f) % 16);
        // Mode and vector models are written only in frames that are not key frames, so a change
        // made here on a key frame would not reach the stream.
        if (!key) {
            for (int comp = 0; comp < 2; ++comp) {
                target.vectorDct[comp] = Even(s.m.vectorDct[comp] + 6);
                target.vectorSign[comp] = Even(120 + 4 * comp);
                target.vectorShort[comp][f % 7] = Even(s.m.vectorShort[comp][f % 7] - 20);
                target.vectorLong[comp][(f + 3) % 8] = Even(s.m.vectorLong[comp][(f + 3) % 8] + 12);
            }
            target.modeStats[f % 3][f % 10][0] = uint8_t(s.m.modeStats[f % 3][f % 10][0] + 4);
            target.modeStats[(f + 1) % 3][(f + 4) % 10][1] = uint8_t(s.m.modeStats[(f + 1) % 3][(f + 4) % 10][1] + 28);
            // The test keeps the 8-bit subtraction from wrapping below zero.
            if (s.m.modeStats[2][3][0] >= 12)
                target.modeStats[2][3][0] = uint8_t(s.m.modeStats[2][3][0] - 12);
        }
    }

    Vp6BoolEncoder header;
    if (key) {
        // Eight bits per dimension limit the grid to 255 macroblocks a side, which is 4080 luma
        // samples.
        CodeLiteral(header, 8, uint32_t(s.g.mbRows));
        CodeLiteral(header, 8, uint32_t(s.g.mbCols));
        CodeLiteral(header, 8, uint32_t(s.g.mbRows));
        CodeLiteral(header, 8, uint32_t(s.g.mbCols));
        CodeLiteral(header, 2, 0);
    } else {
        header.Equi(s.goldenRefresh ? 1 : 0);
    }
    header.Equi(o.huffman ? 1 : 0);
    if (!key) {
        CodeModeModels(header, s, &target);
        CodeVectorModels(header, s, &target);
    }
    CodeCoefficientModels(header, s, &target);
    HuffmanTables tables;
    // The tables come after the coefficient models are coded, so that the codes match the models
    // this frame uses.
    if (o.huffman)
        tables.Build(s.m);
    if (s.interlacedStream) {
        // The value moves with the frame counter but stays between 96 and 223: frame 1 gives 96 +
        // 29 = 125.
        s.interlaceProbability = 96 + (mFrame * 29) % 128;
        CodeLiteral(header, 8, uint32_t(s.interlaceProbability));
    }
    // Set anew for each frame, because the buffers swap roles afterwards and SetSize may have
    // given them new storage.
    s.target = mBuffers[mDecode].data();
    s.lastFrame = mBuffers[mLast].data();
    s.goldenFrame = mBuffers[mGolden].data();
    s.ResetContexts();

    mModes.assign(size_t(s.g.mbRows) * s.g.mbCols, 0);
    mInterlaced.assign(size_t(s.g.mbRows) * s.g.mbCols, 0);
    std::vector<Vp6HuffmanWriter::BlockShape> shapes[2];
    // Makes the callback that fills in a block's coefficients. When recording, it also notes the
    // block's shape under luma (0) or chroma (1), in the coding order by which the Huffman writer
    // numbers its blocks.
    auto provide = [&](bool record) {
        return [&, record](int b, const BlockPlace& place, const uint8_t* prediction, int32_t predictor,
                           int32_t coefficients[64]) {
            Quantise(source, b, place, prediction, predictor, coefficients);
            if (record) {
                bool emptyAc = true;
                for (int i = 1; i < 64; ++i)
                    emptyAc = emptyAc && coefficients[i] == 0;
                shapes[place.plane != 0 ? 1 : 0].push_back({coefficients[0] == 0, emptyAc});
            }
        };
    };
    // One walk over the picture, shared by both passes and both entropy coders. Modes and vectors
    // go to one coder and coefficients to the other, which keeps the two partitions apart.
    auto codeFrame = [&](auto& headerCoder, auto& coefficientCoder, bool record) {
        for (int row = 0; row < s.g.mbRows; ++row) {
            s.ResetLeft();
            for (int col = 0; col < s.g.mbCols; ++col) {
                MacroblockInfo info;
                ChooseMacroblock(source, o, row, col, info);
                CodeMacroblockHeader(headerCoder, s, row, col, info);
                CodeMacroblockBlocks(coefficientCoder, s, row, col, info, provide(record));
                mModes[size_t(row) * s.g.mbCols + col] = info.mode;
                mInterlaced[size_t(row) * s.g.mbCols + col] = info.interlaced;
            }
        }
    };
    std::vector<uint8_t> second;
    if (o.huffman) {
        // Run counts describe blocks that come later, so they cannot be known while the first
        // block is being written.
        if (o.blockRuns) {
            // A first pass finds every block's shape, so the writer can announce runs of them.
            const FrameState before = s;
            Vp6NullBoolWriter nullHeader;
            Vp6NullHuffmanWriter nullCoefficients{&tables};
            codeFrame(nullHeader, nullCoefficients, true);
            // Brings back the contexts from before the first pass; without this the second pass
            // would start from different predictions and its blocks would not match the recorded
            // shapes.
            s = before;
        }
        Vp6HuffmanWriter coefficients(tables, o.blockRuns ? shapes : nullptr);
        codeFrame(header, coefficients, false);
        second = coefficients.Finish();
    } else {
        Vp6BoolEncoder coefficients;
        codeFrame(header, coefficients, false);
        second = coefficients.Finish();
    }
    const std::vector<uint8_t> first = header.Finish();
    // One tag byte, a second one on key frames, and two bytes of offset. The offset counts from
    // the start of the frame to the coefficient partition.
    const uint32_t headerBytes = key ? 4 : 3;
    const uint32_t partition = headerBytes + uint32_t(first.size());
    if (partition > 0xFFFF)
        return {};
    std::vector<uint8_t> out;
    out.reserve(partition + second.size());
    // The quantiser sits above bit 0, and bit 7 marks a frame that is not a key frame: quantiser
    // 40 gives 0x51 on a key frame and 0xD1 on others.
    const uint8_t q = uint8_t(s.quantiser << 1);
    if (key) {
        out.push_back(uint8_t(q | 1));
        out.push_back(uint8_t((6 << 3) | (s.interlacedStream ? 1 : 0)));
    } else {
        out.push_back(uint8_t(0x80 | q | 1));
    }
    out.push_back(uint8_t(partition >> 8));
    out.push_back(uint8_t(partition & 0xFF));
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());

    // Buffers change roles by index, without copying pictures. The old last buffer is reused for
    // decoding unless one was set aside, which covers the case where last and golden are the same
    // buffer. Starting from decode 0, golden 1, last 2, a key frame leaves last and golden at 0,
    // decode at 2 and spare at 1; the next plain frame gives last 2 and decode 1, with golden
    // still at 0.
    const int previousLast = mLast;
    mLast = mDecode;
    mDecode = mSpare >= 0 ? mSpare : previousLast;
    mSpare = -1;
    // The new reference needs its borders filled before the next frame, whose vectors may point
    // past the picture's edge.
    ExtendBorders(mBuffers[mLast].data(), s.g);
    if (key || s.goldenRefresh) {
        // The old golden buffer is free now, but decode already has a buffer, so it waits here for
        // the next frame.
        mSpare = mGolden;
        mGolden = mLast;
    }
    mHaveKey = true;
    ++mFrame;
    return out;
}

// Copies the most recently encoded picture as the references hold it, leaving out the borders.
// Rows are copied singly because the buffer's stride differs from the picture's width.
Vp6Picture Vp6Encoder::Reconstruction() const
{
    const Geometry& g = mState.g;
    Vp6Picture p(g.width, g.height);
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* src = mBuffers[mLast].data() + g.offset[plane];
        const int w = g.PlaneWidth(plane), h = g.PlaneHeight(plane);
        for (int r = 0; r < h; ++r)
            std::memcpy(p.Plane(plane).data() + size_t(r) * size_t(w), src + std::ptrdiff_t(r) * g.Stride(plane), size_t(w));
    }
    return p;
}

// Draws a pattern that moves by two luma samples sideways per frame and one line every second
// frame, which gives the vector search real motion to find. The same arguments give the same
// picture.
Vp6Picture MakeTestPicture(int width, int height, int frame, uint32_t seed)
{
    Vp6Picture p(width, height);
    // Hashes position, plane, frame and seed into noise from -8 to 7; unsigned arithmetic makes
    // the wrap-around well defined.
    auto noise = [seed](uint32_t x, uint32_t y, uint32_t k) {
        uint32_t h = x * 73856093u ^ y * 19349663u ^ k * 83492791u ^ seed * 2654435761u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return int(h & 15) - 8;
    };
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
        // Chroma planes have half the size, so half the shift keeps them in step with luma.
        const int shift = plane ? frame : 2 * frame;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x + shift, sy = y + frame / 2;
                int v = 64 + (sx * 3 + sy * 2) % 128;
                if (((sx / 12) + (sy / 10)) % 3 == 0)
                    v = 200 - (sx % 12) * 4;
                // Chroma is drawn halfway towards neutral 128: 200 becomes 164.
                if (plane)
                    v = 128 + ((v - 128) >> 1);
                v += noise(uint32_t(x), uint32_t(y), uint32_t(plane * 977 + frame));
                p.Plane(plane)[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::clamp(v, 0, 255));
            }
    }
    return p;
}

// Peak signal-to-noise ratio of one plane in decibels. Planes that are empty or differ in size
// give 0, and identical ones give 99 in place of infinity; a mean squared error of 1 gives about
// 48.1.
double PlanePsnr(const Vp6Picture& a, const Vp6Picture& b, int plane)
{
    const std::vector<uint8_t>& pa = a.Plane(plane);
    const std::vector<uint8_t>& pb = b.Plane(plane);
    if (pa.size() != pb.size() || pa.empty())
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        const double d = double(pa[i]) - double(pb[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(pa.size())));
}

} // namespace nrtools
