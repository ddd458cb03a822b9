// AIGoalNone: the goal of a vehicle AI that wants nothing; its one candidate does nothing and
// stays current from the first think on.
#include "game/ai/AIGoal.h"

namespace {

class AIGoalNone : public AIGoal {
public:
    explicit AIGoalNone(AIGoalParams* params) : AIGoal(params, "AIGoalNone") { AddAction("AIActionNone"); }
};

AIGoal* MakeAIGoalNone(AIGoalParams* params) { return new AIGoalNone(params); }

AIGoal::Factory::Prototype gAIGoalNonePrototype{"AIGoalNone", &MakeAIGoalNone};

} // namespace
