#include "physics/base/string/hkTextString.h"

#include <cstring>

namespace {
// The empty string's storage: one terminator the string never owns and never writes.
char s_emptyText[1] = {0};
} // namespace

hkTextString::hkTextString() : m_array(s_emptyText, 1, 1) {}

hkTextString::hkTextString(const char* s) : hkTextString()
{
    if (s) {
        assign(s, hkStringLength(s));
    }
}

hkTextString::hkTextString(const char* s, int length) : hkTextString()
{
    if (s && length > 0) {
        assign(s, length);
    }
}

hkTextString::hkTextString(const hkTextString& other) : hkTextString()
{
    assign(other.cString(), other.getLength());
}

hkTextString& hkTextString::operator=(const hkTextString& other)
{
    if (this != &other) {
        assign(other.cString(), other.getLength());
    }
    return *this;
}

hkTextString& hkTextString::operator=(const char* s)
{
    if (!s) {
        assign("", 0);
    } else if (s >= m_array.begin() && s < m_array.begin() + m_array.getSize()) {
        hkTextString copy(s); // the text lives in this string's own storage
        assign(copy.cString(), copy.getLength());
    } else {
        assign(s, hkStringLength(s));
    }
    return *this;
}

void hkTextString::assign(const char* s, int n)
{
    if (n == 0) {
        if (m_array.begin() != s_emptyText) {
            m_array.clearAndDeallocate();
            m_array.~hkArray<char>();
            new (&m_array) hkArray<char>(s_emptyText, 1, 1);
        }
        return;
    }
    if (m_array.getCapacity() < n + 1 || (m_array.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        m_array.clear();
        if (m_array.reserveExactly(n + 1) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    m_array.setSize(n + 1);
    std::memmove(m_array.begin(), s, size_t(n));
    m_array[n] = 0;
}

void hkTextString::growTo(int need)
{
    const bool shared = m_array.begin() == s_emptyText;
    const int cap = shared ? 0 : m_array.getCapacity();
    if (cap < need) {
        if (m_array.reserveExactly(2 * cap > need ? 2 * cap : need) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
}

void hkTextString::format(const char* formatText, ...)
{
    if (getCapacity() < 63 || m_array.begin() == s_emptyText) {
        const int cap = m_array.begin() == s_emptyText ? 0 : getCapacity();
        growTo(2 * cap > 256 ? 2 * cap : 256);
    }
    for (;;) {
        const int cap = getCapacity();
        m_array.setSize(cap); // the whole storage counts while the text is formatted into it
        va_list args;
        va_start(args, formatText);
        const int r = hkStringFormatV(m_array.begin(), cap, formatText, args);
        va_end(args);
        int need;
        if (r < 0) {
            need = (2 * cap > 255 ? 2 * cap : 255) + 1;
        } else if (r == cap) {
            need = r + 1;
        } else {
            m_array.setSize(r + 1);
            m_array[r] = 0;
            if (m_array.reserveExactly(r + 1) != HK_SUCCESS) {
                hkArrayUtil::outOfMemory();
            }
            return;
        }
        m_array.setSize(0); // the old text is formatted again: nothing needs to move
        growTo(need);
    }
}

int hkTextString::findChar(char c, int start, int end) const
{
    const int n = getLength();
    const int stop = end < n ? end : n;
    for (int i = start < 0 ? 0 : start; i < stop; ++i) {
        if (m_array[i] == c) {
            return i;
        }
    }
    return -1;
}

int hkTextString::findLastChar(char c, int start, int end) const
{
    const int n = getLength();
    const int from = (end < n ? end : n) - 1;
    for (int i = from; i >= start && i >= 0; --i) {
        if (m_array[i] == c) {
            return i;
        }
    }
    return -1;
}

void hkTextString::appendChars(const char* s, int n)
{
    if (n <= 0) {
        return;
    }
    const int len = getLength();
    if (s >= m_array.begin() && s < m_array.begin() + m_array.getSize()) {
        hkTextString copy(s, n); // appending a piece of itself: copy before the storage moves
        appendChars(copy.cString(), n);
        return;
    }
    growTo(len + n + 1);
    m_array.setSize(len + n + 1);
    std::memcpy(m_array.begin() + len, s, size_t(n));
    m_array[len + n] = 0;
}

hkTextString& hkTextString::operator+=(const hkTextString& other)
{
    appendChars(other.cString(), other.getLength());
    return *this;
}

hkTextString& hkTextString::operator+=(const char* s)
{
    if (s) {
        appendChars(s, hkStringLength(s));
    }
    return *this;
}

hkTextString hkTextString::operator+(const hkTextString& other) const
{
    hkTextString r;
    r.growTo(getLength() + other.getLength() + 1);
    r += *this;
    r += other;
    return r;
}

hkTextString hkTextString::operator+(const char* s) const
{
    return *this + hkTextString(s);
}

void hkTextString::toUpperInPlace()
{
    for (int i = 0; i < getLength(); ++i) {
        m_array[i] = hkCharToUpper(m_array[i]);
    }
}

void hkTextString::toLowerInPlace()
{
    for (int i = 0; i < getLength(); ++i) {
        m_array[i] = hkCharToLower(m_array[i]);
    }
}

hkTextString hkTextString::toUpperCopy() const
{
    hkTextString r(*this);
    r.toUpperInPlace();
    return r;
}

hkTextString hkTextString::toLowerCopy() const
{
    hkTextString r(*this);
    r.toLowerInPlace();
    return r;
}

hkBool hkTextString::hasPrefix(const char* prefix) const
{
    if (!prefix) {
        return 1;
    }
    const int n = getLength();
    for (int i = 0; prefix[i]; ++i) {
        if (i >= n || m_array[i] != prefix[i]) {
            return 0;
        }
    }
    return 1;
}

hkBool hkTextString::hasSuffix(const hkTextString& suffix) const
{
    return hasSuffix(suffix.cString());
}

hkBool hkTextString::hasSuffix(const char* suffix) const
{
    const int k = suffix ? hkStringLength(suffix) : 0;
    const int n = getLength();
    if (k > n) {
        return 0;
    }
    return std::memcmp(cString() + (n - k), suffix ? suffix : "", size_t(k)) == 0;
}

hkBool hkTextString::substituteInPlace(char from, char to, int scope)
{
    hkBool changed = 0;
    for (int i = 0; i < getLength(); ++i) {
        if (m_array[i] == from) {
            m_array[i] = to;
            changed = 1;
            if (scope == REPLACE_FIRST) {
                break;
            }
        }
    }
    return changed;
}

hkTextString hkTextString::substitutedCopy(char from, char to, int scope) const
{
    hkTextString r(*this);
    r.substituteInPlace(from, to, scope);
    return r;
}

void hkTextString::assemble(char* dst, const char* src, int n, const hkArray<int>& offsets, int fromLen,
                            const hkTextString& to)
{
    // Segments move forward only; with a text that does not grow the destination never runs
    // ahead of the source, so memmove makes the in-place case safe.
    int read = 0;
    int written = 0;
    for (int i = 0; i < offsets.getSize(); ++i) {
        const int seg = offsets[i] - read;
        std::memmove(dst + written, src + read, size_t(seg));
        written += seg;
        std::memmove(dst + written, to.cString(), size_t(to.getLength()));
        written += to.getLength();
        read = offsets[i] + fromLen;
    }
    std::memmove(dst + written, src + read, size_t(n - read));
    written += n - read;
    dst[written] = 0;
}

hkTextString hkTextString::substitutedCopy(const hkTextString& from, const hkTextString& to, int scope) const
{
    hkArray<int> offsets;
    hkStringFindAll(cString(), from.cString(), offsets, scope);
    const int k = offsets.getSize();
    const int newSize = getSize() + (to.getSize() - from.getSize()) * k;
    hkTextString r;
    if (newSize <= 1) {
        return r;
    }
    r.growTo(newSize);
    r.m_array.setSize(newSize);
    assemble(r.m_array.begin(), cString(), getLength(), offsets, from.getLength(), to);
    return r;
}

hkBool hkTextString::substituteInPlace(const hkTextString& from, const hkTextString& to, int scope)
{
    hkInplaceArray<int, 12> offsets;
    hkStringFindAll(cString(), from.cString(), offsets, scope);
    const int k = offsets.getSize();
    if (k == 0) {
        return 0;
    }
    const int newSize = getSize() + (to.getSize() - from.getSize()) * k;
    if (newSize <= getSize() && m_array.begin() != s_emptyText) {
        assemble(m_array.begin(), cString(), getLength(), offsets, from.getLength(), to);
        m_array.setSize(newSize);
        return 1;
    }
    hkTextString r;
    r.growTo(newSize);
    r.m_array.setSize(newSize);
    assemble(r.m_array.begin(), cString(), getLength(), offsets, from.getLength(), to);
    m_array.swap(r.m_array);
    return 1;
}
