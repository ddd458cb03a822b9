#pragma once
// String and number utilities of the library: copies into fixed text fields (no terminator when
// the source fills the field), joins into caller buffers, the account service's checksum and the
// current time.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vorn {

// A copy in a block from the allocator (free with Allocator::Free); null for null.
char* StrDup(const char* text);

// Copies at most `size` characters into the field and zero-fills the rest; no terminator when
// the source fills it; empty for null.
void CopyFixed(char* field, size_t size, const char* text);
// The text held by a fixed field, bounded by its size.
inline std::string_view FixedText(const char* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::string_view(field, n);
}
inline void CopyString64(char* field, const char* text) { CopyFixed(field, 64, text); }
inline void CopyString64OrClear(char* field, const char* text) { CopyFixed(field, 64, text); }
inline void ClearCString(char* field, size_t size) { CopyFixed(field, size, nullptr); }

// A string whose capacity is the longest text assigned + 1: it reallocates (from the allocator)
// only when a longer text comes.
class GrowableString {
public:
    GrowableString() = default;
    ~GrowableString();
    GrowableString(const GrowableString&) = delete;
    GrowableString& operator=(const GrowableString&) = delete;
    // False (the old text kept) when the allocation fails; null assigns the empty text.
    bool Assign(const char* text);
    const char* c_str() const { return m_text != nullptr ? m_text : ""; }
    size_t Capacity() const { return m_capacity; }

private:
    char* m_text = nullptr;
    size_t m_capacity = 0;
};

// Joins into the buffer with a one-character separator; stops before the item that would not fit
// (used + item length + 1 must stay below the size). The text's length.
int JoinInt64(const int64_t* items, int count, char separator, char* buffer, int size);
int JoinTexts(const char* const* items, int count, char separator, char* buffer, int size);

// The account service's checksum: 16-bit little-endian words (an odd last byte left out), each
// sign-extended, summed with end-around carry; the result's low 16 bits are the complement of the
// sum's, its upper 48 bits all ones (so it lies in -65536..-1).
int64_t Checksum(const void* bytes, int length);

// Seconds since 1970.
int64_t CurrentTimeSeconds();

} // namespace Vorn
