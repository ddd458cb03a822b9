#pragma once
// From dequantised spectra to subband samples: joint stereo (mid/side and intensity), the
// short-block reordering, alias reduction, the inverse MDCT with overlap-add against the
// channel's hybrid history, and frequency inversion. The result is one granule of subband
// samples in the synthesis layout: 18 rows (time slots) of 32 subbands.
#include "packages/audiocore/decoders/layer3/Layer3Core.h"

namespace zt::audio::core::layer3 {

// Both channels' 576 lines of a two-channel granule, in place.
void StereoProcess(Layer3Core& core, int granule, float* left, float* right);
// One channel's lines (changed in place) to 18 x 32 subband samples in out.
void HybridFilter(Layer3Core& core, int channel, int granule, float* lines, float* out);

} // namespace zt::audio::core::layer3
