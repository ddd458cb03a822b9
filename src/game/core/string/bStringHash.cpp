#include "game/core/string/bStringHash.h"

#include <cstring>

namespace {

constexpr std::uint32_t Power33(int n)
{
    std::uint32_t p = 1;
    while (n-- > 0) p *= 33u;
    return p;
}

} // namespace

std::uint32_t bStringHashContinue(const char* s, std::uint32_t h)
{
    if (!s) return h;
    return bStringHashBytes(s, std::strlen(s), h);
}

std::uint32_t bStringHashBytes(const char* s, std::size_t n, std::uint32_t h)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    // Eight steps at once: h * 33^8 + b0 * 33^7 + ... + b7 is what eight single steps give (all
    // modulo 2^32), and its products do not wait for one another as the single steps do.
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t high = p[0] * Power33(7) + p[1] * Power33(6) + p[2] * Power33(5) + p[3] * Power33(4);
        const std::uint32_t low = p[4] * Power33(3) + p[5] * Power33(2) + p[6] * 33u + p[7];
        h = h * Power33(8) + (high + low);
    }
    for (; n > 0; --n, ++p) h = h * 33u + *p;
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
