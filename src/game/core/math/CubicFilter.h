#pragma once
// Moves a value to a target along a cubic curve (Hermite form) lasting `duration` seconds, with
// optional limits on the end speed and on the acceleration. Velocities are in units per curve
// (per duration), not per second.
#include <cstdint>

struct CubicFilter2;

struct CubicFilter {
    enum State : int16_t { kIdle = 0, kMoving = 1, kNewTarget = 2 };
    enum Status { kStatusIdle = -2 };

    float position = 0.0f;
    float velocity = 0.0f;
    float targetPosition = 0.0f;
    float targetVelocity = 0.0f;
    float c3 = 0.0f, c2 = 0.0f, c1 = 0.0f, c0 = 0.0f;
    float t = 0.0f;        // 0-1 along the current curve
    float duration = 1.0f; // seconds of one curve
    int16_t state = kIdle;
    int16_t replan = 0;    // non-zero: a filter in state 2 re-plans on every update

    // Sets the target; a target away from the current position starts a new curve.
    void SetTarget(float target);

    // Advances by dt seconds. Returns -2 when idle; when a new curve is planned with an
    // acceleration limit, 1 if the start acceleration had to be clamped and 0 otherwise; else 0.
    static int Update(CubicFilter* filter, float dt, float maxSpeed, float maxAcceleration);
    // Both filters of a pair with no limits.
    static void Update2(CubicFilter2* pair, float dt);
};

struct CubicFilter2 {
    CubicFilter x;
    CubicFilter y;

    void SetTarget(float tx, float ty);
    void GetPosition(float* px, float* py) const;
    void GetTarget(float* tx, float* ty) const;
};
