#pragma once
// The error statistics of one controlled quantity, as a PID controller reads them: rings of the
// last time steps, of the error's integral increments (trapezoids) and of its rates of change,
// each with a running sum, plus the current and the previous error. The integral reading is
// scaled: (sum of the increments x increments held) / (scale x sum of the time steps).
#include "game/core/math/Average.h"

class ErrorHistory {
public:
    // Rings of n time steps and n integral increments, of m derivatives; every reading starts at
    // 0. Ring sizes are kept within 1..255.
    ErrorHistory(int n, int m, float scale);
    ErrorHistory(const ErrorHistory&) = delete;
    ErrorHistory& operator=(const ErrorHistory&) = delete;

    // A new error x after a time step dt: previous = current, current = x; the rings record dt,
    // the increment ((x - previous) x 0.5 + previous) x dt (0 with noIntegral) and the rate
    // (x - previous) / dt (0 with noDerivative), each dropping its oldest sample once full.
    // A step that is not above 0 still makes x the current error but records nothing.
    void Update(float x, float dt, bool noDerivative, bool noIntegral);

    // The scaled integral; 0 while no increment is held (or the held steps sum to nothing).
    float GetIntegral() const;
    // The mean of the derivative ring; 0 while it is empty.
    float GetDerivative() const { return mDerivatives.GetAverage(); }

    float GetError() const { return mError; }
    float GetPreviousError() const { return mPreviousError; }
    float GetScale() const { return mScale; }
    const Average& GetTimeSteps() const { return mTimeSteps; }
    const Average& GetIntegrals() const { return mIntegrals; }
    const Average& GetDerivatives() const { return mDerivatives; }

private:
    Average mTimeSteps;
    Average mIntegrals;
    Average mDerivatives;
    float mScale;
    float mError = 0.0f;
    float mPreviousError = 0.0f;
};
