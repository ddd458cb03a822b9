#pragma once
// The interpreter's value stack: a fixed-capacity array of slots, allocated once from the general
// pool, each a value (the stack owning one reference to it) or a number held inline. Native
// functions read their arguments from it: argument i of a call is Peek(i). A push beyond the capacity, a pop of an
// empty stack and a peek below the bottom are reported and change nothing.
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

// A stack slot: a value pointer (bit 0 clear: every value is at least 2-aligned) or a number held
// inline, with no value behind it: bit 0 set, bit 1 set for a float and clear for an integer,
// the number's 32 bits in the upper half. A number's identity is never observable by a script,
// so a number kept inline and one boxed in a new value give the same results; a slot is boxed
// (a new number value, counted by the stack) only when something asks for its value.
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
enum : uint8_t { kNotNumber = 0, kInteger = 1, kFloat = 2 };
__attribute__((always_inline)) inline uint8_t NumberKind(uint64_t s)
{
    if (IsInline(s))
        return (s & kFloatBit) ? kFloat : kInteger;
    const MoxValue* v = Pointer(s);
    return v->isInteger() ? kInteger : v->isFloat() ? kFloat : kNotNumber;
}
// The integer of a slot of kind kInteger, the float of one of kind kFloat.
inline int32_t IntegerValue(uint64_t s)
{
    return IsInline(s) ? IntegerOf(s) : static_cast<const MoxInteger*>(Pointer(s))->GetValue();
}
inline float FloatValue(uint64_t s)
{
    return IsInline(s) ? FloatOf(s) : static_cast<const MoxFloat*>(Pointer(s))->GetValue();
}
// A number slot's value in single precision, as the number conversion gives it.
inline float NumberValue(uint64_t s, uint8_t kind) { return kind == kFloat ? FloatValue(s) : float(IntegerValue(s)); }
// The value of an inline slot: a new number, a temporary nobody counts yet (null when no number
// can be made).
MoxValue* NewValue(uint64_t s);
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
} // namespace MoxSlot

class MoxBasePtrStack {
public:
    MoxBasePtrStack() = default;
    ~MoxBasePtrStack() { Destroy(); }
    MoxBasePtrStack(const MoxBasePtrStack&) = delete;
    MoxBasePtrStack& operator=(const MoxBasePtrStack&) = delete;

    void Create(int32_t capacity);
    // Releases what is left and frees the array.
    void Destroy();
    bool Exists() const { return mpSlots != nullptr; }

    // Adds a reference. False (reported) when full or null.
    bool Push(MoxValue* value)
    {
        if (!value || mnCount >= mnCapacity)
            return PushRefused(value);
        value->AddRefQuick();
        mpSlots[mnCount++] = MoxSlot::OfPointer(value);
        return true;
    }
    // Pushes a number without a value. False (reported) when full.
    bool PushNumber(const MoxNumber& n)
    {
        if (mnCount >= mnCapacity)
            return PushFull();
        mpSlots[mnCount++] = MoxSlot::OfNumber(n);
        return true;
    }
    bool PushInteger(int32_t v) { return PushNumber(MoxNumber::Integer(v)); }
    bool PushFloat(float v) { return PushNumber(MoxNumber::Float(v)); }
    // Stores a value whose reference the caller hands over.
    bool PushOwned(MoxValue* value);
    void Pop()
    {
        if (mnCount <= 0)
            return PopEmpty();
        const uint64_t s = mpSlots[--mnCount];
        mpSlots[mnCount] = 0;
        MoxSlot::Release(s);
    }
    // Removes the top without releasing it; the caller takes the reference (a number held
    // inline is boxed for it). Null when empty.
    MoxValue* PopKeep()
    {
        if (mnCount <= 0)
            return PopKeepEmpty();
        const uint64_t s = mpSlots[--mnCount];
        mpSlots[mnCount] = 0;
        return MoxSlot::TakeValue(s);
    }
    void PopN(int32_t n)
    {
        if (n > mnCount)
            return PopTooMany();
        for (; n > 0; --n) {
            const uint64_t s = mpSlots[--mnCount];
            mpSlots[mnCount] = 0;
            MoxSlot::Release(s);
        }
    }
    // References v, releases the n top values, stores v.
    void ReplaceTop(int32_t n, MoxValue* value)
    {
        if (value)
            value->AddRefQuick();
        PopN(n);
        if (value) {
            if (mnCount < mnCapacity)
                mpSlots[mnCount++] = MoxSlot::OfPointer(value);
            else if (!PushOwned(value))
                value->ReleaseQuick();
        }
    }
    // Releases the n top values (n >= 1) and stores the number in their place.
    void ReplaceTopNumber(int32_t n, const MoxNumber& number)
    {
        PopN(n);
        if (mnCount < mnCapacity)
            mpSlots[mnCount++] = MoxSlot::OfNumber(number);
        else
            PushFull();
    }
    // Drops the n values below the top, keeping the top as it is (a number stays inline).
    void DropBelowTop(int32_t n)
    {
        if (n <= 0 || n >= mnCount)
            return n <= 0 ? void() : PopTooMany();
        const uint64_t top = mpSlots[mnCount - 1];
        mpSlots[mnCount - 1] = 0;
        --mnCount;
        PopN(n);
        mpSlots[mnCount++] = top;
    }
    // Exchanges the two top slots (the stack holds at least two).
    void SwapTop()
    {
        const uint64_t t = mpSlots[mnCount - 1];
        mpSlots[mnCount - 1] = mpSlots[mnCount - 2];
        mpSlots[mnCount - 2] = t;
    }
    // The value i places below the top (0 = top) with the stack's reference, which the caller
    // takes; the undefined value (which counts nothing) takes its place until it is popped.
    // Null below the bottom.
    MoxValue* TakeAt(int32_t i)
    {
        if (i < 0 || i >= mnCount)
            return nullptr;
        uint64_t& slot = mpSlots[mnCount - 1 - i];
        const uint64_t s = slot;
        slot = MoxSlot::OfPointer(MoxValue::GetUndefined());
        return MoxSlot::TakeValue(s);
    }
    // The value i places below the top (0 = top), or null below the bottom. A number held inline
    // is boxed in its slot first (the stack then holds the new value's reference).
    MoxValue* Peek(int32_t i) const
    {
        if (i < 0 || i >= mnCount)
            return nullptr;
        uint64_t& slot = mpSlots[mnCount - 1 - i];
        return MoxSlot::IsInline(slot) ? BoxInPlace(slot) : MoxSlot::Pointer(slot);
    }
    // The raw slot i places below the top (0 = top); the caller checks the index.
    uint64_t SlotAt(int32_t i) const { return mpSlots[mnCount - 1 - i]; }
    // Slot i below the top as a number: its kind (MoxSlot::kNotNumber below the bottom too).
    uint8_t NumberKindAt(int32_t i) const
    {
        return i < 0 || i >= mnCount ? MoxSlot::kNotNumber : MoxSlot::NumberKind(mpSlots[mnCount - 1 - i]);
    }
    // Stores a number in slot i below the top in place of what it held (released).
    void SetNumberAt(int32_t i, const MoxNumber& n)
    {
        uint64_t& slot = mpSlots[mnCount - 1 - i];
        const uint64_t old = slot;
        slot = MoxSlot::OfNumber(n);
        MoxSlot::Release(old);
    }
    // Whether the top slot holds exactly this value (numbers held inline are no value).
    bool TopIs(const MoxValue* value) const { return mnCount > 0 && mpSlots[mnCount - 1] == MoxSlot::OfPointer(const_cast<MoxValue*>(value)); }
    int32_t GetSize() const { return mnCount; }
    int32_t GetCapacity() const { return mnCapacity; }

private:
    bool PushRefused(MoxValue* value);
    bool PushFull();
    void PopEmpty();
    void PopTooMany();
    MoxValue* PopKeepEmpty();
    static MoxValue* BoxInPlace(uint64_t& slot);

    int32_t mnCount = 0;
    int32_t mnCapacity = 0;
    uint64_t* mpSlots = nullptr;
};
