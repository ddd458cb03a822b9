/*
 * Computes one tick's aerodynamic forces as world-space vectors and points, leaving it to the
 * caller to put them on a body. Any ground contact selects drag, downforce and side force; with
 * none, drag is worked out per body axis, with rotation damping and a push along world down. The
 * one value carried between calls is liftTimer, which runs only in the ground branch and stands
 * still in the air.
 */
#include "game/vehicle/ChassisAero.h"

#include "game/core/math/bMath.h"

#include <cmath>

namespace {

bVector3 Row(const bMatrix4& m, int r) { return {m[r].x, m[r].y, m[r].z}; }

// A body-frame direction in world axes.
bVector3 ToWorldDirection(const bMatrix4& m, const bVector3& d)
{
    return Row(m, 0) * d.x + Row(m, 1) * d.y + Row(m, 2) * d.z;
}

bVector3 ToWorldPoint(const bMatrix4& m, const bVector3& p) { return Row(m, 3) + ToWorldDirection(m, p); }

float Component(const bVector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

} // namespace

AeroForces ComputeAerodynamics(const AeroInput& in, float* liftTimer)
{
    AeroForces out;
    const float s = in.speed;
    const bVector3 up = Row(in.matrix, 1);
    const bVector3 right = Row(in.matrix, 0);

    if (in.groundFraction > 0.0f) {
        // Drag at the centre of mass, lowered toward the ground off the gas.
        out.dragForce = in.worldVelocity * (-(2.0f - in.gas) * in.dragCoefficient * s);
        bVector3 dragPoint = in.centreOfMass;
        if (in.groundFraction >= 0.5f)
            dragPoint.y -= 0.1f * (1.0f - in.gas);
        out.dragPoint = ToWorldPoint(in.matrix, dragPoint);

        // Downforce fades toward the lift coefficient as the car rises off its stance.
        const float c = in.coefficient;
        const float lift = in.liftCoefficient;
        float e = c;
        const float start = in.referenceClearance + 0.05f * in.referenceHeight;
        if (in.clearance > start) {
            const float end = in.liftHeightPercent * 0.01f * in.referenceHeight;
            // With a reference height of 0.5, a reference clearance of 0.2 and 85 percent, the
            // fade runs from 0.225 to 0.425, so a clearance of 0.325 gives t = 0.5. An empty or
            // reversed range goes straight to the lift coefficient and avoids dividing by zero.
            const float t = end > start ? bClamp((in.clearance - start) / (end - start), 0.0f, 1.0f) : 1.0f;
            e = c + (lift - c) * t;
        }
        if (in.rakeRatio > 1.2f && in.clearance > 0.3f * in.referenceHeight && e > lift)
            e += (lift - e) * bClamp((in.rakeRatio - 1.2f) / (1.55f - 1.2f), 0.0f, 1.0f);
        // A quarter turn or more of slip counts as 1; an eighth gives 0.5, which cubed adds only
        // 0.125 of slipGain.
        const float slip = bMin(std::fabs(in.slipAngle), 0.25f) * 4.0f;
        e += slip * slip * slip * in.slipGain;
        if (*liftTimer > 0.0f)
            *liftTimer = bMax(*liftTimer - in.dt, 0.0f);
        // Re-arming after the countdown keeps the timer full while e stays near lift. In mode 3 a
        // full timer then forces e to lift, and 0.1 remaining pulls it a quarter of the way.
        if (std::fabs(e - lift) < 0.1f)
            *liftTimer = 0.4f;
        if (in.physicsMode == 3 && *liftTimer > 0.0f)
            e += (lift - e) * (*liftTimer / 0.4f);
        out.effectiveCoefficient = e;

        const float d = e * s * 70.0f;
        out.downForce = up * -d;
        // Uses the unfaded c, so losing downforce does not weaken the side force.
        const float l = -std::sin(bTwoPi * in.slipAngle) * c * s * 70.0f;
        out.lateralForce = right * l;
        // Share of the way from rear to front axle: 40 percent between -1.4 and 1.2 puts z at
        // -0.36. Negative downforce acts at 60 percent instead.
        const float balance = d < 0.0f ? 0.6f : in.balancePercent * 0.01f;
        const float z = in.rearAxleZ + (in.frontAxleZ - in.rearAxleZ) * balance;
        const bVector3 at = ToWorldPoint(in.matrix, {in.centreOfMass.x, in.centreOfMass.y, z});
        out.downPoint = at;
        out.lateralPoint = at;
        return out;
    }

    // In the air: drag per body axis, rotation damping, a downward push.
    const float speed = bMax(s, 1e-6f);
    const bVector3& h = in.halfExtents;
    const float area[3] = {h.y * h.z, h.x * h.z, h.x * h.y};
    bVector3 localDrag{0, 0, 0};
    float* drag[3] = {&localDrag.x, &localDrag.y, &localDrag.z};
    for (int k = 0; k < 3; ++k) {
        const float v = Component(in.localVelocity, k);
        *drag[k] = -(v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f)) * 0.33f * area[k] * v * v * std::fabs(v) / speed;
    }
    out.dragForce = ToWorldDirection(in.matrix, localDrag);
    out.dragPoint = ToWorldPoint(in.matrix, in.centreOfMass);
    out.downForce = {0.0f, -3.0f * s * 70.0f, 0.0f};
    out.downPoint = out.dragPoint;
    bVector3 localTorque{0, 0, 0};
    float* torque[3] = {&localTorque.x, &localTorque.y, &localTorque.z};
    const float lengths[3] = {h.x, h.y, h.z};
    for (int k = 0; k < 3; ++k) {
        const float w = Component(in.localAngularVelocity, k);
        // Turning about z takes the half-width as its arm, the other two axes the half-length.
        const float la = k == 2 ? h.x : h.z;
        const float q = la * 0.5f;
        const float size = 4.0f * 0.5f * w * w * q * q * q * q * lengths[k];
        *torque[k] = w > 0.0f ? -size : (w < 0.0f ? size : 0.0f);
    }
    out.dampingTorque = ToWorldDirection(in.matrix, localTorque);
    return out;
}
