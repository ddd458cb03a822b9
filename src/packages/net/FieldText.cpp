// Key=value text fields.
#include "packages/net/FieldText.h"

#include <cstring>

#include <emmintrin.h>

namespace {

const char kHex[] = "0123456789abcdef";

inline uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

inline int DigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 128;
}

inline bool Blank(uint8_t c) { return c <= 0x20; }

bool Escaped(uint8_t c) { return c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F; }

// Whether some "=" follows a blank or control character (or the text starts with "=").
bool Malformed(const char* text)
{
    if (text[0] == '=')
        return true;
    if (text[0] == 0)
        return false;
    for (const char* p = text + 1; *p; ++p)
        if (*p == '=' && Blank(uint8_t(p[-1])))
            return true;
    return false;
}

bool NameEquals(const char* start, const char* end, const char* name)
{
    const size_t n = std::strlen(name);
    if (size_t(end - start) != n)
        return false;
    for (size_t k = 0; k < n; ++k)
        if (Upper(uint8_t(start[k])) != Upper(uint8_t(name[k])))
            return false;
    return true;
}

// Start of the first field with this name (its name's first character), or null.
char* FindField(const char* text, const char* name)
{
    const char* value = FieldTextFind(text, name);
    return value != nullptr ? const_cast<char*>(value - std::strlen(name) - 1) : nullptr;
}

// End of the field that starts at `field`: the value runs to the first control character, or,
// when another "=" follows on the same line, to the last space before it.
char* FieldEnd(char* field)
{
    char* value = std::strchr(field, '=') + 1;
    char* end = value;
    while (*end != 0 && uint8_t(*end) >= 0x20)
        ++end;
    char* other = value;
    while (other < end && *other != '=')
        ++other;
    if (other < end) {
        char* space = other;
        while (space > value && *space != ' ')
            --space;
        if (*space == ' ')
            end = space;
    }
    return end;
}

// Cuts the field at `field` and the characters after it that `skip` accepts; the rest moves up.
void CutField(char* field, bool (*skip)(uint8_t))
{
    char* end = FieldEnd(field);
    while (*end != 0 && skip(uint8_t(*end)))
        ++end;
    std::memmove(field, end, std::strlen(end) + 1);
}

bool ControlChar(uint8_t c) { return c < 0x20; }

// Sixteen bytes at a time: the bits of those below 0x20 (unsigned), and of those equal to c.
inline __m128i ControlBytes(__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v); }
inline __m128i BytesEqual(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The bits of the sixteen bytes the writer escapes as %xx (the same set as Escaped).
inline int EscapedMask(__m128i v)
{
    __m128i m = _mm_or_si128(ControlBytes(v), BytesEqual(v, '"'));
    m = _mm_or_si128(m, BytesEqual(v, '%'));
    m = _mm_or_si128(m, BytesEqual(v, '='));
    m = _mm_or_si128(m, BytesEqual(v, char(0x7F)));
    return _mm_movemask_epi8(m);
}

// The bits of the sixteen bytes that put the value in quotes.
inline int QuotingMask(__m128i v) { return _mm_movemask_epi8(_mm_or_si128(BytesEqual(v, ' '), BytesEqual(v, ','))); }

// The written length of a value of `length` bytes; long values are measured sixteen bytes a step.
int EncodedLength(const char* value, size_t length, bool* quoted)
{
    int n = 0;
    bool q = false;
    size_t k = 0;
    for (; k + 16 <= length; k += 16) {
        const __m128i v = Load16(value + k);
        const unsigned escaped = unsigned(EscapedMask(v));
        n += 16;
        if (escaped != 0) // rare in the long values this path is for; counted bit by bit
            for (unsigned m = escaped; m != 0; m &= m - 1)
                n += 2;
        q |= QuotingMask(v) != 0;
    }
    for (; k < length; ++k) {
        const uint8_t c = uint8_t(value[k]);
        n += Escaped(c) ? 3 : 1;
        q |= c == ' ' || c == ',';
    }
    *quoted = q;
    return n + (q ? 2 : 0);
}

inline char* PutEscaped(char* at, uint8_t c)
{
    if (Escaped(c)) {
        *at++ = '%';
        *at++ = kHex[c >> 4];
        *at++ = kHex[c & 15];
    } else {
        *at++ = char(c);
    }
    return at;
}

int Finish(char* text, char* at, const char* name)
{
    if (name != nullptr)
        *at++ = '\n';
    *at = 0;
    return int(at - text);
}

} // namespace

const char* FieldTextFind(const char* text, const char* name)
{
    if (text == nullptr || name == nullptr || *name == 0 || text[0] == '=')
        return nullptr;
    const size_t n = std::strlen(name);
    if (std::strlen(text) > n && text[n] == '=' && NameEquals(text, text + n, name))
        return text + n + 1;
    if (text[0] == 0)
        return nullptr;
    // Each '=' after the first character, found by the library's search (long values such as
    // base64 text pass quickly).
    for (const char* p = std::strchr(text + 1, '='); p != nullptr; p = std::strchr(p + 1, '=')) {
        if (Blank(uint8_t(p[-1])))
            return nullptr; // malformed
        const char* start = p;
        while (start > text && !Blank(uint8_t(start[-1])))
            --start;
        if (NameEquals(start, p, name))
            return p + 1;
    }
    return nullptr;
}

char* FieldTextPrepare(char* text, int capacity, const char* name, int valueLength)
{
    if (text == nullptr || text[0] == '=' || Malformed(text) || valueLength < 0)
        return nullptr;
    const int nameLength = name != nullptr ? int(std::strlen(name)) : 0;
    int length = int(std::strlen(text));
    char* old = nullptr;
    if (name == nullptr) {
        length = 0;
    } else if ((old = FindField(text, name)) != nullptr) {
        // Measure the text as it will be once the old field is gone.
        char* end = FieldEnd(old);
        while (*end != 0 && ControlChar(uint8_t(*end)))
            ++end;
        length -= int(end - old);
    }
    // The separator is decided on the text after the removal: it needs one when it does not end
    // in a control character (an old field at the end leaves the character before it).
    char last = 0;
    if (old != nullptr) {
        char* end = FieldEnd(old);
        while (*end != 0 && ControlChar(uint8_t(*end)))
            ++end;
        last = *end == 0 ? (old > text ? old[-1] : 0) : text[std::strlen(text) - 1];
    } else if (name != nullptr && text[0] != 0) {
        last = text[std::strlen(text) - 1];
    }
    const int separator = (length > 0 && uint8_t(last) >= 0x20) ? 1 : 0;
    if (capacity - length < separator + 1 + nameLength + valueLength + 2)
        return nullptr;
    if (name == nullptr) {
        text[0] = 0;
        return text;
    }
    if (old != nullptr)
        CutField(old, ControlChar);
    char* at = text + std::strlen(text);
    if (separator)
        *at++ = '\n';
    std::memcpy(at, name, size_t(nameLength));
    at += nameLength;
    *at++ = '=';
    *at = 0;
    return at;
}

int FieldTextGetString(const char* value, char* out, int outSize, const char* defaultText)
{
    if (value == nullptr) {
        if (defaultText == nullptr)
            return -1;
        const int n = int(std::strlen(defaultText));
        if (out == nullptr)
            return n;
        if (outSize <= 0)
            return -1;
        const int k = n < outSize - 1 ? n : outSize - 1;
        std::memcpy(out, defaultText, size_t(k));
        out[k] = 0;
        return k;
    }
    if (out != nullptr && outSize <= 0)
        return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(value);
    uint8_t terminator = ' ';
    if (*p == '"') {
        terminator = '"';
        ++p;
    }
    int n = 0;
    // Runs of plain characters (none of the terminator, a control character or '%') are taken
    // sixteen bytes a step, within the text's end and the room left in `out`.
    const uint8_t* const textEnd = p + std::strlen(reinterpret_cast<const char*>(p));
    while (*p != 0 && *p != terminator && *p >= 0x20 && (out == nullptr || n < outSize - 1)) {
        if (textEnd - p >= 16 && (out == nullptr || outSize - 1 - n >= 16)) {
            const __m128i v = Load16(p);
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(ControlBytes(v), BytesEqual(v, char(terminator))), BytesEqual(v, '%'));
            const unsigned mask = unsigned(_mm_movemask_epi8(stops));
            const int plain = mask == 0 ? 16 : __builtin_ctz(mask);
            if (plain > 0) {
                if (out != nullptr)
                    std::memcpy(out + n, p, size_t(plain));
                n += plain;
                p += plain;
                continue;
            }
        }
        uint8_t c = *p++;
        if (c == '%') {
            if (*p == '%') {
                ++p;
            } else if (DigitValue(p[0]) < 16 && DigitValue(p[1]) < 16) {
                c = uint8_t(DigitValue(p[0]) * 16 + DigitValue(p[1]));
                p += 2;
            }
            // any other '%' stands for itself
        }
        if (out != nullptr)
            out[n] = char(c);
        ++n;
    }
    if (out != nullptr)
        out[n] = 0;
    return n;
}

int FieldTextCopyRaw(const char* value, char* out, int outSize, const char* defaultText)
{
    if (value == nullptr)
        value = defaultText;
    if (value == nullptr || out == nullptr || outSize <= 0)
        return -1;
    bool quoted = false;
    int n = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(value); *p != 0 && n < outSize - 1; ++p) {
        if (*p == '"')
            quoted = !quoted;
        if (*p < 0x21 && !(quoted && *p == ' '))
            break;
        out[n++] = char(*p);
    }
    out[n] = 0;
    return n;
}

int32_t FieldTextGetNumber(const char* value, int32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(value);
    bool negative = false;
    int base = 10;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '$') {
        base = 16;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    uint32_t v = 0;
    for (; DigitValue(*p) < base; ++p)
        v = v * uint32_t(base) + uint32_t(DigitValue(*p));
    return int32_t(negative ? 0u - v : v);
}

uint32_t FieldTextGetAddress(const char* value, uint32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    uint32_t v = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(value);; ++p) {
        if (*p >= '0' && *p <= '9')
            v = (v & 0xFFFFFF00u) | (((v & 0xFFu) * 10 + (*p - '0')) & 0xFFu);
        else if (*p == '.')
            v <<= 8;
        else
            break;
    }
    return v;
}

int FieldTextSetNumber(char* text, int capacity, const char* name, int32_t number)
{
    char digits[16];
    int n = 0;
    uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
    char reversed[12];
    int r = 0;
    do {
        reversed[r++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        digits[n++] = '-';
    while (r > 0)
        digits[n++] = reversed[--r];
    char* at = FieldTextPrepare(text, capacity, name, n);
    if (at == nullptr)
        return -1;
    std::memcpy(at, digits, size_t(n));
    return Finish(text, at + n, name);
}

int FieldTextSetString(char* text, int capacity, const char* name, const char* value)
{
    if (value == nullptr) {
        FieldTextDelete(text, name);
        return 0;
    }
    bool quoted = false;
    const size_t valueLength = std::strlen(value);
    const int length = EncodedLength(value, valueLength, &quoted);
    // Room is checked before the text changes: a value that does not fit leaves the text (and a
    // field of the same name) as it was.
    char* at = FieldTextPrepare(text, capacity, name, length);
    if (at == nullptr)
        return -1;
    if (quoted)
        *at++ = '"';
    // Sixteen bytes with nothing to escape are copied as they are.
    size_t k = 0;
    for (; k + 16 <= valueLength; k += 16) {
        const __m128i v = Load16(value + k);
        if (EscapedMask(v) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
            at += 16;
        } else {
            for (size_t j = 0; j < 16; ++j)
                at = PutEscaped(at, uint8_t(value[k + j]));
        }
    }
    for (; k < valueLength; ++k)
        at = PutEscaped(at, uint8_t(value[k]));
    if (quoted)
        *at++ = '"';
    return Finish(text, at, name);
}

int FieldTextSetBinary(char* text, int capacity, const char* name, const void* data, int length)
{
    if (length < 0)
        return -1;
    char* at = FieldTextPrepare(text, capacity, name, 2 * length + 1);
    if (at == nullptr)
        return -1;
    *at++ = '$';
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (int k = 0; k < length; ++k) {
        *at++ = kHex[b[k] >> 4];
        *at++ = kHex[b[k] & 15];
    }
    return Finish(text, at, name);
}

int FieldTextDelete(char* text, const char* name)
{
    char* field = FindField(text, name);
    if (field == nullptr)
        return -1;
    CutField(field, [](uint8_t c) { return c <= 0x20; });
    size_t n = std::strlen(text);
    while (n > 0 && uint8_t(text[n - 1]) <= 0x20)
        text[--n] = 0;
    return 0;
}

const char* FieldTextNextName(const char* position, char* out, int outSize)
{
    if (position == nullptr)
        return nullptr;
    const char* p = position;
    if (*p == '"') {
        p = std::strchr(p + 1, '"');
        if (p == nullptr)
            return nullptr;
        ++p;
    }
    const char* equals = std::strchr(p, '=');
    if (equals == nullptr)
        return nullptr;
    const char* start = equals;
    while (start > position && !Blank(uint8_t(start[-1])))
        --start;
    if (out != nullptr && outSize > 0) {
        int n = int(equals - start);
        if (n > outSize - 1)
            n = outSize - 1;
        std::memcpy(out, start, size_t(n));
        out[n] = 0;
    }
    return equals + 1;
}

const char* FieldTextGetKey(const char* position, char* out, int outSize)
{
    return FieldTextNextName(position, out, outSize);
}

int FieldTextNextToken(const char** position, char* out, int outSize, int /*flags*/)
{
    if (position == nullptr || *position == nullptr || out == nullptr || outSize <= 0)
        return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*position);
    while (*p != 0 && *p < 33)
        ++p;
    bool quoted = false;
    int n = 0;
    for (; *p != 0 && (quoted || *p >= 33); ++p) {
        if (*p == '"')
            quoted = !quoted;
        if (n < outSize - 1)
            out[n++] = char(*p);
    }
    out[n] = 0;
    *position = reinterpret_cast<const char*>(p);
    return n;
}

int FormatWordAsHexField(char* out, const uint32_t* word)
{
    if (word == nullptr || (reinterpret_cast<uintptr_t>(word) & 3) != 0)
        return 0;
    const uint32_t v = __builtin_bswap32(*word);
    out[0] = '$';
    for (int k = 0; k < 8; ++k)
        out[1 + k] = kHex[(v >> (28 - 4 * k)) & 15];
    out[9] = 0;
    return 1;
}

int ParseHexFieldAsWord(void* out, int outSize, const char* text)
{
    if (outSize < 4 || out == nullptr || text == nullptr)
        return 0;
    uint32_t v = 0;
    if (*text != 0)
        for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text + 1); DigitValue(*p) < 16; ++p)
            v = (v << 4) | uint32_t(DigitValue(*p));
    v = __builtin_bswap32(v);
    std::memcpy(out, &v, 4);
    return 9;
}
