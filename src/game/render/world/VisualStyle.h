#pragma once
// The visual-style lighting blend: two visual-style collections (a "from" and a "to" style) and a
// blend factor give the world's light directions and positions, light colours, fog and ambient
// terms and the sky style pair. Scalars and vectors blend linearly; angles (degrees) blend the
// short way round and end in [0, 360).
//
// Outside play (game-flow state 6) both styles are the front end's collection "fe"; a missing
// collection is replaced by "default". The zone driver that picks the two styles and moves the
// factor lives with the zone looks.
#include "game/core/math/bVector.h"

#include <cstdint>

constexpr uint32_t kVisualStyleClassKey = 0x7734C2F0u;
constexpr uint32_t kVisualStyleFrontEndKey = 0x82D21520u; // "fe"
constexpr uint32_t kVisualStyleDefaultKey = 0xEEC2271Au;  // "default"

// from + (to - from) x, the short way round, in [0, 360).
float BlendVisualStyleAngle(float from, float to, float x);

// What a style collection answers: the two values of its fixed part and attributes by key.
class IVisualStyleReader {
public:
    virtual ~IVisualStyleReader() = default;
    virtual float Fixed(int index) const = 0; // 0: light azimuth, 1: sun heading
    // Up to `count` floats of the attribute; false (out untouched) when absent.
    virtual bool Read(uint32_t key, float* out, int count) const = 0;
    virtual bool ReadInt(uint32_t key, int32_t* out) const = 0;
};

struct VisualStyleState {
    static constexpr int kVectorCount = 5;
    static constexpr int kScalarCount = 15;
    static const uint32_t kVectorKeys[kVectorCount];
    static const uint32_t kScalarKeys[kScalarCount];

    float blendFactor = 0.0f;
    bVector4 lightDirection1{}, lightDirection2{};
    bVector4 lightPosition1{}, lightPosition2{};
    bVector4 lightColour1{}, colour2{}, desaturatedColour1{}, colour2Copy{};
    bVector4 zeroed{};
    bVector4 vectors[kVectorCount] = {}; // colours 3 .. 7 in key order
    bVector4 colour7Settings{};          // (value under 0x4EA45DFE, 8, 0, 4)
    float constants[2] = {0.92f, 2.06f};
    float scalars[kScalarCount] = {};
    float fromOnlyScalar = 0.0f;        // 0x4465ACB2 of the "from" style
    int32_t toOnlyValue = 0;            // 0x4EA45DFE of the "to" style
    float sideBySide[2] = {};           // 0x4BC7884E of both
    // Overrides.
    bool lightAngleOverride = false;
    float overrideAngles[3] = {};
    bool scalarOverride = false;
    float scalarOverrideValue = 0.0f;
    int32_t fromStyleNumber = 0, toStyleNumber = 0;
    float sunHeading = 0.0f; // published
    float lightDistance = 1.0f;
    // The last evaluation by keys read a style collection (its own or "default").
    bool styleFound = false;

    // The blend of two readers at x (clamped to 0..1); also hands the style pair to the sky.
    void Evaluate(const IVisualStyleReader& from, const IVisualStyleReader& to, float x);
    // The same over the collections of class kVisualStyleClassKey with those keys, with the
    // front-end and default replacements.
    void Evaluate(uint32_t fromKey, uint32_t toKey, float x, int gameFlowState);
};

// The sun state from the world's style after an evaluation that read a style collection: the sun
// stands where the style's first light does (direction and position) and shines with the first
// light's colour; the light opposite the sun shines with the style's second colour. The lighting
// environment takes the new sun at once. Without a style collection the sun state keeps what it
// holds (the sun straight up, white).
void UpdateSunStateFromVisualStyle(const VisualStyleState& style);

// The world's state, and the sun heading its last evaluation published.
VisualStyleState& GetVisualStyleState();
float GlobalSunHeading();
