#pragma once
// What the camera movers see of the followed car: its world id (0 = following nothing), its
// orientation, position, velocity, speed and acceleration, and the sensor values the following
// actions copy from the car each frame. Also the program-wide list of bodies the cameras avoid.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class CameraAnchor {
public:
    CameraAnchor();

    // Takes the followed body's new matrix and velocity. A move of less than 300 m/s apparent
    // speed replaces the velocity with the one derived from the move and the acceleration with the
    // change of speed along the body's forward axis; a larger jump is a teleport, for which the
    // given velocity and `acceleration` stand.
    void Update(float dt, const bMatrix4& matrix, const bVector3& velocity, const bVector3& acceleration);

    uint32_t mWorldID = 0;
    int32_t mKind = 0;
    bVector3 mDimensions{0.0f, 0.0f, 0.0f};
    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bMatrix4 mOrientation{};
    bVector3 mAcceleration{0.0f, 0.0f, 0.0f};
    bVector3 mVelocity{0.0f, 0.0f, 0.0f};
    float mSpeed = 0.0f;
    float mMaximumSpeed = 0.0f;
    float mEngineSpeed = 0.0f;
    int32_t mWheelCount = 0;
    bool mGrounded = false;
    uint32_t mSurfaceKey = 0; // the surface collection the car stands on (0: the default one)
    float mWheelValueSum = 0.0f;
    float mSideslipAngle = 0.0f;
    float mDriftOnset = 0.0f;
    float mDriftAmount = 0.0f;
    float mSteering = 0.0f;
    float mSlipstream = 0.0f;
    float mBarrierImpact = 0.0f, mGroundImpact = 0.0f, mObjectImpact = 0.0f;
    float mBarrierImpactValue = 0.0f, mObjectImpactValue = 0.0f;
    float mEngineAuxiliary = 0.0f;
    float mUnused[2] = {};
    bool mNitrous = false;
    bool mBraking = false;
    bool mGearEngaged = false;
    bool mHandbrake = false;
    bool mSpare1 = false;
    bool mDriftMode = false;
    bool mSpare2 = false;
    bool mNearRedLine = false;
    bool mSpecialMove = false;
    bool mSpare4 = false;
    bool mGearChanged = false;
    bool mCarAhead = false;
    bool mValid = true;
    bool mSpare3 = false;
    uint32_t mAttachmentValue = 0;
    float mChassisValue = 0.0f;
    float mNitrousAmount = 0.0f;
    float mGearRatio = 0.0f;
};

// The bodies the cameras' line-of-sight tests avoid: each listed once, in the order added.
namespace CameraObstacles {
void Create();
void Destroy();
bool Exists();
// Appends the object unless it is null, already listed, or there is no list.
void Add(const void* object);
// Unlinks the first node holding the object.
void Remove(const void* object);
int Count();
// The object of node i in list order (null outside the list).
const void* At(int i);
} // namespace CameraObstacles
