/*
 * Works out shift points and rated figures from an engine's tuning, and steps a clutch through its
 * engagement. ComputeShiftPoints compares the boosted torque of neighbouring gears, built from
 * CurveTorque and InductionGain. GetRpmAtSpeed and GetSpeedAtRpm use the same idle-to-red-line
 * mapping in opposite directions, so a change to one has to be mirrored in the other. Only the
 * clutch keeps state between calls.
 */
#include "game/vehicle/Gearbox.h"

#include "game/core/math/bMath.h"

#include <algorithm>
#include <cmath>

namespace Gearbox {

namespace {
constexpr float kRpmToRad = 6.2831854820251465f / 60.0f;
constexpr float kRadToRpm = 60.0f * 0.15915493667125702f;
} // namespace

float Clutch::Update(float dt)
{
    // Set leaves the timer alone, so a clutch opened by Set(0) with time left goes back to
    // engaging here. With 0.3 s left and slip 0.4, a 0.1 s tick returns 0.6; the tick that uses up
    // the timer already returns 1.
    if (timer > 0.0f) {
        timer -= dt;
        if (state == kDisengaged)
            state = EngagingState();
    }
    if (timer <= 0.0f && IsEngaging())
        state = kEngaged;
    engagement = state == kEngaged ? 1.0f : (state == kDisengaged ? 0.2f : 1.0f - slip);
    return engagement;
}

void Clutch::Set(float value)
{
    // Holds until the next Update, which recomputes it from state and slip.
    engagement = value;
    if (value == 0.0f)
        state = kDisengaged;
    else if (value == 1.0f)
        state = kEngaged;
    else
        state = EngagingState();
}

void Clutch::BeginEngage(float time)
{
    if (state != kDisengaged)
        return;
    timer = time;
    state = time > 0.0f ? EngagingState() : kEngaged;
}

float InductionGain(const EngineTuning& t, float rpm)
{
    const float span = t.redLine - t.idleRpm;
    const float place = span > 0.0f ? bClamp((rpm - t.idleRpm) / span, 0.0f, 1.0f) : 0.0f;
    return t.inductionBoostLow + (t.inductionBoostHigh - t.inductionBoostLow) * place;
}

float CurveTorque(const EngineTuning& t, float rpm)
{
    const float x0 = t.torque.FirstX();
    // With 200 ft·lb at a first point of 1000 rpm, 500 rpm gives 100.
    if (x0 > 0.0f && rpm < x0)
        return t.torque.GetValue(x0) * rpm / x0;
    return t.torque.GetValue(rpm);
}

float PeakCurveTorque(const EngineTuning& t)
{
    const int points = t.torque.GetNumPoints();
    if (points <= 0)
        return 0.0f;
    const int n = 10 * points;
    const float first = t.torque.FirstX();
    const float step = (t.torque.LastX() - first) / (float)n;
    float peak = -1e30f;
    for (int k = 0; k < n; ++k)
        peak = std::max(peak, t.torque.GetValue(first + step * (float)k));
    return peak;
}

ShiftPoints ComputeShiftPoints(const EngineTuning& t)
{
    ShiftPoints out;

    // Rated figures, sampled over the torque curve.
    const int points = t.torque.GetNumPoints();
    if (points > 0) {
        const int n = 10 * points;
        const float first = t.torque.FirstX();
        const float step = (t.torque.LastX() - first) / (float)n;
        float bestTorque = -1e30f, bestPower = -1e30f, bestRpm = first;
        for (int k = 0; k < n; ++k) {
            const float r = first + step * (float)k;
            const float boosted = t.torque.GetValue(r) * (1.0f + InductionGain(t, r));
            // 1.3558 turns ft·lb into N·m; the power below stays in ft·lb × rpm / 5252, which is
            // hp.
            if (boosted * 1.3558f > bestTorque) {
                bestTorque = boosted * 1.3558f;
                bestRpm = r;
            }
            bestPower = std::max(bestPower, r * boosted / 5252.0f);
        }
        out.peakTorque = bestTorque;
        out.peakPower = bestPower;
        out.peakTorqueRpm = std::max(std::min(bestRpm, t.redLine), t.idleRpm);
    }

    const int count = t.gearRatio.count;
    // The rated figures above are already filled in when this returns early.
    if (count > kShiftTableSize)
        return out;
    auto wheelTorque = [&](float r) { return CurveTorque(t, r) * (1.0f + InductionGain(t, r)); };
    for (int i = kFirst; i <= count - 2; ++i) {
        const float h = t.gearRatio[i];
        const float m = t.gearRatio[i + 1];
        const float start = (t.idleRpm + t.redLine) * 0.5f;
        // Kept when no sampled rpm favours the next gear.
        float point = t.redLine - 100.0f;
        if (t.redLine > start) {
            float r = start;
            // Bounded: data with an absurd red line must not stall the set-up.
            for (int steps = 0; steps < 100000; ++steps) {
                const float f = wheelTorque(r);
                // At the same road speed the next gear turns the engine at r × m / h: from ratio 3
                // to 2, 6000 rpm lands at 4000 and the torque there counts two thirds. A shift at
                // 6000 then gives a downshift point of 4000 × 0.85 = 3400.
                const float g = std::fabs(h) <= 1e-5f ? 0.0f : wheelTorque(r * m / h) * m / h;
                if (g > f) {
                    point = r;
                    break;
                }
                if (r + 50.0f >= t.redLine)
                    break;
                r += 50.0f;
            }
        }
        out.upshiftRpm[i] = point;
        if (i + 1 < kShiftTableSize)
            out.downshiftRpm[i + 1] = std::fabs(h) <= 1e-5f ? 0.0f : point * m / h * 0.85f;
    }
    if (count >= 1)
        out.upshiftRpm[count - 1] = t.redLine;
    return out;
}

float GetRpmAtSpeed(const EngineTuning& t, float speed, int gear)
{
    const float r = 0.25f * (Physics::Info::WheelDiameter(t, true) + Physics::Info::WheelDiameter(t, false));
    const float h = t.redLine * kRpmToRad;
    if (r <= 0.0f || h <= 0.0f)
        return t.idleRpm;
    const float l = t.idleRpm * kRpmToRad;
    const float w = std::fabs(speed) / r;
    const float ratio = t.gearRatio[gear] * t.finalDrive;
    // Standing still maps to idle and the gear's red-line wheel speed to the red line, so rpm
    // climbs more slowly than a rigid drive would give.
    const float rpm = ((h - l) * ratio * w / h + l) * kRadToRpm;
    return std::max(std::min(rpm, t.redLine), t.idleRpm);
}

float GetSpeedAtRpm(const EngineTuning& t, float rpm, int gear)
{
    const float u = std::fabs(t.gearRatio[gear] * t.finalDrive);
    float speed = 0.0f;
    if (u > 0.0f && t.redLine > t.idleRpm) {
        const float wheelRpm = (rpm - t.idleRpm) * t.redLine / ((t.redLine - t.idleRpm) * u);
        speed = (Physics::Info::WheelDiameter(t, true) + Physics::Info::WheelDiameter(t, false)) * 0.25f * wheelRpm *
                kRpmToRad;
    }
    if (t.speedLimiter.count > 0)
        speed = std::min(speed, t.speedLimiter[t.speedLimiter.count - 1] * 0.44703f);
    return speed;
}

} // namespace Gearbox
