/*
 * Models a car's forced induction: it reads a tuning record and turns rpm and throttle into
 * pressure and a torque gain. ReadInductionRecord follows the car's reference to a unit and falls
 * back to the class default. Update then sets spool, response and blow-off by unit type and
 * combines them at the end. Spool and pressure carry over between ticks, so Update needs the real
 * elapsed dt.
 */
#include "game/vehicle/ForcedInduction.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/math/bMath.h"
#include "game/physics/CarUpgrades.h"
#include "game/physics/UpgradeAttribRead.h"

#include <cstring>

namespace {

// A scalar of `size` bytes by attribute name; false when missing or of another size.
bool ReadScalar(const Attrib::Instance& record, const char* name, void* out, uint32_t size)
{
    const Attrib::Attribute a = record.Get(Attrib::StringToKey(name));
    // The size check keeps memcpy within both buffers. On failure out is untouched, so the
    // caller's default survives.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != size)
        return false;
    const void* p = a.GetElementPointer(0);
    if (p == nullptr)
        return false;
    std::memcpy(out, p, size);
    return true;
}

float ReadFloat(const Attrib::Instance& r, const char* name)
{
    float v = 0.0f;
    return ReadScalar(r, name, &v, 4) ? v : 0.0f;
}

bool ReadBool(const Attrib::Instance& r, const char* name)
{
    // Accepts a flag stored as one byte or as a four-byte word; a missing one reads as false.
    uint8_t b = 0;
    if (ReadScalar(r, name, &b, 1))
        return b != 0;
    uint32_t w = 0;
    return ReadScalar(r, name, &w, 4) && w != 0;
}

} // namespace

InductionRecord ReadInductionRecord(const Attrib::Instance& carTuning)
{
    using Physics::Upgrades::Keys;
    Attrib::Instance unit;
    if (const Attrib::RefSpec* ref = Physics::Upgrades::Detail::RefAt(carTuning.Get(Keys::kForcedInductionRef), 0))
        unit = Attrib::Instance(*ref, nullptr);
    // A missing or dangling reference uses the default collection, and if that is absent too the
    // record keeps its initial values.
    if (!unit.GetCollection())
        unit = Attrib::Instance(Attrib::RefSpec(Keys::ForcedInductionClass(), Attrib::kDefaultCollectionKey), nullptr);
    InductionRecord r;
    if (!unit.GetCollection())
        return r;
    int32_t type = 0;
    if (ReadScalar(unit, "type", &type, 4))
        r.type = type;
    r.boost = ReadFloat(unit, "boost");
    r.spoolTime = ReadFloat(unit, "spool_time");
    r.throttleResponse = ReadBool(unit, "throttle_response");
    r.blowOff = ReadBool(unit, "blow_off");
    r.spoolStart = ReadFloat(unit, "spool_start");
    r.throttleMin = ReadFloat(unit, "throttle_min");
    r.throttleMax = ReadFloat(unit, "throttle_max");
    return r;
}

void ForcedInduction::Update(float R, float I, float r, float t, float dt, float boostLow, float boostHigh)
{
    type = record.type;
    // Full low-rpm gain below the spool start, full high gain at the red line.
    const float span = R - record.spoolStart * R;
    // With R 8000 and spoolStart 0.5 the span is 4000, so r = 6000 gives b = 0.5 and D halfway
    // between the two gains.
    const float b = span != 0.0f ? bClamp((R - r) / span, 0.0f, 1.0f) : 0.0f;
    float D = (1.0f - b) * boostHigh + b * boostLow;
    float P = 0.0f;
    switch (type) {
    case 0:
        spool = 0.0f;
        D = 0.0f;
        break;
    case 1: {
        response = 1.0f;
        // Tested on the previous tick's spool, before it moves below.
        spooled = spool >= 0.91f;
        blowOff = record.blowOff && t < 0.4f;
        // A unit that spools in no time is always spooled.
        const float rate = record.spoolTime > 0.0f ? dt / record.spoolTime : 1.0f;
        if (t > record.throttleMin)
            spool = bMin(spool + (spooled ? rate * 0.15f : rate), 1.0f);
        else
            spool = bMax(spool - rate, 0.0f);
        P = blowOff ? 0.0f : record.boost * spool;
        break;
    }
    case 2:
    case 4: {
        spooled = false;
        blowOff = false;
        spool = 1.0f;
        // The ramp aims at full throttle, but reaching throttleMax jumps to 1. With throttleMin
        // 0.2, t = 0.6 gives 0.5.
        if (t >= record.throttleMax)
            response = 1.0f;
        else if (t < record.throttleMin)
            response = 0.0f;
        else
            response = 1.0f - record.throttleMin <= 1e-6f
                           ? 0.0f
                           : bClamp((t - record.throttleMin) / (1.0f - record.throttleMin), 0.0f, 1.0f);
        P = response * record.boost;
        if (type == 2) {
            const float fadeSpan = R - 0.93f * R;
            // From 93% of R upward, type 2 loses pressure and gain in proportion, down to 75% at
            // R: with R 10000, 9650 gives 0.875.
            const float a = fadeSpan != 0.0f ? (r - 0.93f * R) * 0.25f / fadeSpan : 0.0f;
            const float fade = 1.0f - bMax(a, 0.0f);
            P *= fade;
            D *= fade;
        }
        break;
    }
    case 3:
        spooled = false;
        if (!record.throttleResponse || t >= record.throttleMax)
            response = 1.0f;
        else if (t < record.throttleMin)
            response = 0.0f;
        else
            response = bRamp(t, record.throttleMin, 1.0f);
        blowOff = record.blowOff && t < 0.4f;
        // Spool follows rpm directly with no lag. With I 1000, R 7000 and spoolStart 0.5, the rise
        // begins at 4000.
        spool = bRamp(r, (R - I) * record.spoolStart + I, R);
        P = spool * response * record.boost;
        break;
    default:
        // An unknown unit gives nothing.
        P = 0.0f;
        break;
    }
    const float K = blowOff ? 0.0f : P;
    // Pressure moves at most 30 units per second, 0.6 at a dt of 0.02, and settles on K once
    // within a step, so it doesn't hunt around it.
    const float step = 30.0f * dt;
    if (pressure < K - step)
        pressure += step;
    else if (pressure > K + step)
        pressure -= step;
    else
        pressure = K;
    // The gain is built from D, not pressure, so it skips that rate limit, and a blow-off cuts it
    // at once.
    torqueGain = response * (blowOff ? 0.0f : D) * spool;
}
