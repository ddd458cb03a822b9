// The Pause plug-in after a recorded source: the ramp down asks the source only for the ramp's
// samples, the silence lasts the voice's tail plus one sample and then the voice reports nothing,
// the ramp up starts from the gain reached, and a voice that starts paused is silent at once.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Butterworth.h"
#include "packages/audiocore/plugins/Pause.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <random>

using namespace zt::audio::core;

namespace {

class PauseTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        system->GetPlugInRegistry()->Register(PausePlugIn::GetDescriptor());
        system->GetPlugInRegistry()->Register(LowPassButterworth::GetDescriptor());
        context = NewContext();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        input.resize(256 * 40);
        for (float& x : input)
            x = d(rng);
    }
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    // Source, Pause, then a low-pass at its transparent defaults whose 450-sample tail the
    // silence has to cover.
    void Build(int perPass = 256)
    {
        script = RecordingSourceScript{};
        script.samples = input.data();
        script.length = int(input.size());
        script.perPass = perPass;
        scriptPointer = &script;
        PlugInSpec specs[3] = {{&scriptPointer, &gRecordingSourceDescriptor, 1},
                               {nullptr, &gPauseDescriptor, 1},
                               {nullptr, &gLowPassButterworthDescriptor, 1}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 3, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        pause = instances[1];
    }
    void SetPaused(bool paused) { pause->attributes[0] = Value::Float(paused ? 1.0f : 0.0f); }
    std::vector<float> Frame(int* result = nullptr)
    {
        const int r = MixOneFrame(context);
        if (result)
            *result = r;
        return std::vector<float>(context->current->Channel(0), context->current->Channel(0) + kFrameSamples);
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* pause = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> input;
};

TEST_F(PauseTest, PauseRampsDownOverSixtyFourSamplesThenSilenceForTheTailThenNothing)
{
    Build();
    std::vector<float> out = Frame();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[size_t(i)], input[size_t(i)]);

    SetPaused(true);
    out = Frame();
    EXPECT_EQ(script.position, 256 + 64); // the source was asked for the ramp's samples only
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(out[size_t(i)], input[size_t(256 + i)] * (1.0f - float(i) / 64.0f), 1e-6f) << i;
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f) << i;

    // Silence covers the voice's tail (450) plus one sample: 192 + 256 + 256 samples, then no output.
    int result = -1;
    for (int f = 0; f < 2; ++f) {
        out = Frame(&result);
        EXPECT_EQ(result, 1) << f;
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
    Frame(&result);
    EXPECT_EQ(result, 0);
    Frame(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(script.position, 320); // the source stood still

    // Unpausing asks for the full count; the first 64 samples ramp from 0 to 1.
    SetPaused(false);
    out = Frame(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(script.position, 320 + 256);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(out[size_t(i)], input[size_t(320 + i)] * (float(i) / 64.0f), 1e-6f) << i;
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(out[size_t(i)], input[size_t(320 + i)]) << i;
}

TEST_F(PauseTest, AVoiceThatStartsPausedIsSilentWithoutRampOrTrailingSilence)
{
    Build();
    SetPaused(true);
    int result = -1;
    std::vector<float> out = Frame(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(script.position, 0);
    SetPaused(false);
    out = Frame(&result);
    EXPECT_EQ(result, 1);
    // Playing from the start needs no ramp.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[size_t(i)], input[size_t(i)]) << i;
}

TEST_F(PauseTest, UnpausingDuringTheRampDownTurnsItAroundFromTheGainReached)
{
    Build();
    Frame();
    // Drive the instance by hand so the ramp down stops half-way (a pass of 32 samples).
    MixContext* c = NewContext();
    for (int i = 0; i < 3; ++i) {
        c->descs[i].samples = c->buffers[i];
        c->descs[i].stride = kFrameSamples;
        c->descs[i].capacity = kMaxChannels;
        c->descs[i].cleared = 0;
    }
    c->current = &c->descs[0];
    c->other = &c->descs[1];
    c->channelCount = 1;
    auto pass = [&](int n, float value) {
        const int asked = pause->descriptor->GetInputSamples(pause, c, false, n);
        for (int i = 0; i < asked; ++i)
            c->current->Channel(0)[i] = value;
        c->passSamples = asked;
        EXPECT_EQ(pause->descriptor->Process(pause, c, false), 1);
        return asked;
    };
    SetPaused(true);
    EXPECT_EQ(pass(32, 1.0f), 32);
    for (int i = 0; i < 32; ++i)
        ASSERT_NEAR(c->current->Channel(0)[i], 1.0f - float(i) / 64.0f, 1e-6f);
    SetPaused(false);
    EXPECT_EQ(pass(256, 1.0f), 256);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(c->current->Channel(0)[i], 0.5f + 0.5f * float(i) / 64.0f, 1e-6f) << i;
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(c->current->Channel(0)[i], 1.0f) << i;
    // Back to playing: the signal passes untouched.
    EXPECT_EQ(pass(256, 0.25f), 256);
    EXPECT_EQ(c->current->Channel(0)[0], 0.25f);
}

} // namespace
