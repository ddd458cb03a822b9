#pragma once
// Writers of the renderer's small tables: keyed record tables (chunk 0x3bd00: 32-byte records,
// key at 20) and the light-setup table (chunk 0x34202: 272-byte records {u32 kind, u32 key, ...}),
// each payload at the first 16-byte boundary of the chunk body.
#include <cstdint>
#include <vector>

namespace nrtools {

struct KeyedRecordDesc {
    uint32_t key = 0;
    uint32_t tag = 0; // written at offset 0, so tests can tell records apart
};
std::vector<uint8_t> WriteKeyedRecordChunk(const std::vector<KeyedRecordDesc>& records);

struct LightSetupDesc {
    uint32_t kind = 2;
    uint32_t key = 0;
    uint32_t tag = 0; // written at offset 8
};
std::vector<uint8_t> WriteLightSetupChunk(const std::vector<LightSetupDesc>& records);

} // namespace nrtools
