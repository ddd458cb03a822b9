#pragma once
// The bursts of a car's breaking lights and glass: a light or window newly broken this frame
// throws a one-shot particle effect at every effect position of its kind (car space, placed by the
// body's world matrix). Lights: left and right brake light (bits 0x08, 0x10: kinds 22, 23) and the
// two headlights (0x01, 0x02: kinds 19, 20), all with the light-shatter emitter. Windows: 0x02
// and 0x08 (kinds 14, 16) with the first glass emitter, 0x04 and 0x10 (kinds 15, 17) with the
// second, 0x20 (kind 13) with the third; 0x01 throws nothing.
#include "game/core/math/bMatrix.h"

#include <cstdint>

struct CarEffectPositions;

struct CarBreakEmitters {
    uint32_t lightShatter = 0;
    uint32_t glass[3] = {};
    // The car's emitter keys: its car attributes "light_shatter_emitter", "glass_shatter_emitter",
    // "glass_shatter_emitter_2" and "glass_shatter_emitter_3" (collection keys; 0 when absent).
    static CarBreakEmitters ReadFromCar(uint32_t carAttributesKey);
};

namespace CarBreakEffects {

constexpr uint32_t kCreateFlags = 0x10C00000u;

// Fires the bursts of the newly broken lights and windows; the number of effects made.
int Spawn(uint32_t newLightsBroken, uint32_t newWindowsBroken, const CarEffectPositions& positions,
          const bMatrix4& body, const CarBreakEmitters& emitters);

} // namespace CarBreakEffects
