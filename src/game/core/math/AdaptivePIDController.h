#pragma once
// Adaptive PID controllers: output = sum over the proportional, integral and derivative terms of
// gain x term (each term clamped to its limits), with gains that tune themselves on line. Each
// adaptation step moves one gain only, the three taking turns one adaptation period each on the
// game clock (P, then I, then D, ...), along a gradient of the adaptation error (how far the
// error's rate of decay is from the wanted one). The gradient uses a finite-difference
// sensitivity: the mean change of the error's rate over the mean gain step, both kept in windows
// one adaptation period long.
//
// The simple controller derives its terms from an error history of its own; the complicated one
// takes the three terms from outside before each adaptation.
#include "game/core/math/Average.h"
#include "game/core/math/ErrorHistory.h"

#include <cstdint>

class AdaptivePIDControllerBase {
public:
    static constexpr int kTerms = 3; // 0 proportional, 1 integral, 2 derivative
    static constexpr float kDefaultTermLimit = 99999.0f;
    static constexpr float kDefaultAdaptationPeriod = 0.2f; // s
    static constexpr float kDefaultThreshold = 0.01f;
    static constexpr float kDefaultLearningRate = 0.00005f;
    static constexpr float kDefaultNormaliser = 1.0f;
    static constexpr float kWindowSamplesPerSecond = 45.0f;
    // Guards of the adaptation.
    static constexpr float kMinAdaptationStep = 0.001f; // s, the least step the error rate divides by
    static constexpr float kMinMeanGainStep = 1e-9f;
    static constexpr float kMaxSensitivity = 1000.0f;
    static constexpr float kRateDeadBand = 0.001f;

    struct Range {
        float min;
        float max;
    };

    // Gradient rule (mode) 0..5 and adaptation period in seconds; the windows hold
    // period x 45 + 0.5 samples (5 for 0.1 s).
    AdaptivePIDControllerBase(int32_t mode, float adaptationPeriod);
    virtual ~AdaptivePIDControllerBase() = default;
    AdaptivePIDControllerBase(const AdaptivePIDControllerBase&) = delete;
    AdaptivePIDControllerBase& operator=(const AdaptivePIDControllerBase&) = delete;

    // The current value of term i (0..2); 0 for any other index.
    virtual float GetTerm(int i) const = 0;

    // Sum over the terms of gain_i x clamp(GetTerm(i), term min_i, term max_i).
    float ComputeOutput() const;

    // One adaptation step with adaptation error e over dt; a is the set point (read by mode 5).
    // t = the game clock (gFrameCounter.worldTimeTicks, 1/4000 s) in seconds; the slot
    // i = (whole periods in t) mod 3 names the gain that may move: when |GetTerm(i)| reaches threshold_i, gain_i += Gradient(i, e, a) x dt within its
    // limits. Gain-step window i records that step (the others record 0) and the error-rate
    // window records (e - previous adaptation error) / max(dt, 0.001), all at the clock's time.
    void Adapt(float e, float dt, float a);

    // The gain step per second of term i, by mode (rate = learning rate_i, s = Sensitivity(i)):
    // 0: -rate e s; 1: -rate e s / (s^2 + normaliser); 2: -rate sign(e) s; 3: -rate e sign(s);
    // 4: -rate sign(e) sign(s); 5: -rate e a; any other mode 0. sign(0) = 0.
    float Gradient(int i, float e, float a) const;
    // The error rate's mean change over the mean gain step of term i, within +-1000. When the
    // mean gain step is within 1e-9 of 0: 0 when the rate's mean is within 0.001 of 0, else its
    // sign.
    float Sensitivity(int i) const;
    // The gain slot (0..2) of the game clock's seconds t for this period; 0 when the period is
    // not above 0 or t / period is out of range.
    int AdaptationSlot(float t) const;

    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    // Setting the period later changes the slots, not the windows' sizes.
    float GetAdaptationPeriod() const { return mAdaptationPeriod; }
    void SetAdaptationPeriod(float seconds) { mAdaptationPeriod = seconds; }
    float GetNormaliser() const { return mNormaliser; }
    void SetNormaliser(float n) { mNormaliser = n; }
    float GetPreviousAdaptationError() const { return mPreviousAdaptationError; }

    // Per-term settings and state; an index outside 0..2 reads as 0 (or an empty range) and
    // writes nothing.
    Range GetTermLimits(int i) const;
    void SetTermLimits(int i, float min, float max);
    Range GetGainLimits(int i) const;
    void SetGainLimits(int i, float min, float max);
    float GetThreshold(int i) const;
    void SetThreshold(int i, float threshold);
    float GetLearningRate(int i) const;
    void SetLearningRate(int i, float rate);
    float GetGain(int i) const;
    void SetGain(int i, float gain);
    // Sets all three gains (P, I, D).
    void SetGains(float p, float i, float d);

    const AverageWindow& GetGainStepWindow(int i) const { return mGainSteps[ValidTerm(i) ? i : 0]; }
    const AverageWindow& GetErrorRateWindow() const { return mErrorRate; }

protected:
    static bool ValidTerm(int i) { return i >= 0 && i < kTerms; }

private:
    Range mTermLimits[kTerms];
    int32_t mMode;
    float mAdaptationPeriod;
    Range mGainLimits[kTerms];
    float mThresholds[kTerms];
    float mLearningRates[kTerms];
    float mNormaliser = kDefaultNormaliser;
    float mGains[kTerms] = {0.0f, 0.0f, 0.0f};
    AverageWindow mGainSteps[kTerms];
    float mPreviousAdaptationError = 0.0f;
    AverageWindow mErrorRate;
};

// Terms from its own error history (scale 30): 0 the current error, 1 the integral reading,
// 2 the derivative reading.
class AdaptivePIDControllerSimple : public AdaptivePIDControllerBase {
public:
    static constexpr float kHistoryScale = 30.0f;

    // Mode, adaptation period (s), the history's ring sizes n (steps and integrals) and m
    // (derivatives).
    AdaptivePIDControllerSimple(int32_t mode, float adaptationPeriod, int n, int m);

    float GetTerm(int i) const override;

    // The history takes actual - target over dt (no derivative with type 1 or 3, no integral
    // with type 2 or 3); then Adapt(derivative reading - wanted rate, dt, target).
    void Update(float target, float actual, float wantedRate, float dt, int type);

    const ErrorHistory& GetHistory() const { return mHistory; }

private:
    ErrorHistory mHistory;
};

// Terms set from outside before each adaptation.
class AdaptivePIDControllerComplicated : public AdaptivePIDControllerBase {
public:
    explicit AdaptivePIDControllerComplicated(int32_t mode = 0, float adaptationPeriod = kDefaultAdaptationPeriod);

    float GetTerm(int i) const override { return ValidTerm(i) ? mTerms[i] : 0.0f; }
    void SetTerm(int i, float value)
    {
        if (ValidTerm(i))
            mTerms[i] = value;
    }
    void SetTerms(float p, float i, float d);

private:
    float mTerms[kTerms] = {0.0f, 0.0f, 0.0f};
};
