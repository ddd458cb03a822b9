// The pull section's progress rule: a pass that consumes input without producing output (a
// plug-in filling an analysis window) keeps the section pulling in the same frame; a pass that
// neither consumes nor produces ends it, and a plug-in that swallows its input for ever cannot
// hold the frame.
#include "AudioTestSupport.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <numeric>

namespace audiotest {
namespace {

// A processing plug-in of the source section that holds its input until it has `threshold`
// samples, then hands them on first in, first out. With `askNothing` it asks for no input.
struct HoarderScript {
    int threshold = 0;
    bool askNothing = false;
    int processCalls = 0;
    int consumed = 0;
};

struct HoarderInstance {
    PlugIn header;
    HoarderScript* script;
    int wanted;
    int held;
    float buffer[4096];
};

uint32_t HoarderSize(const PlugInSpec*) { return sizeof(HoarderInstance); }
bool HoarderConstruct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<HoarderInstance*>(p);
    s->script = static_cast<HoarderScript*>(values[0].AsPointer());
    s->wanted = 0;
    s->held = 0;
    return true;
}
int HoarderInput(PlugIn* p, MixContext*, bool, int n)
{
    auto* s = reinterpret_cast<HoarderInstance*>(p);
    s->wanted = n;
    return s->script->askNothing ? 0 : n;
}
int HoarderProcess(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<HoarderInstance*>(p);
    ++s->script->processCalls;
    int in = c->passSamples;
    if (in > 4096 - s->held)
        in = 4096 - s->held;
    std::memcpy(s->buffer + s->held, c->current->Channel(0), sizeof(float) * size_t(in));
    s->held += in;
    s->script->consumed += in;
    int out = 0;
    if (s->held >= s->script->threshold) {
        out = s->held < s->wanted ? s->held : s->wanted;
        std::memcpy(c->other->Channel(0), s->buffer, sizeof(float) * size_t(out));
        std::memmove(s->buffer, s->buffer + out, sizeof(float) * size_t(s->held - out));
        s->held -= out;
    }
    c->SwapBuffers();
    c->passSamples = out;
    return 1;
}
ValueDef gHoarderDefs[] = {MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0)};
const int8_t kHoarderChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};
PlugInDescriptor gHoarderDescriptor = {
    "Hoarder", &HoarderSize, &HoarderConstruct, &HoarderInput, &HoarderProcess, kHoarderChannels, gHoarderDefs,
    nullptr, FourCc("Hrd0"), PLUGINTYPE_INPUT_PROCESS, 1, 0, 0, {0, 0}, 0,
};

struct MixerPassTest : AudioCoreTest {
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        ramp.resize(100000);
        std::iota(ramp.begin(), ramp.end(), 1.0f);
        source.samples = ramp.data();
        source.length = int(ramp.size());
        context = NewContext();
    }
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    void Build(int perPass)
    {
        source.perPass = perPass;
        sourcePointer = &source;
        hoarderPointer = &hoarder;
        PlugInSpec specs[2] = {{&sourcePointer, &gRecordingSourceDescriptor, 1}, {&hoarderPointer, &gHoarderDescriptor, 1}};
        voice = Voice::Create(10, 2, specs, nullptr, system);
        ASSERT_NE(voice, nullptr);
    }
    const float* Out() const { return context->current->Channel(0); }

    std::vector<float> ramp;
    RecordingSourceScript source;
    RecordingSourceScript* sourcePointer = nullptr;
    HoarderScript hoarder;
    HoarderScript* hoarderPointer = nullptr;
    MixContext* context = nullptr;
    Voice* voice = nullptr;
};

TEST_F(MixerPassTest, APlugInThatConsumesWithoutOutputGetsItsFirstOutputInTheSameFrame)
{
    struct Case {
        int threshold;
        int perPass;
        int passes; // source passes in the first frame
    };
    const Case cases[] = {
        {864, 256, 4}, // three passes fill, the fourth completes the window and the frame
        {300, 256, 2},
        {864, 100, 9}, // short source passes: 800 held after eight, the ninth reaches 900
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.threshold);
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        source.position = 0;
        source.passes = 0;
        hoarder = HoarderScript{};
        hoarder.threshold = k.threshold;
        Build(k.perPass);
        EXPECT_EQ(MixOneFrame(context), 1);
        EXPECT_EQ(source.passes, k.passes);
        // The frame is the first 256 input samples, none of it silence.
        for (int i = 0; i < kFrameSamples; ++i)
            ASSERT_EQ(Out()[i], float(i + 1)) << i;
        // The next frame continues from what the plug-in holds.
        EXPECT_EQ(MixOneFrame(context), 1);
        for (int i = 0; i < kFrameSamples; ++i)
            ASSERT_EQ(Out()[i], float(kFrameSamples + i + 1)) << i;
    }
}

TEST_F(MixerPassTest, APassThatNeitherConsumesNorOutputsEndsTheFrame)
{
    hoarder.askNothing = true; // asks its source for nothing and holds nothing to give
    Build(256);
    EXPECT_EQ(MixOneFrame(context), 0);
    // The source's first empty pass announces its format, so the chain runs once more; the
    // second empty pass ends the frame.
    EXPECT_EQ(hoarder.processCalls, 2);
    EXPECT_EQ(hoarder.consumed, 0);
    EXPECT_EQ(MixOneFrame(context), 0);
    EXPECT_EQ(hoarder.processCalls, 3);
}

TEST_F(MixerPassTest, APlugInThatSwallowsItsInputForEverCannotHoldTheFrame)
{
    hoarder.threshold = 1 << 30; // never gives anything back
    source.loop = true;
    Build(1); // one sample per pass: the longest frame the guard allows
    EXPECT_EQ(MixOneFrame(context), 0);
    EXPECT_GT(hoarder.processCalls, 1);
    // The format announcement, 4096 passes that only consume, and the pass that ends the frame.
    EXPECT_EQ(hoarder.processCalls, 4098);
}

} // namespace
} // namespace audiotest
