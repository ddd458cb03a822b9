// Compressor1 and Limiter1 through a voice: bypass at the defaults, the output against a
// double-precision model of the control law, attack and release lengths, hysteresis, grouped
// mode, the threshold write-back, re-activation from cleared envelopes, the four-lane path's
// polynomial power and more channels than the engine keeps states for.
#include "AudioTestSupport.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/Dynamics.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

TEST(DynamicsPower, PolynomialPowerFollowsPow)
{
    std::mt19937 rng(52);
    std::uniform_real_distribution<float> a(1e-4f, 50.0f), t(-0.99f, 0.0f);
    for (int i = 0; i < 2000; ++i) {
        const float x = a(rng), y = t(rng);
        const double want = std::pow(double(x), double(y));
        // The tolerance is relative, since the results range from about 0.02 to several thousand.
        ASSERT_NEAR(DynamicsEngine::PolynomialPower(x, y), want, 2e-6 * want) << x << " " << y;
    }
    // Exponent 0 must give exactly 1. The next two cases differ from std::pow: base 0 gives 0
    // instead of infinity, and a negative base keeps its sign, -(4^-0.5) = -0.5, instead of giving
    // NaN.
    EXPECT_EQ(DynamicsEngine::PolynomialPower(3.0f, 0.0f), 1.0f);
    EXPECT_EQ(DynamicsEngine::PolynomialPower(0.0f, -0.5f), 0.0f);
    EXPECT_NEAR(DynamicsEngine::PolynomialPower(-4.0f, -0.5f), -0.5f, 1e-6f);
}

// The control law of one channel: envelope and exponent in single precision as the plain path
// keeps them, the power in double precision.
struct Model {
    // The thresholds on and off are linear levels. The target exponent beta and both steps are
    // zero or negative, so attack adds its step and release subtracts its own.
    float on, off, beta, attackStep, releaseStep;
    float e = 0, t = 0;
    // Carries state from sample to sample, so it must be called once per sample and in order. The
    // current sample enters the envelope before the gain is taken.
    double Gain(float x)
    {
        // A one-pole average of the magnitude. The tiny constant keeps e above 0 in silence, where
        // a negative power of 0 would be infinite.
        e = 0.003000021f * std::fabs(x) + 0.997f * e + 1e-18f;
        if (e > on) {
            // The test comes before the step, so t can pass beta by less than one step. Between
            // off and on neither branch runs and t holds its value.
            if (t > beta)
                t += attackStep;
        } else if (e < off) {
            // Both values are negative: t is moved up only while it is more than one step below 0,
            // otherwise it is set to 0 and so never turns positive.
            if (t < releaseStep)
                t -= releaseStep;
            else
                t = 0;
        }
        // Example: an envelope at twice the threshold with t = -0.75 gives 2^-0.75, a gain of
        // about 0.59. At t = 0 the gain is 1 whatever the envelope.
        return std::pow(double(e * (1.0f / on)), double(t));
    }
};

class DynamicsTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {&gCompressor1Descriptor, &gLimiter1Descriptor};
    }
    void TearDown() override
    {
        // Tests force the plain or the four-lane path by hand. The choice is not part of the
        // fixture, so it is set back to what the processor supports.
        SetUseSse(HasSse());
        PlugInVoiceTest::TearDown();
    }
    // channels[k] is channel k's signal.
    void Build(PlugInDescriptor* d, const std::vector<std::vector<float>>& channels)
    {
        // The signals are laid end to end in one vector and the length is taken from the first, so
        // all channels must be equally long and there must be at least one.
        Drop();
        samples.clear();
        for (const auto& ch : channels)
            samples.insert(samples.end(), ch.begin(), ch.end());
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = int(channels.size());
        script.length = int(channels[0].size());
        scriptPointer = &script;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels.size())},
                               {nullptr, d, uint8_t(channels.size())}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        plugIn = instances[1];
    }
    void Set(int attribute, float v) { plugIn->attributes[attribute] = Value::Float(v); }
    // Returns one vector per channel, each continuing from the voice's current position.
    std::vector<std::vector<float>> Frames(int n, int channels = 1)
    {
        std::vector<std::vector<float>> out(static_cast<size_t>(channels));
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            for (int k = 0; k < channels; ++k)
                out[size_t(k)].insert(out[size_t(k)].end(), context->current->Channel(k),
                                      context->current->Channel(k) + kFrameSamples);
        }
        return out;
    }

    PlugIn* plugIn = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
};

std::vector<float> Sine(int n, float amplitude, float hz = 440.0f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = amplitude * std::sin(6.2831853f * hz * float(i) / 48000.0f);
    return x;
}

TEST_F(DynamicsTest, DefaultsAndRatioOneLeaveTheSignalUntouched)
{
    const std::vector<float> in = Sine(256 * 4, 0.9f);
    struct Case {
        PlugInDescriptor* d;
        float threshold, ratio; // < -1000: default
    };
    // -1001 leaves the attribute at its default. Ratio 1 means an exponent of 1 / 1 - 1 = 0, and a
    // threshold of +20 dB is an amplitude of 10, which a 0.9 sine cannot reach.
    const Case cases[] = {{&gCompressor1Descriptor, -1001, -1001}, {&gLimiter1Descriptor, -1001, -1001},
                          {&gCompressor1Descriptor, -40, 1}, {&gCompressor1Descriptor, 20, 4}};
    for (const Case& k : cases) {
        Build(k.d, {in});
        if (k.threshold > -1000)
            Set(0, k.threshold);
        if (k.ratio > -1000)
            Set(1, k.ratio);
        const auto out = Frames(4);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[0][i], in[i]) << k.d->name << " " << i;
    }
}

TEST_F(DynamicsTest, OutputFollowsTheControlLawModel)
{
    struct Case {
        PlugInDescriptor* d;
        float threshold, ratio, attack, release;
        bool sse;
    };
    const Case cases[] = {
        {&gCompressor1Descriptor, -20, 4, 0.01f, 0.05f, false}, {&gCompressor1Descriptor, -20, 4, 0.01f, 0.05f, true},
        {&gCompressor1Descriptor, -6, 20, 0.0f, 0.0f, false},   {&gCompressor1Descriptor, -30, 2, 0.2f, 0.1f, true},
        {&gLimiter1Descriptor, -12, 0, 0, 0.02f, false},        {&gLimiter1Descriptor, -12, 0, 0, 0.02f, true},
    };
    // Loud, then quiet, then loud again: attack, release and attack.
    std::vector<float> in = Sine(256 * 40, 0.8f);
    // The quiet stretch lasts 13 frames, 3328 samples, longer than the 2400-sample release of the
    // first case.
    for (size_t i = 256 * 15; i < 256 * 28; ++i)
        in[i] *= 0.01f;
    for (const Case& k : cases) {
        if (k.sse && !HasSse())
            continue;
        SCOPED_TRACE(std::string(k.d->name) + " sse " + std::to_string(k.sse));
        SetUseSse(k.sse);
        Build(k.d, {in});
        const bool limiter = k.d == &gLimiter1Descriptor;
        Set(0, k.threshold);
        if (limiter) {
            Set(Limiter1::ATTRIBUTE_SETRELEASETIME, k.release);
        } else {
            Set(Compressor1::ATTRIBUTE_SETRATIO, k.ratio);
            Set(Compressor1::ATTRIBUTE_SETATTACKTIME, k.attack);
            Set(Compressor1::ATTRIBUTE_SETRELEASETIME, k.release);
        }
        const auto out = Frames(40);
        const DynamicsEngine* e = DynamicsPlugIn::GetEngine(plugIn);
        // Decibels to a linear level: -20 dB becomes 0.1 and -40 dB would be 0.01.
        const float on = float(std::pow(10.0, k.threshold / 20.0));
        // Ratio 4 gives 1/4 - 1 = -0.75. The limiter has no ratio attribute set here; its -0.9 is
        // what a ratio of 10 would give.
        const float beta = limiter ? -0.9f : 1.0f / k.ratio - 1.0f;
        // 0.01 s becomes 480 samples. A time of 0 is raised to one sample, which also keeps the
        // step divisions below from dividing by 0. The limiter's attack is fixed at 2400 samples,
        // 0.05 s.
        const int attack = limiter ? 2400 : std::max(1, int(std::lrint(k.attack * 48000.0)));
        const int release = std::max(1, int(std::lrint(k.release * 48000.0)));
        EXPECT_EQ(e->attack, attack);
        EXPECT_EQ(e->release, release);
        // The off-threshold lies 5 % below the on-threshold, for instance 0.095 under 0.1, which
        // forms the band where the exponent holds.
        Model m{on, 0.95f * on, beta, beta / float(attack), beta / float(release)};
        double worst = 0;
        int outliers = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const double want = in[i] * m.Gain(in[i]);
            const double error = std::fabs(out[0][i] - want);
            // The four-lane path sums the envelope in another order: a sample right at a
            // threshold may step the other way.
            if (k.sse && error > 2e-5) {
                // Outliers are kept out of the worst error but counted, and at most 8 of the 10240
                // samples may be such cases. The plain path gets no such allowance.
                ++outliers;
                continue;
            }
            worst = std::max(worst, error);
        }
        EXPECT_LT(worst, k.sse ? 2e-5 : 2e-6);
        EXPECT_LE(outliers, 8);
        EXPECT_LT(m.t, 0.0f); // the loud end is being compressed
    }
}

TEST_F(DynamicsTest, ExponentHoldsBetweenTheThresholdsAndAttackZeroIsOneSample)
{
    // The engine is driven directly here, without a voice, so constant levels can be fed in and
    // the exponent read after each phase.
    DynamicsEngine e{};
    DynamicsEngine::Init(&e, 0.5f, 0.475f, -0.5f, 1, 100, false);
    DynamicsEngine::Clear(&e);
    MixContext* c = context;
    // No voice prepares the context in this test, so the buffers and strides are attached by hand
    // before current and other are pointed at the first two.
    for (int i = 0; i < 3; ++i) {
        c->descs[i].samples = c->buffers[i];
        c->descs[i].stride = kFrameSamples;
    }
    c->current = &c->descs[0];
    c->other = &c->descs[1];
    // Refills channel 0 each time, because Process works on the current buffer. The envelope and
    // exponent live in e and carry over from call to call.
    auto run = [&](float level) {
        std::fill(c->current->Channel(0), c->current->Channel(0) + kFrameSamples, level);
        DynamicsEngine::Process(&e, c, 1);
    };
    SetUseSse(false);
    // Envelope settles towards the level over many frames.
    for (int f = 0; f < 20; ++f)
        run(1.0f);
    EXPECT_EQ(e.states[0].exponent, -0.5f); // one attack step of -0.5 reached the target at once
    for (int f = 0; f < 20; ++f)
        run(0.49f); // between 0.475 and 0.5: holds
    EXPECT_EQ(e.states[0].exponent, -0.5f);
    // With a release of 100 samples, the exponent climbs by 0.5 / 100 = 0.005 per sample once the
    // envelope has dropped under 0.475.
    for (int f = 0; f < 20; ++f)
        run(0.3f); // below the off-threshold: back to 0 in 100 samples
    EXPECT_EQ(e.states[0].exponent, 0.0f);
}

TEST_F(DynamicsTest, GroupedModeGivesEveryChannelTheSmallerGain)
{
    const std::vector<float> loud = Sine(256 * 20, 0.9f);
    const std::vector<float> quiet = Sine(256 * 20, 0.05f, 300.0f);
    // Mode 1 groups the channels and mode 0 treats each on its own, so the second pass shows that
    // the quiet channel's reduction came from the loud one.
    for (float mode : {1.0f, 0.0f}) {
        Build(&gCompressor1Descriptor, {loud, quiet});
        Set(Compressor1::ATTRIBUTE_SETTHRESHOLD, -20);
        Set(Compressor1::ATTRIBUTE_SETRATIO, 8);
        Set(Compressor1::ATTRIBUTE_SETATTACKTIME, 0.005f);
        Set(Compressor1::ATTRIBUTE_SETCHANNELMODE, mode);
        const auto out = Frames(20, 2);
        int reduced = 0;
        // The first five frames are skipped so that the envelope and the 240-sample attack can
        // settle.
        for (size_t i = 256 * 5; i < loud.size(); ++i) {
            // Output over input recovers the applied gain. Near zero crossings the quotient is
            // unreliable, so the check below drops those samples before it is used.
            const float g0 = out[0][i] / loud[i];
            const float g1 = out[1][i] / quiet[i];
            if (std::fabs(loud[i]) < 1e-3f || std::fabs(quiet[i]) < 1e-3f)
                continue;
            if (mode == 1.0f)
                ASSERT_NEAR(g1, g0, 1e-4f) << i;
            else
                ASSERT_NEAR(g1, 1.0f, 1e-6f) << i; // the quiet channel alone is below threshold
            // Without any compression both gains would be 1 and the grouped comparison would pass
            // for nothing. Of the 3840 samples looked at, over 1000 must be reduced to less than
            // half.
            reduced += g0 < 0.5f;
        }
        EXPECT_GT(reduced, 1000);
    }
}

TEST_F(DynamicsTest, ThresholdBelowMinus500IsWrittenBackAndReactivationStartsCleared)
{
    const std::vector<float> in = Sine(256 * 30, 0.5f);
    Build(&gCompressor1Descriptor, {in});
    Set(Compressor1::ATTRIBUTE_SETTHRESHOLD, -600);
    Set(Compressor1::ATTRIBUTE_SETRATIO, 2);
    // The limited value is written back while mixing, so one frame has to run before the attribute
    // is read.
    Frames(1);
    EXPECT_EQ(plugIn->attributes[0].LowFloat(), -500.0f);
    Set(Compressor1::ATTRIBUTE_SETTHRESHOLD, -20);
    Frames(10);
    EXPECT_LT(DynamicsPlugIn::GetEngine(plugIn)->states[0].exponent, 0.0f);
    Set(Compressor1::ATTRIBUTE_SETRATIO, 1); // bypass clears the states
    Frames(1);
    EXPECT_EQ(DynamicsPlugIn::GetEngine(plugIn)->states[0].envelope, 0.0f);
    Set(Compressor1::ATTRIBUTE_SETRATIO, 2);
    const auto out = Frames(1);
    // 1 + 10 + 1 frames have been played by now, and the output is compared from that input
    // position.
    const int start = 256 * 12;
    // With samples of at most 0.5, 32 steps of 0.003 lift the envelope to no more than 0.048,
    // still under the threshold of 0.1.
    for (int i = 0; i < 32; ++i) // the envelope starts from 0: no reduction at first
        ASSERT_EQ(out[0][size_t(i)], in[size_t(start + i)]) << i;
}

TEST_F(DynamicsTest, ChannelsBeyondTheSixthPassUnchanged)
{
    std::vector<std::vector<float>> chans;
    for (int k = 0; k < 8; ++k)
        chans.push_back(Sine(256 * 4, 0.9f, 200.0f + 50.0f * float(k)));
    Build(&gLimiter1Descriptor, chans);
    Set(Limiter1::ATTRIBUTE_SETTHRESHOLD, -30);
    Set(Limiter1::ATTRIBUTE_SETCHANNELMODE, 0);
    const auto out = Frames(4, 8);
    // Indices 6 and 7 are the seventh and eighth channels.
    for (int k = 6; k < 8; ++k)
        for (size_t i = 0; i < chans[0].size(); ++i)
            ASSERT_EQ(out[size_t(k)][i], chans[size_t(k)][i]) << k;
    // Shows that the limiter was really at work on channel 0; otherwise the unchanged channels
    // would prove nothing. The small addend allows for a last sample close to 0.
    EXPECT_LT(std::fabs(out[0].back()), 0.9f * std::fabs(chans[0].back()) + 1e-6f);
}

} // namespace
