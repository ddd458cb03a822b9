#pragma once
// The orbit camera of the car showroom and photo mode: it circles a base point at a pitch, yaw and
// distance, with a roll about the view axis, a field of view and a depth-of-field distance. The
// screens set the orbit at once, start an eased transition to a new one, or drive it by rates.
#include "game/camera/spine/CameraMover.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// Degrees unless stated.
struct OrbitParams {
    float pitch = 0.0f, pitchMax = 0.0f, pitchMin = 0.0f;
    float yaw = 0.0f, yawMax = 0.0f, yawMin = 0.0f;
    float distance = 0.0f; // metres
    float roll = 0.0f;
    float fieldOfView = 40.0f;
    float depthOfField = 0.0f; // metres; 0 = off
};

class SelectCarCameraMover final : public CameraMover {
public:
    enum State : int32_t { kTransition = 0, kManual = 1, kSettled = 2 };

    // What the mover asks of the game: photo mode during a race, the game-flow state.
    struct Context {
        bool photoModeInRace = false;
        int32_t gameFlowState = 0; // 6 is the race world
    };
    static Context (*ContextSource)();

    explicit SelectCarCameraMover(int view);

    void SetBasePoint(const bVector3& point) { mBase = point; }
    // pyd = (pitch, yaw, distance).
    void SetOrbit(const bVector3& pyd, float roll, float fieldOfView, const bVector3& lookAtOffset);
    void SetLimits(float yawMin, float yawMax, float pitchMin, float pitchMax);
    void StartTransition(const bVector3& pyd, float roll, float fieldOfView, const bVector3& lookAtOffset,
                         float duration, float damping, int32_t halfCycles);
    void SetZoomRate(float rate, bool snap);
    void SetPitchRate(float rate, bool snap);
    void SetYawRate(float rate, bool snap);
    void SetDepthOfField(float metres) { mOrbit.depthOfField = metres; }
    void Update(float dt) override;

    // The eased factor at u (0..1) for the damping and half-cycles.
    static float EasedFactor(float u, float damping, int32_t halfCycles);
    // The view matrix of the orbit (and the eye it puts the camera at).
    void BuildOrbitMatrix(bMatrix4* view, bVector3* eye) const;

    State GetState() const { return mState; }
    const OrbitParams& GetOrbit() const { return mOrbit; }
    const OrbitParams& GetEnd() const { return mEnd; }
    const bVector3& GetLookAtOffset() const { return mOffset; }
    float GetElapsed() const { return mElapsed; }
    float GetDuration() const { return mDuration; }

private:
    void Snap();
    float Eased(float dt);

    State mState = kManual;
    OrbitParams mOrbit;
    bVector3 mOffset{0.0f, 0.0f, 0.0f};
    bVector3 mBase{0.0f, 0.0f, 0.0f};
    OrbitParams mStart;
    bVector3 mStartOffset{0.0f, 0.0f, 0.0f}, mStartBase{0.0f, 0.0f, 0.0f};
    OrbitParams mEnd;
    bVector3 mEndOffset{0.0f, 0.0f, 0.0f}, mEndBase{0.0f, 0.0f, 0.0f};
    float mZoomRate = 0.0f, mPitchRate = 0.0f, mYawRate = 0.0f, mFovRate = 0.0f, mRollRate = 0.0f;
    float mDamping = 7.0f;
    int32_t mHalfCycles = 1;
    float mElapsed = 0.0f;
    float mDuration = 1.0f;
};
