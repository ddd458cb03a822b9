// The granular engine player: its image checks, the grain and speed maths, reading and
// resampling the recording, and the player's grain decisions, cross-fades and stops, driven
// frame by frame with a recording whose every sample is exactly representable.
#include "../../audiocore/AudioTestSupport.h"

#include "packages/audiolibs/granular/MorvanePlayer.h"

#include "formats/granular/GranularImageWriter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace zt::audio::core;
using nrtools::GranularImageSpec;

constexpr int kGrain = 300;      // samples per grain: one engine cycle at 4800 rpm and 12 kHz
// Forty grains of 300 samples make a 12000-sample recording, one second at 12 kHz. The end
// positions in the tests below follow from that product.
constexpr int kGrains = 40;
constexpr uint32_t kRate = 12000;
// At this speed a cycle takes as many output samples as a grain holds, so the player copies
// samples one to one and the tests can compare them for equality instead of within a tolerance.
constexpr float kUnityRpm = 4800.0f; // 12000 * 120 / 4800 = 300 samples per cycle

// Sample i of the recording: (i mod 16 - 8) / 8, exact in the block coding.
float RecordedValue(int64_t i) { return float(int(i % 16) - 8) / 8.0f; }

// Builds the image description that most tests share or bend. Five speed table entries split 1000
// to 9000 rpm into four steps of 2000. `samples` is independent of the grain table, so a caller
// can make grains run past the end of the recording.
GranularImageSpec Recording(int grains = kGrains, int grainLength = kGrain, uint32_t samples = kGrains * kGrain)
{
    GranularImageSpec s;
    s.lowSpeed = 1000.0f;
    s.highSpeed = 9000.0f;
    s.speedTable = {0, 3000, 6000, 9000, 11700};
    // One entry more than there are grains: the last one is the end of the last grain, so the
    // default table has 41 entries and finishes at 12000.
    for (int k = 0; k <= grains; ++k)
        s.grainTable.push_back(uint32_t(k * grainLength));
    s.sampleRate = kRate;
    // Dividing these by 32768 gives RecordedValue(i): for i = 3 it is -5 * 4096 / 32768 = -0.625.
    // The lowest value, -8 * 4096 = -32768, still fits int16_t.
    for (uint32_t i = 0; i < samples; ++i)
        s.samples.push_back(int16_t((int(i % 16) - 8) * 4096));
    return s;
}

TEST(MorvaneData, TheWritersRecordingDecodesExactly)
{
    const auto spec = Recording();
    const auto image = nrtools::WriteGranularImage(spec);
    const auto decoded = nrtools::DecodedGranularRecording(spec);
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    std::vector<float> read(64);
    // The last start is the edge case: 11936 + 64 = 12000, so that read ends exactly on the final
    // sample. Input and output counts are equal, and such reads are made here with a null scratch
    // buffer.
    for (int64_t start : {0, 30, 5700, 11936}) {
        ASSERT_TRUE(d.GetSamples(start, 64, 64, read.data(), nullptr));
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(read[size_t(i)], RecordedValue(start + i)) << start + i;
            ASSERT_EQ(decoded[size_t(start + i)], RecordedValue(start + i));
        }
    }
}

TEST(MorvaneData, ImagesAreCheckedAgainstTheirSize)
{
    const auto image = nrtools::WriteGranularImage(Recording());
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    EXPECT_EQ(d.SpeedSteps(), 4u);
    EXPECT_EQ(d.Grains(), uint32_t(kGrains));
    EXPECT_EQ(d.SampleCount(), uint32_t(kGrains * kGrain));
    // Every shorter prefix must be refused, from an empty one up to one missing just its last
    // byte, so no tail of the image may be left out of the size check.
    for (size_t n = 0; n < image.size(); ++n)
        ASSERT_FALSE(d.Bind(image.data(), n)) << n;

    // Takes the bytes by value, so each case below damages its own copy of a good image and
    // differs from it in one field only.
    auto put = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const uint32_t nan = 0x7FC00000u;
    // Byte offset of the grain table: a header of 0x20 bytes, then the five speed table entries of
    // 4 bytes each.
    const size_t grains = 0x20 + 4 * 5;
    struct Field {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The two huge counts also wrap in 32 bits: 0xFFFFFFFF + 1 and 0x40000000 * 4 both become 0,
    // so sizes summed in 32 bits would look small enough to pass. In the grain cases entry 7 is
    // normally 2100 and entry 6 is 1800: writing 1800 makes grain 6 empty, writing 1500 makes the
    // table descend.
    const Field fields[] = {
        {"magic", put(image, 0, 0x6E76724Eu)},
        {"lowest speed not a number", put(image, 0x08, nan)},
        {"highest speed not a number", put(image, 0x0C, nan)},
        {"speed steps past the image", put(image, 0x10, 0xFFFFFFFFu)},
        {"grains past the image", put(image, 0x14, 0x40000000u)},
        {"one grain", put(image, 0x14, 1)},
        {"samples past the image", put(image, 0x18, kGrains * kGrain + 32)},
        {"sample rate 0", put(image, 0x1C, 0)},
        {"a grain of no samples", put(image, grains + 4 * 7, 6 * kGrain)},
        {"grain starts going back", put(image, grains + 4 * 7, 5 * kGrain)},
    };
    for (const Field& f : fields)
        EXPECT_FALSE(d.Bind(f.bytes.data(), f.bytes.size())) << f.what;
}

// A speed and the recording position expected for it.
struct SpeedCase {
    float rpm;
    int64_t position;
};

TEST(MorvaneData, SpeedsMapThroughTheSpeedTableAndHoldAtItsEnds)
{
    const auto image = nrtools::WriteGranularImage(Recording());
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    // Steps of 2000 rpm from 1000: 0, 3000, 6000, 9000, 11700.
    const SpeedCase cases[] = {{0.0f, 0},        {500.0f, 0},      {1000.0f, 0},     {2000.0f, 1500},
                               {4800.0f, 5700},  {7000.0f, 9000},  {8000.0f, 10350}, {8999.0f, 11699},
                               {9000.0f, 11700}, {15000.0f, 11700}, {20000.0f, 11700}};
    // Between entries the table is interpolated: 4800 rpm is 1.9 steps above 1000, giving 3000 +
    // 0.9 * 3000 = 5700. The result is rounded, not cut off: 8999 rpm gives 9000 + 0.9995 * 2700 =
    // 11698.65, expected as 11699. Speeds outside 1000 to 9000 hold the first or last entry.
    for (const SpeedCase& c : cases)
        EXPECT_EQ(d.SpeedToPosition(c.rpm), c.position) << c.rpm;
}

TEST(MorvaneData, GrainsAndPositionsConvertBothWays)
{
    GranularImageSpec spec = Recording();
    // Unequal lengths and a first grain that does not start at 0 keep a mix-up of grain number,
    // grain length and position from cancelling out.
    spec.grainTable = {100, 200, 400, 700, 1100}; // lengths 100, 200, 300, 400
    // The samples run 100 past the last grain's end, so the clamp at 1100 comes from the grain
    // table and not from the end of the recording.
    spec.samples.resize(1200);
    const auto image = nrtools::WriteGranularImage(spec);
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    struct Case {
        double grain;
        int64_t position;
    };
    // The fraction runs through its own grain: 2.5 is 400 + 0.5 * 300 = 550. Grain 3.999 is 1099.6
    // and rounds to 1100. Grains below 0 or above 4 hold the table's ends.
    for (const Case& c : {Case{-1.0, 100}, Case{0.0, 100}, Case{0.5, 150}, Case{1.25, 250}, Case{2.5, 550},
                          Case{3.999, 1100}, Case{4.0, 1100}, Case{9.0, 1100}})
        EXPECT_EQ(d.GrainToPosition(c.grain), c.position) << c.grain;
    // The inverse keeps its fraction unrounded, 1000 being 700 + 0.75 * 400 and so grain 3.75.
    // Positions before the first grain or behind the last give 0 and 4.
    for (const Case& c : {Case{0.0, 0}, Case{0.0, 100}, Case{0.5, 150}, Case{1.25, 250}, Case{2.5, 550},
                          Case{3.75, 1000}, Case{4.0, 1100}, Case{4.0, 5000}})
        EXPECT_DOUBLE_EQ(d.PositionToGrain(c.position), c.grain) << c.position;
    // Central differences: grain 0 from 100 (its own length) towards 150 (half of 100 + 200).
    struct LengthCase {
        double grain;
        double length;
    };
    // At a whole inner grain the length is the mean of the grains on both sides, so grain 2 gives
    // (200 + 300) / 2 = 250. In between it is interpolated, 1.5 giving (150 + 250) / 2 = 200. The
    // far end uses the last grain's own 400, and grains outside the table hold the end values.
    for (const LengthCase& c : {LengthCase{-2.0, 100.0}, LengthCase{0.0, 100.0}, LengthCase{0.5, 125.0},
                                LengthCase{1.0, 150.0}, LengthCase{1.5, 200.0}, LengthCase{2.0, 250.0},
                                LengthCase{3.0, 350.0}, LengthCase{3.5, 375.0}, LengthCase{4.0, 400.0},
                                LengthCase{7.0, 400.0}})
        EXPECT_DOUBLE_EQ(d.GrainLength(c.grain), c.length) << c.grain;
}

TEST(MorvaneData, ResamplingStepsInSixteenSixteenFromTheLastDeliveredSample)
{
    const auto image = nrtools::WriteGranularImage(Recording());
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    std::vector<float> out(64), scratch(65);
    // This plain read comes first because it leaves sample 103 as the last delivered one, from
    // which the resampled read below interpolates.
    ASSERT_TRUE(d.GetSamples(100, 4, 4, out.data(), scratch.data()));
    EXPECT_EQ(d.LastDelivered(), RecordedValue(103));
    // 10 recorded samples into 7: step 10 * 65536 / 7 = 93622.
    ASSERT_TRUE(d.GetSamples(104, 10, 7, out.data(), scratch.data()));
    // The interpolation's input: the last delivered sample at index 0, then the ten newly read
    // ones.
    std::vector<float> s = {RecordedValue(103)};
    for (int i = 0; i < 10; ++i)
        s.push_back(RecordedValue(104 + i));
    // The phase has already advanced one step at the first output: 93622 is index 1 plus 28086 /
    // 65536, so out[0] lies about 0.43 of the way from s[1] to s[2].
    for (int i = 0; i < 6; ++i) {
        const uint32_t phase = uint32_t(i + 1) * 93622u;
        const uint32_t at = phase >> 16;
        EXPECT_FLOAT_EQ(out[size_t(i)], s[at] + float(phase & 0xFFFF) / 65536.0f * (s[at + 1] - s[at])) << i;
    }
    // Seven truncated steps come to 655354, 6 short of 10 * 65536. The last output must still be
    // the last input exactly, so that the next read joins on without a gap.
    EXPECT_EQ(out[6], RecordedValue(113));
    EXPECT_EQ(d.LastDelivered(), RecordedValue(113));
}

TEST(MorvaneData, AReadPastTheEndPrintsItsMessageAndDeliversNothing)
{
    const auto image = nrtools::WriteGranularImage(Recording());
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    // The fill of 5 lies outside the recording's range of -1 to 0.875, so an untouched output
    // sample can be told from a delivered one.
    std::vector<float> out(64, 5.0f), scratch(65);
    testing::internal::CaptureStdout();
    // One sample too many: 11990 + 11 = 12001. The read is refused as a whole, not shortened.
    EXPECT_FALSE(d.GetSamples(kGrains * kGrain - 10, 11, 20, out.data(), scratch.data()));
    EXPECT_FALSE(d.GetSamples(-1, 2, 2, out.data(), scratch.data()));
    // Ending exactly at sample 12000 is allowed and adds nothing to the captured output. It fills
    // out[0] to out[9] only.
    EXPECT_TRUE(d.GetSamples(kGrains * kGrain - 10, 10, 10, out.data(), scratch.data()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "MorvaneSynthData::GetSamples FAILED! Startsample=11990 numInputSamples=11 mSampleCount=12000\n"
                       "MorvaneSynthData::GetSamples FAILED! Startsample=-1 numInputSamples=2 mSampleCount=12000\n");
    // The refused read asked for 20 outputs, so index 10 would have changed if it had written
    // anything.
    EXPECT_EQ(out[10], 5.0f);
}

TEST(MorvaneData, CoefficientPairsAboveThreeReadAsPairZero)
{
    GranularImageSpec spec = Recording(2, 16, 32);
    auto image = nrtools::WriteGranularImage(spec);
    // Offset of the first sample block in an image with 4 speed steps and 2 grains. Both counts
    // must match the spec above, or the edits below would hit other data.
    const size_t block = nrtools::GranularBlocksOffset(4, 2);
    // The low four bits of a block's first byte choose the coefficient pair. The high four are
    // kept, so the prediction is the only thing that changes.
    image[block] = uint8_t((image[block] & 0xF0) | 2); // pair 2: a different prediction
    MorvaneSynthData d;
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    std::vector<float> pair2(32), pair0(32), high(32);
    ASSERT_TRUE(d.GetSamples(0, 32, 32, pair2.data(), nullptr));
    image[block] = uint8_t(image[block] & 0xF0);
    ASSERT_TRUE(d.Bind(image.data(), image.size()));
    ASSERT_TRUE(d.GetSamples(0, 32, 32, pair0.data(), nullptr));
    // The index has four bits, so the values tried are the first one above 3, one in the middle
    // and the largest possible.
    for (uint8_t index : {4, 9, 15}) {
        image[block] = uint8_t((image[block] & 0xF0) | index);
        ASSERT_TRUE(d.Bind(image.data(), image.size()));
        ASSERT_TRUE(d.GetSamples(0, 32, 32, high.data(), nullptr));
        EXPECT_EQ(high, pair0) << int(index);
    }
    // Guards the test itself: if pairs 2 and 0 decoded alike, the comparisons above would hold
    // whichever pair was used.
    EXPECT_NE(pair2, pair0);
}

TEST(MorvaneData, TheSpreadDrawStartsFromItsSeedAndStaysBelowItsWidth)
{
    uint32_t state = 0x12345678u;
    // The first draw is the seed itself scaled by width / 2^31, about 1.138 here. The state moves
    // on only for the next draw.
    EXPECT_DOUBLE_EQ(MorvanePlayer::Random(&state, 8.0), 8.0 * double(0x12345678u) / 2147483648.0);
    EXPECT_NE(state, 0x12345678u);
    for (int i = 0; i < 1000; ++i) {
        const double r = MorvanePlayer::Random(&state, 8.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 8.0);
    }
    // With no spread the draw is exactly 0, not merely small.
    EXPECT_EQ(MorvanePlayer::Random(&state, 0.0), 0.0);
}

// The player in a voice of its own, driven one pass at a time.
class MorvanePlayerTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        system->GetPlugInRegistry()->Register(MorvanePlayer::GetDescriptor());
        context = NewContext();
    }
    // The voice goes first, with a frame processed after Destroy, and only then the contexts and
    // the base fixture. Tests that destroy their voice early set `voice` to null so that it is not
    // destroyed twice.
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    // Makes a voice whose only plug-in is the player and returns that instance, or null when the
    // voice is refused. It overwrites `voice` and `image`, so a test that builds again has to
    // destroy the earlier voice first.
    PlugIn* Build(const GranularImageSpec& spec, float rpm)
    {
        image = nrtools::WriteGranularImage(spec);
        // The parameters hold a pointer into `image`, which is a fixture member so that the bytes
        // outlive this call.
        MorvanePlayer::ConstructorParams params{image.data(), uint32_t(image.size())};
        PlugInSpec s{&params, MorvanePlayer::GetDescriptor(), 1};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 1, &s, &instances, system);
        if (voice == nullptr)
            return nullptr;
        system->ProcessFrame();
        PlugIn* p = instances[0];
        p->attributes[MorvanePlayer::ATTRIBUTE_RPM] = Value::Float(rpm);
        return p;
    }
    void Send(PlugIn* p, int event)
    {
        p->HandleEvent(event, nullptr);
        system->ProcessFrame();
    }
    // One pass of `n` samples at stream time `t`: Process's result; the samples in `out`.
    int Pass(PlugIn* p, double t, std::vector<float>* out, int n = kFrameSamples)
    {
        // The player's grain decisions are timed by the stream time, so the times a test passes
        // settle which passes can move the read position.
        context->streamTime = t;
        MorvanePlayer::GetDescriptor()->GetInputSamples(p, context, false, n);
        const int r = MorvanePlayer::GetDescriptor()->Process(p, context, false);
        // `current` is looked up only after Process, because the samples then lie in the buffer
        // that was `other` before the pass. `out` takes the size of the pass and ends up empty for
        // a rate announcement.
        out->assign(context->current->Channel(0), context->current->Channel(0) + context->passSamples);
        return r;
    }
    // Plays and takes the rate announcement (the recording's 12 kHz against the mix's 48 kHz).
    void Start(PlugIn* p)
    {
        // After the first play, one pass returns 1 with no samples and only sets the signal's
        // rate. Taking it here lets the next pass of a test be the first with sound. It suits only
        // recordings whose rate differs from the mix.
        Send(p, MorvanePlayer::EVENT_PLAY);
        std::vector<float> none;
        ASSERT_EQ(Pass(p, 0.0, &none), 1);
        ASSERT_EQ(context->passSamples, 0);
        ASSERT_EQ(context->signalSampleRate, float(kRate));
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    std::vector<uint8_t> image;
};

TEST_F(MorvanePlayerTest, ConstructionWritesTheRecordingsFiguresAndRefusesABadImage)
{
    PlugIn* p = Build(Recording(), kUnityRpm);
    ASSERT_NE(p, nullptr);
    float v = 0.0f;
    ASSERT_TRUE(p->GetAttributeFloat(MorvanePlayer::ATTRIBUTE_SAMPLERATE, &v));
    EXPECT_EQ(v, float(kRate));
    ASSERT_TRUE(p->GetAttributeFloat(MorvanePlayer::ATTRIBUTE_MINRPM, &v));
    EXPECT_EQ(v, 1000.0f);
    ASSERT_TRUE(p->GetAttributeFloat(MorvanePlayer::ATTRIBUTE_MAXRPM, &v));
    EXPECT_EQ(v, 9000.0f);
    // The voice is destroyed and cleared by hand, since the Build below assigns `voice` anew.
    Voice::Destroy(voice);
    system->ProcessFrame();
    voice = nullptr;

    GranularImageSpec bad = Recording();
    bad.sampleRate = 0;
    EXPECT_EQ(Build(bad, kUnityRpm), nullptr);
    // Without parameters there is no image to bind, and voice creation has to fail just as it does
    // for a bad one.
    PlugInSpec withoutImage{nullptr, MorvanePlayer::GetDescriptor(), 1};
    PlugIn** instances = nullptr;
    EXPECT_EQ(Voice::Create(10, 1, &withoutImage, &instances, system), nullptr);
}

TEST_F(MorvanePlayerTest, TheFirstJumpHasNoCrossFadeAndUnitySpeedCopiesTheRecording)
{
    PlugIn* p = Build(Recording(), kUnityRpm);
    ASSERT_NE(p, nullptr);
    std::vector<float> out;
    // Returns 0 before any play event, unlike a playing pass, which returns 1 even if it is
    // silent.
    EXPECT_EQ(Pass(p, 0.0, &out), 0) << "not playing";
    Start(p);
    // 4800 rpm is speed position 5700: grain 19. The read position jumps there at once.
    ASSERT_EQ(Pass(p, 0.0, &out), 1);
    ASSERT_EQ(out.size(), size_t(kFrameSamples));
    for (int i = 0; i < kFrameSamples; ++i)
        ASSERT_EQ(out[size_t(i)], RecordedValue(5700 + i)) << i;
    // Less than a grain from the target: no move, the recording runs on.
    ASSERT_EQ(Pass(p, 0.02, &out), 1);
    // The first pass took 256 samples, so this one starts at 5956. That is grain 19.85, only 0.85
    // past the target.
    for (int i = 0; i < kFrameSamples; ++i)
        ASSERT_EQ(out[size_t(i)], RecordedValue(5956 + i)) << i;
}

TEST_F(MorvanePlayerTest, AWholeGrainBehindTheReadPositionJumpsBackWithAHalfMillisecondCrossFade)
{
    PlugIn* p = Build(Recording(), kUnityRpm);
    ASSERT_NE(p, nullptr);
    Start(p);
    std::vector<float> out;
    ASSERT_EQ(Pass(p, 0.0, &out), 1);  // 5700 .. 5956
    ASSERT_EQ(Pass(p, 0.02, &out), 1); // 5956 .. 6212: grain 20.7, less than a grain past 19
    // At 6212 (grain 20.71) the target grain 19 lies a whole grain behind: back to grain 19.71
    // (position 5912), fading over 6 samples (half a millisecond at 12 kHz).
    ASSERT_EQ(Pass(p, 0.04, &out), 1);
    const int n = 6;
    // Sample 0 is still all old stream and sample 6 the first that is all new. At i = 3 both count
    // half: -0.125 from 6215 and 0.375 from 5915 give 0.125. The new stream advances during the
    // fade, so no recorded sample is repeated after it.
    for (int i = 0; i < n; ++i) {
        float want = RecordedValue(6212 + i) * (1.0f - float(i) / float(n));
        want += RecordedValue(5912 + i) * (float(i) / float(n));
        EXPECT_FLOAT_EQ(out[size_t(i)], want) << i;
    }
    for (int i = n; i < kFrameSamples; ++i)
        ASSERT_EQ(out[size_t(i)], RecordedValue(5912 + i)) << i;
    // Decisions come every 10 ms: a pass before the next decision time does not move.
    ASSERT_EQ(Pass(p, 0.045, &out), 1);
    // At 6168 the read position is grain 20.56, again more than a grain past 19. Only the time, 5
    // ms after the last decision, keeps it from jumping.
    EXPECT_EQ(out[0], RecordedValue(5912 + kFrameSamples));
}

TEST_F(MorvanePlayerTest, StopKeepsTheReadPositionAndPlayResumesFromIt)
{
    PlugIn* p = Build(Recording(), kUnityRpm);
    ASSERT_NE(p, nullptr);
    Start(p);
    std::vector<float> out;
    ASSERT_EQ(Pass(p, 0.0, &out), 1);
    Send(p, MorvanePlayer::EVENT_STOP);
    EXPECT_EQ(Pass(p, 0.002, &out), 0);
    EXPECT_EQ(Pass(p, 0.004, &out), 0);
    // Sent directly and not through Start: the rate is not announced again, and the first pass
    // after this event already delivers samples.
    Send(p, MorvanePlayer::EVENT_PLAY);
    ASSERT_EQ(Pass(p, 0.006, &out), 1);
    for (int i = 0; i < kFrameSamples; ++i)
        ASSERT_EQ(out[size_t(i)], RecordedValue(5956 + i)) << i;
}

TEST_F(MorvanePlayerTest, SpeedZeroAndCyclesUnderASixtyFourthOfAGrainAreSilent)
{
    struct Case {
        const char* what;
        GranularImageSpec spec;
        float rpm;
    };
    // Grains of 6000 samples at 20000 rpm: a cycle of 72 samples, under 6000 / 64.
    const Case cases[] = {{"speed 0", Recording(), 0.0f}, {"long grains", Recording(2, 6000, 12000), 20000.0f}};
    for (const Case& c : cases) {
        PlugIn* p = Build(c.spec, c.rpm);
        ASSERT_NE(p, nullptr) << c.what;
        Start(p);
        std::vector<float> out;
        // Silence is a full frame of zeros with a result of 1, so the voice counts as playing. The
        // passes are 20 ms apart, which gives each of them a grain decision.
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_EQ(Pass(p, 0.02 * pass, &out), 1) << c.what;
            ASSERT_EQ(out.size(), size_t(kFrameSamples));
            for (float v : out)
                ASSERT_EQ(v, 0.0f) << c.what;
        }
        Voice::Destroy(voice);
        system->ProcessFrame();
        voice = nullptr;
    }
}

TEST_F(MorvanePlayerTest, ReadsPastTheRecordingPrintTheirMessageAndPlaySilence)
{
    // The grains run to 12000 but the recording stops at 11000: the highest speed's target
    // (grain 38 at most, position 11400) lies past it.
    PlugIn* p = Build(Recording(kGrains, kGrain, 11000), 9000.0f);
    ASSERT_NE(p, nullptr);
    Start(p);
    std::vector<float> out;
    testing::internal::CaptureStdout();
    ASSERT_EQ(Pass(p, 0.0, &out), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only the first line is compared, as later reads of the same pass may print as well. If
    // nothing was printed, npos + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1),
              "MorvaneSynthData::GetSamples FAILED! Startsample=11400 numInputSamples=64 mSampleCount=11000\n");
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(MorvanePlayerTest, WithSpreadTheTargetWandersAroundTheSpeedsGrain)
{
    PlugIn* p = Build(Recording(), kUnityRpm);
    ASSERT_NE(p, nullptr);
    p->attributes[MorvanePlayer::ATTRIBUTE_GRAINSPREAD] = Value::Float(6.0f);
    Start(p);
    std::vector<float> out;
    int moves = 0;
    // Not a number marks that there is no earlier sample yet. It is kept across passes, so the
    // seams between them are checked too.
    float previous = std::numeric_limits<float>::quiet_NaN();
    for (int pass = 0; pass < 40; ++pass) {
        ASSERT_EQ(Pass(p, 0.02 * pass, &out), 1);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        // Reading runs in steps of one sample at unity speed, so every sample follows its
        // predecessor unless the read position jumped.
        for (float v : out) {
            // False only while `previous` is not a number, which skips the very first sample.
            if (previous == previous) {
                // The recording climbs by 1/8 and drops by 15/8 from 0.875 to -1. These values are
                // exact in float, so any other step comes from a jump or its fade. `moves` counts
                // such steps, not jumps, as one fade can hold several.
                const float step = v - previous;
                if (step != 1.0f / 8.0f && step != -15.0f / 8.0f)
                    ++moves;
            }
            previous = v;
        }
    }
    EXPECT_GT(moves, 0);
}

TEST_F(MorvanePlayerTest, ACrossFadeReadsNoMoreThanItsScratchHolds)
{
    // Grains of 4000 samples at 48 kHz and 20000 rpm (a cycle of 288 samples): the cross-fade's
    // 24 samples of the old stream would take 333 recorded ones, more than a channel area holds.
    GranularImageSpec spec = Recording(4, 4000, 16000);
    // The same rate as the mix, so no rate announcement is due and the test sends the play event
    // itself instead of calling Start.
    spec.sampleRate = 48000;
    // 20000 rpm lies above the table's highest speed and holds its last entry, position 6000,
    // which is the middle of grain 1.
    spec.speedTable = {0, 2000, 4000, 6000, 6000};
    PlugIn* p = Build(spec, 20000.0f);
    ASSERT_NE(p, nullptr);
    Send(p, MorvanePlayer::EVENT_PLAY);
    std::vector<float> out;
    const float sentinel = 12345.0f;
    int jumps = 0;
    for (int pass = 0; pass < 12; ++pass) {
        // The fill goes into `other` and is looked for in `current`, because the pass exchanges
        // the two. Channels 4 and up must come through unchanged, while the ones below are left
        // out of the check.
        for (int k = 4; k < kMaxChannels; ++k)
            std::fill(context->other->Channel(k), context->other->Channel(k) + kFrameSamples, sentinel);
        ASSERT_EQ(Pass(p, 0.02 * pass, &out), 1);
        for (int k = 4; k < kMaxChannels; ++k)
            for (int i = 0; i < kFrameSamples; ++i)
                ASSERT_EQ(context->current->Channel(k)[i], sentinel) << "pass " << pass << " channel " << k;
        jumps += out[0] != out[1] - 1.0f / 8.0f && out[0] != out[1] + 15.0f / 8.0f ? 1 : 0;
    }
    EXPECT_GT(jumps, 0) << "no cross-fade happened";
}

// The whole voice: the player at the recording's 12 kHz, the core's Resample converting to the
// mix's 48 kHz, mixed offline frame by frame.
TEST_F(MorvanePlayerTest, PlaysThroughAVoiceAtTheMixRate)
{
    image = nrtools::WriteGranularImage(Recording());
    MorvanePlayer::ConstructorParams params{image.data(), uint32_t(image.size())};
    // Order matters: the player is first and feeds the resampler, and instances[] follows the same
    // order, so index 0 is the player in the lines below.
    PlugInSpec specs[2] = {{&params, MorvanePlayer::GetDescriptor(), 1},
                           {nullptr, system->GetPlugInRegistry()->Find(FourCc("Rsp0")), 1}};
    ASSERT_NE(specs[1].descriptor, nullptr);
    PlugIn** instances = nullptr;
    voice = Voice::Create(10, 2, specs, &instances, system);
    ASSERT_NE(voice, nullptr);
    instances[0]->attributes[MorvanePlayer::ATTRIBUTE_RPM] = Value::Float(kUnityRpm);
    instances[0]->HandleEvent(MorvanePlayer::EVENT_PLAY, nullptr);
    double energy = 0.0;
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_EQ(MixOneFrame(context), 1);
        for (int i = 0; i < kFrameSamples; ++i) {
            const float v = context->current->Channel(0)[i];
            ASSERT_TRUE(std::isfinite(v));
            // The recording stays within -1 to 0.875. The bound leaves room for the resampler to
            // overshoot at the recording's steep drops.
            ASSERT_LE(std::fabs(v), 1.5f);
            energy += double(v) * v;
        }
    }
    // The recording's own mean square is 21.5 / 64, about 0.34, so 0.1 tells real playback from
    // near silence without depending on the resampler's exact response.
    EXPECT_GT(energy / (20 * kFrameSamples), 0.1);
    // After a stop the voice falls silent once the resampler's history has run out.
    instances[0]->HandleEvent(MorvanePlayer::EVENT_STOP, nullptr);
    bool silent = false;
    // Allows up to four frames for the history to drain and stops at the first silent one. Either
    // a result of 0 or a frame of nothing but zeros counts as silent.
    for (int frame = 0; frame < 4 && !silent; ++frame) {
        silent = MixOneFrame(context) == 0;
        if (!silent) {
            silent = true;
            for (int i = 0; i < kFrameSamples; ++i)
                silent = silent && context->current->Channel(0)[i] == 0.0f;
        }
    }
    EXPECT_TRUE(silent);
}

} // namespace
