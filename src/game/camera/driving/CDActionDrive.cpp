/*
 * Drives the camera of one view while its player has a car. Bind follows the player's current car
 * and builds an anchor (the car's state as the camera sees it) with the movers that read it;
 * Update runs each frame, binds again, works out fade, lens, point of view and controls, then lets
 * Sensors copy the car's state into the anchor. Collisions and jump cuts arrive between updates
 * through a table of live actions and are kept as timers, values or a cut request. Fade time, lens
 * and the two fade flags are static, so all actions share them.
 */
#include "game/camera/driving/CDActionDrive.h"

#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"

#include <algorithm>
#include <cstdio>
#include <cmath>

namespace CameraAI {

namespace {

IDriveServices gNeutralDrive;
// Never null: with no services installed it points at the neutral object, so callers need no test.
IDriveServices* gDrive = &gNeutralDrive;

// The live driving actions, for the jump-cut and collision deliveries (one per director).
constexpr int kDriveSlots = Director::kMaxDirectors * 2;
// A free entry is null. An action that finds the table full still works, but both Deliver
// functions pass it by.
CDActionDrive* gDriveActions[kDriveSlots] = {};

float DriveLength(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Leaves the request's cameraSet and blendIn at their defaults; Bind fills a request itself for
// the driving mover, which needs both.
CameraMover* DriveMakeMover(Director* director, int view, int kind, CameraAnchor* anchor, int pov)
{
    CameraMoverRequest request;
    request.view = view;
    request.kind = kind;
    request.anchor = anchor;
    request.director = director;
    request.pov = pov;
    return MakeCameraMover(request);
}

} // namespace

IDriveServices& DriveServices()
{
    return *gDrive;
}

IDriveServices* InstallDriveServices(IDriveServices* services)
{
    // The neutral object is reported as null, so handing the result back to this function restores
    // the earlier state in either case.
    IDriveServices* previous = gDrive == &gNeutralDrive ? nullptr : gDrive;
    gDrive = services != nullptr ? services : &gNeutralDrive;
    return previous;
}

float CDActionDrive::sFadeTime = 0.0f;
bool CDActionDrive::sCameraFaded = false;
bool CDActionDrive::sSuppressed = false;
float CDActionDrive::sLastLens = 0.0f;

const ActionName& CDActionDrive::Name()
{
    static const ActionName name = ActionName::Of("CDActionDrive");
    return name;
}

Action* CDActionDrive::Create(Director* director)
{
    ViewPlayer player;
    // All four conditions must hold, otherwise no action is made and the caller gets null. Bind
    // tests the car again later, since the player can lose it.
    const bool ok = Services().FindPlayerForView(director->GetView(), &player) && player.hasSettings &&
                    player.simable != 0 && player.worldId != 0;
    return ok ? new CDActionDrive(director) : nullptr;
}

CDActionDrive::CDActionDrive(Director* director) : Action(director), mView(director->GetView())
{
    sCameraFaded = false;
    sSuppressed = false;
    if (director->GetTransition()) {
        // Coming out of a transition, the view starts fully faded and fades back over the
        // transition's time. The timer fires the flash in Update when it has less than 0.05 left,
        // about a quarter of a second later.
        sCameraFaded = true;
        mFade = 1.0f;
        sFadeTime = director->GetTransitionTime();
        mFlashTimer = 0.3f;
    }
    if (Pellian::System::Get() != nullptr) // without a post office no message can arrive
        mJumpCutHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &CDActionDrive::OnJumpCutMessage, MJumpCut::kType, 0, true),
            UCrc32::Constant("CameraMessagePort"));
    for (int i = 0; i < kDriveSlots; ++i)
        if (gDriveActions[i] == nullptr) {
            gDriveActions[i] = this;
            mSlot = i;
            break;
        }
    // Last, because Bind derives the mover's scale from mFade: a full fade set above gives 0.6
    // from the first frame.
    Bind();
}

CDActionDrive::~CDActionDrive()
{
    Pellian::Handler::Unregister(&mJumpCutHandler);
    if (mSlot >= 0)
        gDriveActions[mSlot] = nullptr;
    // Collision listening ends before the movers and the anchor go, and the slot is already empty,
    // so deliveries no longer find this object.
    DriveServices().StopListening(this);
    DeleteMovers();
}

void CDActionDrive::DeleteMovers()
{
    // The movers go before the anchor they were given. Clearing the pointers lets Bind and the
    // destructor both call this without a double delete.
    delete mMirror;
    mMirror = nullptr;
    delete mDriving;
    mDriving = nullptr;
    delete mAnchor;
    mAnchor = nullptr;
}

void CDActionDrive::Reset()
{
    mSpeedBreakerBlend = 0.0f;
    mBarrierTimer = mGroundTimer = mObjectTimer = 0.0f;
    mFlashTimer = 0.0f;
    mFade = 0.0f;
    mFadeInFlag = false;
    mPreviousGear = 0;
}

void CDActionDrive::SetParam(float x)
{
    // Zero or negative values change nothing. Once set, the flag keeps the fade at full until
    // Reset clears it.
    if (x > 0.0f) {
        sFadeTime = x;
        mFadeInFlag = true;
    }
}

void CDActionDrive::ForgetCar()
{
    // The movers keep their anchor (they hold the last view); the anchor follows nothing.
    if (mHeld != 0)
        DriveServices().StopListening(this);
    // mHeld is 0 whenever no car is followed. The anchor may outlive the car, so a non-null
    // mAnchor alone does not mean there is one.
    mHeld = 0;
    mResolved = false;
    if (mAnchor != nullptr)
        mAnchor->mWorldID = 0;
}

void CDActionDrive::OnBodyGone(uint32_t worldId)
{
    if (worldId != 0 && worldId == mHeld)
        ForgetCar();
}

void CDActionDrive::Bind()
{
    // Stays false on each path that gets no body this frame, which keeps Update from calling
    // Sensors.
    mResolved = false;
    mHasPlayer = Services().FindPlayerForView(mView, &mPlayer);
    if (!mHasPlayer)
        return;
    if (mPlayer.simable == 0 || mPlayer.worldId == 0) {
        if (mHeld != 0)
            ForgetCar();
        return;
    }
    BodyState body;
    // The usual case on each frame: same car, so the movers and anchor stay and only the body is
    // checked again.
    if (mHeld != 0 && mHeld == mPlayer.worldId) {
        mResolved = Services().GetBody(mHeld, &body);
        return;
    }
    // The old car is dropped even if the new one's body is not ready yet. Its movers survive until
    // DeleteMovers below, so the last view holds in the meantime.
    if (mHeld != 0)
        ForgetCar();
    if (!Services().GetBody(mPlayer.worldId, &body))
        return; // not resolved yet: the next frame tries again
    mHeld = mPlayer.worldId;
    mResolved = true;
    DriveServices().ListenForCollisions(mHeld, this);

    DeleteMovers();
    mAnchor = new CameraAnchor();
    mAnchor->mWorldID = mHeld;
    DriveCarInfo info;
    bMatrix4 matrix = body.matrix;
    if (DriveServices().GetCarInfo(mHeld, &info)) {
        mAnchor->mDimensions = info.dimensions;
        if (info.hasTransmission) {
            mAnchor->mMaximumSpeed = info.maximumSpeed;
            mAnchor->mGearRatio = info.gearRatio;
            mPreviousGear = info.gear;
        }
        if (info.hasChassis)
            mAnchor->mWheelCount = info.wheelCount;
        // Kinds outside 1 to 3 become 0.
        mAnchor->mKind = info.kind >= 1 && info.kind <= 3 ? info.kind : 0;
        if (info.hasBasePoint) {
            // Row 3 of the matrix is the translation, so the car's base point replaces the body's
            // position while the rotation stays. Sensors does the same each frame.
            matrix.At(3, 0) = info.basePoint.x;
            matrix.At(3, 1) = info.basePoint.y;
            matrix.At(3, 2) = info.basePoint.z;
        }
    } else {
        mAnchor->mMaximumSpeed = body.maximumSpeed;
    }
    mAnchor->mGrounded = body.grounded;
    // A zero time step places the anchor at the car before any mover is made from it.
    mAnchor->Update(0.0f, matrix, body.velocity, bVector3{0.0f, 0.0f, 0.0f});

    const int pov = DriveServices().DrivingCameraSetting(mView);
    CameraMoverRequest request;
    request.view = mView;
    request.kind = CameraMover::kDriving;
    request.anchor = mAnchor;
    request.director = mDirector;
    request.pov = pov;
    // When GetCarInfo failed, info still has its defaults and this key is the default one.
    request.cameraSet = info.cameraSetKey;
    request.blendIn = GetNISExitBlend() > 0.0f;
    mDriving = MakeCameraMover(request);
    // The mirror belongs to player one's view (a second view would take it from the first).
    if (mView == 1)
        mMirror = DriveMakeMover(mDirector, 3, CameraMover::kRearViewMirror, mAnchor, -1);
    // The stronger of the two effects sets the scale, they do not add up: a blend of 0.5 with a
    // fade of 0.25 gives 1 - 0.4 * 0.5 = 0.8. The range is 0.6 to 1.
    if (mDriving != nullptr)
        mDriving->mScale = 1.0f - 0.4f * std::max(mSpeedBreakerBlend, mFade);
}

void CDActionDrive::Update(float dt)
{
    // Both flags are rebuilt on each update; the lens and speed breaker steps raise them again
    // while their effect lasts, and an early return leaves them false.
    sCameraFaded = false;
    sSuppressed = false;
    for (float* timer : {&mBarrierTimer, &mGroundTimer, &mObjectTimer}) {
        *timer -= dt;
        if (*timer < 0.0f)
            *timer = 0.0f;
    }
    if (!Services().FindPlayerForView(mView, &mPlayer)) {
        mHasPlayer = false;
        if (mHeld != 0)
            ForgetCar();
        return;
    }
    // Must come before the frame is read, since it may change mHeld, mAnchor and mDriving.
    Bind();

    DriveFrame frame;
    const bool haveCar = mHeld != 0 && mAnchor != nullptr;
    const bool haveFrame = haveCar && DriveServices().GetFrame(mHeld, &frame);
    if (mAnchor != nullptr) {
        mAnchor->mSpecialMove = haveFrame && frame.specialMove;
        mAnchor->mSpare4 = false;
    }

    // Slipstream and shake.
    if (haveCar && mDriving != nullptr) {
        mDriving->SetShakeScale(haveFrame && frame.shakeSwitch ? 1.0f : 0.0f);
        float amount = 0.0f;
        if (haveFrame && frame.aheadFound) {
            const float diff = std::fabs(frame.ownSpeed - frame.aheadSpeed);
            // Counts only if the speeds differ enough, in either direction, and the car's own
            // slipstream value, if it has one, is below 0.5. The amount is the box volume of the
            // car ahead: 2 by 1 by 3 gives 6.
            if ((!frame.hasSlipstream || frame.slipstreamValue < 0.5f) && diff > 8.940545f)
                amount = frame.aheadDimensions.x * frame.aheadDimensions.y * frame.aheadDimensions.z;
        }
        mDriving->SetSlipstreamAmount(amount);
    }

    // A race whose time ran out: the camera holds still.
    if (mDriving != nullptr && mDriving->IsOutsideView() && haveFrame && frame.raceTimedOut)
        return;

    if (mAnchor != nullptr) {
        // The look-ahead test starts afresh each frame, so mCarAhead falls back to false once
        // nothing qualifies.
        mAnchor->mSpare3 = false;
        mAnchor->mCarAhead = false;
        // Dodge test: a car of the active list close in front of ours.
        const float reach = 0.25f * mAnchor->mSpeed;
        // The reach is a quarter of the speed: 40 looks 10 ahead. At a speed of 12 or less it is
        // no more than 3, so no car can qualify.
        if (haveFrame && frame.lookAheadValid && frame.lookAheadDistance > 3.0f && frame.lookAheadDistance < reach) {
            DriveNearbyCar cars[32];
            // The clamp keeps the loop inside the array whatever count the service returns.
            const int n = std::clamp(DriveServices().GetNearbyCars(cars, 32), 0, 32);
            const bVector3 forward{mAnchor->mOrientation.At(0, 0), mAnchor->mOrientation.At(0, 1),
                                   mAnchor->mOrientation.At(0, 2)};
            for (int i = 0; i < n && !mAnchor->mCarAhead; ++i) {
                if (!cars[i].active || !cars[i].isCar)
                    continue;
                const bVector3 d = cars[i].position - mAnchor->mPosition;
                const float len = DriveLength(d);
                // Written as a negated range so that a NaN length is rejected too. The lower bound
                // also keeps the division below away from zero.
                if (!(len > 3.0f && len < reach))
                    continue;
                const float k = (d.x * forward.x + d.y * forward.y + d.z * forward.z) / len;
                if (k <= 0.7f)
                    continue;
                // Rounding can push the cosine slightly above 1, which would make the square root
                // below a NaN.
                const float kc = std::clamp(k, 0.0f, 1.0f);
                const float s = std::sqrt(1.0f - kc * kc);
                // Distance times sine is the sideways offset, taken here from x and y alone. For a
                // level offset 10 away, a cosine of 0.98 gives about 2.0 and counts as ahead; 0.95
                // gives about 3.1 and does not.
                if (std::sqrt(d.x * s * d.x * s + d.y * s * d.y * s) < 2.75f)
                    mAnchor->mCarAhead = true;
            }
        }
    }

    // Controls.
    if (haveFrame && frame.hasInput && mDriving != nullptr && mAnchor != nullptr) {
        // Cleared first, so looking back ends on the first frame with input in which the button is
        // up or held is set.
        mDriving->SetLookBack(false);
        if (frame.lookBack && !frame.held)
            mDriving->SetLookBack(true);
        mAnchor->mBraking = frame.brake > 0.0f;
        mAnchor->mHandbrake = frame.handbrake > 0.0f;
        mAnchor->mSteering = frame.steering;
    }

    // Flash.
    if (mFlashTimer > 0.0f)
        mFlashTimer -= dt;
    if (mFlashTimer > 0.0f && mFlashTimer < 0.05f) {
        mFlashTimer = 0.0f;
        DriveServices().StartFlash(0.2f);
    }

    // Fade (a zero fade time leaves the fade where it is rather than dividing by zero).
    if (mFadeInFlag) {
        // Fading in runs four times as fast as fading out: with a fade time of 2 it takes half a
        // second in and two seconds out. With a zero fade time the fade jumps straight to its end,
        // 1 going in and 0 going out.
        if (mFade >= 1.0f)
            mFade = 1.0f;
        else if (sFadeTime > 0.0f)
            mFade += 4.0f * dt / sFadeTime;
        else
            mFade = 1.0f;
    } else {
        if (mFade > 0.0f)
            mFade = sFadeTime > 0.0f ? mFade - dt / sFadeTime : 0.0f;
        else
            mFade = 0.0f;
    }

    // Lens.
    if (mFade > 0.001f || sLastLens < 1.0f) {
        if (mFade > 0.5f)
            sCameraFaded = true;
        if (mDriving != nullptr && mDriving->GetViewCamera() != nullptr) {
            // No fade gives a lens of 1, half a fade 0.6, a full fade 0.2. Values above 0.9, a
            // fade below 0.125, snap to 1. The outer test on sLastLens keeps this running after
            // the fade until that 1 has been written.
            sLastLens = (1.0f - mFade) * 0.8f + 0.2f;
            if (sLastLens > 0.9f)
                sLastLens = 1.0f;
            mDriving->GetViewCamera()->current.lensB = sLastLens;
        }
    }

    // Speed breaker.
    if (haveFrame && frame.speedBreaker)
        mSpeedBreakerBlend = std::min(mSpeedBreakerBlend + 4.0f * dt, 1.0f);
    else
        mSpeedBreakerBlend = std::max(mSpeedBreakerBlend - dt, 0.0f);
    // The blend rises to 1 in a quarter of a second and takes a full second to fall, so this flag
    // outlasts the speed breaker itself.
    if (mSpeedBreakerBlend > 0.001f)
        sSuppressed = true;

    // Point of view.
    if (mDriving != nullptr) {
        // The paused menu outranks the pull-back, which outranks the player's setting.
        // mShownSetting is updated only in the last case, so the two temporary views are not
        // reported as a change of camera.
        const bool pullBack = haveFrame && (frame.pullBack || frame.farCamera);
        if (haveFrame && frame.pausedForMenu)
            mDriving->SetPov(6);
        else if (pullBack)
            mDriving->SetPov(3);
        else {
            const int32_t setting = DriveServices().DrivingCameraSetting(mView);
            mDriving->SetPov(setting);
            // The player chose another view (the camera-view cycle stores it): say which camera
            // the view now shows.
            if (mShownSetting >= 0 && setting != mShownSetting) {
                std::printf("camera: view %d's driving camera changes from point of view %d to %d\n", int(mView),
                            int(mShownSetting), int(mDriving->GetPov()));
                std::fflush(stdout);
            }
            mShownSetting = setting;
        }
        mDriving->mScale = 1.0f - 0.4f * std::max(mSpeedBreakerBlend, mFade);
    }

    if (mResolved && mAnchor != nullptr)
        Sensors(dt);

    // Cleared after Sensors has copied them, so an impact value reaches the anchor for one update
    // while the timers carry on. Clearing earlier would lose collisions that came in since the
    // last frame.
    mBarrierValue = 0.0f;
    mObjectValue = 0.0f;
}

void CDActionDrive::Sensors(float dt)
{
    CameraAnchor& a = *mAnchor;
    BodyState body;
    // Without a body the anchor keeps its last state.
    if (!Services().GetBody(mHeld, &body))
        return;
    DriveFrame f;
    const bool haveFrame = DriveServices().GetFrame(mHeld, &f);
    a.mSpare1 = false;
    a.mDriftMode = haveFrame && (f.physicsMode == 2 || f.farCamera);
    a.mSpare2 = false;
    bMatrix4 matrix = body.matrix;
    a.mSideslipAngle = haveFrame ? f.sideslip : 0.0f;

    a.mSurfaceKey = 0;
    bool grounded = false;
    if (haveFrame && f.hasCollisionBody) {
        matrix.At(3, 0) = f.basePoint.x;
        matrix.At(3, 1) = f.basePoint.y;
        matrix.At(3, 2) = f.basePoint.z;
        if (f.hasChassis) {
            // The surface counts only with every wheel down: three of four still means grounded,
            // but the key stays 0.
            if (f.wheelsOnGround == a.mWheelCount)
                a.mSurfaceKey = f.surfaceKey;
            grounded = f.wheelsOnGround > 0;
        }
    } else if (!haveFrame) {
        grounded = body.grounded; // without sensors the body's own ground test stands
    }
    a.mGrounded = grounded;

    a.mEngineSpeed = 0.0f;
    a.mEngineAuxiliary = 0.0f;
    a.mNitrousAmount = 0.0f;
    a.mNitrous = false;
    a.mNearRedLine = false;
    if (haveFrame && f.hasEngine) {
        a.mEngineSpeed = f.rpm;
        a.mNitrous = f.nitrous;
        a.mEngineAuxiliary = f.engineAuxiliary;
        // True within 500 of the red line: with a red line of 7000, from just above 6500.
        a.mNearRedLine = f.rpm > f.redLine - 500.0f;
        a.mNitrousAmount = f.nitrousAmount;
    }
    // Converting a float outside the range of uint32_t is undefined in C++, so NaN, infinite,
    // negative and too large values are skipped and the old value stays.
    if (haveFrame && f.hasAttachments && std::isfinite(f.attachmentValue) && f.attachmentValue >= 0.0f &&
        f.attachmentValue < 4294967040.0f)
        a.mAttachmentValue = uint32_t(f.attachmentValue);

    a.mGearEngaged = false;
    if (haveFrame && f.hasTransmission) {
        a.mGearRatio = f.gearRatio;
        a.mGearEngaged = f.gearEngaged;
    }
    a.mWheelValueSum = haveFrame && f.hasChassis ? f.wheelValueSum : 0.0f;
    a.mChassisValue = haveFrame && f.hasChassis ? f.chassisValue : 0.0f;
    a.mSlipstream = haveFrame && f.hasDrafter ? f.drafter : 0.0f;

    if (grounded && haveFrame) {
        // Sideslip is a fraction of a full turn. At 0.125 (45 degrees) and a speed of 15, the
        // onset is capped at 1 and the amount is 0.5 * 0.5 = 0.25; at a speed of 10 or less the
        // amount is 0.
        const float deg = std::fabs(f.sideslip) * 360.0f;
        a.mDriftOnset = std::clamp(deg / 10.0f, 0.0f, 1.0f);
        a.mDriftAmount = std::clamp(deg / 90.0f, 0.0f, 1.0f) * std::clamp((f.speed - 10.0f) / 10.0f, 0.0f, 1.0f);
    } else {
        a.mDriftOnset = 0.0f;
        a.mDriftAmount = 0.0f;
    }

    a.mGearChanged = false;
    if (haveFrame && f.hasTransmission) {
        // Bind stores the new car's gear when it has a transmission, so switching cars does not
        // count as a gear change.
        a.mGearChanged = f.gear != mPreviousGear;
        mPreviousGear = f.gear;
    }

    a.mBarrierImpact = mBarrierTimer;
    a.mGroundImpact = mGroundTimer;
    a.mObjectImpact = mObjectTimer;
    a.mBarrierImpactValue = mBarrierValue;
    a.mObjectImpactValue = mObjectValue;
    a.Update(dt, matrix, body.velocity, bVector3{0.0f, 0.0f, 0.0f});

    // Rumble for the two player views.
    if (mView != 1 && mView != 2)
        return;
    const float factor = mDriving != nullptr && mDriving->IsFirstPersonView() ? 0.5f : 1.0f;
    // Views 1 and 2 map to rumble indices 0 and 1; a first-person view gets half the strength.
    DriveServices().Rumble(mView - 1, a.mAcceleration * factor);
    if (!(dt > 0.0f))
        return; // no push without a frame time (it would divide by zero)
    const Camera* camera = mDriving != nullptr ? mDriving->GetViewCamera() : nullptr;
    if (camera == nullptr)
        return;
    DriveExplosion explosions[16];
    const int n = std::clamp(DriveServices().GetExplosions(explosions, 16), 0, 16);
    for (int i = 0; i < n; ++i) {
        const bVector3 d = explosions[i].position - camera->current.position;
        const float len = DriveLength(d);
        // d points from the camera to the explosion, so the minus sign pushes away from it for a
        // positive strength. The push is spread over the frame time: strength 2 at full factor and
        // dt 0.02 gives 100. The test for a zero length avoids dividing by it.
        if (len > 0.0f && len < explosions[i].radius + 2.0f)
            DriveServices().Rumble(mView - 1, d * (1.0f / len) * (-explosions[i].strength * factor / dt));
    }
}

void CDActionDrive::OnCollision(const DriveCollision& c)
{
    if (!mHasPlayer || mPlayer.simable == 0)
        return;
    const float magnitude = DriveLength(c.impact);
    // If the first handle is not this player's, the car is taken to be the second party.
    const bool mine = c.firstHandle == mPlayer.simable;
    const float myValue = mine ? c.firstValue : c.secondValue;
    // The low three bits choose the kind of contact: 1 object, 2 barrier, 3 ground; others are
    // ignored. An object hit of 60 gives (60 - 20) / 80 = 0.5, a barrier or ground hit of 11.5
    // gives 0.5 as well. Taking the maximum keeps a weak hit from shortening a strong one still
    // running.
    switch (c.flags & 7u) {
    case 1:
        if (magnitude > 20.0f)
            mObjectTimer = std::max(mObjectTimer, std::min((magnitude - 20.0f) / 80.0f, 1.0f));
        if (mine ? c.secondIsVehicle : c.firstIsVehicle)
            mObjectValue = myValue;
        break;
    case 2:
        if (magnitude > 3.0f)
            mBarrierTimer = std::max(mBarrierTimer, std::min((magnitude - 3.0f) / 17.0f, 1.0f));
        mBarrierValue = myValue;
        break;
    case 3:
        if (magnitude > 3.0f)
            mGroundTimer = std::max(mGroundTimer, std::min((magnitude - 3.0f) / 17.0f, 1.0f));
        break;
    default:
        break;
    }
}

void CDActionDrive::OnJumpCut(uint32_t worldId)
{
    if (mAnchor != nullptr && mDriving != nullptr && worldId == mAnchor->mWorldID)
        mDriving->RequestCut();
}

void CDActionDrive::OnJumpCutMessage(const Pellian::Message& message)
{
    // The size is checked before the cast, so fWorldID is not read beyond a shorter message.
    if (message.size < sizeof(MJumpCut))
        return;
    OnJumpCut(static_cast<const MJumpCut&>(message).fWorldID);
}

void CDActionDrive::DeliverJumpCut(uint32_t worldId)
{
    for (CDActionDrive* action : gDriveActions)
        if (action != nullptr)
            action->OnJumpCut(worldId);
}

void CDActionDrive::DeliverCollision(uint32_t worldId, const DriveCollision& collision)
{
    // Actions without a car hold 0, so a world id of 0 must not be matched against them.
    for (CDActionDrive* action : gDriveActions)
        if (action != nullptr && worldId != 0 && action->mHeld == worldId)
            action->OnCollision(collision);
}

bool CDActionDrive::GetTrafficCenter(bMatrix4* matrix, bVector3* velocity)
{
    return GetBodyTrafficCenter(mHeld, matrix, velocity);
}

} // namespace CameraAI
