/*
 * Builds two kinds of fixed-size record table the same way: a zero-filled payload of count times
 * record size, a few words set in each record, and a ChunkWriter wrapping the result. Bytes that
 * no field covers stay zero.
 */
#include "formats/KeyedTableWriter.h"

#include "formats/ChunkWriter.h"

namespace nrtools {
namespace {
// Writes in place, so the buffer must already reach at + 4.
void KeyedPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
} // namespace

std::vector<uint8_t> WriteKeyedRecordChunk(const std::vector<KeyedRecordDesc>& records)
{
    std::vector<uint8_t> payload(records.size() * 32, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        KeyedPut32(payload, i * 32, records[i].tag);
        // Record 1 has its key at 32 + 20 = 52.
        KeyedPut32(payload, i * 32 + 20, records[i].key);
    }
    ChunkWriter w;
    w.AlignedChunk(0x3bd00u, payload, 16);
    return w.Take();
}

std::vector<uint8_t> WriteLightSetupChunk(const std::vector<LightSetupDesc>& records)
{
    std::vector<uint8_t> payload(records.size() * 272, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        KeyedPut32(payload, i * 272, records[i].kind);
        KeyedPut32(payload, i * 272 + 4, records[i].key);
        KeyedPut32(payload, i * 272 + 8, records[i].tag);
    }
    ChunkWriter w;
    w.AlignedChunk(0x34202u, payload, 16);
    return w.Take();
}

} // namespace nrtools
