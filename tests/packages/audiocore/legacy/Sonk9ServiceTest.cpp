// The service plug-in: start-up against a running core, tick accounting, and the legacy outputs
// reaching the core's channels through the service voice and its Send.
#include "../AudioTestSupport.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/legacy/Sonk9Service.h"
#include "packages/audiocore/modules/UlmtServices.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace zt::audio::core;

namespace {

class Sonk9ServiceTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        const char* name = "Master";
        PlugInSpec spec{&name, &gSubMixDescriptor, 6};
        PlugIn** instances = nullptr;
        master = Voice::Create(200, 1, &spec, &instances, system);
        ASSERT_NE(master, nullptr);
        system->SetMasterSubMix(instances[0]);
        context = NewContext();
        MixOneFrame(context);
    }
    void TearDown() override
    {
        if (Voice* v = Sonk9Service::GetVoice())
            Voice::Destroy(v);
        Voice::Destroy(master);
        system->SetMasterSubMix(nullptr);
        MixOneFrame(context);
        MixOneFrame(context);
        EXPECT_FALSE(Sonk9::IsInitialised());
        FreeContexts();
        AudioCoreTest::TearDown();
    }

    // Start with the core's frames running on another thread, as the output thread runs them.
    int StartWithFrames()
    {
        std::atomic<bool> done{false};
        std::thread frames([&] {
            while (!done.load()) {
                system->ProcessFrame();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        int r = Sonk9Service::Start(nullptr);
        done = true;
        frames.join();
        return r;
    }

    PlugIn* ServiceInstance() { return Sonk9Service::GetVoice()->instances[0]; }

    Voice* master = nullptr;
    MixContext* context = nullptr;
};

TEST_F(Sonk9ServiceTest, StartWithoutCoreFramesFailsInsteadOfSpinning)
{
    EXPECT_EQ(Sonk9Service::Start(nullptr, 20), Sonk9::kErrNotInitialised);
    EXPECT_FALSE(Sonk9::IsInitialised());
    EXPECT_EQ(Sonk9Service::GetVoice(), nullptr);
}

TEST_F(Sonk9ServiceTest, StartingTwiceMakesOneServiceVoiceAndSeedsTheModuleGenerator)
{
    Sonk9::Config c;
    Sonk9::GetDefaultConfig(&c);
    c.voices = 8;
    c.randomSeed = 1234;
    Sonk9::SetConfig(&c);
    ASSERT_EQ(StartWithFrames(), 0);
    ASSERT_TRUE(Sonk9::IsInitialised());
    Voice* voice = Sonk9Service::GetVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(voice->name, "Sonk9 Service");
    MixOneFrame(context);
    uint16_t voices = system->VoiceCount();
    EXPECT_EQ(voices, 2); // the master and the service
    EXPECT_EQ(Sonk9Service::Start(nullptr, 20), 0);
    MixOneFrame(context);
    EXPECT_EQ(system->VoiceCount(), voices);
    EXPECT_EQ(Sonk9Service::GetVoice(), voice);
    uint32_t words[6];
    Ulmt::SeedRandomState(words, 1234);
    EXPECT_EQ(Ulmt::Random(), Ulmt::RandomStep(words));
}

TEST_F(Sonk9ServiceTest, AtFortyEightKilohertzEveryTickAccountsExactly480Samples)
{
    ASSERT_EQ(StartWithFrames(), 0);
    MixOneFrame(context); // the voice's instances exist from this frame's commands on
    PlugIn* service = ServiceInstance();
    // Count from a tick boundary: run until the accounted samples equal what was mixed.
    int32_t startTicks = Sonk9Service::TickCount(service);
    uint32_t libraryStart = Sonk9::TickCounter();
    for (int frame = 0; frame < 15; ++frame)
        system->ServiceRequests(0);
    int32_t ticks = Sonk9Service::TickCount(service) - startTicks;
    EXPECT_EQ(static_cast<int32_t>(Sonk9::TickCounter() - libraryStart), ticks);
    EXPECT_EQ(Sonk9Service::SamplesAccounted(service), Sonk9Service::TickCount(service) * 480);

    // Past 30000 ticks the clock restarts without a gap: the library still ticks once per 480
    // mixed samples.
    uint32_t before = Sonk9::TickCounter();
    const int kFrames = 30100 * 480 / 256;
    for (int i = 0; i < kFrames; ++i)
        system->ServiceRequests(0);
    EXPECT_LT(Sonk9Service::TickCount(service), 200);
    EXPECT_EQ(Sonk9Service::SamplesAccounted(service), Sonk9Service::TickCount(service) * 480);
    uint32_t libraryTicks = Sonk9::TickCounter() - before;
    // Ticks over those frames: one per 480 samples, give or take the partial tick at each end.
    int64_t mixed = int64_t(kFrames) * 256;
    EXPECT_NEAR(double(libraryTicks), double(mixed) / 480.0, 1.0);
}

TEST_F(Sonk9ServiceTest, LegacyOutputsReachTheCoreChannelsInSpeakerOrder)
{
    Sonk9::Config c;
    Sonk9::GetDefaultConfig(&c);
    c.voices = 8;
    Sonk9::SetConfig(&c);
    ASSERT_EQ(StartWithFrames(), 0);
    MixOneFrame(context);
    // A constant source on mixer voice 0 with one output gain at a time.
    struct Constant {
        Sonk9::Stage header;
    };
    auto* s = static_cast<Constant*>(Sonk9::AllocStage(sizeof(Constant), "test source"));
    *s = Constant{};
    s->header.order = Sonk9::kOrderSource;
    s->header.process = [](Sonk9::Stage*, int count, float*, float* out, int) {
        for (int i = 0; i < count; ++i)
            out[i] = 10000.0f;
        return count;
    };
    System::LockGlobal();
    Sonk9::MixerVoice* mv = Sonk9::GetMixerVoice(0);
    Sonk9::InsertStage(&mv->head, &s->header);
    mv->source = &s->header;
    // Legacy outputs: 0 centre (0°), 1 at 45°, 2 at 135°, 3 at 225°, 4 at 315°, 5 low frequency.
    const float gains[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int o = 0; o < 6; ++o)
        mv->targetGains[o] = gains[o];
    Sonk9::StartMixerVoice(0);
    System::UnlockGlobal();
    MixOneFrame(context);
    MixOneFrame(context);
    // Core channels: front left (315°), centre, front right (45°), rear left (225°), rear right
    // (135°), low frequency.
    const int legacyOfCore[6] = {4, 0, 1, 3, 2, 5};
    for (int n = 0; n < 6; ++n) {
        float expected = static_cast<float>(static_cast<double>(10000.0f * gains[legacyOfCore[n]]) *
                                            static_cast<double>(0.0000305f));
        EXPECT_NEAR(context->current->Channel(n)[100], expected, 1e-6f) << n;
    }
    System::LockGlobal();
    Sonk9::StopMixerVoice(0);
    System::UnlockGlobal();
}

} // namespace
