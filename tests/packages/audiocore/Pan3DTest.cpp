// Pan3D: the direct and reflection pan laws, and rendering through a voice: pass-through to the
// centre before settings, speaker levels of direct and reflected paths (DC through the path
// filters), delays served within 256 to n, the settings ring, the reset path's Doppler rate held
// to +-0.99, the reflection count clamp and the tail.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/Pan3D.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <random>

using namespace zt::audio::core;

namespace {

// Checks Pan3D at two levels: the pan laws as plain functions, and the whole plug-in in a voice
// fed by a RecordingSource. Settings fills a raw settings record, Apply sends it as an event, and
// Frames mixes and collects six channels of output. Rendering needs two records, which is why most
// tests apply the same one twice. A new voice's first frame resets the plug-in, so records are
// generally sent after at least one frame has been mixed.
TEST(Pan3DPan, DirectAndReflectionGainsFollowTheSectors)
{
    struct Case {
        bool reflection;
        float focus, azimuth, gain, centre;
        float fl, c, fr, rl, rr;
    };
    // With focus 1 the front pair shares the power at azimuth 0, and 45 degrees hits FR alone.
    // Focus 0 spreads the signal evenly over both pairs (0.7071 / 2 = 0.3536), and focus -1 moves
    // it all to the opposite pair. Reflections have neither focus nor centre: 180 degrees at gain
    // 2 gives 2 x 0.7071 on each rear speaker.
    const Case cases[] = {
        {false, 1, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 0},
        {false, 1, 0, 1, 1, 0, 0.99985f, 0, 0, 0},
        {false, 0, 0, 1, 0, 0.3536f, 0, 0.3536f, 0.3536f, 0.3536f},
        {false, 1, 45, 2, 0, 0, 0, 2, 0, 0},     // straight at FR
        {false, 1, 270, 1, 0, 0.7071f, 0, 0, 0.7071f, 0}, // to the left
        {false, -1, 0, 1, 0, 0, 0, 0, 0.7071f, 0.7071f},  // everything to the opposite pair
        {true, 0, 90, 1, 0, 0, 0, 0.7071f, 0, 0.7071f},
        {true, 0, 180, 2, 0, 0, 0, 0, 1.4142f, 1.4142f},
        {true, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 0},
    };
    for (const Case& k : cases) {
        float g[5];
        if (k.reflection)
            Pan3D::ReflectionPan(k.azimuth, k.gain, g);
        else
            Pan3D::DirectPan(k.focus, k.azimuth, k.gain, k.centre, g);
        const float want[5] = {k.fl, k.c, k.fr, k.rl, k.rr};
        // The 1e-4 tolerance is tight enough to tell the centre gain 0.99985 from 1.
        for (int s = 0; s < 5; ++s)
            EXPECT_NEAR(g[s], want[s], 1e-4f) << k.reflection << " az " << k.azimuth << " speaker " << s;
    }
}

// Builder for one settings record, an array of 32-bit words that holds floats and integer flags
// side by side. Words that are not set stay zero, so unused reflections carry no flags.
struct Settings {
    Pan3D::DSPSettings d{};
    // Copies the float's bit pattern into the word; a plain assignment would convert the value to
    // an integer.
    void Set(int w, float v) { std::memcpy(&d.words[w], &v, 4); }
    void Interval(float seconds) { Set(Pan3D::DSPSettings::kInterval, seconds); }
    void Direct(float centre, float azimuth, float gain, float cutOff, float delay, float rate, uint8_t flags,
                float focus = 1.0f, float proximity = 1.0f)
    {
        const int w = Pan3D::DSPSettings::kDirect;
        Set(w, centre);
        Set(w + 1, azimuth);
        Set(w + 2, gain);
        Set(w + 3, cutOff);
        Set(w + 4, delay);
        Set(w + 5, rate);
        // Flags are stored as an integer, unlike the float words around them.
        d.words[w + 6] = flags;
        Set(w + 7, focus);
        Set(w + 8, proximity);
    }
    void Reflection(int i, float azimuth, float gain, float cutOff, float delay, float rate, uint8_t flags)
    {
        // Each reflection takes six words, so reflection 2 starts 12 words after kReflections.
        const int w = Pan3D::DSPSettings::kReflections + 6 * i;
        Set(w, azimuth);
        Set(w + 1, gain);
        Set(w + 2, cutOff);
        Set(w + 3, delay);
        Set(w + 4, rate);
        d.words[w + 5] = flags;
    }
};

// Flags for a path that starts afresh from this record; kFlagUpdate alone continues a running
// path.
constexpr uint8_t kResetUpdate = Pan3D::kFlagReset | Pan3D::kFlagUpdate;

// Fixture for a voice made of a mono source and a six-channel Pan3D. Input, script and constructor
// values are members because the plug-ins receive pointers to them.
class Pan3DTest : public audiotest::PlugInVoiceTest {
protected:
    std::vector<PlugInDescriptor*> PlugInsUnderTest() const override
    {
        return {Pan3DPlugIn::GetDescriptor()};
    }
    void Build(std::vector<float> in, float maxDelay = 0.2f, float reflections = 4.0f, bool withValues = true)
    {
        // The previous voice goes first, since its source still points at the input replaced
        // below. This lets a test call Build once per case.
        Drop();
        input = std::move(in);
        // A fresh script also puts the read position back to the start of the input.
        script = RecordingSourceScript{};
        script.samples = input.data();
        script.length = int(input.size());
        scriptPointer = &script;
        constructor[0] = maxDelay;
        constructor[1] = reflections;
        // Without values the plug-in gets a null pointer and falls back on its own maximum delay
        // and reflection count.
        PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, 1},
                               {withValues ? constructor : nullptr, &gPan3DDescriptor, 6}};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 2, specs, &instances, system);
        ASSERT_NE(voice, nullptr);
        pan = instances[1];
    }
    void Apply(const Settings& s)
    {
        // The event takes the address of a pointer to the record, not the record's own address.
        const void* pointer = &s.d;
        EXPECT_TRUE(pan->SendEvent(Pan3D::EVENT_APPLYDSPSETTINGS, &pointer));
    }
    // Renders frames; returns channel k's samples of them all.
    std::vector<std::vector<float>> Frames(int n)
    {
        // Output order is FL, centre, FR, RL, RR, and a sixth channel that the level test expects
        // to stay silent. Every frame has to report output, so the input and the voice's tail must
        // last for all n frames.
        std::vector<std::vector<float>> out(6);
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(MixOneFrame(context), 1);
            EXPECT_EQ(context->channelCount, 6);
            for (int k = 0; k < 6; ++k)
                out[size_t(k)].insert(out[size_t(k)].end(), context->current->Channel(k),
                                      context->current->Channel(k) + kFrameSamples);
        }
        return out;
    }

    PlugIn* pan = nullptr;
    RecordingSourceScript script;
    RecordingSourceScript* scriptPointer = nullptr;
    std::vector<float> input;
    float constructor[2] = {};
};

TEST_F(Pan3DTest, WithoutSettingsTheInputGoesToTheCentreAndStopReturnsThere)
{
    std::vector<float> in(256 * 40);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(float(i) * 0.01f);
    Build(in);
    pan->attributes[Pan3D::ATTRIBUTE_SETMASTERLEVEL] = Value::Float(0.5f);
    auto out = Frames(2);
    for (int i = 0; i < 512; ++i) {
        // Exact comparison works because multiplying by 0.5 loses no bits.
        ASSERT_EQ(out[1][size_t(i)], 0.5f * in[size_t(i)]) << i;
        for (int k : {0, 2, 3, 4, 5})
            ASSERT_EQ(out[size_t(k)][size_t(i)], 0.0f);
    }
    // One record is not enough to render.
    Settings s;
    s.Interval(0.01f);
    s.Direct(0, 0, 1, 20000, 0.01f, 0, kResetUpdate);
    Apply(s);
    out = Frames(1);
    // State 1 means one record has arrived but the input still passes straight to the centre; the
    // second record below brings state 3.
    EXPECT_EQ(Pan3DPlugIn::GetRenderState(pan), 1);
    EXPECT_EQ(out[1][0], 0.5f * in[512]);
    Apply(s);
    Frames(1);
    EXPECT_EQ(Pan3DPlugIn::GetRenderState(pan), 3);
    EXPECT_TRUE(pan->SendEvent(Pan3D::EVENT_STOP, nullptr));
    out = Frames(1);
    EXPECT_EQ(Pan3DPlugIn::GetRenderState(pan), 0);
    // Four frames came before the stop, so the pass-through resumes at input sample 1024 with
    // nothing skipped or repeated.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[1][size_t(i)], 0.5f * in[size_t(1024 + i)]);
}

TEST_F(Pan3DTest, SpeakerLevelsOfDirectAndReflectedPathsOnASteadySignal)
{
    struct Reflection {
        float azimuth, gain;
    };
    struct Case {
        const char* name;
        float centre, azimuth, gain, cutOff, focus, proximity;
        std::vector<Reflection> reflections;
        float fl, c, fr, rl, rr;
    };
    // A constant input turns each path's filter into a plain factor, so the wanted values are pan
    // gains times filter gain at DC. In the last case the reflection at 90 degrees adds 0.5 x
    // 0.7071 to FR and RR, and the one at 180 degrees adds 0.7071 to RL and RR. The 40 Hz cut-off
    // lies below 0.001 x 48000 = 48 Hz.
    const Case cases[] = {
        {"front", 0, 0, 1, 20000, 1, 1, {}, 0.7071f, 0, 0.7071f, 0, 0},
        {"front to the centre", 1, 0, 1, 20000, 1, 1, {}, 0, 0.99985f, 0, 0, 0},
        {"no focus", 0, 0, 1, 20000, 0, 1, {}, 0.3536f, 0, 0.3536f, 0.3536f, 0.3536f},
        {"proximity shelf doubles DC", 0, 0, 1, 20000, 1, 2, {}, 1.4142f, 0, 1.4142f, 0, 0},
        {"proximity below 1.001 is no shelf", 0, 0, 1, 20000, 1, 1.0005f, {}, 0.7071f, 0, 0.7071f, 0, 0},
        {"cut-off below 0.001 fs silences", 0, 0, 1, 40, 1, 1, {}, 0, 0, 0, 0, 0},
        {"cut-off above Nyquist is clamped", 0, 0, 1, 90000, 1, 1, {}, 0.7071f, 0, 0.7071f, 0, 0},
        {"reflections right and behind", 0, 0, 1, 20000, 1, 1, {{90, 0.5f}, {180, 1}},
         0.7071f, 0, 0.7071f + 0.3536f, 0.7071f, 0.3536f + 0.7071f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Build(std::vector<float>(256 * 160, 1.0f));
        // 40 frames are 10240 samples, the whole delay line for a 0.2 s maximum.
        Frames(40); // fill the line with the steady signal
        Settings s;
        s.Interval(0.05f);
        s.Direct(k.centre, k.azimuth, k.gain, k.cutOff, 0.01f, 0, kResetUpdate, k.focus, k.proximity);
        for (size_t i = 0; i < k.reflections.size(); ++i)
            s.Reflection(int(i), k.reflections[i].azimuth, k.reflections[i].gain, 20000, 0.02f, 0, kResetUpdate);
        Apply(s);
        Apply(s);
        auto out = Frames(20);
        const float want[5] = {k.fl, k.c, k.fr, k.rl, k.rr};
        // Each record lasts 0.05 s, or 2400 samples, so the last 512 of the 5120 samples come well
        // after the fade-in.
        for (int sp = 0; sp < 5; ++sp)
            for (size_t i = out[0].size() - 512; i < out[0].size(); ++i)
                ASSERT_NEAR(out[size_t(sp)][i], want[sp], 2e-3f) << "speaker " << sp << " sample " << i;
        for (float v : out[5])
            ASSERT_EQ(v, 0.0f);
    }
}

TEST_F(Pan3DTest, DelaysAreServedWithin256ToTheMaximum)
{
    struct Case {
        float seconds;
        int samples;
    };
    // Maximum delay 0.2 s at 48000 Hz: n = 9600.
    const Case cases[] = {{0.001f, 256}, {0.0f, 256}, {0.01f, 480}, {0.1f, 4800}, {0.2f, 9600}, {3.0f, 9600}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seconds);
        std::vector<float> in(256 * 60, 0.0f);
        // A single impulse makes the delay readable as the position of the first non-zero output.
        in[2000] = 1.0f;
        Build(in);
        Frames(1); // a new voice's first frame resets the plug-in, settings sent before it are dropped
        Settings s;
        s.Interval(0.1f);
        s.Direct(0, 0, 1, 20000, k.seconds, 0, kResetUpdate);
        Apply(s);
        // The second record leaves out the reset flag, so the path carries on at the same delay
        // and does not start again.
        s.Direct(0, 0, 1, 20000, k.seconds, 0, Pan3D::kFlagUpdate);
        Apply(s);
        auto out = Frames(49);
        // The frame mixed before the records was not kept; 256 zeros in its place make output
        // indices match input indices.
        out[0].insert(out[0].begin(), 256, 0.0f);
        out[2].insert(out[2].begin(), 256, 0.0f);
        int first = -1;
        for (size_t i = 0; i < out[0].size() && first < 0; ++i)
            if (std::fabs(out[0][i]) > 1e-9f)
                first = int(i);
        EXPECT_EQ(first, 2000 + k.samples);
        // The low-pass's first output sample is b0 times the impulse.
        EXPECT_GT(out[0][size_t(first)], 0.3f);
        // At azimuth 0 both front speakers carry the same signal, so they must match exactly.
        EXPECT_EQ(out[2][size_t(first)], out[0][size_t(first)]);
    }
}

TEST_F(Pan3DTest, TheFourthRecordBetweenTwoParsesOverwritesTheThird)
{
    Build(std::vector<float>(256 * 100, 1.0f));
    Frames(40);
    const float interval = 256.0f / 48000.0f; // one frame per record
    Settings s[4];
    // All four records are sent with no frame mixed between them, so they meet in the ring before
    // the plug-in reads any. Gains 1 to 4 show in the output which records survived.
    for (int i = 0; i < 4; ++i) {
        s[i].Interval(interval);
        s[i].Direct(0, 0, float(i + 1), 20000, 0.01f, 0, i == 0 ? kResetUpdate : uint8_t(Pan3D::kFlagUpdate));
        Apply(s[i]);
    }
    auto out = Frames(4);
    const float g = 0.70710677f;
    // Record 1 fades in over the first frame, record 2 ramps to 2, the fourth (not the third)
    // ramps to 4, and then the paths hold.
    EXPECT_NEAR(out[0][255], g * 255.0f / 256.0f, 2e-3f);
    EXPECT_NEAR(out[0][511], g * (1.0f + 255.0f / 256.0f), 2e-3f);
    // This sample tells the third record from the fourth: a ramp from 2 to 4 ends near 3.99 x g,
    // while one to 3 would end near 3.00 x g.
    EXPECT_NEAR(out[0][767], g * (2.0f + 2.0f * 255.0f / 256.0f), 2e-3f);
    for (int i = 768; i < 1024; ++i)
        ASSERT_NEAR(out[0][size_t(i)], 4.0f * g, 2e-3f) << i;
    EXPECT_EQ(Pan3DPlugIn::GetRenderState(pan), 4);
}

TEST_F(Pan3DTest, AResetPathsDopplerRateIsHeldToPlusMinus099)
{
    struct Case {
        float rate, used, start;
    };
    // Target 0.1 s = 4800 samples, interval 0.025 s = 1200 samples: the path starts at
    // 4800 - 1200 x rate and reaches the target at the end of the interval.
    const Case cases[] = {{1.5f, 0.99f, 4800 - 1188}, {-1.5f, -0.99f, 4800 + 1188}, {0.5f, 0.5f, 4200},
                          {3.0f, 0.99f, 4800 - 1188}, {0.0f, 0.0f, 4800}, {4.5f, 0.99f, 4800 - 1188}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        Build(std::vector<float>(256 * 40, 0.5f));
        Frames(1);
        Settings s;
        s.Interval(0.025f);
        s.Direct(0, 0, 1, 20000, 0.1f, k.rate, kResetUpdate);
        Apply(s);
        Apply(s);
        Frames(1);
        float delay, target, rate;
        Pan3DPlugIn::GetDirectDelay(pan, &delay, &target, &rate);
        EXPECT_EQ(target, 4800.0f);
        EXPECT_FLOAT_EQ(rate, k.used);
        // The delay moves by the rate per sample, accumulated in single precision.
        EXPECT_NEAR(delay, k.start + 256.0f * k.used, 0.1f);
        // The read point never runs backwards: the output stays finite and bounded.
        auto out = Frames(12);
        for (float v : out[0])
            ASSERT_LE(std::fabs(v), 0.51f);
        Pan3DPlugIn::GetDirectDelay(pan, &delay, &target, &rate);
        EXPECT_NEAR(delay, 4800.0f, 0.5f);
    }
}

TEST_F(Pan3DTest, ReflectionCountIsClampedTo32AndTheTailGrowsByTheLine)
{
    struct Case {
        bool values;
        float requested;
        int count;
    };
    // Requests are rounded to the nearest whole number (2.6 gives 3) and limited to 32. The last
    // case passes no values, so its 0 is ignored and the default of 32 applies.
    const Case cases[] = {{true, 40, 32}, {true, 32, 32}, {true, 2.6f, 3}, {true, 0, 0}, {false, 0, 32}};
    for (const Case& k : cases) {
        Build(std::vector<float>(256, 0.0f), 0.2f, k.requested, k.values);
        EXPECT_EQ(Pan3DPlugIn::GetReflectionCount(pan), k.count) << k.requested;
        // 0.2 s: n = 9600, L = 9728 + 512; without values 1 s: n = 48000, L = 48128 + 512.
        const float line = k.values ? 10240.0f : 48640.0f;
        EXPECT_EQ(Pan3DPlugIn::GetLineLength(pan), uint32_t(line));
        // The voice's tail equals the line length, so the voice keeps rendering until the delay
        // line has run out.
        EXPECT_EQ(voice->tail, line);
    }
    // 40 requested: a record that uses every reflected path renders within the block.
    Build(std::vector<float>(256 * 30, 1.0f), 0.2f, 40);
    Frames(1);
    Settings s;
    s.Interval(0.02f);
    s.Direct(0, 0, 1, 20000, 0.01f, 0, kResetUpdate);
    // Spreads the 32 reflections from 0 to 341 degrees with delays from 0.02 s to 0.051 s, all
    // below the 0.2 s maximum.
    for (int i = 0; i < 32; ++i)
        s.Reflection(i, float(i * 11), 0.01f, 8000, 0.02f + 0.001f * float(i), 0.1f, kResetUpdate);
    Apply(s);
    Apply(s);
    auto out = Frames(20);
    for (float v : out[3])
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Pan3DTest, GarbageSettingsAreClampedAndTheOutputStaysBounded)
{
    // Seeded records of random words: NaNs, infinities, huge and negative values, random flags.
    std::mt19937 rng(126);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<float> plain(-2.0f, 2.0f);
    for (int round = 0; round < 6; ++round) {
        // 31 frames are mixed per round, so the 40 frames of input never run out.
        Build(std::vector<float>(256 * 40, 0.5f), 0.05f, 32);
        Frames(1);
        for (int r = 0; r < 30; ++r) {
            Settings s;
            for (uint32_t& w : s.d.words) {
                switch (kind(rng)) {
                case 0: w = bits(rng); break;
                case 1: w = 0x7FC00000u; break; // NaN
                case 2: w = 0x7F800000u | (bits(rng) & 0x80000000u); break; // +-infinity
                case 3: s.Set(int(&w - s.d.words), plain(rng) * 1e6f); break;
                default: s.Set(int(&w - s.d.words), plain(rng)); break;
                }
            }
            // Set after the random fill, so the interval is always 0, 144, 288 or 432 samples:
            // none at all, shorter than a frame, or longer than one.
            s.Interval(float(r % 4) * 0.003f);
            Apply(s);
            auto out = Frames(1);
            for (int k = 0; k < 6; ++k)
                for (float v : out[size_t(k)])
                    ASSERT_TRUE(std::isfinite(v)) << round << " " << r;
        }
    }
}

TEST_F(Pan3DTest, FailedBlockAllocationFailsConstruction)
{
    // Makes the allocation with this label fail, so the text has to match the label the plug-in
    // allocates under.
    allocator.failLabel = "zt::audio::core::Pan3D::Delay line, internal buffer and DSPSettingsLocal";
    std::vector<float> in(256, 0.0f);
    script.samples = in.data();
    script.length = 256;
    scriptPointer = &script;
    // The voice is created directly because Build asserts that creation succeeds. The member voice
    // stays null, leaving nothing to destroy at teardown.
    PlugInSpec specs[2] = {{&scriptPointer, &gRecordingSourceDescriptor, 1}, {nullptr, &gPan3DDescriptor, 6}};
    EXPECT_EQ(Voice::Create(10, 2, specs, nullptr, system), nullptr);
}

} // namespace
