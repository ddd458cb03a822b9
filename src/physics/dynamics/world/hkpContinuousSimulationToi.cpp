// Handling one time-of-impact event: the bodies are moved back to the impact, the event's
// contact manager applies its response and names the bodies it changed, and a local solve grows
// from them over the contacts and constraints they push (expansion cycles), within the budget
// the resource manager grants. Constraints of the forced priority get extra passes. The solved
// bodies are integrated from the impact to the end of the step and collided again.
//
// Entity states (one byte per entity of the event's island, indexed by storageIndex):
//   0  untouched: still at its end-of-step pose
//   1  moved back to the impact time
//   2  its agents gathered and collided at the impact time
//   4  one of the event's bodies (moved back), or a body left out of the solve
//   8  pushed by a constraint of the solve (a seed of the next cycle)
//   16 in the solve: its constraints gathered
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/toi/hkpToiResourceMgr.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/collide/hkpSimpleContactConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpToiSolverMemory.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSingleContactSolver.h"

namespace {

// The numeric order matters: considerConstraint and considerChain test for values up to 3 to find
// bodies that may still join the solve, while values above 3 stand for event bodies, left-out,
// pushed and solved ones. A new state has to land on the correct side of that limit.
enum : uint8_t {
    STATE_UNTOUCHED = 0,
    STATE_MOVED_BACK = 1,
    STATE_COLLIDED = 2,
    STATE_LEFT_OUT = 4,
    STATE_PUSHED = 8,
    STATE_SOLVED = 16,
};

// Rows a constraint's velocity check looks at.
constexpr int MAX_CHECKED_ROWS = 256;
// Violation records handed to the resource manager at once.
constexpr int MAX_VIOLATION_RECORDS = 32;

// The downcast is unchecked, so the collidable has to belong to an entity; gather relies on this
// for the partners in a body's collision entries.
hkpEntity* ownerOf(const hkpLinkedCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

hkpSimulationIsland* islandOfEvent(const hkpToiEvent& e)
{
    // A fixed body does not supply the island of the event, so the second body's island is taken
    // when the first is fixed. For a dynamic box hitting fixed ground this gives the box's island
    // whichever of the two comes first.
    return e.m_entities[0]->isFixed() ? e.m_entities[1]->m_simulationIsland : e.m_entities[0]->m_simulationIsland;
}

// The body's pose at the end of its swept motion.
void restoreEndPose(hkpEntity* e)
{
    // This undoes moveBackTo, which writes m_transform and keeps the sweep. It no longer leads
    // back to the old pose once backStepMotionState or a new integration has changed the sweep.
    hkMotionState& ms = e->getMotion()->m_motionState;
    hkSweptTransformUtil::calcTransAtT1(ms.m_sweptTransform, ms.m_transform);
}

// The body's pose along its swept motion at the time (the sweep itself is kept).
void moveBackTo(hkpEntity* e, float time)
{
    hkMotionState& ms = e->getMotion()->m_motionState;
    ms.m_sweptTransform.approxTransformAt(time, ms.m_transform);
}

template <class T> bool contains(const hkArray<T>& a, const T& v)
{
    for (const T& x : a) {
        if (x == v) {
            return true;
        }
    }
    return false;
}

// Solves one event. run moves the event's bodies back, lets the contact manager respond, and hands
// the changed bodies to expand as seeds. expand alternates between pushCheck, which finds the next
// bodies to wake, gather, which collects their constraints, and the solver. checkForcedConstraints
// follows, then integrateRecollided carries the result to the end of the step. giveUp is the other
// way out: it freezes the island at the impact. The state bytes belong to the caller, which reads
// them afterwards.
class LocalSolve {
public:
    LocalSolve(hkpContinuousSimulation& sim, const ToiSolverResources& resources, hkpToiSolverMemory& memory,
               const hkpToiEvent& event, hkArray<hkpEntity*>& recollide, uint8_t* states)
        : m_sim(sim), m_world(sim.m_world), m_resources(resources), m_memory(memory), m_event(event),
          m_recollide(recollide), m_states(states), m_island(islandOfEvent(event)),
          m_numStates(m_island->m_entities.getSize())
    {
    }

    // Returns 1 when the response listed no body, with the poses put back. Every other outcome
    // returns 0, giving up included, and tells the caller to read the state bytes and m_recollide.
    int run();

private:
    // The entity's state byte, or null for an entity outside the event's island (fixed bodies
    // among them): such bodies take no part in the solve.
    uint8_t* stateOf(const hkpEntity* e) const
    {
        const int i = m_island->getEntityIndex(e);
        return i >= 0 && i < m_numStates ? &m_states[i] : nullptr;
    }
    // A body without a state byte reads as untouched, so comparisons with STATE_SOLVED are false
    // for fixed bodies and no null check is needed at the call.
    uint8_t stateValue(const hkpEntity* e) const
    {
        const uint8_t* s = stateOf(e);
        return s ? *s : uint8_t(STATE_UNTOUCHED);
    }
    void moveBackIfUntouched(hkpEntity* e, uint8_t& s)
    {
        if (s == STATE_UNTOUCHED) {
            moveBackTo(e, m_event.m_time);
            s = STATE_MOVED_BACK;
        }
    }

    // Algorithm pieces. Both return false when the give-up path was taken.
    bool expand(hkArray<hkpEntity*>& seeds);
    // Needs the accumulators and constraint records that expand leaves behind, so it has to run
    // after it.
    bool checkForcedConstraints();
    void pushCheck(hkArray<hkpEntity*>& pushed);
    void gather(const hkArray<hkpEntity*>& seeds, hkArray<hkpEntity*>& newBodies,
                hkArray<hkpConstraintInternal*>& newConstraints);
    void considerConstraint(hkpEntity* seed, hkpConstraintInternal* rec, hkArray<hkpEntity*>& newBodies,
                            hkArray<hkpConstraintInternal*>& newConstraints);
    void considerChain(hkpEntity* seed, hkpConstraintInternal* rec, hkArray<hkpEntity*>& newBodies,
                       hkArray<hkpConstraintInternal*>& newConstraints);
    int worstRow(const hkpToiConstraintRecord& rec, float* worstValue = nullptr) const;
    void markProcessed(int i)
    {
        // Processed records fill the front of m_constraints, up to m_processed. The swap is
        // harmless inside the forward loops that call this: with m_processed at 2 and i at 4,
        // record 2 moves to slot 4, but the loop has already looked at it.
        std::swap(m_constraints[i], m_constraints[m_processed]);
        ++m_processed;
    }
    void giveUp();
    void integrateRecollided();

    hkpContinuousSimulation& m_sim;
    hkpWorld* m_world;
    const ToiSolverResources& m_resources;
    hkpToiSolverMemory& m_memory;
    const hkpToiEvent& m_event;
    hkArray<hkpEntity*>& m_recollide;
    uint8_t* m_states;
    hkpSimulationIsland* m_island;
    int m_numStates;

    // Bodies that take part with an accumulator but are not solved yet. expand drops a body from
    // here once it becomes solved and leaves keyframed bodies out, so pushCheck overrides and
    // restores just the velocities of bodies that could still be pushed.
    hkArray<hkpEntity*> m_active;
    hkInplaceArray<hkpToiConstraintRecord, 64> m_constraints;
    int m_processed = 0;
    // Stays false when there was no room for the first bodies; integrateRecollided then works from
    // the motions instead of the accumulators.
    bool m_haveAccumulators = false;
};

int LocalSolve::run()
{
    // 1: the event's bodies at the impact.
    m_active.reserve(m_numStates);
    for (hkpEntity* e : m_event.m_entities) {
        uint8_t* s = stateOf(e);
        // The state bytes start at 0, so the untouched test keeps a body from being moved back and
        // listed twice.
        if (!e->isFixed() && s && *s == STATE_UNTOUCHED) {
            moveBackTo(e, m_event.m_time);
            *s = STATE_LEFT_OUT;
            m_active.pushBack(e);
        }
    }
    // 2: the response.
    hkInplaceArray<hkpEntity*, 64> listed;
    // A contact manager of another type gets no response call, so the list stays empty and the
    // event ends in the unchanged path below.
    if (auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(m_event.m_contactMgr)) {
        mgr->onToiConfirmed(m_event, m_world->m_toiCollisionResponseRotateNormal, listed);
    }
    // No body was changed, so the end-of-step poses are still right and come back from the kept
    // sweeps. The state bytes are not reset; the caller ignores them when 1 is returned.
    if (listed.getSize() == 0) {
        for (hkpEntity* e : m_active) {
            restoreEndPose(e);
        }
        return 1;
    }
    // 3: the listed bodies seed the solve (a body a custom manager names besides the event's
    // two is moved back and joins them).
    hkInplaceArray<hkpEntity*, 64> seeds;
    for (hkpEntity* e : listed) {
        uint8_t* s = stateOf(e);
        // Seeds need a state byte, because gather dereferences stateOf without a check. Duplicates
        // are dropped here since each seed is later appended to m_recollide, where a second entry
        // would integrate the body twice.
        if (!s || e->isFixed() || contains<hkpEntity*>(seeds, e)) {
            continue;
        }
        if (*s == STATE_UNTOUCHED) {
            moveBackTo(e, m_event.m_time);
            *s = STATE_LEFT_OUT;
            m_active.pushBack(e);
        }
        seeds.pushBack(e);
    }
    // Kept for the case where not even the first cycle fits the budget. m_recollide is then still
    // empty, yet the bodies the response changed must go on from the impact with their new
    // velocities.
    hkpEntity* remembered[2] = {seeds.getSize() > 0 ? seeds[0] : nullptr, seeds.getSize() > 1 ? seeds[1] : nullptr};

    // Without room, the manager chooses between freezing the island and going on with the bare
    // response, in which case the remembered bodies are integrated without any local solve.
    if (m_memory.hasRoomForAccumulators(m_active.getSize())) {
        m_memory.addEntities(m_active.begin(), m_active.getSize());
        m_haveAccumulators = true;
        // 4-5.
        if (!expand(seeds) || !checkForcedConstraints()) {
            return 0;
        }
    } else if (m_sim.m_toiResourceManager->onResourcesExhausted() == hkpToiResourceMgr::TOI_RESULT_FREEZE) {
        giveUp();
        return 0;
    }
    // 6.
    if (m_recollide.getSize() == 0) {
        // Marking them solved keeps the loop below from putting back their old end poses and makes
        // handleToi drop their pending events.
        for (hkpEntity* e : remembered) {
            if (e) {
                m_recollide.pushBack(e);
                *stateOf(e) = STATE_SOLVED;
            }
        }
    }
    // 7-9.
    integrateRecollided();
    // Bodies that were only moved back for collision or as solve partners return to their end
    // poses. The collided and pushed states cannot remain here: gather turns each seed into a
    // solved one, and a rejected cycle turns it into a left-out one.
    for (hkpEntity* e : m_island->m_entities) {
        const uint8_t s = stateValue(e);
        if (s == STATE_MOVED_BACK || s == STATE_LEFT_OUT) {
            restoreEndPose(e);
        }
    }
    // The motion of these bodies has changed, so times their agents worked out for the old sweep
    // no longer hold. This must precede the new collision in handleToi.
    for (hkpEntity* e : m_recollide) {
        hkpWorldOps::invalidateAgentTimes(e, *m_world->m_collisionInput);
    }
    return 0;
}

void LocalSolve::integrateRecollided()
{
    const hkpStepTimes& st = m_memory.getStepInfo();
    // The sweep has to end at the impact first, because the integration below starts from that end
    // pose.
    for (hkpEntity* e : m_recollide) {
        hkSweptTransformUtil::backStepMotionState(m_event.m_time, e->getMotion()->m_motionState);
    }
    for (hkpEntity* e : m_recollide) {
        hkpMotion* m = e->getMotion();
        // The integration is an extra one inside the same step. The counter is parked at
        // NEVER_DEACTIVATE during it and then restored, so the extra call does not count towards
        // deactivation.
        const uint8_t counter = m->m_deactivationIntegrateCounter;
        m->m_deactivationIntegrateCounter = hkpMotion::NEVER_DEACTIVATE;
        if (m_haveAccumulators) {
            // The velocities the solve left in the accumulator go on from the impact.
            hkpBodyAccumulator copy = m_memory.accumulatorOf(e);
            // The integrator takes the motion from the velocity sums. With a single solver step
            // the sum equals the final velocity, so that is filled in, on a copy that leaves the
            // accumulator as the solve left it.
            copy.getSumLinearVelocity() = copy.m_linearVelocity;
            copy.getSumAngularVelocity() = copy.m_angularVelocity;
            hkRigidMotionUtil::integrateMotions(m_memory.getSolverInfo(), st, &copy, &e, 1);
        } else {
            hkRigidMotionUtil::integrateTransforms(st, &e, 1);
        }
        m->m_deactivationIntegrateCounter = counter;
        hkpWorldOps::recalcEntityAabbs(*m_world->m_collisionInput, &e, 1);
    }
}

bool LocalSolve::expand(hkArray<hkpEntity*>& seedsIn)
{
    hkInplaceArray<hkpEntity*, 64> seeds;
    for (hkpEntity* e : seedsIn) {
        seeds.pushBack(e);
    }
    hkInplaceArray<hkpEntity*, 64> newBodies;
    hkInplaceArray<hkpConstraintInternal*, 64> newConstraints;
    hkInplaceArray<hkpEntity*, 64> pushed;
    // Counts the cycles that add nothing. With 4 iterations and growth in the first two cycles,
    // solve(true) runs twice and solve(false) four times, provided nothing is pushed later. The
    // loop still ends, since every accepted growth turns seeds into solved bodies, and solved
    // bodies are not pushed again.
    int counter = m_resources.m_solverIterations;
    bool first = true;
    while (counter > 0) {
        newBodies.clear();
        newConstraints.clear();
        bool grow = true;
        if (!first) {
            // With each record processed, no constraint is left that could push a further body, so
            // the costly check is skipped and the cycle just solves.
            if (m_processed == m_constraints.getSize()) {
                grow = false;
            } else {
                pushed.clear();
                pushCheck(pushed);
                if (pushed.getSize() == 0) {
                    grow = false;
                } else {
                    seeds.clear();
                    for (hkpEntity* e : pushed) {
                        seeds.pushBack(e);
                    }
                }
            }
        }
        first = false;
        if (grow) {
            gather(seeds, newBodies, newConstraints);
            // All limits are tested before memory, records or lists are touched, so a refusal has
            // only state bytes to undo. With 3 bodies in m_recollide, 2 seeds and a moved limit of
            // 4, the sum of 5 refuses the growth.
            const bool fits =
                m_memory.hasRoomForAccumulators(newBodies.getSize()) &&
                m_memory.hasRoomForConstraints(newConstraints.begin(), newConstraints.getSize()) &&
                m_constraints.getSize() + newConstraints.getSize() <= m_resources.m_constraintLimit &&
                newBodies.getSize() + m_active.getSize() + m_recollide.getSize() <= m_resources.m_entityLimit &&
                seeds.getSize() + m_recollide.getSize() <= m_resources.m_movedEntityLimit;
            if (fits) {
                m_memory.addEntities(newBodies.begin(), newBodies.getSize());
                m_memory.addConstraints(newConstraints.begin(), newConstraints.getSize(), m_constraints);
                // gather has just marked the seeds solved, and they must leave m_active before the
                // next pushCheck, which would otherwise replace their solved velocities with those
                // of the old sweep. Running backwards keeps removals from skipping entries.
                for (int i = m_active.getSize() - 1; i >= 0; --i) {
                    if (stateValue(m_active[i]) == STATE_SOLVED) {
                        m_active.removeAt(i);
                    }
                }
                for (hkpEntity* e : seeds) {
                    m_recollide.pushBack(e);
                }
                for (hkpEntity* e : newBodies) {
                    // A keyframed body gets an accumulator so that rows can refer to it, but it
                    // stays out of m_active because no constraint can push it.
                    if (e->getMotionType() != hkpMotion::MOTION_KEYFRAMED) {
                        m_active.pushBack(e);
                    }
                }
                // Constraints to fixed or keyframed bodies never push anything; neither do
                // constraints between two solved bodies. (Only constraints added now can hold a
                // fixed or keyframed body unprocessed.)
                for (int i = m_processed; i < m_constraints.getSize(); ++i) {
                    const hkpConstraintInternal* rec = m_constraints[i].m_internal;
                    if (rec->m_entities[0]->isFixedOrKeyframed() || rec->m_entities[1]->isFixedOrKeyframed()) {
                        markProcessed(i);
                    }
                }
                // Starts from the advanced m_processed and also covers records of earlier cycles,
                // whose second body may have become solved only now.
                for (int i = m_processed; i < m_constraints.getSize(); ++i) {
                    const hkpConstraintInternal* rec = m_constraints[i].m_internal;
                    if (stateValue(rec->m_entities[0]) == STATE_SOLVED &&
                        stateValue(rec->m_entities[1]) == STATE_SOLVED) {
                        markProcessed(i);
                    }
                }
                m_memory.solve(true);
                if (newBodies.getSize() + newConstraints.getSize() > 0) {
                    continue; // this cycle is not counted
                }
            } else {
                // Takes back what gather wrote: the seeds were marked solved and the new bodies
                // moved to the impact. Both states set here are ones run returns to the end pose.
                // Unless the manager asks for a freeze, the loop goes on with the constraints that
                // were already accepted.
                for (hkpEntity* e : seeds) {
                    if (uint8_t* s = stateOf(e)) {
                        *s = STATE_LEFT_OUT;
                    }
                }
                for (hkpEntity* e : newBodies) {
                    if (uint8_t* s = stateOf(e)) {
                        *s = STATE_MOVED_BACK;
                    }
                }
                if (m_sim.m_toiResourceManager->onResourcesExhausted() == hkpToiResourceMgr::TOI_RESULT_FREEZE) {
                    giveUp();
                    return false;
                }
            }
        }
        m_memory.solve(false);
        --counter;
    }
    return true;
}

void LocalSolve::pushCheck(hkArray<hkpEntity*>& pushed)
{
    // The bodies not yet solved move as they did over the step.
    hkArray<hkVector4> saved;
    saved.reserve(2 * m_active.getSize());
    // The check asks whether a solved body now collides with the motion its neighbour had over the
    // step. The neighbours' accumulators are overwritten with that motion for the check only, and
    // the solver's velocities are saved as pairs, body i at 2i and 2i + 1.
    for (hkpEntity* e : m_active) {
        hkpBodyAccumulator& a = m_memory.accumulatorOf(e);
        saved.pushBack(a.m_linearVelocity);
        saved.pushBack(a.m_angularVelocity);
        const hkMotionState& ms = e->getMotion()->m_motionState;
        const hkSweptTransform& sw = ms.m_sweptTransform;
        // Turns the sweep's displacement into a velocity: a centre of mass that moved 0.2 with an
        // inverse time of 60 gives 12 units per second.
        const float inv = sw.getInvDeltaTime();
        hkVector4 lin;
        lin.set((sw.m_centerOfMass1.v[0] - sw.m_centerOfMass0.v[0]) * inv,
                (sw.m_centerOfMass1.v[1] - sw.m_centerOfMass0.v[1]) * inv,
                (sw.m_centerOfMass1.v[2] - sw.m_centerOfMass0.v[2]) * inv, 0.0f);
        hkVector4 ang;
        ang.set(ms.m_deltaAngle.v[0] * inv, ms.m_deltaAngle.v[1] * inv, ms.m_deltaAngle.v[2] * inv, 0.0f);
        a.m_linearVelocity = lin;
        // The swept angle is in world axes. An accumulator whose rotation is not the identity
        // keeps its angular velocity in body axes, so the vector is rotated by the inverse of the
        // body's pose.
        if (a.m_rotationIsIdentity) {
            a.m_angularVelocity = ang;
        } else {
            a.m_angularVelocity.setRotatedInverseDir(ms.m_transform.m_rotation, ang);
            a.m_angularVelocity.v[3] = 0.0f;
        }
    }
    for (int i = m_processed; i < m_constraints.getSize(); ++i) {
        const hkpConstraintInternal* rec = m_constraints[i].m_internal;
        if (int(rec->m_priority) < m_resources.m_minConstraintPriority) {
            continue;
        }
        if (rec->m_constraint && rec->m_constraint->getType() == hkpConstraintInstance::TYPE_CHAIN) {
            // A chain pushes all its bodies not yet solved: its rows couple every one of them.
            const auto* chain = static_cast<const hkpConstraintChainInstance*>(rec->m_constraint);
            hkInplaceArray<hkpEntity*, 64> candidates;
            for (hkpEntity* e : chain->m_chainedEntities) {
                const uint8_t* es = e && !e->isFixedOrKeyframed() ? stateOf(e) : nullptr;
                if (es && *es != STATE_PUSHED && *es != STATE_SOLVED && !contains<hkpEntity*>(candidates, e)) {
                    candidates.pushBack(e);
                }
            }
            // All its bodies are already pushed or solved, so the chain has nobody left to wake
            // and need not be checked in later cycles.
            if (candidates.getSize() == 0) {
                markProcessed(i);
                continue;
            }
            if (worstRow(m_constraints[i]) < 0) {
                continue;
            }
            for (hkpEntity* e : candidates) {
                *stateOf(e) = STATE_PUSHED;
                pushed.pushBack(e);
            }
            markProcessed(i);
            continue;
        }
        // A record enters through a seed that became solved, and records with two solved bodies
        // are already processed, so the other body is the one that may be pushed.
        hkpEntity* candidate =
            stateValue(rec->m_entities[0]) == STATE_SOLVED ? rec->m_entities[1] : rec->m_entities[0];
        uint8_t* s = stateOf(candidate);
        // Another constraint may have pushed the same body earlier in this pass; it must not be
        // listed as a seed twice.
        if (!s || *s == STATE_PUSHED || *s == STATE_SOLVED) {
            markProcessed(i);
            continue;
        }
        // The record stays unprocessed on purpose: later solver passes change the solved body's
        // velocity, and the same constraint may exceed its limit then.
        if (worstRow(m_constraints[i]) < 0) {
            continue;
        }
        *s = STATE_PUSHED;
        pushed.pushBack(candidate);
        markProcessed(i);
    }
    // Restoring by index relies on m_active being unchanged since the save. Without it the next
    // solve would start from the sweep velocities.
    for (int i = 0; i < m_active.getSize(); ++i) {
        hkpBodyAccumulator& a = m_memory.accumulatorOf(m_active[i]);
        a.m_linearVelocity = saved[2 * i];
        a.m_angularVelocity = saved[2 * i + 1];
    }
}

int LocalSolve::worstRow(const hkpToiConstraintRecord& rec, float* worstValue) const
{
    // Without a schema starting with a header there are no rows to read, and -1 makes the
    // constraint count as not violated.
    if (!rec.m_schemas || hkpJacobianSchema::typeOf(rec.m_schemas) != hkpJacobianSchema::SCHEMA_HEADER) {
        return -1;
    }
    float v[MAX_CHECKED_ROWS];
    const int n = contactApproachVelocities(rec.m_schemas, m_memory.getAccumulators(), MAX_CHECKED_ROWS, v);
    // The priority indexes the dispatcher's quality table, so it is clamped to the last level.
    const int level = std::min<int>(rec.m_internal->m_priority, hkpCollisionDispatcher::HK_MAX_COLLISION_LEVELS - 1);
    const float factor = m_world->m_collisionDispatcher->getCollisionQualityInfo(level)->m_constraintViolationLimit;
    // The search starts at the limit, not at zero, so -1 means no row exceeded it. With factor 2
    // and depth 0.01 the limit is 0.02. Over a time of 0.01, a velocity of 1.5 gives 0.015 and
    // passes, while -3 gives 0.03 and fails; the sign does not matter.
    float worst = factor * rec.m_minAllowedPenetrationDepth;
    // This is the time from the impact to the end of the step, so the same velocity weighs less
    // for an impact late in the step.
    const float dt = m_memory.getStepInfo().m_deltaTime;
    int index = -1;
    for (int r = 0; r < n; ++r) {
        const float value = std::fabs(v[r]) * dt;
        if (value > worst) {
            worst = value;
            index = r;
        }
    }
    if (worstValue) {
        *worstValue = worst;
    }
    return index;
}

void LocalSolve::gather(const hkArray<hkpEntity*>& seeds, hkArray<hkpEntity*>& newBodies,
                        hkArray<hkpConstraintInternal*>& newConstraints)
{
    // The seeds' agents, collided at the impact.
    hkArray<hkpAgentNnEntry*> agents;
    agents.reserve(64);
    const int minPriority = m_resources.m_minConstraintPriority;
    for (hkpEntity* seed : seeds) {
        uint8_t& s = *stateOf(seed);
        moveBackIfUntouched(seed, s);
        // Set before the partners are looked at, so the agent between two seeds is taken once: the
        // first seed adds it, and the second finds its partner already collided and skips it.
        s = STATE_COLLIDED;
        for (const auto& entry : seed->m_collidable.m_collisionEntries) {
            if (int(entry.m_agentEntry->m_collisionQualityIndex) < minPriority) {
                continue;
            }
            hkpEntity* partner = ownerOf(entry.m_partner);
            if (!partner->isFixed()) {
                uint8_t* ps = stateOf(partner);
                if (!ps || *ps == STATE_COLLIDED) {
                    continue;
                }
                // Both bodies must stand at their impact poses before the agents run, even if the
                // partner never joins the solve; run puts such a partner back later.
                moveBackIfUntouched(partner, *ps);
            }
            agents.pushBack(entry.m_agentEntry);
        }
    }
    // The agents run before the constraints are read, because they hand fresh contact points to
    // the contact managers, and the rows should describe the contacts at the impact.
    if (agents.getSize() > 0) {
        hkpProcessCollisionInput& input = *m_world->m_collisionInput;
        const hkStepInfo saved = input.m_stepInfo;
        const float start = saved.m_startTime;
        const float delta = m_event.m_time - start;
        // The world's shared collision input is narrowed to end at the impact and restored right
        // after. A start of 1.0 and an impact at 1.25 give a delta of 0.25 and an inverse of 4; an
        // impact at the start gives 0 for both instead of a division by zero.
        input.m_stepInfo = hkStepInfo{start, m_event.m_time, delta, delta > 0.0f ? 1.0f / delta : 0.0f};
        m_sim.collideAgentsNarrowPhaseToi(agents.begin(), agents.getSize(), input, seeds[0]->m_simulationIsland);
        input.m_stepInfo = saved;
    }

    // The seeds' constraints, and the bodies they reach.
    for (hkpEntity* seed : seeds) {
        *stateOf(seed) = STATE_SOLVED;
        const int firstConstraint = newConstraints.getSize();
        const int firstBody = newBodies.getSize();
        for (hkpConstraintInternal& rec : seed->m_constraintsMaster) {
            considerConstraint(seed, &rec, newBodies, newConstraints);
        }
        for (hkpConstraintInstance* c : seed->m_constraintsSlave) {
            if (c->m_internal) {
                considerConstraint(seed, c->m_internal, newBodies, newConstraints);
            }
        }
        // Sorts just the part this seed added, so the order of the seeds is kept. Ordering by the
        // master's uid makes the solve order independent of how the constraint lists are arranged;
        // only constraints of the same master fall back to their addresses.
        std::sort(newConstraints.begin() + firstConstraint, newConstraints.end(),
                  [](const hkpConstraintInternal* x, const hkpConstraintInternal* y) {
                      const uint32_t ux = x->getMasterEntity()->m_uid;
                      const uint32_t uy = y->getMasterEntity()->m_uid;
                      return ux != uy ? ux < uy : std::less<const void*>()(x, y);
                  });
        std::sort(newBodies.begin() + firstBody, newBodies.end(),
                  [](const hkpEntity* x, const hkpEntity* y) { return x->m_uid < y->m_uid; });
    }
}

void LocalSolve::considerConstraint(hkpEntity* seed, hkpConstraintInternal* rec, hkArray<hkpEntity*>& newBodies,
                                    hkArray<hkpConstraintInternal*>& newConstraints)
{
    if (int(rec->m_priority) < m_resources.m_minConstraintPriority || !rec->m_constraint) {
        return;
    }
    // A chain spans more bodies than its pair; its rows need every chained body's accumulator.
    if (rec->m_constraint->getType() == hkpConstraintInstance::TYPE_CHAIN) {
        considerChain(seed, rec, newBodies, newConstraints);
        return;
    }
    hkpEntity* partner = rec->getOtherEntity(seed);
    if (partner == seed) {
        return;
    }
    if (partner->isFixed()) {
        partner->m_solverData = 0; // the fixed body's accumulator
        newConstraints.pushBack(rec);
        return;
    }
    uint8_t* ps = stateOf(partner);
    // A partner outside the island takes no part, and a solved one had this constraint considered
    // when it was a seed itself.
    if (!ps || *ps == STATE_SOLVED) {
        return;
    }
    newConstraints.pushBack(rec);
    if (*ps <= 3 && !contains<hkpEntity*>(newBodies, partner)) {
        moveBackIfUntouched(partner, *ps);
        newBodies.pushBack(partner);
    }
}

void LocalSolve::considerChain(hkpEntity* seed, hkpConstraintInternal* rec, hkArray<hkpEntity*>& newBodies,
                              hkArray<hkpConstraintInternal*>& newConstraints)
{
    // Reached from its first or second body. Already gathered when that other body is solved.
    hkpEntity* partner = rec->getOtherEntity(seed);
    if (partner == seed) {
        return;
    }
    if (!partner->isFixed()) {
        const uint8_t* ps = stateOf(partner);
        if (!ps || *ps == STATE_SOLVED) {
            return;
        }
    }
    // Every chained body takes part: the fixed ones as the fixed accumulator, the others with
    // accumulators of their own (moved back to the impact when they are not yet in the solve).
    // A chain reaching a body outside the event's island, or one left out of the solve, stays
    // out of the solve.
    const auto* chain = static_cast<const hkpConstraintChainInstance*>(rec->m_constraint);
    // The joining bodies are collected first and committed after the loop, so an early return
    // leaves no body moved and no entry in newBodies for a chain that is then not solved.
    hkInplaceArray<hkpEntity*, 64> joining;
    for (hkpEntity* e : chain->m_chainedEntities) {
        if (!e || e == seed || e->isFixed()) {
            continue;
        }
        const uint8_t* es = stateOf(e);
        if (!es) {
            return;
        }
        if (*es == STATE_SOLVED || contains<hkpEntity*>(newBodies, e) || contains<hkpEntity*>(m_active, e)) {
            continue; // already holds an accumulator of this solve
        }
        if (*es > 3) {
            return;
        }
        if (!contains<hkpEntity*>(joining, e)) {
            joining.pushBack(e);
        }
    }
    for (hkpEntity* e : chain->m_chainedEntities) {
        if (e && e->isFixed()) {
            e->m_solverData = 0;
        }
    }
    for (hkpEntity* e : joining) {
        moveBackIfUntouched(e, *stateOf(e));
        newBodies.pushBack(e);
    }
    newConstraints.pushBack(rec);
}

bool LocalSolve::checkForcedConstraints()
{
    if (m_memory.getForced().isEmpty()) {
        return true;
    }
    // The check reads the velocities the solve has reached, so each extra pass can show its
    // effect.
    hkInplaceArray<int, 32> failing;
    auto check = [&] {
        failing.clear();
        for (int i = 0; i < m_constraints.getSize(); ++i) {
            // Unlike pushCheck, this uses the accumulators as they are, without putting sweep
            // velocities in.
            if (m_constraints[i].m_forced && worstRow(m_constraints[i]) >= 0) {
                failing.pushBack(i);
            }
        }
        return failing.getSize() > 0;
    };
    if (!check()) {
        return true;
    }
    // Stops at the first pass after which no forced constraint fails. With 0 final iterations the
    // failures go straight to the resource manager. Each check refills the list, so after the loop
    // it holds the failures of the last pass.
    for (int k = 0; k < m_resources.m_finalSolverIterations; ++k) {
        m_memory.solveForced();
        if (!check()) {
            return true;
        }
    }
    hkInplaceArray<hkpToiUnsolvedConstraint, MAX_VIOLATION_RECORDS> records;
    // Failures beyond the record capacity are not reported; the manager decides on the first 32.
    for (int i : failing) {
        if (records.getSize() == MAX_VIOLATION_RECORDS) {
            break;
        }
        const hkpToiConstraintRecord& rec = m_constraints[i];
        const int row = worstRow(rec);
        hkpToiUnsolvedConstraint& out = records.expandOne();
        out.m_constraint = rec.m_internal->m_constraint;
        out.m_contactPoint = nullptr;
        out.m_properties = nullptr;
        out.m_worstRowResult = 0.0f;
        hkpConstraintData* data = out.m_constraint->m_data;
        if (data && data->getType() == hkpConstraintData::CONSTRAINT_TYPE_CONTACT) {
            auto* contact = static_cast<hkpSimpleContactConstraintData*>(data);
            // The worst row is used as a contact point index only while it is below the point
            // count. With 4 points, row 2 reports point 2 and its impulse, while row 5 leaves both
            // pointers null and the result 0.
            if (row >= 0 && row < contact->getNumContactPoints()) {
                hkpContactProperties* p = contact->getProperties(row);
                out.m_contactPoint = contact->getContactPoints() + row;
                out.m_properties = reinterpret_cast<hkpContactPointProperties*>(p);
                out.m_worstRowResult = p->m_appliedImpulse;
            }
        }
    }
    if (m_sim.m_toiResourceManager->onUnsolvedConstraints(records.begin(), records.getSize()) ==
        hkpToiResourceMgr::TOI_RESULT_FREEZE) {
        giveUp();
        return false;
    }
    return true;
}

void LocalSolve::giveUp()
{
    // The whole island stays at its impact-time pose for the rest of the step.
    const float t = m_event.m_time;
    // An impact at 2.25 in a step ending at 2.5 leaves 0.25, so the inverse is 4; an impact right
    // at the end uses 0.
    const float rest = m_sim.m_currentPsiTime - t;
    const float inv = rest > 0.0f ? 1.0f / rest : 0.0f;
    for (hkpEntity* e : m_island->m_entities) {
        hkMotionState& ms = e->getMotion()->m_motionState;
        hkSweptTransformUtil::backStepMotionState(t, ms);
        uint8_t* s = stateOf(e);
        // Adding the unsolved bodies to those already listed makes the loop below reach the whole
        // island, and the solved mark makes handleToi drop the pending events of all of them.
        if (s && *s != STATE_SOLVED) {
            m_recollide.pushBack(e);
            *s = STATE_SOLVED;
        }
        hkSweptTransform& sw = ms.m_sweptTransform;
        // Start and end of the sweep become the same pose, so the bodies stand still until the
        // step ends. The fourth component of the start holds its time, that of the end the inverse
        // duration.
        sw.m_centerOfMass0.set(sw.m_centerOfMass1.v[0], sw.m_centerOfMass1.v[1], sw.m_centerOfMass1.v[2], t);
        sw.m_centerOfMass1.v[3] = inv;
        sw.m_rotation0 = sw.m_rotation1;
        ms.m_deltaAngle.setZero4();
    }
    for (hkpEntity* e : m_recollide) {
        hkpWorldOps::invalidateAgentTimes(e, *m_world->m_collisionInput);
    }
    // An empty list tells handleToi that nothing is to be collided again.
    m_recollide.clear();
}

} // namespace

int hkpContinuousSimulation::solveToi(const ToiSolverResources& resources, hkpToiSolverMemory& memory,
                                      const hkpToiEvent& event, hkArray<hkpEntity*>& recollide, uint8_t* states)
{
    LocalSolve solve(*this, resources, memory, event, recollide, states);
    return solve.run();
}

void hkpContinuousSimulation::handleToi(hkpWorld* world, const hkpToiEvent& event, float physicsDeltaTime)
{
    ToiSolverResources resources;
    resources.setSimulationDefaults();
    // Asked before any body is moved, so a skip can return without restoring poses.
    if (m_toiResourceManager->setupToiResources(event, m_toiEvents.begin(), m_toiEvents.getSize(), resources) ==
        hkpToiResourceMgr::TOI_RESULT_SKIP) {
        return;
    }
    // The local solve: one pass per call, no gravity, a soft tau.
    const hkpStepTimes stepInfo = hkpMakeStepTimes(event.m_time, m_currentPsiTime);
    // Works on a copy, so the world's own solver settings stay as they are for the next full step.
    // Its delta is the physics step, whereas stepInfo covers just the time from the impact to the
    // end.
    hkpSolverInfo solverInfo = world->m_dynamicsStepInfo.m_solverInfo;
    solverInfo.m_deltaTime = physicsDeltaTime;
    solverInfo.m_invDeltaTime = physicsDeltaTime > 0.0f ? 1.0f / physicsDeltaTime : 0.0f;
    solverInfo.m_numSteps = 1;
    solverInfo.m_numMicroSteps = 1;
    solverInfo.m_invNumSteps = 1.0f;
    solverInfo.m_invNumMicroSteps = 1.0f;
    solverInfo.m_globalAccelerationPerSubStep.setZero4();
    solverInfo.m_globalAccelerationPerStep.setZero4();
    solverInfo.setTauAndDamping(0.5f, 1.4f);
    hkpJacobianBuildInput buildInput;
    buildInput.set(solverInfo, stepInfo);
    buildInput.m_headerTable = nullptr;
    hkpToiSolverMemory memory;
    memory.setup(stepInfo, solverInfo, buildInput, resources.m_scratchMemory, resources.m_scratchSize);

    hkMonitorStream::timerListBegin("LtTOI", "StSolveToi");
    hkpSimulationIsland* island = islandOfEvent(event);
    // The bytes are matched to bodies by their position in the island, so those positions have to
    // hold until the stale events have been searched.
    hkArray<uint8_t> states;
    states.setSize(island->m_entities.getSize(), 0);
    hkInplaceArray<hkpEntity*, 64> recollide;

    const int unchanged = solveToi(resources, memory, event, recollide, states.begin());
    {
        // The event is const, so removeToi works on a copy of the properties. It runs whether or
        // not the solve changed anything, because the event has been used up either way.
        hkpContactPointProperties properties = event.m_properties;
        event.m_contactMgr->removeToi(island, properties);
    }
    if (unchanged == 0) {
        // Pending events of the solved bodies are out of date.
        for (int i = m_toiEvents.getSize() - 1; i >= 0; --i) {
            // Runs backwards because entries are removed on the way, and before the new collision,
            // whose fresh events for the same bodies would otherwise be dropped too.
            const hkpToiEvent& e = m_toiEvents[i];
            bool stale = false;
            for (hkpEntity* b : e.m_entities) {
                const int at = island->getEntityIndex(b);
                // One solved body is enough to make an event stale, since the prediction depended
                // on the motion of both.
                if (at >= 0 && at < states.getSize() && states[at] == STATE_SOLVED) {
                    stale = true;
                }
            }
            if (stale) {
                // The reference points into the queue, so everything needed from the event is used
                // before removeAt.
                hkpContactPointProperties properties = e.m_properties;
                e.m_contactMgr->removeToi(islandOfEvent(e), properties);
                m_toiEvents.removeAt(i);
            }
        }
        hkMonitorStream::timerSplit("StCollide");
        // The new collision may predict only impacts that lie between this one and the end of the
        // step, so the step times start at the impact.
        setStepTimes(hkpMakeStepTimes(event.m_time, m_currentPsiTime));
        if (recollide.getSize() > 0) {
            collideEntitiesBroadPhaseContinuous(recollide.begin(), recollide.getSize(), world);
            // The narrow phase is left out when the broadphase ran out of memory.
            if (!world->m_memoryOutOfMemory) {
                collideEntitiesNarrowPhaseContinuous(recollide.begin(), recollide.getSize(), *world->m_collisionInput);
            }
        }
    }
    m_toiResourceManager->releaseToiResources(event, m_toiEvents.begin(), m_toiEvents.getSize(), resources);
    hkMonitorStream::timerListEnd("lt");
}
