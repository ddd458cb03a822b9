#pragma once
// The core library's formatted output: one printf engine with two sinks, a caller's buffer with
// a size limit and the debug output.
//
// Directive: '%' [flags] [width] ['.' precision] [size] type.
//   flags      '-' left-justify, '+' always a sign, ' ' space for non-negative numbers,
//              '#' alternate form, '0' pad with zeros, '$' group digits (and, for floating
//              values, use the number format's decimal point)
//   width      digits or '*' (an int argument; negative sets '-' and uses the magnitude)
//   precision  digits or '*' (an int argument; negative means none)
//   size       'h' 16-bit, 'I64' 64-bit, 'l' nothing; 'F', 'L', 'N' accepted and ignored
//   types      d i u o x X b (binary) p c s f e E g G (g = e, G = E) n
//              v2 v3 v4  a pointer to 2-4 floats, printed "[%*.*f,...]" (width 8 and
//                        precision 2 when neither is given)
//              z         a 32-bit 16.16 fixed-point value (precision default 2)
//              B C S Z t w y print nothing
// '%' after '%' prints '%'. A character that cannot continue a directive ends it and is printed
// as it is. Floating values have a default precision of 3 and an exponent of exactly three
// digits ("1.500e+003"); results are computed in double precision step by step and are the same
// on every run.
//
// Safety rules of this engine:
// - '%n' never stores anything: format strings may come from data (localised texts), and a
//   directive that writes through an argument is a write primitive for whoever wrote the
//   data. The directive takes its pointer argument and produces no text.
// - '%s' prints "(null)" for a null pointer and "(badptr)" for one whose first byte cannot be
//   read; '%v' prints "(badptr)" when its floats cannot be read.
// - Precisions above kMaxPrecision are treated as kMaxPrecision, widths above kMaxWidth as
//   kMaxWidth, so one directive's text stays bounded.
// - Format texts that come from data go through bSNPrintfData, which uses them only when
//   bDataFormatMatches says they take the code's arguments safely.
// - bSPrintf into a char array is bounded by the array's size. Through a plain pointer it has
//   no limit: use bSNPrintf wherever the size is known.

#include <cstdarg>
#include <cstddef>

inline constexpr int kMaxPrecision = 512;
inline constexpr int kMaxWidth = 1 << 20;

// A buffer of unknown size. Its constructor stands between a char array and the unbounded
// forms, so that an array argument picks the bounded overloads below.
struct bPrintBuffer {
    bPrintBuffer(char* p) : buffer(p) {}
    char* buffer;
};

// No size limit (the limit is the largest positive int). Return the characters written.
int bSPrintf(bPrintBuffer buffer, const char* format, ...);
int bVSPrintf(bPrintBuffer buffer, const char* format, va_list arguments);

// At most size - 1 characters, always terminated; a size of 0 or less writes nothing and
// returns 0. Return the characters written. A null buffer only counts them (within the limit).
int bSNPrintf(char* buffer, int size, const char* format, ...);
int bVSNPrintf(char* buffer, int size, const char* format, va_list arguments);

// Whether a format taken from data (a localised text, a script) may stand in for the code's own
// format expected: it has no '%n' and takes no more arguments than expected, each of the same
// kind (int, 64-bit int, double, string, pointer, float vector) in the same order. Fewer
// arguments are fine: the rest are ignored. False for a null format.
bool bDataFormatMatches(const char* dataFormat, const char* expected);

// bSNPrintf with a format from data: dataFormat when bDataFormatMatches, else expected.
int bSNPrintfData(char* buffer, int size, const char* dataFormat, const char* expected, ...);
int bVSNPrintfData(char* buffer, int size, const char* dataFormat, const char* expected, va_list arguments);

// Into a char array: bounded by the array's size.
template <std::size_t N>
int bSPrintf(char (&buffer)[N], const char* format, ...)
{
    static_assert(N <= 0x7FFFFFFF);
    va_list arguments;
    va_start(arguments, format);
    const int n = bVSNPrintf(buffer, static_cast<int>(N), format, arguments);
    va_end(arguments);
    return n;
}

template <std::size_t N>
int bVSPrintf(char (&buffer)[N], const char* format, va_list arguments)
{
    static_assert(N <= 0x7FFFFFFF);
    return bVSNPrintf(buffer, static_cast<int>(N), format, arguments);
}

// To the debug output with level 0. bPrintf formats only while debug printing is enabled and
// returns 0 otherwise; bVPrintf always formats (the debug output drops the text while
// printing is off). Return the characters formatted.
int bPrintf(const char* format, ...);
int bVPrintf(const char* format, va_list arguments);
// The same with a chosen debug level.
int bVPrintfLevel(int level, const char* format, va_list arguments);

// Decimal point, group separator and group size used under '$' (defaults '.', ',' and 3; a
// group size below 1 turns grouping off).
void bSetNumberFormat(char decimalPoint, char separator, int groupSize);
void bGetNumberFormat(char* decimalPoint, char* separator, int* groupSize);

// Where debug-sink text goes. The debug-output service registers its writer (level, text) and
// its on/off switch at start-up; until then debug printing is off and the text is dropped.
// Text reaches the writer in pieces of at most 127 characters, each terminated.
using bPrintDebugWriter = int (*)(int level, const char* text);
using bPrintDebugEnabled = bool (*)();
void bSetPrintDebugOutput(bPrintDebugWriter writer, bPrintDebugEnabled enabled);
