/*
 * Steps a world so that pairs can be caught at their time of impact (TOI) and not only at the end
 * of a step. A collide pass runs the broadphase and then the narrowphase of the active islands,
 * and a pair that reports an impact time leaves an event in m_toiEvents. advanceTime later
 * consumes the events due before its target time, earliest first, and leaves the others queued. An
 * event takes no reference on its entities or contact manager, so it has to be released and
 * removed before they go away. Running out of memory sets a flag on the world that cuts these
 * passes short.
 */
#include "physics/dynamics/world/hkpContinuousSimulation.h"

#include <cstring>
#include <unordered_set>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/toi/hkpToiResourceMgr.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/collide/hkpSingleContactResponse.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/solver/hkpSolverExport.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

// Without a thread memory or a main memory there is no limit to ask about, so the answer is yes.
bool memoryAvailable(int bytes)
{
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    hkMemory* main = tm ? tm->getMainMemory() : nullptr;
    return !main || main->hasMemoryAvailable(bytes);
}

// The downcast is unchecked: pass only collidables whose owner is an entity.
hkpEntity* ownerOf(const hkpLinkedCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

// The island an event belongs to: its first body's, or the second's when the first is fixed.
hkpSimulationIsland* islandOfEvent(const hkpToiEvent& e)
{
    return e.m_entities[0]->isFixed() ? e.m_entities[1]->m_simulationIsland : e.m_entities[0]->m_simulationIsland;
}

hkpStepTimes stepFromTo(float start, float end)
{
    return hkpMakeStepTimes(start, end);
}

} // namespace

hkpContinuousSimulation::hkpContinuousSimulation(hkpWorld* world) : hkpSimulation(world)
{
    // Sets the queue's working limit, because addToiEvent drops events instead of growing the
    // array. A world setting of zero or less reserves nothing.
    m_toiEvents.reserveExactly(world->m_sizeOfToiEventQueue > 0 ? world->m_sizeOfToiEventQueue : 0);
    // The reference from creation is this object's own; the destructor or setToiResourceMgr gives
    // it up.
    m_toiResourceManager = hkCreateObject<hkpDefaultToiResourceMgr>();
    m_lastProcessingStep = COLLIDE;
}

hkpContinuousSimulation::~hkpContinuousSimulation()
{
    if (m_toiResourceManager) {
        m_toiResourceManager->removeReference();
    }
}

void hkpContinuousSimulation::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("hkpContinuousSimulation", hkStatisticsCollector::MEMORY_INSTANCE, this);
    collector->addChunk("toiEvents", hkStatisticsCollector::MEMORY_RUNTIME, m_toiEvents.begin(),
                        m_toiEvents.getSize() * int(sizeof(hkpToiEvent)),
                        m_toiEvents.getCapacity() * int(sizeof(hkpToiEvent)));
    collector->addChildObject("toiResourceManager", hkStatisticsCollector::MEMORY_INSTANCE, m_toiResourceManager);
    collector->endObject();
}

void hkpContinuousSimulation::setToiResourceMgr(hkpToiResourceMgr* mgr)
{
    // The new manager is referenced before the old one is released, so passing the manager already
    // held cannot destroy it in between. Null is accepted and leaves no manager.
    if (mgr) {
        mgr->addReference();
    }
    if (m_toiResourceManager) {
        m_toiResourceManager->removeReference();
    }
    m_toiResourceManager = mgr;
}

// Gives the event's contact properties back to its manager. The event stays in the queue, so
// callers must remove it afterwards or it would be released twice.
void hkpContinuousSimulation::releaseEvent(const hkpToiEvent& event)
{
    // removeToi takes the properties by non-const reference, hence the local copy of a const
    // event.
    hkpContactPointProperties properties = event.m_properties;
    event.m_contactMgr->removeToi(islandOfEvent(event), properties);
}

void hkpContinuousSimulation::addToiEvent(const hkpProcessCollisionOutput& output, const hkpAgentNnEntry& entry)
{
    // A full queue loses the new event with a warning; the events already queued are kept, even
    // when the new one is earlier.
    if (m_toiEvents.getSize() >= m_toiEvents.getCapacity()) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_TOI_QUEUE_FULL,
                        "Toi event queue full, consider using HK_COLLIDABLE_QUALITY_DEBRIS for some objects or "
                        "increase hkpWorldCinfo::m_sizeOfToiEventQueue",
                        ".\\Dynamics\\World\\Simulation\\Continuous\\hkpContinuousSimulation", 915);
        return;
    }
    hkpToiEvent& e = m_toiEvents.expandOne();
    // The output is a local of processAgentContinuous, so the impact data is copied into the
    // queue. Events are appended unsorted; handleAllToisTill does the ordering.
    e.m_time = output.m_toi.m_time;
    e.m_entities[0] = ownerOf(entry.m_collidable[0]);
    e.m_entities[1] = ownerOf(entry.m_collidable[1]);
    e.m_separatingVelocity = output.m_toi.m_separatingVelocity;
    e.m_contactMgr = entry.m_contactMgr;
    e.m_contactPoint = output.m_toi.m_contactPoint;
    e.m_properties = output.m_toi.m_properties;
}

void hkpContinuousSimulation::collideInternal(const hkpStepTimes& st)
{
    hkMonitorStream::timerBegin("TtCollide");
    hkpWorld* w = m_world;
    if (m_previousStepResult != HK_STEP_RESULT_SUCCESS) {
        // A failed step's events go back to their contact managers.
        for (int i = m_toiEvents.getSize() - 1; i >= 0; --i) {
            releaseEvent(m_toiEvents[i]);
        }
        m_toiEvents.clear();
    }
    setStepTimes(st);
    hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    // The solver works in substeps: with 4 steps and a step of 1/60 s, its delta is 1/240 s and
    // the inverse 4 * 60 = 240.
    si.m_deltaTime = si.m_invNumSteps * st.m_deltaTime;
    si.m_invDeltaTime = float(si.m_numSteps) * st.m_invDeltaTime;

    // The broadphase of every active island comes before the first narrowphase, so agents for new
    // and lost pairs are settled when the tracks are walked.
    w->lockCriticalOperations();
    for (int i = 0; i < w->m_activeSimulationIslands.getSize(); ++i) {
        hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
        collideEntitiesBroadPhaseContinuous(island->m_entities.begin(), island->m_entities.getSize(), w);
        // This early return skips the narrowphase altogether and must undo the lock and the timer
        // itself.
        if (w->m_memoryOutOfMemory) {
            w->unlockCriticalOperations();
            hkMonitorStream::timerEnd("Et");
            return;
        }
    }
    w->unlockCriticalOperations();

    w->lockCriticalOperations();
    for (int i = 0; i < w->m_activeSimulationIslands.getSize(); ++i) {
        hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
        collideIslandNarrowPhaseContinuous(island, *w->m_collisionInput);
        // Here a break is enough, since the unlock and the timer end follow the loop. Listeners
        // are not called for the island that failed.
        if (w->m_memoryOutOfMemory) {
            break;
        }
        if (w->m_islandPostCollideListeners.getSize() != 0) {
            hkMonitorStream::timerBegin("TtIslandPostCollideCb");
            w->fireIslandPostCollide(island, st);
            hkMonitorStream::timerEnd("Et");
        }
    }
    w->unlockCriticalOperations();
    hkMonitorStream::timerEnd("Et");
}

// Collides one pair and passes the result on: contacts to the pair's manager, an impact time to
// the event queue. False means memory ran out, and the caller must stop its loop.
bool hkpContinuousSimulation::processAgentContinuous(hkpAgentNnEntry* entry, const hkpProcessCollisionInput& input,
                                                     hkpSimulationIsland* island)
{
    // The input is shared by all pairs, so the settings for this pair's quality go into a copy.
    hkpProcessCollisionInput in = input;
    in.m_collisionQualityInfo = input.getDispatcher()->getCollisionQualityInfo(entry->m_collisionQualityIndex);
    in.m_createPredictiveAgents = in.m_collisionQualityInfo->m_useContinuousPhysics;
    hkpProcessCollisionOutput output(island);
    hkAgentNnMachine::processEntry(entry, in, output);
    if (!memoryAvailable(0)) {
        m_world->m_memoryOutOfMemory = true;
    }
    // Tested before the output is used: after a failure neither the manager nor the queue sees the
    // possibly incomplete result.
    if (m_world->m_memoryOutOfMemory) {
        return false;
    }
    if (!output.isEmpty()) {
        entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], in, output);
    }
    // HK_REAL_MAX stands for no impact found; any other time is queued.
    if (output.m_toi.m_time != hkMath::HK_REAL_MAX) {
        addToiEvent(output, *entry);
    }
    return true;
}

// Collides the pairs of a list of entities, each pair inside the list once. For touching A and B,
// both listed, A's turn handles the pair and marks A; on B's turn the partner A is already marked
// and the pair is skipped.
void hkpContinuousSimulation::collideEntitiesNarrowPhaseContinuous(hkpEntity** entities, int count,
                                                                   const hkpProcessCollisionInput& input)
{
    if (count == 0) {
        return;
    }
    hkMonitorStream::timerBegin("TtNarrowPhaseTOI");
    // The first entity's island is used for the whole list, so the entities are expected to share
    // it.
    hkpSimulationIsland* island = entities[0]->m_simulationIsland;
    const int n = island->m_entities.getSize();
    hkArray<uint8_t> done;
    // One mark per entity of the island, addressed by its index there. An entity without an index
    // in this island is never marked, so pairs with it are not skipped.
    done.setSize(n, 0);
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        const int self = island->getEntityIndex(e);
        if (self >= 0) {
            done[self] = 1;
        }
        hkpLinkedCollidable& c = e->m_collidable;
        for (int k = 0; k < c.m_collisionEntries.getSize(); ++k) {
            hkpEntity* partner = ownerOf(c.m_collisionEntries[k].m_partner);
            const int other = island->getEntityIndex(partner);
            if (other >= 0 && done[other] && partner != e) {
                continue; // handled from the partner's side
            }
            if (!processAgentContinuous(c.m_collisionEntries[k].m_agentEntry, input, island)) {
                hkMonitorStream::timerEnd("Et");
                return;
            }
        }
    }
    hkMonitorStream::timerEnd("Et");
}

void hkpContinuousSimulation::collideIslandNarrowPhaseContinuous(hkpSimulationIsland* island,
                                                                 const hkpProcessCollisionInput& input)
{
    hkMonitorStream::timerBegin("TtNarrowPhase");
    hkpAgentNnTrack& track = island->m_agentTrack;
    // The track lists the island's pairs directly, so no marks against double handling are needed
    // as in the entity version.
    for (int i = 0; i < track.getNumEntries(); ++i) {
        if (!processAgentContinuous(track.getEntry(i), input, island)) {
            break;
        }
    }
    hkMonitorStream::timerEnd("Et");
}

// Collides given pairs with the quality settings of the TOI level in place of their own. Impact
// times in the output are not queued here, and memory is not checked.
void hkpContinuousSimulation::collideAgentsNarrowPhaseToi(hkpAgentNnEntry** entries, int count,
                                                          const hkpProcessCollisionInput& input,
                                                          hkpSimulationIsland* island)
{
    hkMonitorStream::timerBegin("TtNarrowPhaseTOI");
    const hkpCollisionDispatcher* d = input.getDispatcher();
    for (int i = 0; i < count; ++i) {
        hkpAgentNnEntry* entry = entries[i];
        hkpProcessCollisionOutput output(island);
        hkpProcessCollisionInput in = input;
        in.m_collisionQualityInfo = d->getCollisionQualityInfo(TOI_QUALITY_LEVEL);
        // Whether predictive agents are made still follows the pair's own quality, not the TOI
        // level.
        in.m_createPredictiveAgents = d->getCollisionQualityInfo(entry->m_collisionQualityIndex)->m_useContinuousPhysics;
        hkAgentNnMachine::processEntry(entry, in, output);
        if (!output.isEmpty()) {
            entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], in, output);
        }
    }
    hkMonitorStream::timerEnd("Et");
}

void hkpContinuousSimulation::recollideEntitiesNarrowPhase(hkpEntity** entities, int count,
                                                           const hkpProcessCollisionInput& input)
{
    // The entities may lie in different islands, so handled ones are remembered by collidable
    // address and not by island index.
    std::unordered_set<const hkpLinkedCollidable*> done;
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        done.insert(&e->m_collidable);
        hkpLinkedCollidable& c = e->m_collidable;
        for (int k = 0; k < c.m_collisionEntries.getSize(); ++k) {
            if (done.count(c.m_collisionEntries[k].m_partner)) {
                continue;
            }
            hkpEntity* partner = ownerOf(c.m_collisionEntries[k].m_partner);
            // The island is chosen for each pair: a fixed entity defers to its partner's, so new
            // contacts go to the island of the body that can move.
            hkpSimulationIsland* island = e->isFixed() ? partner->m_simulationIsland : e->m_simulationIsland;
            if (!processAgentContinuous(c.m_collisionEntries[k].m_agentEntry, input, island)) {
                return;
            }
        }
    }
}

// Appends one box and one handle per entity that has a shape. The two arrays must stay in step,
// since updateBroadPhase matches them by position; an entity without a shape adds to neither.
void hkpContinuousSimulation::gatherBroadPhaseBoxes(hkpEntity** entities, int count, hkpWorld* world,
                                                    hkArray<hkpBroadPhaseHandle*>& handles, hkArray<hkAabbUint32>& boxes)
{
    boxes.reserve(boxes.getSize() + count);
    handles.reserve(handles.getSize() + count);
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        if (!e->getShape()) {
            continue;
        }
        hkpCollidableBoundingVolumeData& bv = e->m_collidable.m_boundingVolumeData;
        // A maximum below the minimum on the first axis marks the cached bounds as invalid, and
        // they are recomputed before use.
        if (bv.m_max[0] < bv.m_min[0]) {
            hkpWorldOps::recalcEntityAabbs(*world->m_collisionInput, &e, 1);
        }
        hkAabbUint32 box{};
        for (int k = 0; k < 3; ++k) {
            // The expansion is stored in small units scaled by a shift. With a minimum of 1000, an
            // expansion of 3 and a shift of 4, the box starts at 1000 - 48 = 952; on the maximum
            // side the amount is added.
            box.m_min[k] = bv.m_min[k] - (uint32_t(bv.m_expansionMin[k]) << bv.m_expansionShift);
            box.m_max[k] = bv.m_max[k] + (uint32_t(bv.m_expansionMax[k]) << bv.m_expansionShift);
        }
        boxes.pushBack(box);
        handles.pushBack(&e->m_collidable.m_broadPhaseHandle);
    }
}

// Moves the boxes in the broadphase, then turns the overlap changes into agents. The broadphase
// lock covers only the box update; the agent changes run under the island constraint lock.
void hkpContinuousSimulation::updateBroadPhase(hkpWorld* world, hkpBroadPhaseHandle* const* handles,
                                               const hkAabbUint32* boxes, int count, volatile int* exportFlag)
{
    hkArray<hkpBroadPhasePair> newPairs, lost;
    newPairs.reserve(world->m_broadPhaseUpdateSize);
    lost.reserve(world->m_broadPhaseUpdateSize);
    hkMonitorStream::timerSplit("St3AxisSweep");
    // A broadphase shared by threads (the multithreaded simulation's) has its own lock.
    hkCriticalSection* bpLock = world->m_broadPhase->getCriticalSection();
    if (bpLock) {
        bpLock->enter();
    }
    world->m_broadPhase->updateQuantizedAabbs(handles, boxes, count, newPairs, lost);
    if (bpLock) {
        bpLock->leave();
    }
    const bool any = newPairs.getSize() + lost.getSize() > 0;
    if (any) {
        hkMonitorStream::timerSplit("StRemoveDup");
        hkpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, lost);
    }
    // With a flag given, this thread spins until the flag becomes nonzero, even when no pair
    // changed. The wait comes before the agent changes, so none of them happens until the flag is
    // set.
    if (exportFlag) {
        hkMonitorStream::timerBegin("TtWaitForExport");
        while (*exportFlag == 0) {
        }
        hkMonitorStream::timerEnd("Et");
    }
    if (any) {
        hkMonitorStream::timerSplit("StRemoveAgt");
        world->lockIslandForConstraintUpdate();
        // Lost pairs go first and do so even when memory is short; only the adding of new pairs
        // depends on the check below.
        world->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
        // Budgets 1024 bytes per new pair, so 10 pairs ask for 10240. If that is not there, none
        // of the new pairs is added and the world is flagged.
        if (memoryAvailable(1024 * newPairs.getSize())) {
            hkMonitorStream::timerSplit("StAddAgt");
            world->m_broadPhaseDispatcher->addPairs(
                newPairs.begin(), newPairs.getSize(),
                static_cast<const hkpCollidableCollidableFilter*>(world->m_collisionFilter));
        } else {
            world->m_memoryOutOfMemory = true;
        }
        world->unlockIslandForConstraintUpdate();
    }
}

void hkpContinuousSimulation::collideEntitiesBroadPhaseContinuous(hkpEntity** entities, int count, hkpWorld* world,
                                                                  volatile int* exportFlag)
{
    // With no entities or no broadphase nothing is done, and the export flag is not waited for.
    if (count == 0 || !world->m_broadPhase) {
        return;
    }
    hkMonitorStream::timerListBegin("LtBroadPhase", "StGatherAabbs");
    hkArray<hkAabbUint32> boxes;
    hkArray<hkpBroadPhaseHandle*> handles;
    gatherBroadPhaseBoxes(entities, count, world, handles, boxes);
    updateBroadPhase(world, handles.begin(), boxes.begin(), handles.getSize(), exportFlag);
    hkMonitorStream::timerListEnd("lt");
}

// Advances from the last collide to the target time by working off the due impacts. The current
// time is set to the target only once they have all succeeded; on failure the time stays where the
// last handled event put it.
hkpStepResult hkpContinuousSimulation::advanceTime()
{
    hkMonitorStream::timerBegin("TtSimulate");
    if (m_previousStepResult != HK_STEP_RESULT_SUCCESS) {
        hkMonitorStream::timerBegin("TtreCollideAfterStepFailure");
        // An earlier failure has to be made good before time can move on; if that fails too, its
        // result is returned and no event is handled.
        const hkpStepResult r = resume();
        hkMonitorStream::timerEnd("Et");
        if (r != HK_STEP_RESULT_SUCCESS) {
            hkMonitorStream::timerEnd("Et");
            return r;
        }
    }
    const float t = timeToAdvanceTo();
    if (m_toiEvents.getSize() > 0) {
        hkMonitorStream::timerBegin("TtTOIs");
        const hkpStepResult r = handleAllToisTill(t);
        hkMonitorStream::timerEnd("Et");
        if (r != HK_STEP_RESULT_SUCCESS) {
            // Remembered so that the next call resumes first, and so that a collide pass releases
            // the events left in the queue.
            m_previousStepResult = r;
            hkMonitorStream::timerEnd("Et");
            return r;
        }
    }
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    m_currentTime = t;
    // Listeners hear of the end of simulation only when the requested time is reached, not after
    // each partial advance.
    if (m_simulateUntilTime <= m_currentTime && m_world->m_worldPostSimulationListeners.getSize() != 0) {
        hkMonitorStream::timerBegin("TtPostSimCb");
        m_world->fireWorldPostSimulation();
        hkMonitorStream::timerEnd("Et");
    }
    hkMonitorStream::timerEnd("Et");
    return HK_STEP_RESULT_SUCCESS;
}

// Handles one event per round and searches the whole queue again each time, because handling an
// event may add or remove others. Returns success when no event is due before endTime.
hkpStepResult hkpContinuousSimulation::handleAllToisTill(float endTime)
{
    for (;;) {
        int best = -1;
        for (int i = 0; i < m_toiEvents.getSize(); ++i) {
            const hkpToiEvent& e = m_toiEvents[i];
            // The limit is exclusive: with endTime 1.0, events at 0.3 and 0.9 are handled and one
            // at exactly 1.0 stays queued.
            if (!(e.m_time < endTime)) {
                continue;
            }
            if (best < 0) {
                best = i;
                continue;
            }
            const hkpToiEvent& b = m_toiEvents[best];
            // Equal times are decided by the first entity's uid, then the second's, so the order
            // does not depend on where events sit in the queue. At the same time, uids (3, 9) go
            // before (4, 1).
            if (e.m_time < b.m_time ||
                (e.m_time == b.m_time &&
                 (e.m_entities[0]->m_uid < b.m_entities[0]->m_uid ||
                  (e.m_entities[0]->m_uid == b.m_entities[0]->m_uid && e.m_entities[1]->m_uid < b.m_entities[1]->m_uid)))) {
                best = i;
            }
        }
        if (best < 0) {
            return HK_STEP_RESULT_SUCCESS;
        }
        // Copied before the removal, which invalidates the slot. Being out of the queue, the event
        // cannot be picked or released again while it is handled.
        const hkpToiEvent event = m_toiEvents[best];
        m_toiEvents.removeAt(best);
        m_currentTime = event.m_time;
        // The step now covers only what remains after the impact: for an event at 0.25 in a step
        // ending at 1.0, that is 0.75. The full step length is still passed to handleToi
        // separately.
        setStepTimes(stepFromTo(event.m_time, m_currentPsiTime));
        m_world->lockCriticalOperations();
        handleToi(m_world, event, m_physicsDeltaTime);
        m_world->unlockCriticalOperations();
        ++m_toiCounter;
        // The flag is set for both causes, so later passes stop as well. Events not yet handled
        // stay in the queue.
        if (m_world->m_memoryOutOfMemory || !memoryAvailable(0)) {
            m_world->m_memoryOutOfMemory = true;
            return HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE;
        }
    }
}

// Releases the events in which the entity is either body, so that none is left with a pointer to
// it.
void hkpContinuousSimulation::removeToiEventsOfEntity(hkpEntity* entity)
{
    for (int i = 0; i < m_toiEvents.getSize();) {
        const hkpToiEvent& e = m_toiEvents[i];
        if (e.m_entities[0] == entity || e.m_entities[1] == entity) {
            releaseEvent(e);
            // The removal puts another event at this index, so the index moves on only when
            // nothing was removed.
            m_toiEvents.removeAt(i);
        } else {
            ++i;
        }
    }
}

void hkpContinuousSimulation::removeToiEventsOfEntities(hkpEntity** entities, int count)
{
    // The set makes the test per event independent of the number of entities, where a plain list
    // would be searched for each event.
    std::unordered_set<const hkpEntity*> set(entities, entities + count);
    for (int i = 0; i < m_toiEvents.getSize();) {
        const hkpToiEvent& e = m_toiEvents[i];
        if (set.count(e.m_entities[0]) || set.count(e.m_entities[1])) {
            releaseEvent(e);
            m_toiEvents.removeAt(i);
        } else {
            ++i;
        }
    }
}

void hkpContinuousSimulation::resetCollisionInformationForEntities(hkpEntity** entities, int numEntities,
                                                                   hkpWorld* world, bool skipNarrowPhase)
{
    // The base class resets its share first; the queued events, which it is not given, are dropped
    // afterwards.
    hkpSimulation::resetCollisionInformationForEntities(entities, numEntities, world, skipNarrowPhase);
    if (m_toiEvents.getSize() == 0) {
        return;
    }
    if (numEntities == 1) {
        removeToiEventsOfEntity(entities[0]);
    } else {
        removeToiEventsOfEntities(entities, numEntities);
    }
}

// Must run while the entry's contact manager is still alive, because releaseEvent calls into it.
void hkpContinuousSimulation::removeCollisionInformationForAgent(hkpAgentNnEntry* entry)
{
    // Runs from the back, so a removal cannot make the loop miss an event it has not yet looked
    // at.
    for (int i = m_toiEvents.getSize() - 1; i >= 0; --i) {
        if (m_toiEvents[i].m_contactMgr == entry->m_contactMgr) {
            releaseEvent(m_toiEvents[i]);
            m_toiEvents.removeAt(i);
        }
    }
}

// Moves the queued impact times along when the time origin is shifted: with a shift of -60, an
// event at 60.25 becomes 0.25. The simulation's own clock is not changed here.
void hkpContinuousSimulation::warpTime(float shift)
{
    for (hkpToiEvent& e : m_toiEvents) {
        e.m_time += shift;
    }
}

// Redoes the rest of the current step for some bodies, for instance after an impact changed their
// velocities. The mode bits choose the stages, and each stage relies on the one before: new motion
// gives new bounds, bounds give pairs, pairs are collided.
void hkpContinuousSimulation::reintegrateAndRecollideEntities(hkpEntity** entities, int numEntities, hkpWorld* world,
                                                              int mode)
{
    world->lockCriticalOperations();
    // The shared collision input is pointed at the span from the current time to the step's end,
    // and the former values are put back at the end for other users of that input.
    const hkStepInfo saved = world->m_collisionInput->m_stepInfo;
    const hkpStepTimes st = stepFromTo(m_currentTime, m_currentPsiTime);
    world->m_collisionInput->m_stepInfo = {st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
    if (mode & RR_MODE_REINTEGRATE) {
        for (int i = 0; i < numEntities; ++i) {
            // The motion is cut back to the current time first, so that the integration below
            // covers only the remaining part of the step.
            hkSweptTransformUtil::backStepMotionState(m_currentTime, entities[i]->getMotion()->m_motionState);
        }
        hkRigidMotionUtil::integrateTransforms(st, entities, numEntities);
        hkpWorldOps::recalcEntityAabbs(*world->m_collisionInput, entities, numEntities);
    }
    // Done in every mode: events queued for these bodies came from their former state and must be
    // gone before recollision queues new ones.
    resetCollisionInformationForEntities(entities, numEntities, world, true);
    if (mode & RR_MODE_RECOLLIDE_BROADPHASE) {
        // Agents for new overlaps are created here, which is why it precedes the narrowphase;
        // otherwise those pairs would not be collided.
        collideEntitiesBroadPhaseContinuous(entities, numEntities, world);
    }
    if (mode & RR_MODE_RECOLLIDE_NARROWPHASE) {
        recollideEntitiesNarrowPhase(entities, numEntities, *world->m_collisionInput);
    }
    world->unlockCriticalOperations();
    world->m_collisionInput->m_stepInfo = saved;
}

// Solves one impact as a single contact between the two bodies and appends to bodiesOut those
// picked for further handling. The array is not cleared.
void hkpApplySimpleToiResponse(hkpWorld* world, const hkpToiEvent& event, float rotateNormal,
                               hkArray<hkpEntity*>& bodiesOut)
{
    // The event keeps the manager's byte-coded properties at the start of its record.
    const auto& codes = reinterpret_cast<const hkpContactProperties&>(event.m_properties);
    hkpSingleContactParams params{};
    params.m_normal = event.m_contactPoint.m_separatingNormal;
    params.m_frictionValue = hkUFloat8::decode(codes.m_friction);
    // Restitution is a byte in units of 1/128: a code of 64 gives 0.5 and 128 gives 1.0.
    params.m_restitutionValue = float(codes.m_restitution) / 128.0f;
    // A code of 0 means no limit, so it is replaced by the largest real and not decoded.
    params.m_impulseLimit = codes.m_maxImpulse ? hkUFloat8::decode(codes.m_maxImpulse) : hkMath::HK_REAL_MAX;
    params.m_projectedVelocity = event.m_separatingVelocity;
    params.m_extraSeparatingVelocity = 0.1f;
    params.m_rotateNormal = rotateNormal;
    params.m_impulseLimitExceeded = 0;

    hkpEntity* a = event.m_entities[0];
    hkpEntity* b = event.m_entities[1];
    // The cast is unchecked, so the event's manager must be a dynamics contact manager or null;
    // with null the solve gets no constraint.
    auto* mgr = static_cast<hkpDynamicsContactMgr*>(event.m_contactMgr);
    hkpConstraintInstance* constraint = mgr ? mgr->getContactConstraint() : nullptr;
    float out[3];
    hkpSingleContactResponse::solveAtToi(event.m_contactPoint, event.m_time, params, a->getMotion(), b->getMotion(),
                                         constraint, out);
    // A contact over its impulse limit is only reported to the listeners, and bodiesOut stays as
    // it was.
    if (params.m_impulseLimitExceeded) {
        hkpImpulseLimitBreach breach{2, constraint, const_cast<hkpContactPointProperties*>(&event.m_properties)};
        world->fireContactImpulseLimitBreached(&breach, 1);
        return;
    }
    const float va = out[1];
    const float vb = out[2];
    auto dynamic = [](const hkpEntity* e) { return !e->isFixedOrKeyframed(); };
    // Negative results for both bodies select both, less any that is fixed or keyframed, so this
    // case can add two, one or no bodies. The cases below add exactly one.
    if (va < 0.0f && vb < 0.0f) {
        if (dynamic(a)) {
            bodiesOut.pushBack(a);
        }
        if (dynamic(b)) {
            bodiesOut.pushBack(b);
        }
    } else if (va < 0.0f) {
        // Only a's result is negative, so a is taken, or b in its place when a is fixed or
        // keyframed.
        bodiesOut.pushBack(dynamic(a) ? a : b);
    } else if (vb < 0.0f) {
        bodiesOut.pushBack(b->isFixedOrKeyframed() ? a : b);
    } else {
        // Neither is negative: between two dynamic bodies the one with the smaller result is
        // taken, and a on a tie. With va 0.2 and vb 0.1 that is b; with b fixed it is a whatever
        // the values.
        bodiesOut.pushBack(dynamic(a) && (b->isFixedOrKeyframed() || vb >= va) ? a : b);
    }
}
