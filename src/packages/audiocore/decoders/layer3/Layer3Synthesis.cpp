#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <cmath>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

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
    alignas(16) int16_t matrixPairs[16][64][2];
    alignas(16) int16_t windowPairs[8][32][2];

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
    }
};

const FixedSynthesisTables& FixedTables()
{
    static const FixedSynthesisTables tables;
    return tables;
}

// Every sum below is of products of two 16-bit values, accumulated as a 32-bit accumulator that
// wraps; integer sums in any order give the same bits, so the vector loops (pairs of products per
// 32-bit lane) produce exactly what the sums in subband order do.
void SynthesizeFixed(Layer3Core& core, int channel, const float* subbands, float* out)
{
    const FixedSynthesisTables& t = FixedTables();
    int16_t* v = core.synthesisHistory16[channel];
    if (core.firstGranule) {
        std::memset(v, 0, sizeof(core.synthesisHistory16[channel]));
        core.synthesisOffset[channel] = 0;
    }
    const __m128 scale = _mm_set1_ps(16384.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    int offset = core.synthesisOffset[channel];
    for (int slot = 0; slot < 18; ++slot) {
        // Subband samples x 16384 to the nearest integer (ties to even), saturated; a NaN counts
        // as zero.
        alignas(16) int16_t s[32];
        for (int k = 0; k < 32; k += 8) {
            __m128 a = _mm_mul_ps(_mm_loadu_ps(subbands + 32 * slot + k), scale);
            __m128 b = _mm_mul_ps(_mm_loadu_ps(subbands + 32 * slot + k + 4), scale);
            a = _mm_min_ps(_mm_max_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), bottom), top);
            b = _mm_min_ps(_mm_max_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), bottom), top);
            _mm_store_si128(reinterpret_cast<__m128i*>(s + k), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        }
        offset = (offset - 64) & 1023;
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
        float* o = out + 32 * slot;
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
    core.synthesisOffset[channel] = offset;
}

} // namespace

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
        SynthesizeFixed(core, channel, subbands, out);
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
