#pragma once
// The agent of every pair in which a body's shape is a phantom callback shape: its creation
// tells each phantom side that the other object entered, its cleanup that it left. It makes no
// contacts; a penetration query always reports the pair. Events name the root collidables.
#include "physics/agents/agent/hkpCollisionAgent.h"

class hkpCollisionDispatcher;
class hkpPhantomCallbackShape;

class hkpPhantomAgent : public hkpCollisionAgent {
public:
    hkpPhantomAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                    hkpContactMgr* mgr);

    static hkpCollisionAgent* create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    static void staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    static void registerAgent(hkpCollisionDispatcher* dispatcher);

    void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override;
    void getClosestPoints(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                          hkpCdPointCollector&) override
    {
    }
    void linearCast(const hkpCdBody&, const hkpCdBody&, const hkpLinearCastCollisionInput&, hkpCdPointCollector&,
                    hkpCdPointCollector*) override
    {
    }
    void collide(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                 hkpProcessCollisionOutput&) override
    {
    }
    void cleanup(hkpConstraintOwner& constraintOwner) override;

    const hkpCollidable* m_collidableA;
    const hkpCollidable* m_collidableB;
    hkpPhantomCallbackShape* m_callbackShapeA = nullptr;
    hkpPhantomCallbackShape* m_callbackShapeB = nullptr;
    int m_shapeTypeA;
    int m_shapeTypeB;
};
