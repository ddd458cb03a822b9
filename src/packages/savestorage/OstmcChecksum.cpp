/*
 * Computes the checksum one byte at a time, using a table built at compile time.
 */
#include "packages/savestorage/OstmcChecksum.h"

#include <array>

namespace Ostmc {
namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Entry 1 starts as 0x01000000, reaches the top bit after seven shifts, and the eighth
        // leaves 0x04C11DB7.
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        }
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

uint32_t Checksum(const void* data, size_t length)
{
    if (data == nullptr || length < 4) {
        return 0;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t r = ~((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
    for (size_t i = 4; i < length; ++i) {
        const uint32_t top = r >> 24;
        // The new byte enters at the low end, so no zero bytes are appended after the data.
        r = ((r << 8) | p[i]) ^ kTable[top];
    }
    return ~r;
}

} // namespace Ostmc
