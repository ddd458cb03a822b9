#pragma once
// The drivetrain controller of the player's car: a small state machine over the gear box, brake
// and throttle (shifts, throttle blips, brake mashes, reverse gear, grinding) whose flags and
// mixer inputs the drivetrain sounds and the engine controller read. It offers the engine
// controller its shift state through `IEngineDrivetrain`.
#include "game/audio/car/Engine.h"
#include "game/audio/car/SoundEvent.h"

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

// The drivetrain sounds of the player's car: the shift clunk and the brake mash ("FX_SHIFTING_01"),
// the reverse-gear whine, the gear grind, the transmission whine and the engage/release/accel/decel
// sweeteners, each a sound event played from the drivetrain controller's flags and the object's
// mixer outputs.
class SFXOBJ_Drivetrain : public CARSFX {
public:
    // Audio record: the sweetener bank name and the shift levels (element 0 down, 1 up).
    static constexpr uint32_t kSweetenerBankKey = 0x364efa6a, kShiftLevelKey = 0x8cb696a8;
    // Exhaust record: the reverse-gear whine level.
    static constexpr uint32_t kWhineLevelKey = 0xf5d3ba75;
    // Exhaust record: the sweetener level (0..32767; full level when missing).
    static uint32_t SweetenerLevelKey();
    // The level ranges of the whine and the sweetener reach 32787.
    static constexpr int32_t kWideLevel = 32787;

    explicit SFXOBJ_Drivetrain(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { StopAll(); }
    void StopAll() override;

    // The number a bank name carries: the last three characters before its four-character
    // extension, read as a decimal number (0 when there are none).
    static int32_t BankNumber(const char* name);

    bool Ready = false;
    Sound::SoundEvent ShiftEvent, BrakeMashEvent, SweetenerEvent, WhineEvent, TrannyEvent, GrindEvent;
    int32_t BankIndex = 0;
    SFXCTL_Drivetrain* Controller = nullptr;
    SFXCTL_Engine* Engine = nullptr;
    SndBase* PositionController = nullptr;
    const char* DrivetrainBank = "";
    const char* SweetenerBank = "";

private:
    const QvX_CarState* Car() const;
    int32_t CameraView() const;
    bool WhineEnabled() const;
    uint16_t Out(int slot) const;
    void StartTranny();
    const SndTypeInfo* mRecord;
};

namespace DrivetrainSound {
// The create function of "SFXOBJ_Drivetrain", or null.
SndCreateFunc CreateFor(const char* className);
// Drivetrain events started (shift clunks, brake mashes, whines, grinds, sweeteners).
int EventsStarted();
} // namespace DrivetrainSound
