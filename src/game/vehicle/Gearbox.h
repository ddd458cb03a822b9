#pragma once
// The gearbox's parts that stand on their own: the clutch record and the shift points computed
// from the tuning. Gear indices are 0 reverse, 1 neutral, 2 first and up to the top gear (the
// last gear_ratio entry); the engine behaviour owns the gearbox state and its shifting.
#include "game/vehicle/EngineTuning.h"

namespace Gearbox {

constexpr int kReverse = 0;
constexpr int kNeutral = 1;
constexpr int kFirst = 2;
// Shift points are kept for gear indices below this.
constexpr int kShiftTableSize = 10;

struct Clutch {
    enum State : int { kEngaged = 0, kDisengaged = 1, kEngagingUp = 2, kEngagingDown = 3 };
    int state = kEngaged;
    float timer = 0.0f;      // seconds of engagement left
    bool upshift = false;    // the shift that opened the clutch went up
    float engagement = 1.0f; // handed to the torque transfer
    float slip = 0.0f;       // profile slip during engagement

    bool IsEngaging() const { return state == kEngagingUp || state == kEngagingDown; }
    int EngagingState() const { return upshift ? kEngagingUp : kEngagingDown; }
    // Counts the timer down (a disengaged clutch starts engaging), engages an engaging clutch
    // whose timer ran out, and returns the engagement: 1 engaged, 0.2 disengaged, 1 - slip while
    // engaging.
    float Update(float dt);
    // Engagement = value: 0 disengages, exactly 1 engages, anything else is engaging.
    void Set(float value);
    // From the disengaged state only: engaging for `time` seconds, or engaged at once for time <= 0.
    void BeginEngage(float time);
};

// Shift points and the rated figures derived with them.
struct ShiftPoints {
    float upshiftRpm[kShiftTableSize] = {};
    float downshiftRpm[kShiftTableSize] = {};
    float peakTorque = 0.0f;    // N·m, with the induction's gain
    float peakTorqueRpm = 0.0f; // clamped into [idle, red line]
    float peakPower = 0.0f;     // hp
};

// The induction's torque gain at an rpm: low + (high - low) × the rpm's place between idle and
// red line (0 outside when the range is empty).
float InductionGain(const EngineTuning& t, float rpm);
// Full-throttle torque in ft·lb, linear to zero below the curve's first rpm.
float CurveTorque(const EngineTuning& t, float rpm);
// The torque curve's peak in ft·lb, sampled at 10 × (its points) even steps from its first rpm
// toward its last; 0 for an empty curve.
float PeakCurveTorque(const EngineTuning& t);

// For each forward gear below the top the upshift point is the first rpm (in 50 rpm steps from
// the middle of idle and red line) at which the next gear gives more wheel torque, and the next
// gear's downshift point 85 % of the rpm it lands at; the top gear upshifts at the red line.
// More than 10 ratios give no points at all.
ShiftPoints ComputeShiftPoints(const EngineTuning& t);

// Rpm at a road speed in a gear, between idle and red line; idle without wheels.
float GetRpmAtSpeed(const EngineTuning& t, float speed, int gear);
// Road speed (m/s) at an rpm in a gear (the inverse), capped by the speed limiter's last entry.
float GetSpeedAtRpm(const EngineTuning& t, float rpm, int gear);

} // namespace Gearbox
