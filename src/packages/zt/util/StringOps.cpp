/*
 * Handles zero-terminated strings and writes integers as text, without calling the C library. The
 * comparisons treat characters as signed, so bytes from 0x80 up sort before ASCII, and case
 * folding covers only A to Z. Both integer writers settle the base and sign first, then share
 * WriteUnsigned. Callers provide buffers large enough for the result.
 */
#include "packages/zt/util/StringOps.h"

namespace zt::core {
namespace {

bool IsUpper(signed char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(signed char c) { return c >= 'a' && c <= 'z'; }

int CompareFolded(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        signed char x = static_cast<signed char>(a[i]);
        signed char y = static_cast<signed char>(b[i]);
        // Folds only when the two letters differ in case. Against a non-letter a letter keeps its
        // case, so A sorts before _ and a after it.
        if (IsUpper(x) && IsLower(y))
            x = static_cast<signed char>(x + ('a' - 'A'));
        else if (IsLower(x) && IsUpper(y))
            x = static_cast<signed char>(x - ('a' - 'A'));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

// Writes the digits of `value` in `base`, most significant first; "0" for zero.
char* WriteUnsigned(uint64_t value, char* out, int base)
{
    char digits[64];
    int n = 0;
    // Runs at least once, which gives zero its digit. Base 2 can fill all 64 places.
    do {
        digits[n++] = char('0' + int(value % unsigned(base)));
        value /= unsigned(base);
    } while (value);
    while (n)
        *out++ = digits[--n];
    *out = 0;
    return out;
}

// Runs before the sign test, so -5 in base 0 is written as -5 in base 10.
int CheckedBase(int base) { return base < 2 || base > 36 ? 10 : base; }

} // namespace

char* StrCpy(char* destination, const char* text)
{
    char* d = destination;
    while ((*d++ = *text++) != 0) {
    }
    return destination;
}

char* StrCat(char* destination, const char* text)
{
    StrCpy(destination + StrLen(destination), text);
    return destination;
}

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        signed char x = static_cast<signed char>(*a), y = static_cast<signed char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

int StrICmp(const char* a, const char* b) { return CompareFolded(a, b, SIZE_MAX); }

int StrNICmp(const char* a, const char* b, size_t n) { return CompareFolded(a, b, n); }

size_t StrLen(const char* text)
{
    const char* p = text;
    while (*p)
        ++p;
    return size_t(p - text);
}

const char* StrRChr(const char* text, int c)
{
    const char* found = nullptr;
    char ch = char(c);
    for (;; ++text) {
        // Tested before the end check, so searching for 0 finds the terminator.
        if (*text == ch)
            found = text;
        if (*text == 0)
            return found;
    }
}

char* StrNCpy(char* destination, const char* source, size_t n)
{
    // Copies abc without a terminator from abcd when n is 3, and does not pad a shorter source
    // with zeros.
    for (size_t i = 0; i < n; ++i) {
        destination[i] = source[i];
        if (source[i] == 0)
            break;
    }
    return destination;
}

const char16_t* WcsChr(const char16_t* text, char16_t c)
{
    for (;; ++text) {
        if (*text == c)
            return text;
        if (*text == 0)
            return nullptr;
    }
}

char* IntToString(int32_t value, char* buffer, int base)
{
    base = CheckedBase(base);
    if (base == 10 && value < 0) {
        buffer[0] = '-';
        // Widening first lets -2147483648 be negated without overflow.
        WriteUnsigned(uint64_t(-int64_t(value)), buffer + 1, 10);
    } else {
        // The 32-bit conversion prevents sign extension: -1 in base 2 gives 32 ones, not 64.
        WriteUnsigned(uint32_t(value), buffer, base);
    }
    return buffer;
}

char* Int64ToString(int64_t value, char* buffer, int base, bool isUnsigned)
{
    base = CheckedBase(base);
    if (base == 10 && !isUnsigned && value < 0) {
        buffer[0] = '-';
        WriteUnsigned(uint64_t(0) - uint64_t(value), buffer + 1, 10);
    } else {
        // In base 10 with isUnsigned set, -1 becomes 18446744073709551615.
        WriteUnsigned(uint64_t(value), buffer, base);
    }
    return buffer;
}

} // namespace zt::core
