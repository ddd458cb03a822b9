/*
 * Draws a vinyl's shapes onto a canvas as a sequence of numbered stages, so the work can be spread
 * over many calls. Stage 1 fixes the size and transform for the whole vinyl; each shape then runs
 * through stages 2 to 14, and stage 15 means done. Stage 3 flattens the curves into a fill mask
 * and an outline mask at two subsamples per pixel each way, and the later stages turn those masks
 * into shadow, fill, gradient, edge bands and stroke. One float map serves first the shadow and
 * then the distance bands, so the stage order matters. Init must come before memory is attached,
 * because the buffer sizes come from its dimensions.
 */
#include "game/render/cars/vinyl/VinylRasterizer.h"

#include "game/core/debug/bTicker.h"
#include "game/render/cars/SkinTextures.h"
#include "game/render/device/eTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace VinylSystem {

namespace {

// Truncation toward zero that saturates far outside any canvas (NaN reads as 0).
int32_t Trunc(double v)
{
    // NaN is the one value unequal to itself. It has to be caught here because it would pass both
    // range tests below, and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // The limit is 2^30 rather than the largest int32, which leaves callers room to add 1 or a
    // margin to the result without overflowing.
    if (v > 1073741824.0)
        return 1073741824;
    if (v < -1073741824.0)
        return -1073741824;
    return int32_t(v);
}

// Takes the largest stored coordinate to 1: 65534 x 32769 / 2^31 is about 0.999999999, which
// becomes 1.0 once narrowed to float.
constexpr double kUnitCoordinate = 1.5259254723787308e-5; // 32769 x 2^-31
// Flattening stops refining a step below this parameter length, so no data can stall it.
constexpr float kSmallestStep = 1.0f / float(1 << 30);

// Forward differences of one coordinate: (d3, d2, d1, f).
struct Diff {
    // For the current step length h, f is the value at the current parameter, d1 is f(t+h) - f(t),
    // and d2 and d3 are the second and third differences. Halve and Double change h without moving
    // f.
    float d3, d2, d1, f;
    // Starts with a step of the whole curve (h = 1), so d1 is simply p3 - p0. For control values
    // 0, 0, 0, 1 the curve is t^3 and the result is d3 = 6, d2 = 6, d1 = 1, f = 0.
    static Diff FromBezier(const float p[4])
    {
        return Diff{-6 * p[0] + 18 * p[1] - 18 * p[2] + 6 * p[3], 6 * p[1] - 12 * p[2] + 6 * p[3], -p[0] + p[3], p[0]};
    }
    // Rewrites the differences for half the step. With t^3 (6, 6, 1) it gives 0.75, 0.75 and
    // 0.125, and 0.125 is indeed the curve at t = 0.5. The new values go to temporaries first
    // because each formula needs the old ones.
    void Halve()
    {
        const float n3 = 0.125f * d3;
        const float n2 = -0.125f * d3 + 0.25f * d2;
        const float n1 = 0.0625f * d3 - 0.125f * d2 + 0.5f * d1;
        d3 = n3, d2 = n2, d1 = n1;
    }
    // The inverse of Halve: two old steps become one, so the new d1 is f(t+2h) - f(t) = 2 d1 + d2.
    void Double()
    {
        const float n3 = 8 * d3;
        const float n2 = 4 * d3 + 4 * d2;
        const float n1 = d2 + 2 * d1;
        d3 = n3, d2 = n2, d1 = n1;
    }
    // Moves one step along the curve with three additions. The order matters: each line must add
    // the next difference before that difference is itself advanced.
    void Advance()
    {
        f += d1;
        d1 += d2;
        d2 += d3;
    }
};

// Indexed by stage number. A 1 keeps the stage available when effectsEnabled is 0; IsStageAlwaysOn
// does the lookup.
constexpr uint8_t kAlwaysOn[16] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};

} // namespace

// Three quarters of the control polygon's length. For a straight curve with evenly spaced points 8
// apart end to end it answers 6, so it is only a rough guide; RasterizeShape uses it to pick a
// first step and then corrects the step as it walks.
float CurveLengthEstimate(const float x[4], const float y[4])
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
        sum += std::sqrt(dx * dx + dy * dy);
    }
    return 0.75f * sum;
}

// ---- outline tracer ----

void OutlineTracer::Write(int32_t wx, int32_t wy)
{
    // Cells right of, above or below the mask are dropped, but cells left of it are moved to
    // column 0, matching how ToggleEdgeImpl treats crossings left of the mask.
    if (mask == nullptr || wx >= mask->width || wy < 0 || wy >= mask->height)
        return;
    mask->Set(wx < 0 ? 0 : wx, wy);
}

// Thins the trace to a line without square corners. (x, y) is the newest cell and (px, py) the one
// before it, still unwritten. With (5,5) pending and (6,5) newest, adding (6,6) finds it diagonal
// to the pending cell, so the corner (6,5) is forgotten. Otherwise the pending cell is written and
// the newest one takes its place.
void OutlineTracer::Add(int32_t nx, int32_t ny)
{
    if (nx == x && ny == y)
        return;
    if (!(std::abs(nx - px) == 1 && std::abs(ny - py) == 1)) {
        Write(px, py);
        px = x, py = y;
    }
    x = nx, y = ny;
}

// Add holds back the last two cells, so a trace must end here or its tail would be missing from
// the mask.
void OutlineTracer::Flush()
{
    Write(x, y);
    Write(px, py);
}

// ---- brush and stamping ----

Brush::Brush(float diameter)
{
    if (!(diameter == diameter))
        diameter = 0.0f;
    // Offsets are stored as int8_t, so this cap has to keep the disc's cells inside that range. A
    // diameter below 1 leaves the brush empty, and StampMask then does nothing.
    diameter = std::min(diameter, kMaxBrushDiameter);
    const int32_t n = Trunc(diameter);
    if (n <= 0)
        return;
    minX = minY = 127;
    maxX = maxY = -1;
    // Places the cell centres symmetrically about zero. For diameter 4 they are -1.5, -0.5, 0.5
    // and 1.5; rounding up makes the offsets -1 to 2, so an even brush reaches one subsample
    // further right and down. The four corners fail the test (4.5 > 4), which leaves 12 cells.
    const float o = (1.0f - diameter) / 2.0f;
    const float r2 = diameter * diameter / 4.0f;
    offsets.reserve(size_t(n) * size_t(n) * 2);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const float fx = float(i) + o, fy = float(j) + o;
            if (r2 >= fx * fx + fy * fy) {
                const int32_t cx = int32_t(std::ceil(fx)), cy = int32_t(std::ceil(fy));
                offsets.push_back(int8_t(cx));
                offsets.push_back(int8_t(cy));
                minX = std::min(minX, cx), maxX = std::max(maxX, cx);
                minY = std::min(minY, cy), maxY = std::max(maxY, cy);
            }
        }
    // Replaces the starting 127 and -1 bounds, which describe an inverted box, when no cell passed
    // the test.
    if (offsets.empty())
        minX = minY = maxX = maxY = 0;
}

namespace {

// The brush as one run of x offsets per y offset (a disc's rows are runs); false when a row is
// not one run, so the stamp goes subsample by subsample.
struct BrushRows {
    int32_t minY = 0, rows = 0;
    int32_t lo[256], hi[256];
    bool Build(const Brush& brush)
    {
        minY = brush.minY;
        rows = brush.maxY - brush.minY + 1;
        // The arrays hold 256 rows. A taller brush is refused here and StampMask falls back to its
        // slower loop.
        if (rows <= 0 || rows > 256)
            return false;
        int32_t count[256];
        // A row that receives no offset keeps lo above hi, which is how StampMask recognises it
        // and skips it.
        for (int32_t r = 0; r < rows; ++r)
            lo[r] = 1 << 20, hi[r] = -(1 << 20), count[r] = 0;
        for (int i = 0; i < brush.Count(); ++i) {
            const int32_t x = brush.offsets[size_t(2 * i)], r = brush.offsets[size_t(2 * i + 1)] - minY;
            lo[r] = std::min(lo[r], x), hi[r] = std::max(hi[r], x);
            ++count[r];
        }
        // Each offset stands once (the brush's cells map to distinct offsets), so a row of as many
        // offsets as its width is a run.
        for (int32_t r = 0; r < rows; ++r)
            if (count[r] != 0 && count[r] != hi[r] - lo[r] + 1)
                return false;
        return true;
    }
};

// Sets subsamples x0..x1 (inclusive, within the row) of `row`, only where `allow` has them set
// (clear, with `invert`) when there is an allow row.
void SetRun(uint32_t* row, const uint32_t* allow, bool invert, int32_t x0, int32_t x1)
{
    // Bit 0 of a word is its leftmost subsample. For x0 = 30 and x1 = 33 the first word keeps bits
    // 30 and 31 and the second bits 0 and 1; words in between are set whole. Needs x0 <= x1, as
    // the caller checks.
    const int32_t w0 = x0 >> 5, w1 = x1 >> 5;
    for (int32_t w = w0; w <= w1; ++w) {
        uint32_t bits = ~0u;
        if (w == w0)
            bits &= ~0u << (x0 & 31);
        if (w == w1)
            bits &= ~0u >> (31 - (x1 & 31));
        // The same word index is used for both rows, so the allow row must have the layout of the
        // target row. StampMask's sameShape test ensures it.
        if (allow != nullptr)
            bits &= invert ? ~allow[w] : allow[w];
        row[w] |= bits;
    }
}

} // namespace

// ORs the brush into the target around each set source subsample in rect; it clears nothing, so
// the caller empties the target first. Target and source must be different masks, or freshly
// stamped subsamples would be read as sources and the stroke would keep growing. With a
// constraint, stamps land only where it is set, or only where it is clear when outside is true.
void StampMask(SubsampleMask& target, const SubsampleMask& source, const SubsampleMask* constraint, const Brush& brush,
               const Rect& rect, bool outside)
{
    if (brush.Count() == 0 || target.words == nullptr || source.words == nullptr)
        return;
    const int32_t w = std::min(target.width, source.width), h = std::min(target.height, source.height);
    // Drops sources whose brush would reach over the border, which leaves a margin of at least one
    // subsample. The x range includes its end while the y range excludes it, hence the different
    // comparisons in the early return.
    const int32_t xs = std::max(rect.x0, 1 - brush.minX);
    const int32_t xe = std::min(rect.x1, w - brush.maxX - 1);
    const int32_t ys = std::max(rect.y0, 1 - brush.minY);
    const int32_t ye = std::min(rect.y1, h - brush.maxY - 1);
    if (xs > xe || ys >= ye)
        return;
    // Sources count through the end of the last word of the range.
    const int32_t xLast = std::min(((xe >> 5) << 5) + 31, w - 1);
    // The stamp is the union of the brush placed at every set source subsample, kept inside the
    // target and by the constraint. A brush of one run per row stamps each run of set sources on
    // a row at once: for every brush row, the run widened by that row's offsets, in whole words.
    BrushRows rows;
    const bool sameShape = constraint == nullptr || (constraint->width == target.width &&
                                                     constraint->height == target.height &&
                                                     constraint->pitch == target.pitch && constraint->words != nullptr);
    if (sameShape && rows.Build(brush)) {
        for (int32_t y = ys; y < ye; ++y) {
            const uint32_t* row = source.words + size_t(y) * size_t(source.pitch);
            int32_t x = xs;
            while (x <= xLast) {
                // The next set source at or after x.
                uint32_t word = row[x >> 5] & (~0u << (x & 31));
                while (word == 0 && (x | 31) < xLast) {
                    x = (x | 31) + 1;
                    word = row[x >> 5];
                }
                if (word == 0)
                    break;
                const int32_t start = (x & ~31) + __builtin_ctz(word);
                if (start > xLast)
                    break;
                // Its run's end: the last set source before the next clear one (or xLast).
                int32_t end = start;
                // Follows the run across words by searching for the first clear bit at or after
                // its start. If that bit opens a new word, the run ended at the last bit of the
                // word before. The xLast test comes before the next read so the scan stays within
                // the row.
                for (int32_t at = start;;) {
                    const uint32_t clear = ~row[at >> 5] & (~0u << (at & 31));
                    if (clear != 0) {
                        end = (at & ~31) + __builtin_ctz(clear) - 1;
                        break;
                    }
                    at = (at | 31) + 1;
                    if (at > xLast) {
                        end = at - 1;
                        break;
                    }
                }
                end = std::min(end, xLast);
                for (int32_t r = 0; r < rows.rows; ++r) {
                    if (rows.lo[r] > rows.hi[r])
                        continue; // a row of the brush's box with no cell
                    const int32_t ty = y + rows.minY + r;
                    if (ty < 0 || ty >= target.height)
                        continue;
                    // A run of sources and a run of offsets combine into one unbroken run: sources
                    // 10 to 12 with offsets -1 to 2 set 9 to 14.
                    const int32_t t0 = std::max(start + rows.lo[r], 0);
                    const int32_t t1 = std::min(end + rows.hi[r], target.width - 1);
                    if (t0 > t1)
                        continue;
                    const uint32_t* allow =
                        constraint != nullptr ? constraint->words + size_t(ty) * size_t(constraint->pitch) : nullptr;
                    SetRun(target.words + size_t(ty) * size_t(target.pitch), allow, outside, t0, t1);
                }
                // end + 1 is either clear or past xLast, so the search can restart there without
                // missing a source.
                x = end + 1;
            }
        }
        return;
    }
    // The general path, one source and one offset at a time. It serves brushes with broken rows
    // and constraints whose size or pitch differs from the target's.
    const int n = brush.Count();
    for (int32_t y = ys; y < ye; ++y) {
        const uint32_t* row = source.words + size_t(y) * size_t(source.pitch);
        for (int32_t x = xs; x <= xLast; ++x) {
            const uint32_t word = row[x >> 5];
            if (word == 0) {
                // Jumps to the last subsample of the word; the loop's own increment then enters
                // the next word.
                x |= 31; // skip the rest of an empty word
                continue;
            }
            if (((word >> (x & 31)) & 1u) == 0)
                continue;
            for (int i = 0; i < n; ++i) {
                const int32_t tx = x + brush.offsets[size_t(2 * i)];
                const int32_t ty = y + brush.offsets[size_t(2 * i + 1)];
                if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height)
                    continue;
                if (constraint != nullptr) {
                    // A subsample beyond the constraint's size counts as outside it. The stamp is
                    // skipped when inside equals outside, so one comparison serves both modes.
                    const bool inside = tx < constraint->width && ty < constraint->height && constraint->Get(tx, ty);
                    if (inside == outside)
                        continue;
                }
                target.Set(tx, ty);
            }
        }
    }
}

// Writes 1 for a pixel if at least one of its 2 x 2 subsamples is set and 0 otherwise, with no
// partial coverage. Pixels outside rect keep their old value, which is why stage 2 zeroes the map
// beforehand.
void FloatMapFromMaskMax(FloatMap& map, const SubsampleMask& mask, const Rect& rect)
{
    if (map.values == nullptr || mask.words == nullptr)
        return;
    const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int32_t x1 = std::min({rect.x1, map.width, mask.width / 2});
    const int32_t y1 = std::min({rect.y1, map.height, mask.height / 2});
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            map.At(x, y) = mask.CountPixel(x, y) != 0 ? 1.0f : 0.0f;
}

// A recursive Gaussian: each value depends on the three filtered before it, so the cost per cell
// does not grow with sigma. Rows are filtered in place forward and backward, then columns
// likewise. A sigma of zero, a negative one or NaN leaves the map as it is.
void GaussianBlur(FloatMap& map, float sigma, const Rect& rect)
{
    if (map.values == nullptr || !(sigma > 0.0f))
        return;
    // Turns sigma into the filter's own parameter q. The square root form is used only below 2.5,
    // where its argument stays at or above about 0.33; it would turn negative for sigma above
    // roughly 3.7.
    const float q = sigma >= 2.5f ? 0.98711f * sigma - 0.96330f : 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * sigma);
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    // Makes the weights sum to 1, so a flat area keeps its level: B v + (b1 + b2 + b3) v / b0 = v.
    const float B = 1.0f - (b1 + b2 + b3) / b0;
    // Each line reads three cells before its span and three after it as starting values. The
    // margin of 4 keeps those reads inside the map; cells within the margin are not filtered.
    const int32_t xs = std::max(rect.x0, 4), xe = std::min(rect.x1, map.width - 4);
    const int32_t ys = std::max(rect.y0, 4), ye = std::min(rect.y1, map.height - 4);
    if (xs >= xe || ys >= ye)
        return;
    // Every value is B * v + (b1 * w1 + b2 * w2 + b3 * w3) / b0 over the three values before it
    // (forward, then backward from the span's end). Independent lines run side by side, four
    // columns in one vector and four rows interleaved, and up to four such groups step in turn
    // (sixteen lines), each value's operations unchanged, so the result is that of one line at a
    // time while the division's latency and the column stride no longer bound it.
    const ptrdiff_t pitch = map.pitch;
    // G groups of four adjacent columns from `first` down `count` rows. The groups' filters are
    // independent, so their steps interleave and one group's division waits behind another's.
    auto columns = [&]<int G>(float* first, int32_t count) {
        const __m128 vB = _mm_set1_ps(B), v0 = _mm_set1_ps(b0), v1 = _mm_set1_ps(b1), v2 = _mm_set1_ps(b2),
                     v3 = _mm_set1_ps(b3);
        auto step = [&](float* at, __m128& w1, __m128& w2, __m128& w3) {
            const __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v1, w1), _mm_mul_ps(v2, w2)), _mm_mul_ps(v3, w3));
            const __m128 w = _mm_add_ps(_mm_mul_ps(vB, _mm_loadu_ps(at)), _mm_div_ps(h, v0));
            _mm_storeu_ps(at, w);
            w3 = w2, w2 = w1, w1 = w;
        };
        __m128 w1[G], w2[G], w3[G];
        // The filter's history starts from the three rows above the span, nearest first, rather
        // than from zero, which would darken the span's edge.
        for (int g = 0; g < G; ++g)
            w1[g] = _mm_loadu_ps(first + 4 * g - pitch), w2[g] = _mm_loadu_ps(first + 4 * g - 2 * pitch),
            w3[g] = _mm_loadu_ps(first + 4 * g - 3 * pitch);
        for (int32_t i = 0; i < count; ++i)
            for (int g = 0; g < G; ++g)
                step(first + 4 * g + i * pitch, w1[g], w2[g], w3[g]);
        float* end = first + count * pitch;
        // The backward pass starts from the three rows below the span, which the forward pass did
        // not touch, and then runs over the forward results.
        for (int g = 0; g < G; ++g)
            w1[g] = _mm_loadu_ps(end + 4 * g), w2[g] = _mm_loadu_ps(end + 4 * g + pitch),
            w3[g] = _mm_loadu_ps(end + 4 * g + 2 * pitch);
        for (int32_t i = count - 1; i >= 0; --i)
            for (int g = 0; g < G; ++g)
                step(first + 4 * g + i * pitch, w1[g], w2[g], w3[g]);
    };
    // `lines` (1 to 4) lines of `count` values from first[k] (k < lines), `stride` apart.
    auto lines = [&](float* const* first, int lines, int32_t count, ptrdiff_t stride) {
        float w1[4], w2[4], w3[4];
        for (int k = 0; k < lines; ++k)
            w1[k] = first[k][-stride], w2[k] = first[k][-2 * stride], w3[k] = first[k][-3 * stride];
        for (int32_t i = 0; i < count; ++i)
            for (int k = 0; k < lines; ++k) {
                float& v = first[k][i * stride];
                const float w = B * v + (b1 * w1[k] + b2 * w2[k] + b3 * w3[k]) / b0;
                v = w;
                w3[k] = w2[k], w2[k] = w1[k], w1[k] = w;
            }
        for (int k = 0; k < lines; ++k) {
            const float* end = first[k] + count * stride;
            w1[k] = end[0], w2[k] = end[stride], w3[k] = end[2 * stride];
        }
        for (int32_t i = count - 1; i >= 0; --i)
            for (int k = 0; k < lines; ++k) {
                float& v = first[k][i * stride];
                const float w = B * v + (b1 * w1[k] + b2 * w2[k] + b3 * w3[k]) / b0;
                v = w;
                w3[k] = w2[k], w2[k] = w1[k], w1[k] = w;
            }
    };
    // G groups of four rows side by side: 4 x 4 blocks turned so each vector holds one column of
    // a group's four rows, then turned back; the groups' steps interleave as the columns' do.
    auto rows = [&]<int G>(float* const* row, int32_t count) {
        const __m128 vB = _mm_set1_ps(B), v0 = _mm_set1_ps(b0), v1 = _mm_set1_ps(b1), v2 = _mm_set1_ps(b2),
                     v3 = _mm_set1_ps(b3);
        auto step = [&](__m128 v, __m128& w1, __m128& w2, __m128& w3) {
            const __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v1, w1), _mm_mul_ps(v2, w2)), _mm_mul_ps(v3, w3));
            const __m128 w = _mm_add_ps(_mm_mul_ps(vB, v), _mm_div_ps(h, v0));
            w3 = w2, w2 = w1, w1 = w;
            return w;
        };
        auto column = [&](int g, int32_t i) {
            float* const* r = row + 4 * g;
            return _mm_setr_ps(r[0][i], r[1][i], r[2][i], r[3][i]);
        };
        auto put = [&](int g, int32_t i, __m128 w) {
            alignas(16) float out[4];
            _mm_store_ps(out, w);
            for (int k = 0; k < 4; ++k)
                row[4 * g + k][i] = out[k];
        };
        __m128 w1[G], w2[G], w3[G];
        for (int g = 0; g < G; ++g)
            w1[g] = column(g, -1), w2[g] = column(g, -2), w3[g] = column(g, -3);
        // The four columns from `at` of each group's four rows, stepped forward or backward.
        auto block = [&](int32_t at, bool backward) {
            __m128 c[G][4];
            for (int g = 0; g < G; ++g) {
                float* const* r = row + 4 * g;
                c[g][0] = _mm_loadu_ps(r[0] + at), c[g][1] = _mm_loadu_ps(r[1] + at);
                c[g][2] = _mm_loadu_ps(r[2] + at), c[g][3] = _mm_loadu_ps(r[3] + at);
                _MM_TRANSPOSE4_PS(c[g][0], c[g][1], c[g][2], c[g][3]);
            }
            for (int k = 0; k < 4; ++k)
                for (int g = 0; g < G; ++g) {
                    // Going backward, the columns inside a block must also be taken last to first,
                    // because each step needs the result to its right.
                    __m128& v = c[g][backward ? 3 - k : k];
                    v = step(v, w1[g], w2[g], w3[g]);
                }
            for (int g = 0; g < G; ++g) {
                _MM_TRANSPOSE4_PS(c[g][0], c[g][1], c[g][2], c[g][3]);
                float* const* r = row + 4 * g;
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_ps(r[k] + at, c[g][k]);
            }
        };
        int32_t i = 0;
        // With count = 10, blocks cover 0 to 3 and 4 to 7, and columns 8 and 9 go one at a time.
        // The backward pass must mirror this: 9 and 8 singly, then the blocks at 4 and 0.
        for (; i + 4 <= count; i += 4) {
            block(i, false);
        }
        for (; i < count; ++i)
            for (int g = 0; g < G; ++g)
                put(g, i, step(column(g, i), w1[g], w2[g], w3[g]));
        for (int g = 0; g < G; ++g)
            w1[g] = column(g, count), w2[g] = column(g, count + 1), w3[g] = column(g, count + 2);
        i = count - 1;
        for (; i >= 0 && (i + 1) % 4 != 0; --i)
            for (int g = 0; g < G; ++g)
                put(g, i, step(column(g, i), w1[g], w2[g], w3[g]));
        for (; i >= 3; i -= 4) {
            block(i - 3, true);
        }
    };
    // Takes the widest group that still fits. For example, 31 rows are done as 16, 8, 4 and then 3
    // single ones. G cannot be deduced from the arguments, hence the explicit operator() calls.
    int32_t y = ys;
    for (; y + 16 <= ye; y += 16) {
        float* group[16];
        for (int k = 0; k < 16; ++k)
            group[k] = &map.At(xs, y + k);
        rows.template operator()<4>(group, xe - xs);
    }
    for (; y + 8 <= ye; y += 8) {
        float* group[8];
        for (int k = 0; k < 8; ++k)
            group[k] = &map.At(xs, y + k);
        rows.template operator()<2>(group, xe - xs);
    }
    for (; y + 4 <= ye; y += 4) {
        float* group[4] = {&map.At(xs, y), &map.At(xs, y + 1), &map.At(xs, y + 2), &map.At(xs, y + 3)};
        rows.template operator()<1>(group, xe - xs);
    }
    for (; y < ye; ++y) {
        float* row = &map.At(xs, y);
        lines(&row, 1, xe - xs, 1);
    }
    // Columns run only after all rows are finished, since they filter the row results.
    int32_t x = xs;
    for (; x + 16 <= xe; x += 16)
        columns.template operator()<4>(&map.At(x, ys), ye - ys);
    for (; x + 8 <= xe; x += 8)
        columns.template operator()<2>(&map.At(x, ys), ye - ys);
    for (; x + 4 <= xe; x += 4)
        columns.template operator()<1>(&map.At(x, ys), ye - ys);
    for (; x < xe; ++x) {
        float* column = &map.At(x, ys);
        lines(&column, 1, ye - ys, pitch);
    }
}

// Fills the map with each pixel's approximate distance, in pixels, to the nearest outline pixel.
// One sweep goes down and one up, each improving a row from its finished neighbour row and then in
// both directions along itself. Until the last loop the float cells hold pairs of 16-bit offsets,
// so the map must not be read as floats before then.
void DistanceTransform(FloatMap& map, const SubsampleMask& outline, const Rect& rect)
{
    if (map.values == nullptr || outline.words == nullptr)
        return;
    const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int32_t x1 = std::min({rect.x1, map.width, outline.width / 2});
    const int32_t y1 = std::min({rect.y1, map.height, outline.height / 2});
    if (x0 >= x1 || y0 >= y1)
        return;
    // The starting offset stands for "nothing found yet". The cap keeps sums of squares inside
    // int32 even one step further on: 2 x 32001^2 is 2,048,128,002, below 2^31.
    const int16_t farX = int16_t(std::min(map.width, 32000)), farY = int16_t(std::min(map.height, 32000));
    // Each cell holds the offset (dx, dy) to its nearest outline pixel found so far. The passes
    // carry the cell they improve and the neighbour just written in locals (the same values the
    // map holds), rather than reading both back from the map for every comparison.
    float* const values = map.values;
    const size_t pitch = size_t(map.pitch);
    struct Cell {
        int16_t x, y;
    };
    auto load = [&](int32_t x, int32_t y) {
        Cell c;
        std::memcpy(&c, &values[size_t(x) + size_t(y) * pitch], 4);
        return c;
    };
    auto store = [&](int32_t x, int32_t y, Cell c) { std::memcpy(&values[size_t(x) + size_t(y) * pitch], &c, 4); };
    // The cell improved by the neighbour's offset plus (ox, oy) when that is strictly nearer.
    auto consider = [](Cell c, Cell n, int ox, int oy) {
        const int32_t kx = n.x + ox, ky = n.y + oy;
        if (kx * kx + ky * ky < int32_t(c.x) * c.x + int32_t(c.y) * c.y)
            c = Cell{int16_t(kx), int16_t(ky)};
        return c;
    };
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const bool on = outline.CountPixel(x, y) != 0;
            store(x, y, on ? Cell{0, 0} : Cell{farX, farY});
        }
    // The comparisons with the row above (or below) depend on nothing else of the row, so they
    // run for the whole row first, four cells to a vector: a cell's squared length is one
    // multiply-add of its two 16-bit halves. The comparisons along the row then follow in order,
    // each cell's after its own vertical one, as one pass doing both per cell gives. A cell only
    // ever gets nearer than its first, far value, so on maps up to 16384 pixels a side every
    // offset (and the offset one step on) stays well inside 16 bits and its squared length inside
    // 32, as the vectors need; larger maps compare one cell at a time.
    const bool vectors = farX <= 16384 && farY <= 16384;
    auto vertical = [&](int32_t y, int32_t from, int oy) {
        // Puts oy in the upper half of each 32-bit lane, where y lies in memory, with 0 for x. The
        // 16-bit addition keeps a carry in one half from reaching the other. Shifting as unsigned
        // avoids shifting a negative value.
        const __m128i offset = _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(oy))) << 16));
        float* row = &values[size_t(y) * pitch];
        const float* other = &values[size_t(from) * pitch];
        int32_t x = x0;
        for (; vectors && x + 4 <= x1; x += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i k = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x)), offset);
            const __m128i nearer = _mm_cmplt_epi32(_mm_madd_epi16(k, k), _mm_madd_epi16(c, c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                             _mm_or_si128(_mm_and_si128(nearer, k), _mm_andnot_si128(nearer, c)));
        }
        for (; x < x1; ++x)
            store(x, y, consider(load(x, y), load(x, from), 0, oy));
    };
    for (int32_t y = y0; y < y1; ++y) {
        if (y > y0)
            vertical(y, y - 1, 1);
        Cell left{};
        for (int32_t x = x0; x < x1; ++x) {
            Cell c = load(x, y);
            if (x > x0)
                c = consider(c, left, 1, 0);
            store(x, y, c);
            left = c;
        }
        // The last cell has no right neighbour within the rect, so the way back starts from it and
        // improves the cell before it first.
        Cell right = left;
        for (int32_t x = x1 - 2; x >= x0; --x) {
            const Cell c = consider(load(x, y), right, -1, 0);
            store(x, y, c);
            right = c;
        }
    }
    // The upward sweep brings in outline pixels lying below, which the downward one could not see.
    // It depends on the downward results and has to follow them.
    for (int32_t y = y1 - 1; y >= y0; --y) {
        if (y < y1 - 1)
            vertical(y, y + 1, -1);
        Cell right{};
        for (int32_t x = x1 - 1; x >= x0; --x) {
            Cell c = load(x, y);
            if (x < x1 - 1)
                c = consider(c, right, -1, 0);
            store(x, y, c);
            right = c;
        }
        Cell left = right;
        for (int32_t x = x0 + 1; x < x1; ++x) {
            const Cell c = consider(load(x, y), left, 1, 0);
            store(x, y, c);
            left = c;
        }
    }
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const Cell c = load(x, y);
            // Replaces the offset pair by its length, so (3, 4) becomes 5. Each cell is loaded
            // before its own bytes are overwritten.
            values[size_t(x) + size_t(y) * pitch] = std::sqrt(float(int32_t(c.x) * c.x + int32_t(c.y) * c.y));
        }
}

// ---- the rasteriser ----

Rasterizer::Rasterizer() = default;

// Words needed for one mask of a width x height pixel canvas, at two subsamples per pixel in both
// directions. Buffers passed to AttachMemory must hold at least this many.
size_t Rasterizer::MaskWords(int32_t width, int32_t height)
{
    return size_t(SubsampleMask::PitchFor(2 * width)) * size_t(2 * std::max(height, 0));
}

// Sets sizes and rewinds the stages but leaves the buffer pointers alone, so memory must be
// attached afterwards at the new size. Negative dimensions become 0.
void Rasterizer::Init(int32_t width, int32_t height)
{
    W = std::max(width, 0), H = std::max(height, 0);
    maskW = 2 * W, maskH = 2 * H;
    const int32_t pitch = SubsampleMask::PitchFor(maskW);
    for (SubsampleMask* m : {&fillMask, &outlineMask, &strokeMask}) {
        m->width = maskW, m->height = maskH, m->pitch = pitch;
    }
    floatMap.width = W, floatMap.height = H, floatMap.pitch = W;
    stage = 0;
    shapeIndex = 0;
}

// Keeps plain pointers and does not own them, so the caller must keep the buffers alive while
// stages run. A null buffer is allowed: the stages that need it check for it and skip their work.
void Rasterizer::AttachMemory(uint32_t* fill, uint32_t* outline, uint32_t* stroke, float* map)
{
    fillMask.words = fill;
    outlineMask.words = outline;
    strokeMask.words = stroke;
    floatMap.values = map;
}

// Borrows the memory of locked scratch textures as masks and, on request, as the float map. A
// failure does not stop the loop: usable buffers are still attached, the others stay null, and the
// result is false.
bool Rasterizer::AttachScratchMemory(bool withFloatMap)
{
    // Releases locks from an earlier call first; otherwise mLocks would be overwritten and those
    // textures would remain locked.
    DetachScratchMemory();
    const uint32_t keys[4] = {kFillMaskTexture, kOutlineMaskTexture, kStrokeMaskTexture, kFloatMapTexture};
    const size_t maskBytes = MaskWords(W, H) * 4;
    const size_t needed[4] = {maskBytes, maskBytes, maskBytes, FloatCount(W, H) * 4};
    void* buffers[4] = {};
    bool ok = true;
    for (int i = 0; i < (withFloatMap ? 4 : 3); ++i) {
        eTextureInfo* texture = eFindTextureInfo(keys[i]);
        if (texture == nullptr) {
            ok = false;
            continue;
        }
        uint8_t* memory = LockSkinTexture(texture);
        if (memory == nullptr) {
            ok = false;
            continue;
        }
        // Recorded before the alignment and size test, so that a texture which was locked but
        // found unusable is still unlocked by DetachScratchMemory.
        mLocks[i].texture = texture;
        if ((reinterpret_cast<uintptr_t>(memory) & 15u) == 0 && SkinLevelBytes(texture) >= needed[i])
            buffers[i] = memory;
        else
            ok = false;
    }
    AttachMemory(static_cast<uint32_t*>(buffers[0]), static_cast<uint32_t*>(buffers[1]),
                 static_cast<uint32_t*>(buffers[2]), static_cast<float*>(buffers[3]));
    return ok;
}

void Rasterizer::DetachScratchMemory()
{
    for (Lock& lock : mLocks)
        if (lock.texture != nullptr) {
            UnlockSkinTexture(static_cast<eTextureInfo*>(lock.texture));
            lock.texture = nullptr;
        }
    // The pointers refer to texture memory that has just been unlocked, so they are cleared before
    // a later stage can write through them.
    AttachMemory(nullptr, nullptr, nullptr, nullptr);
}

void Rasterizer::SetColourSwaps(const uint32_t* keys, const uint32_t* colours, int count)
{
    // Limits the count to the four entries the swap tables are used for; further pairs are
    // ignored.
    swapCount = std::clamp(count, 0, 4);
    for (int i = 0; i < swapCount; ++i)
        swapKeys[i] = keys[i], swapColours[i] = colours[i];
}

// The first matching key wins and a colour without a match comes back unchanged. The replacement
// is not looked up again, so swapping A to B and B to A exchanges the two.
uint32_t Rasterizer::SwapColour(uint32_t key) const
{
    for (int i = 0; i < swapCount; ++i)
        if (swapKeys[i] == key)
            return swapColours[i];
    return key;
}

const Shape* Rasterizer::CurrentShape() const
{
    if (vinyl == nullptr || shapeIndex < 0 || shapeIndex >= vinyl->ShapeCount())
        return nullptr;
    return &vinyl->shapes[size_t(shapeIndex)];
}

// With effects enabled the answer is true for all stages; the table matters only when they are
// off.
bool Rasterizer::IsStageAlwaysOn(int s) const { return effectsEnabled != 0 || (s >= 0 && s < 16 && kAlwaysOn[s] != 0); }

// Decides whether the current stage has work for the current shape. In single colour mode only
// stages 1 to 3 and 7 can answer true. Stages 0 and 15 always answer false, which lets Step walk
// off the start and recognise the end.
bool Rasterizer::IsStageNeeded() const
{
    const Shape* shape = CurrentShape();
    if (shape == nullptr || !IsStageAlwaysOn(stage))
        return false;
    const bool effects = !singleColourMode;
    switch (stage) {
    case 1:
    case 2:
    case 3: return true;
    case 4:
    case 5:
    case 6: return effects && shape->hasShadow;
    case 7: return singleColourMode || shape->hasFill;
    // Stages 9 and 10 prepare the distance map that both kinds of edge band read, so either record
    // is enough to need them.
    case 8: return effects && shape->hasGradient;
    case 9:
    case 10: return effects && (shape->hasEdgeBand || shape->hasOffsetEdgeBand);
    case 11: return effects && shape->hasEdgeBand;
    case 12: return effects && shape->hasOffsetEdgeBand;
    case 13:
    case 14: return effects && shape->hasOutline;
    default: return false;
    }
}

void Rasterizer::NextStage()
{
    if (stage < 14) {
        ++stage;
        return;
    }
    if (stage == 14) {
        ++shapeIndex;
        // The next shape restarts at 2, not 1, because the size and transform from stage 1 hold
        // for the whole vinyl. Without a vinyl, or after its last shape, the stage becomes 15 and
        // stays there.
        stage = vinyl != nullptr && shapeIndex < vinyl->ShapeCount() ? 2 : 15;
    }
}

// Advances the drawing and returns true once stage 15 is reached. In single colour mode it runs
// stages until the budget is spent, and at least one. Otherwise the budget is ignored: unneeded
// stages are passed over and exactly one needed stage runs per call.
bool Rasterizer::Step(float budgetMs)
{
    if (singleColourMode) {
        const uint32_t start = bGetTicker();
        do {
            RunStage();
            NextStage();
        } while (stage != 15 && budgetMs - bGetTickerElapsed(start) > 0.0f);
        return stage == 15;
    }
    while (!IsStageNeeded()) {
        if (stage == 15)
            return true;
        NextStage();
    }
    RunStage();
    NextStage();
    // Stays false even after the last needed stage; the following call finds stage 15 and reports
    // the end.
    return false;
}

void Rasterizer::RunToEnd()
{
    while (stage != 15) {
        RunStage();
        NextStage();
    }
}

void Rasterizer::ResetBounds()
{
    // Minima above maxima, so the first traced cell replaces them all. The pixel rectangle is
    // empty until RasterizeShape sets it.
    minX = minY = 0xFFFF;
    maxX = maxY = 0;
    pixelRect = Rect{0xFFFF, 0xFFFF, 0, 0};
}

// Widens a rectangle and clips it to the canvas; by = 0 only clips. Ends are exclusive and may
// reach W and H, while starts stop at W - 1 and H - 1.
Rect Rasterizer::Grow(const Rect& r, int32_t by) const
{
    Rect g;
    g.x0 = std::clamp(r.x0 - by, 0, std::max(W - 1, 0));
    g.y0 = std::clamp(r.y0 - by, 0, std::max(H - 1, 0));
    g.x1 = std::clamp(r.x1 + by, 0, W);
    g.y1 = std::clamp(r.y1 + by, 0, H);
    return g;
}

void Rasterizer::RunStage()
{
    if (!IsStageNeeded())
        return;
    const Shape& shape = *CurrentShape();
    switch (stage) {
    case 1: {
        frameScaleX = float(2 * W);
        frameScaleY = float(2 * H);
        // Shapes are placed with this copy, so changing transform between steps does not shift the
        // remaining shapes of a vinyl in progress.
        frameTransform = transform;
        const float vx = float(W) * (transform.a + transform.c);
        const float vy = float(H) * (transform.b + transform.d);
        // The length in pixels of the unit square's transformed diagonal, on which effect widths
        // and offsets are based. With W = H = 256 and a = d = 0.5 the diagonal is (128, 128) and
        // scale is about 181.
        scale = std::sqrt(vx * vx + vy * vy);
        break;
    }
    case 2:
        // Stage 4 writes only inside pixelRect, while the blur and the shadow reach further out,
        // so remains of the previous shape's distance map must be gone.
        if (!singleColourMode && IsStageAlwaysOn(5) && floatMap.values != nullptr)
            std::memset(floatMap.values, 0, FloatCount(W, H) * 4);
        ResetBounds();
        break;
    case 3:
        if (fillMask.words != nullptr && outlineMask.words != nullptr)
            RasterizeShape(shape);
        break;
    case 4: FloatMapFromMaskMax(floatMap, fillMask, pixelRect); break;
    case 5: {
        const float sigma = float(double(shape.shadow.blurRadius) * double(scale));
        // A Gaussian fades out within about three sigma. Sigma is truncated first, so 2.7 widens
        // the rectangle by 6 pixels. Stage 6 uses the same rectangle.
        effectRect = Grow(pixelRect, 3 * Trunc(sigma));
        if (sigma != 0.0f)
            GaussianBlur(floatMap, sigma, effectRect);
        break;
    }
    case 6: {
        if (canvas == nullptr || floatMap.values == nullptr)
            break;
        const uint32_t colour = SwapColour(shape.shadow.colour);
        const int32_t dx = Trunc(double(shape.shadow.offsetX) * double(scale));
        const int32_t dy = Trunc(double(shape.shadow.offsetY) * double(scale));
        // The drawn rectangle moves against the offset: with dx = 5, an area spanning 20 to 60 is
        // drawn over 15 to 55. Grow by 0 then clips it to the canvas.
        Rect r{effectRect.x0 - dx, effectRect.y0 - dy, effectRect.x1 - dx, effectRect.y1 - dy};
        r = Grow(r, 0);
        canvas->BlendCoverageMap(floatMap, colour, dx, dy, r, mirror);
        break;
    }
    case 7: {
        if (canvas == nullptr)
            break;
        const uint32_t colour = singleColourMode ? singleColour : SwapColour(shape.fill.colour);
        // The outline's kind picks the sampler for the fill's edge, also in single colour mode,
        // where the outline itself is not drawn. The box filter is used only for a shape without
        // an outline in normal colours.
        if (shape.hasOutline) {
            if (shape.outline.kind == 0)
                canvas->FillMask(Sampler4XAAMinFilter(&fillMask), colour, pixelRect, mirror);
            else if (shape.outline.kind == 1)
                canvas->FillMask(Sampler4XAAMaxFilter(&fillMask), colour, pixelRect, mirror);
            else
                canvas->FillMask(Sampler4XAANoFilter(&fillMask), colour, pixelRect, mirror);
        } else if (singleColourMode) {
            canvas->FillMask(Sampler4XAANoFilter(&fillMask), colour, pixelRect, mirror);
        } else {
            canvas->FillMask(Sampler4XAABoxFilter(&fillMask), colour, pixelRect, mirror);
        }
        break;
    }
    case 8: {
        if (canvas == nullptr)
            break;
        // A copy, because the colour swaps must not alter the shape, which belongs to the vinyl
        // and can be drawn again with other colours.
        Gradient g = shape.gradient;
        g.startColour = SwapColour(g.startColour);
        g.endColour = SwapColour(g.endColour);
        canvas->FillGradient(Sampler4XAABoxFilter(&fillMask), g, pixelRect, mirror);
        break;
    }
    case 9:
        // Three times the sigma of 3.0 used by the next stage, the same reach rule as the shadow.
        // The float map is overwritten here, so the shadow must already have been drawn.
        effectRect = Grow(pixelRect, 9);
        DistanceTransform(floatMap, outlineMask, effectRect);
        break;
    case 10: GaussianBlur(floatMap, 3.0f, effectRect); break;
    case 11: {
        if (canvas == nullptr || floatMap.values == nullptr)
            break;
        const EdgeBandRecord& e = shape.edgeBand;
        // Converts the band to pixels: scale 200, width 0.05 and innerFraction 0.5 give outer 10
        // and inner 5.
        const float outer = float(double(scale) * double(e.width));
        const float inner = float(double(e.innerFraction) * double(outer));
        canvas->BlendDistanceBand(floatMap, 0, 0, outer, inner, e.invert != 0, SwapColour(e.colour),
                                  Sampler4XAAMinFilter(&fillMask), pixelRect, mirror);
        break;
    }
    case 12: {
        if (canvas == nullptr || floatMap.values == nullptr)
            break;
        const OffsetEdgeBandRecord& e = shape.offsetEdgeBand;
        const int32_t dx = Trunc(double(e.offsetX) * double(scale));
        const int32_t dy = Trunc(double(e.offsetY) * double(scale));
        const float outer = float(double(e.width) * double(scale));
        const float inner = float(double(e.innerFraction) * double(outer));
        canvas->BlendDistanceBand(floatMap, dx, dy, outer, inner, true, SwapColour(e.colour),
                                  Sampler4XAAMinFilter(&fillMask), pixelRect, mirror);
        break;
    }
    case 13: {
        // Diameter in subsamples, hence the factor 2.0. Inside and outside strokes are doubled
        // again because the fill mask cuts away about half. With scale 200 and width 0.01, a
        // centred stroke is 4 subsamples (2 pixels) wide; the other kinds use 8, of which about 4
        // remain.
        const float f = shape.outline.kind == 2 ? 1.0f : 2.0f;
        float d = float(double(scale) * double(shape.outline.width) * 2.0 * double(f));
        if (!(d == d) || d < 0.0f)
            d = 0.0f;
        strokeDiameter = std::min(d, kMaxBrushDiameter);
        // Too thin to stamp. The diameter is kept in a member so that stage 14 can make the same
        // test and skip drawing.
        if (strokeDiameter < 1.0f || strokeMask.words == nullptr)
            break;
        const int32_t r = Trunc(strokeDiameter) + 1;
        Rect stamp;
        stamp.x0 = std::clamp(minX - r, 0, maskW - 1);
        stamp.y0 = std::clamp(minY - r, 0, maskH - 1);
        stamp.x1 = std::clamp(maxX + r, 0, maskW - 1);
        stamp.y1 = std::clamp(maxY + r, 0, maskH - 1);
        const Brush brush(strokeDiameter);
        strokeMask.Clear();
        const uint32_t kind = shape.outline.kind;
        // Kind 0 keeps stamps where the fill is set, kind 1 where it is clear, and other kinds
        // pass no constraint, so their stroke covers both sides.
        StampMask(strokeMask, outlineMask, kind <= 1 ? &fillMask : nullptr, brush, stamp, kind == 1);
        break;
    }
    case 14: {
        if (canvas == nullptr || !(strokeDiameter >= 1.0f))
            break;
        // The margin takes a diameter in subsamples as pixels, so it is wider than the stroke can
        // reach, which is about a quarter of that.
        const Rect r = Grow(pixelRect, Trunc(strokeDiameter) + 1);
        canvas->FillMask(Sampler4XAABoxFilter(&strokeMask), SwapColour(shape.outline.colour), r, mirror);
        break;
    }
    default: break;
    }
}

// ---- shape rasterising ----

void Rasterizer::TransformPoint(uint16_t u, uint16_t v, float* X, float* Y) const
{
    const float x = float(double(u) * kUnitCoordinate);
    const float y = float(double(v) * kUnitCoordinate);
    const Transform& t = frameTransform;
    *X = frameScaleX * float(t.a * x + t.c * y + t.tx);
    *Y = frameScaleY * float(t.b * x + t.d * y + t.ty);
}

void Rasterizer::RasterizeShape(const Shape& shape)
{
    // Edges are toggled and cells only added, so leftovers from the previous shape would corrupt
    // both masks.
    fillMask.Clear();
    outlineMask.Clear();
    OutlineTracer tracer;
    tracer.mask = &outlineMask;
    for (uint32_t p = 0; p < shape.pathCount; ++p) {
        const uint32_t segments = shape.PathSegments(p);
        if (segments < 1)
            continue;
        const uint32_t first = shape.PathFirst(p);
        // Neighbouring segments share an end point, so a path uses 3 x segments + 1 points: first
        // = 10 with two segments reads 10 to 16. The 64-bit sum cannot wrap.
        if (uint64_t(first) + 3ull * segments >= shape.pointCount)
            continue; // the loader refuses such paths; never read past the table
        float Sx, Sy;
        TransformPoint(shape.PointX(first), shape.PointY(first), &Sx, &Sy);
        // The walk's position carries over from one segment to the next, so the toggled edges form
        // one unbroken chain.
        float Cx = Sx, Cy = Sy;
        for (uint32_t s = 0; s < segments; ++s) {
            float px[4], py[4];
            for (int i = 0; i < 4; ++i) {
                const uint32_t index = first + 3 * s + uint32_t(i);
                TransformPoint(shape.PointX(index), shape.PointY(index), &px[i], &py[i]);
            }
            Diff X = Diff::FromBezier(px), Y = Diff::FromBezier(py);
            float n = CurveLengthEstimate(px, py);
            if (!(n > 0.0001f))
                n = 0.0001f;
            // Halves the step until about one subsample is covered. For n = 6, k goes from 1/6
            // through 1/3 and 2/3 to 4/3: three halvings, so dt = 1/8. The guard ends the loop
            // when n is infinite and k stays 0.
            float k = 1.0f / n, dt = 1.0f;
            for (int guard = 0; k < 1.0f && guard < 64; ++guard) {
                k *= 2.0f;
                dt /= 2.0f;
                X.Halve();
                Y.Halve();
            }
            tracer.Reset();
            float t = 0.0f;
            bool mayDouble = true;
            while (t < 1.0f) {
                const float Nx = X.f + X.d1, Ny = Y.f + Y.d1;
                // Aims at steps between half a subsample and one. A step of 1 or more, or one that
                // passes the curve's end, is halved; one below half is doubled if it still fits.
                // After either change doubling is barred until a step is taken, so the two cannot
                // alternate forever.
                const float d2 = (Nx - Cx) * (Nx - Cx) + (Ny - Cy) * (Ny - Cy);
                if ((d2 >= 1.0f || t + dt > 1.0f) && dt > kSmallestStep) {
                    X.Halve();
                    Y.Halve();
                    dt /= 2.0f;
                    mayDouble = false;
                } else if (d2 < 0.25f && t + 2.0f * dt <= 1.0f && mayDouble) {
                    X.Double();
                    Y.Double();
                    dt *= 2.0f;
                    mayDouble = false;
                } else {
                    // The accepted step is shorter than one subsample unless dt has reached its
                    // smallest size, so it crosses at most one row, which is what ToggleEdgeStep
                    // expects.
                    ToggleEdgeStep(Cx, Cy, Nx, Ny);
                    // Records the cell where the step starts; its end is recorded as the start of
                    // the next step.
                    const int32_t ix = Trunc(Cx), iy = Trunc(Cy);
                    minX = std::min(minX, ix), maxX = std::max(maxX, ix);
                    minY = std::min(minY, iy), maxY = std::max(maxY, iy);
                    tracer.Add(ix, iy);
                    Cx = Nx, Cy = Ny;
                    X.Advance();
                    Y.Advance();
                    t += dt;
                    mayDouble = true;
                }
            }
            tracer.Flush();
        }
        // Joins the path's last point back to its first. An open gap would leave rows with an odd
        // number of crossings and so a wrong fill. When the two points coincide, no row is crossed
        // and nothing is toggled.
        ToggleEdge(Cx, Cy, Sx, Sy);
    }
    // Points may lie off the canvas, so the bounds are brought back inside the mask before they
    // limit the fill and, in stage 13, the stamping.
    minX = std::clamp(minX, 0, std::max(maskW - 1, 0));
    maxX = std::clamp(maxX, 0, std::max(maskW - 1, 0));
    minY = std::clamp(minY, 0, std::max(maskH - 1, 0));
    maxY = std::clamp(maxY, 0, std::max(maskH - 1, 0));
    // The exclusive ends may reach W and H, so a layer can cover the canvas's last column and row.
    pixelRect.x0 = std::min(W - 1, std::max(0, minX / 2));
    // Two subsamples make a pixel and the end is exclusive: minX = 5 and maxX = 10 give pixels 2
    // to 5, that is x0 = 2 and x1 = 6.
    pixelRect.x1 = std::min(W, std::max(0, maxX / 2 + 1));
    pixelRect.y0 = std::min(H - 1, std::max(0, minY / 2));
    pixelRect.y1 = std::min(H, std::max(0, maxY / 2 + 1));
    // Runs once, after the paths have all been toggled, because the crossings of all paths
    // together decide what is filled.
    fillMask.XorFill(minX, minY, maxX, maxY);
}

void Rasterizer::ToggleEdgeStep(float x0, float y0, float x1, float y1) { ToggleEdgeImpl(x0, y0, x1, y1, true); }
void Rasterizer::ToggleEdge(float x0, float y0, float x1, float y1) { ToggleEdgeImpl(x0, y0, x1, y1, false); }

// Toggles one bit in each row the edge crosses, at the first subsample right of the crossing. A
// row counts if it lies above the lower end and not above the higher one in value, so a point
// shared by two edges is not counted twice.
void Rasterizer::ToggleEdgeImpl(float ax, float ay, float bx, float by, bool singleStep)
{
    float xl = ax, yl = ay, xh = bx, yh = by;
    if (by < ay)
        xl = bx, yl = by, xh = ax, yh = ay;
    // For non-negative y this is the first whole row past yl. From 2.3 to 5.1 the rows are 3, 4
    // and 5, so count is 3; an edge between two rows gives 0.
    const int32_t firstY = Trunc(yl + 1.0f);
    const int32_t count = Trunc(float(Trunc(yh + 1.0f) - 1) - float(firstY)) + 1;
    if (singleStep ? count != 1 : count <= 0)
        return;
    float slope = 0.0f, x;
    // A nearly flat edge would divide by almost nothing, so the crossing is taken at its middle.
    if (yh - yl < 0.0001f) {
        x = (xl + xh) / 2.0f;
    } else {
        slope = float((xh - xl) / (yh - yl));
        x = xl + (float(firstY) - yl) * slope;
    }
    int32_t y = firstY;
    int32_t remaining = count;
    // Rows above the mask toggle nothing: skip them at once.
    if (y < 0) {
        // An edge starting at row -3 with 5 rows skips 3 and toggles rows 0 and 1. A skip beyond
        // 65536 rows uses one multiplication, which bounds the time at the cost of slightly
        // different rounding.
        const int32_t skip = std::min(remaining, -y);
        if (skip <= 65536)
            for (int32_t i = 0; i < skip; ++i)
                x += slope; // the same sums as walking the rows
        else
            x += slope * float(skip);
        y += skip;
        remaining -= skip;
    }
    for (; remaining > 0 && y < maskH; --remaining, ++y, x += slope) {
        int32_t bit = Trunc(x + 1.0f);
        // A crossing right of the mask has nothing to its right to fill and is dropped. One left
        // of it must be kept, at column 0, or the whole row would lose a crossing and its fill
        // would be reversed.
        if (bit >= maskW)
            continue;
        if (bit < 0)
            bit = 0;
        fillMask.Toggle(bit, y);
    }
}

} // namespace VinylSystem
