#pragma once
// QvSTL::string: a NUL-terminated byte string whose storage comes from gFastMem and is freed with
// its exact size. A string without room for at least one character (capacity below 1) shares one
// empty buffer instead of allocating. Assignment allocates exactly the length plus the
// terminator; an insertion that needs more room grows to the larger of the needed length and
// either 8 (for a capacity of 8 or less) or twice the capacity, plus the terminator.
#include <cstddef>

namespace QvSTL {

class string {
public:
    string() = default;
    string(const char* text) { assign(text); }
    string(const string& other) { assign(other.mBegin, other.mEnd); }
    string& operator=(const string& other)
    {
        if (this != &other)
            assign(other.mBegin, other.mEnd);
        return *this;
    }
    ~string();

    string& assign(const char* text);
    string& assign(const char* first, const char* last);
    // Inserts [first, last) before position; a range inside this string is allowed.
    string& insert(size_t position, const char* first, const char* last);
    string& append(const char* text);
    void clear();

    const char* c_str() const { return mBegin; }
    size_t size() const { return static_cast<size_t>(mEnd - mBegin); }
    bool empty() const { return mEnd == mBegin; }
    // Characters that fit without growing (the terminator not counted).
    size_t capacity() const { return mCapacityEnd > mBegin ? static_cast<size_t>(mCapacityEnd - mBegin) - 1 : 0; }
    bool operator==(const char* text) const;
    bool SharesEmptyBuffer() const;

private:
    void Reallocate(size_t newCapacity);

    char* mBegin = EmptyBuffer();
    char* mEnd = EmptyBuffer();
    char* mCapacityEnd = EmptyBuffer(); // one past the terminator's byte; equal to begin when shared
    static char* EmptyBuffer();
};

} // namespace QvSTL
