#include "game/audio/car/Induction.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/Engine.h"
#include "game/audio/objects/DMixIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int gSpoolCycles = 0;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Ratio(float a, float b) { return b == 0.0f || !std::isfinite(a / b) ? 0.0f : a / b; }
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
    const QvXCar* car = dynamic_cast<const QvXCar*>(state);
    return car != nullptr ? car->Car : nullptr;
}

void SFXCTL_Induction::InitSFX()
{
    const QvX_CarState* car = Car();
    const Attrib::Collection* r = car != nullptr ? car->TurboRecord : nullptr;
    if (r == nullptr)
        return;
    DelayAtIdle = CarAudio::Float(r, kDelay, 1, 0.0f);
    DelayAtRedline = CarAudio::Float(r, kDelay, 0, 0.0f);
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
        if ((Flags & kSpooling) == 0) {
            Flags |= kSpooling;
            SpoolStart = now;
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
            Spool = m * 0.12f;
        } else {
            Flags &= uint8_t(~kPreSpool);
            Stage = 32767;
            if ((Flags & kSpoolPhase) == 0) {
                Flags |= kSpoolPhase;
                StageStart = now;
                ++gSpoolCycles;
            }
            SpoolTime = Lerp(SpoolTimeAtIdle, SpoolTimeAtRedline, rpm);
            const float u = float(now - StageStart) / 4000.0f;
            const float v = SpoolTime == 0.0f ? 0.0f : std::clamp(Ratio(u, SpoolTime), 0.0f, 1.0f);
            Spool = std::clamp(Shape(v) / 32767.0f * throttle + 0.12f, 0.12f, 1.0f);
            PeakSpool = std::max(PeakSpool, Spool);
            LoadDrop = load < LoadOn ? Ratio(LoadOn - load, LoadOn - LoadOff) : 0.0f;
            if (mixIO != nullptr)
                mixIO->SetInput(0, u >= 5.0f && Spool >= 0.75f ? 32767 : 0);
        }
        return;
    }
    // 4. Idle: a cycle that reached the spool phase blows off by its size.
    if ((Flags & kSpoolEnded) != 0 && (Flags & kSpoolPhase) != 0 && Spool > 0.075f)
        BlowOff = BlowOffSmall >= Spool ? 1 : (Spool <= BlowOffLarge ? 2 : 3);
    Flags = 0;
    Stage = 0;
    LoadDrop = 0;
    Spool = 0;
    if (mixIO != nullptr)
        mixIO->SetInput(0, 0);
}

namespace InductionSound {

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXCTL_Induction") == 0 ? &CreateInductionClass<SFXCTL_Induction> : nullptr;
}

int SpoolCycles() { return gSpoolCycles; }

} // namespace InductionSound
