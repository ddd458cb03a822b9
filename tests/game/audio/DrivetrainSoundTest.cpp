// The drivetrain controller: brake mashes, gear changes, reverse, the shift machine's mixer
// inputs and the view the engine controller shapes the engine from.
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/Drivetrain.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

namespace {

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
        io.input = in;
        io.output = out;
        drivetrain.mixIO = &io;
        drivetrain.InitSFX();
        SndBase::RunningTime = 20.0f;
    }
    void Step(float seconds = 1.0f / 60.0f)
    {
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
    rig.car.Speed = 6.0f / 2.23699f;
    rig.car.Brake = 0.0f;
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
    rig.Step(); // pressed again within a second of the last mash: none
    EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
    rig.car.Brake = 0.0f;
    rig.Step(1.5f);
    rig.car.Brake = 1.0f;
    rig.Step(); // more than a second later: a new one
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
}

TEST(DrivetrainSound, NoMashAtWalkingPaceOrFromPartialBrake)
{
    DrivetrainRig rig;
    rig.car.Speed = 4.0f / 2.23699f;
    rig.Step();
    rig.car.Brake = 1.0f;
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & SFXCTL_Drivetrain::kBrakeMash, 0u);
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
    rig.car.Gear = 1;
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & (SFXCTL_Drivetrain::kGearUp | SFXCTL_Drivetrain::kGearDown), 0u);
    rig.car.Gear = 3;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kGearUp, 0u);
    rig.car.Gear = 2;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kGearDown, 0u);
    rig.Step();
    EXPECT_EQ(rig.drivetrain.Flags & (SFXCTL_Drivetrain::kGearUp | SFXCTL_Drivetrain::kGearDown), 0u);
    rig.car.Gear = 0;
    rig.Step();
    EXPECT_NE(rig.drivetrain.Flags & SFXCTL_Drivetrain::kReverse, 0u);
}

TEST(DrivetrainSound, ShiftMachineInputsAndView)
{
    DrivetrainRig rig;
    rig.car.ShiftTime = 0.3f;
    rig.car.ShiftState = 2;
    rig.car.Throttle = 0.7f;
    rig.Step();
    EXPECT_EQ(rig.in[0], 32767);
    EXPECT_EQ(rig.in[3], 32767); // the shift started this update
    EXPECT_NE(rig.drivetrain.EngineView()->flags & EngineDrivetrainView::kShiftingUp, 0u);
    rig.Step(0.1f);
    EXPECT_EQ(rig.in[3], 0);
    EXPECT_NEAR(rig.drivetrain.ShiftProgress, 0.1f / 0.3f, 1e-3f);
    // The shift state ends, and past the duration the up-shift ends with input 2.
    rig.car.ShiftState = 0;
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
    rig.car.Throttle = 0.0f;
    rig.Step();
    rig.car.Throttle = 0.8f;
    rig.Step();
    rig.Step(); // the throttle stops rising at 0.8: a blip of that size
    EXPECT_FLOAT_EQ(rig.drivetrain.BlipSize, 0.8f);
    EXPECT_NE(rig.drivetrain.EngineView()->flags & EngineDrivetrainView::kBlipPending, 0u);
}

} // namespace
