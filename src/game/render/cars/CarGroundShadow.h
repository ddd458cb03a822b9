#pragma once
// The soft shadow under a car: a 4 x 4 grid of points over the car's footprint (a little larger
// than its box) and a small quad under each wheel, fitted onto the ground and faded with the car's
// height above it (gone from 0.7 m up) and with how upright the car is (in the race; the front
// end's showroom keeps it full).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

struct CarShadowInput {
    bVector3 position{};  // the car's world position
    bMatrix4 matrix{};    // the car's world matrix (x forward, y sideways, z up; translation ignored)
    float groundHeight = 0.0f;
    bool boundsKnown = true;
    bVector3 boundsMin{}, boundsMax{}; // car space
    bVector3 wheel[4] = {};            // wheel centres in car space: front left, front right, rear right, rear left
    float rearWheelWidth = 0.225f, rearWheelRadius = 0.32f;
    float steering[2] = {};            // the front wheels' angles (radians)
    bool frontEnd = false;
    float groundOffset = 0.0f;         // the showroom's height of its floor under the car
    float opacity = 1.0f;
    // The ground height under (x, y) near z, asked of `groundContext`; false when none is found
    // (null: never).
    bool (*ground)(const void* context, float x, float y, float z, float* height) = nullptr;
    const void* groundContext = nullptr;
};

struct CarShadow {
    float fade = 0.0f; // 0 on the ground, 1 from 0.7 m up
    bVector3 grid[16]{}; // world, rows along x
    float gridU[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    bVector3 wheelQuad[4][4]{}; // world
    uint32_t alpha = 0;
    uint32_t colour = 0; // alpha << 24 | 0x808080
};

namespace CarGroundShadow {

constexpr float kFadeHeight = 0.7f;

// The height fade alone: h / 0.7 between the ground and 0.7 m, 1 above, 0 at or below the ground.
float HeightFade(float height);

// Builds the shadow; false (out->fade 0, nothing to draw) while the car's box is not known or the
// shadow is fully transparent.
bool Build(const CarShadowInput& in, CarShadow* out);

} // namespace CarGroundShadow
