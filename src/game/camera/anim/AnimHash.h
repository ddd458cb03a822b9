#pragma once
// The animation system's name hash (animation, controller-definition, skeleton-part and
// descriptor names): h = (h << 4) + c over the string's bytes taken as signed 8-bit values, the top
// nibble folded back in (h & 0x0FFFFFFF) ^ (nibble >> 23) after every byte. The empty string is 0.
#include <cstdint>

uint32_t AnimHash(const char* name);
