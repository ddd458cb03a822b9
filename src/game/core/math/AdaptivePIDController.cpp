/*
 * Sums three limited terms, each times its gain, and tunes those gains while running. Adapt picks
 * one term by the game clock, changes its gain along Gradient, then records the step and the
 * error's rate of change. Sensitivity later divides the averages of these records to estimate how
 * a gain affects the error, which closes the loop. The simple controller derives its terms from an
 * error history and adapts on each update; the complicated one is handed its terms.
 */
#include "game/core/math/AdaptivePIDController.h"

#include "game/core/math/bMath.h"
#include "game/core/util/WorldFrameClock.h"

#include <cmath>

namespace {

float AdaptivePidSign(float x)
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// The game clock in seconds, as every adaptation reads it.
float AdaptivePidClockSeconds()
{
    return float(gFrameCounter.worldTimeTicks) * 0.00025f;
}

} // namespace

// The gain-step and error-rate records get the same period and sample rate, because Sensitivity
// divides the average of one by that of the other.
AdaptivePIDControllerBase::AdaptivePIDControllerBase(int32_t mode, float adaptationPeriod)
    : mTermLimits{{-kDefaultTermLimit, kDefaultTermLimit},
                  {-kDefaultTermLimit, kDefaultTermLimit},
                  {-kDefaultTermLimit, kDefaultTermLimit}},
      mMode(mode),
      mAdaptationPeriod(adaptationPeriod),
      mGainLimits{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}},
      mThresholds{kDefaultThreshold, kDefaultThreshold, kDefaultThreshold},
      mLearningRates{kDefaultLearningRate, kDefaultLearningRate, kDefaultLearningRate},
      mGainSteps{{adaptationPeriod, kWindowSamplesPerSecond},
                 {adaptationPeriod, kWindowSamplesPerSecond},
                 {adaptationPeriod, kWindowSamplesPerSecond}},
      mErrorRate(adaptationPeriod, kWindowSamplesPerSecond)
{
}

// The limits cut the term before the gain is applied, and the sum itself is not limited: a term of
// 5 with limits -2 to 2 and gain 0.5 adds 1.
float AdaptivePIDControllerBase::ComputeOutput() const
{
    float out = 0.0f;
    for (int i = 0; i < kTerms; ++i)
        out += mGains[i] * bClamp(GetTerm(i), mTermLimits[i].min, mTermLimits[i].max);
    return out;
}

int AdaptivePIDControllerBase::AdaptationSlot(float t) const
{
    // Negated so that a NaN period also gives slot 0.
    if (!(mAdaptationPeriod > 0.0f))
        return 0;
    const float q = t / mAdaptationPeriod;
    // Beyond the range of a 64-bit count (or not a number) there is no meaningful slot.
    if (!(std::fabs(q) < 9.0e18f))
        return 0;
    const int64_t k = (int64_t)std::floor(q);
    // The terms take turns, one period each: with three terms and a period of 2, t = 5 gives k = 2
    // and slot 2, and t = 7 gives k = 3 and slot 0. The added kTerms keeps the result from being
    // negative when k is.
    return (int)(((k % kTerms) + kTerms) % kTerms);
}

void AdaptivePIDControllerBase::Adapt(float e, float dt, float a)
{
    const float t = AdaptivePidClockSeconds();
    const int slot = AdaptationSlot(t);
    float step = 0.0f;
    // A term below its threshold leaves its gain alone and records a step of 0.
    if (std::fabs(GetTerm(slot)) >= mThresholds[slot]) {
        step = Gradient(slot, e, a);
        mGains[slot] = bClamp(mGains[slot] + step * dt, mGainLimits[slot].min, mGainLimits[slot].max);
    }
    // Recorded after Gradient has run, so a step is computed from earlier samples only. Terms not
    // on turn record 0. The value kept is the gradient itself, before scaling by dt and before the
    // gain limits.
    for (int i = 0; i < kTerms; ++i)
        mGainSteps[i].Record(i == slot ? step : 0.0f, t);
    // The divisor does not drop below kMinAdaptationStep, even for a dt of 0.
    mErrorRate.Record((e - mPreviousAdaptationError) / bMax(dt, kMinAdaptationStep), t);
    mPreviousAdaptationError = e;
}

// The minus sign moves the gain against the error: when both error and sensitivity are positive,
// the gain falls. With rate 0.5, e = 2 and s = 3, mode 0 gives -3, mode 2 gives -1.5, mode 3 gives
// -1 and mode 4 gives -0.5. Mode 5 uses a in place of the sensitivity, and an unknown mode gives
// no step.
float AdaptivePIDControllerBase::Gradient(int i, float e, float a) const
{
    if (!ValidTerm(i))
        return 0.0f;
    const float rate = mLearningRates[i];
    const float s = Sensitivity(i);
    switch (mMode) {
    case 0:
        return -rate * e * s;
    case 1:
        return -rate * e * s / (s * s + mNormaliser);
    case 2:
        return -rate * AdaptivePidSign(e) * s;
    case 3:
        return -rate * e * AdaptivePidSign(s);
    case 4:
        return -rate * AdaptivePidSign(e) * AdaptivePidSign(s);
    case 5:
        return -rate * e * a;
    default:
        return 0.0f;
    }
}

float AdaptivePIDControllerBase::Sensitivity(int i) const
{
    if (!ValidTerm(i))
        return 0.0f;
    const float m = mGainSteps[i].GetAverage();
    const float r = mErrorRate.GetAverage();
    // Dividing by a mean step near 0 would blow up, so then only the direction of the error rate
    // is used, or 0 inside the dead band.
    if (std::fabs(m) > kMinMeanGainStep)
        return bClamp(r / m, -kMaxSensitivity, kMaxSensitivity);
    return std::fabs(r) <= kRateDeadBand ? 0.0f : AdaptivePidSign(r);
}

AdaptivePIDControllerBase::Range AdaptivePIDControllerBase::GetTermLimits(int i) const
{
    return ValidTerm(i) ? mTermLimits[i] : Range{0.0f, 0.0f};
}

void AdaptivePIDControllerBase::SetTermLimits(int i, float min, float max)
{
    if (ValidTerm(i))
        mTermLimits[i] = {min, max};
}

AdaptivePIDControllerBase::Range AdaptivePIDControllerBase::GetGainLimits(int i) const
{
    return ValidTerm(i) ? mGainLimits[i] : Range{0.0f, 0.0f};
}

void AdaptivePIDControllerBase::SetGainLimits(int i, float min, float max)
{
    if (ValidTerm(i))
        mGainLimits[i] = {min, max};
}

float AdaptivePIDControllerBase::GetThreshold(int i) const
{
    return ValidTerm(i) ? mThresholds[i] : 0.0f;
}

void AdaptivePIDControllerBase::SetThreshold(int i, float threshold)
{
    if (ValidTerm(i))
        mThresholds[i] = threshold;
}

float AdaptivePIDControllerBase::GetLearningRate(int i) const
{
    return ValidTerm(i) ? mLearningRates[i] : 0.0f;
}

void AdaptivePIDControllerBase::SetLearningRate(int i, float rate)
{
    if (ValidTerm(i))
        mLearningRates[i] = rate;
}

float AdaptivePIDControllerBase::GetGain(int i) const
{
    return ValidTerm(i) ? mGains[i] : 0.0f;
}

// The gain limits are not applied here. A gain outside them is used as it is by ComputeOutput
// until Adapt next changes that term.
void AdaptivePIDControllerBase::SetGain(int i, float gain)
{
    if (ValidTerm(i))
        mGains[i] = gain;
}

void AdaptivePIDControllerBase::SetGains(float p, float i, float d)
{
    mGains[0] = p;
    mGains[1] = i;
    mGains[2] = d;
}

AdaptivePIDControllerSimple::AdaptivePIDControllerSimple(int32_t mode, float adaptationPeriod, int n, int m)
    : AdaptivePIDControllerBase(mode, adaptationPeriod), mHistory(n, m, kHistoryScale)
{
}

float AdaptivePIDControllerSimple::GetTerm(int i) const
{
    switch (i) {
    case 0:
        return mHistory.GetError();
    case 1:
        return mHistory.GetIntegral();
    case 2:
        return mHistory.GetDerivative();
    default:
        return 0.0f;
    }
}

void AdaptivePIDControllerSimple::Update(float target, float actual, float wantedRate, float dt, int type)
{
    // The history must be updated first, because Adapt reads the new terms through GetTerm. The
    // error is positive when actual is above target. Type 3 sets both flags, types 1 and 2 one
    // each, any other value neither.
    mHistory.Update(actual - target, dt, type == 1 || type == 3, type == 2 || type == 3);
    Adapt(mHistory.GetDerivative() - wantedRate, dt, target);
}

AdaptivePIDControllerComplicated::AdaptivePIDControllerComplicated(int32_t mode, float adaptationPeriod)
    : AdaptivePIDControllerBase(mode, adaptationPeriod)
{
}

// Only stores the values; no gain is adapted here.
void AdaptivePIDControllerComplicated::SetTerms(float p, float i, float d)
{
    mTerms[0] = p;
    mTerms[1] = i;
    mTerms[2] = d;
}
