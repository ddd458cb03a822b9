#pragma once
// The 32-byte packed vertex of PC solids: signed 16-bit fields, little-endian.
//   bytes 0, 2, 4    position x, y, z     value = field * 10 / 32767
//   byte 6           damage mask          0 or 32767
//   bytes 8, 10      texture s, t         value = field * 32 / 32767
//   bytes 16, 18, 20 normal x, y, z       value = field / 32767
//   byte 22          0
//   bytes 24, 26, 28 tangent x, y, z      value = field / 32767
// Packing truncates toward zero; values beyond a field's range are held at its ends.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kPackedVertexSize = 32;
// The damage mask values: 0 where the damage texture shows through, 32767 elsewhere.
constexpr int16_t kPackedMaskDamage = 0;
constexpr int16_t kPackedMaskIntact = 32767;

struct ePackedVertexValues {
    bVector3 position{};
    float damageMask = 0.0f; // 0 or 1
    float s = 0.0f, t = 0.0f;
    bVector3 normal{};
    bVector3 tangent{};
};

// Decodes the 32 bytes at `bytes`.
ePackedVertexValues eUnpackVertex(const uint8_t* bytes);
// Encodes into the 32 bytes at `bytes`: the fields above are written, bytes 12-15, 22-23 and 30-31
// are left as they are except byte 22 (cleared).
void ePackVertex(uint8_t* bytes, const ePackedVertexValues& v);

// Writes `mask` into the damage-mask field of `count` packed vertices from `vertices`.
void eSetPackedVertexMasks(uint8_t* vertices, size_t count, int16_t mask);

// One field: int(value * 32767 / range), truncated, held within -32768..32767.
int16_t ePackField(float value, float range);
float eUnpackField(int16_t field, float range);
