// ReverbModel1 in a voice: silence at the defaults, the comb lengths for a space size, the
// clamped space size, one damped copy per comb without recirculation, the all-pass fan-out per
// channel count, and against a double-precision model of the combs and all-passes.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/ReverbModel1.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

TEST(ReverbModel1Lengths, FifteenMetresAt48000AndTheClamp)
{
    // The six paths run from 0.8 to 1.2 times the space in steps of 0.08: 0.8 * 15 = 12.0, 0.88 *
    // 15 = 13.2, up to 1.2 * 15 = 18.0.
    float space = 15.0f;
    float paths[6];
    ReverbModel1::ComputePathLengths(&space, paths);
    const float expectedPaths[6] = {12.0f, 13.2f, 14.4f, 15.6f, 16.8f, 18.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(paths[i], expectedPaths[i], 1e-4f) << i;
    uint32_t lengths[6];
    ReverbModel1::ComputeCombLengths(paths, 48000.0f, lengths);
    const uint32_t expected[6] = {1693, 1847, 2011, 2179, 2339, 2521};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lengths[i], expected[i]) << i;
    // Two paths that land in one prime gap still get distinct increasing primes.
    const float close[6] = {12.0f, 12.001f, 12.002f, 12.003f, 12.004f, 12.005f};
    // These paths span 5 mm, less than one sample of travel at 48000 Hz, so plain rounding would
    // repeat a length. The expected values are six consecutive primes from 1693 on.
    ReverbModel1::ComputeCombLengths(close, 48000.0f, lengths);
    const uint32_t next[6] = {1693, 1697, 1699, 1709, 1721, 1723};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lengths[i], next[i]) << i;
    // ComputePathLengths writes the clamped size back through its pointer: 90 comes back as 83.3
    // and 1 as 2.
    for (float given : {90.0f, 1.0f}) {
        space = given;
        ReverbModel1::ComputePathLengths(&space, paths);
        EXPECT_EQ(space, given > 2 ? 83.3f : 2.0f);
    }
}

// Runs a voice of two plug-ins, a recording source feeding the reverb. A test calls Build, then
// Set, then Frames; a second Frames call goes on where the first ended. Build may be called again
// within a test to start over with a new voice.
class ReverbModel1Test : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {ReverbModel1PlugIn::GetDescriptor()};
    }
    void Build(const std::vector<float>& in, int channels, float maxSpace = 20.0f)
    {
        Drop();
        // The script holds a bare pointer to the samples, so they are copied into a member that
        // lives as long as the fixture.
        input = in;
        script = RecordingSourceScript{};
        script.samples = input.data();
        script.length = int(input.size());
        scriptPointer = &script;
        constructor = maxSpace;
        // The order here fixes the indices of the instances: 0 is the one-channel source, 1 the
        // reverb with the requested channel count.
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, 1},
                               {&constructor, &gReverbModel1Descriptor, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        reverb = instances[1];
    }
    // Frames of every output channel: result[ch] holds the channel's samples.
    std::vector<std::vector<float>> Frames(int n, int channels)
    {
        std::vector<std::vector<float>> out;
        out.resize(size_t(channels));
        for (int f = 0; f < n; ++f) {
            // Each mix leaves kFrameSamples samples per channel in context->current, so they are
            // appended to the result before the next mix.
            MixOneFrame(context);
            for (int ch = 0; ch < channels; ++ch)
                out[size_t(ch)].insert(out[size_t(ch)].end(), context->current->Channel(ch),
                                       context->current->Channel(ch) + kFrameSamples);
        }
        return out;
    }
    void Set(int attribute, float value) { reverb->attributes[attribute] = Value::Float(value); }

    PlugIn* reverb = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> input;
    float constructor = 0.0f;
};

// The fixed seed gives the same noise on every run with the same standard library, so a failure
// can be repeated.
std::vector<float> ReverbNoise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

// The reverb in double: combs z^-L (1 - v z^-1) / (1 - v z^-1 - G z^-L) / 6 summed, then the
// all-pass s (g + z^-M) / (1 + g z^-M).
std::vector<double> Model(const std::vector<float>& x, const uint32_t L[6], const double v[6], const double G[6],
                          uint32_t M, double g, double scale)
{
    const size_t n = x.size();
    std::vector<double> sum(n, 0.0);
    for (int i = 0; i < 6; ++i) {
        std::vector<double> w(n, 0.0);
        for (size_t t = 0; t < n; ++t) {
            const double wl = t >= L[i] ? w[t - L[i]] : 0.0;
            // w holds the recursion: the input, the damping term from one sample ago and the loop
            // gain G on the value L samples ago. The output below uses only delayed values of w,
            // so a comb is silent for its first L samples.
            w[t] = x[t] + (t ? v[i] * w[t - 1] : 0.0) + G[i] * wl;
            const double wl1 = t >= L[i] + 1 ? w[t - L[i] - 1] : 0.0;
            sum[t] += (wl - v[i] * wl1) / 6.0;
        }
    }
    std::vector<double> w(n, 0.0), y(n, 0.0);
    for (size_t t = 0; t < n; ++t) {
        const double s = t >= M ? w[t - M] : 0.0;
        // With g = 0.7 and scale 1, a unit impulse gives 0.7 at once, then 1 - 0.49 = 0.51 after M
        // samples and -0.357 after 2M; from there each echo is -0.7 times the one before.
        w[t] = sum[t] - g * s;
        y[t] = scale * (g * w[t] + s);
    }
    return y;
}

TEST_F(ReverbModel1Test, DefaultsAreSilent)
{
    Build(ReverbNoise(256 * 3, 1), 2);
    auto out = Frames(3, 2);
    for (auto& ch : out)
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
}

TEST_F(ReverbModel1Test, MonoOutputEqualsTheCombAndAllPassModel)
{
    struct Case {
        float time, space, brightness;
    };
    // The 0.3 case lies below the 0.366 floor applied to the time further down, so its combs have
    // no feedback. All three spaces fit under Build's default maximum of 20.
    const Case cases[] = {{2.0f, 15.0f, 1.0f}, {0.3f, 15.0f, 1.0f}, {1.0f, 8.0f, 2.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.time << " " << k.space << " " << k.brightness);
        auto in = ReverbNoise(256 * 40, 3);
        Build(in, 1);
        Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, k.time);
        Set(ReverbModel1::ATTRIBUTE_SETSPACESIZE, k.space);
        Set(ReverbModel1::ATTRIBUTE_SETBRIGHTNESS, k.brightness);
        auto out = Frames(40, 1)[0];
        // The first frame configures (silent); the combs start from silence in the second.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[size_t(i)], 0.0f);
        float space = k.space, paths[6], damping[6];
        ReverbModel1::ComputePathLengths(&space, paths);
        uint32_t L[6];
        ReverbModel1::ComputeCombLengths(paths, 48000.0f, L);
        ReverbModel1::ComputeDamping(48000.0f, paths, damping);
        double v[6], G[6];
        // The divisor is at least damping[5] + 0.001, which keeps v[5] below 1 even if the
        // brightness is small.
        const double divisor = std::max<double>(k.brightness, damping[5] + 0.001f);
        for (int i = 0; i < 6; ++i) {
            v[i] = damping[i] / divisor;
            // For a time of 2 the first factor is 1 - 0.366 / 2 = 0.817; at 0.366 or less it is 0.
            // At constant input a comb's gain is (1 - v) / (1 - v - G), so scaling by 1 - v keeps
            // G under the value where the sum would grow without end.
            G[i] = (1.0 - 0.366 / std::max(double(k.time), 0.366)) * (1.0 - v[i]);
        }
        // The input of the configuration frame never reaches the combs, so the model starts at
        // sample 256 and want[0] lines up with out[256].
        std::vector<float> shifted(in.begin() + 256, in.end());
        auto want = Model(shifted, L, v, G, 288, 0.7, 2.0);
        double err = 0, ref = 0;
        for (size_t t = 0; t < want.size(); ++t) {
            err += (out[256 + t] - want[t]) * (out[256 + t] - want[t]);
            ref += want[t] * want[t];
        }
        // The bound is on energy: 1e-8 of the reference is an error of about 1e-4 in amplitude,
        // room for single precision against double.
        EXPECT_LT(err, ref * 1e-8);
        EXPECT_GT(ref, 0.0);
        EXPECT_GT(reverb->tailLength, float(L[5]));
    }
}

TEST_F(ReverbModel1Test, AtTheShortestTimeEachCombGivesOneDampedCopy)
{
    std::vector<float> impulse(256 * 14, 0.0f);
    impulse[256] = 1.0f; // heard after the configuration frame
    Build(impulse, 1);
    // At 0.366 the feedback factor used in the model test is 1 - 0.366 / 0.366 = 0.
    Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 0.366f);
    auto out = Frames(14, 1)[0];
    // The combs do not recirculate: past the longest comb's copy only the all-pass's decaying
    // echoes remain (0.7 per 288 samples), so twelve all-pass periods later almost nothing is left.
    double lateEnergy = 0;
    for (size_t t = 256 + 2521 + 2 + 288 * 12; t < out.size(); ++t)
        lateEnergy += double(out[t]) * out[t];
    EXPECT_LT(lateEnergy, 1e-6);
}

TEST_F(ReverbModel1Test, FanOutByChannelCount)
{
    auto in = ReverbNoise(256 * 16, 5);
    for (int channels : {2, 4, 6}) {
        SCOPED_TRACE(channels);
        Build(in, channels);
        Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 1.5f);
        auto out = Frames(16, channels); // the combs are longer than 1693 samples
        // Compares sample for sample, so channels count as the same only if they carry identical
        // values.
        auto same = [&](int a, int b) { return out[size_t(a)] == out[size_t(b)]; };
        if (channels == 2) {
            EXPECT_FALSE(same(0, 1));
        } else if (channels == 4) {
            EXPECT_TRUE(same(0, 2));
            EXPECT_TRUE(same(1, 3));
            EXPECT_FALSE(same(0, 1));
        } else {
            // With six channels, 0 and 3 share one signal, 2 and 4 another, channel 1 differs from
            // both 0 and 2, and channel 5 stays silent.
            EXPECT_TRUE(same(0, 3));
            EXPECT_TRUE(same(2, 4));
            EXPECT_FALSE(same(0, 1));
            EXPECT_FALSE(same(1, 2));
            for (float v : out[5])
                ASSERT_EQ(v, 0.0f);
        }
        double energy = 0;
        for (float v : out[0])
            energy += double(v) * v;
        // Silent channels would also compare equal, so channel 0 must carry real signal.
        EXPECT_GT(energy, 1.0);
    }
}

TEST_F(ReverbModel1Test, ASpaceOfNinetyMetresIsWrittenBackAs83Point3)
{
    // The constructor value is raised from 20 to 90 as well, so the attribute does not exceed it.
    Build(ReverbNoise(256 * 3, 7), 1, 90.0f);
    Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 1.0f);
    Set(ReverbModel1::ATTRIBUTE_SETSPACESIZE, 90.0f);
    Frames(3, 1);
    // The plug-in changes the attribute itself, so whoever reads it back sees the clamped size and
    // not the 90 that was set.
    EXPECT_EQ(reverb->attributes[ReverbModel1::ATTRIBUTE_SETSPACESIZE].LowFloat(), 83.3f);
}

TEST_F(ReverbModel1Test, ABrightnessChangeCutsTheTailAndATimeChangeDoesNot)
{
    std::vector<float> impulse(256 * 40, 0.0f);
    impulse[256] = 1.0f;
    // Each call builds a new voice and plays the same 20 frames first, so the two results differ
    // only by the attribute changed afterwards.
    auto energyAfter = [&](int attribute, float value) {
        Build(impulse, 1);
        Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 3.0f);
        Frames(20, 1);
        Set(attribute, value);
        auto out = Frames(20, 1)[0];
        double e = 0;
        // Skipping ten frames, 2560 samples or nearly nine all-pass periods of 288, leaves the
        // all-pass's own echoes under 0.2 percent of their energy (0.49 per period).
        for (size_t t = 256 * 10; t < out.size(); ++t)
            e += double(out[t]) * out[t];
        return e;
    };
    const double afterTime = energyAfter(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 4.0f);
    const double afterBrightness = energyAfter(ReverbModel1::ATTRIBUTE_SETBRIGHTNESS, 1.5f);
    // Only the all-pass's echoes remain after the cut, halving in energy every frame.
    EXPECT_GT(afterTime, 1e-2);
    EXPECT_LT(afterBrightness, afterTime * 1e-2);
}

TEST_F(ReverbModel1Test, TimeZeroSilencesAtOnce)
{
    Build(ReverbNoise(256 * 8, 8), 1);
    Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 1.0f);
    Frames(4, 1);
    Set(ReverbModel1::ATTRIBUTE_SETREVERBTIME, 0.0f);
    // The zero is set between two frames, so the very next frame has to be zero from its first
    // sample.
    auto out = Frames(2, 1)[0];
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
