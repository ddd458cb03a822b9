#pragma once
// The showcase shot: the camera orbits nothing, it holds a fixed yaw, pitch and distance around
// the followed car and looks at a point a little ahead of it. No smoothing of its own.
#include "game/camera/spine/CameraMover.h"

class ShowcaseCameraMover : public CameraMover {
public:
    // `flip` puts the camera on the car's other side (yaw -90 instead of 90).
    ShowcaseCameraMover(int view, CameraAnchor* anchor, bool flip);

    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }
    void Reset() override;

    // The pitch is raised to at least 3 degrees before every use, and stored raised.
    void SetPitch(float degrees) { mPitch = degrees; }
    float GetPitch() const { return mPitch; }
    float GetYaw() const { return mYaw; }
    const bMatrix4& GetViewMatrix() const { return mViewMatrix; }

private:
    void ComputeView();

    CameraAnchor* mAnchor;
    float mYaw;
    float mPitch = 10.0f;
    float mDistance = 5.0f;
    bVector3 mLookOffset{2.0f, 0.0f, 0.0f};
    float mFieldOfView = 90.0f;
    float mFocusDistance = 0.0f;
    float mFocusRange = 0.0f;
    bMatrix4 mViewMatrix{};
};
