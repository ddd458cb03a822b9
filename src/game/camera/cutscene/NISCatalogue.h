#pragma once
// What a cut-scene needs before it plays. The catalogue (container chunk 0x80037051 of the global
// data, one 0x37061 record per scene: u8 flags, name[20], main bundle[128], then the extra bundle
// name up to the chunk's end) maps the string hash of each scene name to its record. A scene's
// bundle brings its entity descriptions (container 0x80037020: a 0x37030 child {u32 name key}
// starts a scene, each following 0x37040 child is one entity entry whose payload starts at the
// first 16-byte boundary of its body and whose first word is the entity type, 1 character, 2
// prop). Names are read within their fields and chunks; the records are decoded into native ones.
#include "game/core/list/bList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class bChunk;

namespace NISChunks {
constexpr uint32_t kCatalogue = 0x80037051u;
constexpr uint32_t kCatalogueRecord = 0x37061u;
constexpr uint32_t kSceneData = 0x80037020u;
constexpr uint32_t kSceneStart = 0x37030u;
constexpr uint32_t kSceneEntity = 0x37040u;
constexpr uint32_t kIgnoredA = 0xe34009u;
constexpr uint32_t kIgnoredB = 0xe34010u;
constexpr size_t kNameField = 20;
constexpr size_t kBundleField = 128;
constexpr size_t kExtraOffset = 149;
} // namespace NISChunks

struct NISCatalogueRecord {
    static constexpr uint8_t kAnimationBits = 0x03;
    static constexpr uint8_t kHasMainBundle = 0x08;
    static constexpr uint8_t kHasExtraBundle = 0x20;

    uint8_t flags = 0;
    std::string name;
    std::string bundle;
    std::string extra;
    uint32_t key = 0; // bStringHash of the name

    bool HasAnimation() const { return (flags & kAnimationBits) != 0; }
    bool HasMainBundle() const { return (flags & kHasMainBundle) != 0; }
    bool HasExtraBundle() const { return (flags & kHasExtraBundle) != 0; }
    // Decodes a record body; false when it is shorter than its two fixed name fields.
    static bool Decode(const uint8_t* body, size_t size, NISCatalogueRecord* out);
};

namespace NISCatalogue {
// Chunk 0x80037051: builds the catalogue (and the chooser's table the first time); unload empties
// it. 1 for that chunk, 0 for any other.
int Load(bChunk* chunk);
int Unload(bChunk* chunk);
bool Exists();
bool Contains(uint32_t key);
bool Contains(const char* name);
// Null when absent.
const NISCatalogueRecord* Record(uint32_t key);
const char* Name(uint32_t key);
int Count();
// The n-th entry in load order; null outside.
const NISCatalogueRecord* At(int n);
bool HasAnimation(uint32_t key);
// Records refused at load (too short) since start.
int RefusedCount();
} // namespace NISCatalogue

// One entity entry of a scene.
struct NISSceneEntity {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    size_t size = 0;
};

// The entity descriptions of one loaded scene.
class CAnimSceneData : public bTNode<CAnimSceneData> {
public:
    const bChunk* container = nullptr;
    uint32_t nameKey = 0;
    std::vector<NISSceneEntity> entities;
};

namespace NISSceneData {
// Chunk 0x80037020 (and the two ignored ids): 1 when taken, 0 otherwise.
int Load(bChunk* chunk);
int Unload(bChunk* chunk);
CAnimSceneData* Find(uint32_t nameKey);
int Count();
// Deletes every loaded scene's data (tests, track unload).
void Clear();
} // namespace NISSceneData

// Registers the catalogue and scene data loaders (a repeated call does nothing).
void RegisterNISChunkLoaders();
