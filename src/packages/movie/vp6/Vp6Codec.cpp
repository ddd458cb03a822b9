/*
 * Holds the arithmetic of the VP6 decoder: probability models, plane geometry and block
 * reconstruction. The model tables are reset first, and the derived probabilities and scan order
 * are computed from them. For a block, InverseTransform yields a residual, Predict fetches a
 * reference block if there is one, and StoreBlock adds the two into the picture. ExtendBorders
 * then fills the margins of a finished picture, which Predict relies on when a vector points
 * outside it. Geometry supplies the strides and offsets they share.
 */
#include "packages/movie/vp6/Vp6Codec.h"

#include <algorithm>
#include <emmintrin.h>
#include <cstddef>
#include <cstring>

namespace Vp6 {

// ---- models ----

void ResetModels(Models& m, bool interlaced)
{
    std::memcpy(m.modeStats, kDefaultModeStats, sizeof m.modeStats);
    std::memcpy(m.vectorDct, kDefaultVectorDct, sizeof m.vectorDct);
    std::memcpy(m.vectorSign, kDefaultVectorSign, sizeof m.vectorSign);
    std::memcpy(m.vectorShort, kDefaultShortVector, sizeof m.vectorShort);
    std::memcpy(m.vectorLong, kDefaultLongVector, sizeof m.vectorLong);
    std::memset(m.dcProbs, 128, sizeof m.dcProbs);
    std::memset(m.acProbs, 128, sizeof m.acProbs);
    std::memcpy(m.runProbs, kDefaultRunProbs, sizeof m.runProbs);
    std::memcpy(m.reorder, interlaced ? kInterlacedReorder : kDefaultReorder, sizeof m.reorder);
    // These three read the tables set above, so they must come after the copies; a later change to
    // a table needs its own derivation run again.
    DeriveModeProbs(m);
    DeriveDcContextProbs(m);
    BuildScan(m);
}

// Turns the mode statistics into probabilities for a binary tree over ten modes, one set for each
// context and previous mode. Column 0 counts the mode repeating, column 1 its use otherwise.
void DeriveModeProbs(Models& m)
{
    for (int ctx = 0; ctx < 3; ++ctx) {
        int p[10];
        for (int t = 0; t < 10; ++t)
            p[t] = 100 * m.modeStats[ctx][t][1];
        for (int t = 0; t < 10; ++t) {
            const int same = m.modeStats[ctx][t][0], other = m.modeStats[ctx][t][1];
            uint8_t* out = m.modeProbs[ctx][t];
            // With same = 3 and other = 1 this is 255 - 765 / 5 = 102: the likelier a repeat, the
            // smaller the value. The 1 in the divisor prevents division by zero.
            out[0] = uint8_t(255 - (255 * same) / (1 + same + other));
            p[t] = 0; // the repeat branch covers the previous mode
            const int p02 = p[0] + p[2], p34 = p[3] + p[4], p0234 = p02 + p34;
            const int p17 = p[1] + p[7], p56 = p[5] + p[6], p89 = p[8] + p[9], p5689 = p56 + p89;
            const int p156789 = p17 + p5689;
            // Each node weighs one branch against the total of both. The added 1 in the divisor
            // keeps the quotient below 255, so results stay within 1 to 255 and fit a byte even
            // when all weights are zero.
            out[1] = uint8_t(1 + 255 * p0234 / (1 + p0234 + p156789));
            out[2] = uint8_t(1 + 255 * p02 / (1 + p0234));
            out[3] = uint8_t(1 + 255 * p17 / (1 + p156789));
            out[4] = uint8_t(1 + 255 * p[0] / (1 + p02));
            out[5] = uint8_t(1 + 255 * p[3] / (1 + p34));
            out[6] = uint8_t(1 + 255 * p[1] / (1 + p17));
            out[7] = uint8_t(1 + 255 * p56 / (1 + p5689));
            out[8] = uint8_t(1 + 255 * p[5] / (1 + p56));
            out[9] = uint8_t(1 + 255 * p[8] / (1 + p89));
            // Puts the weight back, since the next previous mode must count this one again.
            p[t] = 100 * other;
        }
    }
}

void DeriveDcContextProbs(Models& m)
{
    for (int pt = 0; pt < 2; ++pt)
        for (int ctx = 0; ctx < 3; ++ctx)
            for (int node = 0; node < 5; ++node) {
                // The factor is in 1/256 units and rounded: probability 128 with factor 256 and
                // offset 10 gives 128 + 10 = 138. The clamp keeps the result from becoming 0 or
                // wrapping in the byte.
                const int v = ((m.dcProbs[pt][node] * kDcLinear[ctx][node][0] + 128) >> 8) + kDcLinear[ctx][node][1];
                m.dcContextProbs[pt][ctx][node] = uint8_t(std::clamp(v, 1, 255));
            }
}

// Sorts the coefficient positions by band, in ascending order within a band. If positions 1 and 4
// are in band 0 and 2 is in band 1, the scan starts 0, 1, 4, 2.
void BuildScan(Models& m)
{
    int at = 0;
    // Position 0, the DC coefficient, is always first, whatever band the table gives it.
    m.scan[at++] = 0;
    for (int band = 0; band < 16; ++band)
        for (int z = 1; z < 64; ++z)
            if (m.reorder[z] == band)
                m.scan[at++] = uint8_t(z);
    // A reorder table with bands above 15 leaves positions out: they follow in order.
    for (int z = 1; z < 64 && at < 64; ++z)
        if (m.reorder[z] > 15)
            m.scan[at++] = uint8_t(z);
    // Goes from scan order to the place in the 8 x 8 block, so it needs the finished scan.
    for (int i = 0; i < 64; ++i)
        m.scanPos[i] = kZigzag[m.scan[i]];
}

// ---- geometry ----

void Geometry::Set(int w, int h)
{
    // Sizes are rounded up to whole 16-pixel macroblocks: 100 x 50 becomes 112 x 64, or 7 x 4
    // macroblocks. With a 48-pixel border the luma stride is 208 and the luma plane 208 x 160 =
    // 33280 bytes.
    w = (w + 15) / 16 * 16;
    h = (h + 15) / 16 * 16;
    width = w;
    height = h;
    mbCols = w / 16;
    mbRows = (h - 1) / 16 + 1;
    yStride = w + 2 * kLumaBorder;
    uvStride = yStride / 2;
    planeSize = yStride * (h + 2 * kLumaBorder);
    gridCols = mbCols + 2 * kGridBorder;
    gridRows = mbRows + 2 * kGridBorder;
    // Each offset leads to the first visible pixel, past the rows and columns of border. In the
    // example above, the bordered U plane begins at 33280 and V at 41600.
    offset[0] = kLumaBorder * yStride + kLumaBorder;
    offset[1] = planeSize + kChromaBorder * uvStride + kChromaBorder;
    offset[2] = planeSize + planeSize / 4 + kChromaBorder * uvStride + kChromaBorder;
    bufferSize = planeSize * 3 / 2 + yStride;
}

// ---- reconstruction ----

int16_t ChromaVectorComponent(int sum)
{
    // A quarter of the sum, rounded with halves away from zero: 6 gives 2 and -6 gives -2.
    // Shifting a negative sum directly would round the two signs differently.
    return int16_t(sum >= 0 ? (sum + 2) >> 2 : -((-sum + 2) >> 2));
}

namespace {

// (a x w0 + b x w1 + 64) >> 7 for eight pixels: the weights sum to 128, so every sum fits 16 bits.
inline __m128i Blend8(const uint8_t* a, const uint8_t* b, __m128i w0, __m128i w1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pa = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), zero);
    const __m128i pb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), zero);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pa, w0), _mm_mullo_epi16(pb, w1));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(64)), 7);
    return _mm_packus_epi16(sum, zero);
}

// Rounds toward minus infinity for a positive b: -5 / 2 gives -3, where plain division gives -2.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A 16-bit fixed-point product, widened so it can't overflow. The shift rounds down: 32768 (one
// half) times 3 gives 1, times -3 gives -2.
inline int32_t Mul(int32_t constant, int32_t value) { return int32_t((int64_t(constant) * value) >> 16); }

// One pass of the VP3-family transform over eight values `step` apart. The column pass adds the
// rounding term and shifts by 4.
template <bool Column>
void TransformPass(const int32_t* in, int step, int32_t* out)
{
    const int32_t i0 = in[0], i1 = in[step], i2 = in[2 * step], i3 = in[3 * step], i4 = in[4 * step],
                  i5 = in[5 * step], i6 = in[6 * step], i7 = in[7 * step];
    // A shortcut with the same result as the full path: in the column pass the rounding term alone
    // gives 8 >> 4 = 0.
    if ((i0 | i1 | i2 | i3 | i4 | i5 | i6 | i7) == 0) {
        for (int k = 0; k < 8; ++k)
            out[k * step] = 0;
        return;
    }
    // The odd inputs are combined here, the even ones from e to h below; r then pairs their sums
    // and differences, so outputs k and 7 - k share the same terms.
    const int32_t a = Mul(kC1S7, i1) + Mul(kC7S1, i7);
    const int32_t b = Mul(kC7S1, i1) - Mul(kC1S7, i7);
    const int32_t c = Mul(kC3S5, i3) + Mul(kC5S3, i5);
    const int32_t d = Mul(kC3S5, i5) - Mul(kC5S3, i3);
    const int32_t ad = Mul(kC4S4, a - c);
    const int32_t bd = Mul(kC4S4, b - d);
    const int32_t cd = a + c;
    const int32_t dd = b + d;
    const int32_t e = Mul(kC4S4, i0 + i4) + (Column ? 8 : 0);
    const int32_t f = Mul(kC4S4, i0 - i4) + (Column ? 8 : 0);
    const int32_t g = Mul(kC2S6, i2) + Mul(kC6S2, i6);
    const int32_t h = Mul(kC6S2, i2) - Mul(kC2S6, i6);
    const int32_t ed = e - g;
    const int32_t gd = e + g;
    const int32_t add = f + ad;
    const int32_t bdd = bd - h;
    const int32_t fd = f - ad;
    const int32_t hd = bd + h;
    int32_t r[8] = {gd + cd, add + hd, add - hd, ed + dd, ed - dd, fd + bdd, fd - bdd, gd - cd};
    for (int k = 0; k < 8; ++k)
        out[k * step] = Column ? (r[k] >> 4) : int32_t(int16_t(r[k])); // the row pass keeps 16 bits
}

} // namespace

// Scales the coefficients and transforms rows, then columns. The order matters: the passes round
// and narrow differently, so swapping them would change the pixels and the error would carry into
// frames predicted from this one.
void InverseTransform(const int32_t coefficients[64], int32_t dcFactor, int32_t acFactor, bool dcOnly,
                      int16_t residual[64])
{
    if (dcOnly) {
        // With DC alone the block is flat, so one value serves all 64: coefficient 10 with factor
        // 8 gives (80 + 15) >> 5 = 2.
        const int16_t v = int16_t((coefficients[0] * dcFactor + 15) >> 5);
        for (int i = 0; i < 64; ++i)
            residual[i] = v;
        return;
    }
    int32_t block[64];
    // Products are cut to 16 bits, not clamped: 1000 x 40 = 40000 becomes -25536.
    block[0] = int32_t(int16_t(coefficients[0] * dcFactor));
    for (int i = 1; i < 64; ++i)
        block[i] = int32_t(int16_t(coefficients[i] * acFactor));
    int32_t rows[64];
    for (int r = 0; r < 8; ++r)
        TransformPass<false>(block + 8 * r, 1, rows + 8 * r);
    int32_t cols[64];
    for (int c = 0; c < 8; ++c)
        TransformPass<true>(rows + c, 8, cols + c);
    for (int i = 0; i < 64; ++i)
        residual[i] = int16_t(std::clamp(cols[i], -32768, 32767));
}

// Fetches an 8 x 8 block displaced by a vector in quarter pixels for luma and eighths for chroma.
// A lineStep of 2 reads every second row and counts the vertical vector in such rows.
void Predict(const uint8_t* plane, int stride, int planeWidth, int planeHeight, int border, int x, int y, int vx,
             int vy, bool chroma, int lineStep, uint8_t prediction[64])
{
    const int shift = chroma ? 3 : 2;
    const int mask = chroma ? 7 : 3;
    // A luma vx of -3 gives wx = -1 and fx = 2 eighths, together -0.75 pixel.
    int wx = vx >> shift; // floor: a negative fraction reaches toward the next pixel down
    int wy = vy >> shift;
    const int fx = (vx & mask) * (chroma ? 1 : 2); // eighth pixels
    const int fy = (vy & mask) * (chroma ? 1 : 2);
    // Keep the 9 x 9 neighbourhood inside the bordered plane.
    const int minX = -border, maxX = planeWidth + border - 9;
    // Only the whole-pixel part is limited; the fraction stays. With width 112 and border 48, x +
    // wx is at most 151, so the ninth column is 159, the last of the border.
    wx = std::clamp(x + wx, minX, maxX) - x;
    const int lowRow = -border, highRow = planeHeight + border - 1 - 8 * lineStep;
    const int minWy = -FloorDiv(y - lowRow, lineStep); // ceil((lowRow - y) / lineStep)
    const int maxWy = FloorDiv(highRow - y, lineStep);
    // std::clamp needs its lower bound not above the upper one, which the inner max ensures for a
    // plane too small for the block.
    wy = std::clamp(wy, minWy, std::max(minWy, maxWy));
    const int rowStride = stride * lineStep;
    const uint8_t* src = plane + std::ptrdiff_t(y + wy * lineStep) * stride + (x + wx);
    if (fx == 0 && fy == 0) {
        for (int r = 0; r < 8; ++r)
            std::memcpy(prediction + 8 * r, src + std::ptrdiff_t(r) * rowStride, 8);
        return;
    }
    if (fy == 0 || fx == 0) {
        // One fraction needs one pass, blending with the pixel to the right or the row below.
        const int f = fx ? fx : fy;
        const std::ptrdiff_t next = fx ? 1 : rowStride;
        const __m128i w0 = _mm_set1_epi16(int16_t(kBilinearWeight0(f)));
        const __m128i w1 = _mm_set1_epi16(int16_t(kBilinearWeight1(f)));
        for (int r = 0; r < 8; ++r) {
            const uint8_t* row = src + std::ptrdiff_t(r) * rowStride;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(prediction + 8 * r), Blend8(row, row + next, w0, w1));
        }
        return;
    }
    // Both fractions: a horizontal pass over nine rows, then a vertical pass over its results.
    alignas(16) uint8_t temp[9 * 8];
    const __m128i h0 = _mm_set1_epi16(int16_t(kBilinearWeight0(fx)));
    const __m128i h1 = _mm_set1_epi16(int16_t(kBilinearWeight1(fx)));
    // The vertical pass blends row r with r + 1, so eight output rows need nine here.
    for (int r = 0; r < 9; ++r) {
        const uint8_t* row = src + std::ptrdiff_t(r) * rowStride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(temp + 8 * r), Blend8(row, row + 1, h0, h1));
    }
    const __m128i v0 = _mm_set1_epi16(int16_t(kBilinearWeight0(fy)));
    const __m128i v1 = _mm_set1_epi16(int16_t(kBilinearWeight1(fy)));
    for (int r = 0; r < 8; ++r)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(prediction + 8 * r), Blend8(temp + 8 * r, temp + 8 * (r + 1), v0, v1));
}

// Writes an 8 x 8 block as prediction plus residual; a null prediction means an intra block, built
// on a constant 128.
void StoreBlock(uint8_t* dst, int stride, const uint8_t* prediction, const int16_t residual[64])
{
    // Saturating 16-bit sums, then the unsigned byte pack clamps to 0..255.
    const __m128i zero = _mm_setzero_si128();
    const __m128i intra = _mm_set1_epi16(128);
    for (int r = 0; r < 8; ++r) {
        const __m128i base = prediction
                                 ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction + 8 * r)), zero)
                                 : intra;
        const __m128i res = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * r));
        // For an intra residual of -200 the sum is -72, which the pack stores as 0.
        const __m128i sum = _mm_adds_epi16(base, res);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + std::ptrdiff_t(r) * stride), _mm_packus_epi16(sum, zero));
    }
}

// Repeats the edge pixels outwards in all three planes. It must run after the last block is
// stored, since it copies whatever the edges hold at that moment.
void ExtendBorders(uint8_t* buffer, const Geometry& g)
{
    for (int p = 0; p < 3; ++p) {
        const int stride = g.Stride(p), w = g.PlaneWidth(p), h = g.PlaneHeight(p), b = g.Border(p);
        uint8_t* first = buffer + g.offset[p];
        for (int r = 0; r < h; ++r) {
            uint8_t* row = first + std::ptrdiff_t(r) * stride;
            std::memset(row - b, row[0], size_t(b));
            std::memset(row + w, row[w - 1], size_t(b));
        }
        // The side borders are filled by now, so copying whole bordered rows up and down also
        // fills the corners with the corner pixels.
        const uint8_t* top = first - b;
        const uint8_t* bottom = first + std::ptrdiff_t(h - 1) * stride - b;
        for (int r = 1; r <= b; ++r) {
            std::memcpy(first - b - std::ptrdiff_t(r) * stride, top, size_t(w + 2 * b));
            std::memcpy(first - b + std::ptrdiff_t(h - 1 + r) * stride, bottom, size_t(w + 2 * b));
        }
    }
}

} // namespace Vp6
