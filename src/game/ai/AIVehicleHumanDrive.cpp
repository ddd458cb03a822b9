// The player car's AI beyond the input: its think (late start, stopped time, wrong way, oncoming
// lane, the navigators kept in step, the off-road infraction), the road-surface test, the reset,
// the handbrake steering assist and the motion-seat sample.
#include "game/ai/AIVehicleHuman.h"

#include "game/core/attrib/Database.h"
#include "game/core/math/PointTable.h"
#include "game/core/math/bMath.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/MotionSeat.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/EngineTuning.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a null owner null and otherwise yields the table that the interface lookups here start
// from.
UCOM::Object* HumanTable(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// Simulation mode of a car driven with full physics.
constexpr int kModePhysics = 1;
// The drive-to navigator's mode while it walks to a point (it is then left alone).
constexpr int kNavModeWalk = 5;
// The look-ahead of the navigators kept in step: 50 m standing, 60 m from 100 m/s up.
const float kStepDistances[2] = {50.0f, 60.0f};
// The scale of 1/100 turns a speed in m/s into a position between the two entries: 50 m/s lies
// halfway, which is 55 m.
const bUniformTable kStepTable{2, 0.0f, 1.0f / 100.0f, kStepDistances};

bool HumanEventRunning() { return DataInt(kValueEventInProgress) != 0; }

} // namespace

bool AIVehicleHuman::IsLocalPlayer()
{
    // Remote and remote-replay drivers are ruled out before the player is asked; a car with no
    // player is not local either.
    const int driver = DriverClass();
    if (driver == IVehicle::kDriverRemote || driver == IVehicle::kDriverRemoteReplay)
        return false;
    ISimable* simable = GetSimable();
    IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
    return player != nullptr && player->IsLocal();
}

void AIVehicleHuman::Think(float dt)
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    // Counting stops at the first press, which freezes the time that FirstPressCheck compared.
    if (!fGasPressed)
        fTimeToFirstPress += dt;
    const bool held = vehicle != nullptr && vehicle->IsHeld();
    // Time adds up only while the player drives a car that is free to move and slower than 1 m/s;
    // one think outside these conditions starts it from 0 again.
    if (!fAiDriving && !held && std::fabs(ForwardSpeed()) < 1.0f)
        fStoppedTime += dt;
    else
        fStoppedTime = 0.0f;
    const bool local = IsLocalPlayer();
    // Runs whoever drives, so both flags are also current for a local player's car under AI
    // control.
    if (local) {
        UpdateWrongWay();
        UpdateOncomingLane();
    }
    // The AI needs the racer's full think. With the player at the wheel the perpetrator's think is
    // called directly, passing over the racer's level.
    if (fAiDriving) {
        AIVehicleRacer::Think(dt);
        return;
    }
    AIVehiclePerp::Think(dt);
    if (!local)
        return;
    // Nothing steers by these navigators while the player drives; they are moved along so that the
    // AI can take over from the car's present place.
    KeepNavigatorsInStep();
    CheckOffRoad(dt);
}

void AIVehicleHuman::UpdateWrongWay()
{
    // Cleared first, so each early return below means the car is not going the wrong way.
    fWrongWay = false;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    WRoadNav* driveTo = GetDriveToNav();
    if (SimulationMode() != kModePhysics || vehicle == nullptr || vehicle->IsSimplePhysics() || vehicle->IsHeld() ||
        race == nullptr || !race->HasTriggers() || driveTo == nullptr || fWrongWayNav == nullptr ||
        !WRoadNetwork::IsValid())
        return;
    const bVector3 heading = GetForwardVector();
    WRoadNav& nav = *fWrongWayNav;
    // The scratch navigator is set up and placed anew on each call, so the answer depends on the
    // car's present position and heading and the drive-to navigator is not disturbed.
    nav.SetNavMode(4);
    nav.SetBranchMode(4);
    nav.SetFollowRaceRoute(WRoadNetwork::IsRaceRouteSet());
    nav.PlaceAtPoint(GetPosition(), heading, false, 1.0f);
    if (!nav.IsValid())
        return;
    // A segment that is not on the race route gives no direction to compare with, so it never
    // counts as wrong way.
    const RoadSegment* segment = WRoadNetwork::GetSegment(nav.GetSegment());
    if (segment == nullptr || !segment->Has(kSegOnRoute))
        return;
    // The race route's way along the segment: from node 0 to node 1 when it runs forward.
    bVector3 direction{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentDirection(*segment, &direction);
    if (!segment->Has(kSegRouteForward))
        direction = bVector3{-direction.x, -direction.y, -direction.z};
    // A dot product in the ground plane, negative when the headings differ by more than 90
    // degrees. Direction (1, 0, 0) against heading (-0.8, 0, 0.6) gives -0.8, the wrong way;
    // driving straight across gives 0 and does not count.
    fWrongWay = direction.x * heading.x + direction.z * heading.z < 0.0f;
}

void AIVehicleHuman::UpdateOncomingLane()
{
    // As with the wrong-way flag, each early return leaves this false; slow cars below 5 m/s are
    // not judged.
    fOncomingLane = false;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    WRoadNav* nav = GetDriveToNav();
    if (SimulationMode() != kModePhysics || vehicle == nullptr || vehicle->IsSimplePhysics() || vehicle->IsHeld() ||
        ForwardSpeed() < 5.0f || nav == nullptr || !nav->IsValid() || !WRoadNetwork::IsValid())
        return;
    // A path of fewer than three entries gives no verdict.
    if (nav->HasPath() && nav->GetPathCount() < 3)
        return;
    const RoadSegment* segment = WRoadNetwork::GetSegment(nav->GetSegment());
    // Junction links and restricted segments are left out of the test.
    if (segment == nullptr || segment->Has(kSegJunctionLink) || segment->Has(kSegRestricted))
        return;
    // The navigator follows the car's heading; the travel side of its direction lies on the
    // positive side of the lateral axis (forward.z, -forward.x) of travel.
    const uint8_t direction = nav->GetDirection();
    const uint8_t other = direction == 1 ? 0 : 1;
    const int ours = WRoadNav::CountTravelLanes(nav->GetSegment(), direction);
    const int theirs = WRoadNav::CountTravelLanes(nav->GetSegment(), other);
    // Without lanes in the opposite direction there is no oncoming lane to be in.
    if (theirs == 0)
        return;
    bVector3 point{0.0f, 0.0f, 0.0f}, tangent{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentPointAndTangent(*segment, nav->GetT(), &point, &tangent);
    // Turns the tangent round for travel in direction 0, so that it points the way the navigator
    // goes.
    if (direction == 0)
        tangent = bVector3{-tangent.x, -tangent.y, -tangent.z};
    const bVector3 f = bUnitOrZero(tangent);
    const bVector3 p = GetPosition();
    // Signed distance from the road line to the car, height ignored. For travel along (0, 0, 1) it
    // is p.x - point.x, so a car 2 m towards positive x gives +2.
    const float lateral = (p.x - point.x) * f.z - (p.z - point.z) * f.x;
    // The side the car is on carries no lanes of its travel direction, the other side has some.
    const int travelSide = WRoadNav::TravelSide(*segment, direction);
    const float travelSign = travelSide == 1 ? 1.0f : -1.0f;
    // A car exactly on the line, with a lateral distance of 0, counts as being on its own side.
    const bool onTravelSide = lateral * travelSign >= 0.0f;
    // With no lanes of its own direction the car is oncoming wherever it stands across the road.
    fOncomingLane = ours == 0 || !onTravelSide;
}

void AIVehicleHuman::KeepNavigatorsInStep()
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    // Stays 0 when there is no body, which selects the shortest look-ahead.
    float speed = 0.0f;
    if (ISimable* simable = GetSimable())
        if (IRigidBody* body = simable->GetRigidBody())
            speed = body->GetSpeed();
    const float w = bUniformTableValue(&kStepTable, speed);
    const bVector3 heading = GetForwardVector();
    // The road is found again before the navigator advances, both with the same look-ahead.
    ReacquireRoad(w, true, false);
    AdvanceDriveToNav(w, heading, true, false);
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    WRoadNav* nav = GetDriveToNav();
    // Paths are asked for outside events, or in a race that has triggers, and not while a search
    // is pending, so a slow search is not asked for again on each think.
    if ((!HumanEventRunning() || (race != nullptr && race->HasTriggers())) && nav != nullptr && nav->IsValid() &&
        nav->GetNavMode() != kNavModeWalk && !nav->IsPathSearchPending()) {
        // The origin, which is also the initial value, stands for no target: a point of exactly
        // (0, 0, 0) is not searched for.
        const bool hasPoint = fAiTargetPoint.x != 0.0f || fAiTargetPoint.y != 0.0f || fAiTargetPoint.z != 0.0f;
        if (hasPoint && !nav->HasPath())
            nav->RequestPath(fAiTargetPoint, nullptr, nullptr);
    }
    (void)vehicle;
    const bVector3 p = GetPosition();
    // Keeps the drive-to point 2 m in front of the car: from (10, 0, 5) with heading (0, 0, 1) it
    // is (10, 0, 7).
    SetDriveToPoint(bVector3{p.x + 2.0f * heading.x, p.y + 2.0f * heading.y, p.z + 2.0f * heading.z});
}

void AIVehicleHuman::CheckOffRoad(float dt)
{
    // Runs on below 0 while the car stays on the road, so leaving it later is checked at once.
    fOffRoadTimer -= dt;
    if (fOffRoadTimer > 0.0f || IsOnRoadSurface())
        return;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    // The limit of 25 mph is about 11.2 m/s. Without a vehicle the speed is 0 and nothing is
    // reported.
    const float mph = vehicle != nullptr ? vehicle->GetAbsoluteSpeed() * kMphPerMetrePerSecond : 0.0f;
    if (mph < kOffRoadSpeedMph)
        return;
    // Outside a pursuit these tests do not apply. The negated comparison also turns away a
    // distance that is not a number.
    if (IPursuit* pursuit = GetPursuit())
        if (!pursuit->IsSuspectSeen() || pursuit->GetTarget() == nullptr ||
            !(pursuit->GetClosestCopDistance() < kOffRoadCopRange))
            return;
    Seam<IGameplay>::Get().ReportInfraction(kInfractionOffRoad, 0.0f);
    // Set only after a report; a check that failed above is repeated on the next think.
    fOffRoadTimer = kOffRoadInterval;
}

bool AIVehicleHuman::IsOnRoadSurface() const
{
    const IChassis* chassis = FindOn<IChassis>(HumanTable(Behavior::GetOwner()));
    // A car without a chassis counts as on the road, so CheckOffRoad reports nothing for it.
    if (chassis == nullptr)
        return true;
    for (int wheel = 0; wheel < 4; ++wheel) {
        // A wheel in the air counts as road, so a jump or a car on three wheels is not off road.
        if (!chassis->IsWheelOnGround(wheel))
            return true;
        if (Attrib::Collection::GetKey(chassis->GetWheelSurfaceCollection(wheel)) == kRoadSurfaceKey)
            return true;
    }
    return false;
}

void AIVehicleHuman::ResetCar(int n)
{
    // A nonzero n is passed on as true. The motion-seat record is sent afterwards even when the
    // car has no IResetable.
    if (IResetable* reset = FindOn<IResetable>(HumanTable(Behavior::GetOwner())))
        reset->ResetVehicle(n != 0);
    SendTelemetry();
}

// ---- the handbrake steering assist ----

bool AIVehicleHuman::DriverAssist(const void* carRecord, bool impulse, float referenceSpeed, float dt)
{
    // The assist stays available for one second after the hand brake is released; a slide that
    // passes the tests below renews that second.
    if (InputControls().handBrake > 0.0f)
        fAssistTimer = 1.0f;
    else
        fAssistTimer -= dt;
    if (fAssistTimer <= 0.0f)
        return false;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    UCOM::Object* table = HumanTable(Behavior::GetOwner());
    const IChassis* chassis = FindOn<IChassis>(table);
    if (vehicle == nullptr || chassis == nullptr)
        return false;
    // The slip angle comes in whole turns: 0.05 becomes 18 degrees.
    const float slip = vehicle->GetSlipAngle() * 360.0f;
    const int onGround = chassis->GetNumWheelsOnGround();
    const float forward = ForwardSpeed();
    // Too little slip, fewer than three wheels down or too low a speed ends the call without
    // renewing the timer, which then runs out.
    if (std::fabs(slip) < kAssistSlip || onGround < 3 || forward < kAssistMinSpeed)
        return false;
    fAssistTimer = 1.0f;
    // With the option off, the slide is still reported as true but the body is not pushed.
    if (!GlobalOptions().driftAssist)
        return true;
    WRoadNav* nav = GetDriveToNav();
    const WRoadCookieTrail* trail = nav != nullptr ? nav->GetCookieTrail() : nullptr;
    // At least two cookies are needed to form a direction, and the clamp below needs count - 2 not
    // to be negative.
    if (trail == nullptr || trail->count < 2)
        return false;
    // The road line: the middles of the current and the next cookie.
    const int current = std::clamp(nav->GetCurrentCookie(), 0, trail->count - 2);
    // The index stops at count - 2, so the following cookie exists: with 10 cookies the last pair
    // used is 8 and 9.
    const WRoadCookie& c0 = trail->At(current);
    const WRoadCookie& c1 = trail->At(current + 1);
    const bVector3 m0{c0.centre[0], c0.centre[1], c0.centre[2]};
    const bVector3 m1{c1.centre[0], c1.centre[1], c1.centre[2]};
    const bVector3 roadDir = bUnitOrZero(m1 - m0);
    // The pull along the road while the car slows (its forward speed below the one the chassis
    // had), by the car's assist curve at the speed in mph and the gas: a car losing speed in the
    // slide is drawn on along the road as long as the driver stays on the gas.
    bVector3 pull{0.0f, 0.0f, 0.0f};
    // The test on dt comes before the division and keeps it from dividing by zero.
    if (carRecord != nullptr && dt > 0.0f && (forward - referenceSpeed) / dt < 0.0f) {
        const TuningCurve curve =
            ReadTuningCurve(*static_cast<const Attrib::Instance*>(carRecord), kAssistPullCurve);
        // The curve is read in mph, so 20 m/s looks up about 44.7; with the gas released the pull
        // is 0.
        pull = roadDir * (curve.GetValueClamped(std::fabs(forward) * kMphPerMetrePerSecond) * InputControls().gas);
    }
    IRigidBody* body = FindOn<IRigidBody>(table);
    if (body == nullptr)
        return true;
    bVector3 force{0.0f, 0.0f, 0.0f};
    // From 10 to 15 degrees the force stays zero; the pull worked out above enters the sum only
    // past 15.
    if (std::fabs(slip) > kAssistForceSlip && onGround > 2) {
        // Strengthens the push with speed, from 1 at rest to 1.5 at 89.2 m/s; 44.6 m/s gives 1.25.
        const float k = 1.0f + 0.5f * bRamp(forward, 0.0f, 89.2f);
        const bVector3* velocity = body->GetLinearVelocity();
        const bVector3 u = velocity != nullptr ? bUnitOrZero(*velocity) : bVector3{0.0f, 0.0f, 0.0f};
        // The difference of two unit vectors, with a length from 0 when the car moves along the
        // road to 2 when it moves against it.
        const bVector3 diff = roadDir - u;
        const float diffLength = bLength(diff);
        // At right angles to the road the difference is about 1.41 long, which gives 2 * 1.41 + 2
        // = 4.83 before the speed factor.
        const bVector3 correction = bUnitOrZero(diff) * ((2.0f * diffLength + 2.0f) * k);
        const bVector3 p = GetPosition();
        bVector3 offset = (m1 - p) * 0.5f;
        const float offsetLength = bLength(offset);
        // Caps the draw towards the next cookie: one 20 m away gives an offset of 10, cut to 4.
        // The speed factor comes after the cap and can raise it to 6.
        if (offsetLength > 4.0f)
            offset = offset * (4.0f / offsetLength);
        offset = offset * k;
        force = offset + correction + pull;
        bVector3 spin{0.0f, 0.0f, 0.0f};
        body->GetAngularVelocity(&spin);
        const float turns = slip / 360.0f;
        // Acts beyond 0.111 turns, about 40 degrees, and only when the yaw rate has the opposite
        // sign to the slip.
        if (impulse && ((turns > 0.111f && spin.y < 0.0f) || (turns < -0.111f && spin.y > 0.0f))) {
            const bVector3 none{0.0f, 0.0f, 0.0f};
            // The angular part opposes the yaw: a rate of -0.5 gives +3000 about the vertical
            // axis. The linear part is zero.
            body->ApplyImpulseAtPoint(none, bVector3{0.0f, -6000.0f * spin.y, 0.0f}, p);
        }
    }
    // The assist's vectors are accelerations: the body gets them as a force on its mass.
    body->AddForce(force * body->GetMass());
    return true;
}

// ---- the motion seat ----

void AIVehicleHuman::SendTelemetry()
{
    UCOM::Object* table = HumanTable(Behavior::GetOwner());
    const IChassis* chassis = FindOn<IChassis>(table);
    const IEngine* engine = FindOn<IEngine>(table);
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    // The record needs all three interfaces; if one is missing, nothing is sent.
    if (chassis == nullptr || engine == nullptr || vehicle == nullptr)
        return;
    // Value-initialised, so fields not filled in below go out as zero.
    kinet::CarSetupRecord record{};
    record.engine[0] = int32_t(engine->GetMaxRPM());
    record.engine[1] = int32_t(engine->GetRedLineRPM());
    record.engine[2] = int32_t(engine->GetIdleRPM());
    // Converts horsepower to watts: 200 hp becomes about 149,140 W.
    record.power = engine->GetPeakPower() * 0.7457f * 1000.0f;
    record.engineFigure = engine->GetPeakTorque();
    for (int wheel = 0; wheel < 4; ++wheel)
        record.wheel[wheel] = chassis->GetWheelRadius(wheel);
    record.flag = vehicle->GetVehicleClass();
    record.value = vehicle->GetDriverClass();
    kinet::KinetMotion::Get().SendCarSetup(record);
}
