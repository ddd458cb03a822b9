/*
 * Turns the lifetime of a pair's agent into enter and leave events. The constructor resolves both
 * bodies to their roots, stores these with the shape types and fires the enter events. Cleanup
 * receives no bodies, so it fires the matching leave events from that stored state alone.
 * Closest-point and cast queries go to the null agent's statics.
 */
#include "physics/agents/agent/hkpPhantomAgent.h"

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/shape/hkpPhantomCallbackShape.h"

namespace {
// The end of the parent chain: the body of the world object.
const hkpCollidable* rootOf(const hkpCdBody& body)
{
    const hkpCdBody* b = &body;
    while (b->m_parent) {
        b = b->m_parent;
    }
    // The cast is unchecked: it relies on a body without a parent being an hkpCollidable.
    return static_cast<const hkpCollidable*>(b);
}

hkpPhantomCallbackShape* callbackShape(const hkpCdBody& body)
{
    // The events are called on a mutable shape, hence the const_cast. Nothing here checks the
    // type, so callers must test for HK_SHAPE_PHANTOM_CALLBACK first.
    return const_cast<hkpPhantomCallbackShape*>(static_cast<const hkpPhantomCallbackShape*>(body.m_shape));
}
} // namespace

hkpPhantomAgent::hkpPhantomAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                 hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr), m_collidableA(rootOf(bodyA)), m_collidableB(rootOf(bodyB)),
      m_shapeTypeA(bodyA.m_shape->getType()), m_shapeTypeB(bodyB.m_shape->getType())
{
    // The two tests are independent: when both shapes are phantoms, both get an event, A's first,
    // each with its own root as first argument.
    if (m_shapeTypeA == HK_SHAPE_PHANTOM_CALLBACK) {
        m_callbackShapeA = callbackShape(bodyA);
        m_callbackShapeA->phantomEnterEvent(m_collidableA, m_collidableB, input);
    }
    if (m_shapeTypeB == HK_SHAPE_PHANTOM_CALLBACK) {
        m_callbackShapeB = callbackShape(bodyB);
        m_callbackShapeB->phantomEnterEvent(m_collidableB, m_collidableA, input);
    }
}

hkpCollisionAgent* hkpPhantomAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpPhantomAgent>(bodyA, bodyB, input, mgr);
}

void hkpPhantomAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    collector.addCdBodyPair(bodyA, bodyB);
}

void hkpPhantomAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpPhantomAgent::cleanup(hkpConstraintOwner&)
{
    // The stored type repeats the constructor's test, so the callback pointer is set whenever it
    // is used here.
    if (m_shapeTypeA == HK_SHAPE_PHANTOM_CALLBACK) {
        m_callbackShapeA->phantomLeaveEvent(m_collidableA, m_collidableB);
    }
    if (m_shapeTypeB == HK_SHAPE_PHANTOM_CALLBACK) {
        m_callbackShapeB->phantomLeaveEvent(m_collidableB, m_collidableA);
    }
    deleteObject(true);
}

void hkpPhantomAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = hkpNullAgent::staticGetClosestPoints;
    f.m_linearCastFunc = hkpNullAgent::staticLinearCast;
    f.m_isFlipped = 0;
    f.m_isPredictive = 1;
    // One unflipped record serves both orders, because the constructor looks for a phantom on
    // either side.
    dispatcher->registerCollisionAgent(f, HK_SHAPE_PHANTOM_CALLBACK, HK_SHAPE_ALL);
    dispatcher->registerCollisionAgent(f, HK_SHAPE_ALL, HK_SHAPE_PHANTOM_CALLBACK);
}
