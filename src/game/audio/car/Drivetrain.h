#pragma once
// The drivetrain controller of the player's car: a small state machine over the gear box, brake
// and throttle (shifts, throttle blips, brake mashes, reverse gear, grinding) whose flags and
// mixer inputs the drivetrain sounds and the engine controller read. It offers the engine
// controller its shift state through `IEngineDrivetrain`.
#include "game/audio/car/Engine.h"

#include <cstdint>

class SFXCTL_Drivetrain : public SFXCTL, public IEngineDrivetrain {
public:
    static constexpr uint32_t kGearUp = 0x1, kGearDown = 0x2, kShiftEnded = 0x4, kShiftStarted = 0x8,
                              kBrakeMash = 0x10, kBlip = 0x20, kPulse40 = 0x40, kReverse = 0x80, kThrottleRising = 0x400,
                              kShiftingUp = 0x1000, kShiftingDown = 0x2000, kBlipPending = 0x4000, kGrinding = 0x8000;
    // The drivetrain record's shift times (element 0 up, 1 down).
    static constexpr uint32_t kShiftTimesKey = 0x75074660;

    explicit SFXCTL_Drivetrain(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    EngineDrivetrainView* EngineView() override;

    uint32_t Flags = 0;
    uint32_t BrakeMashTime = 0;
    uint32_t ShiftStart = 0;
    int32_t LastGear = 1;
    float ShiftProgress = 0, ShiftDuration = 0;
    const Attrib::Collection* Record = nullptr;
    float HeldThrottle = 0, HeldRpm = 0, BlipSize = 0, GrindLevel = 0;
    // The previous brake (unset until the first update), the previous throttle, the throttle at
    // the start of a rise and the last transmission value. One set per controller, so that two
    // players' cars never share them.
    float PrevBrake = 0;
    bool PrevBrakeSet = false;
    float PrevThrottle = 0, RiseStart = 0, LastTransValue = 0;

private:
    const SndTypeInfo* mRecord;
    EngineShiftPattern mPattern;
    EngineDrivetrainView mView;
};
