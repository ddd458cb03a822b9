#pragma once
// The line gain of a voice type: voice types 1 to 11 read mixer outputs 11, 10, 2, 3, 4, 5, 6,
// 7, 8, 9 and 1 of the speech object, any other voice type output 14; the gain of the voice type
// (the twelve gains are indexed by the voice type itself) scales that output, truncated to an
// integer. A voice type outside the twelve gains, an output outside the object's outputs or a
// missing object gives 0.
#include <cstdint>

namespace Speech {

constexpr int kVoiceGainCount = 12;

int VoiceGain(const float gains[kVoiceGainCount], const int32_t* outputs, int outputCount, int voiceType);

} // namespace Speech
