#pragma once
// The driving camera action: the default action of a player's view. It follows the view player's
// car, owns that view's driving mover, the mirror mover and the anchor, copies the car's sensors
// into the anchor each frame, picks the point of view, fades the view in after other shots, and
// feeds controller rumble from the car's acceleration and nearby explosions.
#include "game/camera/ITrafficCenter.h"
#include "game/camera/driving/CDActionDriveServices.h"
#include "game/camera/spine/CameraDirector.h"

class CameraAnchor;
class CameraMover;
namespace Pellian {
struct Message;
}

namespace CameraAI {

class CDActionDrive final : public Action, public ITrafficCenter {
public:
    static const ActionName& Name();
    // Made when the view player has settings, a simable and a non-zero world id.
    static Action* Create(Director* director);
    explicit CDActionDrive(Director* director);
    ~CDActionDrive() override;

    void Update(float dt) override;
    void Reset() override;
    const ActionName& GetName() const override { return Name(); }
    CameraMover* GetCameraMover() override { return mDriving; }
    // x > 0 starts a fade-out over x seconds (at four times the fade-in rate).
    void SetParam(float x) override;
    void OnBodyGone(uint32_t worldId) override;
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override;

    // A collision of the followed car.
    void OnCollision(const DriveCollision& collision);
    // A jump-cut message for the car with that world id: the driving camera snaps next update.
    void OnJumpCut(uint32_t worldId);

    CameraMover* GetMirrorMover() const { return mMirror; }
    CameraAnchor* GetAnchor() const { return mAnchor; }
    uint32_t HeldWorldId() const { return mHeld; }
    float GetFade() const { return mFade; }
    // Seconds of fade left (the fade times the fade time).
    float GetFadeIn() const { return mFade * sFadeTime; }
    float GetBarrierTimer() const { return mBarrierTimer; }
    float GetGroundTimer() const { return mGroundTimer; }
    float GetObjectTimer() const { return mObjectTimer; }
    float GetFlashTimer() const { return mFlashTimer; }
    float GetSpeedBreakerBlend() const { return mSpeedBreakerBlend; }

    // Program-wide: the human driver's input reads the first, the automatic triggers the second.
    static bool IsCameraFaded() { return sCameraFaded; }
    static bool AutomaticCamerasSuppressed() { return sSuppressed; }
    static float LastLensValue() { return sLastLens; }
    // Delivers a jump cut to every live driving action.
    static void DeliverJumpCut(uint32_t worldId);
    // Delivers a collision to the driving actions that follow the car with that world id.
    static void DeliverCollision(uint32_t worldId, const DriveCollision& collision);

private:
    void Bind();
    void ForgetCar();
    void DeleteMovers();
    void Sensors(float dt);
    void OnJumpCutMessage(const Pellian::Message& message);

    ViewPlayer mPlayer;
    bool mHasPlayer = false;
    CameraMover* mDriving = nullptr;
    CameraMover* mMirror = nullptr;
    CameraAnchor* mAnchor = nullptr;
    uint32_t mHeld = 0;       // the bound car's world id (0: none)
    bool mResolved = false;   // the body reference resolved this frame
    float mSpeedBreakerBlend = 0.0f;
    int32_t mView = 0;
    int32_t mShownSetting = -1; // the player's camera view last applied (-1: none yet)
    float mBarrierTimer = 0.0f, mGroundTimer = 0.0f, mObjectTimer = 0.0f;
    float mBarrierValue = 0.0f, mObjectValue = 0.0f;
    float mFlashTimer = 0.0f;
    float mFade = 0.0f;
    bool mFadeInFlag = false;
    int32_t mPreviousGear = 0;
    int mSlot = -1; // the registry slot of the jump-cut and collision deliveries
    uint32_t mJumpCutHandler = 0; // the registration of the "MJumpCut" handler (0: none)

    static float sFadeTime;
    static bool sCameraFaded;
    static bool sSuppressed;
    static float sLastLens;
};

} // namespace CameraAI
