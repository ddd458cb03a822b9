#pragma once
// One race car lent to a cut-scene: the controller plays the car's authored animation and pushes
// the pose into the vehicle each frame, with the velocities between frames, and at the end hands
// the car back moving with the velocity its animation has at the scene's release time. Animation
// poses are in the world convention (z up) relative to the scene's placement; the vehicle's body
// uses the simulation convention: a position (x, y, z) becomes (-y, z, x), a rotation (x, y, z, w)
// becomes (-y, z, x, -w).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

// The car's animation: its duration and its body pose at a time.
class NISCarAnimation {
public:
    virtual ~NISCarAnimation() = default;
    virtual float Duration() const = 0;
    // The body's position and rotation quaternion (x, y, z, w) at `time`, scene-relative world
    // convention; false when the animation has no body channel.
    virtual bool Sample(float time, bVector3* position, bVector4* rotation) const = 0;
    // The "CarMeta" and "CarMetaB" position channels at `time`; false without them.
    virtual bool SampleMeta(float time, bVector3* meta, bVector3* metaB) const
    {
        (void)time, (void)meta, (void)metaB;
        return false;
    }
    // The "CarAudio" and "CarAudioB" position channels at `time`; false without them.
    virtual bool SampleAudio(float time, bVector3* audio, bVector3* audioB) const
    {
        (void)time, (void)audio, (void)audioB;
        return false;
    }
};

// The lent vehicle as the controller drives it (simulation convention).
class NISCarVehicle {
public:
    virtual ~NISCarVehicle() = default;
    virtual bool IsReady() const { return true; }
    virtual void GetBody(bVector3* position, bVector4* rotation) const = 0;
    // Places the body, zeroes its velocities and cancels its accumulated force and torque.
    virtual void PlaceHard(const bVector3& position, const bVector4& rotation) = 0;
    virtual void SetVelocities(const bVector3& linear, const bVector3& angular) = 0;
    // Cancels the force and torque the body has gathered this tick (the car is handed back with
    // only the velocities it is given).
    virtual void CancelForces() {}
    virtual void SetTransmissionMode(int mode) { (void)mode; }
    // The chassis's cinematic control value (-100..100 each step, 0 when the car is handed back).
    virtual void SetSceneControl(float value) { (void)value; }
    // The six driver controls in their getters' order (the sixth a flag).
    virtual void SetControls(float steering, float second, float third, float fourth, float fifth, bool flag)
    {
        (void)steering, (void)second, (void)third, (void)fourth, (void)fifth, (void)flag;
    }
    // The chassis's speed along the car's forward axis (with its flag).
    virtual void SetChassisSpeed(float speed, int flag) { (void)speed, (void)flag; }
    // The attachment system's two values.
    virtual void SetAttachmentValues(float first, float second) { (void)first, (void)second; }
    // After the body was placed hard: the attachment system's post-move update.
    virtual void AfterHardPlacement() {}
    // A helicopter flies its animation as it stands: no ground, no tilt.
    virtual bool IsHelicopter() const { return false; }
    // The driver class (5: a car the scene drives itself).
    virtual int DriverClass() const { return 0; }
    // The ground below `at` (simulation convention: the height is y): its height and normal;
    // false when there is none.
    virtual bool CastGround(const bVector3& at, float* height, bVector3* normal)
    {
        (void)at, (void)height, (void)normal;
        return false;
    }
    // The vehicle places itself on the ground at `at`, turned as `rotation`; its body's height
    // afterwards, false when it cannot.
    virtual bool PlaceOnGround(const bVector3& at, const bVector4& rotation, float* bodyHeight)
    {
        (void)at, (void)rotation, (void)bodyHeight;
        return false;
    }
    // Pulls the body toward the pose (its blending); without blending the body is placed.
    virtual void Blend(const bVector3& position, const bVector4& rotation) { PlaceHard(position, rotation); }
    virtual void ResetBlend() {}
};

class CNISCarController {
public:
    static constexpr float kJumpSpeed = 150.0f;

    // Binds the car (index i, car number i + 1) with the scene's placement and release time; the
    // controller does not own the vehicle or the animation.
    void Bind(int index, NISCarVehicle* vehicle, NISCarAnimation* animation, const bMatrix4& placement,
              float releaseTime);
    void SetTime(float t);
    void Advance(float dt);
    // Hands the car back: transmission mode 0, scene control 0, the animation's velocities at the
    // release time; also for a car released earlier.
    void Release();
    // The car's engine sound as the scene animates it: x, y, z of the "CarAudio" channel and x, y
    // of the "CarAudioB" channel at the controller's time (zeros for channels the animation lacks);
    // false while no ready vehicle is bound.
    bool GetAudioChannels(float out[5]) const;
    // Whether the car's animation has the "CarAudio" channels at all (a scene without them does
    // not speak for the car's engine sound).
    bool AnimatesAudio() const;

    // The animation's body channel at the controller's time (the scene's local frame, world
    // convention) and the pose it targets (simulation convention, before the ground is
    // followed); false while nothing is bound or the animation has no body.
    bool AnimatedBody(bVector3* channel, bVector3* target) const;
    NISCarVehicle* Vehicle() const { return mVehicle; }

    bool released = false;
    float time = 0.0f;
    float fraction = 0.0f;
    float releaseTime = 0.0f;
    bVector3 linearVelocity{0, 0, 0};
    bVector3 angularVelocity{0, 0, 0};
    float steeringOutput = 0.0f;
    // The cut-scene's placement mode is 0: the car keeps one height offset from its animation
    // instead of following the terrain.
    bool fixedOffset = false;
    // How far the car's body stands above its animated place, once established (a character
    // bound to the car takes it).
    float groundOffset = 0.0f;
    bool offsetEstablished = false;
    // The terrain of the last step (simulation convention).
    bVector3 groundNormal{0.0f, 1.0f, 0.0f};
    float groundHeight = 0.0f;
    int index = -1;
    bool bound() const { return mVehicle != nullptr; }

private:
    void Drive(float dt, bool snap);
    // The animated pose at t in the simulation convention, placed by the scene's placement.
    bool TargetPose(float t, bVector3* position, bVector4* rotation) const;
    void ComputeVelocities(float dt, const bVector3& position, const bVector4& rotation, bool snap);
    float Duration() const;
    // The body channel's height above the scene's spot (world z) at t; 0 without the channel.
    float LocalHeight(float t) const;
    // Computed once, then cached (0 while it cannot be established).
    float GroundOffset(const bVector3& position, const bVector4& rotation, float localHeight);
    // Follows the terrain: height from the ground below, rotation tilted to its smoothed normal.
    void FollowGround(bVector3* position, bVector4* rotation, float localHeight, bool snap);
    // The controls the animation's meta channels give, handed to the vehicle.
    void DriveControls(const bVector4& rotation);

    NISCarVehicle* mVehicle = nullptr;
    NISCarAnimation* mAnimation = nullptr;
    bMatrix4 mPlacement{};
    bVector3 mPrevPosition{0, 0, 0};
    bVector4 mPrevRotation{0, 0, 0, 1};
    bool mPlaced = false;
};
