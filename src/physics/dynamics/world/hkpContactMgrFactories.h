/*
 * A response type served by the null factory yields contact managers that accept every call, store
 * no contact and return 0 where a value is due. The pair passed in has no influence, so pairs can
 * come and go without anything being allocated or freed here.
 */
#pragma once
// The contact-manager factories the world registers by response type. The null factory hands
// every pair one shared manager that keeps nothing.
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

// Adds no data of its own, which is what lets one instance serve many pairs at once.
class hkpNullContactMgr : public hkpContactMgr {
public:
    int getAllocationTag() const override { return 34; }
    hkContactPointId addContactPoint(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                                     hkpProcessCollisionOutput&, const hkpGskVertexCache*, hkContactPoint&) override
    {
        // Each point gets id 0, so ids from this manager cannot tell points apart.
        return 0;
    }
    int reserveContactPoints(int) override { return 0; }
    void removeContactPoint(hkContactPointId, hkpConstraintOwner*) override {}
    void processContact(const hkpCollidable&, const hkpCollidable&, const hkpProcessCollisionInput&,
                        hkpProcessCollisionOutput&) override
    {
    }
    int addToi(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&, hkpProcessCollisionOutput&, float,
               hkContactPoint&, const hkpGskVertexCache*, float&, hkpContactPointProperties&) override
    {
        return 0;
    }
    void removeToi(hkpConstraintOwner*, hkpContactPointProperties&) override {}
    // The shared manager is owned by its factory.
    void cleanup() override {}
};

class hkpNullContactMgrFactory : public hkpContactMgrFactory {
public:
    int getAllocationTag() const override { return 34; }
    hkpContactMgr* createContactMgr(const hkpCollidable&, const hkpCollidable&, const hkpCollisionAgentInput&) override
    {
        // Points into the factory itself, so the result is valid only as long as the factory
        // lives.
        return &m_nullContactMgr;
    }
    hkpNullContactMgr m_nullContactMgr;
};
