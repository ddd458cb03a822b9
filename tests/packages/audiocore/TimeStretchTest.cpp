// TimeStretch: window lengths, the lag search against a plain double-precision search of the same
// lags, the repeat/cut decisions, and rendering through a source voice: pass-through at 1.0,
// periodic input stays periodic and in phase when periods are repeated or cut, the output length
// follows the ratio, the stereo limit, and the way back to pass-through.
#include "AudioTestSupport.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/TimeStretch.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

TEST(TimeStretchWindow, LengthIsTruncatedThenRoundedToAMultipleOfEight)
{
    struct Case {
        float rate, ms;
        int w;
    };
    const Case cases[] = {
        {48000, 9, 432},   // 432 exactly
        {44100, 9, 392},   // 396: remainder 4 rounds down
        {8000, 5.625f, 48}, // 45: remainder 5 rounds up
        {8000, 5.875f, 48}, // 47: remainder 7 rounds up
        {8000, 5.125f, 40}, // 41: remainder 1 rounds down
        {48000, 1, 48},
        {48000, 15, 720},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeStretch::WindowLength(c.rate, c.ms), c.w) << c.rate << " " << c.ms;
}

// A smooth signal of period `period` (three harmonics), so the score rises towards the period.
std::vector<float> Periodic(int n, double period, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * i / period;
        x[size_t(i)] = float(0.5 * std::sin(t + p1) + 0.3 * std::sin(2 * t + p2) + 0.15 * std::sin(3 * t + p3));
    }
    return x;
}

// The search as a reader of its description would write it, in double precision: the coarse
// lags W/2, W/2 + s, ..., then single steps up while the score improves, else down.
int ReferenceLag(const std::vector<float>& x, int w, int s, std::vector<int>* coarse = nullptr)
{
    auto score = [&](int k) {
        double c = 0, e = 0;
        for (int i = 0; i < w; ++i) {
            c += double(x[size_t(i)]) * x[size_t(i + k)];
            e += double(x[size_t(i + k)]) * x[size_t(i + k)];
        }
        return e != 0 ? c / e : 0.0;
    };
    const int half = w / 2;
    double best = -1;
    int b = half;
    const int count = (half + s - 1) / s;
    for (int j = 0; j < count; ++j) {
        const int k = half + j * s;
        if (coarse)
            coarse->push_back(k);
        if (score(k) > best) {
            best = score(k);
            b = k;
        }
    }
    // Up to the next coarse lag; from the last coarse lag up to W - 1.
    const int last = half + (count - 1) * s;
    const int up = b == last ? (half % s ? half % s : s) - 1 : s - 1;
    int r = b;
    double rs = best;
    for (int i = 1; i <= up && score(b + i) > rs; ++i) {
        rs = score(b + i);
        r = b + i;
    }
    if (r != b || b == half)
        return r;
    for (int i = 1; i <= s - 1 && score(b - i) > rs; ++i) {
        rs = score(b - i);
        r = b - i;
    }
    return r;
}

TEST(TimeStretchSearch, CoarseLagsOfTheDefaultWindowAre216To424InSteps16)
{
    std::vector<int> coarse;
    ReferenceLag(Periodic(864, 300, 1), 432, 16, &coarse);
    ASSERT_EQ(coarse.size(), 14u);
    for (size_t j = 0; j < coarse.size(); ++j)
        EXPECT_EQ(coarse[j], 216 + 16 * int(j));
}

TEST(TimeStretchSearch, FindsThePeriodFromCoarseLagsAndSingleSteps)
{
    // The score divides by the lagged window's energy, so on a window that is not a whole number
    // of periods its peak may sit a sample or two off the period; the search must land on the
    // reference search's lag, next to the period.
    struct Case {
        double period;
        int near;
    };
    // A coarse lag itself, between coarse lags (found upwards or downwards), beyond the last
    // coarse lag (424) up to W - 1, and a period below W/2 found at its double.
    const Case cases[] = {{216, 216}, {232, 232}, {300, 300}, {310, 310}, {424, 424},
                          {428, 428}, {431, 431}, {200, 400}, {250, 250}};
    for (bool sse : {false, true}) {
        if (sse && !HasSse())
            continue;
        SetUseSse(sse);
        for (const Case& c : cases)
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                const std::vector<float> x = Periodic(864, c.period, seed);
                const int lag = TimeStretch::FindLag(x.data(), 432, 16);
                EXPECT_EQ(lag, ReferenceLag(x, 432, 16)) << c.period << " sse " << sse;
                EXPECT_LE(std::abs(lag - c.near), 3) << c.period << " sse " << sse;
                EXPECT_GE(lag, 216);
                EXPECT_LE(lag, 431);
            }
        // A window of whole periods has the same energy at every lag: the peak is the period.
        EXPECT_EQ(TimeStretch::FindLag(Periodic(864, 216, 4).data(), 432, 16), 216);
        EXPECT_EQ(TimeStretch::FindLag(Periodic(720, 180, 4).data(), 360, 16), 180);
    }
    SetUseSse(HasSse());
}

TEST(TimeStretchSearch, MatchesTheReferenceSearchOnSeededSignals)
{
    std::mt19937 rng(56);
    std::uniform_real_distribution<double> period(120.0, 440.0);
    std::uniform_int_distribution<int> stepIndex(0, 9);
    const int steps[10] = {1, 2, 4, 8, 12, 16, 20, 24, 28, 32};
    for (int n = 0; n < 200; ++n) {
        const int w = 8 * (20 + n % 60);
        const int s = steps[stepIndex(rng)];
        const std::vector<float> x = Periodic(2 * w, period(rng) * w / 432.0, uint32_t(n));
        EXPECT_EQ(TimeStretch::FindLag(x.data(), w, s), ReferenceLag(x, w, s)) << n << " w " << w << " s " << s;
    }
}

TEST(TimeStretchDecision, RepeatsAndCutsCarryTheLengthError)
{
    struct Case {
        float ratio;
        float correction;
        int lag;
        int decision;
        float after;
    };
    const Case cases[] = {
        {1.25f, 0.0f, 300, 0, -108.0f},     // t = -108: repeating would overshoot
        {1.25f, -108.0f, 300, 300, 84.0f},  // t = -216: |300 - 216| <= 216
        {1.25f, 0.0f, 216, 216, 108.0f},    // |216 - 108| <= 108: a tie repeats
        {0.75f, 0.0f, 300, -300, -84.0f},   // t = 216: |216 - 300| <= 216
        {0.75f, -200.0f, 300, 0, 16.0f},    // t = 16
        {1.0f, 5.0f, 300, 0, 5.0f},
    };
    for (const Case& c : cases) {
        float e = c.correction;
        EXPECT_EQ(TimeStretch::Decide(c.lag, c.ratio, 432, &e), c.decision) << c.ratio << " " << c.correction;
        EXPECT_FLOAT_EQ(e, c.after);
    }
}

class TimeStretchVoiceTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {TimeStretchPlugIn::GetDescriptor()};
    }
    // `channels` copies of `in` (channel k scaled by k + 1) through TimeStretch.
    void Build(const std::vector<float>& in, int channels = 1, float mode = 0.0f)
    {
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
        constructor[0] = 9.0f;
        constructor[1] = mode;
        constructor[2] = 16.0f;
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, uint8_t(channels)},
                               {constructor, &gTimeStretchDescriptor, uint8_t(channels)}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        stretch = instances[1];
    }
    void SetRatio(float r) { stretch->attributes[TimeStretch::ATTRIBUTE_STRETCHRATIO] = Value::Float(r); }
    std::vector<float> Frames(int n, int channel = 0)
    {
        std::vector<float> out;
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(MixOneFrame(context), 1) << f;
            out.insert(out.end(), context->current->Channel(channel), context->current->Channel(channel) + kFrameSamples);
        }
        return out;
    }

    PlugIn* stretch = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> samples;
    float constructor[3] = {};
};

std::vector<float> StretchNoise(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = d(rng);
    return x;
}

TEST_F(TimeStretchVoiceTest, RatioOnePassesTheInputThroughAndAsksForWhatItOutputs)
{
    const std::vector<float> in = StretchNoise(256 * 8, 3);
    Build(in);
    EXPECT_EQ(TimeStretchPlugIn::GetWindow(stretch), 432);
    const std::vector<float> out = Frames(8);
    EXPECT_EQ(script.passes, 8);
    EXPECT_EQ(script.lastWanted, 256);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;
    EXPECT_EQ(voice->tail, 0.0f);
}

TEST_F(TimeStretchVoiceTest, PeriodsAreRepeatedOrCutInPhaseAndTheLengthFollowsTheRatio)
{
    // Two whole periods per window: the search finds the period exactly.
    const int period = 216;
    const std::vector<float> in = Periodic(256 * 600, period, 9);
    struct Case {
        float ratio;
        float achieved; // repeating or cutting 216 per window pair cannot go past 1.5 or below 0.75
    };
    const Case cases[] = {{1.25f, 1.25f}, {1.5f, 1.5f}, {0.8f, 0.8f}, {0.75f, 0.75f}, {2.0f, 1.5f}, {0.5f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Build(in);
        SetRatio(c.ratio);
        const int frames = 400;
        const std::vector<float> out = Frames(frames);
        // The first frame already carries signal (the window fills within the frame), and the
        // whole output is the same periodic signal in phase: repeats and cuts move by whole periods.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], in[i % period], 2e-6f) << i;
        EXPECT_EQ(TimeStretchPlugIn::GetMode(stretch), uint32_t(TimeStretch::kStretching));
        // Output over input: what is still held (the window pair, the correction, the buffered
        // output) is bounded by a few windows.
        const double consumed = script.position;
        EXPECT_NEAR(double(frames * 256) / consumed, c.achieved, c.achieved * 5.0 * 432.0 / consumed);
        EXPECT_EQ(voice->tail, stretch->tailLength);
    }
}

TEST_F(TimeStretchVoiceTest, OutputLengthOfNoiseApproachesTheRatio)
{
    // Aperiodic input: the lags vary, the corrections keep the average.
    const std::vector<float> in = StretchNoise(256 * 600, 4);
    Build(in);
    SetRatio(1.25f);
    Frames(400);
    const double consumed = script.position;
    EXPECT_NEAR(double(400 * 256) / consumed, 1.25, 1.25 * 3.0 * 432.0 / consumed);
    EXPECT_LE(stretch->tailLength, float(2 * 2 * 432));
}

TEST_F(TimeStretchVoiceTest, StereoIndependentModeLimitsTheRatioCombinedModeDoesNot)
{
    struct Case {
        int channels;
        float mode;
        float ratio;
        float used;
    };
    const Case cases[] = {
        {2, 0, 2.0f, 1.5f}, {2, 0, 0.5f, 0.75f}, {2, 1, 2.0f, 2.0f}, {1, 0, 2.0f, 2.0f}, {2, 0, 1.25f, 1.25f},
    };
    const std::vector<float> in = Periodic(256 * 40, 280.0, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels * 10 + int(c.mode));
        Build(in, c.channels, c.mode);
        SetRatio(c.ratio);
        const std::vector<float> left = Frames(1);
        EXPECT_FLOAT_EQ(TimeStretchPlugIn::GetRatio(stretch), c.used);
        if (c.channels == 2) {
            // Both channels stay aligned: the right is the left scaled by 2.
            for (int i = 0; i < kFrameSamples; ++i)
                ASSERT_NEAR(context->current->Channel(1)[i], 2.0f * context->current->Channel(0)[i], 1e-5f) << i;
        }
    }
}

TEST_F(TimeStretchVoiceTest, BackToOneJoinsTheLiveSignalDrainsAndPassesThrough)
{
    const std::vector<float> in = Periodic(256 * 200, 216.0, 11);
    Build(in);
    SetRatio(1.25f);
    std::vector<float> out = Frames(20);
    SetRatio(1.0f);
    int frames = 0;
    while (TimeStretchPlugIn::GetMode(stretch) != TimeStretch::kPassThrough && frames < 20) {
        const std::vector<float> more = Frames(1);
        out.insert(out.end(), more.begin(), more.end());
        ++frames;
    }
    EXPECT_LT(frames, 20);
    EXPECT_EQ(stretch->tailLength, 0.0f);
    // Still one periodic signal in phase through the join and the drain.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], in[i % 216], 2e-6f) << i;
    // Then the frames are the source's samples as delivered.
    for (int f = 0; f < 3; ++f) {
        const std::vector<float> frame = Frames(1);
        const int start = script.position - kFrameSamples;
        for (int i = 0; i < kFrameSamples; ++i)
            ASSERT_EQ(frame[size_t(i)], in[size_t(start + i)]) << f << " " << i;
    }
}

TEST_F(TimeStretchVoiceTest, StereoJoinCrossFadesTheLongerChannelIntoTheLiveSignal)
{
    // Different signals per channel make the independent decisions differ, so one channel holds
    // more output than the other when the ratio goes back to 1.0; the output stays bounded and
    // both channels end in pass-through on the same input sample.
    std::vector<float> in = StretchNoise(256 * 100, 12);
    Build(in, 2);
    for (size_t i = 0; i < in.size(); ++i)
        samples[in.size() + i] = std::sin(float(i) * 0.05f);
    SetRatio(1.4f);
    Frames(12);
    SetRatio(1.0f);
    int frames = 0;
    while (TimeStretchPlugIn::GetMode(stretch) != TimeStretch::kPassThrough && frames < 20) {
        Frames(1);
        ++frames;
    }
    EXPECT_LT(frames, 20);
    Frames(1);
    const int start = script.position - kFrameSamples;
    for (int i = 0; i < kFrameSamples; ++i) {
        ASSERT_EQ(context->current->Channel(0)[i], samples[size_t(start + i)]) << i;
        ASSERT_EQ(context->current->Channel(1)[i], samples[in.size() + size_t(start + i)]) << i;
    }
}

TEST_F(TimeStretchVoiceTest, RandomRatioChangesKeepThePhaseAndTheBuffersBounded)
{
    std::mt19937 rng(123);
    std::uniform_real_distribution<float> ratio(0.5f, 2.0f);
    std::uniform_int_distribution<int> hold(1, 6);
    // Mono, ratios other than 1.0: one periodic signal in phase throughout.
    const std::vector<float> in = Periodic(256 * 700, 216.0, 13);
    Build(in);
    std::vector<float> out;
    while (out.size() < 256 * 300) {
        SetRatio(ratio(rng));
        const std::vector<float> more = Frames(hold(rng));
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_LE(stretch->tailLength, float(4 * 432));
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], in[i % 216], 2e-6f) << i;
    // Stereo noise, ratios through 1.0 as well: every mode change, output always finite.
    const std::vector<float> noise = StretchNoise(256 * 700, 14);
    Build(noise, 2);
    const float choices[] = {1.0f, 1.0f, 0.6f, 0.75f, 1.3f, 1.5f, 1.9f};
    std::uniform_int_distribution<int> pick(0, 6);
    for (int f = 0; f < 300;) {
        SetRatio(choices[pick(rng)]);
        const int n = hold(rng);
        const std::vector<float> left = Frames(n);
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
        f += n;
    }
}

TEST_F(TimeStretchVoiceTest, FailedBufferAllocationFailsConstruction)
{
    allocator.failLabel = "zt::audio::core::TimeStretch - Samples Buffers";
    script = RecordingSourceScript{};
    std::vector<float> in(256, 0.0f);
    script.samples = in.data();
    script.length = 256;
    scriptPointer = &script;
    PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, 1}, {nullptr, &gTimeStretchDescriptor, 1}};
    EXPECT_EQ(Voice::Create(10, 2, specs, nullptr, system), nullptr);
}

} // namespace
