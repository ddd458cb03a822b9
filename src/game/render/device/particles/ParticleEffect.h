#pragma once
// The data that drives particle effects: the emitter data (one per emitter collection, shared by
// every emitter made from it) and the effect data (one per particle-effect collection: its
// emitter list and intensity windows). Both are kept by key in the manager's caches; content
// registers them (the game's effect collections, the demo content, tests) before effects are made.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <utility>
#include <vector>

constexpr uint32_t kAcidEffectClassKey = 0xABA86E60u;   // the particle-effect collection class
constexpr uint32_t kAcidEffectRejectedClass = 0xEEC2271Au;
constexpr uint32_t kAttribEmitterArray = 0xB0D98A89u;
constexpr uint32_t kAttribTintable = 0x637DC981u;
constexpr uint32_t kAttribGroundHit = 0x63F20E2Du;
constexpr uint32_t kAttribBudgetExempt = 0x4653A08Au;
constexpr uint32_t kAttribMeshKey = 0x2190C29Du;
constexpr uint32_t kAttribMinDensity = 0xA5C02B82u;
constexpr uint32_t kAttribDrawnAsInstancedMeshes = 0xA9D5E2BCu;
constexpr uint32_t kAttribLights = 0xFE40E637u;
constexpr uint32_t kAttribCullValue = 0xCB1DAFB8u;
constexpr uint32_t kAttribDrawValue = 0x5F940B39u;

// Emitter data (the values of one emitter collection that timing, spawning, simulation and
// drawing read). Zero values are the neutral ones.
struct EmitterData {
    uint32_t key = 0; // the collection key

    // Emission timing (seconds).
    uint8_t randomiseFirstDelay = 0;
    float firstDelay = 0;
    float emitBase = 0, emitRange = 0;   // emission time
    float pauseBase = 0, pauseRange = 0; // pause time
    uint8_t oneShot = 0;
    uint8_t finishing = 0; // marked finishing by a soft MarkFinishing
    uint8_t startFlag = 0; // made active when a trigger placement fires

    // Spawning.
    float extents[3] = {}, offset[3] = {};
    float velocityBase[3] = {}, velocitySpread[3] = {};
    float driftBase[3] = {}, driftSpread[3] = {};
    float speed = 0, speedVariance = 0;
    float inherit = 0, inheritVariance = 0;
    uint8_t noInherit = 0;
    float rate = 0;          // particles per second at intensity 1
    float rateReduction = 0; // fraction f
    float spread = 0;        // degrees
    float sizeVariance = 0, brightnessVariance = 0, thirdVariance = 0;
    uint8_t localAxes = 0, randomBit = 0;
    uint32_t frameGrid = 0; // N: N x N frames; 0 none
    uint8_t frameRandomStart = 0;
    float burstA = 0, burstB = 0; // both 0 with flag bit 0 or 22: a whole lifetime's worth at once
    uint8_t budgetExempt = 0;     // 0x4653A08A: exempt from the budget and always active
    uint32_t meshKey = 0;         // 0x2190C29D: counts against the budget; the template mesh
    float minDensity = 0;         // 0xA5C02B82: particles per unit travelled
    // 0xA9D5E2BC: the emitter's particles are drawn as instanced meshes; its clouds are taken
    // into the instanced meshes' used list. The emitter's update reads the same switch as its
    // linked trail: the newest particle follows the emitter and a fresh cloud continues the strip.
    uint8_t drawnAsInstancedMeshes = 0;
    std::vector<uint32_t> lights; // 0xFE40E637: light collection keys

    // Life, simulation and colour.
    float lifetime = 1.0f, lifetimeVariance = 0;
    float gravity = 0, drag = 0;
    float startSpin = 0, endSpin = 0; // degrees per second; end 0 = constant start spin
    uint32_t animation = 0;           // texture animation: frames in a grid row; 0 none
    uint8_t animationRate = 0;
    uint8_t groundHit = 0;            // 0x63F20E2D
    uint8_t tintable = 0;             // 0x637DC981
    bVector4 keyColours[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    float fade[4] = {0, 0, 0, 1};     // k0..k3: k0 t^3 + k1 t^2 + k2 t + k3
    float colourCurve[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    float sizeCurve[4] = {0, 0, 0, 1}; // c3, c2, c1, c0

    // Drawing.
    uint32_t textureKey = 0, texturePage = 0;
    uint8_t textureFlags = 0;  // bit 0 of the texture info's flag byte
    int renderType = 0;        // 1 instanced mesh, 2 particle models, 3 sparks, other values quads
    int orientation = 0;       // 0..5
    float drawValue = 0;       // 0x5F940B39
    float textureRect[4] = {0, 0, 1, 1}; // u0, v0, u1, v1 of the emitter's frame in its page

    // Sparks (the spark pool reads these).
    float colour[4] = {1, 1, 1, 1};  // r, g, b, alpha
    float tint[4] = {1, 1, 1, 1};
    float speedMin = 0, speedMax = 0;
    float lifeMin = 0, lifeMax = 0;
    float sizeMin = 0, sizeMax = 0;
    uint8_t streakHeight = 0, restitution = 0, bounces = 0;
    float sparkGravity = 0; // the sparks' path: z = z0 + vz t + g t^2 (negative falls)
};

// An emitter of this render type throws its particles as sparks of the spark pool (the spark
// values below) rather than into clouds.
constexpr int kParticleSparkRenderType = 3;

// Effect data (one particle-effect collection).
struct AcidEffectData {
    uint32_t key = 0;
    uint32_t classKey = kAcidEffectClassKey;
    std::vector<uint32_t> emitters;                   // 0xB0D98A89: emitter collection keys
    std::vector<std::pair<float, float>> intensityRanges; // one per emitter, or none
    uint32_t word = 0;       // kept by the effect
    float cullValue = 0;     // 0xCB1DAFB8
    float radius = 0;        // placements are tested with radius + 20
    int group = 0;           // the emitter group
    float farDistance = 0, nearDistance = 0, coneCosine = 0; // view test; far 0 = always visible
};

// The attribute classes the data is read from: the emitter class ("emitterdata") and the
// particle-effect class (0xABA86E60), each a layout of 4-byte little-endian words in the order the
// visitors below give (bytes stored as words). The effect layout holds up to 16 emitter keys
// (the emitter array 0xB0D98A89) and their intensity ranges.
constexpr uint32_t kEmitterLayoutBytes = 512;
constexpr uint32_t kEffectLayoutBytes = 240;
constexpr int kEffectLayoutEmitters = 16;
uint32_t eEmitterDataClassKey();

// Calls f(u32&) / f(float&) for every emitter layout word in order.
template <class E, class F>
void VisitEmitterLayout(E& e, F&& f)
{
    f(e.randomiseFirstDelay), f(e.firstDelay), f(e.emitBase), f(e.emitRange), f(e.pauseBase), f(e.pauseRange);
    f(e.oneShot), f(e.finishing), f(e.startFlag);
    for (int i = 0; i < 3; ++i)
        f(e.extents[i]), f(e.offset[i]), f(e.velocityBase[i]), f(e.velocitySpread[i]), f(e.driftBase[i]),
            f(e.driftSpread[i]);
    f(e.speed), f(e.speedVariance), f(e.inherit), f(e.inheritVariance), f(e.noInherit), f(e.rate);
    f(e.rateReduction), f(e.spread), f(e.sizeVariance), f(e.brightnessVariance), f(e.thirdVariance);
    f(e.localAxes), f(e.randomBit), f(e.frameGrid), f(e.frameRandomStart), f(e.burstA), f(e.burstB);
    f(e.budgetExempt), f(e.meshKey), f(e.minDensity), f(e.drawnAsInstancedMeshes);
    f(e.lifetime), f(e.lifetimeVariance), f(e.gravity), f(e.drag), f(e.startSpin), f(e.endSpin);
    f(e.animation), f(e.animationRate), f(e.groundHit), f(e.tintable);
    for (int i = 0; i < 4; ++i)
        f(e.keyColours[i].x), f(e.keyColours[i].y), f(e.keyColours[i].z), f(e.keyColours[i].w);
    for (int i = 0; i < 4; ++i)
        f(e.fade[i]);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            f(e.colourCurve[r][c]);
    for (int i = 0; i < 4; ++i)
        f(e.sizeCurve[i]);
    f(e.textureKey), f(e.texturePage), f(e.textureFlags), f(e.renderType), f(e.orientation), f(e.drawValue);
    for (int i = 0; i < 4; ++i)
        f(e.textureRect[i]);
    for (int i = 0; i < 4; ++i)
        f(e.colour[i]), f(e.tint[i]);
    f(e.speedMin), f(e.speedMax), f(e.lifeMin), f(e.lifeMax), f(e.sizeMin), f(e.sizeMax);
    f(e.streakHeight), f(e.restitution), f(e.bounces), f(e.sparkGravity);
}

// Reads every collection of both classes of the attribute database into the caches; returns how
// many collections were taken. Layouts shorter than their class's size are refused.
int eLoadParticleCollections();

// The caches: register (replace) and find by collection key. Null when unknown.
void eRegisterEmitterData(const EmitterData& data);
void eRegisterAcidEffectData(const AcidEffectData& data);
const EmitterData* eGetEmitterData(uint32_t key);
const AcidEffectData* eGetAcidEffectData(uint32_t key);
void eClearParticleData();
