#include "game/core/math/ErrorHistory.h"

ErrorHistory::ErrorHistory(int n, int m, float scale) : mTimeSteps(n), mIntegrals(n), mDerivatives(m), mScale(scale) {}

void ErrorHistory::Update(float x, float dt, bool noDerivative, bool noIntegral)
{
    mPreviousError = mError;
    mError = x;
    // No time has passed (or the step is nonsense): the rate would divide by zero or a negative
    // step, and one infinity or NaN in a running sum stays there for good. The new error is
    // still the current one, so the next step's rate starts from it.
    if (!(dt > 0.0f))
        return;
    const float change = x - mPreviousError;
    mTimeSteps.Record(dt);
    mIntegrals.Record(noIntegral ? 0.0f : (change * 0.5f + mPreviousError) * dt);
    mDerivatives.Record(noDerivative ? 0.0f : change / dt);
}

float ErrorHistory::GetIntegral() const
{
    const int count = mIntegrals.GetCount();
    const float steps = mTimeSteps.GetSum();
    const float denominator = mScale * steps;
    // Empty, or a sum of steps worn down to nothing by rounding, or a zero scale.
    if (count == 0 || !(steps > 0.0f) || denominator == 0.0f)
        return 0.0f;
    return mIntegrals.GetSum() * (float)count / denominator;
}
