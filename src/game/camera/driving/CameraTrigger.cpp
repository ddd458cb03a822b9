/*
 * Decides when a player's view switches to a special shot, such as a pursuing cop, a crash, a jump
 * or an opponent, and tells that view's director to start it. A trigger first checks the game
 * state through a replaceable set of services, then finds the director from a view number or world
 * id, tests its own conditions and calls the matching tracking method. Two coordinate frames meet
 * here: camera positions are in render axes, while vehicle positions and sight rays are in
 * simulation axes, so points are converted before they are combined. The remaining functions pass
 * a setting or request on to the mover, action or camera in use.
 */
#include "game/camera/driving/CameraTrigger.h"

#include "game/camera/driving/CDActionDrive.h"
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMover.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cmath>

namespace CameraAI {

namespace {

ITriggerServices gNeutralTriggers;
// Points at the neutral services whenever none are installed, so it is never null and callers need
// no check.
ITriggerServices* gTriggers = &gNeutralTriggers;
bool gCopCamEnabled = true;
constexpr int kTriggerMaxCops = 30;

// Up is z in render axes and y in simulation axes. Render (1, 2, 3) becomes (-2, 3, 1), and
// TriggerToRender turns that back into (1, 2, 3).
bVector3 TriggerToSim(const bVector3& r)
{
    return bVector3{-r.y, r.z, r.x};
}

bVector3 TriggerToRender(const bVector3& s)
{
    return bVector3{s.z, -s.x, s.y};
}

float TriggerLength(const bVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The render position of the camera of the director's mover.
bool TriggerCameraPosition(Director* director, bVector3* render)
{
    CameraMover* mover = director != nullptr ? director->GetCameraMover() : nullptr;
    const Camera* camera = mover != nullptr ? mover->GetViewCamera() : nullptr;
    // On failure the output is left as the caller set it.
    if (camera == nullptr)
        return false;
    *render = camera->current.position;
    return true;
}

Director* TriggerDirectorOf(uint32_t worldId)
{
    return worldId != 0 ? Director::FindByWorldID(worldId) : nullptr;
}

// Takes the mover of the director's current action, whereas TriggerCameraPosition asks the
// director itself for its mover.
CameraMover* TriggerMoverOf(uint32_t worldId)
{
    Director* director = TriggerDirectorOf(worldId);
    return director != nullptr && director->GetCurrent() != nullptr ? director->GetCurrent()->GetCameraMover() : nullptr;
}

} // namespace

ITriggerServices& TriggerServices()
{
    return *gTriggers;
}

// Returns null if the neutral services were in place, so handing the result back later restores
// the earlier state. Only the pointer is kept: the services must outlive their installation.
ITriggerServices* InstallTriggerServices(ITriggerServices* services)
{
    ITriggerServices* previous = gTriggers == &gNeutralTriggers ? nullptr : gTriggers;
    gTriggers = services != nullptr ? services : &gNeutralTriggers;
    return previous;
}

void SetCopCamEnabled(bool on)
{
    gCopCamEnabled = on;
}

bool IsCopCamEnabled()
{
    return gCopCamEnabled;
}

// Picks the cop nearest to the player among those chasing that player. Distance is measured from
// the player, but sight is tested from the camera.
IVehicle* FindVisibleCop(int view)
{
    ITriggerServices& t = TriggerServices();
    ViewPlayer player;
    if (!Services().FindPlayerForView(view, &player))
        return nullptr;
    bVector3 playerPosition{0.0f, 0.0f, 0.0f};
    if (player.worldId == 0 || !t.BodyPosition(player.worldId, &playerPosition))
        return nullptr;
    bVector3 cameraRender{0.0f, 0.0f, 0.0f};
    const bool haveCamera = TriggerCameraPosition(Director::FindByView(view), &cameraRender);
    const bVector3 from = TriggerToSim(cameraRender);
    TriggerCop cops[kTriggerMaxCops];
    // The reported count is clamped so that the loop stays inside the array.
    const int n = std::clamp(t.GetCops(cops, kTriggerMaxCops), 0, kTriggerMaxCops);
    // The starting value doubles as the range limit: a cop at exactly 300 is out, and of two at
    // equal distance the first is kept.
    float best = 300.0f;
    IVehicle* found = nullptr;
    for (int i = 0; i < n; ++i) {
        const TriggerCop& c = cops[i];
        if (!c.active || !c.isCar || !c.hasPursuit || c.pursuitTargetWorldId != player.worldId || !c.pursuitFlag)
            continue;
        bool visible = true; // a ray that cannot be cast hits nothing
        // Without a camera position there is nothing to cast from, and every eligible cop counts
        // as visible.
        if (haveCamera) {
            // The ray aims half a unit above the cop's position; y is up in simulation axes.
            const TriggerRayHit hit = t.CastSight(from, c.position + bVector3{0.0f, 0.5f, 0.0f});
            if (hit.hit)
                visible = hit.isVehicle ? hit.driverClass == 2 : hit.hitKind == 3;
        }
        if (!visible)
            continue;
        const float d = TriggerLength(c.position - playerPosition);
        if (d < best) {
            best = d;
            found = c.vehicle;
        }
    }
    return best < 300.0f ? found : nullptr;
}

IVehicle* TriggerCopCam(uint32_t playerWorldId)
{
    ITriggerServices& t = TriggerServices();
    if (t.OnlineGameActive() || !gCopCamEnabled || t.CutScenePresent())
        return nullptr;
    Director* director = TriggerDirectorOf(playerWorldId);
    // These checks come before the search, which may cast a ray for each eligible cop.
    if (director == nullptr || CDActionDrive::AutomaticCamerasSuppressed())
        return nullptr;
    IVehicle* cop = FindVisibleCop(director->GetView());
    if (cop != nullptr)
        director->TrackCop(cop);
    return cop;
}

// Starts a shot of a cop the caller has already chosen. The cop camera switch, online play and
// automatic suppression are not consulted here, unlike in TriggerCopCam.
bool TriggerCopCamInView(uint32_t playerWorldId, IVehicle* cop)
{
    ITriggerServices& t = TriggerServices();
    if (t.CutScenePresent() || cop == nullptr)
        return false;
    Director* director = TriggerDirectorOf(playerWorldId);
    if (director == nullptr)
        return false;
    bVector3 cameraRender{0.0f, 0.0f, 0.0f}, copPosition{0.0f, 0.0f, 0.0f};
    // The sight test needs both positions; if either is unknown, the shot starts without it.
    if (TriggerCameraPosition(director, &cameraRender) && t.VehiclePosition(cop, &copPosition)) {
        const TriggerRayHit hit = t.CastSight(TriggerToSim(cameraRender), copPosition + bVector3{0.0f, 0.5f, 0.0f});
        if (hit.hit) {
            if (hit.hitKind != 3)
                return false;
            // A vehicle in the way blocks the shot unless it is the cop itself.
            if (hit.isVehicle && hit.handle != t.VehicleHandle(cop))
                return false;
        }
    }
    director->TrackCopInView(cop);
    return true;
}

void TriggerCrashCam(int playerView, float seconds)
{
    ITriggerServices& t = TriggerServices();
    if (t.OnlineGameActive() || t.SimStartMode() != 0)
        return;
    if (Director* director = Director::FindByView(playerView))
        director->TrackCarAfterCrash(seconds);
}

void CheckSpeedCam(int view)
{
    ITriggerServices& t = TriggerServices();
    if (t.OnlineGameActive() || t.CutScenePresent())
        return;
    Director* director = Director::FindByView(view);
    // A positive timer blocks a new request, so this can be called repeatedly without restarting
    // the shot.
    if (director == nullptr || director->GetTrackCarTimer() > 0.0f || CDActionDrive::AutomaticCamerasSuppressed())
        return;
    eView* eview = eGetView(view);
    auto* mover = eview != nullptr ? dynamic_cast<CameraMover*>(eview->GetCameraMover()) : nullptr;
    if (mover == nullptr || mover->GetKind() != CameraMover::kDriving)
        return;
    const CameraAnchor* anchor = mover->GetAnchor();
    if (anchor == nullptr)
        return;
    // A car must be ahead in either case. Above 20 that is enough; between 10 and 20 the car must
    // also be grounded, so 15 in the air does not trigger.
    if ((anchor->mSpeed > 20.0f || (anchor->mSpeed > 10.0f && anchor->mGrounded)) && anchor->mCarAhead)
        director->TrackCarAtSpeed();
}

// Twice the flight time, held between 1 and 4 seconds: 0.3 gives 1, 1.5 gives 3 and 2.5 gives 4.
float AirborneShotSeconds(float flightTime)
{
    return std::clamp(2.0f * flightTime, 1.0f, 4.0f);
}

// Predicts the flight by stepping along a parabola and comparing it with the ground below. Returns
// the average height, or 0 when no prediction is made; in that case the two outputs are not
// written, so the caller must initialise them.
float MeasureJump(uint32_t worldId, float horizon, float* maximumHeight, float* flightTime)
{
    ITriggerServices& t = TriggerServices();
    TriggerJumpCar car;
    if (!t.JumpCar(worldId, &car) || !car.complete)
        return 0.0f;
    if (!(car.speed >= 10.0f) || !(horizon > 0.0f))
        return 0.0f;
    // One sample per 3 units of travel: speed 30 over a horizon of 3 seconds gives 30 samples, 0.1
    // seconds apart.
    const float samples = car.speed * horizon / 3.0f;
    if (!(samples >= 1.0f) || samples > 10000.0f)
        return 0.0f;
    const int n = int(samples);
    // The centre of the four contact points.
    bVector3 p0{0.0f, 0.0f, 0.0f};
    const int wheels = std::clamp(car.wheelCount, 0, 4);
    // Each wheel position is moved down the car's up axis by its wheel value; the quarter weights
    // make the mean of four wheels.
    for (int w = 0; w < wheels; ++w)
        p0 = p0 + (car.wheelPositions[w] + car.up * (-car.wheelValues[w])) * 0.25f;
    float ground = 0.0f;
    if (!t.GroundHeight(p0, &ground))
        return 0.0f;
    const float h0 = p0.y - ground;
    if (h0 < 0.0f)
        return 0.0f;
    const float dt = horizon / float(n);
    const float mass = car.mass > 0.0f ? car.mass : 1.0f;
    // One vertical acceleration, worked out from the starting speed, serves the whole flight. It
    // is added to y below, so a downward pull must be negative.
    const float a = car.gravity - car.speed * car.speed * car.dragCurve / mass;
    // Looks half a second ahead in a straight line along the velocity.
    if (t.RayHitsAnything(p0, p0 + car.velocity * 0.5f))
        return 0.0f; // about to strike something
    float sum = h0, maximum = h0, flight = h0 > 0.0f ? dt : 0.0f;
    int left = n;
    for (int i = 1; i < n; ++i) {
        // A car already off the ground is sampled one step later, so its last sample falls exactly
        // on the horizon.
        const float tau = h0 > 0.0f ? float(i + 1) * dt : float(i) * dt;
        flight = tau;
        const bVector3 p = p0 + car.velocity * tau + bVector3{0.0f, 0.5f * a * tau * tau, 0.0f};
        float height = 0.0f, normalY = 0.0f;
        // Where there is no ground face, or one too steep to land on, the sample neither ends the
        // flight nor adds a height.
        if (!t.GroundFace(p, &height, &normalY) || normalY < 0.5f)
            continue;
        const float hgt = p.y - height;
        if (hgt <= 0.0f) {
            // Landing at step i leaves i samples to average over, the starting height included.
            // With steps of 0.1 from the ground, landing at step 10 gives a flight of 1 second.
            left = i;
            break;
        }
        sum += hgt;
        maximum = std::max(maximum, hgt);
    }
    *maximumHeight = maximum;
    *flightTime = flight;
    // The divisor is at least 1, because there is at least one sample and the loop starts at 1.
    return sum / float(left);
}

void TriggerAirborneCam(uint32_t worldId, const bVector3& position, const bVector3& velocity)
{
    ITriggerServices& t = TriggerServices();
    if (t.OnlineGameActive() || t.CutScenePresent())
        return;
    Director* director = TriggerDirectorOf(worldId);
    if (director == nullptr || director->GetTrackCarTimer() > 0.0f || CDActionDrive::AutomaticCamerasSuppressed())
        return;
    const float speed = TriggerLength(velocity);
    if (!(speed >= 10.0f))
        return;
    // Inside a jump zone the second, lower pair of thresholds below applies.
    const int index = t.InJumpZone(TriggerToRender(position)) ? 1 : 0;
    float maximum = 0.0f, flight = 0.0f;
    const float average = MeasureJump(worldId, 3.0f, &maximum, &flight);
    // A prediction that was not made returns an average of 0 and is dropped by the last test. The
    // negated comparisons also drop NaN.
    if (!(average < 20.1f) || !(maximum < 20.1f) || !(flight < 3.1f) || !(average > 1.0f))
        return;
    constexpr float kHeight[2] = {2.5f, 1.8f};
    constexpr float kDistance[2] = {25.0f, 15.0f};
    // Both height and distance must be exceeded. A peak of 2 with 1 second at speed 20 covers 20:
    // enough in a jump zone (1.8 and 15), not elsewhere (2.5 and 25).
    if (maximum > kHeight[index] && flight * speed > kDistance[index])
        director->TrackCarAirborne(AirborneShotSeconds(flight));
    // Reached for jumps too small for a shot as well, as long as they passed the tests above.
    t.PursuitStrategy(maximum, flight);
}

void TriggerOpponentCam(uint32_t playerWorldId, IVehicle* target, float seconds)
{
    ITriggerServices& t = TriggerServices();
    if (t.CutScenePresent() || target == nullptr)
        return;
    Director* director = TriggerDirectorOf(playerWorldId);
    if (director == nullptr)
        return;
    bVector3 targetPosition{0.0f, 0.0f, 0.0f}, cameraRender{0.0f, 0.0f, 0.0f};
    if (!t.VehiclePosition(target, &targetPosition) || !TriggerCameraPosition(director, &cameraRender))
        return;
    // The shot starts only if target and camera are in the same section. The lookup takes render
    // axes, so only the target's position is converted.
    if (t.SectionAt(TriggerToRender(targetPosition)) == t.SectionAt(cameraRender))
        director->TrackOpponent(target, seconds);
}

void StopOpponentCamForPlayer(uint32_t firstLocalPlayerWorldId)
{
    if (Director* director = TriggerDirectorOf(firstLocalPlayerWorldId))
        director->StopTrackOpponent();
}

// Without a director, a current action or a mover the request is dropped, not kept for later; the
// same holds for the lag impulse below.
void ResetCameraMover(uint32_t playerWorldId)
{
    if (CameraMover* mover = TriggerMoverOf(playerWorldId))
        mover->Reset();
}

void SetCameraLagImpulse(uint32_t playerWorldId, float value)
{
    if (CameraMover* mover = TriggerMoverOf(playerWorldId))
        mover->SetLagImpulse(value);
}

void SetCopsAndRobbersCamera(int32_t on)
{
    for (int i = 0; i < Director::Count(); ++i) {
        Director* director = Director::At(i);
        if (director == nullptr || director->GetView() != 1)
            continue;
        Action* action = director->GetCurrent();
        if (CameraMover* mover = action != nullptr ? action->GetCameraMover() : nullptr)
            mover->SetCopsAndRobbersMode(on != 0);
        // The search ends at the first director of view 1, even if it had no mover to receive the
        // mode.
        return;
    }
}

void SetCinematicAnchorFreeze(bool on)
{
    const UCrc32 ice("CDActionIce");
    for (int i = 0; i < Director::Count(); ++i) {
        Director* director = Director::At(i);
        Action* action = director != nullptr ? director->GetCurrent() : nullptr;
        // Reaches only directors running this action at the time of the call; an action that
        // starts later does not receive the value.
        if (action != nullptr && action->GetName().key == ice)
            action->SetParam(on ? 1.0f : 0.0f);
    }
}

// Starts the blend on the view camera of the player's current mover; without one, nothing happens.
void StartViewBlend(uint32_t playerWorldId, float seconds)
{
    CameraMover* mover = TriggerMoverOf(playerWorldId);
    Camera* camera = mover != nullptr ? mover->GetViewCamera() : nullptr;
    if (camera != nullptr)
        camera->blend.Start(*camera, seconds, false);
}

} // namespace CameraAI
