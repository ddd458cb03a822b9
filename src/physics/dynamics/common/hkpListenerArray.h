#pragma once
// Walking and compacting listener arrays. A listener array keeps registration order; a removed
// listener leaves a null slot. Walks go from the last slot to the first and skip nulls, so a
// listener may remove itself or another one while it is called; a listener added during a walk
// lies beyond its start and is first called by the next walk.
#include <new>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkSmallArray.h"
#include "physics/base/monitor/hkMonitorStream.h"

namespace hkpListenerArray {

// Drops the null slots; the remaining listeners keep their order.
template <class T>
void compact(hkArray<T*>& a)
{
    // Nothing is written unless a slot is null: threads colliding islands in parallel fire
    // events through the same arrays.
    int first = 0;
    while (first < a.getSize() && a[first]) {
        ++first;
    }
    if (first == a.getSize()) {
        return;
    }
    int out = first;
    for (int i = first; i < a.getSize(); ++i) {
        if (a[i]) {
            a[out++] = a[i];
        }
    }
    a.setSize(out);
}

template <class T>
void compact(hkSmallArray<T*>& a)
{
    int live = 0;
    for (int i = 0; i < a.getSize(); ++i) {
        live += a[i] != nullptr;
    }
    if (live == a.getSize()) {
        return;
    }
    // The small array cannot shrink in place: refill it (a caller-owned buffer is kept, a heap
    // buffer is given back and taken anew at the needed size).
    hkInplaceArray<T*, 16> kept;
    for (int i = 0; i < a.getSize(); ++i) {
        if (a[i]) {
            kept.pushBack(a[i]);
        }
    }
    const uint16_t flags = a.getCapacityAndFlags();
    const bool locked = (flags & hkSmallArrayUtil::LOCKED_FLAG) != 0;
    if (flags & hkSmallArrayUtil::DONT_DEALLOCATE_FLAG) {
        a.setBuffer(&a[0], a.getCapacity());
    } else {
        a.~hkSmallArray<T*>();
        new (&a) hkSmallArray<T*>();
        a.reserve(kept.getSize());
    }
    for (T* l : kept) {
        a.pushBack(l);
    }
    a.setLocked(locked);
}

// Calls call(listener) from the last slot to the first, each under the timer tag.
template <class Array, class Call>
void walkBackward(Array& a, const char* timer, Call call)
{
    for (int i = a.getSize() - 1; i >= 0; --i) {
        if (auto* l = a[i]) {
            hkMonitorStream::timerBegin(timer);
            call(l);
            hkMonitorStream::timerEnd("Et");
        }
    }
}

template <class Array, class Call>
void dispatch(Array& a, const char* timer, Call call)
{
    walkBackward(a, timer, call);
    compact(a);
}

// Nulls the slot of item; false when it is not there.
template <class Array, class T>
bool nullSlot(Array& a, T* item)
{
    for (int i = 0; i < a.getSize(); ++i) {
        if (a[i] == item) {
            a[i] = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace hkpListenerArray
