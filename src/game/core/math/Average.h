#pragma once
// Running averages: over a fixed number of samples (Average), over a time window (AverageWindow),
// and of a value's time steps, integral and rate (RateAverager). Recording is constant-time; up to
// five samples live inside the object, more come from the heap.
#include <cstdint>

class AverageBase {
public:
    virtual ~AverageBase() = default;
    // Recomputes derived values from the samples; the base has none.
    virtual void Recalculate() {}

    uint8_t GetKind() const { return mKind; }
    int GetCapacity() const { return mCapacity; }
    int GetCount() const { return mCount; }
    int GetPosition() const { return mPosition; }

protected:
    uint8_t mKind = 0;
    uint8_t mCapacity = 0; // samples kept, 1..255
    uint8_t mCount = 0;    // samples held
    uint8_t mPosition = 0; // next slot to write
};

class Average : public AverageBase {
public:
    static constexpr int kInlineSamples = 5;
    static constexpr uint8_t kKind = 4;
    static constexpr int kMaxCapacity = 255;

    // Capacity n, clamped to 1..255; everything zero.
    explicit Average(int n);
    ~Average() override;
    Average(const Average&) = delete;
    Average& operator=(const Average&) = delete;

    // Replaces the sample buffer with a zero-filled one of n samples (1..255). The sum is kept;
    // a count or position beyond the new capacity is brought back inside it.
    void Init(int n);
    // Adds a sample, replacing the oldest once the buffer is full.
    void Record(float value);
    // Fills every sample with value.
    void Reset(float value);
    // Sum of all samples; average = sum / count (count 0 counts as 1).
    void Recalculate() override;

    float GetAverage() const { return mAverage; }
    float GetSum() const { return mSum; }
    float GetSample(int i) const { return mSamples[i]; }
    bool UsesInlineBuffer() const { return mSamples == mInline; }

protected:
    void FreeSamples();

    float mSum = 0.0f;
    float mAverage = 0.0f;
    float* mSamples = nullptr;
    float mInline[kInlineSamples] = {};
};

class AverageWindow : public Average {
public:
    // Keeps the samples of the last `window` time units; capacity (int)(window * rate + 0.5).
    AverageWindow(float window, float sampleRate);
    ~AverageWindow() override;

    // Resizes both buffers together (the times must always cover every sample slot).
    void Init(int n);
    // Every sample = value, every time 0; sum = value * capacity; average, count and positions 0.
    void Reset(float value);
    // Adds a sample taken at `time` and drops those more than a window older.
    void Record(float value, float time);

    float GetWindow() const { return mWindow; }
    int GetOldest() const { return mOldest; }
    float GetTime(int i) const { return mTimes[i]; }

private:
    float mWindow;
    float* mTimes;
    uint32_t mTimesBytes;
    uint8_t mOldest = 0;
};

class RateAverager {
public:
    explicit RateAverager(int n);

    // Records step; the trapezoid integral since the previous value (0 with noIntegral); the rate
    // (value - previous) / step (0 with noRate or a zero step). value becomes the last value.
    void Record(float value, float step, bool noRate, bool noIntegral);

    const Average& Steps() const { return mSteps; }
    const Average& Integrals() const { return mIntegrals; }
    const Average& Rates() const { return mRates; }
    float GetLast() const { return mLast; }
    float GetPrevious() const { return mPrevious; }

private:
    Average mSteps;
    Average mIntegrals;
    Average mRates;
    float mLast = 0.0f;
    float mPrevious = 0.0f;
};
