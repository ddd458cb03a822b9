/*
 * Wraps the C library's string and memory routines behind int sizes and results, adding its own
 * comparisons, search and duplication. Comparisons return exactly -1, 0 or 1, and the counted
 * memory functions treat a count of zero or less as nothing to do. Most functions need non-null,
 * terminated strings; hkStringFindAll and the duplicating functions accept null. Duplicates come
 * from thread memory and belong to the caller.
 */
#include "physics/base/string/hkString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

int hkStringFormatV(char* buffer, int size, const char* format, va_list args)
{
    if (!buffer || size <= 0) {
        return -1;
    }
    const int r = std::vsnprintf(buffer, size_t(size), format, args);
    if (r < 0 || r > size) {
        return -1;
    }
    return r;
}

int hkStringFormat(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int r = hkStringFormatV(buffer, size, format, args);
    va_end(args);
    return r;
}

int hkStringPrint(char* buffer, int size, const char* format, ...)
{
    if (!buffer || size <= 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int r = std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    if (r < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the full text needs, so a cut is turned into the length stored:
    // 12 characters into a size of 8 return 7.
    return r < size ? r : size - 1;
}

int hkStringCompare(const char* a, const char* b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        // Bytes are compared unsigned, so those from 0x80 up sort after ASCII.
        if (*p != *q) {
            return *p < *q ? -1 : 1;
        }
        if (*p == 0) {
            return 0;
        }
    }
}

int hkStringCompareN(const char* a, const char* b, int n)
{
    if (n <= 0) {
        return 0;
    }
    const int r = std::strncmp(a, b, size_t(n));
    // strncmp promises only the sign of its result.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {
int compareNoCase(const char* a, const char* b, long long n)
{
    for (long long i = 0; i < n; ++i) {
        // The lowered characters are compared as signed values, so one of 0x80 or more sorts
        // before ASCII, the reverse of hkStringCompare. Sorted data must keep to one of the two
        // orders.
        const signed char x = static_cast<signed char>(hkCharToLower(a[i]));
        const signed char y = static_cast<signed char>(hkCharToLower(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == 0) {
            return 0;
        }
    }
    return 0;
}
} // namespace

int hkStringCompareNoCase(const char* a, const char* b)
{
    // The bound lies far beyond any real string; the terminator is what ends the loop.
    return compareNoCase(a, b, 0x7FFFFFFFFFFFll);
}

int hkStringCompareNoCaseN(const char* a, const char* b, int n)
{
    return compareNoCase(a, b, n);
}

void hkStringCopy(char* dst, const char* src)
{
    std::strcpy(dst, src);
}

void hkStringCopyN(char* dst, const char* src, int n)
{
    if (n > 0) {
        // When src has n or more characters, no terminator is written; when it is shorter, the
        // rest of the n bytes is filled with zeros.
        std::strncpy(dst, src, size_t(n));
    }
}

int hkStringLength(const char* s)
{
    return int(std::strlen(s));
}

uint32_t hkStringToInt(const char* s)
{
    // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    // Text without a number gives 0.
    return static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
}

float hkStringToReal(const char* s)
{
    return static_cast<float>(std::strtod(s, nullptr));
}

const char* hkStringFind(const char* s, const char* pattern)
{
    return std::strstr(s, pattern);
}

const char* hkStringFindChar(const char* s, char c)
{
    return std::strchr(s, c);
}

const char* hkStringFindLastChar(const char* s, char c)
{
    return std::strrchr(s, c);
}

char* hkStringToLower(char* s)
{
    for (char* p = s; *p; ++p) {
        *p = hkCharToLower(*p);
    }
    return s;
}

char* hkStringToUpper(char* s)
{
    for (char* p = s; *p; ++p) {
        *p = hkCharToUpper(*p);
    }
    return s;
}

void hkMemCopy(void* dst, const void* src, int n)
{
    // A negative n would become a huge size_t, so it is stopped here.
    if (n > 0) {
        std::memcpy(dst, src, size_t(n));
    }
}

void hkMemMove(void* dst, const void* src, int n)
{
    if (n > 0) {
        std::memmove(dst, src, size_t(n));
    }
}

void hkMemSet(void* dst, int byte, int n)
{
    if (n > 0) {
        std::memset(dst, byte, size_t(n));
    }
}

int hkMemCompare(const void* a, const void* b, int n)
{
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    int i = 0;
    while (n - i >= 4) {
        uint32_t x, y;
        std::memcpy(&x, p + i, 4);
        std::memcpy(&y, q + i, 4);
        // Differing words only end the fast loop. The byte loop then finds the first differing
        // byte, so the order does not depend on the machine's byte order. Copying through memcpy
        // also allows unaligned blocks.
        if (x != y) {
            break;
        }
        i += 4;
    }
    for (; i < n; ++i) {
        if (p[i] != q[i]) {
            return p[i] < q[i] ? -1 : 1;
        }
    }
    return 0;
}

hkBool hkStringFindAll(const char* text, const char* pattern, hkArray<int>& indices, int scope)
{
    // An empty pattern would match everywhere and advance by 0, so the search below would never
    // end.
    if (!text || !pattern || pattern[0] == 0) {
        return 0;
    }
    const size_t len = std::strlen(pattern);
    hkBool found = 0;
    // The search resumes after the whole match, so matches do not overlap: "aa" in "aaaa" is found
    // at 0 and 2, not at 1. Indices are appended to what the array already holds.
    for (const char* p = std::strstr(text, pattern); p; p = std::strstr(p + len, pattern)) {
        indices.pushBack(int(p - text));
        found = 1;
        if (scope == REPLACE_FIRST) {
            break;
        }
    }
    return found;
}

char* hkStringDuplicateN(const char* s, int maxChars)
{
    if (!s) {
        return nullptr;
    }
    int n = 0;
    // The limit is tested before the character, so a block of maxChars bytes needs no terminator.
    // A negative limit yields an empty string.
    while (n < maxChars && s[n]) {
        ++n;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    char* copy = mem ? static_cast<char*>(mem->allocateSized(n + 1, HK_MEMORY_CLASS_STRING)) : nullptr;
    if (copy) {
        std::memcpy(copy, s, size_t(n));
        copy[n] = 0;
    }
    return copy;
}

char* hkStringDuplicate(const char* s)
{
    return s ? hkStringDuplicateN(s, hkStringLength(s)) : nullptr;
}
