#pragma once
// What the materials share: the sun state they read, the current shadow cascade (one entry for the
// main thread, one for every other thread), the render switches and values they bind (simple
// shadow path, reflection value, brightness, in-game cinematic, game clock), the effects found by
// name, the shared textures (scratch, "3D Noise texture", ocean), and the routines several
// material classes run: local vectors, the matrix block, the distance fade and the skinning palette.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class cEffect;
struct eMeshEntry;
struct eTextureInfo;
namespace host::d3d9 {
class IDirect3DVolumeTexture9;
}

// ---- sun state ----
// The sun state the world render keeps current (direction, position, colour, the colour opposite
// the sun, the two fog values, the sky rotation).
struct eSunInfo {
    bVector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    bVector4 position{};
    bVector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    bVector4 oppositeColour{};
    float fog[2] = {0.0f, 0.0f};
    float skyRotation = 0.0f;
};
const eSunInfo& GetSunInfo();
void eSetSunInfo(const eSunInfo& sun);

// ---- current cascade ----
// The shadow-map pass stores the cascade it draws into the entry of its thread kind; materials
// bind the entry of theirs as `cmCSMIndex`.
void eSetCurrentCascade(int32_t cascade);
int32_t eCurrentCascade();

// ---- render switches and values ----
struct eMaterialSwitches {
    bool simpleShadowPath = false;   // cascade and depth views write only world and world-view-projection
    float reflectionValue = 0.0f;    // the reflection pass's value for the first player's fog vector
    float brightness = 0.69f;        // the render globals' brightness value
    bool cinematicPlaying = false;   // an in-game cinematic plays: every distance fade is 1
    float gameClock = 0.0f;          // seconds
};
eMaterialSwitches& eGetMaterialSwitches();

// ---- effects by name ----
// The effect library enters its effects here; FindEffect gives the first effect of that name.
void eRegisterEffect(const cEffect* effect);
void eUnregisterEffect(const cEffect* effect);
const cEffect* FindEffect(const char* name);
// The effect named by the string attribute "fx_filename" (element 0) of the collection in the
// class "render_materials"; null when the collection, the attribute or such an effect is missing.
const cEffect* FindMaterialEffect(uint32_t collectionKey);
// The technique of that name in the effect (null when either is missing).
const struct cEffectTechnique* FindTechnique(const cEffect* effect, const char* name);

// ---- shared textures ----
// The texture info of a name (bStringHash of it) through the texture packs' lookup; null without one.
eTextureInfo* eFindTextureByName(const char* name);
// The "CAR_SCRATCH" texture, looked up by eResolveScratchTexture until found and then kept; null
// before. The lookup walks the texture packs, which belong to the main thread: a draw on the render
// thread reads only what was found.
eTextureInfo* eScratchTexture();
eTextureInfo* eResolveScratchTexture();
// The "3D Noise texture" wrapper: made on the first call after the noise volume texture exists,
// with its level-0 width and height and 32 bits; null before. The wrapper keeps the volume texture.
struct eNoiseTextureWrapper {
    eTextureInfo* info = nullptr;
    host::d3d9::IDirect3DVolumeTexture9* volume = nullptr;
};
const eNoiseTextureWrapper* eNoiseTexture();
// Forgets the kept textures (tests; the program keeps them for its life).
void eResetSharedTexturesForTests();

// ---- shared routines ----
// The view ids that change what materials bind.
constexpr int kViewPlayer1 = 1;
constexpr int kViewDepthTexture = 28;
constexpr int kViewDepthTextureTransparent = 29;
constexpr int kViewShadowMap10 = 31;
constexpr int kViewShadowMap12 = 33;
inline bool IsDepthTextureView(int id) { return id == kViewDepthTexture || id == kViewDepthTextureTransparent; }
inline bool IsCascadeView(int id) { return id >= kViewShadowMap10 && id <= kViewShadowMap12; }
// Views 28, 29 and 31 to 33 write only world and world-view-projection when the simple path is on.
bool UsesFastPath(int viewId);

// Local eye = inverse(world) x (eye, 1); local light = bNormalize4(inverse(world) x sun direction),
// of the zero vector without a sun direction. A null world is the identity.
void eLocalVectors(const bMatrix4* world, const bVector3& eye, const bVector4* sunDirection, bVector4* localEye,
                   bVector4* localLight);

// The matrix block of the default, world-bone and ocean materials.
struct eMatrixBlock {
    bMatrix4 world;
    bMatrix4 worldView;
    bMatrix4 worldViewProjection;
    bMatrix4 normal;        // transpose of the world matrix rescaled by its determinant
    bVector4 localLight;
    bVector4 localEye;
    bVector4 cameraVelocity; // (x, y, z, 0)
};
// world-view = world then view, world-view-projection = world then view-projection; a 3x3
// determinant d with |1 - d| > 0.001 and |d| > 0.001 divides the first three rows by d before the
// normal matrix and the local vectors are made from it.
void eFillMatrixBlock(const bMatrix4* world, const bMatrix4& view, const bMatrix4& viewProjection, const bVector3& eye,
                      const bVector4* sunDirection, const bVector3& cameraVelocity, eMatrixBlock* out);

// 1 - (clamp(d, near, far) - near) / max(far - near, 1), clamped to [0, 1], d = distance from the
// world translation to the eye; 1 while an in-game cinematic plays. A null world is at the origin.
float eDistanceFade(const bMatrix4* world, const bVector3& eye, float nearDistance, float farDistance);

// The skinning palette: with a palette and a skinned mesh, n = min(bone count, 16) matrices (with
// flags bit 0x20000000 fewer: up to the first index 255 of the mesh's bone index list) copied in
// the order of that list (the identity order without one; with one, at most as many as it names)
// into `out`; returns n. 0 otherwise. An index past the bone count copies the identity.
constexpr uint32_t kMaxPaletteBones = 16;
constexpr uint32_t kFlagBoneListEnds255 = 0x20000000;
uint32_t eCopySkinPalette(bMatrix4* out, const bMatrix4* palette, const eMeshEntry* mesh, uint32_t flags,
                          uint32_t boneCount);
