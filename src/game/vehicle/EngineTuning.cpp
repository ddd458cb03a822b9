#include "game/vehicle/EngineTuning.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/math/Curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool TuningCurve::Set(const float* xs, const float* ys, int count)
{
    if (count >= 1 && count == mSetCount && mCount == count &&
        std::memcmp(xs, mSetX, sizeof(float) * size_t(count)) == 0 &&
        std::memcmp(ys, mSetY, sizeof(float) * size_t(count)) == 0)
        return true;
    mCount = 0;
    mSetCount = 0;
    bCurveRange range{};
    if (count < 1 || count > kMaxPoints || !bCurveFromPoints(ys, xs, count, &range, mX, mY, mY2, kMaxPoints))
        return false;
    mXMin = range.xMin;
    mXMax = range.xMax;
    mYMin = range.yMin;
    mYMax = range.yMax;
    mCount = count;
    std::memcpy(mSetX, xs, sizeof(float) * size_t(count));
    std::memcpy(mSetY, ys, sizeof(float) * size_t(count));
    mSetCount = count;
    return true;
}

bool TuningCurve::SetFromCurve(const Curve& c)
{
    mCount = 0;
    mSetCount = 0;
    const int n = std::min(c.xCount, std::min(c.yCount, c.y2Count));
    if (n < 1 || c.X == nullptr || c.Y == nullptr || c.Y2 == nullptr)
        return false;
    for (float v : {c.xMin, c.xMax, c.yMin, c.yMax})
        if (!std::isfinite(v))
            return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(c.X[i]) || !std::isfinite(c.Y[i]) || !std::isfinite(c.Y2[i]))
            return false;
    if (n <= kMaxPoints) {
        std::copy(c.X, c.X + n, mX);
        std::copy(c.Y, c.Y + n, mY);
        std::copy(c.Y2, c.Y2 + n, mY2);
        mXMin = c.xMin, mXMax = c.xMax, mYMin = c.yMin, mYMax = c.yMax;
        mCount = n;
        return true;
    }
    // More samples than a tuning curve keeps: the curve's values at evenly spaced positions.
    float xs[kMaxPoints], ys[kMaxPoints];
    for (int i = 0; i < kMaxPoints; ++i) {
        xs[i] = c.xMin + (c.xMax - c.xMin) * float(i) / float(kMaxPoints - 1);
        ys[i] = c.GetValue(xs[i]);
    }
    return Set(xs, ys, c.xMax > c.xMin ? kMaxPoints : 1);
}

float TuningCurve::GetValue(float x) const
{
    if (mCount == 0)
        return 0.0f;
    return bSplineValue(x, mXMin, mXMax, mYMin, mYMax, mX, mY, mY2, mCount);
}

float TuningCurve::GetValueClamped(float x) const
{
    if (mCount == 0)
        return 0.0f;
    const float v = GetValue(std::clamp(x, mXMin, mXMax));
    return std::clamp(v, mYMin, mYMax);
}

namespace {

float ReadFloat(const Attrib::Instance& record, uint32_t key)
{
    const auto* p = static_cast<const float*>(record.GetAttributePointer(key, 0));
    return p != nullptr ? *p : 0.0f;
}

template <int N>
void ReadArray(const Attrib::Instance& record, uint32_t key, TuningArray<N>* out)
{
    out->count = 0;
    const Attrib::Attribute a = record.Get(key);
    if (!a.IsValid())
        return;
    const uint32_t length = a.GetLength();
    for (uint32_t i = 0; i < length && out->count < N; ++i) {
        const auto* p = static_cast<const float*>(a.GetElementPointer(i));
        out->values[out->count++] = p != nullptr ? *p : 0.0f;
    }
}

// The curve an axle (0 front, 1 rear) reads from a curve-valued attribute: the front or rear curve
// of an `AxlePairCurve` element 0, or `Curve` element 0 (the front) or 1 (the rear, when there is
// one). Null when the attribute holds no such value (a type of another size is plain bytes).
const Curve* CurveValue(const Attrib::Attribute& a, int axle)
{
    static const uint32_t kCurve = Attrib::StringToKey("Curve"), kPair = Attrib::StringToKey("AxlePairCurve");
    if (!a.IsValid())
        return nullptr;
    const uint32_t type = a.GetType(), size = a.GetTypeDesc().GetSize();
    if (type == kPair && size == Attrib::kAxlePairCurveValueSize) {
        const auto* v = static_cast<const Attrib::AxlePairCurve*>(a.GetElementPointer(0));
        return v == nullptr ? nullptr : (axle == 0 ? &v->Front : &v->Rear);
    }
    if (type == kCurve && size == Attrib::kCurveValueSize) {
        const uint32_t index = axle > 0 && a.GetLength() > 1 ? 1u : 0u;
        return static_cast<const Curve*>(a.GetElementPointer(index));
    }
    return nullptr;
}

bool IsCurveAttribute(const Attrib::Attribute& a)
{
    static const uint32_t kCurve = Attrib::StringToKey("Curve"), kPair = Attrib::StringToKey("AxlePairCurve");
    return a.IsValid() && (a.GetType() == kCurve || a.GetType() == kPair);
}

void ReadCurve(const Attrib::Instance& record, uint32_t key, TuningCurve* out, int axle = 0)
{
    const Attrib::Attribute a = record.Get(key);
    if (IsCurveAttribute(a)) {
        const Curve* c = CurveValue(a, axle);
        if (c == nullptr || !out->SetFromCurve(*c))
            out->Clear();
        return;
    }
    TuningArray<2 * TuningCurve::kMaxPoints> raw;
    ReadArray(record, key, &raw);
    float xs[TuningCurve::kMaxPoints], ys[TuningCurve::kMaxPoints];
    const int n = raw.count / 2;
    for (int i = 0; i < n; ++i) {
        xs[i] = raw.values[2 * i];
        ys[i] = raw.values[2 * i + 1];
    }
    if (!out->Set(xs, ys, n))
        out->Clear();
}

} // namespace

TuningCurve ReadTuningCurve(const Attrib::Instance& record, const char* name)
{
    TuningCurve out;
    ReadCurve(record, Attrib::StringToKey(name), &out);
    return out;
}

void ReadTuningCurvePair(const Attrib::Instance& record, const char* name, TuningCurve out[2])
{
    const uint32_t key = Attrib::StringToKey(name);
    ReadCurve(record, key, &out[0], 0);
    ReadCurve(record, key, &out[1], 1);
}

float ReadTuningFloat(const Attrib::Instance& record, const char* name, uint32_t index)
{
    const Attrib::Attribute a = record.Get(Attrib::StringToKey(name));
    const auto* p = a.IsValid() ? static_cast<const float*>(a.GetElementPointer(index)) : nullptr;
    return p ? *p : 0.0f;
}

namespace {

struct Keys {
    uint32_t torque, upshiftThrottle, upshiftClutch, downshiftThrottle, downshiftClutch, launchTorque, launchTime;
    uint32_t speedLimiter, reverseSpeedLimiter, gearRatio, gearEfficiency, engineBraking;
    uint32_t torqueSplit, redLine, maxRpm, idleRpm, finalDrive, flywheelMass, neutralInertia, clutchSlip,
        neutralEngineBraking, overRevTorque, reverseTorque, powerBoostTime, powerBoostTorque, shiftRpmScale,
        upshiftThresholdFirst, upshiftThreshold, inductionBoostLow, inductionBoostHigh, nosTorque, nosCapacity,
        engineParam, engineBrakingSpeedFactor, tireWidth, tireAspectRatio, rimSize;
};

const Keys& GetKeys()
{
    using Attrib::StringToKey;
    static const Keys k{
        StringToKey("torque"), StringToKey("upshift_throttle"), StringToKey("upshift_clutch"),
        StringToKey("downshift_throttle"), StringToKey("downshift_clutch"), StringToKey("launch_torque"),
        StringToKey("launch_time"), StringToKey("speed_limiter"), StringToKey("reverse_speed_limiter"),
        StringToKey("gear_ratio"), StringToKey("gear_efficiency"), StringToKey("engine_braking"),
        StringToKey("torque_split"), StringToKey("red_line"), StringToKey("max_rpm"), StringToKey("idle_rpm"),
        StringToKey("final_drive"), StringToKey("flywheel_mass"), StringToKey("neutral_inertia"),
        StringToKey("clutch_slip"), StringToKey("neutral_engine_braking"), StringToKey("over_rev_torque"),
        StringToKey("reverse_torque"), StringToKey("power_boost_time"), StringToKey("power_boost_torque"),
        StringToKey("shift_rpm_scale"), StringToKey("upshift_threshold_first"), StringToKey("upshift_threshold"),
        StringToKey("induction_boost_low"), StringToKey("induction_boost_high"), StringToKey("nos_torque"),
        StringToKey("nos_capacity"), StringToKey("engine_param"), StringToKey("engine_braking_speed_factor"),
        StringToKey("tire_width"), StringToKey("tire_aspect_ratio"), StringToKey("rim_size"),
    };
    return k;
}

} // namespace

namespace EngineTuningKeys {
uint32_t Torque() { return GetKeys().torque; }
uint32_t GearRatio() { return GetKeys().gearRatio; }
uint32_t RedLine() { return GetKeys().redLine; }
} // namespace EngineTuningKeys

void ReadEngineTuning(const Attrib::Instance& r, EngineTuning* t)
{
    const Keys& k = GetKeys();
    ReadCurve(r, k.torque, &t->torque);
    ReadCurve(r, k.upshiftThrottle, &t->upshiftThrottle);
    ReadCurve(r, k.upshiftClutch, &t->upshiftClutch);
    ReadCurve(r, k.downshiftThrottle, &t->downshiftThrottle);
    ReadCurve(r, k.downshiftClutch, &t->downshiftClutch);
    ReadCurve(r, k.launchTorque, &t->launchTorque);
    ReadCurve(r, k.launchTime, &t->launchTime);
    ReadArray(r, k.speedLimiter, &t->speedLimiter);
    ReadArray(r, k.reverseSpeedLimiter, &t->reverseSpeedLimiter);
    ReadArray(r, k.gearRatio, &t->gearRatio);
    ReadArray(r, k.gearEfficiency, &t->gearEfficiency);
    ReadArray(r, k.engineBraking, &t->engineBraking);
    ReadArray(r, k.tireWidth, &t->tireWidth);
    ReadArray(r, k.tireAspectRatio, &t->tireAspectRatio);
    ReadArray(r, k.rimSize, &t->rimSize);
    t->torqueSplit = ReadFloat(r, k.torqueSplit);
    t->redLine = ReadFloat(r, k.redLine);
    t->maxRpm = ReadFloat(r, k.maxRpm);
    t->idleRpm = ReadFloat(r, k.idleRpm);
    t->finalDrive = ReadFloat(r, k.finalDrive);
    t->flywheelMass = ReadFloat(r, k.flywheelMass);
    t->neutralInertia = ReadFloat(r, k.neutralInertia);
    t->clutchSlip = ReadFloat(r, k.clutchSlip);
    t->neutralEngineBraking = ReadFloat(r, k.neutralEngineBraking);
    t->overRevTorque = ReadFloat(r, k.overRevTorque);
    t->reverseTorque = ReadFloat(r, k.reverseTorque);
    t->powerBoostTime = ReadFloat(r, k.powerBoostTime);
    t->powerBoostTorque = ReadFloat(r, k.powerBoostTorque);
    t->shiftRpmScale = ReadFloat(r, k.shiftRpmScale);
    t->upshiftThresholdFirst = ReadFloat(r, k.upshiftThresholdFirst);
    t->upshiftThreshold = ReadFloat(r, k.upshiftThreshold);
    t->inductionBoostLow = ReadFloat(r, k.inductionBoostLow);
    t->inductionBoostHigh = ReadFloat(r, k.inductionBoostHigh);
    t->nosTorque = ReadFloat(r, k.nosTorque);
    t->nosCapacity = ReadFloat(r, k.nosCapacity);
    t->engineParam = ReadFloat(r, k.engineParam);
    t->engineBrakingSpeedFactor = ReadFloat(r, k.engineBrakingSpeedFactor);
}

namespace Physics::Info {
float WheelDiameter(const EngineTuning& t, bool front)
{
    const int axle = front ? 0 : 1;
    return t.tireWidth[axle] * 0.001f * t.tireAspectRatio[axle] * 0.01f * 2.0f + t.rimSize[axle] * 0.0254f;
}
} // namespace Physics::Info
