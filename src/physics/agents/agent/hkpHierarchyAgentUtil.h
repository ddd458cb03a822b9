#pragma once
// What the hierarchy agents share: child bodies built on the stack, the relative movement of a
// pair over the step, and key arrays taken from the thread's stack area.
#include <cstdint>

#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpCdBody.h"

namespace hkpHierarchyAgentUtil {

inline hkpCdBody childBody(const hkpShape* shape, uint32_t key, const void* motion, const hkpCdBody* parent)
{
    hkpCdBody b(shape, motion);
    b.m_shapeKey = key;
    b.m_parent = parent;
    return b;
}

// The movement of B relative to A over the step (xyz) and a bound of the movement caused by
// the two rotations (w), from the swept motions of both bodies.
inline void calcLinearTimInfo(const hkpCdBody& a, const hkpCdBody& b, float deltaTime, hkVector4& out)
{
    const auto& ma = *static_cast<const hkMotionState*>(a.m_motion);
    const auto& mb = *static_cast<const hkMotionState*>(b.m_motion);
    const float fA = deltaTime * ma.m_sweptTransform.m_centerOfMass1.v[3];
    const float fB = deltaTime * mb.m_sweptTransform.m_centerOfMass1.v[3];
    hkVector4 da, db;
    da.setSub4(ma.m_sweptTransform.m_centerOfMass0, ma.m_sweptTransform.m_centerOfMass1);
    db.setSub4(mb.m_sweptTransform.m_centerOfMass1, mb.m_sweptTransform.m_centerOfMass0);
    out.set(da.v[0] * fA + db.v[0] * fB, da.v[1] * fA + db.v[1] * fB, da.v[2] * fA + db.v[2] * fB,
            fA * ma.m_deltaAngle.v[3] * ma.m_objectRadius + fB * mb.m_deltaAngle.v[3] * mb.m_objectRadius);
}

// A key array of (n × 4 + 20) bytes rounded down to 16, on the thread's stack area for the scope.
struct StackKeys {
    uint32_t* keys;
    explicit StackKeys(int numChildren)
    {
        keys = static_cast<uint32_t*>(hkThreadMemory::getInstance().allocateStack((4 * numChildren + 20) & ~15));
    }
    ~StackKeys() { hkThreadMemory::getInstance().deallocateStack(keys); }
    StackKeys(const StackKeys&) = delete;
    StackKeys& operator=(const StackKeys&) = delete;
};

} // namespace hkpHierarchyAgentUtil
