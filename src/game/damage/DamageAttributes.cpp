/*
 * Names the damage collection for a driver class and copies a collection's values into a
 * DamageCollection. ReadDamageCollection clears the output, then takes the zone curves, the zone
 * threshold records and three single floats, each checked against the expected type size before
 * use. A failed check skips that value alone, and the result is still true.
 */
#include "game/damage/DamageAttributes.h"

#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/core/math/Curve.h"

#include <cstring>

const char* DamageCollectionName(int driverClass, bool hotCarMission)
{
    switch (driverClass) {
    case 0: return hotCarMission ? "hotcar_human" : "human";
    case 1: return "traffic";
    case 2: return "cop";
    case 3: return "racer";
    default: return "front_engine";
    }
}

namespace {

float ReadFloat(const Attrib::Instance& instance, uint32_t key)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != sizeof(float))
        return 0.0f;
    const void* p = a.GetElementPointer(0);
    float v = 0.0f;
    if (p != nullptr)
        std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

bool ReadDamageCollection(const Attrib::Collection* collection, DamageCollection& out)
{
    out = DamageCollection{};
    if (collection == nullptr)
        return false;
    const Attrib::Instance instance(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute curves = instance.Get(kDamageZoneCurves);
    // The cast below is valid only for Curve elements, so both the exact size and a type handler
    // are required. An array of 5 fills zones 0 to 4 and leaves the others empty.
    if (curves.IsValid() && curves.GetTypeDesc().GetSize() == Attrib::kCurveValueSize &&
        curves.GetTypeDesc().HasHandler()) {
        const uint32_t n = curves.GetLength();
        for (uint32_t z = 0; z < 14 && z < n; ++z)
            out.curves[z] = static_cast<const Curve*>(curves.GetElementPointer(z));
    }
    const Attrib::Attribute records = instance.Get(kDamageZoneThresholds);
    // Records are copied, unlike the curves, so they do not depend on the collection afterwards.
    if (records.IsValid() && records.GetTypeDesc().GetSize() == sizeof out.records[0]) {
        const uint32_t n = records.GetLength();
        for (uint32_t z = 0; z < 14 && z < n; ++z)
            if (const void* p = records.GetElementPointer(z))
                std::memcpy(out.records[z], p, sizeof out.records[z]);
    }
    out.latchStrength = ReadFloat(instance, kDamageLatchStrength);
    out.objectLow = ReadFloat(instance, kDamageObjectLow);
    out.objectHigh = ReadFloat(instance, kDamageObjectHigh);
    return true;
}
