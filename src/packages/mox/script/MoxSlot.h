#pragma once
// A slot of the value stack or the register block: a value pointer (bit 0 clear: every value is
// at least 2-aligned) or a number held inline, with no value behind it: bit 0 set, bit 1 set for
// a float and clear for an integer, the number's 32 bits in the upper half. A number's identity
// is never observable by a script, so a number kept inline and one boxed in a new value give
// the same results; a slot is boxed (a new number value, counted by the slot's holder) only when
// something asks for its value.
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

namespace MoxSlot {
constexpr uint64_t kInlineBit = 1;
constexpr uint64_t kFloatBit = 2;
inline bool IsInline(uint64_t s) { return (s & kInlineBit) != 0; }
inline MoxValue* Pointer(uint64_t s) { return reinterpret_cast<MoxValue*>(uintptr_t(s)); }
inline uint64_t OfPointer(MoxValue* v) { return uint64_t(reinterpret_cast<uintptr_t>(v)); }
inline uint64_t OfInteger(int32_t v) { return (uint64_t(uint32_t(v)) << 32) | kInlineBit; }
inline uint64_t OfFloat(float v)
{
    uint32_t bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    return (uint64_t(bits) << 32) | kInlineBit | kFloatBit;
}
inline uint64_t OfNumber(const MoxNumber& n) { return n.isFloat ? OfFloat(n.f) : OfInteger(n.i); }
inline int32_t IntegerOf(uint64_t s) { return int32_t(uint32_t(s >> 32)); }
inline float FloatOf(uint64_t s)
{
    const uint32_t bits = uint32_t(s >> 32);
    float v;
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
}
// Slot kinds as numbers: kNotNumber (any value but a valid integer or float), kInteger, kFloat.
constexpr uint8_t kNotNumber = 0, kInteger = 1, kFloat = 2;
__attribute__((always_inline)) inline uint8_t NumberKind(uint64_t s)
{
    if (IsInline(s))
        return (s & kFloatBit) ? kFloat : kInteger;
    const MoxValue* v = Pointer(s);
    return v->isInteger() ? kInteger : v->isFloat() ? kFloat : kNotNumber;
}
// The integer of a slot of kind kInteger, the float of one of kind kFloat.
__attribute__((always_inline)) inline int32_t IntegerValue(uint64_t s)
{
    return IsInline(s) ? IntegerOf(s) : static_cast<const MoxInteger*>(Pointer(s))->GetValue();
}
__attribute__((always_inline)) inline float FloatValue(uint64_t s)
{
    return IsInline(s) ? FloatOf(s) : static_cast<const MoxFloat*>(Pointer(s))->GetValue();
}
// A number slot's value in single precision, as the number conversion gives it.
__attribute__((always_inline)) inline float NumberValue(uint64_t s, uint8_t kind) { return kind == kFloat ? FloatValue(s) : float(IntegerValue(s)); }
// The value of an inline slot: a new number, a temporary nobody counts yet (null when no number
// can be made).
MoxValue* NewValue(uint64_t s);
// A number's value: a new number, a temporary nobody counts yet (null when none can be made).
inline MoxValue* NewValue(const MoxNumber& n) { return NewValue(OfNumber(n)); }
// The number an inline slot holds.
inline MoxNumber NumberOf(uint64_t s)
{
    return (s & kFloatBit) ? MoxNumber::Float(FloatOf(s)) : MoxNumber::Integer(IntegerOf(s));
}
// The same counted once for the slot's holder (the undefined value, which counts nothing, when
// no number can be made).
MoxValue* Box(uint64_t s);
// The slot's content as a value with one reference for the caller (a pointer slot's own).
inline MoxValue* TakeValue(uint64_t s) { return IsInline(s) ? Box(s) : Pointer(s); }
inline void Release(uint64_t s)
{
    if (!IsInline(s))
        Pointer(s)->ReleaseQuick();
}
inline void AddRef(uint64_t s)
{
    if (!IsInline(s))
        Pointer(s)->AddRefQuick();
}
// Boxes an inline slot in place (the slot's holder counts the new value) and answers its value.
MoxValue* BoxInPlace(uint64_t& slot);
} // namespace MoxSlot
