#pragma once
// The goals of the cars that follow the road fast: racers, highway racers, outrunners, leaders,
// chasers, cop cars told to flee, evaders and waypoint racers. Each holds its candidate actions in
// order and chooses among them at once when it is made; the action choice alone then decides
// between racing, leading, chasing and fleeing. Each is registered in the goal factory under its
// class name. A candidate whose class is not registered is left out of the list.
#include "game/ai/AIGoal.h"

#include <cstddef>
#include <cstdint>

class IVehicleAI;

// A goal of a fixed candidate list, given in order.
class AIGoalRaceList : public AIGoal {
public:
    template <size_t N>
    AIGoalRaceList(AIGoalParams* params, const char* name, const char* const (&actions)[N]) : AIGoal(params, name)
    {
        for (const char* action : actions)
            AddAction(action);
        ChooseAction(0.0f);
    }
};

// Races waypoint to waypoint: the queued waypoints of its vehicle AI become, one by one, the AI
// target's road point; past the last one it stops short.
class AIGoalWaypointRacer : public AIGoal {
public:
    // Reached within 20 m; never from 60 m on; in between when the waypoint lies behind the car and
    // the next one ahead.
    static constexpr float kReached = 20.0f;
    static constexpr float kNotReached = 60.0f;

    explicit AIGoalWaypointRacer(AIGoalParams* params);
    // Clears the AI target while it holds a waypoint's point.
    ~AIGoalWaypointRacer() override;
    void Update(float dt) override;

    int GetWaypointIndex() const { return fIndex; }
    // Whether the candidates are the stopping set ({AIActionStopShort}).
    bool IsStopping() const { return fStopping; }
    // Whether the current waypoint counts as reached.
    bool IsReached() const;

private:
    void NextWaypoint();
    void UseStopping();
    void UseRacing();

    IVehicleAI* fAI = nullptr;
    int fIndex = -1;
    int fCountSeen = 0;
    bool fStopping = true;
};
