#pragma once
// The local light record a draw may carry (taken from the frame ring by its maker): its kind,
// then the light's colour; lights of kind 0 also carry the direction column of their frame.
// Kind 2 is the instanced-mesh light whose colour becomes the diffuse colour of the default
// material; kind 0 gives the car materials their local direction and colour.
#include "game/core/math/bVector.h"

#include <cstdint>

struct eLocalLight {
    uint32_t kind = 0;
    uint32_t reserved[3] = {};
    bVector4 colour{};
    bVector4 direction{};
};
static_assert(sizeof(eLocalLight) == 48);
