#pragma once
// The 64-bit key of a name, used by the 8-byte name fields of the script bridge: Bob Jenkins'
// 64-bit hash (24-byte blocks) of the name's bytes with the initial value 0xABCDEF0011223344.
#include <cstddef>
#include <cstdint>

constexpr uint64_t kHashedName64Seed = 0xABCDEF0011223344ull;

// The hash of `length` bytes with `level` as the initial value.
uint64_t bHash64(const uint8_t* bytes, std::size_t length, uint64_t level);
// 0 for a null or empty string.
uint64_t HashedName64(const char* name);
