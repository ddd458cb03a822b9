#pragma once
// The civilian goals: driving as traffic (along the lanes, in a highway pattern, panicking after a
// hit, stopped when wrecked) and investigating a point before driving on as traffic. Each holds a
// fixed, ordered list of candidate actions and chooses one at once when it is made; each is
// registered in the goal factory under its class name.
#include "game/ai/AIGoal.h"

class AIGoalTraffic final : public AIGoal {
public:
    explicit AIGoalTraffic(AIGoalParams* params);
    ~AIGoalTraffic() override;
};

class AIGoalInvestigate final : public AIGoal {
public:
    explicit AIGoalInvestigate(AIGoalParams* params);
    ~AIGoalInvestigate() override;
};
