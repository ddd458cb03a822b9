/*
 * Makes the road-racing goals, seven of which are just a name and an action table stamped out by a
 * macro. The waypoint racer alone carries state: its Update may step to the next waypoint, then
 * chooses and updates an action. NextWaypoint writes the road point into the vehicle AI's target
 * and swaps between the stopping and racing action sets. The index, the last waypoint count seen
 * and the stopping flag link one update to the next.
 */
#include "game/ai/AIGoalsRace.h"

#include "game/ai/AIAction.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <memory>

namespace {

constexpr const char* kRacerActions[] = {"AIActionStage", "AIActionRace", "AIActionStunned", "AIActionGetUnstuck"};
constexpr const char* kRacerHighwayActions[] = {"AIActionRaceHighway", "AIActionTooDamaged", "AIActionGetUnstuck",
                                                "AIActionAirborne"};
constexpr const char* kOutrunActions[] = {"AIActionOutrun", "AIActionTooDamaged", "AIActionGetUnstuck",
                                          "AIActionAirborne"};
// Differs from the chase list in its first entry alone: leading here, following there.
constexpr const char* kLeadActions[] = {"AIActionLead", "AIActionChase", "AIActionTooDamaged", "AIActionGetUnstuck",
                                        "AIActionAirborne"};
constexpr const char* kChaseActions[] = {"AIActionFollow", "AIActionChase", "AIActionTooDamaged", "AIActionGetUnstuck",
                                         "AIActionAirborne"};
constexpr const char* kFleePursuitActions[] = {"AIActionRaceChase", "AIActionTooDamaged", "AIActionGetUnstuck",
                                               "AIActionAirborne"};
constexpr const char* kEvadeActions[] = {"AIActionFlee", "AIActionTooDamaged", "AIActionGetUnstuck",
                                         "AIActionAirborne"};
// The waypoint racer holds either this set or the racing set below, never both.
constexpr const char* kStoppingActions[] = {"AIActionStopShort"};
constexpr const char* kRacingActions[] = {"AIActionRace", "AIActionStunned", "AIActionGetUnstuck"};

// One token gives the class name, the name passed to the base and the factory key, so the three
// cannot drift apart. Actions must be a real array, because the base constructor deduces its
// length.
#define NIGHTRUN_RACE_GOAL(Name, Actions)                                                                              \
    class Name final : public AIGoalRaceList {                                                                         \
    public:                                                                                                            \
        explicit Name(AIGoalParams* params) : AIGoalRaceList(params, #Name, Actions) {}                               \
    };                                                                                                                 \
    AIGoal* Make##Name(AIGoalParams* params) { return new Name(params); }                                             \
    AIGoal::Factory::Prototype g##Name##Prototype{#Name, &Make##Name};

NIGHTRUN_RACE_GOAL(AIGoalRacer, kRacerActions)
NIGHTRUN_RACE_GOAL(AIGoalRacerHighway, kRacerHighwayActions)
NIGHTRUN_RACE_GOAL(AIGoalOutrun, kOutrunActions)
NIGHTRUN_RACE_GOAL(AIGoalLead, kLeadActions)
NIGHTRUN_RACE_GOAL(AIGoalChase, kChaseActions)
NIGHTRUN_RACE_GOAL(AIGoalFleePursuit, kFleePursuitActions)
NIGHTRUN_RACE_GOAL(AIGoalEvade, kEvadeActions)

#undef NIGHTRUN_RACE_GOAL

AIGoal* MakeAIGoalWaypointRacer(AIGoalParams* params) { return new AIGoalWaypointRacer(params); }
AIGoal::Factory::Prototype gAIGoalWaypointRacerPrototype{"AIGoalWaypointRacer", &MakeAIGoalWaypointRacer};

// The target holds a point (not a vehicle).
bool HoldsPoint(const AITarget* target)
{
    // A target that tracks a vehicle was not set from a waypoint, so callers neither count it as
    // reached nor clear it.
    return target != nullptr && target->IsValid() && target->GetTargetVehicle() == nullptr;
}

bVector3 OwnerForward(ISimable* owner)
{
    // Stays zero without a body; both dot products in IsReached are then 0 and its passed-by test
    // fails.
    bVector3 f{0.0f, 0.0f, 0.0f};
    if (IRigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr)
        body->GetForwardVector(&f);
    return f;
}

bVector3 OwnerPosition(ISimable* owner)
{
    IRigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

} // namespace

AIGoalWaypointRacer::AIGoalWaypointRacer(AIGoalParams* params) : AIGoal(params, "AIGoalWaypointRacer")
{
    // Stays null without an owner or a vehicle AI; the methods that use it check for that.
    if (ISimable* owner = GetOwner())
        fAI = FindOn<IVehicleAI>(owner->GetOwner());
    UseStopping();
    ChooseAction(0.0f);
}

AIGoalWaypointRacer::~AIGoalWaypointRacer()
{
    AITarget* target = fAI != nullptr ? fAI->GetTarget() : nullptr;
    if (HoldsPoint(target))
        target->Clear();
}

// Swaps the candidates without choosing one, so a ChooseAction must follow, as it does in the
// constructor and in Update.
void AIGoalWaypointRacer::UseStopping()
{
    ClearActions();
    for (const char* action : kStoppingActions)
        AddAction(action);
    fStopping = true;
}

void AIGoalWaypointRacer::UseRacing()
{
    ClearActions();
    for (const char* action : kRacingActions)
        AddAction(action);
    fStopping = false;
}

bool AIGoalWaypointRacer::IsReached() const
{
    AITarget* target = fAI != nullptr ? fAI->GetTarget() : nullptr;
    if (target == nullptr || fIndex < 0)
        return false;
    // At 15 m the waypoint is reached and at 70 m it is not; 40 m goes on to the passed-by test.
    const float d = target->GetDistance();
    if (d < kReached)
        return true;
    // The last waypoint has no successor to compare with, so it counts just within the near limit:
    // with 3 waypoints, index 2 stops here.
    if (d >= kNotReached || fIndex + 1 >= fAI->GetWaypointCount())
        return false;
    const bVector3 p = OwnerPosition(GetOwner());
    const bVector3 f = OwnerForward(GetOwner());
    const bVector3* current = fAI->GetWaypoint(fIndex);
    const bVector3* next = fAI->GetWaypoint(fIndex + 1);
    if (current == nullptr || next == nullptr)
        return false;
    // The signs tell behind from ahead. For a car at the origin facing +z, a current waypoint at z
    // = -30 and a next one at z = 40 give -30 and 40, so the current one was passed.
    return bDot(*current - p, f) < 0.0f && bDot(*next - p, f) > 0.0f;
}

void AIGoalWaypointRacer::NextWaypoint()
{
    if (fAI == nullptr)
        return;
    AITarget* target = fAI->GetTarget();
    // The index starts at -1, so the first step lands on waypoint 0.
    ++fIndex;
    if (fIndex >= fAI->GetWaypointCount()) {
        // Past the last one: stop short, no target.
        UseStopping();
        // Turns off the reached test in Update and lets a later change in the count start again
        // from waypoint 0.
        fIndex = -1;
        if (target != nullptr)
            target->Clear();
        return;
    }
    const bVector3* waypoint = fAI->GetWaypoint(fIndex);
    if (target != nullptr && waypoint != nullptr) {
        // The waypoint's point on the road, as a heading navigator finds it.
        WRoadNav probe;
        probe.SetNavMode(kNavHeading);
        const bVector3 p = OwnerPosition(GetOwner());
        bVector3 heading = *waypoint - p;
        // A waypoint straight above, below or at the car gives no horizontal direction, so the
        // car's own forward axis stands in.
        if (heading.x == 0.0f && heading.z == 0.0f)
            heading = OwnerForward(GetOwner());
        probe.PlaceAtPoint(*waypoint, heading, false, 1.0f);
        // Without a valid place on a road, the raw waypoint and the heading towards it are used.
        if (probe.IsValid())
            target->SetTargetPoint(probe.GetPosition(), probe.GetForward(), true);
        else
            target->SetTargetPoint(*waypoint, heading, true);
    }
    // The stopping set (its action current, or none of it able to run) gives way to racing.
    if (fStopping)
        UseRacing();
}

void AIGoalWaypointRacer::Update(float dt)
{
    if (fAI != nullptr) {
        if (fIndex >= 0 && HoldsPoint(fAI->GetTarget()) && IsReached())
            NextWaypoint();
        const int count = fAI->GetWaypointCount();
        if (count != fCountSeen) {
            // Stored before stepping, so one change in the count causes one step: going from 0 to
            // 3 waypoints moves the index from -1 to 0.
            fCountSeen = count;
            NextWaypoint();
        }
    }
    // Must come after the waypoint step, which may have replaced the candidate list.
    ChooseAction(dt);
    if (AIAction* action = GetCurrentAction())
        action->Update(dt);
}
