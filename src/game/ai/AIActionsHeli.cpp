/*
 * Turns the followed car's state into flight targets: the vehicle AI receives a drive-to point, a
 * desired speed and the drive bits, while the helicopter interface receives the look-at point, a
 * velocity and a flight record. The player's body and navigator are looked up again at each
 * update, and a missing link in that chain makes the update do less instead of failing. A pursuit
 * update runs its timers, picks a mode, tests whether a swoop must end, and then flies the mode.
 * The swoop timer ties this together, since the collision callback ends a swoop by zeroing it and
 * the next update leaves the mode. The exit works through a phase counter, which its finish test
 * reads.
 */
#include "game/ai/AIActionsHeli.h"

#include "game/ai/AIActionVehicle.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIVehicleHelicopter.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <class Action>
AIAction* MakeHeliAction(AIActionParams* params)
{
    // One instantiation per action class gives the prototypes below a plain function to call. The
    // object comes from new and nothing here deletes it, so ownership passes to the caller.
    return new Action(params);
}

AIAction::Factory::Prototype gAIActionHeliPatrolPrototype{"AIActionHeliPatrol", &MakeHeliAction<AIActionHeliPatrol>};
AIAction::Factory::Prototype gAIActionHeliPursuitPrototype{"AIActionHeliPursuit",
                                                           &MakeHeliAction<AIActionHeliPursuit>};
AIAction::Factory::Prototype gAIActionHeliExitPrototype{"AIActionHeliExit", &MakeHeliAction<AIActionHeliExit>};

// Converts m/s to mph: 10 mph, the limit ChooseMode tests, is about 4.47 m/s.
constexpr float kHeliMphPerMs = 2.237f;

float HeliActLength(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// What a flying way asks, as the helicopter AI tells it.
HeliFlight FlightOf(int32_t kind, const bVector3& point, const bVector3& base, float height, float distance)
{
    // The swoop's starting speed is not set here; FlySwoop fills it in afterwards, and the other
    // flights leave it as HeliFlight constructs it.
    HeliFlight flight;
    flight.kind = kind;
    flight.point = point;
    flight.base = base;
    flight.height = height;
    flight.distance = distance;
    return flight;
}
float HeliActFlat(const bVector3& a, const bVector3& b)
{
    // Height is left out, so a helicopter 35 m straight above the car is at distance 0.
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

ISimable* HeliActPlayerSimable()
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    return player != nullptr ? player->GetSimable() : nullptr;
}

// What the actions read of the followed vehicle at each update.
struct HeliPlayerView {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    bVector3 forward{0.0f, 0.0f, 1.0f};
    bVector3 right{1.0f, 0.0f, 0.0f};
    float speed = 0.0f;
};

// The view is written only once a body with a position is found, so on false it still holds its
// defaults. A body without a velocity leaves the speed at 0, which reads as a stopped car.
bool HeliActReadPlayer(HeliPlayerView* view)
{
    IRigidBody* body = AIActionHeli::PlayerBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    view->position = *body->GetPosition();
    if (const bVector3* v = body->GetLinearVelocity())
        view->velocity = *v;
    body->GetForwardVector(&view->forward);
    body->GetRightVector(&view->right);
    view->speed = HeliActLength(view->velocity);
    return true;
}

} // namespace

// ---- shared ----

AIActionHeli::AIActionHeli(AIActionParams* params, const char* name) : AIAction(params, name, 0.0f) {}

IRigidBody* AIActionHeli::PlayerBody()
{
    ISimable* simable = HeliActPlayerSimable();
    return simable != nullptr ? simable->GetRigidBody() : nullptr;
}

// Walks from the player to its vehicle, to that vehicle's AI, to the navigator, and gives null at
// the first missing link. A navigator that is returned need not be placed on a road; the pursuit's
// road mode asks IsValid for that reason.
WRoadNav* AIActionHeli::PlayerDriveToNav()
{
    ISimable* simable = HeliActPlayerSimable();
    IVehicle* vehicle = simable != nullptr ? FindOn<IVehicle>(simable->GetOwner()) : nullptr;
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    return ai != nullptr ? ai->GetDriveToNav() : nullptr;
}

IAIHelicopter* AIActionHeli::Heli() const { return FindOnActionVehicle<IAIHelicopter>(*this); }

// ---- patrol ----

AIActionHeliPatrol::AIActionHeliPatrol(AIActionParams* params) : AIActionHeli(params, "AIActionHeliPatrol") {}

void AIActionHeliPatrol::Update(float)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    if (IAIHelicopter* heli = Heli())
        if (WRoadNav* nav = PlayerDriveToNav())
            heli->FollowRoadAhead(nav, kHeight, 0.0f, false);
    // Asked for whether or not a road was found to follow in this update.
    ai->SetDriveFlags(kDriveBits);
}

// ---- pursuit ----

AIActionHeliPursuit::AIActionHeliPursuit(AIActionParams* params) : AIActionHeli(params, "AIActionHeliPursuit")
{
    // Collisions are reported for the helicopter's own simable. Without one there is nothing to
    // listen to, and OnCollision cannot cut a swoop short.
    if (ISimable* own = GetOwnerSimable())
        fListening = Sim::Collision::AddSimableListener(this, own, "AIActionHeliPursuit");
}

// The collision system was given this object's address, so the registration has to go before the
// object does.
AIActionHeliPursuit::~AIActionHeliPursuit() { Sim::Collision::RemoveListenerAll(this); }

void AIActionHeliPursuit::Begin(float)
{
    // The route leads to where the car is at this moment; later updates steer by the mode and do
    // not plan it again.
    IRigidBody* body = PlayerBody();
    if (IAIHelicopter* heli = Heli())
        if (body != nullptr && body->GetPosition() != nullptr)
            heli->PlanRouteTo(*body->GetPosition());
}

void AIActionHeliPursuit::End(float)
{
    // The mode is kept. If it is still a swoop mode at the next start, the timer counts down from
    // 0 and the first update puts it back to the road mode. The zero also means more than ten
    // seconds must pass before a new swoop.
    fActionTime = 0.0f;
    fSwoopTimer = 0.0f;
}

bool AIActionHeliPursuit::PursuitAllowsSwoop() const
{
    IVehicleAI* ai = GetVehicleAI();
    const AIPursuit* pursuit = ai != nullptr ? dynamic_cast<const AIPursuit*>(ai->GetPursuit()) : nullptr;
    if (pursuit == nullptr)
        return false;
    // The size check guards the memcpy below, which reads four bytes from each element. An absent
    // table, an empty one or one of another element size allows no swoop.
    const Attrib::Attribute table = pursuit->GetSupport().Get(AIPursuitSupportKeys::kHeliTable);
    if (!table.IsValid() || table.GetTypeDesc().GetSize() != sizeof(int32_t))
        return false;
    const uint32_t n = table.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        const void* p = table.GetElementPointer(i);
        if (p == nullptr)
            break;
        int32_t kind = 0;
        std::memcpy(&kind, p, sizeof(kind));
        if (kind == kSwoopKind)
            return true;
    }
    return false;
}

void AIActionHeliPursuit::ChooseMode(const bVector3& heli, const bVector3& player, float speed)
{
    IVehicleAI* ai = GetVehicleAI();
    const float mph = speed * kHeliMphPerMs;
    const float h = HeliActFlat(heli, player);
    const bVector3 toPlayer = player - heli;
    const float distance = HeliActLength(toPlayer);
    // The timer keeps falling after a swoop ends at 0, so the test against -10 leaves a pause of
    // more than ten seconds between swoops. The car must be nearly stopped and between 5 and 150 m
    // away.
    if (fMode != kSwoopApproach && fMode != kSwoopPass && fSwoopTimer < -10.0f && distance > 5.0f &&
        distance < 150.0f && mph < 10.0f && ai != nullptr) {
        const bVector3 forward = ai->GetForwardVector();
        // With a unit forward vector this accepts a car within about 72 degrees of the nose, as
        // the cosine must exceed 0.3. The support table is searched only when that holds.
        if (bDot(forward, toPlayer) > 0.3f * distance && PursuitAllowsSwoop()) {
            fMode = kSwoopApproach;
            fSwoopTimer = 8.0f;
            fSwoopFromSpeed = speed;
            return;
        }
    }
    // The two distances differ so that the mode does not flicker: the road is left beyond 300 m
    // and taken again below 280 m, and at 290 m the current mode stays. A car slower than 10 mph
    // is followed directly.
    if (fMode == kRoad && (h > 300.0f || mph < 10.0f))
        fMode = kFollow;
    else if (fMode == kFollow && h + 20.0f < 300.0f && mph > 10.0f)
        fMode = kRoad;
}

void AIActionHeliPursuit::FlyFollow(const bVector3& heli, const bVector3& player, const bVector3& forward, float speed)
{
    IVehicleAI* ai = GetVehicleAI();
    IAIHelicopter* copter = Heli();
    if (ai == nullptr || copter == nullptr)
        return;
    // The point leads the car by 50 to 100 m depending on its speed: 5 m/s gives 50 m, 30 m/s
    // gives 70 m, and 60 m/s or more gives 100 m.
    const float ahead = std::min(std::max(speed + 40.0f, 50.0f), 100.0f);
    const bVector3 way = player + forward * ahead;
    const float distance = HeliActLength(heli - player);
    const float height = distance > 100.0f ? 35.0f : 22.0f;
    // Only this copy is raised. The flight record takes both the raised point and the unraised one
    // as its base.
    bVector3 point = way;
    point.y += height;
    const bVector3 v = ai->GetVelocity();
    ai->SetDesiredSpeed(AIVehicleHelicopter::ApproachSpeed(HeliActFlat(point, heli)) +
                        AIVehicleHelicopter::ClosingSpeed(v, heli, point));
    copter->TrackVelocity(v);
    ai->SetDriveToPoint(point);
    copter->SetLookAtPoint(point);
    ai->SetDriveFlags(kDriveBits);
    copter->SetFlight(FlightOf(HeliFlight::kFollow, point, way, height, distance));
}

void AIActionHeliPursuit::FlySwoop(const bVector3& heli, const bVector3& player, const bVector3& velocity,
                                   const bVector3& right)
{
    IVehicleAI* ai = GetVehicleAI();
    IAIHelicopter* copter = Heli();
    if (ai == nullptr || copter == nullptr)
        return;
    const bVector3 rel = heli - player;
    const float lat = bDot(right, rel);
    // The offset lies 6 m to the side the helicopter is already on, so the approach does not cross
    // the car.
    const bVector3 sideOffset = right * (lat >= 0.0f ? 6.0f : -6.0f);
    bVector3 aim;
    if (fMode == kSwoopApproach) {
        // Aims beside the place the car reaches in 0.23 s, 1.8 m up. A helicopter less than 2 m
        // above the car gets 4.8 m instead, which lifts it before it closes in.
        aim = player + velocity * 0.23f + sideOffset + bVector3{0.0f, 1.8f, 0.0f};
        if (rel.y < 2.0f)
            aim.y += 3.0f;
        // Once within 4 m of the aim on the ground plane and clear of the car's middle, the swoop
        // becomes a pass with at least 2 s to run. The approach aim still serves for this update.
        if (HeliActFlat(heli, aim) < 4.0f && std::fabs(lat) > 1.9f) {
            fMode = kSwoopPass;
            fSwoopTimer = std::max(fSwoopTimer, 2.0f);
        }
    } else {
        // Subtracting half the side offset puts the aim 3 m beyond the car on its far side and 0.4
        // m up. The side is worked out afresh at each update, so the aim changes sides once the
        // helicopter has crossed.
        aim = player + velocity * 0.092f - sideOffset * 0.5f + bVector3{0.0f, 0.4f, 0.0f};
    }
    copter->SetLookAtPoint(player + velocity);
    ai->SetDesiredSpeed(100.0f);
    copter->TrackVelocity(velocity);
    ai->SetDriveToPoint(aim);
    ai->SetDriveFlags(kDriveBits);
    HeliFlight flight = FlightOf(HeliFlight::kSwoop, aim, player, aim.y - player.y, HeliActLength(rel));
    flight.swoopFromSpeed = fSwoopFromSpeed;
    copter->SetFlight(flight);
}

void AIActionHeliPursuit::Update(float dt)
{
    // Both timers run before the early return, so the action still reaches its time limit when no
    // player can be read.
    fActionTime += dt;
    fSwoopTimer -= dt;
    // The count falls by one per update, not per second, so only hits in quick succession add up.
    if (fCollisions > 0)
        fCollisions -= 1;
    IVehicleAI* ai = GetVehicleAI();
    HeliPlayerView player;
    if (ai == nullptr || !HeliActReadPlayer(&player))
        return;
    const bVector3 heli = ai->GetPosition();

    ChooseMode(heli, player.position, player.speed);
    if (fMode == kSwoopApproach || fMode == kSwoopPass) {
        const bVector3 rel = heli - player.position;
        const float distance = HeliActLength(rel);
        const bool ahead = bDot(rel, player.forward) > 0.0f;
        // A swoop is given up when the helicopter is in front of the car and either over 80 m off
        // or below it, or behind the car and over 20 m off. Zeroing the timer ends it just below
        // and starts the pause before the next one.
        if ((ahead && (distance > 80.0f || rel.y < 0.0f)) || (!ahead && distance > 20.0f))
            fSwoopTimer = 0.0f;
        if (fSwoopTimer <= 0.0f)
            fMode = kRoad;
    }

    switch (fMode) {
    case kSwoopApproach:
    case kSwoopPass:
        FlySwoop(heli, player.position, player.velocity, player.right);
        return;
    case kRoad:
        // The road ahead of the car's drive-to navigator, which the car's AI keeps on the road
        // nearest the car (off the roads too, while one lies within the navigator's placing
        // reach). A car whose AI has no road placed ahead of it is followed by itself: its
        // navigator gives no point to fly to, and the helicopter would hang where it was placed.
        if (WRoadNav* nav = PlayerDriveToNav(); nav != nullptr && nav->IsValid()) {
            if (IAIHelicopter* copter = Heli())
                copter->FollowRoadAhead(nav, HeliActFlat(heli, player.position) > 100.0f ? 35.0f : 22.0f, 0.0f,
                                        false);
            ai->SetDriveFlags(kDriveBits);
            return;
        }
        FlyFollow(heli, player.position, player.forward, player.speed);
        return;
    default:
        FlyFollow(heli, player.position, player.forward, player.speed);
        return;
    }
}

void AIActionHeliPursuit::OnCollision(const Sim::Collision::Info& collision)
{
    // Hits count only while a swoop has time left.
    if (!(fSwoopTimer > 0.0f))
        return;
    const uint32_t kind = collision.Kind();
    if (kind == 3) {
        fCollisions += 2;
    } else if (kind == 1) {
        bool driven = false;
        // Either body may have no handle, or a handle that no longer finds an object; both are
        // passed over. One body with an entity is enough.
        for (HSIMABLE handle : {collision.body1, collision.body2})
            if (ISimable* object = handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr)
                driven = driven || object->GetEntity() != nullptr;
        if (driven)
            fCollisions += 5;
    }
    // Five hits worth 5 points in quick succession make 25 and end the swoop. The mode itself
    // changes in the next Update, which sees the zeroed timer.
    if (fCollisions > 20)
        fSwoopTimer = 0.0f;
}

// ---- exit ----

AIActionHeliExit::AIActionHeliExit(AIActionParams* params) : AIActionHeli(params, "AIActionHeliExit") {}

void AIActionHeliExit::Begin(float)
{
    fPhase = 0;
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    // The first goal is a climb: the helicopter's own position, handed to the helicopter interface
    // for snapping to the player's road, then raised by 100 m.
    fExitPoint = ai->GetPosition();
    if (IAIHelicopter* copter = Heli())
        copter->SnapToPlayerRoad(&fExitPoint);
    fExitPoint.y += 100.0f;
}

void AIActionHeliExit::Update(float)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    const bVector3 heli = ai->GetPosition();
    const bVector3 v = ai->GetVelocity();
    HeliPlayerView player;
    if (HeliActReadPlayer(&player)) {
        if (fPhase == 0) {
            // The helicopter must be more than 15 m above the car before it heads for the point
            // ahead. The else below keeps the next step for a later update.
            if (heli.y - player.position.y > 15.0f) {
                fExitPoint = player.position + player.forward * 85.0f;
                fExitPoint.y += 100.0f;
                fPhase = 1;
            }
        } else if (fPhase == 1) {
            // The goal lies 200 m behind the car and far out on the side the helicopter is moving
            // towards. The factor -9 puts it 1800 m to the right, and 3 puts it 600 m to the left.
            const float t = bDot(v, player.right) > 0.0f ? -9.0f : 3.0f;
            fExitPoint = player.position - (player.right * t + player.forward) * 200.0f;
            // 105 m is 5 m more than IsFinished asks for, so reaching this height satisfies its
            // test while the car stays level.
            fExitPoint.y = player.position.y + 105.0f;
            // From here the point stays fixed in the world, while the car may drive on.
            fPhase = 2;
        }
    }
    if (IAIHelicopter* copter = Heli()) {
        copter->SetLookAtPoint(fExitPoint);
        copter->TrackVelocity(v);
        copter->SetFlight(FlightOf(HeliFlight::kExit, fExitPoint, player.position, fExitPoint.y - player.position.y,
                                   HeliActLength(heli - player.position)));
    }
    ai->SetDesiredSpeed(100.0f);
    ai->SetDriveToPoint(fExitPoint);
    ai->SetDriveFlags(kDriveBits);
}

bool AIActionHeliExit::IsFinished() const
{
    if (fPhase != 2)
        return false;
    IVehicleAI* ai = GetVehicleAI();
    HeliPlayerView player;
    if (ai == nullptr || !HeliActReadPlayer(&player))
        return false;
    const bVector3 rel = ai->GetPosition() - player.position;
    // The helicopter must be above, behind and far away at once, measured against the car as it is
    // now. Without a readable player the answer stays false.
    return rel.y > 100.0f && bDot(rel, player.forward) < 0.0f && HeliActLength(rel) > 200.0f;
}
