#include "physics/base/stream/hkCrc32StreamWriter.h"

#include <cstring>

namespace {
// The byte step for every byte value, and seven further tables that advance the step over the
// following bytes, so eight bytes are folded per lookup round (the same CRC as the byte loop).
struct Crc32Tables {
    uint32_t entry[8][256];
    Crc32Tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            entry[0][i] = hkCrc32ByteStep(i);
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int t = 1; t < 8; ++t) {
                const uint32_t prev = entry[t - 1][i];
                entry[t][i] = entry[0][prev & 0xFF] ^ (prev >> 8);
            }
        }
    }
};
const Crc32Tables& tables()
{
    static const Crc32Tables t;
    return t;
}
} // namespace

uint32_t hkCrc32ByteStep(uint32_t index)
{
    uint32_t v = index & 0xFF;
    for (int k = 0; k < 8; ++k) {
        v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    }
    return v;
}

int hkCrc32StreamWriter::write(const void* buffer, int count)
{
    if (count <= 0) {
        return 0;
    }
    const auto& t = tables().entry;
    const auto* p = static_cast<const unsigned char*>(buffer);
    uint32_t s = m_state;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p + i, 4);
        std::memcpy(&hi, p + i + 4, 4);
        lo ^= s; // little-endian: the first byte meets the low byte of the state
        s = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; i < count; ++i) {
        s = t[0][(s ^ p[i]) & 0xFF] ^ (s >> 8);
    }
    m_state = s;
    return count;
}
