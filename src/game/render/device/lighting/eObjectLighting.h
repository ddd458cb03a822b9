#pragma once
// Object lighting: cars and props are lit by up to four direct lights and a spherical-harmonic
// term. The 384-byte object-lighting record is built from the scene's light setup (up to five
// configured lights: fixed directions, camera-relative, a point, the sun and the light opposite
// the sun) and the world lights near the object, gathered from the streamed light packs and the
// dynamic light groups with a distance weighting. Also the per-frame world light pool.
#include "game/core/math/bMatrix.h"

#include <cstdint>

struct eWorldLight;

// ---- light setups ----
struct eLightSlot {
    int32_t kind;      // 0 world-fixed, 1 camera-relative, 2 sun, 3 opposite the sun, 4 point
    float yaw, pitch;  // degrees
    float red, green, blue;
    float intensity;   // 0: off
};
static_assert(sizeof(eLightSlot) == 28, "light slot is 28 bytes");
struct eLightSetup {
    uint32_t leading;
    eLightSlot slots[5];
    uint8_t trailing[16];
};
static_assert(sizeof(eLightSetup) == 160, "light setup is 160 bytes");

// The front-end selector set by the garage screens.
void SelectLightSetup(int32_t selector);
// The front end's car look (1 the customisation look, 0 the normal one): the front end's light
// setup is the look's (preset B for the customisation look, A for the normal one).
void eSetShowroomRenderMode(int32_t mode);
// The preset for the game mode (3: the front end) and the selector.
const eLightSetup& CurrentLightSetup();
const eLightSetup& LightSetupFor(int32_t gameMode, int32_t selector);
// The game mode the setup choice reads (the game flow's phase unless a source is installed: 3 in
// the front end, 6 in the race).
void eSetLightingGameModeSource(int32_t (*source)());

// ---- gathering ----
struct eGatheredLights {
    static constexpr int kMaxLights = 24;
    static constexpr int kMaxColours = 10;
    struct Entry {
        const eWorldLight* light;
        float weight;
    };
    uint32_t pointCount = 0;
    Entry points[kMaxLights];
    uint32_t spotCount = 0;
    Entry spots[kMaxLights];
    uint32_t pointOverflow = 0;
    uint32_t spotOverflow = 0;
    uint32_t colourCount = 0;
    bVector4 colours[kMaxColours];
    float totalWeight = 0.0f;
    bVector4 ambient{0.0f, 0.0f, 0.0f, 0.0f};
    // the nearest ambient light so far
    bool haveNearest = false;
    float nearestDistance2 = 0.0f;
    bVector4 nearest{0.0f, 0.0f, 0.0f, 1.0f};
};
// The weighting rule of one light at point P (also used by the world render).
void WeighLight(eGatheredLights* out, const eWorldLight& light, const bVector3& p);
// The ambient colour of the gathered contributions (step 4 of the gathering).
void ResolveGatheredAmbient(eGatheredLights* out);
// The world lights around a point; the number of colour contributions.
uint32_t GatherLights(eGatheredLights* out, const bVector3& position);
// Every light counts wherever it is (debug switch).
extern bool gAllLightsDebug;

// Dynamic light groups the gathering also visits.
struct eDynamicLightGroup {
    bool active = false;
    const eWorldLight* lights = nullptr;
    uint32_t count = 0;
};
void eAddDynamicLightGroup(eDynamicLightGroup* group);
void eRemoveDynamicLightGroup(eDynamicLightGroup* group);

// ---- the record ----
struct eObjectLighting {
    float colours[4][4];      // r, g, b, gap per direct light
    float directions[3][4];   // x of lights 0..3, then y, then z
    float localLight[4];      // direction scaled to length 4, w = 1
    float reserved[24];       // unused by the building (zero)
    float sh[10][4];          // from float 56: red, green, blue, luminance
};
static_assert(sizeof(eObjectLighting) == 384, "object lighting is 384 bytes");

// The tuning of the SH accumulation.
struct eSHTuning {
    float coefficientScale[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool bounce = false;
    int32_t normaliseMode = 0;  // 1: red, green, blue to the target a^2; 2: the fourth channel to b
    float targetA = 1.0f;
    float targetB = 1.0f;
};
eSHTuning& eGetSHTuning();

// A light as the building collects it.
struct eDirectLight {
    bVector3 direction;
    bVector3 colour;  // 0..255 until step 4
};
// Adds one light into nine SH coefficients (four channels each).
void AddLightToSH(float sh[9][4], const bVector3& direction, const bVector3& colour);
void NormaliseSH(float sh[9][4]);

// The camera matrix and the sun the building reads.
struct eLightingView {
    bMatrix4 camera;  // the view's camera matrix
    bVector3 cameraPosition;
};
// 16-bit angle direction of (a, b) degrees with length l.
bVector3 DirectionFromAngles(float a, float b, float l);
// Heading and polar angle (degrees) and length of a vector.
void AnglesOfVector(const bVector3& v, float* heading, float* polar, float* length);

int BuildObjectLighting(eObjectLighting* record, const eLightSetup& setup, const bMatrix4* world,
                        const bVector4& lightVector, const void* model, const eLightingView* view);
int TransformObjectLighting(eObjectLighting* record, const bMatrix4* world, const void* model,
                            const eObjectLighting& source);
// 1 when b is at least as far from the camera position as a (squared distances).
int CompareByCameraDistance(const bVector3& a, const bVector3& b, const bVector3& camera);

// ---- the world light pool ----
struct ePoolLight {
    uint8_t enabled, kind, subKind, pad;
    uint8_t colour[4];
    bVector3 position;
    float outerRadius;
    bVector3 spotDirection;
    float intensity;
    float innerRadius;
};
constexpr uint32_t kWorldLightPoolSize = 300;
void InitWorldLights();
// Null when 300 are in use this frame (the overflow counter then rises).
ePoolLight* AllocateWorldLight(uint32_t viewMask);
void ReleaseLastWorldLight();
void UpdateWorldLights(float frameTime);
bool NoteLightKind(int32_t kind);
uint32_t WorldLightsInUse();
uint32_t WorldLightOverflow();
uint32_t WorldLightViewMask(uint32_t index);
// The in-use record `index` of this frame (null past the in-use count).
const ePoolLight* WorldLightRecord(uint32_t index);
uint32_t WorldLightKindsPresent();
uint32_t WorldLightBlinkWord(int i);
// The mask the world render passes for view v (bits 5 and 7 with view 1, 6 and 8 with view 2).
uint32_t WorldLightMaskForView(int v);
void SetLightDrawMode(int32_t mode);
int32_t LightDrawMode();
void ResetWorldLightsForTests();

// The five light texture references of the world light draw: attached by name hash when the pool
// is initialised (a hash without a loaded texture attaches none). The names are set before.
constexpr int kWorldLightTextures = 5;
void SetWorldLightTextureHashes(const uint32_t hashes[kWorldLightTextures]);
struct eTextureInfo;
eTextureInfo* WorldLightTexture(int i);

// Light-type descriptors (48 bytes each, by type), kept as twelve words for their readers.
struct eLightTypeDescriptor {
    uint32_t words[12];
};
static_assert(sizeof(eLightTypeDescriptor) == 48);
constexpr int kLightTypeDescriptors = 32;
// Null outside the table.
eLightTypeDescriptor* LightTypeDescriptor(int n);

// Per-kind statistics of the lights a kind draws.
struct eLightStatSource {
    float value = 0.0f;
    const int32_t* countRecord = nullptr; // the record the source refers to: its count value
};
struct eLightStatLight {
    const eLightStatSource* source = nullptr;
    int32_t bucket = -1;
};
struct eLightKindStats {
    uint32_t lights = 0;
    float summedValue = 0.0f;
    uint32_t buckets[4] = {};
    int32_t weighted = 0;
};
constexpr int kLightStatKinds = 32;
// Counts a light with a source (number + 1, value summed, its bucket 0..3 + 1, weighted + the
// referred count or 1); returns the kind's weighted-count cell (null for a kind outside 0..31).
int32_t* CountLightStatistics(int kind, const eLightStatLight& light);
const eLightKindStats* LightKindStatistics(int kind);
void ResetLightStatistics();
