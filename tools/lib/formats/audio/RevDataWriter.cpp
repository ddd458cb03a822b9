/*
 * Flattens 32 record tables into little-endian words and parses them back, both walking the groups
 * and tables in the same order because the bytes carry no index. With all tables empty the result
 * is 32 zero counts, 128 bytes.
 */
#include "formats/audio/RevDataWriter.h"

#include <cstddef>

namespace nrtools {

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Does no bounds check; ReadRevData tests the remaining size before it reads a count or a table's
// records.
uint32_t GetU32(const std::vector<uint8_t>& in, size_t at)
{
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}
} // namespace

std::vector<uint8_t> WriteRevData(const RevDataDesc& desc)
{
    std::vector<uint8_t> out;
    for (const auto& group : desc.tables)
        for (const auto& table : group) {
            PutU32(out, uint32_t(table.size()));
            for (const RevDataDesc::Record& r : table)
                for (uint32_t w : r)
                    PutU32(out, w);
        }
    return out;
}

bool ReadRevData(const std::vector<uint8_t>& bytes, RevDataDesc* out)
{
    // Filled locally, so *out keeps its old value when a check fails.
    RevDataDesc d;
    size_t at = 0;
    for (auto& group : d.tables)
        for (auto& table : group) {
            if (bytes.size() - at < 4)
                return false;
            const uint32_t n = GetU32(bytes, at);
            at += 4;
            // Dividing the remaining bytes avoids overflow in n * 12 and stops a false count
            // before resize allocates: 30 bytes left admit 2 records.
            if (n > (bytes.size() - at) / 12)
                return false;
            table.resize(n);
            for (RevDataDesc::Record& r : table)
                for (uint32_t& w : r) {
                    w = GetU32(bytes, at);
                    at += 4;
                }
        }
    if (at != bytes.size())
        return false;
    *out = d;
    return true;
}

} // namespace nrtools
