#pragma once
// What a physics object hands the vehicle's rigid-body system to make its bodies.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// The creation block of a rigid-body system (its type name is "RBComplexParams").
struct RBComplexParams {
    uint32_t typeKey = 0; // name hash of "RBComplexParams"
    const void* data = nullptr;
    const bVector3* position = nullptr;
    const bVector3* linearVelocity = nullptr;
    const bVector3* angularVelocity = nullptr;
    const bMatrix4* orientation = nullptr; // rows 0-2 used
    float mass = 0.0f;
    const bVector3* inertia = nullptr;   // the diagonal, or per-axis factors with inertia from shape
    const bVector3* dimension = nullptr; // half extents
    const void* description = nullptr;  // the collision description node (build modes 1 and 2)
    uint32_t creationFlags = 0;          // 0x80 and 0x40 choose the collision group
    int32_t buildMode = 0;               // 0 one part from the specs' shape; 1, 2 from the description
    int32_t freezeWhenAsleep = 0;        // 1: parks when its bodies fall asleep
    int32_t treeMode = 0;
    int32_t inertiaFromShape = 0; // 1: computed from the shape

    static uint32_t TypeKey();
};
