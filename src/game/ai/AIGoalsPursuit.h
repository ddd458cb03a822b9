#pragma once
// The police goals: pursuing, patrolling, ramming, pitting, pulling a suspect over, meeting it
// head-on, following it, searching for a lost suspect and stopping short when a pursuit ends. Each
// is a fixed, ordered list of candidate actions chosen among by the goal's choice rule; the list is
// built when the goal is made and the rule runs once at once (dt 0), so a new goal starts with an
// action when one can run. A candidate whose class is not registered is left out of the list. Each
// goal is registered in the goal factory under its class name.
#include "game/ai/AIGoal.h"

class ISimable;

// Chase the suspect (off road or along the roads), drive as traffic while the car is not driven by
// a player and no highway battle runs, and recover from wrecks, jams, jumps and stuns.
class AIGoalPursuit final : public AIGoal {
public:
    explicit AIGoalPursuit(AIGoalParams* params);
    ~AIGoalPursuit() override;
    // Whether the goal drives its owner as traffic too: not for a car a player drives, and not
    // while a highway-battle race runs.
    static bool WantsTraffic(ISimable* owner);
};

// Drive as traffic (and stop when wrecked).
class AIGoalPatrol final : public AIGoal {
public:
    explicit AIGoalPatrol(AIGoalParams* params);
    ~AIGoalPatrol() override;
};

// Ram the suspect; chase it while the ram cannot engage.
class AIGoalRam final : public AIGoal {
public:
    explicit AIGoalRam(AIGoalParams* params);
    ~AIGoalRam() override;
};

// Spin the suspect out (by ramming it at the pit offset); chase it while that cannot engage.
class AIGoalPit final : public AIGoal {
public:
    explicit AIGoalPit(AIGoalParams* params);
    ~AIGoalPit() override;
};

// Get ahead of the suspect and slow it down; chase it while that cannot engage.
class AIGoalPullOver final : public AIGoal {
public:
    explicit AIGoalPullOver(AIGoalParams* params);
    ~AIGoalPullOver() override;
};

// Meet the suspect head-on. A pursuing car aims 3 m short of the suspect's front (its attack offset
// is set to (0, 0, -3) before the actions are made).
class AIGoalHeadOnRam final : public AIGoal {
public:
    static constexpr float kAttackOffsetZ = -3.0f;
    explicit AIGoalHeadOnRam(AIGoalParams* params);
    ~AIGoalHeadOnRam() override;
};

// Follow the suspect; race after it while following cannot run.
class AIGoalFollow final : public AIGoal {
public:
    explicit AIGoalFollow(AIGoalParams* params);
    ~AIGoalFollow() override;
};

// Look for a suspect that was lost.
class AIGoalSearch final : public AIGoal {
public:
    explicit AIGoalSearch(AIGoalParams* params);
    ~AIGoalSearch() override;
};

// Stop at once (every cop of a pursuit whose player suspect is busted).
class AIGoalStopShort final : public AIGoal {
public:
    explicit AIGoalStopShort(AIGoalParams* params);
    ~AIGoalStopShort() override;
};
