#include "game/vehicle/EngineTuning.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/LayoutEpoch.h"
#include "game/core/math/Curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool TuningCurve::HoldsPoints(const float* xy, int count) const
{
    return count >= 1 && count == mSetCount && mCount == count &&
           std::memcmp(xy, mSetXY, 2 * sizeof(float) * size_t(count)) == 0;
}

bool TuningCurve::Build(const float* xs, const float* ys, int count)
{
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
    for (int i = 0; i < count; ++i) {
        mSetXY[2 * i] = xs[i];
        mSetXY[2 * i + 1] = ys[i];
    }
    mSetCount = count;
    return true;
}

bool TuningCurve::Set(const float* xs, const float* ys, int count)
{
    if (count >= 1 && count <= kMaxPoints) {
        float xy[2 * kMaxPoints];
        for (int i = 0; i < count; ++i) {
            xy[2 * i] = xs[i];
            xy[2 * i + 1] = ys[i];
        }
        if (HoldsPoints(xy, count))
            return true;
    }
    return Build(xs, ys, count);
}

bool TuningCurve::SetPairs(const float* xy, int count)
{
    if (HoldsPoints(xy, count))
        return true;
    if (count < 1 || count > kMaxPoints)
        return Build(xy, xy, 0);
    float xs[kMaxPoints], ys[kMaxPoints];
    for (int i = 0; i < count; ++i) {
        xs[i] = xy[2 * i];
        ys[i] = xy[2 * i + 1];
    }
    return Build(xs, ys, count);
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

bool IsCurveAttribute(const Attrib::Attribute& a);

// Where the readers below find an attribute. The plain source looks each key up in the record; the
// resolved source (EngineTuningReader) holds the node each of its keys landed on. An `id` is the
// key for the first and the key's index for the second; both give the same attributes and values.
struct PlainSource {
    const Attrib::Instance& record;
    Attrib::Attribute Get(uint32_t key) const { return record.Get(key); }
    // True, with the attribute, when it holds a curve value.
    bool GetCurve(uint32_t key, Attrib::Attribute* out) const
    {
        *out = Get(key);
        return IsCurveAttribute(*out);
    }
    // The address of the first value (element 0 of an array), as the record's pointer look-up,
    // when the values hold a float.
    const void* First(uint32_t key) const { return record.GetAttributePointerOfSize(key, 0, sizeof(float)); }
};

struct ResolvedSource {
    const Attrib::Instance& record;
    const EngineTuningReader::Slot* slots;
    // Instance::Get with its look-up done.
    Attrib::Attribute Get(uint32_t index) const
    {
        const EngineTuningReader::Slot& s = slots[index];
        if (s.node == nullptr)
            return Attrib::Attribute();
        void* value = s.node->IsArray() ? nullptr : s.in->ValueAddress(s.node, const_cast<void*>(record.GetLayout()));
        return Attrib::Attribute(&record, s.in, s.node, value);
    }
    // The node's type was checked when it was resolved.
    bool GetCurve(uint32_t index, Attrib::Attribute* out) const
    {
        if (!slots[index].curve)
            return false;
        *out = Get(index);
        return true;
    }
    // Collection::GetAttributePointer(key, 0) with its look-up done.
    const void* First(uint32_t index) const
    {
        const EngineTuningReader::Slot& s = slots[index];
        if (s.node == nullptr)
            return nullptr;
        void* address = s.in->GetValueAddress(s.node);
        if (s.node->IsArray())
            return address ? static_cast<Attrib::Array*>(address)->GetElement(0) : nullptr;
        return address;
    }
};

template <typename Source>
float ReadFloat(const Source& source, uint32_t id)
{
    const auto* p = static_cast<const float*>(source.First(id));
    return p != nullptr ? *p : 0.0f;
}

// ReadArray's loop with the array found once: element i of an array attribute is the array's
// element i, a scalar's only element is its value.
template <int N>
void ReadArray(const ResolvedSource& source, uint32_t index, TuningArray<N>* out)
{
    out->count = 0;
    const EngineTuningReader::Slot& s = source.slots[index];
    if (s.node == nullptr)
        return;
    if (!s.node->IsArray()) {
        const auto* p = static_cast<const float*>(
            s.in->ValueAddress(s.node, const_cast<void*>(source.record.GetLayout())));
        out->values[out->count++] = p != nullptr ? *p : 0.0f;
        return;
    }
    const auto* a = static_cast<const Attrib::Array*>(
        s.in->ValueAddress(s.node, const_cast<void*>(source.record.GetLayout())));
    const uint32_t length = a != nullptr ? a->GetCount() : 0;
    // Elements of a float's size lie one after another: they are copied in one go.
    if (length > 0 && a->mSize == sizeof(float)) {
        out->count = int(std::min<uint32_t>(length, N));
        std::memcpy(out->values, a->Data(), sizeof(float) * size_t(out->count));
        return;
    }
    for (uint32_t i = 0; i < length && out->count < N; ++i)
        out->values[out->count++] = *static_cast<const float*>(a->GetElement(i));
}

// The first float of each of an array attribute's first `capacity` elements, in place: the
// elements themselves when they are a float's size (null when the attribute is no such array).
const float* ArrayFloats(const ResolvedSource& source, uint32_t index, int capacity, int* count)
{
    const EngineTuningReader::Slot& s = source.slots[index];
    *count = 0;
    if (s.node == nullptr || !s.node->IsArray())
        return nullptr;
    const auto* a = static_cast<const Attrib::Array*>(
        s.in->ValueAddress(s.node, const_cast<void*>(source.record.GetLayout())));
    if (a == nullptr || a->mSize != sizeof(float))
        return nullptr;
    *count = int(std::min<uint32_t>(a->GetCount(), uint32_t(capacity)));
    return reinterpret_cast<const float*>(a->Data());
}
const float* ArrayFloats(const PlainSource&, uint32_t, int, int* count)
{
    *count = 0;
    return nullptr;
}

template <typename Source, int N>
void ReadArray(const Source& source, uint32_t id, TuningArray<N>* out)
{
    out->count = 0;
    const Attrib::Attribute a = source.Get(id);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(float))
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

template <typename Source>
void ReadCurve(const Source& source, uint32_t id, TuningCurve* out, int axle = 0)
{
    Attrib::Attribute a;
    if (source.GetCurve(id, &a)) {
        const Curve* c = CurveValue(a, axle);
        if (c == nullptr || !out->SetFromCurve(*c))
            out->Clear();
        return;
    }
    // The points as x, y pairs, read in place where the array's elements are floats.
    int count = 0;
    if (const float* xy = ArrayFloats(source, id, 2 * TuningCurve::kMaxPoints, &count)) {
        if (!out->SetPairs(xy, count / 2))
            out->Clear();
        return;
    }
    TuningArray<2 * TuningCurve::kMaxPoints> raw;
    ReadArray(source, id, &raw);
    if (!out->SetPairs(raw.values, raw.count / 2))
        out->Clear();
}

} // namespace

TuningCurve ReadTuningCurve(const Attrib::Instance& record, const char* name)
{
    TuningCurve out;
    ReadCurve(PlainSource{record}, Attrib::StringToKey(name), &out);
    return out;
}

void ReadTuningCurvePair(const Attrib::Instance& record, const char* name, TuningCurve out[2])
{
    const uint32_t key = Attrib::StringToKey(name);
    ReadCurve(PlainSource{record}, key, &out[0], 0);
    ReadCurve(PlainSource{record}, key, &out[1], 1);
}

float ReadTuningFloat(const Attrib::Instance& record, const char* name, uint32_t index)
{
    float value = 0.0f;
    record.Get(Attrib::StringToKey(name)).ReadElement(index, &value);
    return value;
}

namespace {

// The record's attributes the engine reads, by index.
enum KeyIndex : uint32_t {
    kTorque,
    kUpshiftThrottle,
    kUpshiftClutch,
    kDownshiftThrottle,
    kDownshiftClutch,
    kLaunchTorque,
    kLaunchTime,
    kSpeedLimiter,
    kReverseSpeedLimiter,
    kGearRatio,
    kGearEfficiency,
    kEngineBraking,
    kTorqueSplit,
    kRedLine,
    kMaxRpm,
    kIdleRpm,
    kFinalDrive,
    kFlywheelMass,
    kNeutralInertia,
    kClutchSlip,
    kNeutralEngineBraking,
    kOverRevTorque,
    kReverseTorque,
    kPowerBoostTime,
    kPowerBoostTorque,
    kShiftRpmScale,
    kUpshiftThresholdFirst,
    kUpshiftThreshold,
    kInductionBoostLow,
    kInductionBoostHigh,
    kNosTorque,
    kNosCapacity,
    kEngineParam,
    kEngineBrakingSpeedFactor,
    kTireWidth,
    kTireAspectRatio,
    kRimSize,
};
static_assert(kRimSize + 1 == EngineTuningReader::kKeyCount, "one slot per key");

const char* const kKeyNames[EngineTuningReader::kKeyCount] = {
    "torque",
    "upshift_throttle",
    "upshift_clutch",
    "downshift_throttle",
    "downshift_clutch",
    "launch_torque",
    "launch_time",
    "speed_limiter",
    "reverse_speed_limiter",
    "gear_ratio",
    "gear_efficiency",
    "engine_braking",
    "torque_split",
    "red_line",
    "max_rpm",
    "idle_rpm",
    "final_drive",
    "flywheel_mass",
    "neutral_inertia",
    "clutch_slip",
    "neutral_engine_braking",
    "over_rev_torque",
    "reverse_torque",
    "power_boost_time",
    "power_boost_torque",
    "shift_rpm_scale",
    "upshift_threshold_first",
    "upshift_threshold",
    "induction_boost_low",
    "induction_boost_high",
    "nos_torque",
    "nos_capacity",
    "engine_param",
    "engine_braking_speed_factor",
    "tire_width",
    "tire_aspect_ratio",
    "rim_size",
};

const uint32_t* Keys()
{
    static const auto keys = [] {
        struct Table {
            uint32_t key[EngineTuningReader::kKeyCount];
        } t{};
        for (uint32_t i = 0; i < EngineTuningReader::kKeyCount; ++i)
            t.key[i] = Attrib::StringToKey(kKeyNames[i]);
        return t;
    }();
    return keys.key;
}

// Every field, in one order for both sources; `id(i)` names key i for the source.
template <typename Source, typename Id>
void ReadAll(const Source& r, Id id, EngineTuning* t)
{
    ReadCurve(r, id(kTorque), &t->torque);
    ReadCurve(r, id(kUpshiftThrottle), &t->upshiftThrottle);
    ReadCurve(r, id(kUpshiftClutch), &t->upshiftClutch);
    ReadCurve(r, id(kDownshiftThrottle), &t->downshiftThrottle);
    ReadCurve(r, id(kDownshiftClutch), &t->downshiftClutch);
    ReadCurve(r, id(kLaunchTorque), &t->launchTorque);
    ReadCurve(r, id(kLaunchTime), &t->launchTime);
    ReadArray(r, id(kSpeedLimiter), &t->speedLimiter);
    ReadArray(r, id(kReverseSpeedLimiter), &t->reverseSpeedLimiter);
    ReadArray(r, id(kGearRatio), &t->gearRatio);
    ReadArray(r, id(kGearEfficiency), &t->gearEfficiency);
    ReadArray(r, id(kEngineBraking), &t->engineBraking);
    ReadArray(r, id(kTireWidth), &t->tireWidth);
    ReadArray(r, id(kTireAspectRatio), &t->tireAspectRatio);
    ReadArray(r, id(kRimSize), &t->rimSize);
    t->torqueSplit = ReadFloat(r, id(kTorqueSplit));
    t->redLine = ReadFloat(r, id(kRedLine));
    t->maxRpm = ReadFloat(r, id(kMaxRpm));
    t->idleRpm = ReadFloat(r, id(kIdleRpm));
    t->finalDrive = ReadFloat(r, id(kFinalDrive));
    t->flywheelMass = ReadFloat(r, id(kFlywheelMass));
    t->neutralInertia = ReadFloat(r, id(kNeutralInertia));
    t->clutchSlip = ReadFloat(r, id(kClutchSlip));
    t->neutralEngineBraking = ReadFloat(r, id(kNeutralEngineBraking));
    t->overRevTorque = ReadFloat(r, id(kOverRevTorque));
    t->reverseTorque = ReadFloat(r, id(kReverseTorque));
    t->powerBoostTime = ReadFloat(r, id(kPowerBoostTime));
    t->powerBoostTorque = ReadFloat(r, id(kPowerBoostTorque));
    t->shiftRpmScale = ReadFloat(r, id(kShiftRpmScale));
    t->upshiftThresholdFirst = ReadFloat(r, id(kUpshiftThresholdFirst));
    t->upshiftThreshold = ReadFloat(r, id(kUpshiftThreshold));
    t->inductionBoostLow = ReadFloat(r, id(kInductionBoostLow));
    t->inductionBoostHigh = ReadFloat(r, id(kInductionBoostHigh));
    t->nosTorque = ReadFloat(r, id(kNosTorque));
    t->nosCapacity = ReadFloat(r, id(kNosCapacity));
    t->engineParam = ReadFloat(r, id(kEngineParam));
    t->engineBrakingSpeedFactor = ReadFloat(r, id(kEngineBrakingSpeedFactor));
}

} // namespace

namespace EngineTuningKeys {
uint32_t Torque() { return Keys()[kTorque]; }
uint32_t GearRatio() { return Keys()[kGearRatio]; }
uint32_t RedLine() { return Keys()[kRedLine]; }
} // namespace EngineTuningKeys

void ReadEngineTuning(const Attrib::Instance& r, EngineTuning* t)
{
    const uint32_t* keys = Keys();
    ReadAll(PlainSource{r}, [keys](uint32_t i) { return keys[i]; }, t);
}

void EngineTuningReader::Read(const Attrib::Instance& record, EngineTuning* out)
{
    const Attrib::Collection* collection = record.GetCollection();
    const uint64_t epoch = Attrib::LayoutEpoch();
    if (!mResolved || collection != mCollection || epoch != mEpoch) {
        const uint32_t* keys = Keys();
        const Attrib::Database* db = Attrib::Database::Get();
        for (uint32_t i = 0; i < kKeyCount; ++i) {
            mSlots[i].in = nullptr;
            mSlots[i].node = collection != nullptr ? collection->FindNode(keys[i], &mSlots[i].in) : nullptr;
            // Every value this reader takes is a float or wider: a shorter one is left unread
            // (as absent), as the plain reads leave it.
            if (mSlots[i].node != nullptr && db != nullptr && db->GetTypeDesc(mSlots[i].node->mTypeIndex).GetSize() < sizeof(float))
                mSlots[i].node = nullptr;
            mSlots[i].curve = IsCurveAttribute(ResolvedSource{record, mSlots}.Get(i));
        }
        mCollection = collection;
        mEpoch = epoch;
        mResolved = true;
    }
    ReadAll(ResolvedSource{record, mSlots}, [](uint32_t i) { return i; }, out);
}

namespace Physics::Info {
float WheelDiameter(const EngineTuning& t, bool front)
{
    const int axle = front ? 0 : 1;
    return t.tireWidth[axle] * 0.001f * t.tireAspectRatio[axle] * 0.01f * 2.0f + t.rimSize[axle] * 0.0254f;
}
} // namespace Physics::Info
