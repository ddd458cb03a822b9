#pragma once
// Polyphase synthesis: each time slot's 32 subband samples become 32 output samples through the
// 64-point matrixing and the 512-tap synthesis window over the 16 most recent slots. Output has
// 32768 as full scale.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

namespace zt::audio::core::layer3 {

// One granule of one channel: subbands holds 18 rows of 32, out receives 576 samples. Clears the
// channel's history first when the core's first-granule flag is set (the caller lowers it).
void Synthesize(Layer3Core& core, int channel, const float* subbands, float* out);

} // namespace zt::audio::core::layer3
