/*
 * Drives voices, chains of plug-ins mixed one frame at a time, using scripted probes and a
 * recording source in place of real plug-ins. A voice is created at once but is listed by a later
 * frame step, so tests run ProcessFrame or MixOneFrame before they check. The cases go from mix
 * order, tails and partial source passes to failed construction, scratch memory and interleaving.
 * The throttle tests replace the time-stamp source, so the load they measure does not depend on
 * the machine.
 */
#include "AudioTestSupport.h"

#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/zt/util/Stopwatch.h"

#include <deque>
#include <numeric>

namespace audiotest {
namespace {

struct VoiceTest : AudioCoreTest {
    // A voice of probes; returns the voice and fills `instances`.
    Voice* ProbeVoice(uint8_t order, std::vector<ProbeScript*> scripts, uint8_t channels = 1)
    {
        std::vector<PlugInSpec> specs;
        // The loop variable is a reference, so each spec holds the address of an element of the
        // scripts parameter. That vector dies on return, so the plug-ins must have read their
        // script pointer by the time Create is done.
        for (ProbeScript*& s : scripts)
            specs.push_back(PlugInSpec{&s, &gProbeDescriptor, channels});
        return Voice::Create(order, int(specs.size()), specs.data(), nullptr, system);
    }
    Voice* SourceVoice(RecordingSourceScript* source, std::vector<ProbeScript*> scripts, uint8_t channels = 1)
    {
        std::vector<PlugInSpec> specs;
        specs.push_back(PlugInSpec{&source, &gRecordingSourceDescriptor, channels});
        for (ProbeScript*& s : scripts)
            specs.push_back(PlugInSpec{&s, &gProbeDescriptor, channels});
        return Voice::Create(10, int(specs.size()), specs.data(), nullptr, system);
    }
    void TearDown() override
    {
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    // Scripts live as long as the fixture, past the voices that point at them.
    ProbeScript& S() { return scripts.emplace_back(); }
    // A deque, because emplace_back leaves references to earlier elements valid and the tests hold
    // several at once.
    std::deque<ProbeScript> scripts;
};

TEST_F(VoiceTest, VoicesOfEqualMixOrderRunNewestFirstAndTheMasterLast)
{
    std::vector<int> log;
    ProbeScript &a = S(), &b = S(), &m = S();
    a.log = b.log = m.log = &log;
    a.id = 1, b.id = 2, m.id = 3;
    ProbeVoice(255, {&m});
    ProbeVoice(5, {&a});
    ProbeVoice(5, {&b});
    MixContext* c = NewContext();
    MixOneFrame(c);
    // Order 255 runs last although that voice was made first; the two voices of order 5 run in
    // reverse order of creation.
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(system->VoiceCount(), 3);
}

TEST_F(VoiceTest, NewVoiceRunsFromTheNextFrameStepAndRestartsItsLaterPlugIns)
{
    ProbeScript &first = S(), &second = S();
    Voice* v = ProbeVoice(1, {&first, &second});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(system->VoiceCount(), 0); // listed by the add-voice command
    MixContext* c = NewContext();
    MixOneFrame(c);
    MixOneFrame(c);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(first.restarts, 0); // plug-in 0 is never told to restart
    EXPECT_EQ(second.restarts, 1);
    EXPECT_EQ(v->primedCount, 2);
    EXPECT_EQ(v->creationFrame, 1u);
}

TEST_F(VoiceTest, SilentSourceWithoutTailSkipsTheChain)
{
    ProbeScript &source = S(), &after = S();
    source.result = 0;
    ProbeVoice(1, {&source, &after});
    MixContext* c = NewContext();
    EXPECT_EQ(MixOneFrame(c), 0);
    EXPECT_EQ(after.calls, 0);
}

TEST_F(VoiceTest, TailOfAThousandSamplesRingsOutForFourFrames)
{
    ProbeScript &source = S(), &reverb = S();
    source.result = 0;
    reverb.tail = 1000.0f;
    Voice* v = ProbeVoice(1, {&source, &reverb});
    EXPECT_EQ(v->tail, 1000.0f);
    MixContext* c = NewContext();
    std::vector<int> results;
    for (int f = 0; f < 6; ++f)
        results.push_back(MixOneFrame(c));
    // The silent count goes 256, 512, 768, 1024. The fourth frame still runs because 768 is below
    // the tail of 1000, the fifth does not because 1024 has passed it, and the count then stays
    // put.
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(reverb.calls, 4);
    EXPECT_EQ(v->silentCount, 1024.0f);
    // The chain ran on silence.
    for (float x : reverb.firstChannel)
        EXPECT_EQ(x, 0.0f);
    // A source producing again clears the silent count.
    source.result = 1;
    MixOneFrame(c);
    EXPECT_EQ(v->silentCount, 0.0f);
}

TEST_F(VoiceTest, SourceSectionAssemblesAFrameFromShortPasses)
{
    std::vector<float> ramp(1000);
    // Sample i has the value i, so a lost, repeated or shifted sample shows up at its own index.
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    RecordingSourceScript source;
    source.samples = ramp.data();
    source.length = 1000;
    source.perPass = 100;
    ProbeScript &after = S();
    SourceVoice(&source, {&after});
    MixContext* c = NewContext();
    MixOneFrame(c);
    // Each pass asks only for what the frame still lacks, so after two passes of 100 the last one
    // wants 256 - 200 = 56.
    EXPECT_EQ(source.passes, 3); // 100, 100, 56
    EXPECT_EQ(source.lastWanted, 56);
    ASSERT_EQ(after.firstChannel.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(after.firstChannel[i], float(i)) << i;
    MixOneFrame(c);
    EXPECT_EQ(after.firstChannel[0], 256.0f);
    EXPECT_EQ(after.firstChannel[255], 511.0f);
}

TEST_F(VoiceTest, SourceStoppingMidFrameLeavesTheRestSilent)
{
    std::vector<float> ones(100, 1.0f);
    RecordingSourceScript source;
    source.samples = ones.data();
    source.length = 100;
    source.perPass = 256;
    ProbeScript &after = S();
    Voice* v = SourceVoice(&source, {&after});
    MixContext* c = NewContext();
    // Leave stale data where the rest of the frame goes.
    for (float& x : c->buffers[2])
        x = 9.0f;
    // The 100 samples delivered before the source ran out are enough for the frame to count as
    // audible, and the rest of it must be cleared, not left at 9.
    EXPECT_EQ(MixOneFrame(c), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(after.firstChannel[i], i < 100 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(v->state, kVoiceReleasing);
    // Without a tail the next frame skips the chain and the frame step stops the voice.
    EXPECT_EQ(MixOneFrame(c), 0);
    system->ProcessFrame();
    EXPECT_EQ(v->state, kVoiceStopped);
    EXPECT_EQ(v->stopReason, uint32_t(kStopFinished));
    EXPECT_EQ(system->StoppedVoices(), v);
    Voice::Destroy(v);
    system->ProcessFrame();
    EXPECT_EQ(system->StoppedVoices(), nullptr);
}

TEST_F(VoiceTest, SourceAnsweringWithoutASampleEndsThePass)
{
    std::vector<float> ones(1000, 1.0f);
    RecordingSourceScript source;
    source.samples = ones.data();
    source.length = 1000;
    source.perPass = 0; // claims signal, delivers nothing
    ProbeScript &after = S();
    SourceVoice(&source, {&after});
    MixContext* c = NewContext();
    EXPECT_EQ(MixOneFrame(c), 0);
    // The first empty pass changes the context's format (a format announcement), so the chain
    // runs once more; the second empty pass in an unchanged format ends the section.
    EXPECT_EQ(source.passes, 2);
    EXPECT_EQ(after.calls, 0);
}

TEST_F(VoiceTest, UnlistableVoiceIsStoppedWithReasonOne)
{
    ProbeScript &p = S();
    // Set after the fixture built the system, so only the list allocation made when the voice is
    // added fails; the voice itself is created.
    allocator.failLabel = "zt::audio::core::System::mpVoiceListNodes";
    Voice* v = ProbeVoice(1, {&p});
    system->ProcessFrame();
    EXPECT_EQ(v->state, kVoiceStopped);
    EXPECT_EQ(v->stopReason, uint32_t(kStopListFull));
    EXPECT_EQ(system->VoiceCount(), 0);
    EXPECT_EQ(system->StoppedVoices(), v);
    allocator.failLabel.clear();
    Voice::Destroy(v);
    system->ProcessFrame();
    EXPECT_EQ(system->StoppedVoices(), nullptr);
    EXPECT_EQ(p.releases, 1);
    EXPECT_EQ(p.destroys, 1);
}

TEST_F(VoiceTest, FailedConstructReleasesEveryInstanceBuilt)
{
    ProbeScript &a = S(), &b = S(), &c = S();
    // The second of three constructors fails. Its own instance is released and destroyed like the
    // first, and the third is never built.
    b.failConstruct = true;
    EXPECT_EQ(ProbeVoice(1, {&a, &b, &c}), nullptr);
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(a.destroys, 1);
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(b.destroys, 1);
    EXPECT_EQ(c.releases, 0);
    // No add-voice command may stay queued, since it would refer to a voice that no longer exists.
    EXPECT_EQ(system->CommandBytesUsed(), 0u);
}

TEST_F(VoiceTest, ScratchStackRefusesTakesPastItsArea)
{
    MixContext* c = NewContext();
    uint8_t* top = c->scratch.Top();
    void* a = c->scratch.Take(30000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // Asks for 736 bytes with 720 left. The refusal must not move the top, or the next take of 720
    // would fail as well.
    EXPECT_EQ(c->scratch.Take(30720 - 30000 + 16), nullptr);
    EXPECT_NE(c->scratch.Take(720), nullptr);
    EXPECT_EQ(c->scratch.Take(1), nullptr);
    c->scratch.Restore(top);
    EXPECT_NE(c->scratch.Take(30720), nullptr);
    // Rounding this size up to a multiple of 16 in 32 bits would wrap to 0, so the limit has to
    // hold for huge sizes too.
    EXPECT_EQ(c->scratch.Take(0xFFFFFFF8u), nullptr);
}

TEST(AudioVoice, InterleaveWritesOnlyStandardLayouts)
{
    alignas(16) static float samples[6 * 256];
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 256; ++i)
            samples[k * 256 + i] = float(k * 1000 + i);
    BufferDesc desc{nullptr, samples, 0, 256, 64};
    float out[6 * 4] = {};
    // Three channels is not a layout it knows: the output pointer comes back unadvanced. On
    // success it comes back past the written samples, 6 * 4 = 24 floats on.
    EXPECT_EQ(InterleaveChannels(out, &desc, 3, 4), out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(InterleaveChannels(out, &desc, 6, 4), out + 24);
    // front left, front right, centre, low frequency, rear left, rear right
    const float frame1[6] = {1, 2001, 1001, 5001, 3001, 4001};
    // Input channels 0, 2, 1, 5, 3, 4 land in output slots 0 to 5; 2001 in slot 1 is sample 1 of
    // channel 2.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[6 + k], frame1[k]);
    EXPECT_EQ(InterleaveChannels(out, &desc, 2, 2), out + 4);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 1001.0f);
}

// ---- the CPU-load throttle ----

std::atomic<uint64_t> gFakeStamp{0};
// Makes measured time depend on how often the clock is read, not on real speed. fetch_add returns
// the old value, so successive reads are exactly 1000000 apart.
uint64_t FakeStamp()
{
    return gFakeStamp.fetch_add(1000000); // every read a million ticks later
}

struct ThrottleTest : VoiceTest {
    void SetUp() override
    {
        VoiceTest::SetUp();
        zt::core::timer::SetTimeStampSource(&FakeStamp);
    }
    void TearDown() override
    {
        zt::core::timer::SetTimeStampSource(nullptr);
        VoiceTest::TearDown();
    }
};

TEST_F(ThrottleTest, LimitOfOneHundredNeverStopsAVoice)
{
    ProbeScript &a = S(), &b = S();
    Voice* va = ProbeVoice(1, {&a});
    Voice* vb = ProbeVoice(1, {&b});
    system->ProcessFrame();
    // Priority 0 makes va the likeliest victim; if the limit of 100 let anything be stopped, it
    // would be this voice.
    Voice::SetPriorityDeferred(va, 0.0f);
    system->ProcessFrame();
    EXPECT_EQ(va->priority, 0.0f);
    system->cpuLoadLimit = 100.0f;
    MixContext* c = NewContext();
    system->cpuLoadMeter.Init(system);
    for (int f = 0; f < 5; ++f) {
        system->cpuLoadMeter.Update();
        MixOneFrame(c);
    }
    EXPECT_EQ(va->state, kVoicePlaying);
    EXPECT_EQ(vb->state, kVoicePlaying);
}

TEST_F(ThrottleTest, OverBudgetStopsLowPriorityVoicesButNeverDefaultOnes)
{
    ProbeScript &a = S(), &b = S(), &d = S();
    Voice* low = ProbeVoice(1, {&a});
    Voice* mid = ProbeVoice(1, {&b});
    Voice* normal = ProbeVoice(1, {&d});
    system->ProcessFrame();
    Voice::SetPriorityDeferred(low, 10.0f);
    Voice::SetPriorityDeferred(mid, 50.0f);
    system->ProcessFrame();
    system->cpuLoadLimit = 1.0f; // every frame costs millions of fake ticks: far over budget
    system->cpuLoadMeter.Init(system);
    MixContext* c = NewContext();
    system->cpuLoadMeter.Update();
    EXPECT_EQ(low->state, kVoiceStopped);
    EXPECT_EQ(low->stopReason, uint32_t(kStopThrottled));
    EXPECT_EQ(low->cost, 0.0f);
    // Further frames keep the load over the limit until mid goes too; normal, left at the priority
    // it was created with, survives.
    for (int f = 0; f < 4; ++f) {
        MixOneFrame(c);
        system->cpuLoadMeter.Update();
    }
    EXPECT_EQ(mid->state, kVoiceStopped);
    EXPECT_EQ(normal->state, kVoicePlaying);
    EXPECT_EQ(system->VoiceCount(), 1);
    Voice::Destroy(low);
    Voice::Destroy(mid);
    system->ProcessFrame();
}

TEST_F(ThrottleTest, VictimOrderIsPriorityThenYoungestThenOldest)
{
    ProbeScript* s[3] = {&S(), &S(), &S()};
    Voice* old1 = ProbeVoice(1, {s[0]});
    Voice* old2 = ProbeVoice(1, {s[1]});
    system->ProcessFrame(); // both listed, created in frame 1
    system->ProcessFrame();
    Voice* young = ProbeVoice(1, {s[2]});
    system->ProcessFrame(); // created in frame 3, the frame just processed
    for (Voice* v : {old1, old2, young})
        v->priority = 40.0f;
    EXPECT_EQ(young->creationFrame, system->frameCounter - 1);
    // At equal priority the voice created in the frame just processed is picked ahead of the older
    // ones.
    EXPECT_EQ(system->PickThrottleVictim(), young);
    young->priority = 60.0f;
    // Equal ages: list order (the newer old voice is listed first).
    EXPECT_EQ(system->PickThrottleVictim(), old2);
    old2->priority = 100.0f;
    // Lower priority beats age: old1 at 40 goes before young at 60. A voice at 100 is never a
    // candidate, so with all three there the answer is null.
    EXPECT_EQ(system->PickThrottleVictim(), old1);
    old1->priority = 100.0f;
    EXPECT_EQ(system->PickThrottleVictim(), young);
    young->priority = 100.0f;
    EXPECT_EQ(system->PickThrottleVictim(), nullptr);
}

} // namespace
} // namespace audiotest
