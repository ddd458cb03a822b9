#pragma once
// The nearest-hit record of the world's ray queries: the shape ray output (normal, hit fraction,
// shape keys) and the collidable that was hit.
#include "physics/collide/shape/hkpShapeRayCastInput.h"

struct hkpCollidable;

struct alignas(16) hkpRayCastOutput : hkpShapeRayCastOutput {
    const hkpCollidable* m_rootCollidable = nullptr; // null before any hit

    void reset(float hitFraction = 1.0f)
    {
        hkpShapeRayCastOutput::reset(hitFraction);
        m_rootCollidable = nullptr;
    }
};
