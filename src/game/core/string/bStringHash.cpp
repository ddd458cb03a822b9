#include "game/core/string/bStringHash.h"

std::uint32_t bStringHashContinue(const char* s, std::uint32_t h)
{
    if (!s) return h;
    for (; *s; ++s) h = h * 33u + static_cast<unsigned char>(*s);
    return h;
}

std::uint32_t bStringHash(const char* s) { return bStringHashContinue(s, kStringHashStart); }

std::uint32_t bStringHashUpper(const char* s)
{
    std::uint32_t h = kStringHashStart;
    if (!s) return h;
    for (; *s; ++s) {
        char c = *s;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
        // A signed byte widened to 32 bits: adding it is adding byte - 256 for 128-255.
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}
