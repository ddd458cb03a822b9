#pragma once
// Light flares of world and vehicle lights (street lights, traffic and police lights, car lights):
// a flare is tested against the view (inside the frustum, or a sphere test in the environment and
// reflection views), faded with its squared distance from the camera, weighted by how much it
// faces the camera, and drawn as up to two camera-facing quads (its type's two glow layers)
// through the flare sprite list. Reflection views draw the flare mirrored about a reflection
// height, cached in the flare record.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/particles/ParticleSprites.h"

#include <cstdint>

class eView;

constexpr float kFlareHeightUnknown = 999.0f; // cached reflected height not computed yet
constexpr float kFlareNoReflection = 9999.0f;
constexpr int kFlareTypes = 34;
constexpr int kLightGlowEntries = 41;

// A light flare (placed by the world and the vehicles).
struct LightFlareRecord {
    bVector3 position{};
    float reflectedHeight = kFlareHeightUnknown;
    bVector3 direction{};
    int8_t type = 0;  // 0..33
    int8_t flags = 0; // bit 0 lights both sides, bit 2 applies the facing falloff
};
constexpr int8_t kFlareBothSides = 0x1;
constexpr int8_t kFlareFacingFalloff = 0x4;

// One glow layer (48 bytes).
struct LightGlowDescriptor {
    float size0, size1;         // size at intensity 0 and 1
    float red, green, blue;     // 0..255 before doubling
    float alpha;
    float facingExponent;
    float offset;               // towards the camera
    float minFactor, maxFactor; // distance factor range
    int32_t texture;            // 0..2
    float rotation;             // degrees per screen width
};
static_assert(sizeof(LightGlowDescriptor) == 48);

namespace LightGlowTable {
// Descriptor `layer` (0 or 1) of a flare type, null when the type has no such layer or the type is
// outside 0..33.
const LightGlowDescriptor* Layer(int type, int layer);
LightGlowDescriptor& Entry(int index);
// The built-in values.
void ResetBuiltIn();
// The glow collections read as eleven values and the rotation: {red, green, blue, alpha (0..1),
// offset, facing exponent, size0, min factor, size1, max factor, texture index, rotation}; false
// when the collection is missing (it then reads as zeros).
struct GlowValues {
    float red, green, blue, alpha, offset, facingExponent, size0, minFactor, size1, maxFactor;
    int32_t texture;
    float rotation;
};
using Source = bool (*)(int index, GlowValues* out);
void SetSource(Source source);
void RequestReload();
// Once per frame: when a reload was requested and a source exists, rebuilds all 41 descriptors.
bool Reload();
} // namespace LightGlowTable

// What flares read of the rest of the game; tests set it directly.
struct LightFlareSettings {
    bool flaresOn = true;        // all flares
    bool worldFlaresOn = true;   // the flares of world sections
    bool worldLightsOff = false; // every world light off
    bool halfOffset = false;     // the game switch that halves the offset towards the camera
    float screenWidth = 1280.0f, screenHeight = 720.0f;
    SpriteTextureRect textures[3];
    bool hasTexture[3] = {true, true, true};
    SpriteTextureRect reflectionTexture;
    bool hasReflectionTexture = true;
    // View 1's fade record: its level value and whether either pending flag is set.
    bool view1HasFadeRecord = false;
    float view1FadeLevel = 0.0f;
    bool view1FadePending = false;
    // The ground height under a point (a world ray); null: the point's own height.
    float (*groundHeight)(const bVector3& point) = nullptr;
    // The target of the view's first camera mover (position and forward); false when it has none.
    bool (*moverTarget)(const eView& view, bVector3* position, bVector3* forward) = nullptr;
};
LightFlareSettings& eGetLightFlareSettings();

// A world object of a section with its light flares.
struct LightFlareObject {
    bVector3 centre{}, extents{};
    LightFlareRecord* flares = nullptr;
    int count = 0;
};
// The objects of the world section at a position (null source: none).
using LightFlareSectionSource = int (*)(const bVector3& camera, const LightFlareObject** objects);
void eSetLightFlareSectionSource(LightFlareSectionSource source);

namespace LightFlare {
// The distance fade of a squared distance: false (rejected) above the far distance; mode 1 uses
// the near and far of the environment views.
bool DistanceFade(float squaredDistance, int mode, float* fade);
bool IsDirectionalType(int type);
// 1 when the flare was processed, 0 when rejected. `colourOverride` null: the layer's colour.
int Draw(eView& view, LightFlareRecord* flare, const bMatrix4* world, float intensity, int useCached, int mode,
         int unused, float reflectionHeight, const uint32_t* colourOverride, float sizeScale);
// The flares of the world section at the camera (racing only); returns the flares processed.
int DrawSection(eView& view, int mode);
// The lights of the world light pool for a view; returns the flares processed.
int DrawWorldLights(eView& view);
// Quads the last Draw added.
int LastQuads();
} // namespace LightFlare
