#pragma once
// What events reach of the camera side beside ICameraServices: the camera directors (special shots:
// cop camera, tracking a car, director actions), the cinematic moment, camera
// shake and the cinematic-camera (ICE) player. Each service is a global instance, null while it does
// not exist; a caller that finds none does nothing.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

class IVehicle;

// The camera directors. The camera side refuses every special shot while an online game is active
// or an in-game scene plays.
class CameraAI : public Targets::GlobalInstance<CameraAI> {
public:
    virtual ~CameraAI() = default;
    // The director of the vehicle's view picks a nearby cop car and switches to it; the cop car or null.
    virtual IVehicle* TryCopCam(IVehicle* vehicle) = 0;
    // Switches the vehicle's view to the cop camera on `target` when nothing blocks the view; true
    // when it switched.
    virtual bool TryCopCamOn(IVehicle* vehicle, IVehicle* target) = 0;
    // Tracks `target` for `seconds` when it lies in the same track section as the view's camera.
    virtual void TrackCar(IVehicle* vehicle, IVehicle* target, float seconds) = 0;
    // The director of `view` switches to the action whose key is the attribute key of `actionName`.
    virtual void SetDirectorAction(int view, const char* actionName) = 0;
};

// The cinematic moment: a named shot the camera director plays (cleared with "", -1, 0).
class CinematicMoment : public Targets::GlobalInstance<CinematicMoment> {
public:
    virtual ~CinematicMoment() = default;
    virtual void Set(const char* momentName, int32_t genericTrackIndex, int32_t momentKind) = 0;
};

// Camera shake channels.
class CameraShake : public Targets::GlobalInstance<CameraShake> {
public:
    virtual ~CameraShake() = default;
    virtual void Start(int channel, const bVector3& direction) = 0;
};

// The cinematic-camera player of in-game scenes.
class ICEPlayer : public Targets::GlobalInstance<ICEPlayer> {
public:
    virtual ~ICEPlayer() = default;
    virtual void SetPaused(bool paused) = 0;
};
