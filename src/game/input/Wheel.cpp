/*
 * Plays force-feedback effects on the wheels of a controller input and keeps them running across
 * device changes. Update gives each connected wheel its own set of forces and drops the set when
 * the controller goes, so it has to run before a play call can succeed. A play method fills a
 * force's wanted parameters, compares them with the last ones the device accepted, and creates or
 * changes the effect only when needed; Finish then starts it if it is not playing. A window hook
 * notes the time of device changes, and Update restarts the playing effects from that note.
 */
#include "game/input/Wheel.h"

#include "host/Clock.h"

#include <cmath>
#include <cstring>

namespace LumatecEZWheelWrapper {

namespace {

// A window procedure is a plain function without an object, so WindowHook finds its wheel here.
// There is one place for the whole process: a Wheel built later takes it over from an earlier one.
std::atomic<Wheel*> gHooked{nullptr};

constexpr uint32_t kAxisX = 0;
constexpr uint32_t kAxisY = 4;
// Twice the 75000 period of the frontal collision's square wave, so the effect ends by itself,
// unlike those that keep the infinite duration from Base.
constexpr uint32_t kFrontalDuration = 150000;
constexpr uint32_t kSeriesWindowMs = 150;
constexpr uint32_t kRestartAgainMs = 3000;

// Both sides get the same coefficient and saturation, which lets the play methods compare just the
// positive half with the cached parameters.
host::InputEffectCondition Condition(int32_t offset, int32_t coefficient, uint32_t saturation)
{
    host::InputEffectCondition c;
    c.offset = offset;
    c.positiveCoefficient = coefficient;
    c.negativeCoefficient = coefficient;
    c.positiveSaturation = saturation;
    c.negativeSaturation = saturation;
    c.deadBand = 0;
    return c;
}

// Resets the whole structure, so envelope, condition, magnitude and axis count must be set after
// this call. Both axes are filled in although the count is 1, so a caller can raise the count to 2
// without touching them.
void Base(host::InputEffectParams& p, uint32_t type)
{
    p = host::InputEffectParams{};
    p.type = type;
    p.duration = host::kInputEffectInfinite;
    p.gain = 10000;
    p.triggerButton = -1;
    p.triggerRepeatInterval = 0;
    p.axisCount = 1;
    p.axes[0] = kAxisX;
    p.axes[1] = kAxisY;
    p.coordinates = host::kEffectCartesian;
    p.directions[0] = 1;
    p.directions[1] = 0;
}

// Spring defaults: condition 1 all 0 (the second axis' {0, 7999, 7999, 8000, 8000, 0} has no
// place in a one-condition effect), direction {1, 0}.
void SpringDefaults(host::InputEffectParams& p)
{
    Base(p, host::kEffectSpring);
    p.condition = Condition(0, 0, 0);
}

void DamperDefaults(host::InputEffectParams& p, uint32_t type)
{
    Base(p, type);
    p.condition = Condition(0, 0, 10000);
}

void PeriodicDefaults(host::InputEffectParams& p, uint32_t type, uint32_t period)
{
    Base(p, type);
    p.hasEnvelope = true;
    p.periodicPeriod = period;
}

// The 0 for an unknown type is a marker, not a waveform; PlaySurface tests for it before it
// creates anything.
uint32_t WaveformOf(int type)
{
    switch (type) {
    case 0: return host::kEffectSine;
    case 1: return host::kEffectSquare;
    case 2: return host::kEffectTriangle;
    default: return 0;
    }
}

} // namespace

// Clamps v to the input range, then scales linearly and cuts the fraction towards zero. With
// -100..100 mapped to -10000..10000, 50 gives -10000 + 150 / 200 * 20000 = 5000, and 150 is
// clamped and gives 10000. Needs low < high, since their difference is the divisor.
int32_t Map(float v, float low, float high, float outLow, float outHigh)
{
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    return int32_t(outLow + (v - low) / (high - low) * (outHigh - outLow));
}

// The derived constructors go on to change mParams alone. That leaves mCached behind, which does
// no harm because it is compared only once an effect exists, and Create refreshes it.
Force::Force(int id, uint32_t effectType) : mId(id)
{
    Base(mParams, effectType);
    mCached = mParams;
}

// Makes the effect on the device without starting it. A refusal leaves the force without an
// effect, so the next play call tries to create it again. Call it only while no effect is held:
// PlaySurface unloads the old one first.
int32_t Force::Create()
{
    if (mDevice == nullptr)
        return kWheelFail;
    host::IInputEffect* effect = nullptr;
    const int32_t r = mDevice->CreateEffect(mParams, &effect);
    if (r == host::kInputOk) {
        mEffect = effect;
        mCached = mParams;
    }
    return r;
}

// mCached follows only on success, so it keeps describing what the device really has. After a
// refusal the same request still differs from it and is sent again by the next play call.
int32_t Force::Change()
{
    if (mEffect == nullptr)
        return kWheelFail;
    const int32_t r = mEffect->SetParameters(mParams);
    if (r == host::kInputOk)
        mCached = mParams;
    return r;
}

// The device is acquired first, but that result is not checked; the effect's own result decides.
// mPlaying records that a start succeeded and is not cleared here when a timed effect runs out, so
// PlayFrontalCollision calls this without asking Playing().
int32_t Force::Start()
{
    if (mDevice == nullptr || mEffect == nullptr)
        return kWheelFail;
    mDevice->Acquire();
    const int32_t r = mEffect->Start(1);
    if (r == host::kInputOk)
        mPlaying = true;
    return r;
}

// Without an effect this is a failure, while an effect that is not playing counts as stopped and
// the device is left alone. If the device refuses, mPlaying stays set so that a later call tries
// again.
int32_t Force::Stop()
{
    if (mEffect == nullptr) {
        mPlaying = false;
        return kWheelFail;
    }
    if (!mPlaying || mDevice == nullptr)
        return kWheelOk;
    mDevice->Acquire();
    const int32_t r = mEffect->Stop();
    if (r == host::kInputOk)
        mPlaying = false;
    return r;
}

// Stops the effect before giving it up, for use while the device is still there. Release below
// skips the acquire and the stop, and is what runs when the controller has gone or the wheel is
// destroyed.
int32_t Force::Unload()
{
    if (mEffect == nullptr)
        return kWheelOk;
    if (mDevice != nullptr)
        mDevice->Acquire();
    mEffect->Stop();
    mEffect->Release();
    mEffect = nullptr;
    mPlaying = false;
    return kWheelOk;
}

void Force::Release()
{
    if (mEffect != nullptr)
        mEffect->Release();
    mEffect = nullptr;
    mPlaying = false;
}

LumaConstantForce::LumaConstantForce() : Force(kForceConstant, host::kEffectConstantForce) { mParams.hasEnvelope = true; }
LumaBumpyRoadEffect::LumaBumpyRoadEffect() : Force(kForceBumpyRoad, host::kEffectSine)
{
    PeriodicDefaults(mParams, host::kEffectSine, 100000);
}
LumaDirtRoadEffect::LumaDirtRoadEffect() : Force(kForceDirtRoad, host::kEffectSine)
{
    PeriodicDefaults(mParams, host::kEffectSine, 65000);
}
// Type 0 and period 0 are placeholders: the waveform and the period are known only when
// PlaySurface gets its request.
LumaSurfaceEffect::LumaSurfaceEffect() : Force(kForceSurface, 0) { PeriodicDefaults(mParams, 0, 0); }
LumaSpringForce::LumaSpringForce() : Force(kForceSpring, host::kEffectSpring) { SpringDefaults(mParams); }
LumaDamperForce::LumaDamperForce() : Force(kForceDamper, host::kEffectDamper) { DamperDefaults(mParams, host::kEffectDamper); }
LumaSlipperyRoadEffect::LumaSlipperyRoadEffect() : Force(kForceSlipperyRoad, host::kEffectFriction)
{
    DamperDefaults(mParams, host::kEffectFriction);
}
LumaSideCollisionEffect::LumaSideCollisionEffect() : Force(kForceSideCollision, host::kEffectConstantForce)
{
    mParams.hasEnvelope = true;
}
LumaFrontalCollisionEffect::LumaFrontalCollisionEffect() : Force(kForceFrontalCollision, host::kEffectSquare)
{
    PeriodicDefaults(mParams, host::kEffectSquare, 75000);
    mParams.envelope.fadeTime = 20000;
}
LumaSoftstopForce::LumaSoftstopForce() : Force(kForceSoftstop, host::kEffectSpring)
{
    Base(mParams, host::kEffectSpring);
    mParams.condition = Condition(0, 10000, 10000);
}

// mNone stands in for an unknown id. It has no device and no effect, so starting or stopping it
// gives kWheelFail and it is not playing.
ForceSet::ForceSet() : mNone(-1, 0)
{
    mForces[0] = std::make_unique<LumaConstantForce>();
    mForces[1] = std::make_unique<LumaBumpyRoadEffect>();
    mForces[2] = std::make_unique<LumaDirtRoadEffect>();
    mForces[3] = std::make_unique<LumaSurfaceEffect>();
    mForces[4] = std::make_unique<LumaSpringForce>();
    mForces[5] = std::make_unique<LumaDamperForce>();
    mForces[6] = std::make_unique<LumaSlipperyRoadEffect>();
    mForces[7] = std::make_unique<LumaSideCollisionEffect>();
    mForces[8] = std::make_unique<LumaFrontalCollisionEffect>();
    mForces[9] = std::make_unique<LumaSoftstopForce>();
}

// Does not return null, so callers chain straight onto the result. The search goes by id, not by
// position in the array.
Force* ForceSet::Find(int id)
{
    for (auto& f : mForces)
        if (f->Id() == id)
            return f.get();
    return &mNone;
}

void ForceSet::SetDevice(host::IInputDevice* device)
{
    for (auto& f : mForces)
        f->SetDevice(device);
}

void ForceSet::ReleaseAll()
{
    for (auto& f : mForces)
        f->Release();
}

Wheel::Wheel(ControllerInput* controllerInput)
{
    if (controllerInput != nullptr) {
        mInput = controllerInput;
        mLink = std::make_unique<WheelProfilerLink>(controllerInput->Window());
        if (controllerInput->Window() != nullptr) {
            // Published before the procedure is installed, so that the first message through the
            // hook already finds this wheel.
            gHooked.store(this);
            mPrevious = controllerInput->Window()->SetProcedure(&Wheel::WindowHook);
        }
    }
}

// The window gets its old procedure back before the wheel is taken out of gHooked. This uses the
// controller input, which must therefore outlive the wheel.
Wheel::~Wheel()
{
    if (mInput != nullptr && mInput->Window() != nullptr)
        mInput->Window()->SetProcedure(mPrevious);
    Wheel* self = this;
    // Clears the global only if it still names this wheel, leaving a wheel that was hooked later
    // in place.
    gHooked.compare_exchange_strong(self, nullptr);
    for (auto& set : mForces)
        if (set != nullptr)
            set->ReleaseAll();
    mLink.reset();
}

// Only notes the time of an activation or of a device interface arriving or leaving; the effects
// themselves are handled in Update. Each message is passed on, to the earlier procedure if there
// is one and else to the window's default.
intptr_t Wheel::WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Wheel* self = gHooked.load();
    if (self != nullptr) {
        bool change = message == host::WM_ACTIVATEAPP && wParam != 0;
        if (message == host::WM_DEVICECHANGE &&
            (wParam == host::kDeviceArrival || wParam == host::kDeviceRemoveComplete) && lParam != 0) {
            uint32_t type = 0;
            // lParam points to the system's broadcast header, whose first 4 bytes are its size and
            // whose next 4 are the device type.
            std::memcpy(&type, reinterpret_cast<const uint8_t*>(lParam) + 4, 4);
            change = type == host::kDeviceTypeInterface;
        }
        if (change)
            self->mLastDeviceChange.store(int64_t(host::TickCountMs()));
    }
    host::WindowProcedure previous = self != nullptr ? self->mPrevious : nullptr;
    if (previous != nullptr)
        return previous(window, message, wParam, lParam);
    return window->DefaultProcedure(message, wParam, lParam);
}

LumaGameController* Wheel::Controller(int slot) const
{
    return mInput != nullptr ? mInput->Controller(slot) : nullptr;
}

void Wheel::Update()
{
    if (mInput != nullptr && mLink != nullptr) {
        for (int w = 0; w < kWheelIndexes; ++w) {
            LumaGameController* c = Controller(w);
            if (c != nullptr) {
                if (mForces[w] == nullptr) {
                    mForces[w] = std::make_unique<ForceSet>();
                    mForces[w]->SetDevice(c->Device());
                }
                mLink->UpdateForProduct(uint32_t(c->ProductId()));
            } else if (mForces[w] != nullptr) {
                // The controller has gone: its effects are given up and the suspend, pause and
                // restore marks are cleared, so that a controller connected later starts fresh.
                // The properties are marked pending until SetProperties is called for this index.
                mForces[w]->ReleaseAll();
                mForces[w].reset();
                mSuspended[w] = 0;
                mRestoreDamper[w] = mRestoreSpring[w] = 0;
                std::memset(mPaused[w], 0, sizeof(mPaused[w]));
                mPropertiesPending[w] = 1;
            }
        }
    }
    const int64_t last = mLastDeviceChange.load();
    // A change causes two restarts: one at the next Update and one when more than 3000 ms have
    // passed since the latest change. With changes at 1000 and 2500, the first follows the change
    // at 1000 and the second comes after 5500; the change at 2500 only moves the wait.
    if (last >= 0 && !mRestartDone) {
        RestartEffects();
        mRestartDone = true;
    }
    // The unsigned 32-bit difference stays right when the tick count wraps round to 0. The stored
    // -1 means that no change is waiting.
    if (last >= 0 && uint32_t(host::TickCountMs() - uint32_t(last)) > kRestartAgainMs) {
        mLastDeviceChange.store(-1);
        mRestartDone = false;
        RestartEffects();
    }
}

// Switches the actuators on for each connected wheel, then stops and starts the forces marked as
// playing. The explicit pair is needed because Finish would skip a force whose mark says it
// already plays.
void Wheel::RestartEffects()
{
    for (int w = 0; w < kWheelIndexes; ++w) {
        LumaGameController* c = Controller(w);
        if (c != nullptr && c->Device() != nullptr)
            c->Device()->SendForceFeedbackCommand(host::kForceCommandActuatorsOn);
        if (mForces[w] == nullptr)
            continue;
        for (auto& f : mForces[w]->Forces()) {
            if (!f->HasEffect() || f->Device() == nullptr || !f->Playing())
                continue;
            f->Stop();
            f->Start();
        }
    }
}

// When this is true, both the force set and the controller exist, so the play methods use them
// without further null checks. A suspended wheel is refused.
bool Wheel::CanPlay(int w) const
{
    if (w < 0 || w >= kWheelIndexes || mForces[w] == nullptr || mInput == nullptr)
        return false;
    LumaGameController* c = Controller(w);
    return c != nullptr && c->HasForceFeedback() && mSuspended[w] == 0;
}

// Passes a failed create or change on unchanged. A force that already plays is not started again,
// so repeating a play call does not make the effect begin anew.
int32_t Wheel::Finish(Force* f, int32_t result)
{
    if (result != kWheelOk)
        return result;
    return f->Playing() ? kWheelOk : f->Start();
}

// The spring is refused while the slippery road plays, as is the damper; StopSlipperyRoad brings
// them back. A game pad gets kWheelOk with nothing sent, so success does not prove that an effect
// runs.
int32_t Wheel::PlaySpring(int w, int offset, int saturation, int coefficient)
{
    if (!CanPlay(w) || mForces[w]->Find(kForceSlipperyRoad)->Playing())
        return kWheelFail;
    if (IsOfType(w, kGamePadType))
        return kWheelOk;
    Force* f = mForces[w]->Find(kForceSpring);
    host::InputEffectParams& p = f->Params();
    SpringDefaults(p);
    // For this joystick type with manufacturer kind 1, the force goes along the second direction
    // with its offset negated: an offset of 50 becomes -5000 with direction {0, 1} instead of 5000
    // with {1, 0}.
    const bool msJoystick = IsOfType(w, kMicrosoftJoystickType) && IsManufacturer(w, 1);
    const int32_t mappedOffset = Map(float(offset), -100, 100, -10000, 10000);
    p.condition.offset = msJoystick ? -mappedOffset : mappedOffset;
    p.condition.positiveSaturation = p.condition.negativeSaturation = uint32_t(Map(float(saturation), 0, 100, 0, 10000));
    p.condition.positiveCoefficient = p.condition.negativeCoefficient = Map(float(coefficient), -100, 100, -10000, 10000);
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    p.directions[0] = msJoystick ? 0 : 1;
    p.directions[1] = msJoystick ? 1 : 0;
    int32_t r = kWheelOk;
    if (!f->HasEffect())
        r = f->Create();
    else if (p.condition.offset != f->Cached().condition.offset ||
             p.condition.positiveSaturation != f->Cached().condition.positiveSaturation ||
             p.condition.positiveCoefficient != f->Cached().condition.positiveCoefficient)
        r = f->Change();
    return Finish(f, r);
}

// The sign of the magnitude is kept, so -100 gives -10000 and 100 gives 10000, pushing opposite
// ways. Requests beyond that range are clamped by Map.
int32_t Wheel::PlayConstant(int w, int magnitude)
{
    if (!CanPlay(w))
        return kWheelFail;
    if (IsOfType(w, kGamePadType))
        return kWheelOk;
    Force* f = mForces[w]->Find(kForceConstant);
    host::InputEffectParams& p = f->Params();
    Base(p, host::kEffectConstantForce);
    p.hasEnvelope = true;
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    p.constantMagnitude = Map(float(magnitude), -100, 100, -10000, 10000);
    int32_t r = kWheelOk;
    if (!f->HasEffect()) {
        r = f->Create();
    } else if (p.constantMagnitude != f->Cached().constantMagnitude) {
        r = f->Change();
        // On this model a changed magnitude is followed by two starts even if the force already
        // plays. Finish then adds another only if neither succeeded.
        if (r == kWheelOk && IsModel(w, kModelNoPeriodic)) {
            f->Start();
            f->Start();
        }
    }
    return Finish(f, r);
}

int32_t Wheel::PlayDamper(int w, int coefficient)
{
    if (!CanPlay(w) || mForces[w]->Find(kForceSlipperyRoad)->Playing())
        return kWheelFail;
    Force* f = mForces[w]->Find(kForceDamper);
    host::InputEffectParams& p = f->Params();
    DamperDefaults(p, host::kEffectDamper);
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    // The coefficient is the one value that varies between calls; offset 0 and saturation 10000
    // come from the defaults, so the comparison below looks at nothing else.
    p.condition.positiveCoefficient = p.condition.negativeCoefficient = Map(float(coefficient), -100, 100, -10000, 10000);
    if (IsOfType(w, kMicrosoftJoystickType) && IsManufacturer(w, 1)) {
        p.directions[0] = 0;
        p.directions[1] = 1;
    }
    int32_t r = kWheelOk;
    if (!f->HasEffect())
        r = f->Create();
    else if (p.condition.positiveCoefficient != f->Cached().condition.positiveCoefficient)
        r = f->Change();
    return Finish(f, r);
}

// Does not go through CanPlay, so a collision is felt even on a suspended wheel. The series of
// hits is kept once for all wheels, not per index.
int32_t Wheel::PlayFrontalCollision(int w, int magnitude)
{
    if (w < 0 || w >= kWheelIndexes || mForces[w] == nullptr || Controller(w) == nullptr ||
        !Controller(w)->HasForceFeedback())
        return kWheelFail;
    const uint32_t now = host::TickCountMs();
    // Hits within 150 ms of the first one add up, to at most 100. Hits of 40 at 0 ms, 30 at 100 ms
    // and 50 at 140 ms play as 40, 70 and 100; one at 200 ms opens a new series. Later hits do not
    // extend the window.
    if (mSeriesOpen && uint32_t(now - mSeriesStart) <= kSeriesWindowMs) {
        magnitude += mSeriesMagnitude;
        if (magnitude > 100)
            magnitude = 100;
    } else {
        mSeriesStart = now;
        mSeriesOpen = true;
    }
    mSeriesMagnitude = magnitude;
    Force* f = mForces[w]->Find(kForceFrontalCollision);
    host::InputEffectParams& p = f->Params();
    PeriodicDefaults(p, host::kEffectSquare, 75000);
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    p.duration = kFrontalDuration;
    p.envelope.fadeTime = 20000;
    const float clamped = magnitude < 0 ? 0.0f : (magnitude > 100 ? 100.0f : float(magnitude));
    p.periodicMagnitude = uint32_t(clamped / 100.0f * 10000.0f);
    int32_t r = kWheelOk;
    if (!f->HasEffect()) {
        r = f->Create();
    } else if (p.periodicMagnitude != f->Cached().periodicMagnitude) {
        r = f->Change();
        if (IsModel(w, kModelNoPeriodic))
            f->Stop();
    }
    if (r != kWheelOk)
        return r;
    // Started on each call, playing mark or not, because the effect is timed and each hit has to
    // be felt.
    return f->Start();
}

int32_t Wheel::PlayDirtRoad(int w, int magnitude)
{
    if (!CanPlay(w))
        return kWheelFail;
    if (IsModel(w, kModelNoPeriodic))
        return kWheelOk;
    Force* f = mForces[w]->Find(kForceDirtRoad);
    host::InputEffectParams& p = f->Params();
    PeriodicDefaults(p, host::kEffectSine, 65000);
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    // A negative request maps below zero; the periodic magnitude takes its size.
    const int32_t m = Map(float(magnitude), -100, 100, -10000, 10000);
    p.periodicMagnitude = uint32_t(m < 0 ? -m : m);
    int32_t r = kWheelOk;
    if (!f->HasEffect())
        r = f->Create();
    else if (p.periodicMagnitude != f->Cached().periodicMagnitude)
        r = f->Change();
    return Finish(f, r);
}

int32_t Wheel::PlaySurface(int w, int type, int magnitude, int period)
{
    if (!CanPlay(w))
        return kWheelFail;
    if (IsModel(w, kModelNoPeriodic))
        return kWheelOk;
    Force* f = mForces[w]->Find(kForceSurface);
    host::InputEffectParams& p = f->Params();
    const uint32_t waveform = WaveformOf(type);
    // The period is given in thousands of the effect's unit, so 20 becomes 20000; a negative one
    // counts as 0.
    PeriodicDefaults(p, waveform, uint32_t(period < 0 ? 0 : period) * 1000u);
    p.axisCount = uint32_t(Controller(w)->GetForceAxisCount());
    const int32_t m = Map(float(magnitude), -100, 100, -10000, 10000);
    p.periodicMagnitude = uint32_t(m < 0 ? -m : m);
    if (waveform == 0)
        return kWheelFail; // no waveform for this type: nothing can be made
    int32_t r = kWheelOk;
    if (!f->HasEffect()) {
        r = f->Create();
    } else if (waveform != f->Cached().type) {
        // The waveform is the effect's type, which is fixed when the effect is created, so a new
        // waveform needs a new effect and not a change of parameters.
        f->Unload();
        r = f->Create();
    } else if (p.periodicMagnitude == f->Cached().periodicMagnitude &&
               p.periodicPeriod == f->Cached().periodicPeriod && p.periodicOffset == f->Cached().periodicOffset) {
        return kWheelOk;
    } else {
        r = f->Change();
    }
    return Finish(f, r);
}

int32_t Wheel::Stop(int w, int id)
{
    if (w < 0 || w >= kWheelIndexes || mForces[w] == nullptr)
        return kWheelFail;
    return mForces[w]->Find(id)->Stop();
}

int32_t Wheel::StopSlipperyRoad(int w)
{
    if (w < 0 || w >= kWheelIndexes || mForces[w] == nullptr)
        return kWheelFail;
    // The slippery road must be stopped first, because Reapply refuses the spring and the damper
    // while it plays. If the stop fails, the restore marks stay for the next call.
    const int32_t r = mForces[w]->Find(kForceSlipperyRoad)->Stop();
    if (r != kWheelOk)
        return r;
    if (mRestoreSpring[w] == 1) {
        Reapply(w, kForceSpring);
        mRestoreSpring[w] = 0;
    }
    if (mRestoreDamper[w] == 1) {
        Reapply(w, kForceDamper);
        mRestoreDamper[w] = 0;
    }
    return kWheelOk;
}

// Sends a force's last accepted parameters to the device again and starts it if needed. It needs
// an effect made earlier and does not create one.
int32_t Wheel::Reapply(int w, int id)
{
    if (!CanPlay(w))
        return kWheelFail;
    Force* f = mForces[w]->Find(id);
    if (!f->HasEffect())
        return kWheelFail;
    if ((id == kForceSpring || id == kForceDamper) && mForces[w]->Find(kForceSlipperyRoad)->Playing())
        return kWheelFail;
    if (id == kForceBumpyRoad && IsModel(w, kModelNoPeriodic))
        return kWheelOk;
    // Params may hold a request the device refused or that was never sent, so it is put back to
    // the accepted values first.
    f->Params() = f->Cached();
    return Finish(f, f->Change());
}

bool Wheel::IsPlaying(int w, int id)
{
    if (w < 0 || w >= kWheelIndexes || mForces[w] == nullptr || Controller(w) == nullptr ||
        !Controller(w)->HasForceFeedback())
        return false;
    // This id names no force: it asks whether the wheel is suspended, and has to be answered
    // before Find would turn it into the empty force.
    if (id == kForceQuerySuspended)
        return mSuspended[w] != 0;
    Force* f = mForces[w]->Find(id);
    return f->HasEffect() && f->Device() != nullptr && f->Playing();
}

int32_t Wheel::Resume(int w)
{
    if (w < 0 || w >= kWheelIndexes)
        return kWheelFail;
    // Cleared before the loop, since CanPlay, and with it Reapply, refuses a suspended wheel.
    mSuspended[w] = 0;
    // The spring and the damper come before the slippery road because Reapply refuses them once it
    // plays. Collisions and the soft stop are not in the list and are not resumed.
    static constexpr int kOrder[] = {kForceSpring, kForceConstant, kForceDamper, kForceDirtRoad,
                                     kForceBumpyRoad, kForceSlipperyRoad, kForceSurface};
    for (int id : kOrder)
        if (mPaused[w][id] == 1)
            Reapply(w, id);
    std::memset(mPaused[w], 0, sizeof(mPaused[w]));
    return kWheelOk;
}

int32_t Wheel::SetProperties(int w, const ControllerProperties& properties)
{
    if (w < 0 || w >= kWheelIndexes || mLink == nullptr || mInput == nullptr)
        return kWheelFail;
    LumaGameController* c = Controller(w);
    const int32_t r = mLink->SetProperties(c != nullptr ? uint32_t(c->ProductId()) : 0, properties);
    // Counts as a device change, so Update restarts the playing effects at once and again after
    // the 3000 ms wait.
    mLastDeviceChange.store(int64_t(host::TickCountMs()));
    mPropertiesPending[w] = 0;
    return r;
}

// An empty or out-of-range slot asks the link with product 0. Without a link, the output is left
// untouched.
void Wheel::GetProperties(int slot, ControllerProperties* out)
{
    if (mLink == nullptr || out == nullptr)
        return;
    LumaGameController* c = slot >= 0 && slot < kControllerSlots ? Controller(slot) : nullptr;
    mLink->GetProperties(c != nullptr ? uint32_t(c->ProductId()) : 0, out);
}

int32_t Wheel::SendIndicator(int slot, float current, float start, float end)
{
    LumaGameController* c = slot >= 0 && slot < kControllerSlots ? Controller(slot) : nullptr;
    if (c == nullptr || c->Device() == nullptr)
        return kWheelPointer;
    // Five 4-byte fields make up the 20 bytes: the block's own size, the value 1, then the three
    // floats as passed in. Copying them at fixed offsets keeps the layout free of padding.
    uint8_t block[20];
    const uint32_t size = 20, one = 1;
    std::memcpy(block, &size, 4);
    std::memcpy(block + 4, &one, 4);
    std::memcpy(block + 8, &current, 4);
    std::memcpy(block + 12, &start, 4);
    std::memcpy(block + 16, &end, 4);
    return c->Device()->Escape(0, block, sizeof(block));
}

bool Wheel::IsConnected(int slot) const { return Controller(slot) != nullptr; }

// An empty slot is of no type, so the special cases in the play methods do not apply to it; the
// manufacturer and model checks below answer the same way.
bool Wheel::IsOfType(int slot, int type) const
{
    LumaGameController* c = Controller(slot);
    return c != nullptr && c->Type() == type;
}

bool Wheel::IsManufacturer(int slot, int kind) const
{
    LumaGameController* c = Controller(slot);
    return c != nullptr && LumatecControllerInput::IsManufacturer(*c, kind);
}

bool Wheel::IsModel(int slot, int model) const
{
    LumaGameController* c = Controller(slot);
    return c != nullptr && LumatecControllerInput::IsModel(*c, model);
}

// Without a controller the value comes back unchanged, so a caller can pass each axis value
// through here whether or not the slot is filled.
int32_t Wheel::GetNonLinearValue(int slot, int32_t value) const
{
    LumaGameController* c = Controller(slot);
    return c != nullptr ? c->GetNonLinearValue(value) : value;
}

void Wheel::GenerateNonLinearValues(int slot, int percent)
{
    if (LumaGameController* c = Controller(slot))
        c->GenerateNonLinearValues(percent);
}

} // namespace LumatecEZWheelWrapper
