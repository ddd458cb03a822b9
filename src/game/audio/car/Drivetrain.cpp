/*
 * Turns the car's gear, brake, throttle and shift state into drivetrain sounds in two stages. The
 * controller compares each update with the last one, keeps the result as flags, raises mixer
 * inputs and fills a view for the engine controller. The sound object then reads those same flags
 * through its controller pointer, starts or adjusts its six events with levels taken from the
 * mixer outputs, and clears the one-shot pulses in the controller's own flag word. The object does
 * nothing with the flags until InitSFX has made it ready, and StopAll takes that readiness away
 * again.
 */
#include "game/audio/car/Drivetrain.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/QvXSound.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Converts metres per second to miles per hour; the 5 mph brake-mash limit is thus a Speed of
// about 2.24.
constexpr float kMph = 2.23699f;
constexpr uint16_t kCarEventBlock = 0x6a16;
constexpr uint16_t kEffectBlock = 0x6cdc;
// One count shared by all drivetrain objects; it only grows, and includes transmission events
// released straight after starting.
int gDrivetrainEvents = 0;

// Cuts the fraction off after limiting the range. The finite test comes first because std::clamp
// lets NaN through and converting NaN to an integer is undefined; infinity also gives 0 here, not
// the upper limit.
uint32_t Clamped(float v, float lo, float hi) { return std::isfinite(v) ? uint32_t(int32_t(std::clamp(v, lo, hi))) : 0u; }

AudioMemBase* CreateDrivetrainObject(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXOBJ_Drivetrain(record);
}

const QvX_CarState* DrivetrainCar(const CSTATE_Base* state)
{
    const QvXCar* car = CarStateOf(state);
    return car != nullptr ? car->Car : nullptr;
}

} // namespace

void SFXCTL_Drivetrain::InitSFX()
{
    // Record keeps its earlier value when the car has no drivetrain record; the shift times read
    // from it fall back to 0 if it is null.
    if (const QvX_CarState* car = DrivetrainCar(state); car != nullptr && car->DrivetrainRecord != nullptr)
        Record = car->DrivetrainRecord;
    mPattern.blipThreshold = 0.2f;
}

// The returned view lives inside this controller and is rewritten by each UpdateParams, so its
// holder sees new values without asking again and must not outlive the controller. The pattern is
// set here so that the view is usable before the first update.
EngineDrivetrainView* SFXCTL_Drivetrain::EngineView()
{
    mView.pattern = &mPattern;
    return &mView;
}

void SFXCTL_Drivetrain::UpdateParams(float)
{
    const QvX_CarState* car = DrivetrainCar(state);
    // Without a mixer the inputs are dropped, but the flags and timers below still advance.
    auto input = [this](int word, int32_t value) {
        if (mixIO != nullptr)
            mixIO->SetInput(word, value);
    };
    // The drivetrain sound clears the pulses once it has played them; without one they last a
    // single update.
    Flags &= ~(kShiftEnded | kShiftStarted | kBlip | kPulse40);
    // For any other SoundKind the state machine stands still: the pulses are already cleared,
    // while the remaining flags and values keep their last state and are still published below.
    if (car != nullptr && car->SoundKind == 0) {
        const uint32_t now = SFXCTL_Engine::Now();
        // 1. Grinding.
        if (car->TransValueB > 0.0f && (Flags & kGrinding) == 0) {
            Flags |= kGrinding;
            // The level is taken once, when grinding begins, and held until it ends, even if
            // TransValueB changes meanwhile. A value of 0.5 gives 512.
            GrindLevel = car->TransValueB * 1024.0f;
        } else if ((Flags & kGrinding) != 0 && car->TransValueB <= 0.0f) {
            Flags &= ~kGrinding;
            GrindLevel = 0.0f;
        }
        // 2. Reverse.
        Flags = car->Gear == 0 ? (Flags | kReverse) : (Flags & ~kReverse);
        // 3. Brake mash.
        const float b = car->Brake;
        // On the first update the previous brake is taken to be the current one, so a brake
        // already held down then does not count as a mash.
        const float p = PrevBrakeSet ? PrevBrake : b;
        // The brake must go from exactly 0 to full between two updates, more than 4000 ticks after
        // the last mash ended. Going 0, 0.5, 1.0 over three updates does not count, since the
        // previous value is then 0.5.
        if (b >= 1.0f && (Flags & kBrakeMash) == 0 && float(now - BrakeMashTime) / 4000.0f > 1.0f && p == 0.0f &&
            car->Speed * kMph > 5.0f) {
            Flags |= kBrakeMash;
        } else if ((Flags & kBrakeMash) != 0) {
            // Reached on the update after the mash was flagged, so the flag lasts one update and
            // the waiting time counts from here, whether or not the brake is still held.
            BrakeMashTime = now;
            Flags &= ~kBrakeMash;
        }
        PrevBrake = b;
        PrevBrakeSet = true;
        // 4. Gear change.
        if (car->Gear == LastGear) {
            // The gear flags last from the update that sees the change until the next one that
            // finds the gear unchanged.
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
                // The rise is measured from the throttle just before it began, not from the first
                // higher value.
                RiseStart = PrevThrottle;
            }
        } else if ((Flags & kThrottleRising) != 0) {
            Flags &= ~kThrottleRising;
            // The size uses the throttle at the update where it stops rising, not its peak. For
            // 0.1, 0.6, 0.5 the rise starts at 0.1 and ends at 0.5, so the size is 0.4, which
            // passes the 0.2 threshold. A throttle that merely holds steady ends the rise too.
            if (t - RiseStart > mPattern.blipThreshold) {
                BlipSize = t - RiseStart;
                Flags |= kBlipPending | kBlip;
            }
        }
        PrevThrottle = t;
        // 7. The shift machine.
        const float s = float(now - ShiftStart) / 4000.0f;
        // ShiftState 2 starts an upshift and 3 a downshift. Starting one drops the other's flag,
        // so the two are never active together.
        if (car->ShiftState == 2 && (Flags & kShiftingUp) == 0) {
            Flags = (Flags | kShiftingUp | kShiftStarted) & ~kShiftingDown;
            input(3, 32767);
            ShiftStart = now;
            // The record adds to the car's own shift time: element 0 for upshifts, element 1 for
            // downshifts.
            ShiftDuration = car->ShiftTime + CarAudio::Float(Record, kShiftTimesKey, 0, 0.0f);
        } else if ((Flags & kShiftingUp) != 0 && car->ShiftState != 2 && s > ShiftDuration) {
            // A shift ends only when the car has left the state and the duration has passed, so a
            // very brief ShiftState still sounds for the whole duration.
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
            // Can go above 1 when the car stays in the shift state longer than the duration; a
            // duration of 0 gives 0 instead of a division by zero.
            ShiftProgress = ShiftDuration > 0.0f ? float(now - ShiftStart) / 4000.0f / ShiftDuration : 0.0f;
        } else {
            // Followed only outside a shift, so during one they keep the throttle and engine speed
            // from the last update before it began.
            HeldThrottle = car->Throttle;
            HeldRpm = car->EngineSpeed;
        }
    }
    // 8. Mixer inputs.
    input(0, (Flags & kShiftingUp) != 0 ? 32767 : 0);
    input(1, (Flags & kShiftingDown) != 0 ? 32767 : 0);
    // Inputs 2 to 5 are pulses: they stay raised until an update in which no shift starts or ends,
    // whereas inputs 0 and 1 follow the shift for its whole length.
    if ((Flags & (kShiftEnded | kShiftStarted)) == 0)
        for (int i = 2; i <= 5; ++i)
            input(i, 0);
    // The engine controller's view; the blip-pending bit is handed over and cleared by it.
    mView.flags = (mView.flags & EngineDrivetrainView::kBlipPending) | (Flags & (kShiftingUp | kShiftingDown));
    // The bit moves from this flag word to the view, where the assignment above keeps it over
    // later updates, so a blip is not lost if the engine controller reads the view late.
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
}

// ---- SFXOBJ_Drivetrain ----

uint32_t SFXOBJ_Drivetrain::SweetenerLevelKey() { return Attrib::StringToKey("SweetenerLevel"); }

int SFXOBJ_Drivetrain::GetControllerType(int i)
{
    // These are the same type numbers that AttachController switches on, so a new controller needs
    // an entry in both places; -1 marks the end of the list.
    static constexpr int kTypes[3] = {17, 3, 1};
    return i >= 0 && i < 3 ? kTypes[i] : -1;
}

void SFXOBJ_Drivetrain::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    switch (controller->TypeIndex()) {
    case 17:
        // The cast gives null if the object is of another class, and UpdateParams returns early
        // while Controller is null.
        Controller = dynamic_cast<SFXCTL_Drivetrain*>(controller);
        break;
    case 3:
        PositionController = controller;
        break;
    case 1:
        Engine = dynamic_cast<SFXCTL_Engine*>(controller);
        break;
    default:
        break;
    }
}

const QvX_CarState* SFXOBJ_Drivetrain::Car() const { return DrivetrainCar(state); }

int32_t SFXOBJ_Drivetrain::CameraView() const
{
    const QvXCar* s = CarStateOf(state);
    // With no car state the result is 0, the same as a real view 0, so the view test for the shift
    // clunk passes.
    return s != nullptr ? s->DrivingCameraView : 0;
}

bool SFXOBJ_Drivetrain::WhineEnabled() const
{
    const QvX_CarState* car = Car();
    return car != nullptr && car->TransmissionWhine;
}

// Without a mixer every output reads 0, so the levels built from it are silent.
uint16_t SFXOBJ_Drivetrain::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

int32_t SFXOBJ_Drivetrain::BankNumber(const char* name) { return CarAudio::NumberBeforeExtension(name, 3); }

void SFXOBJ_Drivetrain::RequestAssets()
{
    const QvX_CarState* car = Car();
    int queued = 0;
    if (car != nullptr && car->ExhaustRecord != nullptr) {
        // The exhaust record's second bank is the engine data the engine sound loads itself:
        // queued here as a sample module it could fail that load, so only its number is read.
        DrivetrainBank = CarAudio::Text(car->ExhaustRecord, CarAudio::SampleBanksKey(), 1);
        BankIndex = BankNumber(DrivetrainBank);
        SweetenerBank = CarAudio::Text(car->AudioRecord, kSweetenerBankKey, 0);
        // Only a bank that was actually accepted by the queue counts; an empty name or a refused
        // request leads to the immediate InitSFX below, and otherwise Ready stays false until
        // InitSFX is called later.
        if (SweetenerBank[0] != '\0' && QueueAsset(SweetenerBank, 12, 4, 5, true) >= 0)
            ++queued;
    }
    // Nothing to wait for: ready at once (the events play from the loaded sound-event data).
    if (queued == 0)
        InitSFX();
}

void SFXOBJ_Drivetrain::StartTranny()
{
    const uint32_t block[9] = {0, 0, 0, 0, 4096, 25000, 0, 32767, 0};
    int32_t count = 0;
    // When the event is released again below, Running is expected to be false, and ProcessUpdate
    // then tries another start on its next call while the whine stays enabled.
    if (TrannyEvent.StartIn(kCarEventBlock, "CAR_TRANNY", block, 9)) {
        ++gDrivetrainEvents;
        // Held only while the event data keeps it (a count of 3 or more: this holder and the
        // sound's own listeners).
        if (!TrannyEvent.RefCount(&count) || count < 3)
            TrannyEvent.Release();
    }
}

void SFXOBJ_Drivetrain::InitSFX()
{
    SndBase::InitSFX();
    // Lets InitSFX run again without keeping the event of an earlier run.
    TrannyEvent.Release();
    if (WhineEnabled())
        StartTranny();
    Ready = true;
}

void SFXOBJ_Drivetrain::UpdateParams(float)
{
    if (!Ready || Controller == nullptr)
        return;
    const QvX_CarState* car = Car();
    // A reference, not a copy: clearing the pulses at the end changes the controller's own flags,
    // so the same pulse is not played twice.
    uint32_t& flags = Controller->Flags;
    int32_t count = 0;
    // 1. A sweetener that has finished, a whine out of reverse.
    if (SweetenerEvent.Running() && (!SweetenerEvent.RefCount(&count) || count <= 1))
        SweetenerEvent.Release();
    if ((flags & SFXCTL_Drivetrain::kReverse) == 0)
        WhineEvent.Release();
    // 2. Grinding (level word 2, on/off word 3, grind level in the last word).
    if ((flags & SFXCTL_Drivetrain::kGrinding) != 0) {
        if (!GrindEvent.Running()) {
            QvXSound::SetAllocationLabel("Dresk::FX_Grind");
            const uint32_t block[9] = {32767, 0, 0, 0, 4096, 25000, 0, 0, 0};
            if (GrindEvent.StartIn(kEffectBlock, "FX_Grind", block, 9))
                ++gDrivetrainEvents;
        }
        // Word numbers in Set count from 1, so word 9 is the last of the nine in the block.
        GrindEvent.Set(2, Out(12));
        GrindEvent.Set(3, 1);
        GrindEvent.Set(9, Clamped(Controller->GrindLevel, 0.0f, 1023.0f));
        GrindEvent.Notify();
    } else if (GrindEvent.Running()) {
        // When grinding stops the event is switched off by word 3 but kept, so the next grind
        // reuses it without another start.
        GrindEvent.Set(3, 0);
        GrindEvent.Notify();
    }
    // 3. A brake mash ended.
    if ((flags & SFXCTL_Drivetrain::kBrakeMash) == 0)
        BrakeMashEvent.Release();
    const int32_t view = CameraView();
    const uint32_t viewFlag = view == 0 ? 1 : 0;
    // 4. The shift clunk, heard in the bumper and hood views only.
    if ((flags & (SFXCTL_Drivetrain::kGearUp | SFXCTL_Drivetrain::kGearDown)) != 0 && (view == 0 || view == 1)) {
        const bool up = (flags & SFXCTL_Drivetrain::kGearUp) != 0;
        // Element 1 holds the upshift level and element 0 the downshift level. A mixer output of
        // 16384 with the default 32767 gives 16383.5, cut to 16383.
        const float shiftLevel = CarAudio::Float(car != nullptr ? car->AudioRecord : nullptr, kShiftLevelKey, up ? 1 : 0, 32767.0f);
        const uint32_t level = Clamped(float(Out(up ? 2 : 3)) * shiftLevel / 32768.0f, 0.0f, 32767.0f);
        ShiftEvent.Release();
        QvXSound::SetAllocationLabel("Dresk: FX_SHIFTING_01");
        const uint32_t block[6] = {up ? 1u : 0u, level, 4096, Out(0), 0, viewFlag};
        if (ShiftEvent.StartIn(kEffectBlock, "FX_SHIFTING_01", block, 6))
            ++gDrivetrainEvents;
    }
    // 5. The brake mash.
    if ((flags & SFXCTL_Drivetrain::kBrakeMash) != 0) {
        BrakeMashEvent.Release();
        QvXSound::SetAllocationLabel("SND: BrakeMash");
        // Shares its event with the shift clunk; the first word tells them apart: 0 for a
        // downshift, 1 for an upshift, 2 for a brake mash.
        const uint32_t block[6] = {2, Out(10), 4096, Out(0), 0, viewFlag};
        if (BrakeMashEvent.StartIn(kEffectBlock, "FX_SHIFTING_01", block, 6))
            ++gDrivetrainEvents;
    }
    const float rpmHz = Engine != nullptr ? Engine->RpmHz : 0.0f;
    // 6. The reverse-gear whine follows the engine speed (level word 1, pan word 2, pitch word 3).
    if ((flags & SFXCTL_Drivetrain::kReverse) != 0) {
        if (!WhineEvent.Running()) {
            QvXSound::SetAllocationLabel("Dresk:CAR_WHINE");
            const uint32_t block[9] = {0, 0, 0, 0, 0, 0, 25000, 0, 32767};
            if (WhineEvent.StartIn(kCarEventBlock, "CAR_WHINE", block, 9))
                ++gDrivetrainEvents;
        }
        const float redline = car != nullptr ? car->RedlineRpm : 0.0f;
        const float x = redline > 0.0f ? rpmHz / redline : 0.0f;
        const float whine = CarAudio::Float(car != nullptr ? car->ExhaustRecord : nullptr, kWhineLevelKey, 0, 32767.0f);
        const float scaled = std::isfinite(x) ? std::trunc(std::clamp(x * 32767.0f, -1.0e9f, 1.0e9f)) : 0.0f;
        // Mixer output, record level and engine speed multiply together, each as a share of 32768.
        // With both levels at 32767 and the engine at half its redline, scaled is 16383 and the
        // level is 16382 before the final clamp.
        const float level = (float(Out(8)) * whine / 32768.0f) * scaled / 32768.0f;
        WhineEvent.Set(1, Clamped(level, 0.0f, float(kWideLevel)));
        WhineEvent.Set(2, Out(0));
        WhineEvent.Set(3, Clamped(rpmHz, 0.0f, 10000.0f));
        WhineEvent.Notify();
    }
    // 7. A sweetener on a shift's start or end, or on a throttle blip, above three quarters of
    // the engine's range.
    constexpr uint32_t kPulses = SFXCTL_Drivetrain::kShiftEnded | SFXCTL_Drivetrain::kShiftStarted |
                                 SFXCTL_Drivetrain::kBlip | SFXCTL_Drivetrain::kPulse40;
    // Below 0.75 no sweetener starts, yet the pulses are still cleared at the end, so they do not
    // wait for the engine to speed up.
    if ((flags & kPulses) != 0 && car != nullptr && car->EngineSpeed >= 0.75f) {
        float a;
        if ((flags & SFXCTL_Drivetrain::kShiftEnded) != 0)
            a = float(Out(4));
        else if ((flags & SFXCTL_Drivetrain::kShiftStarted) != 0)
            a = float(Out(5));
        else // a blip: its output at full gain
            a = float(Out((flags & SFXCTL_Drivetrain::kBlip) != 0 ? 6 : 7));
        const float gain = CarAudio::Float(car->ExhaustRecord, SweetenerLevelKey(), 0, 32767.0f);
        // One shift can end in the same update in which the opposite one starts; the end then
        // wins, both here and in the choice of output above.
        const bool engage = (flags & (SFXCTL_Drivetrain::kShiftEnded | SFXCTL_Drivetrain::kBlip)) != 0;
        SweetenerEvent.Release();
        QvXSound::SetAllocationLabel("Dresk::CAR_SWTN (engage/release/accel/decel)");
        const uint32_t block[7] = {engage ? 1u : 0u,
                                   uint32_t(std::clamp(BankIndex, 0, 200)),
                                   Clamped(rpmHz, 0.0f, 10000.0f),
                                   Clamped(a * gain / 32768.0f, 0.0f, float(kWideLevel)),
                                   uint32_t(Out(1)),
                                   0,
                                   0};
        if (SweetenerEvent.StartIn(kCarEventBlock, "CAR_SWTN", block, 7))
            ++gDrivetrainEvents;
    }
    // 8. The pulses are played.
    flags &= ~kPulses;
}

void SFXOBJ_Drivetrain::ProcessUpdate()
{
    if ((gSoundGlobals.gameStateFlags & (1u << 16)) != 0) {
        // Paused: every event silent. The level is word 2 of the clunk, mash and sweetener blocks
        // (word 4 of the sweetener) and word 1 of the whine, grind and transmission blocks.
        ShiftEvent.Set(2, 0);
        BrakeMashEvent.Set(2, 0);
        SweetenerEvent.Set(4, 0);
        WhineEvent.Set(1, 0);
        GrindEvent.Set(2, 0);
        TrannyEvent.Set(3, 0);
        for (Sound::SoundEvent* e : {&ShiftEvent, &BrakeMashEvent, &SweetenerEvent, &WhineEvent, &TrannyEvent, &GrindEvent})
            e->Notify();
    }
    // Before readiness, and after StopAll, nothing below may start the transmission event again.
    if (!Ready)
        return;
    const QvX_CarState* car = Car();
    if (WhineEnabled()) {
        if (!TrannyEvent.Running())
            StartTranny();
    } else {
        TrannyEvent.Release();
    }
    int32_t count = 0;
    // Uses the same limit of 3 holders as StartTranny, so an event that the sound data no longer
    // keeps gets no further updates here.
    if (car != nullptr && TrannyEvent.Running() && TrannyEvent.RefCount(&count) && count >= 3) {
        // A speed of 40 gives 600; the limit of 10000 is reached at about 667.
        TrannyEvent.Set(2, Clamped(std::trunc(std::clamp(car->Speed * 15.0f, -1.0e9f, 1.0e9f)), 0.0f, 10000.0f));
        TrannyEvent.Set(3, Out(11));
        TrannyEvent.Set(4, Out(0));
        TrannyEvent.Set(9, car->TransValueA < 1.0f ? 1 : 0);
        TrannyEvent.Notify();
    }
}

void SFXOBJ_Drivetrain::StopAll()
{
    for (Sound::SoundEvent* e : {&ShiftEvent, &BrakeMashEvent, &SweetenerEvent, &WhineEvent, &TrannyEvent, &GrindEvent})
        e->Release();
    // The names point into record text, so they are reset to empty literals and not left referring
    // to a record that may go away.
    DrivetrainBank = "";
    SweetenerBank = "";
    Ready = false;
}

namespace DrivetrainSound {

SndCreateFunc CreateFor(const char* className)
{
    // The name must not be null, since strcmp reads it at once; any name but this exact one gives
    // null.
    return std::strcmp(className, "SFXOBJ_Drivetrain") == 0 ? &CreateDrivetrainObject : nullptr;
}

int EventsStarted() { return gDrivetrainEvents; }

} // namespace DrivetrainSound
