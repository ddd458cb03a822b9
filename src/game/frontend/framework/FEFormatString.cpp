/*
 * Writes formatted texts, resolved movie texts and race times as zero-terminated strings that
 * never outgrow their buffer. The formatter and the time writer share one small writer that drops
 * what does not fit; they put the terminating zero themselves once the writing is done. Movie
 * texts take their own path: a lookup goes to FELocalizer, the rest is copied. The time layout is
 * kept for the whole program and read anew at each formatting, so a change shows from the next
 * time on.
 */
#include "game/frontend/framework/FEFormatString.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"

#include <cmath>
#include <cstdio>

namespace {

// A bounded writer: keeps at most size - 1 characters.
struct Out {
    char* buffer;
    size_t size;
    size_t n = 0;
    // Adding to n instead of subtracting from size makes a size of 0 count as full; size - 1 would
    // wrap to a huge number there.
    bool Full() const { return n + 1 >= size; }
    void Put(char c)
    {
        if (!Full())
            buffer[n++] = c;
    }
    void Put(const char* s)
    {
        for (; s != nullptr && *s != '\0' && !Full(); ++s)
            buffer[n++] = *s;
    }
};

void PutInt(Out& out, int64_t v)
{
    char digits[24];
    int k = 0;
    // The magnitude is built in unsigned arithmetic because negating the lowest int64_t would
    // overflow.
    uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    // Runs at least once, so 0 gives a digit. The digits come lowest first: 120 is stored as 0, 2,
    // 1 and written backwards below.
    do {
        digits[k++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        out.Put('-');
    while (k > 0)
        out.Put(digits[--k]);
}

void PutFloat(Out& out, double v, int decimals)
{
    if (!std::isfinite(v)) {
        out.Put(std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf");
        return;
    }
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
    // A number too long for the scratch text is left out whole, not cut: 1e70 with two decimals
    // needs 74 characters and writes nothing.
    if (n > 0 && size_t(n) < sizeof text)
        out.Put(text);
}

} // namespace

size_t FEFormatStringV(char* buffer, size_t size, const char* format, const FEFormatArg* args, size_t count)
{
    if (buffer == nullptr || size == 0)
        return 0;
    Out out{buffer, size};
    for (const char* p = format; p != nullptr && *p != '\0' && !out.Full();) {
        if (p[0] == '{' && p[1] == '{') {
            out.Put('{');
            p += 2;
            continue;
        }
        if (p[0] != '{' || p[1] < '0' || p[1] > '9') {
            out.Put(*p++);
            continue;
        }
        // "{n" then optionally ":type", then "}"; anything else is written as it stands.
        const char* q = p + 1;
        // The index is a single digit. "{12}" takes index 1, then meets "2" where "}" must stand,
        // and comes out as plain text.
        const size_t index = size_t(*q++ - '0');
        char type = 0;
        int decimals = 2;
        if (*q == ':') {
            ++q;
            type = *q;
            if (type == 'd' || type == 's') {
                ++q;
            } else if (type == 'f') {
                ++q;
                if (q[0] == '.' && q[1] >= '0' && q[1] <= '9') {
                    decimals = q[1] - '0';
                    q += 2;
                }
            } else {
                // The mark is needed for "{0:}", where q already stands on the "}" and the test
                // below would otherwise accept it.
                type = '?';
            }
        }
        if (*q != '}' || type == '?') {
            // Only the brace is written; the scan resumes right after it, so "{0:{1}" still fills
            // in argument 1.
            out.Put(*p++);
            continue;
        }
        p = q + 1;
        if (index >= count)
            continue; // beyond the arguments: nothing
        const FEFormatArg& a = args[index];
        switch (type) {
        case 0:
            if (a.kind == FEFormatArg::Int)
                PutInt(out, a.i);
            else if (a.kind == FEFormatArg::Float)
                PutFloat(out, a.f, decimals);
            else
                out.Put(a.s);
            break;
        // A number is cut towards zero (2.9 writes 2). Converting one outside the int64_t range is
        // undefined in C++, so those and the non-finite ones write 0.
        case 'd':
            if (a.kind == FEFormatArg::Int)
                PutInt(out, a.i);
            else if (a.kind == FEFormatArg::Float)
                PutInt(out, std::isfinite(a.f) && std::fabs(a.f) < 9.2e18 ? int64_t(a.f) : 0);
            break;
        case 's':
            if (a.kind == FEFormatArg::Text)
                out.Put(a.s);
            break;
        case 'f':
            if (a.kind == FEFormatArg::Float)
                PutFloat(out, a.f, decimals);
            else if (a.kind == FEFormatArg::Int)
                PutFloat(out, double(a.i), decimals);
            break;
        }
    }
    buffer[out.n] = '\0';
    return out.n;
}

size_t FEResolveMovieText(const char* text, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    if (FEIsLookupText(text)) {
        // "~" and eight hexadecimal digits name the entry by its key (the front end's tree rows
        // and help texts are keys without names); anything else names it.
        uint32_t key = 0;
        size_t digits = 0;
        for (const char* c = text + 1; digits < 9 && *c != '\0'; ++c, ++digits) {
            const char h = *c;
            const int v = h >= '0' && h <= '9' ? h - '0' : (h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1);
            if (v < 0) {
                // 9 stands for "not a key", which a ninth character also reaches. "~0000001F" is
                // key 0x1F, while "~FACE" stops at four digits and is hashed as a name.
                digits = 9;
                break;
            }
            key = (key << 4) | uint32_t(v);
        }
        return FELocalizer::GetString(digits == 8 ? key : bStringHash(text + 1), out, size);
    }
    const char* shown = FEIsFinishedText(text) ? text + 1 : (text != nullptr ? text : "");
    size_t n = 0;
    while (n + 1 < size && shown[n] != '\0') {
        out[n] = shown[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

// ---- times ----

namespace {

FETimeLayout gLayout;

} // namespace

void FESetTimeLayout(const FETimeLayout& layout)
{
    gLayout = layout;
    // Only the pointer is kept, so the prefix text must live as long as the layout is in use.
    if (gLayout.extraPrefix == nullptr)
        gLayout.extraPrefix = "";
}

const FETimeLayout& FEGetTimeLayout() { return gLayout; }

int FormatTimeString(char* buffer, int hours, int minutes, int seconds, int hundredths, int extra, int flags)
{
    if (buffer == nullptr)
        return 0;
    // Compared for equality, so a combination such as 3 or 65 keeps the extra field.
    if (flags == 1 || flags == 2 || flags == 4 || flags == 8 || flags == 16)
        extra = 0;
    auto mag = [](int v, int limit) {
        // Widened before the negation, which would overflow for the lowest int. Values are clamped
        // without a carry: 75 seconds show as 59.
        const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
        return int(a > limit ? limit : a);
    };
    hours = mag(hours, 99999);
    minutes = mag(minutes, 59);
    seconds = mag(seconds, 59);
    hundredths = mag(hundredths, 99);

    Out out{buffer, size_t(kFETimeTextSize)};
    if (extra != 0)
        out.Put(gLayout.extraPrefix);
    if ((flags & kFETimeSigned) != 0 || gLayout.alwaysSigned)
        out.Put((flags & kFETimeMinus) != 0 ? '-' : '+');
    else if ((flags & kFETimeMinus) != 0)
        out.Put('-');
    char text[32];
    // One hour, 1 minute, 5 seconds and 7 hundredths give "1:01:05.07"; without the hour it is
    // "1:05.07".
    if (hours != 0) {
        std::snprintf(text, sizeof text, "%d%c%02d%c%02d%c%02d", hours, gLayout.hoursSeparator, minutes,
                      gLayout.minutesSeparator, seconds, gLayout.hundredthsSeparator, hundredths);
    } else if (minutes == 0 && (flags & kFETimeUnderMinute) != 0) {
        std::snprintf(text, sizeof text, "%d%c%02d", seconds, gLayout.hundredthsSeparator, hundredths);
    } else {
        std::snprintf(text, sizeof text, "%d%c%02d%c%02d", minutes, gLayout.minutesSeparator, seconds,
                      gLayout.hundredthsSeparator, hundredths);
    }
    out.Put(text);
    buffer[out.n] = '\0';
    return int(out.n);
}

void FEInstallTimeFormatter() { SetTimeFormatter(&FormatTimeString); }
