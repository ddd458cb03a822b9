/*
 * Formats printf-style text into a caller's buffer or the debug output, adding binary, 16.16 fixed
 * point, float vectors and digit grouping to the usual conversions. A print call builds a Sink and
 * hands it to Run, where Scan parses the format and a Formatter takes the arguments from one
 * va_list copy and writes the converted text to the sink. The same Scan also drives an
 * ArgumentRecorder, which lists argument kinds so that a format from data can be held against the
 * one the code expects. The number format and the debug hooks are process-wide atomics.
 */
#include "game/core/format/bPrintf.h"

#include "game/core/string/bString.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Used only by directives with the '$' flag; the others print '.' and no separators. Relaxed order
// is enough because no other data is published through these values.
std::atomic<char> gDecimalPoint{'.'};
std::atomic<char> gSeparator{','};
std::atomic<int> gGroupSize{3};

std::atomic<bPrintDebugWriter> gDebugWriter{nullptr};
std::atomic<bPrintDebugEnabled> gDebugEnabled{nullptr};

// ---- sinks ----------------------------------------------------------------------------------

// A caller's buffer with a limit (terminator included), or the debug output. The buffer sink
// stops storing, and counting, once limit - 1 characters are written. The debug sink stages
// text in a buffer of its own per call, so concurrent calls never share or overrun it, and
// passes it on whenever 127 characters are waiting and at the end.
class Sink {
public:
    // The limit counts the terminator, so a limit of 8 stores at most 7 characters. With a null
    // buffer the characters are counted up to the limit and nothing is stored.
    static Sink Buffer(char* buffer, int limit)
    {
        Sink s;
        s.mBuffer = buffer;
        s.mLimit = limit;
        return s;
    }

    static Sink Debug(int level)
    {
        Sink s;
        s.mDebug = true;
        s.mLevel = level;
        s.mLimit = INT_MAX;
        return s;
    }

    bool Full() const { return !mDebug && mCount >= mLimit - 1; }

    void Put(char c)
    {
        if (mDebug) {
            mStage[mFill++] = c;
            ++mCount;
            // Flushing at 127 characters leaves the last of the 128 bytes for the terminator.
            if (mFill == kStageChars) Flush();
            return;
        }
        if (mCount >= mLimit - 1) return;
        if (mBuffer) mBuffer[mCount] = c;
        ++mCount;
    }

    void Write(const char* s, int n)
    {
        if (!mDebug) {
            // A run is cut to the room left: with limit 8 and 5 characters stored, 2 more fit. The
            // test for n <= 0 also keeps a negative count from turning into a huge size in memcpy.
            const int room = mLimit - 1 - mCount;
            if (n > room) n = room;
            if (n <= 0) return;
            if (mBuffer) std::memcpy(mBuffer + mCount, s, static_cast<std::size_t>(n));
            mCount += n;
            return;
        }
        for (int i = 0; i < n; ++i) Put(s[i]);
    }

    void Repeat(char c, int n)
    {
        if (!mDebug) {
            const int room = mLimit - 1 - mCount;
            if (n > room) n = room;
            if (n <= 0) return;
            if (mBuffer) std::memset(mBuffer + mCount, c, static_cast<std::size_t>(n));
            mCount += n;
            return;
        }
        for (int i = 0; i < n; ++i) Put(c);
    }

    // Returns the characters produced, terminator excluded. For a buffer that is what was stored,
    // not the length the whole text would have had, which differs from snprintf. The count never
    // passes limit - 1, so the terminator stays within the limit.
    int Finish()
    {
        if (mDebug) {
            if (mFill > 0) Flush();
        } else if (mBuffer && mLimit > 0) {
            mBuffer[mCount] = 0;
        }
        return mCount;
    }

private:
    static constexpr int kStageChars = 127;

    void Flush()
    {
        mStage[mFill] = 0;
        if (bPrintDebugWriter writer = gDebugWriter.load(std::memory_order_acquire)) writer(mLevel, mStage);
        // Reset even when no writer is set, or the next Put would write past the stage.
        mFill = 0;
    }

    char* mBuffer = nullptr;
    int mLimit = 0;
    int mCount = 0;
    bool mDebug = false;
    int mLevel = 0;
    int mFill = 0;
    char mStage[kStageChars + 1];
};

// ---- directives -----------------------------------------------------------------------------

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    bool group = false;
    int width = 0;       // 0: none
    // -1 lets the conversion choose: at least 1 digit for integers, 3 places for f and e, 2 for
    // fixed point, the whole string for s.
    int precision = -1;  // -1: none
    int bits = 32;       // 16 ('h'), 32 or 64 ('I64')
};

// The struct lets every helper advance the same list by reference. A bare va_list is an array type
// on some platforms and would decay to a pointer when passed as a parameter.
struct Arguments {
    va_list list;
};

struct NumberFormat {
    char decimalPoint;
    char separator;
    int groupSize;
};

NumberFormat CurrentNumberFormat()
{
    return {gDecimalPoint.load(std::memory_order_relaxed), gSeparator.load(std::memory_order_relaxed),
            gGroupSize.load(std::memory_order_relaxed)};
}

// The produced text of one directive. Precision and grouping are bounded, so it always fits.
constexpr int kTextBytes = 2048;

struct Text {
    char bytes[kTextBytes];
    int length = 0;
    void Put(char c) { bytes[length++] = c; }
};

// Pads prefix and text to the width and never cuts them. For width 6, prefix - and text 42 the pad
// is 3: the zero flag gives -00042, with the sign ahead of the zeros, while the other two forms
// put 3 spaces after or before -42. Left alignment wins over the zero flag.
void Emit(Sink& sink, const Spec& spec, const char* prefix, int prefixLength, const char* text, int length)
{
    int pad = spec.width - prefixLength - length;
    if (pad < 0) pad = 0;
    if (spec.left) {
        sink.Write(prefix, prefixLength);
        sink.Write(text, length);
        sink.Repeat(' ', pad);
    } else if (spec.zero) {
        sink.Write(prefix, prefixLength);
        sink.Repeat('0', pad);
        sink.Write(text, length);
    } else {
        sink.Repeat(' ', pad);
        sink.Write(prefix, prefixLength);
        sink.Write(text, length);
    }
}

// Returns the prefix length, 0 or 1, so one byte is enough for the caller's array. A minus wins
// over '+', and '+' over a space.
int SignPrefix(const Spec& spec, bool negative, char* prefix)
{
    if (negative) { prefix[0] = '-'; return 1; }
    if (spec.plus) { prefix[0] = '+'; return 1; }
    if (spec.space) { prefix[0] = ' '; return 1; }
    return 0;
}

// Rounding in the repeated floating-point steps can push a digit slightly out of range; the clamp
// keeps the output a decimal digit.
inline int ClampDigit(int d) { return d < 0 ? 0 : (d > 9 ? 9 : d); }

// Digits of value in base, at least minDigits of them, right to left into a scratch area, then
// copied out in reading order; a separator goes between groups when groupSize >= 1.
// The base is a template argument so that each digit costs a multiplication and a shift rather
// than a 64-bit division.
template <unsigned Base>
void IntegerDigitsIn(Text& text, std::uint64_t value, const char* digits, int minDigits, int groupSize,
                     char separator)
{
    char scratch[kTextBytes];
    int n = 0;
    if (groupSize >= 1) {
        int produced = 0;
        // Runs while digits are owed or value is left: 5 with minDigits 3 gives 005, and 0 with
        // minDigits 0 gives no digit at all.
        while (minDigits-- > 0 || value != 0) {
            // Groups are counted from the right, so 1234567 in groups of 3 is built as 765,432,1
            // and reversed to 1,234,567. Zeros added for minDigits are grouped too.
            if (produced > 0 && produced % groupSize == 0) scratch[n++] = separator;
            scratch[n++] = digits[value % Base];
            value /= Base;
            ++produced;
        }
    } else {
        while (minDigits-- > 0 || value != 0) {
            scratch[n++] = digits[value % Base];
            value /= Base;
        }
    }
    std::memcpy(text.bytes + text.length, scratch, static_cast<std::size_t>(n));
    std::reverse(text.bytes + text.length, text.bytes + text.length + n);
    text.length += n;
}

void IntegerDigits(Text& text, std::uint64_t value, unsigned base, bool upper, int minDigits, int groupSize,
                   char separator)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    switch (base) {
    case 16: IntegerDigitsIn<16>(text, value, digits, minDigits, groupSize, separator); break;
    case 8: IntegerDigitsIn<8>(text, value, digits, minDigits, groupSize, separator); break;
    case 2: IntegerDigitsIn<2>(text, value, digits, minDigits, groupSize, separator); break;
    default: IntegerDigitsIn<10>(text, value, digits, minDigits, groupSize, separator); break;
    }
}

void ConvertInteger(Sink& sink, Spec spec, char type, Arguments& args)
{
    const bool isSigned = (type == 'd' || type == 'i');
    std::uint64_t value = 0;
    bool negative = false;
    bool valueNegativeAsSigned = false; // the argument's bit pattern read as signed
    int bits = spec.bits;
    if (type == 'p') {
        value = reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*));
        bits = 64;
    } else if (isSigned) {
        // A variadic short arrives as an int, so 'h' keeps only the low 16 bits: 65535 prints as
        // -1.
        std::int64_t v;
        if (bits == 64) v = va_arg(args.list, long long);
        else if (bits == 16) v = static_cast<std::int16_t>(va_arg(args.list, int));
        else v = va_arg(args.list, int);
        negative = v < 0;
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude of 2^63
        // does not fit the signed type.
        value = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else {
        if (bits == 64) {
            value = va_arg(args.list, unsigned long long);
            valueNegativeAsSigned = static_cast<std::int64_t>(value) < 0;
        } else if (bits == 16) {
            value = static_cast<std::uint16_t>(va_arg(args.list, unsigned));
        } else {
            const unsigned v = va_arg(args.list, unsigned);
            value = v;
            valueNegativeAsSigned = static_cast<std::int32_t>(v) < 0;
        }
    }

    // A narrow quantity passed as a negative int prints as width digits when everything above
    // them is sign extension.
    if ((type == 'x' || type == 'X') && valueNegativeAsSigned && spec.width > 0 && spec.width * 4 < bits) {
        // %4x with -2 has keep 16 and high 0xFFFF, all ones, so the value becomes 0xFFFE and
        // prints as fffe. With -70000, which is 0xFFFEEE90, high is 0xFFFE and all 8 digits are
        // printed. The condition width * 4 < bits keeps the shifts in range.
        const int keep = spec.width * 4;
        const std::uint64_t high = value >> keep;
        const std::uint64_t allOnes = (bits == 64) ? (~0ull >> keep) : ((0xFFFFFFFFull) >> keep);
        if (high == allOnes) value &= (1ull << keep) - 1;
    }

    int precision = spec.precision;
    // A pointer takes at least 8 digits whatever precision was given: 0x1234 prints as 00001234.
    if (type == 'p') precision = 8;
    // As in C, a precision turns zero padding off: %08.3d with 5 gives 5 spaces and 005. Without
    // one, 0 still shows as 0, while an explicit precision of 0 prints no digit for it.
    if (precision >= 0) spec.zero = false;
    else precision = 1;
    if (precision > kMaxPrecision) precision = kMaxPrecision;

    unsigned base = 10;
    bool upper = false;
    switch (type) {
    case 'o': base = 8; break;
    case 'x': base = 16; break;
    case 'X': case 'p': base = 16; upper = true; break;
    case 'b': base = 2; break;
    default: break;
    }

    const NumberFormat nf = CurrentNumberFormat();
    const int groupSize = spec.group ? nf.groupSize : 0;

    Text text;
    if (type == 'o' && spec.alt) text.Put('0'); // dropped again below when digits start with 0
    const int start = text.length;
    IntegerDigits(text, value, base, upper, precision, groupSize, nf.separator);
    // Octal with '#' needs a leading 0: 8 gives 010. If the digits already begin with 0, as for
    // the value 0 or for 0010 from precision 4, the added 0 is removed again.
    if (type == 'o' && spec.alt && text.length > start && text.bytes[start] == '0') {
        std::memmove(text.bytes, text.bytes + 1, static_cast<std::size_t>(text.length - 1));
        --text.length;
    }

    char prefix[2] = {};
    int prefixLength = 0;
    if (isSigned) {
        prefixLength = SignPrefix(spec, negative, prefix);
    } else if ((type == 'x' || type == 'X' || type == 'p') && spec.alt && value != 0) {
        prefix[0] = '0';
        prefix[1] = (type == 'x') ? 'x' : 'X';
        prefixLength = 2;
    }
    Emit(sink, spec, prefix, prefixLength, text.bytes, text.length);
}

// Adds one unit in the last place of the digits in text[start, length): carries through '9's,
// skipping the decimal point and separators; a carry out of the first digit adds a leading 1.
// Returns true when that happened.
bool RoundUp(Text& text, int start)
{
    for (int i = text.length - 1; i >= start; --i) {
        char& c = text.bytes[i];
        if (c < '0' || c > '9') continue;
        if (c == '9') {
            c = '0';
            continue;
        }
        ++c;
        return false;
    }
    std::memmove(text.bytes + start + 1, text.bytes + start, static_cast<std::size_t>(text.length - start));
    text.bytes[start] = '1';
    ++text.length;
    return true;
}

// After a carry out of the first digit the integer part is 1 and zeros; under grouping it is
// written again so that the separators stay in their places.
void Regroup(Text& text, int start, char decimalPoint, int groupSize, char separator)
{
    // In groups of 3, 999,999.9 rounds to 1000,000.0; the 7 digits counted here are written again
    // as 1,000,000 and the tail .0 follows. groupSize is a divisor below and must be at least 1,
    // which both callers test.
    int end = start;
    int digits = 0;
    for (; end < text.length && text.bytes[end] != decimalPoint; ++end)
        if (text.bytes[end] >= '0' && text.bytes[end] <= '9') ++digits;
    // Set aside first, because the new integer part can be one separator longer and would
    // overwrite it.
    char tail[kTextBytes];
    const int tailLength = text.length - end;
    std::memcpy(tail, text.bytes + end, static_cast<std::size_t>(tailLength));
    text.length = start;
    for (int i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % groupSize == 0) text.Put(separator);
        text.Put(i == 0 ? '1' : '0');
    }
    std::memcpy(text.bytes + text.length, tail, static_cast<std::size_t>(tailLength));
    text.length += tailLength;
}

// Fixed (f) or exponent (e, E) form of a double, following the engine's own digit steps:
// integer digits by repeated division by a power of ten, fraction digits by repeated
// multiplication by 10, and round half up on the next digit.
void FormatDouble(Sink& sink, Spec spec, char form, double value)
{
    char prefix[1] = {};
    if (!std::isfinite(value)) {
        std::uint64_t raw;
        std::memcpy(&raw, &value, 8);
        const char* word = "1.#QNAN";
        // The infinities are told apart by their bits; a NaN of either sign prints as 1.#QNAN. The
        // word takes no sign prefix and is padded with spaces even under the zero flag.
        if (raw == 0xFFF0000000000000ull) word = "-1.#INF";
        else if (raw == 0x7FF0000000000000ull) word = "1.#INF";
        Spec plain = spec;
        plain.zero = false;
        Emit(sink, plain, prefix, 0, word, static_cast<int>(std::strlen(word)));
        return;
    }

    // Minus zero is not below 0.0, so it prints without a sign.
    const bool negative = value < 0.0;
    double m = std::fabs(value);
    int precision = spec.precision < 0 ? 3 : spec.precision;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    const NumberFormat nf = CurrentNumberFormat();
    const char decimalPoint = spec.group ? nf.decimalPoint : '.';
    const int groupSize = spec.group ? nf.groupSize : 0;
    const bool exponentForm = (form != 'f');

    Text text;
    int exponent = 0;
    if (exponentForm) {
        // Zero is handled apart because the scaling loop below would never bring it up to 1. It
        // prints as 0.000e-001.
        if (m == 0.0) {
            exponent = -1;
        } else {
            while (m >= 10.0) { m /= 10.0; ++exponent; }
            while (m < 1.0) { m *= 10.0; --exponent; }
        }
        const int d = ClampDigit(static_cast<int>(m));
        text.Put(static_cast<char>('0' + d));
        m -= d;
    } else if (m >= 1.0) {
        double power = 1.0;
        int count = 1;
        // Finds the largest power of ten not above m: 1234 gives power 1000 and count 4. Near the
        // top of the double range power * 10.0 becomes infinity, which compares false, so the loop
        // still ends.
        while (power * 10.0 <= m) { power *= 10.0; ++count; }
        for (int i = 0; i < count; ++i) {
            if (groupSize >= 1 && i > 0 && (count - i) % groupSize == 0) text.Put(nf.separator);
            const int d = ClampDigit(static_cast<int>(m / power));
            text.Put(static_cast<char>('0' + d));
            m -= d * power;
            power /= 10.0;
        }
    } else {
        text.Put('0');
    }
    if (m < 0.0) m = 0.0;

    if (precision > 0 || spec.alt) text.Put(decimalPoint);
    for (int i = 0; i < precision; ++i) {
        m *= 10.0;
        const int d = ClampDigit(static_cast<int>(m));
        text.Put(static_cast<char>('0' + d));
        m -= d;
    }
    // The digit after the last printed one decides: 0.0625 with 3 places leaves 062 and then 5, so
    // it prints as 0.063, and 2.5 with none prints as 3.
    m *= 10.0;
    // RoundUp changes the text from within the condition, so it has to stay ahead of the tests
    // that only decide on regrouping.
    if (static_cast<int>(m) >= 5 && RoundUp(text, 0) && !exponentForm && groupSize >= 1)
        Regroup(text, 0, decimalPoint, groupSize, nf.separator);

    if (exponentForm) {
        text.Put(form);
        text.Put(exponent < 0 ? '-' : '+');
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude > 999) magnitude = 999;
        text.Put(static_cast<char>('0' + magnitude / 100));
        text.Put(static_cast<char>('0' + magnitude / 10 % 10));
        text.Put(static_cast<char>('0' + magnitude % 10));
    }

    // The sign comes from the value before rounding, so -0.0001 prints as -0.000.
    const int prefixLength = SignPrefix(spec, negative, prefix);
    Emit(sink, spec, prefix, prefixLength, text.bytes, text.length);
}

// 16.16 fixed point: the integer part is the upper 16 bits of the magnitude, the fraction digits
// come from the lower 16 bits by repeated multiplication by 10.
void ConvertFixed(Sink& sink, const Spec& spec, Arguments& args)
{
    std::uint32_t raw = va_arg(args.list, unsigned);
    const bool negative = raw > 0x7FFFFFFFu;
    // 0xFFFE8000 is negated to 0x00018000: integer part 1, fraction 0x8000, printed as -1.50. The
    // lowest value, 0x80000000, stays itself and prints as -32768.00.
    if (negative) raw = 0u - raw;
    int precision = spec.precision < 0 ? 2 : spec.precision;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    const NumberFormat nf = CurrentNumberFormat();
    const char decimalPoint = spec.group ? nf.decimalPoint : '.';
    const int groupSize = spec.group ? nf.groupSize : 0;

    Text text;
    IntegerDigits(text, raw >> 16, 10, false, 1, groupSize, nf.separator);
    std::uint32_t fraction = raw & 0xFFFFu;
    if (precision > 0 || spec.alt) text.Put(decimalPoint);
    for (int i = 0; i < precision; ++i) {
        // The fraction is below 65536, so times 10 it fits 32 bits, and the next digit lands in
        // the upper half: 0x8000 gives 0x50000, the digit 5 with nothing left.
        fraction *= 10u;
        text.Put(static_cast<char>('0' + (fraction >> 16)));
        fraction &= 0xFFFFu;
    }
    fraction *= 10u;
    if ((fraction >> 16) >= 5 && RoundUp(text, 0) && groupSize >= 1)
        Regroup(text, 0, decimalPoint, groupSize, nf.separator);

    char prefix[1] = {};
    const int prefixLength = SignPrefix(spec, negative, prefix);
    Emit(sink, spec, prefix, prefixLength, text.bytes, text.length);
}

void ConvertString(Sink& sink, const Spec& spec, Arguments& args)
{
    const char* s = va_arg(args.list, const char*);
    // A null or invalid pointer is replaced by a word that is then treated like any string, so a
    // precision of 3 cuts (null) to (nu.
    if (!s) s = "(null)";
    else if (!bIsValidPointer(s, 1)) s = "(badptr)";
    const std::size_t limit = spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : INT_MAX;
    // strnlen looks at no more than limit characters, so %.4s can print from an array without a
    // terminator.
    const int length = static_cast<int>(strnlen(s, limit));
    Emit(sink, spec, nullptr, 0, s, length);
}

void ConvertVector(Sink& sink, const Spec& spec, int count, Arguments& args)
{
    const void* p = va_arg(args.list, const void*);
    const char* bytes = static_cast<const char*>(p);
    const int size = count * static_cast<int>(sizeof(float));
    // The first and the last byte of the count floats are both tested, since the array may begin
    // in valid memory and run out of it.
    if (!bIsValidPointer(p, 1) || !bIsValidPointer(bytes + size - 1, 1)) {
        sink.Write("(badptr)", 8);
        return;
    }
    // Width, precision and left alignment apply to each component by itself; the other flags are
    // not passed on. With neither width nor precision, 1 and 2.5 come out as 1.00 and 2.50, each
    // padded to 8 characters.
    Spec component;
    component.left = spec.left;
    component.width = spec.width;
    component.precision = spec.precision;
    if (spec.width == 0 && spec.precision < 0) {
        component.width = 8;
        component.precision = 2;
    }
    sink.Put('[');
    for (int i = 0; i < count; ++i) {
        if (i > 0) sink.Put(',');
        float f;
        std::memcpy(&f, bytes + i * static_cast<int>(sizeof(float)), sizeof f);
        FormatDouble(sink, component, 'f', f);
    }
    sink.Put(']');
}

enum class Class { Other, Percent, Dot, Star, Zero, Digit, Flag, Size, Type };

Class Classify(char c)
{
    if (c < ' ' || c > 'z') return Class::Other;
    switch (c) {
    case '%': return Class::Percent;
    case '.': return Class::Dot;
    case '*': return Class::Star;
    case '0': return Class::Zero;
    case '-': case '+': case ' ': case '#': case '$': return Class::Flag;
    case 'h': case 'l': case 'I': case 'F': case 'L': case 'N': return Class::Size;
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b': case 'p': case 'c': case 's':
    case 'f': case 'e': case 'g': case 'E': case 'G': case 'n': case 'v': case 'z':
    case 'B': case 'C': case 'S': case 'Z': case 't': case 'w': case 'y':
        return Class::Type;
    default: return (c >= '1' && c <= '9') ? Class::Digit : Class::Other;
    }
}

void SetFlag(Spec& spec, char c)
{
    switch (c) {
    case '-': spec.left = true; break;
    case '+': spec.plus = true; break;
    case ' ': spec.space = true; break;
    case '#': spec.alt = true; break;
    case '0': spec.zero = true; break;
    case '$': spec.group = true; break;
    default: break;
    }
}

inline int Accumulate(int value, char digit, int limit)
{
    const long long next = static_cast<long long>(value) * 10 + (digit - '0');
    return next > limit ? limit : static_cast<int>(next);
}

void ReadStarWidth(Spec& spec, Arguments& args)
{
    const int w = va_arg(args.list, int);
    // A negative width asks for left alignment, as in C: -6 means width 6 with the left flag.
    // INT_MIN is tested first because it cannot be negated.
    if (w < 0) {
        spec.left = true;
        spec.width = (w == INT_MIN || -w > kMaxWidth) ? kMaxWidth : -w;
    } else {
        spec.width = w > kMaxWidth ? kMaxWidth : w;
    }
}

void ReadStarPrecision(Spec& spec, Arguments& args)
{
    const int p = va_arg(args.list, int);
    // A negative argument counts as no precision, as in C, and brings back the conversion's
    // default.
    spec.precision = p < 0 ? -1 : (p > kMaxPrecision ? kMaxPrecision : p);
}

// Runs one conversion; vectorCount is 2-4 for 'v' followed by its size, else 0.
void Convert(Sink& sink, const Spec& spec, char type, int vectorCount, Arguments& args)
{
    switch (type) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b': case 'p':
        ConvertInteger(sink, spec, type, args);
        break;
    case 'c': {
        const char c = static_cast<char>(va_arg(args.list, int));
        Emit(sink, spec, nullptr, 0, &c, 1);
        break;
    }
    case 's': ConvertString(sink, spec, args); break;
    case 'f': FormatDouble(sink, spec, 'f', va_arg(args.list, double)); break;
    // 'g' prints in exponent form here and does not pick the shorter one as in C.
    case 'e': case 'g': FormatDouble(sink, spec, 'e', va_arg(args.list, double)); break;
    case 'E': case 'G': FormatDouble(sink, spec, 'E', va_arg(args.list, double)); break;
    case 'n':
        // The pointer is taken so later arguments stay in step; nothing is stored through it.
        (void)va_arg(args.list, int*);
        break;
    case 'v':
        // Without a size after it, 'v' takes no argument and prints nothing.
        if (vectorCount) ConvertVector(sink, spec, vectorCount, args);
        break;
    case 'z': ConvertFixed(sink, spec, args); break;
    default: break; // B C S Z t w y: no text
    }
}

enum class State { Normal, Percent, Flag, Width, Dot, Precision, Size };

// The directive parser, shared by formatting and by the data-format check. The handler gives:
//   Stop()                 true to end the scan early
//   Literal(c)             an ordinary character (or the '%' of "%%")
//   Literals(s, n)         n ordinary characters
//   StarWidth(spec)        '*' width: an int argument
//   StarPrecision(spec)    '*' precision: an int argument
//   Conversion(spec, type, vectorCount)
template <class Handler>
void Scan(const char* format, Handler& h)
{
    // A directive moves through the states left to right: %-8.3f passes Percent, Flag, Width, Dot
    // and Precision, and the type letter returns it to Normal. A format that ends inside a
    // directive prints nothing for it, so 50% gives 50.
    const char* p = format;
    State state = State::Normal;
    Spec spec;
    while (*p && !h.Stop()) {
        const char c = *p++;
        if (state == State::Normal) {
            if (c == '%') {
                state = State::Percent;
                spec = Spec{};
            } else {
                // The whole run of ordinary characters up to the next directive at once.
                const char* run = p - 1;
                while (*p && *p != '%') ++p;
                h.Literals(run, static_cast<std::size_t>(p - run));
            }
            continue;
        }
        bool end = false;      // the directive is over
        bool ordinary = false; // c does not continue it and is printed
        switch (Classify(c)) {
        case Class::Percent:
            if (state == State::Percent) h.Literal('%'), end = true;
            else ordinary = true;
            break;
        case Class::Flag:
            if (state == State::Percent || state == State::Flag) SetFlag(spec, c), state = State::Flag;
            else ordinary = true;
            break;
        case Class::Zero:
            if (state == State::Percent || state == State::Flag) SetFlag(spec, c), state = State::Flag;
            else if (state == State::Width) spec.width = Accumulate(spec.width, c, kMaxWidth);
            else if (state == State::Dot || state == State::Precision)
                spec.precision = Accumulate(spec.precision, c, kMaxPrecision), state = State::Precision;
            else ordinary = true;
            break;
        case Class::Digit:
            if (state == State::Percent || state == State::Flag || state == State::Width)
                spec.width = Accumulate(spec.width, c, kMaxWidth), state = State::Width;
            else if (state == State::Dot || state == State::Precision)
                spec.precision = Accumulate(spec.precision, c, kMaxPrecision), state = State::Precision;
            else ordinary = true;
            break;
        case Class::Star:
            // The argument is taken as soon as the star is read, which keeps the list order of
            // width, precision and then value.
            if (state == State::Percent || state == State::Flag) h.StarWidth(spec), state = State::Width;
            else if (state == State::Dot) h.StarPrecision(spec), state = State::Precision;
            else ordinary = true;
            break;
        case Class::Dot:
            if (state == State::Percent || state == State::Flag || state == State::Width)
                spec.precision = 0, state = State::Dot;
            else ordinary = true;
            break;
        case Class::Size:
            // The other size letters are accepted without effect, so %ld reads an int and 64-bit
            // values need I64. p[1] is read only after p[0] matched, which keeps the look-ahead
            // inside the string.
            if (c == 'h') spec.bits = 16;
            else if (c == 'I' && p[0] == '6' && p[1] == '4') spec.bits = 64, p += 2;
            state = State::Size;
            break;
        case Class::Type: {
            int vectorCount = 0;
            // Only a digit from 2 to 4 belongs to the directive; in %v5 the 5 stays an ordinary
            // character.
            if (c == 'v' && *p >= '2' && *p <= '4') vectorCount = *p++ - '0';
            h.Conversion(spec, c, vectorCount);
            end = true;
            break;
        }
        case Class::Other:
            ordinary = true;
            break;
        }
        // The unfinished directive is dropped and the character itself printed: %5q gives q.
        if (ordinary) {
            h.Literal(c);
            end = true;
        }
        if (end) state = State::Normal;
    }
}

class Formatter {
public:
    Formatter(Sink& sink, Arguments& args) : mSink(sink), mArgs(args) {}
    bool Stop() const { return mSink.Full(); }
    void Literal(char c) { mSink.Put(c); }
    void Literals(const char* s, std::size_t n)
    {
        // The buffer sink stops at its limit, the debug sink passes everything on: whole runs
        // give the same text as one character at a time.
        for (; n > static_cast<std::size_t>(INT_MAX); n -= static_cast<std::size_t>(INT_MAX), s += INT_MAX)
            mSink.Write(s, INT_MAX);
        mSink.Write(s, static_cast<int>(n));
    }
    void StarWidth(Spec& spec) { ReadStarWidth(spec, mArgs); }
    void StarPrecision(Spec& spec) { ReadStarPrecision(spec, mArgs); }
    void Conversion(const Spec& spec, char type, int vectorCount) { Convert(mSink, spec, type, vectorCount, mArgs); }

private:
    Sink& mSink;
    Arguments& mArgs;
};

int Run(Sink sink, const char* format, va_list arguments)
{
    if (!format) return sink.Finish();
    Arguments args;
    // Working on a copy leaves the caller's list where it was.
    va_copy(args.list, arguments);
    Formatter formatter(sink, args);
    Scan(format, formatter);
    va_end(args.list);
    return sink.Finish();
}

// What a directive takes from the argument list.
enum class ArgumentKind : std::uint8_t { Int, Int64, Double, String, Pointer, Floats2, Floats3, Floats4 };

// Records the argument kinds a format takes, in order; notes a '%n'.
class ArgumentRecorder {
public:
    static constexpr int kMaxArguments = 64;
    // Stops one past the maximum, so a format with exactly 64 arguments is recorded whole and the
    // 65th marks the overflow.
    bool Stop() const { return mCount > kMaxArguments || mHasCount; }
    void Literal(char) {}
    void Literals(const char*, std::size_t) {}
    void StarWidth(Spec&) { Add(ArgumentKind::Int); }
    void StarPrecision(Spec&) { Add(ArgumentKind::Int); }
    // Has to name the same arguments in the same order as Convert takes them. A conversion changed
    // there and not here would let bDataFormatMatches accept a format that reads the list out of
    // step.
    void Conversion(const Spec& spec, char type, int vectorCount)
    {
        switch (type) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b':
            Add(spec.bits == 64 ? ArgumentKind::Int64 : ArgumentKind::Int);
            break;
        case 'c': case 'z': Add(ArgumentKind::Int); break;
        case 'p': Add(ArgumentKind::Pointer); break;
        case 's': Add(ArgumentKind::String); break;
        case 'f': case 'e': case 'g': case 'E': case 'G': Add(ArgumentKind::Double); break;
        case 'n': mHasCount = true; break;
        case 'v':
            if (vectorCount == 2) Add(ArgumentKind::Floats2);
            else if (vectorCount == 3) Add(ArgumentKind::Floats3);
            else if (vectorCount == 4) Add(ArgumentKind::Floats4);
            break;
        default: break;
        }
    }

    bool Overflowed() const { return mCount > kMaxArguments; }
    bool HasCount() const { return mHasCount; }
    int Count() const { return mCount; }
    ArgumentKind At(int i) const { return mKinds[i]; }

private:
    void Add(ArgumentKind kind)
    {
        // Beyond the array only the count goes on, so At may be used only once Overflowed has
        // returned false.
        if (mCount < kMaxArguments) mKinds[mCount] = kind;
        ++mCount;
    }

    ArgumentKind mKinds[kMaxArguments] = {};
    int mCount = 0;
    bool mHasCount = false;
};

} // namespace

int bVSPrintf(bPrintBuffer buffer, const char* format, va_list arguments)
{
    // INT_MAX as the limit means that the caller must provide room for the whole text and its
    // terminator.
    return Run(Sink::Buffer(buffer.buffer, INT_MAX), format, arguments);
}

int bSPrintf(bPrintBuffer buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = bVSPrintf(buffer, format, arguments);
    va_end(arguments);
    return n;
}

int bVSNPrintf(char* buffer, int size, const char* format, va_list arguments)
{
    // Nothing is written for such a size, not even a terminator.
    if (size <= 0) return 0;
    return Run(Sink::Buffer(buffer, size), format, arguments);
}

int bSNPrintf(char* buffer, int size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = bVSNPrintf(buffer, size, format, arguments);
    va_end(arguments);
    return n;
}

bool bDataFormatMatches(const char* dataFormat, const char* expected)
{
    if (!dataFormat || !expected) return false;
    ArgumentRecorder data;
    ArgumentRecorder code;
    Scan(dataFormat, data);
    Scan(expected, code);
    if (data.HasCount() || data.Overflowed() || code.Overflowed()) return false;
    // The data may use fewer arguments than the code passes, but those must be the first ones and
    // of the same kinds: against %s %d, the format %s matches and %d alone does not.
    if (data.Count() > code.Count()) return false;
    for (int i = 0; i < data.Count(); ++i)
        if (data.At(i) != code.At(i)) return false;
    return true;
}

int bVSNPrintfData(char* buffer, int size, const char* dataFormat, const char* expected, va_list arguments)
{
    // The expected format is the fallback because the arguments were passed for it.
    return bVSNPrintf(buffer, size, bDataFormatMatches(dataFormat, expected) ? dataFormat : expected, arguments);
}

int bSNPrintfData(char* buffer, int size, const char* dataFormat, const char* expected, ...)
{
    va_list arguments;
    va_start(arguments, expected);
    const int n = bVSNPrintfData(buffer, size, dataFormat, expected, arguments);
    va_end(arguments);
    return n;
}

int bVPrintfLevel(int level, const char* format, va_list arguments)
{
    return Run(Sink::Debug(level), format, arguments);
}

int bVPrintf(const char* format, va_list arguments) { return bVPrintfLevel(0, format, arguments); }

int bPrintf(const char* format, ...)
{
    const bPrintDebugEnabled enabled = gDebugEnabled.load(std::memory_order_acquire);
    // Asked before any formatting, so a disabled output costs one call. With no hook set nothing
    // is printed, even if a writer is.
    if (!enabled || !enabled()) return 0;
    va_list arguments;
    va_start(arguments, format);
    const int n = bVPrintf(format, arguments);
    va_end(arguments);
    return n;
}

void bSetNumberFormat(char decimalPoint, char separator, int groupSize)
{
    // A group size below 1 turns the separators off.
    gDecimalPoint.store(decimalPoint, std::memory_order_relaxed);
    gSeparator.store(separator, std::memory_order_relaxed);
    gGroupSize.store(groupSize, std::memory_order_relaxed);
}

void bGetNumberFormat(char* decimalPoint, char* separator, int* groupSize)
{
    if (decimalPoint) *decimalPoint = gDecimalPoint.load(std::memory_order_relaxed);
    if (separator) *separator = gSeparator.load(std::memory_order_relaxed);
    if (groupSize) *groupSize = gGroupSize.load(std::memory_order_relaxed);
}

void bSetPrintDebugOutput(bPrintDebugWriter writer, bPrintDebugEnabled enabled)
{
    // Release order pairs with the acquire loads in Flush and bPrintf, so whatever was set up for
    // the hooks before this call is visible to the thread that runs them. With the writer stored
    // first, a thread that sees the new enabled hook also sees the new writer.
    gDebugWriter.store(writer, std::memory_order_release);
    gDebugEnabled.store(enabled, std::memory_order_release);
}
