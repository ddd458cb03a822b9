#pragma once
// The rigid-body settings ("rigidbodyspecs") of a simulated object, read once from the settings
// record's layout by byte offset.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>

struct RigidBodySpecs {
    bVector3 barrierContactInertiaScale{0, 0, 0}; // 0
    bVector3 objectContactInertiaScale{0, 0, 0};  // 16
    float objectContactMassFlag = 0.0f;           // 28
    bVector3 linearDrag{0, 0, 0};                 // 48
    bVector3 angularDrag{0, 0, 0};                // 64
    bVector3 centerOfMass{0, 0, 0};               // 96
    uint32_t shape = 0;                           // 112: name hash of "SPHERE" selects a sphere
    uint32_t material = 0;                        // 120: the parts' surface-material collection key
    float maxLinearSpeed = 0.0f;                  // 128
    float maxAngularSpeed = 0.0f;                 // 132
    float restitution = 0.0f;                     // 140
    float groundRestitution = 0.0f;               // 144
    float barrierRestitution = 0.0f;              // 148
    uint8_t noBarrierCollision = 0;               // 152
    uint8_t noObjectCollision = 0;                // 153
    uint8_t noGroundCollision = 0;                // 154
    float gravity = 0.0f;                         // 164
    float friction = 0.0f;                        // 168
    float groundFriction = 0.0f;                  // 172
    float barrierFriction = 0.0f;                 // 176

    static constexpr size_t kLayoutSize = 180;
    // The fields of a layout of `size` bytes (little-endian); fields beyond a shorter layout, and
    // every field of a null layout, read 0.
    static RigidBodySpecs Read(const void* layout, size_t size);
    // The record as the layout holds it (the inverse of Read, for writers and tests).
    void Write(void* layout) const;
};

// The name hash of "SPHERE".
uint32_t SphereShapeKey();
