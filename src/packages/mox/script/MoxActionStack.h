#pragma once
// The interpreter's value stack: a fixed-capacity array of slots, allocated once from the general
// pool, each a value (the stack owning one reference to it) or a number held inline. Native
// functions read their arguments from it: argument i of a call is Peek(i). A push beyond the capacity, a pop of an
// empty stack and a peek below the bottom are reported and change nothing.
#include "packages/mox/script/MoxSlot.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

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
    // Push built into its caller whatever the compiler's inlining budget there (for the hot
    // paths of calls, which push their receiver on the this stack).
    __attribute__((always_inline)) bool PushInline(MoxValue* value)
    {
        if (!value || mnCount >= mnCapacity)
            return PushRefused(value);
        value->AddRefQuickInline();
        mpSlots[mnCount++] = MoxSlot::OfPointer(value);
        return true;
    }
    // Pushes a slot's content (a value it counts, or a number held inline). False (reported)
    // when full.
    bool PushSlot(uint64_t s)
    {
        if (mnCount >= mnCapacity)
            return PushFull();
        MoxSlot::AddRef(s);
        mpSlots[mnCount++] = s;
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
    // PushNumber built into its caller whatever the compiler's inlining budget there.
    __attribute__((always_inline)) bool PushNumberInline(const MoxNumber& n)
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
        ReleaseTop<false>(n);
    }
    // PopN of n values the caller knows the stack holds, any of whose slots may be empty.
    void PopNOfSlots(int32_t n) { ReleaseTop<true>(n); }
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
    // ReplaceTopNumber(2, number) on a stack of at least two (the caller checks): the number
    // takes the lower slot in place, then the two values it replaces are released (a number
    // held inline has nothing to release). Built into its callers, the arithmetic quick paths.
    __attribute__((always_inline)) void ReplaceTwoWithNumber(const MoxNumber& number)
    {
        uint64_t* top = mpSlots + mnCount - 1;
        const uint64_t a = top[0], b = top[-1];
        top[0] = 0;
        top[-1] = MoxSlot::OfNumber(number);
        --mnCount;
        MoxSlot::Release(a);
        MoxSlot::Release(b);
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
    // Removes the top slot as it is (a number stays inline) without releasing it: the caller
    // takes its reference. The caller checks that the stack is not empty.
    // Puts back a slot whose reference the caller holds, where PopSlotKeep took one (the
    // caller checks that the stack has room).
    void PushTaken(uint64_t s) { mpSlots[mnCount++] = s; }
    uint64_t PopSlotKeep()
    {
        const uint64_t s = mpSlots[--mnCount];
        mpSlots[mnCount] = 0;
        return s;
    }
    // The lowest of the n top slots (the caller checks that the stack holds n), for a caller
    // that moves several top slots out with the count and the array read once: it takes their
    // references, clears each slot it moved and drops them with DropTaken before anything else
    // can use the stack.
    uint64_t* TopSlots(int32_t n) const { return mpSlots + (mnCount - n); }
    void DropTaken(int32_t n) { mnCount -= n; }
    // The value i places below the top (0 = top), or null below the bottom. A number held inline
    // is boxed in its slot first (the stack then holds the new value's reference).
    MoxValue* Peek(int32_t i) const
    {
        if (i < 0 || i >= mnCount)
            return nullptr;
        uint64_t& slot = mpSlots[mnCount - 1 - i];
        return MoxSlot::IsInline(slot) ? MoxSlot::BoxInPlace(slot) : MoxSlot::Pointer(slot);
    }
    // The raw slot i places below the top (0 = top); the caller checks the index.
    uint64_t SlotAt(int32_t i) const { return mpSlots[mnCount - 1 - i]; }
    // The slot at index i from the bottom (the caller checks that the stack holds it).
    uint64_t SlotAtIndex(int32_t i) const { return mpSlots[i]; }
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
    // Releases and clears the n top slots (kEmptyAllowed: an empty slot is passed over). The
    // count and array stay in locals while releases only change counts in place; a release
    // that takes the value's own operation may use the stack, so the count is stored before it
    // and both are read again after.
    template <bool kEmptyAllowed>
    __attribute__((always_inline)) void ReleaseTop(int32_t n)
    {
        int32_t count = mnCount;
        uint64_t* slots = mpSlots;
        for (; n > 0; --n) {
            const uint64_t s = slots[--count];
            slots[count] = 0;
            if ((kEmptyAllowed && !s) || MoxSlot::IsInline(s))
                continue;
            MoxValue* v = MoxSlot::Pointer(s);
            if (v->ReleaseInPlace()) [[likely]]
                continue;
            mnCount = count;
            v->ReleaseQuick();
            count = mnCount;
            slots = mpSlots;
        }
        mnCount = count;
    }

    int32_t mnCount = 0;
    int32_t mnCapacity = 0;
    uint64_t* mpSlots = nullptr;
};
