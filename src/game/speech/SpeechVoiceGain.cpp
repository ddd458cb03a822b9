#include "game/speech/SpeechVoiceGain.h"

namespace Speech {

namespace {

// The mixer output of a voice type: types 1 to 11 have one each, every other type output 14.
int OutputOf(int voiceType)
{
    static constexpr int kOutputOfType[11] = {11, 10, 2, 3, 4, 5, 6, 7, 8, 9, 1};
    return voiceType >= 1 && voiceType <= 11 ? kOutputOfType[voiceType - 1] : 14;
}

} // namespace

int VoiceGain(const float gains[kVoiceGainCount], const int32_t* outputs, int outputCount, int voiceType)
{
    // The gains are indexed by the voice type itself: a type without a gain of its own is silent.
    if (!gains || !outputs || voiceType < 0 || voiceType >= kVoiceGainCount)
        return 0;
    const int output = OutputOf(voiceType);
    if (output >= outputCount)
        return 0;
    return int(gains[voiceType] * float(outputs[output]));
}

} // namespace Speech
