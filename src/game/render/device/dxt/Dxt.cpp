#include "game/render/device/dxt/Dxt.h"

#include "packages/jobs/JobAllocator.h"
#include "packages/jobs/LocalBackend.h"
#include "packages/jobs/Manager.h"
#include "packages/jobs/ParallelForEach.h"

#include <algorithm>
#include <immintrin.h>
#include <cstring>
#include <new>

namespace Dxt {
namespace {

constexpr int kCacheSize = 20;
constexpr int kCacheLanes = 24; // the cache rounded up to whole eight-key vectors
constexpr int kWorkingArea = 65536;

inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }
inline int Third(int a, int b) { return (a * 43691 + b * 21845) >> 16; } // two thirds a, one third b

inline int Red(uint16_t c) { return c >> 11; }
inline int Green(uint16_t c) { return (c >> 5) & 63; }
inline int Blue(uint16_t c) { return c & 31; }
inline uint16_t Pack(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }

inline int Square(int v) { return v * v; }

inline int DistanceRGB(const uint8_t* p, const uint8_t* e)
{
    return Square(p[0] - e[0]) + Square(p[1] - e[1]) + Square(p[2] - e[2]);
}

inline int PickNearest(const int d[4])
{
    if (d[3] < d[0] && d[3] < d[1] && d[3] < d[2])
        return 3;
    if (d[2] < d[0] && d[2] < d[1])
        return 2;
    if (d[1] < d[0])
        return 1;
    return 0;
}

struct Range {
    int lo = 0;
    int hi = -1;
};

struct Box {
    Range r, g, b;
};

// Whether one of the 24 keys is `key` (never 0), eight keys an instruction.
__attribute__((target("avx2"))) bool CachedInLanes(const uint32_t* cache, uint32_t key)
{
    const __m256i k = _mm256_set1_epi32(int(key));
    const __m256i* c = reinterpret_cast<const __m256i*>(cache);
    const __m256i hits = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(_mm256_load_si256(c), k),
                                                          _mm256_cmpeq_epi32(_mm256_load_si256(c + 1), k)),
                                         _mm256_cmpeq_epi32(_mm256_load_si256(c + 2), k));
    return !_mm256_testz_si256(hits, hits);
}

inline void Palette(uint16_t c0, uint16_t c1, uint8_t palette[4][4])
{
    const uint16_t c[2] = {c0, c1};
    for (int i = 0; i < 2; ++i) {
        palette[i][0] = uint8_t(Expand5(Blue(c[i])));
        palette[i][1] = uint8_t(Expand6(Green(c[i])));
        palette[i][2] = uint8_t(Expand5(Red(c[i])));
        palette[i][3] = 255;
    }
    if (c1 < c0) {
        for (int k = 0; k < 3; ++k) {
            palette[2][k] = uint8_t(Third(palette[0][k], palette[1][k]));
            palette[3][k] = uint8_t(Third(palette[1][k], palette[0][k]));
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k)
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) >> 1);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
}

// The search's state for one block.
struct EndpointSearch {
    const uint8_t* block;
    bool lanes = false; // score through `pixels`
    PixelLanes pixels;
    uint8_t red[16], green[16], blue[16];
    // The pairs scored first, a key each (c0 above c1); 0, a pair no pass tries, marks the rest.
    alignas(32) uint32_t cache[kCacheLanes] = {};
    int cached = 0;
    int evaluations = 0;
    Endpoints best;
    int threshold = 0;

    int32_t Evaluate(uint16_t c0, uint16_t c1, int32_t limit)
    {
        const uint32_t key = uint32_t(c0) << 16 | c1;
        if (lanes ? CachedInLanes(cache, key) : Cached(key))
            return kNoError;
        if (cached < kCacheSize)
            cache[cached++] = key;
        ++evaluations;
        uint8_t palette[4][4];
        Palette(c0, c1, palette);
        return lanes ? pixels.Error(palette, limit) : PaletteError(block, palette, limit);
    }

    bool Cached(uint32_t key) const
    {
        for (int i = 0; i < cached; ++i)
            if (cache[i] == key)
                return true;
        return false;
    }

    // Scores the pair; true when the search may end (the new best is within the threshold).
    bool Try(uint16_t c0, uint16_t c1, int32_t* score = nullptr)
    {
        const int32_t s = Evaluate(c0, c1, best.error);
        if (score)
            *score = s;
        if (s < best.error) {
            best.c0 = c0;
            best.c1 = c1;
            best.error = s;
            return s <= threshold;
        }
        return false;
    }
};

// The partial sums of the sixteen smallest distances, in pixel order, to the first above limit.
int32_t SumToLimit(const int32_t* nearest, int32_t limit)
{
    int32_t sum = 0;
    for (int p = 0; p < 16; ++p) {
        sum += nearest[p];
        if (sum > limit)
            break;
    }
    return sum;
}

__attribute__((target("avx2"))) int32_t LanesError(const int16_t* blueGreen, const int16_t* red,
                                                   const uint8_t palette[4][4], int32_t limit)
{
    alignas(32) int32_t nearest[16];
    for (int half = 0; half < 2; ++half) {
        const __m256i bg = _mm256_load_si256(reinterpret_cast<const __m256i*>(blueGreen + 16 * half));
        const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(red + 16 * half));
        __m256i least = _mm256_setzero_si256();
        for (int e = 0; e < 4; ++e) {
            // Each pixel's (blue, green) and (red, 0) differences, squared and summed in pairs.
            const __m256i dbg = _mm256_sub_epi16(bg, _mm256_set1_epi32(palette[e][0] | palette[e][1] << 16));
            const __m256i dr = _mm256_sub_epi16(r, _mm256_set1_epi32(palette[e][2]));
            const __m256i d = _mm256_add_epi32(_mm256_madd_epi16(dbg, dbg), _mm256_madd_epi16(dr, dr));
            least = e == 0 ? d : _mm256_min_epi32(least, d);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(nearest + 8 * half), least);
    }
    // Partial sums only grow: when the whole sum is within the limit, so is every partial sum.
    int32_t total = 0;
    for (int p = 0; p < 16; ++p)
        total += nearest[p];
    return total <= limit ? total : SumToLimit(nearest, limit);
}

Range Around(int component, int below, int above, const Range& bound)
{
    return Range{std::max(bound.lo, component - below), std::min(bound.hi, component + above)};
}

// ChannelPairError's sixteen pixels at once: each squared distance (at most 255 squared) is exact
// in an unsigned 16-bit lane, the least of the four taken unsigned, the sum in 32-bit lanes.
__attribute__((target("avx2"))) int32_t ChannelPairErrorLanes(const int v[4], const uint8_t* channel)
{
    const __m256i pixels = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(channel)));
    __m256i least = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i d = _mm256_sub_epi16(pixels, _mm256_set1_epi16(int16_t(v[i])));
        const __m256i square = _mm256_mullo_epi16(d, d);
        least = i == 0 ? square : _mm256_min_epu16(least, square);
    }
    const __m256i wide = _mm256_add_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(least)),
                                          _mm256_cvtepu16_epi32(_mm256_extracti128_si256(least, 1)));
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}

int32_t ChannelPairError(int a8, int b8, const uint8_t* channel)
{
    const int v[4] = {a8, b8, (a8 * 21845 + b8 * 43691) >> 16, (b8 * 21845 + a8 * 43691) >> 16};
    if (PixelLanes::Available())
        return ChannelPairErrorLanes(v, channel);
    int32_t sum = 0;
    for (int p = 0; p < 16; ++p) {
        int d = Square(channel[p] - v[0]);
        for (int i = 1; i < 4; ++i)
            d = std::min(d, Square(channel[p] - v[i]));
        sum += d;
    }
    return sum;
}

// Each of eight pixels' least distance to four palette entries, three of them (e0, e2, e3) given
// by one channel's component, (value, 0) pairs against the pixels' values of that channel, with
// the pixels' distances in the other two channels to those entries (gr0, gr2, gr3), and the fourth
// entry's whole distance given (least1).
__attribute__((target("avx2"), always_inline)) inline __m256i NearestOfFour(__m256i blueZero, __m256i e0, __m256i e2,
                                                                          __m256i e3, __m256i gr0, __m256i gr2,
                                                                          __m256i gr3, __m256i least1)
{
    const __m256i d0 = _mm256_sub_epi16(blueZero, e0);
    const __m256i d2 = _mm256_sub_epi16(blueZero, e2);
    const __m256i d3 = _mm256_sub_epi16(blueZero, e3);
    const __m256i n0 = _mm256_add_epi32(gr0, _mm256_madd_epi16(d0, d0));
    const __m256i n2 = _mm256_add_epi32(gr2, _mm256_madd_epi16(d2, d2));
    const __m256i n3 = _mm256_add_epi32(gr3, _mm256_madd_epi16(d3, d3));
    return _mm256_min_epi32(_mm256_min_epi32(least1, n0), _mm256_min_epi32(n2, n3));
}

// The running sums of eight 32-bit lanes, lane 0 first.
__attribute__((target("avx2"), always_inline)) inline __m256i RunningSums(__m256i x)
{
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    const __m256i last = _mm256_shuffle_epi32(x, 0xFF);
    return _mm256_add_epi32(x, _mm256_permute2x128_si256(last, last, 0x08));
}

// The sum of eight 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline int32_t LaneSum(__m256i x)
{
    __m128i t = _mm_add_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(t);
}

// Each pixel's least squared distance (its channel value in a 32-bit lane) to any value from lo to
// hi.
__attribute__((target("avx2"), always_inline)) inline __m256i DistanceToSpan(__m256i value, int lo, int hi)
{
    const __m256i d = _mm256_max_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_set1_epi32(lo), value),
                                                        _mm256_sub_epi32(value, _mm256_set1_epi32(hi))),
                                       _mm256_setzero_si256());
    return _mm256_madd_epi16(d, d);
}

// The first or second endpoint pass where the processor has AVX2: one endpoint fixed at the best,
// the other (`moveC0`: c0) over its box, red, then blue, then green innermost. Every candidate
// scored has c0 > c1, four opaque colours; with either endpoint moving, the entries other than the
// fixed one are, per channel, the moving component and the two thirds between it and the fixed
// one, so the pixels' distance to the fixed entry is worked out once, their red and blue distances
// to the three others once for each (red, blue), and a candidate adds its green distances. Only an
// improvement counts in these passes, and a sum cut at the best is an improvement exactly when the
// whole sum is, so the whole sum is taken. Keys are cached as the plain search caches them; a key
// of this pass is never met again in it, so only (red, blue) rows some cached key shares look the
// cache up. A row none of whose candidates can improve on the best (its bound: each pixel's least
// distance over every palette the row's greens can make, each moving green component and third
// anywhere in its span) is not scored; its keys still go to the cache while it has room, as the
// plain search puts them there. True when the search ended at its threshold.
__attribute__((target("avx2"))) bool EndpointPassLanes(EndpointSearch& s, const Box& box, bool moveC0)
{
    const uint16_t fixed = moveC0 ? s.best.c1 : s.best.c0;
    const int Fr = Expand5(Red(fixed)), Fg = Expand6(Green(fixed)), Fb = Expand5(Blue(fixed));
    __m256i redBlue[2], greenZero[2], leastFixed[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i bg = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.pixels.blueGreen + 16 * h));
        const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.pixels.red + 16 * h));
        redBlue[h] = _mm256_or_si256(r, _mm256_slli_epi32(bg, 16));
        greenZero[h] = _mm256_srli_epi32(bg, 16);
        const __m256i drb = _mm256_sub_epi16(redBlue[h], _mm256_set1_epi32(Fr | Fb << 16));
        const __m256i dg = _mm256_sub_epi16(greenZero[h], _mm256_set1_epi32(Fg));
        leastFixed[h] = _mm256_add_epi32(_mm256_madd_epi16(drb, drb), _mm256_madd_epi16(dg, dg));
    }
    const uint32_t rowMask = moveC0 ? 0xF81FFFFFu : 0xFFFFF81Fu;
    const int glo = Expand6(box.g.lo), ghi = Expand6(box.g.hi);
    __m256i greenSpan[3][2];
    for (int h = 0; h < 2; ++h) {
        greenSpan[0][h] = DistanceToSpan(greenZero[h], glo, ghi);
        greenSpan[1][h] = DistanceToSpan(greenZero[h], Third(glo, Fg), Third(ghi, Fg));
        greenSpan[2][h] = DistanceToSpan(greenZero[h], Third(Fg, glo), Third(Fg, ghi));
    }
    for (int r = box.r.lo; r <= box.r.hi; ++r) {
        const int Rm = Expand5(r);
        const int R[3] = {Rm, Third(Rm, Fr), Third(Fr, Rm)};
        for (int b = box.b.lo; b <= box.b.hi; ++b) {
            const uint16_t row = Pack(r, 0, b);
            const uint32_t rowKey = moveC0 ? uint32_t(row) << 16 | fixed : uint32_t(fixed) << 16 | row;
            bool lookUp = false;
            for (int i = 0; i < s.cached; ++i)
                lookUp |= (s.cache[i] & rowMask) == rowKey;
            const int Bm = Expand5(b);
            const int B[3] = {Bm, Third(Bm, Fb), Third(Fb, Bm)};
            __m256i rb[3][2];
            for (int e = 0; e < 3; ++e) {
                const __m256i entry = _mm256_set1_epi32(R[e] | B[e] << 16);
                for (int h = 0; h < 2; ++h) {
                    const __m256i d = _mm256_sub_epi16(redBlue[h], entry);
                    rb[e][h] = _mm256_madd_epi16(d, d);
                }
            }
            int32_t rowBound = 0;
            for (int h = 0; h < 2; ++h)
                rowBound += LaneSum(_mm256_min_epi32(
                    _mm256_min_epi32(leastFixed[h], _mm256_add_epi32(rb[0][h], greenSpan[0][h])),
                    _mm256_min_epi32(_mm256_add_epi32(rb[1][h], greenSpan[1][h]), _mm256_add_epi32(rb[2][h], greenSpan[2][h]))));
            if (rowBound >= s.best.error) {
                for (int g = box.g.lo; g <= box.g.hi && s.cached < kCacheSize; ++g) {
                    const uint16_t v = Pack(r, g, b);
                    if (moveC0 ? !(v > fixed) : !(v < fixed))
                        continue;
                    const uint32_t key = moveC0 ? uint32_t(v) << 16 | fixed : uint32_t(fixed) << 16 | v;
                    if (!(lookUp && s.Cached(key)))
                        s.cache[s.cached++] = key;
                }
                continue;
            }
            for (int g = box.g.lo; g <= box.g.hi; ++g) {
                const uint16_t v = Pack(r, g, b);
                if (moveC0 ? !(v > fixed) : !(v < fixed))
                    continue;
                const uint16_t c0 = moveC0 ? v : fixed, c1 = moveC0 ? fixed : v;
                const uint32_t key = uint32_t(c0) << 16 | c1;
                if (lookUp && s.Cached(key))
                    continue;
                if (s.cached < kCacheSize)
                    s.cache[s.cached++] = key;
                const int Gm = Expand6(g);
                const __m256i e0 = _mm256_set1_epi32(Gm), e1 = _mm256_set1_epi32(Third(Gm, Fg)),
                              e2 = _mm256_set1_epi32(Third(Fg, Gm));
                const __m256i sum = _mm256_add_epi32(
                    NearestOfFour(greenZero[0], e0, e1, e2, rb[0][0], rb[1][0], rb[2][0], leastFixed[0]),
                    NearestOfFour(greenZero[1], e0, e1, e2, rb[0][1], rb[1][1], rb[2][1], leastFixed[1]));
                const int32_t total = LaneSum(sum);
                if (total < s.best.error) {
                    s.best.c0 = c0;
                    s.best.c1 = c1;
                    s.best.error = total;
                    if (total <= s.threshold)
                        return true;
                }
            }
        }
    }
    return false;
}

// The joint pass where the processor has AVX2. Inside it red r0 is above r1, so every candidate
// has c0 > c1 and four opaque colours, and each palette channel depends on that channel's two
// components alone: with the greens and reds of a (g0, g1, r0, r1) set, each pixel's green and red
// distance to each entry is worked out once for all its blue pairs, the distance to entry 1 once
// for each b1, and a candidate adds only its blue distances to entries 0, 2 and 3. Its score is the
// plain search's partial sum: the sixteen running sums are formed at once, and what the search
// takes from a score that is not an improvement (more than 16 above the best at the first sum
// past it, which skips the next c0 blue) is read from which running sums pass the best and which
// pass it by more than 16: the sums only grow, so the first past the best is more than 16 above it
// exactly when both sets are the same. A key scored in this pass is never met again in it (each
// candidate comes once), so only the keys the earlier passes cached are looked up, and only for the
// (g0, g1, r0, r1) sets some cached key shares.
// What a candidate's score decides beyond an improvement, the skip of the next c0 blue, touches
// only the candidates of its own c0 blue run, so a run (and a whole set) none of whose candidates
// can improve on the best is passed over with the same answers: its bound is each pixel's least
// distance over every palette the run can make, the blue components of the moving entries taken
// anywhere in their spans (each component and third only grows with the blues). True when the
// search ended at its threshold.
__attribute__((target("avx2"))) bool JointPassLanes(EndpointSearch& s, const Box& box0, const Box& box1)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i greenRed[2], blueZero[2];
    for (int h = 0; h < 2; ++h) {
        // Per pixel (green, red) and (blue, 0) in 16-bit pairs: a pair's difference squared and
        // summed by one multiply-add.
        const __m256i bg = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.pixels.blueGreen + 16 * h));
        const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.pixels.red + 16 * h));
        greenRed[h] = _mm256_or_si256(_mm256_srli_epi32(bg, 16), _mm256_slli_epi32(r, 16));
        blueZero[h] = _mm256_blend_epi16(bg, zero, 0xAA);
    }
    const __m256i seven = _mm256_set1_epi32(7);
    // The spans of the entries' blue components over the boxes, and each pixel's least distance to
    // them: entry 0 (c0's blue) in every c0 blue run, all four for the bound of a whole set.
    const int b0lo = Expand5(box0.b.lo), b0hi = Expand5(box0.b.hi);
    const int b1lo = Expand5(box1.b.lo), b1hi = Expand5(box1.b.hi);
    __m256i span[4][2];
    for (int h = 0; h < 2; ++h) {
        span[0][h] = DistanceToSpan(blueZero[h], b0lo, b0hi);
        span[1][h] = DistanceToSpan(blueZero[h], b1lo, b1hi);
        span[2][h] = DistanceToSpan(blueZero[h], Third(b0lo, b1lo), Third(b0hi, b1hi));
        span[3][h] = DistanceToSpan(blueZero[h], Third(b1lo, b0lo), Third(b1hi, b0hi));
    }
    // The red pair errors, the same for every green pair: each worked out the first time it is
    // asked for (-1 until then).
    const int redWidth = box1.r.hi - box1.r.lo + 1;
    int32_t redErrors[32 * 32];
    if (box0.r.hi >= box0.r.lo && redWidth > 0)
        std::fill_n(redErrors, (box0.r.hi - box0.r.lo + 1) * redWidth, -1);
    for (int g1 = box1.g.lo; g1 <= box1.g.hi; ++g1)
        for (int g0 = box0.g.hi; g0 >= box0.g.lo; --g0) {
            const int32_t greenError = ChannelPairError6(g0, g1, s.green);
            if (greenError >= s.best.error)
                continue;
            const int G0 = Expand6(g0), G1 = Expand6(g1);
            const int G[4] = {G0, G1, Third(G0, G1), Third(G1, G0)};
            for (int r1 = box1.r.lo; r1 <= box1.r.hi; ++r1)
                for (int r0 = box0.r.hi; r0 >= box0.r.lo && r0 > r1; --r0) {
                    int32_t& redError = redErrors[(r0 - box0.r.lo) * redWidth + (r1 - box1.r.lo)];
                    if (redError < 0)
                        redError = ChannelPairError5(r0, r1, s.red);
                    if (int64_t(greenError) + redError >= s.best.error)
                        continue;
                    const int R0 = Expand5(r0), R1 = Expand5(r1);
                    const int R[4] = {R0, R1, Third(R0, R1), Third(R1, R0)};
                    __m256i gr[4][2];
                    for (int e = 0; e < 4; ++e) {
                        const __m256i entry = _mm256_set1_epi32(G[e] | R[e] << 16);
                        for (int h = 0; h < 2; ++h) {
                            const __m256i d = _mm256_sub_epi16(greenRed[h], entry);
                            gr[e][h] = _mm256_madd_epi16(d, d);
                        }
                    }
                    int32_t setBound = 0;
                    for (int h = 0; h < 2; ++h)
                        setBound += LaneSum(_mm256_min_epi32(
                            _mm256_min_epi32(_mm256_add_epi32(gr[0][h], span[0][h]), _mm256_add_epi32(gr[1][h], span[1][h])),
                            _mm256_min_epi32(_mm256_add_epi32(gr[2][h], span[2][h]), _mm256_add_epi32(gr[3][h], span[3][h]))));
                    if (setBound >= s.best.error)
                        continue;
                    const uint32_t high = uint32_t(Pack(r0, g0, 0)) << 16 | Pack(r1, g1, 0);
                    bool lookUp = false;
                    for (int i = 0; i < s.cached; ++i)
                        lookUp |= (s.cache[i] & 0xFFE0FFE0u) == high;
                    for (int b1 = box1.b.lo; b1 <= box1.b.hi; ++b1) {
                        const int B1 = Expand5(b1);
                        const __m256i entry1 = _mm256_set1_epi32(B1);
                        __m256i least1[2];
                        for (int h = 0; h < 2; ++h) {
                            const __m256i d = _mm256_sub_epi16(blueZero[h], entry1);
                            least1[h] = _mm256_add_epi32(gr[1][h], _mm256_madd_epi16(d, d));
                        }
                        int32_t runBound = 0;
                        for (int h = 0; h < 2; ++h) {
                            const __m256i n2 = _mm256_add_epi32(gr[2][h], DistanceToSpan(blueZero[h], Third(b0lo, B1), Third(b0hi, B1)));
                            const __m256i n3 = _mm256_add_epi32(gr[3][h], DistanceToSpan(blueZero[h], Third(B1, b0lo), Third(B1, b0hi)));
                            runBound += LaneSum(_mm256_min_epi32(_mm256_min_epi32(least1[h], _mm256_add_epi32(gr[0][h], span[0][h])),
                                                                 _mm256_min_epi32(n2, n3)));
                        }
                        if (runBound >= s.best.error)
                            continue;
                        for (int b0 = box0.b.hi; b0 >= box0.b.lo; --b0) {
                            const uint16_t c0 = Pack(r0, g0, b0), c1 = Pack(r1, g1, b1);
                            const int32_t before = s.best.error;
                            if (lookUp && s.Cached(uint32_t(c0) << 16 | c1)) {
                                if (int64_t(kNoError) > int64_t(before) + 16)
                                    --b0;
                                continue;
                            }
                            const int B0 = Expand5(b0);
                            const __m256i e0 = _mm256_set1_epi32(B0), e2 = _mm256_set1_epi32(Third(B0, B1)),
                                          e3 = _mm256_set1_epi32(Third(B1, B0));
                            const __m256i low = RunningSums(NearestOfFour(blueZero[0], e0, e2, e3, gr[0][0], gr[2][0],
                                                                          gr[3][0], least1[0]));
                            const __m256i top = _mm256_add_epi32(
                                RunningSums(NearestOfFour(blueZero[1], e0, e2, e3, gr[0][1], gr[2][1], gr[3][1], least1[1])),
                                _mm256_permutevar8x32_epi32(low, seven));
                            const __m256i past = _mm256_set1_epi32(before);
                            const int pastMask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(low, past))) |
                                                 _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(top, past))) << 8;
                            if (pastMask == 0) { // the whole sum is within the best
                                const int32_t total = _mm256_extract_epi32(top, 7);
                                if (total < before) {
                                    s.best.c0 = c0;
                                    s.best.c1 = c1;
                                    s.best.error = total;
                                    if (total <= s.threshold)
                                        return true;
                                }
                                continue;
                            }
                            // Past the best, so the best is below the largest sum and adding 16 stays in range.
                            const __m256i far = _mm256_set1_epi32(before + 16);
                            const int farMask = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(low, far))) |
                                                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(top, far))) << 8;
                            if (pastMask == farMask)
                                --b0; // far off: the next c0 blue is skipped as well
                        }
                    }
                }
        }
    return false;
}

// Elements of a stream needed to make a multiple of 16 bytes.
int StreamGranularity(int elementSize)
{
    switch (elementSize % 16) {
    case 0: return 1;
    case 8: return 2;
    case 4:
    case 12: return 4;
    default: return elementSize % 2 == 0 ? 8 : 16;
    }
}

} // namespace

uint32_t FormatFlags(int code)
{
    return code == kDxt3 ? kFlagExplicitAlpha : code == kDxt5 ? kFlagInterpolatedAlpha : 0;
}

int BlockBytes(int code)
{
    return code == kDxt1 ? 8 : code == kDxt3 || code == kDxt5 ? 16 : 0;
}

void WriteExplicitAlpha(const uint8_t* block, uint8_t* out)
{
    for (int i = 0; i < 8; ++i) {
        const int a = (block[8 * i + 3] * 15 + 128) / 255;
        const int b = (block[8 * i + 7] * 15 + 128) / 255;
        out[i] = uint8_t(a | b << 4);
    }
}

void WriteInterpolatedAlpha(const uint8_t* block, uint8_t* out)
{
    static const uint8_t kStepIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    int lo = 255, hi = 0;
    for (int p = 0; p < 16; ++p) {
        lo = std::min<int>(lo, block[4 * p + 3]);
        hi = std::max<int>(hi, block[4 * p + 3]);
    }
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    uint64_t bits = 0;
    if (hi != lo) {
        const int span = hi - lo;
        for (int p = 0; p < 16; ++p) {
            // Rounded to the nearest of the 8 steps; with a span of 1 the largest alpha would come
            // out as step 8, past the table, so the step is held at 7.
            const int step = std::min(7, ((block[4 * p + 3] - lo) * 7 + (span + 1) / 2) / span);
            bits |= uint64_t(kStepIndex[step]) << (3 * p);
        }
    }
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}

void BuildPalette(uint16_t c0, uint16_t c1, uint8_t palette[4][4]) { Palette(c0, c1, palette); }

int NearestColourRGB(const uint8_t* pixel, const uint8_t palette[4][4])
{
    int d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = DistanceRGB(pixel, palette[i]);
    return PickNearest(d);
}

int NearestColourRGBA(const uint8_t* pixel, const uint8_t palette[4][4])
{
    int d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = DistanceRGB(pixel, palette[i]) + Square(pixel[3] - palette[i][3]);
    return PickNearest(d);
}

int32_t PaletteError(const uint8_t* block, const uint8_t palette[4][4], int32_t limit)
{
    int32_t nearest[16];
    for (int p = 0; p < 16; ++p) {
        const uint8_t* px = block + 4 * p;
        int d = DistanceRGB(px, palette[0]);
        d = std::min(d, DistanceRGB(px, palette[1]));
        d = std::min(d, DistanceRGB(px, palette[2]));
        nearest[p] = std::min(d, DistanceRGB(px, palette[3]));
    }
    return SumToLimit(nearest, limit);
}

bool PixelLanes::Available()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void PixelLanes::Load(const uint8_t* block)
{
    for (int p = 0; p < 16; ++p) {
        blueGreen[2 * p] = block[4 * p + 0];
        blueGreen[2 * p + 1] = block[4 * p + 1];
        red[2 * p] = block[4 * p + 2];
        red[2 * p + 1] = 0;
    }
}

int32_t PixelLanes::Error(const uint8_t palette[4][4], int32_t limit) const
{
    if (Available())
        return LanesError(blueGreen, red, palette, limit);
    uint8_t block[64];
    for (int p = 0; p < 16; ++p) {
        block[4 * p + 0] = uint8_t(blueGreen[2 * p]);
        block[4 * p + 1] = uint8_t(blueGreen[2 * p + 1]);
        block[4 * p + 2] = uint8_t(red[2 * p]);
        block[4 * p + 3] = 0;
    }
    return PaletteError(block, palette, limit);
}

int32_t ChannelPairError5(int a, int b, const uint8_t* channel)
{
    return ChannelPairError(Expand5(a), Expand5(b), channel);
}

int32_t ChannelPairError6(int a, int b, const uint8_t* channel)
{
    return ChannelPairError(Expand6(a), Expand6(b), channel);
}

Endpoints FindColourEndpoints(const uint8_t* block, int quality)
{
    EndpointSearch s;
    s.block = block;
    if (quality > 0 && PixelLanes::Available()) {
        s.lanes = true;
        s.pixels.Load(block);
    }
    uint16_t values[16];
    for (int p = 0; p < 16; ++p) {
        s.blue[p] = block[4 * p + 0];
        s.green[p] = block[4 * p + 1];
        s.red[p] = block[4 * p + 2];
        values[p] = Pack(s.red[p] >> 3, s.green[p] >> 2, s.blue[p] >> 3);
    }
    std::sort(values, values + 16);
    const int n = int(std::unique(values, values + 16) - values);
    s.best.c0 = values[n - 1];
    s.best.c1 = values[0];
    s.best.error = kNoError;
    if (quality <= 0)
        return s.best;
    s.threshold = quality < 40 ? 4 : quality < 60 ? 3 : quality < 70 ? 1 : 0;

    // Pair pass over the distinct values.
    for (int i = 0; i < n; ++i) {
        for (int j = n - 1; j > i; --j) {
            if (s.Try(values[j], values[i]))
                return s.best;
            if (quality < 20 && s.evaluations >= quality + 1)
                return s.best;
        }
    }
    if (quality < 20 || s.best.error == 0)
        return s.best;

    // Bounds of the refinement, per channel, from the block's range extended by half each way.
    auto bounds = [](const uint8_t* channel, int shift, int top) {
        int lo = 255, hi = 0;
        for (int p = 0; p < 16; ++p) {
            lo = std::min<int>(lo, channel[p]);
            hi = std::max<int>(hi, channel[p]);
        }
        const int lo2 = std::max(0, 2 * lo - hi);
        const int hi2 = std::min(255, 2 * hi - lo);
        return Range{std::max(0, (lo2 >> shift) - 1), std::min(top, (hi2 >> shift) + 2)};
    };
    const Box whole{bounds(s.red, 3, 31), bounds(s.green, 2, 63), bounds(s.blue, 3, 31)};
    Box box0 = whole, box1 = whole;
    if (quality < 100) {
        const int up = quality / 40 + 1, down = quality / 50;
        box0 = Box{Around(Red(s.best.c0), down, up, whole.r), Around(Green(s.best.c0), down, up, whole.g),
                   Around(Blue(s.best.c0), down, up, whole.b)};
        box1 = Box{Around(Red(s.best.c1), down, up, whole.r), Around(Green(s.best.c1), down, up, whole.g),
                   Around(Blue(s.best.c1), down, up, whole.b)};
    }

    // First endpoint pass: c0 over its box, c1 fixed.
    if (s.lanes) {
        if (EndpointPassLanes(s, box0, true))
            return s.best;
    } else {
        const uint16_t c1 = s.best.c1;
        for (int r = box0.r.lo; r <= box0.r.hi; ++r)
            for (int b = box0.b.lo; b <= box0.b.hi; ++b)
                for (int g = box0.g.lo; g <= box0.g.hi; ++g) {
                    const uint16_t c0 = Pack(r, g, b);
                    if (c0 > c1 && s.Try(c0, c1))
                        return s.best;
                }
    }
    // Second endpoint pass: c1 over its box, c0 fixed.
    if (quality > 24 && s.lanes) {
        if (EndpointPassLanes(s, box1, false))
            return s.best;
    } else if (quality > 24) {
        const uint16_t c0 = s.best.c0;
        for (int r = box1.r.lo; r <= box1.r.hi; ++r)
            for (int b = box1.b.lo; b <= box1.b.hi; ++b)
                for (int g = box1.g.lo; g <= box1.g.hi; ++g) {
                    const uint16_t c1 = Pack(r, g, b);
                    if (c1 < c0 && s.Try(c0, c1))
                        return s.best;
                }
    }
    // Joint pass, pruned by the green and then the red channel's error alone.
    if (quality >= 30 && s.lanes)
        return JointPassLanes(s, box0, box1), s.best;
    if (quality >= 30) {
        for (int g1 = box1.g.lo; g1 <= box1.g.hi; ++g1)
            for (int g0 = box0.g.hi; g0 >= box0.g.lo; --g0) {
                const int32_t greenError = ChannelPairError6(g0, g1, s.green);
                if (greenError >= s.best.error)
                    continue;
                for (int r1 = box1.r.lo; r1 <= box1.r.hi; ++r1)
                    for (int r0 = box0.r.hi; r0 >= box0.r.lo && r0 > r1; --r0) {
                        if (int64_t(greenError) + ChannelPairError5(r0, r1, s.red) >= s.best.error)
                            continue;
                        for (int b1 = box1.b.lo; b1 <= box1.b.hi; ++b1)
                            for (int b0 = box0.b.hi; b0 >= box0.b.lo; --b0) {
                                const uint16_t c0 = Pack(r0, g0, b0), c1 = Pack(r1, g1, b1);
                                if (!(c0 > c1))
                                    continue;
                                const int32_t before = s.best.error;
                                int32_t score = 0;
                                if (s.Try(c0, c1, &score))
                                    return s.best;
                                if (int64_t(score) > int64_t(before) + 16)
                                    --b0; // far off: the next c0 blue is skipped as well
                            }
                    }
            }
    }
    return s.best;
}

int32_t WriteColourBlock(const uint8_t* block, uint16_t c0, uint16_t c1, bool rgbOnly, uint8_t* out)
{
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    uint8_t palette[4][4];
    BuildPalette(c0, c1, palette);
    int32_t error = 0;
    for (int row = 0; row < 4; ++row) {
        uint8_t bits = 0;
        for (int x = 0; x < 4; ++x) {
            const uint8_t* px = block + 4 * (4 * row + x);
            const int index = rgbOnly ? NearestColourRGB(px, palette) : NearestColourRGBA(px, palette);
            error += DistanceRGB(px, palette[index]);
            bits = uint8_t(bits | index << (2 * x));
        }
        out[4 + row] = bits;
    }
    return error;
}

int32_t EncodeBlockRun(const uint8_t* block, uint32_t flags, int quality, uint8_t* out)
{
    alignas(16) uint8_t local[64];
    std::memcpy(local, block, 64);
    if (flags & kFlagExplicitAlpha) {
        WriteExplicitAlpha(local, out);
        out += 8;
    } else if (flags & kFlagInterpolatedAlpha) {
        WriteInterpolatedAlpha(local, out);
        out += 8;
    }
    const Endpoints e = FindColourEndpoints(local, quality);
    const bool rgbOnly = (flags & (kFlagExplicitAlpha | kFlagInterpolatedAlpha)) != 0;
    // The written block's own error: the search's score whenever it scored the pair (every scored
    // pair has c0 > c1 and four opaque colours, which both matchings choose alike).
    return WriteColourBlock(local, e.c0, e.c1, rgbOnly, out);
}

int32_t EncodeBlock(const uint8_t* pixels, int width, uint32_t flags, int quality, uint8_t* out)
{
    alignas(16) uint8_t block[64];
    const size_t pitch = size_t(width) * 4;
    for (int row = 0; row < 4; ++row)
        std::memcpy(block + 16 * row, pixels + pitch * size_t(row), 16);
    return EncodeBlockRun(block, flags, quality, out);
}

// ---- Encode ----

Encode::Encode(int format, int quality, const uint8_t* pixels, int width, int height, Qv::Jobs::Manager* manager,
               uint32_t priority)
    : mManager(manager), mPriority(priority), mPixels(pixels), mWidth(width), mHeight(height), mFormat(format),
      mQuality(quality), mFlags(FormatFlags(format))
{
    if (format < kDxt1 || format > kDxt5) {
        mMessage = "Dxt::Encode: the format code is not 0 (DXT1), 1 (DXT3) or 2 (DXT5)";
        return;
    }
    if (pixels == nullptr) {
        mMessage = "Dxt::Encode: no source pixels";
        return;
    }
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0 || int64_t(width) * height > (int64_t(1) << 30)) {
        mMessage = "Dxt::Encode: the width and height must be positive multiples of 4";
        return;
    }
    mRowBlocks = width / 4;
    mElements = int(int64_t(width) * height / 16);

    // Batches of whole block rows whose source and destination bytes fit half the working area.
    const int sourceSize = 64, destinationSize = BlockBytes(format);
    int g = std::max(StreamGranularity(sourceSize), StreamGranularity(destinationSize));
    if (g % mRowBlocks != 0)
        g = mRowBlocks % g == 0 ? mRowBlocks : g * mRowBlocks;
    mBatchSize = g * std::max(1, kWorkingArea / ((sourceSize + destinationSize) * g * 2));
    mBatchCount = (mElements + mBatchSize - 1) / mBatchSize;

    Qv::Allocator::ICoreAllocator* allocator = Qv::Jobs::GetAllocator();
    mParallelStorage = allocator->Alloc(sizeof(Qv::Jobs::ParallelForEach), "Dxt::Encode::mParallelForEach", 0, 16, 0);
    void* record = allocator->Alloc(sizeof(ErrorRecord), "Dxt::Encode::mError", 0, 16, 0);
    if (record)
        mError = new (record) ErrorRecord();
    if (!mParallelStorage || !mError)
        mMessage = "Dxt::Encode: out of memory";
}

Encode::~Encode()
{
    Wait();
    Qv::Allocator::ICoreAllocator* allocator = Qv::Jobs::GetAllocator();
    if (mParallel)
        mParallel->~ParallelForEach();
    if (mParallelStorage)
        allocator->Free(mParallelStorage, sizeof(Qv::Jobs::ParallelForEach));
    if (mError) {
        mError->~ErrorRecord();
        allocator->Free(mError, sizeof(ErrorRecord));
    }
}

bool Encode::Start(uint8_t* destination)
{
    if (!IsValid() || mStarted || destination == nullptr)
        return false;
    mStarted = true;
    mDestination = destination;
    mError->width = uint32_t(mWidth);
    mError->qualityAndFlags = (uint32_t(mQuality) << 16) + mFlags;
    mError->total.store(0);
    mNextBatch.store(0);
    mJobs = 0;

    Qv::Jobs::LocalBackend* backend = mManager ? mManager->GetBackend() : nullptr;
    const int workers = backend ? Qv::Jobs::LocalBackend::kMaxWorkers - backend->FreeWorkerSlots() : 0;
    if (workers > 0) {
        Qv::Jobs::JobDeclaration declaration("Dxt::EncodeJob", &Encode::EncodeJob);
        declaration.priority = mPriority;
        const int jobs = std::min(workers, mBatchCount);
        mParallel = new (mParallelStorage) Qv::Jobs::ParallelForEach(declaration, jobs, nullptr, 0,
                                                                      reinterpret_cast<uintptr_t>(this), 0,
                                                                      mRunFlag != 0);
        if (mParallel->Start(*backend)) {
            mJobs = jobs;
            return true;
        }
        mParallel->~ParallelForEach();
        mParallel = nullptr;
    }
    RunBatches(); // no workers to hand the batches to: encode them here
    return true;
}

bool Encode::IsDone() const
{
    return mParallel == nullptr || mParallel->IsDone();
}

void Encode::Wait()
{
    if (mParallel)
        mParallel->Wait();
}

void Encode::EncodeJob(uintptr_t, uintptr_t, uintptr_t encode, uintptr_t)
{
    reinterpret_cast<Encode*>(encode)->RunBatches();
}

void Encode::RunBatches()
{
    uint64_t error = 0;
    for (int batch = mNextBatch.fetch_add(1); batch < mBatchCount; batch = mNextBatch.fetch_add(1))
        EncodeBatch(batch, error);
    mError->total.fetch_add(error);
}

void Encode::EncodeBatch(int batch, uint64_t& error) const
{
    const int first = batch * mBatchSize;
    const int count = std::min(mBatchSize, mElements - first);
    const int blockBytes = BlockBytes(mFormat);
    // Batches are whole block rows: element e's pixels start 64 x e bytes into the image.
    const uint8_t* source = mPixels + size_t(first) * 64;
    uint8_t* out = mDestination + size_t(first) * size_t(blockBytes);
    const size_t rowBytes = size_t(mWidth) * 16;
    for (int row = 0; row < count / mRowBlocks; ++row, source += rowBytes)
        for (int bx = 0; bx < mRowBlocks; ++bx, out += blockBytes)
            error += uint64_t(uint32_t(EncodeBlock(source + size_t(bx) * 16, mWidth, mFlags, mQuality, out)));
}

} // namespace Dxt
