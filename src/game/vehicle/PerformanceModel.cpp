#include "game/vehicle/PerformanceModel.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cmath>

namespace Physics::Info {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kGravity = 9.81f;

float ReadFloat(const Attrib::Instance& record, const char* name)
{
    const Attrib::Attribute a = record.Get(Attrib::StringToKey(name));
    const auto* p = a.IsValid() ? static_cast<const float*>(a.GetElementPointer(0)) : nullptr;
    return p ? *p : 0.0f;
}

TuningCurve ReadCurve(const Attrib::Instance& record, const char* name)
{
    TuningCurve out;
    const Attrib::Attribute a = record.Get(Attrib::StringToKey(name));
    if (!a.IsValid())
        return out;
    float xs[TuningCurve::kMaxPoints], ys[TuningCurve::kMaxPoints];
    const int n = int(std::min<uint32_t>(a.GetLength() / 2, TuningCurve::kMaxPoints));
    for (int i = 0; i < n; ++i) {
        const auto* x = static_cast<const float*>(a.GetElementPointer(uint32_t(2 * i)));
        const auto* y = static_cast<const float*>(a.GetElementPointer(uint32_t(2 * i + 1)));
        xs[i] = x ? *x : 0.0f;
        ys[i] = y ? *y : 0.0f;
    }
    if (!out.Set(xs, ys, n))
        out.Clear();
    return out;
}

} // namespace

ChassisFigures ReadChassisFigures(const Attrib::Instance& record)
{
    ChassisFigures c;
    c.downforce0 = ReadCurve(record, "downforce").GetValueClamped(0.0f);
    c.drag = ReadFloat(record, "drag_coefficient");
    c.mass = ReadFloat(record, "mass");
    c.frontGrip = c.rearGrip = ReadCurve(record, "tire_grip");
    c.frontBrake = c.rearBrake = ReadCurve(record, "brake_torque");
    return c;
}

bool PerformanceModel::Build(const Attrib::Instance& record)
{
    EngineTuning engine;
    ReadEngineTuning(record, &engine);
    return Build(engine, ReadChassisFigures(record));
}

bool TopSpeed(const Attrib::Instance& record, float* mph)
{
    PerformanceModel m;
    Checkpoints none, noDistances;
    *mph = m.Build(record) ? m.AccelerationRun(100.0f, none, noDistances, true, false) : 0.0f;
    return m.IsBuilt();
}

bool TimeAndSpeedAtDistance(const Attrib::Instance& record, float startMph, float distance, float* time, float* mph)
{
    PerformanceModel m;
    Checkpoints speeds, distances{{distance, {0.0f, 0.0f}}};
    if (m.Build(record))
        m.AccelerationRun(startMph, speeds, distances, false, false);
    *time = distances.begin()->second.first;
    *mph = distances.begin()->second.second;
    return m.IsBuilt();
}

bool TimeAndDistanceToSpeed(const Attrib::Instance& record, float startMph, float speedMph, float* distance, float* time)
{
    PerformanceModel m;
    Checkpoints speeds{{speedMph, {0.0f, 0.0f}}}, distances;
    if (m.Build(record))
        m.AccelerationRun(startMph, speeds, distances, false, false);
    *time = speeds.begin()->second.first;
    *distance = speeds.begin()->second.second;
    return m.IsBuilt();
}

bool StoppingTimeAndDistance(const Attrib::Instance& record, float startMph, float* time, float* distance)
{
    PerformanceModel m;
    Checkpoints speeds{{0.0f, {0.0f, 0.0f}}};
    if (m.Build(record))
        m.BrakingRun(startMph, speeds);
    *time = speeds.begin()->second.first;
    *distance = speeds.begin()->second.second;
    return m.IsBuilt();
}

bool PerformanceModel::Build(const EngineTuning& engine, const ChassisFigures& chassis)
{
    mEngine = engine;
    mChassis = chassis;
    mTruncated = engine.gearRatio.count > kMaxGears || engine.gearEfficiency.count > kMaxGears ||
                 engine.engineBraking.count > kMaxEngineBraking;
    mGearCount = std::min(engine.gearRatio.count, kMaxGears);
    mEfficiencyCount = std::min(engine.gearEfficiency.count, kMaxGears);
    for (int i = 0; i < mEfficiencyCount; ++i)
        mEfficiency[i] = engine.gearEfficiency.values[i];
    mEngineBrakingCount = std::min(engine.engineBraking.count, kMaxEngineBraking);
    for (int i = 0; i < mEngineBrakingCount; ++i)
        mEngineBraking[i] = engine.engineBraking.values[i];
    mFrontDiameter = WheelDiameter(engine, true);
    mRearDiameter = WheelDiameter(engine, false);
    mNitrousDuration = engine.nosCapacity;
    mNitrousFactor = 1.0f + engine.nosTorque;
    mTopGear = mGearCount < 3 ? 1 : mGearCount - 1;
    mRedRad = engine.redLine * kTwoPi / 60.0f;
    mIdleRad = engine.idleRpm * kTwoPi / 60.0f;
    mSpan = mRedRad != 0.0f ? (mRedRad - mIdleRad) / mRedRad : 0.0f;
    const float split = engine.torqueSplit;
    mWheelRadius = split < 0.5f ? mRearDiameter * 0.5f : split > 0.5f ? mFrontDiameter * 0.5f : (mFrontDiameter + mRearDiameter) * 0.25f;
    mSpeedLimit = engine.speedLimiter.count > 1 ? engine.speedLimiter.values[1] * kMsPerMph : 0.0f;
    mTopGearSpeed = mGearCount >= 3 ? Gearbox::GetSpeedAtRpm(engine, engine.redLine, mTopGear) : 0.0f;
    mShiftTime = engine.upshiftThrottle.LastX();
    std::fill(std::begin(mUpshift), std::end(mUpshift), 0.0f);
    std::fill(std::begin(mDownshift), std::end(mDownshift), 0.0f);
    if (mGearCount <= Gearbox::kShiftTableSize) {
        const Gearbox::ShiftPoints points = Gearbox::ComputeShiftPoints(engine);
        for (int i = 0; i < Gearbox::kShiftTableSize; ++i) {
            mUpshift[i] = points.upshiftRpm[i];
            mDownshift[i] = points.downshiftRpm[i];
        }
    }
    mBuilt = chassis.mass > 0.0f && mWheelRadius > 0.0f && engine.redLine > engine.idleRpm;
    return mBuilt;
}

float PerformanceModel::Rpm(float speed, int gear) const
{
    if (mWheelRadius <= 0.0f)
        return mEngine.idleRpm;
    const float g = Ratio(gear) * mEngine.finalDrive;
    const float omega = (speed / mWheelRadius) * g * mSpan + mIdleRad;
    float rpm = omega * 60.0f / kTwoPi;
    rpm = std::min(rpm, mEngine.redLine);
    return std::max(rpm, mEngine.idleRpm);
}

float PerformanceModel::Boost(float rpm) const
{
    const float range = mEngine.redLine - mEngine.idleRpm;
    const float k = range > 0.0f ? std::clamp((rpm - mEngine.idleRpm) / range, 0.0f, 1.0f) : 0.0f;
    return 1.0f + mEngine.inductionBoostLow + (mEngine.inductionBoostHigh - mEngine.inductionBoostLow) * k;
}

int PerformanceModel::GearForSpeed(float speed) const
{
    if (std::fabs(speed) < 1e-6f)
        return Gearbox::kFirst;
    if (mTopGear < 2)
        return mTopGear;
    for (int i = 2; i <= mTopGear; ++i) {
        const float rpm = Rpm(std::fabs(speed), i);
        if (UpshiftRpm(i) > std::max(mEngine.idleRpm, rpm))
            return i;
    }
    return mTopGear;
}

float PerformanceModel::EngineBrakingForce(float speed) const
{
    const int gear = GearForSpeed(speed);
    const float r = Rpm(std::fabs(speed), gear);
    const float t = Torque(r) * kFtLbToNm;
    const int n = mEngineBrakingCount;
    float factor = 0.0f; // no entry: no engine braking
    if (n == 1) {
        factor = mEngineBraking[0];
    } else if (n >= 2) {
        const float range = mEngine.redLine - mEngine.idleRpm;
        const float p = range > 0.0f ? (r - mEngine.idleRpm) * float(n - 1) / range : 0.0f;
        const int j = std::clamp(int(p), 0, n - 1);
        const float w = p - float(j);
        factor = std::clamp(mEngineBraking[j] + (mEngineBraking[std::min(j + 1, n - 1)] - mEngineBraking[j]) * w, 0.0f, 1.0f);
    }
    const float efficiency = gear >= 0 && gear < mEfficiencyCount ? mEfficiency[gear] : 0.0f;
    return efficiency * (Ratio(gear) * mEngine.finalDrive) * factor * t;
}

float PerformanceModel::AccelerationRun(float startMph, Checkpoints& speeds, Checkpoints& distances, bool topSpeedMode,
                                        bool nitrous) const
{
    float v = startMph * kMsPerMph;
    if (!mBuilt)
        return v * kMphPerMs;
    int gear = GearForSpeed(v);
    float h = 0.125f, x = 0.0f;
    bool shifting = false;
    float shiftStart = 0.0f;
    auto s = speeds.begin();
    auto d = distances.begin();
    for (float t = 0.0f; t < 120.0f; t += h) {
        const float g = Ratio(gear) * mEngine.finalDrive;
        const float r = Rpm(v * 1.13f, gear);
        float q = Boost(r) * Torque(r) * kFtLbToNm * g;
        if (nitrous && t < mNitrousDuration && v > 5.0f)
            q *= mNitrousFactor;
        const float mph = std::fabs(v) * kMphPerMs;
        const float mu = std::max(mChassis.rearGrip.GetValueClamped(mph), mChassis.frontGrip.GetValueClamped(mph));
        const float limit = (v * v * mChassis.downforce0 + mChassis.mass * kGravity) * mu * mWheelRadius;
        float f = std::min(q, limit) / mWheelRadius;
        if (shifting) {
            if (t < shiftStart + mShiftTime)
                f *= 0.7f;
            else
                shifting = false;
        }
        const float a = std::fabs(v * v * mChassis.drag);
        v = v + (f - a) / mChassis.mass * h;
        x += h * v;
        const float u = v * kMphPerMs;
        for (; s != speeds.end() && s->first <= u; ++s)
            s->second = {t, x};
        for (; d != distances.end() && d->first <= x; ++d)
            d->second = {t, u};
        if (mSpeedLimit > 0.0f && v >= mSpeedLimit)
            v = mSpeedLimit;
        if (s == speeds.end() && d == distances.end()) {
            if (!topSpeedMode)
                break;
            h = 1.0f;
        }
        if (topSpeedMode && ((mTopGearSpeed != 0.0f && v >= mTopGearSpeed) || (mSpeedLimit > 0.0f && v >= mSpeedLimit) ||
                             (gear == mTopGear && f > 1e-6f && f < a)))
            break;
        if (r >= UpshiftRpm(gear)) {
            gear = std::min(gear + 1, mTopGear);
            shifting = true;
            shiftStart = t;
        }
    }
    return v * kMphPerMs;
}

void PerformanceModel::BrakingRun(float startMph, Checkpoints& speeds) const
{
    float v = startMph * kMsPerMph;
    const float rb = mFrontDiameter * 0.5f;
    if (!mBuilt || rb <= 0.0f)
        return;
    float x = 0.0f;
    auto s = speeds.begin();
    for (float t = 0.0f; t < 120.0f && s != speeds.end(); t += 0.1f) {
        const float u = std::fabs(v) * kMphPerMs;
        const float mu = std::max(mChassis.rearGrip.GetValueClamped(u), mChassis.frontGrip.GetValueClamped(u));
        const float k = 2.0f * (2.0f * kFtLbToNm * mChassis.rearBrake.GetValueClamped(u) +
                                2.0f * kFtLbToNm * mChassis.frontBrake.GetValueClamped(u)) +
                        EngineBrakingForce(v);
        const float limit = (mChassis.downforce0 * v * v + mChassis.mass * kGravity) * mu * rb;
        const float a = mChassis.drag * v * v;
        float next = v - (std::fabs(a) + std::min(k, limit) / rb) / mChassis.mass * 0.1f;
        x += std::fabs(next) * 0.1f;
        if (next < 1e-6f)
            next = 0.0f;
        v = next;
        for (; s != speeds.end() && s->first >= v; ++s)
            s->second = {t, x};
    }
}

} // namespace Physics::Info
