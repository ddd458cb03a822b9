/*
 * Estimates a car's performance from its tuning record alone. ReadDrivetrainTuning has to fill the
 * DrivetrainTuning first; GetMeanTorque then averages the torque curve, and
 * ComputeAccelerationTable turns that one mean into a speed and an acceleration per gear and
 * resamples them evenly. GetDownforce needs just the downforce curve.
 */
#include "game/vehicle/DrivetrainTables.h"

#include "game/core/math/PointTable.h"
#include "game/core/math/bMath.h"
#include "game/vehicle/Gearbox.h"

#include <algorithm>
#include <cmath>

void ReadDrivetrainTuning(const Attrib::Instance& record, DrivetrainTuning* out)
{
    ReadEngineTuning(record, &out->engine);
    out->mass = ReadTuningFloat(record, "mass");
    out->dragCoefficient = ReadTuningFloat(record, "drag_coefficient");
    out->downforce = ReadTuningCurve(record, "downforce");
}

float GetMeanTorque(const EngineTuning& t, bool fromPeak)
{
    const Gearbox::ShiftPoints rated = Gearbox::ComputeShiftPoints(t);
    const float peak = rated.peakTorqueRpm;
    const int points = t.torque.GetNumPoints();
    if (peak <= 0.0f || points == 0)
        return 0.0f;
    const int n = 10 * points;
    const float first = t.torque.FirstX();
    const float step = (t.torque.LastX() - first) / (float)n;
    const float span = peak - t.idleRpm;
    float sum = 0.0f;
    int counted = 0;
    for (int k = 0; k < n; ++k) {
        const float r = first + step * (float)k;
        if (r >= t.redLine)
            break;
        if (fromPeak && r < peak)
            continue;
        // The weight 2 - a falls from 2 at idle to 1 at the peak: with idle 1000 and peak 5000, a
        // sample at 3000 rpm has a = 0.5 and counts 1.5 times.
        const float a = span > 1e-6f ? bClamp((r - t.idleRpm) / span, 0.0f, 1.0f) : 0.0f;
        sum += t.torque.GetValue(r) * (2.0f - a) * (1.0f + Gearbox::InductionGain(t, r));
        ++counted;
    }
    return counted > 0 ? sum / (float)counted : 0.0f;
}

bool ComputeAccelerationTable(const DrivetrainTuning& tuning, float* topSpeed, float* values, int count)
{
    const EngineTuning& t = tuning.engine;
    const float T = GetMeanTorque(t, true) * 1.3558f;
    // A count of 1 would divide by zero in the last loop. These early returns leave *topSpeed
    // untouched.
    if (T <= 0.0f || count < 2 || values == nullptr || topSpeed == nullptr || t.gearRatio.count <= 2 ||
        tuning.mass <= 0.0f)
        return false;
    const float r = 0.5f * Physics::Info::WheelDiameter(t, false);
    if (r <= 1e-6f)
        return false;
    const float limiter = t.speedLimiter[0] * 0.44703f;

    bVector2 points[EngineTuning::kMaxGearRatios];
    int kept = 0;
    float top = 0.0f;
    float previousA = 0.0f, previousV = 0.0f;
    for (int g = Gearbox::kFirst; g < t.gearRatio.count; ++g) {
        const float k = t.gearRatio[g] * t.finalDrive;
        if (k <= 0.0f)
            return false;
        const float e = t.gearEfficiency[g];
        // Road speed at the red line: 7000 rpm is 733 rad/s, which with r = 0.33 and k = 10 gives
        // 24.2 m/s.
        float v = t.redLine * (6.2831855f / 60.0f) * r / k;
        float a = (k * T * e / r - v * v * tuning.dragCoefficient) / tuning.mass;
        if (a <= 0.0f) {
            // This gear cannot pull to its red line: the table ends where the previous one's
            // acceleration runs out, at the top speed.
            if (g == Gearbox::kFirst || previousA <= 0.0f)
                break;
            v = (1.0f - previousA / (previousA - a)) * (v - previousV) + previousV;
            a = 0.0f;
        }
        // The limiter takes effect only above 100 mph (44.703 m/s); a lower setting, zero
        // included, is ignored.
        if (limiter > 44.703f && v >= limiter)
            v = limiter;
        points[kept++] = bVector2{v, a};
        top = std::max(top, v);
        previousA = a;
        previousV = v;
        if (a == 0.0f)
            break;
    }
    *topSpeed = top;
    if (kept == 0 || top <= 0.0f)
        return false;
    const PointTable table(points, kept);
    // For a count of 5 and a top speed of 80 the samples lie at 0, 20, 40, 60 and 80.
    for (int j = 0; j < count; ++j)
        values[j] = table.GetValue((float)j * top / (float)(count - 1));
    return true;
}

float GetDownforce(const DrivetrainTuning& tuning, float speed)
{
    return speed * speed * tuning.downforce.GetValue(std::fabs(speed) * 2.236989974975586f);
}
