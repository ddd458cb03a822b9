// Light flares: the glow table, the flare test and its quads, the section and world-light walks.
#include "game/render/device/particles/LightFlare.h"

#include "game/render/device/eView.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Glow = LightGlowDescriptor;

// Two tables work together: gTypeLayers holds indexes and gGlow holds values. Reload rewrites only
// gGlow, so a source must supply its entries in the index order that LightFlareBuildTable assigns.
LightGlowDescriptor gGlow[kLightGlowEntries];
// Per type: the indexes of its two layers in gGlow (-1: none).
int gTypeLayers[kFlareTypes][2];
LightGlowTable::Source gGlowSource = nullptr;
bool gGlowReload = true;
LightFlareSectionSource gSectionSource = nullptr;
int gLastQuads = 0;

constexpr Glow LightFlareGlow(float s0, float s1, float r, float g, float b, float a, float offset, float fmin,
                              float fmax, int32_t texture)
{
    // The braces fill the struct by position, so they must follow its field order. Every built-in
    // layer gets facing exponent 1 and 240 degrees of rotation.
    return Glow{s0, s1, r, g, b, a, 1.0f, offset, fmin, fmax, texture, 240.0f};
}

void LightFlareBuildTable()
{
    for (auto& t : gTypeLayers)
        t[0] = t[1] = -1;
    int next = 0;
    // Hands out gGlow slots in call order, first layer before second. Adding a layer to one type
    // therefore shifts the index of every later type.
    auto own = [&next](int type, const Glow& layer1, const Glow* layer2) {
        gTypeLayers[type][0] = next;
        gGlow[next++] = layer1;
        if (layer2 != nullptr) {
            gTypeLayers[type][1] = next;
            gGlow[next++] = *layer2;
        }
    };
    const Glow type0a = LightFlareGlow(0, 64, 100, 120, 170, 80, 0.8f, 0.01f, 0.048f, 0);
    const Glow type0b = LightFlareGlow(28, 28, 100, 120, 140, 20, 0.8f, 0.01f, 0.015f, 1);
    const Glow type1 = LightFlareGlow(20, 30, 128, 25, 25, 120, 0.2f, 0.01f, 0.03f, 2);
    const Glow type5 = LightFlareGlow(40, 50, 128, 0, 0, 150, 1.0f, 0.01f, 0.02f, 0);
    const Glow type6 = LightFlareGlow(40, 50, 0, 0, 128, 150, 1.0f, 0.01f, 0.02f, 0);
    const Glow type14 = LightFlareGlow(10, 10, 110, 75, 0, 150, 2.7f, 0.001f, 0.1f, 2);
    const Glow type21 = LightFlareGlow(1, 20, 255, 255.5f, 255, 255, 5.0f, 0.8f, 1.0f, 1);
    const Glow generic = LightFlareGlow(20, 30, 128, 128, 128, 120, 0.2f, 0.01f, 0.03f, 2);
    // Types with two layers of their own; the others have one; 8 and 9 share type 0's.
    const bool twoLayers[kFlareTypes] = {true, true, true, true, true, true, true, true, false, false, true};
    // 32 types own a first layer and nine of them a second, which fills exactly the 41 entries.
    // Type 0 takes entries 0 and 1, type 7 takes 14 and 15, type 10 takes 16 and 17, and from type
    // 11 on the entry is type + 7, up to 40 for type 33.
    for (int type = 0; type < kFlareTypes; ++type) {
        if (type == 8 || type == 9)
            continue;
        const Glow* first = &generic;
        const Glow* second = &generic;
        switch (type) {
        case 0: first = &type0a, second = &type0b; break;
        case 1: first = second = &type1; break;
        case 5: first = second = &type5; break;
        case 6: first = second = &type6; break;
        case 14: first = &type14; break;
        case 21: first = &type21; break;
        case 33: first = &type0a; break;
        default: break;
        }
        own(type, *first, twoLayers[type] ? second : nullptr);
    }
    // Sharing is by index, so a change to entry 0 or 1 shows in types 0, 8 and 9 alike. This has
    // to follow the loop that sets type 0's indexes.
    for (int type : {8, 9}) {
        gTypeLayers[type][0] = gTypeLayers[0][0];
        gTypeLayers[type][1] = gTypeLayers[0][1];
    }
}

// Builds the table during static initialization. Until it has run, gTypeLayers is all zeros rather
// than -1, and every valid type and layer would resolve to entry 0.
struct LightFlareTableInit {
    LightFlareTableInit() { LightFlareBuildTable(); }
} gLightFlareTableInit;

// Rejects a sphere once its centre lies a full radius or more behind any one plane. With radius 2,
// a signed distance of -2 is out and -1.9 is still in. The radius is in world units only if the
// plane normals have unit length.
bool LightFlareSphereVisible(const eView& view, const bVector3& p, float radius)
{
    const eViewMatrices& m = view.Matrices();
    for (const bVector4& plane : m.planes)
        if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w <= -radius)
            return false;
    return true;
}

bVector3 LightFlareUnit(const bVector3& v)
{
    bVector3 out;
    bNormalizeOrZero(&v, &out);
    return out;
}

} // namespace

// ---- the glow table ----

const LightGlowDescriptor* LightGlowTable::Layer(int type, int layer)
{
    if (type < 0 || type >= kFlareTypes || layer < 0 || layer > 1)
        return nullptr;
    const int index = gTypeLayers[type][layer];
    return index >= 0 ? &gGlow[index] : nullptr;
}

// Returns the live entry, with the index clamped: -1 gives entry 0 and 99 gives entry 40. Writes
// through it affect the next Draw and last until a reload or reset overwrites them.
LightGlowDescriptor& LightGlowTable::Entry(int index)
{
    return gGlow[std::clamp(index, 0, kLightGlowEntries - 1)];
}

// Restores indexes and values, but also requests a reload, so with a source set the next Reload
// replaces the built-in values again.
void LightGlowTable::ResetBuiltIn()
{
    LightFlareBuildTable();
    gGlowReload = true;
}

void LightGlowTable::SetSource(Source source)
{
    gGlowSource = source;
}

void LightGlowTable::RequestReload()
{
    gGlowReload = true;
}

bool LightGlowTable::Reload()
{
    // The request stays pending while there is no source, so one made early is honoured by the
    // first Reload after SetSource.
    if (!gGlowReload || gGlowSource == nullptr)
        return false;
    gGlowReload = false;
    for (int i = 0; i < kLightGlowEntries; ++i) {
        GlowValues v{};
        // A failing source may already have written part of v, so it is cleared again. Zero sizes
        // then make Draw skip that layer.
        if (!gGlowSource(i, &v))
            v = GlowValues{};
        // GlowValues has a different field order from the descriptor, and nearly all fields are
        // floats, so a swapped pair would still compile. Colours go from 0..1 to 0..255: 0.5
        // becomes 127.5.
        gGlow[i] = Glow{v.size0,          v.size1,  v.red * 255.0f, v.green * 255.0f, v.blue * 255.0f, v.alpha * 255.0f,
                        v.facingExponent, v.offset, v.minFactor,    v.maxFactor,      v.texture,       v.rotation};
    }
    return true;
}

LightFlareSettings& eGetLightFlareSettings()
{
    static LightFlareSettings settings;
    return settings;
}

void eSetLightFlareSectionSource(LightFlareSectionSource source)
{
    gSectionSource = source;
}

// ---- one flare ----

bool LightFlare::DistanceFade(float s, int mode, float* fade)
{
    // The limits are squared distances: 30000 and 40000 are about 173 and 200 units, and 7000 and
    // 10000 are about 84 and 100. Outside mode 1, s = 35000 fades to 0.5. Beyond the far limit
    // *fade is left unwritten.
    const float nearD = mode == 1 ? 7000.0f : 30000.0f;
    const float farD = mode == 1 ? 10000.0f : 40000.0f;
    if (s > farD)
        return false;
    *fade = s > nearD ? 1.0f - (s - nearD) / (farD - nearD) : 1.0f;
    return true;
}

bool LightFlare::IsDirectionalType(int type)
{
    return (type >= 14 && type <= 16) || (type >= 22 && type <= 28) || type == 30;
}

int LightFlare::LastQuads()
{
    return gLastQuads;
}

int LightFlare::Draw(eView& view, LightFlareRecord* flare, const bMatrix4* world, float intensity, int useCached,
                     int mode, int /*unused*/, float reflectionHeight, const uint32_t* colourOverride, float sizeScale)
{
    // Cleared before the first early return, so a rejected flare reports 0 quads. After a walk the
    // count covers only the last flare drawn.
    gLastQuads = 0;
    const LightFlareSettings& settings = eGetLightFlareSettings();
    if (!settings.flaresOn || flare == nullptr || world == nullptr)
        return 0;
    if (flare->type < 0 || flare->type >= kFlareTypes)
        return 0;
    const int viewId = view.GetId();
    const bVector3 camera = view.DrawView().eye;

    // Used in mode 2 as both the visibility radius and the vertical stretch of the quad. It runs
    // from 1.2 at view fade 0 through 5.6 at 0.5 to 10 at 1.
    const float g = mode == 2 ? 1.2f + (10.0f - 1.2f) * view.Fade() : 1.0f;
    bVector3 p;
    bTransformPoint(&flare->position, world, &p);

    if (viewId == 5 || viewId == 6) {
        // Height 0 means the caller gives no mirror plane. The cached height is then kept if it is
        // known and useCached is not 1; a value of 1 forces it to be worked out again.
        if (reflectionHeight == 0.0f) {
            if (!(flare->reflectedHeight != kFlareHeightUnknown && useCached != 1)) {
                if (p.z < camera.z - 10.0f)
                    return 0;
                float h = p.z;
                if (eGetRenderViewSettings().gameState == 6 && settings.groundHeight != nullptr) {
                    const float ground = settings.groundHeight(p);
                    // Mirrors the height about the ground: ground 5 and flare 8 give 2. Outside
                    // game state 6, or without a ground callback, h stays the flare's own height.
                    h = ground - (p.z - ground);
                }
                flare->reflectedHeight = h;
            }
        } else {
            if (p.z < camera.z - 10.0f)
                return 0;
            flare->reflectedHeight = reflectionHeight - (p.z - reflectionHeight);
        }
    }

    bVector3 drawAt = p;
    if (mode == 2) {
        if (flare->reflectedHeight == kFlareHeightUnknown || flare->reflectedHeight == kFlareNoReflection)
            return 0;
        // Only the drawing position is mirrored. Distance, fade, depth and the facing term below
        // still use the real position p.
        drawAt.z = flare->reflectedHeight;
        if (!LightFlareSphereVisible(view, drawAt, g))
            return 0;
    } else if (mode == 1) {
        if (!LightFlareSphereVisible(view, p, 2.0f))
            return 0;
    } else if (!view.PointVisible(p)) {
        return 0;
    }
    bVector3 d = flare->direction;
    if (mode == 2)
        d.z = -d.z;

    float I = intensity;
    if (IsDirectionalType(flare->type)) {
        if (viewId != 1 && viewId != 2)
            return 0;
        bVector3 targetPos, targetFwd;
        if (settings.moverTarget != nullptr && settings.moverTarget(view, &targetPos, &targetFwd)) {
            // With a mover target the passed intensity is replaced. The flare must lie within
            // about 16 degrees of the target's forward axis (cosine 0.96); k = 0.98 gives half
            // weight, further scaled by how well the camera looks the same way.
            const float k = bDot(targetFwd, LightFlareUnit(flare->position - targetPos));
            if (k < 0.96f)
                return 0;
            const bMatrix4& vm = view.Matrices().view;
            const bVector3 cameraForward{vm.At(0, 2), vm.At(1, 2), vm.At(2, 2)};
            I = std::max(0.0f, bDot(targetFwd, cameraForward)) * (k - 0.96f) / (1.0f - 0.96f);
        }
    }

    const float s = bDistanceSquare(&camera, &p);
    float scale = sizeScale;
    if (mode == 1) {
        I *= 1.5f;
        scale *= 2.0f;
    }
    float fade = 0.0f;
    if (!DistanceFade(s, mode, &fade))
        return 0;
    const bVector3 toCamera = LightFlareUnit(camera - p);
    bVector3 turned;
    bRotateVector(&d, world, &turned);
    float e = bDot(turned, toCamera);
    // e ends up zero or positive on both paths, which keeps the pow below defined for fractional
    // exponents.
    e = (flare->flags & kFlareBothSides) != 0 ? std::fabs(e) : std::max(0.0f, e);
    bVector3 viewSpace;
    bTransformPoint(&p, &view.Matrices().view, &viewSpace);
    const float depth = viewSpace.z;

    for (int layer = 0; layer < 2; ++layer) {
        const LightGlowDescriptor* glow = LightGlowTable::Layer(flare->type, layer);
        if (glow == nullptr)
            continue;
        const SpriteTextureRect* texture = nullptr;
        if (mode == 2) {
            if (settings.hasReflectionTexture)
                texture = &settings.reflectionTexture;
        } else if (glow->texture >= 0 && glow->texture < 3 && settings.hasTexture[glow->texture]) {
            texture = &settings.textures[glow->texture];
        }
        if (texture == nullptr)
            continue;
        float i = I;
        // The cap at 1 applies only with the falloff flag. Without it mode 1 can reach i = 1.5,
        // and type 1's size then runs past size1: 20 + 10 x 1.5 = 35.
        if ((flare->flags & kFlareFacingFalloff) != 0)
            i = std::min(1.0f, I * std::pow(e, glow->facingExponent));
        float size = glow->size0 + (glow->size1 - glow->size0) * i;
        // Written as a negated test so that a NaN size is dropped too. At i = 0 type 0's first
        // layer has size 0 and is skipped.
        if (!(size > 0.0f))
            continue;
        const float offset = settings.halfOffset ? glow->offset * 0.5f : glow->offset;
        bVector3 centre = drawAt + toCamera * offset;
        const float pixelScale = viewId == 1 ? 360.0f : view.PixelScale();
        // Size grows with depth between the two limits, which holds the size on screen roughly
        // steady there. In view 1, depth 18 gives 18 / 360 = 0.05, cut to 0.048 for type 0's first
        // layer, so size 64 becomes about 3.07.
        const float factor = std::clamp(pixelScale != 0.0f ? depth / pixelScale : 0.0f, glow->minFactor, glow->maxFactor);
        size = size * factor * scale;
        // Doubling comes before the clamp: a blue of 170 at i = 1 becomes 340 and is cut to 255.
        // The clamp must precede the cast, since converting an out-of-range float to an integer is
        // undefined. Distance fade touches alpha alone.
        const uint32_t alpha = uint32_t(std::clamp(glow->alpha * i * fade * 2.0f, 0.0f, 255.0f));
        const uint32_t red = uint32_t(std::clamp(glow->red * i * 2.0f, 0.0f, 255.0f));
        const uint32_t green = uint32_t(std::clamp(glow->green * i * 2.0f, 0.0f, 255.0f));
        const uint32_t blue = uint32_t(std::clamp(glow->blue * i * 2.0f, 0.0f, 255.0f));
        float rotation = 0.0f;
        if (mode == 0 && settings.screenWidth > 0.0f) {
            const bVector3 screen = view.ProjectToPixels(p, settings.screenWidth, settings.screenHeight);
            // The quad turns as the flare crosses the screen: at x = 640 of 1280 a rotation value
            // of 240 gives 120 degrees.
            rotation = screen.x / settings.screenWidth * glow->rotation;
        }
        float sizeY = size;
        if (mode == 2) {
            sizeY *= g;
            if (p.z - flare->reflectedHeight < 4.0f)
                sizeY *= 0.5f;
        }
        // Red sits in the lowest byte. An override replaces only the low 24 bits, so the flare
        // still fades through its own alpha.
        const uint32_t colour = colourOverride != nullptr ? (alpha << 24 | (*colourOverride & 0xFFFFFFu))
                                                          : (alpha << 24 | blue << 16 | green << 8 | red);
        if (FlareSprites::Add(view, *texture, flare->type, colour, size, sizeY, rotation, centre))
            ++gLastQuads;
    }
    // Means the flare passed every test, even if both layers were skipped and no quad was added.
    return 1;
}

// ---- the walks ----

int LightFlare::DrawSection(eView& view, int mode)
{
    const LightFlareSettings& settings = eGetLightFlareSettings();
    if (!settings.worldFlaresOn || eGetRenderViewSettings().gameState != 6 || gSectionSource == nullptr)
        return 0;
    const LightFlareObject* objects = nullptr;
    const int count = gSectionSource(view.DrawView().eye, &objects);
    if (objects == nullptr || count <= 0)
        return 0;
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    int processed = 0;
    for (int o = 0; o < count; ++o) {
        const LightFlareObject& object = objects[o];
        if (object.flares == nullptr || object.count <= 0)
            continue;
        if (view.BoxVisible(object.centre, object.extents) == EVISIBLE_OUTSIDE)
            continue;
        // The identity matrix means these flare positions are already in world space.
        for (int f = 0; f < object.count; ++f)
            processed += Draw(view, &object.flares[f], &identity, 1.0f, 0, mode, 0, 0.0f, nullptr, 1.0f);
    }
    return processed;
}

int LightFlare::DrawWorldLights(eView& view)
{
    const LightFlareSettings& settings = eGetLightFlareSettings();
    if (settings.worldLightsOff)
        return 0;
    // One record per pool slot, kept between calls and shared by all views, so that a reflected
    // height worked out once can be reused.
    static LightFlareRecord cached[kWorldLightPoolSize];
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    const int viewId = view.GetId();
    const uint32_t inUse = std::min(WorldLightsInUse(), kWorldLightPoolSize);
    int processed = 0;
    for (uint32_t i = 0; i < inUse; ++i) {
        const ePoolLight* light = WorldLightRecord(i);
        if (light == nullptr)
            break;
        const int type = light->kind;
        // Spreads lights of types 17 and 29 over four blink words by x position: x = -7.5
        // truncates to -7, the remainder is -3, and the group is 3.
        const int group = std::abs(int(std::trunc(light->position.x)) % 4);
        if (type == 18 && WorldLightBlinkWord(0) == 0)
            continue;
        if ((type == 17 || type == 29) && WorldLightBlinkWord(group) == 0)
            continue;
        if (type == 19 && WorldLightBlinkWord(2) == 0)
            continue;
        if ((viewId == 7 || viewId == 8) &&
            (type == 14 || type == 15 || type == 17 || type == 18 || type == 19 || type == 29))
            continue;
        if ((type == 23 && LightDrawMode() == 0) || type == 15)
            continue;
        float I = 1.0f;
        if (type == 21 && settings.view1HasFadeRecord)
            I = settings.view1FadePending ? 0.0f : 1.0f - settings.view1FadeLevel;
        // The range check must come first, because shifting a 32-bit value by 32 or more is
        // undefined.
        if (viewId < 0 || viewId >= 32 || (WorldLightViewMask(i) & (1u << viewId)) == 0)
            continue;
        LightFlareRecord& record = cached[i];
        // A slot may now hold another light or a moved one. Resetting the record also returns its
        // reflected height to unknown, so the old light's height is not reused.
        if (record.position != light->position || record.type != int8_t(type)) {
            record = LightFlareRecord{};
            record.position = light->position;
            record.type = int8_t(type);
        }
        record.direction = light->spotDirection;
        if (viewId == 3 || (viewId >= 41 && viewId <= 46))
            processed += Draw(view, &record, &identity, I, 0, 1, 0, 0.0f, nullptr, 1.0f);
        else if (viewId == 5 || viewId == 6)
            processed += Draw(view, &record, &identity, I, 2, 2, 0, 0.0f, nullptr, 1.0f);
        else
            processed += Draw(view, &record, &identity, 1.0f, 0, 0, 0, 0.0f, nullptr, 1.0f);
    }
    return processed;
}
