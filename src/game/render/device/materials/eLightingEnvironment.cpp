/*
 * Works out the current scene lighting from five attribute sets, picked and mixed by the height of
 * the sun and a blend value. CopySun takes over the sun's vectors and Blend then reads
 * sunDirection.z, so CopySun has to come first for a change of sun to count. Blend reads the sets
 * through ReadSet, mixes them with Lerp and replaces current. One environment exists at a time,
 * and it shares sunScale, blendOverride and glowValue with other code through gGlobals.
 */
#include "game/render/device/materials/eLightingEnvironment.h"

#include "game/render/device/materials/eMaterialServices.h"

#include <algorithm>
#include <new>

namespace {

eLightingGlobals gGlobals;
eLightingEnvironment* gEnvironment = nullptr;

// The order must match the enum below, because Blend picks from mSets by those names.
constexpr uint32_t kSetKeys[5] = {kSkyLightHighSunFirst, kSkyLightLowSunFirst, kSkyLightHighSunSecond,
                                  kSkyLightLowSunSecond, kSkyLightNight};
enum { kHighFirst, kLowFirst, kHighSecond, kLowSecond, kNight };

bVector4* Colour(eLightingSet& s, int i)
{
    // Gives the separate colour fields an index so that loops can run over them; i must be 0 to 5.
    bVector4* colours[6] = {&s.colour0, &s.colour1, &s.colour2, &s.colour3, &s.colour4, &s.colour5};
    return colours[i];
}

const bVector4* Colour(const eLightingSet& s, int i)
{
    return Colour(const_cast<eLightingSet&>(s), i);
}

// Values 0, 2, 3, 4 and 6 are integers; 1 and 5 floats.
float Value(const eLightingSet& s, int i)
{
    switch (i) {
    case 0: return float(s.value0);
    case 1: return s.value1;
    case 2: return float(s.value2);
    case 3: return float(s.value3);
    case 4: return float(s.value4);
    case 5: return s.value5;
    default: return float(s.value6);
    }
}

// Integer fields drop the fraction: blending 2 towards 4 at 0.75 gives 3.5, stored as 3.
void SetValue(eLightingSet& s, int i, float v)
{
    switch (i) {
    case 0: s.value0 = int32_t(v); break;
    case 1: s.value1 = v; break;
    case 2: s.value2 = int32_t(v); break;
    case 3: s.value3 = int32_t(v); break;
    case 4: s.value4 = int32_t(v); break;
    case 5: s.value5 = v; break;
    default: s.value6 = int32_t(v); break;
    }
}

} // namespace

eLightingGlobals& eGetLightingGlobals()
{
    return gGlobals;
}

eLightingSet eLightingEnvironment::Defaults()
{
    eLightingSet s{};
    // The constructor blends straight after taking these values, which replaces everything but the
    // fourth components; those carry on from blend to blend.
    s.colour0 = {0.61f, 0.49f, 0.23f, 1.0f};
    s.colour1 = {0.14f, 0.16f, 0.22f, 0.3f};
    s.colour2 = {0.58f, 0.53f, 0.42f, 1.0f};
    s.colour3 = {0.4f, 0.4f, 0.45f, 1.0f};
    s.value0 = 1;
    s.value1 = 2.5f;
    s.colour4 = {0.27f, 0.46f, 0.96f, 1.0f};
    s.colour5 = {0.19f, 0.25f, 0.38f, 1.0f};
    s.value2 = 2;
    s.value3 = 0;
    s.value4 = 8;
    s.value5 = -0.16f;
    s.value6 = 4;
    return s;
}

eLightingSet eLightingEnvironment::ReadSet(const Attrib::Gen::Accessor& instance)
{
    eLightingSet s{};
    // A class whose layout is shorter than the set is not read (its fields would lie past it).
    const Attrib::Collection* c = instance.GetCollection();
    if (c != nullptr && (c->GetClass() == nullptr || c->GetClass()->GetLayoutSize() < kSkyLightLayoutSize))
        return s;
    for (int i = 0; i < 6; ++i) {
        const uint16_t at = eSkyLightLayout::kColour[i];
        *Colour(s, i) = bVector4{instance.Field<float>(at), instance.Field<float>(at + 4),
                                 instance.Field<float>(at + 8), 0.0f};
    }
    s.value0 = instance.Field<int32_t>(eSkyLightLayout::kValue[0]);
    s.value1 = instance.Field<float>(eSkyLightLayout::kValue[1]);
    s.value2 = instance.Field<int32_t>(eSkyLightLayout::kValue[2]);
    s.value3 = instance.Field<int32_t>(eSkyLightLayout::kValue[3]);
    s.value4 = instance.Field<int32_t>(eSkyLightLayout::kValue[4]);
    s.value5 = instance.Field<float>(eSkyLightLayout::kValue[5]);
    s.value6 = instance.Field<int32_t>(eSkyLightLayout::kValue[6]);
    return s;
}

eLightingSet eLightingEnvironment::Lerp(const eLightingSet& a, const eLightingSet& b, float t)
{
    // Starting from a copy of a means the colours' fourth components come from a and are not
    // blended. t is not clamped, so the caller keeps it within 0 to 1.
    eLightingSet out = a;
    for (int i = 0; i < 6; ++i) {
        const bVector4& x = *Colour(a, i);
        const bVector4& y = *Colour(b, i);
        bVector4* o = Colour(out, i);
        o->x = x.x + (y.x - x.x) * t;
        o->y = x.y + (y.y - x.y) * t;
        o->z = x.z + (y.z - x.z) * t;
    }
    for (int i = 0; i < 7; ++i) {
        const float x = Value(a, i), y = Value(b, i);
        SetValue(out, i, x + (y - x) * t);
    }
    return out;
}

eLightingEnvironment::eLightingEnvironment()
{
    for (int i = 0; i < 5; ++i)
        mSets[i] = std::make_unique<Attrib::Gen::Accessor>(kSkyLightClassKey, kSkyLightLayoutSize, kSetKeys[i], this);
    // Must precede Blend, which takes the colours' fourth components from current.
    current = Defaults();
    CopySun();
    Blend(0.1f);
}

void eLightingEnvironment::CopySun()
{
    const eSunInfo& sun = GetSunInfo();
    // sunScale is read only here, so a new scale shows after the next CopySun. The unscaled
    // direction is kept as well because Blend needs its true height.
    const float k = gGlobals.sunScale;
    sunDirection = sun.direction;
    sunPosition = sun.position;
    scaledSunDirection = bVector4{sun.direction.x * k, sun.direction.y * k, sun.direction.z * k, 1.0f};
    scaledSunPosition = bVector4{sun.position.x * k, sun.position.y * k, sun.position.z * k, 1.0f};
}

void eLightingEnvironment::Blend(float value)
{
    const float s = sunDirection.z;
    // An override of zero or more replaces the argument; a negative one means no override.
    blendValue = gGlobals.blendOverride >= 0.0f ? gGlobals.blendOverride : value;
    // Runs from 0 with the sun at or above the horizon to 1 at -0.25 and below; a height of -0.125
    // gives 0.5.
    const float night = std::min(std::max(s, -0.25f), 0.0f) / -0.25f;
    eLightingSet next;
    if (night > 0.0f) {
        next = Lerp(ReadSet(*mSets[kLowFirst]), ReadSet(*mSets[kNight]), night);
        // At night the blend value plays no part and is reported as 0, even when an override is
        // set.
        blendValue = 0.0f;
        gGlobals.glowValue = 0.1f;
    } else {
        const eLightingSet high = Lerp(ReadSet(*mSets[kHighFirst]), ReadSet(*mSets[kHighSecond]), blendValue);
        const eLightingSet low = Lerp(ReadSet(*mSets[kLowFirst]), ReadSet(*mSets[kLowSecond]), blendValue);
        // The share of the low-sun set: 1 at a height of 0.25 or less, 0 at 0.5 or more. A height
        // of 0.375 gives (0.375 - 0.5) * -4 = 0.5.
        const float d = (std::min(std::max(s, 0.25f), 0.5f) - 0.5f) * -4.0f;
        next = Lerp(high, low, d);
    }
    // The colours' fourth components stay as they were; the second colour's is 0.3.
    for (int i = 0; i < 6; ++i)
        Colour(next, i)->w = Colour(current, i)->w;
    current = next;
    current.colour1.w = 0.3f;
}

eLightingEnvironment* CreateLightingEnvironment()
{
    if (gEnvironment == nullptr)
        gEnvironment = new (std::nothrow) eLightingEnvironment;
    return gEnvironment;
}

eLightingEnvironment* eGetLightingEnvironment()
{
    return gEnvironment;
}

void eDestroyLightingEnvironment()
{
    delete gEnvironment;
    // Cleared so that CreateLightingEnvironment can make a new one; pointers handed out before are
    // no longer valid.
    gEnvironment = nullptr;
}
