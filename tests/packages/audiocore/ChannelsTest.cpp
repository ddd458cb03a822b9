/*
 * Plays known samples through channel-changing plug-ins inside a voice and compares what a probe
 * at the end of the chain receives. A shared helper chains a source, the plug-in and the probe,
 * mixes one frame and returns the probe's channels. The gain ramp and the hardware plug-ins need
 * more control and set up their own voices. The last tests call the mixing primitives directly,
 * flipping a global switch between the scalar and the SSE path and setting it back at the end.
 */
#include "AudioTestSupport.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <deque>
#include <random>

namespace audiotest {
namespace {

struct ChannelsTest : AudioCoreTest {
    void TearDown() override
    {
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    // Plays one frame of `input` (channel-major, 256 samples per channel) through the plug-in
    // and returns every channel the chain hands on.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, PlugInDescriptor* d,
                                        uint8_t outputs, const void* ctor = nullptr)
    {
        auto& samples = sampleStore.emplace_back();
        for (auto& ch : input)
            samples.insert(samples.end(), ch.begin(), ch.end());
        RecordingSourceScript& source = sources.emplace_back();
        source.samples = samples.data();
        source.channels = int(input.size());
        source.length = 256;
        ProbeScript& probe = probes.emplace_back();
        RecordingSourceScript* sp = &source;
        ProbeScript* pp = &probe;
        PlugInSpec specs[3] = {{&sp, &gRecordingSourceDescriptor, uint8_t(input.size())},
                               {ctor, d, outputs},
                               {&pp, &gProbeDescriptor, outputs}};
        Voice* v = Voice::Create(1, 3, specs, nullptr, system);
        EXPECT_NE(v, nullptr);
        // The context is made on first use and kept for later calls of Run in the same test.
        MixOneFrame(context ? context : (context = NewContext()));
        Voice::Destroy(v);
        system->ProcessFrame();
        return probe.channels;
    }
    static std::vector<std::vector<float>> Channels(int n, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<std::vector<float>> out(n, std::vector<float>(256));
        for (auto& ch : out)
            for (float& x : ch)
                x = u(rng);
        return out;
    }

    MixContext* context = nullptr;
    // Deques keep their elements in place as they grow at the end, so pointers handed to a voice
    // stay good when a test calls Run again.
    std::deque<std::vector<float>> sampleStore;
    std::deque<RecordingSourceScript> sources;
    std::deque<ProbeScript> probes;
};

TEST_F(ChannelsTest, RechannelSixToTwoFoldsCentreAndRearsAndDropsTheLowFrequency)
{
    auto in = Channels(6, 1);
    auto out = Run(in, &gRechannelDescriptor, 2);
    ASSERT_EQ(out.size(), 2u);
    for (int i = 0; i < 256; ++i) {
        // Input 1 is the centre, at 0.707 on both sides; 3 and 4 join left and right at full
        // level. Input 5 is in neither sum, so a trace of it would fail the comparison.
        EXPECT_FLOAT_EQ(out[0][i], 0.707f * in[1][i] + in[0][i] + in[3][i]);
        EXPECT_FLOAT_EQ(out[1][i], 0.707f * in[1][i] + in[2][i] + in[4][i]);
    }
}

TEST_F(ChannelsTest, RechannelFollowsItsTableForEveryStandardPair)
{
    // Expected output per (inputs, outputs) as weights of input channels.
    struct Case {
        int b, o;
        // rows[k] lists input and weight pairs for output k; an empty row means silence. The case
        // {1, 6} sends the single input to output 1 alone, and {2, 6} puts input 1 on output 2.
        std::vector<std::vector<std::pair<int, float>>> rows;
    } cases[] = {
        {1, 2, {{{0, 0.707f}}, {{0, 0.707f}}}},
        {1, 4, {{{0, 0.707f}}, {{0, 0.707f}}, {}, {}}},
        {1, 6, {{}, {{0, 1}}, {}, {}, {}, {}}},
        {2, 1, {{{0, 1}, {1, 1}}}},
        {2, 4, {{{0, 1}}, {{1, 1}}, {}, {}}},
        {2, 6, {{{0, 1}}, {}, {{1, 1}}, {}, {}, {}}},
        {4, 1, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}},
        {4, 2, {{{0, 1}, {2, 1}}, {{1, 1}, {3, 1}}}},
        {4, 6, {{{0, 1}}, {}, {{1, 1}}, {{2, 1}}, {{3, 1}}, {}}},
        {6, 1, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}},
        {6, 4, {{{0, 1}, {1, 0.707f}}, {{2, 1}, {1, 0.707f}}, {{3, 1}}, {{4, 1}}}},
        {2, 2, {{{0, 1}}, {{1, 1}}}},
    };
    for (const Case& c : cases) {
        // Outputs stay below 7, so the seed differs for each pair: 1 to 2 gives 19, 6 to 4 gives
        // 56.
        auto in = Channels(c.b, 10 + c.b * 7 + c.o);
        auto out = Run(in, &gRechannelDescriptor, uint8_t(c.o));
        ASSERT_EQ(int(out.size()), c.o) << c.b << "->" << c.o;
        for (int k = 0; k < c.o; ++k)
            for (int i = 0; i < 256; i += 17) {
                double want = 0;
                for (auto [ch, g] : c.rows[k])
                    want += double(g) * in[ch][i];
                EXPECT_NEAR(out[k][i], want, 1e-5) << c.b << "->" << c.o << " out " << k;
            }
    }
}

TEST_F(ChannelsTest, RechannelOfOtherCountsCopiesChannelByChannel)
{
    auto in = Channels(3, 4);
    auto out = Run(in, &gRechannelDescriptor, 5);
    ASSERT_EQ(out.size(), 5u);
    // Three inputs match no row of the table above, so no weights apply and outputs 3 and 4 are
    // silent.
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[k][i], k < 3 ? in[k][i] : 0.0f);
}

TEST_F(ChannelsTest, MapChannelsDefaultMapPadsOrDrops)
{
    auto stereo = Channels(2, 5);
    auto out = Run(stereo, &gMapChannelsDescriptor, 6);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1], stereo[1]);
    for (int k = 2; k < 6; ++k)
        for (float x : out[k])
            ASSERT_EQ(x, 0.0f);
    auto six = Channels(6, 6);
    out = Run(six, &gMapChannelsDescriptor, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], six[0]);
    EXPECT_EQ(out[1], six[1]);
}

TEST_F(ChannelsTest, MapChannelsSilencesMinusOneAndMissingInputs)
{
    auto in = Channels(2, 7);
    // Indexed by output, holding the input to take. The identity fill covers the entries beyond
    // the four set below.
    float map[64];
    for (int i = 0; i < 64; ++i)
        map[i] = float(i);
    map[0] = 1.0f;  // swap
    map[1] = -1.0f; // silence
    map[2] = 5.0f;  // an input the signal does not have
    map[3] = 0.0f;
    auto out = Run(in, &gMapChannelsDescriptor, 4, map);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], in[1]);
    EXPECT_EQ(out[3], in[0]);
    for (int k : {1, 2})
        for (float x : out[k])
            ASSERT_EQ(x, 0.0f);
}

TEST_F(ChannelsTest, MatrixPannerWithTwoOutputsUsesOnlyTheFrontGains)
{
    system->GetPlugInRegistry()->Register(&gMatrixPannerDescriptor);
    auto in = Channels(1, 8);
    auto out = Run(in, &gMatrixPannerDescriptor, 2);
    ASSERT_EQ(out.size(), 2u);
    // The parameters are left at their defaults, so the one input reaches both front outputs
    // unscaled.
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[0]);
}

TEST_F(ChannelsTest, MatrixPannerRampsAGainChangeOverSixtyFourSamples)
{
    system->GetPlugInRegistry()->Register(&gMatrixPannerDescriptor);
    // With a constant input of 1 the output is the gain itself, so the ramp can be read off
    // directly.
    std::vector<float> ones(1024, 1.0f);
    RecordingSourceScript source;
    source.samples = ones.data();
    source.length = 1024;
    ProbeScript probe;
    RecordingSourceScript* sp = &source;
    ProbeScript* pp = &probe;
    PlugInSpec specs[3] = {{&sp, &gRecordingSourceDescriptor, 1}, {nullptr, &gMatrixPannerDescriptor, 4},
                           {&pp, &gProbeDescriptor, 4}};
    PlugIn** instances;
    Voice* v = Voice::Create(1, 3, specs, &instances, system);
    MixContext* c = NewContext();
    // This frame plays at the default gain of 1. The change made after it then ramps from the top
    // of the second frame, which is the one the probe is read for.
    MixOneFrame(c);
    instances[1]->SetParameterDeferred(ATTRIBUTE_SETGAIN_REARLEFT, 0.0f);
    MixOneFrame(c);
    ASSERT_EQ(probe.channels.size(), 4u);
    EXPECT_EQ(probe.channels[2][0], 1.0f);
    // The gain falls by 1/64 per sample: 1 - 32/64 = 0.5 here, and zero at sample 64. Output 0
    // shows that a gain left alone does not move.
    EXPECT_FLOAT_EQ(probe.channels[2][32], 0.5f);
    EXPECT_EQ(probe.channels[2][64], 0.0f);
    EXPECT_EQ(probe.channels[0][64], 1.0f);
    Voice::Destroy(v);
    system->ProcessFrame();
}

TEST_F(ChannelsTest, HardwarePlugInsConstructAndProduceNothing)
{
    system->GetPlugInRegistry()->Register(&gHwFxReturnDescriptor);
    system->GetPlugInRegistry()->Register(&gHwPan2DDescriptor);
    float bus = 2.6f;
    ProbeScript probe;
    ProbeScript* pp = &probe;
    PlugInSpec specs[2] = {{&bus, &gHwFxReturnDescriptor, 1}, {&pp, &gProbeDescriptor, 1}};
    Voice* v = Voice::Create(1, 2, specs, nullptr, system);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->pullIndex, 0);
    MixContext* c = NewContext();
    // The return yields no signal, so the mix comes back as 0 and the probe behind it is not
    // called.
    EXPECT_EQ(MixOneFrame(c), 0);
    EXPECT_EQ(probe.calls, 0);
    Voice::Destroy(v);

    float angles[3] = {30.0f, 120.0f, 2.0f};
    PlugInSpec pan[1] = {{angles, &gHwPan2DDescriptor, 4}};
    PlugIn** instances;
    Voice* w = Voice::Create(1, 1, pan, &instances, system);
    ASSERT_NE(w, nullptr);
    float front = 0;
    // Attribute 4 must read back the first constructor value, angles[0].
    instances[0]->GetAttributeFloat(4, &front);
    EXPECT_EQ(front, 30.0f);
    Voice::Destroy(w);
    system->ProcessFrame();
}

// ---- primitives ----

TEST(MixPrimitives, RampedCopyStartsAtTheStartGainAndHoldsAfterSixtyFourSamples)
{
    alignas(16) float src[256], dst[256];
    for (float& x : src)
        x = 1.0f;
    for (bool sse : {false, true}) {
        SetUseSse(sse);
        // The step is -1/128 and these gains are exact in binary, so equality holds: sample 63 has
        // 1 - 63/128 = 0.5078125, sample 64 reaches 0.5 and the gain then stays.
        RampedScaledCopy(dst, src, 1.0f, -0.5f / 64.0f, 256);
        EXPECT_EQ(dst[0], 1.0f);
        EXPECT_EQ(dst[63], 1.0f - 63 * (0.5f / 64.0f));
        EXPECT_EQ(dst[64], 0.5f);
        EXPECT_EQ(dst[255], 0.5f);
    }
    // The switch is shared with later tests, so it goes back to what the processor supports.
    SetUseSse(HasSse());
}

TEST(MixPrimitives, ScalarAndSsePathsAgree)
{
    if (!HasSse())
        GTEST_SKIP() << "no SSE";
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    alignas(16) float src[256], a[256], b[256];
    for (int round = 0; round < 50; ++round) {
        // a and b start equal because the accumulating operations add to what is there. Later
        // operations start equal too, since the comparison ends the test on a difference.
        for (int i = 0; i < 256; ++i)
            src[i] = u(rng), a[i] = b[i] = u(rng);
        // Rounds 0, 3, 6 and so on use a zero step, so a ramp that does not move is covered too.
        float g = u(rng), step = round % 3 ? u(rng) / 64 : 0.0f;
        for (int op = 0; op < 4; ++op) {
            float* outs[2] = {a, b};
            for (int path = 0; path < 2; ++path) {
                SetUseSse(path == 1);
                float* d = outs[path];
                switch (op) {
                case 0: ScaledCopy(d, src, g, 256); break;
                case 1: ScaledAccumulate(d, src, g, 256); break;
                case 2: RampedScaledCopy(d, src, g, step, 256); break;
                case 3: RampedScaledAccumulate(d, src, g, step, 256); break;
                }
            }
            // Exact equality ties both paths to the same rounding, so fusing the multiply and the
            // add in one of them alone could fail here.
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(a[i], b[i]) << "op " << op << " sample " << i;
        }
    }
    SetUseSse(HasSse());
}

} // namespace
} // namespace audiotest
