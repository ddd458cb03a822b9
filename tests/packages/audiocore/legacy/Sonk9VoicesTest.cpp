// Legacy sounds: pitch ratios, azimuth panning, voice allocation and stealing, stream packet
// queues, and streamed PCM sounds played through the mixer.
#include "Sonk9TestSupport.h"

#include "packages/audiocore/modules/UlmtServices.h"

#include <cstring>

using namespace sonk9test;

namespace {

TEST(Sonk9Pitch, CentsToRatio)
{
    // Unity is 4096 and an octave doubles or halves it. Inside an octave the results are coarser
    // than the exact power of two: 1199 cents gives 8176, where the exact value is about 8187. The
    // negative cases pin the way octaves are split: -1 is 1199 cents of the octave below, so 8176
    // / 2 = 4088, and -1201 is one octave further down at 2044.
    struct Case {
        int cents;
        uint16_t ratio;
    } cases[] = {{0, 4096},     {1200, 8192}, {-1200, 2048}, {100, 4336}, {-1, 4088},
                 {1199, 8176},  {2400, 16384}, {-2400, 1024}, {-1201, 2044}};
    for (const Case& c : cases)
        EXPECT_EQ(Sonk9::CentsToRatio(c.cents), c.ratio) << c.cents;
}

TEST_F(Sonk9Test, AzimuthPansBetweenTheTwoNearestSpeakers)
{
    // A full turn is 65536 azimuth units, so 0x2000 is 45° and 0xE000 is 315°. The first five rows
    // hit a speaker exactly and must leave its neighbours silent. Halfway between two speakers
    // both get 180 / 255, about 0.706, which keeps the summed power near 1. The 0xF000 row covers
    // the wrap, where the two nearest speakers are 4 and 0.
    struct Case {
        uint16_t azimuth;
        float gains[6];
    } cases[] = {
        {0x0000, {1, 0, 0, 0, 0, 0}},
        {0x2000, {0, 1, 0, 0, 0, 0}},
        {0x6000, {0, 0, 1, 0, 0, 0}},
        {0xA000, {0, 0, 0, 1, 0, 0}},
        {0xE000, {0, 0, 0, 0, 1, 0}},
        {0x1000, {180 / 255.0f, 180 / 255.0f, 0, 0, 0, 0}},
        {0xF000, {180 / 255.0f, 0, 0, 0, 180 / 255.0f, 0}},
    };
    // The voice is not allocated first: SetSpeakerGains works from the record's azimuth and
    // lowFrequencyOnly fields alone.
    Sonk9::VoiceRecord* v = Sonk9::GetVoice(2);
    for (const Case& c : cases) {
        v->azimuth = c.azimuth;
        v->lowFrequencyOnly = 0;
        Sonk9::SetSpeakerGains(2);
        const float* g = Sonk9::SpeakerGains(2);
        for (int o = 0; o < 6; ++o)
            EXPECT_NEAR(g[o], c.gains[o], 1e-6f) << std::hex << c.azimuth << " output " << o;
    }
    // AzimuthGain takes just the high byte of the azimuth, so 0x10 here is the 0x1000 row above,
    // before the division by 255.
    EXPECT_EQ(Sonk9::AzimuthGain(0, 0x10), 180);
    EXPECT_EQ(Sonk9::AzimuthGain(1, 0x10), 180);
    // The azimuth is still 0xF000 from the last row, so the zeros on outputs 0 to 4 prove that the
    // low-frequency flag overrides panning instead of adding to it.
    v->lowFrequencyOnly = 1;
    Sonk9::SetSpeakerGains(2);
    const float* g = Sonk9::SpeakerGains(2);
    EXPECT_EQ(g[5], 1.0f);
    EXPECT_EQ(g[0] + g[1] + g[2] + g[3] + g[4], 0.0f);
}

TEST_F(Sonk9Test, SpeakerGainsReachTheMixerScaledByVolume)
{
    Sonk9::VoiceRecord* v = Sonk9::GetVoice(1);
    v->azimuth = 0x2000;
    v->lowFrequencyOnly = 0;
    // Full volume is 127 and the long constant is 1 / 127, so the target works out near 0.5. The
    // expected value repeats the same factors because the comparison is exact, and another
    // grouping could round differently.
    v->mixVolume = 127;
    v->gain = 0.5f;
    Sonk9::SetSpeakerGains(1);
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(1);
    // The flag goes up together with the new targets.
    EXPECT_EQ(mv->gainsChanged, 1);
    EXPECT_EQ(mv->targetGains[1], static_cast<float>(127 * 0.5f * 0.007874015718698502));
    EXPECT_EQ(mv->targetGains[0], 0.0f);
}

TEST_F(Sonk9Test, ASoundTakesOneVoicePerChannelWithTheLowestAsMaster)
{
    int32_t handle = -1;
    // The return value is the master's voice index. The handle carries that index in its low byte
    // and a non-zero part above it, which is why it is at least 256 and can't be mistaken for a
    // bare index.
    int master = Sonk9::AllocateVoices(2, 50, &handle, 0, 8);
    EXPECT_EQ(master, 0);
    EXPECT_EQ(handle & 0xFF, 0);
    EXPECT_GE(handle, 256);
    EXPECT_TRUE(Sonk9::IsValidHandle(handle));
    EXPECT_EQ(Sonk9::GetVoice(1)->master, 0);
    // Only the master holds the handle. The other voice points back through its master field, and
    // MemberIndex is the inverse of the master's members list.
    EXPECT_EQ(Sonk9::GetVoice(1)->handle, -1);
    EXPECT_EQ(Sonk9::GetVoice(0)->members[1], 1);
    EXPECT_EQ(Sonk9::MemberIndex(1), 1);
    EXPECT_EQ(Sonk9::MemberIndex(0), 0);

    EXPECT_EQ(Sonk9::StopSound(handle), 0);
    EXPECT_FALSE(Sonk9::IsValidHandle(handle));
    // Stopping makes the handle stale at once, without an UpdateVoices call, so a late second stop
    // or pitch change can't touch a new sound on the same voice.
    EXPECT_EQ(Sonk9::StopSound(handle), Sonk9::kErrBadHandle);
    EXPECT_EQ(Sonk9::StopSound(-5), Sonk9::kErrBadHandle);
    EXPECT_EQ(Sonk9::SetSoundPitch(handle, 4096), Sonk9::kErrBadHandle);
}

TEST_F(Sonk9Test, FreeVoicesGoOldestFirstThenTheLowestPriorityIsStolen)
{
    int32_t h[8];
    for (int i = 0; i < 8; ++i) {
        // Voice 5 gets priority 10 and the rest 60. The UpdateVoices call after each allocation
        // gives the voices different ages, which the stealing order below depends on.
        ASSERT_EQ(Sonk9::AllocateVoices(1, static_cast<uint8_t>(i == 5 ? 10 : 60), &h[i], 0, 8), i);
        Sonk9::UpdateVoices();
    }
    // Voice 3 is freed at a later tick than voice 6: 6 is older and goes first.
    Sonk9::StopSound(h[6]);
    // This update separates the two stops by a tick. Without it both voices would be freed at the
    // same time and their order would not show which is older.
    Sonk9::UpdateVoices();
    Sonk9::StopSound(h[3]);
    int32_t a = -1, b = -1;
    EXPECT_EQ(Sonk9::AllocateVoices(1, 60, &a, 0, 8), 6);
    EXPECT_EQ(Sonk9::AllocateVoices(1, 60, &b, 0, 8), 3);
    // All busy: the priority-10 voice is stolen first, then the oldest of priority 60 (voice 0).
    int32_t c = -1, d = -1;
    EXPECT_EQ(Sonk9::AllocateVoices(1, 60, &c, 0, 8), 5);
    EXPECT_FALSE(Sonk9::IsValidHandle(h[5]));
    // Voices 6, 3 and 5 have been taken again by now and are younger than voice 0. Voice 5 also
    // rose to priority 60, so age alone decides.
    EXPECT_EQ(Sonk9::AllocateVoices(1, 60, &d, 0, 8), 0);
    EXPECT_FALSE(Sonk9::IsValidHandle(h[0]));
    // A one-channel request takes one voice, so the next oldest sound keeps playing.
    EXPECT_TRUE(Sonk9::IsValidHandle(h[1]));
    // A lower priority steals nothing of a higher one.
    int32_t e = -1;
    EXPECT_EQ(Sonk9::AllocateVoices(1, 20, &e, 0, 8), Sonk9::kErrNoSlot);
    EXPECT_TRUE(Sonk9::IsValidHandle(d));
}

class Sonk9NoEqualStealTest : public Sonk9Test {
protected:
    void SetUp() override
    {
        // The setting has to be in place before the base SetUp runs, so that whatever is started
        // there already refuses equal-priority stealing.
        stealEqual = 0;
        Sonk9Test::SetUp();
    }
};

TEST_F(Sonk9NoEqualStealTest, EqualPriorityIsNotStolenWhenTheConfigurationForbidsIt)
{
    int32_t h = -1;
    for (int i = 0; i < 8; ++i)
        ASSERT_GE(Sonk9::AllocateVoices(1, 60, &h, 0, 8), 0);
    EXPECT_EQ(Sonk9::AllocateVoices(1, 60, &h, 0, 8), Sonk9::kErrNoSlot);
    // One step more priority is enough: 61 beats 60 and voice 0 is given up.
    EXPECT_EQ(Sonk9::AllocateVoices(1, 61, &h, 0, 8), 0);
}

// A stream channel's memory with its packet ring, and what the queue told it.
struct StreamFixture {
    // The size is in bytes and the vector holds 8-byte words, so a need of 100 bytes gives 13
    // words, or 104 bytes. The extra word covers the remainder, and the word type keeps the memory
    // aligned to 8.
    explicit StreamFixture(int packets) : memory(Sonk9::StreamMemSize(packets) / 8 + 1) {}
    uint32_t Size() const { return static_cast<uint32_t>(memory.size() * 8); }
    std::vector<uint64_t> memory;
    // Both lists are filled by the callbacks below, in the order in which notifications are
    // delivered.
    std::vector<void*> released;
    std::vector<int32_t> consumed;
};

void OnRelease(void* data, void* user)
{
    // The user pointer is the fixture given to Register. One call is made for a packet, not one
    // per channel, and data is the first channel's buffer.
    static_cast<StreamFixture*>(user)->released.push_back(data);
}
void OnConsumed(int, int32_t samples, void* user)
{
    static_cast<StreamFixture*>(user)->consumed.push_back(samples);
}

class Sonk9StreamTest : public Sonk9Test {
protected:
    // The stream keeps the fixture's address and its memory, so the fixture must neither move nor
    // be destroyed before UnregisterStream.
    int Register(StreamFixture& f)
    {
        return Sonk9::RegisterStream(&OnRelease, &OnConsumed, &f, f.memory.data(), f.Size());
    }
    // Starts a sound at 48 kHz with the default speaker position for each channel. A positive
    // result is the sound's handle and a negative one an error. The parameters live in the test
    // class, so the pointer passed on stays valid after this method returns.
    int32_t Start(int stream, int channels, int codec = 8)
    {
        Sonk9::StreamFormat format{48000, static_cast<uint8_t>(channels), static_cast<uint8_t>(codec)};
        Sonk9::HeaderInfo header{};
        for (int c = 0; c < channels; ++c)
            header.azimuths[c] = Sonk9::DefaultAzimuth(channels, c);
        header.subFormat = 0;
        params = Sonk9::SoundParams{0, 4096, 127, 127, 4096, 65535.0f, 0.0f};
        return Sonk9::StartSound(stream, format, header, &params);
    }
    Sonk9::SoundParams params{};
};

TEST_F(Sonk9StreamTest, ThirtySlotsHoldAtMostTwentyNineQueuedPackets)
{
    StreamFixture f(30);
    int s = Register(f);
    ASSERT_GE(s, 0);
    ASSERT_GE(Start(s, 1), 0);
    int16_t data[4] = {};
    for (int i = 0; i < 29; ++i)
        ASSERT_EQ(Sonk9::SubmitPacket(s, {4, {data}, {8}}), i);
    // One of the 30 slots stays empty, so the ring is full at 29 packets and the next submit is
    // refused without changing the count.
    EXPECT_EQ(Sonk9::FreePacketSlots(s), 0);
    EXPECT_EQ(Sonk9::SubmitPacket(s, {4, {data}, {8}}), Sonk9::kErrQueueFull);
    EXPECT_EQ(Sonk9::BufferedSamples(s), 29 * 4);
    EXPECT_EQ(Sonk9::SubmitPacket(s + 1, {4, {data}, {8}}), Sonk9::kErrNoStream);
    // The sound is stopped before its stream is unregistered, so no voice still refers to the ring
    // when the fixture goes away.
    Sonk9::StopStreamSound(s);
    Sonk9::UnregisterStream(s);
}

TEST_F(Sonk9StreamTest, APacketIsReleasedOnceEveryChannelHasMovedPastIt)
{
    StreamFixture f(8);
    int s = Register(f);
    ASSERT_GE(Start(s, 2), 0);
    int16_t a0[2], a1[2], b0[2], b1[2];
    ASSERT_EQ(Sonk9::SubmitPacket(s, {2, {a0, a1}, {4, 4}}), 0);
    // The top bit of the sample count marks the packet as a continuation. FetchPacket strips it
    // from the count and reports it through the separate flag.
    ASSERT_EQ(Sonk9::SubmitPacket(s, {2 | 0x80000000u, {b0, b1}, {4, 4}}), 1);
    uint32_t count = 0;
    bool continuation = true;
    // Each channel has its own read position, so channel 0 can run ahead to b0 while channel 1 has
    // not started.
    EXPECT_EQ(Sonk9::FetchPacket(s, 0, &count, &continuation), a0);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(continuation);
    EXPECT_EQ(Sonk9::FetchPacket(s, 0, &count, &continuation), b0);
    EXPECT_TRUE(continuation);
    // Releases are only queued by FetchPacket. The callback runs from DispatchNotifications, so
    // each check needs a dispatch before it.
    Sonk9::DispatchNotifications();
    EXPECT_TRUE(f.released.empty()); // channel 1 has not fetched packet 0 yet
    EXPECT_EQ(Sonk9::FetchPacket(s, 1, &count, &continuation), a1);
    Sonk9::DispatchNotifications();
    // Channel 1 is still reading a1, so packet 0 must stay. Its next fetch moves it on and lets
    // the packet go.
    EXPECT_TRUE(f.released.empty());
    EXPECT_EQ(Sonk9::FetchPacket(s, 1, &count, &continuation), b1);
    Sonk9::DispatchNotifications();
    EXPECT_EQ(f.released, (std::vector<void*>{a0}));
    // Nothing queued on channel 0: null, but the second packet is released on the way.
    EXPECT_EQ(Sonk9::FetchPacket(s, 0, &count, &continuation), nullptr);
    Sonk9::DispatchNotifications();
    EXPECT_EQ(f.released, (std::vector<void*>{a0, b0}));
    // Two packets of two samples are still counted although both were fetched: only reported
    // consumption lowers the total.
    EXPECT_EQ(Sonk9::BufferedSamples(s), 4);
    Sonk9::ReportConsumed(s, 0, 2); // not the reference channel
    EXPECT_EQ(Sonk9::BufferedSamples(s), 4);
    // Channel 1 is the reference channel of this stereo stream, so its report takes 4 down to 1,
    // and it is the one report that reaches the callback.
    Sonk9::ReportConsumed(s, 1, 3);
    EXPECT_EQ(Sonk9::BufferedSamples(s), 1);
    Sonk9::DispatchNotifications();
    EXPECT_EQ(f.consumed, (std::vector<int32_t>{3}));
    Sonk9::StopStreamSound(s);
    Sonk9::UnregisterStream(s);
}

TEST_F(Sonk9StreamTest, AFullNotificationListIsDispatchedRatherThanOverrun)
{
    StreamFixture f(8);
    int s = Register(f);
    ASSERT_GE(Start(s, 1), 0);
    // 150 consumption notices between two dispatches: none is lost.
    for (int i = 0; i < 150; ++i)
        Sonk9::ReportConsumed(s, 0, 1);
    EXPECT_GE(f.consumed.size(), 96u); // the first full list went out on its own
    Sonk9::DispatchNotifications();
    // The explicit dispatch delivers the remainder, at most 150 - 96 = 54 notices.
    EXPECT_EQ(f.consumed.size(), 150u);
    Sonk9::StopStreamSound(s);
    Sonk9::UnregisterStream(s);
}

TEST_F(Sonk9StreamTest, StreamedSoundsNeverStealEachOther)
{
    std::vector<StreamFixture> f;
    // Register stores the address of each fixture. Growing the vector would move them and leave
    // the streams with dangling pointers.
    f.reserve(5);
    std::vector<int> streams;
    for (int i = 0; i < 5; ++i) {
        f.emplace_back(4);
        streams.push_back(Register(f.back()));
        ASSERT_GE(streams.back(), 0);
    }
    // Four stereo streams use up all eight voices.
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(Start(streams[i], 2), 0) << i;
    // All streams start with the same parameters, and ordinary sounds of equal priority can
    // replace each other under this configuration. The refusal therefore comes from the voices
    // belonging to streams, and the stream remembers the error as its sound.
    EXPECT_EQ(Start(streams[4], 1), Sonk9::kErrNoSlot);
    EXPECT_EQ(Sonk9::StreamSound(streams[4]), Sonk9::kErrNoSlot);
    for (int s : streams) {
        Sonk9::StopStreamSound(s);
        Sonk9::UnregisterStream(s);
    }
}

TEST_F(Sonk9StreamTest, APcmPacketThenAnEmptyQueueGivesItsSamplesThenZerosThenNothing)
{
    StreamFixture f(8);
    int s = Register(f);
    int32_t handle = Start(s, 1);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Sonk9::FindStreamOfSound(handle & 0xFF), s);
    std::vector<int16_t> pcm(100);
    // The ramp runs from -15000 to 14700, so a shifted, repeated or wrongly signed sample shows
    // up.
    for (int i = 0; i < 100; ++i)
        pcm[i] = static_cast<int16_t>(i * 300 - 15000);
    ASSERT_EQ(Sonk9::SubmitPacket(s, {100, {pcm.data()}, {200}}), 0);
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(handle & 0xFF);
    ASSERT_NE(mv->source, nullptr);
    float scratch[300], out[300];
    // The fill of 7 would expose output the source left unwritten. It must write zeros after
    // sample 100 itself.
    std::fill(out, out + 300, 7.0f);
    // The result counts real samples only: 100 of the 256 requested. With the queue empty the next
    // call returns 0.
    EXPECT_EQ(mv->source->process(mv->source, 256, scratch, out, 0), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[i], static_cast<float>(pcm[i])) << i;
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(mv->source->process(mv->source, 256, scratch, out, 0), 0);
    Sonk9::DispatchNotifications();
    EXPECT_EQ(f.consumed, (std::vector<int32_t>{100}));
    EXPECT_EQ(Sonk9::BufferedSamples(s), 0);
    Sonk9::StopStreamSound(s);
    Sonk9::UnregisterStream(s);
}

TEST_F(Sonk9StreamTest, AStereoPcmStreamPlaysThroughTheMixerOnItsSpeakers)
{
    StreamFixture f(8);
    int s = Register(f);
    int32_t handle = Start(s, 2);
    ASSERT_GE(handle, 0);
    int master = handle & 0xFF;
    EXPECT_EQ(Sonk9::GetVoice(master)->effectivePitch, 4096);
    std::vector<int16_t> left(512), right(512);
    // The channels carry opposite ramps, so swapped or mixed channels can't pass.
    for (int i = 0; i < 512; ++i) {
        left[i] = static_cast<int16_t>(i);
        right[i] = static_cast<int16_t>(-i);
    }
    ASSERT_EQ(Sonk9::SubmitPacket(s, {512, {left.data(), right.data()}, {1024, 1024}}), 0);
    std::vector<float> outs[6];
    float* p[6];
    for (int o = 0; o < 6; ++o) {
        outs[o].assign(512, 0.0f);
        p[o] = outs[o].data();
    }
    // 512 samples are two mixer blocks of 256, which also checks that the source carries on
    // smoothly from one block to the next.
    Sonk9::MixChunks(p, 512);
    // Channel 0 sits at 315° (speaker 4), channel 1 at 45° (speaker 1), at unity gain.
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(outs[4][k], Scaled(static_cast<float>(k))) << k;
        ASSERT_EQ(outs[1][k], Scaled(static_cast<float>(-k))) << k;
        ASSERT_EQ(outs[0][k] + outs[2][k] + outs[3][k] + outs[5][k], 0.0f) << k;
    }
    Sonk9::DispatchNotifications();
    int32_t total = 0;
    for (int32_t c : f.consumed)
        total += c;
    EXPECT_EQ(total, 260); // the first block with its look-ahead; the second reports on the next call

    // Half the pitch: the resampler steps at 0.5.
    EXPECT_EQ(Sonk9::SetSoundPitch(handle, 2048), master);
    EXPECT_EQ(Sonk9::SetSoundPitch(handle, 2048), 0);
    EXPECT_EQ(Sonk9::GetVoice(master)->effectivePitch, 2048);
    EXPECT_EQ(Sonk9::StopStreamSound(s), 0);
    // After a stop the stream has no sound, shown as -1, which differs from the error kept after a
    // failed start.
    EXPECT_EQ(Sonk9::StreamSound(s), -1);
    EXPECT_FALSE(Sonk9::IsValidHandle(handle));
    EXPECT_EQ(Sonk9::GetMixerVoice(master)->state, Sonk9::kMixerIdle);
    Sonk9::UnregisterStream(s);
}

TEST_F(Sonk9StreamTest, SixChannelSoundsSendTheLastMemberToTheLowFrequencyOutput)
{
    StreamFixture f(8);
    int s = Register(f);
    int32_t handle = Start(s, 6);
    ASSERT_GE(handle, 0);
    int master = handle & 0xFF;
    const Sonk9::VoiceRecord* m = Sonk9::GetVoice(master);
    int lfe = m->members[5];
    EXPECT_EQ(Sonk9::GetVoice(lfe)->lowFrequencyOnly, 1);
    EXPECT_EQ(Sonk9::SpeakerGains(lfe)[5], 1.0f);
    // The second of six channels is straight ahead, so all of its signal goes to speaker 0.
    EXPECT_EQ(Sonk9::GetVoice(m->members[1])->azimuth, 0);
    EXPECT_EQ(Sonk9::SpeakerGains(m->members[1])[0], 1.0f);
    Sonk9::StopStreamSound(s);
    Sonk9::UnregisterStream(s);
}

TEST(Sonk9Library, OperationsBeforeStartUpAnswerNotInitialised)
{
    EXPECT_FALSE(Sonk9::IsInitialised());
    EXPECT_EQ(Sonk9::Shutdown(), Sonk9::kErrNotRunning);
    // 256 has the form of a real handle, so the error comes from the library being down and not
    // from the handle check.
    EXPECT_EQ(Sonk9::StopSound(256), Sonk9::kErrNotInitialised);
    EXPECT_EQ(Sonk9::SetSoundPitch(256, 1), Sonk9::kErrNotInitialised);
    EXPECT_EQ(Sonk9::StopStreamSound(0), Sonk9::kErrNotInitialised);
    Sonk9::Packet packet{};
    EXPECT_EQ(Sonk9::SubmitPacket(0, packet), Sonk9::kErrNotInitialised);
}

} // namespace

namespace {

class Sonk9StartTest : public audiotest::AudioCoreTest {};

TEST_F(Sonk9StartTest, AFailedStartUpAllocationLeavesTheLibraryDownAndNothingAllocated)
{
    Sonk9::Config c;
    Sonk9::GetDefaultConfig(&c);
    c.voices = 8;
    c.randomSeed = 77;
    Sonk9::SetConfig(&c);
    // The count is compared with this baseline because the fixture may already hold allocations of
    // its own.
    size_t baseline = allocator.live.size();
    for (const char* label : {"Common Voice State", "Platform voices", "Bank List Array", "Azimuth to Spkr Table",
                              "Mixer Voice State", "Mixer Ping Pong Temp Buf", "Mixer Output Buffer"}) {
        // Each pass lets a different start-up allocation fail. Whatever Init had obtained before
        // that point must be given back.
        allocator.failLabel = label;
        allocator.failSkip = 0;
        EXPECT_NE(Sonk9::Init(), 0) << label;
        EXPECT_FALSE(Sonk9::IsInitialised()) << label;
        EXPECT_EQ(allocator.live.size(), baseline) << label;
    }
    allocator.failLabel.clear();
    ASSERT_EQ(Sonk9::Init(), 0);
    // A second Init succeeds but is not counted: one Shutdown is enough, and the next finds
    // nothing running.
    EXPECT_EQ(Sonk9::Init(), 0);
    // Start-up seeds the module system's random generator.
    uint32_t words[6];
    Ulmt::SeedRandomState(words, 77);
    // RandomStep advances a private state made from the same seed, 77. The values agree only if
    // nothing has drawn a number since start-up.
    EXPECT_EQ(Ulmt::Random(), Ulmt::RandomStep(words));
    EXPECT_EQ(Sonk9::Shutdown(), 0);
    EXPECT_EQ(Sonk9::Shutdown(), Sonk9::kErrNotRunning);
}

} // namespace
