/*
 * Computes two table-driven checksums, one shifting left and one reflected, with tables built at
 * compile time. The 16-bit one can be continued over several buffers by passing the last result as
 * the initial value; the 32-bit one needs all bytes in one call.
 */
#include "packages/ostrel/file/OstrelChecksum.h"

#include "packages/byteio/ByteReader.h"

#include <array>

namespace {

// Entry i is what remains after the top byte i has been shifted out bit by bit; entry 1 is
// therefore the polynomial itself, 0x04C11DB7.
constexpr std::array<uint32_t, 256> MakeTable32()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint16_t, 256> MakeTable16()
{
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
        t[i] = uint16_t(c);
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable32 = MakeTable32();
constexpr std::array<uint16_t, 256> kTable16 = MakeTable16();

} // namespace

uint32_t ostrel_crc32(const void* bytes, size_t n)
{
    byteio::ByteReader r(bytes, n);
    if (!r.Has(0, 4))
        return 0;
    const uint8_t* p = r.Data();
    uint32_t crc = ~r.U32BE(0); // the first four bytes, big-endian, start the register
    for (size_t i = 4; i < n; ++i)
        crc = ((crc << 8) | p[i]) ^ kTable32[crc >> 24];
    return ~crc;
}

uint16_t ostrel_crc16(const void* bytes, size_t n, uint16_t initial)
{
    uint16_t crc = initial;
    if (!bytes)
        return crc;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ kTable16[(crc ^ p[i]) & 0xFF]);
    return crc;
}
