/*
 * Loads the lens-flare designs from attribute collections and turns the sun's position into
 * sprites. LoadDesigns fills the element table through SetElement, which also resolves the
 * textures; elements start disabled and take their enabled value from the data. eRunLensFlareStep
 * reads the design and position from the shared sun state, has Update project the light and store
 * the element outputs, then hands the visible elements to the sprite sink. Update must come first,
 * since the draw loop reads those stored outputs.
 */
#include "game/render/device/flares/LensFlare.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kStandardTextures[kLensFlareTextures] = {"LF_A",    "LF_B",    "LF_C",    "LF_D",  "LF_CRCL",
                                                           "LF_FLAR", "LF_HXGN", "LF_RING", "LF_SUN"};

// The 76-byte layout of a "lensflare" collection.
struct LensFlareLayout {
    float colourFar[4];    // alpha, then the three channels
    float colourCentre[4];
    float halfWidth, halfHeight, offsetX, offsetY;
    int32_t textureIndex;
    float e1, s1, e2, s2;
    float rotation;
    uint8_t enabled;
    uint8_t pad[3];
};
// LoadDesigns copies the raw attribute block straight into this struct, so its size and offsets
// must match the stored data; a shifted field would be read as another value.
static_assert(sizeof(LensFlareLayout) == kLensFlareLayoutBytes, "lens-flare layout is 76 bytes");
static_assert(offsetof(LensFlareLayout, textureIndex) == 48 && offsetof(LensFlareLayout, rotation) == 68 &&
                  offsetof(LensFlareLayout, enabled) == 72,
              "lens-flare layout offsets");

eSunFlareState gSunFlare;
eLensFlareSpriteSink gSpriteSink = nullptr;

// Works in double and does not clamp t. The screen distance passes 1 near the corners, so the
// result can run past b: from 1.0 to 0.5 at t = 1.4 gives 0.3.
float LerpD(float a, float b, float t)
{
    const double r = double(a) + (double(b) - double(a)) * double(t);
    return float(r);
}

// Raises the product s * d to e, not d alone: s = 0.5, d = 0.5, e = 2 gives 0.0625. An exponent of
// 1 skips the pow call.
float Power(float s, float d, float e)
{
    const float base = s * d;
    return e == 1.0f ? base : float(std::pow(double(base), double(e)));
}

bVector3 RotateZ(const bVector3& v, uint16_t angle)
{
    bMatrix4 identity, r;
    bIdentityMatrix(&identity);
    eRotateMatrixZ(&r, &identity, angle);
    bVector3 out;
    bRotateVector(&v, &r, &out);
    return out;
}

} // namespace

const char* LensFlareClassName() { return "lensflare"; }
uint32_t LensFlareClassKey()
{
    static const uint32_t key = Attrib::StringToKey("lensflare");
    return key;
}
uint32_t LensFlareTextureNameKey()
{
    static const uint32_t key = Attrib::StringToKey("texture_name");
    return key;
}
uint32_t LensFlareFixedRotationKey()
{
    static const uint32_t key = Attrib::StringToKey("fixed_rotation");
    return key;
}

// Both numbers are cut to their last two digits, and negative digits become 0. Design 3, element 7
// gives "s03elem07", ten bytes with the terminator, which fits the caller's 16.
void LensFlareCollectionName(int design, int element, char out[16])
{
    // "s" + two digits of the design + "elem" + two digits of the element.
    auto digit = [](int v) { return char('0' + (v < 0 ? 0 : v % 10)); };
    const char text[] = {'s', digit(design / 10), digit(design), 'e', 'l', 'e', 'm', digit(element / 10), digit(element), 0};
    std::memcpy(out, text, sizeof text);
}

LensFlare::LensFlare()
{
    for (int32_t& c : counts)
        c = kLensFlareElements;
}

void LensFlare::SetElement(int design, int element, float halfWidth, float halfHeight, int textureIndex,
                           float offsetX, float offsetY, const char* textureName)
{
    if (design < 0 || design >= kLensFlareDesigns || element < 0 || element >= kLensFlareElements)
        return;
    LensFlareElement& e = Element(design, element);
    e.halfWidth = halfWidth;
    e.halfHeight = halfHeight;
    e.offsetFactorX = offsetX;
    e.offsetFactorY = offsetY;
    // The design's standard row is refreshed on each call, before the index below reads from it.
    for (int t = 0; t < kLensFlareTextures; ++t)
        textures[design][t] = eFindTextureByName(kStandardTextures[t]);
    if (textureIndex == -1)
        e.texture = textureName != nullptr ? eFindTextureByName(textureName) : nullptr;
    else if (textureIndex >= 0 && textureIndex < kLensFlareTextures)
        e.texture = textures[design][textureIndex];
    else
        e.texture = nullptr; // an index outside the nine standard textures names none
}

void LensFlare::LoadDesigns()
{
    for (int n = 0; n < kLensFlareDesigns; ++n)
        for (int i = 0; i < kLensFlareElements; ++i) {
            char name[16];
            LensFlareCollectionName(n, i, name);
            keys[n * kLensFlareElements + i] = Attrib::StringToKey(name);
        }
    for (int n = 0; n < kLensFlareDesigns; ++n)
        for (int i = 0; i < kLensFlareElements; ++i) {
            Attrib::Gen::Accessor look(LensFlareClassKey(), kLensFlareLayoutBytes, keys[n * kLensFlareElements + i],
                                       nullptr);
            LensFlareLayout l;
            std::memcpy(&l, look.GetLayout(), sizeof l);
            const char* textureName = nullptr;
            if (const void* p = look.GetAttributePointerOfSize(LensFlareTextureNameKey(), 0, sizeof textureName))
                std::memcpy(&textureName, p, sizeof textureName);
            bool fixed = false;
            if (const void* p = look.GetAttributePointerOfSize(LensFlareFixedRotationKey(), 0, 1))
                fixed = *static_cast<const uint8_t*>(p) == 1;
            // A non-empty name wins over the stored index; the -1 makes SetElement look the name
            // up.
            if (textureName != nullptr && textureName[0] != 0)
                SetElement(n, i, l.halfWidth, l.halfHeight, -1, l.offsetX, l.offsetY, textureName);
            else
                SetElement(n, i, l.halfWidth, l.halfHeight, l.textureIndex, l.offsetX, l.offsetY, nullptr);
            LensFlareElement& e = Element(n, i);
            e.enabled = l.enabled;
            // The flag bits switch on the matching step in Update: 1 size, 2 quad scale, 4 angle,
            // 8 colour, 16 alpha. An output whose bit is clear keeps its old value.
            e.flags |= 1u;
            e.s1 = l.s1;
            // A zero exponent would make the power 1 at whatever distance, so it is replaced by 1,
            // which gives a linear response.
            e.e1 = l.e1 != 0.0f ? l.e1 : 1.0f;
            e.flags |= 2u;
            e.s2 = l.s2;
            e.e2 = l.e2 != 0.0f ? l.e2 : 1.0f;
            e.flags |= 8u;
            for (int c = 0; c < 3; ++c) {
                e.colourCentre[c] = l.colourCentre[c + 1];
                e.colourFar[c] = l.colourFar[c + 1];
            }
            e.flags |= 16u;
            e.alphaCentre = l.colourCentre[0];
            e.alphaFar = l.colourFar[0];
            e.flags |= 4u;
            e.rotation = l.rotation;
            e.flags |= 32u;
            e.fixedRotation = fixed ? 1.0f : 0.0f;
        }
}

void LensFlare::Update(int design, const bVector3& light, const eView* view, float fade)
{
    bMatrix4 vp;
    bIdentityMatrix(&vp);
    if (view != nullptr)
        vp = view->Matrices().viewProjection;
    Update(design, light, vp, fade);
}

void LensFlare::Update(int design, const bVector3& light, const bMatrix4& viewProjection, float fade)
{
    if (design < 0 || design >= kLensFlareDesigns)
        return;
    behind = 0;
    bVector4 q;
    bTransformVector3(&q, &light, &viewProjection);
    float x, y;
    if (q.w == 0.0f) {
        x = q.x / 1e-7f;
        y = q.y / 1e-7f;
    } else {
        x = q.x / q.w;
        y = q.y / q.w;
    }
    // The outputs are still computed for a light behind the camera; eRunLensFlareStep checks this
    // mark before drawing.
    if (q.w < 0.0f)
        behind = 1;
    // Distance from the screen centre in projected units: 0 at the centre, 1 at the middle of an
    // edge, about 1.41 in a corner. It drives size, scale, colour, alpha and non-fixed rotation.
    const float d = std::sqrt(x * x + y * y);
    screenDistance = d;
    const bool frontEnd = eGetRenderViewSettings().gameState == 3;
    const int count = std::clamp(counts[design], 0, kLensFlareElements);
    for (int i = 0; i < count; ++i) {
        LensFlareElement& e = Element(design, i);
        if (e.enabled == 0)
            continue;
        if (e.flags & 1u)
            e.sizeOutput = Power(e.s1, d, e.e1);
        // A fixed rotation is used as it is; otherwise it grows with distance, so 90 degrees at d
        // = 0.5 gives 45.
        if (e.flags & 4u)
            e.angle = e.fixedRotation == 1.0f ? e.rotation : e.rotation * d;
        if (e.flags & 2u)
            e.quadScale = Power(e.s2, d, e.e2) * sizeMultiplier;
        if (e.flags & 8u)
            for (int c = 0; c < 3; ++c)
                e.colour[c] = std::clamp(LerpD(e.colourCentre[c], e.colourFar[c], d), 0.0f, 1.0f);
        if (e.flags & 16u) {
            float a = LerpD(e.alphaCentre, e.alphaFar, d) * alphaMultiplierA * alphaMultiplierB * fade;
            // Applied before the clamp, so in this mode an alpha of 0.01 becomes 0.45 and values
            // above 1/45 saturate at 1.
            if (frontEnd)
                a *= 45.0f;
            e.alpha = std::clamp(a, 0.0f, 1.0f);
        }
        // Factor 0 puts the element at the centre, 1 mirrors the light through it and -1 lands on
        // the light: a light at x = 0.5 with factor 1 gives -0.5.
        e.screenOffset[0] = e.offsetFactorX * (0.0f - x);
        e.screenOffset[1] = e.offsetFactorY * (0.0f - y);
        // Degrees become 16-bit angle units, 65536 to a turn: 90 gives 16384. The fmod keeps the
        // product inside the int32 range, and a negative angle wraps, so -90 gives 49152.
        const uint16_t angle = uint16_t(int32_t(float(std::fmod(double(e.angle), 360.0)) * 182.04445f));
        bVector3 a0 = RotateZ(bVector3{e.halfWidth, 0.0f, 0.0f} * e.quadScale, angle);
        bVector3 a1 = RotateZ(bVector3{0.0f, e.halfHeight, 0.0f} * e.quadScale, angle);
        // Scaling x after the rotation narrows the sprite along the screen's horizontal whatever
        // its angle; doing it before would shrink the sprite's own axis instead.
        a0.x *= 0.525f;
        a1.x *= 0.525f;
        e.axis0 = a0;
        e.axis1 = a1;
    }
}

LensFlare& eGetLensFlare()
{
    static LensFlare flare;
    return flare;
}

eSunFlareState& eGetSunFlareState() { return gSunFlare; }
void eSetLensFlareSpriteSink(eLensFlareSpriteSink sink) { gSpriteSink = sink; }

int eRunLensFlareStep(const eView* view, float glareVisibility, float cameraFade, int32_t gameState, bool widescreen)
{
    (void)gameState;
    LensFlare& flare = eGetLensFlare();
    const eSunFlareState& sun = gSunFlare;
    if (!flare.enabled || sun.blocked || sun.design < 0 || sun.design >= kLensFlareDesigns)
        return 0;
    // In modes other than 1 the fade is 0, so the computed alphas are 0 and the loop below skips
    // those elements.
    const float fade = sun.visibilityMode == 1 ? glareVisibility : 0.0f;
    flare.Update(sun.design, sun.position, view, fade);
    // The draw: nothing while the light is behind; the new alpha multiplier counts from the next
    // update.
    if (flare.behind)
        return 0;
    flare.alphaMultiplierA = 1.0f - cameraFade;
    const float width = widescreen ? 1280.0f : 960.0f;
    int drawn = 0;
    const int count = std::clamp(flare.counts[sun.design], 0, kLensFlareElements);
    for (int i = 0; i < count; ++i) {
        const LensFlareElement& e = flare.Element(sun.design, i);
        if (e.enabled == 0 || e.texture == nullptr || e.alpha < 0.01f)
            continue;
        LensFlareSprite s;
        // Offsets of -1 to 1 map to the virtual screen, with y flipped because it grows downwards
        // there: at width 1280 the offset (0.5, 0.5) gives (960, 180).
        s.centre[0] = width * 0.5f * (1.0f + e.screenOffset[0]);
        s.centre[1] = 720.0f * 0.5f * (1.0f - e.screenOffset[1]);
        s.axis0 = e.axis0;
        s.axis1 = e.axis1;
        // Full colour maps to 127 and full alpha to 255. The casts truncate and rely on Update
        // having clamped both to 0..1.
        s.colour[0] = uint8_t(e.colour[0] * 127.0f);
        s.colour[1] = uint8_t(e.colour[1] * 127.0f);
        s.colour[2] = uint8_t(e.colour[2] * 127.0f);
        s.colour[3] = uint8_t(e.alpha * 255.0f);
        s.texture = e.texture;
        if (gSpriteSink)
            gSpriteSink(s);
        ++drawn;
    }
    return drawn;
}
