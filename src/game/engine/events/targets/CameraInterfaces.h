#pragma once
// What events reach of the cameras, the cinematic animation player and the in-game scene (INIS).
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/TargetInstance.h"

class ICameraServices : public Targets::GlobalInstance<ICameraServices> {
public:
    virtual ~ICameraServices() = default;
    // CAnimPlayer::ReleaseCurrentScene.
    virtual void ReleaseCurrentScene() = 0;
    // CameraAI::SetMoverValue: the camera director of the vehicle's view passes the value to the
    // mover of its current action.
    virtual void SetMoverValue(IVehicle* vehicle, float value) = 0;
    // CameraAI::TryJumpCamera.
    virtual void TryJumpCamera(ISimable* car) = 0;
    // CameraAI::StartCrashCamera.
    virtual void StartCrashCamera(IPlayer* player, float seconds) = 0;
    // Camera::SetCopCamEnabled.
    virtual void SetCopCamEnabled(bool on) = 0;
};

// The in-game scene activity; the global instance is null while no scene plays.
class INIS : public Targets::GlobalInstance<INIS> {
public:
    virtual ~INIS() = default;
    virtual bool MayEnd() const = 0;
    virtual void End() = 0;
};

// Ends the playing cinematic when one runs and reports that it may be ended.
inline void EndPlayingCinematic()
{
    INIS* nis = INIS::Get();
    if (nis != nullptr && nis->MayEnd())
        nis->End();
}
