#pragma once
// The core package's printf-style formatter. Its directives are its own (not the C library's):
// '%', one optional flag (- 0 space # +), a width (digits or *), a precision (. digits; 6
// when absent, at most 10, floating conversions only), the size prefix I64 for d i u x X, and
// a conversion out of % c d i u x X o p s S e E f g G. Any other conversion character takes
// one argument and writes nothing. %n takes its pointer argument and stores nothing: format
// texts may come from data, so no directive ever writes through an argument.
#include <cstdarg>
#include <cstddef>

namespace zt::core {

// Unbounded: writes every character and a terminator; the caller sizes the buffer. Returns
// the number of characters written (0 for a null or empty format).
int SPrintf(char* buffer, const char* format, ...);
int VSPrintf(char* buffer, const char* format, va_list args);

// Bounded by `capacity` bytes including the terminator, which is always written (capacity 0:
// nothing is written and the result is -1). Returns the number of characters when the whole
// text fitted with room to spare (fewer than capacity - 1 characters), otherwise -1 with the
// text cut at capacity - 1 characters.
int SNPrintf(char* buffer, size_t capacity, const char* format, ...);
int VSNPrintf(char* buffer, size_t capacity, const char* format, va_list args);

} // namespace zt::core
