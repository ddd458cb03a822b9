/*
 * Casts a moving box through a MOPP tree to find the child shapes it may hit, then runs the exact
 * linear cast on each. aabbCast sets up the members and the top-level segment and starts the walk;
 * terminal handles a reached key, and endAt gives the cast's current end point. They share
 * m_earlyOut, which a close hit can lower to shorten the rest of the cast.
 */
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include <type_traits>

#include "physics/collide/mopp/hkpMoppSegmentWalk.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"

using namespace hkpMopp;

void hkpMoppAabbCastVirtualMachine::endAt(const FloatLevelState& s, float out[4]) const
{
    // Interpolates in world space before converting to the level's space. With from 0, to 8 and a
    // fraction of 0.25, p is 2.
    const float f = m_earlyOut;
    const hkVector4& o = m_code->m_info.m_offset;
    for (int i = 0; i < 4; ++i) {
        const float p = (1.0f - f) * m_input->m_from.v[i] + f * m_input->m_to.v[i];
        out[i] = (p - o.v[i]) * s.m_scale - s.m_origin[i];
    }
}

void hkpMoppAabbCastVirtualMachine::terminal(uint32_t key, const FloatLevelState&)
{
    const hkpCdBody& bodyB = *m_input->m_bodyB;
    const hkpShapeContainer* container = bodyB.m_shape->getContainer();
    if (!container) {
        return;
    }
    // The child may be built in this stack storage, so neither it nor the body wrapping it may be
    // kept after this call.
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpShape* child = container->getChildShape(key, buffer);
    if (!child) {
        return;
    }
    const hkpLinearCastCollisionInput& input = *m_input->m_collisionInput;
    // Without a filter, every child goes on to the cast.
    if (input.m_filter && !input.m_filter->isCollisionEnabled(input, *m_input->m_bodyA, bodyB, *container, key)) {
        return;
    }
    hkpCdBody body(child, bodyB.m_motion);
    body.m_shapeKey = key;
    body.m_parent = &bodyB;
    const hkpCollisionDispatcher* dispatcher = input.getDispatcher();
    if (!dispatcher) {
        return;
    }
    if (hkpCollisionAgent::LinearCastFunc cast = dispatcher->getLinearCastFunc(m_typeA, child->getType())) {
        cast(*m_input->m_bodyA, body, input, *m_castCollector, m_startCollector);
    }
    // Takes over the collector's limit, so later endAt calls use the shortened cast.
    m_earlyOut = m_castCollector->m_earlyOutDistance;
}

void hkpMoppAabbCastVirtualMachine::aabbCast(const hkpAabbCastInput& input, hkpCdPointCollector& castCollector,
                                             hkpCdPointCollector* startCollector)
{
    const hkpShape* shapeB = input.m_bodyB->m_shape;
    if (!shapeB || (shapeB->getType() != HK_SHAPE_MOPP && shapeB->getType() != HK_SHAPE_MOPP_EMBEDDED)) {
        return;
    }
    m_code = static_cast<const hkMoppBvTreeShapeBase*>(shapeB)->m_code;
    m_input = &input;
    m_castCollector = &castCollector;
    m_startCollector = startCollector;
    m_typeA = input.m_bodyA->m_shape->getType();
    // The full path counts until a hit shortens it: at 1, endAt returns m_to.
    m_earlyOut = 1.0f;
    const hkVector4& o = m_code->m_info.m_offset;
    m_inverseScale = 1.0f / o.v[3];

    FloatLevelState top{};
    // The factor is exactly 2^-16, so an offset w of 65536 gives a scale of 1.
    top.m_scale = o.v[3] * 0.0000152587890625f;
    for (int i = 0; i < 4; ++i) {
        top.m_extent[i] = input.m_halfExtents.v[i] * top.m_scale;
    }
    top.m_widen3 = 3.0f * (top.m_extent[0] + top.m_extent[1] + top.m_extent[2]);
    Segment seg;
    for (int i = 0; i < 4; ++i) {
        // Matches endAt's conversion, as top's origin is zero here.
        seg.from[i] = (input.m_from.v[i] - o.v[i]) * top.m_scale;
        seg.to[i] = (input.m_to.v[i] - o.v[i]) * top.m_scale;
    }
    walkCode(m_code, true, [&](auto& g) {
        SegmentWalk<hkpMoppAabbCastVirtualMachine, std::remove_reference_t<decltype(g)>> walk(*this, g);
        walk.walk(top, seg, g.begin(), 0, 0);
    });
}
