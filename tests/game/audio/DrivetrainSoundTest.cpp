// The drivetrain controller: brake mashes, gear changes, reverse, the shift machine's mixer
// inputs and the view the engine controller shapes the engine from.
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/car/BodySounds.h"
#include "game/audio/car/Drivetrain.h"
#include "game/audio/car/Induction.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"
#include "tests/game/audio/CarAudioRecordSupport.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A drivetrain controller wired by hand to a car and a state, without managers. Tests change the
// car, call Step and read the controller's flags or the mixer inputs. Members are built in the
// order of their declaration, so the records have to stay above the state and the controller that
// take their addresses.
struct DrivetrainRig {
    DrivetrainRig()
        : stateRecord{SndStateCode(1, 0), "QvXTunerCar", nullptr, nullptr},
          record{SndObjectCode(1, 17), "SFXCTL_Drivetrain", nullptr, nullptr}, car(nullptr, 0, 78, 0),
          state(&stateRecord), drivetrain(&record)
    {
        state.Car = &car;
        state.managerSlot = 1;
        drivetrain.state = &state;
        drivetrain.id = SoundId::Make(1, 0, 17);
        // The mixer block must be connected before InitSFX and the first update. The in array is
        // named from the mixer's side: the controller writes it and the tests read it.
        io.input = in;
        io.output = out;
        drivetrain.mixIO = &io;
        drivetrain.InitSFX();
        // The clock is static and shared by all sound objects, so each rig sets it again and does
        // not inherit the time of an earlier test.
        SndBase::RunningTime = 20.0f;
    }
    void Step(float seconds = 1.0f / 60.0f)
    {
        // The clock moves first, so the controller sees the time at the end of the step when it
        // measures how long ago something happened.
        SndBase::RunningTime += seconds;
        drivetrain.UpdateParams(seconds);
    }
    SndTypeInfo stateRecord, record;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Drivetrain drivetrain;
    Tabrel::DMixIO io;
    int32_t in[16] = {};
    uint32_t out[16] = {};
};

TEST(DrivetrainSound, BrakeMashOncePerPress)
{
    DrivetrainRig rig;
    // Speed is in metres per second and the limit in miles per hour: 6 / 2.23699 is about 2.68
    // m/s.
    rig.car.Speed = 6.0f / 2.23699f;
    rig.car.Brake = 0.0f;
    // A step with the brake off gives the controller a previous value of zero, which the press is
    // then compared with.
    rig.Step();
    rig.car.Brake = 1.0f;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u); // from no brake at 6 mph
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
    for (int i = 0; i < 10; ++i) {
        rig.Step(); // holding the brake: no second one
        EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
    }
    rig.car.Brake = 0.0f;
    rig.Step();
    rig.car.Brake = 1.0f;
    // Thirteen steps of 1/60 s after the mash, about 0.22 s, so the one second spacing still holds
    // it back although the brake was fully released.
    rig.Step(); // pressed again within a second of the last mash: none
    EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
    rig.car.Brake = 0.0f;
    // One long step takes the clock past the spacing while the brake is up.
    rig.Step(1.5f);
    rig.car.Brake = 1.0f;
    rig.Step(); // more than a second later: a new one
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
}

TEST(DrivetrainSound, NoMashAtWalkingPaceOrFromPartialBrake)
{
    DrivetrainRig rig;
    // 4 mph is about 1.79 m/s, too slow for a mash even though the brake goes from nothing to
    // full.
    rig.car.Speed = 4.0f / 2.23699f;
    rig.Step();
    rig.car.Brake = 1.0f;
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
    // A second rig starts without any brake history. At 30 m/s speed is no obstacle, so only the
    // half-pressed brake before the full press prevents the mash.
    DrivetrainRig other;
    other.car.Speed = 30.0f;
    other.car.Brake = 0.5f;
    other.Step();
    other.car.Brake = 1.0f;
    other.Step();
    EXPECT_EQ(other.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
}

TEST(DrivetrainSound, GearChangesAndReverse)
{
    DrivetrainRig rig;
    // The first update sets the gear that later ones are compared with, and raises neither flag.
    rig.car.Gear = 1;
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & (SFXCTL_Drivetrain::kGearUp | SFXCTL_Drivetrain::kGearDown), 0u);
    // Skipping a gear is still a single up-shift.
    rig.car.Gear = 3;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kGearUp, 0u);
    rig.car.Gear = 2;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kGearDown, 0u);
    rig.Step();
    // The gear flags last for one update: with the gear unchanged both are gone.
    EXPECT_EQ(rig.drivetrain.Flags & (SFXCTL_Drivetrain::kGearUp | SFXCTL_Drivetrain::kGearDown), 0u);
    // Gear 0 is reverse, and 1 upwards are the forward gears.
    rig.car.Gear = 0;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kReverse, 0u);
}

TEST(DrivetrainSound, ShiftMachineInputsAndView)
{
    DrivetrainRig rig;
    rig.car.ShiftTime = 0.3f;
    // State 2 is an up-shift. ShiftTime gives its length in seconds.
    rig.car.ShiftState = 2;
    rig.car.Throttle = 0.7f;
    rig.Step();
    // Input 0 stays up for as long as the up-shift runs, while input 3 is a pulse of one update.
    EXPECT_EQ(rig.in[0], 32767);
    EXPECT_EQ(rig.in[3], 32767); // the shift started this update
    EXPECT_NE(rig.drivetrain.EngineView()->flags & EngineDrivetrainView::kShiftingUp, 0u);
    rig.Step(0.1f);
    EXPECT_EQ(rig.in[3], 0);
    // Progress is the elapsed share of ShiftTime. The update that starts the shift adds nothing,
    // so only the 0.1 s step counts: 0.1 / 0.3 is about 0.33.
    EXPECT_NEAR(rig.drivetrain.ShiftProgress, 0.1f / 0.3f, 1e-3f);
    // The shift state ends, and past the duration the up-shift ends with input 2.
    rig.car.ShiftState = 0;
    // 0.1 s and 0.3 s together pass the duration of 0.3 s. Input 2 then marks the end, again for
    // one update only.
    rig.Step(0.3f);
    EXPECT_EQ(rig.in[0], 0);
    EXPECT_EQ(rig.in[2], 32767);
    EXPECT_EQ(rig.drivetrain.EngineView()->flags & EngineDrivetrainView::kShiftingUp, 0u);
    rig.Step();
    EXPECT_EQ(rig.in[2], 0);
    EXPECT_FLOAT_EQ(rig.drivetrain.HeldThrottle, 0.7f);
}

TEST(DrivetrainSound, ThrottleBlipIsHandedToTheEngine)
{
    // A rise ends in the first update whose throttle is not above the previous one; its size is
    // that throttle less the throttle the rise started from.
    DrivetrainRig rig;
    // A step at zero fixes the level that the rise is measured from. The next step sees the
    // throttle rising, and the one after it finds it level and closes the blip.
    rig.car.Throttle = 0.0f;
    rig.Step();
    rig.car.Throttle = 0.8f;
    rig.Step();
    rig.Step(); // the throttle stops rising at 0.8: a blip of that size
    EXPECT_FLOAT_EQ(rig.drivetrain.BlipSize, 0.8f);
    EXPECT_NE(rig.drivetrain.EngineView()->flags & EngineDrivetrainView::kBlipPending, 0u);
}

} // namespace

// ---- the drivetrain and induction sounds ----

namespace {

using DtEventAllocator = audiotest::MallocCoreAllocator;

// The sound-event library on blocks from the tools holding the drivetrain and turbo events; a
// creator per event records every block created and notified. `extraHolders` more listeners are
// attached to each "CAR_TRANNY" instance (the event data's own references).
class DtEvents {
public:
    // One creation or notification, with a copy of its parameter words. Tests look at the words
    // from index 1 upwards.
    struct Record {
        std::string event;
        std::vector<uint32_t> words;
    };
    // One for each event name. The library keeps the address of the creator node inside it and
    // hands the listener back as the user pointer, so these objects are allocated singly and never
    // move. The attached and heard lists run in parallel: entry i of one belongs to entry i of the
    // other.
    struct Listener {
        DtEvents* log;
        std::string event;
        Dresk::Node creator;
        std::vector<Dresk::Node*> attached;
        std::vector<Dresk::Instance*> heard;
    };

    // The order matters: shut down what an earlier test left, set the allocator, initialise,
    // register the blocks, and only then bind the events, which are looked up in those blocks by
    // name, block number and name hash.
    explicit DtEvents(int extraHolders = 1) : mExtraHolders(extraHolders)
    {
        Dresk::ShutdownForTest();
        EXPECT_EQ(Dresk::SetAllocator(&mAllocator), 0);
        EXPECT_EQ(Dresk::Init(), 0);
        mBlocks.push_back(nrtools::WriteDreskBlock({0x6cdc, {}, {"FX_SHIFTING_01", "FX_Grind"}, {}}));
        mBlocks.push_back(
            nrtools::WriteDreskBlock({0x6a16, {"CAR_SputOutput"}, {"CAR_SWTN", "CAR_WHINE", "CAR_TRANNY", "CAR_Sputter"}, {}}));
        mBlocks.push_back(nrtools::WriteDreskBlock({0x5dbd, {}, {"FX_BLOWER"}, {}}));
        // The bytes are registered by address and stay in mBlocks until the destructor has
        // unregistered them.
        for (std::vector<uint8_t>& b : mBlocks)
            EXPECT_EQ(Dresk::RegisterData(b.data(), b.size()), 0);
        const std::pair<const char*, uint16_t> events[] = {{"FX_SHIFTING_01", 0x6cdc}, {"FX_Grind", 0x6cdc},
                                                           {"CAR_SWTN", 0x6a16},       {"CAR_WHINE", 0x6a16},
                                                           {"CAR_TRANNY", 0x6a16},     {"FX_BLOWER", 0x5dbd},
                                                           {"CAR_Sputter", 0x6a16}};
        for (const auto& [name, block] : events) {
            auto* l = new Listener{this, name, {}, {}, {}};
            mListeners.push_back(l);
            Dresk::Handle handle;
            EXPECT_EQ(Dresk::BindEvent(&handle, Dresk::Key{name, block, nrtools::DreskNameHash(name)}), 0);
            l->creator.SetCreator(&OnCreate, l);
            EXPECT_EQ(Dresk::AddMessageListener(&handle, &l->creator), 0);
        }
    }
    // Undoes the constructor in stages. The nodes leave their instances first, then the blocks are
    // unregistered and the library is shut down. The nodes and listeners are deleted last, because
    // the library may refer to them until then.
    ~DtEvents()
    {
        for (Listener* l : mListeners)
            for (size_t i = 0; i < l->attached.size(); ++i)
                Dresk::Instance::RemoveListener(l->heard[i], l->attached[i]);
        for (std::vector<uint8_t>& b : mBlocks)
            Dresk::UnregisterData(b.data());
        Dresk::ShutdownForTest();
        for (Listener* l : mListeners) {
            for (Dresk::Node* n : l->attached)
                delete n;
            delete l;
        }
    }
    // The listeners keep a pointer to this object, which a copy would not update.
    DtEvents(const DtEvents&) = delete;
    DtEvents& operator=(const DtEvents&) = delete;

    // Searches from the newest record backwards, so a notification hides the creation before it.
    // The pointer goes into the records vector and may dangle once another record is added, so
    // tests fetch it again after each frame.
    const std::vector<uint32_t>* Last(const std::string& event) const
    {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->event == event)
                return &it->words;
        return nullptr;
    }
    int Count(const std::string& event) const
    {
        return int(std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.event == event; }));
    }
    // Instances created of the event (notifications not counted).
    int Created(const std::string& event) const
    {
        // Each holder adds an entry to heard, so the count is divided by the holders of one
        // instance. With two holders, one "CAR_TRANNY" instance leaves two entries and 2 / 2 gives
        // 1.
        for (const Listener* l : mListeners)
            if (l->event == event)
                return int(l->heard.size()) / (event == "CAR_TRANNY" ? mExtraHolders : 1);
        return 0;
    }
    std::vector<Record> records;

private:
    // Runs when the library creates an instance. It records the words, then attaches a node for
    // each holder, which keeps a reference on the instance after the sound object has let go of
    // its own.
    static void OnCreate(Dresk::Instance* instance, const uint32_t* params, void* user)
    {
        auto* l = static_cast<Listener*>(user);
        l->log->records.push_back({l->event, std::vector<uint32_t>(params, params + 36)});
        const int holders = l->event == "CAR_TRANNY" ? l->log->mExtraHolders : 1;
        for (int i = 0; i < holders; ++i) {
            auto* node = new Dresk::Node;
            // Only the first listener records notifications.
            if (i == 0)
                node->SetInstanceListener(&OnNotify, l);
            l->attached.push_back(node);
            l->heard.push_back(instance);
            Dresk::Instance::AddListenerLocked(instance, node);
        }
    }
    // Adds the update under the same event name as the creation, so Last returns whichever came
    // later.
    static void OnNotify(const uint32_t* params, void* user)
    {
        auto* l = static_cast<Listener*>(user);
        l->log->records.push_back({l->event, std::vector<uint32_t>(params, params + 36)});
    }
    // The number of nodes on each "CAR_TRANNY" instance, the recording one included: 1 attaches
    // the recorder alone, 2 adds a silent holder.
    int mExtraHolders;
    // Has to outlive the library's use of it. The destructor body shuts the library down before
    // the members are destroyed.
    DtEventAllocator mAllocator;
    std::vector<std::vector<uint8_t>> mBlocks;
    std::vector<Listener*> mListeners;
};

using DtMix = audiotest::MixBlock;

// The player's car with its drivetrain controller, engine controller and drivetrain object.
struct DtSoundRig {
    // Initialises the controller but not the drivetrain object. Each test calls InitSFX or
    // RequestAssets on the object itself, after setting the car fields that this step should
    // already see.
    explicit DtSoundRig(int32_t kind = 0)
        : stateRecord{SndStateCode(1, 0), "QvXTunerCar", nullptr, nullptr},
          controllerRecord{SndObjectCode(1, 17), "SFXCTL_Drivetrain", nullptr, nullptr},
          engineRecord{SndObjectCode(1, 1), "SFXCTL_Engine", nullptr, nullptr},
          objectRecord{SndObjectCode(1, 11), "SFXOBJ_Drivetrain", nullptr, nullptr}, car(nullptr, kind, 79, 0),
          state(&stateRecord), controller(&controllerRecord), engine(&engineRecord), object(&objectRecord)
    {
        car.SoundKind = kind;
        state.Car = &car;
        state.managerSlot = 1;
        const std::pair<SndBase*, int> nodes[] = {{&controller, 17}, {&engine, 1}, {&object, 11}};
        for (const auto& [n, type] : nodes) {
            n->state = &state;
            n->id = SoundId::Make(1, 0, type);
        }
        controller.mixIO = &controllerMix.io;
        object.mixIO = &objectMix.io;
        // The object must name a controller type for each of the first three indexes.
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(object.GetControllerType(i), 0);
        object.AttachController(&controller);
        object.AttachController(&engine);
        controller.InitSFX();
        // 0.8 lies above the three quarters that the shift sweetener needs. The 6000 rpm below,
        // over a redline of 8000, give the whine a ratio of 0.75.
        car.EngineSpeed = 0.8f;
        car.RedlineRpm = 8000.0f;
        engine.RpmHz = 6000.0f;
        SndBase::RunningTime = 30.0f;
    }
    // One game frame in its fixed order. The controller raises its flags first, and the object
    // reads them in the same frame to start or stop events and then to send their values. With the
    // object first, a pulse would be heard a frame late or missed.
    void Frame(float seconds = 1.0f / 60.0f)
    {
        SndBase::RunningTime += seconds;
        controller.UpdateParams(seconds);
        object.UpdateParams(seconds);
        object.ProcessUpdate();
    }
    SndTypeInfo stateRecord, controllerRecord, engineRecord, objectRecord;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Drivetrain controller;
    SFXCTL_Engine engine;
    SFXOBJ_Drivetrain object;
    DtMix controllerMix, objectMix;
};

TEST(DrivetrainEvents, BankNumbersFromNames)
{
    // The number is the three characters before the extension. "GEARS_012.abk" gives 012 and so
    // 12, while "GEARS_7.abk" gives "S_7", which is no number and counts as 0. Names too short for
    // three characters also give 0.
    const std::pair<const char*, int32_t> drivetrain[] = {
        {"GEARS_012.abk", 12}, {"GEARS007.abk", 7}, {"GEARS_7.abk", 0}, {"X.abk", 0}, {"", 0}, {"GEARSxyz.abk", 0}, {"A_200.abk", 200}};
    for (const auto& [name, number] : drivetrain)
        EXPECT_EQ(SFXOBJ_Drivetrain::BankNumber(name), number) << name;
    // Blower banks use only two characters: "BLOWER_123.abk" gives 23, not 123.
    const std::pair<const char*, int32_t> blower[] = {{"BLOWER_07.abk", 7}, {"BLOWER_123.abk", 23}, {"B.abk", 0}};
    for (const auto& [name, number] : blower)
        EXPECT_EQ(SFXOBJ_Induction::BankNumber(name), number) << name;
}

TEST(DrivetrainEvents, ShiftClunkOnlyInTheFrontViews)
{
    // Declared before the rig in each of these tests. Locals are destroyed in reverse order, so
    // the rig and its running events go while the library is still up.
    DtEvents events;
    DtSoundRig rig;
    rig.object.RequestAssets(); // no exhaust record: ready at once
    ASSERT_TRUE(rig.object.Ready);
    rig.objectMix.SetOutput(0, 1234);
    rig.objectMix.SetOutput(2, 20000);
    rig.objectMix.SetOutput(3, 16384);
    // A frame before the gear change lets the controller settle on the starting gear, so the next
    // frame sees a single shift.
    rig.Frame();
    rig.car.Gear = 3;
    rig.Frame();
    const std::vector<uint32_t>* up = events.Last("FX_SHIFTING_01");
    ASSERT_NE(up, nullptr);
    // {variant up, output 2 x 32767 / 32768 (no shift level in the record), 4096, pan, 0, bumper view}
    EXPECT_EQ((*up)[1], 1u);
    // 20000 x 32767 / 32768 is 19999.39, cut to 19999. The full level is 32767 and not 32768, so
    // the result falls just short of the output.
    EXPECT_EQ((*up)[2], uint32_t(20000.0f * 32767.0f / 32768.0f));
    EXPECT_EQ((*up)[3], 4096u);
    EXPECT_EQ((*up)[4], 1234u);
    EXPECT_EQ((*up)[6], 1u);
    rig.Frame();
    // In view 1 the level comes from output 3 and not from output 2: 16384 x 32767 / 32768 is
    // 16383.5, cut to 16383.
    rig.state.DrivingCameraView = 1;
    rig.car.Gear = 2;
    rig.Frame();
    const std::vector<uint32_t>* down = events.Last("FX_SHIFTING_01");
    EXPECT_EQ((*down)[1], 0u);
    EXPECT_EQ((*down)[2], uint32_t(16384.0f * 32767.0f / 32768.0f));
    EXPECT_EQ((*down)[6], 0u);
    EXPECT_EQ(events.Created("FX_SHIFTING_01"), 2);
    // Other views: silent.
    rig.state.DrivingCameraView = 2;
    // The gear does change here, so the unchanged count below is due to the view alone.
    rig.car.Gear = 4;
    rig.Frame();
    EXPECT_EQ(events.Created("FX_SHIFTING_01"), 2);
}

TEST(DrivetrainEvents, BrakeMashPlaysOncePerMash)
{
    DtEvents events;
    DtSoundRig rig;
    rig.object.InitSFX();
    rig.objectMix.SetOutput(10, 30000);
    // 10 m/s is about 22 mph, fast enough for a mash.
    rig.car.Speed = 10.0f;
    rig.Frame();
    rig.car.Brake = 1.0f;
    // The brake stays down for all ten frames. Only the first raises the flag, and the frames
    // after it let the object release the event.
    for (int i = 0; i < 10; ++i)
        rig.Frame();
    ASSERT_EQ(events.Created("FX_SHIFTING_01"), 1);
    const std::vector<uint32_t>* mash = events.Last("FX_SHIFTING_01");
    EXPECT_EQ((*mash)[1], 2u);
    EXPECT_EQ((*mash)[2], 30000u);
    EXPECT_FALSE(rig.object.BrakeMashEvent.Running()); // released once the mash flag fell
}

TEST(DrivetrainEvents, ReverseWhineFollowsTheEngine)
{
    DtEvents events;
    DtSoundRig rig;
    rig.object.InitSFX();
    // Output 8 is the level of the whine. Output 0 is passed on unchanged as word 2.
    rig.objectMix.SetOutput(8, 32767);
    rig.objectMix.SetOutput(0, 500);
    rig.car.Gear = 0;
    rig.Frame();
    ASSERT_TRUE(rig.object.WhineEvent.Running());
    const std::vector<uint32_t>* w = events.Last("CAR_WHINE");
    ASSERT_NE(w, nullptr);
    // (32767 x 32767 / 32768) x trunc(6000 / 8000 x 32767) / 32768
    const float expected = (32767.0f * 32767.0f / 32768.0f) * std::trunc(0.75f * 32767.0f) / 32768.0f;
    EXPECT_EQ((*w)[1], uint32_t(int32_t(expected)));
    EXPECT_EQ((*w)[2], 500u);
    EXPECT_EQ((*w)[3], 6000u);
    rig.engine.RpmHz = 12000.0f; // pitch capped at 10000
    rig.Frame();
    EXPECT_EQ((*events.Last("CAR_WHINE"))[3], 10000u);
    rig.car.RedlineRpm = 0.0f; // no redline: silent, never NaN
    rig.Frame();
    EXPECT_EQ((*events.Last("CAR_WHINE"))[1], 0u);
    // Leaving reverse releases the event, where the missing redline only silenced it.
    rig.car.Gear = 1;
    rig.Frame();
    EXPECT_FALSE(rig.object.WhineEvent.Running());
}

TEST(DrivetrainEvents, SweetenerOnShiftsAboveThreeQuarters)
{
    DtEvents events;
    DtSoundRig rig;
    rig.object.InitSFX();
    // Set by hand, since no bank has been loaded in this test. It comes back as word 2.
    rig.object.BankIndex = 12;
    rig.objectMix.SetOutput(5, 16384);
    rig.objectMix.SetOutput(1, 40000);
    rig.car.ShiftTime = 0.2f;
    // The shift starts in the next frame with the engine at 0.8, so the sweetener plays at once.
    rig.car.ShiftState = 2;
    rig.Frame();
    ASSERT_EQ(events.Created("CAR_SWTN"), 1);
    const std::vector<uint32_t>* s = events.Last("CAR_SWTN");
    // A shift start: {0, bank, rpm, output 5 at full sweetener level, output 1, 0, 0}.
    EXPECT_EQ((*s)[1], 0u);
    EXPECT_EQ((*s)[2], 12u);
    EXPECT_EQ((*s)[3], 6000u);
    EXPECT_EQ((*s)[4], uint32_t(16384.0f * 32767.0f / 32768.0f));
    EXPECT_EQ((*s)[5], 40000u);
    // The object cleared the pulses it played.
    EXPECT_EQ(rig.controller.Flags & (SFXCTL_Drivetrain::kShiftStarted | SFXCTL_Drivetrain::kShiftEnded), 0u);
    rig.Frame();
    EXPECT_EQ(events.Created("CAR_SWTN"), 1);
    // The shift ends, engine below three quarters: none.
    rig.car.EngineSpeed = 0.5f;
    rig.car.ShiftState = 0;
    // Half a second is longer than the ShiftTime of 0.2 s, so the shift is over within this one
    // frame. Only the engine speed keeps the end silent.
    rig.Frame(0.5f);
    EXPECT_EQ(events.Created("CAR_SWTN"), 1);
    // At 0.8 the end of a down-shift engages.
    rig.car.EngineSpeed = 0.8f;
    rig.objectMix.SetOutput(4, 8000);
    // State 3 is a down-shift.
    rig.car.ShiftState = 3;
    rig.Frame();
    rig.car.ShiftState = 0;
    rig.Frame(0.5f);
    // Two more than before: the start of the down-shift plays one and its end another.
    EXPECT_EQ(events.Created("CAR_SWTN"), 3);
    EXPECT_EQ((*events.Last("CAR_SWTN"))[1], 1u);
    // A shift end takes its level from output 4 where a start uses output 5: 8000 x 32767 / 32768
    // is cut to 7999. Word 1 tells the two apart, 0 for a start and 1 for an end.
    EXPECT_EQ((*events.Last("CAR_SWTN"))[4], uint32_t(8000.0f * 32767.0f / 32768.0f));
}

TEST(DrivetrainEvents, GrindFollowsTheTransmission)
{
    DtEvents events;
    DtSoundRig rig;
    rig.object.InitSFX();
    rig.objectMix.SetOutput(12, 9000);
    // The grind is sent in units of 1/1024, so 0.5 arrives as 512 in word 9.
    rig.car.TransValueB = 0.5f;
    rig.Frame();
    const std::vector<uint32_t>* g = events.Last("FX_Grind");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ((*g)[2], 9000u);
    EXPECT_EQ((*g)[3], 1u);
    EXPECT_EQ((*g)[9], 512u);
    rig.car.TransValueB = 0.0f;
    rig.Frame();
    // Without a grind the event is told to be silent but is not released. This is why a single
    // instance serves all three frames.
    EXPECT_EQ((*events.Last("FX_Grind"))[3], 0u);
    // A grind of 3 x 1024 is capped at 1023.
    rig.car.TransValueB = 3.0f;
    rig.Frame();
    EXPECT_EQ((*events.Last("FX_Grind"))[9], 1023u);
    EXPECT_EQ(events.Created("FX_Grind"), 1);
}

TEST(DrivetrainEvents, TransmissionWhineHeldOnlyWithThreeReferences)
{
    // Held by this object and the recorder only: a count of 2, dropped at once.
    {
        // Whine is enabled before InitSFX here, so the event is created during InitSFX itself.
        DtEvents events(1);
        DtSoundRig rig;
        rig.car.TransmissionWhine = true;
        rig.object.InitSFX();
        EXPECT_EQ(events.Created("CAR_TRANNY"), 1);
        EXPECT_FALSE(rig.object.TrannyEvent.Running());
    }
    // The second, silent holder raises the count to 3, which is what keeps the event running.
    DtEvents events(2);
    DtSoundRig rig;
    rig.object.InitSFX();
    EXPECT_EQ(events.Created("CAR_TRANNY"), 0); // not enabled
    // Switched on after InitSFX this time, so it is the next frame that creates the event.
    rig.car.TransmissionWhine = true;
    rig.car.Speed = 20.0f;
    rig.car.TransValueA = 0.5f;
    rig.objectMix.SetOutput(11, 7000);
    // Output 0 arrives in word 4. Word 2 has the same value of 300 here but another source: it
    // climbs to 10000 below while the mixer outputs stay as they are.
    rig.objectMix.SetOutput(0, 300);
    rig.Frame();
    ASSERT_TRUE(rig.object.TrannyEvent.Running());
    const std::vector<uint32_t>* t = events.Last("CAR_TRANNY");
    EXPECT_EQ((*t)[2], 300u);
    EXPECT_EQ((*t)[3], 7000u);
    EXPECT_EQ((*t)[4], 300u);
    EXPECT_EQ((*t)[9], 1u);
    rig.car.TransValueA = 1.0f;
    rig.car.Speed = 1000.0f; // capped at 10000
    rig.Frame();
    EXPECT_EQ((*events.Last("CAR_TRANNY"))[2], 10000u);
    EXPECT_EQ((*events.Last("CAR_TRANNY"))[9], 0u);
    // Clearing the car's setting releases the event in the next frame, without StopAll.
    rig.car.TransmissionWhine = false;
    rig.Frame();
    EXPECT_FALSE(rig.object.TrannyEvent.Running());
    rig.object.StopAll();
    EXPECT_FALSE(rig.object.Ready);
}

// The turbo object of the player's car over the induction and engine controllers.
struct DtTurboRig {
    // Wires the turbo object to its two controllers. The controllers are never updated, so the
    // values that a test writes into them reach the object unchanged.
    DtTurboRig()
        : stateRecord{SndStateCode(1, 0), "QvXTunerCar", nullptr, nullptr},
          inductionRecord{SndObjectCode(1, 16), "SFXCTL_Induction", nullptr, nullptr},
          engineRecord{SndObjectCode(1, 1), "SFXCTL_Engine", nullptr, nullptr},
          objectRecord{SndObjectCode(1, 0), "SFXOBJ_Induction", nullptr, nullptr}, car(nullptr, 0, 80, 0),
          state(&stateRecord), induction(&inductionRecord), engine(&engineRecord), object(&objectRecord)
    {
        state.Car = &car;
        state.managerSlot = 1;
        const std::pair<SndBase*, int> nodes[] = {{&induction, 16}, {&engine, 1}, {&object, 0}};
        for (const auto& [n, type] : nodes) {
            n->state = &state;
            n->id = SoundId::Make(1, 0, type);
        }
        object.mixIO = &mix.io;
        object.AttachController(&induction);
        object.AttachController(&engine);
        // With idle at 1000 and redline at 9000, an engine value of 0.5 stands for 1000 + 0.5 x
        // 8000 = 5000 rpm.
        car.IdleRpm = 1000.0f;
        car.RedlineRpm = 9000.0f;
    }
    SndTypeInfo stateRecord, inductionRecord, engineRecord, objectRecord;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Induction induction;
    SFXCTL_Engine engine;
    SFXOBJ_Induction object;
    DtMix mix;
};

TEST(InductionEvents, BlowerBlockFollowsSpoolEngineAndMixer)
{
    DtEvents events;
    DtTurboRig rig;
    // A record stand-in: any non-null collection pointer marks a turbo (the reads fall back).
    const auto* turbo = reinterpret_cast<const Attrib::Collection*>(&rig);
    rig.object.RequestAssets(); // no turbo record: ready, nothing queued
    ASSERT_TRUE(rig.object.Ready);
    // Being ready is not enough: without a turbo record on the car no event is started.
    rig.object.UpdateParams(0.0f);
    EXPECT_FALSE(rig.object.BlowerEvent.Running());
    // RequestAssets found no record to read, so the values it would have read are set here. The
    // two levels are shares of 32768, which makes them a half and one.
    rig.object.TurboIndex = 7;
    rig.object.TurboLevel = 16384;
    rig.object.TurboLevel2 = 32768;
    rig.object.TurboParamA = 11;
    rig.object.TurboParamB = 22;
    rig.car.TurboRecord = turbo;
    rig.object.UpdateParams(0.0f);
    ASSERT_TRUE(rig.object.BlowerEvent.Running());
    const std::vector<uint32_t>* c = events.Last("FX_BLOWER");
    ASSERT_NE(c, nullptr);
    // The words the event starts with, before the mixer has been read. The index 7 and the
    // parameters 11 and 22 are already in place. Word 0 is listed only to keep the indexes aligned
    // and is not compared.
    const uint32_t creation[25] = {0, 32767, 0, 0, 0, 25000, 0, 32767, 0, 0, 0, 25000, 0, 0, 7, 0, 0, 0, 0, 0, 11, 22, 0, 0, 0};
    for (int i = 1; i <= 24; ++i)
        EXPECT_EQ((*c)[i], creation[i]) << "word " << i;

    rig.mix.SetOutput(0, 100);
    rig.mix.SetOutput(1, 20000);
    rig.mix.SetOutput(2, 10000);
    rig.mix.SetOutput(3, 0); // 0 cents: ratio 4096
    rig.mix.SetOutput(4, 444);
    rig.mix.SetOutput(5, 30000);
    rig.mix.SetOutput(6, 666);
    rig.induction.Spool = 0.5f;
    rig.induction.BlowOff = 2;
    rig.induction.LoadDrop = 0.25f;
    // Spool, load and peak are sent as shares of 32767 with the fraction cut off: 0.5 gives 16383,
    // 0.25 gives 8191, and 2.0 is limited to 1 and gives 32767.
    rig.induction.PeakSpool = 2.0f; // capped
    rig.engine.Rpm = 0.5f;
    rig.engine.Load = 0.75f;
    rig.car.Speed = 100.0f; // 223.7 mph: capped at 15000
    // Sends a full block to the running event, so the newest record is now this notification and
    // no longer the creation.
    rig.object.ProcessUpdate();
    const std::vector<uint32_t>* w = events.Last("FX_BLOWER");
    const uint32_t pitch = uint32_t(std::clamp(Sound::CentsToRatio4096(0), 0, 32767));
    // Worked out from the values above: word 2 is output 1 at half level, 20000 x 16384 / 32768 =
    // 10000, and word 8 is output 2 at full level. Word 17 is the 5000 rpm between idle and
    // redline, and word 19 is the load, 0.75 x 32767 cut to 24575.
    const uint32_t expected[25] = {0,     32767, 10000, 0,     pitch, 25000, 666,  32767, 10000,
                                   444,   pitch, 30000, 666,   100,   7,     15000, 16383, 5000,
                                   1000,  24575, 11,    22,    2,     8191,  32767};
    for (int i = 1; i <= 24; ++i)
        EXPECT_EQ((*w)[i], expected[i]) << "word " << i;

    rig.car.TurboRecord = nullptr; // the turbo went: released
    rig.object.UpdateParams(0.0f);
    EXPECT_FALSE(rig.object.BlowerEvent.Running());
    rig.object.StopAll();
    // StopAll puts the placeholder name back in the bank, so no earlier bank name stays behind.
    EXPECT_STREQ(rig.object.TurboBank.name, "INVALID_STRING");
    EXPECT_FALSE(rig.object.Ready);
}

// ---- the sputter ----

TEST(SputterSound, NumbersAndLevelWord)
{
    EXPECT_EQ(SFXOBJ_Sputter::SampleNumber("EXH_120.abk"), 120);
    EXPECT_EQ(SFXOBJ_Sputter::SampleNumber("a.abk"), 0);
    // The word is output x factor / 32768, held between 0 and 32767. 1000 x 16384 / 32768 gives
    // 500, an output of 32768 at full factor is cut to 32767, and a negative factor gives 0 and
    // does not wrap to a huge unsigned number.
    const struct {
        uint16_t output;
        int32_t factor;
        uint32_t word;
    } cases[] = {{1000, 16384, 500}, {32766, 32768, 32766}, {32768, 32768, 32767}, {65535, 32768, 32767}, {5000, -3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SFXOBJ_Sputter::Level(c.output, c.factor), c.word) << c.output << " x " << c.factor;
}

// The sputter object with an engine controller that is never updated, so each test plays the
// engine's part by writing its flags, throttle and timer.
struct SputterRig {
    SputterRig()
        : stateRecord{SndStateCode(1, 0), "QvXTunerCar", nullptr, nullptr},
          engineRecord{SndObjectCode(1, 1), "SFXCTL_Engine", nullptr, nullptr},
          sputterRecord{SndObjectCode(1, 2), "SFXOBJ_Sputter", nullptr, nullptr}, car(nullptr, 0, 81, 0),
          state(&stateRecord), engine(&engineRecord), sputter(&sputterRecord)
    {
        state.Car = &car;
        state.managerSlot = 1;
        engine.state = sputter.state = &state;
        engine.id = SoundId::Make(1, 0, 1);
        sputter.id = SoundId::Make(1, 0, 2);
        sputter.mixIO = &mix.io;
        sputter.AttachController(&engine);
        // Any value above zero counts as a running engine. At zero the sputter would end at once.
        car.EngineSpeed = 0.5f;
    }
    SndTypeInfo stateRecord, engineRecord, sputterRecord;
    QvX_CarState car;
    QvXTunerCar state;
    SFXCTL_Engine engine;
    SFXOBJ_Sputter sputter;
    DtMix mix;
};

TEST(SputterSound, ArmsAtFullThrottleAndSputtersOnLiftOff)
{
    SputterRig rig;
    rig.engine.Flags = SFXCTL_Engine::kHighThrottle;
    rig.sputter.UpdateParams(0.0f);
    EXPECT_EQ(rig.sputter.SputterFlags, SFXOBJ_Sputter::kArmed);
    // Sputtering needs two updates: one with the high throttle flag arms it, and the first one
    // without the flag sets it off.
    rig.engine.Flags = 0;
    rig.engine.HighThrottleSeconds = 5.0f;
    rig.sputter.UpdateParams(0.0f);
    EXPECT_EQ(rig.sputter.SputterFlags, SFXOBJ_Sputter::kSputtering);
    // The level grows with the time spent at high throttle, as a share of ten seconds: 5 / 10 x
    // 32767 is cut to 16383.
    EXPECT_EQ(rig.sputter.SputterLevel, int32_t(5.0f / 10.0f * 32767.0f));
    rig.engine.Throttle = 0.1f; // not above 0.1: still sputtering
    rig.sputter.UpdateParams(0.0f);
    EXPECT_EQ(rig.sputter.SputterFlags, SFXOBJ_Sputter::kSputtering);
    rig.engine.Throttle = 0.2f;
    rig.sputter.UpdateParams(0.0f);
    EXPECT_EQ(rig.sputter.SputterFlags, 0u);
    EXPECT_EQ(rig.sputter.SputterLevel, 0);
    // A stopped engine ends it too.
    rig.engine.Throttle = 0.0f;
    // The sputter was cleared by the throttle, so it has to be armed and set off again before the
    // engine stop can be tested. The throttle goes back to 0 first, since anything above 0.1 would
    // end it.
    rig.engine.Flags = SFXCTL_Engine::kHighThrottle;
    rig.sputter.UpdateParams(0.0f);
    rig.engine.Flags = 0;
    rig.sputter.UpdateParams(0.0f);
    ASSERT_EQ(rig.sputter.SputterFlags, SFXOBJ_Sputter::kSputtering);
    rig.car.EngineSpeed = 0.0f;
    rig.sputter.UpdateParams(0.0f);
    EXPECT_EQ(rig.sputter.SputterFlags, 0u);
}

TEST(SputterSound, VoiceBlockAndOutputMessage)
{
    DtEvents events;
    CarAudioTestRecords records;
    Attrib::Collection* exhaust = records.Add(0x5B0001u);
    ASSERT_NE(exhaust, nullptr);
    static const char* kBanks[2] = {"EXH_120.abk", "EXH_121.abk"};
    ASSERT_TRUE(records.SetBanks(exhaust, {kBanks[0], kBanks[1]}));
    // The level factor at layout offset 64 (element 2 of the threshold array, which starts at 48
    // with its 8-byte header).
    ASSERT_TRUE(records.SetArray<int32_t>(exhaust, CarAudioTestRecords::kThresholds, {0, 0, 16384}));
    SputterRig rig;
    // The record has to be on the state before RequestAssets, which reads the bank name and the
    // level factor from it.
    rig.state.ExhaustRecord = exhaust;
    rig.sputter.RequestAssets(); // reads the number and sets up at once
    ASSERT_TRUE(rig.sputter.Voice.Running());
    EXPECT_EQ(rig.sputter.SputterNumber, 120);
    const std::vector<uint32_t>* c = events.Last("CAR_Sputter");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c)[1], 32767u);
    EXPECT_EQ((*c)[6], 25000u);
    // The event carries the id of its object, so that the output message can be matched to it
    // later.
    EXPECT_EQ((*c)[12], rig.sputter.id);
    EXPECT_EQ((*c)[13], 120u);

    // With the record's factor of 16384 this output is halved: 1000 x 16384 / 32768 is the 500
    // expected in word 2.
    rig.mix.SetOutput(1, 1000);
    rig.mix.SetOutput(3, 777);
    rig.mix.SetOutput(0, 555);
    rig.engine.RpmHz = 12345.0f;
    // Written directly and followed by ProcessUpdate alone, since UpdateParams would work out both
    // values afresh from the engine.
    rig.sputter.SputterFlags = SFXOBJ_Sputter::kSputtering;
    rig.sputter.SputterLevel = 40000;
    rig.sputter.ProcessUpdate();
    const std::vector<uint32_t>* w = events.Last("CAR_Sputter");
    EXPECT_EQ((*w)[2], 500u);
    EXPECT_EQ((*w)[3], 777u);
    EXPECT_EQ((*w)[4], 555u);
    EXPECT_EQ((*w)[5], 4096u);
    // The pitch of 12345 is capped at 10000, and the sputter level of 40000 at 32767 in word 11.
    EXPECT_EQ((*w)[8], 10000u);
    EXPECT_EQ((*w)[9], 1u);
    EXPECT_EQ((*w)[11], 32767u);

    // The voice's output message: another object's is ignored, its own raises input 0 until the
    // instance is released.
    Dresk::Handle message;
    // The message is bound from the registered block, as the events are, so events must still be
    // alive here.
    ASSERT_EQ(Dresk::BindMessage(&message, Dresk::Key{"CAR_SputOutput", 0x6a16, nrtools::DreskNameHash("CAR_SputOutput")}), 0);
    // Word 0 of the message names the object it is meant for. One more than the rig's id matches
    // nobody here, so input 0 stays down.
    uint32_t other[4] = {rig.sputter.id + 1, 0, 0, 0};
    Dresk::SendMessage(&message, other);
    EXPECT_EQ(rig.mix.in[0], 0);
    uint32_t own[4] = {rig.sputter.id, 0, 0, 0};
    Dresk::SendMessage(&message, own);
    EXPECT_EQ(rig.mix.in[0], 32767);
    EXPECT_NE(rig.sputter.SputterFlags & SFXOBJ_Sputter::kMessageReceived, 0u);
    // Releasing the voice also lowers the input and clears the flag. No further message arrives to
    // do so.
    rig.sputter.Voice.Release();
    EXPECT_EQ(rig.mix.in[0], 0);
    EXPECT_EQ(rig.sputter.SputterFlags & SFXOBJ_Sputter::kMessageReceived, 0u);
    rig.sputter.StopAll();
}

} // namespace
