/*
 * Turns configuration text into key and value strings and, on request, into numbers. Parse copies
 * keys and values one after another into a fixed buffer inside the object and keeps pointers to
 * the copies. Find, Key and Value hand out those pointers, so their text lasts until the next
 * Parse or Clear. GetNumber passes a found value on to ParseNumber, which can also be used alone.
 */
#include "packages/memoryframework/ParameterList.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MemoryFramework {

namespace {
// Control characters count as space too. The terminator does not, so the loops that skip space
// stop at the end of the text.
inline bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 32 && c != 0; }
} // namespace

void ParameterList::Clear()
{
    mCount = 0;
    mError = nullptr;
    mErrorBuffer[0] = 0;
    mText[0] = 0;
}

bool ParameterList::Parse(const char* text)
{
    Clear();
    if (!text)
        return true;
    size_t used = 0;
    const char* p = text;
    // Gives null when the copy and its terminator do not fit in what is left of mText. The pair
    // "key", "12" takes 4 + 3 = 7 bytes.
    auto store = [&](const char* from, size_t len) -> const char* {
        if (used + len + 1 > kBufferSize)
            return nullptr;
        char* out = mText + used;
        std::memcpy(out, from, len);
        out[len] = 0;
        used += len + 1;
        return out;
    };
    // Setting the count to 0 also drops the pairs read before the error, so a failed Parse leaves
    // no partial list.
    auto fail = [&](const char* message) {
        std::snprintf(mErrorBuffer, sizeof mErrorBuffer, "%s", message);
        mError = mErrorBuffer;
        mCount = 0;
        return false;
    };
    for (;;) {
        while (IsSpace(*p))
            ++p;
        if (!*p)
            break;
        const char* key = p;
        while (*p && !IsSpace(*p) && *p != '=')
            ++p;
        size_t keyLen = static_cast<size_t>(p - key);
        while (IsSpace(*p))
            ++p;
        if (*p != '=') {
            char keyText[256];
            std::snprintf(keyText, sizeof keyText, "%.*s", static_cast<int>(keyLen < 255 ? keyLen : 255), key);
            char message[sizeof mErrorBuffer];
            std::snprintf(message, sizeof message, "Unexpected end of string found in key %32.200s", keyText);
            return fail(message);
        }
        ++p;
        while (IsSpace(*p))
            ++p;
        const char* value = p;
        // A value ends at a space or a comma, and the comma is optional: "a = b c = d" gives a=b
        // and c=d.
        while (*p && !IsSpace(*p) && *p != ',')
            ++p;
        size_t valueLen = static_cast<size_t>(p - value);
        const char* k = store(key, keyLen);
        const char* v = k ? store(value, valueLen) : nullptr;
        if (!k || !v)
            return fail("Ran out of supplied buffer size!");
        // Pairs past kMaxPairs still use buffer space but are not listed, and Parse still
        // succeeds.
        if (mCount < kMaxPairs) {
            mKeys[mCount] = k;
            mValues[mCount] = v;
            ++mCount;
        }
        while (IsSpace(*p))
            ++p;
        if (*p == ',')
            ++p;
    }
    return true;
}

const char* ParameterList::Find(const char* key) const
{
    if (!key)
        return nullptr;
    // With a repeated key the first one wins.
    for (unsigned i = 0; i < mCount; ++i)
        if (std::strcmp(mKeys[i], key) == 0)
            return mValues[i];
    return nullptr;
}

int64_t ParameterList::GetNumber(const char* key, int base, int64_t defaultValue) const
{
    const char* value = Find(key);
    // A key that is present with no value text gives 0, not the default.
    return value ? ParseNumber(value, base) : defaultValue;
}

int64_t ParseNumber(const char* text, int base)
{
    if (!text)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // The prefix overrides the base that was asked for.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    double value = 0;
    if (base == 10) {
        // Decimal with fraction and exponent, read digit by digit into a bounded copy.
        char digits[128];
        size_t n = 0;
        const char* q = p;
        while ((*q >= '0' && *q <= '9') || *q == '.')
            ++q;
        // The exponent is taken only when a digit follows it, so "2e" is read as 2. "1.5e3k" gives
        // 1500 * 1024 = 1536000.
        if ((*q == 'e' || *q == 'E') && q > p) {
            const char* e = q + 1;
            if (*e == '+' || *e == '-')
                ++e;
            if (*e >= '0' && *e <= '9') {
                q = e;
                while (*q >= '0' && *q <= '9')
                    ++q;
            }
        }
        n = static_cast<size_t>(q - p);
        if (n >= sizeof digits)
            n = sizeof digits - 1;
        std::memcpy(digits, p, n);
        digits[n] = 0;
        value = n ? std::strtod(digits, nullptr) : 0;
        p = q;
    } else {
        if (base < 2 || base > 36)
            base = 16;
        unsigned long long v = 0;
        for (;; ++p) {
            int d;
            char c = *p;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'z')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'Z')
                d = c - 'A' + 10;
            else
                break;
            // In base 16 "10k" stops at 'k', which would be digit 20, and gives 16 * 1024 = 16384.
            // In a base above 20 the 'k' is a digit.
            if (d >= base)
                break;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        value = static_cast<double>(v);
    }
    while (IsSpace(*p))
        ++p;
    if (*p == 'M' || *p == 'm')
        value *= 1048576.0;
    else if (*p == 'k' || *p == 'K')
        value *= 1024.0;
    if (negative)
        value = -value;
    if (!(value == value))
        return 0;
    // The limits are tested before the cast because converting a double outside the int64_t range
    // is undefined.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::trunc(value));
}

} // namespace MemoryFramework
