/*
 * Builds an object's lighting record from a light setup, the sun and the world lights around it,
 * and manages a fixed pool of world lights. CollectLights turns the setup's slots into directions
 * and colours and adds what GatherLights finds in the loaded packs and the dynamic groups;
 * BuildObjectLighting takes them into object space, stores the first four directly and sums them
 * all into spherical harmonics. TransformObjectLighting instead rotates a finished record into an
 * object's space. The pool is emptied by UpdateWorldLights and then filled in order by
 * AllocateWorldLight. Apart from the selector and the game mode source, the shared state is plain
 * globals without locking.
 */
#include "game/render/device/lighting/eObjectLighting.h"

#include "game/core/math/bAngle.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/lighting/eLightPacks.h"
#include "game/render/device/materials/eMaterialServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

// When set, WeighLight no longer drops lights that are beyond their outer radius.
bool gAllLightsDebug = false;

namespace {

// The zero intensity is what makes CollectLights skip such a slot.
constexpr eLightSlot kOff{0, 0, 0, 0, 0, 0, 0};

const eLightSetup kPresetA{0, {{1, 85, 85, 1, 1, 1, 1.65f}, kOff, kOff, kOff, kOff}, {}};
const eLightSetup kPresetB{0, {{1, 85, 90, 1, 1, 1, 1.65f}, kOff, kOff, kOff, kOff}, {}};
const eLightSetup kPresetC{0,
                           {{2, 5, 340, 1, 0.975f, 1, 1},
                            {3, 305, 300, 0.31f, 0.34f, 0.42f, 1.5f},
                            {3, 65, 300, 0.31f, 0.34f, 0.42f, 1.5f},
                            kOff,
                            kOff},
                           {}};

std::atomic<int32_t> gSelector{0};
std::atomic<int32_t (*)()> gGameModeSource{nullptr};
eSHTuning gTuning;
std::vector<eDynamicLightGroup*> gGroups;

float Dist2(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A zero vector comes back unchanged instead of being divided by zero, so callers must expect a
// result without unit length in that case.
bVector3 Normalised(const bVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? bVector3{v.x / l, v.y / l, v.z / l} : v;
}

// Uses only the first three rows, so the translation stays out, as a direction requires.
bVector3 RotateRow(const bVector3& v, const bMatrix4& m)
{
    return bVector3{v.x * m.v0.x + v.y * m.v1.x + v.z * m.v2.x, v.x * m.v0.y + v.y * m.v1.y + v.z * m.v2.y,
                    v.x * m.v0.z + v.y * m.v1.z + v.z * m.v2.z};
}

// World to object space through the transpose of the rotation part (row vectors).
bVector3 RotateIntoObject(const bVector3& v, const bMatrix4& m)
{
    return bVector3{v.x * m.v0.x + v.y * m.v0.y + v.z * m.v0.z, v.x * m.v1.x + v.y * m.v1.y + v.z * m.v1.z,
                    v.x * m.v2.x + v.y * m.v2.y + v.z * m.v2.z};
}

} // namespace

// ---- setups ----

void SelectLightSetup(int32_t selector)
{
    gSelector.store(selector);
}

// Any mode other than 1 selects 0. The choice shows only while the game mode is 3, because
// LightSetupFor ignores the selector otherwise.
void eSetShowroomRenderMode(int32_t mode)
{
    SelectLightSetup(mode == 1 ? 1 : 0);
}

void eSetLightingGameModeSource(int32_t (*source)())
{
    gGameModeSource.store(source);
}

const eLightSetup& LightSetupFor(int32_t gameMode, int32_t selector)
{
    if (gameMode == 3)
        return selector == 1 ? kPresetB : kPresetA;
    return kPresetC;
}

const eLightSetup& CurrentLightSetup()
{
    // Without an installed source, the phase from GameFlowState stands in for the game mode. The
    // pointer is loaded once, so the one tested is the one called.
    int32_t (*source)() = gGameModeSource.load();
    return LightSetupFor(source != nullptr ? source() : GameFlowState::GetPhase(), gSelector.load());
}

// ---- gathering ----

void WeighLight(eGatheredLights* out, const eWorldLight& light, const bVector3& p)
{
    // Works on squared distances, so no square root is needed and the weight falls linearly with
    // the square of the distance. With radii 10 and 20 and a light 15 away, w = 1 - (225 - 100) /
    // (400 - 100), about 0.58, where a falloff linear in the distance would give 0.5.
    const float d2 = Dist2(light.position, p);
    const float outer2 = light.outerRadius * light.outerRadius;
    const float inner2 = light.innerRadius * light.innerRadius;
    if (d2 >= outer2 && !gAllLightsDebug)
        return;
    float w = 1.0f;
    if (d2 > inner2) {
        // A light that passed the radius test has d2 between the two squares, so span is positive.
        // The zero case can arise only with gAllLightsDebug on, which also lets w fall below zero.
        const float span = outer2 - inner2;
        w = span > 0.0f ? 1.0f - (d2 - inner2) / span : 0.0f;
    }
    if (light.kind == 0) {
        if (light.subKind == 2) {
            // Colours past the limit are dropped without being counted, unlike the points and
            // spots below.
            if (out->colourCount < uint32_t(eGatheredLights::kMaxColours)) {
                out->colours[out->colourCount++] =
                    bVector4{light.colour[0] / 255.0f * w, light.colour[1] / 255.0f * w, light.colour[2] / 255.0f * w,
                             light.intensity * w};
                // Keeps the negative weights that gAllLightsDebug makes possible out of the total.
                if (w > 0.0f)
                    out->totalWeight += w;
            }
        } else if (!out->haveNearest || d2 < out->nearestDistance2) {
            // The other sub-kinds compete for a single place, and the closest light keeps its full
            // colour without the weight. On equal distances the first one stays.
            out->haveNearest = true;
            out->nearestDistance2 = d2;
            out->nearest = bVector4{light.colour[0] / 255.0f, light.colour[1] / 255.0f, light.colour[2] / 255.0f,
                                    light.intensity};
        }
    } else if (light.kind == 2) {
        // The entry holds a pointer to the light, not a copy, so a gathered set must be used up
        // before the pack is unloaded or the group's lights go away.
        if (out->pointCount < uint32_t(eGatheredLights::kMaxLights))
            out->points[out->pointCount++] = eGatheredLights::Entry{&light, w};
        else
            ++out->pointOverflow;
    } else if (light.kind == 3 || light.kind == 5) {
        if (out->spotCount < uint32_t(eGatheredLights::kMaxLights))
            out->spots[out->spotCount++] = eGatheredLights::Entry{&light, w};
        else
            ++out->spotOverflow;
    }
}

void ResolveGatheredAmbient(eGatheredLights* out)
{
    // The nearest colour fills the share that the blended colours leave open: all of it at a total
    // of 0, none from 1 upwards. Above 1 the sum is divided by the total, so a total of 2.5 scales
    // it by 0.4 and overlapping lights are averaged instead of piling up.
    const float t = out->totalWeight;
    const float a = t > 1.0f ? 0.0f : 1.0f - t;
    const float g = t > 1.0f ? 1.0f / t : t;
    bVector4 sum{0, 0, 0, 0};
    for (uint32_t i = 0; i < out->colourCount; ++i) {
        sum.x += out->colours[i].x;
        sum.y += out->colours[i].y;
        sum.z += out->colours[i].z;
        sum.w += out->colours[i].w;
    }
    const bVector4& n = out->nearest;
    out->ambient = bVector4{a * n.x + g * sum.x, a * n.y + g * sum.y, a * n.z + g * sum.z, a * n.w + g * sum.w};
}

uint32_t GatherLights(eGatheredLights* out, const bVector3& position)
{
    *out = eGatheredLights{};
    for (const eLightPack* pack : eLightPacks()) {
        // Once the colours are full, the remaining packs are not searched for points and spots
        // either; the dynamic groups below are still weighed.
        if (out->colourCount >= uint32_t(eGatheredLights::kMaxColours))
            break;
        const uint16_t* first = nullptr;
        uint32_t count = 0;
        pack->CellOf(position.x, position.y, &first, &count);
        // A pack light takes part only if its enabled byte is exactly 1. Lights of a dynamic group
        // have no such test and depend on the group's active flag alone.
        for (uint32_t i = 0; i < count; ++i)
            if (first[i] < pack->lights.size() && pack->lights[first[i]].enabled == 1)
                WeighLight(out, pack->lights[first[i]], position);
    }
    for (const eDynamicLightGroup* group : gGroups)
        if (group->active && group->lights != nullptr)
            for (uint32_t i = 0; i < group->count; ++i)
                WeighLight(out, group->lights[i], position);
    // Must come last, as it needs the final total weight and the final nearest colour.
    ResolveGatheredAmbient(out);
    return out->colourCount;
}

// Keeps the pointer, not a copy, so the group has to be removed before it is destroyed. Null and
// groups already listed are ignored, which keeps a group from being weighed twice.
void eAddDynamicLightGroup(eDynamicLightGroup* group)
{
    if (group != nullptr && std::find(gGroups.begin(), gGroups.end(), group) == gGroups.end())
        gGroups.push_back(group);
}

void eRemoveDynamicLightGroup(eDynamicLightGroup* group)
{
    gGroups.erase(std::remove(gGroups.begin(), gGroups.end(), group), gGroups.end());
}

// ---- directions ----

bVector3 DirectionFromAngles(float a, float b, float l)
{
    // Degrees become 16-bit angles with 65536 units to the circle, and 65536 / 360 is about
    // 182.04444. The step through int32_t lets negative angles wrap: -90 becomes about -16384 and
    // then about 49152, the same as 270. A direct cast of a negative float to uint16_t would be
    // undefined.
    const int A = int(uint16_t(int32_t(a * 182.04444f)));
    const int B = int(uint16_t(int32_t(b * 182.04444f)));
    float sa, ca, sb, cb;
    bSinCos(A, &sa, &ca);
    bSinCos(B, &sb, &cb);
    // The first angle is the heading in the xy plane, the second is measured from the z axis: b =
    // 0 points along +z, and b = 90 with a = 0 along +x.
    return bVector3{ca * sb * l, sa * sb * l, cb * l};
}

void AnglesOfVector(const bVector3& v, float* heading, float* polar, float* length)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const uint16_t h = bATan2(v.x, v.y);
    // A quarter turn, 0x4000, less the elevation gives the angle from the z axis, so the result
    // can go back into DirectionFromAngles. A zero vector counts as elevation 0 and gets a polar
    // angle of 90 without a division by zero.
    const uint16_t p = uint16_t(0x4000 - (l > 0.0f ? bASin(v.z / l) : 0));
    *heading = float(h) * 360.0f / 65536.0f;
    *polar = float(p) * 360.0f / 65536.0f;
    *length = l;
}

// ---- spherical harmonics ----

eSHTuning& eGetSHTuning()
{
    return gTuning;
}

void AddLightToSH(float sh[9][4], const bVector3& d, const bVector3& colour)
{
    // The fourth channel carries a luminance. Its weights add up to 1, so a grey light has the
    // same value in all four channels.
    const float lum = 0.3f * colour.x + 0.5f * colour.y + 0.2f * colour.z;
    const float c[4] = {colour.x, colour.y, colour.z, lum};
    // The direction must have unit length, because the terms are polynomials in its components.
    // Band 1 is stored as y, z, x and band 2 as xy, yz, 3z^2 - 1, xz, x^2 - y^2, an order that
    // TransformObjectLighting and Band2ToMatrix rely on. For (0, 0, 1) only terms 0, 2 and 6 are
    // nonzero.
    const float basis[9] = {
        0.2820948f * 0.886227f,
        0.4886025f * d.y * 1.023328f,
        0.4886025f * d.z * 1.023328f,
        0.4886025f * d.x * 1.023328f,
        1.0925480f * d.x * d.y * 0.858086f,
        1.0925480f * d.y * d.z * 0.858086f,
        0.3153920f * (3.0f * d.z * d.z - 1.0f) * 0.247708f,
        1.0925480f * d.x * d.z * 0.858086f,
        0.5462740f * (d.x * d.x - d.y * d.y) * 0.429043f,
    };
    // Adds to what is there, so the caller has to zero the array before the first light.
    for (int k = 0; k < 9; ++k)
        for (int ch = 0; ch < 4; ++ch)
            sh[k][ch] += c[ch] * basis[k] * gTuning.coefficientScale[k];
}

void NormaliseSH(float sh[9][4])
{
    // Mode 1 scales the three colour channels by one factor taken from the strongest, which keeps
    // their ratios. If that channel's squares add up to 4 and targetA is 1, each colour
    // coefficient is halved. Mode 2 scales the luminance channel alone, and any other mode changes
    // nothing.
    if (gTuning.normaliseMode == 1) {
        float largest = 0.0f;
        for (int ch = 0; ch < 3; ++ch) {
            float s = 0.0f;
            for (int k = 0; k < 9; ++k)
                s += sh[k][ch] * sh[k][ch];
            largest = std::max(largest, s);
        }
        // Without any light the sum is 0, and the coefficients are left at zero instead of being
        // scaled by an infinite factor.
        if (largest > 0.0f) {
            const float scale = gTuning.targetA / std::sqrt(largest);
            for (int k = 0; k < 9; ++k)
                for (int ch = 0; ch < 3; ++ch)
                    sh[k][ch] *= scale;
        }
    } else if (gTuning.normaliseMode == 2) {
        float s = 0.0f;
        for (int k = 0; k < 9; ++k)
            s += sh[k][3] * sh[k][3];
        if (s > 0.0f) {
            const float scale = gTuning.targetB / std::sqrt(s);
            for (int k = 0; k < 9; ++k)
                sh[k][3] *= scale;
        }
    }
}

// ---- the record ----

namespace {

// The length of the array that CollectLights fills. Only addWorld tests against it; the slots are
// stored first and untested, so a setup must not have more slots than this.
constexpr int kMaxBuiltLights = 19;

int CollectLights(eDirectLight* lights, const eLightSetup& setup, const bVector3& p, const eLightingView* view)
{
    int n = 0;
    const eSunInfo& sun = GetSunInfo();
    const bVector3 sunDir{sun.direction.x, sun.direction.y, sun.direction.z};
    for (const eLightSlot& s : setup.slots) {
        if (s.intensity == 0.0f)
            continue;
        eDirectLight l;
        // Brought to the scale of the world lights' byte colours, so that BuildObjectLighting can
        // divide every light by 255 alike.
        l.colour = bVector3{s.red * s.intensity * 255.0f, s.green * s.intensity * 255.0f, s.blue * s.intensity * 255.0f};
        switch (s.kind) {
        // A slot with yaw 0 and pitch 0 gives a direction of about (-1, 0, 0), and one with pitch
        // 90 gives +z.
        case 0: l.direction = DirectionFromAngles(s.yaw + 180.0f, 90.0f - s.pitch, 1.0f); break;
        case 1: {
            const bVector3 d = DirectionFromAngles(s.yaw + 180.0f, 90.0f - s.pitch, 1.0f);
            // The axes are reordered before the camera's rotation is applied, so this light keeps
            // its place relative to the camera. Without a view the reordered vector is used as it
            // is.
            const bVector3 turned{-d.y, -d.z, d.x};
            l.direction = view != nullptr ? RotateRow(turned, view->camera) : turned;
            break;
        }
        case 4:
            // The slot's colour fields hold the point's position; it lights white.
            l.direction = bVector3{s.red - p.x, s.green - p.y, s.blue - p.z};
            l.colour = bVector3{s.intensity * 255.0f, s.intensity * 255.0f, s.intensity * 255.0f};
            break;
        case 2:
        case 3: {
            // The sun's direction turned by the slot's yaw and pitch: its angles taken as a slot's
            // (a slot's direction comes from (yaw + 180, 90 - pitch), so the vector's heading is
            // the yaw + 180 and its polar angle 90 - the pitch), the slot's angles added, and the
            // direction made again from those. A slot that turns by nothing gives the sun's
            // direction itself.
            const bVector3 base = s.kind == 2 ? sunDir : bVector3{-sunDir.x, -sunDir.y, -sunDir.z};
            float heading, polar, length;
            AnglesOfVector(base, &heading, &polar, &length);
            // With a heading of 200, a polar angle of 60 and a slot of yaw 5 and pitch 340, yaw is
            // 25 and pitch is 370. The direction is then made from 205 and -280, and the latter
            // wraps to 80: a pitch of 340 acts as -20.
            const float yaw = heading - 180.0f + s.yaw;
            const float pitch = 90.0f - polar + s.pitch;
            l.direction = DirectionFromAngles(yaw + 180.0f, 90.0f - pitch, 1.0f);
            if (s.kind == 3)
                l.colour = bVector3{sun.oppositeColour.x * s.intensity * 255.0f,
                                    sun.oppositeColour.y * s.intensity * 255.0f,
                                    sun.oppositeColour.z * s.intensity * 255.0f};
            break;
        }
        // Continues the slot loop, so a slot of an unknown kind never reaches the store below.
        default: continue;
        }
        lights[n++] = l;
    }
    eGatheredLights g;
    GatherLights(&g, p);
    auto addWorld = [&](const eWorldLight& w, float factor) {
        if (n >= kMaxBuiltLights)
            return;  // the configured slots stay; the excess world lights are dropped
        eDirectLight l;
        // Points from the object to the light and still has the distance as its length;
        // BuildObjectLighting normalises it after the rotation.
        l.direction = w.position - p;
        l.colour = bVector3{w.colour[0] * factor, w.colour[1] * factor, w.colour[2] * factor};
        lights[n++] = l;
    };
    for (uint32_t i = 0; i < g.pointCount; ++i)
        addWorld(*g.points[i].light, g.points[i].weight * 0.75f);
    for (uint32_t i = 0; i < g.spotCount; ++i) {
        const eWorldLight& w = *g.spots[i].light;
        // Runs from the light to the object, so with a unit spotDirection L is the cosine of the
        // angle between the spot's axis and the object.
        const bVector3 toObject = Normalised(p - w.position);
        const float L = toObject.x * w.spotDirection.x + toObject.y * w.spotDirection.y + toObject.z * w.spotDirection.z;
        // The cone angle is the full opening in radians, so half of it marks the edge. The factor
        // rises from 0 at the edge to 1 on the axis: M = 0.5 and L = 0.75 give 0.5. The test M < 1
        // keeps a cone of angle 0 from dividing by zero.
        const float M = std::cos(w.coneAngle / 2.0f);
        const float f = L > M && M < 1.0f ? (L - M) / (1.0f - M) : 0.0f;
        // A spot whose cone misses the object is added in black and so still takes a place in the
        // array.
        addWorld(w, g.spots[i].weight * 0.75f * f);
    }
    return n;
}

void StoreLocalLight(eObjectLighting* record, const bVector4& v)
{
    // Whatever length the vector had is replaced by 4, so TransformObjectLighting can pass a
    // stored vector through again without it growing. A zero vector stays zero.
    const bVector3 d = Normalised(bVector3{v.x, v.y, v.z});
    record->localLight[0] = d.x * 4.0f;
    record->localLight[1] = d.y * 4.0f;
    record->localLight[2] = d.z * 4.0f;
    record->localLight[3] = 1.0f;
}

} // namespace

int BuildObjectLighting(eObjectLighting* record, const eLightSetup& setup, const bMatrix4* world,
                        const bVector4& lightVector, const void* /*model*/, const eLightingView* view)
{
    // Cleared first, so that unused light places read as black and a null world leaves an all-zero
    // record along with the result 0.
    std::memset(record, 0, sizeof *record);
    if (world == nullptr)
        return 0;
    StoreLocalLight(record, lightVector);
    const bVector3 p{world->v3.x, world->v3.y, world->v3.z};
    eDirectLight lights[kMaxBuiltLights];
    const int n = CollectLights(lights, setup, p, view);
    for (int i = 0; i < n; ++i) {
        // The direction is normalised because the point and spot lights arrive with their distance
        // as length, while AddLightToSH needs unit vectors.
        lights[i].direction = Normalised(RotateIntoObject(lights[i].direction, *world));
        lights[i].colour = bVector3{lights[i].colour.x / 255.0f, lights[i].colour.y / 255.0f, lights[i].colour.z / 255.0f};
    }
    // The setup's slots precede the world lights in the array and so have first claim on the four
    // direct places. Directions are stored by axis first and light second: directions[0] holds the
    // x of all four lights.
    for (int i = 0; i < n && i < 4; ++i) {
        record->colours[i][0] = lights[i].colour.x;
        record->colours[i][1] = lights[i].colour.y;
        record->colours[i][2] = lights[i].colour.z;
        record->directions[0][i] = lights[i].direction.x;
        record->directions[1][i] = lights[i].direction.y;
        record->directions[2][i] = lights[i].direction.z;
    }
    float sh[9][4] = {};
    for (int i = 0; i < n; ++i) {
        AddLightToSH(sh, lights[i].direction, lights[i].colour);
        // The bounce is a second light from the opposite side with minus a twentieth of the
        // colour. Terms that keep their sign when the direction flips shrink to 0.95 of their
        // value, while the band 1 terms, which change sign, grow to 1.05.
        if (gTuning.bounce)
            AddLightToSH(sh, bVector3{-lights[i].direction.x, -lights[i].direction.y, -lights[i].direction.z},
                         bVector3{-lights[i].colour.x / 20.0f, -lights[i].colour.y / 20.0f, -lights[i].colour.z / 20.0f});
    }
    // Has to wait until every light is added, as the scale is taken from the finished sums.
    NormaliseSH(sh);
    std::memcpy(record->sh, sh, sizeof sh);
    return 1;
}

namespace {

// Band 2 as the symmetric matrix Q of f(d) = d Q d^T (up to the constant term), in the order of
// AddLightToSH's coefficients 4..8: xy, yz, (3z^2 - 1), xz, (x^2 - y^2).
void Band2ToMatrix(const float c[5], float q[3][3])
{
    // An off-diagonal pair shares its coefficient, since xy and yx both occur in the product. On
    // unit vectors 3z^2 - 1 equals 2z^2 - x^2 - y^2, which gives the diagonal -1, -1, 2 and a
    // trace of zero.
    q[0][1] = q[1][0] = c[0] / 2.0f;
    q[1][2] = q[2][1] = c[1] / 2.0f;
    q[0][2] = q[2][0] = c[3] / 2.0f;
    q[0][0] = -c[2] + c[4];
    q[1][1] = -c[2] - c[4];
    q[2][2] = 2.0f * c[2];
}

// Undoes Band2ToMatrix for a symmetric matrix of zero trace, which a rotation preserves. With c[2]
// = 1 and c[4] = 0.5 the diagonal is -0.5, -1.5, 2, and this gives back 2 / 2 = 1 and (-0.5 + 1.5)
// / 2 = 0.5.
void MatrixToBand2(const float q[3][3], float c[5])
{
    c[0] = q[0][1] * 2.0f;
    c[1] = q[1][2] * 2.0f;
    c[3] = q[0][2] * 2.0f;
    c[2] = q[2][2] / 2.0f;
    c[4] = (q[0][0] - q[1][1]) / 2.0f;
}

} // namespace

int TransformObjectLighting(eObjectLighting* record, const bMatrix4* world, const void* /*model*/,
                            const eObjectLighting& source)
{
    // The copy already settles what a rotation does not change, namely the colours and the
    // constant term sh[0].
    std::memcpy(record, &source, sizeof *record);
    if (world == nullptr)
        return 1;
    // M = the inverse of the world matrix: for the rotation, its transpose.
    float m[3][3];
    // The transpose is the inverse only if the matrix has no scale. Directions are normalised
    // afterwards but bands 1 and 2 are not, so a scale would alter their strength.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = (*world)[c][r];
    for (int i = 0; i < 3; ++i) {
        const bVector3 d{source.directions[0][i], source.directions[1][i], source.directions[2][i]};
        const bVector3 t = Normalised(bVector3{d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                                               d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                                               d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]});
        record->directions[0][i] = t.x;
        record->directions[1][i] = t.y;
        record->directions[2][i] = t.z;
    }
    for (int ch = 0; ch < 4; ++ch) {
        // Band 1 in (y, z, x) order behaves as the vector (x, y, z).
        const float x = source.sh[3][ch], y = source.sh[1][ch], z = source.sh[2][ch];
        // Each result returns to the place of its own axis: x to 3, y to 1 and z to 2.
        record->sh[3][ch] = x * m[0][0] + y * m[1][0] + z * m[2][0];
        record->sh[1][ch] = x * m[0][1] + y * m[1][1] + z * m[2][1];
        record->sh[2][ch] = x * m[0][2] + y * m[1][2] + z * m[2][2];
        const float c[5] = {source.sh[4][ch], source.sh[5][ch], source.sh[6][ch], source.sh[7][ch], source.sh[8][ch]};
        float q[3][3], r[3][3] = {};
        Band2ToMatrix(c, q);
        // Q' = M^T Q M for row vectors d' = d M.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        r[a][b] += m[i][a] * q[i][j] * m[j][b];
        float out[5];
        MatrixToBand2(r, out);
        for (int k = 0; k < 5; ++k)
            record->sh[4 + k][ch] = out[k];
    }
    StoreLocalLight(record, bVector4{source.localLight[0], source.localLight[1], source.localLight[2], 0.0f});
    return 1;
}

// Gives 1 when b is at least as far from the camera as a, also on a tie, and 0 otherwise. It is
// never negative, so it does not serve as a three-way comparison.
int CompareByCameraDistance(const bVector3& a, const bVector3& b, const bVector3& camera)
{
    return Dist2(b, camera) >= Dist2(a, camera) ? 1 : 0;
}

// ---- the world light pool ----

namespace {

// The records and masks run in parallel, and only entries below inUse are live.
struct WorldLightPool {
    ePoolLight records[kWorldLightPoolSize];
    uint32_t masks[kWorldLightPoolSize];
    uint32_t inUse = 0;
    uint32_t overflow = 0;
    uint32_t kinds = 0;
    uint32_t blink[4] = {};
    float timers[4] = {};
    int32_t drawMode = 0;
    bool initialised = false;
};
WorldLightPool gPool;

constexpr float kBlinkPeriods[4] = {0.5f, 0.4f, 0.45f, 0.33f};

} // namespace

namespace {
uint32_t gWorldLightTextureHashes[kWorldLightTextures] = {};
eTextureInfo* gWorldLightTextures[kWorldLightTextures] = {};
eLightTypeDescriptor gLightTypeDescriptors[kLightTypeDescriptors] = {};
eLightKindStats gLightKindStats[kLightStatKinds];
} // namespace

// Has to be called before InitWorldLights, which turns the hashes into textures once; a hash of 0
// leaves its texture null.
void SetWorldLightTextureHashes(const uint32_t hashes[kWorldLightTextures])
{
    for (int i = 0; i < kWorldLightTextures; ++i)
        gWorldLightTextureHashes[i] = hashes[i];
}

eTextureInfo* WorldLightTexture(int i)
{
    return i >= 0 && i < kWorldLightTextures ? gWorldLightTextures[i] : nullptr;
}

eLightTypeDescriptor* LightTypeDescriptor(int n)
{
    return n >= 0 && n < kLightTypeDescriptors ? &gLightTypeDescriptors[n] : nullptr;
}

int32_t* CountLightStatistics(int kind, const eLightStatLight& light)
{
    if (kind < 0 || kind >= kLightStatKinds)
        return nullptr;
    eLightKindStats& s = gLightKindStats[kind];
    if (light.source != nullptr) {
        ++s.lights;
        s.summedValue += light.source->value;
        if (light.bucket >= 0 && light.bucket < 4)
            ++s.buckets[light.bucket];
        // A light with a countRecord adds the number stored there, any other adds 1.
        s.weighted += light.source->countRecord != nullptr ? *light.source->countRecord : 1;
    }
    // Points into the statistics table, so the caller can go on changing the value. It is returned
    // even if the light has no source and nothing was counted.
    return &s.weighted;
}

const eLightKindStats* LightKindStatistics(int kind)
{
    return kind >= 0 && kind < kLightStatKinds ? &gLightKindStats[kind] : nullptr;
}

void ResetLightStatistics()
{
    for (eLightKindStats& s : gLightKindStats)
        s = eLightKindStats{};
}

void InitWorldLights()
{
    // Later calls do nothing until ResetWorldLightsForTests clears the flag.
    if (gPool.initialised)
        return;
    gPool.initialised = true;
    for (int i = 0; i < kWorldLightTextures; ++i)
        gWorldLightTextures[i] = gWorldLightTextureHashes[i] != 0 ? eFindTextureInfo(gWorldLightTextureHashes[i]) : nullptr;
    for (ePoolLight& r : gPool.records) {
        std::memset(&r, 0, sizeof r);
        r.spotDirection = bVector3{0.0f, 0.0f, -1.0f};
        r.outerRadius = 999.0f;
    }
}

const ePoolLight* WorldLightRecord(uint32_t index)
{
    // Bounded by inUse and not by the pool size, so records left over from before the last update
    // cannot be reached.
    return index < gPool.inUse ? &gPool.records[index] : nullptr;
}

ePoolLight* AllocateWorldLight(uint32_t viewMask)
{
    // A full pool returns null and counts the miss. A record is handed out with whatever its last
    // use left in it, so the caller must set every field it relies on.
    if (gPool.inUse >= kWorldLightPoolSize) {
        ++gPool.overflow;
        return nullptr;
    }
    gPool.masks[gPool.inUse] = viewMask;
    return &gPool.records[gPool.inUse++];
}

// Takes back only the most recent allocation, and the next one returns the same record again.
void ReleaseLastWorldLight()
{
    if (gPool.inUse > 0)
        --gPool.inUse;
}

void UpdateWorldLights(float frameTime)
{
    for (int i = 0; i < 4; ++i) {
        // With a period of 0.5 and steps of 0.2 the timer reaches 0.6 on the third call, flips the
        // whole word between all zeros and all ones, and restarts at 0; the surplus of 0.1 is
        // dropped.
        gPool.timers[i] += frameTime;
        if (gPool.timers[i] > kBlinkPeriods[i]) {
            gPool.blink[i] = ~gPool.blink[i];
            gPool.timers[i] = 0.0f;
        }
    }
    // The pool is emptied by its count alone. Record pointers from before this call must no longer
    // be used, since the same records are handed out again.
    gPool.overflow = 0;
    gPool.inUse = 0;
    gPool.kinds = 0;
}

bool NoteLightKind(int32_t kind)
{
    // Kinds outside 0 to 31 are not recorded, as shifting by them would be undefined. The answers
    // below look at kinds noted since the last UpdateWorldLights, so they depend on the order of
    // the calls.
    if (kind >= 0 && kind < 32)
        gPool.kinds |= 1u << kind;
    if (kind == 1)
        return (gPool.kinds & (1u << 5)) != 0;
    if (kind == 2)
        return (gPool.kinds & (1u << 6)) != 0;
    if (kind == 5 || kind == 6)
        return (gPool.kinds & (1u << 1)) != 0;
    return false;
}

uint32_t WorldLightsInUse()
{
    return gPool.inUse;
}

uint32_t WorldLightOverflow()
{
    return gPool.overflow;
}

uint32_t WorldLightViewMask(uint32_t index)
{
    return index < gPool.inUse ? gPool.masks[index] : 0;
}

uint32_t WorldLightKindsPresent()
{
    return gPool.kinds;
}

uint32_t WorldLightBlinkWord(int i)
{
    return i >= 0 && i < 4 ? gPool.blink[i] : 0;
}

uint32_t WorldLightMaskForView(int v)
{
    if (v < 0 || v >= 32)
        return 0;
    // View 1 gives 0x2 | 0xA0 = 0xA2 and view 2 gives 0x4 | 0x140 = 0x144; the other views have
    // just their own bit.
    uint32_t mask = 1u << v;
    if (v == 1)
        mask |= 0xA0;
    if (v == 2)
        mask |= 0x140;
    return mask;
}

void SetLightDrawMode(int32_t mode)
{
    gPool.drawMode = mode;
}

int32_t LightDrawMode()
{
    return gPool.drawMode;
}

void ResetWorldLightsForTests()
{
    gPool.inUse = gPool.overflow = gPool.kinds = 0;
    for (int i = 0; i < 4; ++i) {
        gPool.blink[i] = 0;
        gPool.timers[i] = 0.0f;
    }
    // Makes the next InitWorldLights look up the textures and set the records to their defaults
    // again; the draw mode is kept.
    gPool.initialised = false;
}
