// The world and wall reverbs: their voices on the headless audio core, the LFOs and their timer,
// the presets the tools write and the blocks built from them, the wall's early reflections, the
// reverb objects' cross-fades, the zones the gameplay maps lend, and the {name key, name} reads.
#include "support/WavSamples.h"
#include "formats/VaultWriter.h"
#include "formats/audio/ReverbPresetWriter.h"
#include "game/audio/AudioAttributes.h"
#include "game/audio/AudioMapZones.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/WhooshProducers.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/Ambience.h"
#include "game/audio/world/Reverb.h"
#include "game/audio/world/ReverbVoices.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/modules/UlmtPlayer.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace core = zt::audio::core;

// ---- LFOs ----

TEST(ReverbLfo, TickFollowsTheSineAndNeverGoesBelowZero)
{
    Sound::ReverbLfo lfos[2];
    lfos[0].Period = 2.0f;
    lfos[0].Depth = 0.5f;
    lfos[0].Centre = 0.3f;
    lfos[0].Scale = 0.3f;
    lfos[1] = lfos[0];
    lfos[1].Centre = 0.0f; // the negative half is cut off
    Sound::TickReverbLfos(lfos, 2, 0.5f); // a quarter period: sin = 1
    EXPECT_FLOAT_EQ(lfos[0].Phase, 0.5f);
    // The value is Centre + Scale * Depth * sin(2 pi * Phase / Period), here 0.3 + 0.3 * 0.5 =
    // 0.45.
    EXPECT_NEAR(lfos[0].Value, 0.3f + 0.3f * 0.5f, 1e-6f);
    Sound::TickReverbLfos(lfos, 2, 2.5f); // the phase wraps at the period: 3.0 mod 2 = 1.0
    EXPECT_FLOAT_EQ(lfos[0].Phase, 1.0f);
    Sound::TickReverbLfos(lfos, 2, 0.5f); // three quarters: sin = -1
    EXPECT_NEAR(lfos[0].Value, 0.3f - 0.15f, 1e-6f);
    // With a centre of 0 the same sine gives -0.15, which is raised to 0.
    EXPECT_EQ(lfos[1].Value, 0.0f);
}

TEST(ReverbLfo, SetUpAndRetuneKeepThePhaseOnlyWhereThePeriodStays)
{
    Sound::ReverbLfo fresh;
    Sound::SetUpReverbLfo(fresh, nullptr);
    EXPECT_EQ(fresh.Period, 1.0f);
    EXPECT_EQ(fresh.Depth, 0.5f);
    EXPECT_EQ(fresh.Centre, 0.3f);
    EXPECT_EQ(fresh.Scale, 0.3f);

    Sound::ReverbLfo running;
    running.Period = 1.0f;
    running.Phase = 0.25f;
    Sound::SetUpReverbLfo(running, nullptr);
    EXPECT_EQ(running.Phase, 0.25f) << "a period of exactly 1.0 keeps its phase";

    Sound::ReverbLfo l;
    l.Period = 2.0f;
    l.Phase = 0.75f;
    l.Value = 9.0f;
    // The arguments are rate, depth, centre and scale, and the period is stored as 1 / rate. An
    // unchanged period leaves the phase alone while the other three are still replaced.
    Sound::RetuneReverbLfo(l, 0.5f, 0.1f, 0.2f, 0.3f); // 1 / 0.5 = the same period
    EXPECT_EQ(l.Phase, 0.75f);
    EXPECT_EQ(l.Depth, 0.1f);
    EXPECT_EQ(l.Centre, 0.2f);
    EXPECT_EQ(l.Scale, 0.3f);
    // Rate 4.0 gives a period of 0.25 instead of 2.0, so phase and value restart at 0. The old
    // phase of 0.75 would lie beyond the new period.
    Sound::RetuneReverbLfo(l, 4.0f, 0.4f, 0.5f, 0.6f);
    EXPECT_EQ(l.Period, 0.25f);
    EXPECT_EQ(l.Phase, 0.0f);
    EXPECT_EQ(l.Value, 0.0f);
    EXPECT_EQ(l.Depth, 0.4f);
}

// ---- presets ----

nrtools::WorldReverbPresetSpec CountingWorldPreset(uint32_t key)
{
    // Each layout position holds its own index plus 100, so a value found in a block names the
    // position it came from: 109 is position 9. Wall presets count from 200, which keeps the two
    // kinds apart.
    nrtools::WorldReverbPresetSpec p;
    p.key = key;
    for (int i = 0; i < 23; ++i)
        p.layout[i] = float(100 + i);
    return p;
}

nrtools::WallReverbPresetSpec CountingWallPreset(uint32_t key)
{
    nrtools::WallReverbPresetSpec p;
    p.key = key;
    for (int i = 0; i < 20; ++i)
        p.layout[i] = float(200 + i);
    return p;
}

TEST(ReverbPresets, TheWrittenPresetsBuildTheirBlocksInLayoutOrder)
{
    attribtest::OwnDatabaseScope scope;
    const uint32_t worldKey = Attrib::StringToKey("world_reverb_00");
    const uint32_t plainKey = Attrib::StringToKey("world_reverb_01");
    const uint32_t wallKey = Attrib::StringToKey("wall_reverb_00");
    nrtools::WorldReverbPresetSpec world = CountingWorldPreset(worldKey);
    world.transitionTime = 1.25f;
    world.wallPreset = wallKey;
    nrtools::WallReverbPresetSpec wall = CountingWallPreset(wallKey);
    wall.rollOff = 7.0f;
    for (int i = 0; i < 6; ++i)
        wall.oscillator[i] = float(i + 1) * 0.5f;
    // This preset sets neither the roll-off nor the oscillator values, so it shows what the block
    // gets when optional attributes are absent.
    const nrtools::WallReverbPresetSpec bare = CountingWallPreset(Attrib::StringToKey("wall_reverb_01"));
    ASSERT_TRUE(scope.Load(nrtools::WriteReverbVaultPack({world, CountingWorldPreset(plainKey)}, {wall, bare})));

    float b[Sound::kWorldBlockSize];
    float time = -1.0f;
    ASSERT_TRUE(Sound::BuildWorldBlock(Attrib::FindCollection(Sound::kWorldReverbClass, worldKey), b, &time));
    EXPECT_EQ(time, 1.25f);
    // Block entry -> layout position, as the voices take them.
    const int layoutOf[Sound::kWorldBlockSize] = {9,  10, 15, 14, 12, 13, 11, 19, 3,  22, 6,  20, 4, 21,
                                                  5,  17, 1,  16, 0,  18, 2,  -1, -1, -1, -1, 7,  8};
    // The table uses each of the 23 layout positions once. The four entries marked -1 have no
    // layout position and are fixed values, checked below.
    for (int i = 0; i < Sound::kWorldBlockSize; ++i) {
        if (layoutOf[i] >= 0) {
            EXPECT_EQ(b[i], float(100 + layoutOf[i])) << "entry " << i;
        }
    }
    // Entries 21 and 22 become the centres of the left and right pan LFOs when the world voices
    // apply the block.
    EXPECT_EQ(b[21], 270.0f);
    EXPECT_EQ(b[22], 90.0f);
    EXPECT_EQ(b[23], 0.0f);
    EXPECT_EQ(b[24], 0.0f);
    // The time still holds 1.25 from the first preset, so reading 0 proves that the builder writes
    // it even when the attribute is missing.
    ASSERT_TRUE(Sound::BuildWorldBlock(Attrib::FindCollection(Sound::kWorldReverbClass, plainKey), b, &time));
    EXPECT_EQ(time, 0.0f) << "a preset without a transition time";

    ReverbSource source;
    // The built-in source follows the world preset's link to its wall preset. A preset without a
    // link and a key with no preset both answer 0.
    EXPECT_EQ(source.WallPresetOfWorld(worldKey), wallKey);
    EXPECT_EQ(source.WallPresetOfWorld(plainKey), 0u);
    EXPECT_EQ(source.WallPresetOfWorld(0x1234u), 0u);

    float w[Sound::kWallBlockSize];
    float fade = -1.0f;
    ASSERT_TRUE(Sound::BuildWallBlock(Attrib::FindCollection(Sound::kWallReverbClass, wallKey), w, &fade));
    // The wall's fade time is layout position 14, unlike the world preset, where the time is an
    // attribute of its own.
    EXPECT_EQ(fade, 214.0f);
    const int wallLayoutOf[] = {12, 1, 6, 2, 5, 3, 4, 8, 10, 7, 9, 13};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w[i], float(200 + wallLayoutOf[i])) << "entry " << i;
    // Entry 12 is the optional roll-off, so the layout table above stops at 11. Entries 15 to 20
    // are the six oscillator values in their written order.
    EXPECT_EQ(w[12], 7.0f);
    EXPECT_EQ(w[13], 219.0f);
    EXPECT_EQ(w[14], 218.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w[15 + i], float(i + 1) * 0.5f);
    // Layout positions 17 and 16 are each used twice, for the left entries 23 and 24 and for the
    // right entries 28 and 29, five places on.
    EXPECT_EQ(w[23], 217.0f);
    EXPECT_EQ(w[24], 216.0f);
    EXPECT_EQ(w[28], 217.0f);
    EXPECT_EQ(w[29], 216.0f);
    // The block is reused on purpose: entry 12 held 7.0 and entry 20 held 3.0, so the zeros show
    // that missing attributes overwrite old contents.
    ASSERT_TRUE(Sound::BuildWallBlock(Attrib::FindCollection(Sound::kWallReverbClass, bare.key), w, &fade));
    EXPECT_EQ(w[12], 0.0f) << "a missing optional attribute reads 0";
    EXPECT_EQ(w[20], 0.0f);

    // Both builders report failure through their result, for a null collection and for a key that
    // no preset has.
    EXPECT_FALSE(Sound::BuildWorldBlock(nullptr, b, &time));
    EXPECT_FALSE(Sound::BuildWallBlock(Attrib::FindCollection(Sound::kWallReverbClass, 0x4321u), w, &fade));
}

// ---- the wall's early reflections ----

float ReflectionNoRandom(float range) { return range * 0.5f; }

TEST(ReverbReflections, DelayAndGainFollowTheWallDistance)
{
    float b[Sound::kWallBlockSize] = {};
    b[11] = 2.0f;  // delay per unit
    b[12] = 10.0f; // roll-off
    b[13] = 0.01f; // offset
    b[14] = 0.8f;  // gain scale
    b[15] = 1.0f;  // low (and the least distance)
    b[16] = 3.0f;  // high
    b[18] = 1.0f;
    b[20] = 1.0f;
    struct Case {
        float distance, delay, gain;
    };
    // The distance is first held between the least distance and 35. The delay is b[11] * distance
    // / 343 + b[13], and the gain is b[14] * b[12] / ((distance - b[15]) + b[12]). At 6 units that
    // is 12 / 343 + 0.01, about 0.045, and 0.8 * 10 / 15, about 0.533.
    const Case cases[] = {
        {6.0f, 2.0f * 6.0f / 343.0f + 0.01f, 0.8f * (10.0f / (5.0f + 10.0f))},
        {0.5f, 2.0f * 1.0f / 343.0f + 0.01f, 0.8f},   // closer than the least distance: full gain
        {50.0f, 2.0f * 35.0f / 343.0f + 0.01f, 0.8f * (10.0f / (34.0f + 10.0f))}, // at most 35
    };
    for (const Case& c : cases) {
        // A fresh oscillator for each case keeps the phase at 0, so no case depends on the one
        // before.
        Sound::Oscillator o;
        Sound::PlaceReflection(b, 1, c.distance, o, 0.0f, &ReflectionNoRandom);
        EXPECT_NEAR(b[27], c.delay, 1e-6f) << c.distance;
        // The limits on the distance apply to delay and gain but not to entry 26: a wall at 50
        // units gives 50 + 2 = 52 there, while the delay is worked out from 35.
        EXPECT_NEAR(b[30], c.gain, 1e-6f) << c.distance;
        // At rest the oscillator sits at phase 0: output 0.5, halfway from low to high.
        EXPECT_NEAR(b[26], c.distance + 2.0f, 1e-5f);
    }
}

// ---- the voices on the audio core ----

class ReverbVoiceNeighbours : public SoundSystemNeighbours {
public:
    int32_t DisplayOption(int id) override { return id == ZTAudioCoreWrapper::kQualityOption ? 1 : 0; }
};

host::SoundDevice* ReverbVoiceDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

// Runs the real reverb voices on a clock-driven output device. The fixture builds the wrapper but
// leaves Init to each test, so a test can first install another device factory.
class ReverbVoicesFixture : public ::testing::Test {
protected:
    // The neighbours, the device factory and the sound system pointer are in place before the
    // wrapper is built. The globals are reset first so that nothing from an earlier test carries
    // over.
    void SetUp() override
    {
        previous = SetSoundSystemNeighbours(&neighbours);
        host::SetSoundDeviceFactory(&ReverbVoiceDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        sound = new QvXSound();
        gSoundGlobals.soundSystem = sound;
        wrapper = new ZTAudioCoreWrapper();
    }
    void TearDown() override
    {
        // The core stops while the sound system and the globals still exist, and the objects then
        // go in reverse order of creation. Some tests have already shut the core down themselves,
        // so a second call must be harmless.
        wrapper->ShutdownCoreForTest();
        delete wrapper;
        delete sound;
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        host::SetSoundDeviceFactory(nullptr);
        SetSoundSystemNeighbours(previous);
    }
    // Waits (bounded) until the LFO timer has run `n` more times.
    bool WaitTicks(vodoSubMixMgr* m, uint32_t n)
    {
        // The target is counted from the present tick, so runs that happened before the call do
        // not count. The deadline turns a stalled timer into a false result and not a hanging
        // test.
        const uint32_t target = m->lfoTicks.load() + n;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m->lfoTicks < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m->lfoTicks.load() >= target;
    }

    ReverbVoiceNeighbours neighbours;
    SoundSystemNeighbours* previous = nullptr;
    QvXSound* sound = nullptr;
    ZTAudioCoreWrapper* wrapper = nullptr;
};

float AttributeOf(const core::PlugIn* p, int index)
{
    // A null plug-in or an unknown attribute records a test failure and returns -1, so the test
    // goes on to its other checks without following a null pointer.
    float v = -1.0f;
    EXPECT_TRUE(p != nullptr && p->GetAttributeFloat(index, &v));
    return v;
}

TEST_F(ReverbVoicesFixture, TheSubMixManagerBuildsBothReverbsAndTheirTimer)
{
    ASSERT_TRUE(wrapper->Init());
    vodoSubMixMgr* m = wrapper->GetSubMixManager();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->worldVerb, nullptr);
    ASSERT_NE(m->wallVerb, nullptr);
    const vodoWorldVerb& world = *m->worldVerb;
    const vodoWallVerb& wall = *m->wallVerb;
    EXPECT_STREQ(core::SubMixName(world.SubMix()), "WorldReverb");
    // The first index is the side, 0 for left and 1 for right. The second is the plug-in's place
    // in its voice, with the SubMix at place 0.
    EXPECT_STREQ(core::SubMixName(world.delay[1][0]), "rvrbdelaysub");
    EXPECT_STREQ(core::SubMixName(world.filter[0][0]), "rvrbdelayfiltsub");
    EXPECT_STREQ(core::SubMixName(wall.wall[0]), "WallReverbSubMix");
    EXPECT_STREQ(core::SubMixName(wall.chain[1][0]), "SplitDelaySubMix");
    // The mix orders rise along the signal path: reverberator 203, delays 204, filters 205. The
    // wall voice at 210 likewise comes before its chains at 212.
    EXPECT_EQ(world.reverbVoice->mixOrder, 203);
    EXPECT_EQ(world.delayVoice[0]->mixOrder, 204);
    EXPECT_EQ(world.filterVoice[1]->mixOrder, 205);
    EXPECT_EQ(wall.wallVoice->mixOrder, 210);
    EXPECT_EQ(wall.chainVoice[0]->mixOrder, 212);
    EXPECT_STREQ(world.reverbVoice->name, "Reverb Model 1 Sub");
    // The line break at the end is part of the voice's name, so the comparison needs it.
    EXPECT_STREQ(wall.chainVoice[1]->name, "World Reverb Right Chain\n");
    EXPECT_EQ(wrapper->WorldSend(), world.SubMix());
    EXPECT_EQ(wrapper->WallSend(), wall.wall[0]);
    EXPECT_EQ(Ulmt::ReverbSubMix(), world.SubMix()) << "module players send to the world reverb";
    // The LFO records and their targets, in the manager's order.
    EXPECT_EQ(m->lfos[Sound::kLfoWorldLeftDelay].Target, world.delay[0][3]);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightPan].Target, world.filter[1][4]);
    EXPECT_EQ(m->lfos[Sound::kLfoWallPeaking].Target, wall.wall[1]);
    EXPECT_TRUE(m->lfoRequest.IsQueued());
    EXPECT_STREQ(m->lfoRequest.name, "LFO Timer");
    ASSERT_TRUE(WaitTicks(m, 3));
    {
        Sound::AudioCoreLockGuard lock; // the timer writes the records on the output thread
        EXPECT_GT(m->lfos[0].Phase, 0.0f);
    }
    // The initial space size reaches the reverberator.
    EXPECT_EQ(AttributeOf(world.reverb[1], 1), 80.0f);

    // The manager is still read after the shutdown, so it has to outlive the core. The module
    // players' send must be cleared too, or they would keep a pointer to a SubMix that is gone.
    wrapper->ShutdownCoreForTest();
    EXPECT_EQ(m->worldVerb, nullptr);
    EXPECT_EQ(Ulmt::ReverbSubMix(), nullptr);
}

TEST_F(ReverbVoicesFixture, TheWallApplyCapsTheDelaysAndRaisesThePeakingFrequencyInTheBlock)
{
    ASSERT_TRUE(wrapper->Init());
    vodoSubMixMgr* m = wrapper->GetSubMixManager();
    ASSERT_NE(m->wallVerb, nullptr);
    // Entries 22 and 27 are the left and right delays, entry 2 is the peaking frequency, and
    // entries 5 and 6 tune the peaking LFO. The rest stay 0.
    float b[Sound::kWallBlockSize] = {};
    b[2] = 0.000001f; // below the floor
    b[5] = 0.5f;      // LFO 5 rate
    b[6] = 0.2f;
    b[22] = 0.6f; // left delay over the limit
    b[27] = 0.2f;
    b[10] = 0.7f;
    // Apply writes its limits back into the caller's block: the left delay of 0.6 comes back as
    // 0.45, while 0.2 is under the limit and stays.
    m->wallVerb->Apply(b, m->lfos);
    EXPECT_EQ(b[22], 0.45f);
    EXPECT_EQ(b[27], 0.2f);
    EXPECT_EQ(b[2], 0.00001f);
    const Sound::ReverbLfo& lfo = m->lfos[Sound::kLfoWallPeaking];
    // The LFO gets the raised frequency as both centre and scale, not the value the caller passed
    // in. Its period is 1 / 0.5 = 2.
    EXPECT_EQ(lfo.Centre, 0.00001f);
    EXPECT_EQ(lfo.Scale, 0.00001f);
    EXPECT_EQ(lfo.Period, 2.0f);
    // The timer runs on the output thread, so the plug-in attributes are read after further ticks,
    // when that thread has had time to act on the new values.
    ASSERT_TRUE(WaitTicks(m, 3));
    EXPECT_FLOAT_EQ(AttributeOf(m->wallVerb->chain[0][1], 0), 0.45f) << "the capped delay is what the chain plays";
    EXPECT_FLOAT_EQ(AttributeOf(m->wallVerb->chain[1][1], 0), 0.2f);
    EXPECT_FLOAT_EQ(AttributeOf(m->wallVerb->chain[0][5], 0), 300.0f);
    EXPECT_FLOAT_EQ(AttributeOf(m->wallVerb->chain[1][5], 0), 60.0f);
    EXPECT_FLOAT_EQ(AttributeOf(m->wallVerb->wall[6], 0), 0.7f);
}

TEST_F(ReverbVoicesFixture, TheWorldApplyRetunesTheDelayAndPanLfos)
{
    ASSERT_TRUE(wrapper->Init());
    vodoSubMixMgr* m = wrapper->GetSubMixManager();
    ASSERT_NE(m->worldVerb, nullptr);
    // Entries 7 and 8 are the left and right delays, 11 and 12 their LFO rates, and 13 and 14
    // their depths. Rates become periods: 0.5 gives 2.0 and 0.25 gives 4.0.
    float b[Sound::kWorldBlockSize] = {};
    b[0] = 1.5f;
    b[1] = 40.0f;
    b[7] = 0.08f;
    b[8] = 0.11f;
    b[11] = 0.5f;
    b[12] = 0.25f;
    b[13] = 0.1f;
    b[14] = 0.2f;
    b[21] = 270.0f;
    b[22] = 90.0f;
    b[25] = 0.2f;
    b[26] = 0.3f;
    m->worldVerb->Apply(b, m->lfos);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldLeftDelay].Period, 2.0f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldLeftDelay].Centre, 0.08f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightDelay].Period, 4.0f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightDelay].Scale, 0.11f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightDelay].Depth, 0.2f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldLeftPan].Centre, 270.0f);
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightPan].Centre, 90.0f);
    // As with the delays, one block entry supplies both centre and scale, so the depth acts as a
    // fraction of the centre.
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightPan].Scale, 90.0f);
    // A period of 5.0 matches the rate 0.2 in entry 25. The 0.3 in entry 26 would give about 3.33.
    EXPECT_EQ(m->lfos[Sound::kLfoWorldRightPan].Period, 5.0f);
    ASSERT_TRUE(WaitTicks(m, 3));
    // Entry 1 is the space size and replaces the initial 80.
    EXPECT_FLOAT_EQ(AttributeOf(m->worldVerb->reverb[1], 1), 40.0f);
    EXPECT_FLOAT_EQ(AttributeOf(m->worldVerb->delay[0][4], 0), 1.0f) << "the second send is always 1.0";
}

// The device factory is a plain function and cannot carry a path, so the path lives in a global.
// That also keeps the text behind c_str() alive while the device exists.
std::string gReverbWavPath;
host::SoundDevice* ReverbWavDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gReverbWavPath.c_str();
    o.cursorSpeed = 4.0;
    return host::CreateClockSoundDevice(o);
}

// A short burst sent only into the world reverb's SubMix is heard on the output long after it
// ended: the reverberator, the delay voices and the filter voices carry it to the master.
TEST_F(ReverbVoicesFixture, ABurstIntoTheWorldReverbRingsOnInTheOutput)
{
    gReverbWavPath = (std::filesystem::path(::testing::TempDir()) / "reverb_voices_tail.wav").string();
    // A file left by an earlier run must not be mistaken for this run's output.
    std::remove(gReverbWavPath.c_str());
    // This replaces the fixture's factory and has to happen before Init brings up the core.
    host::SetSoundDeviceFactory(&ReverbWavDevice);
    ASSERT_TRUE(wrapper->Init());
    vodoSubMixMgr* m = wrapper->GetSubMixManager();
    ASSERT_NE(m->worldVerb, nullptr);
    float b[Sound::kWorldBlockSize] = {1.5f,  40.0f, 0.6f,   0.5f,  0.5f,  0.8f,  0.8f,   0.08f,  0.11f,
                                       0.3f,  0.3f,  0.5f,   0.5f,  0.1f,  0.1f,  200.0f, 200.0f, 6000.0f,
                                       6000.0f, 0.5f, 0.5f, 270.0f, 90.0f, 0.0f,  0.0f,   0.2f,   0.2f};
    m->worldVerb->Apply(b, m->lfos);

    // 50 ms of a 440 Hz tone at half scale.
    constexpr int kBurst = 2400;
    // 2400 samples at 48 kHz hold 22 whole cycles of the tone, so the burst ends near zero and not
    // on a step.
    std::vector<float> tone(kBurst);
    for (int i = 0; i < kBurst; ++i)
        tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 48000.0f);
    // The script points into the tone buffer, and the voice plays from both. They are locals of
    // this test, so the core is shut down before they go out of scope.
    core::RecordingSourceScript script;
    script.samples = tone.data();
    script.length = kBurst;
    core::RecordingSourceScript* scriptPointer = &script;
    core::PlugInRegistry* registry = wrapper->GetPlugInRegistry();
    registry->Register(&core::gRecordingSourceDescriptor);
    // The voice is a chain of two plug-ins: the recording source, then a send. The send is its
    // only way out, so whatever reaches the output has gone through the reverb.
    const core::PlugInSpec specs[2] = {{&scriptPointer, &core::gRecordingSourceDescriptor, 1},
                                       {nullptr, registry->Find(core::FourCc("Sen0")), 1}};
    core::PlugIn** instances = nullptr;
    core::PlugIn* target = m->worldVerb->SubMix();
    {
        // One lock covers both creating the voice and connecting its send, so the output thread
        // cannot mix the voice in between and lose the start of the burst.
        Sound::AudioCoreLockGuard lock;
        core::Voice* v = core::Voice::Create(100, 2, specs, &instances, wrapper->GetSystem());
        ASSERT_NE(v, nullptr);
        instances[1]->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    }
    // About 1.2 s of output at four times the real rate.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The output is stopped before the file is read, so no more samples are being written to it.
    wrapper->ShutdownCoreForTest();

    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(gReverbWavPath, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    const size_t frames = samples.size() / size_t(channels);
    ASSERT_GT(frames, size_t(rate) / 2) << "at least half a second was mixed";
    // Energy of the output from 0.3 s on: the burst ended at 0.05 s.
    double late = 0.0;
    // The samples are interleaved, so the start frame is multiplied by the channel count. At 48
    // kHz this skips 14400 frames, and the length check above leaves at least 0.2 s to sum.
    for (size_t i = size_t(rate) * 3 / 10 * size_t(channels); i < samples.size(); ++i)
        late += double(samples[i]) * double(samples[i]);
    EXPECT_GT(late, 0.0) << "the reverb's tail reaches the output";
    std::remove(gReverbWavPath.c_str());
}

// ---- the reverb objects ----

class ReverbObjectSource : public ReverbSource {
public:
    uint32_t WorldPresetAt(float, float) override { return world; }
    uint32_t WallPresetAt(float, float) override { return wall; }
    uint32_t WallPresetOfWorld(uint32_t) override { return 0; }
    // Without a camera direction the controller casts no rays, so its wall distances stay at their
    // starting values. The tunnel test relies on that.
    bool CameraRight(bVector3*) override { return false; }
    uint32_t world = 0;
    uint32_t wall = 0;
};

// Tests the reverb objects without an audio core: presets come from the stub source, and the
// results are read from the objects' current blocks. The type records are members, so they outlive
// the objects that a test builds from them.
class ReverbObjectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousSource = ReverbSound::SetSource(&source);
        savedGlobals = gSoundGlobals;
        gSoundGlobals = SoundGlobals();
    }
    void TearDown() override
    {
        ReverbSound::SetSource(previousSource);
        gSoundGlobals = savedGlobals;
    }
    ReverbObjectSource source;
    ReverbSource* previousSource = nullptr;
    SoundGlobals savedGlobals;
    SndTypeInfo controllerRecord{SndObjectCode(0, 3), "SFXCTL_Reverb", nullptr, nullptr};
    SndTypeInfo worldRecord{SndObjectCode(0, 9), "SFXObj_WorldReverb", nullptr, nullptr};
    SndTypeInfo wallRecord{SndObjectCode(0, 7), "SFXObj_WallReverb", nullptr, nullptr};
    SndTypeInfo tunnelRecord{SndObjectCode(0, 5), "SFXCTL_Tunnel", nullptr, nullptr};
};

TEST_F(ReverbObjectFixture, ANewPresetCrossFadesOverItsTransitionTime)
{
    attribtest::OwnDatabaseScope scope;
    const uint32_t a = Attrib::StringToKey("world_reverb_00");
    const uint32_t bKey = Attrib::StringToKey("world_reverb_01");
    const uint32_t instant = Attrib::StringToKey("world_reverb_02");
    nrtools::WorldReverbPresetSpec pa = CountingWorldPreset(a);
    nrtools::WorldReverbPresetSpec pb = CountingWorldPreset(bKey);
    // Every value of the second preset is 10 higher, so the progress of a fade can be read off
    // directly: entry 0 goes from 109 to 119.
    for (float& v : pb.layout)
        v += 10.0f;
    pb.transitionTime = 2.0f;
    nrtools::WorldReverbPresetSpec pc = CountingWorldPreset(instant); // transition 0: at once
    ASSERT_TRUE(scope.Load(nrtools::WriteReverbVaultPack({pa, pb, pc}, {})));

    SFXCTL_Reverb controller(&controllerRecord);
    controller.InitSFX();
    EXPECT_EQ(controller.WorldPreset, a) << "the object starts on preset 0";
    SFXObj_WorldReverb world(&worldRecord);
    // The object takes its first preset from the controller, so the controller is initialised and
    // attached before InitSFX.
    world.AttachController(&controller);
    world.InitSFX();
    ASSERT_TRUE(world.Active());
    EXPECT_EQ(world.Current()[0], 109.0f);

    // Standing in a zone of the loaded preset starts no fade.
    source.world = a;
    // The controller goes first in each step: it reads the zone from the source, and the reverb
    // object then takes the key from the controller.
    controller.UpdateParams(0.1f);
    world.UpdateParams(0.1f);
    EXPECT_FALSE(world.Fading());

    source.world = bKey;
    controller.UpdateParams(0.1f);
    // The update that starts the fade already counts towards it: 0.5 s of 2.0 s is a quarter, so
    // entry 0 reads 109 + 2.5.
    world.UpdateParams(0.5f);
    EXPECT_TRUE(world.Fading());
    EXPECT_EQ(world.LoadedKey(), bKey);
    EXPECT_FLOAT_EQ(world.Current()[0], 109.0f + 10.0f * 0.25f);
    world.UpdateParams(0.5f);
    EXPECT_FLOAT_EQ(world.Current()[0], 109.0f + 10.0f * 0.5f);
    // The elapsed time would be 6.0 and is held at 2.0, so the blend stops at the new preset and
    // does not overshoot to 139.
    world.UpdateParams(5.0f); // capped at the fade time
    EXPECT_FLOAT_EQ(world.Current()[0], 119.0f);
    EXPECT_FLOAT_EQ(world.FadeElapsed(), 2.0f);
    world.ProcessUpdate();
    EXPECT_FALSE(world.Fading());

    // A zone without a preset keeps the reverb; a transition time of 0 switches at once.
    source.world = 0;
    controller.UpdateParams(0.1f);
    world.UpdateParams(0.1f);
    EXPECT_EQ(world.LoadedKey(), bKey);
    source.world = instant;
    controller.UpdateParams(0.1f);
    world.UpdateParams(0.1f);
    EXPECT_EQ(world.Current()[0], 109.0f);
    // A fade time of 0 must not be used as a divisor, since the blend would then fill the block
    // with infinities or NaN.
    EXPECT_TRUE(std::isfinite(world.Current()[5]));
}

TEST_F(ReverbObjectFixture, InATunnelDuringARaceTheTunnelPresetsStandIn)
{
    attribtest::OwnDatabaseScope scope;
    const uint32_t wallKey = Attrib::StringToKey("wall_reverb_00");
    nrtools::WallReverbPresetSpec tunnel = CountingWallPreset(Sound::kWallTunnelPreset);
    // Position 14 is the fade time, 214 in a counting preset. Setting it to 0 makes the tunnel
    // preset take over within a single update.
    tunnel.layout[14] = 0.0f;
    ASSERT_TRUE(scope.Load(nrtools::WriteReverbVaultPack({}, {CountingWallPreset(wallKey), tunnel})));
    QvXSound sound;
    gSoundGlobals.soundSystem = &sound;
    SFXCTL_Reverb controller(&controllerRecord);
    controller.InitSFX();
    SFXCTL_Tunnel tunnelController(&tunnelRecord);
    SFXObj_WallReverb wall(&wallRecord);
    wall.AttachController(&controller);
    wall.AttachController(&tunnelController);
    wall.InitSFX();
    ASSERT_TRUE(wall.Active());
    source.wall = wallKey;
    // The zone flag is set before both updates and the game mode alone changes between them, so
    // the mode is what decides whether the tunnel preset applies.
    tunnelController.InZone = 1;
    sound.gameMode = 1; // the front end: no tunnel preset
    wall.UpdateParams(0.1f);
    EXPECT_EQ(wall.LoadedKey(), wallKey);
    sound.gameMode = 3;
    wall.UpdateParams(0.1f);
    EXPECT_EQ(wall.LoadedKey(), Sound::kWallTunnelPreset);
    // The reflections follow the controller's wall distances (10 units at the start); the preset
    // has no oscillator range, so the distance is the wall's own.
    const float* c = wall.Current();
    EXPECT_EQ(c[21], 10.0f);
    // Entry 11 holds 213 and entry 13 holds 219, so the delay is 2130 / 343 + 219, about 225.21.
    // The limit of 0.45 is applied by the wall voices and not here.
    EXPECT_NEAR(c[22], 213.0f * 10.0f / 343.0f + 219.0f, 1e-3f);
    // The global points at a local, so it is cleared before that object is destroyed. TearDown
    // would come too late.
    gSoundGlobals.soundSystem = nullptr;
}

// ---- zones and name-key pairs ----

// A vault with a zone class whose zones carry a plain reverb key and a moment reference.
struct ZoneVaultSpec {
    uint32_t zoneKey;
    uint32_t preset;
    uint32_t moment;
};

std::vector<uint8_t> WriteZoneVault(const std::vector<ZoneVaultSpec>& zones)
{
    constexpr uint32_t kZoneClass = 0x5cea9d46u;
    nrtools::VaultWriter w("db");
    // The sizes given here must agree with the definitions below: 4 bytes for a plain key and 12
    // for a reference.
    w.AddDatabase(4, 64, {{"uint32_t", 4}, {"Attrib::RefSpec", 12}});
    nrtools::VaultClass cls;
    cls.key = kZoneClass;
    cls.collectionSlots = nrtools::VaultTableSlots(uint32_t(zones.size() + 1));
    cls.definitions = {{ReverbSource::kWorldZonePreset, Attrib::StringToKey("uint32_t"), 0, 4, 0, 0},
                       {Sound::AmbienceSource::kZoneMoment, Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0, 0}};
    w.AddClass(cls);
    for (const ZoneVaultSpec& z : zones) {
        nrtools::VaultCollection c;
        c.key = z.zoneKey;
        c.classKey = kZoneClass;
        // A four-byte key fits in the node itself, marked by the flag 0x40. The 12-byte reference
        // goes into the data area, and its node holds what AddData returns.
        c.nodes.push_back({ReverbSource::kWorldZonePreset, z.preset, Attrib::StringToKey("uint32_t"), 0x40});
        // The collection key is the middle word. The first word differs from it, so a reader that
        // took the wrong one would be caught.
        const uint32_t ref[3] = {0x12345678u, z.moment, 0};
        c.nodes.push_back({Sound::AmbienceSource::kZoneMoment, w.AddData(ref, sizeof ref, 4),
                           Attrib::StringToKey("Attrib::RefSpec"), 0x00});
        w.AddCollection(c);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

const char* gZoneLookupMap = nullptr;
// Stands in for the map lookup: it notes which map was asked for and treats a negative x as
// outside the zones. The zone is looked up in the database, so the vault must be loaded.
const Attrib::Collection* ZoneLookupForTest(const char* map, float x, float)
{
    gZoneLookupMap = map;
    return x < 0.0f ? nullptr : Attrib::FindCollection(0x5cea9d46u, Attrib::StringToKey("zone_a"));
}

TEST(ReverbZones, TheBuiltInSourcesReadTheZonesTheGameplayMapsLend)
{
    attribtest::OwnDatabaseScope scope;
    const uint32_t preset = Attrib::StringToKey("world_reverb_03");
    const uint32_t moment = Attrib::StringToKey("amb_downtown");
    ASSERT_TRUE(scope.Load(WriteZoneVault({{Attrib::StringToKey("zone_a"), preset, moment}})));
    ReverbSource reverb;
    Sound::AmbienceSource ambience;
    EXPECT_EQ(reverb.WorldPresetAt(1.0f, 1.0f), 0u) << "no lookup installed: no zone";
    // The lookup is a global hook, so the earlier one is kept and put back at the end.
    const Sound::MapZoneLookup before = Sound::SetMapZoneLookup(&ZoneLookupForTest);
    EXPECT_EQ(reverb.WorldPresetAt(1.0f, 1.0f), preset);
    EXPECT_STREQ(gZoneLookupMap, "maps/audio_worldverb_map1");
    EXPECT_EQ(reverb.WorldPresetAt(-1.0f, 1.0f), 0u);
    // The stub returns the same zone for whichever map is asked, so the 0 comes from the missing
    // wall attribute and not from a missing zone.
    EXPECT_EQ(reverb.WallPresetAt(1.0f, 1.0f), 0u) << "the zone names no wall preset";
    EXPECT_STREQ(gZoneLookupMap, "maps/audio_wallverb_map1");
    EXPECT_EQ(ambience.ZoneMomentAt(1.0f, 1.0f), moment) << "a reference's collection key";
    EXPECT_STREQ(gZoneLookupMap, "maps/audio_ambience_map1");
    Sound::SetMapZoneLookup(before);
}

void* NameKeyAlloc(void*, size_t size, const char*) { return std::calloc(1, size); }
void NameKeyFree(void*, void* block, size_t) { std::free(block); }

TEST(CarAudioNameKey, TheTextOfANameKeyPairLiesEightBytesIn)
{
    // The hooks go in before the database is created and come out after the last garbage
    // collection, so each block is freed by the same allocator that made it.
    const Attrib::AllocatorHooks hooks = Attrib::SetAllocator(Attrib::AllocatorHooks{&NameKeyAlloc, &NameKeyFree, nullptr});
    static const Attrib::TypeSetup types[] = {{"Attrib::StringKey", 16}};
    Attrib::Database* db = Attrib::Database::Create(16, types, 1);
    ASSERT_NE(db, nullptr);
    const uint32_t attribute = 0xbd6f7135u; // the skid bank
    const Attrib::Definition def{attribute, Attrib::StringToKey("Attrib::StringKey"), 0, 16, 0,
                                 Attrib::Definition::kInLayout, 0};
    Attrib::ClassSetup s;
    s.key = QvXSound::kSoundSystemClass;
    s.collectionSlots = 8;
    s.definitions = &def;
    s.numDefinitions = 1;
    s.layoutSize = 16;
    s.defaultSlots = 2;
    Attrib::Class* cls = Attrib::Class::Create(s);
    ASSERT_NE(cls, nullptr);
    ASSERT_TRUE(db->AddClass(cls));
    Attrib::Collection* c = Attrib::Collection::CreateDynamic(cls, nullptr, QvXSound::kSoundSystemCollection, 8);
    ASSERT_NE(c, nullptr);
    // On a 64-bit build the compiler pads the four-byte key to eight, which puts the text pointer
    // at offset 8 and makes the pair 16 bytes, the size of the layout.
    struct Pair {
        uint32_t key;
        const char* text;
    } pair{0x400, "skids.mod"};
    // This copies the pointer and not the text, which is fine for a string literal because it
    // lives as long as the program.
    std::memcpy(c->GetLayout(), &pair, sizeof pair);
    EXPECT_STREQ(CarAudio::NameKeyText(c, attribute, 0), "skids.mod");
    // An unknown attribute and a null collection both give an empty string and not null, so a
    // caller can use the text without a check.
    EXPECT_STREQ(CarAudio::NameKeyText(c, 0x1111u, 0), "");
    EXPECT_STREQ(CarAudio::NameKeyText(nullptr, attribute, 0), "");
    // Teardown runs from the inside out: the collection is released and collected before its
    // class, and the database goes last, once it is marked unbound.
    c->Release();
    db->CollectGarbage();
    cls->Release();
    db->MarkExportUnbound();
    db->CollectGarbage();
    Attrib::SetAllocator(hooks);
}

} // namespace
