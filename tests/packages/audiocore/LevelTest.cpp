/*
 * Runs the gain, fader, clip and VU-meter plug-ins one at a time in a voice and checks the samples
 * and attributes that come out. Chain builds the voice from a scripted source, the plug-in under
 * test and a probe; Frame mixes 256 samples through it, and Out shows what the probe caught in the
 * latest frame. Parameters and events are sent between frames and show in the next one. A test
 * that needs a second voice destroys the first and calls ProcessFrame before it builds another.
 */
#include "AudioTestSupport.h"

#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/RecordingSource.h"

#include <cmath>
#include <deque>

namespace audiotest {
namespace {

struct LevelTest : AudioCoreTest {
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        PlugInRegistry* r = system->GetPlugInRegistry();
        for (PlugInDescriptor* d :
             {&gGainDescriptor, &gGainFaderDescriptor, &gDistortionClipDescriptor, &gVuMeterDescriptor})
            r->Register(d);
        context = NewContext();
    }
    void TearDown() override
    {
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    // source (channels of the given values, or a square wave) -> plug-in -> probe
    PlugIn* Chain(PlugInDescriptor* d, std::vector<float> values, bool square = false, int length = 200000)
    {
        auto& samples = sampleStore.emplace_back();
        // Channels lie end to end in one vector, so channel k starts at k * length. The square
        // wave has a period of 16 samples, eight at v and eight at -v.
        for (float v : values)
            for (int i = 0; i < length; ++i)
                samples.push_back(square ? ((i / 8) % 2 ? -v : v) : v);
        source = &sources.emplace_back();
        source->samples = samples.data();
        source->channels = int(values.size());
        source->length = length;
        ProbeScript* pp = &probe;
        uint8_t n = uint8_t(values.size());
        // A spec takes the address of a variable that holds the script pointer. `pp` is a local,
        // so its value has to be read before Chain returns.
        PlugInSpec specs[3] = {{&source, &gRecordingSourceDescriptor, n}, {nullptr, d, n}, {&pp, &gProbeDescriptor, n}};
        PlugIn** instances;
        voice = Voice::Create(1, 3, specs, &instances, system);
        EXPECT_NE(voice, nullptr);
        return instances[1];
    }
    int Frame() { return MixOneFrame(context); }
    // A rate whose frame and sample durations are exact binary fractions, so fade times given in
    // seconds land on exact samples.
    void UseBinaryRate()
    {
        system->sampleRate = 32768.0f;
        system->frameDuration = 256.0f / 32768.0f;
    }
    const std::vector<float>& Out(int k = 0) { return probe.channels.at(k); }
    float Attr(PlugIn* p, int i)
    {
        // Starts at -1 so that an attribute left unwritten cannot pass for a real level of 0.
        float f = -1;
        p->GetAttributeFloat(i, &f);
        return f;
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    ProbeScript probe;
    RecordingSourceScript* source = nullptr;
    // Deques, because emplace_back leaves earlier elements where they are: a source script points
    // into its sample vector, and the plug-in is handed a pointer to the script.
    std::deque<std::vector<float>> sampleStore;
    std::deque<RecordingSourceScript> sources;
};

TEST_F(LevelTest, GainChangeReachesTheNewGainAtSampleSixtyFour)
{
    PlugIn* gain = Chain(&gGainDescriptor, {1.0f, -1.0f});
    Frame();
    Frame();
    EXPECT_EQ(Out(0)[255], 1.0f);
    gain->SetParameterDeferred(GAIN_ATTRIBUTE_GAIN, 0.5f);
    Frame();
    EXPECT_EQ(Out(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(Out(0)[32], 0.75f);
    for (int i = 64; i < 256; ++i) {
        ASSERT_EQ(Out(0)[i], 0.5f) << i;
        ASSERT_EQ(Out(1)[i], -0.5f) << i;
    }
    Frame();
    EXPECT_EQ(Out(0)[0], 0.5f);
}

// Times are in seconds, with `start` on the stream's clock. A failing ASSERT_TRUE ends just this
// helper, not the test that called it.
void StartFade(PlugIn* fader, double start, float time, float end, int type)
{
    StartFadeParams p{start, time, end, float(type)};
    ASSERT_TRUE(fader->SendEvent(EVENT_STARTFADE, &p));
}

TEST_F(LevelTest, FadeOfZeroTimeSetsTheGainAtTheNextFrameStep)
{
    PlugIn* fader = Chain(&gGainFaderDescriptor, {1.0f});
    Frame();
    EXPECT_EQ(Out()[100], 1.0f);
    StartFade(fader, 0.0, 0.0f, 0.25f, FADETYPE_LINEARAMPLITUDE);
    Frame();
    for (float x : Out())
        ASSERT_EQ(x, 0.25f);
    EXPECT_EQ(Attr(fader, ATTRIBUTE_GETCURRENTGAIN), 0.25f);
}

TEST_F(LevelTest, LinearFadeOverOneFrameEndsExactlyAtItsLastSample)
{
    PlugIn* fader = Chain(&gGainFaderDescriptor, {1.0f});
    Frame();
    StartFade(fader, 0.0, 256.0f / 48000.0f, 0.0f, FADETYPE_LINEARAMPLITUDE);
    Frame();
    // Sample i gets the gain 1 - (i + 1) / 256: the fade has already moved one step at sample 0
    // and reaches 0 at sample 255, inside the same frame.
    EXPECT_FLOAT_EQ(Out()[0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(Out()[127], 128.0f / 256.0f);
    EXPECT_EQ(Out()[255], 0.0f);
    Frame();
    EXPECT_EQ(Out()[0], 0.0f);
}

TEST_F(LevelTest, FadeCurvesFollowTheirShapes)
{
    struct Case {
        int type;
        float end;
        double (*curve)(double fraction, double start, double end);
    } cases[] = {
        {FADETYPE_LINEARPOWER, 2.0f, [](double f, double s, double e) { return s + (e - s) * std::sqrt(f); }},
        {FADETYPE_LINEARPOWER, 0.0f, [](double f, double s, double e) { return e - (e - s) * std::sqrt(1 - f); }},
        {FADETYPE_SINAMPLITUDE, 3.0f, [](double f, double s, double e) { return s + (e - s) * std::sin(f * M_PI / 2); }},
        {FADETYPE_SINAMPLITUDE, 0.5f,
         [](double f, double s, double e) { return e - (e - s) * std::sin((1 - f) * M_PI / 2); }},
    };
    UseBinaryRate();
    for (const Case& c : cases) {
        PlugIn* fader = Chain(&gGainFaderDescriptor, {1.0f});
        Frame();
        StartFade(fader, 0.0, 1024.0f / 32768.0f, c.end, c.type); // 1024 samples
        // Each sample takes the curve at the end of its step, so position 356 uses 357 / 1024. For
        // the square-root rise to 2 that is 1 + sqrt(0.3486), about 1.590.
        Frame();
        Frame();
        // Sample 100 of the second fading frame is fade position 356.
        EXPECT_NEAR(Out()[100], c.curve(357.0 / 1024.0, 1.0, c.end), 1e-5) << c.type << " " << c.end;
        Frame();
        Frame();
        EXPECT_EQ(Out()[255], c.end);
        Voice::Destroy(voice);
        system->ProcessFrame();
    }
}

TEST_F(LevelTest, FadeStartingInThePastBeginsAtItsFirstSampleOrIsDropped)
{
    UseBinaryRate();
    system->streamTime = 10.0;
    PlugIn* fader = Chain(&gGainFaderDescriptor, {1.0f});
    Frame();
    // 48 samples before the next frame, 512 long: it runs from its own first sample.
    StartFade(fader, system->streamTime - 48.0 / 32768.0, 512.0f / 32768.0f, 0.0f, FADETYPE_LINEARAMPLITUDE);
    // A fade joined in progress would start at 1 - 49 / 512, about 0.904; the expected 1 - 1 / 512
    // shows that the 48 missed samples are not skipped.
    Frame();
    EXPECT_FLOAT_EQ(Out()[0], 1.0f - 1.0f / 512.0f);
    Voice::Destroy(voice);
    system->ProcessFrame();

    PlugIn* late = Chain(&gGainFaderDescriptor, {1.0f});
    Frame();
    // Further in the past than its length: dropped, the gain stays where it is.
    StartFade(late, system->streamTime - 1.0, 0.1f, 0.0f, FADETYPE_LINEARAMPLITUDE);
    Frame();
    EXPECT_EQ(Out()[0], 1.0f);
    EXPECT_EQ(Out()[255], 1.0f);
}

TEST_F(LevelTest, FadeStartingLaterInTheFrameHoldsTheStartGainUntilThen)
{
    UseBinaryRate();
    PlugIn* fader = Chain(&gGainFaderDescriptor, {1.0f});
    Frame();
    StartFade(fader, system->streamTime + 100.0 / 32768.0, 256.0f / 32768.0f, 0.0f, FADETYPE_LINEARAMPLITUDE);
    Frame();
    EXPECT_EQ(Out()[99], 1.0f);
    EXPECT_FLOAT_EQ(Out()[100], 255.0f / 256.0f);
    // A fade starting a frame or more ahead waits.
    StartFade(fader, system->streamTime + 1.0, 0.1f, 0.0f, FADETYPE_LINEARAMPLITUDE);
    Frame();
    // The first fade still has 100 of its 256 samples to go when the second is sent, so the check
    // waits for this later frame and asks for a flat level, not a particular one.
    Frame();
    EXPECT_EQ(Out()[0], Out()[255]);
}

TEST_F(LevelTest, DistortionClipClampsBelowOneHundred)
{
    PlugIn* clip = Chain(&gDistortionClipDescriptor, {1.0f}, true);
    Frame();
    EXPECT_EQ(Out()[0], 1.0f);
    EXPECT_EQ(Out()[8], -1.0f);
    clip->SetParameterDeferred(ATTRIBUTE_SETCLIPLEVEL, 0.5f);
    Frame();
    // 256 is a whole number of 16-sample periods, so the square wave starts every frame at the
    // same phase.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Out()[i], (i / 8) % 2 ? -0.5f : 0.5f) << i;
}

TEST_F(LevelTest, VuMeterUpdatesEveryWindowAndFallsSilentWhenTheVoiceStops)
{
    PlugIn* vu = Chain(&gVuMeterDescriptor, {0.5f, -0.25f}, false, 256 * 3);
    source->releaseAtEnd = false;
    Frame();
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETRMS_FRONTLEFT), 0.0f); // 256 of 480 samples measured
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT), 0.5f);
    Frame();
    // 512 samples have now passed, which completes the first window of 480; a constant 0.5 has an
    // RMS of 0.5.
    EXPECT_FLOAT_EQ(Attr(vu, ATTRIBUTE_GETRMS_FRONTLEFT), 0.5f);
    EXPECT_FLOAT_EQ(Attr(vu, ATTRIBUTE_GETRMS_FRONTRIGHT), 0.25f);
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETPEAK_FRONTLEFT + 2), 0.25f);
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETRMS_CENTER), 0.0f);
    Frame();
    Frame(); // the source has run out: the chain is skipped
    system->ProcessFrame();
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETRMS_FRONTLEFT), 0.0f);
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETPEAK_FRONTLEFT), 0.0f);
    // The largest peak outlives the silence; it stays until EVENT_RESET has been sent and a
    // ProcessFrame has run.
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT), 0.5f);
    EXPECT_TRUE(vu->SendEvent(EVENT_RESET, nullptr));
    system->ProcessFrame();
    EXPECT_EQ(Attr(vu, ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT), 0.0f);
    Voice::Destroy(voice);
    system->ProcessFrame();
    EXPECT_EQ(system->RequestQueue(1).Count(), 0u);
}

} // namespace
} // namespace audiotest
