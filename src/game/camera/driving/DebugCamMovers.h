#pragma once
// The two developer cameras, driven by the debug actions of a game pad: a free-flying world camera
// (up and down, along the view, strafe, turn and tilt, two speed boosts, and putting the player's
// car down under the camera) and an orbit around the watched vehicle whose yaw follows the
// vehicle's direction of travel. Their eye and look-at points are program-wide.
#include "game/camera/spine/CameraMover.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class ActionQueue;

namespace DebugCam {

// What the debug cameras ask of the game (simulation axes where stated).
struct WatchedState {
    bVector3 position{0.0f, 0.0f, 0.0f}; // simulation space
    bool hasVelocity = false;
    bVector3 velocity{0.0f, 0.0f, 0.0f}; // simulation space, the rigid body's
};

class IServices {
public:
    virtual ~IServices() = default;
    // Puts the first local player's vehicle 3.0 above the ground found below `cameraPosition`.
    virtual void DropPlayerCar(const bVector3& cameraPosition) { (void)cameraPosition; }
    // The watched vehicle (false: none is watched).
    virtual bool GetWatched(WatchedState* out) { (void)out; return false; }
};
IServices& Services();
IServices* InstallServices(IServices* services);

// Program-wide debug camera variables.
extern bVector3 WorldEye, WorldLookAt, CarEye, CarLookAt;
extern bool Turbo, SuperTurbo;

// The input response curve applied to every input value.
float InputResponse(float v);
// 7.16 with super turbo, else 3.06 with turbo, else 1.
float SpeedMultiplier();

} // namespace DebugCam

// Shared input state of both debug movers.
class DebugCameraMover : public CameraMover {
public:
    DebugCameraMover(int view, int port, const char* name);
    ~DebugCameraMover() override;
    ActionQueue* GetQueue() const { return mQueue; }

    float mVerticalSpeed = 0.0f;
    float mLevelSpeed = 0.0f;
    float mViewSpeed = 0.0f;
    float mStrafeSpeed = 0.0f;
    int16_t mYawRate = 0;
    int16_t mPitchRate = 0;

protected:
    // Drains the queue; `world` selects the world camera's reading of the actions.
    void ReadInput(bool world);

    int32_t mPort = 0;
    float mSavedNearClip = 0.5f;
    ActionQueue* mQueue = nullptr;
};

class DebugWorldCameraMover final : public DebugCameraMover {
public:
    DebugWorldCameraMover(int view, const bVector3& eye, const bVector3& lookAt, int port);
    void Update(float dt) override;
};

class DebugCarCameraMover final : public DebugCameraMover {
public:
    DebugCarCameraMover(int view, const bVector3& eye, const bVector3& lookAt, int port);
    void Update(float dt) override;

    float GetDistance() const { return mDistance; }
    float GetPitch() const { return mPitch; }
    float GetYaw() const { return mYaw; }
    const bVector3& GetTravelDirection() const { return mTravel; }

private:
    float mDistance = 10.0f;
    float mPitch = 0.001f;
    float mYaw = 0.0f;
    bVector3 mTravel{0.0f, 0.0f, 0.0f};
    bVector3 mLookAt{0.0f, 0.0f, 0.0f};
};
