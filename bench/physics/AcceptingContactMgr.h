#pragma once
// The contact manager of the agent benchmarks: accepts every point with the next id and keeps
// nothing, so a step measures the agents alone.
#include <cstdint>

#include "physics/agents/agent/hkpContactMgr.h"

namespace physics_bench {

class AcceptingMgr : public hkpContactMgr {
public:
    hkContactPointId addContactPoint(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                                     hkpProcessCollisionOutput&, const hkpGskVertexCache*, hkContactPoint&) override
    {
        return hkContactPointId(next++ & 0x7FFF);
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
        return 1;
    }
    void removeToi(hkpConstraintOwner*, hkpContactPointProperties&) override {}
    void cleanup() override {}
    uint32_t next = 0;
};

} // namespace physics_bench
