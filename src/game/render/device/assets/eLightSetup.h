#pragma once
// The light-setup table (chunk 0x34202: 272-byte records {u32 kind, u32 key, ...}) that selects the
// lighting for the time of day, and the sun textures chosen with it.
#include <cstddef>
#include <cstdint>

class bChunk;
struct TextureInfo;

constexpr uint32_t kLightSetupChunkId = 0x34202;
constexpr size_t kLightSetupRecordSize = 272;
constexpr int kSunTextures = 5;

int eLightSetupChunkLoader(bChunk* chunk);
int eLightSetupChunkUnloader(bChunk* chunk);
int eLightSetupCount();
// The last record with the key becomes current when its kind is 2; otherwise (or key 0, no table)
// there is no current record.
void eSelectLightSetup(uint32_t key);
// The current record (272 bytes), or null.
const uint8_t* eCurrentLightSetup();

// "MIDDAY", or "SUNSET" when the world's time-of-day mode is 1: selects its light setup, then
// keeps the five sun textures (default allowed). The mode comes from the installed source.
void eSetTimeOfDayModeSource(int (*mode)());
void eLoadSunTextures();
void eClearSunTextures();
TextureInfo* eSunTexture(int i);
extern const uint32_t kSunTextureHashes[kSunTextures];
// The hash of "Cubic Environment Map", for the renderer.
uint32_t eCubicEnvironmentMapHash();
