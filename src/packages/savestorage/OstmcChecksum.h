#pragma once
// Checksum of the save files: a most-significant-bit-first CRC-32 (polynomial 0x04C11DB7) whose
// register is seeded with the complement of the first four bytes read big-endian, so four
// bytes check to themselves ("abcd" gives 0x61626364). Fewer than four bytes give 0.
#include <cstddef>
#include <cstdint>

namespace Ostmc {

uint32_t Checksum(const void* data, size_t length);

} // namespace Ostmc
