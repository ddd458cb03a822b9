/*
 * Builds two civilian goals from constant tables of action names, added in table order before the
 * first choice is made. The prototypes let the factory make either goal by name, and neither class
 * adds behaviour after construction.
 */
#include "game/ai/AIGoalsTraffic.h"

#include <cstddef>

namespace {

// The candidate lists, in choice order (ties go to the later candidate).
constexpr const char* kTrafficGoalActions[] = {"AIActionTraffic", "AIActionTrafficHighway", "AIActionTrafficPanic",
                                               "AIActionTooDamaged"};
// Holds no traffic action, so this goal does not itself drive the car as traffic.
constexpr const char* kInvestigateGoalActions[] = {"AIActionInvestigate", "AIActionTooDamaged", "AIActionGetUnstuck",
                                                   "AIActionAirborne"};

// The array's length is deduced, so editing a table needs no count.
template <size_t N>
void AddTrafficGoalActions(AIGoal& goal, const char* const (&names)[N])
{
    for (const char* name : names)
        goal.AddAction(name);
}

template <class Goal>
AIGoal* MakeTrafficGoal(AIGoalParams* params)
{
    return new Goal(params);
}

AIGoal::Factory::Prototype gAIGoalTrafficPrototype{"AIGoalTraffic", &MakeTrafficGoal<AIGoalTraffic>};
AIGoal::Factory::Prototype gAIGoalInvestigatePrototype{"AIGoalInvestigate", &MakeTrafficGoal<AIGoalInvestigate>};

} // namespace

AIGoalTraffic::AIGoalTraffic(AIGoalParams* params) : AIGoal(params, "AIGoalTraffic")
{
    AddTrafficGoalActions(*this, kTrafficGoalActions);
    // Runs last, because the choice needs the candidates in place.
    ChooseAction(0.0f);
}
AIGoalTraffic::~AIGoalTraffic() = default;

AIGoalInvestigate::AIGoalInvestigate(AIGoalParams* params) : AIGoal(params, "AIGoalInvestigate")
{
    AddTrafficGoalActions(*this, kInvestigateGoalActions);
    ChooseAction(0.0f);
}
AIGoalInvestigate::~AIGoalInvestigate() = default;
