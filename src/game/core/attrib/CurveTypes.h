#pragma once
// Curve-valued attribute types. A "Curve" attribute element is a native Curve (ranges, fifth value,
// sample arrays and the owned flag); an "AxlePairCurve" element holds the front and the rear curve.
// Copies through the type table clone the arrays into arrays of the destination's own, and
// destruction frees them; arrays of loaded data belong to whoever loaded it.
#include "game/core/math/Curve.h"

#include <cstdint>

namespace Attrib {

struct AxlePairCurve {
    Curve Front;
    Curve Rear;
};

constexpr uint32_t kCurveValueSize = uint32_t(sizeof(Curve));
constexpr uint32_t kAxlePairCurveValueSize = uint32_t(sizeof(AxlePairCurve));

// A curve in loaded data (48 bytes, little-endian): x min, x max, y min, y max and the fifth value
// (floats at 0-19), then the X, Y and Y2 arrays as {32-bit pointer slot, count} at 20, 28 and 36,
// and the owned word at 44. Each slot is resolved through the vault's fix-ups; a count of 0 needs
// no fix-up. The three counts must agree, and each array must lie inside the block it points into.
// A stored AxlePairCurve is the front then the rear curve (96 bytes). Decoded curves point at the
// loaded arrays and own nothing.
struct StoredCurveLayout {
    static constexpr uint32_t kSize = 48;
    static constexpr uint32_t kRanges = 0, kFifth = 16;
    static constexpr uint32_t kX = 20, kY = 28, kY2 = 36; // slot; the count follows at +4
    static constexpr uint32_t kOwned = 44;
    static constexpr uint32_t kMaxCount = 0xFFFF;
};
constexpr uint32_t kStoredAxlePairCurveSize = 2 * StoredCurveLayout::kSize;

} // namespace Attrib
