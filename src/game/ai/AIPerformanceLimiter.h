#pragma once
// AIPerformanceLimiter: a rising speed cap for the pursuit actions, which let a police car gain
// speed only at a given rate. The limit never falls below the current speed (plus one rise
// step), climbs by at most `rise` per second and never exceeds the maximum; while reversing it
// follows the reversing speed's magnitude. An excess over the current speed decays, quickly when
// it is large (by its square over 5 km/h per second).
//
// A car at rest, or rolling back slower than the throttle controls count as rolling back, starts
// each step afresh at one rise step. Where that step is below the 0.5 m/s under which the throttle
// controls brake fully (a car thinking every second tick against a suspect accelerating at
// 8 m/s^2 gets 0.27 m/s), the car would stand for ever braking (a bully parked near a standing
// target did): there the limit it has gained is kept instead, as a car moving forward keeps it, and
// grows by a step each think until the car can move off.
#include <algorithm>

class AIPerformanceLimiter {
public:
    static constexpr float kDecaySpeed = 1.3888889f; // m/s (5 km/h)
    // Rolling back slower than this is standing: the throttle controls give such a car gas (they
    // read this speed).
    static constexpr float kRollBackSpeed = 1.0f; // m/s
    // Below this wanted speed the throttle controls brake fully (their kStopBelow, checked equal).
    static constexpr float kMoveOffSpeed = 0.5f; // m/s

    virtual ~AIPerformanceLimiter() = default;

    // One step at speed v (m/s, signed: negative while reversing).
    void Update(float v, float maximum, float rise, float dt)
    {
        float l = fLimit;
        const bool held = v <= 0.0f && v > -kRollBackSpeed && l >= 0.0f && rise * dt - v < kMoveOffSpeed;
        if (v > 0.0f || held) {
            const float s = std::max(v, -v);
            if (l > s)
                l -= Decay(l, s, dt) * (l - s);
            l = std::max(s, l) + rise * dt;
        } else {
            // A limit beyond the reversing speed (both negative) decays toward it as above.
            if (l < v)
                l -= Decay(l, v, dt) * (l - v);
            l = rise * dt - std::min(v, l);
        }
        fLimit = std::min(l, maximum);
    }

    float GetLimit() const { return fLimit; }
    // The pursuit actions start the limit at their own signed forward speed.
    void SetLimit(float limit) { fLimit = limit; }

private:
    static float Decay(float l, float v, float dt)
    {
        const float x = (l - v) / kDecaySpeed;
        return std::min(x * x * dt, 1.0f);
    }

    float fLimit = 0.0f;
};
