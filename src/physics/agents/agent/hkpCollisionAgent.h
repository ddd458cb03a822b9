#pragma once
// The collision agent: an object kept for a pair of bodies from step to step, plus the static
// one-off query functions of each agent class that the dispatcher stores per shape-type pair.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"

// Memory classes of the narrow phase's allocations.
enum : int {
    HK_MEMORY_CLASS_AGENT = 31,
    HK_MEMORY_CLASS_CONTACT = 34,
    HK_MEMORY_CLASS_COLLIDE = 39,
};

class hkpCollisionAgent : public hkReferencedObject {
public:
    explicit hkpCollisionAgent(hkpContactMgr* mgr) : m_contactMgr(mgr) {}
    int getAllocationTag() const override { return HK_MEMORY_CLASS_AGENT; }

    // Reports each pair of bodies found penetrating; stops once collector.m_earlyOut is set.
    virtual void getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                 hkpCdBodyPairCollector& collector) = 0;
    // Reports points closer than input.m_tolerance.
    virtual void getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpCollisionAgentInput& input, hkpCdPointCollector& collector) = 0;
    // Moves A along input.m_path; the first hit goes to castCollector (fraction in w), points
    // already within tolerance at the start to startCollector when given.
    virtual void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                            hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) = 0;
    // The step's contact points, through the contact manager into output.
    virtual void collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                         hkpProcessCollisionOutput& output) = 0;
    // Removes every point id still held, cleans up child agents, then deletes the agent.
    virtual void cleanup(hkpConstraintOwner& constraintOwner) = 0;
    virtual void updateShapeCollectionFilter(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                             hkpConstraintOwner&)
    {
    }
    virtual void invalidateTim(const hkpCollisionAgentInput&) {}
    virtual void shiftTime(float /*oldTime*/, float /*newTime*/, const hkpCollisionAgentInput&) {}
    virtual void removePoint(hkContactPointId) {}
    virtual void commitPoint(hkContactPointId) {}
    virtual void clearPoint(hkContactPointId) {}

    hkpContactMgr* getContactMgr() const { return m_contactMgr; }

    // The static query forms kept in the dispatcher's records.
    using CreateFunc = hkpCollisionAgent* (*)(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpContactMgr* mgr);
    using GetPenetrationsFunc = void (*)(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector);
    using GetClosestPointsFunc = void (*)(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const hkpCollisionAgentInput& input, hkpCdPointCollector& collector);
    using LinearCastFunc = void (*)(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                    const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                    hkpCdPointCollector* startCollector);

protected:
    hkpContactMgr* m_contactMgr;
};

// The one shared agent of pairs nothing collides: every operation does nothing and cleanup keeps
// it. Code compares child agent pointers with it to know whether a child has a real agent.
class hkpNullAgent : public hkpCollisionAgent {
public:
    hkpNullAgent() : hkpCollisionAgent(nullptr) {}

    void getPenetrations(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                         hkpCdBodyPairCollector&) override
    {
    }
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
    void cleanup(hkpConstraintOwner&) override {}

    static hkpNullAgent* getNullAgent();

    static hkpCollisionAgent* createNullAgent(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                              hkpContactMgr*);
    static void staticGetPenetrations(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                      hkpCdBodyPairCollector&)
    {
    }
    static void staticGetClosestPoints(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                       hkpCdPointCollector&)
    {
    }
    static void staticLinearCast(const hkpCdBody&, const hkpCdBody&, const hkpLinearCastCollisionInput&,
                                 hkpCdPointCollector&, hkpCdPointCollector*)
    {
    }
};

// Agents whose linear cast is the iterative one built on their closest points.
class hkpIterativeLinearCastAgent : public hkpCollisionAgent {
public:
    using hkpCollisionAgent::hkpCollisionAgent;

    void linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override;

    // The static form: closest points come from the dispatcher's discrete record for the pair.
    static void staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                 const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector);
};

// The iterative cast of both forms. closestPoints answers (A or a moved copy of A, B); ownForm
// selects how a start within the early-out distance is reported (fraction or 0).
template <class ClosestPoints>
void hkpIterativeLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                            hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector, bool ownForm,
                            ClosestPoints&& closestPoints);
#include "physics/agents/agent/hkpIterativeLinearCast.inl"
