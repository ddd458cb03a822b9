#pragma once
// The driving camera (mover kind 1): follows the player's car in one of nine points of view, each
// a `camera` attribute collection named by the car's `car_visuals` collection. Every frame it
// computes eye, look-at, up and field of view in a frame built around the car, lets its
// behaviours nudge them, eases five cubic followers towards them, composes the view matrix and
// corrects it for the world (collision avoidance) and the car's vibration.
//
// The driving action creates one per player view with the anchor it keeps, calls the setters
// every frame and deletes it when the view leaves the driving camera.
#include "game/camera/driving/CameraSettings.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraSmoothing.h"

#include <cstdint>

class DCBehavior;

class DrivingCameraMover : public CameraMover {
public:
    // cameraSetKey: the car's car_visuals collection key (0 or unknown: the "default" one).
    DrivingCameraMover(int viewIndex, CameraAnchor* anchor, uint32_t cameraSetKey, int pov, bool allowBlend);
    ~DrivingCameraMover() override;

    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }
    void SetLookBack(bool on) override;
    void SetPov(int pov) override;
    int16_t GetPov() const override { return int16_t(mPov); }
    bool IsFirstPersonView() const override;
    bool IsOutsideView() const override;
    bool ShowsAnchorCar() const override;
    bool IsLookingBack() const override { return mLookBack; }
    void SetLagImpulse(float value) override { mLag.value = value; }
    void SetSecondImpulse(float value) override { (void)value; }
    void SetShakeScale(float value) override { mShakeScale = value; }
    void SetSlipstreamAmount(float value) override { mSlipstreamAmount = value; }
    void SetShakeBoost(float value) override { mShakeBoost = value; }
    void SetCopsAndRobbersMode(bool on) override { mCopsAndRobbers = on; }
    void Reset() override;
    // A jump cut: the next update snaps to its targets instead of smoothing (the flag lasts one
    // update).
    void RequestCut() override { mSnap = true; }

    // Evaluation of the current camera's record arrays at the smoothed speed (see CameraSettings).
    float EvaluateRange(uint32_t nameKey) const;
    float EvaluateReaction(uint32_t nameKey) const;
    float EvaluateCurve(uint32_t nameKey) const;

    // Read-only views for tests and the debug display.
    const DriveCamSettings& GetSettings() const { return mSettings; }
    uint32_t GetCameraSetKey() const { return mCameraSet.GetCollectionKey(); }
    uint32_t GetCameraKey() const { return mSettings.GetCollectionKey(); }
    int GetSplitColumn() const { return mSplitColumn; }
    bool GetSnap() const { return mSnap; }
    bool IsTargetBlocked() const { return mTargetBlocked; }
    float GetSettleTimer() const { return mSettleTimer; }
    float GetSmoothedSpeed() const { return mSmoothedSpeed; }
    float GetLagValue() const { return mLag.value; }
    const tAverage<bVector3>& GetAccelerationAverage() const { return *mAccelerationAverage; }
    const tAverage<bVector3>& GetVelocityAverage() const { return *mVelocityAverage; }
    const DC::Cubic1D& GetFovFollower() const { return mFov; }
    const DC::Cubic3D& GetEyeFollower() const { return mEye; }
    const DC::Cubic3D& GetLookAtFollower() const { return mLookAt; }
    const DC::Cubic3D& GetUpFollower() const { return mUp; }
    const DC::Cubic3D& GetDirectionFollower() const { return mDirection; }
    const bMatrix4& GetLastMatrix() const { return mLastMatrix; }
    DCBehavior* GetBehaviour(int index) const;

    // The camera frame (rows: forward, side, up; translation the car position).
    void BuildCameraFrame(bMatrix4* out) const;

    struct Spring {
        float smoothTime = 0.5f;
        float velocity = 0.0f;
        float value = 0.0f;
    };
    struct Angle {
        float smoothTime = 0.0f;
        float velocity = 0.0f;
        float value = 0.0f;
    };

private:
    void StartFromAnchor();
    void UpdateAverages();
    void ApplyCameraValues();
    void DirectionStep(bool outside);
    void AlternateDirectionStep(bool outside);
    void Compose(bMatrix4* out, bool outside, bool alternate) const;
    void ApplyVibration(bMatrix4* m);
    void BindCameraForPov(int pov);
    DriveCamContext Context() const;

    CameraAnchor* mAnchor = nullptr;
    bVector3 mPivot{0.0f, 0.0f, 0.0f};
    bVector3 mCurrentDirection{1.0f, 0.0f, 0.0f};
    Angle mPitch, mYaw;
    tAverage<bVector3>* mAccelerationAverage = nullptr;
    tAverage<bVector3>* mVelocityAverage = nullptr;
    float mSmoothedSpeed = 0.0f;
    DCBehavior* mBehaviours[9] = {};
    int mBehaviourCount = 0;
    DC::Cubic1D mFov;
    DC::Cubic3D mDirection, mUp, mEye, mLookAt;
    bool mSnap = false;
    bool mLookBack = false;
    int32_t mSplitColumn = 0;
    bool mForcePov = true;
    int32_t mPov = 0;
    bool mCopsAndRobbers = false;
    bool mTargetBlocked = false;
    Spring mLag;
    float mShakeScale = 1.0f;
    float mShakeBoost = 0.0f;
    float mSlipstreamAmount = 0.0f;
    float mSettleTimer = 0.5f;
    int32_t mLastGroundTime = 0;
    Attrib::Instance mCameraSet;
    DriveCamSettings mSettings;
    bMatrix4 mLastMatrix{};
};

// The corner-cycling state of point of view 6, shared by every driving camera.
struct DriveCamCorners {
    int corner = 0;
    int lastSlot = -1;
    int16_t pan = 0;
    float slide = 0.0f;
};
DriveCamCorners& DriveCamCornerState();
void InstallDrivingCameraMover();
