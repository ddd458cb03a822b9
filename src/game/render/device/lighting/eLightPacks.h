#pragma once
// World light packs: the streamed chunks that carry a track section's lights and the grid that
// finds the lights of a point. Loaded packs are decoded into native records (nothing of the
// chunk's bytes is relied on after the load); every count, size and index is checked against the
// chunk, and a bad pack is refused with a message.
//
// Pack 0x80135000 (a container of aligned chunks; 0x55441122 chunks are padding):
//   0x00135001 header {u16 version (4), u8 fixed-up, u8 0, i32 section, u32 0, u32 0}
//   0x00135002 lights, 48 bytes each {u8 enabled, u8 kind, u8 sub-kind, u8 0, u8 r, g, b, 0,
//              f32 position[3], f32 outer radius, f32 spot direction[3], f32 intensity,
//              f32 inner radius, f32 cone angle}
//   0x00135003 grid {f32 min x, f32 min y, f32 cell width, f32 cell height, u32 cells x,
//              u32 cells y, u32 index count, u32 0; cells x * cells y {u32 first, u32 count};
//              index count u16 light indices}
// A chunk 0x00135200 is accepted and ignored.
// Pack 0x80135100: 0x00135101 {u8 fixed-up, u8 0, u16 0, u32 kind (3), u32 0, u32 count,
//   i32 section} then 0x00135102 count records of equal size.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class bChunk;

constexpr uint32_t kLightPackChunk = 0x80135000;
constexpr uint32_t kLightPackHeaderChunk = 0x00135001;
constexpr uint32_t kLightPackLightsChunk = 0x00135002;
constexpr uint32_t kLightPackGridChunk = 0x00135003;
constexpr uint32_t kLightPackIgnoredChunk = 0x00135200;
constexpr uint32_t kLightPack2Chunk = 0x80135100;
constexpr uint32_t kLightPack2HeaderChunk = 0x00135101;
constexpr uint32_t kLightPack2RecordsChunk = 0x00135102;
constexpr uint16_t kLightPackVersion = 4;
constexpr uint32_t kLightPackRecordSize = 48;

struct eWorldLight {
    uint8_t enabled = 0;
    uint8_t kind = 0;      // 0 ambient/colour, 2 point, 3 and 5 spot
    uint8_t subKind = 0;
    uint8_t colour[3] = {};
    bVector3 position{};
    float outerRadius = 0.0f;
    bVector3 spotDirection{};
    float intensity = 0.0f;
    float innerRadius = 0.0f;
    float coneAngle = 0.0f;
};

struct eLightPack {
    uint16_t version = 0;
    bool fixedUp = false;
    int32_t section = 0;
    std::vector<eWorldLight> lights;
    float minX = 0, minY = 0, cellWidth = 1, cellHeight = 1;
    uint32_t cellsX = 0, cellsY = 0;
    std::vector<uint32_t> cellFirst, cellCount;
    std::vector<uint16_t> indices;
    const bChunk* source = nullptr;  // the chunk it was loaded from (to find it at unload)

    // The light indices of the cell holding (x, y); empty outside the grid.
    void CellOf(float x, float y, const uint16_t** first, uint32_t* count) const;
};

struct eLightPack2 {
    int32_t section = 0;
    uint32_t recordSize = 0;
    std::vector<std::vector<uint8_t>> records;
    const bChunk* source = nullptr;
};

// Decoders: true with the pack filled, or false with *error set. A version other than 4 is not
// an error of the bytes: the pack decodes with `version` set and the loader ignores it.
bool DecodeLightPack(const uint8_t* body, size_t size, eLightPack* out, std::string* error);
bool DecodeLightPack2(const uint8_t* body, size_t size, eLightPack2* out, std::string* error);

// Chunk loaders (registered with the chunk registry): 1 when handled.
int LoadLightPackChunk(bChunk* chunk);
int UnloadLightPackChunk(bChunk* chunk);
int LoadLightPack2Chunk(bChunk* chunk);
int UnloadLightPack2Chunk(bChunk* chunk);
// The registrations (idempotent; called at start-up).
void eRegisterLightPackLoaders();

// The loaded packs in list order.
const std::vector<const eLightPack*>& eLightPacks();
const std::vector<const eLightPack2*>& eLightPacks2();
// Where the track streamer keeps a section's packs (installed by the streamer; tests read it).
using eSectionPackHook = void (*)(int32_t section, int which, const void* pack);
void eSetSectionPackHook(eSectionPackHook hook);
// What the loaders did: loaded, refused (bad bytes), ignored (other version), unloaded.
struct eLightPackStats {
    uint32_t loaded = 0, refused = 0, ignored = 0, unloaded = 0;
};
eLightPackStats eGetLightPackStats();
void eResetLightPacksForTests();
