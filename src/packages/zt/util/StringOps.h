#pragma once
// Zero-terminated text operations and integer-to-text conversion of the core package.
// Comparisons treat bytes as signed characters and return 1, 0 or -1.
#include <cstddef>
#include <cstdint>

namespace zt::core {

char* StrCpy(char* destination, const char* text);
char* StrCat(char* destination, const char* text);
int StrCmp(const char* a, const char* b);
// Case folding only between an upper- and a lower-case ASCII letter: the first is moved to the
// other's case. Nothing else folds, so 'A' < '_' < 'a'.
int StrICmp(const char* a, const char* b);
// As StrICmp over at most n characters (n = 0 gives 0).
int StrNICmp(const char* a, const char* b, size_t n);
size_t StrLen(const char* text);
// The last occurrence of `c` (searching for 0 finds the terminator), or null.
const char* StrRChr(const char* text, int c);
// Copies at most n characters, stopping after the terminator; no padding, and no terminator
// when the source has n or more characters.
char* StrNCpy(char* destination, const char* source, size_t n);
// The first occurrence of `c` in a 16-bit text (0 finds the terminator), or null.
const char16_t* WcsChr(const char16_t* text, char16_t c);

// Base 10 writes a signed value; other bases write it as unsigned, digits '0' + d. A base
// below 2 or above 36 is taken as 10. The buffer needs 34 bytes for base 2.
char* IntToString(int32_t value, char* buffer, int base);
// Signed only in base 10 with `isUnsigned` clear. The buffer needs 66 bytes for base 2.
char* Int64ToString(int64_t value, char* buffer, int base, bool isUnsigned);

} // namespace zt::core
