#pragma once
// The interpreter's value stack: a fixed-capacity array of value pointers, allocated once from
// the general pool, owning one reference to each value it holds. Native functions read their
// arguments from it: argument i of a call is Peek(i). A push beyond the capacity, a pop of an
// empty stack and a peek below the bottom are reported and change nothing.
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
    bool Exists() const { return mpElements != nullptr; }

    // Adds a reference. False (reported) when full or null.
    bool Push(MoxValue* value)
    {
        if (!value || mnCount >= mnCapacity)
            return PushRefused(value);
        value->AddRefQuick();
        mpElements[mnCount++] = value;
        return true;
    }
    // Stores a value whose reference the caller hands over.
    bool PushOwned(MoxValue* value);
    void Pop()
    {
        if (mnCount <= 0)
            return PopEmpty();
        MoxValue* v = mpElements[--mnCount];
        mpElements[mnCount] = nullptr;
        v->ReleaseQuick();
    }
    // Removes the top without releasing it; the caller takes the reference. Null when empty.
    MoxValue* PopKeep()
    {
        if (mnCount <= 0)
            return PopKeepEmpty();
        MoxValue* v = mpElements[--mnCount];
        mpElements[mnCount] = nullptr;
        return v;
    }
    void PopN(int32_t n)
    {
        if (n > mnCount)
            return PopTooMany();
        for (; n > 0; --n) {
            MoxValue* v = mpElements[--mnCount];
            mpElements[mnCount] = nullptr;
            v->ReleaseQuick();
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
                mpElements[mnCount++] = value;
            else if (!PushOwned(value))
                value->ReleaseQuick();
        }
    }
    // The value i places below the top (0 = top) with the stack's reference, which the caller
    // takes; the undefined value (which counts nothing) takes its place until it is popped.
    // Null below the bottom.
    MoxValue* TakeAt(int32_t i)
    {
        if (i < 0 || i >= mnCount)
            return nullptr;
        MoxValue*& slot = mpElements[mnCount - 1 - i];
        MoxValue* v = slot;
        slot = MoxValue::GetUndefined();
        return v;
    }
    // The value i places below the top (0 = top), or null below the bottom.
    MoxValue* Peek(int32_t i) const { return i < 0 || i >= mnCount ? nullptr : mpElements[mnCount - 1 - i]; }
    int32_t GetSize() const { return mnCount; }
    int32_t GetCapacity() const { return mnCapacity; }

private:
    bool PushRefused(MoxValue* value);
    void PopEmpty();
    void PopTooMany();
    MoxValue* PopKeepEmpty();

    int32_t mnCount = 0;
    int32_t mnCapacity = 0;
    MoxValue** mpElements = nullptr;
};
