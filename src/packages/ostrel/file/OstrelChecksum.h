#pragma once
// Checksums of the platform core's file system: a 32-bit CRC over the file-cache index and a
// 16-bit CRC over partly copied cache files.
#include <cstddef>
#include <cstdint>

// CRC of polynomial 0x04C11DB7, most significant bit first, computed by shifting every byte
// through the register: the register starts as the inverse of the first four bytes (read
// big-endian), each further byte b gives crc = ((crc << 8) | b) ^ T[crc >> 24], and the result is
// inverted. Fewer than four bytes give 0.
uint32_t ostrel_crc32(const void* bytes, size_t n);

// Reflected CRC of polynomial 0xA001 from `initial`: crc = (crc >> 8) ^ T[(crc ^ b) & 0xFF]; no
// final inversion.
uint16_t ostrel_crc16(const void* bytes, size_t n, uint16_t initial);
