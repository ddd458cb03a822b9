/*
 * Keeps a pointer to the loaded light-setup table, one chosen record in it and the sun texture
 * pointers. eLoadSunTextures asks the installed source for the time of day, selects the matching
 * record and then fetches the textures, so the chunk has to be loaded first or no record is
 * chosen. The chosen record points into chunk memory, which is why loading and unloading both drop
 * it.
 */
#include "game/render/device/assets/eLightSetup.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eTexturePack.h"

#include <cstring>

const uint32_t kSunTextureHashes[kSunTextures] = {0x47beb4b6, 0xd4d26c59, 0x1744b82d, 0xad3c5239, 0xd4d80a65};

namespace {

constinit const uint8_t* gLightSetups = nullptr;
constinit int gLightSetupCount = 0;
constinit const uint8_t* gCurrentLightSetup = nullptr;
constinit TextureInfo* gSunTextures[kSunTextures] = {};
using TimeOfDayModeFn = int (*)();
constinit TimeOfDayModeFn gTimeOfDayMode = nullptr;

uint32_t LightU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

int eLightSetupChunkLoader(bChunk* chunk)
{
    if (chunk->GetID() != kLightSetupChunkId)
        return 0;
    uint8_t* aligned = chunk->GetAlignedData(16);
    const uint8_t* end = chunk->GetData() + chunk->GetSize();
    const size_t bytes = aligned < end ? size_t(end - aligned) : 0;
    gLightSetups = aligned;
    gLightSetupCount = int(bytes / kLightSetupRecordSize);
    // No new selection is made here, so eSelectLightSetup has to run again after each load.
    gCurrentLightSetup = nullptr;
    return 1;
}

int eLightSetupChunkUnloader(bChunk* chunk)
{
    if (chunk->GetID() != kLightSetupChunkId)
        return 0;
    gLightSetups = nullptr;
    gLightSetupCount = 0;
    gCurrentLightSetup = nullptr;
    return 1;
}

int eLightSetupCount() { return gLightSetupCount; }
const uint8_t* eCurrentLightSetup() { return gCurrentLightSetup; }

void eSelectLightSetup(uint32_t key)
{
    gCurrentLightSetup = nullptr;
    if (key == 0 || !gLightSetups)
        return;
    const uint8_t* candidate = nullptr;
    for (int i = 0; i < gLightSetupCount; ++i) {
        const uint8_t* r = gLightSetups + size_t(i) * kLightSetupRecordSize;
        if (LightU32(r + 4) == key)
            candidate = r;
    }
    // The kind is tested only after the scan, so a later record of another kind hides an earlier
    // match: kinds 2 then 1 under one key select nothing.
    if (candidate && LightU32(candidate) == 2)
        gCurrentLightSetup = candidate;
}

void eSetTimeOfDayModeSource(int (*mode)()) { gTimeOfDayMode = mode; }

void eLoadSunTextures()
{
    // Without an installed source the choice is MIDDAY.
    const bool sunset = gTimeOfDayMode && gTimeOfDayMode() == 1;
    eSelectLightSetup(bStringHash(sunset ? "SUNSET" : "MIDDAY"));
    for (int i = 0; i < kSunTextures; ++i)
        gSunTextures[i] = eGetTextureInfo(kSunTextureHashes[i], true, false);
}

void eClearSunTextures()
{
    for (TextureInfo*& t : gSunTextures)
        t = nullptr;
}

TextureInfo* eSunTexture(int i) { return i >= 0 && i < kSunTextures ? gSunTextures[i] : nullptr; }

uint32_t eCubicEnvironmentMapHash()
{
    static const uint32_t h = bStringHash("Cubic Environment Map");
    return h;
}

namespace {
bChunkLoader gLightSetupLoader(kLightSetupChunkId, &eLightSetupChunkLoader, &eLightSetupChunkUnloader);
}
