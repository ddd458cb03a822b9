/*
 * Turns numbers held inline in a slot into number values that can be counted, adding the holder's
 * reference where a caller keeps the result.
 */
#include "packages/mox/script/MoxSlot.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxValue.h"

MoxValue* MoxSlot::NewValue(uint64_t s)
{
    return (s & kFloatBit) ? static_cast<MoxValue*>(MoxFloat::Create(FloatOf(s)))
                           : static_cast<MoxValue*>(MoxInteger::Create(IntegerOf(s)));
}

MoxValue* MoxSlot::Box(uint64_t s)
{
    MoxValue* v = NewValue(s);
    if (!v) {
        MOX_ASSERT(false, "pNumber");
        return MoxValue::GetUndefined();
    }
    v->AddRefQuick();
    return v;
}

MoxValue* MoxSlot::BoxInPlace(uint64_t& slot)
{
    MoxValue* v = MoxSlot::Box(slot);
    // The slot now holds a pointer, so later reads find this same value.
    slot = MoxSlot::OfPointer(v);
    return v;
}
