// The 3-D position controllers' update: the listener choice, distances, azimuths, radial speeds
// and pass-by flags written into the controller's mixer inputs.
#include "game/audio/SFXCTL_3DObjPos.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

float Pos3DHorizontalDistance(const bVector2& a, const bVector2& b)
{
    const float x = a.x - b.x, y = a.y - b.y;
    return std::sqrt(x * x + y * y);
}

float Pos3DDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Both values must be nonzero: -3 to 2 counts, while a step from or to 0 does not, so the first
// speed after the 0.0 start value raises no flag.
bool Pos3DSignChanged(float previous, float now) { return (previous < 0.0f && now > 0.0f) || (previous > 0.0f && now < 0.0f); }

// Turns a constructor into a plain function pointer that the table below can hold. The object
// keeps the record's pointer, so the record must outlive it.
template <class T>
AudioMemBase* Pos3DCreate(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

struct Pos3DClass {
    const char* name;
    SndCreateFunc create;
};

const Pos3DClass kPos3DClasses[] = {
    {"SFXCTL_3DObjPos", &Pos3DCreate<SFXCTL_3DObjPos>},
    {"SFXCTL_3DCarPos", &Pos3DCreate<SFXCTL_3DCarPos>},
    {"SFXCTL_3DRearPos", &Pos3DCreate<SFXCTL_3DRearPos>},
    {"SFXCTL_3DAIRearPos", &Pos3DCreate<SFXCTL_3DAIRearPos>},
    {"SFXCTL_3DFrontPos", &Pos3DCreate<SFXCTL_3DFrontPos>},
    {"SFXCTL_3DTrafficPos", &Pos3DCreate<SFXCTL_3DTrafficPos>},
    {"SFXCTL_3DHelicopterPos", &Pos3DCreate<SFXCTL_3DHelicopterPos>},
    {"SFXCTL_3DRightWheelPos", &Pos3DCreate<SFXCTL_3DRightWheelPos>},
    {"SFXCTL_3DLeftWheelPos", &Pos3DCreate<SFXCTL_3DLeftWheelPos>},
    {"SFXCTL_3DFrontLeftWheelPos", &Pos3DCreate<SFXCTL_3DFrontLeftWheelPos>},
    {"SFXCTL_3DFrontRightWheelPos", &Pos3DCreate<SFXCTL_3DFrontRightWheelPos>},
    {"SFXCTL_3DRearRightWheelPos", &Pos3DCreate<SFXCTL_3DRearRightWheelPos>},
    {"SFXCTL_3DRearLeftWheelPos", &Pos3DCreate<SFXCTL_3DRearLeftWheelPos>},
    {"SFXCTL_3DLeftWindPos", &Pos3DCreate<SFXCTL_3DLeftWindPos>},
    {"SFXCTL_3DRightWindPos", &Pos3DCreate<SFXCTL_3DRightWindPos>},
    {"SFXCTL_3DWooshPos", &Pos3DCreate<SFXCTL_3DWooshPos>},
    {"SFXCTL_3DMomentPos", &Pos3DCreate<SFXCTL_3DMomentPos>},
    {"SFXCTL_3DCopPos", &Pos3DCreate<SFXCTL_3DCopPos>},
    {"SFXCTL_3DColPos", &Pos3DCreate<SFXCTL_3DColPos>},
    {"SFXCTL_3DScrapePos", &Pos3DCreate<SFXCTL_3DScrapePos>},
    {"SFXCTL_3DVoiceActorPos", &Pos3DCreate<SFXCTL_3DVoiceActorPos>},
};

} // namespace

SndCreateFunc SFXCTL_3DCreateFor(const char* className)
{
    for (const Pos3DClass& c : kPos3DClasses)
        if (std::strcmp(c.name, className) == 0)
            return c.create;
    return nullptr;
}

void SFXCTL_3DObjPos::SetInput(int word, int32_t value)
{
    if (mixIO != nullptr)
        mixIO->SetInput(word, value);
}

int32_t SFXCTL_3DObjPos::GetInput(int word) const { return mixIO != nullptr ? mixIO->GetInput(word) : 0; }

void SFXCTL_3DObjPos::StopAll()
{
    // The pointers are borrowed, never copied. Clearing `Position` sends the next UpdateParams
    // down the unplaced path until a position is bound again.
    Position = nullptr;
    Forward = nullptr;
}

void SFXCTL_3DObjPos::WriteUnplaced()
{
    // A measured distance is a square root and so never negative, which lets -1 in inputs 0 and 1
    // mark an unplaced sound; the azimuths get 0.
    SetInput(3, 0);
    SetInput(1, -1);
    SetInput(2, 0);
    SetInput(0, -1);
}

void SFXCTL_3DObjPos::UpdateParams(float)
{
    if (Position == nullptr) {
        WriteUnplaced();
        SetInput(15, int32_t(uint32_t(GetInput(15)) & ~1u));
        return;
    }
    SetInput(15, int32_t(uint32_t(GetInput(15)) | 1u));
    SetInput(11, ListenerIndex);
    SelectListener(0);

    // Radial speeds: not while the game state blocks sound, nor without a velocity.
    if (QvXSound::IsBlockedByGameState() || Velocity == nullptr)
        return;
    const Sound::ListenerState& r = Sound::Listener(ListenerIndex);
    // Speeds are taken relative to the listener, so a sound keeping pace with the car gives 0.
    // Projected on the direction from listener to sound, closing in is negative: a sound straight
    // ahead approaching at 5 gives -5 and writes -500 to input 13.
    const bVector3 vCar = *Velocity - r.CarVelocity;
    const bVector3 vCam = *Velocity - r.CameraVelocity;
    const bVector3 dCar = Sound::Normalise3(*Position - r.CarPosition);
    const bVector3 dCam = Sound::Normalise3(*Position - r.CameraPosition);
    // The old speeds must be saved before the new ones overwrite them, or no sign change could be
    // seen. After an early return above they keep the values of the last full update.
    PreviousRadialSpeedToCar = RadialSpeedToCar;
    PreviousRadialSpeedToCamera = RadialSpeedToCamera;
    RadialSpeedToCar = Pos3DDot(vCar, dCar);
    RadialSpeedToCamera = Pos3DDot(vCam, dCam);
    uint32_t flags = uint32_t(GetInput(15));
    if (Pos3DSignChanged(PreviousRadialSpeedToCar, RadialSpeedToCar))
        flags |= 0x80000000u;
    if (Pos3DSignChanged(PreviousRadialSpeedToCamera, RadialSpeedToCamera))
        flags |= 0x40000000u;
    SetInput(15, int32_t(flags));
    SetInput(13, int32_t(100.0f * RadialSpeedToCar));
    SetInput(14, int32_t(100.0f * RadialSpeedToCamera));
}

void SFXCTL_3DObjPos::SelectListener(int)
{
    // `Position` must be bound here; UpdateParams checks it before calling.
    const bVector2 s{Position->x, Position->y};
    ListenerIndex = 0;
    const QvXSound* sound = QvXSound::Get();
    if (sound != nullptr && sound->speechModeSelector != 0) {
        // The choice goes by the horizontal distance to the cars, not the cameras, and a tie goes
        // to listener 1. With `speechModeSelector` 0 it stays at listener 0.
        const float to1 = Pos3DHorizontalDistance(s, Sound::Listener(1).CarPosition2D);
        const float to0 = Pos3DHorizontalDistance(s, Sound::Listener(0).CarPosition2D);
        ListenerIndex = to1 <= to0 ? 1 : 0;
    }
    const Sound::ListenerState* r = &Sound::Listener(ListenerIndex);
    // `Camera` is null until the record is first filled, so the first player's record stands in;
    // when that has no camera either, the unplaced values are written.
    if (r->Camera == nullptr)
        r = &Sound::Listener(0);
    if (r->Camera == nullptr) {
        WriteUnplaced();
        return;
    }
    SetInput(3, int32_t(Sound::Azimuth(s, r->CameraPosition2D, r->CameraFacing2D)));
    SetInput(1, int32_t(100.0f * Pos3DHorizontalDistance(s, r->CameraPosition2D)));
    SetInput(2, int32_t(Sound::Azimuth(s, r->CarPosition2D, r->CarFacing2D)));
    SetInput(0, int32_t(100.0f * Pos3DHorizontalDistance(s, r->CarPosition2D)));
}

// ---- the rear position ----

void SFXCTL_3DRearPos::InitSFX()
{
    OwnPosition = bVector3{};
    // The base class reads `OwnPosition` through this pointer, so rewriting the member each update
    // is enough to move the sound.
    SetPosition(&OwnPosition);
    const QvX_CarState* car = state != nullptr ? static_cast<const QvX_CarState*>(state->owner) : nullptr;
    if (car != nullptr)
        SetForward(&car->Forward());
}

void SFXCTL_3DRearPos::UpdateOwnPosition()
{
    const QvX_CarState* car = state != nullptr ? static_cast<const QvX_CarState*>(state->owner) : nullptr;
    if (car == nullptr)
        return;
    const bVector3 p = car->Position();
    const bVector3 f = car->Forward();
    float k;
    const QvXCar* carState = CarStateOf(state);
    if (ManagerSlot() == 2) {
        k = -4.0f;
    } else if (ManagerSlot() == 1 && carState != nullptr &&
               (carState->DrivingCameraView == 0 || carState->DrivingCameraView == 1)) {
        k = -2.0f;
    } else {
        const Sound::ListenerState& r = Sound::Listener(std::clamp(state->stateIndex, 0, 1));
        const float d = Pos3DHorizontalDistance(bVector2{p.x, p.y}, bVector2{r.CameraPosition.x, r.CameraPosition.y});
        // When the camera is within 1 unit of the car, the sound slips back behind it: d = 0.25
        // gives k = -0.75. From d = 1 on, k is 0 and the sound sits at the car's own position.
        k = std::min(0.0f, d - 1.0f);
    }
    OwnPosition = p + f * k;
}

void SFXCTL_3DRearPos::UpdateParams(float dt)
{
    // Must run first, since the base update measures from `OwnPosition`; the other order would lag
    // one update behind.
    UpdateOwnPosition();
    SFXCTL_3DObjPos::UpdateParams(dt);
}
