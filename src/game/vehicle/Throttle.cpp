/*
 * Turns the gas pedal into the throttle value, with one model object per physics mode. The factory
 * picks the model, and Compute is then called on it with fresh input. The racing model carries a
 * latched speed and an error history from call to call, so its result depends on earlier calls;
 * the other two use only the current input.
 */
#include "game/vehicle/Throttle.h"

#include "game/core/math/bMath.h"
#include "game/engine/services/AttribServices.h"

namespace Physics::Core {

float DownshiftBlip(const ThrottleInput& input, float r)
{
    if (input.sinceDownshift < 0.2f && input.gear > 2) {
        // Speed 5 gives k = 0.5, so a pedal of 0.2 becomes 0.5 * 0.2 + 0.5 = 0.6. Standing still
        // or rolling backwards gives k = 0 and no blip.
        const float k = bClamp(input.speed / 10.0f, 0.0f, 1.0f);
        r = bMax(r, (1.0f - k) * r + k);
    }
    return r;
}

float ThrottleDrag::Compute(const ThrottleInput& input, float dt, bool update)
{
    (void)dt, (void)update;
    return input.gas;
}

float ThrottleDrift::Compute(const ThrottleInput& input, float dt, bool update)
{
    (void)dt, (void)update;
    return DownshiftBlip(input, input.gas);
}

ThrottleRacing::ThrottleRacing(ResponseLookup lookup) : mLookup(lookup ? lookup : &EvaluateSampleCurve) {}

float ThrottleRacing::Compute(const ThrottleInput& input, float dt, bool update)
{
    const float gas = input.gas;
    // In second gear this band bypasses the response record.
    if (gas > 0.22f && gas < 0.48f && input.traction > 0.98f && input.gear > 2 && !input.nitrousBurning) {
        // Part throttle on good grip: hold the speed the driver settled at.
        if (!holding) {
            holding = true;
            // Latched once per hold; refreshing it on each call would keep the error at zero.
            holdSpeed = input.speed;
        }
        const float error = holdSpeed - input.speed;
        // Without update the stored integral and derivative still count, along with the fresh
        // error.
        if (update)
            speedHold.Update(error, dt, false, false);
        float u = bClamp(0.5f * speedHold.GetIntegral() + error + 0.1f * speedHold.GetDerivative(), 0.0f, 1.0f);
        // Blend back to the pedal at the edges of the hold band...
        if (gas < 0.3f) {
            const float e = bRamp(gas, 0.22f, 0.3f);
            u = gas * (1.0f - e) + u * e;
        } else if (gas > 0.41f) {
            // Here e weights the pedal, whereas at the lower edge it weights the hold.
            const float e = bRamp(gas, 0.41f, 0.48f);
            u = (1.0f - e) * u + gas * e;
        }
        // ... and at low speed.
        const float e = bRamp(input.speed, 13.0f, 18.0f);
        return bClamp((1.0f - e) * gas + e * u, 0.0f, 1.0f);
    }
    // The next entry into the band latches a new speed.
    holding = false;
    float r = gas;
    if (input.gear == 2)
        r = mLookup(gas, kFirstGearResponse);
    else if (input.gear == 3)
        r = mLookup(gas, kSecondGearResponse);
    return DownshiftBlip(input, r);
}

std::unique_ptr<Throttle> CreateThrottleModel(int physicsMode, ResponseLookup lookup)
{
    switch (physicsMode) {
    case 1:
        return std::make_unique<ThrottleDrag>();
    case 2:
        return std::make_unique<ThrottleDrift>();
    case 0:
    case 3:
    case 4:
        return std::make_unique<ThrottleRacing>(lookup);
    default:
        // Callers must check for null.
        return nullptr;
    }
}

} // namespace Physics::Core
