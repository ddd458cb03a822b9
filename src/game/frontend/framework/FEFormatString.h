#pragma once
// The front end's text formatter. A format holds place-holders "{n:t}" that name argument n
// (0-9) and its type: "d" an integer, "s" a text, "f.0" .. "f.3" a number with that many
// decimals ("f" alone: 2). "{{" writes "{". Arguments are typed (integers, numbers, texts), so a
// format from a language pack is never a printf format: a place-holder beyond the arguments, or of
// a type that does not match, reads nothing and writes nothing. The output is always bounded and
// terminated.
//
// A localised text that begins with "^" is a finished text (the movie shows it as it stands); one
// that begins with "~" names a localisation entry that the movie looks up itself.
#include "game/frontend/framework/FELocalizer.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One argument of the formatter.
struct FEFormatArg {
    enum Kind : uint8_t { Int, Float, Text } kind;
    union {
        int64_t i;
        double f;
        const char* s;
    };
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FEFormatArg(T v) : kind(Int), i(static_cast<int64_t>(v)) {}
    FEFormatArg(float v) : kind(Float), f(v) {}
    FEFormatArg(double v) : kind(Float), f(v) {}
    FEFormatArg(const char* v) : kind(Text), s(v) {}
    FEFormatArg(char* v) : kind(Text), s(v) {}
};

// Formats `format` into `buffer` of `size` bytes: at most size - 1 characters and a terminating
// zero (nothing at all when size is 0). Returns the characters written. A null format writes "".
size_t FEFormatStringV(char* buffer, size_t size, const char* format, const FEFormatArg* args, size_t count);

template <typename... A>
size_t FEFormatStringN(char* buffer, size_t size, const char* format, const A&... values)
{
    if constexpr (sizeof...(A) == 0) {
        return FEFormatStringV(buffer, size, format, nullptr, 0);
    } else {
        const FEFormatArg args[] = {FEFormatArg(values)...};
        return FEFormatStringV(buffer, size, format, args, sizeof...(A));
    }
}

// Into an array of known size only.
template <size_t N, typename... A>
size_t FEFormatString(char (&buffer)[N], const char* format, const A&... values)
{
    return FEFormatStringN(buffer, N, format, values...);
}

// The localised text of `key` (FELocalizer::GetString) as the format.
template <size_t N, typename... A>
size_t FEFormatLocalized(char (&buffer)[N], uint32_t key, const A&... values)
{
    return FEFormatStringN(buffer, N, FELocalizer::GetString(key), values...);
}

// True for a text the movie shows as it stands ("^...") and one that names an entry the movie
// looks up ("~...").
inline bool FEIsFinishedText(const char* text) { return text != nullptr && text[0] == '^'; }
inline bool FEIsLookupText(const char* text) { return text != nullptr && text[0] == '~'; }
// The text a movie shows for `text`: a finished text without its "^", the localised text of the
// entry a "~" names (bStringHash of the name after it; "~" and eight upper-case hexadecimal
// digits give the key itself), else the text as it stands. Copied into
// `out` (`size` bytes, always terminated); returns the characters written.
size_t FEResolveMovieText(const char* text, char* out, size_t size);

// ---- times ----

// Flags of FormatTimeString.
inline constexpr int kFETimeMinus = 1;        // a leading minus sign
inline constexpr int kFETimeSigned = 2;       // a sign in every case ("+" unless bit 0)
inline constexpr int kFETimeUnderMinute = 64; // a time under a minute: the minutes are left out
inline constexpr int kFETimeTextSize = 30;

// The time layout: "H:MM:SS.hh" with the hours only when not 0 ("M:SS.hh" then; "S.hh" with flag
// 64 when the minutes are 0 too). A layout may ask for a sign in every case and carries the
// prefix text an extra field puts before the time.
struct FETimeLayout {
    char hoursSeparator = ':';
    char minutesSeparator = ':';
    char hundredthsSeparator = '.';
    bool alwaysSigned = false;
    const char* extraPrefix = ""; // shown when the extra field is not 0
};
void FESetTimeLayout(const FETimeLayout& layout);
const FETimeLayout& FEGetTimeLayout();

// Writes the time into `buffer` (at least kFETimeTextSize bytes): at most 29 characters and a
// terminating zero; returns the characters written. A flags value of exactly 1, 2, 4, 8 or 16
// sets the extra field to 0. Negative parts are taken by their magnitude; the fields are clamped
// to their ranges (hours to 0..99999).
int FormatTimeString(char* buffer, int hours, int minutes, int seconds, int hundredths, int extra, int flags);
// Installs FormatTimeString as Timer::PrintToString's formatter (done at start-up).
void FEInstallTimeFormatter();
