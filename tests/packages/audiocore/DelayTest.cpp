// The Delay plug-in in a voice: exact delays (long, shorter than a frame, at the presized maximum),
// feedback echoes and the reported tail, cross-faded delay changes, and a ring that grows outside
// the mix before a longer delay is switched to.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Delay.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

// Each test runs a two-stage voice: a scripted source plays a known signal into the delay, so
// every output sample can be compared with an input sample at a known distance.
class DelayTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {DelayPlugIn::GetDescriptor()};
    }
    // Builds a fresh voice and sets both attributes before any frame is mixed. The input is stored
    // channel after channel, channel k scaled by k + 1, so reading the wrong channel gives wrong
    // values.
    void Build(const std::vector<float>& in, float maxDelay, float time, float feedback = 0.0f, int channels = 1)
    {
        // The previous voice goes first, because its script points into the samples vector that is
        // refilled next.
        Drop();
        samples.clear();
        for (int k = 0; k < channels; ++k)
            for (float v : in)
                samples.push_back(v * float(k + 1));
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = channels;
        script.length = int(in.size());
        scriptPointer = &script;
        constructor = maxDelay;
        // The specs take the addresses of scriptPointer and constructor, which are members and
        // therefore outlive this call.
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {&constructor, &gDelayDescriptor, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        delay = instances[1];
        Set(Delay::ATTRIBUTE_SETDELAYTIME, time);
        Set(Delay::ATTRIBUTE_SETFEEDBACK, feedback);
    }
    // Mixes n more frames and returns one channel's output. The voice keeps its position, so a
    // second call continues where the first stopped.
    std::vector<float> Frames(int n, int channel = 0)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            out.insert(out.end(), context->current->Channel(channel), context->current->Channel(channel) + kFrameSamples);
        }
        return out;
    }
    void Set(int attribute, float value) { delay->attributes[attribute] = Value::Float(value); }

    PlugIn* delay = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
    float constructor = 0.0f;
};

// The fixed seed gives the same noise on every run, and noise makes a tap that is one sample off
// show up at once.
std::vector<float> DelayNoise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

// The reference for a pure delay: the input d samples earlier, and silence until d samples have
// passed.
float Delayed(const std::vector<float>& in, size_t i, size_t d) { return i >= d ? in[i - d] : 0.0f; }

TEST_F(DelayTest, ExactDelaysWithoutFeedback)
{
    struct Case {
        float maxDelay, time;
        size_t samples;
        int frames;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 4},          // off: the signal passes unchanged, no latency, no tail
        {1.0f, 0.5f, 24000, 100},    // zeros for the first 24000 samples, then the input
        {0.0f, 10.0f / 48000, 10, 4}, // shorter than a frame: reads samples written this frame
        {0.01f, 300.0f / 48000, 300, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.samples);
        auto in = DelayNoise(256 * k.frames, uint32_t(k.samples) + 1);
        // Frames returns a single channel, so the voice is rebuilt and played again from the start
        // for the second one.
        for (int ch : {0, 1}) {
            Build(in, k.maxDelay, k.time, 0.0f, 2);
            std::vector<float> out = Frames(k.frames, ch);
            // Exact equality is meant: without feedback a delay moves samples and must not alter
            // them.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], Delayed(in, i, k.samples) * float(ch + 1)) << ch << " " << i;
            EXPECT_EQ(delay->latency, float(k.samples));
            EXPECT_EQ(delay->tailLength, float(k.samples));
        }
    }
}

TEST_F(DelayTest, FeedbackEchoesHalveEveryRepeatAndTheTailCoversOneHundredDecibels)
{
    std::vector<float> impulse(256 * 6, 0.0f);
    impulse[0] = 1.0f;
    Build(impulse, 0.01f, 300.0f / 48000, 0.5f);
    std::vector<float> out = Frames(6);
    for (size_t i = 0; i < out.size(); ++i) {
        // The dry impulse at 0 is absent from the output. Echo n lands at 300 n with gain 0.5^(n -
        // 1): 1 at 300, 0.5 at 600, 0.25 at 900 and 0.0625 at 1500.
        const float expected = i % 300 == 0 && i > 0 ? std::ldexp(1.0f, -int(i / 300 - 1)) : 0.0f;
        ASSERT_NEAR(out[i], expected, 1e-6f) << i;
    }
    // 100 dB is a factor of 10^-5, which halving reaches after 5 / 0.30103 = 16.6 repeats. With
    // the first pass through the delay that makes about 17.6 times 300, or 5283 samples.
    EXPECT_NEAR(delay->tailLength, 300.0f * (1.0f + 5.0f / 0.30103f), 0.05f);
    // Feedback beyond the range is limited to 0.99.
    Set(Delay::ATTRIBUTE_SETFEEDBACK, 3.0f);
    // The new attribute shows in the tail only after a frame has been mixed.
    Frames(1);
    EXPECT_NEAR(delay->tailLength, 300.0f * (1.0f - 5.0f / std::log10(0.99f)), 1.0f);
}

TEST_F(DelayTest, AChangeMixesTheTwoTapsOverTheFirst128Samples)
{
    auto in = DelayNoise(256 * 6, 9);
    Build(in, 0.01f, 100.0f / 48000);
    std::vector<float> out = Frames(2);
    Set(Delay::ATTRIBUTE_SETDELAYTIME, 400.0f / 48000);
    std::vector<float> next = Frames(2);
    for (size_t k = 0; k < next.size(); ++k) {
        // Two frames of 256 were played before the change, so next[0] belongs to input position
        // 512.
        const size_t i = 512 + k;
        float expected = Delayed(in, i, 400);
        if (k < 128) {
            // The old tap's weight falls from 127/128 at k = 0 to 0 at k = 127, so the new tap
            // already counts for 1/128 in the first sample.
            const float r = float(127 - k) / 128.0f;
            expected = (1.0f - r) * Delayed(in, i, 400) + r * Delayed(in, i, 100);
        }
        ASSERT_NEAR(next[k], expected, 1e-6f) << k;
    }
}

TEST_F(DelayTest, ALongerDelayWaitsForTheGrownRingThenCrossFades)
{
    auto in = DelayNoise(256 * 16, 11);
    // A maximum of 0.01 s is 480 samples, so the 960 asked for below cannot be served from the
    // ring as first sized.
    Build(in, 0.01f, 200.0f / 48000);
    std::vector<float> out = Frames(2);
    Set(Delay::ATTRIBUTE_SETDELAYTIME, 960.0f / 48000);
    out = Frames(14);
    int switchFrame = -1;
    for (int f = 0; f < 14; ++f) {
        const size_t base = 512 + size_t(f) * 256;
        // Stays true only if all 256 samples equal the 200-sample tap exactly; one differing
        // sample marks the frame as switched.
        bool old = true;
        for (size_t k = 0; k < 256; ++k)
            old = old && out[size_t(f) * 256 + k] == Delayed(in, base + k, 200);
        if (old && switchFrame < 0)
            continue;
        // Set once, at the first frame that differs. All later frames are then held to the new
        // delay, so falling back to the old one fails.
        if (switchFrame < 0)
            switchFrame = f;
        for (size_t k = 0; k < 256; ++k) {
            float expected = Delayed(in, base + k, 960);
            if (f == switchFrame && k < 128) {
                const float r = float(127 - k) / 128.0f;
                expected = (1.0f - r) * expected + r * Delayed(in, base + k, 200);
            }
            ASSERT_NEAR(out[size_t(f) * 256 + k], expected, 1e-6f) << f << " " << k;
        }
    }
    // If the switch never happens, switchFrame is still -1 and this check fails too.
    EXPECT_GT(switchFrame, 0); // it waited for the ring to fill
    // 960 samples are 3.75 frames, so four frames are enough to fill the longer ring.
    EXPECT_LE(switchFrame, 4);
    EXPECT_EQ(delay->latency, 960.0f);
}

TEST_F(DelayTest, ADelayAtTheMaximumWithAHalfSampleFractionSwitches)
{
    // 0.010011 s is 480.53 samples: the delay rounds to 481, one more than the truncated maximum.
    auto in = DelayNoise(256 * 12, 13);
    Build(in, 0.010011f, 0.005f);
    Frames(2);
    Set(Delay::ATTRIBUTE_SETDELAYTIME, 0.010011f);
    std::vector<float> out = Frames(10);
    // The first six frames are left out to give the switch time to finish; the other four must
    // match the new delay exactly.
    for (size_t k = 256 * 6; k < out.size(); ++k)
        ASSERT_EQ(out[k], Delayed(in, 512 + k, 481)) << k;
}

TEST_F(DelayTest, ChangingTheOutputRateRestartsFromSilence)
{
    auto in = DelayNoise(256 * 8, 15);
    Build(in, 0.01f, 100.0f / 48000);
    Frames(2);
    system->sampleRate = 24000.0f;
    script.sampleRate = 48000.0f; // the signal keeps its rate; only the core's rate changed
    std::vector<float> out = Frames(2);
    // History from before the rate change must not be heard, so the delay line plays 100 zeros
    // first.
    for (size_t k = 0; k < 100; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    // The first sample after the silence is in[512], the first one fed in after the change. The
    // delay is still 100 samples because it follows the signal's rate, not the core's.
    for (size_t k = 100; k < out.size(); ++k)
        ASSERT_EQ(out[k], in[512 + k - 100]) << k;
}

} // namespace
