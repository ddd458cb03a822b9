/*
 * Looks values up in a sorted table by linear interpolation, and keeps a growable array in FastMem
 * storage. The table only reads pairs owned elsewhere, while the vector frees its own block,
 * passing the byte size it was allocated with.
 */
#include "game/camera/anim/PiecewiseTable.h"

#include "game/core/memory/FastMem.h"

void PiecewiseTable::Evaluate(float x, float* out) const
{
    if (count <= 0 || pairs == nullptr)
        return;
    if (count == 1) {
        *out = pairs[1];
        return;
    }
    if (x <= pairs[0]) {
        *out = pairs[1];
        return;
    }
    if (x >= pairs[2 * (count - 1)]) {
        *out = pairs[2 * (count - 1) + 1];
        return;
    }
    // With pairs (0, 0) and (10, 5), x = 4 gives 0 + 5 * 4 / 10 = 2. Two pairs with the same input
    // make an empty interval that is passed over, so an inner step yields the later output.
    for (int i = 0; i + 1 < count; ++i) {
        const float x0 = pairs[2 * i], x1 = pairs[2 * i + 2];
        if (x >= x0 && x < x1) {
            const float y0 = pairs[2 * i + 1], y1 = pairs[2 * i + 3];
            *out = x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y0;
            return;
        }
    }
    *out = pairs[2 * (count - 1) + 1];
}

float PiecewiseTable::GetValue(float x) const
{
    if (count <= 0 || pairs == nullptr)
        return x;
    float v = x;
    // Presetting v is not enough for an empty table alone to matter: Evaluate writes v in each
    // other case.
    Evaluate(x, &v);
    return v;
}

FastMemVector::~FastMemVector()
{
    if (mBegin != nullptr)
        gFastMem.Free(mBegin, Capacity() * sizeof(uintptr_t), "FastMemVector");
}

void FastMemVector::Insert(size_t position, const uintptr_t& element)
{
    const size_t n = Size();
    if (position > n)
        position = n;
    if (mEnd != mCapacityEnd) {
        const uintptr_t* from = &element;
        // The element moves up with the tail when it lies in it.
        if (from >= mBegin + position && from < mEnd)
            ++from;
        // Runs from the end down so that no element is overwritten before it has moved.
        for (size_t i = n; i > position; --i)
            mBegin[i] = mBegin[i - 1];
        mBegin[position] = *from;
        ++mEnd;
        return;
    }
    const size_t capacity = n == 0 ? 1 : 2 * n;
    auto* fresh = static_cast<uintptr_t*>(gFastMem.Alloc(capacity * sizeof(uintptr_t), "FastMemVector"));
    // Read before the old block is freed, since element may lie in it.
    fresh[position] = element;
    for (size_t i = 0; i < position; ++i)
        fresh[i] = mBegin[i];
    for (size_t i = position; i < n; ++i)
        fresh[i + 1] = mBegin[i];
    // Capacity() still describes the old block here, so this must precede the pointer updates.
    if (mBegin != nullptr)
        gFastMem.Free(mBegin, Capacity() * sizeof(uintptr_t), "FastMemVector");
    mBegin = fresh;
    mEnd = fresh + n + 1;
    mCapacityEnd = fresh + capacity;
}
