#pragma once
// Polyphase synthesis: each time slot's 32 subband samples become 32 output samples through the
// 64-point matrixing and the 512-tap synthesis window over the 16 most recent slots. Output has
// 32768 as full scale.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

namespace zt::audio::core::layer3 {

// One granule of one channel: subbands holds 18 rows of 32, out receives 576 samples. Clears the
// channel's history first when the core's first-granule flag is set (the caller lowers it).
// With the core's fixed-point flag the 16-bit path runs: the subband samples x 16384 rounded to
// the nearest 16-bit integers with saturation, a 16-bit matrixing (32-bit sums shifted right by
// 14, their low 16 bits kept) and a 16-bit window (32-bit sums shifted right by 13 and saturated
// to -32768..32767), so its output never leaves the 16-bit range; the float path does not clip.
void Synthesize(Layer3Core& core, int channel, const float* subbands, float* out);

// Whether the processor runs MMX instructions (CPUID leaf 1, EDX bit 23), tested once: the frame
// decoders that have a 16-bit synthesis use it then.
bool ProcessorHasMmx();

// Whether the processor runs the 16-bit synthesis on eight lanes (AVX and AVX2); it does so while
// UseAvx is on.
bool HasEightLaneFixedSynthesis();

} // namespace zt::audio::core::layer3
