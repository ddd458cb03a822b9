/*
 * Turns a car's speed, rpm, throttle and load into the sound of its engine and exhaust. The
 * controller half shapes the raw car values for shifts, lugging and throttle blips, then writes
 * them as mixer inputs. The sound half takes the controller's shaped values and the mixer's
 * outputs, adds the rev limiter, and feeds two grain players whose output runs through an engine
 * and an exhaust filter chain, with an optional delay voice beside them. The chains are built in
 * the constructor, but playing waits until InitSFX has found both sample banks and set Ready. The
 * drivetrain controller shares its shift state through a view that both sides read and write.
 */
#include "game/audio/car/Engine.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/AudioAttributes.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/BodySounds.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/Drivetrain.h"
#include "game/audio/car/Induction.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/Curve.h"
#include "game/engine/events/targets/SimHandles.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace core = zt::audio::core;

namespace {

// Scales a speed in metres per second to miles per hour: 10 becomes about 22.4. The speed limits
// in Shape and WriteInputs are in the scaled unit.
constexpr float kMph = 2.23699f;
// The sound-event data block of the car events ("FX_REV" among them).
constexpr uint16_t kCarEventBlock = 0x6a16;
// Attributes of the filter plug-ins: peaking filter {frequency, gain, width}, Butterworth
// {cutoff, order}, delay {time, feedback}.
constexpr int kPeakFrequency = 0, kPeakGain = 1, kPeakWidth = 2;
constexpr int kFilterCutoff = 0, kFilterOrder = 1;
constexpr int kDelayTime = 0, kDelayFeedback = 1;
constexpr float kTwoPi = 6.28318530717958647692f;

// These counters and the report buffer are shared by the engines of all cars. The counters only
// grow, so Describe gives totals since the program started, not what is playing now.
int gEnginesReady = 0;
int gEngineVoicesStarted = 0;
int gRevCycles = 0;
char gEngineReport[192];

// A zero divisor gives 0 instead of infinity or NaN, so a tuned time or limit of zero can't poison
// the rpm and volume sums built on it.
inline float Ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// A mixer input word: the value clamped to 0..32767 and truncated (NaN gives 0).
inline int32_t Word(float x) { return x > 0.0f ? int32_t(std::min(x, 32767.0f)) : 0; }
float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool ScenePlaying() { return GetSoundSystemNeighbours().IsScenePlaying(); }
float Uniform(float range) { return QvXSound::RandomFloat(range); }

// Stands in for a missing drivetrain view or pattern. The object is built on the first call and
// lives until the program ends, so callers may hold the reference.
const EngineShiftPattern& DefaultPattern()
{
    static const EngineShiftPattern pattern;
    return pattern;
}

// The fallback decides what a missing curve means. Shape passes 1 for the rpm multiplier and the
// current value for throttle and load, so without a curve the shift leaves that value as it was.
float CurveAt(const Curve* curve, float p, float fallback) { return curve != nullptr ? curve->GetValue(p) : fallback; }

template <class T>
AudioMemBase* CreateEngineClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

// The loaded entry of a bank name (null when it is not in).
const QvXUlmtManager::Entry* LoadedEntry(const char* name)
{
    const QvXUlmtManager* manager = QvXUlmtManager::Get();
    return manager != nullptr ? manager->FindLoaded(name) : nullptr;
}

const uint8_t* EntryBytes(const QvXUlmtManager::Entry& e) { return QvXUlmtManager::EntryBytes(e); }

// Accepts null because the plug-in slots stay empty when a voice could not be built, which lets
// the update code set attributes without testing each slot.
void SetAttr(core::PlugIn* p, int attribute, float value)
{
    if (p != nullptr)
        p->SetParameterDeferred(attribute, value);
}

} // namespace

// ---- the helpers ----

namespace Sound {

// Starts at rest in the centre. A range and step of 0 pin the walk to its centre, which is how
// LowWander and HighWander are held at 0.
void RandomWalk::Init(float newCentre, float newRange, float newStep)
{
    centre = newCentre;
    range = newRange;
    step = newStep;
    value = newCentre;
    velocity = 0.0f;
}

// Expects r in 0..2, so that r - 1 pushes the velocity either way by up to one step. The velocity
// is itself limited to one step per call, which keeps the movement smooth.
void RandomWalk::Step(float r)
{
    velocity = std::clamp(velocity + step * (r - 1.0f), -step, step);
    value += velocity;
    const float top = centre + range, bottom = centre - range;
    // An overshoot is mirrored back inside and the direction reversed. With centre 687.8 and range
    // 497 the top is 1184.8, so a value of 1190 becomes 1179.6.
    if (value > top) {
        value = top - (value - top);
        velocity = -velocity;
    } else if (value < bottom) {
        value = bottom + (bottom - value);
        velocity = -velocity;
    }
    // One reflection is not enough when the overshoot is larger than the whole span, as with a
    // very small range, so the result is still limited here.
    value = std::clamp(value, bottom, top);
}

// Advances the phase by about x degrees and turns it into an output of 0..1. The callback u must
// return a random number from 0 up to the range it is given.
void Oscillator::Step(float x, float (*u)(float range))
{
    // The random rate lies between 1/k and k: a randomness of 4 gives 0.25 + u(3.75), so 0.25 to
    // 4. A randomness of 1 or less gives a rate of 1.
    const float k = std::max(randomness, 1.0f);
    const float f = u(k - 1.0f / k) + 1.0f / k;
    // While one half of the wave runs, the rate of the other half is redrawn. Each half therefore
    // moves at one fixed rate, the last one drawn before it began. Skew splits the speed between
    // them: at 0.5 the first half runs at 1.5 times x and the second at 0.5 times.
    if (phase < 180.0f) {
        rate[1] = f;
        phase += (skew + 1.0f) * x * rate[0];
    } else {
        rate[0] = f;
        phase += (1.0f - skew) * x * rate[1];
    }
    // A skew of 1 or -1 would stop one half from moving at all, so the phase is pinned to the
    // crest (output 1) or the trough (output 0) instead.
    if (skew == 1.0f)
        phase = 90.0f;
    else if (skew == -1.0f)
        phase = 270.0f;
    else
        phase = std::fmod(phase, 360.0f);
    const float s = std::sin(phase * 3.14159265358979f / 180.0f);
    // A sharpness of 1 keeps the sine. Smaller values clip it towards a square wave: at 0.5 the
    // sine of 30 degrees already reaches full output. At 0.01 or less the sign alone is used,
    // which avoids dividing by almost zero.
    const float o = sharpness > 0.01f ? s / sharpness : (s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f));
    output = std::clamp((o + 1.0f) * 0.5f, 0.0f, 1.0f);
}

} // namespace Sound

// ---- SFXCTL_Engine ----

int SFXCTL_Engine::GetControllerType(int i)
{
    // The numbers are controller type indices and must match the cases in AttachController; -1
    // ends the list.
    switch (i) {
    case 0:
        return 3;
    case 1:
        return 4;
    case 2:
        return 17;
    default:
        return -1;
    }
}

void SFXCTL_Engine::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    switch (controller->TypeIndex()) {
    case 3:
        PositionController = controller;
        break;
    case 4:
        RearPositionController = controller;
        break;
    case 17:
        Drivetrain = controller;
        // The view is fetched through the interface, so this code doesn't depend on the drivetrain
        // class. Without it DrivetrainView is left alone, and when that is null Shape skips shift
        // shaping and takes the default pattern.
        if (auto* d = dynamic_cast<IEngineDrivetrain*>(controller))
            DrivetrainView = d->EngineView();
        break;
    default:
        break;
    }
}

QvX_CarState* SFXCTL_Engine::Car() const
{
    const QvXCar* car = CarStateOf(state);
    return car != nullptr ? car->Car : nullptr;
}

// The clock runs at 4000 ticks a second, so 1.5 s reads 6000. Differences are divided by 4000 to
// get seconds, and the drivetrain's shiftStart has to be on this same clock because Shape
// subtracts it from Now.
uint32_t SFXCTL_Engine::Now() { return uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f); }

void SFXCTL_Engine::InitSFX()
{
    QvX_CarState* car = Car();
    auto* position = dynamic_cast<SFXCTL_3DObjPos*>(PositionController);
    if (position != nullptr) {
        // Hands over the address of SoundPosition, a member that UpdateParams rewrites, so it must
        // not be replaced by a temporary.
        position->SetPosition(&SoundPosition);
        if (car != nullptr)
            position->SetForward(&car->Forward());
    }
    // Starts the standing-still timer now. Left at zero, a car created late in the run would count
    // as having stood still for more than five seconds on its first update.
    LastMotionTime = Now();
    if (ManagerSlot() == 2 && car != nullptr) {
        if (position != nullptr)
            position->SetVelocity(&car->Velocity);
        if (auto* rear = dynamic_cast<SFXCTL_3DObjPos*>(RearPositionController))
            rear->SetVelocity(&car->Velocity);
    }
}

// The order matters: Shape must run first, because the high-throttle timer below and WriteInputs
// read the Rpm, RpmTrend and Throttle it stores.
void SFXCTL_Engine::UpdateParams(float)
{
    QvX_CarState* car = Car();
    if (car == nullptr) {
        // Without a car these inputs go to zero, so the mixer doesn't keep working from the last
        // speed and rpm.
        for (int i = 0; i <= 12; ++i)
            if (mixIO != nullptr)
                mixIO->SetInput(i, 0);
        return;
    }
    TransValue = car->TransValueA;
    const float s = car->Speed * kMph;
    Shape(*car, s);
    const uint32_t now = Now();
    // Tests the shaped throttle, so a shift that pulls the throttle down also ends the hold.
    // HighThrottleSeconds restarts from 0 at the next hold and keeps its last length in between.
    if (Throttle > 0.95f) {
        if ((Flags & kHighThrottle) == 0) {
            Flags |= kHighThrottle;
            HighThrottleStart = now;
        }
        HighThrottleSeconds = float(now - HighThrottleStart) / 4000.0f;
    } else {
        Flags &= ~kHighThrottle;
        HighThrottleStart = now;
    }
    // No global engine parameter is set anywhere: the car's own value.
    EngineParam = car->EngineParam;
    // How far ahead of the car's position, along its forward direction, the engine sound is
    // placed. The larger distances apply to slot 2 outside scenes and to slot 1 in camera views 0
    // and 1.
    float k = 0.2f;
    const QvXCar* carState = CarStateOf(state);
    if (ManagerSlot() == 2)
        k = ScenePlaying() ? 0.2f : 4.0f;
    else if (ManagerSlot() == 1 && carState != nullptr &&
             (carState->DrivingCameraView == 0 || carState->DrivingCameraView == 1))
        k = 2.0f;
    SoundPosition = car->Position() + Sound::Normalise3(car->Forward()) * k;
    WriteInputs(*car, s);
}

// Works on local copies of the car's values in a fixed sequence: shift, then lugging or blip, then
// storing. Each stage builds on the result of the one before, and the members are replaced only at
// the end, since the deltas need their old values. The rpm, throttle and load are fractions of
// 0..1; s is the scaled speed.
void SFXCTL_Engine::Shape(const QvX_CarState& car, float s)
{
    float rpm = car.EngineSpeed, throttle = car.Throttle, load = car.EngineLoad;
    const int32_t gear = car.Gear;
    EngineDrivetrainView* view = DrivetrainView;
    const EngineShiftPattern& pattern = view != nullptr && view->pattern != nullptr ? *view->pattern : DefaultPattern();
    const float g = view != nullptr ? std::clamp(view->gearFactor, 0.0f, 1.0f) : 0.0f;
    const uint32_t now = Now();

    // 1. Shift shaping.
    if (view != nullptr && (view->flags & (EngineDrivetrainView::kShiftingUp | EngineDrivetrainView::kShiftingDown)) != 0 &&
        gear >= 2) {
        const bool up = (view->flags & EngineDrivetrainView::kShiftingUp) != 0;
        const Curve* const* curves = up ? pattern.upCurves : pattern.downCurves;
        // The pattern keeps its times in pairs: elements 0 and 1 for an upshift, 2 and 3 for a
        // downshift.
        const float fadeIn = pattern.shiftTimes[up ? 0 : 2];
        const float settle = pattern.shiftTimes[up ? 1 : 3];
        const float p = view->shiftProgress;
        const float t = float(now - view->shiftStart) / 4000.0f;
        // The rpm curve is a multiplier of up to 2, while the throttle and load curves are target
        // levels that the current values are blended towards.
        const float rc = std::clamp(CurveAt(curves[0], p, 1.0f), 0.0f, 2.0f);
        const float tc = std::clamp(CurveAt(curves[1], p, throttle), 0.0f, 1.0f);
        const float lc = std::clamp(CurveAt(curves[2], p, load), 0.0f, 1.0f);
        // An upshift is weighted by how hard the car was driven as it began: a held rpm of 0.8 at
        // full throttle and a gear factor of 0.5 give 0.4. A downshift gets the full effect.
        const float w = up ? view->heldRpm * view->heldThrottle * g : 1.0f;
        // The envelope for throttle and load. It climbs from 0 to 1 during the fade-in so those
        // two don't jump when the shift starts; the rpm below doesn't use it.
        float d = 1.0f;
        if (t < fadeIn)
            d = Ratio(t, fadeIn);
        else if (t > view->shiftDuration - settle)
            d = 1.0f - Ratio(t - (view->shiftDuration - settle), pattern.shiftTimes[1]);
        // With rc 0.5, w 0.4 and rpm 0.8 this gives 0.16 + 0.48 = 0.64. A weight of 0 leaves the
        // rpm unchanged.
        rpm = std::clamp(rc * w * rpm + (1.0f - w) * rpm, 0.0f, 1.0f);
        // At d 0.5 and w 0.4 the curve has a share of 0.2, so full throttle with a target of 0
        // becomes 0.8.
        throttle = std::clamp(throttle * (1.0f - d * w) + tc * d * w, 0.0f, 1.0f);
        load = std::clamp(load * (1.0f - d * w) + lc * d * w, 0.0f, 1.0f);
    }

    // 2. Lugging starts.
    if ((Flags & kLugging) == 0 && rpm < 0.1f && load > 0.75f && s < 10.0f && gear >= 4) {
        // The flag latches. The entry limits on speed and gear are not tested again; stage 3 ends
        // the lugging by rpm and load alone. TransitionStart is shared with the blip, which works
        // because the two never run in the same update.
        Flags |= kLugging;
        TransitionStart = now;
    }
    // 3. The lugging wave, or the throttle blip.
    if ((Flags & kLugging) != 0) {
        const float limit = pattern.lugRpmLimit;
        // The rpm here is this update's own, not the wobbled value of the last one, so the wave
        // can't drive itself out of the range.
        if (rpm <= limit && load >= pattern.lugLoadThreshold) {
            const float t = float(now - TransitionStart) / 4000.0f;
            // The wave speeds up from lugFreqLow at rpm 0 to lugFreqHigh at the limit.
            const float frequency = Lerp(pattern.lugFreqLow, pattern.lugFreqHigh, Ratio(rpm, limit));
            const float sine = std::sin(kTwoPi * frequency * t);
            // The strength falls to zero as the rpm nears the limit, so the wobble has faded out
            // by the time rising rpm ends it.
            const float w = Ratio(limit - rpm, limit) * sine;
            // The rpm is only ever lifted, by the positive half of the wave, while the volume
            // below swings both ways.
            rpm = std::clamp(rpm + std::max(0.0f, pattern.lugRpmDepth * car.Throttle * w), 0.0f, 1.0f);
            WobbleVolume = pattern.lugVolumeDepth * car.Throttle * w;
            // The sign of the last update is remembered so that kLugPulse is raised where the wave
            // passes from negative to positive, once per wave, rather than throughout the positive
            // half.
            const bool wasNegative = (Flags & kLugNegative) != 0;
            if (sine < 0.0f) {
                Flags |= kLugNegative;
            } else {
                Flags &= ~kLugNegative;
                if (wasNegative && sine > 0.0f)
                    Flags |= kLugPulse;
            }
        } else {
            // The volume must be cleared along with the flag, because ComputeSides keeps applying
            // WobbleVolume whether or not a wave is running.
            Flags &= ~kLugging;
            WobbleVolume = 0.0f;
        }
    } else {
        // A request is taken up only while the engine isn't lugging; until then it stays pending
        // in the view. Clearing the bit in the shared view is what tells the drivetrain side it
        // was taken, and without that the blip would restart on each update.
        if (view != nullptr && (view->flags & EngineDrivetrainView::kBlipPending) != 0) {
            Flags |= kBlipRunning;
            TransitionStart = now;
            view->flags &= ~EngineDrivetrainView::kBlipPending;
            // The starting values come from the car itself, not the shaped ones, to match the raw
            // throttle they are compared with below.
            BlipStartRpm = car.EngineSpeed;
            BlipStartThrottle = car.Throttle;
        }
        if ((Flags & kBlipRunning) != 0) {
            const float peak = pattern.blipPeak;
            // The blip is strongest when it starts at blipPeak and fades to nothing towards rpm 0
            // and 1. With a peak of 0.6, starts at 0.3 and at 0.8 both give 0.5.
            const float h = BlipStartRpm <= peak ? Ratio(BlipStartRpm, peak) : Ratio(1.0f - BlipStartRpm, 1.0f - peak);
            // The length shrinks with the strength. At strength 0 the length is 0 too, so the test
            // below ends the blip at once.
            const float l = pattern.blipDuration * h;
            const float t = float(now - TransitionStart) / 4000.0f;
            // Lifting the throttle below where it stood at the start cuts the blip short.
            if (t >= l || car.Throttle < BlipStartThrottle) {
                Flags &= ~kBlipRunning;
                WobbleVolume = 0.0f;
            } else {
                const float frequency = Lerp(pattern.blipFreqLow, pattern.blipFreqHigh, h);
                // The wobble fades linearly to zero at the end of the blip while its frequency
                // climbs to blipFreqHigh.
                const float v = Ratio(l - t, l) * std::sin(kTwoPi * Lerp(frequency, pattern.blipFreqHigh, Ratio(t, l)) * t);
                const float size = view != nullptr ? view->blipSize : 0.0f;
                const float mg = std::min(g, 1.0f);
                rpm = std::clamp(rpm + v * pattern.blipRpmDepth * h * mg * car.Throttle * size, 0.0f, 1.0f);
                WobbleVolume = pattern.blipVolumeDepth * h * mg * car.Throttle * size * v;
            }
        }
    }

    // 4. The shaped values.
    RpmDelta = Rpm - PrevRpm;
    // Rpm still holds the value of the last update here, so RpmDelta is the change before this
    // one.
    PrevRpm = Rpm;
    // The mean of the last two changes, which steadies the trend. Values of 0.50, 0.52 and then
    // 0.56 give (0.04 + 0.02) / 2 = 0.03.
    RpmTrend = ((rpm - Rpm) + RpmDelta) * 0.5f;
    Rpm = rpm;
    // Maps 0..1 onto 1000..10000, so 0.5 gives 5500. The next line maps the same fraction onto the
    // car's own range: idle 800 and redline 7000 give 3900.
    RpmHz = rpm * 9000.0f + 1000.0f;
    RpmInCarRange = (car.RedlineRpm - car.IdleRpm) * rpm + car.IdleRpm;
    // Has to come before Throttle is replaced two lines down, or the difference would be 0.
    ThrottleDelta = throttle - Throttle;
    Load = load;
    Throttle = throttle;
}

void SFXCTL_Engine::WriteInputs(const QvX_CarState& car, float s)
{
    if (mixIO == nullptr)
        return;
    // Seven speed ranges, each full at its own speed and held there by Word. At 60 the inputs 0 to
    // 3 are full, and input 4 gets 0.6 of full, 19660.
    const float divisors[7] = {2.0f, 10.0f, 30.0f, 60.0f, 100.0f, 140.0f, 200.0f};
    for (int i = 0; i < 7; ++i)
        mixIO->SetInput(i, Word(s / divisors[i] * 32767.0f));
    mixIO->SetInput(7, Word(Rpm * 32767.0f));
    // Uses the car's own throttle, so a shift or blip doesn't show here. The first 0.3 of the
    // pedal counts as nothing: 0.65 gives about half.
    mixIO->SetInput(8, Word((car.Throttle - 0.3f) / 0.7f * 32767.0f));
    const bool shifting = DrivetrainView != nullptr &&
                          (DrivetrainView->flags & (EngineDrivetrainView::kShiftingUp | EngineDrivetrainView::kShiftingDown)) != 0;
    // RpmSmoothed is frozen during a shift and the settling count is held at 0, so the count
    // starts when the shift is over.
    if (shifting) {
        Flags |= kSettling;
        SettleCount = 0;
    } else {
        // Only rising rpm counts. A trend of 0.02 per update gives 1, which is a full mixer input.
        const float n = std::fabs(std::min(std::max(RpmTrend / 0.02f, 0.0f), 1500.0f));
        // For eight updates after a shift a new value weighs 1% instead of 20%, so the rpm jump
        // left by the shift hardly reaches input 9.
        if ((Flags & kSettling) != 0) {
            RpmSmoothed = 0.99f * RpmSmoothed + 0.01f * n;
            if (++SettleCount >= 8)
                Flags &= ~kSettling;
        } else {
            RpmSmoothed = 0.8f * RpmSmoothed + 0.2f * n;
        }
    }
    mixIO->SetInput(9, Word(RpmSmoothed * 32767.0f));
    // Covers the last 5% below top speed: 0 at 95%, half at 97.5%, full at 100%. TopSpeed has to
    // be in the same unit as s, and a top speed of 0 gives 0.
    mixIO->SetInput(10, Word((Ratio(s, car.TopSpeed) - 0.95f) * 20.0f * 32767.0f));
    const QvXCar* carState = CarStateOf(state);
    const bool nearView = carState != nullptr && (carState->DrivingCameraView == 0 || carState->DrivingCameraView == 1);
    mixIO->SetInput(11, nearView ? 32767 : 0);
    const uint32_t now = Now();
    // Revving, throttle or a playing scene count as motion too, so an engine revved while parked
    // doesn't count as standing still.
    if (s > 2.0f || Rpm > 0.05f || Throttle > 0.01f || ScenePlaying())
        LastMotionTime = now;
    const bool stoodStill = float(now - LastMotionTime) / 4000.0f > 5.0f;
    mixIO->SetInput(12, stoodStill && car.SoundKind == 0 ? 32767 : 0);
    mixIO->SetInput(13, car.Throttle > 0.3f ? 32767 : 0);
    // Speed relative to the first listener's camera, full at 50. A camera that moves along with
    // the car gives 0 however fast both go.
    const float v = Length(car.Velocity - Sound::Listener(0).CameraVelocity) * kMph;
    mixIO->SetInput(14, Word(std::min(v, 50.0f) / 50.0f * 32767.0f));
}

// ---- SFXObj_Engine ----

SFXObj_Engine::SFXObj_Engine(const SndTypeInfo* record) : mRecord(record)
{
    CutoffWander.Init(687.8f, 497.0f, 44.9f);
    LowWander.Init(0.0f, 0.0f, 0.0f);
    HighWander.Init(0.0f, 0.0f, 0.0f);
    SpeedWobble.sharpness = 1.0f;
    SpeedWobble.skew = 0.5f;
    SpeedWobble.low = 0.1f;
    SpeedWobble.high = 1.0f;
    SpeedWobble.randomness = 4.0f;
    // Has to come before the two players get their outputs, since it fills the plug-in slots read
    // below. The slots stay empty if the sound system isn't up.
    BuildVoices();
    EnginePlayer.Output = EngineVoice.instances[0];
    ExhaustPlayer.Output = ExhaustVoice.instances[0];
}

SFXObj_Engine::~SFXObj_Engine()
{
    // The event and the players go first, because the players' Output points at plug-ins inside
    // the voices that ReleaseVoices destroys.
    RevEvent.Release();
    EnginePlayer.Reset();
    ExhaustPlayer.Reset();
    ReleaseVoices();
}

void SFXObj_Engine::BuildVoices()
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    core::PlugIn* master = wrapper != nullptr ? wrapper->GetMasterSubMix() : nullptr;
    // Without a running sound system the voices stay empty, and the code that drives them skips
    // empty slots.
    if (system == nullptr || registry == nullptr || master == nullptr)
        return;
    const core::PlugInDescriptor* subMix = registry->Find(core::FourCc("Sub0"));
    const core::PlugInDescriptor* send = registry->Find(core::FourCc("Sen0"));
    const core::PlugInDescriptor* peak = registry->Find(core::FourCc("PI20"));
    const core::PlugInDescriptor* lowPass = registry->Find(core::FourCc("LPB0"));
    const core::PlugInDescriptor* highPass = registry->Find(core::FourCc("HPB0"));
    const core::PlugInDescriptor* pan = registry->Find(core::FourCc("Pn21"));
    const core::PlugInDescriptor* gain = registry->Find(core::FourCc("Gai0"));
    const core::PlugInDescriptor* delay = registry->Find(core::FourCc("Del0"));
    // Gain and delay are left out of this test on purpose of the later one: without them the
    // engine and exhaust chains are still built, just with no delay voice.
    if (subMix == nullptr || send == nullptr || peak == nullptr || lowPass == nullptr || highPass == nullptr ||
        pan == nullptr)
        return;
    struct PanValues {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    // The longest delay the plug-in is created for. DelayTime stays within it: its largest result
    // is 0.16 s.
    const float maxDelay[1] = {0.175f};
    // Held through the creation and the connecting of the three voices, so the mixer can't run a
    // chain that is half wired.
    Sound::AudioCoreLockGuard lock;
    // Creates one voice and copies its plug-in pointers into the ChainVoice, ten at most. On
    // failure the ChainVoice is untouched and its slots stay null.
    auto build = [&](ChainVoice& out, const char* name, uint8_t order, int count, const core::PlugInSpec* specs) {
        core::PlugIn** instances = nullptr;
        core::Voice* voice = core::Voice::Create(order, count, specs, &instances, system);
        if (voice == nullptr)
            return false;
        voice->name = name;
        out.voice = voice;
        for (int i = 0; i < count && i < 10; ++i)
            out.instances[i] = instances[i];
        return true;
    };
    const char* delayName = kDelayVoiceName;
    // The position in this table is the slot number used by the code below and in DriveVoices: 1
    // and 2 sends, 4 delay, 5 low-pass, 6 pan, 7 the send to the master. Moving an entry means
    // changing those numbers as well.
    const core::PlugInSpec delaySpecs[8] = {{&delayName, subMix, 1}, {nullptr, send, 1},   {nullptr, send, 1},
                                            {nullptr, gain, 1},      {maxDelay, delay, 1}, {nullptr, lowPass, 1},
                                            {&panValues, pan, 6},    {nullptr, send, 6}};
    // Built before the engine and exhaust chains because they connect a send to its first plug-in.
    if (gain != nullptr && delay != nullptr && build(DelayVoice, kDelayVoiceName, kDelayMixOrder, 8, delaySpecs)) {
        SetAttr(DelayVoice.instances[1], core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
        SetAttr(DelayVoice.instances[2], core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
        SetAttr(DelayVoice.instances[5], kFilterOrder, 1.0f);
        core::PlugIn* target = master;
        DelayVoice.instances[7]->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    }
    for (int side = 0; side < 2; ++side) {
        ChainVoice& v = side == 0 ? EngineVoice : ExhaustVoice;
        const char* name = side == 0 ? kEngineVoiceName : kExhaustVoiceName;
        // Slots as DriveVoices uses them: 1 to 3 peaks, 4 low-pass, 5 high-pass, 6 the tone peak,
        // 7 the send to the delay voice, 8 pan, 9 the send to the master.
        const core::PlugInSpec specs[10] = {{&name, subMix, 1},    {nullptr, peak, 1},     {nullptr, peak, 1},
                                            {nullptr, peak, 1},    {nullptr, lowPass, 1},  {nullptr, highPass, 1},
                                            {nullptr, peak, 1},    {nullptr, send, 1},     {&panValues, pan, 6},
                                            {nullptr, send, 6}};
        // If one side fails the other is still built and plays alone.
        if (!build(v, name, kSubmixMixOrder, 10, specs))
            continue;
        SetAttr(v.instances[4], kFilterOrder, 1.0f);
        SetAttr(v.instances[5], kFilterOrder, 1.0f);
        if (DelayVoice.voice != nullptr) {
            core::PlugIn* target = DelayVoice.instances[0];
            v.instances[7]->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
        }
        core::PlugIn* target = master;
        v.instances[9]->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    }
}

void SFXObj_Engine::ReleaseVoices()
{
    Sound::AudioCoreLockGuard lock;
    // The delay voice is destroyed last, since the other two send into it. Resetting each
    // ChainVoice clears the stale pointers, so a second call does nothing.
    for (ChainVoice* v : {&EngineVoice, &ExhaustVoice, &DelayVoice}) {
        if (v->voice != nullptr)
            core::Voice::Destroy(v->voice);
        *v = ChainVoice();
    }
}

void SFXObj_Engine::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 1)
        Controller = dynamic_cast<SFXCTL_Engine*>(controller);
}

const QvXCar* SFXObj_Engine::CarState() const { return CarStateOf(state); }

QvX_CarState* SFXObj_Engine::Car() const
{
    const QvXCar* s = CarState();
    return s != nullptr ? s->Car : nullptr;
}

// With no mixer an output reads 0, which makes the volumes built from it silent.
uint16_t SFXObj_Engine::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

void SFXObj_Engine::SetIn(int word, int32_t value)
{
    if (mixIO != nullptr)
        mixIO->SetInput(word, value);
}

void SFXObj_Engine::RequestAssets()
{
    const QvXCar* s = CarState();
    // The bank lists hold a pair of names: slot 1 takes the second, the other slots the first.
    const int pair = ManagerSlot() == 1 ? 1 : 0;
    EngineBank = s != nullptr ? CarAudio::Text(s->EngineRecord, CarAudio::SampleBanksKey(), uint32_t(pair)) : "";
    ExhaustBank = s != nullptr ? CarAudio::Text(s->ExhaustRecord, CarAudio::SampleBanksKey(), uint32_t(pair)) : "";
    const int32_t category = ManagerSlot() == 1 ? 0 : 1;
    int queued = 0;
    // A negative result from QueueAsset counts as not queued, and so does an empty bank name.
    for (const char* bank : {EngineBank, ExhaustBank})
        if (bank[0] != '\0' && QueueAsset(bank, 1, 5, category, true) >= 0)
            ++queued;
    // Nothing to wait for: set up (and stay silent) at once.
    if (queued == 0)
        InitSFX();
}

void SFXObj_Engine::InitSFX()
{
    SndBase::InitSFX();
    // Stays false until both banks are loaded and set, so a failed or early call leaves
    // ProcessUpdate muting the voices.
    Ready = false;
    const QvXUlmtManager::Entry* engine = LoadedEntry(EngineBank);
    const QvXUlmtManager::Entry* exhaust = LoadedEntry(ExhaustBank);
    if (engine == nullptr || exhaust == nullptr || EntryBytes(*engine) == nullptr || EntryBytes(*exhaust) == nullptr)
        return;
    // Both players or neither: if one bank is refused, the other player is reset and unregistered
    // too.
    if (!EnginePlayer.SetData(EntryBytes(*engine), size_t(engine->size), true) ||
        !ExhaustPlayer.SetData(EntryBytes(*exhaust), size_t(exhaust->size), true)) {
        EnginePlayer.Reset();
        EnginePlayer.Unregister();
        ExhaustPlayer.Reset();
        ExhaustPlayer.Unregister();
        return;
    }
    EnginePlayer.ControlIndex = EnginePlayer.ControlElement = 0;
    ExhaustPlayer.ControlIndex = ExhaustPlayer.ControlElement = 0;
    const bool player = ManagerSlot() == 1;
    if (player)
        CutoffWander.Init(1087.378f, 700.0f, 40.0f);
    else
        CutoffWander.Init(687.8f, 497.0f, 44.9f);
    LowWander.Init(0.0f, 0.0f, 0.0f);
    HighWander.Init(0.0f, 0.0f, 0.0f);
    // Finds the rpm range that both recordings cover, kept slightly inside its ends. For 900..7500
    // and 1000..7200 the base is 1001 and the span 6197, so a full rpm fraction plays at 7198.
    RpmBase = std::max(EnginePlayer.LowestGrainRpm(), ExhaustPlayer.LowestGrainRpm()) + 1.0f;
    RpmSpan = std::min(EnginePlayer.HighestGrainRpm(), ExhaustPlayer.HighestGrainRpm()) - (RpmBase + 2.0f);
    const QvXCar* s = CarState();
    const Attrib::Collection* audio = s != nullptr ? s->AudioRecord : nullptr;
    DirectionWeight = player ? CarAudio::Float(audio, CarAudio::DirectionWeightKey(), 0, 0.65f) : 0.65f;
    // ProcessUpdate blends between these two by the rpm and passes the result to Render. With the
    // defaults 4 and 12, an rpm of 0.5 gives 8.
    LoadLow = CarAudio::Float(audio, 0x47a488ad, 0, 4.0f);
    LoadHigh = CarAudio::Float(audio, 0x1620258d, 0, 12.0f);
    if (player)
        ReadEqualiser(audio, s != nullptr && s->Car != nullptr ? s->Car->EngineLevel : 0);
    // Without a record the limiter keeps the values it already has.
    if (const Attrib::Collection* rev = CarAudio::Ref(audio, CarAudio::RevLimiterKey(), 0))
        ReadRevLimiter(rev, &Limiter);
    Ready = true;
    ++gEnginesReady;
}

void SFXObj_Engine::UpdateParams(float)
{
    const QvX_CarState* car = Car();
    const bool police = car != nullptr && car->SoundKind == 2;
    SetIn(2, police ? 32767 : 0);
    SetIn(3, police && car->Patrolling ? 32767 : 0);
}

void SFXObj_Engine::StopAll()
{
    // Does nothing unless InitSFX succeeded. The voices stay built for the next use, but the bank
    // names are dropped, so playing again starts from RequestAssets.
    if (!Ready)
        return;
    EnginePlayer.Reset();
    EnginePlayer.Unregister();
    ExhaustPlayer.Reset();
    ExhaustPlayer.Unregister();
    RevEvent.Release();
    Ready = false;
    EngineBank = "";
    ExhaustBank = "";
}

uint32_t SFXObj_Engine::EqualiserKey(EqualiserRecord which)
{
    // Hashed once, on the first call. The order must follow the EqualiserRecord values, which
    // index this table.
    static const uint32_t keys[kEqRecords] = {Attrib::StringToKey("EqEnginePeak1"), Attrib::StringToKey("EqEnginePeak2"),
                                              Attrib::StringToKey("EqExhaustPeak1"),
                                              Attrib::StringToKey("EqExhaustPeak2"), Attrib::StringToKey("EqPeak3")};
    return which >= 0 && which < kEqRecords ? keys[which] : 0u;
}

void SFXObj_Engine::ReadEqualiser(const Attrib::Collection* audio, int32_t engineLevel)
{
    const float lo = CarAudio::Float(audio, kLevelRangeKey, 0, 0.0f);
    const float hi = CarAudio::Float(audio, kLevelRangeKey, 1, lo);
    const float level = float(engineLevel);
    // Places the engine's upgrade level within the range as 0..1; a missing or reversed range
    // gives 0. With a range of 0..4, level 1 gives 0.25, and gains of 1 and 3 then blend to 1.5.
    const float e = hi > lo ? (std::min(hi, std::max(level, lo)) - lo) / (hi - lo) : 0.0f;
    // Elements are read as 0 frequency, 1 gain at the lowest level, 2 gain at the highest, 3
    // width. Where a factor is passed, element 0 is a multiple of the engine's rate rather than a
    // fixed frequency.
    const auto peak = [&](EqualiserRecord which, Peak* p, float* factor) {
        const uint32_t key = EqualiserKey(which);
        const float base = CarAudio::Float(audio, key, 1, p->gain);
        const float top = CarAudio::Float(audio, key, 2, base);
        if (factor != nullptr)
            *factor = CarAudio::Float(audio, key, 0, *factor);
        else
            p->frequency = CarAudio::Float(audio, key, 0, p->frequency);
        p->width = CarAudio::Float(audio, key, 3, p->width);
        p->gain = std::max(0.1f, base + (top - base) * e);
    };
    peak(kEqEnginePeak1, &EnginePeak1, nullptr);
    peak(kEqEnginePeak2, &EnginePeak2, &EnginePeak2Factor);
    peak(kEqExhaustPeak1, &ExhaustPeak1, nullptr);
    peak(kEqExhaustPeak2, &ExhaustPeak2, &ExhaustPeak2Factor);
    // This record is laid out differently from the four above: factor, width, gain range.
    const uint32_t third = EqualiserKey(kEqPeak3);
    Peak3Factor = CarAudio::Float(audio, third, 0, Peak3Factor);
    Peak3Width = CarAudio::Float(audio, third, 1, Peak3Width);
    Peak3GainRange = CarAudio::Float(audio, third, 2, Peak3GainRange);
}

void SFXObj_Engine::ReadRevLimiter(const Attrib::Collection* rev, RevLimiter* limiter)
{
    RevLimiter& l = *limiter;
    // Each value passes itself as the default, so an attribute missing from the record leaves the
    // limiter's present value.
    l.threshold = CarAudio::Float(rev, 0x708c60f6, 0, l.threshold);
    l.dipFramesMin = CarAudio::Int(rev, 0x4c147ec2, 0, l.dipFramesMin);
    l.cycleFramesMin = CarAudio::Int(rev, 0xd4f7c691, 0, l.cycleFramesMin);
    l.dipFramesMax = CarAudio::Int(rev, 0x6af211b9, 0, l.dipFramesMax);
    l.cycleFramesMax = CarAudio::Int(rev, 0xabb7bca2, 0, l.cycleFramesMax);
    l.revLoadLow = CarAudio::Float(rev, 0x89c4460d, 0, l.revLoadLow);
    l.revLoadHigh = CarAudio::Float(rev, 0x24cde302, 0, l.revLoadHigh);
    l.dipLoadScale = CarAudio::Float(rev, 0x46fa7565, 0, l.dipLoadScale);
    l.randomSpread = CarAudio::Float(rev, 0x6f3e574e, 0, l.randomSpread);
    l.shortCycleChance = CarAudio::Float(rev, 0x00776b90, 0, l.shortCycleChance);
    l.shortCycleFrames = CarAudio::Int(rev, 0x2a63cf1e, 0, l.shortCycleFrames);
    // The first three values of the record's layout: the dip's throttle scale and the depth range.
    float first[3];
    // The three values are replaced together or not at all.
    if (CarAudio::LayoutBytes(rev, 0, first, sizeof first)) {
        l.dipThrottleScale = first[0];
        l.depthMin = first[1];
        l.depthMax = first[2];
    }
}

float SFXObj_Engine::DelayTime(float distance)
{
    // Distances of 10 to 100 map to 0 to 0.175 s, rounded down to steps of 20 ms, so small changes
    // in distance leave the delay as it is. At 55 the raw 87.5 ms becomes 80 ms.
    const float d = std::clamp(distance, 10.0f, 100.0f);
    return std::floor(((d - 10.0f) * 0.175f / 90.0f * 1000.0f) / 20.0f) * 20.0f / 1000.0f;
}

void SFXObj_Engine::ComputeSides(float distance, Side* engine, Side* exhaust) const
{
    const QvXCar* s = CarState();
    const Attrib::Collection* audio = s != nullptr ? s->AudioRecord : nullptr;
    const float wobble = Controller != nullptr ? Controller->WobbleVolume : 0.0f;
    const float engineGain = CarAudio::Float(audio, CarAudio::EngineGainKey(), 0, 32767.0f);
    const float exhaustGain = CarAudio::Float(audio, CarAudio::ExhaustGainKey(), 0, 32767.0f);
    // Level, mixer output and wobble multiply together: full gain, a half mixer output and a
    // wobble of 0.2 give 0.6. The limit stops a strong wobble from going above full volume.
    engine->volume = std::clamp(engineGain / 32767.0f * (float(Out(2)) / 32767.0f) * (1.0f + wobble), 0.0f, 1.0f);
    exhaust->volume = std::clamp(exhaustGain / 32767.0f * (float(Out(4)) / 32767.0f) * (1.0f + wobble), 0.0f, 1.0f);
    // The conversion yields 4096 for an unchanged pitch, so dividing by it gives 1.
    engine->pitch = float(Sound::CentsToRatio4096(Out(5))) / 4096.0f;
    exhaust->pitch = float(Sound::CentsToRatio4096(Out(6))) / 4096.0f;
    // The mixer counts a full circle as 65536, so 16384 is 90 degrees.
    engine->angle = float(Out(0)) * 360.0f / 65536.0f;
    exhaust->angle = float(Out(1)) * 360.0f / 65536.0f;
    const int view = s != nullptr ? s->DrivingCameraView : -1;
    const bool player = ManagerSlot() == 1;
    // In views 0 and 1 the spreads are fixed and the direction is 1, so turning the camera doesn't
    // change the balance of engine and exhaust.
    if (player && view == 0) {
        engine->spread[0] = 1.0f, engine->spread[1] = 0.0f;
        exhaust->spread[0] = 0.75f, exhaust->spread[1] = 0.0f;
        engine->direction = exhaust->direction = 1.0f;
        return;
    }
    if (player && view == 1) {
        engine->spread[0] = 1.0f, engine->spread[1] = 0.85f;
        exhaust->spread[0] = 0.75f, exhaust->spread[1] = 0.0f;
        engine->direction = exhaust->direction = 1.0f;
        return;
    }
    engine->spread[0] = engine->spread[1] = exhaust->spread[0] = exhaust->spread[1] = 1.0f;
    const bool scene = ScenePlaying();
    float b;
    if (player)
        b = (view == 5 || scene) ? 0.25f : DirectionWeight;
    else
        b = scene ? 0.25f : 0.65f;
    // The cosine of the angle between the car's nose and the camera: 1 when the camera is straight
    // ahead, -1 behind. It stays 0 when there is no car.
    float k = 0.0f;
    if (const QvX_CarState* car = Car()) {
        const bVector3 toCamera = Sound::Normalise3(Sound::Listener(0).CameraPosition - car->Position());
        const bVector3 f = Sound::Normalise3(car->Forward());
        k = std::clamp(f.x * toCamera.x + f.y * toCamera.y + f.z * toCamera.z, -1.0f, 1.0f);
    }
    // Nearness times facing: 1 close in front of the car, 0 behind it or from 40 units away. At 20
    // units straight ahead it is 0.5.
    const float e = (40.0f - std::min(distance, 40.0f)) * (k + 1.0f) / 2.0f / 40.0f;
    // The engine is louder from the front and the exhaust from behind. With b 0.65, a camera
    // behind gives engine 0.35 and exhaust 1; at e 0.5 both are 0.675. The exhaust doesn't drop
    // below 0.5.
    engine->direction = b * e + (1.0f - b);
    exhaust->direction = std::max(0.5f, 1.0f - b + (1.0f - e) * b);
}

void SFXObj_Engine::StartRev()
{
    ++gRevCycles;
    // Draws of 2 and above all become 2, so that variant comes up more often than 0 and 1.
    const uint32_t v = uint32_t(std::min(QvXSound::RandomInt(6), 2));
    const uint32_t block[8] = {32767, 0, 0, 0, 4096, 25000, 0, v};
    // If the event doesn't start there is nothing to set, though the cycle has already been
    // counted.
    if (!RevEvent.StartIn(kCarEventBlock, "FX_REV", block, 8))
        return;
    const QvXCar* s = CarState();
    const float level = CarAudio::Float(s != nullptr ? s->ExhaustRecord : nullptr, 0x16659f86, 0, 0.0f);
    // The words set here replace the starting values in the block above, by the same index, before
    // Notify.
    RevEvent.Set(2, uint32_t(Word(level * float(Out(12)) / 32768.0f)));
    RevEvent.Set(3, Out(13));
    RevEvent.Set(5, uint32_t(std::clamp(Sound::CentsToRatio4096(Out(14)), 0, 32767)));
    RevEvent.Set(4, Out(1));
    RevEvent.Notify();
}

// Changes the caller's copies, not the controller's values, so the next update starts from the
// unlimited rpm again.
void SFXObj_Engine::RevLimit(float* rpm, float* load, float* throttle)
{
    const RevLimiter& p = Limiter;
    // At or below the threshold the cycle is wound back, so the next crossing begins with a fresh
    // dip.
    if (*rpm <= p.threshold) {
        CycleFrame = 0;
        CycleTime = 0.0f;
        SetIn(1, 0);
        return;
    }
    SetIn(1, 32767);
    if (CycleFrame == 0) {
        StartRev();
        const float r2 = Uniform(1.0f);
        const float r1 = Uniform(p.randomSpread);
        float q;
        if (*load <= p.revLoadLow)
            q = 0.0f;
        else if (*load >= p.revLoadHigh)
            q = 1.0f;
        else
            q = Ratio(*load - p.revLoadLow, p.revLoadHigh - p.revLoadLow);
        // The load's share plus a random part. It can exceed 1, in which case the lengths and
        // depth go past their maximum settings.
        const float m = q + r1;
        DipEnd = uint32_t(std::max(0.0f, float(p.dipFramesMin) + float(p.dipFramesMax - p.dipFramesMin) * m));
        // Now and then a short cycle of fixed length with the deepest dip is chosen instead,
        // whatever the load.
        if (p.shortCycleChance > r2) {
            CycleEnd = uint32_t(std::max(0, p.shortCycleFrames));
            DipDepth = p.depthMax;
        } else {
            CycleEnd = uint32_t(std::max(0.0f, float(p.cycleFramesMin) + m * float(p.cycleFramesMax - p.cycleFramesMin)));
            DipDepth = Lerp(p.depthMin, p.depthMax, m);
        }
        // Equal ends would leave no recovery, and the rpm would jump straight back to full.
        if (CycleEnd == DipEnd)
            CycleEnd += 1;
    }
    // The rpm sinks evenly until DipEnd, then climbs back until CycleEnd. With ends at 4 and 8 and
    // a depth of 0.1 it is lowered by 0.05 at frame 2, 0.1 at 4, 0.05 at 6 and 0 at 8. The
    // division by DipEnd can't hit zero, because this branch needs a frame below it.
    if (CycleFrame < DipEnd) {
        *load *= p.dipLoadScale;
        *throttle *= p.dipThrottleScale;
        *rpm -= DipDepth * float(CycleFrame) / float(DipEnd);
    } else {
        *rpm -= DipDepth * Ratio(float(CycleEnd) - float(CycleFrame), float(CycleEnd) - float(DipEnd));
    }
    CycleTime += SndBase::FrameTime;
    // Frames here are thirtieths of a second taken from elapsed time, so the cycle lasts as long
    // at any update rate.
    CycleFrame = uint32_t(CycleTime * 30.0f);
    if (CycleFrame > CycleEnd) {
        CycleFrame = 0;
        CycleTime = 0.0f;
    }
}

void SFXObj_Engine::DriveVoices(const Side& engine, const Side& exhaust, float distance, float lowPass, float highPass,
                                const Peak& tone)
{
    // Taken once for the whole set of changes to the three voices.
    Sound::AudioCoreLockGuard lock;
    const QvXCar* s = CarState();
    const float exhaustSend =
        CarAudio::Float(s != nullptr ? s->AudioRecord : nullptr, CarAudio::ExhaustGainKey(), 0, 32767.0f) / 32767.0f;
    const bool player = ManagerSlot() == 1;
    for (int side = 0; side < 2; ++side) {
        ChainVoice& v = side == 0 ? EngineVoice : ExhaustVoice;
        const Side& set = side == 0 ? engine : exhaust;
        if (v.voice == nullptr)
            continue;
        const Peak& p1 = side == 0 ? EnginePeak1 : ExhaustPeak1;
        const Peak& p2 = side == 0 ? EnginePeak2 : ExhaustPeak2;
        SetAttr(v.instances[1], kPeakFrequency, p1.frequency);
        SetAttr(v.instances[1], kPeakGain, p1.gain);
        SetAttr(v.instances[1], kPeakWidth, p1.width);
        if (player) {
            SetAttr(v.instances[2], kPeakGain, p2.gain);
            SetAttr(v.instances[2], kPeakWidth, p2.width);
            SetAttr(v.instances[3], kPeakWidth, Peak3Width);
        }
        SetAttr(v.instances[4], kFilterCutoff, lowPass);
        SetAttr(v.instances[5], kFilterCutoff, highPass);
        SetAttr(v.instances[6], kPeakFrequency, tone.frequency);
        SetAttr(v.instances[6], kPeakGain, tone.gain);
        SetAttr(v.instances[6], kPeakWidth, tone.width);
        // Only the exhaust feeds the delay voice through this send; the engine's share is 0.
        SetAttr(v.instances[7], core::SEND_ATTRIBUTE_SETGAIN, side == 0 ? 0.0f : exhaustSend);
        SetAttr(v.instances[8], core::Pan2D1::ATTRIBUTE_SETPANANGLE, set.angle);
        SetAttr(v.instances[8], core::Pan2D1::ATTRIBUTE_SETPANDISTANCE, set.spread[0]);
        SetAttr(v.instances[8], core::Pan2D1::ATTRIBUTE_SETCENTERLEVEL, set.spread[1]);
        SetAttr(v.instances[8], core::Pan2D1::ATTRIBUTE_SETMAINLEVEL, set.volume * set.direction);
    }
    // Stored even when there is no delay voice.
    LastDelayTime = DelayTime(distance);
    if (DelayVoice.voice != nullptr) {
        SetAttr(DelayVoice.instances[1], core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
        SetAttr(DelayVoice.instances[2], core::SEND_ATTRIBUTE_SETGAIN, float(Out(3)) / 32767.0f);
        SetAttr(DelayVoice.instances[4], kDelayFeedback, 0.07f);
        SetAttr(DelayVoice.instances[4], kDelayTime, LastDelayTime);
        SetAttr(DelayVoice.instances[5], kFilterCutoff, float(Out(10)));
        SetAttr(DelayVoice.instances[6], core::Pan2D1::ATTRIBUTE_SETMAINLEVEL, float(Out(11)) / 32767.0f);
        SetAttr(DelayVoice.instances[6], core::Pan2D1::ATTRIBUTE_SETPANANGLE, engine.angle);
        SetAttr(DelayVoice.instances[6], core::Pan2D1::ATTRIBUTE_SETPANDISTANCE, engine.spread[0]);
        SetAttr(DelayVoice.instances[6], core::Pan2D1::ATTRIBUTE_SETCENTERLEVEL, engine.spread[1]);
    }
}

// Once a second of the sound output, the engine speed the player's car's engine voice plays at
// (the recording's rpm times the voice's pitch), so what the output holds can be checked against it.
void SFXObj_Engine::ReportPlayerEngine(float rpm)
{
    // A negative time means there is no output clock to report against.
    const double output = host::ClockDevicePlayedSeconds();
    if (output < 0.0 || !std::isfinite(rpm))
        return;
    const int second = int(output);
    if (second == ReportedSecond)
        return;
    ReportedSecond = second;
    std::printf("sound: the player's engine plays at %.0f rpm at %.3f s of the sound output\n", double(rpm), output);
}

void SFXObj_Engine::ProcessUpdate()
{
    const QvX_CarState* car = Car();
    if (!Ready || car == nullptr || Controller == nullptr) {
        // The voices are left in place and muted at their pan plug-ins, which also silences them
        // while banks are loading.
        Sound::AudioCoreLockGuard lock;
        for (ChainVoice* v : {&EngineVoice, &ExhaustVoice})
            SetAttr(v->instances[8], core::Pan2D1::ATTRIBUTE_SETMAINLEVEL, 0.0f);
        SetAttr(DelayVoice.instances[6], core::Pan2D1::ATTRIBUTE_SETMAINLEVEL, 0.0f);
        return;
    }
    const float d = Sound::DistanceToNearestListener(car->Position());
    const float r = Length(car->Velocity - Sound::Listener(0).CameraVelocity);
    Side engine, exhaust;
    ComputeSides(d, &engine, &exhaust);
    float rpm = Controller->Rpm, load = Controller->Load, throttle = Controller->Throttle;
    // The trend is scaled by the span to put it in the recordings' rpm, like control 0 below.
    float trend = Controller->RpmTrend * RpmSpan, trans = Controller->TransValue;
    // A playing scene that animates this car's engine sound gives all five values.
    const INIS* scene = INIS::Published();
    // The scene's values come in the order rpm, trend, trans, load, throttle, and its trend is
    // used as given.
    if (float v[5]; scene != nullptr && scene->GetCarAudioChannels(UCOM::FindObjectByHandle(car->Owner), v)) {
        SceneOverride = Scene{v[0], v[1], v[2], v[3], v[4]};
        rpm = SceneOverride.rpm, trend = SceneOverride.trend, trans = SceneOverride.trans;
        load = SceneOverride.load, throttle = SceneOverride.throttle;
    }
    // Runs after the scene's values are in, so the limiter acts on those too.
    RevLimit(&rpm, &load, &throttle);

    // The index is the control number the players are given, so the order is fixed. With base 1001
    // and span 6197, an rpm of 0.5 gives 4099.5.
    const float control[5] = {RpmBase + rpm * RpmSpan, trend, load, trans, throttle};
    const float second = Lerp(LoadLow, LoadHigh, rpm);
    // The players report running totals, so the count from before rendering is subtracted to add
    // just the new voices.
    const int createdBefore = EnginePlayer.VoicesCreated() + ExhaustPlayer.VoicesCreated();
    for (int i = 0; i < 5; ++i) {
        EnginePlayer.SetControl(0, i, control[i]);
        ExhaustPlayer.SetControl(0, i, control[i]);
    }
    EnginePlayer.Render(engine.pitch, second);
    ExhaustPlayer.Render(exhaust.pitch, second);
    if (ManagerSlot() == 1)
        ReportPlayerEngine(control[0] * engine.pitch);
    gEngineVoicesStarted += EnginePlayer.VoicesCreated() + ExhaustPlayer.VoicesCreated() - createdBefore;

    // Filters: the cutoffs from the mixer, the tone peak from the wandering cutoff.
    const float a = float(Out(7)), b = float(Out(8));
    const bool player = ManagerSlot() == 1;
    if (ManagerSlot() == 2) {
        // The tone wanders faster the quicker the car moves relative to the camera: 25 gives a
        // step of 22.45, and slow cars stay at the minimum of 20.
        CutoffWander.step = std::max(20.0f, std::min(r, 50.0f) / 50.0f * 44.9f);
        CutoffWander.Step(Uniform(2.0f));
        LowWander.Step(Uniform(2.0f));
        HighWander.Step(Uniform(2.0f));
    } else if (player) {
        CutoffWander.step = std::max(20.0f, std::min(r, 50.0f) / 50.0f * 40.0f);
        CutoffWander.Step(Uniform(2.0f));
    }
    const Peak tone{CutoffWander.value, std::max(0.1f, float(Out(9)) / 32767.0f), player ? 6.4476f : 2.0f};
    if (player) {
        // Half the turns per second, the rate of full four-stroke cycles: 6000 rpm gives 50.
        const float h = std::fabs(control[0]) / 120.0f;
        EnginePeak2.frequency = EnginePeak2Factor * h;
        ExhaustPeak2.frequency = ExhaustPeak2Factor * h;
        Peak3Frequency = Peak3Factor * h;
        float g = std::clamp(float(Out(15)) / 32767.0f * (Peak3GainRange - 1.0f), 0.0f, 8.0f);
        const float s = car->Speed * kMph;
        // The wobble advances 5 degrees per update up to a speed of 100 and 12 from 200 on; at 150
        // it is 8.5.
        SpeedWobble.Step(5.0f + 7.0f * std::clamp(s - 100.0f, 0.0f, 100.0f) / 100.0f, &Uniform);
        g = Lerp(0.1f, 1.0f, SpeedWobble.output) * g + 1.0f;
        Peak3Gain = g;
    }
    LastEngine = engine;
    LastExhaust = exhaust;
    LastLowPass = a;
    LastHighPass = b;
    LastTone = tone.frequency;
    DriveVoices(engine, exhaust, d, a, b, tone);
}

int SFXObj_Engine::VoicesStarted() { return gEngineVoicesStarted; }
int SFXObj_Engine::RevCycles() { return gRevCycles; }

namespace EngineSound {

// Tries the classes built here first, then the drivetrain sounds, and leaves the rest to the
// induction sounds, whose answer is returned as it is.
SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_Engine") == 0)
        return &CreateEngineClass<SFXCTL_Engine>;
    if (std::strcmp(className, "SFXObj_Engine") == 0)
        return &CreateEngineClass<SFXObj_Engine>;
    if (std::strcmp(className, "SFXCTL_Drivetrain") == 0)
        return &CreateEngineClass<SFXCTL_Drivetrain>;
    if (SndCreateFunc create = DrivetrainSound::CreateFor(className))
        return create;
    return InductionSound::CreateFor(className);
}

const char* Describe()
{
    // The text sits in one shared buffer, so the next call overwrites it; a longer report is cut
    // to fit.
    std::snprintf(gEngineReport, sizeof(gEngineReport),
                  "engines: %d ready, %d voices started, %d rev-limiter cycles, %d drivetrain event(s), %d turbo "
                  "blower(s), %d sputter(s)",
                  gEnginesReady, gEngineVoicesStarted, gRevCycles, DrivetrainSound::EventsStarted(),
                  InductionSound::BlowersStarted(), BodySound::Sputters());
    return gEngineReport;
}

} // namespace EngineSound
