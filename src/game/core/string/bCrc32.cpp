/*
 * Computes the checksum a byte at a time through a table built at compile time, running first over
 * the data and then over its length.
 */
#include "game/core/string/bCrc32.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        // For i = 1 the set bit reaches the top after seven shifts, so the eighth leaves t[1] =
        // 0x04C11DB7.
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

inline std::uint32_t Step(std::uint32_t h, std::uint8_t byte) { return (h << 8) ^ kTable[(h >> 24) ^ byte]; }

} // namespace

std::uint32_t bCrc32(const void* data, int length, std::uint32_t start)
{
    if (length <= 0 || !data) return ~start;
    std::uint32_t h = start;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < length; ++i) h = Step(h, p[i]);
    // A length of 300 (0x12C) feeds 0x2C, then 0x01.
    for (auto n = static_cast<std::uint32_t>(length); n != 0; n >>= 8) h = Step(h, static_cast<std::uint8_t>(n));
    return ~h;
}
