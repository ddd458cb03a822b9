/*
 * Reads typed values out of attribute collections and turns record arrays into single numbers for
 * the driving camera. The free readers all fetch through one element lookup, which is where an
 * unbound instance, a missing attribute or a bad index becomes 0, false or null. A settings object
 * binds one collection, copies its fixed members at that moment, and afterwards evaluates its
 * arrays on demand against the speed and acceleration in the context. Speeds arrive in m/s while
 * the tuning data is in mph, so each evaluation converts before comparing or sampling.
 */
#include "game/camera/driving/CameraSettings.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/Curve.h"

#include <cstring>

namespace DriveCamKeys {

uint32_t Key(const char* name)
{
    return Attrib::StringToKey(name);
}

uint32_t CameraClass()
{
    // Hashed once, on the first call; later calls return the stored key.
    static const uint32_t key = Attrib::StringToKey("camera");
    return key;
}

} // namespace DriveCamKeys

namespace DriveCamAttrib {

namespace {

uint32_t SettingsTypeKey(const char* name)
{
    return Attrib::StringToKey(name);
}

// Finds the raw bytes of one element with their size and type. On null, size and type are left
// untouched, so callers start them at 0.
const void* Element(const Attrib::Instance& i, uint32_t key, uint32_t index, uint32_t* size, uint32_t* type)
{
    if (i.GetCollection() == nullptr)
        return nullptr;
    const Attrib::Attribute a = i.Get(key);
    if (!a.IsValid())
        return nullptr;
    const void* p = a.GetElementPointer(index);
    if (p == nullptr)
        return nullptr;
    *size = a.GetTypeDesc().GetSize();
    *type = a.GetType();
    return p;
}

} // namespace

float Float(const Attrib::Instance& i, uint32_t key, uint32_t index)
{
    uint32_t size = 0, type = 0;
    const void* p = Element(i, key, index, &size, &type);
    if (p == nullptr || size < 4)
        return 0.0f;
    // An integer attribute is converted by value: a stored 50 gives 50.0f, where reading its bits
    // as a float would give a number close to zero. Other types of four bytes or more are taken as
    // float bits.
    static const uint32_t kInt = SettingsTypeKey("int32_t");
    if (type == kInt) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(v);
    }
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t Int(const Attrib::Instance& i, uint32_t key, uint32_t index)
{
    uint32_t size = 0, type = 0;
    const void* p = Element(i, key, index, &size, &type);
    if (p == nullptr || size == 0)
        return 0;
    static const uint32_t kFloat = SettingsTypeKey("float");
    // A float is truncated toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (type == kFloat && size >= 4) {
        float v;
        std::memcpy(&v, p, 4);
        return int32_t(v);
    }
    // One byte is read unsigned and two bytes signed: 0xFF gives 255, but 0xFFFF gives -1.
    if (size == 1)
        return *static_cast<const uint8_t*>(p);
    if (size == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (size < 4)
        return 0; // a three-byte value holds no integer this reads
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Goes through Int, so a float attribute is truncated before the test and 0.5 reads as false.
bool Bool(const Attrib::Instance& i, uint32_t key)
{
    return Int(i, key) != 0;
}

uint32_t Reference(const Attrib::Instance& i, uint32_t key)
{
    uint32_t size = 0, type = 0;
    const void* p = Element(i, key, 0, &size, &type);
    static const uint32_t kRef = SettingsTypeKey("Attrib::RefSpec");
    // The type must match exactly before the cast below, since the bytes of another type would
    // yield a meaningless key.
    if (p == nullptr || type != kRef || size < sizeof(Attrib::RefSpec))
        return 0;
    return static_cast<const Attrib::RefSpec*>(p)->GetCollectionKey();
}

// Returns the element pointer itself, not a copy, so the curve must not be used after the
// attribute data goes away.
const Curve* CurveAt(const Attrib::Instance& i, uint32_t key, uint32_t index)
{
    uint32_t size = 0, type = 0;
    const void* p = Element(i, key, index, &size, &type);
    static const uint32_t kCurve = SettingsTypeKey("Curve");
    // A curve type of another size is plain bytes, no curve.
    if (p == nullptr || type != kCurve || size != Attrib::kCurveValueSize)
        return nullptr;
    return static_cast<const Curve*>(p);
}

uint32_t Length(const Attrib::Instance& i, uint32_t key)
{
    if (i.GetCollection() == nullptr)
        return 0;
    const Attrib::Attribute a = i.Get(key);
    return a.IsValid() ? a.GetLength() : 0;
}

// Touches the instance only when the collection changes, so repeated calls with the same key cost
// just the lookup. When no collection is found, a bound instance is set to null and its reads then
// give 0.
void BindWithDefault(Attrib::Instance& i, uint32_t classKey, uint32_t collectionKey)
{
    Attrib::Collection* c = Attrib::FindCollectionWithDefault(classKey, collectionKey != 0 ? collectionKey : Attrib::kDefaultCollectionKey);
    if (c != i.GetCollection())
        i.SetCollection(c);
}

float CurveLength(const Curve* c)
{
    return c != nullptr ? c->xMax : 0.0f;
}

float CurveValue(const Curve* c, float x)
{
    return c != nullptr ? c->GetValue(x) : 0.0f;
}

} // namespace DriveCamAttrib

namespace {

// The two factors are reciprocals: 100 mph is 44.704 m/s, and back.
constexpr float kMphToMs = 0.44704f;
constexpr float kMsToMph = 2.2369363f;

float SettingsLerp(float a, float b, float f)
{
    return a + (b - a) * f;
}

float SettingsClamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// f of a speed between two thresholds in mph; 0 when the range is empty or reversed.
float SettingsSpeedFraction(float speed, float lowMph, float highMph)
{
    const float low = lowMph * kMphToMs, high = highMph * kMphToMs;
    // Written as a negated test so that NaN thresholds also end here; it keeps the division below
    // from seeing a zero range. With thresholds 0 and 100 mph, 22.352 m/s gives 0.5.
    if (!(high > low))
        return 0.0f;
    return SettingsClamp01((speed - low) / (high - low));
}

// The acceleration projection of reaction types 3 (forward) and 4 (sideways).
float SettingsProjection(const DriveCamContext& c, int type)
{
    // Forward is flattened to the ground plane and made unit length again, so the car's pitch does
    // not shrink the result and vertical acceleration adds nothing.
    bVector3 f{c.forward.x, c.forward.y, 0.0f};
    bNormalize(&f, &f);
    // A quarter turn in the plane: forward (1, 0) becomes (0, 1).
    if (type == 4)
        f = bVector3{-f.y, f.x, 0.0f};
    return bDot(c.acceleration, f);
}

// Collects the contributions by role, so the order of the records does not matter. The product
// starts at 1 to leave the sum unscaled when no record scales it, and the total is added after
// scaling: total 2, product 0.5 and sum 4 give 4.
struct SettingsSums {
    float total = 0.0f, product = 1.0f, sum = 0.0f;
    float Result() const { return product * sum + total; }
};

} // namespace

DriveCamSettings::DriveCamSettings()
{
    // Key 0 selects the default collection, so the cached members are filled from construction on.
    Bind(0);
}

bool DriveCamSettings::Bind(uint32_t collectionKey)
{
    DriveCamAttrib::BindWithDefault(mInstance, DriveCamKeys::CameraClass(), collectionKey);
    // Runs even when nothing was bound: the members then fall to 0 and false and do not keep the
    // previous collection's values.
    Cache();
    return mInstance.GetCollection() != nullptr;
}

// The keys are hashed once for all settings objects. The members are copies, so they change only
// when this runs again.
void DriveCamSettings::Cache()
{
    using DriveCamKeys::Key;
    static const uint32_t kUp = Key("UpDuration"), kEye = Key("EyeDuration"), kLook = Key("LookAtDuration"),
                          kFov = Key("FovDuration"), kSide = Key("SideOffset"), kVert = Key("VerticalDirectionScale"),
                          kYaw = Key("YawOffset"), kSnap = Key("SnapOnSelect"), kAhead = Key("LookAhead"),
                          kSel = Key("Selectable"), kFirst = Key("FirstPerson"), kKeep = Key("KeepDriftHeight"),
                          kMirror = Key("ShowMirror"), kAlt = Key("UseAlternatePlacement");
    upDuration = Float(kUp);
    eyeDuration = Float(kEye);
    lookAtDuration = Float(kLook);
    fovDuration = Float(kFov);
    sideOffset = Float(kSide);
    verticalDirectionScale = Float(kVert);
    yawOffset = Float(kYaw);
    snapOnSelect = Bool(kSnap);
    lookAhead = Bool(kAhead);
    selectable = Bool(kSel);
    firstPerson = Bool(kFirst);
    keepDriftHeight = Bool(kKeep);
    showMirror = Bool(kMirror);
    useAlternatePlacement = Bool(kAlt);
}

float DriveCamSettings::Float(uint32_t key) const
{
    return DriveCamAttrib::Float(mInstance, key);
}

bool DriveCamSettings::Bool(uint32_t key) const
{
    return DriveCamAttrib::Bool(mInstance, key);
}

uint32_t DriveCamSettings::Reference(uint32_t key) const
{
    return DriveCamAttrib::Reference(mInstance, key);
}

// Adds up one interpolated value per record. A record of 0 mph, 2, 100 mph, 6 adds 4 at 50 mph;
// outside its speeds a record holds its nearer end value.
float DriveCamSettings::EvaluateRange(uint32_t nameKey, const DriveCamContext& c) const
{
    if (mInstance.GetCollection() == nullptr)
        return 0.0f;
    const Attrib::Attribute a = mInstance.Get(nameKey);
    // The element must be at least as large as the record, or the copy below would read past it.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(CameraSpeedRangeRecord))
        return 0.0f;
    float total = 0.0f;
    const uint32_t n = a.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        CameraSpeedRangeRecord r;
        const void* p = a.GetElementPointer(i);
        // A null element ends the loop and keeps what was summed so far.
        if (p == nullptr)
            break;
        std::memcpy(&r, p, sizeof r);
        total += SettingsLerp(r.valueLow, r.valueHigh, SettingsSpeedFraction(c.speed, r.speedLow, r.speedHigh));
    }
    return total;
}

float DriveCamSettings::EvaluateReaction(uint32_t nameKey, const DriveCamContext& c) const
{
    if (mInstance.GetCollection() == nullptr)
        return 0.0f;
    const Attrib::Attribute a = mInstance.Get(nameKey);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(CameraCurveReactionRecord))
        return 0.0f;
    // Any column other than 1 falls back to 0, which keeps the index inside the two-entry value
    // arrays.
    const int col = c.column == 1 ? 1 : 0;
    SettingsSums s;
    const uint32_t n = a.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        CameraCurveReactionRecord r;
        const void* p = a.GetElementPointer(i);
        if (p == nullptr)
            break;
        std::memcpy(&r, p, sizeof r);
        const float lo = r.valueLow[col], hi = r.valueHigh[col];
        switch (r.type) {
        case 0:
            s.total += SettingsLerp(lo, hi, SettingsSpeedFraction(c.speed, r.inputLow, r.inputHigh));
            break;
        case 1:
            // The value is a percentage: 100 leaves the sum as it is, 50 halves it.
            s.product *= SettingsLerp(lo, hi, SettingsSpeedFraction(c.speed, r.inputLow, r.inputHigh)) * 0.01f;
            break;
        case 2:
            s.sum += SettingsLerp(lo, hi, SettingsSpeedFraction(c.speed, r.inputLow, r.inputHigh));
            break;
        case 3:
        case 4: {
            // Forward acceleration is ignored while the gear flag is set; the sideways type still
            // counts.
            if (r.type == 3 && c.gearEngaged)
                break;
            const float input = SettingsProjection(c, r.type);
            // The acceleration bounds are stored in hundredths: 250 means 2.5.
            const float l = r.inputLow * 0.01f, h = r.inputHigh * 0.01f;
            // Only equal bounds are excluded, so a reversed range works here, unlike for speeds:
            // bounds 0 and -5 with input -2.5 give 0.5.
            const float f = h != l ? SettingsClamp01((input - l) / (h - l)) : 0.0f;
            s.sum += SettingsLerp(lo, hi, f);
            break;
        }
        default:
            break;
        }
    }
    return s.Result();
}

float DriveCamSettings::EvaluateCurve(uint32_t nameKey, const DriveCamContext& c) const
{
    if (mInstance.GetCollection() == nullptr)
        return 0.0f;
    static const uint32_t kSuffix = 0;
    (void)kSuffix;
    const uint32_t n = DriveCamAttrib::Length(mInstance, nameKey);
    if (n == 0)
        return 0.0f;
    // The types ride in "<Name>Type": find its key from the name's key through a small cache of the
    // names this camera evaluates.
    struct Pair {
        uint32_t name, type;
    };
    // Only these names have a type array. For any other name the type key stays 0 and every curve
    // counts as type 0, sampled by speed and added to the total.
    static const Pair kPairs[] = {
        {DriveCamKeys::Key("Pivot"), DriveCamKeys::Key("PivotType")},
        {DriveCamKeys::Key("TargetOffset"), DriveCamKeys::Key("TargetOffsetType")},
    };
    uint32_t typeKey = 0;
    for (const Pair& p : kPairs)
        if (p.name == nameKey)
            typeKey = p.type;
    SettingsSums s;
    const float mph = c.speed * kMsToMph;
    for (uint32_t i = 0; i < n; ++i) {
        const Curve* curve = DriveCamAttrib::CurveAt(mInstance, nameKey, i);
        if (curve == nullptr)
            break;
        const int type = typeKey != 0 ? DriveCamAttrib::Int(mInstance, typeKey, i) : 0;
        // Types 0 to 2 sample the curve at the speed in mph, 3 and 4 at the projected
        // acceleration, here without any scaling by hundredths.
        const float input = type >= 3 ? SettingsProjection(c, type) : mph;
        const float v = curve->GetValue(input);
        switch (type) {
        case 0: s.total += v; break;
        case 1: s.product *= v * 0.01f; break;
        case 2: case 3: case 4: s.sum += v; break;
        // A type outside 0 to 4 contributes nothing.
        default: break;
        }
    }
    return s.Result();
}
