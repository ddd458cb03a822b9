// The linear-phase FIR filters: designs (window weights, centre taps), the frame rules (bypass
// bit for bit, designs at the edges), rendering through a voice against a double-precision
// convolution of the whole signal (seamless across frames, impulse peak 32 samples later), the
// history reset on entering bypass, and the plain and four-lane paths.
#include "AudioTestSupport.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/Fir64.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

// Expands the 33 stored coefficients into all 65 taps. Index 32 is the centre and the second half
// mirrors the first: tap 40 reads c[24], tap 64 reads c[0]. The reference sums below can then use
// the textbook convolution without folding.
std::vector<double> Taps(const float* c)
{
    std::vector<double> t(65);
    for (int k = 0; k < 65; ++k)
        t[size_t(k)] = k <= 32 ? c[k] : c[64 - k];
    return t;
}

TEST(Fir64Design, WindowWeightsAndCentreTaps)
{
    float c[33];
    const float w = Fir64::kTwoPi * 6000.0f / 48000.0f; // pi/4
    Fir64::DesignLowPass(w, c);
    // The centre tap is the limit of sin(w k) / (pi k) at k = 0, which is w / pi, here 0.25.
    // Dividing by k directly would give 0/0 there.
    EXPECT_FLOAT_EQ(c[32], w / Fir64::kPi);
    // The outermost tap carries the window weight 0.08: sin(-32 w) / (-32 pi) x 0.08.
    EXPECT_NEAR(c[0], std::sin(-32.0 * w) / (-32.0 * M_PI) * 0.08, 1e-8);
    // One step from the centre, the window weight is 0.54 - 0.46 cos(2 pi 31/64), about 0.998, so
    // this tap checks the sinc value and the window index together.
    EXPECT_NEAR(c[31], std::sin(-1.0 * w) / (-1.0 * M_PI) * (0.54 - 0.46 * std::cos(2 * M_PI * 31 / 64)), 1e-7);
    Fir64::DesignHighPass(w, c);
    // The high-pass is a unit impulse minus the low-pass: the centre becomes 1 - 0.25 = 0.75 and
    // the other taps only change sign, as the next check on c[30] shows.
    EXPECT_FLOAT_EQ(c[32], 1.0f - w / Fir64::kPi);
    EXPECT_NEAR(c[30], -std::sin(-2.0 * w) / (-2.0 * M_PI) * (0.54 - 0.46 * std::cos(2 * M_PI * 30 / 64)), 1e-6);
    Fir64::DesignBandPass(w, 0.5f, c);
    EXPECT_FLOAT_EQ(c[32], 0.5f / Fir64::kPi);
    // A band of zero width must give exact zeros in all 33 coefficients. That makes a silent
    // filter, which the frame rules below keep apart from bypass.
    Fir64::DesignBandPass(w, 0.0f, c);
    for (float v : c)
        EXPECT_EQ(v, 0.0f);
}

TEST(Fir64Convolve, PlainAndFourLanePathsAgree)
{
    if (!HasSse())
        GTEST_SKIP() << "no SSE";
    // The 64 samples in front are history: output 0 with tap 64 reads x[0]. The coefficient array
    // is padded with zeros from 33 to 36 entries, a whole number of four-float groups, and both
    // arrays are aligned to 16 bytes for SSE.
    alignas(16) float x[64 + 256];
    alignas(16) float c[36] = {};
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (float& v : x)
        v = d(rng);
    Fir64::DesignBandPass(1.0f, 0.7f, c);
    float plain[256], lanes[256];
    // Both paths receive a pointer to the first new sample and reach backwards from it, so 64
    // valid samples must lie before it. Each is compared with the double-precision sum, not with
    // the other, so an error common to both would still show.
    Fir64::ConvolvePlain(plain, x + 64, c, 256);
    Fir64::ConvolveSse(lanes, x + 64, c, 256);
    const std::vector<double> t = Taps(c);
    for (int n = 0; n < 256; ++n) {
        double ref = 0;
        for (int k = 0; k < 65; ++k)
            ref += t[size_t(k)] * x[64 + n - k];
        ASSERT_NEAR(plain[n], ref, 2e-6) << n;
        ASSERT_NEAR(lanes[n], ref, 2e-6) << n;
    }
}

class Fir64Test : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {&gBandPassFir64Descriptor, &gHighPassFir64Descriptor, &gLowPassFir64Descriptor};
    }
    // The tests switch the SSE path on and off through a global setting. It goes back to what the
    // machine supports, so that a later test does not inherit the plain path.
    void TearDown() override
    {
        SetUseSse(HasSse());
        PlugInVoiceTest::TearDown();
    }
    // Builds a two-stage voice, the recording source feeding the filter under test. Channels are
    // stored one after another, channel k scaled by k + 1, so a filter that mixed up channels or
    // their histories would be noticed.
    void Build(PlugInDescriptor* d, const std::vector<float>& in, int channels = 1)
    {
        // The previous voice goes first, because its source was given a raw pointer into samples,
        // which is refilled next.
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
        // The source's constructor argument is the address of scriptPointer, so the script, the
        // pointer and the samples are fixture members that outlive this call. The instances come
        // back in the order of the specs, which makes the filter number 1.
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {nullptr, d, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        filter = instances[1];
    }
    void Set(int attribute, float v) { filter->attributes[attribute] = Value::Float(v); }
    // Successive calls continue the same signal: after Frames(2) the next call starts at input
    // sample 512. The tests rely on this to change attributes between frames.
    std::vector<float> Frames(int n, int channel = 0)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            out.insert(out.end(), context->current->Channel(channel), context->current->Channel(channel) + kFrameSamples);
        }
        return out;
    }

    PlugIn* filter = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
};

std::vector<float> FirNoise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = d(rng);
    return x;
}

TEST_F(Fir64Test, FrameRulesBypassBitForBitOrDesign)
{
    // A negative frequency leaves the plug-in's default in place, just as a negative bandwidth
    // does.
    struct Case {
        const char* name;
        PlugInDescriptor* d;
        float frequency;
        float bandwidth; // band-pass only; < 0 leaves the default
        bool bypassed;
    };
    // Bypass belongs to settings that would let everything through: a low-pass at 24000 Hz or a
    // high-pass at 0 Hz. A high-pass at 24000 Hz lets nothing through, so it is still designed and
    // must not turn into a copy of the input.
    const Case cases[] = {
        {"low-pass default", &gLowPassFir64Descriptor, -1, -1, true},
        {"high-pass default", &gHighPassFir64Descriptor, -1, -1, true},
        {"band-pass default", &gBandPassFir64Descriptor, -1, -1, true},
        {"low-pass at fs/2", &gLowPassFir64Descriptor, 24000, -1, true},
        {"low-pass just below fs/2", &gLowPassFir64Descriptor, 23999, -1, false},
        {"high-pass at 0 Hz", &gHighPassFir64Descriptor, 0, -1, true},
        {"high-pass at fs/2", &gHighPassFir64Descriptor, 24000, -1, false},
        {"high-pass above fs/2", &gHighPassFir64Descriptor, 30000, -1, false},
        {"band-pass 1 kHz, 46001 Hz wide", &gBandPassFir64Descriptor, 1000, 46001, true},
        {"band-pass 1 kHz, 45000 Hz wide", &gBandPassFir64Descriptor, 1000, 45000, false},
        {"band-pass 1 kHz, 0 Hz wide", &gBandPassFir64Descriptor, 1000, 0, false},
    };
    const std::vector<float> in = FirNoise(256 * 6, 8);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Build(k.d, in, 2);
        if (k.frequency >= 0)
            Set(0, k.frequency);
        if (k.bandwidth >= 0)
            Set(1, k.bandwidth);
        // The latency is half the filter's length, 32 samples to the centre tap. The tail is 64,
        // since the last input sample still reaches tap 64.
        EXPECT_EQ(filter->latency, 32.0f);
        EXPECT_EQ(voice->tail, 64.0f);
        // Channel 1 is checked, whose input starts at samples[in.size()], that is at 1536, and
        // holds the noise doubled.
        const std::vector<float> out = Frames(6, 1);
        bool same = true;
        for (size_t i = 0; i < out.size(); ++i)
            same = same && out[i] == samples[in.size() + i];
        // One differing sample is enough to prove a design. Just below fs/2 the filter is almost a
        // unit impulse, but its output is 32 samples late, so it cannot match the input.
        EXPECT_EQ(same, k.bypassed);
    }
}

TEST_F(Fir64Test, VoiceOutputIsTheConvolutionOfTheWholeSignal)
{
    struct Case {
        PlugInDescriptor* d;
        float frequency, bandwidth;
        bool sse;
    };
    const Case cases[] = {
        {&gLowPassFir64Descriptor, 5000, 0, false}, {&gLowPassFir64Descriptor, 5000, 0, true},
        {&gHighPassFir64Descriptor, 3000, 0, false}, {&gHighPassFir64Descriptor, 3000, 0, true},
        {&gBandPassFir64Descriptor, 4000, 2000, true}, {&gLowPassFir64Descriptor, 23999, 0, true},
        {&gHighPassFir64Descriptor, 24000, 0, true}, {&gBandPassFir64Descriptor, 1000, 0, true},
    };
    const std::vector<float> in = FirNoise(256 * 12, 9);
    for (const Case& k : cases) {
        if (k.sse && !HasSse())
            continue;
        SCOPED_TRACE(std::string(k.d->name) + " " + std::to_string(k.frequency) + " sse " + std::to_string(k.sse));
        SetUseSse(k.sse);
        Build(k.d, in);
        Set(0, k.frequency);
        if (k.d == &gBandPassFir64Descriptor)
            Set(1, k.bandwidth);
        const std::vector<float> out = Frames(12);
        // The coefficients are read back after rendering, so the reference uses the very design
        // the frames were made with.
        const std::vector<double> t = Taps(Fir64PlugIn::GetCoefficients(filter));
        // Every frame continues the previous one: the output is one convolution of the signal.
        for (size_t n = 0; n < out.size(); ++n) {
            double ref = 0;
            // Samples before the start count as silence. Output 256 sums inputs 192 to 256, so
            // history lost at a frame boundary would show at once.
            for (int j = 0; j < 65; ++j)
                if (int(n) - j >= 0)
                    ref += t[size_t(j)] * in[n - size_t(j)];
            ASSERT_NEAR(out[n], ref, 5e-6) << n;
        }
    }
}

TEST_F(Fir64Test, AnImpulsePeaksThirtyTwoSamplesLaterSymmetricAroundIt)
{
    // An impulse at 230 peaks at 262, in the next frame, and one at 255 leaves only its first tap
    // in the frame it arrived in.
    for (int at : {0, 100, 230, 255, 256, 300}) { // impulses on both sides of a frame boundary
        SCOPED_TRACE(at);
        std::vector<float> in(256 * 3, 0.0f);
        in[size_t(at)] = 1.0f;
        Build(&gLowPassFir64Descriptor, in);
        Set(0, 8000);
        const std::vector<float> out = Frames(3);
        const float* c = Fir64PlugIn::GetCoefficients(filter);
        // Exact equality is right here: a single 1.0 among zeros yields the coefficient itself,
        // with no rounding from the sum.
        EXPECT_EQ(out[size_t(at + 32)], c[32]);
        for (int j = 1; j <= 32; ++j) {
            ASSERT_EQ(out[size_t(at + 32 - j)], out[size_t(at + 32 + j)]) << j;
            ASSERT_EQ(out[size_t(at + 32 - j)], c[32 - j]) << j;
            ASSERT_LT(std::fabs(out[size_t(at + 32 + j)]), c[32]);
        }
        EXPECT_EQ(out[size_t(at)], c[0]);
        for (size_t i = 0; i < out.size(); ++i) {
            // The response covers exactly 65 samples, from the impulse to 64 later. Anything
            // outside would be stale history or a wrong index.
            if (int(i) < at || int(i) > at + 64) {
                ASSERT_EQ(out[i], 0.0f) << i;
            }
        }
    }
}

TEST_F(Fir64Test, EnteringBypassClearsTheHistory)
{
    const std::vector<float> in = FirNoise(256 * 6, 10);
    Build(&gLowPassFir64Descriptor, in);
    Set(0, 5000);
    Frames(2);
    Set(0, 24000); // bypass: the signal passes and the history is cleared
    // This is the third frame, input samples 512 to 767, and it comes out without the 32-sample
    // delay.
    std::vector<float> out = Frames(1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[size_t(i)], in[size_t(512 + i)]);
    Set(0, 5000);
    out = Frames(1);
    const std::vector<double> t = Taps(Fir64PlugIn::GetCoefficients(filter));
    for (int n = 0; n < 256; ++n) {
        double ref = 0;
        // The j <= n limit leaves out inputs before sample 768. At n = 10 only 11 taps contribute,
        // and any history kept from the bypassed or earlier frames would break the match.
        for (int j = 0; j <= n && j < 65; ++j) // from silence: nothing of the frames before
            ref += t[size_t(j)] * in[size_t(768 + n - j)];
        ASSERT_NEAR(out[size_t(n)], ref, 5e-6) << n;
    }
}

} // namespace
