#pragma once
// The core library's string and byte functions.
//
// Characters are 8-bit and compare as signed bytes (128-255 sort below 0). Case folding touches
// 'a'-'z' only. Every function accepts a null string pointer; the behaviour for null is given
// beside each declaration.

#include <cstddef>
#include <cstdint>

// 'a'-'z' to upper case; every other character unchanged.
char bToUpperChar(char ch);

// Length of s; 0 for null.
int bStrLen(const char* s);
// Length + 1 (the terminator included); 0 for null.
int bStrSize(const char* s);

// Copies src including its terminator; returns dst. A null src writes an empty string; a null
// dst writes nothing.
char* bStrCpy(char* dst, const char* src);
// Copies at most n characters, stopping after the terminator; when n is reached first the text
// is not terminated. Returns dst. A null src counts as an empty string.
char* bStrNCpy(char* dst, const char* src, int n);
// Copies at most size - 1 characters and always terminates. A null src or a size of 1 gives an
// empty string; a size of 0 or less writes nothing.
void bSafeStrCpy(char* dst, const char* src, int size);
// dst = a followed by b, terminated; dst may be a. Null a or b counts as empty.
char* bStrCat(char* dst, const char* a, const char* b);

// First position of ch in s (ch = 0 finds the terminator); null when absent or s is null.
char* bStrChr(const char* s, int ch);

// Null sorts first (both null: 0; only a null: -1; only b null: 1); otherwise the difference of
// the first differing characters (signed), 0 when equal.
int bStrCmp(const char* a, const char* b);
// As bStrCmp after folding 'a'-'z'.
int bStrICmp(const char* a, const char* b);
bool bStrIEqual(const char* a, const char* b);

// Bounded compares of at most n characters. Equal strings give 0 and a string that ends early
// compares lower; after a difference in the middle the result is 1 whenever a continues past
// the differing character, else -1 when b does, else the difference of the differing
// characters. This order is relied upon by a database collation, so it is kept exactly.
int bStrNCmp(const char* a, const char* b, int n);
int bStrNICmp(const char* a, const char* b, int n);

// First occurrence of p in s; null when s or p is null or empty.
char* bStrStr(const char* s, const char* p);
// First occurrence ignoring case; an empty p matches at the start of a non-empty s.
char* bStrIStr(const char* s, const char* p);

// In place; return s.
char* bToUpper(char* s);
char* bToLower(char* s);

// '*' matches any run (including none), '?' any one character, others match after folding
// 'a'-'z'; the whole of s must match. A null pattern or s counts as empty.
bool bMatchWildcard(const char* pattern, const char* s);

// "0x" and hexadecimal digits give the unsigned value; otherwise an optional sign and decimal
// digits. Stops at the first character that does not fit; no white space is skipped.
int bAtoI(const char* s);
// Single-precision parse: sign, digits, '.', digits, then 'e'/'E' and an exponent read with
// bAtoI. end (when given) receives the position after the mantissa, or right after the 'e'
// when an exponent follows.
float bAtoF(const char* s, const char** end = nullptr);

// 16-bit strings.
int bWideStrLen(const char16_t* s);
char16_t* bWideStrCpy(char16_t* dst, const char16_t* src);
char16_t* bWideStrNCpy(char16_t* dst, const char16_t* src, int n);

// A copy that is correct whatever the overlap of the two ranges. Nothing happens for n <= 0 or
// a null pointer.
void bOverlappedMemCpy(void* dst, const void* src, int n);

// False when p is not a multiple of alignment (a power of two; 0 counts as 1) or its first byte
// cannot be read. Never faults. Addresses no mapping can have, the program's own segments, the
// calling thread's stack, the C heap's break area and the noted ranges below are answered without
// a system call; other memory is asked of the kernel.
bool bIsValidPointer(const void* p, unsigned alignment);

// Ranges the program keeps mapped and readable until it forgets them (the system blocks its heaps
// are built in): the pointer check trusts them without asking the kernel. A range must be
// forgotten before its memory is given back. Up to 64 ranges are kept; further ones are left to
// the kernel. Any thread may call these.
void bNoteReadableRange(const void* begin, std::size_t size);
void bForgetReadableRange(const void* begin);

// Reverse the byte order of the value at p (any alignment); null is ignored.
void bSwap32InPlace(void* p);
void bSwap16InPlace(void* p);
