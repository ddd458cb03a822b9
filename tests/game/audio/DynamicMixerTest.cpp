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
    Tabrel::SKDMixMap* map = mixer.Map();
    ASSERT_NE(map, nullptr);
    // One network per state: the player car's one state, four AI states, six traffic states.
    EXPECT_EQ(map->InstanceCount(1), 1);
    EXPECT_EQ(map->InstanceCount(2), gSoundGlobals.stateManagers[2]->stateCount);
    EXPECT_EQ(map->InstanceCount(3), 6);
    EXPECT_EQ(map->InstanceCount(4), 0); // the moment slot has no network

    SndBase* engine = QvXSound::FindNodeById(kMixerTestEngine);
    SndBase* position = QvXSound::FindNodeById(kMixerTestCarPos);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(engine->mixIO, nullptr);
    ASSERT_NE(position->mixIO, nullptr);
    EXPECT_EQ(engine->mixIO->id, kMixerTestEngine);
    EXPECT_NE(engine->mixIO->output, nullptr);
    EXPECT_NE(position->mixIO->input, nullptr);
    for (CSTATE_Base* s = gSoundGlobals.stateManagers[4]->states; s != nullptr; s = s->next)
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
    EXPECT_EQ(mixer.FramesMixed(), 2u);
    EXPECT_GT(mixer.BoundIOs(), 3);
    EXPECT_NE(DescribeMixer().find("; mixer: map 0x4D58424D, 30 state network(s)"), std::string::npos) << DescribeMixer();

    // Stopping releases the network and clears every pointer into it.
    GetSoundSystemNeighbours().ResetMixer();
    EXPECT_FALSE(mixer.IsLoaded());
    EXPECT_EQ(engine->mixIO, nullptr);
    EXPECT_EQ(position->mixIO, nullptr);
    GetSoundSystemNeighbours().UpdateMixer(1.0f / 60.0f);
    EXPECT_EQ(mixer.FramesMixed(), 2u);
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
