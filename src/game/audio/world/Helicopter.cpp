/*
 * Feeds the helicopter's rotor event with nineteen words per frame. InitSFX points the position
 * controller at the helicopter's car state and starts the event; UpdateParams then reads the mixer
 * outputs, has Compute derive the frame's values, packs both with FillWords, notifies the event
 * and writes the values back as mixer inputs. Compute keeps the last speed, height and a ring of
 * relative speeds, so it must run once per frame. StopAll undoes what InitSFX set up.
 */
#include "game/audio/world/Helicopter.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/math/bAngle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int gHelicopterFrames = 0;
int gHelicopterEvents = 0;
int gRotorReports = 0;

// The misc bank the rotor's event data comes with: folder 6, type 1.
constexpr const char* kMiscBank = "FX_MISC_MB.abk";
constexpr int32_t kMiscBankFolder = 6;
constexpr int32_t kMiscBankType = 1;

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bVector3 Flat(const bVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    // A vector without horizontal length becomes the x axis, which avoids a division by zero and
    // keeps the result a unit vector.
    return l > 0.0f ? bVector3{v.x / l, v.y / l, 0.0f} : bVector3{1.0f, 0.0f, 0.0f};
}
// Maps 0..top onto 0..32767 and holds values beyond either end: 15 of 30 gives 16383.
int32_t Scaled(float x, float top) { return int32_t(std::clamp(x, 0.0f, top) * 32767.0f / top); }
// A change in -limit..limit spread over -32767..32767.
int32_t Centred(float change, float limit)
{
    // Shifts the change to 0..2*limit first, so no change lands on 0. With a limit of 25, a change
    // of 12.5 gives 37.5/50 * 65534 - 32767, cut to 16383.
    return int32_t((std::clamp(change, -limit, limit) + limit) / (2.0f * limit) * 65534.0f - 32767.0f);
}
// The clamp is done on the signed value; a negative result then travels as its 32-bit two's
// complement pattern.
uint32_t Word(int32_t v, int32_t lo, int32_t hi) { return uint32_t(std::clamp(v, lo, hi)); }

AudioMemBase* CreateHelicopter(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXObj_Helicopter(record);
}

} // namespace

QvX_CarState* SFXObj_Helicopter::Helicopter() const
{
    // The cast yields null both for a missing state and for a state of another class, so callers
    // need only one check.
    const auto* s = dynamic_cast<const CSTATE_Helicopter*>(state);
    return s != nullptr ? s->Car : nullptr;
}

void SFXObj_Helicopter::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 1)
        PositionController = dynamic_cast<SFXCTL_3DObjPos*>(controller);
}

void SFXObj_Helicopter::RequestAssets()
{
    // A negative result from QueueAsset leads straight to initialisation instead of waiting for
    // the bank.
    if (QueueAsset(kMiscBank, kMiscBankFolder, kMiscBankType, -1, false) < 0)
        InitSFX();
}

void SFXObj_Helicopter::InitSFX()
{
    SndBase::InitSFX();
    if (QvX_CarState* heli = Helicopter(); heli != nullptr && PositionController != nullptr) {
        // The controller is given addresses inside the car state, not copies, so it follows the
        // helicopter without further calls. They have to be withdrawn before the car state goes,
        // which StopAll does.
        PositionController->SetPosition(&heli->Position());
        PositionController->SetForward(&heli->Forward());
        PositionController->SetVelocity(&heli->Velocity);
    }
    std::fill(std::begin(Words), std::end(Words), 0u);
    Words[1] = 32767;
    Words[5] = 4095;
    Words[6] = 25000;
    std::fill(std::begin(Average), std::end(Average), 0.0f);
    AverageNext = 0;
    // Words are numbered from 1, so the event gets the array from its second element and element 0
    // stays outside it.
    if (mEvent.Start("FX_Helicopter", Words + 1, kWords))
        ++gHelicopterEvents;
}

void SFXObj_Helicopter::StopAll()
{
    mEvent.Release();
    if (PositionController != nullptr) {
        PositionController->SetPosition(nullptr);
        PositionController->SetForward(nullptr);
        PositionController->SetVelocity(nullptr);
    }
}

float SFXObj_Helicopter::AverageValue() const
{
    float sum = 0.0f;
    for (float v : Average)
        sum += v;
    // Divides by the full 36 even while the ring is still filling, so the average climbs gradually
    // after InitSFX: one sample of 32767 gives about 910.
    return sum / float(kAverageSamples);
}

uint16_t SFXObj_Helicopter::HeadingValue(const bVector3& toCar, const bVector3& forward)
{
    const bVector3 a = Flat(toCar), f = Flat(forward);
    // The arc sine of the dot product is 0x4000 when the car is dead ahead, 0 at the side and
    // 0xC000 behind. Subtracting it from 0x4000 gives 0, 0x4000 and 0x8000. Left and right give
    // the same value.
    const uint16_t angle = bASin(std::clamp(a.x * f.x + a.y * f.y, -1.0f, 1.0f));
    return (uint16_t(angle + 0x3FFF) & 0x8000) != 0 ? uint16_t(angle - 0x4000) : uint16_t(0x4000 - angle);
}

int32_t SFXObj_Helicopter::AttitudeValue(const bVector3& forward, float upZ)
{
    const bVector3 flat = Flat(forward);
    // For a unit forward axis this is the cosine of the pitch, so a level helicopter gives 0 and a
    // 30 degree pitch a magnitude of 5461, whether the nose points up or down.
    const float along = std::clamp(forward.x * flat.x + forward.y * flat.y + forward.z * flat.z, -1.0f, 1.0f);
    int32_t b = int16_t(uint16_t(0x4000 - bASin(along)));
    if (upZ < 1.0f)
        b = -b;
    return b;
}

SFXObj_Helicopter::Values SFXObj_Helicopter::Compute(const QvX_CarState& heli, const QvX_CarState* car,
                                                     const bVector3& camera, const bVector3* nearestCarVelocity)
{
    Values v;
    float relative = 0.0f;
    if (nearestCarVelocity != nullptr) {
        const float dx = heli.Velocity.x - nearestCarVelocity->x, dy = heli.Velocity.y - nearestCarVelocity->y;
        relative = std::sqrt(dx * dx + dy * dy);
    }
    v.relativeSpeed = Scaled(relative, 30.0f);
    // The ring holds the scaled value, not the raw speed; the oldest of the 36 samples is
    // overwritten.
    Average[AverageNext] = float(v.relativeSpeed);
    AverageNext = (AverageNext + 1) % kAverageSamples;

    const bVector3 p = heli.Position();
    // Height counts for a tenth: 50 units away and 100 above gives sqrt(2500 + 100), about 51, and
    // a scaled distance of 13366.
    const float vx = p.x - camera.x, vy = p.y - camera.y, vz = 0.1f * (p.z - camera.z);
    v.distance = Scaled(std::sqrt(vx * vx + vy * vy + vz * vz), 125.0f);

    PreviousSpeed = Speed;
    Speed = Length(heli.Velocity);
    v.speed = Scaled(Speed, 30.0f);
    // This is the change since the last call, not a rate per second, so the frame length affects
    // it.
    v.acceleration = Centred(Speed - PreviousSpeed, 25.0f);

    PreviousHeight = Height;
    // Height is measured from the player's car, so a car driving downhill also reads as a climb.
    // Without a car it is 0, and the heading keeps its default 0.
    Height = car != nullptr ? p.z - car->Position().z : 0.0f;
    v.climb = Centred(Height - PreviousHeight, 10.0f);

    if (car != nullptr) {
        const bVector3 c = car->Position();
        v.heading = HeadingValue(bVector3{c.x - p.x, c.y - p.y, 0.0f}, heli.Forward());
    }
    v.attitude = AttitudeValue(heli.Forward(), heli.Transform.v2.z);
    return v;
}

void SFXObj_Helicopter::FillWords(const uint16_t out[10], const Values& v)
{
    Words[1] = 32767;
    Words[2] = out[2] & 0x7FFFu;
    Words[3] = out[3];
    // The mixer gives the pitch in cents; the event takes a ratio in which 4096 means unchanged.
    Words[4] = out[0];
    Words[5] = Word(Sound::CentsToRatio4096(out[4]), 0, 32767);
    Words[6] = Word(out[5], 0, 25000);
    Words[7] = Word(out[6], 0, 25000);
    Words[8] = uint32_t(v.distance);
    Words[9] = uint32_t(v.speed);
    Words[10] = Word(v.relativeSpeed, -32767, 32767);
    Words[11] = uint32_t(v.acceleration);
    Words[12] = uint32_t(v.climb);
    // The clamp matters for a car exactly behind: its heading of 0x8000 becomes 32767 here, while
    // the mixer input gets it unclamped.
    Words[13] = Word(v.heading, 0, 32767);
    Words[14] = Word(v.attitude, -32767, 32767);
    // Outputs 7 and 8 are crossed: word 15 takes output 8 and word 16 output 7.
    Words[15] = Word(out[8], 0, 32767);
    Words[16] = Word(out[7], 0, 32767);
    Words[17] = Word(out[9], 0, 32767);
    Words[18] = Words[19] = 0;
}

void SFXObj_Helicopter::UpdateParams(float)
{
    const QvX_CarState* heli = Helicopter();
    if (heli == nullptr || state == nullptr || !state->attached || !mEvent.Running())
        return;
    const QvX_CarState* car = CarSoundStates::PlayerCar(0);
    // The nearest listener's car (record 0 on a tie).
    const bVector3* nearest = nullptr;
    float best = 0.0f;
    for (int i = 0; i < Sound::ListenersWithCar() && i < Sound::kListenerCount; ++i) {
        const Sound::ListenerState& l = Sound::Listener(i);
        const float dx = l.CarPosition.x - heli->Position().x, dy = l.CarPosition.y - heli->Position().y,
                    dz = l.CarPosition.z - heli->Position().z;
        const float d = dx * dx + dy * dy + dz * dz;
        // The strict comparison keeps the lower record on a tie; the null test lets the first
        // record in whatever its distance.
        if (nearest == nullptr || d < best) {
            nearest = &l.CarVelocity;
            best = d;
        }
    }
    const Values v = Compute(*heli, car, Sound::Listener(0).CameraPosition, nearest);
    uint16_t out[10] = {};
    // Outputs are read before this frame's inputs are written below, so the words reflect inputs
    // from earlier calls. Without a mixer they are all 0.
    for (int i = 0; i < 10; ++i)
        out[i] = mixIO != nullptr ? mixIO->GetOutput(i) : 0;
    FillWords(out, v);
    for (int w = 1; w <= kWords; ++w)
        mEvent.Set(w, Words[w]);
    mEvent.Notify();
    if (mixIO != nullptr) {
        mixIO->SetInput(0, v.distance);
        mixIO->SetInput(1, v.speed);
        // The mixer gets the smoothed relative speed, whereas word 10 carries the value of this
        // frame alone.
        mixIO->SetInput(2, int32_t(AverageValue()));
        mixIO->SetInput(3, v.acceleration);
        mixIO->SetInput(4, v.climb);
        mixIO->SetInput(5, v.heading);
        mixIO->SetInput(6, v.attitude);
    }
    ++gHelicopterFrames;
    ReportRotor(*heli);
}

// Once a second of the sound output, how far the rotor sounds from the listener and at what level
// the mixer plays it, so that what the output holds can be checked against it.
void SFXObj_Helicopter::ReportRotor(const QvX_CarState& heli)
{
    constexpr int kReported = 600;
    bool onOutput = false;
    const double at = ReportSeconds(&onOutput);
    // Allows one line per whole second for this object and 600 in total over all of them.
    if (!onOutput || ReportedSecond == int(at) || gRotorReports >= kReported)
        return;
    ReportedSecond = int(at);
    ++gRotorReports;
    const bVector3 p = heli.Position(), c = Sound::Listener(0).CameraPosition;
    // This is the true distance, with height in full, unlike the weighted one sent to the event.
    const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    std::printf("sound: the helicopter's rotor plays %.0f m from the listener at level %u at %.3f s of the sound output\n",
                double(std::sqrt(dx * dx + dy * dy + dz * dz)), unsigned(Words[2]), at);
}

namespace HelicopterSound {

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXObj_Helicopter") == 0 ? &CreateHelicopter : nullptr;
}

int FramesSounded() { return gHelicopterFrames; }
int EventsStarted() { return gHelicopterEvents; }

} // namespace HelicopterSound
