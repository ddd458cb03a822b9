/*
 * Checks that VoiceGain picks an output by voice type, scales it by that type's gain and gives
 * zero when the type, the output or the array is not available.
 */
#include "game/speech/SpeechVoiceGain.h"

#include <gtest/gtest.h>

TEST(SpeechVoiceGain, VoiceTypesReadTheirOutputsAndOthersGiveZero)
{
    float gains[Speech::kVoiceGainCount];
    for (int i = 0; i < Speech::kVoiceGainCount; ++i)
        gains[i] = 1.0f;
    // A gain other than 1 on type 3 alone shows that the gain is indexed by voice type.
    gains[3] = 0.5f;
    int32_t outputs[16];
    // Each value carries its own index, so a result at gain 1 names the output read: 1011 for type
    // 1 means output 11.
    for (int i = 0; i < 16; ++i)
        outputs[i] = 1000 + i;
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, 1), 1011);
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, 2), 1010);
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, 3), 501); // 0.5 x output 2, truncated
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, 11), 1001);
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, 0), 1014);
    // Types past the twelve gains have no gain: silent, whatever output they would read.
    for (int type : {12, 13, 15, 100, 1 << 30})
        EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, type), 0) << type;
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 16, -1), 0);
    EXPECT_EQ(Speech::VoiceGain(gains, outputs, 12, 0), 0); // output 14 missing
    EXPECT_EQ(Speech::VoiceGain(gains, nullptr, 16, 1), 0);
}
