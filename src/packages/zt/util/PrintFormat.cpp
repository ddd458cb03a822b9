/*
 * Turns a format text and its arguments into characters, with one parser, Format, behind both the
 * bounded and the unbounded entry points. Format reads one directive at a time, builds its text in
 * a local buffer or points at the caller's string, then pads it and hands it to Output. Output
 * drops what exceeds its limit but goes on counting. VSPrintf and VSNPrintf write the terminator
 * after Format returns, and the variadic functions only wrap these two. Floating values are turned
 * into digits here, by Normalise, Fixed and Exponent, without the C library's formatter.
 */
#include "packages/zt/util/PrintFormat.h"

#include <cstdint>
#include <cstring>

namespace zt::core {
namespace {

// ---- output ----

struct Output {
    char* buffer;
    size_t available; // characters that may be written (the terminator excluded)
    size_t written = 0;
    int64_t count = 0; // characters produced, written or not

    void Put(char c)
    {
        if (written < available)
            buffer[written++] = c;
        ++count;
    }
    // Once the buffer is full, the rest of the padding is added to the count in one step, so a
    // huge width costs a bounded call no more than the room left.
    void Repeat(char c, int64_t n)
    {
        for (; n > 0 && written < available; --n) {
            buffer[written++] = c;
            ++count;
        }
        if (n > 0)
            count += n;
    }
    void Text(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Put(s[i]);
    }
};

// ---- digits ----

size_t Unsigned(uint64_t v, unsigned base, bool upper, char* out)
{
    // A zero value gives no digits: callers write '0' themselves.
    char tmp[64];
    size_t n = 0;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (v) {
        tmp[n++] = digits[v % base];
        v /= base;
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

size_t UnsignedOrZero(uint64_t v, unsigned base, bool upper, char* out)
{
    size_t n = Unsigned(v, base, upper, out);
    if (n == 0)
        out[n++] = '0';
    return n;
}

// ---- floating point, in double precision (SSE, the same result on every run) ----

using Extended = double;

// Most digits Fixed produces before it gives up. With a sign, a point and a carried 1 that makes
// 48 characters, within the 64 it asks for.
constexpr int kMaxLevels = 45;
constexpr int kUnrepresentable = 999;

uint32_t BiasedExponent(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return uint32_t(bits >> 52) & 0x7FF;
}

bool IsInfinity(double d) { return d == __builtin_inf() || d == -__builtin_inf(); }

Extended PowerOfTen(int p)
{
    Extended r = 1;
    for (int i = 0; i < p; ++i)
        r *= 10;
    return r;
}

// Integer part as a 64-bit integer; 0 when it lies beyond the integer range.
bool ToInt64(Extended v, int64_t* out)
{
    // Written as a negated range test so that a NaN, which fails every comparison, is rejected
    // too.
    if (!(v > -9.223372036854776e18L && v < 9.223372036854776e18L)) {
        *out = 0;
        return false;
    }
    *out = int64_t(v);
    return true;
}

// Normalises |value| to 1 <= m < 10 with decimal exponent x; the sign is put back on m.
void Normalise(double value, Extended* m, int* x)
{
    *m = 0;
    *x = 0;
    if (value == 0)
        return;
    uint32_t e = BiasedExponent(value);
    if (e == 0x7FE || e == 0x7FF) {
        *x = kUnrepresentable;
        return;
    }
    Extended v = value < 0 ? -Extended(value) : Extended(value);
    int exponent = 0;
    // Coarse steps of 1e10 come first to keep the loops short: 2.5e13 takes one coarse and three
    // fine steps, giving m = 2.5 and x = 13.
    if (v >= 1) {
        while (v >= 1e10L) {
            v /= 1e10L;
            exponent += 10;
        }
        while (v >= 10) {
            v /= 10;
            exponent += 1;
        }
    } else {
        while (v <= 1e-10L) {
            v *= 1e10L;
            exponent -= 10;
        }
        while (v < 1) {
            v *= 10;
            exponent -= 1;
        }
    }
    if (exponent == -312) {
        *x = kUnrepresentable;
        return;
    }
    *m = value < 0 ? -v : v;
    *x = exponent;
}

// Fixed form with p decimals into `out` (room for 64 characters); returns the length.
size_t Fixed(Extended value, bool nanLike, int p, char* out)
{
    size_t n = 0;
    if (nanLike) {
        std::memcpy(out, "#NAN", 4);
        return 4;
    }
    if (value < 0) {
        out[n++] = '-';
        value = -value;
    }
    Extended s = value * PowerOfTen(p);
    int64_t next = 0;
    // The first dropped decimal decides the rounding, and 5 or more starts a carry. 3.14159 with p
    // = 2 gives 3141, whose last digit 1 leaves 3.14.
    int carry = ToInt64(s * 10, &next) && next % 10 >= 5 ? 1 : 0;

    int digits[kMaxLevels];
    int levels = 0;
    Extended divisor = 1;
    for (;;) {
        if (levels == kMaxLevels) {
            // Too large to print (or infinite): question marks in place of the digits.
            out[n++] = '?';
            if (p > 0) {
                out[n++] = '.';
                for (int i = 0; i < p; ++i)
                    out[n++] = '?';
            }
            return n;
        }
        // Digits come lowest first. A level beyond the 64-bit range counts as 0, so a very large
        // number shows zeros in its low places.
        Extended level = s / divisor;
        int64_t whole = 0;
        int digit = ToInt64(level, &whole) ? int(whole % 10) : 0;
        if (carry) {
            digit += 1;
            if (digit == 10)
                digit = 0;
            else
                carry = 0;
        }
        digits[levels++] = digit;
        // Goes on until the integer part is used up and at least p + 1 digits exist: 0.05 with p =
        // 2 yields 5, 0, 0 and prints as 0.05.
        if (!(level >= 10 || levels <= p))
            break;
        divisor *= 10;
    }
    // A carry that ran through every digit needs a new leading 1: 9.996 with p = 2 leaves 000 and
    // prints as 10.00.
    if (carry && digits[levels - 1] == 0)
        out[n++] = '1';
    for (int k = levels; k >= 1; --k) {
        if (k == p)
            out[n++] = '.';
        out[n++] = char('0' + digits[k - 1]);
    }
    return n;
}

// Writes no plus sign and no leading zeros: 100000 in %e ends in e5, and 0.25 in e-1.
size_t Exponent(int x, bool upper, char* out)
{
    size_t n = 0;
    out[n++] = upper ? 'E' : 'e';
    if (x == kUnrepresentable) {
        out[n++] = '?';
        out[n++] = '?';
        return n;
    }
    if (x < 0) {
        out[n++] = '-';
        x = -x;
    }
    return n + UnsignedOrZero(uint64_t(x), 10, false, out + n);
}

// Removes zeros at the end of a fraction, then a bare decimal point.
size_t TrimFraction(char* text, size_t n)
{
    // Without a point the zeros belong to the integer and must stay, or 100 would become 1.
    if (!std::memchr(text, '.', n))
        return n;
    while (n > 0 && text[n - 1] == '0')
        --n;
    if (n > 0 && text[n - 1] == '.')
        --n;
    return n;
}

size_t FormatFloat(char conversion, double value, int p, char* out)
{
    // Infinity is kept out, so that %f shows question marks for it and not #NAN.
    bool nanLike = (BiasedExponent(value) == 0x7FE || BiasedExponent(value) == 0x7FF) && !IsInfinity(value);
    if (conversion == 'f')
        return Fixed(value, nanLike, p, out);
    Extended m;
    int x;
    Normalise(value, &m, &x);
    bool upper = conversion == 'E' || conversion == 'G';
    if (conversion == 'e' || conversion == 'E') {
        size_t n = Fixed(m, false, p, out);
        return n + Exponent(x, upper, out + n);
    }
    // The precision counts decimals here, not significant digits: 1234.5678 in %.4g has x = 3 and
    // prints in full.
    if (x >= -4 && x < p)
        return TrimFraction(out, Fixed(value, nanLike, p, out));
    size_t n = TrimFraction(out, Fixed(m, false, p, out));
    return n + Exponent(x, upper, out + n);
}

// ---- the formatter ----

enum class Stop { Done, Full, Overflow };

// Gives Full when the buffer is full while format text remains, Overflow when a directive takes
// the count above the capacity, and Done at the end of the format. Arguments are taken strictly in
// order, so their types must match the conversions.
Stop Format(Output& o, const char* format, va_list args, bool bounded, size_t capacity)
{
    const char* f = format;
    while (*f) {
        if (bounded && o.written >= o.available)
            return Stop::Full;
        if (*f != '%') {
            o.Put(*f++);
            continue;
        }
        ++f;
        char flag = 0;
        // Only - and 0 have an effect below; the other flags are just skipped.
        if (*f == '-' || *f == '0' || *f == ' ' || *f == '#' || *f == '+')
            flag = *f++;
        int64_t width = 0;
        if (*f == '*') {
            // A negative width leaves the padding at 0 and does not turn on left alignment.
            width = va_arg(args, int);
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                width = width * 10 + (*f++ - '0');
                if (width > 0x7FFFFFFF)
                    width = 0x7FFFFFFF;
            }
        }
        int precision = 6;
        if (*f == '.') {
            ++f;
            int64_t pr = 0;
            while (*f >= '0' && *f <= '9') {
                pr = pr * 10 + (*f++ - '0');
                // Holding at 11 keeps a long run of digits from overflowing; the limit of 10
                // follows below. A point without digits means precision 0.
                if (pr > 10)
                    pr = 11;
            }
            precision = int(pr);
        }
        if (precision > 10)
            precision = 10;
        bool is64 = false;
        if (*f == 'I') {
            ++f;
            if (*f == '6') {
                ++f;
                if (*f == '4') {
                    ++f;
                    is64 = true;
                }
            }
        }
        char conversion = *f;
        if (conversion == 0)
            break; // the format ends inside a directive
        ++f;

        char local[128];
        const char* text = local;
        size_t length = 0;
        bool zeroPadAllowed = false;
        bool negative = false;
        bool sixteenBit = false;
        const char16_t* wide = nullptr;

        switch (conversion) {
        case '%':
            local[length++] = '%';
            break;
        case 'c': {
            char c = char(va_arg(args, int));
            if (c)
                local[length++] = c;
            break;
        }
        case 'd':
        case 'i': {
            int64_t v = is64 ? va_arg(args, long long) : va_arg(args, int);
            // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
            // magnitude does not fit in int64_t.
            uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            negative = v < 0;
            if (negative)
                local[length++] = '-';
            length += UnsignedOrZero(magnitude, 10, false, local + length);
            zeroPadAllowed = true;
            break;
        }
        case 'u': {
            uint64_t v = is64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            length = UnsignedOrZero(v, 10, false, local);
            zeroPadAllowed = true;
            break;
        }
        case 'x':
        case 'X': {
            uint64_t v = is64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            length = UnsignedOrZero(v, 16, conversion == 'X', local);
            zeroPadAllowed = true;
            break;
        }
        case 'o':
            length = UnsignedOrZero(va_arg(args, unsigned), 8, false, local);
            zeroPadAllowed = true;
            break;
        case 'p': {
            char digits[32];
            size_t n = Unsigned(uint64_t(uintptr_t(va_arg(args, void*))), 16, true, digits);
            // At least eight digits are written. Unsigned gives none for a null pointer, which
            // therefore prints as 00000000.
            for (size_t i = n; i < 8; ++i)
                local[length++] = '0';
            std::memcpy(local + length, digits, n);
            length += n;
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            // The string is used in place, so its length is not limited by the size of local.
            text = s ? s : "(null)";
            length = std::strlen(text);
            zeroPadAllowed = true;
            break;
        }
        case 'S': {
            wide = va_arg(args, const char16_t*);
            if (wide) {
                sixteenBit = true;
                while (wide[length])
                    ++length;
            } else {
                text = "(null)";
                length = 6;
            }
            zeroPadAllowed = true;
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            // zeroPadAllowed stays false, so %08.2f is padded with spaces.
            length = FormatFloat(conversion, va_arg(args, double), precision, local);
            break;
        case 'n':
            // The pointer is taken and ignored: nothing is stored through it.
            (void)va_arg(args, int*);
            break;
        default:
            (void)va_arg(args, int);
            break;
        }

        bool left = flag == '-';
        bool zeros = flag == '0' && zeroPadAllowed;
        // The sign has to come before the zeros: %05d with -42 writes the minus, then pads 42 to
        // width 4, giving -0042.
        if (!left && zeros && negative && width > 0) {
            o.Put('-');
            ++text;
            --length;
            --width;
        }
        int64_t pad = width > int64_t(length) ? width - int64_t(length) : 0;
        if (!left)
            o.Repeat(zeros ? '0' : ' ', pad);
        if (sixteenBit) {
            for (size_t i = 0; i < length; ++i)
                o.Put(char(wide[i] & 0xFF));
        } else {
            o.Text(text, length);
        }
        if (left)
            o.Repeat(' ', pad);
        if (bounded && o.count > int64_t(capacity))
            return Stop::Overflow;
    }
    return Stop::Done;
}

} // namespace

int VSPrintf(char* buffer, const char* format, va_list args)
{
    if (!format || !*format) {
        buffer[0] = 0;
        return 0;
    }
    Output o{buffer, SIZE_MAX};
    va_list copy;
    // Format consumes the copy, so the caller's list stays where it was.
    va_copy(copy, args);
    Format(o, format, copy, false, 0);
    va_end(copy);
    buffer[o.written] = 0;
    return int(o.written);
}

int SPrintf(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VSPrintf(buffer, format, args);
    va_end(args);
    return n;
}

int VSNPrintf(char* buffer, size_t capacity, const char* format, va_list args)
{
    // Capacity 0 must be turned away before capacity - 1 is taken, which would wrap to the largest
    // size.
    if (capacity == 0 || !buffer)
        return -1;
    if (!format || !*format) {
        buffer[0] = 0;
        return 0;
    }
    Output o{buffer, capacity - 1};
    va_list copy;
    va_copy(copy, args);
    Stop stop = Format(o, format, copy, true, capacity);
    va_end(copy);
    buffer[o.written] = 0;
    // Text that fills the buffer exactly also gives -1: capacity 4 stores abc whole, but 3 < 3
    // fails.
    if (stop == Stop::Done && o.written < capacity - 1)
        return int(o.count);
    return -1;
}

int SNPrintf(char* buffer, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VSNPrintf(buffer, capacity, format, args);
    va_end(args);
    return n;
}

} // namespace zt::core
