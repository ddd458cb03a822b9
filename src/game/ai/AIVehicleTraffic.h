#pragma once
// AIVehicleTraffic: the AI of a civilian traffic car (behaviour factory name "AIVehicleTraffic").
// It thinks every fifth tick, the cars staggered over the five ticks, and runs its goal
// ("AIGoalTraffic" once the traffic manager starts it). The manager starts a placed car through
// ITrafficAI::StartTraffic. The factory makes one only while a traffic manager exists.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehicle.h"

class AIVehicleTraffic : public AIVehicle, public ITrafficAI {
public:
    // Without a target or a road ahead the car heads this far along its travel direction (m).
    static constexpr float kFallbackDriveDistance = 10.0f;

    explicit AIVehicleTraffic(const BehaviorParams& params);
    ~AIVehicleTraffic() override;

    // ---- AIVehicle ----
    // The base think, then the stuck time (for traffic cars: the time since activation) and the
    // goal.
    void Think(float dt) override;

    // ---- ITrafficAI ----
    // A fresh "AIGoalTraffic", the car repaired, its controls cleared, its body's timed mode ended,
    // moving at `speed` towards its target, its road ahead, or else 10 m along its travel
    // direction.
    void StartTraffic(float speed) override;

    // The unit forward axis blended toward the direction of motion by min(speed, 1) (the zero
    // vector without a body).
    bVector3 TravelDirection();
};
