#pragma once
// The lighting environment: the current sun direction and position (copied from the sun state)
// and a lighting set blended from five sky-light collections by the sun's height and a
// time/weather blend value. One global object, made at start-up after the attribute database.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>

// The lighting-set class (SkyLightAttributes) and its five collections.
constexpr uint32_t kSkyLightClassKey = 0x399ED882u;
constexpr uint32_t kSkyLightHighSunFirst = 0x3DCFA673u;
constexpr uint32_t kSkyLightLowSunFirst = 0xB902CFADu;
constexpr uint32_t kSkyLightHighSunSecond = 0x59C373C3u;
constexpr uint32_t kSkyLightLowSunSecond = 0xD835D0C8u;
constexpr uint32_t kSkyLightNight = 0x796D5F9Au;
// The class's layout: six colours of three floats and seven 32-bit values, in the order of the
// set below (100 bytes).
constexpr uint32_t kSkyLightLayoutSize = 100;

// The lighting set: six colours and seven values (integers where marked).
struct eLightingSet {
    bVector4 colour0, colour1, colour2, colour3;
    int32_t value0;
    float value1;
    bVector4 colour4, colour5;
    int32_t value2, value3, value4;
    float value5;
    int32_t value6;
};

// The layout offsets of the set's fields in a sky-light collection.
struct eSkyLightLayout {
    static constexpr uint16_t kColour[6] = {0, 12, 24, 36, 56, 68};
    static constexpr uint16_t kValue[7] = {48, 52, 80, 84, 88, 92, 96};
};

// Globals that steer the blend: the sun scale of the scaled copies, the blend override (used
// when >= 0) and the glow value set to 0.1 at night.
struct eLightingGlobals {
    float sunScale = 1.0f;
    float blendOverride = -1.0f;
    float glowValue = 0.0f;
};
eLightingGlobals& eGetLightingGlobals();

class eLightingEnvironment {
public:
    // Opens the five instances, writes the defaults, copies the sun and blends with 0.1.
    eLightingEnvironment();
    eLightingEnvironment(const eLightingEnvironment&) = delete;
    eLightingEnvironment& operator=(const eLightingEnvironment&) = delete;

    // Sun direction and position from the sun state; the scaled copies get x, y, z times the
    // global sun scale and w = 1.
    void CopySun();
    void Blend(float value);

    int32_t header0 = 1;
    int32_t header1 = -1;
    float scriptValue = 0.0f;  // set from the scripts through the lighting binding
    float header3 = 2.0f;
    float header4 = 1.33f;
    eLightingSet current;
    float blendValue = 0.0f;
    bVector4 scaledSunDirection{};
    bVector4 sunDirection{};
    bVector4 scaledSunPosition{};
    bVector4 sunPosition{};

    // The set a collection holds (zeros for a missing collection or field).
    static eLightingSet ReadSet(const Attrib::Gen::Accessor& instance);
    static eLightingSet Lerp(const eLightingSet& a, const eLightingSet& b, float t);
    static eLightingSet Defaults();

private:
    std::unique_ptr<Attrib::Gen::Accessor> mSets[5];
};

// Makes the global environment (null on failure: readers treat it as absent).
eLightingEnvironment* CreateLightingEnvironment();
eLightingEnvironment* eGetLightingEnvironment();
void eDestroyLightingEnvironment();
