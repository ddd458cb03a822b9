#include "game/speech/SpeechVoiceGain.h"

namespace Speech {

int VoiceGain(const float gains[kVoiceGainCount], const int32_t* outputs, int outputCount, int voiceType)
{
    static constexpr int kOutputOf[12] = {14, 11, 10, 2, 3, 4, 5, 6, 7, 8, 9, 1};
    if (!gains || !outputs || voiceType < 0 || voiceType >= kVoiceGainCount)
        return 0;
    const int output = kOutputOf[voiceType];
    if (output >= outputCount)
        return 0;
    return int(gains[voiceType] * float(outputs[output]));
}

} // namespace Speech
