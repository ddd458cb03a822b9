#pragma once
// The linear cast of a body's axis-aligned box through a MOPP shape: the ray walk over box
// centres with every plane pushed out by the box's extent along its direction, and for each child
// the swept box can reach, the dispatcher's linear cast between the body and that child.
#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/shape/hkpCdBody.h"

namespace hkpMopp {
struct FloatLevelState;
template <class Machine, class Guard>
class SegmentWalk;
} // namespace hkpMopp

class hkpMoppAabbCastVirtualMachine {
public:
    struct hkpAabbCastInput {
        hkVector4 m_from;        // box centre at the start, in the MOPP shape's frame
        hkVector4 m_to;          // box centre at the end
        hkVector4 m_halfExtents; // half extents of the moving box plus the cast tolerance
        const hkpLinearCastCollisionInput* m_collisionInput = nullptr;
        const hkpCdBody* m_bodyA = nullptr; // the moving body
        const hkpCdBody* m_bodyB = nullptr; // the body of the MOPP shape, whose code is walked
    };

    // Results reach the caller only through the two collectors.
    void aabbCast(const hkpAabbCastInput& input, hkpCdPointCollector& castCollector,
                  hkpCdPointCollector* startCollector);

private:
    template <class Machine, class Guard>
    friend class hkpMopp::SegmentWalk;

    static constexpr bool kWidens = true; // the planes move out by the box's extent

    void endAt(const hkpMopp::FloatLevelState& s, float out[4]) const;
    void terminal(uint32_t key, const hkpMopp::FloatLevelState& s);

    const hkpMoppCode* m_code = nullptr;
    float m_inverseScale = 1.0f;
    int m_typeA = 0;
    float m_earlyOut = 1.0f;
    hkpCdPointCollector* m_castCollector = nullptr;
    hkpCdPointCollector* m_startCollector = nullptr;
    const hkpAabbCastInput* m_input = nullptr;
};
