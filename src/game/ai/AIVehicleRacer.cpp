/*
 * Drives a race car's AI through placing, starting, running and quitting a race, and decides when
 * a crash removes the car. PlaceRacer leaves the car without a goal, and StartRace then chooses
 * one, loads the crash thresholds and sets up the drive-to navigator. Those thresholds arm
 * OnCollision, which either posts the car's destruction at once or stores a game-clock tick that
 * OnTaskSimulate waits for. ClearCrash undoes all of this, so a restart, a new start or a quit
 * also cancels a pending removal.
 */
#include "game/ai/AIVehicleRacer.h"

#include "game/ai/AIGoal.h"
#include "game/ai/public/AITarget.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/CameraEvents.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/sim/GameState.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>

namespace {

UCOM::Object* RacerTable(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

Behavior* MakeAIVehicleRacer(const BehaviorParams& p) { return new AIVehicleRacer(p); }
Behavior* MakeAIVehicleRacecar(const BehaviorParams& p) { return new AIVehicleRacecar(p); }
// These two objects tie each class name to the function that builds it, so the behaviour can be
// created by name.
Behavior::Factory::Prototype gAIVehicleRacerPrototype{"AIVehicleRacer", &MakeAIVehicleRacer};
Behavior::Factory::Prototype gAIVehicleRacecarPrototype{"AIVehicleRacecar", &MakeAIVehicleRacecar};

constexpr uint32_t kChopperClass = UCrc32::Constant("CHOPPER");
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
constexpr int kEventQueue = 0;
// The split-screen start mode of the simulation.
constexpr int kSplitScreenStart = 1;
// Simulation modes.
constexpr int kModePhysics = 1, kModeSimple = 3;

uint32_t GoalKey(const char* name) { return UCrc32::HashString(name); }

// Whether an event (race or mission) is running: the data layer's event-in-progress value.
bool IsEventRunning()
{
    int32_t value = 0;
    // A value that cannot be read counts as no event running.
    return Seam<IData>::Get().GetInt(kValueEventInProgress, &value) && value != 0;
}

// Off the loaded world: no ground face lies below the point.
bool IsOffWorld(const bVector3& position)
{
    float height = 0.0f;
    bVector3 normal{0.0f, 0.0f, 0.0f};
    return !Seam<IWorld>::Get().FindGround(position, &height, &normal);
}

// The struck vehicle's flag that lets it total a car (clear without a vehicle or the attribute).
bool TotalsCar(ISimable* object)
{
    const IVehicle* vehicle = FindSibling<IVehicle>(object);
    if (vehicle == nullptr)
        return false;
    uint8_t flag = 0;
    vehicle->GetAttributes().Get(AIVehicleRacer::kTotalsCarKey).ReadElement(0, &flag);
    return flag != 0;
}

} // namespace

AIVehicleRacer::AIVehicleRacer(const BehaviorParams& params)
    : AIVehiclePerp(params, 1), IRacer(RacerTable(params.owner))
{
    IVehicle* vehicle = GetVehicle();
    // A helicopter gets no racing goal here; a behaviour without a vehicle still does.
    if (vehicle == nullptr || vehicle->GetVehicleClass() != kChopperClass)
        SetGoal(GoalKey("AIGoalRacer"));
    if (ISimable* simable = GetSimable())
        fListening = Sim::Collision::AddSimableListener(this, simable, "AIVehicleRacer");
    fRestartHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIVehicleRacer::OnRestartRace, MRestartRace::kType, 0, true), kGameplayPort);
}

AIVehicleRacer::~AIVehicleRacer()
{
    if (fListening)
        Sim::Collision::RemoveListener(this, GetSimable());
    Sim::Collision::RemoveListenerAll(this);
    // The handler holds a pointer to this object, so it must not outlive it.
    Pellian::Handler::Unregister(&fRestartHandler);
}

void AIVehicleRacer::OnRestartRace(const Pellian::Message& message)
{
    (void)message;
    ClearCrash();
}

void AIVehicleRacer::ClearCrash()
{
    // Equal thresholds switch crash detection off: OnCollision needs the impact speed to be above
    // the rest speed, and 0 > 0 fails. StartRace therefore loads its values after calling this.
    fCrashImpactSpeed = fCrashRestSpeed = 0.0f;
    fCrashed = false;
    fDestroyAt = kDestroyNone;
}

void AIVehicleRacer::SetFreshGoal(uint32_t key)
{
    SetGoal(0);
    SetGoal(key);
}

// ---- IRacer ----

void AIVehicleRacer::PlaceRacer(const RacerResetRecord& record)
{
    // No goal runs from here until StartRace sets one, so Think skips the goal update in between.
    SetGoal(0);
    RefreshSkill();
    IVehicle* vehicle = GetVehicle();
    // A car in simple physics goes back to full physics before it is given a speed and put on the
    // ground.
    if (vehicle != nullptr && SimulationMode() == kModeSimple)
        vehicle->SetActivationState(kModePhysics);
    // During an online game the car is not moved here; the resets further down still apply.
    if (vehicle != nullptr && !Seam<IOnline>::Get().IsGameActive()) {
        if (!vehicle->IsActive())
            vehicle->Activate();
        vehicle->SetSpeed(record.speed);
        vehicle->PlaceOnGround(record.position, record.direction, true);
    }
    // The reverse timer runs out at once.
    RunDownReverse(1.0e30f);
    SetReverseWanted(false);
    SetTargetBehind(false);
    if (vehicle != nullptr)
        vehicle->ClearInputFlags(vehicle->GetInputFlags());
    // Heat never starts below 1: a record with 0 gives 1, one with 2.5 keeps 2.5.
    SetHeat(std::max(record.heat, 1.0f));
    UCOM::Object* table = RacerTable(Behavior::GetOwner());
    if ((record.flags & RacerResetRecord::kRepair) != 0)
        if (IDamageable* damage = FindOn<IDamageable>(table))
            damage->Repair();
    if (IEngine* engine = FindOn<IEngine>(table))
        engine->AddNitrous(1.0f);
    if (ISimable* simable = GetSimable())
        if (IPlayer* player = simable->GetPlayer())
            player->FillSpeedBreaker(false);
}

void AIVehicleRacer::StartRace(int mode)
{
    RefreshSkill();
    SetStunTime(0.0f);
    IVehicle* vehicle = GetVehicle();
    if (vehicle != nullptr)
        vehicle->SetPhysicsMode(mode);
    ClearCrash();

    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    ISimable* simable = GetSimable();
    // Only a car listed in the race and having an entity gets thresholds; for the others they stay
    // at zero and no crash is detected.
    if (race != nullptr && simable != nullptr && race->GetRacerInfo(simable) != nullptr &&
        simable->GetEntity() != nullptr)
        if (GRaceParameters* parameters = race->GetRaceParameters()) {
            // Miles per hour become metres per second, the unit OnCollision compares in: 50
            // becomes about 22.35.
            fCrashImpactSpeed = parameters->GetFloatAttribute(kCrashImpactSpeedKey) * kMetresPerSecondPerMph;
            fCrashRestSpeed = parameters->GetFloatAttribute(kCrashRestSpeedKey) * kMetresPerSecondPerMph;
        }

    // The highway battle is tested first, so it wins if both kinds are reported.
    if (race != nullptr && race->IsHighwayBattle())
        SetFreshGoal(GoalKey("AIGoalRacerHighway"));
    else if (race != nullptr && race->IsOutRun())
        SetFreshGoal(GoalKey("AIGoalOutrun"));
    else
        SetGoal(GoalKey("AIGoalRacer"));

    UCOM::Object* table = RacerTable(Behavior::GetOwner());
    if (IInputPlayer* input = FindOn<IInputPlayer>(table))
        input->BlockInput(false);
    if (IRBVehicle* body = FindOn<IRBVehicle>(table)) {
        body->SetTimedMode(0, 0.0f);
        body->SetBodyFlag(1);
    }

    WRoadNav* nav = GetDriveToNav();
    if (nav == nullptr)
        return;
    nav->SetLaneClass(0);
    nav->SetFollowRaceRoute(WRoadNetwork::IsRaceRouteSet());
    CancelPathSearch();
    // The route settings and the mode go in before the reset, and the path and the advance below
    // build on the navigator it leaves. If that is not valid, the start ends without planning.
    nav->SetNavMode(4);
    ResetDriveToNav(2, false);
    if (!nav->IsValid())
        return;
    // A target that carries a heading (a race's next gate or waypoint) is planned to from the
    // start, arriving along that heading.
    if (AITarget* target = GetTarget())
        if (target->IsValid()) {
            const bVector3& heading = target->GetHeading();
            // A zero heading means there is no arrival direction, and no path is planned here.
            if (heading.x != 0.0f || heading.y != 0.0f || heading.z != 0.0f)
                nav->FindPathNow(target->GetPosition(), &heading, nullptr);
        }
    nav->Advance(60.0f, GetForwardVector());
    // The look-ahead on the trail is planned afresh from where the navigator now stands.
    nav->UpdateCorridor(true, false);
}

void AIVehicleRacer::QuitRace()
{
    ClearCrash();
    if (IVehicle* vehicle = GetVehicle())
        vehicle->SetPhysicsMode(0);
    SetGoal(GoalKey("AIGoalRacer"));
    UCOM::Object* table = RacerTable(Behavior::GetOwner());
    if (IInputPlayer* input = FindOn<IInputPlayer>(table))
        input->BlockInput(false);
    if (AITarget* target = GetTarget())
        target->Clear();
    if (IRBVehicle* body = FindOn<IRBVehicle>(table)) {
        body->SetTimedMode(0, 0.0f);
        body->SetBodyFlag(1);
    }
    if (WRoadNav* nav = GetDriveToNav()) {
        nav->SetNavMode(4);
        nav->SetLaneClass(0);
        // Undoes StartRace's choice, so the navigator no longer follows the race route once the
        // car has left the race.
        nav->SetFollowRaceRoute(false);
        CancelPathSearch();
        ResetDriveToNav(2, false);
    }
}

// ---- think and tick ----

void AIVehicleRacer::Think(float dt)
{
    AIVehiclePerp::Think(dt);
    AddStuckTime(dt);
    RunDownReverse(dt);
    UpdateTargetVisible();
    // Updated last, so the goal works with this think's stuck time, reverse timer and target
    // visibility.
    if (AIGoal* goal = GetGoal())
        goal->Update(dt);
}

void AIVehicleRacer::OnTaskSimulate(float dt)
{
    AIVehicle::OnTaskSimulate(dt);
    // The game clock counts 64 bits, so the comparison holds across any run length.
    if (fDestroyAt != kDestroyNone && fDestroyAt != kDestroyNever && gFrameCounter.worldTimeTicks > fDestroyAt) {
        // Cleared before posting, so the event goes out once and not on every later tick. The test
        // above excludes kDestroyNever by name because the clock can pass it: 0x7FFFFFFF ticks at
        // 4000 a second are about 149 hours.
        fDestroyAt = kDestroyNone;
        if (ISimable* simable = GetSimable())
            EventSys::Post<EDestroyVehicle>(kEventQueue, simable->GetHandle());
    }
}

// CheckSimplePhysics compares this answer with the current mode and switches when they differ. The
// order of the tests matters: an entity or a running event keeps full physics even off the world,
// while a car off the world goes simple without regard to distance, view or split screen.
bool AIVehicleRacer::WantsSimplePhysics() const
{
    AIVehicleRacer* self = const_cast<AIVehicleRacer*>(this);
    IVehicle* vehicle = self->GetVehicle();
    ISimable* simable = self->GetSimable();
    if (vehicle == nullptr)
        return false;
    // The vehicle's animating flag is its simple-physics switch.
    if (vehicle->IsSimplePhysics() || vehicle->IsHeld())
        return false;
    if (simable != nullptr && simable->GetEntity() != nullptr)
        return false;
    if (IsEventRunning())
        return false;
    if (IsOffWorld(self->GetPosition()))
        return true;
    if (Sim::GetStartMode() == kSplitScreenStart)
        return false;
    const float now = Sim::GetTime();
    bool far;
    if (now > fNextFocusCheck) {
        // The distance is measured at most once per interval: a test at 10 s allows the next one
        // after 13 s. The time is mutable because this method is const.
        fNextFocusCheck = now + kFocusCheckInterval;
        far = Sim::DistanceToFocus(self->GetPosition()) > kFarFromFocus;
    } else {
        // Between tests the current mode stands in for the distance, so a car in full physics
        // stays there until the next test. A simple one can still leave early, since the hidden
        // time below is read on every call.
        far = self->IsSimplePhysics();
    }
    return far && vehicle->GetHiddenTime() > kOutOfViewTime;
}

// ---- crashes ----

void AIVehicleRacer::OnCollision(const Sim::Collision::Info& collision)
{
    if (Seam<ICameras>::Get().CinematicIsPlaying())
        return;
    if (IGameState* state = IGameState::Get())
        if (state->IsSlowMotionActive())
            return;
    // Written as a negated comparison so that cleared or equal thresholds end here. A car already
    // crashed is not counted twice.
    if (!(fCrashImpactSpeed > fCrashRestSpeed) || fCrashed)
        return;
    ISimable* own = GetSimable();
    if (own == nullptr)
        return;
    // The record lists two bodies in either order; this picks the car's own side for both the
    // other handle and the velocity.
    const bool first = collision.body1 == own->GetHandle();
    const HSIMABLE otherHandle = first ? collision.body2 : collision.body1;
    // A zero handle or one that finds no object skips this filter, so such a hit can still total
    // the car. An object of type 1 counts only if its attribute flag is set.
    if (ISimable* other = otherHandle != 0 ? UCOM::FindObjectByHandle(otherHandle) : nullptr)
        if (other->GetSimableType() == 1 && !TotalsCar(other))
            return;
    const bVector3& v = first ? collision.velocity1 : collision.velocity2;
    // The car must have been fast in the collision record and be nearly stopped now. With
    // thresholds of 22 and 4 m/s, a hit at 30 that leaves 3 is a crash; one that leaves 10 is a
    // glancing blow and is ignored.
    if (!(bLength(v) > fCrashImpactSpeed && bLength(GetVelocity()) < fCrashRestSpeed))
        return;
    fCrashed = true;
    IPlayer* player = own->GetPlayer();
    // The delayed removal with the crash camera is for a local player who is the only human
    // driver; in every other case the car is destroyed at once.
    if (player != nullptr && player->IsLocal() && VehicleList::Count(VEHICLE_LIST_HUMANS) == 1) {
        fDestroyAt = gFrameCounter.worldTimeTicks + kCrashRemovalTicks;
        // A tick that happens to equal one of the two reserved values would be read as no removal,
        // so it moves on by one. The 64-bit type leaves room for that.
        if (fDestroyAt == kDestroyNone || fDestroyAt == kDestroyNever)
            ++fDestroyAt;
        SetControlBrake(0.2f);
        SetControlGas(0.0f);
        EventSys::Post<EEndSpeedBreaker>(kEventQueue);
        EventSys::Post<EBlockInput>(kEventQueue, uint32_t(player->GetPlayerIndex()));
        EventSys::Post<ETelepoleLaunchCar>(kEventQueue, own->GetHandle(), collision, 2.0f);
        EventSys::Post<EDoCrashCam>(kEventQueue, own->GetHandle(), 3.5f);
    } else {
        EventSys::Post<EDestroyVehicle>(kEventQueue, own->GetHandle());
    }
}
