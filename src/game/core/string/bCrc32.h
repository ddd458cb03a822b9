#pragma once
// The POSIX cksum CRC-32: polynomial 0x04C11DB7, most significant bit first, not reflected.
// The data bytes are followed by the length, least significant byte first, while it is
// non-zero; the result is inverted. Callers start from 0xFFFFFFFF.

#include <cstdint>

// A length of 0 or less (or null data) returns ~start.
std::uint32_t bCrc32(const void* data, int length, std::uint32_t start);
