/*
 * Hashes a C string into at most 28 bits; null gives 0, like the empty string.
 */
#include "game/camera/anim/AnimHash.h"

uint32_t AnimHash(const char* name)
{
    uint32_t h = 0;
    if (name == nullptr)
        return 0;
    for (const char* p = name; *p != '\0'; ++p) {
        // Bytes from 0x80 up subtract: 0xE9 adds -23.
        const int8_t c = static_cast<int8_t>(*p);
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(c));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h = (h & 0x0FFFFFFFu) ^ (g >> 23);
    }
    return h;
}
