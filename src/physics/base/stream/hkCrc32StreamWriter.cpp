#include "physics/base/stream/hkCrc32StreamWriter.h"

namespace {
// The 256 values of the byte step, computed once by the step itself.
struct Crc32Table {
    uint32_t entry[256];
    Crc32Table()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            entry[i] = hkCrc32ByteStep(i);
        }
    }
};
const Crc32Table& table()
{
    static const Crc32Table t;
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
    const uint32_t* t = table().entry;
    const auto* p = static_cast<const unsigned char*>(buffer);
    uint32_t s = m_state;
    for (int i = 0; i < count; ++i) {
        s = t[(s ^ p[i]) & 0xFF] ^ (s >> 8);
    }
    m_state = s;
    return count;
}
