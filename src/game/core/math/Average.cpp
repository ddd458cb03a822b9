/*
 * Keeps rings of samples with a running sum, so recording adjusts the sum by what enters and
 * leaves instead of adding up the buffer. The time-window variant stores a time beside each sample
 * and expires old ones while recording. Rate recording puts one entry into each of three equal
 * rings per call, which keeps their slots aligned.
 */
#include "game/core/math/Average.h"

#include <cstring>

namespace {
// Capacity, count and position are stored in 8 bits; at 255 the position can still reach 255
// before it wraps.
int ClampCapacity(int n)
{
    if (n < 1)
        return 1;
    return n > Average::kMaxCapacity ? Average::kMaxCapacity : n;
}
} // namespace

Average::Average(int n)
{
    mKind = kKind;
    mSamples = mInline;
    Init(n);
}

Average::~Average() { FreeSamples(); }

void Average::FreeSamples()
{
    if (mSamples != mInline)
        delete[] mSamples;
    mSamples = mInline;
}

void Average::Init(int n)
{
    FreeSamples();
    n = ClampCapacity(n);
    mCapacity = (uint8_t)n;
    if (n > kInlineSamples)
        mSamples = new float[n];
    std::memset(mSamples, 0, sizeof(float) * (size_t)n);
    // A smaller buffer must not leave the write position outside it.
    if (mCount > mCapacity)
        mCount = mCapacity;
    if (mPosition >= mCapacity)
        mPosition = 0;
}

void Average::Record(float value)
{
    if (mCount < mCapacity)
        ++mCount;
    // Slots not yet written hold 0, so subtracting them changes nothing. With capacity 3 holding
    // 1, 2, 3, recording 4 gives sum 6 + (4 - 1) = 9 and average 3.
    mSum += value - mSamples[mPosition];
    mSamples[mPosition] = value;
    mAverage = mSum / (float)mCount;
    if (++mPosition >= mCapacity)
        mPosition = 0;
}

void Average::Reset(float value)
{
    for (int i = 0; i < mCapacity; ++i)
        mSamples[i] = value;
    mSum = (float)mCapacity * value;
    mCount = mCapacity;
    mAverage = value;
}

void Average::Recalculate()
{
    float sum = 0.0f;
    for (int i = 0; i < mCapacity; ++i)
        sum += mSamples[i];
    mSum = sum;
    mAverage = sum / (float)(mCount == 0 ? 1 : mCount);
}

AverageWindow::AverageWindow(float window, float sampleRate)
    : Average((int)(window * sampleRate + 0.5f)), mWindow(window)
{
    // Sized from mCapacity, which the base has already clamped, not from the raw product; 0.2 x 45
    // + 0.5 = 9.5 gives 9 slots.
    mTimes = new float[mCapacity];
    mTimesBytes = (uint32_t)(sizeof(float) * mCapacity);
    std::memset(mTimes, 0, mTimesBytes);
}

AverageWindow::~AverageWindow() { delete[] mTimes; }

void AverageWindow::Init(int n)
{
    Average::Init(n);
    delete[] mTimes;
    mTimes = new float[mCapacity];
    mTimesBytes = (uint32_t)(sizeof(float) * mCapacity);
    std::memset(mTimes, 0, mTimesBytes);
    if (mOldest >= mCapacity)
        mOldest = 0;
}

void AverageWindow::Reset(float value)
{
    for (int i = 0; i < mCapacity; ++i) {
        mSamples[i] = value;
        mTimes[i] = 0.0f;
    }
    mSum = value * (float)mCapacity;
    mAverage = 0.0f;
    mCount = 0;
    mPosition = 0;
    mOldest = 0;
}

void AverageWindow::Record(float value, float time)
{
    // A slot counts as empty only when its sample and time are both 0; overwriting an occupied one
    // leaves the count alone.
    if (mSamples[mPosition] != 0.0f || mTimes[mPosition] != 0.0f)
        mSum -= mSamples[mPosition];
    else if (mCount < mCapacity)
        ++mCount;
    mSum += value;
    mSamples[mPosition] = value;
    mTimes[mPosition] = time;
    // Drop samples more than a window old. At most one pass over the buffer: with a negative
    // window every sample qualifies, and cleared slots (time 0) would otherwise be visited forever.
    for (int visited = 0; visited < mCapacity && time - mTimes[mOldest] > mWindow; ++visited) {
        // Cleared slots are stepped over without touching sum or count. With window 0.2 and
        // samples at 1.0 and 1.1, recording at 1.25 drops the first (age 0.25) and stops at the
        // second (0.15).
        if (mTimes[mOldest] > 0.0f) {
            mSum -= mSamples[mOldest];
            mSamples[mOldest] = 0.0f;
            mTimes[mOldest] = 0.0f;
            if (mCount > 0)
                --mCount;
        }
        if (++mOldest >= mCapacity)
            mOldest = 0;
    }
    mAverage = mCount == 0 ? mSum : mSum / (float)mCount;
    if (++mPosition >= mCapacity)
        mPosition = 0;
}

RateAverager::RateAverager(int n) : mSteps(n), mIntegrals(n), mRates(n) {}

void RateAverager::Record(float value, float step, bool noRate, bool noIntegral)
{
    mPrevious = mLast;
    mLast = value;
    mSteps.Record(step);
    // A suppressed reading is stored as 0 and still weighs on the average. Going from 2 to 4 over
    // a step of 0.5 records integral 3 x 0.5 = 1.5 and rate 4.
    mIntegrals.Record(noIntegral ? 0.0f : ((value - mPrevious) / 2.0f + mPrevious) * step);
    // A zero step has no rate; recording an infinity would poison the running sum for good.
    mRates.Record(noRate || step == 0.0f ? 0.0f : (value - mPrevious) / step);
}
