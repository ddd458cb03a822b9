// Pan2D1 in a voice: a constant source panned to stereo and quad layouts; gains read from the
// output samples.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>

using namespace zt::audio::core;

namespace {

// Plays constant signals through a two-plug-in voice, a RecordingSource feeding Pan2D1, so that
// each output sample directly shows a gain. A test calls Build with the channel counts and input
// levels, writes attributes with Set, and reads whole frames with Frame. Gain changes after the
// first frame are ramped, so tests that want settled gains either read late in a frame or drop the
// frame that holds the ramp.
class Pan2D1Test : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns(); // converts the descriptors' defaults to tagged values
        context = NewContext();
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
    // A source of `inputs` channels, channel k holding `levels[k]` throughout.
    void Build(int inputs, int outputs, std::vector<float> levels)
    {
        // Samples are stored channel after channel, 100000 each, not interleaved. Script and
        // samples are members because the source is given pointers to them and reads them after
        // Build has returned.
        samples.clear();
        for (int k = 0; k < inputs; ++k)
            samples.insert(samples.end(), 100000, levels[size_t(k)]);
        script.samples = samples.data();
        script.channels = inputs;
        script.length = 100000;
        scriptPointer = &script;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(inputs)},
                               {nullptr, &gPan2D1Descriptor, uint8_t(outputs)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        pan = instances[1];
        outputs_ = outputs;
    }
    // Writes the attribute slot directly; the value takes effect in the next mixed frame.
    void Set(int attribute, float value) { pan->attributes[attribute] = Value::Float(value); }
    std::vector<std::vector<float>> Frame()
    {
        MixOneFrame(context);
        // The channels are copied out so that a test can compare frames after further mixing.
        std::vector<std::vector<float>> out(static_cast<size_t>(outputs_));
        for (int k = 0; k < outputs_; ++k)
            out[size_t(k)].assign(context->current->Channel(k), context->current->Channel(k) + kFrameSamples);
        return out;
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* pan = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
    int outputs_ = 0;
};

TEST_F(Pan2D1Test, MonoAheadOnTheCircleFeedsTheFrontPairOnly)
{
    Build(1, 4, {1.0f});
    auto out = Frame();
    // The two gains have squares that add up to 1, so the power matches the source's.
    const float half = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(out[0][100], half, 1e-6f);
    EXPECT_NEAR(out[1][100], half, 1e-6f);
    EXPECT_NEAR(out[2][100], 0.0f, 1e-6f);
    EXPECT_NEAR(out[3][100], 0.0f, 1e-6f);
}

TEST_F(Pan2D1Test, MonoAtTheCentreFeedsEverySpeakerAlike)
{
    Build(1, 4, {1.0f});
    Set(Pan2D1::ATTRIBUTE_SETPANDISTANCE, 0.0f);
    voice->primedCount = 0; // first frame: restart, gains applied at once
    auto out = Frame();
    // Four gains of 0.5 again give a power of 1 (4 x 0.25). Reading sample 0 shows that no ramp
    // ran.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(out[size_t(k)][0], 0.5f, 1e-6f) << k;
}

TEST_F(Pan2D1Test, StereoOutputAtPlusNinetyIsAllRight)
{
    Build(1, 2, {1.0f});
    Set(Pan2D1::ATTRIBUTE_SETPANANGLE, 90.0f);
    Set(Pan2D1::ATTRIBUTE_SETMAINLEVEL, 0.8f);
    auto out = Frame();
    // Sample 10 would lie inside a 64-sample ramp, so this also relies on the first frame starting
    // at its final gains.
    EXPECT_NEAR(out[0][10], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1][10], 0.8f, 1e-6f);
}

TEST_F(Pan2D1Test, DistancesBeyondTheCirclePanLikeOne)
{
    Build(1, 4, {1.0f});
    Set(Pan2D1::ATTRIBUTE_SETPANANGLE, 70.0f);
    // The reference frame uses the default distance.
    auto near = Frame();
    Set(Pan2D1::ATTRIBUTE_SETPANDISTANCE, 3.0f);
    Frame(); // the ramp
    auto far = Frame();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(far[size_t(k)][200], near[size_t(k)][200], 1e-6f) << k;
}

TEST_F(Pan2D1Test, AnAngleChangeRampsOverSixtyFourSamples)
{
    Build(1, 4, {1.0f});
    auto before = Frame();
    Set(Pan2D1::ATTRIBUTE_SETPANANGLE, 100.0f);
    auto during = Frame();
    auto after = Frame();
    for (int k = 0; k < 4; ++k) {
        const float from = before[size_t(k)][255], to = after[size_t(k)][0];
        const float step = (to - from) / 64.0f;
        // Sample 0 still has the old gain, sample 32 is half-way, and sample 64 is the first at
        // the new gain.
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(during[size_t(k)][size_t(i)], from + float(i) * step, 1e-5f) << k << " " << i;
        for (int i = 64; i < 256; ++i)
            ASSERT_NEAR(during[size_t(k)][size_t(i)], to, 1e-6f) << k << " " << i;
    }
}

TEST_F(Pan2D1Test, QuadInputIsNormalisedPerChannelToHalfTheMainLevel)
{
    for (int channel = 0; channel < 4; ++channel) {
        std::vector<float> levels(4, 0.0f);
        // With a single input channel sounding, the four outputs are that channel's gains, and the
        // root of their summed squares is its overall level.
        levels[size_t(channel)] = 1.0f;
        Build(4, 4, levels);
        Set(Pan2D1::ATTRIBUTE_SETPANANGLE, 20.0f);
        Set(Pan2D1::ATTRIBUTE_SETPANDISTANCE, 0.5f);
        Frame();
        auto out = Frame();
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += out[size_t(k)][100] * out[size_t(k)][100];
        EXPECT_NEAR(std::sqrt(sum), 0.5f, 1e-5f) << channel;
        // Build overwrites the voice pointer, so each round destroys its own voice. Clearing the
        // pointer keeps TearDown from destroying the last one again.
        Voice::Destroy(voice);
        system->ProcessFrame();
        voice = nullptr;
    }
}

} // namespace
