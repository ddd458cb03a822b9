/*
 * Keeps a table of interface pointers sorted by id, so that lookup is a binary search. Adding
 * inserts in order and enlarges the storage when it is full, and removing closes the gaps without
 * reordering. The table stores the pointers as given and frees only its own storage.
 */
#include "game/core/ucom/UCOMObject.h"

#include "game/core/memory/FastMem.h"

#include <cstring>

namespace UCOM {

Object::Object(size_t reserve)
{
    if (reserve) {
        mBegin = static_cast<Entry*>(gFastMem.Alloc(reserve * sizeof(Entry), "UCOM::Object"));
        mEnd = mBegin;
        mCapacityEnd = mBegin + reserve;
    }
}

Object::~Object()
{
    if (mBegin)
        gFastMem.Free(mBegin, Capacity() * sizeof(Entry), "UCOM::Object");
}

void Object::Grow()
{
    const size_t count = Count();
    // Capacity doubles from 1 (1, 2, 4, 8), so repeated adds seldom copy the table.
    const size_t capacity = Capacity() ? Capacity() * 2 : 1;
    auto* storage = static_cast<Entry*>(gFastMem.Alloc(capacity * sizeof(Entry), "UCOM::Object"));
    if (count)
        std::memcpy(storage, mBegin, count * sizeof(Entry));
    // Must run before the members change, because Capacity() still has to give the old block's
    // size.
    if (mBegin)
        gFastMem.Free(mBegin, Capacity() * sizeof(Entry), "UCOM::Object");
    mBegin = storage;
    mEnd = storage + count;
    mCapacityEnd = storage + capacity;
}

// An equal id goes after those present: adding 5 to ids 3, 5, 5 gives position 3.
void Object::AddInterface(InterfaceId id, IUnknown* pointer)
{
    // Upper bound: the first entry whose id is above the new one.
    Entry* first = mBegin;
    size_t count = Count();
    while (count > 0) {
        size_t half = count / 2;
        Entry* middle = first + half;
        if (!(id < middle->id)) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // Kept as an index because Grow() moves the table, leaving first pointing into freed storage.
    const size_t position = static_cast<size_t>(first - mBegin);
    if (mEnd == mCapacityEnd)
        Grow();
    Entry* at = mBegin + position;
    std::memmove(at + 1, at, static_cast<size_t>(mEnd - at) * sizeof(Entry));
    at->id = id;
    at->pointer = pointer;
    ++mEnd;
}

// Searches for the lowest position, so among equal ids the earliest added wins.
IUnknown* Object::FindInterface(InterfaceId id) const
{
    const Entry* first = mBegin;
    size_t count = Count();
    while (count > 0) {
        size_t half = count / 2;
        const Entry* middle = first + half;
        if (middle->id < id) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return (first != mEnd && first->id == id) ? first->pointer : nullptr;
}

// Drops every entry holding this pointer, whatever its id; capacity stays.
void Object::RemoveInterface(const IUnknown* pointer)
{
    Entry* out = mBegin;
    for (Entry* in = mBegin; in != mEnd; ++in) {
        if (in->pointer != pointer)
            *out++ = *in;
    }
    mEnd = out;
}

} // namespace UCOM
