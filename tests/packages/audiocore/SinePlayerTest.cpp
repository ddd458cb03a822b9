// SinePlayer: a sample-accurate start inside a frame, the same wave on every channel, stop.
#include "AudioTestSupport.h"
#include "packages/audiocore/players/SinePlayer.h"

#include <cmath>

using namespace zt::audio::core;

namespace {

// Plays a sine voice offline and compares its output, sample by sample, with a phase accumulator
// kept in the test. The voice is built on the fixture's system, mixed one frame at a time, and
// destroyed with one more processed frame before the contexts and the base fixture go.
class SinePlayerTest : public audiotest::AudioCoreTest {
protected:
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    Voice* voice = nullptr;
};

TEST_F(SinePlayerTest, StartHalfAFrameAheadWritesZerosThenTheWaveOnEveryChannel)
{
    system->RegisterBuiltInPlugIns();
    system->GetPlugInRegistry()->Register(SinePlayer::GetDescriptor());
    MixContext* context = NewContext();
    PlugInSpec spec{nullptr, SinePlayer::GetDescriptor(), 2};
    PlugIn** instances = nullptr;
    voice = Voice::Create(10, 1, &spec, &instances, system);
    ASSERT_NE(voice, nullptr);
    PlugIn* sine = instances[0];
    sine->attributes[SinePlayer::ATTRIBUTE_SETFREQUENCY] = Value::Float(1000.0f);
    // Puts the start 128 samples into the coming frame, because the stream time stands at exactly
    // 1.0 when it is mixed.
    system->streamTime = 1.0;
    SinePlayer::PlayParams play;
    play.startTime = 1.0 + 128.0 / 48000.0;
    ASSERT_TRUE(sine->SendEvent(SinePlayer::EVENT_PLAY, &play));
    ASSERT_EQ(MixOneFrame(context), 1);
    const float step = 6.2831855f / 48000.0f * 1000.0f;
    float phase = 0.0f;
    for (int i = 0; i < kFrameSamples; ++i) {
        const float want = i < 128 ? 0.0f : std::sin(phase);
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(context->current->Channel(c)[i], want, 1e-6f) << i;
        // The phase advances during the silent samples too, so the wave enters at 128 steps, about
        // 4.19 radians after wrapping, not at zero.
        phase += step;
        if (phase >= 6.2831855f)
            phase -= 6.2831855f;
    }
    ASSERT_TRUE(sine->SendEvent(SinePlayer::EVENT_STOP, nullptr));
    EXPECT_EQ(MixOneFrame(context), 0);
}

} // namespace
