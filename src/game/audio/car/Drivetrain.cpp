#include "game/audio/car/Drivetrain.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"

namespace {

const QvX_CarState* DrivetrainCar(const CSTATE_Base* state)
{
    const QvXCar* car = dynamic_cast<const QvXCar*>(state);
    return car != nullptr ? car->Car : nullptr;
}

} // namespace

void SFXCTL_Drivetrain::InitSFX()
{
    if (const QvX_CarState* car = DrivetrainCar(state); car != nullptr && car->DrivetrainRecord != nullptr)
        Record = car->DrivetrainRecord;
    mPattern.blipThreshold = 0.2f;
}

EngineDrivetrainView* SFXCTL_Drivetrain::EngineView()
{
    mView.pattern = &mPattern;
    return &mView;
}

void SFXCTL_Drivetrain::UpdateParams(float)
{
    const QvX_CarState* car = DrivetrainCar(state);
    auto input = [this](int word, int32_t value) {
        if (mixIO != nullptr)
            mixIO->SetInput(word, value);
    };
    if (car != nullptr && car->SoundKind == 0) {
        const uint32_t now = SFXCTL_Engine::Now();
        // 1. Grinding.
        if (car->TransValueB > 0.0f && (Flags & kGrinding) == 0) {
            Flags |= kGrinding;
            GrindLevel = car->TransValueB * 1024.0f;
        } else if ((Flags & kGrinding) != 0 && car->TransValueB <= 0.0f) {
            Flags &= ~kGrinding;
            GrindLevel = 0.0f;
        }
        // 2. Reverse.
        Flags = car->Gear == 0 ? (Flags | kReverse) : (Flags & ~kReverse);
        // 3. Brake mash.
        const float b = car->Brake;
        const float p = PrevBrakeSet ? PrevBrake : b;
        if (b >= 1.0f && (Flags & kBrakeMash) == 0 && float(now - BrakeMashTime) / 4000.0f > 1.0f && p == 0.0f &&
            car->Speed * 2.23699f > 5.0f) {
            Flags |= kBrakeMash;
        } else if ((Flags & kBrakeMash) != 0) {
            BrakeMashTime = now;
            Flags &= ~kBrakeMash;
        }
        PrevBrake = b;
        PrevBrakeSet = true;
        // 4. Gear change.
        if (car->Gear == LastGear) {
            Flags &= ~(kGearUp | kGearDown);
        } else {
            Flags |= LastGear >= car->Gear ? kGearDown : kGearUp;
            LastGear = car->Gear;
        }
        // 5.
        LastTransValue = car->TransValueA;
        // 6. Throttle blip.
        const float t = car->Throttle;
        if (t > PrevThrottle) {
            if ((Flags & kThrottleRising) == 0) {
                Flags |= kThrottleRising;
                RiseStart = PrevThrottle;
            }
        } else if ((Flags & kThrottleRising) != 0) {
            Flags &= ~kThrottleRising;
            if (t - RiseStart > mPattern.blipThreshold) {
                BlipSize = t - RiseStart;
                Flags |= kBlipPending | kBlip;
            }
        }
        PrevThrottle = t;
        // 7. The shift machine.
        const float s = float(now - ShiftStart) / 4000.0f;
        if (car->ShiftState == 2 && (Flags & kShiftingUp) == 0) {
            Flags = (Flags | kShiftingUp | kShiftStarted) & ~kShiftingDown;
            input(3, 32767);
            ShiftStart = now;
            ShiftDuration = car->ShiftTime + CarAudio::Float(Record, kShiftTimesKey, 0, 0.0f);
        } else if ((Flags & kShiftingUp) != 0 && car->ShiftState != 2 && s > ShiftDuration) {
            Flags = (Flags & ~kShiftingUp) | kShiftEnded;
            input(2, 32767);
            ShiftProgress = 0.0f;
        }
        if (car->ShiftState == 3 && (Flags & kShiftingDown) == 0) {
            Flags = (Flags | kShiftingDown | kShiftStarted) & ~kShiftingUp;
            input(5, 32767);
            ShiftStart = now;
            ShiftDuration = car->ShiftTime + CarAudio::Float(Record, kShiftTimesKey, 1, 0.0f);
        } else if ((Flags & kShiftingDown) != 0 && car->ShiftState != 3 && s > ShiftDuration) {
            Flags = (Flags & ~kShiftingDown) | kShiftEnded;
            input(4, 32767);
            ShiftProgress = 0.0f;
        }
        if ((Flags & (kShiftingUp | kShiftingDown)) != 0) {
            ShiftProgress = ShiftDuration > 0.0f ? float(now - ShiftStart) / 4000.0f / ShiftDuration : 0.0f;
        } else {
            HeldThrottle = car->Throttle;
            HeldRpm = car->EngineSpeed;
        }
    }
    // 8. Mixer inputs.
    input(0, (Flags & kShiftingUp) != 0 ? 32767 : 0);
    input(1, (Flags & kShiftingDown) != 0 ? 32767 : 0);
    if ((Flags & (kShiftEnded | kShiftStarted)) == 0)
        for (int i = 2; i <= 5; ++i)
            input(i, 0);
    // The engine controller's view; the blip-pending bit is handed over and cleared by it.
    mView.flags = (mView.flags & EngineDrivetrainView::kBlipPending) | (Flags & (kShiftingUp | kShiftingDown));
    if ((Flags & kBlipPending) != 0) {
        mView.flags |= EngineDrivetrainView::kBlipPending;
        Flags &= ~kBlipPending;
    }
    mView.shiftProgress = ShiftProgress;
    mView.shiftDuration = ShiftDuration;
    mView.heldRpm = HeldRpm;
    mView.heldThrottle = HeldThrottle;
    mView.blipSize = BlipSize;
    mView.shiftStart = ShiftStart;
    mView.pattern = &mPattern;
    // The drivetrain sound clears the pulses once it has played them; until it is built they
    // last one update.
    Flags &= ~(kShiftEnded | kShiftStarted | kBlip | kPulse40);
}
