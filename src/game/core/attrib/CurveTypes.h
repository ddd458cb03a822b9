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

} // namespace Attrib
