/*
 * Plans a cubic from the current position and velocity to the target, then walks along it. Setting
 * a target only marks the filter; the next update computes the coefficients, and later ones
 * advance t and evaluate them until t reaches 1 and the filter goes idle.
 */
#include "game/core/math/CubicFilter.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clamps the start and end accelerations to [-m, m] and refits c3 and c2 when either moved.
// Returns whether the start acceleration was clamped.
bool LimitAcceleration(CubicFilter* f, float m)
{
    float d2 = f->duration * f->duration;
    // Acceleration is linear along a cubic, so bounding both ends bounds all of it. Dividing by
    // duration squared gives units per second squared: with duration 2 and c2 = 12 the start is 24
    // / 4 = 6.
    float start = 2.0f * f->c2 / d2;
    float end = (6.0f * f->c3 + 2.0f * f->c2) / d2;
    float startClamped = Clamp(start, -m, m);
    float endClamped = Clamp(end, -m, m);
    bool startMoved = startClamped != start;
    if (startMoved || endClamped != end) {
        f->c2 = (startClamped * d2) / 2.0f;
        f->c3 = (endClamped * d2 - startClamped * d2) / 6.0f;
    }
    return startMoved;
}

} // namespace

void CubicFilter::SetTarget(float target)
{
    targetPosition = target;
    if (target != position)
        state = kNewTarget;
}

int CubicFilter::Update(CubicFilter* f, float dt, float maxSpeed, float maxAcceleration)
{
    if (f->state == kIdle)
        return kStatusIdle;
    int status = 0;
    if (f->state == kNewTarget) {
        f->t = 0.0f;
        // With replan set the state stays kNewTarget, so t restarts at 0 on each update and the
        // filter goes idle only when one dt covers the whole duration.
        if (f->replan == 0)
            f->state = kMoving;
        if (maxSpeed > 0.0f) {
            float endSpeed = (3.0f * f->c3 + 2.0f * f->c2 + f->c1) / f->duration;
            if (endSpeed > maxSpeed || endSpeed < -maxSpeed)
                f->targetVelocity = endSpeed > 0.0f ? maxSpeed * f->duration : -maxSpeed * f->duration;
        }
        float p = f->position, v = f->velocity, q = f->targetPosition, w = f->targetVelocity;
        // Solves for value p and slope v at t = 0, value q and slope w at t = 1. From rest at 0 to
        // rest at 10, c3 = -20 and c2 = 30, which gives 5 at t = 0.5.
        f->c3 = v + w - 2.0f * (q - p);
        f->c2 = 3.0f * (q - p) - w - 2.0f * v;
        f->c1 = v;
        f->c0 = p;
        if (maxAcceleration > 0.0f)
            status = LimitAcceleration(f, maxAcceleration) ? 1 : 0;
    }
    f->t += dt / f->duration;
    if (f->t >= 1.0f) {
        f->t = 1.0f;
        f->position = f->targetPosition;
        f->velocity = f->targetVelocity;
        f->state = kIdle;
    }
    float t = f->t;
    f->position = ((f->c3 * t + f->c2) * t + f->c1) * t + f->c0;
    f->velocity = (3.0f * f->c3 * t + 2.0f * f->c2) * t + f->c1;
    return status;
}

void CubicFilter2::SetTarget(float tx, float ty)
{
    x.SetTarget(tx);
    y.SetTarget(ty);
}

void CubicFilter2::GetPosition(float* px, float* py) const
{
    *px = x.position;
    *py = y.position;
}

void CubicFilter2::GetTarget(float* tx, float* ty) const
{
    *tx = x.targetPosition;
    *ty = y.targetPosition;
}

void CubicFilter::Update2(CubicFilter2* pair, float dt)
{
    CubicFilter::Update(&pair->x, dt, 0.0f, 0.0f);
    CubicFilter::Update(&pair->y, dt, 0.0f, 0.0f);
}
