#pragma once
// Tween: a one-dimensional cubic tween. Setting a target that differs from the value requests a
// restart; the next update rebuilds the curve as the cubic Hermite from (value, velocity) to
// (target, target velocity) and runs it over `duration` seconds. Two tweens side by side make a
// 2-D tween.

struct Tween {
    enum State : int { kIdle = 0, kRunning = 1, kRestart = 2 };

    float value = 0.0f;
    float velocity = 0.0f;       // units per second
    float target = 0.0f;
    float targetVelocity = 0.0f; // units per second
    float coeff[4] = {};         // value(t) = c0 t^3 + c1 t^2 + c2 t + c3, t in [0, 1]
    float t = 0.0f;
    float duration = 1.0f;       // seconds
    int state = kIdle;
    int restartMode = 0;         // 0: a restart request becomes a plain run

    // Requests a restart when `x` differs from the value; the target is stored either way.
    void SetTarget(float x);
    void SetTarget(float x, float xVelocity);
    // Advances by `seconds` (rebuilding the curve first on a restart request).
    void Update(float seconds);
    // Jumps to the target: value and velocity become the target's and the tween goes idle.
    void Snap();
    bool IsIdle() const { return state == kIdle; }
};
