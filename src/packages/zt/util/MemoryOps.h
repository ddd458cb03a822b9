#pragma once
// Memory fill and copy of the core package's own runtime.
#include <cstddef>
#include <cstdint>

namespace zt::core {

// Fills `count` bytes with the pattern's bytes repeated, low byte first (byte i of the range is
// byte i mod 4 of the pattern, also in the tail). Returns the end of the range.
void* MemFill32(void* destination, uint32_t pattern, size_t count);
// MemFill32 with the byte repeated four times.
void* MemSet(void* destination, uint8_t value, size_t count);
void* MemZero(void* destination, size_t count);
// Forward copy of `count` bytes; the ranges must not overlap.
void MemCopy(void* destination, const void* source, size_t count);

} // namespace zt::core
