#pragma once
// Writers of the cut-scene chunks: the catalogue container 0x80037051 with one 0x37061 record per
// scene {u8 flags, name[20], main bundle[128], extra bundle name, 0}, and a scene's data container
// 0x80037020 with its 0x37030 start {u32 name key} and one 0x37040 entry per entity (payload at the
// first 16-byte boundary of the body: u32 type, then the entity's bytes).
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

class ChunkWriter;

struct NISCatalogueSpec {
    uint8_t flags = 0; // bits 0-1 animation, bit 3 main bundle, bit 5 extra bundle
    std::string name;  // written into 20 bytes (cut to 20; terminated when shorter)
    std::string bundle; // 128 bytes
    std::string extra;  // to the record's end, terminated
    bool terminateExtra = true;
};

struct NISSceneEntitySpec {
    uint32_t type = 0;
    std::vector<uint8_t> bytes; // after the type word
};

void WriteNISCatalogue(ChunkWriter& out, const std::vector<NISCatalogueSpec>& records);
// The body of one 0x37061 record.
std::vector<uint8_t> NISCatalogueRecordBody(const NISCatalogueSpec& record);
void WriteNISSceneData(ChunkWriter& out, uint32_t nameKey, const std::vector<NISSceneEntitySpec>& entities);

} // namespace nrtools
