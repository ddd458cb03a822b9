#include "packages/audiocore/plugins/ReverbIR1.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <immintrin.h>

namespace zt::audio::core {

// ---- FFT ----

namespace {
size_t AlignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }
} // namespace

FftInstance* FftInstance::Create(System* system, uint32_t log2RealSize)
{
    if (log2RealSize < 3 || log2RealSize > 17)
        return nullptr;
    const uint32_t m = 1u << (log2RealSize - 1);
    const size_t head = AlignUp(sizeof(FftInstance), 16);
    const size_t tables = AlignUp(sizeof(float) * (m / 2 + 1), 16);
    const size_t reversal = AlignUp(sizeof(uint32_t) * (m + 2), 16);
    const size_t twiddles = AlignUp(sizeof(float) * m, 16);
    const size_t stages = sizeof(float) * 4 * m;
    const size_t stagesAligned = AlignUp(stages, 16);
    const size_t work = sizeof(float) * 2 * m;
    auto* block = static_cast<uint8_t*>(
        system->Alloc(head + 2 * tables + reversal + twiddles + 2 * stagesAligned + work, "FFT instance", 128));
    if (!block)
        return nullptr;
    auto* f = new (block) FftInstance;
    f->log2Size = log2RealSize - 1;
    f->twiddleCount = m / 2 + 1;
    f->size = m;
    f->cosines = reinterpret_cast<float*>(block + head);
    f->sines = reinterpret_cast<float*>(block + head + tables);
    f->reversal = reinterpret_cast<uint32_t*>(block + head + 2 * tables);
    f->twiddles = reinterpret_cast<float*>(block + head + 2 * tables + reversal);
    f->stageTwiddles = reinterpret_cast<float*>(block + head + 2 * tables + reversal + twiddles);
    f->inverseStageTwiddles = reinterpret_cast<float*>(block + head + 2 * tables + reversal + twiddles + stagesAligned);
    f->work = reinterpret_cast<float*>(block + head + 2 * tables + reversal + twiddles + 2 * stagesAligned);
    f->tablesReady = false;
    return f;
}

void FftInstance::Destroy(System* system, FftInstance* fft)
{
    if (fft)
        system->Free(fft);
}

void FftInstance::InitTables(FftInstance* f)
{
    const uint32_t m = f->size;
    for (uint32_t i = 0; i <= m / 2; ++i) {
        const double angle = 3.141592653589793 * double(i) / double(m);
        f->cosines[i] = float(std::cos(angle));
        f->sines[i] = float(std::sin(angle));
    }
    for (uint32_t i = 0; i < m; ++i) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < f->log2Size; ++b)
            r |= ((i >> b) & 1u) << (f->log2Size - 1 - b);
        f->reversal[i] = r;
    }
    f->reversal[m] = m;
    f->reversal[m + 1] = m + 1;
    // e^(-2 pi i k / M) = e^(-i pi (2k) / M), folded into the first quarter of the tables.
    for (uint32_t k = 0; k < m / 2; ++k) {
        float c, s;
        if (2 * k <= m / 2) {
            c = f->cosines[2 * k];
            s = f->sines[2 * k];
        } else {
            c = -f->cosines[m - 2 * k];
            s = f->sines[m - 2 * k];
        }
        f->twiddles[2 * k] = c;
        f->twiddles[2 * k + 1] = -s;
    }
    // The vector stages' twiddles in the lanes they are used in, for each stage of half-length
    // h >= 2 at float 4 (h - 2): the length-4 stage's two butterflies have (wr_0, wr_0, wr_1,
    // wr_1) then (-wi_0, wi_0, -wi_1, wi_1), the signs the product's imaginary terms take; every
    // later stage keeps its butterflies in groups of four, k .. k + 3 at float 4k, the four real
    // parts each twice and then the four signed imaginary parts (the eight-lane path reads a group
    // whole, the four-lane path half of it at a time); the inverse's conjugate twiddles have the
    // signs the other way round.
    for (uint32_t half = 2; half < m; half <<= 1) {
        const uint32_t step = m / (2 * half);
        float* lanes = f->stageTwiddles + 4 * (half - 2);
        float* inverseLanes = f->inverseStageTwiddles + 4 * (half - 2);
        const uint32_t group = half == 2 ? 2 : 4;
        for (uint32_t k = 0; k < half; ++k) {
            const uint32_t at = 4 * group * (k / group) + 2 * (k % group);
            float* pair = lanes + at;
            float* inversePair = inverseLanes + at;
            const float wr = f->twiddles[2 * k * step], wi = f->twiddles[2 * k * step + 1];
            pair[0] = pair[1] = inversePair[0] = inversePair[1] = wr;
            pair[2 * group] = inversePair[2 * group + 1] = -wi;
            pair[2 * group + 1] = inversePair[2 * group] = wi;
        }
    }
    f->tablesReady = true;
}

namespace Fft {

namespace {

// One butterfly pair's product b x w on two complex lanes: wr holds each lane's twiddle real
// part, wi its imaginary part with the sign its term takes (see InitTables). (b0 wr - b1 wi,
// b1 wr + b0 wi) is the plain loop's product: a subtraction is the addition of the negated term,
// and a product with a negated factor is the negated product, so every number comes out as the
// plain loop's to the bit.
inline __m128 Twiddled(__m128 b, __m128 wr, __m128 wi)
{
    const __m128 swapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(b, wr), _mm_mul_ps(swapped, wi));
}

// The bit-reversal permutation and the first two stages (lengths 2 and 4) from `d` into `out`:
// each group of four values is read from its reversed places (r, r + M/2, r + M/4, r + 3M/4 for
// the group's first reversed index r) into registers, goes through the length-2 butterflies with
// their twiddle e^0 and the inverse's scale, then the length-4 ones, and is written in order.
void FirstTwoStagesSse(const FftInstance* f, const float* d, float* out, bool inverse)
{
    const uint32_t m = f->size;
    const float w1 = f->twiddles[1];
    const __m128 wr1 = _mm_set1_ps(f->twiddles[0]);
    const __m128 wi1 = inverse ? _mm_setr_ps(w1, -w1, w1, -w1) : _mm_setr_ps(-w1, w1, -w1, w1);
    const __m128 scale = _mm_set1_ps(1.0f / float(m));
    const float* tw = inverse ? f->inverseStageTwiddles : f->stageTwiddles;
    const __m128 wr2 = _mm_loadu_ps(tw);
    const __m128 wi2 = _mm_loadu_ps(tw + 4);
    const uint32_t quarter = 2 * (m / 4); // floats between the reversed places
    const auto pair = [](const float* at) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
    };
    for (uint32_t i = 0; i < m; i += 4) {
        float* p = out + 2 * i;
        const float* r = d + 2 * f->reversal[i];
        // Length 2: (0, 1) and (2, 3), that is the values at r and r + M/2, r + M/4 and r + 3M/4;
        // the forward's scale of 1 changes no value, so only the inverse multiplies.
        __m128 a = _mm_movelh_ps(pair(r), pair(r + quarter));
        __m128 b = Twiddled(_mm_movelh_ps(pair(r + 2 * quarter), pair(r + 3 * quarter)), wr1, wi1);
        if (inverse) {
            a = _mm_mul_ps(a, scale);
            b = _mm_mul_ps(b, scale);
        }
        const __m128 sum = _mm_add_ps(a, b), diff = _mm_sub_ps(a, b); // values 0, 2 and 1, 3
        // Length 4: (0, 2) and (1, 3).
        const __m128 a2 = _mm_movelh_ps(sum, diff);
        const __m128 b2 = Twiddled(_mm_movehl_ps(diff, sum), wr2, wi2);
        _mm_storeu_ps(p, _mm_add_ps(a2, b2));
        _mm_storeu_ps(p + 4, _mm_sub_ps(a2, b2));
    }
}

// The stage of half-length `half` (at least 4) alone, two butterflies per instruction, from `d`
// into `out` (the same buffer or another).
void StageSse(const FftInstance* f, const float* table, const float* d, float* out, uint32_t half)
{
    const uint32_t m = f->size;
    const float* tw = table + 4 * (half - 2);
    for (uint32_t i = 0; i < m; i += 2 * half) {
        for (uint32_t k = 0; k < half; k += 2) {
            const float* w = tw + 4 * (k & ~3u) + 2 * (k & 3u); // the group's real parts, then +8 its imaginary
            const size_t a0 = 2 * size_t(i + k), b0 = 2 * size_t(i + k + half);
            const __m128 bw = Twiddled(_mm_loadu_ps(d + b0), _mm_loadu_ps(w), _mm_loadu_ps(w + 8));
            const __m128 a = _mm_loadu_ps(d + a0);
            _mm_storeu_ps(out + a0, _mm_add_ps(a, bw));
            _mm_storeu_ps(out + b0, _mm_sub_ps(a, bw));
        }
    }
}

// The stages of half-lengths `half` (at least 4) and 2 `half` in one pass: each four values a
// quarter of a group apart go through both stages' butterflies in registers, the same operations
// on the same values as two passes, with half the reads and writes of the data.
void StagePairSse(const FftInstance* f, const float* table, const float* d, float* out, uint32_t half)
{
    const uint32_t m = f->size;
    const float* tw = table + 4 * (half - 2);
    const float* tw2 = table + 4 * (2 * half - 2);
    for (uint32_t i = 0; i < m; i += 4 * half) {
        const float* q0 = d + 2 * i;
        const float* q1 = q0 + 2 * half;
        const float* q2 = q1 + 2 * half;
        const float* q3 = q2 + 2 * half;
        float* p0 = out + 2 * i;
        float* p1 = p0 + 2 * half;
        float* p2 = p1 + 2 * half;
        float* p3 = p2 + 2 * half;
        for (uint32_t k = 0; k < half; k += 2) {
            const uint32_t at = 4 * (k & ~3u) + 2 * (k & 3u);
            const float* w = tw + at;
            const float* w2 = tw2 + at;
            const float* w3 = tw2 + at + 4 * half;
            const __m128 wr = _mm_loadu_ps(w), wi = _mm_loadu_ps(w + 8);
            const __m128 x0 = _mm_loadu_ps(q0 + 2 * k), x1 = _mm_loadu_ps(q1 + 2 * k);
            const __m128 x2 = _mm_loadu_ps(q2 + 2 * k), x3 = _mm_loadu_ps(q3 + 2 * k);
            const __m128 b1 = Twiddled(x1, wr, wi), b3 = Twiddled(x3, wr, wi);
            const __m128 y0 = _mm_add_ps(x0, b1), y1 = _mm_sub_ps(x0, b1);
            const __m128 y2 = _mm_add_ps(x2, b3), y3 = _mm_sub_ps(x2, b3);
            const __m128 b2 = Twiddled(y2, _mm_loadu_ps(w2), _mm_loadu_ps(w2 + 8));
            const __m128 c3 = Twiddled(y3, _mm_loadu_ps(w3), _mm_loadu_ps(w3 + 8));
            _mm_storeu_ps(p0 + 2 * k, _mm_add_ps(y0, b2));
            _mm_storeu_ps(p2 + 2 * k, _mm_sub_ps(y0, b2));
            _mm_storeu_ps(p1 + 2 * k, _mm_add_ps(y1, c3));
            _mm_storeu_ps(p3 + 2 * k, _mm_sub_ps(y1, c3));
        }
    }
}

// The eight-lane forms of the two passes above: four butterflies per instruction, a whole group
// of twiddles a load, the same operations lane by lane.
#define NR_AVX __attribute__((target("avx")))

NR_AVX inline __m256 Twiddled8(__m256 b, __m256 wr, __m256 wi)
{
    const __m256 swapped = _mm256_permute_ps(b, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_add_ps(_mm256_mul_ps(b, wr), _mm256_mul_ps(swapped, wi));
}

// A loaded value kept in its register: without this the compiler may fold the same load into
// each instruction that uses it, reading the memory twice.
NR_AVX inline __m256 Held(__m256 v)
{
    asm("" : "+x"(v));
    return v;
}

// Both stages' butterflies for four lanes of the four quarters q0 .. q3 of a group, written to
// p0 .. p3: w the first stage's twiddles, w2 and w3 the second's for the first and second half.
NR_AVX inline void PairButterflies(const float* q0, const float* q1, const float* q2, const float* q3, float* p0,
                                   float* p1, float* p2, float* p3, __m256 wr, __m256 wi, __m256 wr2, __m256 wi2,
                                   __m256 wr3, __m256 wi3)
{
    const __m256 x0 = Held(_mm256_loadu_ps(q0)), x1 = Held(_mm256_loadu_ps(q1));
    const __m256 x2 = Held(_mm256_loadu_ps(q2)), x3 = Held(_mm256_loadu_ps(q3));
    const __m256 b1 = Twiddled8(x1, wr, wi), b3 = Twiddled8(x3, wr, wi);
    const __m256 y0 = _mm256_add_ps(x0, b1), y1 = _mm256_sub_ps(x0, b1);
    const __m256 y2 = _mm256_add_ps(x2, b3), y3 = _mm256_sub_ps(x2, b3);
    const __m256 b2 = Twiddled8(y2, wr2, wi2);
    const __m256 c3 = Twiddled8(y3, wr3, wi3);
    _mm256_storeu_ps(p0, _mm256_add_ps(y0, b2));
    _mm256_storeu_ps(p2, _mm256_sub_ps(y0, b2));
    _mm256_storeu_ps(p1, _mm256_add_ps(y1, c3));
    _mm256_storeu_ps(p3, _mm256_sub_ps(y1, c3));
}

NR_AVX void StagePairAvx(const FftInstance* f, const float* table, const float* d, float* out, uint32_t half)
{
    const uint32_t m = f->size;
    const float* tw = table + 4 * (half - 2);
    const float* tw2 = table + 4 * (2 * half - 2);
    const size_t quarter = 2 * size_t(half); // floats between a group's quarters
    if (half == 4) {
        // One set of twiddles for every group: loaded once.
        const __m256 wr = _mm256_loadu_ps(tw), wi = _mm256_loadu_ps(tw + 8);
        const __m256 wr2 = _mm256_loadu_ps(tw2), wi2 = _mm256_loadu_ps(tw2 + 8);
        const __m256 wr3 = _mm256_loadu_ps(tw2 + 16), wi3 = _mm256_loadu_ps(tw2 + 24);
        for (size_t i = 0; i < 2 * size_t(m); i += 32)
            PairButterflies(d + i, d + i + 8, d + i + 16, d + i + 24, out + i, out + i + 8, out + i + 16, out + i + 24,
                            wr, wi, wr2, wi2, wr3, wi3);
        return;
    }
    for (size_t i = 0; i < 2 * size_t(m); i += 4 * quarter) {
        const float* q = d + i;
        float* p = out + i;
        const float* w = tw;
        const float* w2 = tw2;
        const float* w3 = tw2 + 4 * half;
        for (size_t k = 0; k < quarter; k += 8, w += 16, w2 += 16, w3 += 16)
            PairButterflies(q + k, q + k + quarter, q + k + 2 * quarter, q + k + 3 * quarter, p + k, p + k + quarter,
                            p + k + 2 * quarter, p + k + 3 * quarter, _mm256_loadu_ps(w), _mm256_loadu_ps(w + 8),
                            _mm256_loadu_ps(w2), _mm256_loadu_ps(w2 + 8), _mm256_loadu_ps(w3), _mm256_loadu_ps(w3 + 8));
    }
}

// The complex values at `low` and `high` in one register.
NR_AVX inline __m128 TwoValues(const float* low, const float* high)
{
    const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(low)));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(high));
}

// The values at `at` and `at` + M/4 in the lower half, those M/8 further on in the upper.
NR_AVX inline __m256 Gathered(const float* at, size_t eighth, size_t quarter)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(TwoValues(at, at + quarter)),
                                TwoValues(at + eighth, at + eighth + quarter), 1);
}

// What both eight-lane first passes start from: the length-2 stage's twiddle (its sine signed for
// the direction), the inverse's scale and the direction's stage twiddles.
struct FirstStageFactors {
    __m256 wr1, wi1, scale;
    const float* tw;
};
NR_AVX inline FirstStageFactors FirstStageFactorsOf(const FftInstance* f, bool inverse)
{
    const float w1 = f->twiddles[1];
    return {_mm256_set1_ps(f->twiddles[0]),
            inverse ? _mm256_setr_ps(w1, -w1, w1, -w1, w1, -w1, w1, -w1)
                    : _mm256_setr_ps(-w1, w1, -w1, w1, -w1, w1, -w1, w1),
            _mm256_set1_ps(1.0f / float(f->size)), inverse ? f->inverseStageTwiddles : f->stageTwiddles};
}

// The first pass's eight-lane form over each eight values i .. i + 7 (at least 8 values): the
// upper lanes carry the group of four i + 4 .. i + 7, read from r + M/8 and its three companions
// (the reversed places of i + 4), through the same length-2 and length-4 operations as the
// four-lane pass. With Third, the length-8 stage follows in registers, the first four values
// against the next four with the stage's twiddles, as its own pass would compute it.
template <bool Third>
NR_AVX void FirstStagesAvx(const FftInstance* f, const float* d, float* out, bool inverse)
{
    const uint32_t m = f->size;
    const auto [wr1, wi1, scale, tw] = FirstStageFactorsOf(f, inverse);
    const __m256 wr2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(tw));
    const __m256 wi2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(tw + 4));
    const __m256 wr3 = _mm256_loadu_ps(tw + 8), wi3 = _mm256_loadu_ps(tw + 16);
    const size_t eighth = 2 * size_t(m / 8); // floats between the reversed places of i and i + 4
    const size_t quarter = 2 * eighth;
    for (uint32_t i = 0; i < m; i += 8) {
        float* p = out + 2 * i;
        const float* r = d + 2 * f->reversal[i];
        __m256 a = Gathered(r, eighth, quarter);
        __m256 b = Twiddled8(Gathered(r + 2 * quarter, eighth, quarter), wr1, wi1);
        if (inverse) {
            a = _mm256_mul_ps(a, scale);
            b = _mm256_mul_ps(b, scale);
        }
        const __m256 sum = _mm256_add_ps(a, b), diff = _mm256_sub_ps(a, b);
        const __m256 a2 = _mm256_shuffle_ps(sum, diff, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 b2 = Twiddled8(_mm256_shuffle_ps(sum, diff, _MM_SHUFFLE(3, 2, 3, 2)), wr2, wi2);
        const __m256 low = _mm256_add_ps(a2, b2), high = _mm256_sub_ps(a2, b2); // values 0, 1, 4, 5 and 2, 3, 6, 7
        const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
        if (Third) {
            const __m256 b3 = Twiddled8(second, wr3, wi3);
            _mm256_storeu_ps(p, _mm256_add_ps(first, b3));
            _mm256_storeu_ps(p + 8, _mm256_sub_ps(first, b3));
        } else {
            _mm256_storeu_ps(p, first);
            _mm256_storeu_ps(p + 8, second);
        }
    }
}

// The complex value pair at `at` in both 64-bit lanes of each half.
NR_AVX inline __m256 Repeated(const float* at)
{
    return _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(at)));
}

// Rows r0 .. r3 of four complex values each turned into columns: column j holds value j of
// every row.
NR_AVX inline void TransposeComplex4(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256d t0 = _mm256_unpacklo_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t1 = _mm256_unpackhi_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t2 = _mm256_unpacklo_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    const __m256d t3 = _mm256_unpackhi_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    r0 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
    r1 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
    r2 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
    r3 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
}

// Stages 1 and 2 over the four rows from `at`, `row` floats apart: y[u] is output u of each
// lane's length-4 group (row 0, 2, 1, 3 are its inputs 0 to 3 in reversed order).
NR_AVX inline void FirstTwoOfRows(const float* at, size_t row, __m256* y, __m256 wr1, __m256 wi1, __m256 wr20,
                                  __m256 wi20, __m256 wr21, __m256 wi21, bool inverse, __m256 scale)
{
    __m256 r0 = _mm256_loadu_ps(at), r1 = _mm256_loadu_ps(at + row);
    __m256 r2 = Twiddled8(_mm256_loadu_ps(at + 2 * row), wr1, wi1);
    __m256 r3 = Twiddled8(_mm256_loadu_ps(at + 3 * row), wr1, wi1);
    if (inverse) {
        r0 = _mm256_mul_ps(r0, scale);
        r1 = _mm256_mul_ps(r1, scale);
        r2 = _mm256_mul_ps(r2, scale);
        r3 = _mm256_mul_ps(r3, scale);
    }
    const __m256 s01 = _mm256_add_ps(r0, r2), d01 = _mm256_sub_ps(r0, r2);
    const __m256 s23 = _mm256_add_ps(r1, r3), d23 = _mm256_sub_ps(r1, r3);
    const __m256 b0 = Twiddled8(s23, wr20, wi20), b1 = Twiddled8(d23, wr21, wi21);
    y[0] = _mm256_add_ps(s01, b0);
    y[2] = _mm256_sub_ps(s01, b0);
    y[1] = _mm256_add_ps(d01, b1);
    y[3] = _mm256_sub_ps(d01, b1);
}

// The first pass of FirstStagesAvx<false> for 64 values and more, reading whole lines in order:
// the values at x, x + M/4, x + M/2 and x + 3M/4 (four in a row from each, x = p .. p + 3) are
// the four inputs of the length-4 groups whose first outputs are 4 rev(x), so the
// length-2 and length-4 butterflies run across the four rows, each lane its own group, and a
// transposition puts each group's four outputs side by side. The rows from p + M/8 (p < M/8) feed
// the groups right after (their outputs follow at 4 rev(x) + 4), so both are stored together as one
// line. Each butterfly is the same operation on the same values as in the pass above, only taken
// in another order. (With a length-8 stage to follow, pairing the two groups' rows in the same
// registers measured no faster than FirstStagesAvx<true>, which runs for those sizes.)
NR_AVX void FirstStagesTiledAvx(const FftInstance* f, const float* d, float* out, bool inverse)
{
    const uint32_t m = f->size;
    const auto [wr1, wi1, scale, tw] = FirstStageFactorsOf(f, inverse);
    const __m256 wr20 = Repeated(tw), wi20 = Repeated(tw + 4); // the length-4 stage's k = 0
    const __m256 wr21 = Repeated(tw + 2), wi21 = Repeated(tw + 6); // and k = 1
    const size_t row = 2 * size_t(m / 4);
    const size_t next = 2 * size_t(m / 8);
    for (uint32_t p = 0; p < m / 8; p += 4) {
        __m256 a[4], b[4];
        FirstTwoOfRows(d + 2 * size_t(p), row, a, wr1, wi1, wr20, wi20, wr21, wi21, inverse, scale);
        FirstTwoOfRows(d + 2 * size_t(p) + next, row, b, wr1, wi1, wr20, wi20, wr21, wi21, inverse, scale);
        TransposeComplex4(a[0], a[1], a[2], a[3]);
        TransposeComplex4(b[0], b[1], b[2], b[3]);
        for (int j = 0; j < 4; ++j) {
            float* at = out + 2 * size_t(f->reversal[p + uint32_t(j)]);
            _mm256_storeu_ps(at, a[j]);
            _mm256_storeu_ps(at + 8, b[j]);
        }
    }
}

// The sixteen-lane forms, where the processor has AVX-512F. Its target has fused multiply-adds,
// which the other paths lack, so these functions never contract a product and a sum into one
// rounding: every value comes out as the eight-lane path's. (g++ contracts across statements
// unless told not to; clang contracts only within one expression, and every intrinsic here is
// its own call.)
#if defined(__clang__)
#define NR_AVX512 __attribute__((target("avx512f")))
#else
#define NR_AVX512 __attribute__((target("avx512f"), optimize("fp-contract=off")))
#endif

NR_AVX512 inline __m512 Twiddled16(__m512 b, __m512 wr, __m512 wi)
{
    const __m512 swapped = _mm512_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm512_add_ps(_mm512_mul_ps(b, wr), _mm512_mul_ps(swapped, wi));
}

NR_AVX512 inline __m128 TwoValues16(const float* low, const float* high)
{
    const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(low)));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(high));
}

// Lanes 0 .. 3: the values at `at` and `at` + M/4, then the same from `at` + M/8, + M/16 and
// + 3M/16.
NR_AVX512 inline __m512 Gathered16(const float* at, size_t eighth, size_t sixteenth, size_t quarter)
{
    const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(TwoValues16(at, at + quarter)),
                                            TwoValues16(at + eighth, at + eighth + quarter), 1);
    const float* next = at + sixteenth;
    const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(TwoValues16(next, next + quarter)),
                                             TwoValues16(next + eighth, next + eighth + quarter), 1);
    return _mm512_castpd_ps(_mm512_maskz_insertf64x4(__mmask8(0xff), _mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
}

// FirstStagesAvx<true> on sixteen lanes for 32 values and more: each 128-bit lane carries one group
// of four, i, i + 4, i + 8 and i + 12 (read from r, r + M/8, r + M/16 and r + 3M/16 and their
// companions), through the same length-2 and length-4 operations; the length-8 stage pairs the
// first two groups and the last two, lane by lane as the eight-lane form computes it.
NR_AVX512 void FirstStagesAvx512(const FftInstance* f, const float* d, float* out, bool inverse)
{
    const uint32_t m = f->size;
    const float w1 = f->twiddles[1];
    const __m512 wr1 = _mm512_set1_ps(f->twiddles[0]);
    const __m512 wi1 = inverse ? _mm512_setr_ps(w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1)
                               : _mm512_setr_ps(-w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1, -w1, w1);
    const __m512 scale = _mm512_set1_ps(1.0f / float(m));
    const float* tw = inverse ? f->inverseStageTwiddles : f->stageTwiddles;
    const __m512 wr2 = _mm512_maskz_broadcast_f32x4(__mmask16(0xffff), _mm_loadu_ps(tw));
    const __m512 wi2 = _mm512_maskz_broadcast_f32x4(__mmask16(0xffff), _mm_loadu_ps(tw + 4));
    const __m512 wr3 = _mm512_castpd_ps(_mm512_maskz_broadcast_f64x4(__mmask8(0xff), _mm256_loadu_pd(reinterpret_cast<const double*>(tw + 8))));
    const __m512 wi3 = _mm512_castpd_ps(_mm512_maskz_broadcast_f64x4(__mmask8(0xff), _mm256_loadu_pd(reinterpret_cast<const double*>(tw + 16))));
    const size_t sixteenth = 2 * size_t(m / 16);
    const size_t eighth = 2 * sixteenth;
    const size_t quarter = 2 * eighth;
    // Groups 0 and 2 (the lanes 0 and 2 of each result) then 1 and 3, as 64-bit elements.
    const __m512i groups02 = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i groups13 = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (uint32_t i = 0; i < m; i += 16) {
        float* p = out + 2 * i;
        const float* r = d + 2 * f->reversal[i];
        __m512 a = Gathered16(r, eighth, sixteenth, quarter);
        __m512 b = Twiddled16(Gathered16(r + 2 * quarter, eighth, sixteenth, quarter), wr1, wi1);
        if (inverse) {
            a = _mm512_mul_ps(a, scale);
            b = _mm512_mul_ps(b, scale);
        }
        const __m512 sum = _mm512_add_ps(a, b), diff = _mm512_sub_ps(a, b);
        const __m512 a2 = _mm512_shuffle_ps(sum, diff, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 b2 = Twiddled16(_mm512_shuffle_ps(sum, diff, _MM_SHUFFLE(3, 2, 3, 2)), wr2, wi2);
        const __m512 low = _mm512_add_ps(a2, b2), high = _mm512_sub_ps(a2, b2); // per lane g: group g's values 0, 1 and 2, 3
        const __m512d lowd = _mm512_castps_pd(low), highd = _mm512_castps_pd(high);
        const __m512 first = _mm512_castpd_ps(_mm512_permutex2var_pd(lowd, groups02, highd));   // groups 0 and 2 whole
        const __m512 second = _mm512_castpd_ps(_mm512_permutex2var_pd(lowd, groups13, highd));  // groups 1 and 3
        const __m512 b3 = Twiddled16(second, wr3, wi3);
        const __m512 top = _mm512_add_ps(first, b3), bottom = _mm512_sub_ps(first, b3); // values 0-3, 8-11 and 4-7, 12-15
        _mm512_storeu_ps(p, _mm512_maskz_shuffle_f32x4(__mmask16(0xffff), top, bottom, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm512_storeu_ps(p + 16, _mm512_maskz_shuffle_f32x4(__mmask16(0xffff), top, bottom, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// Every stage on the vector path: the permutation with the first stages into the work area, then
// the rest two at a time, the last pass writing back into `d`. The four-lane path's first pass
// runs two stages and an odd one left at the end runs alone; the eight-lane first pass runs three
// stages when that leaves an even count (on sixteen lanes where the processor has AVX-512F).
void StagesVector(const FftInstance* f, float* d, bool inverse, bool avx)
{
    const uint32_t m = f->size;
    float* w = f->work;
    uint32_t half = 4;
    if (avx && m >= 8) {
        if (f->log2Size % 2 == 1) {
            (UseAvx512() && m >= 32 ? FirstStagesAvx512 : FirstStagesAvx<true>)(f, d, w, inverse);
            half = 8;
        } else {
            (m >= 64 ? FirstStagesTiledAvx : FirstStagesAvx<false>)(f, d, w, inverse);
        }
    } else {
        FirstTwoStagesSse(f, d, w, inverse);
    }
    const float* table = inverse ? f->inverseStageTwiddles : f->stageTwiddles;
    if (half >= m) {
        std::memcpy(d, w, sizeof(float) * 2 * m);
        return;
    }
    for (;;) {
        const bool pair = 4 * half <= m;
        const uint32_t next = pair ? 4 * half : 2 * half;
        float* out = next >= m ? d : w;
        if (pair)
            (avx ? StagePairAvx : StagePairSse)(f, table, w, out, half);
        else // a single stage is left only on the four-lane path: the eight-lane first pass leaves an even count
            StageSse(f, table, w, out, half);
        if (next >= m)
            return;
        half = next;
    }
}

// The bit-reversal permutation in place, walking every index (the plain path; the vector path
// reads the reversed places in its first stages).
void Reorder(const FftInstance* f, float* d)
{
    const uint32_t m = f->size;
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t j = f->reversal[i];
        if (i < j) {
            std::swap(d[2 * i], d[2 * j]);
            std::swap(d[2 * i + 1], d[2 * j + 1]);
        }
    }
}

void Transform(const FftInstance* f, float* d, bool inverse)
{
    const uint32_t m = f->size;
    if (UseSse() && m >= 4) {
        StagesVector(f, d, inverse, UseAvx());
        return;
    }
    Reorder(f, d);
    const float sign = inverse ? -1.0f : 1.0f;
    const float scale = inverse ? 1.0f / float(m) : 1.0f;
    bool first = true;
    for (uint32_t len = 2; len <= m; len <<= 1) {
        const uint32_t half = len / 2;
        const uint32_t step = m / len;
        for (uint32_t i = 0; i < m; i += len) {
            for (uint32_t k = 0; k < half; ++k) {
                const float wr = f->twiddles[2 * k * step];
                const float wi = sign * f->twiddles[2 * k * step + 1];
                float* a = d + 2 * (i + k);
                float* b = d + 2 * (i + k + half);
                float br = b[0] * wr - b[1] * wi;
                float bi = b[0] * wi + b[1] * wr;
                float ar = a[0], ai = a[1];
                if (first) {
                    ar *= scale, ai *= scale, br *= scale, bi *= scale;
                }
                a[0] = ar + br;
                a[1] = ai + bi;
                b[0] = ar - br;
                b[1] = ai - bi;
            }
        }
        first = false;
    }
    if (m == 1 && inverse) {
        d[0] *= scale;
        d[1] *= scale;
    }
}

} // namespace

void Forward(const FftInstance* f, float* data) { Transform(f, data, false); }
void Inverse(const FftInstance* f, float* data) { Transform(f, data, true); }

} // namespace Fft

namespace RealFft {

namespace {

// Bins k .. k + 3 and M - k .. M - k - 3 of the forward split, lane by lane with the same
// operations as the plain loop below (so the same results); needs 1 <= k and k + 3 < M / 2.
void ForwardSplitSse(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 negate = _mm_set1_ps(-0.0f);
    const __m128 z0 = _mm_loadu_ps(d + 2 * k), z1 = _mm_loadu_ps(d + 2 * k + 4);
    const __m128 y0 = _mm_loadu_ps(d + 2 * (m - k - 3)), y1 = _mm_loadu_ps(d + 2 * (m - k - 1));
    const __m128 zr = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 zi = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 yr = _mm_shuffle_ps(y1, y0, _MM_SHUFFLE(0, 2, 0, 2)); // bins M - k down to M - k - 3
    const __m128 yi = _mm_shuffle_ps(y1, y0, _MM_SHUFFLE(1, 3, 1, 3));
    const __m128 ar = _mm_add_ps(zr, yr), ai = _mm_sub_ps(zi, yi);
    const __m128 br = _mm_sub_ps(zr, yr), bi = _mm_add_ps(zi, yi);
    const __m128 er = _mm_loadu_ps(f->cosines + k), ei = _mm_xor_ps(_mm_loadu_ps(f->sines + k), negate);
    const __m128 ebr = _mm_sub_ps(_mm_mul_ps(er, br), _mm_mul_ps(ei, bi));
    const __m128 ebi = _mm_add_ps(_mm_mul_ps(er, bi), _mm_mul_ps(ei, br));
    const __m128 xr = _mm_mul_ps(half, _mm_add_ps(ar, ebi)), xi = _mm_mul_ps(half, _mm_sub_ps(ai, ebr));
    const __m128 cbi = _mm_xor_ps(ebi, negate);
    const __m128 mr = _mm_mul_ps(half, _mm_add_ps(ar, cbi));
    const __m128 mi = _mm_mul_ps(half, _mm_sub_ps(_mm_xor_ps(ai, negate), ebr));
    _mm_storeu_ps(d + 2 * k, _mm_unpacklo_ps(xr, xi));
    _mm_storeu_ps(d + 2 * k + 4, _mm_unpackhi_ps(xr, xi));
    const __m128 lo = _mm_unpacklo_ps(mr, mi), hi = _mm_unpackhi_ps(mr, mi);
    _mm_storeu_ps(d + 2 * (m - k - 1), _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(d + 2 * (m - k - 3), _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
}

// Bins k .. k + 3 and M - k .. M - k - 3 of the inverse's merge, lane by lane with the same
// operations as the plain loop in Inverse; needs 1 <= k and k + 3 < M / 2.
void InverseMergeSse(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    const __m128 negate = _mm_set1_ps(-0.0f);
    const __m128 x0 = _mm_loadu_ps(d + 2 * k), x1 = _mm_loadu_ps(d + 2 * k + 4);
    const __m128 y0 = _mm_loadu_ps(d + 2 * (m - k - 3)), y1 = _mm_loadu_ps(d + 2 * (m - k - 1));
    const __m128 xr = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 xi = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 yr = _mm_shuffle_ps(y1, y0, _MM_SHUFFLE(0, 2, 0, 2));
    const __m128 yi = _mm_shuffle_ps(y1, y0, _MM_SHUFFLE(1, 3, 1, 3));
    const __m128 ar = _mm_add_ps(xr, yr), ai = _mm_sub_ps(xi, yi);
    const __m128 br = _mm_sub_ps(xr, yr), bi = _mm_add_ps(xi, yi);
    const __m128 er = _mm_loadu_ps(f->cosines + k), ei = _mm_loadu_ps(f->sines + k);
    const __m128 ebr = _mm_sub_ps(_mm_mul_ps(er, br), _mm_mul_ps(ei, bi));
    const __m128 ebi = _mm_add_ps(_mm_mul_ps(er, bi), _mm_mul_ps(ei, br));
    const __m128 zr = _mm_sub_ps(ar, ebi), zi = _mm_add_ps(ai, ebr);
    const __m128 wr = _mm_sub_ps(ar, _mm_xor_ps(ebi, negate));
    const __m128 wi = _mm_add_ps(_mm_xor_ps(ai, negate), ebr);
    _mm_storeu_ps(d + 2 * k, _mm_unpacklo_ps(zr, zi));
    _mm_storeu_ps(d + 2 * k + 4, _mm_unpackhi_ps(zr, zi));
    const __m128 lo = _mm_unpacklo_ps(wr, wi), hi = _mm_unpackhi_ps(wr, wi);
    _mm_storeu_ps(d + 2 * (m - k - 1), _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(d + 2 * (m - k - 3), _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The two functions above for bins k .. k + 7 and M - k .. M - k - 7 at once: the upper lanes
// hold what the four-lane form computes for k + 4, with the same operations; needs 1 <= k and
// k + 7 < M / 2.
NR_AVX inline __m256 Pairs(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

NR_AVX inline void StorePairs(float* low, float* high, __m256 v)
{
    _mm_storeu_ps(low, _mm256_castps256_ps128(v));
    _mm_storeu_ps(high, _mm256_extractf128_ps(v, 1));
}

NR_AVX void ForwardSplitAvx(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 negate = _mm256_set1_ps(-0.0f);
    float* const lo = d + 2 * k;           // bins k, k + 1; +4 bins k + 2, k + 3; +8 and +12 the next four
    float* const hi = d + 2 * (m - k - 3); // bins M - k - 3, M - k - 2; +4 M - k - 1, M - k; -8 the next four
    const __m256 z0 = Pairs(lo, lo + 8), z1 = Pairs(lo + 4, lo + 12);
    const __m256 y0 = Pairs(hi, hi - 8), y1 = Pairs(hi + 4, hi - 4);
    const __m256 zr = _mm256_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 zi = _mm256_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 yr = _mm256_shuffle_ps(y1, y0, _MM_SHUFFLE(0, 2, 0, 2));
    const __m256 yi = _mm256_shuffle_ps(y1, y0, _MM_SHUFFLE(1, 3, 1, 3));
    const __m256 ar = _mm256_add_ps(zr, yr), ai = _mm256_sub_ps(zi, yi);
    const __m256 br = _mm256_sub_ps(zr, yr), bi = _mm256_add_ps(zi, yi);
    const __m256 er = _mm256_loadu_ps(f->cosines + k), ei = _mm256_xor_ps(_mm256_loadu_ps(f->sines + k), negate);
    const __m256 ebr = _mm256_sub_ps(_mm256_mul_ps(er, br), _mm256_mul_ps(ei, bi));
    const __m256 ebi = _mm256_add_ps(_mm256_mul_ps(er, bi), _mm256_mul_ps(ei, br));
    const __m256 xr = _mm256_mul_ps(half, _mm256_add_ps(ar, ebi)), xi = _mm256_mul_ps(half, _mm256_sub_ps(ai, ebr));
    const __m256 cbi = _mm256_xor_ps(ebi, negate);
    const __m256 mr = _mm256_mul_ps(half, _mm256_add_ps(ar, cbi));
    const __m256 mi = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_xor_ps(ai, negate), ebr));
    StorePairs(lo, lo + 8, _mm256_unpacklo_ps(xr, xi));
    StorePairs(lo + 4, lo + 12, _mm256_unpackhi_ps(xr, xi));
    const __m256 ml = _mm256_unpacklo_ps(mr, mi), mh = _mm256_unpackhi_ps(mr, mi);
    StorePairs(hi + 4, hi - 4, _mm256_permute_ps(ml, _MM_SHUFFLE(1, 0, 3, 2)));
    StorePairs(hi, hi - 8, _mm256_permute_ps(mh, _MM_SHUFFLE(1, 0, 3, 2)));
}

NR_AVX void InverseMergeAvx(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    const __m256 negate = _mm256_set1_ps(-0.0f);
    float* const lo = d + 2 * k;
    float* const hi = d + 2 * (m - k - 3);
    const __m256 x0 = Pairs(lo, lo + 8), x1 = Pairs(lo + 4, lo + 12);
    const __m256 y0 = Pairs(hi, hi - 8), y1 = Pairs(hi + 4, hi - 4);
    const __m256 xr = _mm256_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 xi = _mm256_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 yr = _mm256_shuffle_ps(y1, y0, _MM_SHUFFLE(0, 2, 0, 2));
    const __m256 yi = _mm256_shuffle_ps(y1, y0, _MM_SHUFFLE(1, 3, 1, 3));
    const __m256 ar = _mm256_add_ps(xr, yr), ai = _mm256_sub_ps(xi, yi);
    const __m256 br = _mm256_sub_ps(xr, yr), bi = _mm256_add_ps(xi, yi);
    const __m256 er = _mm256_loadu_ps(f->cosines + k), ei = _mm256_loadu_ps(f->sines + k);
    const __m256 ebr = _mm256_sub_ps(_mm256_mul_ps(er, br), _mm256_mul_ps(ei, bi));
    const __m256 ebi = _mm256_add_ps(_mm256_mul_ps(er, bi), _mm256_mul_ps(ei, br));
    const __m256 zr = _mm256_sub_ps(ar, ebi), zi = _mm256_add_ps(ai, ebr);
    const __m256 wr = _mm256_sub_ps(ar, _mm256_xor_ps(ebi, negate));
    const __m256 wi = _mm256_add_ps(_mm256_xor_ps(ai, negate), ebr);
    StorePairs(lo, lo + 8, _mm256_unpacklo_ps(zr, zi));
    StorePairs(lo + 4, lo + 12, _mm256_unpackhi_ps(zr, zi));
    const __m256 wl = _mm256_unpacklo_ps(wr, wi), wh = _mm256_unpackhi_ps(wr, wi);
    StorePairs(hi + 4, hi - 4, _mm256_permute_ps(wl, _MM_SHUFFLE(1, 0, 3, 2)));
    StorePairs(hi, hi - 8, _mm256_permute_ps(wh, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The sixteen-lane forms of the split and the merge, where the processor has AVX-512F: bins
// k .. k + 15 and M - k .. M - k - 15 (needs 1 <= k and k + 15 < M / 2), the same operations lane
// by lane as the forms above (compiled without contraction, see NR_AVX512).

NR_AVX512 inline __m512 Negated16(__m512 v)
{
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), _mm512_set1_epi32(int32_t(0x80000000u))));
}

// The real and imaginary parts of bins k .. k + 15 from `lo` and, lane for lane, of bins M - k
// down to M - k - 15 from `hi` (where bins M - k - 15 .. M - k lie in order).
struct Bins16 {
    __m512 zr, zi, yr, yi;
};
NR_AVX512 inline Bins16 LoadBins16(const float* lo, const float* hi)
{
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i downEven = _mm512_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0, 30, 28, 26, 24, 22, 20, 18, 16);
    const __m512i downOdd = _mm512_setr_epi32(15, 13, 11, 9, 7, 5, 3, 1, 31, 29, 27, 25, 23, 21, 19, 17);
    const __m512 z0 = _mm512_loadu_ps(lo), z1 = _mm512_loadu_ps(lo + 16);
    const __m512 y0 = _mm512_loadu_ps(hi), y1 = _mm512_loadu_ps(hi + 16);
    return {_mm512_permutex2var_ps(z0, even, z1), _mm512_permutex2var_ps(z0, odd, z1),
            _mm512_permutex2var_ps(y1, downEven, y0), _mm512_permutex2var_ps(y1, downOdd, y0)};
}

// The new bins k .. k + 15 (xr, xi) to `lo` and M - k .. M - k - 15 (yr, yi) to `hi`.
NR_AVX512 inline void StoreBins16(float* lo, float* hi, __m512 xr, __m512 xi, __m512 yr, __m512 yi)
{
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const __m512i downFirst = _mm512_setr_epi32(15, 31, 14, 30, 13, 29, 12, 28, 11, 27, 10, 26, 9, 25, 8, 24);
    const __m512i downSecond = _mm512_setr_epi32(7, 23, 6, 22, 5, 21, 4, 20, 3, 19, 2, 18, 1, 17, 0, 16);
    _mm512_storeu_ps(lo, _mm512_permutex2var_ps(xr, first, xi));
    _mm512_storeu_ps(lo + 16, _mm512_permutex2var_ps(xr, second, xi));
    _mm512_storeu_ps(hi, _mm512_permutex2var_ps(yr, downFirst, yi));
    _mm512_storeu_ps(hi + 16, _mm512_permutex2var_ps(yr, downSecond, yi));
}

NR_AVX512 void ForwardSplitAvx512(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    const __m512 half = _mm512_set1_ps(0.5f);
    float* const lo = d + 2 * k;
    float* const hi = d + 2 * (m - k - 15);
    const auto [zr, zi, yr, yi] = LoadBins16(lo, hi);
    const __m512 ar = _mm512_add_ps(zr, yr), ai = _mm512_sub_ps(zi, yi);
    const __m512 br = _mm512_sub_ps(zr, yr), bi = _mm512_add_ps(zi, yi);
    const __m512 er = _mm512_loadu_ps(f->cosines + k), ei = Negated16(_mm512_loadu_ps(f->sines + k));
    const __m512 ebr = _mm512_sub_ps(_mm512_mul_ps(er, br), _mm512_mul_ps(ei, bi));
    const __m512 ebi = _mm512_add_ps(_mm512_mul_ps(er, bi), _mm512_mul_ps(ei, br));
    const __m512 xr = _mm512_mul_ps(half, _mm512_add_ps(ar, ebi)), xi = _mm512_mul_ps(half, _mm512_sub_ps(ai, ebr));
    const __m512 cbi = Negated16(ebi);
    const __m512 mr = _mm512_mul_ps(half, _mm512_add_ps(ar, cbi));
    const __m512 mi = _mm512_mul_ps(half, _mm512_sub_ps(Negated16(ai), ebr));
    StoreBins16(lo, hi, xr, xi, mr, mi);
}

NR_AVX512 void InverseMergeAvx512(const FftInstance* f, float* d, uint32_t k)
{
    const uint32_t m = f->size;
    float* const lo = d + 2 * k;
    float* const hi = d + 2 * (m - k - 15);
    const auto [xr, xi, yr, yi] = LoadBins16(lo, hi);
    const __m512 ar = _mm512_add_ps(xr, yr), ai = _mm512_sub_ps(xi, yi);
    const __m512 br = _mm512_sub_ps(xr, yr), bi = _mm512_add_ps(xi, yi);
    const __m512 er = _mm512_loadu_ps(f->cosines + k), ei = _mm512_loadu_ps(f->sines + k);
    const __m512 ebr = _mm512_sub_ps(_mm512_mul_ps(er, br), _mm512_mul_ps(ei, bi));
    const __m512 ebi = _mm512_add_ps(_mm512_mul_ps(er, bi), _mm512_mul_ps(ei, br));
    const __m512 zr = _mm512_sub_ps(ar, ebi), zi = _mm512_add_ps(ai, ebr);
    const __m512 wr = _mm512_sub_ps(ar, Negated16(ebi));
    const __m512 wi = _mm512_add_ps(Negated16(ai), ebr);
    StoreBins16(lo, hi, zr, zi, wr, wi);
}

} // namespace

void Forward(const FftInstance* f, float* d)
{
    const uint32_t m = f->size;
    Fft::Forward(f, d);
    d[2 * m] = d[0];
    d[2 * m + 1] = d[1];
    uint32_t from = 0;
    if (UseSse()) {
        // Bin 0 on the plain path (it also fills bin M), then sixteen, eight or four bins at a time.
        from = 1;
        if (UseAvx512())
            for (; from + 15 < m / 2; from += 16)
                ForwardSplitAvx512(f, d, from);
        if (UseAvx())
            for (; from + 7 < m / 2; from += 8)
                ForwardSplitAvx(f, d, from);
        for (; from + 3 < m / 2; from += 4)
            ForwardSplitSse(f, d, from);
    }
    for (uint32_t k = 0; k <= m / 2; ++k) {
        if (k == 1)
            k = from > 1 ? from : 1;
        const float zr = d[2 * k], zi = d[2 * k + 1];
        const float yr = d[2 * (m - k)], yi = d[2 * (m - k) + 1];
        // A = Z_k + conj(Z_(M-k)), B = Z_k - conj(Z_(M-k)), e = e^(-i pi k / M).
        const float ar = zr + yr, ai = zi - yi;
        const float br = zr - yr, bi = zi + yi;
        const float er = f->cosines[k], ei = -f->sines[k];
        // e B, then -i (e B) = (im, -re).
        const float ebr = er * br - ei * bi, ebi = er * bi + ei * br;
        const float xr = 0.5f * (ar + ebi), xi = 0.5f * (ai - ebr);
        // X_(M-k) = 1/2 (conj A - i conj(e) conj(B)).
        const float cbr = er * br - ei * bi, cbi = -(er * bi + ei * br); // conj(e B)
        const float mr = 0.5f * (ar + cbi), mi = 0.5f * (-ai - cbr);
        d[2 * k] = xr;
        d[2 * k + 1] = xi;
        if (k != 0 && k != m / 2) {
            d[2 * (m - k)] = mr;
            d[2 * (m - k) + 1] = mi;
        } else if (k == 0) {
            d[2 * m] = mr;
            d[2 * m + 1] = mi;
        }
    }
}

void Inverse(const FftInstance* f, float* d)
{
    const uint32_t m = f->size;
    uint32_t from = 0;
    if (UseSse()) {
        from = 1;
        if (UseAvx512())
            for (; from + 15 < m / 2; from += 16)
                InverseMergeAvx512(f, d, from);
        if (UseAvx())
            for (; from + 7 < m / 2; from += 8)
                InverseMergeAvx(f, d, from);
        for (; from + 3 < m / 2; from += 4)
            InverseMergeSse(f, d, from);
    }
    for (uint32_t k = 0; k <= m / 2; ++k) {
        if (k == 1)
            k = from > 1 ? from : 1;
        const float xr = d[2 * k], xi = d[2 * k + 1];
        const float yr = d[2 * (m - k)], yi = d[2 * (m - k) + 1];
        // A = X_k + conj(X_(M-k)), B = X_k - conj(X_(M-k)), e = e^(i pi k / M).
        const float ar = xr + yr, ai = xi - yi;
        const float br = xr - yr, bi = xi + yi;
        const float er = f->cosines[k], ei = f->sines[k];
        const float ebr = er * br - ei * bi, ebi = er * bi + ei * br;
        // Z_k = A + i e B.
        const float zr = ar - ebi, zi = ai + ebr;
        // Z_(M-k) = conj(A) + i (-conj(e)) (-conj(B)) = conj(A) + i conj(e B).
        const float cbr = ebr, cbi = -ebi;
        const float wr = ar - cbi, wi = -ai + cbr;
        d[2 * k] = zr;
        d[2 * k + 1] = zi;
        if (k != 0 && k != m / 2) {
            d[2 * (m - k)] = wr;
            d[2 * (m - k) + 1] = wi;
        }
    }
    Fft::Inverse(f, d);
}

} // namespace RealFft

namespace ReverbIR1 {

void SwapPartitionBytes(uint8_t* records, uint32_t count, uint32_t recordValues)
{
    const size_t bytes = size_t(count) * recordValues * 2;
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::swap(records[i], records[i + 1]);
}

namespace {
int16_t Read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
} // namespace

void MultiplyAccumulatePlain(float* acc, const float* x, const uint8_t* record, uint32_t k)
{
    const int16_t scale = Read16(record);
    if (scale == 0)
        return;
    const float inverse = 1.0f / float(scale);
    const uint8_t* bins = record + 16;
    for (uint32_t b = 0; b < k / 2; ++b) {
        const float g = float(Read16(bins + 4 * b)) * inverse;
        const float l = float(Read16(bins + 4 * b + 2)) * inverse;
        const float xr = x[2 * b], xi = x[2 * b + 1];
        acc[2 * b] += g * xr - l * xi;
        acc[2 * b + 1] += xr * l + xi * g;
    }
}

namespace {

// The products (g + il)(xr + i xi) of the four bins from value v of one record (its bins at
// `bins`, its scale's inverse in every lane) with the spectrum x, two bins a vector.
inline void BinProducts(const uint8_t* bins, const float* x, uint32_t v, __m128 inverse, __m128* first, __m128* second)
{
    // The imaginary term's sign in each lane, put on the factor l: (-l) x = -(l x) to the bit.
    const __m128 sign = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + 2 * v));
    const __m128 low = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16)), inverse);
    const __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16)), inverse);
    for (int half = 0; half < 2; ++half) {
        const __m128 h = half ? high : low;
        const __m128 xs = _mm_load_ps(x + v + 4 * half);
        const __m128 re = _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 im = _mm_xor_ps(_mm_shuffle_ps(h, h, _MM_SHUFFLE(3, 3, 1, 1)), sign);
        const __m128 swapped = _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(2, 3, 0, 1));
        (half ? *second : *first) = _mm_add_ps(_mm_mul_ps(re, xs), _mm_mul_ps(im, swapped));
    }
}

} // namespace

void MultiplyAccumulateSse(float* acc, const float* x, const uint8_t* record, uint32_t k)
{
    const int16_t scale = Read16(record);
    if (scale == 0)
        return;
    const __m128 inverse = _mm_set1_ps(1.0f / float(scale));
    const uint8_t* bins = record + 16;
    // Eight 16-bit values (four bins) at a time.
    for (uint32_t v = 0; v < k; v += 8) {
        __m128 p0, p1;
        BinProducts(bins, x, v, inverse, &p0, &p1);
        _mm_store_ps(acc + v, _mm_add_ps(_mm_load_ps(acc + v), p0));
        _mm_store_ps(acc + v + 4, _mm_add_ps(_mm_load_ps(acc + v + 4), p1));
    }
}

void MultiplyAccumulatePairSse(float* acc, const float* x, const uint8_t* record, const float* x2,
                               const uint8_t* record2, uint32_t k)
{
    const int16_t scale = Read16(record), scale2 = Read16(record2);
    if (scale == 0 || scale2 == 0) {
        MultiplyAccumulateSse(acc, x, record, k);
        MultiplyAccumulateSse(acc, x2, record2, k);
        return;
    }
    const __m128 inverse = _mm_set1_ps(1.0f / float(scale)), inverse2 = _mm_set1_ps(1.0f / float(scale2));
    const uint8_t* bins = record + 16;
    const uint8_t* bins2 = record2 + 16;
    // Each sum takes the first record's product, then the second's, as two passes would.
    for (uint32_t v = 0; v < k; v += 8) {
        __m128 p0, p1, q0, q1;
        BinProducts(bins, x, v, inverse, &p0, &p1);
        BinProducts(bins2, x2, v, inverse2, &q0, &q1);
        _mm_store_ps(acc + v, _mm_add_ps(_mm_add_ps(_mm_load_ps(acc + v), p0), q0));
        _mm_store_ps(acc + v + 4, _mm_add_ps(_mm_add_ps(_mm_load_ps(acc + v + 4), p1), q1));
    }
}

namespace {

// BinProducts on eight lanes: the four bins from value v, each lane's operations those of the
// four-lane form (the values widened by sign extension, as the unpack and shift do).
NR_AVX inline __m256 BinProducts8(const uint8_t* bins, const float* x, uint32_t v, __m256 inverse)
{
    const __m256 sign = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    // Four 16-bit bins widened to 32 bits with their signs (each into the upper half, shifted down).
    const __m128i rawLow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bins + 2 * v));
    const __m128i rawHigh = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bins + 2 * v + 8));
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(rawLow, rawLow), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpacklo_epi16(rawHigh, rawHigh), 16);
    const __m256 h = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1)), inverse);
    const __m256 xs = _mm256_loadu_ps(x + v);
    const __m256 re = _mm256_moveldup_ps(h);
    const __m256 im = _mm256_xor_ps(_mm256_movehdup_ps(h), sign);
    const __m256 swapped = _mm256_permute_ps(xs, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_add_ps(_mm256_mul_ps(re, xs), _mm256_mul_ps(im, swapped));
}

} // namespace

NR_AVX void MultiplyAccumulateAvx(float* acc, const float* x, const uint8_t* record, uint32_t k)
{
    const int16_t scale = Read16(record);
    if (scale == 0)
        return;
    const __m256 inverse = _mm256_set1_ps(1.0f / float(scale));
    const uint8_t* bins = record + 16;
    for (uint32_t v = 0; v < k; v += 8)
        _mm256_storeu_ps(acc + v, _mm256_add_ps(_mm256_loadu_ps(acc + v), BinProducts8(bins, x, v, inverse)));
}

NR_AVX void MultiplyAccumulatePairAvx(float* acc, const float* x, const uint8_t* record, const float* x2,
                                            const uint8_t* record2, uint32_t k)
{
    const int16_t scale = Read16(record), scale2 = Read16(record2);
    if (scale == 0 || scale2 == 0) {
        MultiplyAccumulateAvx(acc, x, record, k);
        MultiplyAccumulateAvx(acc, x2, record2, k);
        return;
    }
    const __m256 inverse = _mm256_set1_ps(1.0f / float(scale)), inverse2 = _mm256_set1_ps(1.0f / float(scale2));
    const uint8_t* bins = record + 16;
    const uint8_t* bins2 = record2 + 16;
    for (uint32_t v = 0; v < k; v += 8) {
        const __m256 p = BinProducts8(bins, x, v, inverse), q = BinProducts8(bins2, x2, v, inverse2);
        _mm256_storeu_ps(acc + v, _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(acc + v), p), q));
    }
}

} // namespace ReverbIR1

namespace {

using namespace ReverbIR1;

struct ScheduleEntry {
    int32_t partitions;
    int32_t forward;
    int32_t inverse;
};

struct IrConvolver {
    void* block;
    float* input[2];
    float* delayLine;
    float* accumulators;
    float* output[2];
    ScheduleEntry* schedule;
    uint8_t* records;
    uint32_t frameSize;
    uint32_t n;
    uint32_t spectrumSize; // S = 2N + 2
    uint32_t stride;       // H
    uint32_t k;
    uint32_t framesPerBlock; // B
    uint32_t partitions;     // P
    uint32_t lastLength;
    uint32_t recordValues; // K + 8
    uint32_t irChannels;   // R
    float cut;             // percent
    FftInstance* fft;
    uint32_t inputs;  // I
    uint32_t outputs; // O
    uint32_t blockIndex;
    uint32_t currentOutput;
    uint32_t currentInput;
    uint32_t frame;
    uint32_t forwardsDone;
    uint32_t partitionsDone;
    uint32_t inversesDone;
    uint32_t blocksTransformed;
    uint32_t started;
};

struct Instance {
    PlugIn header;
    uint8_t* file;
    uint32_t words[9];
    uint8_t* records;
    IrConvolver convolver;
    uint8_t* status;
    uint32_t active;
};

enum Word { kIrChannels = 2, kLength = 3, kBlockSize = 5, kBinsKept = 6, kStored = 7, kStatus = 8 };

uint32_t ReadBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void ReleaseConvolver(System* system, IrConvolver* v)
{
    if (v->block)
        system->Free(v->block);
    FftInstance::Destroy(system, v->fft);
    const uint32_t inputs = v->inputs, outputs = v->outputs;
    std::memset(v, 0, sizeof *v);
    v->inputs = inputs;
    v->outputs = outputs;
}

float EstimateCost(const IrConvolver* v, uint32_t length, uint32_t binsKept)
{
    const float n = float(v->n);
    const float f = 18.09f * n * std::log2(n);
    return (22.65f * float(length) * float(v->outputs) * (float(binsKept) / n) + f * float(v->inputs) +
            f * float(v->outputs) + 10.97f * n * float(v->outputs)) /
           (n / 256.0f);
}

void BuildSchedule(IrConvolver* v)
{
    const uint32_t b = v->framesPerBlock;
    for (uint32_t l = 0; l < b; ++l)
        v->schedule[l] = ScheduleEntry{0, 0, 0};
    const float fftCost = 18.09f * std::log2(float(v->n));
    const float work = (1.0f - v->cut / 100.0f) * float(v->partitions) * 22.65f * float(v->outputs) / fftCost;
    const float partitionCost = work / float(v->partitions);
    float g = float(v->outputs) + work + float(v->inputs) + float(v->outputs) * 10.97f / fftCost;
    uint32_t forwards = v->inputs, partitions = v->partitions, inverses = v->outputs;
    for (uint32_t l = 0; l < b; ++l) {
        const float h = g / float(b - l);
        float m = h;
        for (;;) {
            float cost;
            int32_t* slot;
            uint32_t* left;
            if (forwards) {
                cost = 1.0f, slot = &v->schedule[l].forward, left = &forwards;
            } else if (partitions) {
                cost = partitionCost, slot = &v->schedule[l].partitions, left = &partitions;
            } else if (inverses) {
                cost = 1.0f, slot = &v->schedule[l].inverse, left = &inverses;
            } else {
                break;
            }
            if (!(m >= cost / 2.0f))
                break;
            ++*slot;
            --*left;
            m -= cost;
        }
        g -= h - m;
    }
    // Whatever rounding left over runs in the last frame, in order.
    v->schedule[b - 1].forward += int32_t(forwards);
    v->schedule[b - 1].partitions += int32_t(partitions);
    v->schedule[b - 1].inverse += int32_t(inverses);
}

bool Setup(System* system, IrConvolver* v, uint32_t n, uint32_t binsKept, uint32_t k, uint32_t r, uint32_t length,
           uint8_t* records)
{
    v->frameSize = kFrameSamples;
    v->n = n;
    v->spectrumSize = 2 * n + 2;
    v->stride = uint32_t(AlignUp(v->spectrumSize, 16));
    v->k = k;
    v->framesPerBlock = n / kFrameSamples;
    v->partitions = (length + n - 1) / n;
    v->lastLength = length - (v->partitions - 1) * n;
    v->recordValues = k + 8;
    v->irChannels = r;
    v->records = records;
    v->cut = binsKept >= n ? 0.0f : float(n - binsKept) / float(n) * 100.0f;
    const size_t inputBlock = size_t(v->inputs) * v->stride;
    const size_t delay = size_t(v->partitions) * v->inputs * k;
    const size_t accumulators = size_t(v->outputs) * v->stride;
    const size_t outputBlock = size_t(v->outputs) * n;
    const size_t floats = 2 * inputBlock + AlignUp(delay, 4) + accumulators + 2 * outputBlock;
    const size_t bytes = floats * sizeof(float) + sizeof(ScheduleEntry) * v->framesPerBlock;
    auto* block = static_cast<uint8_t*>(system->Alloc(bytes, "Reverb IR Buffer", 16));
    if (!block)
        return false;
    std::memset(block, 0, bytes);
    v->block = block;
    float* at = reinterpret_cast<float*>(block);
    v->input[0] = at, at += inputBlock;
    v->input[1] = at, at += inputBlock;
    v->delayLine = at, at += AlignUp(delay, 4);
    v->accumulators = at, at += accumulators;
    v->output[0] = at, at += outputBlock;
    v->output[1] = at, at += outputBlock;
    v->schedule = reinterpret_cast<ScheduleEntry*>(at);
    if (!v->fft) {
        uint32_t log2 = 0;
        while ((1u << log2) < 2 * n)
            ++log2;
        v->fft = FftInstance::Create(system, log2);
        if (!v->fft)
            return false;
    }
    BuildSchedule(v);
    return true;
}

bool FourLanes(const float* acc, const float* x, uint32_t k)
{
    return UseSse() && (k & 7) == 0 && ((reinterpret_cast<uintptr_t>(acc) | reinterpret_cast<uintptr_t>(x)) & 15) == 0;
}

void MultiplyAccumulate(float* acc, const float* x, const uint8_t* record, uint32_t k)
{
    if (FourLanes(acc, x, k))
        (UseAvx() ? ReverbIR1::MultiplyAccumulateAvx : ReverbIR1::MultiplyAccumulateSse)(acc, x, record, k);
    else
        ReverbIR1::MultiplyAccumulatePlain(acc, x, record, k);
}

// Two partitions' products added in order; the vector paths read and write the sums once.
void MultiplyAccumulatePair(float* acc, const float* x, const uint8_t* record, const float* x2, const uint8_t* record2,
                            uint32_t k)
{
    if (FourLanes(acc, x, k) && FourLanes(acc, x2, k)) {
        (UseAvx() ? ReverbIR1::MultiplyAccumulatePairAvx : ReverbIR1::MultiplyAccumulatePairSse)(acc, x, record, x2,
                                                                                                   record2, k);
    } else {
        MultiplyAccumulate(acc, x, record, k);
        MultiplyAccumulate(acc, x2, record2, k);
    }
}

void UpdateStatus(IrConvolver* v, uint8_t* status)
{
    const int32_t value = int32_t(ReadBe32(status));
    const uint32_t n = v->blocksTransformed;
    int32_t next = value;
    if (value == 0)
        return;
    const size_t partitionBytes = size_t(v->irChannels) * v->recordValues * 2;
    if (value == 1) {
        if (n < v->partitions)
            SwapPartitionBytes(v->records + n * partitionBytes, v->irChannels, v->recordValues);
        next = v->partitions == 1 ? 0 : -1;
    } else if (value < 0 && uint32_t(-int64_t(value)) < v->partitions && uint32_t(-int64_t(value)) == n) {
        SwapPartitionBytes(v->records + n * partitionBytes, v->irChannels, v->recordValues);
        next = uint32_t(-int64_t(value)) + 1 == v->partitions ? 0 : value - 1;
    } else {
        return;
    }
    const uint32_t u = uint32_t(next);
    status[0] = uint8_t(u >> 24);
    status[1] = uint8_t(u >> 16);
    status[2] = uint8_t(u >> 8);
    __atomic_store_n(&status[3], uint8_t(u), __ATOMIC_RELEASE);
}

void ProcessConvolver(IrConvolver* v, MixContext* c, uint8_t* status)
{
    if (!v->started) {
        std::memset(v->input[v->currentInput ^ 1], 0, sizeof(float) * v->inputs * v->stride);
        std::memset(v->accumulators, 0, sizeof(float) * v->outputs * v->stride);
        std::memset(v->output[0], 0, sizeof(float) * v->outputs * v->n);
        std::memset(v->output[1], 0, sizeof(float) * v->outputs * v->n);
        if (!v->fft->tablesReady)
            FftInstance::InitTables(v->fft);
    }
    const uint32_t n = v->n, h = v->stride, k = v->k;
    for (uint32_t i = 0; i < v->inputs; ++i)
        std::memcpy(v->input[v->currentInput] + i * h + kFrameSamples * v->frame, c->current->Channel(int(i)),
                    sizeof(float) * kFrameSamples);
    const ScheduleEntry& s = v->schedule[v->frame];
    // Forward transforms of the completed block.
    for (int32_t t = 0; t < s.forward && v->forwardsDone < v->inputs; ++t, ++v->forwardsDone) {
        const uint32_t i = v->forwardsDone;
        float* x = v->input[v->currentInput ^ 1] + i * h;
        std::memset(x + n, 0, sizeof(float) * (n + 2));
        RealFft::Forward(v->fft, x);
        std::memcpy(v->delayLine + size_t(i + v->blockIndex * v->inputs) * k, x, sizeof(float) * k);
        if (v->forwardsDone + 1 == v->inputs) {
            UpdateStatus(v, status);
            ++v->blocksTransformed;
        }
    }
    // Partitions against the delay line.
    if (s.partitions > 0) {
        const uint32_t first = v->partitionsDone;
        uint32_t last = first + uint32_t(s.partitions);
        if (last > v->partitions)
            last = v->partitions;
        const size_t partitionBytes = size_t(v->irChannels) * v->recordValues * 2;
        for (uint32_t o = 0; o < v->outputs; ++o) {
            float* acc = v->accumulators + o * h;
            if (first == 0)
                std::memset(acc, 0, sizeof(float) * h);
            const uint32_t end = std::min(last, v->blocksTransformed);
            auto spectrum = [&](uint32_t j) {
                const uint32_t d = (v->blockIndex + v->partitions - j) % v->partitions;
                return v->delayLine + size_t((v->inputs == 1 ? 0 : o) + d * v->inputs) * k;
            };
            auto record = [&](uint32_t j) {
                return v->records + j * partitionBytes + (v->irChannels == 1 ? 0 : o) * v->recordValues * 2;
            };
            // Two partitions a pass over the sums, in the partitions' order.
            uint32_t j = first;
            for (; j + 1 < end; j += 2)
                MultiplyAccumulatePair(acc, spectrum(j), record(j), spectrum(j + 1), record(j + 1), k);
            if (j < end)
                MultiplyAccumulate(acc, spectrum(j), record(j), k);
        }
        v->partitionsDone = last;
    }
    for (int32_t t = 0; t < s.inverse && v->inversesDone < v->outputs; ++t, ++v->inversesDone)
        RealFft::Inverse(v->fft, v->accumulators + v->inversesDone * h);
    if (v->frame + 1 < v->framesPerBlock) {
        ++v->frame;
    } else {
        float* completed = v->output[v->currentOutput ^ 1];
        float* current = v->output[v->currentOutput];
        for (uint32_t o = 0; o < v->outputs; ++o) {
            const float* acc = v->accumulators + o * h;
            float* head = completed + o * n;
            for (uint32_t i = 0; i < n; ++i)
                head[i] += acc[i];
            std::memcpy(current + o * n, acc + n, sizeof(float) * n);
        }
        v->blockIndex = (v->blockIndex + 1) % v->partitions;
        v->currentOutput ^= 1;
        v->currentInput ^= 1;
        v->frame = 0;
        v->forwardsDone = v->partitionsDone = v->inversesDone = 0;
    }
    for (uint32_t o = 0; o < v->outputs; ++o)
        std::memcpy(c->other->Channel(int(o)), v->output[v->currentOutput] + o * n + kFrameSamples * v->frame,
                    sizeof(float) * kFrameSamples);
    v->started = 1;
}

// ---- the plug-in ----

struct ApplyCommand {
    CommandHandler handler;
    Instance* instance;
    uint8_t* file;
    uint64_t fileBytes;
};
struct StopCommand {
    CommandHandler handler;
    Instance* instance;
};

void Stop(Instance* s)
{
    ReleaseConvolver(s->header.system, &s->convolver);
    s->records = nullptr;
    s->active = 0;
}

bool Valid(const Instance* s, const uint32_t* w, uint64_t fileBytes)
{
    const uint32_t n = w[kBlockSize], k = w[kStored], r = w[kIrChannels], length = w[kLength];
    const uint32_t outputs = s->header.outputChannels;
    const uint32_t inputs = s->header.inputChannels ? s->header.inputChannels : 1;
    if (n < kFrameSamples || n > kMaxBlockSize || (n & (n - 1)) != 0)
        return false;
    if (k < 8 || k % 8 != 0 || k > 2 * n + 2)
        return false;
    if (!(r == 1 || r == outputs) || !(inputs == 1 || inputs == outputs) || outputs == 0 || outputs > kMaxChannels)
        return false;
    if (length == 0 || length > (1u << 24))
        return false;
    // The header and every partition record (ceil(length / N) partitions of R records of K + 8
    // 16-bit values) lie in the file as the client sized it.
    const uint64_t partitions = (uint64_t(length) + n - 1) / n;
    return fileBytes >= kHeaderBytes && partitions * r * (uint64_t(k) + 8) * 2 <= fileBytes - kHeaderBytes;
}

uint32_t ExecuteApply(void* record)
{
    auto* r = static_cast<ApplyCommand*>(record);
    Instance* s = r->instance;
    PlugIn* p = &s->header;
    Stop(s);
    s->file = r->file;
    if (!s->file || r->fileBytes < kHeaderBytes)
        return sizeof(ApplyCommand);
    for (int i = 0; i < 9; ++i)
        s->words[i] = ReadBe32(s->file + 4 * i);
    if (!Valid(s, s->words, r->fileBytes))
        return sizeof(ApplyCommand);
    s->status = s->file + 32;
    s->convolver.inputs = p->inputChannels ? p->inputChannels : 1;
    s->convolver.outputs = p->outputChannels;
    s->records = s->file + kHeaderBytes;
    const uint32_t n = s->words[kBlockSize];
    if (!Setup(p->system, &s->convolver, n, s->words[kBinsKept], s->words[kStored], s->words[kIrChannels],
               s->words[kLength], s->records)) {
        Stop(s);
        return sizeof(ApplyCommand);
    }
    const float cost = EstimateCost(&s->convolver, s->words[kLength], s->words[kBinsKept]);
    if (p->voice && cost > p->voice->cost)
        p->voice->cost = p->voice->history[0] = p->voice->history[1] = cost;
    // The pipeline delays the response by 2N - 256 samples: latency and tail count from there.
    const float latency = float(2 * n - kFrameSamples);
    p->latency = latency;
    p->SetTailLength(latency + float(s->words[kLength]));
    s->active = 1;
    return sizeof(ApplyCommand);
}

uint32_t ExecuteStop(void* record)
{
    Stop(static_cast<StopCommand*>(record)->instance);
    return sizeof(StopCommand);
}

void HandleEvent(PlugIn* p, int eventIndex, Value* params)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (eventIndex == EVENT_APPLYREVERB) {
        // The file's size travels with it (as the resident data's does with a play); a file
        // shorter than its header says is refused.
        const double bytes = params ? params[APPLYREVERBPARAM_REVERBFILEBYTES].Number() : 0.0;
        ApplyCommand record{&ExecuteApply, s,
                            params ? static_cast<uint8_t*>(params[APPLYREVERBPARAM_REVERBFILE].AsPointer()) : nullptr,
                            bytes > 0.0 && bytes < 1.8e19 ? uint64_t(bytes) : 0};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    StopCommand record{&ExecuteStop, s};
    p->system->AppendCommand(&record, sizeof record);
}

void Release(PlugIn*) {}
uint32_t NoTicks(PlugIn*) { return 0; }

void Destroy(PlugIn* p, uint32_t flags)
{
    Stop(reinterpret_cast<Instance*>(p));
    kDefaultPlugInMethods.Destroy(p, flags);
}

const PlugInMethods kMethods = {&Release, &HandleEvent, &NoTicks, &Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    std::memset(&s->convolver, 0, sizeof s->convolver);
    s->convolver.inputs = p->inputChannels;
    s->convolver.outputs = p->outputChannels;
    s->file = nullptr;
    s->records = nullptr;
    s->status = nullptr;
    std::memset(s->words, 0, sizeof s->words);
    s->active = 0;
    return true;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const int outputs = p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels;
    if (!s->active) {
        for (int o = 0; o < outputs; ++o)
            ClearSamples(c->current->Channel(o), kFrameSamples);
        c->channelCount = uint8_t(outputs);
        return 1;
    }
    ProcessConvolver(&s->convolver, c, s->status);
    c->SwapBuffers();
    c->channelCount = uint8_t(outputs);
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0), MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e30)};
const EventDef gEvents[2] = {{2, 0}, {0, 0}};
const int8_t kChannels[] = {kChannelsAny, kChannelsAny, kChannelsEnd};

} // namespace

PlugInDescriptor gReverbIR1Descriptor = {
    "ReverbIR1", &GetSize, &Construct, nullptr, &Process, kChannels, gDefs, gEvents,
    FourCc("RIR1"), PLUGINTYPE_STANDARD, 0, 0, 2, {0, 0}, 0,
};

bool ReverbIR1PlugIn::IsActive(const PlugIn* instance) { return reinterpret_cast<const Instance*>(instance)->active != 0; }

void ReverbIR1PlugIn::GetSchedule(const PlugIn* instance, int frame, int* forward, int* partitions, int* inverse)
{
    const IrConvolver& v = reinterpret_cast<const Instance*>(instance)->convolver;
    *forward = *partitions = *inverse = 0;
    if (!v.schedule || frame < 0 || uint32_t(frame) >= v.framesPerBlock)
        return;
    *forward = v.schedule[frame].forward;
    *partitions = v.schedule[frame].partitions;
    *inverse = v.schedule[frame].inverse;
}

int ReverbIR1PlugIn::FramesPerBlock(const PlugIn* instance)
{
    return int(reinterpret_cast<const Instance*>(instance)->convolver.framesPerBlock);
}

} // namespace zt::audio::core
