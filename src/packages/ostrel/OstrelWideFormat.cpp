/*
 * Turns a 16-bit format and its arguments into narrow text by rebuilding one conversion at a time
 * as a narrow printf spec and handing it to snprintf. The main loop copies plain units straight to
 * Output, gathers flags, width, precision and length after a '%', then picks the argument type
 * from length and conversion letter. Narrow formats that single value and Output appends it,
 * dropping what no longer fits. Arguments are taken strictly in format order, so each branch must
 * consume exactly the type the caller passed.
 */
#include "packages/ostrel/OstrelWideFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Bounded writer over the caller's buffer. length stays at or below capacity - 1, so the
// terminator written at the end always has room; this needs a capacity of at least 1, which the
// caller checks first.
struct Output {
    char* out;
    size_t capacity;
    size_t length = 0;

    void Put(char16_t unit)
    {
        // With capacity 4, units are stored at lengths 0, 1 and 2 and everything later is dropped
        // without an error.
        if (length + 1 < capacity)
            out[length++] = static_cast<char>(unit & 0xFF);
    }
    void Put(const std::string& text)
    {
        // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended on its
        // way to char16_t.
        for (char c : text)
            Put(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
};

// Formats one value in two snprintf passes, the first only measuring. The value arrives as a
// parameter because va_arg may be evaluated just once per argument. An empty result (%.0d of 0) or
// a failed conversion adds nothing.
template <typename T>
std::string Narrow(const std::string& spec, T value)
{
    const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (size <= 0)
        return {};
    // One extra byte takes snprintf's terminator; the resize below drops it again. The length
    // comes from the count, so a %c of 0 still yields one character.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), spec.c_str(), value);
    text.resize(static_cast<size_t>(size));
    return text;
}

bool IsFlag(char16_t c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

} // namespace

void ostrel_wide_format(char* out, size_t capacity, const char16_t* format, va_list arguments)
{
    if (!out || capacity == 0)
        return;
    Output output{out, capacity};
    if (!format) {
        out[0] = '\0';
        return;
    }
    // Working on a copy leaves the caller's list where it was. Every path after va_copy must reach
    // va_end below, so the loop is left by break and not by return.
    va_list args;
    va_copy(args, arguments);
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            output.Put(*p++);
            continue;
        }
        const char16_t* start = p++;
        // Flags, width and precision go to the narrow formatter unchanged.
        std::string spec = "%";
        // '0' counts as a flag, so in %08d the zero is taken here and the 8 is read as the width.
        while (*p && IsFlag(*p))
            spec += static_cast<char>(*p++);
        if (*p == u'*') {
            // A negative width argument comes out as a minus sign and digits: -5 gives %-5d, which
            // left-aligns.
            spec += std::to_string(va_arg(args, int));
            ++p;
        } else {
            while (IsDigit(*p))
                spec += static_cast<char>(*p++);
        }
        // -1 means no precision was given, while a lone '.' means 0. The number is kept apart from
        // spec because the 16-bit text branch needs it to limit its own copy.
        int precision = -1;
        if (*p == u'.') {
            spec += '.';
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                spec += std::to_string(precision);
                ++p;
            } else {
                while (IsDigit(*p)) {
                    precision = precision * 10 + (*p - u'0');
                    // The cap keeps the next multiplication by ten inside int, however many digits
                    // follow; spec still receives the digits as written.
                    if (precision > 1 << 20)
                        precision = 1 << 20;
                    spec += static_cast<char>(*p++);
                }
            }
        }
        // Length: hh h l ll L z j t w I64 I32.
        std::string length;
        // Two-letter lengths are tried before single ones, otherwise %lld would be read as l with
        // conversion 'l'. The && chains stop at the terminator, so nothing past it is read. I32
        // leaves length empty, which selects a plain int.
        if (p[0] == u'h' && p[1] == u'h') { length = "hh"; p += 2; }
        else if (p[0] == u'l' && p[1] == u'l') { length = "ll"; p += 2; }
        else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') { length = "ll"; p += 3; }
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') { p += 3; }
        else if (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'w') {
            length = std::string(1, static_cast<char>(*p++));
        }
        const char16_t conversion = *p;
        if (!conversion) {
            // The format ended inside a conversion, so its text is copied as it stands: "50%"
            // prints "50%". The break leaves the while loop, so va_end and the terminator still
            // follow.
            for (; start < p; ++start)
                output.Put(*start);
            break;
        }
        ++p;
        switch (conversion) {
        case u'%':
            output.Put(u'%');
            break;
        case u'd': case u'i': case u'u': case u'o': case u'x': case u'X': {
            const bool isSigned = conversion == u'd' || conversion == u'i';
            const std::string conv(1, static_cast<char>(conversion));
            // The length decides how wide an argument is read. Types shorter than int arrive
            // promoted, so hh and h read an int and snprintf does the shortening: %hhd of 257
            // prints 1.
            if (length == "ll" || length == "j" || length == "L")
                output.Put(isSigned ? Narrow(spec + "ll" + conv, va_arg(args, long long))
                                    : Narrow(spec + "ll" + conv, va_arg(args, unsigned long long)));
            else if (length == "l" || length == "z" || length == "t")
                output.Put(isSigned ? Narrow(spec + "l" + conv, va_arg(args, long))
                                    : Narrow(spec + "l" + conv, va_arg(args, unsigned long)));
            else
                output.Put(isSigned ? Narrow(spec + (length == "w" ? "" : length) + conv, va_arg(args, int))
                                    : Narrow(spec + (length == "w" ? "" : length) + conv, va_arg(args, unsigned)));
            break;
        }
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A': {
            const std::string conv(1, static_cast<char>(conversion));
            if (length == "L")
                output.Put(Narrow(spec + "L" + conv, va_arg(args, long double)));
            else
                output.Put(Narrow(spec + conv, va_arg(args, double)));
            break;
        }
        case u'c': case u'C': {
            const int unit = va_arg(args, int);
            const bool narrow = length == "h" || (conversion == u'C' && length.empty());
            output.Put(Narrow(spec + "c", static_cast<int>(narrow ? (unit & 0xFF) : (static_cast<char16_t>(unit) & 0xFF))));
            break;
        }
        case u's': case u'S': {
            // An explicit length wins over the letter's case, so %lS takes 16-bit text although a
            // bare %S takes narrow text.
            const bool narrow = length == "h" || (conversion == u'S' && length.empty());
            std::string text;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                text = s ? s : "(null)";
            } else {
                const char16_t* s = va_arg(args, const char16_t*);
                if (!s)
                    text = "(null)";
                else
                    for (size_t i = 0; s[i] && (precision < 0 || i < static_cast<size_t>(precision)); ++i)
                        text += static_cast<char>(s[i] & 0xFF);
            }
            output.Put(Narrow(spec + "s", text.c_str()));
            break;
        }
        case u'p':
            output.Put(Narrow(spec + "p", va_arg(args, void*)));
            break;
        case u'n':
            // The pointer is still taken from the list, so the conversions after it read their own
            // arguments.
            va_arg(args, void*); // never written: a format must not store through an argument
            break;
        default:
            // An unknown conversion is copied from its '%' on, so %5y prints "%5y". It consumes no
            // argument beyond those a '*' already took.
            for (; start < p; ++start)
                output.Put(*start);
            break;
        }
    }
    va_end(args);
    out[output.length] = '\0';
}
