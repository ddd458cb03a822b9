/*
 * Turns masks of newly broken lights and windows into one-shot particle effects. Two tables map
 * each bit to a position kind and an emitter, and Burst then makes one effect per position of that
 * kind. Nothing is remembered between calls, so a bit passed again fires again.
 */
#include "game/render/cars/CarBreakEffects.h"

#include "game/core/attrib/AttribKey.h"
#include "game/render/cars/CarEffectPositions.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"

#include <cstring>

CarBreakEmitters CarBreakEmitters::ReadFromCar(uint32_t carAttributesKey)
{
    CarBreakEmitters e;
    ReadCarVisualsKeys(carAttributesKey, {{Attrib::StringToKey("light_shatter_emitter"), &e.lightShatter},
                                          {Attrib::StringToKey("glass_shatter_emitter"), &e.glass[0]},
                                          {Attrib::StringToKey("glass_shatter_emitter_2"), &e.glass[1]},
                                          {Attrib::StringToKey("glass_shatter_emitter_3"), &e.glass[2]}});
    return e;
}

namespace {

int Burst(int kind, uint32_t emitter, const CarEffectPositions& positions, const bMatrix4& body)
{
    // Key 0 means the car lacks this emitter, so its bit makes nothing.
    if (emitter == 0)
        return 0;
    int made = 0;
    for (const bVector3& p : positions.Of(kind)) {
        AcidEffect* effect = AcidEffectManager::Get().CreateByKey(emitter, CarBreakEffects::kCreateFlags);
        // A refused effect ends this burst; the count still covers those already started.
        if (effect == nullptr)
            return made;
        // The effect takes the body's rotation, with the car-space point carried into the world as
        // its origin. For an unrotated body at (10, 5, 0), the point (2, 0, 1) lands at (12, 5,
        // 1).
        bMatrix4 at = body;
        at.v3 = bVector4{body.v0.x * p.x + body.v1.x * p.y + body.v2.x * p.z + body.v3.x,
                         body.v0.y * p.x + body.v1.y * p.y + body.v2.y * p.z + body.v3.y,
                         body.v0.z * p.x + body.v1.z * p.y + body.v2.z * p.z + body.v3.z, 1.0f};
        std::memcpy(effect->matrix, &at, sizeof effect->matrix);
        // Read back after the matrix is copied, so the effect starts with no movement behind it.
        effect->previousPosition = effect->Position();
        effect->scale = 1.0f;
        effect->Start();
        // One burst: the emitters finish after their first emission and the manager lets it go.
        effect->MarkFinishing(false);
        ++made;
    }
    return made;
}

} // namespace

int CarBreakEffects::Spawn(uint32_t lights, uint32_t windows, const CarEffectPositions& positions, const bMatrix4& body,
                           const CarBreakEmitters& emitters)
{
    static constexpr struct {
        uint32_t bit;
        int kind;
    } kLights[4] = {{0x08, 22}, {0x10, 23}, {0x01, 19}, {0x02, 20}};
    // The last column indexes the glass emitters. A mask of 0x06 fires kind 14 with glass[0] and
    // kind 15 with glass[1].
    static constexpr struct {
        uint32_t bit;
        int kind;
        int emitter;
    } kWindows[5] = {{0x02, 14, 0}, {0x08, 16, 0}, {0x04, 15, 1}, {0x10, 17, 1}, {0x20, 13, 2}};
    int made = 0;
    for (const auto& l : kLights)
        if ((lights & l.bit) != 0)
            made += Burst(l.kind, emitters.lightShatter, positions, body);
    for (const auto& w : kWindows)
        if ((windows & w.bit) != 0)
            made += Burst(w.kind, emitters.glass[w.emitter], positions, body);
    return made;
}
