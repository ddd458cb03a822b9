/*
 * Copies, joins and sums text and bytes for the rest of the library. StrDup and GrowableString
 * take their memory from the allocator, while the other functions write into buffers the caller
 * owns. Both joins format one item at a time and leave the bounds check and the separator to one
 * shared helper.
 */
#include "packages/vorn/base/StringUtil.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

char* StrDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Allocator::Alloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

void CopyFixed(char* field, size_t size, const char* text)
{
    size_t n = 0;
    if (text != nullptr)
        while (n < size && text[n] != 0)
            ++n;
    if (n > 0)
        std::memcpy(field, text, n);
    if (n < size)
        std::memset(field + n, 0, size - n);
}

GrowableString::~GrowableString() { Allocator::Free(m_text); }

bool GrowableString::Assign(const char* text)
{
    const char* t = text != nullptr ? text : "";
    const size_t n = std::strlen(t) + 1;
    // The first Assign gets here even for an empty text, since n is at least 1 and the capacity
    // starts at 0. The new block is obtained before the old one is freed, so a failure loses
    // nothing.
    if (n > m_capacity) {
        char* bigger = static_cast<char*>(Allocator::Alloc(n));
        if (bigger == nullptr)
            return false;
        Allocator::Free(m_text);
        m_text = bigger;
        m_capacity = n;
    }
    // A text may be a tail of the string itself; it then fits the present capacity and overlaps
    // the target, which memmove allows.
    std::memmove(m_text, t, n);
    return true;
}

namespace {

int JoinItem(char* buffer, int size, int used, char separator, const char* item, int itemLength)
{
    // The item and its separator (or, for the first item, one byte to spare) must stay below the
    // buffer's size, so the terminator always fits.
    if (used + itemLength + 1 >= size)
        return -1;
    if (used > 0)
        buffer[used++] = separator;
    std::memcpy(buffer + used, item, size_t(itemLength));
    used += itemLength;
    buffer[used] = 0;
    return used;
}

} // namespace

int JoinInt64(const int64_t* items, int count, char separator, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = 0;
    int used = 0;
    for (int k = 0; k < count && items != nullptr; ++k) {
        char text[32];
        const int n = std::snprintf(text, sizeof(text), "%" PRId64, items[k]);
        const int next = JoinItem(buffer, size, used, separator, text, n);
        if (next < 0)
            break;
        used = next;
    }
    return used;
}

int JoinTexts(const char* const* items, int count, char separator, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = 0;
    int used = 0;
    for (int k = 0; k < count && items != nullptr; ++k) {
        const char* item = items[k] != nullptr ? items[k] : "";
        const int next = JoinItem(buffer, size, used, separator, item, int(std::strlen(item)));
        if (next < 0)
            break;
        used = next;
    }
    return used;
}

int64_t Checksum(const void* bytes, int length)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    for (int k = 0; b != nullptr && k + 1 < length; k += 2) {
        const int32_t word = int16_t(uint16_t(b[k] | (b[k + 1] << 8)));
        sum += uint32_t(word);
        if (sum & 0xFFFF0000u)
            sum = (sum & 0xFFFFu) + 1;
    }
    // Bytes 01 00 02 00 are the words 1 and 2: the sum is 3, its low complement 0xFFFC, and the
    // result -4.
    return int64_t(0xFFFFFFFFFFFF0000ull | uint64_t(~sum & 0xFFFFu));
}

int64_t CurrentTimeSeconds() { return int64_t(std::time(nullptr)); }

} // namespace Vorn
