// The police siren's audio module as the demo content ships it, run by the module system on an
// audio core stepped frame by frame: an "FX_Siren" instance gets a module instance that starts the
// tone on its slot with the siren's level, sweeps the tone's pitch by the pattern (wail, yelp),
// adds the Doppler shift, stops it while the pattern is off and ends with the event.
#include "demo/DemoAudio.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/siren/SirenModule.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/dresk/Dresk.h"
#include "tests/game/audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The values the module sends its tone: pitch (4.12) and volume, and whether the tone lives.
struct SirenToneLog {
    std::vector<int32_t> pitches;
    int32_t volume = -1;
    int created = 0, destroyed = 0;
};

class SirenTonePlayer final : public Ulmt::IPlayer {
public:
    explicit SirenTonePlayer(SirenToneLog* log) : mLog(log) {}
    void Destroy() override
    {
        ++mLog->destroyed;
        delete this;
    }
    void Pause() override {}
    void Resume() override {}
    void SetParameter(int32_t type, int32_t value) override
    {
        if (type == 0)
            mLog->pitches.push_back(value);
        else if (type == 2)
            mLog->volume = value;
    }
    void SetPan(int32_t, const int32_t*) override {}
    void GetStatus(int32_t count, int32_t* words) override
    {
        for (int32_t k = 0; k < count; ++k)
            words[k] = 0;
        words[0] = 1;
    }

private:
    SirenToneLog* mLog;
};

class SirenToneFactory final : public Ulmt::IPlayerFactory {
public:
    explicit SirenToneFactory(SirenToneLog* log) : mLog(log) {}
    Ulmt::IPlayer* Create(const uint8_t*, uint32_t, int32_t, const int32_t*, const char*, int64_t,
                          const Ulmt::PlayerParameters*) override
    {
        ++mLog->created;
        return new SirenTonePlayer(mLog);
    }
    void Reset() override {}

private:
    SirenToneLog* mLog;
};

class SirenModuleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = zt::audio::core::System::Create(&allocator, 0x40000);
        ASSERT_NE(system, nullptr);
        system->sampleRate = 48000.0f;
        system->frameDuration = 256.0f / 48000.0f;
        system->requestTimeStep = system->frameDuration;
        Dresk::ShutdownForTest();
        Dresk::SetAllocator(&allocator);
        Dresk::Init();
        events = nrtools::WriteDreskBlock({0x6cdc, {}, {"FX_Siren"}, {}});
        ASSERT_EQ(Dresk::RegisterData(events.data(), events.size()), 0);
        ASSERT_EQ(Dresk::BindEvent(&handle, {"FX_Siren", 0x6cdc, nrtools::DreskNameHash("FX_Siren")}), 0);
        SirenModule::Register();
        previousFactory = Ulmt::CurrentPlayerFactory();
        Ulmt::SetPlayerFactory(&factory);
        image = nrtools::DemoSirenModuleFile().second;
        moduleId = Ulmt::LoadModule(image.data(), image.size(), nullptr, 0, [](void* s, uint32_t, uint32_t) { return s; });
        ASSERT_GT(moduleId, 0);
        words[1] = 32767;
        words[2] = 20000; // the siren's level
        words[5] = 4096;  // no Doppler shift
        words[6] = 25000;
        words[8] = 2;     // wail
    }
    void TearDown() override
    {
        if (event != nullptr)
            Dresk::Instance::Release(event);
        if (moduleId > 0)
            Ulmt::UnloadModule(moduleId);
        for (int i = 0; i < 8; ++i)
            system->ProcessFrame();
        Ulmt::SetPlayerFactory(previousFactory);
        Ulmt::ResetForTest();
        Dresk::ShutdownForTest();
        zt::audio::core::System::DestroyForTest(system);
    }
    // Mixes `seconds` of frames; the module ticks on its own period.
    void Run(double seconds)
    {
        for (int i = 0; i < int(seconds * 48000.0 / 256.0); ++i)
            system->ProcessFrame();
    }
    void Notify() { Dresk::Instance::Notify(event, words); }

    audiotest::MallocCoreAllocator allocator;
    zt::audio::core::System* system = nullptr;
    std::vector<uint8_t> events, image;
    Dresk::Handle handle;
    Dresk::Instance* event = nullptr;
    int32_t moduleId = -1;
    uint32_t words[16] = {};
    SirenToneLog log;
    SirenToneFactory factory{&log};
    Ulmt::IPlayerFactory* previousFactory = nullptr;
};

} // namespace

TEST_F(SirenModuleRun, TheToneSweepsByThePatternAtTheSirensLevelAndStopsWhileItIsOff)
{
    ASSERT_EQ(Dresk::CreateInstance(&handle, words, &event), 0);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 1);
    // Wail: over one 4 s sweep the pitch runs from 0.8 to 1.6 of the tone's.
    Run(4.0);
    ASSERT_EQ(log.created, 1);
    ASSERT_GT(log.pitches.size(), 100u);
    EXPECT_EQ(log.volume, 20000);
    const auto [low, high] = std::minmax_element(log.pitches.begin(), log.pitches.end());
    EXPECT_NEAR(*low, 0.8 * 4096, 40);
    EXPECT_NEAR(*high, 1.6 * 4096, 40);

    // Yelp: the same range about three times a second.
    log.pitches.clear();
    words[8] = 3;
    Notify();
    Run(1.0);
    int crossings = 0;
    for (size_t i = 1; i < log.pitches.size(); ++i)
        crossings += (log.pitches[i - 1] < int32_t(1.2 * 4096)) != (log.pitches[i] < int32_t(1.2 * 4096)) ? 1 : 0;
    EXPECT_GE(crossings, 5);
    EXPECT_LE(crossings, 7);

    // The mixer's Doppler pitch (4.12) scales the sweep.
    log.pitches.clear();
    words[5] = 2 * 4096;
    Notify();
    Run(1.0);
    EXPECT_GT(*std::max_element(log.pitches.begin(), log.pitches.end()), int32_t(3.0 * 4096));

    // Off: the tone stops; on again, a new tone starts with the pattern.
    words[8] = 1;
    Notify();
    Run(0.2);
    EXPECT_EQ(log.destroyed, 1);
    words[8] = 2;
    Notify();
    Run(0.2);
    EXPECT_EQ(log.created, 2);

    // The event released: the module instance ends and its tone with it.
    Dresk::Instance::Release(event);
    event = nullptr;
    Run(0.2);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(log.destroyed, 2);
}

// The shut-down falls from the pitch it starts at to half the tone's over 2 s; the close start
// rises from 0.6 to 1.6 over 1 s; an unknown pattern holds the tone's own pitch.
TEST(SirenModulePitch, ShutDownFallsAndCloseStartRises)
{
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(6, 0.0f, 1.4f), 1.4f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(6, 1.0f, 1.4f), 0.95f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(6, 3.0f, 1.4f), 0.5f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(7, 0.0f, 0.0f), 0.6f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(7, 0.5f, 0.0f), 1.1f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(7, 5.0f, 0.0f), 1.6f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(0, 1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(SirenModule::PatternPitch(2, 0.0f, 0.0f), 0.8f);
    EXPECT_NEAR(SirenModule::PatternPitch(2, 2.0f, 0.0f), 1.6f, 1e-5f);
}
