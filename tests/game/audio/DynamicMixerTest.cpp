// The game's dynamic mixer over the real sound graph: the demo mix map binds the objects and
// controllers it names, the frame update mixes through the sound system's neighbours, a refused
// map leaves the mixer unloaded, and stopping clears every object's DMixIO pointer.
#include "game/audio/DynamicMixer.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/objects/SndTypeInfo.h"

#include "demo/DemoMixMap.h"
#include "formats/MixMapWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class DynamicMixerGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = gSoundGlobals;
        previousNeighbours = SetSoundSystemNeighbours(nullptr);
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers)
            m = nullptr;
        gSoundGlobals.gameStateFlags = 0;
        ReloadSoundTypes();
        for (int slot = 0; slot < SM_NUM_SLOTS; ++slot) {
            gSoundGlobals.stateManagers[slot] = GetStateManagerCreate(slot)();
            ASSERT_NE(gSoundGlobals.stateManagers[slot], nullptr);
            GetStateManagerOps()->init(gSoundGlobals.stateManagers[slot], slot);
            GetStateManagerOps()->start(gSoundGlobals.stateManagers[slot], 3);
        }
        GetSoundSystemNeighbours().InitMixer(0, SM_NUM_SLOTS, nullptr);
        image = nrtools::WriteMixMap(nrtools::DemoMixMap());
    }
    void TearDown() override
    {
        GetSoundSystemNeighbours().ResetMixer();
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers) {
            delete m;
            m = nullptr;
        }
        gSoundGlobals = saved;
        SetSoundSystemNeighbours(previousNeighbours);
    }
    SoundGlobals saved;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    std::vector<uint8_t> image;
};

// SFXObj_Engine and SFXCTL_3DCarPos of the first AI car state.
const uint32_t kMixerTestEngine = SoundId::WithKind(SoundId::Make(2, 0, 10), 2);
const uint32_t kMixerTestCarPos = SoundId::WithKind(SoundId::Make(2, 0, 3), 3);

} // namespace

TEST_F(DynamicMixerGameTest, DemoMapBindsTheNamedObjectsAndMixesEveryFrame)
{
    GetSoundSystemNeighbours().BindMixMap(image.data(), uint32_t(image.size()));
    GameDMixImp& mixer = GetGameDMix();
    ASSERT_TRUE(mixer.IsLoaded()) << mixer.LastError();
    // The mixer counts its frames over the process (the tests before this one mixed some).
    const uint32_t mixedBefore = mixer.FramesMixed();
    Tabrel::SKDMixMap* map = mixer.Map();
    ASSERT_NE(map, nullptr);
    // One network per state: the player car's one state, four AI states, six traffic states.
    EXPECT_EQ(map->InstanceCount(1), 1);
    EXPECT_EQ(map->InstanceCount(2), gSoundGlobals.stateManagers[2]->stateCount);
    EXPECT_EQ(map->InstanceCount(3), 6);
    EXPECT_EQ(map->InstanceCount(4), gSoundGlobals.stateManagers[4]->stateCount);
    EXPECT_EQ(map->InstanceCount(6), 0); // the drive-by slot has no network

    SndBase* engine = QvXSound::FindNodeById(kMixerTestEngine);
    SndBase* position = QvXSound::FindNodeById(kMixerTestCarPos);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(engine->mixIO, nullptr);
    ASSERT_NE(position->mixIO, nullptr);
    EXPECT_EQ(engine->mixIO->id, kMixerTestEngine);
    EXPECT_NE(engine->mixIO->output, nullptr);
    EXPECT_NE(position->mixIO->input, nullptr);
    for (CSTATE_Base* s = gSoundGlobals.stateManagers[6]->states; s != nullptr; s = s->next)
        for (SndBase* o = s->objects; o != nullptr; o = o->next)
            EXPECT_EQ(o->mixIO, nullptr);

    // The player car's engine and the main network's low-frequency object are bound too.
    ASSERT_NE(QvXSound::FindNodeById(0x400100a0), nullptr);
    EXPECT_NE(QvXSound::FindNodeById(0x400100a0)->mixIO, nullptr);
    EXPECT_NE(QvXSound::FindNodeById(0x400000b0)->mixIO, nullptr);

    // The car 20 units in front of the listener: its engine volume comes up; not ready, silent.
    int32_t* w = position->mixIO->input;
    w[1] = 2000;
    w[3] = 0;
    w[15] = 1;
    GetSoundSystemNeighbours().SetMixerCameraMode(0);
    GetSoundSystemNeighbours().UpdateMixer(1.0f / 60.0f);
    // (Output 2 is the engine side's volume.)
    const uint16_t loud = engine->mixIO->GetOutput(2);
    EXPECT_GT(loud, 0);
    w[15] = 0;
    GetSoundSystemNeighbours().UpdateMixer(1.0f / 60.0f);
    EXPECT_EQ(engine->mixIO->GetOutput(2), 0);
    EXPECT_EQ(mixer.FramesMixed(), mixedBefore + 2u);
    EXPECT_GT(mixer.BoundIOs(), 3);
    EXPECT_NE(DescribeMixer().find("; mixer: map 0x4D58424D, 34 state network(s)"), std::string::npos) << DescribeMixer();

    // Stopping releases the network and clears every pointer into it.
    GetSoundSystemNeighbours().ResetMixer();
    EXPECT_FALSE(mixer.IsLoaded());
    EXPECT_EQ(engine->mixIO, nullptr);
    EXPECT_EQ(position->mixIO, nullptr);
    GetSoundSystemNeighbours().UpdateMixer(1.0f / 60.0f);
    EXPECT_EQ(mixer.FramesMixed(), mixedBefore + 2u);
}

TEST_F(DynamicMixerGameTest, RefusedMapLeavesTheMixerUnloaded)
{
    std::vector<uint8_t> bad = image;
    bad.resize(bad.size() / 2);
    GameDMixImp& mixer = GetGameDMix();
    EXPECT_FALSE(mixer.LoadMixMap(bad.data(), bad.size()));
    EXPECT_FALSE(mixer.IsLoaded());
    EXPECT_NE(mixer.LastError().find("mix map:"), std::string::npos);
    EXPECT_NE(DescribeMixer().find("; mixer: map refused (mix map:"), std::string::npos) << DescribeMixer();
    EXPECT_FALSE(mixer.LoadMixMap(nullptr, 0));
    EXPECT_EQ(QvXSound::FindNodeById(kMixerTestEngine)->mixIO, nullptr);
    // A good map after a bad one loads; loading again rebuilds for the current state counts.
    EXPECT_TRUE(mixer.LoadMixMap(image.data(), image.size()));
    EXPECT_TRUE(mixer.LoadMixMap(image.data(), image.size()));
    EXPECT_NE(QvXSound::FindNodeById(kMixerTestEngine)->mixIO, nullptr);
    EXPECT_EQ(mixer.Snapshot().state, 1); // the snapshot mixer stays idle
    EXPECT_EQ(mixer.GetStateCount(SM_TRAFFIC_CAR), 6);
    EXPECT_EQ(mixer.GetStateCount(42), 0);
    EXPECT_EQ(mixer.Unused(), nullptr);
}

namespace {

// The ids the demo map's voice families write to: the speech and music objects of the main state,
// the first siren state's object, its position and siren controllers, the first moment state's
// object and position.
const uint32_t kFamilySpeech = SoundId::WithKind(SoundId::Make(0, 0, 1), 2);
const uint32_t kFamilyMusic = SoundId::WithKind(SoundId::Make(0, 0, 0), 2);
const uint32_t kFamilySiren = SoundId::WithKind(SoundId::Make(7, 0, 0), 2);
const uint32_t kFamilyCopPos = SoundId::WithKind(SoundId::Make(7, 0, 0), 3);
const uint32_t kFamilySirenLogic = SoundId::WithKind(SoundId::Make(7, 0, 1), 3);
const uint32_t kFamilyMoment = SoundId::WithKind(SoundId::Make(4, 0, 0), 2);
const uint32_t kFamilyMomentPos = SoundId::WithKind(SoundId::Make(4, 0, 0), 3);

Tabrel::DMixIO* FamilyIO(uint32_t id)
{
    SndBase* node = QvXSound::FindNodeById(id);
    return node != nullptr ? node->mixIO : nullptr;
}

} // namespace

// Speech, music, sirens and moments take their levels from the mixer: each family's network
// gives it a level while what drives it is on, and silence where the network says so.
TEST_F(DynamicMixerGameTest, DemoMapGivesTheRadioTheMusicTheSirensAndTheMomentsTheirLevels)
{
    GetSoundSystemNeighbours().BindMixMap(image.data(), uint32_t(image.size()));
    ASSERT_TRUE(GetGameDMix().IsLoaded()) << GetGameDMix().LastError();
    Tabrel::DMixIO* speech = FamilyIO(kFamilySpeech);
    Tabrel::DMixIO* music = FamilyIO(kFamilyMusic);
    Tabrel::DMixIO* siren = FamilyIO(kFamilySiren);
    Tabrel::DMixIO* copPos = FamilyIO(kFamilyCopPos);
    Tabrel::DMixIO* sirenLogic = FamilyIO(kFamilySirenLogic);
    Tabrel::DMixIO* moment = FamilyIO(kFamilyMoment);
    Tabrel::DMixIO* momentPos = FamilyIO(kFamilyMomentPos);
    for (Tabrel::DMixIO* io : {speech, copPos, sirenLogic, momentPos})
        ASSERT_TRUE(io != nullptr && io->input != nullptr);
    for (Tabrel::DMixIO* io : {speech, music, siren, moment})
        ASSERT_TRUE(io != nullptr && io->output != nullptr);
    // The objects have set up (their output blocks are ready); the cop and the moment 20 m ahead.
    for (Tabrel::DMixIO* io : {speech, music, siren, moment})
        io->output[Tabrel::DMixIO::kReadyWord] = 1;
    for (Tabrel::DMixIO* io : {copPos, momentPos}) {
        io->input[1] = 2000;
        io->input[3] = 0;
        io->input[15] = 1;
    }
    auto mix = [] {
        GetSoundSystemNeighbours().SetMixerCameraMode(0);
        GetSoundSystemNeighbours().UpdateMixer(1.0f / 60.0f);
    };

    // No line playing, no radio effect, the siren's pattern off.
    mix();
    for (int voice : {1, 2, 5, 11, 14})
        EXPECT_EQ(speech->GetOutput(voice), 0x7FFF) << "voice gain output " << voice;
    // Levels to within 1 %: a switch that is on passes its input's top value as -1 mB.
    auto within = [](uint16_t value, int32_t mB) {
        const int32_t expected = Tabrel::MillibelsToLinear(mB);
        return std::abs(int32_t(value) - expected) <= expected / 100;
    };
    EXPECT_TRUE(within(speech->GetOutput(13), -300)) << speech->GetOutput(13); // the chirps
    EXPECT_EQ(speech->GetOutput(15), 0);                                        // no radio send
    const uint16_t musicLevel = music->GetOutput(1);
    EXPECT_TRUE(within(musicLevel, -200)) << musicLevel;
    EXPECT_EQ(music->GetOutput(0), musicLevel);
    EXPECT_EQ(music->GetOutput(7), 25000);  // the low-pass open
    EXPECT_LT(music->GetOutput(6), 85);     // the high-pass off
    EXPECT_EQ(siren->GetOutput(1), 0);      // pattern off: silent
    EXPECT_EQ(siren->GetOutput(4), 25000);
    EXPECT_GT(moment->GetOutput(1), 0x4000); // a moment 20 m away is heard

    // A line with the radio effect plays: the send opens and the music ducks by 6 dB. The siren
    // sounds once its pattern is on, louder near than far.
    speech->input[0] = 32767;
    speech->input[2] = 32767;
    sirenLogic->input[0] = 32767;
    mix();
    EXPECT_TRUE(within(speech->GetOutput(15), -300)) << speech->GetOutput(15);
    EXPECT_TRUE(within(music->GetOutput(1), -800)) << music->GetOutput(1);
    const uint16_t near = siren->GetOutput(1);
    EXPECT_GT(near, 0x2000);
    copPos->input[1] = 40000;
    mix();
    EXPECT_GT(siren->GetOutput(1), 0);
    EXPECT_LT(siren->GetOutput(1), near / 2);
    // Beyond the siren's band it falls silent; the shut-down level follows its own input.
    copPos->input[1] = 70000;
    mix();
    EXPECT_EQ(siren->GetOutput(1), 0);
    copPos->input[1] = 2000;
    EXPECT_EQ((mix(), siren->GetOutput(2)), 0);
    sirenLogic->input[2] = 32767;
    mix();
    EXPECT_GT(siren->GetOutput(2), 0x2000);

    // The line ends: the music comes back up.
    speech->input[0] = 0;
    mix();
    EXPECT_EQ(music->GetOutput(1), musicLevel);
}
