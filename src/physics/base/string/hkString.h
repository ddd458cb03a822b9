#pragma once
// The SDK's string and memory functions. Everything is ASCII: case folding touches only A-Z
// and a-z. Comparisons answer -1, 0 or 1.
#include <cstdarg>

#include "physics/base/container/hkArray.h"
#include "physics/base/system/hkBaseTypes.h"

enum ReplaceScope : int { REPLACE_FIRST = 0, REPLACE_ALL = 1 };

inline char hkCharToUpper(char c)
{
    return uint8_t(uint8_t(c) - 'a') <= 25 ? char(c - 32) : c;
}
inline char hkCharToLower(char c)
{
    return uint8_t(uint8_t(c) - 'A') <= 25 ? char(c + 32) : c;
}

// Bounded formatting: the character count, or -1 when the text needs more than size bytes
// (a text of exactly size characters, which leaves no room for the terminator, answers size).
// The buffer is always terminated within its size.
int hkStringFormatV(char* buffer, int size, const char* format, va_list args);
int hkStringFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formatting into a buffer of size bytes: cut to fit and always terminated; returns the number
// of characters stored.
int hkStringPrint(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

int hkStringCompare(const char* a, const char* b);
int hkStringCompareN(const char* a, const char* b, int n);
int hkStringCompareNoCase(const char* a, const char* b);
int hkStringCompareNoCaseN(const char* a, const char* b, int n);
void hkStringCopy(char* dst, const char* src);
// strncpy's rules: pads with zeros up to n and leaves no terminator when src is n or longer.
void hkStringCopyN(char* dst, const char* src, int n);
int hkStringLength(const char* s);
// Automatic base: "0x" hexadecimal, a leading 0 octal, else decimal.
uint32_t hkStringToInt(const char* s);
float hkStringToReal(const char* s);
const char* hkStringFind(const char* s, const char* pattern);
const char* hkStringFindChar(const char* s, char c);
const char* hkStringFindLastChar(const char* s, char c);
char* hkStringToLower(char* s);
char* hkStringToUpper(char* s);

void hkMemCopy(void* dst, const void* src, int n);
void hkMemMove(void* dst, const void* src, int n);
void hkMemSet(void* dst, int byte, int n);
// Four bytes at a time while they are equal, then byte by byte as unsigned values.
int hkMemCompare(const void* a, const void* b, int n);

// Appends the offset of every (or only the first) non-overlapping occurrence of pattern in
// text; true when one was found. An empty pattern matches nothing.
hkBool hkStringFindAll(const char* text, const char* pattern, hkArray<int>& indices, int scope);

// Copies in thread memory (allocateSized, string tag); the owner frees them with deallocateSized.
char* hkStringDuplicate(const char* s);
char* hkStringDuplicateN(const char* s, int maxChars);
