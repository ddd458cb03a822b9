/*
 * Mixes whole frames to check how Sends and Routes feed a SubMix and what the SubMix hands on. A
 * test typically builds a bin voice, a SubMix followed by a probe, and a sender voice, a source of
 * constant samples followed by a Send or Route. It links them by event, mixes frames and reads the
 * samples the probe recorded. Senders default to order 10 and bins to 200, so a bin is mixed after
 * what feeds it. Creation, connection and release take effect inside a frame, which is why a frame
 * is often mixed before the one that is checked.
 */
#include "AudioTestSupport.h"

#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <deque>
#include <string>

namespace audiotest {
namespace {

#pragma pack(push, 1)
struct PointerParam {
    void* subMix;
};
struct NameParam {
    const char* name;
};
// Parameters of the Route's event 0. Channel numbers travel as floats, so negative and too large
// values can arrive and have to be clamped. Packing matters to the layout: with 8-byte pointers
// this is 20 bytes, where default alignment would pad it to 24.
struct RouteParams {
    void* subMix;
    float source, target, count;
};
#pragma pack(pop)

struct SubMixTest : AudioCoreTest {
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        PlugInRegistry* r = system->GetPlugInRegistry();
        r->Register(&gSubMixDescriptor);
        r->Register(&gSendDescriptor);
        r->Register(&gRouteDescriptor);
        context = NewContext();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the contexts were made after the base set-up, so they go before
        // the base tear-down.
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    struct Bin {
        Voice* voice;
        PlugIn* subMix;
        ProbeScript* probe;
    };
    Bin MakeSubMix(const char* name, uint8_t channels, uint8_t order = 200)
    {
        ProbeScript* probe = &probes.emplace_back();
        // Each spec points at a parameter, here the addresses of the locals name and probe, so the
        // specs are good only during this call. The instances come back in spec order, which makes
        // instances[0] the SubMix.
        PlugInSpec specs[2] = {{&name, &gSubMixDescriptor, channels}, {&probe, &gProbeDescriptor, channels}};
        PlugIn** instances;
        Voice* v = Voice::Create(order, 2, specs, &instances, system);
        EXPECT_NE(v, nullptr);
        return Bin{v, instances[0], probe};
    }
    struct Sender {
        Voice* voice;
        PlugIn* last;
        RecordingSourceScript* source;
    };
    // A voice playing `channels` channels of constant values 1, 2, 3, ... (channel k holds k + 1)
    // scaled by `level`, ending in the plug-in `d`.
    Sender MakeSender(int channels, PlugInDescriptor* d, float level = 1.0f, uint8_t order = 10)
    {
        // Samples are stored channel after channel, not interleaved: channel k starts at k *
        // 100000. With level 1, index 0 holds 1 and index 100000 holds 2.
        auto& samples = sampleStore.emplace_back(size_t(channels) * 100000);
        for (int k = 0; k < channels; ++k)
            for (int i = 0; i < 100000; ++i)
                samples[size_t(k) * 100000 + i] = level * float(k + 1);
        RecordingSourceScript* source = &sources.emplace_back();
        source->samples = samples.data();
        source->channels = channels;
        source->length = 100000;
        PlugInSpec specs[2] = {{&source, &gRecordingSourceDescriptor, uint8_t(channels)}, {nullptr, d, uint8_t(channels)}};
        PlugIn** instances;
        Voice* v = Voice::Create(order, 2, specs, &instances, system);
        EXPECT_NE(v, nullptr);
        return Sender{v, instances[1], source};
    }
    void Connect(PlugIn* send, PlugIn* subMix)
    {
        PointerParam p{subMix};
        EXPECT_TRUE(send->SendEvent(EVENT_CONNECTBYPOINTER, &p));
    }
    int Frame() { return MixOneFrame(context); }

    MixContext* context = nullptr;
    // Deques, because emplace_back leaves references to existing elements valid. Plug-ins and the
    // Bin and Sender structs keep pointers into these, which a growing vector would break.
    std::deque<ProbeScript> probes;
    std::deque<std::vector<float>> sampleStore;
    std::deque<RecordingSourceScript> sources;
};

TEST_F(SubMixTest, StereoSendIntoSixChannelsFillsFrontLeftAndFrontRight)
{
    Bin bin = MakeSubMix("Master", 6);
    Sender s = MakeSender(2, &gSendDescriptor);
    Connect(s.last, bin.subMix);
    Frame();
    EXPECT_EQ(Frame(), 1);
    ASSERT_EQ(bin.probe->channels.size(), 6u);
    // The six channels run front left, centre, front right, rear left, rear right, low frequency.
    // The stereo right value 2 therefore belongs at index 2, and the centre at index 1 stays
    // silent.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(bin.probe->channels[k][100], k == 0 ? 1.0f : (k == 2 ? 2.0f : 0.0f)) << k;
}

TEST_F(SubMixTest, SixChannelSendFoldsIntoStereo)
{
    Bin bin = MakeSubMix("Stereo", 2);
    Sender s = MakeSender(6, &gSendDescriptor);
    Connect(s.last, bin.subMix);
    Frame();
    Frame();
    ASSERT_EQ(bin.probe->channels.size(), 2u);
    // front left 1, centre 2, front right 3, rear left 4, rear right 5, low frequency 6 (dropped)
    EXPECT_FLOAT_EQ(bin.probe->channels[0][7], 1.0f + kSend707 * 2.0f + 4.0f);
    // Right takes front right and rear right at full level plus the scaled centre. The low
    // frequency value 6 would show in either sum if it leaked in.
    EXPECT_FLOAT_EQ(bin.probe->channels[1][7], 3.0f + kSend707 * 2.0f + 5.0f);
}

TEST_F(SubMixTest, SendGainChangeRampsInStepsOfOneSixtyFifth)
{
    Bin bin = MakeSubMix("Bin", 1);
    Sender s = MakeSender(1, &gSendDescriptor);
    Connect(s.last, bin.subMix);
    Frame();
    Frame();
    EXPECT_EQ(bin.probe->channels[0][255], 1.0f);
    s.last->SetParameterDeferred(SEND_ATTRIBUTE_SETGAIN, 0.0f);
    Frame();
    const auto& ch = bin.probe->channels[0];
    // The ramp starts from the old gain and falls by 1/65 a sample: sample 1 is 64/65, and sample
    // 64 is 1 - 64/65 = 1/65. That last step is held to the end of the frame, and the new gain of
    // 0 applies from the next frame's first sample.
    EXPECT_EQ(ch[0], 1.0f);
    EXPECT_FLOAT_EQ(ch[1], 1.0f - 1.0f / 65.0f);
    EXPECT_FLOAT_EQ(ch[64], 1.0f / 65.0f);
    EXPECT_FLOAT_EQ(ch[255], 1.0f / 65.0f);
    Frame();
    EXPECT_EQ(bin.probe->channels[0][0], 0.0f);
}

TEST_F(SubMixTest, ReleasedSendLeavesADecayingStepInsteadOfAClick)
{
    Bin bin = MakeSubMix("Bin", 2);
    Sender s = MakeSender(2, &gSendDescriptor);
    Connect(s.last, bin.subMix);
    Frame();
    Frame();
    Voice::Destroy(s.voice);
    EXPECT_EQ(Frame(), 1); // the frame step releases the Send; the SubMix plays the de-click
    const auto& left = bin.probe->channels[0];
    const auto& right = bin.probe->channels[1];
    // The step starts from the last value sent on each channel and fades over 16 samples. Left
    // goes 16/17 (about 0.94) down to 1/17 (about 0.06), then 0 at sample 16; right is twice that.
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(left[i], 1.0f * float(16 - i) / 17.0f) << i;
        EXPECT_FLOAT_EQ(right[i], 2.0f * float(16 - i) / 17.0f) << i;
    }
    EXPECT_EQ(left[16], 0.0f);
    // Nothing sends any more: the SubMix reports silence.
    EXPECT_EQ(Frame(), 0);
}

TEST_F(SubMixTest, SubMixWithoutSendersHandsSilenceOn)
{
    Bin bin = MakeSubMix("Master", 6, 255);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(bin.probe->calls, 0);
}

// A voice begins from the mix's own format: a submix that nothing sent to hands silence of its own
// channels on to the rest of its chain (which rings out its tail), never the channel count, the
// samples or the signal rate the voice mixed before it left in the context.
TEST_F(SubMixTest, ASilentSubMixCarriesNothingOfTheVoiceMixedBeforeIt)
{
    // Never connected, but mixed first because its order is 10 against 200. Six channels, a rate
    // of 16000 and nonzero samples make leftovers in the context easy to tell from the one silent
    // channel expected.
    Sender loud = MakeSender(6, &gSendDescriptor);
    loud.source->sampleRate = 16000.0f;
    ProbeScript* probe = &probes.emplace_back();
    // The tail gets the probe called on silent input. Without one it isn't called at all, as the
    // test above shows, and there would be nothing to inspect.
    probe->tail = 4096.0f;
    const char* name = "Quiet";
    PlugInSpec specs[2] = {{&name, &gSubMixDescriptor, 1}, {&probe, &gProbeDescriptor, 1}};
    PlugIn** instances;
    ASSERT_NE(Voice::Create(200, 2, specs, &instances, system), nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        ASSERT_GT(probe->calls, 0);
        EXPECT_EQ(probe->channelCount, 1);
        EXPECT_EQ(probe->signalRate, system->sampleRate);
        ASSERT_EQ(probe->channels.size(), 1u);
        for (float x : probe->channels[0])
            ASSERT_EQ(x, 0.0f);
    }
}

TEST_F(SubMixTest, ConnectByNamePicksTheSubMixRegisteredLast)
{
    Bin first = MakeSubMix("Reverb", 1);
    // This frame registers the first SubMix before the second one exists, so which of the two is
    // registered last doesn't hang on the order of commands within one frame.
    Frame();
    Bin second = MakeSubMix("Reverb", 1);
    Sender s = MakeSender(1, &gSendDescriptor);
    NameParam name{"Reverb"};
    EXPECT_TRUE(s.last->SendEvent(EVENT_CONNECTBYNAME, &name));
    Frame(); // registers the second, then connects by name
    Frame();
    EXPECT_EQ(first.probe->calls, 0);
    EXPECT_EQ(second.probe->channels[0][3], 1.0f);
    // An unknown name leaves the Send disconnected.
    NameParam none{"Nothing"};
    s.last->SendEvent(EVENT_CONNECTBYNAME, &none);
    Frame();
    EXPECT_EQ(Frame(), 0);
}

TEST_F(SubMixTest, NamesKeepSixtyThreeCharacters)
{
    std::string exact(63, 'n');
    std::string longer(70, 'l');
    Bin a = MakeSubMix(exact.c_str(), 1);
    Bin b = MakeSubMix(longer.c_str(), 1);
    EXPECT_EQ(std::string(SubMixName(a.subMix)), exact);
    // The longer name is cut to its first 63 characters when stored. Asking for all 70 later
    // compares unequal, so a cut name can't be reached through its full form.
    EXPECT_EQ(std::string(SubMixName(b.subMix)), longer.substr(0, 63));
    Sender s = MakeSender(1, &gSendDescriptor);
    NameParam name{exact.c_str()};
    s.last->SendEvent(EVENT_CONNECTBYNAME, &name);
    Frame();
    Frame();
    EXPECT_EQ(a.probe->channels[0][0], 1.0f);
    // The cut name is not the name asked for: no match.
    Sender t = MakeSender(1, &gSendDescriptor);
    NameParam cut{longer.c_str()};
    t.last->SendEvent(EVENT_CONNECTBYNAME, &cut);
    Frame();
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(b.probe->calls, 0);
}

TEST_F(SubMixTest, RouteAddsChannelsUnchangedAndClampsItsRun)
{
    Bin bin = MakeSubMix("Bin", 6);
    Sender r = MakeSender(4, &gRouteDescriptor);
    // Both starts are clamped into range, then the run is cut to what remains on either side. For
    // {0, 4, 6} that is the least of 6 asked, 4 source channels and 6 - 4 = 2 target channels, so
    // values 1 and 2 land on channels 4 and 5. For {-3, 9, 2} the starts become 0 and 5, which
    // leaves room for one channel.
    struct Case {
        float source, target, count;
        std::vector<float> expected; // SubMix channels
    } cases[] = {
        {1, 0, 2, {2, 3, 0, 0, 0, 0}},
        {0, 4, 6, {0, 0, 0, 0, 1, 2}}, // target run clamped to the SubMix's 6 channels
        {3, 2, 5, {0, 0, 4, 0, 0, 0}}, // source run clamped to the signal's 4 channels
        {-3, 9, 2, {0, 0, 0, 0, 0, 1}}, // out-of-range channels clamped into range
    };
    for (const Case& c : cases) {
        RouteParams p{bin.subMix, c.source, c.target, c.count};
        // The same voices serve each case. A new event replaces the earlier route: channels filled
        // by the case before must read 0 again.
        EXPECT_TRUE(r.last->SendEvent(0, &p));
        Frame();
        Frame();
        ASSERT_EQ(bin.probe->channels.size(), 6u);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(bin.probe->channels[k][200], c.expected[k]) << c.source << " " << c.target << " ch " << k;
    }
}

TEST_F(SubMixTest, ReleasedSubMixDisconnectsItsSenders)
{
    Bin bin = MakeSubMix("Bin", 2);
    Sender s = MakeSender(2, &gSendDescriptor);
    Connect(s.last, bin.subMix);
    Frame();
    // The target goes while the Send is still connected to it. The Send has to lose its pointer in
    // that frame, or its next mix would write into a released SubMix.
    Voice::Destroy(bin.voice);
    Frame();
    EXPECT_EQ(system->subMixList, nullptr);
    // The Send plays on into nothing.
    EXPECT_EQ(Frame(), 1);
}

TEST_F(SubMixTest, VoiceThatFailsToBuildAfterItsSubMixLeavesNoRegisterCommandBehind)
{
    ProbeScript* failing = &probes.emplace_back();
    // The SubMix comes first in the chain, so it is built and its register command queued before
    // the probe fails. If that command still ran, it would list a SubMix whose voice was never
    // made.
    failing->failConstruct = true;
    const char* name = "Doomed";
    PlugInSpec specs[2] = {{&name, &gSubMixDescriptor, 2}, {&failing, &gProbeDescriptor, 2}};
    EXPECT_EQ(Voice::Create(1, 2, specs, nullptr, system), nullptr);
    Frame(); // the cancelled command runs as a no-op
    EXPECT_EQ(system->subMixList, nullptr);
}

} // namespace
} // namespace audiotest
