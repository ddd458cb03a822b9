/*
 * Steps the nitrous tank and the engine's failure timer once per tick. CanUseNitrous's answer goes
 * in as canUse, while level and burn stay with the caller; EngineFailure reports the end of its
 * countdown but leaves the blowing to Blow.
 */
#include "game/vehicle/Nitrous.h"

#include "game/core/math/bMath.h"

#include <cmath>

float UpdateNitrous(const NitrousInput& in, float dt, float* level, float* burn)
{
    if (!in.hasNitrous)
        return 1.0f;
    const float f = in.referenceSpeedMph > 0.0f ? in.speedMph / in.referenceSpeedMph : 0.0f;
    float refill = 0.0f;
    if (in.rechargeAllowed && f >= 0.3f && in.forwardGear) {
        // Seconds for a full refill: at 0.6 of the reference speed 20, or 10 with a recharge scale
        // of 2.
        const float L = f > 0.7f ? 15.0f : (f > 0.5f ? 20.0f : 25.0f);
        refill = L / bMax(in.rechargeScale, 1e-6f);
    }
    const bool burning = in.button && in.canUse;
    const float capacity = in.capacity * in.capacityScale;
    if (capacity <= 0.0f) {
        *burn = 0.0f;
        *level = 0.0f;
        return 1.0f;
    }
    if (burning && *level > 0.0f) {
        // A 5 s tank loses 0.02 in a 0.1 s tick; a full AI bonus halves that.
        float use = in.remote ? 0.0f : dt / capacity;
        if (in.ai)
            use *= 1.0f - 0.5f * in.aiBonus;
        *level = bMax(*level - use, 0.0f);
        *burn = 1.0f;
        return (1.0f + in.torque) * in.powerScale;
    }
    // After the button is released burn falls from 1 over one second, and the refill starts after
    // that.
    if (*burn > 0.0f) {
        *burn = bMax(*burn - dt, 0.0f);
        return 1.0f;
    }
    if (*level < 1.0f && refill > 0.0f)
        *level = bMin(*level + dt / refill * (in.ai ? 1.0f + in.aiBonus : 1.0f), 1.0f);
    *burn = 0.0f;
    return 1.0f;
}

bool CanUseNitrous(bool forwardGear, bool blown, bool burning, float speedMph, float burn, bool raceStarted)
{
    if (!forwardGear || blown)
        return false;
    if (!burning && (speedMph < 10.0f || burn > 0.0f))
        return false;
    if (burning && speedMph < 5.0f)
        return false;
    return raceStarted;
}

void EngineFailure::Start(float seconds, float now)
{
    if (!IsFailing() && seconds > 1e-6f && !blown)
        failureTime = now + seconds;
}

bool EngineFailure::Update(float now, float* sputter)
{
    *sputter = 0.0f;
    if (!IsFailing())
        return false;
    const float left = failureTime - now;
    if (left <= 0.0f) {
        // Cleared so the expiry is reported once.
        failureTime = 0.0f;
        return true;
    }
    *sputter = std::sin(left * 12.0f * 6.2831855f) * 0.5f;
    return false;
}

bool EngineFailure::Blow()
{
    if (blown)
        return false;
    failureTime = 0.0f;
    blown = true;
    return true;
}
