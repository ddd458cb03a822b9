#pragma once
// The mixing primitives shared by the channel plug-ins, the panners and the gain plug-ins: scaled
// copy and accumulate over one channel of a frame, optionally with a gain that moves linearly
// over the first 64 samples (sample k gets g + k * step, every later sample g + 64 * step). Four
// samples per instruction run when the processor has SSE and the buffers are 16-byte aligned with
// a length that is a multiple of 16 floats; the scalar path computes the same values.
#include <cstdint>

namespace zt::audio::core {

constexpr int kRampSamples = 64;

// Set once at start-up from the processor identification; tests switch paths with SetUseSse.
bool HasSse();
bool UseSse();
void SetUseSse(bool enabled);
// Eight lanes (AVX, without fused multiply-adds) where a path has them: the same operations on
// the same values as the four-lane path, so the same results; a path that needs more of the
// processor (AVX2) checks that too. UseAvx is false whenever UseSse is.
bool HasAvx();
bool UseAvx();
void SetUseAvx(bool enabled);
// Sixteen lanes (AVX-512F, its fused multiply-adds never used) where a path has them, the same way:
// the same results as the eight-lane path. UseAvx512 is false whenever UseAvx is.
bool HasAvx512();
bool UseAvx512();
void SetUseAvx512(bool enabled);

void ScaledCopy(float* dst, const float* src, float gain, int n);
void ScaledAccumulate(float* dst, const float* src, float gain, int n);
void RampedScaledCopy(float* dst, const float* src, float gain, float step, int n);
void RampedScaledAccumulate(float* dst, const float* src, float gain, float step, int n);
// dst[i] = 0 for n samples.
void ClearSamples(float* dst, int n);

} // namespace zt::audio::core
