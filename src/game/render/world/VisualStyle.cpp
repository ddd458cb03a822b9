/*
 * Blends two style collections into one VisualStyleState and passes the result on to the sky and
 * the sun. The evaluation by keys settles which collections to use, wraps each in a reader and
 * calls the evaluation by readers, which does the arithmetic and fills the state. That step also
 * publishes the sun heading in a file-level variable and gives the style numbers to the sky. The
 * sun update must follow an evaluation by keys, because styleFound is set there and not in the
 * evaluation by readers.
 */
#include "game/render/world/VisualStyle.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/world/SkyDome.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The position here is the index into vectors[], so reordering the keys moves the results.
const uint32_t VisualStyleState::kVectorKeys[kVectorCount] = {0x3896F9CDu, 0x4CB5C46Bu, 0xF1FBE8B4u, 0x45E90238u,
                                                              0x5855B1E7u};
// Parallel to scalars[]: the key at index i fills scalars[i].
const uint32_t VisualStyleState::kScalarKeys[kScalarCount] = {
    0xD027DED3u, 0x96377650u, 0xBC49659Au, 0xF4AE17B0u, 0x4A1F3C9Du, 0xE89F0123u, 0x8AAB54AFu, 0x77E3F845u,
    0xC532EE3Au, 0xEEC72495u, 0xC0939A9Du, 0xD8F3C80Fu, 0xF7CBCF61u, 0x063700F2u, 0x42DF63BEu,
};

namespace {

constexpr uint32_t kStyleAzimuthKey1 = 0xB1CE58F1u;
constexpr uint32_t kStylePolarKey2 = 0x0D1F88D6u;
constexpr uint32_t kStyleNumberKey = 0x295014E6u;
constexpr uint32_t kStyleColour1Key = 0xDAE25361u;
constexpr uint32_t kStyleIntensity1Key = 0x6083E82Du;
constexpr uint32_t kStyleColour2Key = 0x52194D72u;
constexpr uint32_t kStyleFromOnlyKey = 0x4465ACB2u;
constexpr uint32_t kStyleToOnlyKey = 0x4EA45DFEu;
constexpr uint32_t kStyleSideBySideKey = 0x4BC7884Eu;
// Equal to kScalarKeys[1], so the scalar override lands in scalars[1].
constexpr uint32_t kStyleOverriddenScalarKey = 0x96377650u;
// Two 4-byte floats, the ones Fixed(0) and Fixed(1) return.
constexpr uint32_t kStyleLayoutBytes = 8;
constexpr float kStyleDegreesToRadians = 3.14159265358979323846f / 180.0f;

// Shared by all VisualStyleState objects; the latest evaluation wins.
float gPublishedSunHeading = 0.0f;

// Exact comparison without tolerance: the smallest change counts as a new value.
bool SameVector(const bVector4& a, const bVector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

float StyleLerp(float a, float b, float x) { return a + (b - a) * x; }

bVector4 StyleBlendVector(const IVisualStyleReader& from, const IVisualStyleReader& to, uint32_t key, float x)
{
    // Read leaves its output untouched when the attribute is absent, so a missing side blends as
    // zero: absent to 2 at x = 0.25 gives 0.5.
    float a[4] = {}, b[4] = {};
    from.Read(key, a, 4);
    to.Read(key, b, 4);
    return bVector4{StyleLerp(a[0], b[0], x), StyleLerp(a[1], b[1], x), StyleLerp(a[2], b[2], x),
                    StyleLerp(a[3], b[3], x)};
}

float StyleBlendScalar(const IVisualStyleReader& from, const IVisualStyleReader& to, uint32_t key, float x)
{
    float a = 0.0f, b = 0.0f;
    from.Read(key, &a, 1);
    to.Read(key, &b, 1);
    return StyleLerp(a, b, x);
}

float StyleBlendAngleKey(const IVisualStyleReader& from, const IVisualStyleReader& to, uint32_t key, float x)
{
    // An absent angle counts as 0 degrees and still blends the short way round.
    float a = 0.0f, b = 0.0f;
    from.Read(key, &a, 1);
    to.Read(key, &b, 1);
    return BlendVisualStyleAngle(a, b, x);
}

// The polar angle is measured from +z: polar 0 gives (0, 0, 1), and polar 90 with azimuth 0 gives
// (1, 0, 0).
bVector4 StyleDirection(float azimuthDegrees, float polarDegrees)
{
    const float az = azimuthDegrees * kStyleDegreesToRadians, po = polarDegrees * kStyleDegreesToRadians;
    return bVector4{std::sin(po) * std::cos(az), std::sin(po) * std::sin(az), std::cos(po), 0.0f};
}

// A style collection through the attribute database.
class AttribStyleReader final : public IVisualStyleReader {
public:
    explicit AttribStyleReader(uint32_t key) : mInstance(kVisualStyleClassKey, kStyleLayoutBytes, key, nullptr) {}
    float Fixed(int index) const override
    {
        const auto* layout = static_cast<const uint8_t*>(mInstance.GetLayout());
        if (layout == nullptr || index < 0 || index > 1)
            return 0.0f;
        float f;
        std::memcpy(&f, layout + 4 * index, 4);
        return f;
    }
    bool Read(uint32_t key, float* out, int count) const override
    {
        const Attrib::Attribute a = mInstance.Get(key);
        const void* p = a.IsValid() ? a.GetElementPointer(0) : nullptr;
        if (p == nullptr)
            return false;
        // Copies no more than the attribute's type holds; floats beyond that keep the caller's
        // initial values.
        std::memcpy(out, p, std::min<size_t>(size_t(count) * 4, a.GetTypeDesc().GetSize()));
        return true;
    }
    bool ReadInt(uint32_t key, int32_t* out) const override
    {
        // The four bytes are copied unconverted, so the integer arrives with its bit pattern
        // intact.
        return Read(key, reinterpret_cast<float*>(out), 1);
    }

private:
    Attrib::Gen::Accessor mInstance;
};

} // namespace

// Moves the smaller angle up one turn when the gap exceeds 180, which is enough for inputs in [0,
// 360). From 350 to 10 at x = 0.25 the target becomes 370 and the result is 355. A gap of exactly
// 180 blends directly.
float BlendVisualStyleAngle(float from, float to, float x)
{
    if (to - from > 180.0f)
        from += 360.0f;
    else if (from - to > 180.0f)
        to += 360.0f;
    // fmod keeps the sign of its first argument, so a negative result needs one more turn.
    float r = std::fmod(from + (to - from) * x, 360.0f);
    if (r < 0.0f)
        r += 360.0f;
    // A tiny negative value plus 360 can round to exactly 360, which would break the half-open
    // range.
    return r >= 360.0f ? 0.0f : r;
}

void VisualStyleState::Evaluate(const IVisualStyleReader& from, const IVisualStyleReader& to, float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    blendFactor = x;

    const float H = BlendVisualStyleAngle(from.Fixed(1), to.Fixed(1), x);
    const float D = BlendVisualStyleAngle(from.Fixed(0), to.Fixed(0), x);
    const float K = StyleBlendAngleKey(from, to, kStyleAzimuthKey1, x);
    const float R = StyleBlendAngleKey(from, to, kStylePolarKey2, x);
    // Without the override both lights share one azimuth and differ in their polar angles.
    float az1 = D, po1 = K, az2 = D, po2 = R;
    sunHeading = H;
    if (lightAngleOverride) {
        sunHeading = overrideAngles[2];
        az1 = overrideAngles[0];
        po1 = overrideAngles[1];
        // The second light keeps the blended offset between azimuth and heading: with D = 30, H =
        // 10 and an override heading of 100 it stands at 120.
        az2 = overrideAngles[2] + (D - H);
        po2 = overrideAngles[1];
    }
    gPublishedSunHeading = sunHeading;
    lightDirection1 = StyleDirection(az1, po1);
    lightDirection2 = StyleDirection(az2, po2);
    lightPosition1 = bVector4{lightDirection1.x * lightDistance, lightDirection1.y * lightDistance,
                              lightDirection1.z * lightDistance, 1.0f};
    lightPosition2 = bVector4{lightDirection2.x * lightDistance, lightDirection2.y * lightDistance,
                              lightDirection2.z * lightDistance, 0.0f};

    int32_t fromNumber = 0, toNumber = 0;
    from.ReadInt(kStyleNumberKey, &fromNumber);
    to.ReadInt(kStyleNumberKey, &toNumber);
    fromStyleNumber = fromNumber;
    toStyleNumber = toNumber;
    if (SkyDome::IsSkyStyleEnabled())
        SkyDome::SetSkyStyles(fromNumber, toNumber);

    lightColour1 = StyleBlendVector(from, to, kStyleColour1Key, x);
    // A style without an intensity counts as 0 and darkens the light towards black. The w
    // component is not scaled.
    const float intensity = StyleBlendScalar(from, to, kStyleIntensity1Key, x);
    lightColour1.x *= intensity;
    lightColour1.y *= intensity;
    lightColour1.z *= intensity;
    // 85 percent of the colour plus 15 percent of its luminance. The weights sum to 1, so greys
    // keep their value; (1, 0, 0) becomes about (0.882, 0.032, 0.032).
    const float l = (0.2125f * lightColour1.x + 0.7154f * lightColour1.y + 0.0721f * lightColour1.z) * 0.15f;
    desaturatedColour1 = bVector4{0.85f * lightColour1.x + l, 0.85f * lightColour1.y + l, 0.85f * lightColour1.z + l,
                                  1.0f};
    colour2 = StyleBlendVector(from, to, kStyleColour2Key, x);
    colour2Copy = colour2;
    zeroed = bVector4{0.0f, 0.0f, 0.0f, 0.0f};

    for (int i = 0; i < kVectorCount; ++i)
        vectors[i] = StyleBlendVector(from, to, kVectorKeys[i], x);
    for (int i = 0; i < kScalarCount; ++i) {
        scalars[i] = kScalarKeys[i] == kStyleOverriddenScalarKey && scalarOverride
                         ? scalarOverrideValue
                         : StyleBlendScalar(from, to, kScalarKeys[i], x);
    }
    // Cleared before reading, since an absent attribute would otherwise leave the previous
    // evaluation's value in place.
    fromOnlyScalar = 0.0f;
    from.Read(kStyleFromOnlyKey, &fromOnlyScalar, 1);
    toOnlyValue = 0;
    to.ReadInt(kStyleToOnlyKey, &toOnlyValue);
    colour7Settings = bVector4{float(toOnlyValue), 8.0f, 0.0f, 4.0f};
    sideBySide[0] = sideBySide[1] = 0.0f;
    from.Read(kStyleSideBySideKey, &sideBySide[0], 1);
    to.Read(kStyleSideBySideKey, &sideBySide[1], 1);
}

void VisualStyleState::Evaluate(uint32_t fromKey, uint32_t toKey, float x, int gameFlowState)
{
    // With equal keys on both sides the factor has no influence on the blend; 0 gives blendFactor
    // a fixed value.
    if (gameFlowState != 6) {
        fromKey = toKey = kVisualStyleFrontEndKey;
        x = 0.0f;
    }
    if (Attrib::FindCollection(kVisualStyleClassKey, fromKey) == nullptr)
        fromKey = kVisualStyleDefaultKey;
    if (Attrib::FindCollection(kVisualStyleClassKey, toKey) == nullptr)
        toKey = kVisualStyleDefaultKey;
    const AttribStyleReader from(fromKey), to(toKey);
    Evaluate(from, to, x);
    // Tested after the replacements, so this is false only when neither final key has a
    // collection. The blend has run by then and has overwritten the state's values.
    styleFound = Attrib::FindCollection(kVisualStyleClassKey, fromKey) != nullptr ||
                 Attrib::FindCollection(kVisualStyleClassKey, toKey) != nullptr;
}

void UpdateSunStateFromVisualStyle(const VisualStyleState& style)
{
    if (!style.styleFound)
        return;
    // Works on a copy, so sun fields not assigned below keep their current values.
    eSunInfo sun = GetSunInfo();
    sun.direction = style.lightDirection1;
    sun.position = style.lightPosition1;
    sun.colour = bVector4{style.lightColour1.x, style.lightColour1.y, style.lightColour1.z, 1.0f};
    sun.oppositeColour = bVector4{style.colour2.x, style.colour2.y, style.colour2.z, 1.0f};
    // The render thread reads the sun state while it draws: it changes only when the style does.
    const eSunInfo& now = GetSunInfo();
    if (SameVector(sun.direction, now.direction) && SameVector(sun.position, now.position) &&
        SameVector(sun.colour, now.colour) && SameVector(sun.oppositeColour, now.oppositeColour))
        return;
    eSetSunInfo(sun);
    // Reached only after a real change. The environment copies the new sun first, then blends
    // again at the factor it already holds.
    if (eLightingEnvironment* env = eGetLightingEnvironment()) {
        env->CopySun();
        env->Blend(env->blendValue);
    }
}

VisualStyleState& GetVisualStyleState()
{
    // Constructed on the first call; later callers share the same object.
    static VisualStyleState state;
    return state;
}

float GlobalSunHeading() { return gPublishedSunHeading; }
