#pragma once
// A world trigger as the rest of the game reads it: its box.
#include "game/core/math/bVector.h"

#include <cstdint>

class WTrigger {
public:
    virtual ~WTrigger() = default;
    virtual bVector3 GetPosition() const = 0;
    // Axis 0 and axis 1 of the trigger's box.
    virtual bVector3 GetAxis(int axis) const = 0;
    virtual bool IsOriented() const = 0;
    virtual float GetHeight() const = 0;
};
