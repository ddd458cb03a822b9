// The second-order IIR plug-ins in a voice: transparent defaults, bypass rules, and the
// magnitude response on sines against the cookbook transfer functions evaluated in double.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <complex>
#include <random>

using namespace zt::audio::core;

namespace {

// Runs each second-order filter behind a recorded source and checks its output against the input,
// a formula or a second run. The fixture's Build replaces the voice, Set writes attributes
// straight into the filter, and Frames mixes onward from where the last call stopped, so settings
// must be made before the frames they should affect. Filter state and source position carry over
// between Frames calls until the next Build. One test drives Biquad directly, without a voice.
PlugInDescriptor* const kAll[] = {&gBandPassIir2Descriptor, &gHighPassIir2Descriptor, &gLowPassIir2Descriptor,
                                  &gHighShelfIir2Descriptor, &gLowShelfIir2Descriptor, &gPeakingIir2Descriptor};

class Iir2Test : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {std::begin(kAll), std::end(kAll)};
    }
    void Build(PlugInDescriptor* filter, const std::vector<float>& channel0, int channels = 1)
    {
        // The old voice goes first because its source may still point at samples, which is
        // refilled below.
        Drop();
        samples.clear();
        // Channel k carries the signal times k + 1, so channels differ and a mix-up between them
        // would show. Channel 0 stays equal to the input.
        for (int k = 0; k < channels; ++k)
            for (float v : channel0)
                samples.push_back(v * float(k + 1));
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = channels;
        script.length = int(channel0.size());
        // The spec takes the address of this pointer, so it is a member and not a local.
        scriptPointer = &script;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {nullptr, filter, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        plugIn = instances[1];
    }
    std::vector<float> Frames(int n, int channel = 0)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            out.insert(out.end(), context->current->Channel(channel), context->current->Channel(channel) + kFrameSamples);
        }
        return out;
    }
    void Set(int attribute, float value) { plugIn->attributes[attribute] = Value::Float(value); }

    PlugIn* plugIn = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
};

std::vector<float> IirNoise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

// The amplitude is 0.5, which callers must divide out to get a gain.
std::vector<float> IirSine(int n, double hz, double fs = 48000.0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * hz * i / fs));
    return v;
}

TEST_F(Iir2Test, EveryFilterAtItsDefaultsIsBitForBitTransparent)
{
    auto in = IirNoise(256 * 4, 1);
    for (PlugInDescriptor* d : kAll) {
        SCOPED_TRACE(d->name);
        Build(d, in, 3);
        std::vector<float> out0 = Frames(4, 0);
        for (size_t i = 0; i < out0.size(); ++i)
            ASSERT_EQ(out0[i], in[i]) << i;
    }
}

// The cookbook magnitude at `hz` for the kind's parameters, in double.
double Magnitude(const char* kind, double f0, double p1, double p2, double hz, double fs = 48000.0)
{
    // Coefficients are left undivided by a0, since the factor cancels in the final ratio. p1 is a
    // bandwidth in Hz for the band-pass and a linear gain for peaking and shelves; p2 is used by
    // peaking alone, as its Q.
    const double w0 = 2 * M_PI * f0 / fs, u = std::cos(w0), v = std::sin(w0);
    double a0, a1, a2, b0, b1, b2;
    const std::string k = kind;
    if (k == "HighPassIir2") {
        const double al = v / 2;
        a0 = 1 + al, a1 = -2 * u, a2 = 1 - al, b0 = (1 + u) / 2, b1 = -(1 + u), b2 = (1 + u) / 2;
    } else if (k == "LowPassIir2") {
        const double al = v / 2;
        a0 = 1 + al, a1 = -2 * u, a2 = 1 - al, b0 = (1 - u) / 2, b1 = 1 - u, b2 = (1 - u) / 2;
    } else if (k == "BandPassIir2") {
        // This reduces to f0 / p1 capped at 20: 3000 Hz with a 1500 Hz width gives q = 2, and very
        // narrow widths stop sharpening at 20.
        const double q = std::min(w0 / (2 * M_PI * p1 / fs), 20.0), al = v / (2 * q);
        a0 = 1 + al, a1 = -2 * u, a2 = 1 - al, b0 = al, b1 = 0, b2 = -al;
    } else if (k == "PeakingIir2") {
        // A is the square root of the linear gain because the response at f0 comes to A squared:
        // p1 = 4 gives A = 2 and a peak of 4.
        const double A = std::sqrt(p1), al = v / (2 * p2);
        a0 = 1 + al / A, a1 = -2 * u, a2 = 1 - al / A, b0 = 1 + al * A, b1 = -2 * u, b2 = 1 - al * A;
    } else {
        const double A = std::sqrt(p1), kk = 2 * std::sqrt(A) * v / std::sqrt(2.0);
        if (k == "HighShelfIir2") {
            a0 = (A + 1) - (A - 1) * u + kk, a1 = 2 * ((A - 1) - (A + 1) * u), a2 = (A + 1) - (A - 1) * u - kk;
            b0 = A * ((A + 1) + (A - 1) * u + kk), b1 = -2 * A * ((A - 1) + (A + 1) * u),
            b2 = A * ((A + 1) + (A - 1) * u - kk);
        } else {
            a0 = (A + 1) + (A - 1) * u + kk, a1 = -2 * ((A - 1) + (A + 1) * u), a2 = (A + 1) + (A - 1) * u - kk;
            b0 = A * ((A + 1) - (A - 1) * u + kk), b1 = 2 * A * ((A - 1) - (A + 1) * u),
            b2 = A * ((A + 1) - (A - 1) * u - kk);
        }
    }
    // z stands for a delay of one sample, e^(-jw), so the polynomials use positive powers.
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / fs);
    return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

TEST_F(Iir2Test, MagnitudeOnSinesMatchesTheCookbook)
{
    struct Case {
        PlugInDescriptor* d;
        float f0, p1, p2;
    } cases[] = {
        {&gHighPassIir2Descriptor, 1000, 0, 0},   {&gLowPassIir2Descriptor, 2000, 0, 0},
        {&gBandPassIir2Descriptor, 3000, 1500, 0}, {&gPeakingIir2Descriptor, 1500, 4.0f, 2.0f},
        {&gHighShelfIir2Descriptor, 4000, 0.25f, 0}, {&gLowShelfIir2Descriptor, 500, 3.0f, 0},
    };
    for (const Case& c : cases) {
        for (double hz : {200.0, 1000.0, 3000.0, 9000.0}) {
            SCOPED_TRACE(testing::Message() << c.d->name << " at " << hz);
            Build(c.d, IirSine(256 * 40, hz));
            Set(0, c.f0);
            // A zero marks a parameter that the filter lacks or that keeps its default, so it is
            // not written.
            if (c.p1 != 0)
                Set(1, c.p1);
            if (c.p2 != 0)
                Set(2, c.p2);
            auto out = Frames(40);
            float peak = 0.0f;
            // The first 30 of 40 frames let the transient die away. The peak is taken over the
            // last 2560 samples, more than ten periods even at 200 Hz.
            for (size_t i = out.size() - 256 * 10; i < out.size(); ++i)
                peak = std::max(peak, std::fabs(out[i]));
            EXPECT_NEAR(peak / 0.5, Magnitude(c.d->name, c.f0, c.p1, c.p2, hz), 0.01);
        }
    }
}

TEST_F(Iir2Test, BypassRulesAndTheClamps)
{
    auto in = IirNoise(256 * 2, 2);
    struct Case {
        PlugInDescriptor* d;
        float f0, p1;
        bool bypassed;
    } cases[] = {
        {&gHighPassIir2Descriptor, 0.0f, 0, true},       {&gHighPassIir2Descriptor, 30000.0f, 0, false},
        {&gLowPassIir2Descriptor, 23976.0f, 0, true},    {&gLowPassIir2Descriptor, 0.0f, 0, false},
        {&gHighShelfIir2Descriptor, 1000.0f, 1.0f, true}, {&gLowShelfIir2Descriptor, 1000.0f, 1.0f, true},
        {&gPeakingIir2Descriptor, 1000.0f, 1.0f, true},  {&gBandPassIir2Descriptor, 1000.0f, 45900.0f, false},
        {&gBandPassIir2Descriptor, 1000.0f, 46100.0f, true}, {&gBandPassIir2Descriptor, 1000.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d->name << " " << c.f0 << " " << c.p1);
        Build(c.d, in);
        Set(0, c.f0);
        // For the band-pass a width of 0 is itself a case under test, so it has to be written
        // instead of being taken as absent.
        if (c.p1 != 0 || c.d == &gBandPassIir2Descriptor)
            Set(1, c.p1);
        auto out = Frames(2);
        bool same = true;
        // Bypass means equality on all samples; one differing sample is enough to count as
        // filtered.
        for (size_t i = 0; i < out.size(); ++i)
            same = same && out[i] == in[i];
        EXPECT_EQ(same, c.bypassed);
    }
}

TEST_F(Iir2Test, FilteringAgainAfterABypassStartsFromZeroedSections)
{
    auto in = IirNoise(256 * 6, 3);
    Build(&gLowPassIir2Descriptor, in);
    Set(0, 3000.0f);
    Frames(2);
    Set(0, 96000.0f); // bypass: sections reset
    Frames(2);
    Set(0, 3000.0f);
    auto again = Frames(2);
    // A fresh filter run over the same last two frames from zero state.
    BiquadCoefficients c{};
    const float w = Iir2::kTwoPi * 3000.0f / 48000.0f;
    // The final comparison is exact, so the mix of float and double steps matters. Rearranging the
    // casts can change a coefficient's last bit and fail the test.
    const float u = float(std::cos(double(w))), v = float(std::sin(double(w))), al = v / 2.0f;
    const double a0 = 1.0f + al;
    c.a1 = float(-2.0f * u / a0), c.a2 = float((1.0f - al) / a0);
    c.b0 = float((1.0f - u) / 2.0f / a0), c.b1 = float((1.0f - u) / a0), c.b2 = c.b0;
    Biquad section{};
    std::vector<float> want(512);
    // Frames 0 to 3 were used up before the filter came back, so its input resumes at sample 4 *
    // 256 = 1024. The same section serves both calls to carry state from one frame to the next.
    Biquad::Process(&section, want.data(), in.data() + 1024, &c);
    Biquad::Process(&section, want.data() + 256, in.data() + 1280, &c);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(again[i], want[i]) << i;
}

TEST(Biquad, DecayingSignalsSettleAtTheGuardConstantNotDenormals)
{
    // Both poles lie at 0.95, since 0.95 squared is 0.9025, so the impulse decays quickly and
    // without the guard would sink into the subnormal range.
    BiquadCoefficients c{-1.9f, 0.9025f, 0.001f, 0.002f, 0.001f};
    Biquad s{};
    std::vector<float> buf(256, 0.0f);
    buf[0] = 1.0f;
    for (int f = 0; f < 400; ++f) {
        Biquad::Process(&s, buf.data(), buf.data(), &c);
        for (float v : buf)
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        // Processing is in place, so the output must be cleared or it would be fed back as the
        // next input.
        std::fill(buf.begin(), buf.end(), 0.0f);
    }
    // A constant 1e-18 fed into the recursion settles at that value divided by 1 + a1 + a2 =
    // 0.0025, about 4e-16.
    const float settle = 1e-18f / (1.0f + c.a1 + c.a2);
    Biquad::Process(&s, buf.data(), buf.data(), &c);
    EXPECT_NEAR(buf[255], settle, settle * 1e-3f);
}

TEST_F(Iir2Test, PeakingQBelowTheRangeComputesWithPointTwoButARawChangeRecomputes)
{
    auto in = IirNoise(256 * 4, 4);
    Build(&gPeakingIir2Descriptor, in);
    // A gain of 1 would bypass the filter and make the two runs agree trivially, so it is set to
    // 2.
    Set(1, 2.0f);
    Set(2, 0.1f);
    auto a = Frames(1);
    Drop();
    // A new voice restarts both the source and the filter state, so Q is the one difference
    // between the runs, and 0.1 has to match 0.2 exactly.
    Build(&gPeakingIir2Descriptor, in);
    Set(1, 2.0f);
    Set(2, 0.2f);
    auto b = Frames(1);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

} // namespace
