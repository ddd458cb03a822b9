#include "game/ai/AIGps.h"

#include "game/camera/public/NISInterfaces.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/GamePause.h"
#include "game/frontend/public/IHud.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>

namespace {

AIGps* gGps = nullptr;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDefaultMaxDistance = 150.0f;
constexpr float kMinGivenMaxDistance = 0.1f;
constexpr float kMinLookAhead = 20.0f, kMaxLookAhead = 80.0f;
constexpr float kLookAheadRate = 10.0f;   // metres per second the look-ahead distance may change
constexpr float kLookAheadSeconds = 3.0f; // of travel along the road
constexpr float kNearObject = 100.0f;     // an object this near is shown directly, without a path
constexpr float kObjectReplan = 30.0f;    // re-plan once the object has moved this far
constexpr float kArrival = 30.0f;
constexpr int32_t kMaxRetries = 5;
constexpr int kMessageTypeFlasher = 1;
constexpr float kMarkerSize = 0.12f;

const Sim::ActivityFactory::Prototype gGpsPrototype(AIGps::kClassName, [](Sim::Param) -> Sim::IActivity* {
    AIGps* gps = AIGps::Create();
    return gps != nullptr ? static_cast<Sim::IActivity*>(gps) : nullptr;
});

float GpsDistance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

bVector3 GpsNormalised(const bVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v * (1.0f / l) : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 GpsScaledTo(const bVector3& v, float length) { return GpsNormalised(v) * length; }

bVector3 GpsCross(const bVector3& a, const bVector3& b)
{
    return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The player's car: the first of the player vehicles, with a body that has a position.
IRigidBody* GpsPlayerBody()
{
    IVehicle* vehicle = VehicleList::First(VEHICLE_LIST_HUMANS);
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    return body != nullptr && body->GetPosition() != nullptr ? body : nullptr;
}

bVector3 GpsForward(const IRigidBody* body)
{
    bVector3 f{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&f);
    return f;
}

bVector3 GpsVelocity(const IRigidBody* body)
{
    const bVector3* v = body->GetLinearVelocity();
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

// The forward axis blended towards the velocity direction by the speed: fully the velocity
// direction from 1 m/s on.
bVector3 GpsTravelDirection(const IRigidBody* body)
{
    const bVector3 forward = GpsForward(body);
    const bVector3 velocity = GpsVelocity(body);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    bVector3 d = forward;
    if (speed > 1e-6f) {
        const float k = std::min(speed, 1.0f);
        d = forward + (velocity * (1.0f / speed) - forward) * k;
    }
    return GpsNormalised(d);
}

// The object's position (its body's); false when it has no placed body.
bool GpsObjectPosition(ISimable* object, bVector3* out)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    if (p == nullptr)
        return false;
    *out = *p;
    return true;
}

bool GpsEventActive()
{
    int32_t value = 0;
    return Seam<IData>::Get().GetInt(kValueEventInProgress, &value) && value != 0;
}

// Whether any local player's HUD shows the reconnecting flasher.
bool GpsReconnectingShown()
{
    static const uint32_t kReconnecting = bStringHash("HUD_GPS_CONNECTION_LOST_RECONNECTING");
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
        IGenericMessage* message = nullptr;
        if (hud != nullptr && UCOM::QueryInterface(hud, &message) && message != nullptr &&
            message->IsMessageShowing(kMessageTypeFlasher, kReconnecting))
            return true;
    }
    return false;
}

float GpsWrapAngle(float a)
{
    while (a > kPi)
        a -= kTwoPi;
    while (a < -kPi)
        a += kTwoPi;
    return a;
}

} // namespace

// ---- life ----

AIGps* AIGps::Create()
{
    if (gGps != nullptr) {
        host::DebugOutput("nightrun: AIGps refused: route guidance lives already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AIGps refused: the activity table is full\n");
        return nullptr;
    }
    AIGps* gps = new AIGps();
    if (gps->mTask == 0) {
        host::DebugOutput("nightrun: AIGps refused: no simulation task is free\n");
        delete gps;
        return nullptr;
    }
    return gps;
}

namespace {

// The frame program's GPS layer: each player view's pass draws the arrow of the route guidance
// there is, if any.
void GpsViewDraw(eView* view)
{
    if (IGps* gps = IGps::Instance())
        gps->DrawMarker(view);
}

} // namespace

AIGps::AIGps() : Sim::Activity(1), IGps(AsObject())
{
    if (eFrameProgramHooks& hooks = eGetFrameProgramHooks(); hooks.viewDraw == nullptr)
        hooks.viewDraw = &GpsViewDraw;
    gGps = this;
    IGps::SetInstance(this);
    mRouteNav.SetNavMode(kNavPath);
    mRouteNav.SetBranchMode(3);
    mRouteNav.SetLaneClass(0);
    mMarker.Init(bStringHash(kMarkerModelName));
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_FRAME);
}

AIGps::~AIGps()
{
    mRouteNav.CancelPathSearch();
    RemoveTask(mTask);
    mTask = 0;
    mMarker.Release();
    if (IGps::Instance() == this)
        IGps::SetInstance(nullptr);
    if (gGps == this)
        gGps = nullptr;
}

bool AIGps::OnTask(int32_t task, float dt)
{
    if (task == 0 || task != mTask)
        return false;
    Update(dt);
    return true;
}

// ---- engaging ----

void AIGps::BeginEngage(bool followsObject, HSIMABLE handle, const bVector3& target, float maxDistance, bool isRetry,
                        bool persistent)
{
    mFollowsObject = followsObject;
    mObjectHandle = handle;
    mState = kOff;
    mTarget = target;
    mRouteNav.CancelPathSearch();
    mHeadingValid = false;
    mPulsePhase = 0.0f;
    mOffRouteRatio = 0.0f;
    if (!isRetry)
        mRetryCount = 0;
    mPersistent = persistent;
    mMaxDistance = maxDistance < kMinGivenMaxDistance ? kDefaultMaxDistance : maxDistance;
    mShowMarker = GpsEventActive();
}

bool AIGps::PlanRoute(IRigidBody* body)
{
    mRouteNav.SetNavMode(kNavPath);
    mRouteNav.SetBranchMode(3);
    mRouteNav.SetLaneClass(0);
    mRouteNav.PlaceAtPoint(*body->GetPosition(), GpsForward(body), true, 1.0f);
    if (!mRouteNav.IsValid())
        return false;
    // The path finder runs to completion inside the call.
    if (!mRouteNav.FindPathNow(mTarget, nullptr, nullptr))
        return false;
    mRouteNav.SetNavMode(kNavPath);
    if (!mRouteNav.IsOnPath(mRouteNav.GetSegment()))
        return false;
    mLookAheadPoint = mRouteNav.GetPosition();
    mLookAheadDirection = GpsNormalised(mRouteNav.GetForward());
    mState = kOnRoute;
    mLookAheadDistance = kMinLookAhead;
    EventSys::Post<EGPSPathFound>(0);
    return true;
}

bool AIGps::EngageToPosition(const bVector3& position, float maxDistance, bool isRetry, bool persistent)
{
    BeginEngage(false, 0, position, maxDistance, isRetry, persistent);
    IRigidBody* body = GpsPlayerBody();
    if (body == nullptr)
        return false;
    return PlanRoute(body);
}

bool AIGps::EngageToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent)
{
    BeginEngage(true, object != nullptr ? object->GetHandle() : 0, bVector3{0.0f, 0.0f, 0.0f}, maxDistance, isRetry,
                persistent);
    IRigidBody* body = GpsPlayerBody();
    bVector3 objectPosition;
    if (body == nullptr || !GpsObjectPosition(object, &objectPosition))
        return false;
    const float d = GpsDistance(*body->GetPosition(), objectPosition);
    mLookAheadDistance = kMinLookAhead;
    if (d < kNearObject) {
        mLookAheadPoint = objectPosition;
        mLookAheadDirection = GpsForward(body);
        mState = kOnRoute;
        return true;
    }
    mState = kOffRoute;
    mTarget = objectPosition;
    return PlanRoute(body);
}

// ---- the tick ----

void AIGps::DropPath()
{
    if (!mRouteNav.HasPath())
        return;
    EventSys::Post<EGPSPathRemoved>(0);
    mRouteNav.CancelPathSearch();
    mRouteNav.SetPath({});
}

void AIGps::Update(float dt)
{
    if (mState == kOff) {
        DropPath();
        return;
    }
    IRigidBody* body = GpsPlayerBody();
    if (body == nullptr) {
        mState = kOff;
        return;
    }
    const bVector3 position = *body->GetPosition();
    const bVector3 velocity = GpsVelocity(body);
    const bVector3 travel = GpsTravelDirection(body);

    if (mFollowsObject) {
        ISimable* object = UCOM::FindObjectByHandle(mObjectHandle);
        bVector3 objectPosition;
        if (object == nullptr || !GpsObjectPosition(object, &objectPosition)) {
            mObjectHandle = 0;
            return;
        }
        if (GpsDistance(position, objectPosition) < kNearObject) {
            mLookAheadPoint = objectPosition;
            mLookAheadDirection = GpsForward(body);
            mState = kOnRoute;
            DropPath();
            return;
        }
        if (GpsDistance(objectPosition, mTarget) > kObjectReplan) {
            mTarget = objectPosition;
            mState = kOffRoute;
            PlanRoute(body);
            return;
        }
    }

    // Tracking: on the planned path, or along the nearest road.
    mRouteNav.SetNavMode(kNavPath);
    mRouteNav.PlaceAtPoint(position, travel, true, 1.0f);
    if (mRouteNav.IsValid() && mRouteNav.IsOnPath(mRouteNav.GetSegment())) {
        mState = kOnRoute;
    } else {
        mState = kOffRoute;
        mRouteNav.SetNavMode(kNavPath);
        mRouteNav.PlaceAtPoint(position, travel, true, 0.0f); // the nearest road, by distance alone
        if (!mRouteNav.IsValid()) {
            mState = kOff;
            OnLost();
            return;
        }
    }

    // Look-ahead: three seconds of travel along the road, between 20 and 80 m, changing by at most
    // 10 m per second.
    const bVector3 u = GpsNormalised(mRouteNav.GetForward());
    const float wanted =
        std::clamp(kLookAheadSeconds * (velocity.x * u.x + velocity.y * u.y + velocity.z * u.z), kMinLookAhead,
                   kMaxLookAhead);
    const float step = kLookAheadRate * std::max(dt, 0.0f);
    mLookAheadDistance += std::clamp(wanted - mLookAheadDistance, -step, step);
    mRouteNav.Advance(mLookAheadDistance, u, false);
    mLookAheadPoint = mRouteNav.GetPosition();
    mLookAheadDirection = GpsNormalised(mRouteNav.GetForward());

    if (!mFollowsObject && GpsDistance(position, mTarget) < kArrival) {
        EventSys::Post<EGPSFinished>(0);
        mState = kOff;
        return;
    }

    if (mMaxDistance > 1e-6f && mState == kOffRoute) {
        const float d = GpsDistance(position, mLookAheadPoint);
        if (d > mMaxDistance) {
            mState = kOff;
            OnLost();
        } else {
            mOffRouteRatio = d / mMaxDistance;
        }
    } else {
        mOffRouteRatio = 0.0f;
    }
}

void AIGps::OnLost()
{
    if (mRetryCount >= kMaxRetries && !mPersistent) {
        EventSys::Post<EGPSLost>(0, 0u);
        return;
    }
    ++mRetryCount;
    bool engaged = false;
    if (!mFollowsObject) {
        const bVector3 target = mTarget;
        engaged = EngageToPosition(target, mMaxDistance, true, mPersistent);
    } else if (ISimable* object = UCOM::FindObjectByHandle(mObjectHandle)) {
        engaged = EngageToObject(object, mMaxDistance, true, mPersistent);
    }
    if (!engaged)
        EventSys::Post<EGPSLost>(0, 0u);
}

// ---- the arrow ----

void AIGps::DrawMarker(eView* view)
{
    if (view == nullptr || !mShowMarker || view->GetId() != 1 || mState == kOff || GamePause::IsPaused())
        return;
    if (INIS* scene = INIS::Published(); scene != nullptr && scene->IsPlaying())
        return;
    eCameraMover* mover = view->GetCameraMover();
    const eCamera* camera = mover != nullptr && mover->GetType() == 1 ? mover->GetCamera() : nullptr;
    if (camera == nullptr || GpsReconnectingShown())
        return;
    const float frameTime = FrameTime();

    // The pulse runs while off the route and dies away otherwise.
    if (mState == kOffRoute) {
        const float p = mPulsePhase + 0.01f * frameTime;
        mPulsePhase = p - std::floor(p);
    } else {
        mPulsePhase = std::max(0.0f, mPulsePhase - 0.01f * frameTime);
    }
    const float scale = 1.0f + 0.01f * std::sin(kTwoPi * mPulsePhase);

    // The aim point, ahead of the look-ahead point by the camera's speed, in the render frame.
    const float cameraSpeed = std::sqrt(camera->velocity.x * camera->velocity.x +
                                        camera->velocity.y * camera->velocity.y +
                                        camera->velocity.z * camera->velocity.z);
    const bVector3 aimSim = mLookAheadPoint + mLookAheadDirection * cameraSpeed;
    const bVector3 aim{aimSim.z, -aimSim.x, aimSim.y};

    // The arrow floats 2 m in front of the lens, below the centre of view. The cameras lay their
    // matrix out as CameraLookAt builds it (x right, y down, z along the line of sight), so below
    // the centre is +y in the camera's frame.
    const float h = float(camera->fieldOfView) * 0.5f * (kTwoPi / 65536.0f);
    const bVector3 inCamera{0.0f, -2.0f * std::cos(h) * std::sin(-0.65f * h), 2.0f * std::cos(h) * std::cos(-0.65f * h)};
    bMatrix4 cameraToWorld;
    eInvertRigidMatrix(&cameraToWorld, &camera->matrix);
    bVector3 markerPosition;
    bTransformPoint(&inCamera, &cameraToWorld, &markerPosition);

    // Yaw: turns towards the aim point at between 1/8 and 1 turn per second, faster the larger the
    // remaining angle, never past it.
    bVector3 v = aim - markerPosition;
    v.z = 0.0f;
    v = GpsNormalised(v);
    const float wantedYaw = std::atan2(v.y, v.x);
    if (!mHeadingValid) {
        mMarkerHeading = wantedYaw;
    } else {
        float diff = GpsWrapAngle(wantedYaw - mMarkerHeading);
        const float g = std::fabs(diff);
        const float k = (0.125f + 0.875f * std::clamp(g / kPi, 0.0f, 1.0f)) * frameTime * kTwoPi;
        if (k >= g)
            mMarkerHeading = wantedYaw;
        else
            mMarkerHeading += diff > 0.0f ? k : -k;
    }
    mMarkerHeading = GpsWrapAngle(mMarkerHeading);

    // Tilt: the nose lowers by how far the arrow turns from pointing back at the lens. w, from
    // the x components of the camera's forward and right axes, is its line of sight reversed and
    // laid flat, whichever way the camera faces.
    bVector3 f{std::cos(mMarkerHeading), std::sin(mMarkerHeading), 0.0f};
    const bVector3 w = GpsNormalised(bVector3{-camera->matrix.At(0, 2), -camera->matrix.At(0, 0), 0.0f});
    const float q = std::acos(std::clamp(w.x * f.x + w.y * f.y + w.z * f.z, -1.0f, 1.0f)) * 0.5f;
    f.z = -0.3f * (1.0f - std::fabs(std::cos(q)));
    f = GpsScaledTo(f, kMarkerSize);
    bVector3 side = GpsScaledTo(GpsCross(bVector3{0.0f, 0.0f, 1.0f}, f), kMarkerSize);
    bVector3 up = GpsScaledTo(GpsCross(f, side), kMarkerSize);
    f = f * scale;
    side = side * scale;
    up = up * scale;

    // The matrix lives in the frame's scratch memory until the render pass has read it; when the
    // frame has none left the arrow is not drawn this frame.
    bMatrix4* m = eFrameMallocMatrices(1);
    if (m == nullptr)
        return;
    m->v0 = bVector4{side.x, side.y, side.z, 0.0f};
    m->v1 = bVector4{up.x, up.y, up.z, 0.0f};
    m->v2 = bVector4{f.x, f.y, f.z, 0.0f};
    m->v3 = bVector4{markerPosition.x, markerPosition.y, markerPosition.z, 1.0f};
    view->Render(&mMarker, m);
    mHeadingValid = true;
}
