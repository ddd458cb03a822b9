#include "game/damage/DamageSubSteps.h"

#include <cmath>

namespace {
constexpr float kNominal = 1.0f / 60.0f;
constexpr float kSlack = 1.0f / 6000.0f;
constexpr float kLongest = 0.0168333f; // 1.01 / 60
} // namespace

float DamageSubStepLength(float dt)
{
    float h = kNominal;
    if (dt + kSlack < kNominal)
        return dt;
    const float k = std::floor((dt + kSlack) / h);
    if (std::fabs(dt - k * h) > kSlack) {
        for (int i = 1; i <= 7; ++i)
            if (dt / float(i) <= kLongest)
                return dt / float(i);
        h = dt / 7.0f;
    }
    return h;
}

int DamageSubStepCount(float dt, float h)
{
    if (!(dt > 0.0f) || !(h > 0.0f))
        return 0;
    // The same accumulation as the update loop: time += h until time >= end - 1/6000. The loop
    // always runs at least once.
    const float t0 = 0.0f;
    const float limit = t0 + dt - kSlack;
    float t = t0;
    int n = 0;
    do {
        t += h;
        ++n;
    } while (t < limit && n < 100000);
    return n;
}
