#pragma once
// The labelled draws from user memory that the screen effects, the simple draw and the mirror
// use: a draw of more than 99999 primitives is skipped; after every draw the cached stream 0 and
// index buffer are forgotten (the user-pointer draw replaces them on the device). Also the pass
// lookup by exact name and the application of a pass with a transient scope.
//
// The draws are counted; with the log switched on (tests), the last 64 draws are kept with their
// vertex bytes.
#include <cstdint>
#include <string>
#include <vector>

class cEffect;
struct cEffectPass;
struct cEffectTechnique;
struct cParameterScope;

struct eUserDrawRecord {
    std::string label;
    int32_t type = 0;
    uint32_t primitives = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    bool indexed = false;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::string pass;  // the pass applied before the draw ("" when none)
};

int32_t eDrawUserPrimitives(const char* label, int32_t type, uint32_t primitives, const void* vertices, uint32_t stride,
                            uint32_t vertexCount);
int32_t eDrawIndexedUserPrimitives(const char* label, int32_t type, uint32_t vertexCount, uint32_t primitives,
                                   const uint16_t* indices, uint32_t indexCount, const void* vertices, uint32_t stride);

// The pass of that exact name in the technique; null when either is missing.
const cEffectPass* eFindPassByName(const cEffectTechnique* technique, const char* name);
// Applies the pass through the state manager, binds the textures of the pass's pixel-shader
// samplers from the scope's sampler slots of the same names (device textures when
// `deviceTextures`, else texture infos), then sets the effect's vertex declaration through the
// cache. Remembered as the pass of the next draw.
void eApplyPassWithScope(const cEffectPass* pass, const cEffect* effect, const cParameterScope* scope,
                         bool deviceTextures);

struct eUserDrawStats {
    uint64_t draws = 0;
    uint64_t skippedTooLarge = 0;
    uint64_t primitives = 0;
};
eUserDrawStats eGetUserDrawStats();
void eSetUserDrawLogging(bool on);
const std::vector<eUserDrawRecord>& eUserDrawLog();
void eClearUserDrawLog();
