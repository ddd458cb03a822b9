// The audio-core wrapper on the real audio core, headless: the mastering voice, the boost probe,
// the per-frame speaker and quality check, and start-up with sound off.
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/core/memory/SlotPool.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/dresk/Dresk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace core = zt::audio::core;

// Tests write the speaker and quality values here and the wrapper reads them through the
// overrides. Pause changes come back the other way and are logged with the output gain of that
// moment, so a test can tell from the strings whether the levels changed inside the pause.
class WrapperSettings : public SoundSystemNeighbours {
public:
    bool GetDataInt(int32_t id, int32_t* value) override
    {
        // An id other than the speaker setting is answered with false and leaves *value untouched.
        if (id != ZTAudioCoreWrapper::kSpeakerSettingId)
            return false;
        *value = speaker;
        return true;
    }
    int32_t DisplayOption(int id) override { return id == ZTAudioCoreWrapper::kQualityOption ? quality : 0; }
    // The gain is cut to a whole number for the log, so 1.0 raised to 3.0 under a pause reads
    // "pause gain 1", "resume gain 3".
    void SetMomentsPaused(int paused) override
    {
        // The flag word as the moments see it while the system pause changes.
        events.push_back(std::string(paused ? "pause" : "resume") + " gain " + std::to_string(int(lastGain())));
    }
    // Gives 0 until a test has set the wrapper pointer, because a pause can also be reported while
    // no wrapper is known here.
    float lastGain() const { return wrapper != nullptr ? wrapper->OutputGain() : 0.0f; }

    // With the boost on offer, 1 gives gain 3.0, while 0 and 2 give 1.0.
    int32_t speaker = 0;
    // 1 selects 48000 Hz and 0 selects 22050 Hz.
    int32_t quality = 1;
    // Not owned: the fixture or the sound system deletes the wrapper.
    ZTAudioCoreWrapper* wrapper = nullptr;
    std::vector<std::string> events;
};

// A sound device on the program's clock that offers every speaker layout (so the 3.0 level is
// available); none when `gWrapperNoDevice` is set.
bool gWrapperNoDevice = false;
host::SoundDevice* WrapperDevice()
{
    if (gWrapperNoDevice)
        return nullptr;
    return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions());
}

// Installs the settings and the device factory before a test can call Init, and puts the globals
// back afterwards. The fixture owns `wrapper` and `sound`; a test that deletes one itself must
// null the pointer, or TearDown deletes it a second time.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetSoundSystemNeighbours(&settings);
        host::SetSoundDeviceFactory(&WrapperDevice);
        // Fresh globals keep a game-state flag or a switched-off sound setting of an earlier test
        // from reaching this one.
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        // The sound system object without its Init: the wrapper's flag changes need it.
        sound = new QvXSound();
        gSoundGlobals.soundSystem = sound;
    }
    void TearDown() override
    {
        // The core is shut down while its wrapper still exists, and the wrapper goes before the
        // sound object that its flag changes need.
        if (wrapper != nullptr) {
            wrapper->ShutdownCoreForTest();
            delete wrapper;
        }
        delete sound;
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        host::SetSoundDeviceFactory(nullptr);
        gWrapperNoDevice = false;
        SetSoundSystemNeighbours(previous);
    }
    // Constructs without calling Init, so that the settings already know the wrapper when Init
    // runs and a pause logged from there can read its gain.
    ZTAudioCoreWrapper* Make()
    {
        wrapper = new ZTAudioCoreWrapper();
        settings.wrapper = wrapper;
        return wrapper;
    }

    WrapperSettings settings;
    SoundSystemNeighbours* previous = nullptr;
    QvXSound* sound = nullptr;
    ZTAudioCoreWrapper* wrapper = nullptr;
};

TEST_F(WrapperTest, InitBuildsTheMasteringVoiceAsTheMasterSubMix)
{
    ASSERT_TRUE(Make()->Init());
    core::System* system = wrapper->GetSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(core::System::GetSingleton(), system);
    EXPECT_EQ(system->cpuLoadLimit, 100.0f);
    core::Voice* master = wrapper->GetMasteringVoice();
    ASSERT_NE(master, nullptr);
    EXPECT_STREQ(master->name, "VODO Mastering Voice");
    EXPECT_EQ(master->mixOrder, 255);
    ASSERT_NE(system->GetMasterSubMix(), nullptr);
    // Instance 0 of the mastering voice is the sub-mix that other voices feed, and instance 1 is
    // the output behind it.
    EXPECT_EQ(system->GetMasterSubMix(), master->instances[0]);
    EXPECT_STREQ(core::SubMixName(system->GetMasterSubMix()), "Master");
    EXPECT_EQ(wrapper->GetOutputInstance(), master->instances[1]);
    // The descriptors it keeps, and the plug-ins it registers.
    EXPECT_EQ(wrapper->SubMixDescriptor()->id, core::FourCc("Sub0"));
    EXPECT_EQ(wrapper->OutputDescriptor()->id, core::FourCc("Dac0"));
    EXPECT_EQ(wrapper->SendDescriptor()->id, core::FourCc("Sen0"));
    EXPECT_EQ(wrapper->SplicePlayerDescriptor()->id, core::FourCc("SnP1"));
    ASSERT_NE(wrapper->GranularPlayerDescriptor(), nullptr);
    core::PlugInRegistry* registry = wrapper->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_NE(registry->Find(wrapper->GranularPlayerDescriptor()->id), nullptr);
    // The sound-event interface runs on its slot pool and shares its mutex with the core.
    EXPECT_TRUE(Dresk::IsInitialised());
    ASSERT_NE(AudioMemory::DreskSlotPool(), nullptr);
    EXPECT_EQ(wrapper->SoundEventSlotSize(), 512u);
    // 100 bytes fit one 512-byte slot. A slot number of 0 or more is taken as the sign that the
    // block came from the pool.
    void* block = Dresk::Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(AudioMemory::DreskSlotPool()->GetSlotNumber(block), 0);
    Dresk::Free(block);
    // Locking the core must show up in the lock count of Dresk, which proves that the mutex is
    // shared. The check is an EXPECT, so Unlock is still reached when it fails.
    system->Lock();
    EXPECT_GE(Dresk::GetLockCount(), 1);
    system->Unlock();
    // Levels at start: speaker setting 0 (gain 1.0), quality on (48000), boost offered.
    EXPECT_TRUE(wrapper->BoostAvailable());
    EXPECT_EQ(wrapper->OutputGain(), 1.0f);
    EXPECT_EQ(wrapper->OutputSampleRate(), 48000.0f);
    EXPECT_EQ(wrapper->SpeakerSetting(), 0);
    EXPECT_EQ(wrapper->StoredSpeakerSetting(), 0);
    EXPECT_TRUE(Sonk9::IsInitialised());
    EXPECT_NE(wrapper->GetSubMixManager(), nullptr);
}

TEST_F(WrapperTest, WithoutADeviceTheBoostIsNotOffered)
{
    // Has to be set before Init, because the device factory looks at it when it is called.
    // TearDown clears it again.
    gWrapperNoDevice = true;
    ASSERT_TRUE(Make()->Init());
    EXPECT_FALSE(wrapper->BoostAvailable());
    // The new setting is still taken over, but the gain stays at 1.0 where a boosted output would
    // go to 3.0.
    settings.speaker = 1;
    wrapper->Update();
    EXPECT_EQ(wrapper->SpeakerSetting(), 1);
    EXPECT_EQ(wrapper->OutputGain(), 1.0f);
}

TEST_F(WrapperTest, SpeakerChangeWithBoostRaisesGainUnderASystemPauseWithinTheFrame)
{
    ASSERT_TRUE(Make()->Init());
    ASSERT_TRUE(wrapper->BoostAvailable());
    // Drops whatever Init logged, so that the list holds events of the updates below and nothing
    // else.
    settings.events.clear();
    wrapper->Update(); // nothing changed
    EXPECT_TRUE(settings.events.empty());
    settings.speaker = 1;
    wrapper->Update();
    // Flag 16 was raised before the levels changed and cleared after, within the one update.
    EXPECT_EQ(settings.events, (std::vector<std::string>{"pause gain 1", "resume gain 3"}));
    EXPECT_EQ(gSoundGlobals.gameStateFlags & (1u << 16), 0u);
    EXPECT_EQ(wrapper->OutputGain(), 3.0f);
    EXPECT_EQ(wrapper->SpeakerSetting(), 1);
    EXPECT_EQ(wrapper->StoredSpeakerSetting(), 1);
    // A flag 16 someone else raised before a speaker change is cleared by the change's update,
    // which raises the flag around the new levels and clears it after them.
    QvXSound::SetGameStateFlag(true, 16, "LostFocus");
    // Setting 2 brings the gain back from 3.0 to 1.0 although the boost is still available.
    settings.speaker = 2;
    wrapper->Update();
    EXPECT_EQ(wrapper->OutputGain(), 1.0f);
    EXPECT_EQ(gSoundGlobals.gameStateFlags & (1u << 16), 0u) << "cleared again by the update";
}

TEST_F(WrapperTest, QualityChangeSwitchesTheSampleRate)
{
    ASSERT_TRUE(Make()->Init());
    // The check compares the levels in use with the settings: false while they agree, true once
    // the quality differs, and false again after Update has taken the new value over.
    EXPECT_FALSE(wrapper->CheckSpeakerConfig());
    settings.quality = 0;
    EXPECT_TRUE(wrapper->CheckSpeakerConfig());
    wrapper->Update();
    EXPECT_EQ(wrapper->OutputSampleRate(), 22050.0f);
    EXPECT_EQ(wrapper->QualitySetting(), 0);
    EXPECT_EQ(wrapper->SpeakerSetting(), 0);
    EXPECT_FALSE(wrapper->CheckSpeakerConfig());
    settings.quality = 1;
    wrapper->Update();
    EXPECT_EQ(wrapper->OutputSampleRate(), 48000.0f);
}

TEST_F(WrapperTest, SoundOffStillCreatesTheSlotPoolBeforeFailing)
{
    // A pool left from an earlier test would satisfy the non-null check below without Init having
    // made one.
    AudioMemory::DeleteDreskSlotPool();
    gSoundSwitches.sound = false;
    EXPECT_FALSE(Make()->Init());
    SlotPool* pool = AudioMemory::DreskSlotPool();
    ASSERT_NE(pool, nullptr);
    // 256 slots of 512 bytes make a pool of 131072 bytes.
    EXPECT_EQ(pool->slotSize, 512);
    EXPECT_EQ(pool->totalSlots, 256);
    EXPECT_EQ(wrapper->GetSystem(), nullptr);
    // A failed Init also turns off the switches that depend on sound, so later code does not try
    // music, speech or scene audio.
    EXPECT_FALSE(gSoundSwitches.music);
    EXPECT_FALSE(gSoundSwitches.speech);
    EXPECT_FALSE(gSoundSwitches.sceneAudio);
    // The destructor gives the pool back.
    delete wrapper;
    // Stops TearDown from shutting down and deleting the wrapper again.
    wrapper = nullptr;
    EXPECT_EQ(AudioMemory::DreskSlotPool(), nullptr);
}

TEST_F(WrapperTest, SubMixVoicesFeedTheMaster)
{
    ASSERT_TRUE(Make()->Init());
    core::Voice* voice = nullptr;
    // The return value is the sub-mix plug-in, and its voice comes back through the last argument,
    // which may be left out as in the second call.
    core::PlugIn* bus = wrapper->CreateSubMixVoice("Radio", 200, 2, &voice);
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(core::SubMixName(bus), "Radio");
    EXPECT_EQ(voice->mixOrder, 200);
    EXPECT_EQ(wrapper->CreateSubMixVoice("Late", 255, 2), nullptr); // would mix after the master
}

TEST_F(WrapperTest, SoundSystemWithSoundOffNeverBuildsTheCore)
{
    // The bare object from SetUp has to go first, and resetting the globals removes their pointer
    // to it before CreateInstance looks for an existing sound system.
    delete sound;
    sound = nullptr;
    gSoundGlobals = SoundGlobals();
    gSoundSwitches.sound = false;
    QvXSound::CreateInstance();
    QvXSound* made = QvXSound::Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWrapper(), nullptr);
    EXPECT_EQ(core::System::GetSingleton(), nullptr);
    // Hands the instance to the fixture, whose TearDown deletes it.
    sound = made;
}

TEST_F(WrapperTest, SoundSystemCreatedOnTheCoreRunsFrames)
{
    delete sound;
    sound = nullptr;
    gSoundGlobals = SoundGlobals();
    QvXSound::CreateInstance();
    QvXSound* made = QvXSound::Get();
    ASSERT_NE(made, nullptr);
    sound = made;
    ASSERT_NE(made->GetWrapper(), nullptr);
    ASSERT_TRUE(IsSoundOn());
    EXPECT_EQ(made->name, std::string("SOUND"));
    EXPECT_EQ(made->speechLanguage, -1);
    // The speaker change reaches the wrapper through the frame update.
    settings.wrapper = made->GetWrapper();
    settings.speaker = 1;
    // One frame at 60 per second. The globals were reset, so soundTime counts from 0 and ends at
    // exactly this step.
    made->Update(1.0f / 60.0f);
    EXPECT_EQ(made->GetWrapper()->OutputGain(), 3.0f);
    EXPECT_FLOAT_EQ(gSoundGlobals.soundTime, 1.0f / 60.0f);
    // The wrapper goes with the sound system: shut its core down first.
    made->GetWrapper()->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    sound = nullptr;
}

// Collects the create, init and destroy calls in order. It is global because the callbacks are
// plain function pointers and can't carry state.
std::vector<std::string> gWrapperCreation;
// The address of an element serves as the manager of that slot. The memory holds no real manager,
// so the pointers may be compared but not used as objects.
int gWrapperManagers[SM_NUM_SLOTS];

// A create callback gets no argument, so the slot is built into a separate function for each slot.
template <int Slot>
CSTATEMGR_Base* WrapperCreateManager()
{
    gWrapperCreation.push_back("create " + std::to_string(Slot));
    return reinterpret_cast<CSTATEMGR_Base*>(&gWrapperManagers[Slot]);
}

TEST_F(WrapperTest, SoundSystemInitCreatesTheManagersInItsOrder)
{
    // The operations and create functions are global, so the current ones are saved here and put
    // back at the end of the test.
    const StateManagerOps* previousOps = GetStateManagerOps();
    StateManagerCreate previousCreate[SM_NUM_SLOTS];
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        previousCreate[i] = GetStateManagerCreate(i);
    static const StateManagerOps ops = {
        [](CSTATEMGR_Base* m, int slot) {
            // The distance from the start of the array recovers which manager was passed. "init 6
            // 6" therefore means that manager 6 was initialised with slot 6.
            gWrapperCreation.push_back("init " + std::to_string(reinterpret_cast<int*>(m) - gWrapperManagers) + " " +
                                       std::to_string(slot));
        },
        [](CSTATEMGR_Base*, int) {}, [](CSTATEMGR_Base*, float) {}, [](CSTATEMGR_Base*) {},
        [](CSTATEMGR_Base*) { gWrapperCreation.push_back("destroy"); },
        [](CSTATEMGR_Base*, int) -> CSTATE_Base* { return nullptr; },
        [](CSTATE_Base*, bool, int) -> SndBase* { return nullptr; }, nullptr,
    };
    SetStateManagerOps(&ops);
    RegisterStateManagerCreate(0, &WrapperCreateManager<0>);
    RegisterStateManagerCreate(1, &WrapperCreateManager<1>);
    RegisterStateManagerCreate(2, &WrapperCreateManager<2>);
    RegisterStateManagerCreate(3, &WrapperCreateManager<3>);
    RegisterStateManagerCreate(4, &WrapperCreateManager<4>);
    RegisterStateManagerCreate(5, nullptr); // a slot nobody fills stays empty
    RegisterStateManagerCreate(6, &WrapperCreateManager<6>);
    RegisterStateManagerCreate(7, &WrapperCreateManager<7>);
    RegisterStateManagerCreate(8, &WrapperCreateManager<8>);
    delete sound;
    sound = nullptr;
    gSoundGlobals = SoundGlobals();
    gWrapperCreation.clear();
    QvXSound::CreateInstance();
    std::vector<std::string> expected;
    // Slot 3 comes after 6, and slot 5 is missing because it has no create function. A manager is
    // initialised before the next one is created, which gives 16 entries in strict pairs.
    for (int slot : {0, 1, 2, 4, 6, 3, 7, 8}) {
        expected.push_back("create " + std::to_string(slot));
        expected.push_back("init " + std::to_string(slot) + " " + std::to_string(slot));
    }
    EXPECT_EQ(gWrapperCreation, expected);
    EXPECT_EQ(gSoundGlobals.stateManagers[5], nullptr);
    ASSERT_NE(QvXSound::Get(), nullptr);
    QvXSound::Get()->GetWrapper()->ShutdownCoreForTest();
    // Without this the creation entries would be counted along with the destroy calls.
    gWrapperCreation.clear();
    QvXSound::DestroyInstanceForTest();
    EXPECT_EQ(gWrapperCreation.size(), 8u); // every manager made is destroyed
    SetStateManagerOps(previousOps);
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        RegisterStateManagerCreate(i, previousCreate[i]);
}

} // namespace
