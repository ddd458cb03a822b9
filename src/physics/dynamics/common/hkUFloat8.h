#pragma once
// The unsigned 8-bit float: a code is an index into one ascending table of 256 reals. Entries 0
// to 7 are 0.00 to 0.07; entries 8 to 255 grow geometrically from 0.075 to 1000002. Motions keep
// their velocity limits in it and contact points their friction and impulse limits.
#include <cstdint>

namespace hkUFloat8 {
enum : int { NUM_ENTRIES = 256 };

// The table, built once on first use.
const float* getEncodeTable();
// The value of a code.
float decode(uint8_t code);
} // namespace hkUFloat8

// The index of the first table entry not below value (bisection over the float bits compared as
// integers). Values at or below 0 (and NaN) give 0; values above the last entry give 255.
uint8_t UFloat8Encode(float value);
