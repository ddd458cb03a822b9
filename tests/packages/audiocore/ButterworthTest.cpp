// The Butterworth plug-ins in a voice: transparent defaults, the bypass limits, the designs
// (coefficients, order rounding, unit pass-band gain) and the magnitude on sines against the
// analog prototype mapped by the bilinear transform, evaluated in double.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Butterworth.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <complex>
#include <random>

using namespace zt::audio::core;

namespace {

// Raw storage read as a filter through f(). Its contents are indeterminate until Init runs, so the
// users below call Init before the first Design.
struct Record {
    alignas(8) uint8_t bytes[512];
    ButterworthFilter* f() { return reinterpret_cast<ButterworthFilter*>(bytes); }
};

// The design's transfer function at `hz`, in double.
double Response(ButterworthFilter* f, double hz, double fs)
{
    // z1 is one sample of delay on the unit circle: at 12000 Hz and a rate of 48000 the angle is
    // -pi/2 and z1 is -i.
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / fs);
    std::complex<double> num = 0, den = 0, zp = 1;
    for (int k = 0; k < 5; ++k, zp *= z1) {
        num += double(f->b[k]) * zp;
        den += double(f->a[k]) * zp;
    }
    // With b = {0.5, 0.5} and a = {1, 0} at a quarter of the rate this is |0.5 - 0.5i| = 0.707,
    // the gain expected at the cutoff.
    return std::abs(num / den);
}

// Finds the highest tap that is non-zero in either array, so it depends on Design writing exact
// zeros above the order. Both arrays count: the quarter-rate first-order design has a[1] near zero
// but b[1] = 0.5.
int OrderOf(const ButterworthFilter* f)
{
    int n = 0;
    for (int k = 1; k < 5; ++k)
        if (f->a[k] != 0.0f || f->b[k] != 0.0f)
            n = k;
    return n;
}

TEST(ButterworthDesign, FirstOrderLowPassAtAQuarterOfTheRateAndSecondOrderSymmetry)
{
    Record r;
    ButterworthFilter::Init(r.f(), 1);
    // The pre-warped cutoff is tan(pi / 4) = 1, which gives b = 1 / (1 + 1) = 0.5 twice and a[1] =
    // (1 - 1) / (1 + 1) = 0. In single precision the tangent may miss 1 slightly, hence the margin
    // on a[1].
    ButterworthFilter::Design(r.f(), 12000.0f, 1, 48000.0f, false);
    EXPECT_FLOAT_EQ(r.f()->b[0], 0.5f);
    EXPECT_FLOAT_EQ(r.f()->b[1], 0.5f);
    EXPECT_NEAR(r.f()->a[1], 0.0f, 1e-7f);
    EXPECT_EQ(r.f()->a[0], 1.0f);
    // The second-order numerator is g, 2g, g for the low-pass and g, -2g, g for the high-pass;
    // fabs lets the same lines serve both.
    for (bool hp : {false, true}) {
        ButterworthFilter::Design(r.f(), 3000.0f, 2, 48000.0f, hp);
        EXPECT_FLOAT_EQ(r.f()->b[0], r.f()->b[2]);
        EXPECT_FLOAT_EQ(std::fabs(r.f()->b[1]) / 2, std::fabs(r.f()->b[0]));
    }
}

TEST(ButterworthDesign, UnitPassBandGainAndMinusThreeDecibelsAtTheCutoffForEveryOrder)
{
    Record r;
    // One record serves the whole sweep. Order 1 of the high-pass follows order 4 of the low-pass,
    // so coefficients left over from a higher order would show up in OrderOf.
    ButterworthFilter::Init(r.f(), 1);
    for (bool hp : {false, true})
        for (int n = 1; n <= 4; ++n)
            for (float fc : {1000.0f, 3000.0f, 7000.0f, 20000.0f}) {
                SCOPED_TRACE(testing::Message() << hp << " " << n << " " << fc);
                ButterworthFilter::Design(r.f(), fc, n, 48000.0f, hp);
                EXPECT_EQ(OrderOf(r.f()), n);
                float sa = 0, sb = 0;
                for (int j = 0; j <= n; ++j) {
                    // The pass band is tested where z is real: z = 1 at 0 Hz for the low-pass, z =
                    // -1 at half the rate for the high-pass, where odd taps change sign. A
                    // numerator g, -2g, g then sums to 4g instead of 0.
                    const float s = hp && (j & 1) ? -1.0f : 1.0f;
                    sa += s * r.f()->a[j];
                    sb += s * r.f()->b[j];
                }
                EXPECT_NEAR(sb / sa, 1.0f, 1e-5f);
                EXPECT_NEAR(Response(r.f(), fc, 48000.0), std::sqrt(0.5), 2e-3);
                // Pre-warped prototype: |H|^2 = 1 / (1 + (tan w/2 / tan wc/2)^(±2n)).
                for (double hz : {100.0, 900.0, 5000.0, 15000.0}) {
                    // At hz = fc the ratio is 1 and both types give 0.707. For 100 Hz against a
                    // first-order low-pass at 1000 Hz it is about 0.0999, so the expected gain is
                    // about 0.995.
                    const double ratio = std::tan(M_PI * hz / 48000.0) / std::tan(M_PI * fc / 48000.0);
                    const double expected = 1.0 / std::sqrt(1.0 + std::pow(ratio, hp ? -2.0 * n : 2.0 * n));
                    EXPECT_NEAR(Response(r.f(), hz, 48000.0), expected, 2e-3 + expected * 2e-3) << hz;
                }
            }
}

TEST(ButterworthDesign, AnOrderOutsideOneToFourIsClampedIntoTheTables)
{
    Record r, e;
    ButterworthFilter::Init(r.f(), 1);
    ButterworthFilter::Init(e.f(), 1);
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {5, 4}, {100, 4}};
    for (auto [given, used] : cases) {
        ButterworthFilter::Design(r.f(), 2000.0f, given, 48000.0f, false);
        ButterworthFilter::Design(e.f(), 2000.0f, used, 48000.0f, false);
        // Both records run the same arithmetic once the order is clamped, so the bytes must match
        // and no rounding margin is needed.
        EXPECT_EQ(0, std::memcmp(r.f()->a, e.f()->a, sizeof e.f()->a)) << given;
        EXPECT_EQ(0, std::memcmp(r.f()->b, e.f()->b, sizeof e.f()->b)) << given;
    }
}

// Runs a scripted source into one filter inside a voice. The source is handed pointers to script
// and samples, so both are members and outlive Build.
class ButterworthTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {HighPassButterworth::GetDescriptor(), LowPassButterworth::GetDescriptor()};
    }
    void Build(PlugInDescriptor* filter, const std::vector<float>& channel0, int channels = 1)
    {
        // The old voice goes before samples is refilled, because its source was given a pointer
        // into that vector.
        Drop();
        samples.clear();
        // Channel k is channel 0 scaled by k + 1, so mixed-up channels show as a wrong level.
        // Three channels of 768 samples make 2304 values, while script.length stays 768, the count
        // per channel.
        for (int k = 0; k < channels; ++k)
            for (float v : channel0)
                samples.push_back(v * float(k + 1));
        script = RecordingSourceScript{};
        script.samples = samples.data();
        script.channels = channels;
        script.length = int(channel0.size());
        scriptPointer = &script;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {nullptr, filter, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        plugIn = instances[1];
    }
    // Mixes n frames and keeps one channel, giving n * kFrameSamples values. The source moves on
    // as it plays, so reading another channel of the same input takes a new Build.
    std::vector<float> Frames(int n, int channel = 0)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            MixOneFrame(context);
            out.insert(out.end(), context->current->Channel(channel), context->current->Channel(channel) + kFrameSamples);
        }
        return out;
    }
    // Writes the attribute slot directly, without an event, so the raw value is in place when the
    // next frame is mixed.
    void Set(int attribute, float value) { plugIn->attributes[attribute] = Value::Float(value); }

    PlugIn* plugIn = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
};

std::vector<float> Noise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

// A direct-form-I recursion in double with the coefficients of one design; `x` is filtered in
// place from zero state.
std::vector<double> Reference(const std::vector<float>& x, float cutoff, int order, bool hp, double fs = 48000.0)
{
    Record r;
    ButterworthFilter::Init(r.f(), 1);
    ButterworthFilter::Design(r.f(), cutoff, order, float(fs), hp);
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0;
        // Samples before the start count as zero: n = 0 uses b[0] alone, n = 1 adds b[1] * x[0] -
        // a[1] * y[0]. The recursion takes a[0] to be 1 and leaves it out.
        for (int k = 0; k < 5; ++k)
            if (n >= size_t(k)) {
                acc += double(r.f()->b[k]) * x[n - size_t(k)];
                if (k > 0)
                    acc -= double(r.f()->a[k]) * y[n - size_t(k)];
            }
        y[n] = acc;
    }
    return y;
}

void ExpectClose(const std::vector<float>& got, const std::vector<double>& want, size_t from = 0)
{
    // The plug-in runs the recursion in single precision: allow its rounding, relative to the peak.
    ASSERT_EQ(got.size(), want.size());
    // The peak covers the whole reference even when from skips the start. A silent reference gives
    // a margin of zero and so asks for exact zeros.
    double peak = 0;
    for (double w : want)
        peak = std::max(peak, std::fabs(w));
    for (size_t i = from; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-3 * peak) << i;
}

TEST_F(ButterworthTest, DefaultsAndTheBypassLimitsPassTheSignalBitForBit)
{
    auto in = Noise(256 * 3, 1);
    struct Case {
        PlugInDescriptor* d;
        float frequency; // NaN: the default
    };
    // 239.9 is just under the high-pass limit of 240 and 23760.5 just over the low-pass limit of
    // 23760. NAN leaves the attributes untouched.
    const Case cases[] = {{&gHighPassButterworthDescriptor, NAN},  {&gLowPassButterworthDescriptor, NAN},
                          {&gHighPassButterworthDescriptor, 239.9f}, {&gLowPassButterworthDescriptor, 23760.5f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.d->name << " " << k.frequency);
        Build(k.d, in, 3);
        if (!std::isnan(k.frequency))
            Set(Butterworth::ATTRIBUTE_SETFREQUENCY, k.frequency);
        for (int ch = 0; ch < 3; ++ch) {
            if (ch)
                Build(k.d, in, 3), std::isnan(k.frequency) ? void() : Set(0, k.frequency);
            std::vector<float> out = Frames(3, ch);
            // Exact equality is fair, since Build made the channel with this same float product.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], in[i] * float(ch + 1)) << ch << " " << i;
        }
    }
}

TEST_F(ButterworthTest, FiltersEveryChannelAndClampsTheCutoffIntoTheUsableBand)
{
    auto in = Noise(256 * 4, 2);
    struct Case {
        PlugInDescriptor* d;
        float frequency, order;
        float designCutoff;
        int designOrder;
    };
    // The limits are one-sided: a low-pass at 10 Hz still filters, at 240, whereas the bypass test
    // has a high-pass at 239.9 passing the signal through.
    const Case cases[] = {
        {&gLowPassButterworthDescriptor, 1000.0f, 4.0f, 1000.0f, 4},
        {&gLowPassButterworthDescriptor, 10.0f, 1.0f, 240.0f, 1},     // below 240 Hz: designs at 240
        {&gHighPassButterworthDescriptor, 240.0f, 1.0f, 240.0f, 1},   // at the limit: filters
        {&gHighPassButterworthDescriptor, 40000.0f, 2.0f, 23760.0f, 2}, // above: designs at 23760
        {&gLowPassButterworthDescriptor, 5000.0f, 2.5f, 5000.0f, 2},  // ties go to even
        {&gLowPassButterworthDescriptor, 5000.0f, 3.5f, 5000.0f, 4},
        {&gHighPassButterworthDescriptor, 3000.0f, 1.4f, 3000.0f, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.d->name << " " << k.frequency << " " << k.order);
        const bool hp = k.d == &gHighPassButterworthDescriptor;
        for (int ch : {0, 1}) {
            Build(k.d, in, 2);
            Set(Butterworth::ATTRIBUTE_SETFREQUENCY, k.frequency);
            Set(Butterworth::ATTRIBUTE_SETORDER, k.order);
            std::vector<float> scaled(in);
            for (float& v : scaled)
                v *= float(ch + 1);
            ExpectClose(Frames(4, ch), Reference(scaled, k.designCutoff, k.designOrder, hp));
        }
    }
}

TEST_F(ButterworthTest, ARawOrderChangeRedesignsAndTheHistoriesPersist)
{
    auto in = Noise(256 * 4, 3);
    Build(&gLowPassButterworthDescriptor, in);
    Set(Butterworth::ATTRIBUTE_SETFREQUENCY, 2000.0f);
    // 2.4 rounds to order 2 and the later 2.6 to order 3, with the frequency left alone, so the
    // order by itself must cause the redesign.
    Set(Butterworth::ATTRIBUTE_SETORDER, 2.4f);
    std::vector<float> first = Frames(2);
    Set(Butterworth::ATTRIBUTE_SETORDER, 2.6f);
    std::vector<float> second = Frames(2);

    // The second half runs the order-3 design from the order-2 design's state.
    Record r2, r3;
    ButterworthFilter::Init(r2.f(), 1);
    ButterworthFilter::Init(r3.f(), 1);
    ButterworthFilter::Design(r2.f(), 2000.0f, 2, 48000.0f, false);
    ButterworthFilter::Design(r3.f(), 2000.0f, 3, 48000.0f, false);
    std::vector<double> y(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        // y is shared by both designs. At n = 512, after two frames, the order-3 filter reads
        // y[511], y[510] and y[509], which the order-2 filter produced.
        ButterworthFilter* f = n < 512 ? r2.f() : r3.f();
        double acc = 0;
        for (int k = 0; k < 5; ++k)
            if (n >= size_t(k)) {
                acc += double(f->b[k]) * in[n - size_t(k)];
                if (k > 0)
                    acc -= double(f->a[k]) * y[n - size_t(k)];
            }
        y[n] = acc;
    }
    first.insert(first.end(), second.begin(), second.end());
    ExpectClose(first, y);
}

TEST_F(ButterworthTest, EnteringBypassZeroesTheHistoriesSoFilteringResumesFromSilence)
{
    auto in = Noise(256 * 6, 4);
    Build(&gHighPassButterworthDescriptor, in);
    Set(Butterworth::ATTRIBUTE_SETFREQUENCY, 1000.0f);
    // Fills the histories with signal; without it a missing reset would go unseen.
    Frames(2);
    Set(Butterworth::ATTRIBUTE_SETFREQUENCY, 0.0f);
    std::vector<float> bypassed = Frames(2);
    for (size_t i = 0; i < bypassed.size(); ++i)
        ASSERT_EQ(bypassed[i], in[512 + i]);
    Set(Butterworth::ATTRIBUTE_SETFREQUENCY, 1000.0f);
    std::vector<float> resumed = Frames(2);
    // Reference starts from zero state at sample 1024, so leftover history would show in the first
    // samples. The order attribute was not set, so 4 is the default order here.
    ExpectClose(resumed, Reference(std::vector<float>(in.begin() + 1024, in.end()), 1000.0f, 4, true));
}

TEST_F(ButterworthTest, ConstructReportsTheTail)
{
    // No frame is mixed, so the tail length must be in place after construction.
    Build(&gLowPassButterworthDescriptor, Noise(256, 5));
    EXPECT_EQ(plugIn->tailLength, 450.0f);
}

} // namespace
