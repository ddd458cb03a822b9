/*
 * Moves a value along a cubic curve: SetTarget only marks a restart, and Update builds the curve
 * from the current value and velocity before stepping it, so a new target in mid-run causes no
 * jump in speed.
 */
#include "game/frontend/worldmap/Tween.h"

void Tween::SetTarget(float x)
{
    target = x;
    if (x != value)
        state = kRestart;
}

void Tween::SetTarget(float x, float xVelocity)
{
    targetVelocity = xVelocity;
    SetTarget(x);
}

void Tween::Update(float seconds)
{
    // A zero or negative duration becomes tiny instead, which keeps the divisions by d finite.
    const float d = duration > 0.0f ? duration : 1e-6f;
    if (state == kRestart) {
        // Hermite basis over t in [0, 1]; tangents are velocities scaled to the curve's duration.
        const float p0 = value, p1 = target;
        const float m0 = velocity * d, m1 = targetVelocity * d;
        coeff[0] = 2.0f * (p0 - p1) + m0 + m1;
        coeff[1] = 3.0f * (p1 - p0) - 2.0f * m0 - m1;
        coeff[2] = m0;
        coeff[3] = p0;
        t = 0.0f;
        state = kRunning; // restart mode 0: the restart runs as a plain run
    }
    if (state != kRunning)
        return;
    t += seconds / d;
    if (t > 1.0f) {
        // Copying the target lands on it exactly, without the rounding of the polynomial.
        value = target;
        velocity = targetVelocity;
        state = kIdle;
        return;
    }
    value = ((coeff[0] * t + coeff[1]) * t + coeff[2]) * t + coeff[3];
    velocity = ((3.0f * coeff[0] * t + 2.0f * coeff[1]) * t + coeff[2]) / d;
}

void Tween::Snap()
{
    value = target;
    velocity = targetVelocity;
    state = kIdle;
}
