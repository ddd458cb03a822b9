// The traffic horn's audio module as the demo content ships it, run by the module system on an
// audio core stepped frame by frame: an "FX_Horn" instance gets a module instance that plays the
// horn's tone on its slot only while the horn object says the horn sounds (word 9), at the mixer's
// volume (word 2), at the horn type's pitch times the Doppler shift (word 5), and ends with the
// event.
#include "demo/DemoAudio.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/world/HornModule.h"
#include "game/audio/world/RotorModule.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/dresk/Dresk.h"
#include "tests/game/audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// What the module sends its tone: pitch (4.12) and volume, and whether the tone lives.
struct HornToneLog {
    int32_t pitch = -1;
    int32_t volume = -1;
    int created = 0, destroyed = 0;
};

class HornTonePlayer final : public Ulmt::IPlayer {
public:
    explicit HornTonePlayer(HornToneLog* log) : mLog(log) {}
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
            mLog->pitch = value;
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
    HornToneLog* mLog;
};

class HornToneFactory final : public Ulmt::IPlayerFactory {
public:
    explicit HornToneFactory(HornToneLog* log) : mLog(log) {}
    Ulmt::IPlayer* Create(const uint8_t*, uint32_t, int32_t, const int32_t*, const char*, int64_t,
                          const Ulmt::PlayerParameters*) override
    {
        ++mLog->created;
        return new HornTonePlayer(mLog);
    }
    void Reset() override {}

private:
    HornToneLog* mLog;
};

class HornModuleRun : public ::testing::Test {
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
        events = nrtools::WriteDreskBlock({0x6cdc, {}, {"FX_Horn", "FX_Helicopter"}, {}});
        ASSERT_EQ(Dresk::RegisterData(events.data(), events.size()), 0);
        ASSERT_EQ(Dresk::BindEvent(&handle, {"FX_Horn", 0x6cdc, nrtools::DreskNameHash("FX_Horn")}), 0);
        ASSERT_EQ(Dresk::BindEvent(&rotorHandle, {"FX_Helicopter", 0x6cdc, nrtools::DreskNameHash("FX_Helicopter")}), 0);
        // The misc bank's image holds the horn's and the helicopter rotor's objects.
        HornModule::Register();
        RotorModule::Register();
        previousFactory = Ulmt::CurrentPlayerFactory();
        Ulmt::SetPlayerFactory(&factory);
        image = nrtools::DemoMiscBankFile().second;
        moduleId = Ulmt::LoadModule(image.data(), image.size(), nullptr, 0, [](void* s, uint32_t, uint32_t) { return s; });
        ASSERT_GT(moduleId, 0);
        // The horn object's start block: full level, the pitch and cut-off at rest, horn type 0,
        // the horn silent.
        const uint32_t start[12] = {0, 32767, 18000, 0, 0, 4095, 25000, 0, 0, 0, 0, 0};
        std::copy(std::begin(start), std::end(start), words);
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
    void Run(double seconds)
    {
        for (int i = 0; i < int(seconds * 48000.0 / 256.0); ++i)
            system->ProcessFrame();
    }
    void Notify() { Dresk::Instance::Notify(event, words); }

    audiotest::MallocCoreAllocator allocator;
    zt::audio::core::System* system = nullptr;
    std::vector<uint8_t> events, image;
    Dresk::Handle handle, rotorHandle;
    Dresk::Instance* event = nullptr;
    int32_t moduleId = -1;
    uint32_t words[16] = {};
    HornToneLog log;
    HornToneFactory factory{&log};
    Ulmt::IPlayerFactory* previousFactory = nullptr;
};

} // namespace

TEST_F(HornModuleRun, TheHornSoundsOnlyWhileItsPatternIsOnAtTheMixersLevelAndPitch)
{
    ASSERT_EQ(Dresk::CreateInstance(&handle, words, &event), 0);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 1);
    // Started silent (the horn object's setup): no tone.
    Run(0.5);
    EXPECT_EQ(log.created, 0);
    // Each step of a pattern: {on, horn type, Doppler (4.12), volume} and the pitch the tone gets.
    struct Step {
        uint32_t on, type, doppler, volume;
        int32_t pitch; // -1: no tone
    } steps[] = {
        {1, 0, 4096, 18000, 4096},
        {1, 1, 4096, 18000, 4342},        // 1.06
        {1, 2, 4096 * 9 / 10, 9000, 4129}, // 1.12 x 0.9
        {0, 2, 4096, 9000, -1},
        {1, 3, 4096, 32767, 4096},        // type 3 sounds as type 0
    };
    for (const Step& s : steps) {
        words[9] = s.on;
        words[8] = s.type;
        words[5] = s.doppler;
        words[2] = s.volume;
        Notify();
        Run(0.25);
        if (s.pitch < 0) {
            EXPECT_EQ(log.created, log.destroyed) << "the tone stops while the pattern is off";
            continue;
        }
        EXPECT_EQ(log.created - log.destroyed, 1) << "one tone sounds";
        EXPECT_NEAR(log.pitch, s.pitch, 2) << s.type;
        EXPECT_EQ(log.volume, int32_t(s.volume)) << s.type;
    }
    EXPECT_EQ(log.created, 2) << "one tone a blast";
    // The event released: the module instance ends and its tone with it.
    Dresk::Instance::Release(event);
    event = nullptr;
    Run(0.2);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(log.destroyed, 2);
}

// The helicopter's rotor, the misc bank's other object: it sounds for as long as its event lives,
// at the mixer's volume (word 2) and the Doppler pitch (word 5) raised with the speed (word 9),
// and ends with the event.
TEST_F(HornModuleRun, TheRotorSoundsWhileItsEventLivesAtTheMixersLevelAndItsPitch)
{
    // The helicopter object's start block: full level word 1, the pitch at rest, the filter open.
    uint32_t rotor[20] = {0, 32767, 0, 0, 0, 4095, 25000};
    ASSERT_EQ(Dresk::CreateInstance(&rotorHandle, rotor, &event), 0);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 1);
    struct Step {
        uint32_t volume, doppler, speed;
        int32_t pitch;
    } steps[] = {
        {20000, 4096, 0, 3932},            // 0.96 at rest
        {12000, 4096, 32767, 4260},        // 1.04 at full speed
        {9000, 4096 * 11 / 10, 16384, 4506}, // 1.1 x 1.0
    };
    for (const Step& s : steps) {
        rotor[2] = s.volume;
        rotor[5] = s.doppler;
        rotor[9] = s.speed;
        Dresk::Instance::Notify(event, rotor);
        Run(0.25);
        EXPECT_EQ(log.created - log.destroyed, 1) << "the rotor sounds";
        EXPECT_NEAR(log.pitch, s.pitch, 2) << s.speed;
        EXPECT_EQ(log.volume, int32_t(s.volume)) << s.speed;
    }
    Dresk::Instance::Release(event);
    event = nullptr;
    Run(0.2);
    EXPECT_EQ(Ulmt::LiveInstanceCount(), 0);
    EXPECT_EQ(log.created, log.destroyed);
}
