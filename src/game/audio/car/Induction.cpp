/*
 * Models a turbocharger's spool-up and blow-off and plays it through the "FX_BLOWER" event. The
 * controller reads its thresholds from the car's turbo record, then steps a flag-driven cycle from
 * the engine's speed, throttle and load. The sound object attaches to that controller and to the
 * engine, queues a sample bank, and becomes ready in InitSFX. Its UpdateParams starts or releases
 * the event, and ProcessUpdate sends the running event a fresh block of words built from the
 * cycle, the engine and the mixer outputs.
 */
#include "game/audio/car/Induction.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/Engine.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both counters are shared by the objects of all cars and only ever grow.
int gSpoolCycles = 0;
int gBlowers = 0;
constexpr uint16_t kBlowerBlock = 0x5dbd;
constexpr float kMph = 2.23699f;

// v clamped to 0..hi (0 when not finite), truncated.
uint32_t Word(float v, float hi)
{
    // The finite test comes first because std::clamp passes NaN through, and converting NaN to an
    // integer is undefined. Infinity also gives 0, not hi.
    return std::isfinite(v) ? uint32_t(int32_t(std::clamp(v, 0.0f, hi))) : 0u;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Ratio(float a, float b) { return b == 0.0f || !std::isfinite(a / b) ? 0.0f : a / b; }
// Takes a fraction and returns the curve's integer value, which the spool step divides by 32767 to
// get a fraction again.
float Shape(float u) { return float(Tabrel::EvalMixCurve(1, int32_t(std::clamp(u, 0.0f, 1.0f) * 32767.0f))); }

template <class T>
AudioMemBase* CreateInductionClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

} // namespace

void SFXCTL_Induction::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 1)
        Engine = dynamic_cast<SFXCTL_Engine*>(controller);
}

QvX_CarState* SFXCTL_Induction::Car() const
{
    const QvXCar* car = CarStateOf(state);
    return car != nullptr ? car->Car : nullptr;
}

void SFXCTL_Induction::InitSFX()
{
    const QvX_CarState* car = Car();
    const Attrib::Collection* r = car != nullptr ? car->TurboRecord : nullptr;
    if (r == nullptr)
        return;
    // Element order differs by attribute: delay and spool time hold the redline value in element 0
    // and the idle value in element 1.
    DelayAtIdle = CarAudio::Float(r, kDelay, 1, 0.0f);
    DelayAtRedline = CarAudio::Float(r, kDelay, 0, 0.0f);
    // These two split the spool level at the end of a cycle into three sizes. With 0.3 and 0.7, a
    // level of 0.25 gives size 1, 0.5 gives 2 and 0.9 gives 3.
    BlowOffSmall = CarAudio::Float(r, kBlowOff, 0, 0.0f);
    BlowOffLarge = CarAudio::Float(r, kBlowOff, 1, 0.0f);
    LoadOn = CarAudio::Float(r, kLoad, 0, 0.0f);
    LoadOff = CarAudio::Float(r, kLoad, 1, 0.0f);
    ThrottleMin = CarAudio::Float(r, kThrottleMin, 0, 0.0f);
    SpoolTimeAtIdle = CarAudio::Float(r, kSpoolTime, 1, 0.0f);
    SpoolTimeAtRedline = CarAudio::Float(r, kSpoolTime, 0, 0.0f);
    RpmMin = CarAudio::Float(r, kRpmMin, 0, 0.0f);
}

void SFXCTL_Induction::UpdateParams(float)
{
    const QvX_CarState* car = Car();
    if (car == nullptr || car->TurboRecord == nullptr || Engine == nullptr)
        return;
    const float rpm = Engine->Rpm, throttle = Engine->Throttle, load = Engine->Load;
    const uint32_t now = SFXCTL_Engine::Now();
    // 1. Start.
    if (load >= LoadOn || (Flags & kSpooling) != 0) {
        // Load only has to reach LoadOn once. After that the flag keeps the cycle going while load
        // falls, and only low throttle or low engine speed ends it.
        if ((Flags & kSpooling) == 0) {
            Flags |= kSpooling;
            SpoolStart = now;
            // Fixed for the whole cycle from the engine speed at its start: with 0.6 s at idle and
            // 0.2 s at redline, rpm 0.5 gives 0.4 s. A delay of 0 enters the spool phase in this
            // same update.
            Delay = Lerp(DelayAtIdle, DelayAtRedline, rpm);
            Spool = 0;
            Stage = 0;
            BlowOff = 0;
            PeakSpool = 0;
            LoadDrop = 0;
        }
    }
    // 2. End.
    if (throttle < ThrottleMin || rpm < RpmMin) {
        // Since this follows the start step, a cycle started with too little throttle or speed
        // ends in the same update. It never reached the spool phase, so it causes no blow-off.
        if ((Flags & kSpooling) != 0)
            Flags |= kSpoolEnded;
        Flags &= uint8_t(~kSpooling);
    }
    // 3. The cycle.
    if ((Flags & kSpooling) != 0) {
        const float t = float(now - SpoolStart) / 4000.0f;
        if (t < Delay) {
            Flags |= kPreSpool;
            const float m = std::clamp(Ratio(t, Delay), 0.0f, 1.0f);
            Stage = int32_t(Shape(m));
            // Rises linearly to 0.12, the floor of the spool phase, so the level does not drop at
            // the changeover. Halfway through the delay it is 0.06.
            Spool = m * 0.12f;
        } else {
            Flags &= uint8_t(~kPreSpool);
            Stage = 32767;
            if ((Flags & kSpoolPhase) == 0) {
                // Set once per cycle, so StageStart keeps the moment the phase began; the idle
                // step clears it.
                Flags |= kSpoolPhase;
                StageStart = now;
                ++gSpoolCycles;
            }
            // Unlike Delay, this follows the current engine speed, so progress can shift when the
            // speed changes.
            SpoolTime = Lerp(SpoolTimeAtIdle, SpoolTimeAtRedline, rpm);
            const float u = float(now - StageStart) / 4000.0f;
            const float v = SpoolTime == 0.0f ? 0.0f : std::clamp(Ratio(u, SpoolTime), 0.0f, 1.0f);
            // Throttle scales the curve above the floor: with the curve at its 32767 end, throttle
            // 0.5 gives 0.62, while full throttle gives 1.12, clamped to 1.
            Spool = std::clamp(Shape(v) / 32767.0f * throttle + 0.12f, 0.12f, 1.0f);
            PeakSpool = std::max(PeakSpool, Spool);
            // With LoadOn 0.6 and LoadOff 0.2, a load of 0.5 gives 0.25. Load below LoadOff gives
            // more than 1, which WriteBlock limits when it makes the word.
            LoadDrop = load < LoadOn ? Ratio(LoadOn - load, LoadOn - LoadOff) : 0.0f;
            if (mixIO != nullptr)
                mixIO->SetInput(0, u >= 5.0f && Spool >= 0.75f ? 32767 : 0);
        }
        return;
    }
    // 4. Idle: a cycle that reached the spool phase blows off by its size.
    if ((Flags & kSpoolEnded) != 0 && (Flags & kSpoolPhase) != 0 && Spool > 0.075f)
        BlowOff = BlowOffSmall >= Spool ? 1 : (Spool <= BlowOffLarge ? 2 : 3);
    // Cleared only after the size was chosen, because that choice reads the flags and Spool.
    // BlowOff and PeakSpool are left alone, so the sound object can still send them until the next
    // cycle starts.
    Flags = 0;
    Stage = 0;
    LoadDrop = 0;
    Spool = 0;
    if (mixIO != nullptr)
        mixIO->SetInput(0, 0);
}

// ---- SFXOBJ_Induction ----

int SFXOBJ_Induction::GetControllerType(int i)
{
    // AttachController switches on these same type numbers, so a new controller needs an entry in
    // both places.
    static constexpr int kTypes[3] = {16, 3, 1};
    return i >= 0 && i < 3 ? kTypes[i] : -1;
}

void SFXOBJ_Induction::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    switch (controller->TypeIndex()) {
    case 16:
        Controller = dynamic_cast<SFXCTL_Induction*>(controller);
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

QvX_CarState* SFXOBJ_Induction::Car() const
{
    const QvXCar* car = CarStateOf(state);
    return car != nullptr ? car->Car : nullptr;
}

uint16_t SFXOBJ_Induction::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

int32_t SFXOBJ_Induction::BankNumber(const char* name) { return CarAudio::NumberBeforeExtension(name, 2); }

void SFXOBJ_Induction::RequestAssets()
{
    const QvX_CarState* car = Car();
    const Attrib::Collection* turbo = car != nullptr ? car->TurboRecord : nullptr;
    int queued = 0;
    // The player's car takes the first bank; AI racers and police cars the second.
    if (turbo != nullptr && car->SoundKind >= 0 && car->SoundKind <= 2) {
        const uint32_t element = car->SoundKind == 0 ? 0 : 1;
        const char* name = CarAudio::Text(turbo, CarAudio::SampleBanksKey(), element);
        if (name[0] != '\0') {
            TurboBank.name = name;
            TurboBank.key = bStringHash(name);
            if (QueueAsset(name, 15, 4, car->SoundKind == 0 ? 6 : 7, true) >= 0)
                ++queued;
        }
        TurboIndex = BankNumber(name);
        TurboParamA = CarAudio::Int(turbo, kParamA, 0, 0);
        TurboParamB = CarAudio::Int(turbo, kParamB, 0, 0);
        TurboLevel = CarAudio::Int(turbo, kLevels, 0, 0);
        TurboLevel2 = CarAudio::Int(turbo, kLevels, 1, 0);
    }
    // With no bank queued there is nothing to wait for, so the object becomes ready at once, also
    // for a car without a turbo record.
    if (queued == 0)
        InitSFX();
}

void SFXOBJ_Induction::InitSFX()
{
    SndBase::InitSFX();
    Ready = true;
}

void SFXOBJ_Induction::UpdateParams(float)
{
    if (!Ready)
        return;
    const QvX_CarState* car = Car();
    const bool turbo = car != nullptr && car->TurboRecord != nullptr;
    if (!BlowerEvent.Running() && turbo) {
        // Starting values only: the words left at 0, among them volume words 1 and 7, are filled
        // by the next ProcessUpdate.
        uint32_t block[kWords] = {};
        block[0] = 32767;
        block[4] = 25000;
        block[6] = 32767;
        block[10] = 25000;
        // Negative numbers are raised to 0 first, as the unsigned conversion would turn them into
        // huge values.
        block[13] = uint32_t(std::max(TurboIndex, 0));
        block[19] = uint32_t(std::max(TurboParamA, 0));
        block[20] = uint32_t(std::max(TurboParamB, 0));
        if (BlowerEvent.StartIn(kBlowerBlock, "FX_BLOWER", block, kWords))
            ++gBlowers;
    } else if (BlowerEvent.Running() && !turbo) {
        BlowerEvent.Release();
    }
}

void SFXOBJ_Induction::WriteBlock(uint32_t* w) const
{
    const QvX_CarState* car = Car();
    const float spool = Controller != nullptr ? Controller->Spool : 0.0f;
    const float rpm = Engine != nullptr ? Engine->Rpm : 0.0f;
    const float load = Engine != nullptr ? Engine->Load : 0.0f;
    const float idle = car != nullptr ? car->IdleRpm : 0.0f;
    const float redline = car != nullptr ? car->RedlineRpm : 0.0f;
    const float mph = car != nullptr ? std::fabs(car->Speed) * kMph : 0.0f;
    const uint32_t pitch = Word(float(Sound::CentsToRatio4096(Out(3))), 32767.0f);
    w[0] = 32767;
    // The record's level scales the mixer output, with 32768 as unity: output 20000 at level 16384
    // gives 10000.
    w[1] = Word(float(Out(1)) * float(TurboLevel) / 32768.0f, 32767.0f);
    w[2] = 0;
    w[3] = pitch;
    w[4] = std::min<uint32_t>(Out(5), 25000);
    w[5] = Out(6);
    w[6] = 32767;
    w[7] = Word(float(Out(2)) * float(TurboLevel2) / 32768.0f, 32767.0f);
    w[8] = Out(4);
    w[9] = pitch;
    w[10] = Out(5);
    w[11] = Out(6);
    w[12] = Out(0);
    w[13] = uint32_t(std::max(TurboIndex, 0));
    // Hundredths of a mph, with 15000 as the effective ceiling: 120 mph gives 12000, and 180 mph
    // gives 18000, cut to 15000.
    w[14] = std::min<uint32_t>(Word(std::trunc(std::min(mph * 100.0f, 20000.0f)), 20000.0f), 15000);
    w[15] = Word(spool * 32767.0f, 32767.0f);
    // Rpm is a fraction of the idle-to-redline range, turned back into revolutions here: idle
    // 1000, redline 7000 and 0.5 give 4000.
    w[16] = Word(idle + (redline - idle) * rpm, 10000.0f);
    w[17] = Word(idle, 32767.0f);
    w[18] = Word(load * 32767.0f, 32767.0f);
    w[19] = uint32_t(std::max(TurboParamA, 0));
    w[20] = uint32_t(std::max(TurboParamB, 0));
    w[21] = uint32_t(std::clamp(Controller != nullptr ? Controller->BlowOff : 0, 0, 3));
    w[22] = Word((Controller != nullptr ? Controller->LoadDrop : 0.0f) * 32767.0f, 32767.0f);
    w[23] = Word((Controller != nullptr ? Controller->PeakSpool : 0.0f) * 32767.0f, 32767.0f);
}

void SFXOBJ_Induction::ProcessUpdate()
{
    if (!BlowerEvent.Running())
        return;
    // Not cleared, so WriteBlock must assign every word sent. It writes indices 0 to 23, so kWords
    // must be at least 24.
    uint32_t words[kWords];
    WriteBlock(words);
    // Event parameters are numbered from 1, so word 0 goes to parameter 1. Notify follows once the
    // whole block is set.
    for (int i = 0; i < kWords; ++i)
        BlowerEvent.Set(i + 1, words[i]);
    BlowerEvent.Notify();
}

void SFXOBJ_Induction::StopAll()
{
    BlowerEvent.Release();
    TurboBank = Bank{};
    // Keeps UpdateParams from starting the event again until InitSFX has run once more.
    Ready = false;
}

namespace InductionSound {

// The match is exact and case-sensitive; any other name gives null.
SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_Induction") == 0)
        return &CreateInductionClass<SFXCTL_Induction>;
    if (std::strcmp(className, "SFXOBJ_Induction") == 0)
        return &CreateInductionClass<SFXOBJ_Induction>;
    return nullptr;
}

int BlowersStarted() { return gBlowers; }

int SpoolCycles() { return gSpoolCycles; }

} // namespace InductionSound
