#pragma once
// What events reach of the cameras, the cinematic animation player and the in-game scene (INIS).
#include "game/core/math/bMatrix.h"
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
    // The player's cop-camera option.
    virtual void SetCopCamEnabled(bool on) = 0;
    virtual bool IsCopCamEnabled() const = 0;
};

class NISCarList;
class NISSceneObject;

// The in-game scene activity; the global instance is the playing scene, null while none plays.
class INIS : public Targets::GlobalInstance<INIS> {
public:
    virtual ~INIS() = default;
    virtual bool MayEnd() const = 0;
    virtual void End() = 0;
    virtual void SetPreMovie(const char* name) = 0;
    virtual void SetPostMovie(const char* name) = 0;
    virtual void Start(const char* sceneName, int32_t cameraTrack, uint32_t startMarker, int32_t value) = 0;
    // The cars the scene drives.
    virtual NISCarList* GetCarList() = 0;
    // 2, 1 or 0.
    virtual void SetPixelation(int mode) = 0;
    virtual void ShowHud(bool show) = 0;
    virtual void GetSceneMatrix(bMatrix4* out) const = 0;
    virtual bool IsCameraTakeRunning() const = 0;
    virtual NISSceneObject* GetSceneObject() = 0;
};

// Ends the playing cinematic when one runs and reports that it may be ended.
inline void EndPlayingCinematic()
{
    INIS* nis = INIS::Get();
    if (nis != nullptr && nis->MayEnd())
        nis->End();
}
