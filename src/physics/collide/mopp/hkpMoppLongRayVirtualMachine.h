#pragma once
// Casts a ray against the children of a MOPP code: the walk keeps the part of the ray inside the
// current node, visits the nearer child first and shortens the ray at every hit, so branches
// behind the nearest hit are skipped. Children are cast with the caller's full ray.
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"

class hkpMeshShape;

namespace hkpMopp {
struct FloatLevelState;
template <class Machine, class Guard>
class SegmentWalk;
} // namespace hkpMopp

class hkpMoppLongRayVirtualMachine {
public:
    // Casts into output (nearest hit): each reached child casts into it one key level deeper and,
    // on a hit, its key is written at the output's current level. True when any child was hit.
    bool castRay(const hkpShapeContainer* container, const hkpMoppCode* code, const hkpShapeRayCastInput& input,
                 hkpShapeRayCastOutput& output);
    // Casts every reached child with a child body {child, key, parent's motion, parent} into the
    // collector, whose early-out fraction shortens the ray.
    void castRayWithCollector(const hkpShapeContainer* container, const hkpMoppCode* code,
                              const hkpShapeRayCastInput& input, const hkpCdBody& parentBody,
                              hkpRayHitCollector& collector);

private:
    template <class Machine, class Guard>
    friend class hkpMopp::SegmentWalk;

    static constexpr bool kWidens = false; // a ray has no extent

    void run(const hkpMoppCode* code);
    void endAt(const hkpMopp::FloatLevelState& s, float out[4]) const;
    // Casts the child under key (the level state plays no part in a ray's cast), or, while a walk
    // walks again past the children already cast, passes over it (taking the collector's
    // early-out fraction at the last of them).
    void terminal(uint32_t key)
    {
        if (m_skip > 0) {
            if (--m_skip == 0) {
                m_earlyOut = m_collector->m_earlyOutHitFraction;
            }
            return;
        }
        ++m_reached;
        castChild(key);
    }
    void terminal(uint32_t key, const hkpMopp::FloatLevelState&) { terminal(key); }
    void castChild(uint32_t key);
    void castMeshChild(uint32_t key, const hkVector4 v[3]); // into the collector, from the corners v

    const hkpMoppCode* m_code = nullptr;
    float m_inverseScale = 1.0f;
    hkpShapeRayCastInput m_input;
    bool m_hit = false;
    float m_earlyOut = 1.0f;
    hkpShapeRayCastOutput* m_output = nullptr;
    hkpRayHitCollector* m_collector = nullptr;
    const hkpCdBody* m_parentBody = nullptr;
    const hkpShapeContainer* m_container = nullptr;
    const hkpMeshShape* m_mesh = nullptr; // the container, when its children are cast from their corners
    uint32_t m_reached = 0; // children a walk reached
    uint32_t m_skip = 0;    // children a walk walking again passes over before it casts
};
