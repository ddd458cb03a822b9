#pragma once
// Formats a 16-bit format text the way the platform's wide printf reads it (%s and %ls take
// 16-bit text, %hs and %S narrow text, %c a 16-bit unit) and narrows every resulting unit to its
// low byte. %n writes nothing. The result is cut to capacity - 1 characters and terminated.
#include <cstdarg>
#include <cstddef>

void ostrel_wide_format(char* out, size_t capacity, const char16_t* format, va_list arguments);
