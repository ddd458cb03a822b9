#pragma once
// Fixtures of the primitive agent tests: bodies on transforms, a dispatcher filled by the
// standard registration, and runners of a record's statics, an agent's members and its collide.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/GeometryReference.h"
#include "physics/agents/ScriptedContactMgr.h"

namespace agents_test {

// A body: a shape on its own world transform (not copyable: the body points at the transform).
// The body is a collidable, as the root of every body chain is: agents read the root's settings,
// such as its allowed penetration depth.
struct ShapeBody {
    hkTransform t;
    hkpCollidable body;
    ShapeBody(const hkpShape* shape, const hkTransform& transform) : t(transform)
    {
        body.m_shape = shape;
        body.m_motion = &t;
    }
    ShapeBody(const ShapeBody&) = delete;
    ShapeBody& operator=(const ShapeBody&) = delete;
    void setTranslation(float x, float y, float z) { t.m_translation.set(x, y, z, 0); }
};

// Three draws of `dist` in a fixed order (z, then y, then x: the order g++ happens to evaluate
// constructor arguments in, which the recorded answers were drawn with). Drawing them as the
// arguments of one call leaves the order to the compiler, so clang drew other vectors.
template <typename Dist>
hkVector4 drawVector3(Dist& dist, std::mt19937& rng)
{
    const float z = dist(rng);
    const float y = dist(rng);
    const float x = dist(rng);
    return hkVector4(x, y, z);
}

inline hkTransform randomTransform(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> u(-1, 1);
    hkVector4 axis = drawVector3(u, rng);
    if (axis.lengthSquared3() < 1e-4f) {
        axis.set(0, 0, 1);
    }
    axis.normalize3();
    const hkQuaternion q(axis, 3.14159265f * u(rng));
    hkTransform t;
    t.m_rotation.set(q);
    hkVector4 offset = drawVector3(u, rng);
    t.m_translation.set(spread * offset.v[0], spread * offset.v[1], spread * offset.v[2], 0);
    return t;
}

inline D3 worldD3(const hkTransform& t, const hkVector4& p)
{
    hkVector4 w;
    w.setTransformedPos(t, p);
    return D3(w);
}

// A dispatcher filled as the program fills it.
struct RegisteredDispatcher {
    hkpCollisionDispatcher dispatcher;
    RegisteredDispatcher() { hkpAgentRegisterUtil::registerAllAgents(&dispatcher); }
    const hkpCollisionDispatcher::AgentFuncs& funcs(const hkpCdBody& a, const hkpCdBody& b) const
    {
        return dispatcher.getAgent2Func(a.m_shape->getType(), b.m_shape->getType(), false);
    }
    std::vector<hkpCdPoint> closestPoints(const hkpCdBody& a, const hkpCdBody& b, float tolerance) const
    {
        hkpCollisionAgentInput input;
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = tolerance;
        AllPointsCollector c;
        funcs(a, b).m_getClosestPointsFunc(a, b, input, c);
        return c.points;
    }
    bool penetrates(const hkpCdBody& a, const hkpCdBody& b) const
    {
        hkpCollisionAgentInput input;
        input.m_dispatcher = &dispatcher;
        hkpFlagCdBodyPairCollector c;
        funcs(a, b).m_getPenetrationsFunc(a, b, input, c);
        return c.hasHit();
    }
};

// An agent created through its record, with a scripted contact manager, collided step by step.
struct AgentRun {
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpCollisionAgent* agent = nullptr;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);

    AgentRun(const RegisteredDispatcher& d, const hkpCdBody& a, const hkpCdBody& b, float tolerance)
    {
        input.m_dispatcher = &d.dispatcher;
        input.m_tolerance = tolerance;
        agent = d.funcs(a, b).m_createFunc(a, b, input, &mgr);
    }
    ~AgentRun()
    {
        if (agent) {
            agent->cleanup(owner);
        }
    }
    // One step: the points written, in order.
    std::vector<hkpProcessCdPoint> collide(const hkpCdBody& a, const hkpCdBody& b)
    {
        output->reset();
        agent->collide(a, b, input, *output);
        return std::vector<hkpProcessCdPoint>(&output->m_contactPoints[0], output->m_firstFreeContactPoint);
    }
    // Cleans up now; returns the ids given back.
    std::vector<hkContactPointId> cleanup()
    {
        const size_t before = mgr.removed.size();
        agent->cleanup(owner);
        agent = nullptr;
        return std::vector<hkContactPointId>(mgr.removed.begin() + long(before), mgr.removed.end());
    }
};

inline void expectSamePoint(const hkContactPoint& got, const hkContactPoint& want, float eps, const char* what)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.m_position.v[i], want.m_position.v[i], eps) << what << " position " << i;
        EXPECT_NEAR(got.m_separatingNormal.v[i], want.m_separatingNormal.v[i], eps) << what << " normal " << i;
    }
    EXPECT_NEAR(got.getDistance(), want.getDistance(), eps) << what << " distance";
}

// A point of (A, B) as the reversed pair reports it: on A's surface, normal reversed.
inline hkContactPoint flipped(const hkContactPoint& p)
{
    hkContactPoint f = p;
    hkpFlipContactPoint(f);
    return f;
}

} // namespace agents_test
