#pragma once
// The lens flare: up to ten designs, each a chain of up to fifteen sprite elements placed along
// the line from the light's screen position through the screen centre. Designs come from the
// attribute class "lensflare" (one collection per element, named "sNNelemMM"); every frame the sky
// pass updates the design the sun chose and draws its elements.
#include "game/core/attrib/IAttributeable.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class eView;
struct eTextureInfo;

constexpr int kLensFlareDesigns = 10;
constexpr int kLensFlareElements = 15;
constexpr int kLensFlareTextures = 9;
// The "lensflare" class layout (76 bytes) and its two keyed attributes.
constexpr uint32_t kLensFlareLayoutBytes = 76;
const char* LensFlareClassName();
uint32_t LensFlareClassKey();
uint32_t LensFlareTextureNameKey();   // "texture name"
uint32_t LensFlareFixedRotationKey(); // "fixed rotation"
// The collection name of element i of design n ("s03elem07").
void LensFlareCollectionName(int design, int element, char out[16]);

struct LensFlareElement {
    int32_t enabled = 0;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    eTextureInfo* texture = nullptr;
    float offsetFactorX = 0.0f, offsetFactorY = 0.0f;
    uint32_t flags = 0;
    float s1 = 0.0f, e1 = 1.0f;
    float s2 = 0.0f, e2 = 1.0f;
    float rotation = 0.0f;
    float colourCentre[3] = {}, colourFar[3] = {};
    float alphaCentre = 0.0f, alphaFar = 0.0f;
    float fixedRotation = 0.0f;
    // outputs
    float sizeOutput = 0.0f;
    float quadScale = 0.0f;
    float angle = 0.0f;
    float screenOffset[2] = {};
    float colour[3] = {};
    float alpha = 0.0f;
    bVector3 axis0{}, axis1{};
};

class LensFlare final : public IAttributeable {
public:
    LensFlare();
    ~LensFlare() override = default;

    void ReloadAttributes() override { LoadDesigns(); }
    void LoadDesigns();
    void SetElement(int design, int element, float halfWidth, float halfHeight, int textureIndex, float offsetX,
                    float offsetY, const char* textureName);
    // The per-frame element computation for a light at world position P seen by the view.
    void Update(int design, const bVector3& light, const eView* view, float fade);
    // The same from a view-projection matrix (the view's, or the caller's).
    void Update(int design, const bVector3& light, const bMatrix4& viewProjection, float fade);

    uint32_t keys[kLensFlareDesigns * kLensFlareElements] = {};
    float alphaMultiplierA = 1.0f, alphaMultiplierB = 1.0f, sizeMultiplier = 1.0f;
    int32_t counts[kLensFlareDesigns];
    LensFlareElement elements[kLensFlareDesigns * kLensFlareElements];
    eTextureInfo* textures[kLensFlareDesigns][kLensFlareTextures] = {};
    float screenDistance = 0.0f;
    int32_t behind = 0;
    uint8_t enabled = 0;

    LensFlareElement& Element(int design, int element) { return elements[design * kLensFlareElements + element]; }
};

// The render globals' lens flare ("LensFlare").
LensFlare& eGetLensFlare();

// What the sky pass's flare step reads of the sun state: the flare design index and position, the
// sun-visibility mode, and the blocking conditions.
struct eSunFlareState {
    int32_t design = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    int32_t visibilityMode = 1;
    bool blocked = false;
};
eSunFlareState& eGetSunFlareState();
// The sprite the flare draw makes of an element, in the front end's virtual screen.
struct LensFlareSprite {
    float centre[2];
    bVector3 axis0, axis1;
    uint8_t colour[4];
    eTextureInfo* texture;
};
using eLensFlareSpriteSink = void (*)(const LensFlareSprite& sprite);
void eSetLensFlareSpriteSink(eLensFlareSpriteSink sink);
// The sky pass's flare step: update then draw the sun's design; returns the sprites drawn.
int eRunLensFlareStep(const eView* view, float glareVisibility, float cameraFade, int32_t gameState, bool widescreen);
