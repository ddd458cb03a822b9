#pragma once
// AIPerformanceLimiter: a rising speed cap for the pursuit actions, which let a police car gain
// speed only at a given rate. The limit never falls below the current speed (plus one rise
// step), climbs by at most `rise` per second and never exceeds the maximum; while reversing it
// follows the reversing speed's magnitude. An excess over the current speed decays, quickly when
// it is large (by its square over 5 km/h per second).
#include <algorithm>

class AIPerformanceLimiter {
public:
    static constexpr float kDecaySpeed = 1.3888889f; // m/s (5 km/h)

    virtual ~AIPerformanceLimiter() = default;

    // One step at speed v (m/s, signed: negative while reversing).
    void Update(float v, float maximum, float rise, float dt)
    {
        float l = fLimit;
        if (v > 0.0f) {
            if (l > v)
                l -= Decay(l, v, dt) * (l - v);
            l = std::max(v, l) + rise * dt;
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
