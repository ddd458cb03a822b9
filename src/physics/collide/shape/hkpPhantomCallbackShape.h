#pragma once
// A shape that never produces contacts: it is told when another object starts and stops
// overlapping it. Users derive from it and implement the two events; rays pass through it.
#include "physics/collide/shape/hkpShape.h"

struct hkpCollidable;
struct hkpCollisionInput;

class hkpPhantomCallbackShape : public hkpShape {
public:
    hkpPhantomCallbackShape() : hkpShape(HK_SHAPE_PHANTOM_CALLBACK) {}
    explicit hkpPhantomCallbackShape(hkFinishLoadedObjectFlag f) : hkpShape(f) {}

    // phantom: the collidable this shape belongs to; other: the object now overlapping it.
    virtual void phantomEnterEvent(const hkpCollidable* phantom, const hkpCollidable* other,
                                   const hkpCollisionInput& input) = 0;
    virtual void phantomLeaveEvent(const hkpCollidable* phantom, const hkpCollidable* other) = 0;

    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    // The body's origin grown by the tolerance: the overlap volume is the owner's (a bounding
    // volume shape around this one, or the phantom's own box).
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override
    {
        out.m_min = localToWorld.m_translation;
        out.m_max = localToWorld.m_translation;
        for (int k = 0; k < 3; ++k) {
            out.m_min.v[k] -= tolerance;
            out.m_max.v[k] += tolerance;
        }
        out.m_min.v[3] = out.m_max.v[3] = 0.0f;
    }
};
