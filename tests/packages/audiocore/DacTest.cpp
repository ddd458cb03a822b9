#include "AudioTestSupport.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/plugins/BuiltIns.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <thread>

namespace audiotest {
namespace {

host::ClockSoundDeviceOptions gDeviceOptions;
host::ClockSoundDeviceOptions::Counters gCounters;
host::SoundDevice* MakeDevice()
{
    return host::CreateClockSoundDevice(gDeviceOptions);
}

struct DacTest : AudioCoreTest {
    void SetUp() override
    {
        host::UseManualClock(1000000000ull);
        gDeviceOptions = host::ClockSoundDeviceOptions();
        gCounters = {};
        gDeviceOptions.counters = &gCounters;
        gDeviceOptions.minSampleRate = 22050;
        gDeviceOptions.maxSampleRate = 48000;
        host::SetSoundDeviceFactory(&MakeDevice);
        SetDacThreadlessForTest(true);
        AudioCoreTest::SetUp();
        system->GetPlugInRegistry()->RegisterBuiltIns();
    }
    void TearDown() override
    {
        AudioCoreTest::TearDown();
        SetDacThreadlessForTest(false);
        host::SetSoundDeviceFactory(nullptr);
        host::SetClockSource(nullptr);
    }
    // SubMix "Master" (6 channels) -> [probe] -> Dac, mix order 255.
    void MakeMaster(bool withProbe = false)
    {
        const char* name = "Master";
        ProbeScript* pp = &probe;
        std::vector<PlugInSpec> specs = {{&name, &gSubMixDescriptor, 6}};
        if (withProbe)
            specs.push_back({&pp, &gProbeDescriptor, 6});
        specs.push_back({nullptr, &gDacDescriptor, 0});
        PlugIn** instances;
        master = Voice::Create(255, int(specs.size()), specs.data(), &instances, system);
        ASSERT_NE(master, nullptr);
        master->name = "VODO Mastering Voice";
        subMix = instances[0];
        dac = instances[specs.size() - 1];
        system->SetMasterSubMix(subMix);
    }
    void Send(int event, void* params = nullptr)
    {
        system->Lock();
        dac->SendEvent(event, params);
        system->Unlock();
    }
    void Step(int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
            DacRunLoopIterationForTest(dac);
    }
    float Attribute(int index)
    {
        float f = -1;
        dac->GetAttributeFloat(index, &f);
        return f;
    }
    // A voice of constant channels (channel k holds values[k]) sending into the master.
    void ConstantSender(std::vector<float> values)
    {
        auto& samples = sampleStore.emplace_back();
        for (float v : values)
            samples.insert(samples.end(), 200000, v);
        RecordingSourceScript* source = &sources.emplace_back();
        source->samples = samples.data();
        source->channels = int(values.size());
        source->length = 200000;
        PlugInSpec specs[2] = {{&source, &gRecordingSourceDescriptor, uint8_t(values.size())},
                               {nullptr, &gSendDescriptor, uint8_t(values.size())}};
        PlugIn** instances;
        ASSERT_NE(Voice::Create(10, 2, specs, &instances, system), nullptr);
        struct {
            void* subMix;
        } p{subMix};
        instances[1]->SendEvent(EVENT_CONNECTBYPOINTER, &p);
    }
    void DestroyMaster()
    {
        Voice::Destroy(master);
        system->ProcessFrame();
    }

    Voice* master = nullptr;
    PlugIn* subMix = nullptr;
    PlugIn* dac = nullptr;
    ProbeScript probe;
    std::deque<std::vector<float>> sampleStore;
    std::deque<RecordingSourceScript> sources;
};

TEST_F(DacTest, ProbeListsTheModesAndRatesTheDeviceTakes)
{
    gDeviceOptions.channelsMask = (1u << 1) | (1u << 2) | (1u << 6);
    MakeMaster();
    struct {
        int mode;
        float supported;
        const char* name;
    } cases[] = {{MODE_MONO, 1, "Mono"},       {MODE_STEREO, 1, "Stereo"}, {MODE_QUAD, 0, "Quad"},
                 {MODE_5POINT1, 1, "5.1"},     {MODE_7POINT1, 0, "7.1"},   {MODE_PROLOGIC2, 0, "Dolby Pro Logic II"}};
    for (auto& c : cases) {
        DacEnumerateModeParams p{float(c.mode), -1.0f, nullptr};
        Send(EVENT_ENUMERATEMODE, &p);
        EXPECT_EQ(p.isSupported, c.supported) << c.mode;
        EXPECT_STREQ(p.modeName, c.name);
    }
    EXPECT_EQ(Attribute(ATTRIBUTE_GETMODE), float(MODE_STEREO));
    EXPECT_EQ(Attribute(ATTRIBUTE_GETSAMPLERATE), 48000.0f);
    EXPECT_EQ(gCounters.buffersPlaying, 0);
    DestroyMaster();
}

TEST_F(DacTest, SetModeFallsBackToTheBestSupportedMode)
{
    struct Case {
        uint32_t mask;
        int requested;
        int expected;
    } cases[] = {
        {(1u << 1) | (1u << 2) | (1u << 4) | (1u << 6), MODE_7POINT1, MODE_5POINT1},
        {(1u << 1) | (1u << 2), MODE_7POINT1, MODE_STEREO},
        {(1u << 1) | (1u << 2), MODE_QUAD, MODE_STEREO},
        {(1u << 1) | (1u << 2) | (1u << 4), MODE_PROLOGIC2, MODE_QUAD},
        {1u << 1, MODE_STEREO, MODE_MONO},
        {0, MODE_5POINT1, MODE_STEREO}, // no device: stereo, nothing else
    };
    for (const Case& c : cases) {
        gDeviceOptions.channelsMask = c.mask;
        MakeMaster();
        DacModeParams p{float(c.requested)};
        Send(EVENT_SETMODE, &p);
        system->ProcessFrame();
        EXPECT_EQ(Attribute(ATTRIBUTE_GETMODE), float(c.expected)) << c.mask << " " << c.requested;
        DestroyMaster();
    }
}

TEST_F(DacTest, SetSampleRatePicksTheFirstSupportedRateAtOrAbove)
{
    MakeMaster();
    struct {
        float requested, expected;
    } cases[] = {{44000, 44100}, {96000, 48000}, {1000, 22050}, {32000, 32000}};
    for (auto& c : cases) {
        DacSampleRateParams p{c.requested};
        Send(EVENT_SETSAMPLERATE, &p);
        system->ProcessFrame();
        EXPECT_EQ(Attribute(ATTRIBUTE_GETSAMPLERATE), c.expected);
        EXPECT_EQ(system->sampleRate, c.expected);
        EXPECT_FLOAT_EQ(system->frameDuration, 256.0f / c.expected);
    }
    DestroyMaster();
}

TEST_F(DacTest, OfflineFramesAdvanceStreamTimeByOneFrameEach)
{
    MakeMaster();
    DacStart2Params start{float(STARTMODE_OFFLINE)};
    Send(EVENT_START2, &start);
    Step(); // the idle loop runs the frame step: the start command requests offline mode
    Step(); // the loop enters offline mode and leaves the frames to the event
    EXPECT_EQ(gCounters.buffersPlaying, 0);
    const double before = system->streamTime;
    const uint32_t frame = system->frameCounter;
    for (int i = 0; i < 10; ++i)
        Send(EVENT_OFFLINEMIXFRAME);
    EXPECT_DOUBLE_EQ(system->streamTime - before, 10 * double(256.0f / 48000.0f));
    EXPECT_EQ(system->frameCounter, frame + 10);
    Step(3); // offline: the loop itself makes no frames
    EXPECT_EQ(system->frameCounter, frame + 10);
    DestroyMaster();
}

TEST_F(DacTest, OfflineFrameThatDestroysTheMasteringVoiceReadsNothingReleased)
{
    MakeMaster();
    DacStart2Params start{float(STARTMODE_OFFLINE)};
    Send(EVENT_START2, &start);
    Send(EVENT_OFFLINEMIXFRAME);
    const double before = system->streamTime;
    system->Lock();
    Voice::Destroy(master);
    dac->SendEvent(EVENT_OFFLINEMIXFRAME, nullptr); // its frame step releases the Dac
    system->Unlock();
    EXPECT_EQ(system->VoiceCount(), 0);
    EXPECT_EQ(system->streamTime, before); // no frame was mixed after the release
    EXPECT_EQ(system->GetStatusWord(), 0u);
}

TEST_F(DacTest, WithoutADeviceTheVirtualClockKeepsRealTime)
{
    gDeviceOptions.channelsMask = 0;
    MakeMaster();
    Send(EVENT_START);
    Step();
    const uint32_t firstFrame = system->frameCounter;
    // 100 ms at 48000 Hz: 4800 frames are due, cut to 18 frames of 256.
    host::AdvanceManualClock(100000000ull);
    Step();
    EXPECT_EQ(system->frameCounter - firstFrame, 18u);
    for (int i = 0; i < 10; ++i) {
        host::AdvanceManualClock(10000000ull);
        Step();
    }
    // Ten more 10 ms steps: 200 ms in all is 37.5 frames, of which 37 are whole.
    EXPECT_EQ(system->frameCounter - firstFrame, 37u);
    const double t0 = system->streamTime;
    host::AdvanceManualClock(1000000000ull);
    Step();
    // Past the silent start, every due frame is mixed: stream time follows the clock.
    EXPECT_NEAR(system->streamTime - t0, 1.0, 256.0 / 48000.0 + 1e-9);
    DestroyMaster();
}

TEST_F(DacTest, StartWhileStartedDoesNothing)
{
    MakeMaster();
    Send(EVENT_START);
    host::AdvanceManualClock(20000000ull);
    Step(2);
    EXPECT_EQ(gCounters.buffersPlaying, 1);
    int created = gCounters.buffersCreated;
    Send(EVENT_START);
    host::AdvanceManualClock(20000000ull);
    Step(2);
    EXPECT_EQ(gCounters.buffersCreated, created);
    Send(EVENT_STOP);
    host::AdvanceManualClock(20000000ull);
    Step(2);
    EXPECT_EQ(gCounters.buffersPlaying, 0);
    DestroyMaster();
}

// Reads the 16-bit samples of a WAV file written by the clock device.
std::vector<int16_t> ReadWav(const std::string& path, int* channels)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    if (bytes.size() < 44)
        return samples;
    *channels = bytes[22] | bytes[23] << 8;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), &bytes[at + 8], n * 2);
            break;
        }
        at += 8 + size;
    }
    return samples;
}

struct WavCase {
    int mode;
    int channels;
    std::vector<float> expected; // per output channel, for FL 0.1, C 0.2, FR 0.3, RL 0.05, RR 0.15, LFE 0.4
};

TEST_F(DacTest, MixIsFoldedDownConvertedAndPlayedIntoTheWavFile)
{
    const float fl = 0.1f, c = 0.2f, fr = 0.3f, rl = 0.05f, rr = 0.15f, lfe = 0.4f;
    const float k = 0.7070000171661377f;
    WavCase cases[] = {
        {MODE_STEREO, 2, {k * fl + 0.5f * c + 0.5f * rl, k * fr + 0.5f * c + 0.5f * rr}},
        {MODE_MONO, 1, {k * (fl + fr + c + rl + rr)}},
        {MODE_QUAD, 4, {fl + k * c, fr + k * c, rl, rr}},
        {MODE_5POINT1, 6, {fl, fr, c, lfe, rl, rr}}, // the extensible order
    };
    std::string folder = testsupport::MakeTestFolder("dac-wav");
    ASSERT_FALSE(folder.empty());
    for (const WavCase& wc : cases) {
        std::string path = folder + "/mode" + std::to_string(wc.mode) + ".wav";
        gDeviceOptions.wavPath = path.c_str();
        MakeMaster();
        ConstantSender({fl, c, fr, rl, rr, lfe});
        DacModeParams mode{float(wc.mode)};
        Send(EVENT_SETMODE, &mode);
        Send(EVENT_START);
        for (int i = 0; i < 40; ++i) {
            host::AdvanceManualClock(10000000ull);
            Step();
        }
        DestroyMaster(); // releases the ring: the WAV file is completed
        int channels = 0;
        std::vector<int16_t> samples = ReadWav(path, &channels);
        ASSERT_EQ(channels, wc.channels) << wc.mode;
        ASSERT_GT(samples.size(), size_t(channels) * 48000 / 5);
        // The first frames are silence (the start's silent passes); the signal then fades in over
        // 128 frames and holds.
        EXPECT_EQ(samples[0], 0);
        size_t frames = samples.size() / channels;
        size_t last = frames - 1;
        for (int ch = 0; ch < channels; ++ch) {
            int16_t want = int16_t(std::lrint(std::min(1.0f, wc.expected[ch]) * 32767.0f));
            EXPECT_NEAR(samples[last * channels + ch], want, 1) << "mode " << wc.mode << " channel " << ch;
        }
        // Find the fade-in: the first non-zero frame, then 128 frames later full level.
        size_t first = 0;
        while (first < frames && samples[first * channels] == 0)
            ++first;
        ASSERT_LT(first + 200, frames);
        EXPECT_LT(std::abs(samples[(first + 10) * channels]), std::abs(samples[(first + 127) * channels]));
        EXPECT_NEAR(samples[(first + 130) * channels], samples[last * channels], 1);
    }
}

// On a stepped sound clock the Dac has no thread: each step of the clock mixes the frames due at its
// new time, ahead of the play cursor, so the WAV holds exactly the stepped time, the signal without
// a gap, whatever the machine's clock did meanwhile; the released Dac lets the clock go.
TEST_F(DacTest, OnASteppedClockEachStepMixesItsShareAheadOfThePlayCursor)
{
    std::string folder = testsupport::MakeTestFolder("dac-stepped");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/stepped.wav";
    gDeviceOptions.wavPath = path.c_str();
    SetDacThreadlessForTest(false);
    host::SetSoundClockStepped(true);
    const int threadsBefore = DacOutputThreadsRunning();
    MakeMaster();
    EXPECT_TRUE(host::HasSoundClockPass());
    EXPECT_EQ(DacOutputThreadsRunning(), threadsBefore);
    ConstantSender({0.1f, 0.2f, 0.3f, 0.05f, 0.15f, 0.4f});
    Send(EVENT_START);
    for (int i = 0; i < 120; ++i) {
        host::AdvanceManualClock(1000000000ull); // a slow machine: a second between frames
        host::AdvanceSoundClock(16666667);
    }
    // The first step starts the output (its start command runs then); the 119 after it play 1/60 s
    // each at 48 kHz.
    EXPECT_EQ(gCounters.framesPlayed, 95200u);
    DestroyMaster();
    EXPECT_FALSE(host::HasSoundClockPass());
    host::AdvanceSoundClock(16666667); // nothing attached: harmless
    host::SetSoundClockStepped(false);
    int channels = 0;
    std::vector<int16_t> samples = ReadWav(path, &channels);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(samples.size(), 95200u * 2);
    size_t first = 0;
    while (first < 95200u && samples[first * 2] == 0)
        ++first;
    ASSERT_LT(first + 130, 95200u);
    const int16_t held = samples[95199 * 2];
    EXPECT_GT(held, 0);
    size_t gaps = 0;
    for (size_t f = first + 130; f < 95200u; ++f)
        gaps += samples[f * 2] != held ? 1 : 0;
    EXPECT_EQ(gaps, 0u) << "the mix fell behind the play cursor";
}

TEST_F(DacTest, MasteringVoiceWithNothingPlayingWritesZeroFrames)
{
    std::string folder = testsupport::MakeTestFolder("dac-silence");
    std::string path = folder + "/silence.wav";
    gDeviceOptions.wavPath = path.c_str();
    MakeMaster();
    Send(EVENT_START);
    for (int i = 0; i < 30; ++i) {
        host::AdvanceManualClock(10000000ull);
        Step();
    }
    DestroyMaster();
    int channels = 0;
    std::vector<int16_t> samples = ReadWav(path, &channels);
    ASSERT_GT(samples.size(), 10000u);
    for (int16_t s : samples)
        ASSERT_EQ(s, 0);
}

TEST_F(DacTest, LatencyStaysWithinBoundsAsTheCursorRunsDry)
{
    for (double speed : {1.0, 3.0, 30.0}) {
        gDeviceOptions.cursorSpeed = speed;
        MakeMaster();
        Send(EVENT_START);
        float highest = 0, lowest = 1000;
        for (int i = 0; i < 300; ++i) {
            host::AdvanceManualClock(10000000ull);
            Step();
            float latency = DacTargetLatencyMsForTest(dac);
            highest = std::max(highest, latency);
            lowest = std::min(lowest, latency);
            ASSERT_GE(latency, 20.0f) << speed;
            ASSERT_LE(latency, 200.0f) << speed;
        }
        if (speed == 1.0) {
            EXPECT_EQ(highest, 30.0f); // a device keeping pace never runs dry
        } else {
            EXPECT_GT(highest, 30.0f) << speed;
        }
        if (speed == 30.0) {
            EXPECT_EQ(highest, 200.0f);
        }
        float reported = Attribute(ATTRIBUTE_GETLATENCY);
        EXPECT_GE(reported, 0.0f);
        EXPECT_LT(reported, 0.6f);
        DestroyMaster();
    }
}

TEST_F(DacTest, LatencyShrinksAfterAQuietWindowButNotBelowTwentyMilliseconds)
{
    MakeMaster();
    Send(EVENT_START);
    // A 200 ms target (after dry runs) shrinks each 20 s window by half the margin above 10 ms.
    for (int i = 0; i < 2 * 20 * 100 + 50; ++i) {
        host::AdvanceManualClock(10000000ull);
        Step();
    }
    float latency = DacTargetLatencyMsForTest(dac);
    EXPECT_GE(latency, 20.0f);
    EXPECT_LT(latency, 30.0f);
    DestroyMaster();
}

TEST(DacThread, OutputThreadRunsFramesOnItsOwnAndEndsWhenReleased)
{
    CountingAllocator allocator;
    host::SetSoundDeviceFactory(nullptr);
    System* s = System::Create(&allocator, 0x10000);
    s->GetPlugInRegistry()->RegisterBuiltIns();
    const char* name = "Master";
    PlugInSpec specs[2] = {{&name, &gSubMixDescriptor, 6}, {nullptr, &gDacDescriptor, 0}};
    PlugIn** instances;
    s->Lock();
    Voice* master = Voice::Create(255, 2, specs, &instances, s);
    ASSERT_NE(master, nullptr);
    EXPECT_NE(s->GetStatusWord(), 0u);
    instances[1]->SendEvent(EVENT_START, nullptr);
    s->Unlock();
    EXPECT_EQ(DacOutputThreadsRunning(), 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s->HasFramePassed(20) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(s->HasFramePassed(20));
    s->Lock();
    Voice::Destroy(master);
    s->Unlock();
    while (DacOutputThreadsRunning() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(DacOutputThreadsRunning(), 0);
    EXPECT_EQ(s->GetStatusWord(), 0u);
    System::DestroyForTest(s);
    EXPECT_TRUE(allocator.live.empty());
}

// The figures another thread reads of a core whose output thread mixes, as the run report does:
// the frame counter only grows, and the voice count follows the voices the frames' commands list
// and unlist. The reads take no lock (a report read at exit must not wait on the mixer) and race
// with nothing (the ThreadSanitizer run checks it).
TEST(DacThread, AnotherThreadReadsTheFrameAndVoiceCountsWhileTheOutputThreadMixes)
{
    CountingAllocator allocator;
    host::SetSoundDeviceFactory(nullptr);
    System* s = System::Create(&allocator, 0x10000);
    s->GetPlugInRegistry()->RegisterBuiltIns();
    const char* name = "Master";
    PlugInSpec specs[2] = {{&name, &gSubMixDescriptor, 6}, {nullptr, &gDacDescriptor, 0}};
    PlugIn** instances;
    s->Lock();
    Voice* master = Voice::Create(255, 2, specs, &instances, s);
    ASSERT_NE(master, nullptr);
    instances[1]->SendEvent(EVENT_START, nullptr);
    s->Unlock();
    // Waits, reading the counters as the report does, until the output thread has listed `voices`;
    // a bound far above the few frames it takes.
    uint32_t lastFrame = s->FrameCounter();
    const auto waitForVoices = [&](int voices) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (s->VoiceCount() != voices && std::chrono::steady_clock::now() < deadline) {
            const uint32_t frame = s->FrameCounter();
            EXPECT_GE(frame, lastFrame);
            lastFrame = frame;
            std::this_thread::yield();
        }
        return s->VoiceCount() == voices;
    };
    ASSERT_TRUE(waitForVoices(1));
    const char* extraName = "Extra";
    PlugInSpec extraSpecs[1] = {{&extraName, &gSubMixDescriptor, 2}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        s->Lock();
        Voice* extra = Voice::Create(10, 1, extraSpecs, nullptr, s);
        s->Unlock();
        ASSERT_NE(extra, nullptr);
        EXPECT_TRUE(waitForVoices(2));
        s->Lock();
        Voice::Destroy(extra);
        s->Unlock();
        EXPECT_TRUE(waitForVoices(1));
    }
    EXPECT_GT(s->FrameCounter(), 1u);
    s->Lock();
    Voice::Destroy(master);
    s->Unlock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (DacOutputThreadsRunning() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(DacOutputThreadsRunning(), 0);
    EXPECT_EQ(s->VoiceCount(), 0);
    System::DestroyForTest(s);
    EXPECT_TRUE(allocator.live.empty());
}

} // namespace
} // namespace audiotest
