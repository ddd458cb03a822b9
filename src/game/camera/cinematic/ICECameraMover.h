#pragma once
// The cinematic camera: each camera update it turns the playing take into a camera matrix (rows
// forward, side, up, position): the "MAIN" channel's eye and look in the space each asks for, the
// follow options (lag, bungee, no-roll, lock to the car's render orientation), the dutch roll, the
// lens, the camera shake (recorded or procedural), the avoidance of scenery and cars, then the user
// channels, and hands the result to the view's camera.
#include "game/camera/cinematic/ICEElementTable.h"
#include "game/camera/spine/CameraSmoothing.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class ICECamera;
class ICECameraAnchor;
class ICETake;
struct ICETakeData;

class ICECameraMover {
public:
    static constexpr int kShakeTakeCount = 14;

    // Takes ownership of the anchor and the camera; the take may be null.
    ICECameraMover(ICECameraAnchor* anchor, ICETake* take, ICECamera* camera);
    virtual ~ICECameraMover();
    ICECameraMover(const ICECameraMover&) = delete;
    ICECameraMover& operator=(const ICECameraMover&) = delete;

    void AttachShakeTakes();
    void Update(float dt);
    void UpdateSim(float dt);
    void Restart();

    void SetTake(ICETake* take) { mTake = take; }
    ICETake* GetTake() const { return mTake; }
    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }
    float GetTimeScale() const { return mTimeScale; }
    float GetHeldTime() const { return mHeldTime; }
    bool IsLockedToRenderObject() const { return mLockToRenderObject; }
    ICECamera* GetCamera() const { return mCamera; }
    ICECameraAnchor* GetAnchor() const { return mAnchor; }
    const ICETake* GetShakeTake(int slot) const { return mShakeTakes[slot]; }
    int GetLastMainSegment() const { return mLastMainSegment; }
    const bVector3& GetBungeePosition() const { return mBungeePosition; }
    // The matrix of the last update (tests and the run report).
    const bMatrix4& GetLastMatrix() const { return mLastMatrix; }
    // A take block is about to go: shake takes attached to it are detached.
    void OnTakeDataReleased(const ICETakeData* data);

private:
    struct Frame {
        bVector3 f, s, u, o;
    };
    void Heading(float dt);
    bVector3 PointInSpace(const bVector3& p, int space, int avatar, bool noRoll, bool lag, bool bungee, float time);
    bVector3 LagOffset(float dt);
    void BuildMatrix(bMatrix4* m, const bVector3& eye, const bVector3& look, int dutch, bool sceneUp, bool lock);
    void Shake(bMatrix4* m);
    void AnchorValues(bMatrix4* matrix, bVector3* position, bVector3* velocity, bVector3* acceleration) const;

    ICECameraAnchor* mAnchor;
    DC::Cubic3D mLag;
    DC::Cubic3D mHeading;
    ICETake* mTake;
    ICETake* mShakeTakes[kShakeTakeCount] = {};
    bVector3 mBungeePosition{0.0f, 0.0f, 0.0f};
    bVector3 mBungeeForward{1.0f, 0.0f, 0.0f};
    int32_t mLastMainSegment = -1;
    float mTimeScale = 1.0f;
    float mHeldTime = 0.0f;
    bool mLockToRenderObject = false;
    bool mPaused = false;
    ICECamera* mCamera;
    bMatrix4 mLastMatrix{};
};

// Small vector helpers of the cinematic camera (zero vectors normalise to (0, 0, 1)).
bVector3 ICENormalise(const bVector3& v);
bVector3 ICECross(const bVector3& a, const bVector3& b);
