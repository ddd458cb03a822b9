#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"
#include "packages/audiocore/MixPrimitives.h"

#include <cmath>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace zt::audio::core::layer3 {

namespace {

struct SynthesisTables {
    float window[512]; // D x 32768
    float matrix[64][32];

    SynthesisTables()
    {
        for (int i = 0; i < 512; ++i)
            window[i] = static_cast<float>(SynthesisWindowUnits(i) * 0.5);
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 32; ++k)
                matrix[i][k] = static_cast<float>(std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64.0));
    }
};

const SynthesisTables& Tables()
{
    static const SynthesisTables tables;
    return tables;
}

// The 16-bit path's tables: the window D x 16384 (the largest 18759) and the matrixing cosines
// x 16384, rounded to the nearest integer. Both are kept in the order the vector loops read them:
// the matrix as, for each pair of subbands (2p, 2p+1), the 64 rows' two coefficients side by side;
// the window as, for each of the 8 taps, the coefficient pairs (64i + j, 64i + 32 + j) for j = 0-31.
struct FixedSynthesisTables {
    alignas(32) int16_t matrixPairs[16][64][2];
    alignas(16) int16_t windowPairs[8][32][2];
    // The window pairs again for the 16-output groups of the eight-lane path, in the order its
    // unpacks put the history values: for each tap and each half (outputs 0-15, 16-31), the pairs
    // of outputs 0-3 and 8-11, then those of 4-7 and 12-15.
    alignas(32) int16_t windowPairs16[8][2][2][8][2];

    FixedSynthesisTables()
    {
        int16_t window[512];
        for (int i = 0; i < 512; ++i)
            window[i] = static_cast<int16_t>(std::lround(SynthesisWindowUnits(i) / 4.0));
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 32; ++k)
                matrixPairs[k / 2][i][k % 2] = static_cast<int16_t>(
                    std::lround(16384.0 * std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64.0)));
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                windowPairs[i][j][0] = window[64 * i + j];
                windowPairs[i][j][1] = window[64 * i + 32 + j];
            }
        for (int i = 0; i < 8; ++i)
            for (int half = 0; half < 2; ++half)
                for (int part = 0; part < 2; ++part)
                    for (int lane = 0; lane < 8; ++lane) {
                        const int j = 16 * half + 4 * part + (lane < 4 ? lane : lane + 4);
                        windowPairs16[i][half][part][lane][0] = windowPairs[i][j][0];
                        windowPairs16[i][half][part][lane][1] = windowPairs[i][j][1];
                    }
    }
};

const FixedSynthesisTables& FixedTables()
{
    static const FixedSynthesisTables tables;
    return tables;
}

// One slot's 32 subband samples x 16384 to the nearest integer (ties to even), saturated; a NaN
// counts as zero.
inline void SlotSamples(const float* subbands, int16_t* s)
{
    const __m128 scale = _mm_set1_ps(16384.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    for (int k = 0; k < 32; k += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(subbands + k), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(subbands + k + 4), scale);
        a = _mm_min_ps(_mm_max_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), bottom), top);
        b = _mm_min_ps(_mm_max_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), bottom), top);
        _mm_store_si128(reinterpret_cast<__m128i*>(s + k), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
}

// Every sum below is of products of two 16-bit values, accumulated as a 32-bit accumulator that
// wraps; integer sums in any order give the same bits, so the vector loops (pairs of products per
// 32-bit lane) produce exactly what the sums in subband order do. One slot: the matrixing of the
// slot's samples s into the history v at `offset`, then the windowing into its 32 outputs o.
void FixedSlotSse(const FixedSynthesisTables& t, int16_t* v, int offset, const int16_t* s, float* o)
{
    // Matrixing: row i of 64 is the dot product of the cosines with the 32 samples; its sum
    // >> 14 keeps the low 16 bits.
    __m128i acc[16];
#pragma GCC unroll 16
    for (auto& a : acc)
        a = _mm_setzero_si128();
    int32_t pairs[16];
    std::memcpy(pairs, s, sizeof(pairs));
    for (int p = 0; p < 16; ++p) {
        const __m128i sp = _mm_set1_epi32(pairs[p]);
        const auto* m = reinterpret_cast<const __m128i*>(t.matrixPairs[p]);
#pragma GCC unroll 16
        for (int q = 0; q < 16; ++q)
            acc[q] = _mm_add_epi32(acc[q], _mm_madd_epi16(_mm_load_si128(m + q), sp));
    }
#pragma GCC unroll 8
    for (int q = 0; q < 16; q += 2) {
        const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(acc[q], 14), 16), 16);
        const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(acc[q + 1], 14), 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + offset + 4 * q), _mm_packs_epi32(lo, hi));
    }
    // Windowing: output j sums 8 taps of two history values each. The history offset is a
    // multiple of 64, so each run of 32 values read lies in one piece of the ring.
    for (int g = 0; g < 32; g += 8) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i) {
            const __m128i a =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + ((offset + 128 * i) & 1023) + g));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + ((offset + 128 * i + 96) & 1023) + g));
            const auto* w = reinterpret_cast<const __m128i*>(t.windowPairs[i][g]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_load_si128(w)));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), _mm_load_si128(w + 1)));
        }
        // >> 13, saturated to 16 bits, as float.
        const __m128i r = _mm_packs_epi32(_mm_srai_epi32(lo, 13), _mm_srai_epi32(hi, 13));
        _mm_storeu_ps(o + g, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(r, r), 16)));
        _mm_storeu_ps(o + g + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(r, r), 16)));
    }
}

// The same synthesis on eight 32-bit lanes (AVX2): the matrixing's 64 rows in eight
// accumulators, the windowing sixteen outputs a group. The same products summed as wrapping 32-bit
// integers, so the same samples.
__attribute__((target("avx2"))) void FixedSlotAvx2(const FixedSynthesisTables& t, int16_t* v, int offset,
                                                    const int16_t* s, float* o)
{
    __m256i acc[8];
#pragma GCC unroll 8
    for (auto& a : acc)
        a = _mm256_setzero_si256();
    int32_t pairs[16];
    std::memcpy(pairs, s, sizeof(pairs));
    for (int p = 0; p < 16; ++p) {
        const __m256i sp = _mm256_set1_epi32(pairs[p]);
        const auto* m = reinterpret_cast<const __m256i*>(t.matrixPairs[p]);
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q)
            acc[q] = _mm256_add_epi32(acc[q], _mm256_madd_epi16(_mm256_load_si256(m + q), sp));
    }
    // Each row's sum >> 14, its low 16 bits sign-extended (so the pack keeps them); the pack
    // interleaves the two registers' halves, which the permutation puts back in row order.
#pragma GCC unroll 4
    for (int q = 0; q < 8; q += 2) {
        const __m256i lo = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srai_epi32(acc[q], 14), 16), 16);
        const __m256i hi = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srai_epi32(acc[q + 1], 14), 16), 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + offset + 8 * q),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (int half = 0; half < 2; ++half) {
        const int g = 16 * half;
        __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256(); // outputs 0-3, 8-11 and 4-7, 12-15
        for (int i = 0; i < 8; ++i) {
            const __m256i a =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + ((offset + 128 * i) & 1023) + g));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + ((offset + 128 * i + 96) & 1023) + g));
            const auto* w = reinterpret_cast<const __m256i*>(t.windowPairs16[i][half]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), _mm256_load_si256(w)));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), _mm256_load_si256(w + 1)));
        }
        // >> 13, saturated to 16 bits (the pack puts outputs 0-7 in the lower half, 8-15 in
        // the upper), as float.
        const __m256i r = _mm256_packs_epi32(_mm256_srai_epi32(lo, 13), _mm256_srai_epi32(hi, 13));
        _mm256_storeu_ps(o + g, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(r))));
        _mm256_storeu_ps(o + g + 8, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(r, 1))));
    }
}

// A granule on one slot path: the history cleared at a stream's start, then each slot's samples
// rounded, the history's ring moved on by 64 and the slot synthesised.
void SynthesizeFixed(Layer3Core& core, int channel, const float* subbands, float* out,
                     void (*slotPath)(const FixedSynthesisTables&, int16_t*, int, const int16_t*, float*))
{
    const FixedSynthesisTables& t = FixedTables();
    int16_t* v = core.synthesisHistory16[channel];
    if (core.firstGranule) {
        std::memset(v, 0, sizeof(core.synthesisHistory16[channel]));
        core.synthesisOffset[channel] = 0;
    }
    int offset = core.synthesisOffset[channel];
    for (int slot = 0; slot < 18; ++slot) {
        alignas(16) int16_t s[32];
        SlotSamples(subbands + 32 * slot, s);
        offset = (offset - 64) & 1023;
        slotPath(t, v, offset, s, out + 32 * slot);
    }
    core.synthesisOffset[channel] = offset;
}

} // namespace

bool HasEightLaneFixedSynthesis()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return HasAvx() && __builtin_cpu_supports("avx2");
    }();
    return avx2;
}

bool ProcessorHasMmx()
{
    static const bool mmx = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid_max(0, nullptr) >= 1 && __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23)) != 0;
    }();
    return mmx;
}

void Synthesize(Layer3Core& core, int channel, const float* subbands, float* out)
{
    if (core.fixedPointSynthesis) {
        SynthesizeFixed(core, channel, subbands, out, UseAvx() && HasEightLaneFixedSynthesis() ? &FixedSlotAvx2 : &FixedSlotSse);
        return;
    }
    const SynthesisTables& t = Tables();
    float* v = core.synthesisHistory[channel];
    if (core.firstGranule) {
        std::memset(v, 0, sizeof(core.synthesisHistory[channel]));
        core.synthesisOffset[channel] = 0;
    }
    int offset = core.synthesisOffset[channel];
    for (int slot = 0; slot < 18; ++slot) {
        const float* s = subbands + 32 * slot;
        offset = (offset - 64) & 1023;
        for (int i = 0; i < 64; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 32; ++k)
                sum += t.matrix[i][k] * s[k];
            v[offset + i] = sum;
        }
        float* o = out + 32 * slot;
        for (int j = 0; j < 32; ++j) {
            float sum = 0.0f;
            for (int i = 0; i < 8; ++i) {
                sum += v[(offset + 128 * i + j) & 1023] * t.window[64 * i + j];
                sum += v[(offset + 128 * i + 96 + j) & 1023] * t.window[64 * i + 32 + j];
            }
            o[j] = sum;
        }
    }
    core.synthesisOffset[channel] = offset;
}

} // namespace zt::audio::core::layer3
