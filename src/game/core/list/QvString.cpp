/*
 * Keeps a text as three pointers into one gFastMem block, or into a shared one-byte buffer while
 * it has no block. The range forms of assign and insert do the copying for assign(text) and
 * append. Their source may lie in the string's own block, so its bytes are copied out before that
 * block is freed or shifted. The allocator needs the exact size back, so mCapacityEnd must match
 * what was allocated.
 */
#include "game/core/list/QvString.h"

#include "game/core/memory/FastMem.h"

#include <cstring>

namespace QvSTL {

// Every string without a block points here, so the byte must stay 0 and must not be freed; hence
// the SharesEmptyBuffer checks.
char* string::EmptyBuffer()
{
    static char empty[1] = {0};
    return empty;
}

bool string::SharesEmptyBuffer() const
{
    return mBegin == EmptyBuffer();
}

string::~string()
{
    if (!SharesEmptyBuffer())
        gFastMem.Free(mBegin, static_cast<size_t>(mCapacityEnd - mBegin), "QvSTL::string");
}

// newCapacity must be at least size(), since the whole text is copied; a capacity of 8 takes 9
// bytes.
void string::Reallocate(size_t newCapacity)
{
    const size_t length = size();
    char* storage = static_cast<char*>(gFastMem.Alloc(newCapacity + 1, "QvSTL::string"));
    std::memcpy(storage, mBegin, length);
    storage[length] = 0;
    if (!SharesEmptyBuffer())
        gFastMem.Free(mBegin, static_cast<size_t>(mCapacityEnd - mBegin), "QvSTL::string");
    mBegin = storage;
    mEnd = storage + length;
    mCapacityEnd = storage + newCapacity + 1;
}

string& string::assign(const char* first, const char* last)
{
    const size_t length = static_cast<size_t>(last - first);
    if (length == 0) {
        clear();
        return *this;
    }
    // The shared buffer has capacity 0, so a string on it allocates here. An overlapping source
    // takes this path even when it would fit, since memcpy does not allow overlap.
    if (length > capacity() || (first < mCapacityEnd && last > mBegin)) {
        // Exactly the length plus the terminator; a copy first when the source is our own text.
        char* storage = static_cast<char*>(gFastMem.Alloc(length + 1, "QvSTL::string"));
        std::memcpy(storage, first, length);
        storage[length] = 0;
        if (!SharesEmptyBuffer())
            gFastMem.Free(mBegin, static_cast<size_t>(mCapacityEnd - mBegin), "QvSTL::string");
        mBegin = storage;
        mEnd = storage + length;
        mCapacityEnd = storage + length + 1;
        return *this;
    }
    std::memcpy(mBegin, first, length);
    mEnd = mBegin + length;
    *mEnd = 0;
    return *this;
}

string& string::assign(const char* text)
{
    // Null becomes an empty range, which clears the string.
    return assign(text, text + (text ? std::strlen(text) : 0));
}

string& string::insert(size_t position, const char* first, const char* last)
{
    const size_t count = static_cast<size_t>(last - first);
    if (count == 0)
        return *this;
    if (position > size())
        position = size();
    // Keep a copy when the range lies inside this string (it may move or shift).
    char local[64];
    char* copy = local;
    const bool inside = first >= mBegin && last <= mEnd && !SharesEmptyBuffer();
    // Reallocate would free these bytes and memmove would shift them.
    if (inside) {
        if (count > sizeof(local))
            copy = static_cast<char*>(gFastMem.Alloc(count, "QvSTL::string"));
        std::memcpy(copy, first, count);
        first = copy;
    }
    const size_t needed = size() + count;
    if (needed > capacity()) {
        const size_t cap = capacity();
        // A full string of 5 gaining 1 gets capacity 8; a full one of 10 gets 20.
        const size_t step = cap <= 8 ? 8 : cap * 2;
        Reallocate(needed > step ? needed : step);
    }
    std::memmove(mBegin + position + count, mBegin + position, size() - position);
    std::memcpy(mBegin + position, first, count);
    mEnd += count;
    *mEnd = 0;
    if (copy != local && inside)
        gFastMem.Free(copy, count, "QvSTL::string");
    return *this;
}

string& string::append(const char* text)
{
    return insert(size(), text, text + std::strlen(text));
}

void string::clear()
{
    if (SharesEmptyBuffer())
        return;
    // The block is kept for later text.
    mEnd = mBegin;
    *mEnd = 0;
}

bool string::operator==(const char* text) const
{
    return std::strcmp(mBegin, text ? text : "") == 0;
}

} // namespace QvSTL
