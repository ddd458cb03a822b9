/*
 * Simulates a car from its car_tuning record in fixed time steps and yields top speed, sprint and
 * stopping figures, lateral grip and corner times. Build copies the engine and chassis figures and
 * derives radii, shift points and limits; the const runs only read them, so it must succeed first.
 * AccelerationRun and BrakingRun write into checkpoint maps that their callers seed, and the free
 * functions wrap one measurement each around a fresh model. On the cornering side CorneringGrip
 * feeds NetForce, NetForce drives SegmentTime, and CompositeRun joins two segments at the tightest
 * point of a corner.
 */
#include "game/vehicle/PerformanceModel.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cmath>

namespace Physics::Info {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kGravity = 9.81f;


} // namespace

ChassisFigures ReadChassisFigures(const Attrib::Instance& record)
{
    ChassisFigures c;
    c.downforce0 = ReadTuningCurve(record, "downforce").GetValueClamped(0.0f);
    c.drag = ReadTuningFloat(record, "drag_coefficient");
    c.mass = ReadTuningFloat(record, "mass");
    // One scratch pair serves both reads: slot 0 is the front axle and slot 1 the rear, copied out
    // before the next read overwrites them.
    TuningCurve pair[2];
    ReadTuningCurvePair(record, "tire_grip", pair);
    c.frontGrip = pair[0];
    c.rearGrip = pair[1];
    ReadTuningCurvePair(record, "brake_torque", pair);
    c.frontBrake = pair[0];
    c.rearBrake = pair[1];
    const Attrib::Attribute yaw = record.Get(Attrib::StringToKey("yaw_control"));
    // An absent yaw_control leaves the count at 0. The loop stops when the 16 slots are full;
    // Build later keeps the first 12.
    for (uint32_t i = 0, n = yaw.IsValid() ? yaw.GetLength() : 0; i < n && c.yawFactors.count < c.yawFactors.kCapacity; ++i) {
        float factor = 0.0f;
        yaw.ReadElement(i, &factor);
        c.yawFactors.values[c.yawFactors.count++] = factor;
    }
    c.yawControlScale = ReadTuningFloat(record, "yaw_control_scale");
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
    // With both checkpoint maps empty, the run switches to 1 s steps after its first 0.125 s step.
    PerformanceModel m;
    Checkpoints none, noDistances;
    *mph = m.Build(record) ? m.AccelerationRun(100.0f, none, noDistances, true, false) : 0.0f;
    return m.IsBuilt();
}

bool TimeAndSpeedAtDistance(const Attrib::Instance& record, float startMph, float distance, float* time, float* mph)
{
    PerformanceModel m;
    // The zeros seeded here are what the caller gets when the model cannot be built. They also
    // remain when the distance is not reached within the run's 120 s, although the result is then
    // true.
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
    // A speed checkpoint holds {time, distance}. A target met in the first step reports time 0,
    // because the run stamps a step with its start time.
    Checkpoints speeds{{speedMph, {0.0f, 0.0f}}}, distances;
    if (m.Build(record))
        m.AccelerationRun(startMph, speeds, distances, false, false);
    *time = speeds.begin()->second.first;
    *distance = speeds.begin()->second.second;
    return m.IsBuilt();
}

float LateralGripAtSpeed(const Attrib::Instance& record, float speed)
{
    PerformanceModel m;
    std::map<float, float> speeds{{speed, 0.0f}};
    if (m.Build(record))
        m.LateralGrip(speeds);
    return speeds.begin()->second;
}

bool StoppingTimeAndDistance(const Attrib::Instance& record, float startMph, float* time, float* distance)
{
    PerformanceModel m;
    // The single key 0 keeps the braking run going until the car stands still or 120 s have
    // passed.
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
                 engine.engineBraking.count > kMaxEngineBraking || chassis.yawFactors.count > kMaxYawFactors;
    mYawCount = std::min(chassis.yawFactors.count, kMaxYawFactors);
    for (int i = 0; i < mYawCount; ++i)
        mYaw[i] = chassis.yawFactors.values[i];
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
    // A nosTorque of 0.3 gives a factor of 1.3 on the wheel torque.
    mNitrousFactor = 1.0f + engine.nosTorque;
    // The last index of the ratio table is the top gear, so 7 entries give gear 6.
    mTopGear = mGearCount < 3 ? 1 : mGearCount - 1;
    mRedRad = engine.redLine * kTwoPi / 60.0f;
    mIdleRad = engine.idleRpm * kTwoPi / 60.0f;
    mSpan = mRedRad != 0.0f ? (mRedRad - mIdleRad) / mRedRad : 0.0f;
    const float split = engine.torqueSplit;
    // A split below 0.5 takes the rear wheels, above 0.5 the front ones. At exactly 0.5 the factor
    // 0.25 gives half of the mean diameter.
    mWheelRadius = split < 0.5f ? mRearDiameter * 0.5f : split > 0.5f ? mFrontDiameter * 0.5f : (mFrontDiameter + mRearDiameter) * 0.25f;
    // A limit of 0 means no limiter, which AccelerationRun tests for before it compares speeds.
    mSpeedLimit = engine.speedLimiter.count > 1 ? engine.speedLimiter.values[1] * kMsPerMph : 0.0f;
    mTopGearSpeed = mGearCount >= 3 ? Gearbox::GetSpeedAtRpm(engine, engine.redLine, mTopGear) : 0.0f;
    mShiftTime = engine.upshiftThrottle.LastX();
    // Cleared first, so that a rebuild with too many gears for the shift table does not keep the
    // previous points. The copy below writes kShiftTableSize entries, a number that must not
    // exceed kMaxGears.
    std::fill(std::begin(mUpshift), std::end(mUpshift), 0.0f);
    std::fill(std::begin(mDownshift), std::end(mDownshift), 0.0f);
    if (mGearCount <= Gearbox::kShiftTableSize) {
        const Gearbox::ShiftPoints points = Gearbox::ComputeShiftPoints(engine);
        for (int i = 0; i < Gearbox::kShiftTableSize; ++i) {
            mUpshift[i] = points.upshiftRpm[i];
            mDownshift[i] = points.downshiftRpm[i];
        }
    }
    // The front diameter is checked on its own because NetForce divides by the front radius even
    // when the rear wheels set mWheelRadius.
    mBuilt = chassis.mass > 0.0f && mWheelRadius > 0.0f && mFrontDiameter > 0.0f && engine.redLine > engine.idleRpm &&
             chassis.yawControlScale != 0.0f;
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

// Gives a torque multiplier that rises linearly from 1 + low at idle to 1 + high at the red line.
// With 0.1 and 0.3, halfway up the range yields 1.2.
float PerformanceModel::Boost(float rpm) const
{
    const float range = mEngine.redLine - mEngine.idleRpm;
    const float k = range > 0.0f ? std::clamp((rpm - mEngine.idleRpm) / range, 0.0f, 1.0f) : 0.0f;
    return 1.0f + mEngine.inductionBoostLow + (mEngine.inductionBoostHigh - mEngine.inductionBoostLow) * k;
}

// Picks the lowest gear from 2 up whose upshift point lies above the engine speed the car would
// have in it. If none qualifies the top gear is used, and a standing car gets first gear.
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

// Despite the name, the result is a torque at the wheels in Nm; the braking code adds it to the
// brake torque before dividing by a radius.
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
        // At the red line j is already the last index, so the inner min below keeps j + 1 inside
        // the table.
        const int j = std::clamp(int(p), 0, n - 1);
        const float w = p - float(j);
        factor = std::clamp(mEngineBraking[j] + (mEngineBraking[std::min(j + 1, n - 1)] - mEngineBraking[j]) * w, 0.0f, 1.0f);
    }
    // A gear without an efficiency entry gives no engine braking.
    const float efficiency = gear >= 0 && gear < mEfficiencyCount ? mEfficiency[gear] : 0.0f;
    return efficiency * (Ratio(gear) * mEngine.finalDrive) * factor * t;
}

// Integrates speed and distance for at most 120 s and returns the final speed in mph. An unbuilt
// model returns the start speed and leaves the checkpoints untouched, as does a key that is never
// reached.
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
        // The tyre limit is expressed as a torque so it can be compared with q. At rest, 1500 kg
        // with a grip of 1.0 and a radius of 0.33 m allow about 4856 Nm; downforce raises this
        // with the square of speed.
        const float limit = (v * v * mChassis.downforce0 + mChassis.mass * kGravity) * mu * mWheelRadius;
        float f = std::min(q, limit) / mWheelRadius;
        // After an upshift the drive force is cut to 70 percent until mShiftTime has passed.
        if (shifting) {
            if (t < shiftStart + mShiftTime)
                f *= 0.7f;
            else
                shifting = false;
        }
        const float a = std::fabs(v * v * mChassis.drag);
        // Speed is updated before distance, so the distance uses the new speed; swapping the two
        // lines would change the measured results.
        v = v + (f - a) / mChassis.mass * h;
        x += h * v;
        const float u = v * kMphPerMs;
        // The map is sorted ascending, so one iterator that only moves forward is enough, and
        // several keys passed in one step get the same entry.
        for (; s != speeds.end() && s->first <= u; ++s)
            s->second = {t, x};
        for (; d != distances.end() && d->first <= x; ++d)
            d->second = {t, u};
        if (mSpeedLimit > 0.0f && v >= mSpeedLimit)
            v = mSpeedLimit;
        // With the checkpoints filled, an ordinary run is done. A top-speed run needs no fine
        // timing any more and goes on in 1 s steps.
        if (s == speeds.end() && d == distances.end()) {
            if (!topSpeedMode)
                break;
            h = 1.0f;
        }
        // Top speed is reached at the red line in top gear, at the limiter, or where drag exceeds
        // the drive force in top gear.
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

// Steps the car down in 0.1 s steps until the checkpoints are filled or 120 s have passed. An
// unbuilt model leaves them as they were.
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
        // This is the same sum as in BrakeTorque; a change to one must be made in the other, or
        // straight-line and corner braking drift apart.
        const float k = 2.0f * (2.0f * kFtLbToNm * mChassis.rearBrake.GetValueClamped(u) +
                                2.0f * kFtLbToNm * mChassis.frontBrake.GetValueClamped(u)) +
                        EngineBrakingForce(v);
        const float limit = (mChassis.downforce0 * v * v + mChassis.mass * kGravity) * mu * rb;
        const float a = mChassis.drag * v * v;
        float next = v - (std::fabs(a) + std::min(k, limit) / rb) / mChassis.mass * 0.1f;
        x += std::fabs(next) * 0.1f;
        // Stopping at exactly 0 keeps the car from rolling backwards and lets a checkpoint with
        // key 0 be met.
        if (next < 1e-6f)
            next = 0.0f;
        v = next;
        for (; s != speeds.end() && s->first >= v; ++s)
            s->second = {t, x};
    }
}

float PerformanceModel::YawFactor(int band) const
{
    if (mYawCount == 0)
        return 0.0f; // no factors: the front axle adds no cornering grip
    // Speeds beyond the last band use the last factor.
    return mYaw[std::clamp(band, 0, mYawCount - 1)];
}

float PerformanceModel::CorneringGrip(float speed) const
{
    const float u = std::fabs(speed) * kMphPerMs;
    // Each band is 20 mph wide, so 50 mph falls in band 2. The min keeps a huge speed within int
    // range before the cast.
    const int band = int(std::min(u / 20.0f, 1e6f));
    return (mChassis.rearGrip.GetValueClamped(u) +
            mChassis.frontGrip.GetValueClamped(u) * YawFactor(band) / mChassis.yawControlScale) *
           0.5f;
}

float PerformanceModel::BrakeTorque(float mph, float speed) const
{
    return 2.0f * (2.0f * kFtLbToNm * mChassis.rearBrake.GetValueClamped(mph) +
                   2.0f * kFtLbToNm * mChassis.frontBrake.GetValueClamped(mph)) +
           EngineBrakingForce(speed);
}

void PerformanceModel::LateralGrip(std::map<float, float>& speeds) const
{
    if (!mBuilt)
        return;
    // At zero speed mass and gravity cancel out, so a cornering grip of 1.1 reads as 1.1 g.
    for (auto& [v, g] : speeds)
        g = ((v * v * mChassis.downforce0 + mChassis.mass * kGravity) * CorneringGrip(v)) / mChassis.mass / kGravity;
}

// Balances the cornering force against grip from weight and downforce. Grip itself depends on
// speed, so a first pass assumes a grip of 1, and a second pass uses the grip found at that
// estimate.
float PerformanceModel::CorneringSpeed(float curvature) const
{
    if (!mBuilt || !(curvature > 0.0f))
        return 0.0f;
    const float r = 1.0f / curvature;
    const float m = mChassis.mass, df = mChassis.downforce0;
    float e;
    // When downforce grows as fast as the cornering force, m - df * r is no longer positive and
    // the exact solution does not exist; this branch supplies a finite value instead. The same
    // split is repeated below with the real grip.
    if (df * r >= m)
        e = (kGravity * r * df / m + 1.0f) * kGravity * r;
    else
        e = m * kGravity * r / (m - df * r);
    const float w = std::sqrt(std::max(e, 0.0f));
    const float wu = std::fabs(w) * kMphPerMs;
    const int band = int(std::min(w / 20.0f, 1e6f));
    const float mu1 = (mChassis.rearGrip.GetValueClamped(wu) +
                       mChassis.frontGrip.GetValueClamped(wu) * YawFactor(band) / mChassis.yawControlScale) *
                      0.5f;
    const float q = mu1 * kGravity * r;
    float s;
    if (mu1 * r * df >= m)
        s = (q * df / m + 1.0f) * q;
    else
        s = m * q / (m - mu1 * r * df);
    // Without downforce, a grip of 1 on a 50 m radius gives the root of 9.81 * 50, about 22.1 m/s.
    return std::sqrt(std::max(s, 0.0f));
}

float PerformanceModel::NetForce(float v, float curvature, bool braking) const
{
    const float rf = mFrontDiameter * 0.5f;
    const float mu = CorneringGrip(v);
    const float fy = mChassis.mass * v * v * curvature;
    const float a = mChassis.drag * v * v;
    const float fg = (mChassis.downforce0 * v * v + mChassis.mass * kGravity) * mu;
    if (braking) {
        // Cornering already uses up the whole grip, so only drag slows the car; the driving case
        // below returns 0 here.
        if (fg <= fy)
            return a;
        // Grip is shared as a friction circle: with 10000 N in total and 6000 N spent on
        // cornering, 8000 N remain along the road.
        const float p = std::sqrt(fg * fg - fy * fy);
        const float fb = std::min(BrakeTorque(std::fabs(v) * kMphPerMs, v), fg * rf) / rf;
        return a + std::min(p, fb);
    }
    const int gear = GearForSpeed(v);
    const float g = Ratio(gear) * mEngine.finalDrive;
    float rpm = ((v / rf) * g * mSpan + mIdleRad) * 60.0f / kTwoPi;
    rpm = std::max(std::min(rpm, mEngine.redLine), mEngine.idleRpm);
    const float q = Boost(rpm) * Torque(rpm) * kFtLbToNm * g;
    if (fg <= fy)
        return 0.0f;
    const float p = std::sqrt(fg * fg - fy * fy);
    const float fd = std::min(fg * rf, q) / rf;
    return std::max(std::min(p, fd) - a, 0.0f);
}

// Covers one stretch in 0.1 s steps while the curvature falls from k0 by the difference to k1, so
// k0 has to be the larger one. The force is always added to the speed, even when braking, which
// means a braking stretch is simulated backwards from its slow end. An unbuilt model or a length
// of 0 gives time 0 and the start speed.
void PerformanceModel::SegmentTime(float vs, float k0, float k1, float length, float* time, float* endSpeed,
                                   bool braking) const
{
    float v = vs, t = 0.0f, x = 0.0f, f = 0.0f;
    const float delta = std::fabs(k1 - k0);
    if (mBuilt && length > 0.0f) {
        while (true) {
            const float vp = v, tp = t;
            // The force comes from the previous step, so the first step is covered at the start
            // speed.
            v = v + f / mChassis.mass * 0.1f;
            t += 0.1f;
            x += v * 0.1f;
            const float k = k0 - std::min(x / length, 1.0f) * delta;
            const float next = NetForce(v, k, braking);
            if (x >= length) {
                const float h = std::min(length / x, 1.0f);
                v = vp + std::fabs(v - vp) * h;
                t = tp + std::fabs(t - tp) * h;
                break;
            }
            f = next;
            if (!(t < 120.0f))
                break;
        }
    }
    *time = t;
    *endSpeed = v;
}

// Times a corner of total length e whose entry takes up d. Both stretches start at the speed the
// tightest curvature allows: the entry runs backwards in time under braking, the exit forwards
// under power, and their times add up.
float PerformanceModel::CompositeRun(float a, float b, float c, float d, float e) const
{
    if (!mBuilt)
        return 0.0f;
    const float km = std::max({a, b, c});
    const float apex = CorneringSpeed(km);
    float t1 = 0.0f, t2 = 0.0f, v = 0.0f;
    SegmentTime(apex, km, a, d, &t1, &v, true);
    SegmentTime(apex, km, c, e - d, &t2, &v, false);
    return t1 + t2;
}

} // namespace Physics::Info
