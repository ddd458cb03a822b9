// The engine sound: the controller's mixer inputs and shaping, the rev limiter, the delay time,
// the voice settings by camera view, the pitch conversion and the random walk.
#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/car/Engine.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/camera/public/NISInterfaces.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"
#include "tests/game/audio/CarAudioRecordSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One car, its car-sound state of a manager slot, and an engine controller and object with
// mixer blocks of their own.
struct EngineRig {
    explicit EngineRig(int slot)
        : stateRecord{SndStateCode(slot, 0), "QvXTunerCar", nullptr, nullptr},
          controllerRecord{SndObjectCode(slot, 1), "SFXCTL_Engine", nullptr, nullptr},
          objectRecord{SndObjectCode(slot, 10), "SFXObj_Engine", nullptr, nullptr},
          car(nullptr, slot == 1 ? 0 : 1, 77, 0), state(&stateRecord), controller(&controllerRecord),
          object(&objectRecord)
    {
        state.Car = &car;
        state.managerSlot = slot;
        for (SndBase* n : {static_cast<SndBase*>(&controller), static_cast<SndBase*>(&object)}) {
            n->state = &state;
            n->id = SoundId::Make(slot, 0, n == &controller ? 1 : 10);
        }
        ctlIO.input = ctlIn;
        ctlIO.output = ctlOut;
        objIO.input = objIn;
        objIO.output = objOut;
        controller.mixIO = &ctlIO;
        object.mixIO = &objIO;
        object.AttachController(&controller);
        SndBase::FrameTime = 1.0f / 30.0f;
        SndBase::RunningTime = 10.0f;
    }
    void SetOutput(int slot, uint16_t value)
    {
        uint32_t& w = objOut[slot / 2];
        w = (slot & 1) ? ((w & 0xFFFFu) | (uint32_t(value) << 16)) : ((w & 0xFFFF0000u) | value);
    }
    SndTypeInfo stateRecord, controllerRecord, objectRecord;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Engine controller;
    SFXObj_Engine object;
    Tabrel::DMixIO ctlIO, objIO;
    int32_t ctlIn[16] = {}, objIn[16] = {};
    uint32_t ctlOut[16] = {}, objOut[16] = {};
};

TEST(EngineSoundController, SpeedInputsSaturate)
{
    EngineRig rig(1);
    rig.car.Speed = 250.0f / 2.23699f;
    rig.controller.UpdateParams(0.0f);
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(rig.ctlIn[i], 32767) << i;
    rig.car.Speed = 20.0f / 2.23699f; // 20 mph
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.ctlIn[0], 32767);
    EXPECT_NEAR(rig.ctlIn[1], 32767, 1);
    EXPECT_NEAR(rig.ctlIn[2], 32767 * 20 / 30, 2);
    EXPECT_NEAR(rig.ctlIn[6], 32767 / 10, 2);
}

TEST(EngineSoundController, ThrottleAtThresholdWritesZero)
{
    EngineRig rig(1);
    rig.car.Throttle = 0.3f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.ctlIn[8], 0);
    EXPECT_EQ(rig.ctlIn[13], 0);
    rig.car.Throttle = 1.0f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.ctlIn[8], 32767);
    EXPECT_EQ(rig.ctlIn[13], 32767);
}

TEST(EngineSoundController, NoCarClearsTheInputs)
{
    EngineRig rig(1);
    for (int i = 0; i < 16; ++i)
        rig.ctlIn[i] = 5;
    rig.state.Car = nullptr;
    rig.controller.UpdateParams(0.0f);
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(rig.ctlIn[i], 0) << i;
    EXPECT_EQ(rig.ctlIn[13], 5);
}

TEST(EngineSoundController, ShapedValuesAndStandingStill)
{
    EngineRig rig(1);
    rig.car.EngineSpeed = 0.5f;
    rig.car.Throttle = 0.6f;
    rig.car.EngineLoad = 0.4f;
    rig.car.IdleRpm = 800.0f;
    rig.car.RedlineRpm = 7000.0f;
    rig.controller.InitSFX();
    rig.controller.UpdateParams(0.0f);
    EXPECT_FLOAT_EQ(rig.controller.Rpm, 0.5f);
    EXPECT_FLOAT_EQ(rig.controller.RpmHz, 5500.0f);
    EXPECT_FLOAT_EQ(rig.controller.RpmInCarRange, 3900.0f);
    EXPECT_FLOAT_EQ(rig.controller.RpmTrend, 0.25f);
    EXPECT_EQ(rig.ctlIn[7], int32_t(0.5f * 32767.0f));
    // The engine stops: after 5 s without motion the player's car raises input 12.
    rig.car.EngineSpeed = 0.0f;
    rig.car.Throttle = 0.0f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.ctlIn[12], 0);
    SndBase::RunningTime += 5.5f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.ctlIn[12], 32767);
}

TEST(EngineSoundController, HighThrottleTime)
{
    EngineRig rig(1);
    rig.car.Throttle = 1.0f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_NE(rig.controller.Flags & SFXCTL_Engine::kHighThrottle, 0u);
    SndBase::RunningTime += 2.0f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_NEAR(rig.controller.HighThrottleSeconds, 2.0f, 1e-3f);
    rig.car.Throttle = 0.5f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.controller.Flags & SFXCTL_Engine::kHighThrottle, 0u);
}

TEST(EngineSoundController, ShiftShapingFollowsTheDrivetrain)
{
    EngineRig rig(1);
    EngineShiftPattern pattern;
    pattern.shiftTimes[0] = 0.1f;
    pattern.shiftTimes[1] = 0.2f;
    EngineDrivetrainView view;
    view.flags = EngineDrivetrainView::kShiftingUp;
    view.shiftDuration = 0.5f;
    view.shiftStart = SFXCTL_Engine::Now() - 200; // 0.05 s ago: half-way through the fade-in
    view.heldRpm = 1.0f;
    view.heldThrottle = 1.0f;
    view.gearFactor = 1.0f;
    view.pattern = &pattern; // no curves: rpm curve 1, throttle and load curves hold the values
    rig.controller.DrivetrainView = &view;
    rig.car.Gear = 3;
    rig.car.EngineSpeed = 0.8f;
    rig.car.Throttle = 0.9f;
    rig.controller.UpdateParams(0.0f);
    EXPECT_FLOAT_EQ(rig.controller.Rpm, 0.8f);
    EXPECT_FLOAT_EQ(rig.controller.Throttle, 0.9f);
    EXPECT_NE(rig.controller.Flags & SFXCTL_Engine::kSettling, 0u); // input 9 held while shifting
    view.flags = 0;
    for (int i = 0; i < 8; ++i)
        rig.controller.UpdateParams(0.0f);
    EXPECT_EQ(rig.controller.Flags & SFXCTL_Engine::kSettling, 0u);
}

TEST(EngineSoundObject, RevLimiterStartsAboveTheThreshold)
{
    EngineRig rig(1);
    const int cycles = SFXObj_Engine::RevCycles();
    float rpm = 0.99f, load = 0.5f, throttle = 1.0f;
    rig.objIn[1] = 77;
    rig.object.RevLimit(&rpm, &load, &throttle);
    EXPECT_EQ(rig.objIn[1], 0);
    EXPECT_FLOAT_EQ(rpm, 0.99f);
    EXPECT_EQ(rig.object.CycleFrame, 0u);
    EXPECT_EQ(SFXObj_Engine::RevCycles(), cycles);
    rpm = 0.991f;
    rig.object.RevLimit(&rpm, &load, &throttle);
    EXPECT_EQ(rig.objIn[1], 32767);
    EXPECT_EQ(SFXObj_Engine::RevCycles(), cycles + 1);
    EXPECT_GT(rig.object.CycleEnd, rig.object.DipEnd);
    EXPECT_GE(rig.object.DipDepth, 0.05f);
    // Frame 0 of the dip: load and throttle scaled, rpm not yet lowered.
    EXPECT_FLOAT_EQ(rpm, 0.991f);
    EXPECT_FLOAT_EQ(load, 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(throttle, 0.4f);
    // The cycle runs for CycleEnd frames of 1/30 s, then a new one starts.
    int frames = 0;
    while (rig.object.CycleFrame != 0 || frames == 0) {
        rpm = 1.0f;
        load = 0.5f;
        throttle = 1.0f;
        rig.object.RevLimit(&rpm, &load, &throttle);
        EXPECT_LE(rpm, 1.0f);
        ASSERT_LT(++frames, 40);
    }
    EXPECT_GE(frames, 2);
}

TEST(EngineSoundObject, RevLimiterRecordValues)
{
    // No record: every default stays.
    SFXObj_Engine::RevLimiter defaults;
    SFXObj_Engine::RevLimiter l;
    SFXObj_Engine::ReadRevLimiter(nullptr, &l);
    EXPECT_EQ(l.threshold, defaults.threshold);
    EXPECT_EQ(l.depthMax, defaults.depthMax);
    // A record whose layout starts with {throttle scale, depth min, depth max}; its keyed values
    // are missing and keep their defaults.
    CarAudioTestRecords records;
    Attrib::Collection* rev = records.Add(0x4E0001u);
    ASSERT_NE(rev, nullptr);
    const float first[3] = {0.3f, 0.07f, 0.2f};
    std::memcpy(rev->GetLayout(), first, sizeof first);
    SFXObj_Engine::ReadRevLimiter(rev, &l);
    std::memset(rev->GetLayout(), 0, sizeof first); // the class's own first field again
    EXPECT_FLOAT_EQ(l.dipThrottleScale, 0.3f);
    EXPECT_FLOAT_EQ(l.depthMin, 0.07f);
    EXPECT_FLOAT_EQ(l.depthMax, 0.2f);
    EXPECT_EQ(l.threshold, 0.99f);
    EXPECT_EQ(l.cycleFramesMax, 5);
    EXPECT_EQ(l.shortCycleFrames, 10);
}

TEST(EngineSoundObject, DelayTimeFloorsTo20Ms)
{
    EXPECT_FLOAT_EQ(SFXObj_Engine::DelayTime(55.0f), 0.08f); // 87.5 ms floored to 80 ms
    EXPECT_FLOAT_EQ(SFXObj_Engine::DelayTime(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(SFXObj_Engine::DelayTime(100.0f), 0.16f); // 175 ms floored
    EXPECT_FLOAT_EQ(SFXObj_Engine::DelayTime(500.0f), 0.16f);
}

TEST(EngineSoundObject, CameraViewSpreadsAndVolumes)
{
    EngineRig rig(1);
    rig.SetOutput(2, 32767);
    rig.SetOutput(4, 32767);
    rig.SetOutput(0, 16384);
    SFXObj_Engine::Side engine, exhaust;
    rig.state.DrivingCameraView = 0;
    for (float d : {1.0f, 30.0f, 90.0f}) {
        rig.object.ComputeSides(d, &engine, &exhaust);
        EXPECT_FLOAT_EQ(exhaust.spread[0], 0.75f) << d;
        EXPECT_FLOAT_EQ(exhaust.direction, 1.0f) << d;
        EXPECT_FLOAT_EQ(engine.volume, 1.0f) << d;
        EXPECT_FLOAT_EQ(engine.angle, 90.0f) << d;
    }
    rig.state.DrivingCameraView = 1;
    rig.object.ComputeSides(10.0f, &engine, &exhaust);
    EXPECT_FLOAT_EQ(engine.spread[1], 0.85f);
    // A chase view at 40 or more: e = 0, engine factor 1 - B, exhaust at least 0.5.
    rig.state.DrivingCameraView = 3;
    rig.object.ComputeSides(50.0f, &engine, &exhaust);
    EXPECT_FLOAT_EQ(engine.spread[0], 1.0f);
    EXPECT_FLOAT_EQ(engine.direction, 1.0f - rig.object.DirectionWeight);
    EXPECT_FLOAT_EQ(exhaust.direction, 1.0f);
    EXPECT_FLOAT_EQ(engine.pitch, 1.0f); // output 5 = 0 cents
}

TEST(EngineSoundObject, PoliceFlags)
{
    EngineRig rig(2);
    rig.car.SoundKind = 2;
    rig.object.UpdateParams(0.0f);
    EXPECT_EQ(rig.objIn[2], 32767);
    EXPECT_EQ(rig.objIn[3], 0);
    rig.car.Patrolling = true;
    rig.object.UpdateParams(0.0f);
    EXPECT_EQ(rig.objIn[3], 32767);
    rig.car.SoundKind = 1;
    rig.object.UpdateParams(0.0f);
    EXPECT_EQ(rig.objIn[2], 0);
    EXPECT_EQ(rig.objIn[3], 0);
}

TEST(EngineSoundObject, MissingBanksLeaveItSilent)
{
    EngineRig rig(1);
    rig.object.RequestAssets(); // no records: nothing queued, set up at once
    EXPECT_FALSE(rig.object.Ready);
    rig.object.ProcessUpdate();
    EXPECT_FALSE(rig.object.EnginePlayer.Valid);
}

// The sound-event library on a block from the tools with "FX_REV"; a creator records the blocks
// the rev event is created and notified with.
using EngineRevAllocator = audiotest::MallocCoreAllocator;
struct EngineRevRecorder {
    std::vector<std::vector<uint32_t>> blocks;
    Dresk::Node creator, listener;
    // The instance the recorder listens to (its listener holds a reference until it detaches).
    Dresk::Instance* heard = nullptr;
    static void OnCreate(Dresk::Instance* instance, const uint32_t* params, void* user)
    {
        auto* self = static_cast<EngineRevRecorder*>(user);
        self->heard = instance;
        self->blocks.emplace_back(params, params + 9);
        self->listener.SetInstanceListener(&OnNotify, self);
        Dresk::Instance::AddListenerLocked(instance, &self->listener);
    }
    static void OnNotify(const uint32_t* params, void* user)
    {
        static_cast<EngineRevRecorder*>(user)->blocks.emplace_back(params, params + 9);
    }
};

TEST(EngineSoundObject, RevEventParameterBlocks)
{
    EngineRevAllocator allocator;
    Dresk::ShutdownForTest();
    ASSERT_EQ(Dresk::SetAllocator(&allocator), 0);
    ASSERT_EQ(Dresk::Init(), 0);
    std::vector<uint8_t> block = nrtools::WriteDreskBlock({0x6a16, {}, {"FX_REV"}, {}});
    ASSERT_EQ(Dresk::RegisterData(block.data(), block.size()), 0);
    EngineRevRecorder recorder;
    Dresk::Handle handle;
    ASSERT_EQ(Dresk::BindEvent(&handle, Dresk::Key{"FX_REV", 0x6a16, nrtools::DreskNameHash("FX_REV")}), 0);
    recorder.creator.SetCreator(&EngineRevRecorder::OnCreate, &recorder);
    ASSERT_EQ(Dresk::AddMessageListener(&handle, &recorder.creator), 0);
    {
        EngineRig rig(1);
        rig.SetOutput(1, 1234);
        rig.SetOutput(13, 777);
        rig.SetOutput(14, 0); // 0 cents: 4096
        float rpm = 1.0f, load = 0.0f, throttle = 1.0f;
        rig.object.RevLimit(&rpm, &load, &throttle);
        // Created (the creator, then the creation's notice to what attached), then notified with
        // the updated words.
        ASSERT_EQ(recorder.blocks.size(), 3u);
        const std::vector<uint32_t>& created = recorder.blocks[0];
        EXPECT_EQ(created[1], 32767u);
        EXPECT_EQ(created[5], 4096u);
        EXPECT_EQ(created[6], 25000u);
        EXPECT_LE(created[8], 2u);
        EXPECT_EQ(recorder.blocks[1], created);
        const std::vector<uint32_t>& updated = recorder.blocks[2];
        EXPECT_EQ(updated[2], 0u); // no exhaust record: level 0
        EXPECT_EQ(updated[3], 777u);
        EXPECT_EQ(updated[4], 1234u);
        EXPECT_EQ(updated[5], 4096u);
        EXPECT_TRUE(rig.object.RevEvent.Running());
        rig.object.RevEvent.Release();
        // The recorder stops listening: its reference goes with it.
        ASSERT_NE(recorder.heard, nullptr);
        Dresk::Instance::RemoveListener(recorder.heard, &recorder.listener);
    }
    Dresk::UnregisterData(block.data());
    Dresk::ShutdownForTest();
}

TEST(EngineSoundMath, CentsToRatio4096)
{
    EXPECT_EQ(Sound::CentsToRatio4096(0), 4096);
    EXPECT_EQ(Sound::CentsToRatio4096(1200), 8192);
    EXPECT_EQ(Sound::CentsToRatio4096(uint16_t(int16_t(-1200))), 2048);
}

TEST(EngineSoundMath, RandomWalkStaysInItsRange)
{
    Sound::RandomWalk w;
    w.Init(100.0f, 10.0f, 4.0f);
    EXPECT_EQ(w.value, 100.0f);
    for (int i = 0; i < 200; ++i) {
        w.Step(2.0f); // always the largest push
        EXPECT_LE(w.value, 110.0f);
        EXPECT_GE(w.value, 90.0f);
        EXPECT_LE(std::fabs(w.velocity), 4.0f);
    }
    // Reflection: from 108 with velocity 4 the walk overshoots to 112 and comes back to 108.
    w.value = 108.0f;
    w.velocity = 4.0f;
    w.Step(1.0f);
    EXPECT_FLOAT_EQ(w.value, 108.0f);
    EXPECT_FLOAT_EQ(w.velocity, -4.0f);
}

// A playing scene that answers engine-sound values for one car only.
class EngineScene final : public INIS {
public:
    bool MayEnd() const override { return true; }
    void End() override {}
    void SetPreMovie(const char*) override {}
    void SetPostMovie(const char*) override {}
    void Start(const char*, int32_t, uint32_t, int32_t) override {}
    NISCarList* GetCarList() override { return nullptr; }
    void SetPixelation(int) override {}
    void ShowHud(bool) override {}
    void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
    bool IsCameraTakeRunning() const override { return false; }
    NISSceneObject* GetSceneObject() override { return nullptr; }
    bool GetCarAudioChannels(ISimable* car, float out[5]) const override
    {
        if (car == nullptr || car != driven)
            return false;
        for (int i = 0; i < 5; ++i)
            out[i] = values[i];
        return true;
    }
    ISimable* driven = nullptr;
    float values[5] = {0.6f, 0.1f, 0.2f, 0.3f, 0.4f};
};

// While a scene gives the car's engine values, rpm, trend, transmission value, load and throttle
// are all the scene's: the player's equaliser follows the control value RpmBase + rpm x RpmSpan.
TEST(EngineSoundObject, APlayingScenesEngineValuesReplaceTheControllers)
{
    UCOM::Object owner(2);
    simtest::RegisteredSimable car(&owner);
    EngineRig rig(1);
    rig.car.Owner = car.GetHandle();
    rig.object.Ready = true;
    rig.object.RpmBase = 0.0f;
    rig.object.RpmSpan = 1000.0f;
    rig.controller.Rpm = 0.3f;
    EngineScene scene;
    INIS::Publish(&scene);
    rig.object.ProcessUpdate();
    EXPECT_FLOAT_EQ(rig.object.EnginePeak2.frequency, 8.0f * 300.0f / 120.0f) << "no value for this car";
    scene.driven = &car;
    rig.object.ProcessUpdate();
    EXPECT_FLOAT_EQ(rig.object.SceneOverride.rpm, 0.6f);
    EXPECT_FLOAT_EQ(rig.object.SceneOverride.trend, 0.1f);
    EXPECT_FLOAT_EQ(rig.object.SceneOverride.trans, 0.2f);
    EXPECT_FLOAT_EQ(rig.object.SceneOverride.load, 0.3f);
    EXPECT_FLOAT_EQ(rig.object.SceneOverride.throttle, 0.4f);
    EXPECT_FLOAT_EQ(rig.object.EnginePeak2.frequency, 8.0f * 600.0f / 120.0f);
    INIS::Publish(nullptr);
    rig.object.ProcessUpdate();
    EXPECT_FLOAT_EQ(rig.object.EnginePeak2.frequency, 8.0f * 300.0f / 120.0f) << "the scene went";
    rig.object.Ready = false;
}

} // namespace

// The player's equaliser follows the engine level through the audio record's level range: the
// peaks' gains go from base to top (never below 0.1), their frequencies and widths are the
// record's, and a record without them keeps the object's defaults.
TEST(EngineSoundObject, TheEqualiserIsInterpolatedByEngineLevel)
{
    using Eq = SFXObj_Engine;
    std::vector<uint32_t> keys = {Eq::kLevelRangeKey};
    for (int i = 0; i < Eq::kEqRecords; ++i)
        keys.push_back(Eq::EqualiserKey(Eq::EqualiserRecord(i)));
    CarAudioTestRecords records(CarAudioTestRecords::kClass, keys);
    Attrib::Collection* audio = records.Add(0x4E0002u);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(records.SetArray<float>(audio, Eq::kLevelRangeKey, {1.0f, 3.0f}));
    ASSERT_TRUE(records.SetArray<float>(audio, Eq::EqualiserKey(Eq::kEqEnginePeak1), {800.0f, 0.5f, 2.5f, 2.0f}));
    ASSERT_TRUE(records.SetArray<float>(audio, Eq::EqualiserKey(Eq::kEqEnginePeak2), {6.0f, 1.0f, 0.0f, 1.5f}));
    ASSERT_TRUE(records.SetArray<float>(audio, Eq::EqualiserKey(Eq::kEqExhaustPeak1), {1200.0f, 2.0f}));
    ASSERT_TRUE(records.SetArray<float>(audio, Eq::EqualiserKey(Eq::kEqPeak3), {20.0f, 0.7f, 3.0f}));
    struct Case {
        int level;
        float enginePeak1Gain, enginePeak2Gain;
    };
    // Below the floor, on it, between, on the ceiling and above it; peak 2 falls to its floor of 0.1.
    const Case cases[] = {{0, 0.5f, 1.0f}, {1, 0.5f, 1.0f}, {2, 1.5f, 0.5f}, {3, 2.5f, 0.1f}, {7, 2.5f, 0.1f}};
    for (const Case& c : cases) {
        EngineRig rig(1);
        rig.object.ReadEqualiser(audio, c.level);
        EXPECT_FLOAT_EQ(rig.object.EnginePeak1.gain, c.enginePeak1Gain) << "level " << c.level;
        EXPECT_FLOAT_EQ(rig.object.EnginePeak1.frequency, 800.0f);
        EXPECT_FLOAT_EQ(rig.object.EnginePeak1.width, 2.0f);
        EXPECT_FLOAT_EQ(rig.object.EnginePeak2.gain, c.enginePeak2Gain) << "level " << c.level;
        EXPECT_FLOAT_EQ(rig.object.EnginePeak2Factor, 6.0f);
        EXPECT_FLOAT_EQ(rig.object.EnginePeak2.width, 1.5f);
        // Only a base gain: the same at every level; the width keeps its default.
        EXPECT_FLOAT_EQ(rig.object.ExhaustPeak1.gain, 2.0f);
        EXPECT_FLOAT_EQ(rig.object.ExhaustPeak1.frequency, 1200.0f);
        EXPECT_FLOAT_EQ(rig.object.ExhaustPeak1.width, 3.0f);
        // No record: the defaults.
        EXPECT_FLOAT_EQ(rig.object.ExhaustPeak2.gain, 1.0f);
        EXPECT_FLOAT_EQ(rig.object.ExhaustPeak2Factor, 8.0f);
        EXPECT_FLOAT_EQ(rig.object.Peak3Factor, 20.0f);
        EXPECT_FLOAT_EQ(rig.object.Peak3Width, 0.7f);
        EXPECT_FLOAT_EQ(rig.object.Peak3GainRange, 3.0f);
    }
    // Without a level range every level reads as the floor: the base gains.
    Attrib::Collection* flat = records.Add(0x4E0003u);
    ASSERT_TRUE(records.SetArray<float>(flat, Eq::EqualiserKey(Eq::kEqEnginePeak1), {800.0f, 0.05f, 2.5f, 2.0f}));
    EngineRig rig(1);
    rig.object.ReadEqualiser(flat, 5);
    EXPECT_FLOAT_EQ(rig.object.EnginePeak1.gain, 0.1f);
}
