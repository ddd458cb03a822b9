/*
 * Flies the police helicopter. Think runs the pursuit upkeep, points the target at the local
 * player's vehicle, counts down the flight time, derives the lift and lastly updates the current
 * goal. The goal's flying leaves a drive-to point, a look-at point, a desired speed and a smoothed
 * target velocity, with FollowRoadAhead as one source of them. Drive then predicts the position a
 * moment ahead, lets the camera and terrain avoidance alter the aim or the body's velocity, and
 * hands the flight model a velocity and a facing. The terrain probes keep their last result, so
 * validity must be checked after a query.
 */
#include "game/ai/AIVehicleHelicopter.h"

#include "game/ai/AIFramework.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/public/AITarget.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/SimpleChopper.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/public/WWorldRay.h"

#include <algorithm>
#include <cmath>

namespace {

Behavior* MakeAIVehicleHelicopter(const BehaviorParams& p) { return new AIVehicleHelicopter(p); }
Behavior::Factory::Prototype gAIVehicleHelicopterPrototype{"AIVehicleHelicopter", &MakeAIVehicleHelicopter};

// The single slot behind Instance(). As a function-local static it is initialised on first use, so
// it does not depend on the initialisation order of other source files.
AIVehicleHelicopter*& HeliSlot()
{
    static AIVehicleHelicopter* helicopter = nullptr;
    return helicopter;
}

// These two goals are compared as well as set, so their hashes are compile-time constants; goals
// that are only set go through SetGoalByName, which hashes at run time.
constexpr uint32_t kHeliGoalPursuit = UCrc32::Constant("AIGoalHeliPursuit");
constexpr uint32_t kHeliGoalExit = UCrc32::Constant("AIGoalHeliExit");
// The goal a helicopter out of pursuit takes near the player.
// Near the player a helicopter that is neither pursuing nor leaving patrols: its own patrol goal,
// not the cars' (whose road actions a helicopter cannot run).
constexpr const char* kHeliNearPlayerGoal = "AIGoalHeliPatrol";

// The step through Sim::Object fixes which base path the upcast to UCOM::Object takes. A null
// owner gives null.
UCOM::Object* HeliTableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

float HeliLength(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float HeliFlatLength(float x, float z) { return std::sqrt(x * x + z * z); }

// The way round a slope the flight heads into: along the slope's contour (square to its fall line
// in the ground plane), as much as the heading `u` runs into the slope, scaled by `gain`. The
// ground normal's horizontal part gives the fall line, so flat ground gives no turn at all.
bVector3 HeliAlongContour(const bVector3& u, const bVector3& n, float gain)
{
    // Only the size of the run into the slope counts, not its sign, so the turn goes to the same
    // side of the slope uphill and downhill. Example: heading (1, 0, 0), normal (0.6, 0.8, 0) and
    // gain 0.4 give into = 0.6 and a turn of (0, 0, 0.144).
    const float into = u.x * n.x + u.z * n.z;
    return bVector3{-n.z, 0.0f, n.x} * (gain * std::fabs(into));
}

// The first local player's vehicle's simable, or null.
ISimable* HeliPlayerSimable()
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    return player != nullptr ? player->GetSimable() : nullptr;
}

} // namespace

// ---- the ground probe ----

float TerrainSampler::HeightAt(float x, float z, float fromY, bVector3* normal)
{
    float height = 0.0f;
    bVector3 n{0.0f, 1.0f, 0.0f};
    // A height that is not finite is treated like no ground at all, so it never reaches the stored
    // height and spreads into later positions.
    if (!Seam<IWorld>::Get().FindGround(bVector3{x, fromY + kLookUp, z}, &height, &n) || !std::isfinite(height)) {
        fValid = false;
        if (normal != nullptr)
            *normal = fNormal;
        // The fallback is an old height, or 1000 when nothing was ever found. It looks like a
        // normal answer, so callers must ask IsValid() before using it.
        return fLastHeight;
    }
    fValid = true;
    fLastHeight = height;
    fNormal = n;
    if (normal != nullptr)
        *normal = n;
    return height;
}

// ---- life ----

AIVehicleHelicopter::AIVehicleHelicopter(const BehaviorParams& params)
    : AIVehiclePursuit(params, 1), IAIHelicopter(HeliTableOf(params.owner))
{
    // The newest helicopter takes the slot, even from one that still exists.
    HeliSlot() = this;
    if (UCOM::Object* table = HeliTableOf(params.owner))
        fChopper = FindOn<ISimpleChopper>(table);
}

AIVehicleHelicopter::~AIVehicleHelicopter()
{
    // A second helicopter made meanwhile keeps its own registration.
    if (HeliSlot() == this)
        HeliSlot() = nullptr;
}

AIVehicleHelicopter* AIVehicleHelicopter::Instance() { return HeliSlot(); }

ISimpleChopper* AIVehicleHelicopter::Chopper()
{
    // The flight model may be loaded after the AI: look again while it is missing.
    if (fChopper == nullptr)
        if (UCOM::Object* table = HeliTableOf(Behavior::GetOwner()))
            fChopper = FindOn<ISimpleChopper>(table);
    return fChopper;
}

void AIVehicleHelicopter::SetGoalByName(const char* goal) { SetGoal(UCrc32::HashString(goal)); }

// ---- think ----

void AIVehicleHelicopter::Think(float dt)
{
    AIVehiclePursuit::Think(dt);

    // The target is pointed at the player again on each think, so a different vehicle given to
    // StartPursuit does not last. Without a local player the target is set to null.
    ISimable* playerSimable = HeliPlayerSimable();
    if (AITarget* target = GetTarget())
        target->SetTarget(playerSimable);

    const bVector3 p = AIVehicle::GetPosition();
    // Pursuit and exit are left alone here; otherwise coming within range of the player would
    // cancel a chase or a departure.
    if (!IsGoal(kHeliGoalPursuit) && !IsGoal(kHeliGoalExit) && playerSimable != nullptr)
        if (IRigidBody* body = playerSimable->GetRigidBody()) {
            const bVector3& q = *body->GetPosition();
            if (HeliFlatLength(q.x - p.x, q.z - p.z) < kPatrolRange)
                SetGoalByName(kHeliNearPlayerGoal);
        }

    AddStuckTime(dt);
    UpdateTargetVisible();

    // Once the time is used up, each further think drops below zero again and is clamped back. The
    // exit goal is therefore restored even if another duty replaced it, until ResetFlightTime or
    // SetFlightTime grants more time. The IsGoal test keeps a running exit from being set anew.
    fFlightTime -= dt;
    if (fFlightTime < 0.0f) {
        fFlightTime = 0.0f;
        if (!IsGoal(kHeliGoalExit))
            SetGoal(kHeliGoalExit);
    }

    // The lift from the height above the ground record's face. It is worked out before the goal
    // runs: a finished exit deactivates the AI from inside the goal's update, after which this
    // think touches nothing more.
    if (IVehicle* vehicle = AIVehicle::GetVehicle())
        if (const WWorldPos* ground = vehicle->GetWorldPos()) {
            // A height of exactly 0 stands for no valid face and leaves the previous lift in
            // place. Otherwise the lift is 1 at 5 m above the ground and falls to 0 at 45 m: at 25
            // m it is 1 - 20/40 = 0.5. It is not clamped, so it turns negative higher up and
            // exceeds 1 lower down.
            const float h = ground->FaceValid() ? ground->HeightAtPoint(p) : 0.0f;
            if (h != 0.0f)
                fLift = 1.0f - (p.y - (h + kGroundClearance)) / kLiftBand;
        }

    if (AIGoal* goal = GetGoal())
        goal->Update(dt);
}

// ---- drive ----

bool AIVehicleHelicopter::AvoidCamera(const bVector3& p, const bVector3& v, bVector3* aim)
{
    // Tests whether the next 0.2 s of flight crosses a sphere centred 4 m in front of the camera.
    // If it does, the aim is replaced and the body is pushed outward; otherwise both stay
    // untouched.
    bVector3 render{0.0f, 0.0f, 0.0f}, renderForward{0.0f, 0.0f, 0.0f};
    if (!Seam<ICameras>::Get().GetActiveCamera(&render, &renderForward))
        return false;
    // The camera keeps the render frame; the simulation frame is (-y, z, x) of it.
    const bVector3 camera{-render.y, render.z, render.x};
    // The direction needs the same axis change as the position, or the sphere would sit on the
    // wrong side of the camera.
    const bVector3 forward{-renderForward.y, renderForward.z, renderForward.x};
    const bVector3 k = camera + forward * 4.0f;
    const float d = HeliLength(p - k);
    // A helicopter already between 2 and 7 m from the centre gets a sphere 0.5 m smaller than its
    // distance. It then starts outside it, and only flying further inward counts as a hit.
    // Example: at 5 m the radius is 4.5 m.
    const float r = d > 2.0f && d < 7.0f ? d - 0.5f : 7.0f;
    const bVector3 q = p + v * 0.2f;
    const bVector3 seg = q - p;
    // Below 7 cm of travel in 0.2 s, a speed under 0.35 m/s, there is no useful direction to test,
    // and the division by len2 further down would become unstable.
    const float len2 = bDot(seg, seg);
    if (len2 < 0.07f * 0.07f)
        return false;
    // The first point of p -> q on the sphere (k, r).
    const bVector3 m = p - k;
    // Solves |m + t * seg| = r for t. Here b is half the usual linear coefficient, so the factors
    // 4 and 2 of the quadratic formula drop out.
    const float b = bDot(m, seg);
    const float c = bDot(m, m) - r * r;
    const float disc = b * b - len2 * c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    // The smaller root is where the path enters the sphere. It is negative when the helicopter
    // starts inside, and then the larger root, where the path leaves, is taken instead.
    float t = (-b - root) / len2;
    if (t < 0.0f)
        t = (-b + root) / len2;
    // The segment covers t from 0 to 1; a crossing outside it lies behind the helicopter or beyond
    // the 0.2 s.
    if (t < 0.0f || t > 1.0f)
        return false;
    const bVector3 x = p + seg * t;
    const bVector3 kx = x - k;
    const float kxLength = HeliLength(kx);
    if (!(kxLength > 0.0f))
        return false;
    // n points outward from the sphere. The new aim is the 0.2 s position shifted along n onto the
    // plane touching the sphere at the crossing, which keeps the sideways motion and removes the
    // part going in.
    const bVector3 n = kx * (1.0f / kxLength);
    *aim = q + n * bDot(x - q, n);
    // The push grows as the sphere shrinks: the factor is 1.2 at radius 7 and 2.45 at radius 4.5.
    // With 1.2, an inward speed of 10 m/s turns into 2 m/s outward, since 12 m/s is added along n.
    if (IRigidBody* body = GetComCache().rigidBody)
        body->SetLinearVelocity(v + n * (std::fabs(bDot(v, n)) * ((7.0f - r) * 0.5f + 1.2f)));
    return true;
}

bool AIVehicleHelicopter::ClampAboveTerrain(bVector3* point)
{
    if (point == nullptr)
        return false;
    bVector3 a{1.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 1.0f};
    if (ISimpleChopper* chopper = Chopper()) {
        a = chopper->GetRightAxis();
        b = chopper->GetForwardAxis();
    }
    // The point itself, 6 m to either side and 9 m ahead and behind, so that a ridge or roof under
    // the edge of the helicopter counts too.
    const bVector3 samples[5] = {*point, *point + a * 6.0f, *point - a * 6.0f, *point + b * 9.0f, *point - b * 9.0f};
    TerrainSampler& sampler = fSamplers[0];
    bool any = false;
    float highest = 0.0f;
    for (const bVector3& s : samples) {
        const float h = sampler.HeightAt(s.x, s.z, point->y);
        if (!sampler.IsValid())
            continue;
        // The first valid sample is taken as it is, because ground may lie below height 0 and a
        // plain maximum with the initial 0 would hide that.
        highest = any ? std::max(highest, h) : h;
        any = true;
    }
    if (!any)
        return false;
    // The point is only ever raised; one already high enough keeps its height.
    point->y = std::max(point->y, highest + kGroundClearance);
    return true;
}

bool AIVehicleHelicopter::AvoidTerrain(const bVector3& p, const bVector3& p65, const bVector3& p45, bVector3* aim,
                                       bVector3* push)
{
    ClampAboveTerrain(aim);

    bVector3 n{0.0f, 1.0f, 0.0f};
    // The aim, the 0.45 s position and the 0.65 s position each have their own sampler, so a
    // failed query falls back on a height from its own series of places.
    TerrainSampler& far = fSamplers[2];
    const float g65 = far.HeightAt(p65.x, p65.z, p65.y, &n) + kGroundClearance;
    if (far.IsValid() && g65 > p65.y) {
        // The farther look only yields a push for Drive to blend in: a unit vector toward the
        // point 5 m above that ground, bent along the slope. The velocity itself is changed only
        // for the nearer look below.
        const bVector3 up = bVector3{p65.x, g65, p65.z} - p;
        const float upLength = HeliLength(up);
        if (upLength > 0.0f) {
            const bVector3 u = up * (1.0f / upLength);
            *push = u + HeliAlongContour(u, n, 0.4f);
        }
    }

    TerrainSampler& near = fSamplers[1];
    float g45 = near.HeightAt(p45.x, p45.z, p45.y, &n) + kGroundClearance;
    if (!near.IsValid())
        return false;
    // The ground under the whole helicopter, not only under its centre: the highest found round
    // the 0.45 s position within kReach, so a roof beside the flight keeps the rotor above it too
    // (a helicopter hovering beside a building saw the street under its centre and stayed below
    // the roof, its rotor in the wall).
    constexpr float kDiagonal = 0.70710678f;
    const float ring[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                              {kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal}, {-kDiagonal, kDiagonal}, {-kDiagonal, -kDiagonal}};
    // A fresh probe reports 1000 until it finds ground, so without the IsValid test in the loop a
    // ring point with no ground would demand a climb to 1005 m.
    TerrainSampler around;
    for (const auto& d : ring) {
        bVector3 normal{0.0f, 1.0f, 0.0f};
        const float h = around.HeightAt(p45.x + d[0] * kReach, p45.z + d[1] * kReach, p45.y, &normal) + kGroundClearance;
        if (around.IsValid() && h > g45) {
            g45 = h;
            n = normal;
        }
    }
    if (g45 > p45.y) {
        const bVector3 w = bVector3{p45.x, g45, p45.z} - p;
        const float wLength = HeliLength(w);
        // Extends the climb toward the cleared 0.45 s point out to the aim's distance, so the aim
        // lies on the same slope. Example: the point is 10 m up at 20 m distance and the aim is 60
        // m away, so the aim must be 30 m up.
        const float needed = wLength > 0.2f ? p.y + (g45 - p.y) * HeliLength(*aim - p) / wLength : g45;
        aim->y = std::max(aim->y, needed);
        if (wLength > 0.0f) {
            bVector3 u = w * (1.0f / wLength);
            u = u + HeliAlongContour(u, n, 0.3f);
            // The flight is turned, not sped up: the new heading keeps the body's speed.
            const float uLength = HeliLength(u);
            if (IRigidBody* body = GetComCache().rigidBody; body != nullptr && uLength > 0.0f)
                body->SetLinearVelocity(u * (HeliLength(*body->GetLinearVelocity()) / uLength));
        }
    }
    return true;
}

void AIVehicleHelicopter::Drive(float dt)
{
    (void)dt;
    ISimpleChopper* chopper = Chopper();
    if (chopper == nullptr)
        return;
    // Position and velocity are read once. The avoidance calls may change the body's velocity, but
    // the rest of this step goes on with these values.
    const bVector3 p = AIVehicle::GetPosition();
    const bVector3 v = AIVehicle::GetVelocity();
    const bVector3 p45 = p + v * 0.45f;
    const bVector3 p65 = p + v * 0.65f;
    // The aim is moved on by the same 0.45 s as the helicopter's predicted position, so the
    // difference of the two compares both at one moment.
    bVector3 aim = *GetDriveToPoint() + fTargetVelocity * 0.45f;

    // The camera goes first because it may replace the aim outright; the terrain step then still
    // raises whatever aim results.
    AvoidCamera(p, v, &aim);

    bVector3 push{0.0f, 0.0f, 0.0f};
    // With no known ground under the near position, the helicopter climbs as a precaution.
    if (!AvoidTerrain(p, p65, p45, &aim, &push))
        aim.y += 50.0f;

    // dist keeps the height difference, while m is flattened afterwards; the vertical speed is
    // worked out separately from dy.
    bVector3 m = aim - p45;
    const float dist = HeliLength(m);
    const float dy = m.y;
    m.y = 0.0f;
    const float flat = HeliFlatLength(m.x, m.z);
    const bVector3 dir = flat > 0.0f ? m * (1.0f / flat) : bVector3{0.0f, 0.0f, 0.0f};
    const bVector3 relative{v.x - fTargetVelocity.x, v.y, v.z - fTargetVelocity.z};
    const float closing = bDot(relative, dir);
    const float along = bDot(v, dir);
    chopper->SetFullAuthority(false);

    // The braking test works on this step's copy of the desired speed.
    float desiredSpeed = GetDesiredSpeed();
    if (closing > 3.0f) {
        // The braking power assumed: it grows with the closing speed and is capped by the flight
        // model's acceleration limits.
        const float limit = std::min(chopper->GetVelocityGain() * closing,
                                     std::min(chopper->GetMinAcceleration() + 0.2f * HeliLength(v),
                                              chopper->GetMaxAcceleration()));
        // The left side is the distance needed to stop. Example: closing at 20 m/s with a limit of
        // 10 gives 400 / 15.5 = 25.8 m, so braking starts once the aim is that near. The limit
        // must be positive for the division.
        if (limit > 0.0f && closing * closing / (1.55f * limit) >= dist) {
            desiredSpeed *= 0.4f;
            chopper->SetFullAuthority(true);
        }
    } else if (along < -1.0f && dist < 15.0f) {
        // Close to the aim but drifting away from it at more than 1 m/s: full authority helps to
        // turn the motion round.
        chopper->SetFullAuthority(true);
    }

    // Dividing by the full distance gives less horizontal speed when the aim is mostly above or
    // below: 30 m flat at a distance of 50 m with speed 20 gives 12 m/s. Within 2 m the offset
    // itself is the velocity, which avoids dividing by a tiny distance.
    if (dist > 2.0f)
        m = m * (desiredSpeed / dist);

    // Small height errors are amplified, more strongly downward than upward, and the target's own
    // climb or descent is added. Larger errors are used as they are. With a level target, dy = 2
    // gives 10, dy = -2 gives -40 and dy = 10 gives 10.
    float vertical = dy;
    if (dy >= 0.0f && dy < 7.0f)
        vertical = 5.0f * dy + (fTargetVelocity.y > 0.0f ? 2.0f * fTargetVelocity.y : 0.0f);
    else if (dy > -5.0f && dy < 0.0f)
        vertical = 20.0f * dy + (fTargetVelocity.y < 0.0f ? 2.5f * fTargetVelocity.y : 0.0f);
    m.y = vertical;

    const float pushLength = HeliLength(push);
    // The push is rescaled to the desired speed before blending, so its share stays 30 percent
    // however long the vector is.
    if (pushLength > 0.1f)
        m = m * 0.7f + push * (0.3f * desiredSpeed / pushLength);

    chopper->SetDesiredVelocity(m);
    chopper->SetDesiredFacing(fLookAtPoint - p);
}

// ---- IPursuitAI ----

void AIVehicleHelicopter::StartPatrol()
{
    AIVehiclePursuit::StartPatrol();
    // Set after the base call so that the helicopter's own goal is the one that stands.
    SetGoalByName("AIGoalHeliPatrol");
}

void AIVehicleHelicopter::StartRoadBlock()
{
    AIVehiclePursuit::StartRoadBlock();
    // No goal class has this name: the helicopter is left without a goal.
    SetGoalByName("AIGoalHeliRoadBlock");
}

void AIVehicleHelicopter::StartFlee()
{
    // Unlike the other duties here, this one does not run the base class's version; it only
    // switches the lights off and leaves.
    LightsOff();
    SetGoal(kHeliGoalExit);
}

void AIVehicleHelicopter::StartPursuit(const AITarget* target, ISimable* object)
{
    AIVehiclePursuit::StartPursuit(target, object);
    SetGoal(kHeliGoalPursuit);
}

bool AIVehicleHelicopter::CanSeeTarget(const AITarget& target)
{
    // Sight is decided in three stages: the hidden latch, then range, zone and a clear ray, and
    // last the memory of where the target was seen.
    ISimable* targetSimable = target.GetTargetVehicle();
    bool hidden = false;
    if (targetSimable != nullptr) {
        IPerpetrator* perpetrator = FindOn<IPerpetrator>(targetSimable->GetOwner());
        // The first test that finds the suspect hidden still goes on to the ray, so it can be seen
        // once more. While it stays hidden, later tests fail at once; a test that finds it in the
        // open clears the latch.
        if (perpetrator != nullptr && perpetrator->IsHiddenFromHelicopter()) {
            hidden = true;
            if (fHiddenLatch)
                return false;
        }
    }
    fHiddenLatch = hidden;

    float range = kDefaultSightRange;
    IPursuit* pursuit = GetPursuit();
    if (const AIPursuit* concrete = dynamic_cast<const AIPursuit*>(pursuit))
        if (concrete->GetLevel().IsBound()) {
            // A negative level value means that the default range stays in force.
            const float levelRange = concrete->GetLevel().HeliSightRange();
            if (levelRange >= 0.0f)
                range = levelRange;
        }

    const bVector3 p = AIVehicle::GetPosition();
    const bVector3& t = target.GetPosition();
    const bVector3 delta = t - p;
    const float d = HeliLength(delta);
    const bool ahead = bDot(GetForwardVector(), delta) > 0.0f;
    // Within 75 m the direction does not matter. Farther out, a helicopter without a pursuit sees
    // only what lies in front of it, while one in a pursuit sees all round.
    const bool inView = d <= kNearSight || (d < range && (pursuit != nullptr || ahead));

    if (inView && !AIFramework::IsInWorldZone(t, kHiddenZoneKind)) {
        SegmentHit hit{};
        // The ray ends 1 m above the target's position, so the ground it stands on is less likely
        // to cut the line.
        bool blocked = Seam<IWorld>::Get().CastSegment(kSightRayKind, p, bVector3{t.x, t.y + 1.0f, t.z}, &hit);
        // Neither the helicopter's own body nor the target's hides the target.
        if (blocked && hit.body != nullptr) {
            IVehicle* hitVehicle = nullptr;
            if (UCOM::QueryInterface(hit.body, &hitVehicle) && hitVehicle != nullptr &&
                (hitVehicle == AIVehicle::GetVehicle() || hitVehicle->GetSimable() == targetSimable))
                blocked = false;
        }
        if (!blocked) {
            fLastSeen = t;
            fHaveLastSeen = true;
            return true;
        }
    }
    // A target that is out of sight still counts as seen while it is within 150 m and has moved
    // less than 20 m from where it was last seen. A hidden one gets no such grace.
    return !hidden && d < kRememberRange && fHaveLastSeen && HeliLength(t - fLastSeen) < kRememberRadius;
}

// ---- IAIHelicopter ----

void AIVehicleHelicopter::TrackVelocity(const bVector3& velocity)
{
    // Each call moves the stored value a tenth of the way to the new one. From 0 with a steady 10
    // it reads 1, 1.9, 2.71. The smoothing depends on the number of calls, not on elapsed time.
    fTargetVelocity = (fTargetVelocity * 9.0f + velocity) * 0.1f;
}

float AIVehicleHelicopter::ApproachSpeed(float d)
{
    if (d > 300.0f)
        return 40.0f;
    if (d > 30.0f)
        return 20.0f;
    if (d > 15.0f)
        return -5.0f;
    return -15.0f;
}

float AIVehicleHelicopter::ClosingSpeed(const bVector3& velocity, const bVector3& from, const bVector3& to)
{
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float d = HeliFlatLength(dx, dz);
    // Directly above or below the point there is no horizontal direction. The negated test also
    // catches a distance that is not a number.
    if (!(d > 0.0f))
        return 0.0f;
    const float f = (velocity.x * dx + velocity.z * dz) / d;
    return f < 0.0f ? 0.5f * f : f;
}

void AIVehicleHelicopter::FollowRoadAhead(WRoadNav* navigator, float height, float speedHint, bool noVelocity)
{
    (void)speedHint;
    if (navigator == nullptr)
        return;
    bVector3 targetVelocity{0.0f, 0.0f, 0.0f};
    const bVector3* targetAt = nullptr;
    if (const AITarget* target = GetTarget())
        if (ISimable* simable = target->GetTargetVehicle())
            if (IRigidBody* body = simable->GetRigidBody()) {
                targetVelocity = *body->GetLinearVelocity();
                targetAt = body->GetPosition();
            }
    // The faster the target, the farther ahead along its trail the helicopter aims: no cookies at
    // rest, 20 at 35 m/s and 40 from 70 m/s on.
    const float g = std::min(HeliLength(targetVelocity) / 70.0f, 1.0f);
    const int lead = int(std::floor(g * 40.0f));
    const int index = navigator->GetCurrentCookie() + lead;

    bVector3 point{0.0f, 0.0f, 0.0f};
    const WRoadCookieTrail* trail = navigator->GetCookieTrail();
    const int count = navigator->GetCookieCount();
    if (trail != nullptr && index >= 0 && index < count) {
        const WRoadCookie& cookie = trail->At(index);
        point = bVector3{cookie.centre[0], cookie.centre[1], cookie.centre[2]};
    } else {
        // Past the trail's end: a copy of the navigator that follows the heading runs on ahead.
        if (!navigator->IsValid())
            return;
        if (!fLeadNav)
            fLeadNav = std::make_unique<WRoadNav>();
        // The work is done on a copy, so the caller's navigator stays where it is.
        fLeadNav->CopyFrom(*navigator, false);
        fLeadNav->SetBranchMode(6);
        fLeadNav->SetNavMode(kNavHeading);
        // Only the part beyond the trail's end is driven, at most 500 m. Example: index 110 on a
        // trail of 100 advances ten cookie spacings.
        const float ahead = std::min(float(std::max(index - count, 0)) * navigator->GetCookieSpacing(), 500.0f);
        fLeadNav->Advance(ahead, fLeadNav->GetForward());
        point = fLeadNav->GetPosition();
    }
    // The height on the road is kept apart before the flying height is added, since the flight
    // record needs both.
    const bVector3 road = point;
    point.y += height;

    const bVector3 p = AIVehicle::GetPosition();
    const bVector3 v = AIVehicle::GetVelocity();
    const float d = HeliFlatLength(point.x - p.x, point.z - p.z);
    // Example: closing at 25 m/s, the helicopter asks for 45 m/s when 100 m away but only 10 m/s
    // when 10 m away, so it slows as it arrives.
    SetDesiredSpeed(ClosingSpeed(v, p, point) + ApproachSpeed(d));
    SetDriveToPoint(point);
    fLookAtPoint = point;
    HeliFlight flight;
    flight.kind = HeliFlight::kRoad;
    flight.point = point;
    flight.base = road;
    flight.height = height;
    // This is the distance to the target vehicle, not to the road point, and 0 when there is no
    // target body.
    flight.distance = targetAt != nullptr ? HeliFlatLength(targetAt->x - p.x, targetAt->z - p.z) : 0.0f;
    SetFlight(flight);

    const bVector3& heading = navigator->GetForward();
    const float headingLength = HeliLength(heading);
    if (noVelocity || !(headingLength > 0.0f)) {
        // Feeding zero lets the stored velocity fade by a tenth per call rather than drop at once.
        TrackVelocity(bVector3{0.0f, 0.0f, 0.0f});
        return;
    }
    const bVector3 r = heading * (1.0f / headingLength);
    // Here the tracked velocity comes from the helicopter's own motion: its part along the road,
    // or 30 percent of the whole when it flies against the road's heading.
    const float vr = bDot(v, r);
    TrackVelocity(vr < 0.0f ? v * 0.3f : r * vr);
}

bool AIVehicleHelicopter::PlanRouteTo(const bVector3& point)
{
    // The navigator is reset before the request, so the new route does not build on an earlier
    // one.
    ResetDriveToNav(0, false);
    WRoadNav* nav = GetDriveToNav();
    return nav != nullptr && nav->RequestPath(point, nullptr, nullptr);
}

void AIVehicleHelicopter::SnapToPlayerRoad(bVector3* point)
{
    WRoadNav* nav = GetDriveToNav();
    ISimable* player = HeliPlayerSimable();
    IRigidBody* body = player != nullptr ? player->GetRigidBody() : nullptr;
    if (point == nullptr || nav == nullptr || body == nullptr)
        return;
    bVector3 heading{0.0f, 0.0f, 1.0f};
    body->GetForwardVector(&heading);
    nav->SetNavMode(kNavTraffic);
    // The player's heading, not the helicopter's, is given for the placement. This reuses the
    // drive-to navigator, so its previous position and mode are lost.
    nav->PlaceAtPoint(*point, heading, false, 1.0f);
    if (!nav->IsValid())
        return;
    // Only the ground-plane position is taken over; the point keeps its height.
    point->x = nav->GetPosition().x;
    point->z = nav->GetPosition().z;
}

void AIVehicleHelicopter::ResetFlightTime()
{
    // The default is set first and stays when there is no pursuit or its level is not bound; the
    // cast of a null pursuit simply gives null.
    fFlightTime = kDefaultFlightTime;
    if (const AIPursuit* pursuit = dynamic_cast<const AIPursuit*>(GetPursuit()))
        if (pursuit->GetLevel().IsBound())
            fFlightTime = pursuit->GetLevel().HeliFlightTime();
}
