#pragma once
// The base of every camera style: the mover that places the camera of one render view while it
// is attached to that view. Enable puts it at the front of the view's mover list (the first mover
// is the active one), Disable takes it out; the camera's mover state word is kept across a
// detach. The renderer sees the mover through eCameraMover: its kind, and the camera it reads.
#include "game/camera/spine/Camera.h"
#include "game/render/device/eView.h"

#include <cstdint>

class CameraAnchor;
class WCollider;

class CameraMover : public eCameraMover {
public:
    enum Kind : int32_t {
        kDriving = 1,
        kDebug = 2,
        kRearViewMirror = 5,
        kTrackCar = 6,
        kTrackCop = 7,
        kSelectCar = 9,
        kRaceStart = 11,
        kUserIce = 15,
        kShowcase = 19,
    };

    // viewIndex -1: no view and no camera (such a mover is never enabled).
    CameraMover(int viewIndex, int kind);
    ~CameraMover() override;
    CameraMover(const CameraMover&) = delete;
    CameraMover& operator=(const CameraMover&) = delete;

    virtual void Update(float dt) { (void)dt; }
    virtual void NotifyA(int value) { (void)value; }
    virtual CameraAnchor* GetAnchor() const { return nullptr; }
    virtual void SetLookBack(bool on) { (void)on; }
    virtual void NotifyB(int value) { (void)value; }
    virtual void SetPov(int pov) { (void)pov; }
    virtual int16_t GetPov() const { return -1; }
    virtual bool IsFirstPersonView() const { return false; }
    virtual bool IsOutsideView() const { return true; }
    virtual bool ShowsAnchorCar() const { return true; }
    virtual bool IsLookingBack() const { return false; }
    virtual float GetDefaultScale() const { return 0.7f; }
    virtual void SetLagImpulse(float value) { (void)value; }
    virtual void SetSecondImpulse(float value) { (void)value; }
    virtual void SetShakeScale(float value) { (void)value; }
    virtual void SetSlipstreamAmount(float value) { (void)value; }
    virtual void SetShakeBoost(float value) { (void)value; }
    virtual void SetCopsAndRobbersMode(bool on) { (void)on; }
    virtual void Reset() {}
    // The next update places the camera at once instead of smoothing towards it (a jump cut).
    virtual void RequestCut() {}
    virtual void Enable();
    virtual void Disable();
    // The camera's look-at point (null without a camera).
    virtual const bVector3* GetTargetPosition() const;

    // The followed car's world id (0 without an anchor).
    uint32_t GetAnchorWorldID() const;

    int32_t GetKind() const { return mKind; }
    int32_t GetViewIndex() const { return mViewIndex; }
    bool IsEnabled() const { return mEnabled; }
    eView* GetView() const { return mView; }
    Camera* GetViewCamera() const { return mCamera; }
    uint32_t GetSavedCameraWord() const { return mSavedCameraWord; }
    // The mover's private world collision probe (null when none could be had).
    WCollider* GetCollider() const { return mCollider; }
    float mScale = 1.0f; // written by the driving action; no camera code reads it

    // Collision corrections of a finished view matrix (driving/CameraAvoid.cpp): moves the eye
    // towards `target` when the world blocks the view and keeps it above the ground (returns
    // blocked); lifts it out of the avoided bodies' boxes and tilts the view to compensate
    // (returns moved). Reaim rebuilds M from `eye` so that `point` shows at (sx, sy) on screen.
    bool KeepTargetVisible(bMatrix4* m, const bVector3& target, bool allowMove, bool reaim);
    bool PushOutOfObstacles(bMatrix4* m, const bVector3& target, const bVector3& velocity, bool allowMove,
                            bool smoothed);
    static void Reaim(bMatrix4* m, const bVector3& eye, const bVector3& point, float sx, float sy);

    // The number of live debug and track-car movers (track streaming reads it).
    static int FreeCameraCount();

    // eCameraMover: what the renderer reads.
    int GetType() const override { return mKind; }
    const eCamera* GetCamera() const override;
    bool HidesRearViewMirror() const override { return IsOutsideView(); }

protected:
    int32_t mKind = 0;
    int32_t mViewIndex = -1;
    bool mEnabled = false;
    eView* mView = nullptr;
    Camera* mCamera = nullptr;
    uint32_t mSavedCameraWord = 0;
    WCollider* mCollider = nullptr;
    // State of the collision corrections.
    float mLineOfSightAverage = 0.0f;
    float mPushOutAverage = 0.0f;
    float mLastRaise = 0.0f;
    float mRaiseSmoothTime = 1.0f / 15.0f;
    float mRaiseVelocity = 0.0f;
    float mSmoothedRaise = 0.0f;
    bVector3 mPreviousRight{0.0f, 0.0f, 0.0f};

private:
    void Detach();
    mutable eCamera mRenderCamera;
};
