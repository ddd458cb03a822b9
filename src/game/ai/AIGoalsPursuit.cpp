/*
 * Builds nine police goals from constant tables of action names. Each constructor passes its table
 * to AddActions, which keeps the table's order, and then runs ChooseAction. Two constructors do
 * more: the pursuit goal puts a traffic action between two tables when WantsTraffic allows it, and
 * the head-on goal first sets an attack offset on its owner. After construction the goals here add
 * no behaviour of their own.
 */
#include "game/ai/AIGoalsPursuit.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstddef>

namespace {

// The candidate lists, in choice order (ties go to the later candidate).
constexpr const char* kPursuitChaseActions[] = {"AIActionPursuitOffRoad", "AIActionRaceChase"};
// Kept apart from the chase list because just some owners get it.
constexpr const char* kPursuitTrafficActions[] = {"AIActionTraffic"};
// Added last, so on an equal score a recovery action beats a chase or traffic action.
constexpr const char* kPursuitRecoveryActions[] = {"AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne",
                                                   "AIActionStunned"};
constexpr const char* kPatrolActions[] = {"AIActionTraffic", "AIActionTooDamaged"};
// The ram stands first, so any later candidate with the same score is taken instead of it.
constexpr const char* kRamActions[] = {"AIActionRam",        "AIActionPursuitOffRoad", "AIActionRaceChase",
                                       "AIActionStunned",    "AIActionTooDamaged",     "AIActionGetUnstuck",
                                       "AIActionAirborne"};
// The ram list without AIActionStunned; the pit uses the same AIActionRam.
constexpr const char* kPitActions[] = {"AIActionRam",        "AIActionPursuitOffRoad", "AIActionRaceChase",
                                       "AIActionTooDamaged", "AIActionGetUnstuck",     "AIActionAirborne"};
constexpr const char* kPullOverActions[] = {"AIActionPullOver",   "AIActionPursuitOffRoad", "AIActionRaceChase",
                                            "AIActionTooDamaged", "AIActionGetUnstuck",     "AIActionAirborne"};
// Unlike the ram and pit lists, this has no off-road chase to fall back on.
constexpr const char* kHeadOnRamActions[] = {"AIActionHeadOnRam", "AIActionRaceChase", "AIActionTooDamaged",
                                             "AIActionGetUnstuck", "AIActionAirborne"};
constexpr const char* kFollowActions[] = {"AIActionFollow", "AIActionRace", "AIActionTooDamaged",
                                          "AIActionGetUnstuck", "AIActionAirborne"};
// No chase action here: when the search cannot run, just the recovery actions are left.
constexpr const char* kSearchActions[] = {"AIActionSearch", "AIActionTooDamaged", "AIActionGetUnstuck",
                                          "AIActionAirborne"};
constexpr const char* kStopShortActions[] = {"AIActionStopShort", "AIActionTooDamaged", "AIActionGetUnstuck",
                                             "AIActionAirborne"};

// Taking the array by reference lets the compiler work out N, so a table can grow or shrink
// without a count to keep in step.
template <size_t N>
void AddActions(AIGoal& goal, const char* const (&names)[N])
{
    for (const char* name : names)
        goal.AddAction(name);
}

// Gives each goal class a plain function whose address its prototype can hold.
template <class Goal>
AIGoal* MakeGoal(AIGoalParams* params)
{
    return new Goal(params);
}

// The string is the key the goal is made by; each constructor passes the same one to AIGoal, so
// rename both together.
AIGoal::Factory::Prototype gAIGoalPursuitPrototype{"AIGoalPursuit", &MakeGoal<AIGoalPursuit>};
AIGoal::Factory::Prototype gAIGoalPatrolPrototype{"AIGoalPatrol", &MakeGoal<AIGoalPatrol>};
AIGoal::Factory::Prototype gAIGoalRamPrototype{"AIGoalRam", &MakeGoal<AIGoalRam>};
AIGoal::Factory::Prototype gAIGoalPitPrototype{"AIGoalPit", &MakeGoal<AIGoalPit>};
AIGoal::Factory::Prototype gAIGoalPullOverPrototype{"AIGoalPullOver", &MakeGoal<AIGoalPullOver>};
AIGoal::Factory::Prototype gAIGoalHeadOnRamPrototype{"AIGoalHeadOnRam", &MakeGoal<AIGoalHeadOnRam>};
AIGoal::Factory::Prototype gAIGoalFollowPrototype{"AIGoalFollow", &MakeGoal<AIGoalFollow>};
AIGoal::Factory::Prototype gAIGoalSearchPrototype{"AIGoalSearch", &MakeGoal<AIGoalSearch>};
AIGoal::Factory::Prototype gAIGoalStopShortPrototype{"AIGoalStopShort", &MakeGoal<AIGoalStopShort>};

} // namespace

bool AIGoalPursuit::WantsTraffic(ISimable* owner)
{
    // An owner with an entity counts as driven by a player. A null owner does not, and goes on to
    // the race test.
    if (owner != nullptr && owner->GetEntity() != nullptr)
        return false;
    const IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // No race status means no highway battle, so free roaming gives true.
    return race == nullptr || !race->IsHighwayBattle();
}

AIGoalPursuit::AIGoalPursuit(AIGoalParams* params) : AIGoal(params, "AIGoalPursuit")
{
    AddActions(*this, kPursuitChaseActions);
    // Decided once, while the list is built: a highway battle that starts or ends later does not
    // change this goal's candidates.
    if (WantsTraffic(GetOwner()))
        AddActions(*this, kPursuitTrafficActions);
    AddActions(*this, kPursuitRecoveryActions);
    ChooseAction(0.0f);
}
AIGoalPursuit::~AIGoalPursuit() = default;

AIGoalPatrol::AIGoalPatrol(AIGoalParams* params) : AIGoal(params, "AIGoalPatrol")
{
    AddActions(*this, kPatrolActions);
    ChooseAction(0.0f);
}
AIGoalPatrol::~AIGoalPatrol() = default;

AIGoalRam::AIGoalRam(AIGoalParams* params) : AIGoal(params, "AIGoalRam")
{
    AddActions(*this, kRamActions);
    ChooseAction(0.0f);
}
AIGoalRam::~AIGoalRam() = default;

AIGoalPit::AIGoalPit(AIGoalParams* params) : AIGoal(params, "AIGoalPit")
{
    AddActions(*this, kPitActions);
    ChooseAction(0.0f);
}
AIGoalPit::~AIGoalPit() = default;

AIGoalPullOver::AIGoalPullOver(AIGoalParams* params) : AIGoal(params, "AIGoalPullOver")
{
    AddActions(*this, kPullOverActions);
    ChooseAction(0.0f);
}
AIGoalPullOver::~AIGoalPullOver() = default;

AIGoalHeadOnRam::AIGoalHeadOnRam(AIGoalParams* params) : AIGoal(params, "AIGoalHeadOnRam")
{
    // Set before the actions are made, so they see the head-on offset from the start.
    ISimable* owner = GetOwner();
    // The interface is looked up on the object behind the simable. With no owner or no pursuit AI
    // the offset is skipped and the goal is still built.
    if (IPursuitAI* pursuit = owner != nullptr ? FindOn<IPursuitAI>(owner->GetOwner()) : nullptr)
        pursuit->SetAttackOffset(bVector3{0.0f, 0.0f, kAttackOffsetZ});
    AddActions(*this, kHeadOnRamActions);
    ChooseAction(0.0f);
}
AIGoalHeadOnRam::~AIGoalHeadOnRam() = default;

AIGoalFollow::AIGoalFollow(AIGoalParams* params) : AIGoal(params, "AIGoalFollow")
{
    AddActions(*this, kFollowActions);
    ChooseAction(0.0f);
}
AIGoalFollow::~AIGoalFollow() = default;

AIGoalSearch::AIGoalSearch(AIGoalParams* params) : AIGoal(params, "AIGoalSearch")
{
    AddActions(*this, kSearchActions);
    ChooseAction(0.0f);
}
AIGoalSearch::~AIGoalSearch() = default;

AIGoalStopShort::AIGoalStopShort(AIGoalParams* params) : AIGoal(params, "AIGoalStopShort")
{
    AddActions(*this, kStopShortActions);
    ChooseAction(0.0f);
}
AIGoalStopShort::~AIGoalStopShort() = default;
