/*
 * Scales, mixes and clears float sample buffers, picking an SSE or a scalar loop on each call. The
 * four public scaling functions are instances of two templates: Ramped handles the moving gain and
 * hands constant-gain stretches to Scaled. Processor support is detected once, during static
 * initialisation, and kept in constants; the atomics beside them hold what is currently switched
 * on.
 */
#include "packages/audiocore/MixPrimitives.h"

#include <atomic>
#include <cstdint>
#include <xmmintrin.h>

namespace zt::audio::core {
namespace {

bool DetectSse()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse");
}

// The processor identification says whether the system saves the 256-bit registers too.
bool DetectAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// The same for the 512-bit registers and the mask registers.
bool DetectAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

// The definition order matters: statics in one file are initialised top to bottom, and each line
// reads the ones above it.
const bool gHasSse = DetectSse();
std::atomic<bool> gUseSse{gHasSse};
const bool gHasAvx = gHasSse && DetectAvx();
std::atomic<bool> gUseAvx{gHasAvx};
const bool gHasAvx512 = gHasAvx && DetectAvx512();
std::atomic<bool> gUseAvx512{gHasAvx512};

bool Vectorisable(const float* dst, const float* src, int n)
{
    // OR-ing the addresses tests both at once: a destination ending in 0x0 and a source ending in
    // 0x8 give 8, so the scalar path runs. The aligned loads and stores would fault on such a
    // pointer.
    return UseSse() && ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 15) == 0 &&
           (n & 15) == 0;
}

// The gain of sample k of a ramp: computed from k, not accumulated, so both paths agree exactly.
inline float RampGain(float gain, float step, int k)
{
    return gain + float(k) * step;
}

template <bool Accumulate>
void ScaledScalar(float* dst, const float* src, float gain, int n)
{
    for (int i = 0; i < n; ++i) {
        float v = gain * src[i];
        dst[i] = Accumulate ? dst[i] + v : v;
    }
}

template <bool Accumulate>
void ScaledSse(float* dst, const float* src, float gain, int n)
{
    const __m128 g = _mm_set1_ps(gain);
    for (int i = 0; i < n; i += 4) {
        __m128 v = _mm_mul_ps(g, _mm_load_ps(src + i));
        if (Accumulate)
            v = _mm_add_ps(_mm_load_ps(dst + i), v);
        _mm_store_ps(dst + i, v);
    }
}

template <bool Accumulate>
void Scaled(float* dst, const float* src, float gain, int n)
{
    if (Vectorisable(dst, src, n))
        ScaledSse<Accumulate>(dst, src, gain, n);
    else
        ScaledScalar<Accumulate>(dst, src, gain, n);
}

template <bool Accumulate>
void Ramped(float* dst, const float* src, float gain, float step, int n)
{
    if (step == 0.0f) {
        Scaled<Accumulate>(dst, src, gain, n);
        return;
    }
    int ramp = n < kRampSamples ? n : kRampSamples;
    // A length that passes is a multiple of 16, and so is its minimum with 64, so steps of four
    // never run past the ramp.
    if (Vectorisable(dst, src, n)) {
        const __m128 g = _mm_set1_ps(gain);
        const __m128 s = _mm_set1_ps(step);
        for (int i = 0; i < ramp; i += 4) {
            // _mm_set_ps takes the highest lane first, so lane 0 gets i and lines up with src[i].
            __m128 k = _mm_set_ps(float(i + 3), float(i + 2), float(i + 1), float(i));
            __m128 gk = _mm_add_ps(g, _mm_mul_ps(k, s));
            __m128 v = _mm_mul_ps(gk, _mm_load_ps(src + i));
            if (Accumulate)
                v = _mm_add_ps(_mm_load_ps(dst + i), v);
            _mm_store_ps(dst + i, v);
        }
    } else {
        for (int i = 0; i < ramp; ++i) {
            float v = RampGain(gain, step, i) * src[i];
            dst[i] = Accumulate ? dst[i] + v : v;
        }
    }
    // The ramp ends at sample 63 and the rest holds the gain for k = 64. With gain 0 and step
    // 1/64, sample 63 gets 63/64 and everything later gets 1. Skipping 64 floats (256 bytes) keeps
    // the 16-byte alignment.
    if (n > ramp)
        Scaled<Accumulate>(dst + ramp, src + ramp, RampGain(gain, step, kRampSamples), n - ramp);
}

} // namespace

bool HasSse()
{
    return gHasSse;
}

bool UseSse()
{
    return gUseSse.load(std::memory_order_relaxed);
}

void SetUseSse(bool enabled)
{
    // Switching on has no effect when the processor lacks support. Relaxed order is enough because
    // the flag publishes no other data.
    gUseSse.store(enabled && gHasSse, std::memory_order_relaxed);
}

bool HasAvx()
{
    return gHasAvx;
}

bool UseAvx()
{
    // Switching SSE off hides AVX without clearing its own flag, so switching SSE on again
    // restores the earlier AVX choice.
    return gUseAvx.load(std::memory_order_relaxed) && UseSse();
}

void SetUseAvx(bool enabled)
{
    gUseAvx.store(enabled && gHasAvx, std::memory_order_relaxed);
}

bool HasAvx512()
{
    return gHasAvx512;
}

bool UseAvx512()
{
    return gUseAvx512.load(std::memory_order_relaxed) && UseAvx();
}

void SetUseAvx512(bool enabled)
{
    gUseAvx512.store(enabled && gHasAvx512, std::memory_order_relaxed);
}

void ScaledCopy(float* dst, const float* src, float gain, int n)
{
    Scaled<false>(dst, src, gain, n);
}

void ScaledAccumulate(float* dst, const float* src, float gain, int n)
{
    Scaled<true>(dst, src, gain, n);
}

void RampedScaledCopy(float* dst, const float* src, float gain, float step, int n)
{
    Ramped<false>(dst, src, gain, step, n);
}

void RampedScaledAccumulate(float* dst, const float* src, float gain, float step, int n)
{
    Ramped<true>(dst, src, gain, step, n);
}

void ClearSamples(float* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = 0.0f;
}

} // namespace zt::audio::core
