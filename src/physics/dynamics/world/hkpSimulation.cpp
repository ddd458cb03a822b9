/*
 * Steps a world on the calling thread in three stages: integrate runs actions and moves the bodies
 * of the active islands, collide updates broadphase pairs and then runs the agents, and
 * advanceTime moves the current time up. The stages pass control through m_previousStepResult: a
 * stage that runs short of memory records its failure there, and the next stepDeltaTime picks up
 * at that stage instead of starting over. m_currentPsiTime is the end of the last collided step
 * and moves only once collision detection succeeds, so a retry rebuilds the same time interval.
 * The world's m_memoryOutOfMemory flag carries a shortage out of the nested broadphase and
 * narrow-phase calls, which return nothing. The discrete collide, reset and reintegrate calls at
 * the end work on a given list of entities and reuse the same two phases.
 */
#include "physics/dynamics/world/hkpSimulation.h"

#include <unordered_set>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"

namespace {
// Answers true when the thread has no thread memory or that has no main memory, so a missing
// memory system never counts as a shortage. Called with 0 it asks whether the memory is already
// exhausted.
bool memoryAvailable(int bytes)
{
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    hkMemory* main = tm ? tm->getMainMemory() : nullptr;
    return !main || main->hasMemoryAvailable(bytes);
}
} // namespace

// A zero-length step gets an inverse of 0 instead of a division by zero. From 1.0 to 1.5 the delta
// is 0.5 and the inverse 2.
hkpStepTimes hkpMakeStepTimes(float start, float end)
{
    const float d = end - start;
    return {start, end, d, d != 0.0f ? 1.0f / d : 0.0f};
}

// A m_simulateUntilTime of -1 means that no frame marker is set; timeToAdvanceTo compares with
// exactly this value.
hkpSimulation::hkpSimulation(hkpWorld* world)
    : m_world(world), m_currentTime(0.0f), m_currentPsiTime(0.0f), m_simulateUntilTime(-1.0f),
      m_frameMarkerPsiSnap(0.0001f)
{
}

void hkpSimulation::warpTime(float) {}

// The solver side and the collision input each hold a copy of the step times; writing both here
// keeps integration and the agents on the same interval.
void hkpSimulation::setStepTimes(const hkpStepTimes& st)
{
    m_world->m_dynamicsStepInfo.m_stepInfo = st;
    m_world->m_collisionInput->m_stepInfo = {st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
}

// The result is the largest need of a single active island, not the sum, because integrateInternal
// solves the islands one after the other. An island with 1000 bytes of schemas, 10 entities and 20
// elem temps needs 1000 + 1280 + 80 + 168 = 2528 bytes. Without active islands it is 0.
int hkpSimulation::calcRequiredSolverBufferSize() const
{
    int n = 0;
    const hkArray<hkpSimulationIsland*>& a = m_world->m_activeSimulationIslands;
    for (int i = a.getSize() - 1; i >= 0; --i) {
        const hkpSimulationIsland* is = a[i];
        const int size = is->m_constraintInfo.m_sizeOfSchemas + 128 * is->m_entities.getSize() +
                         4 * is->m_constraintInfo.m_numSolverElemTemps + 168;
        if (size > n) {
            n = size;
        }
    }
    return n;
}

// Each stage runs only if the recorded result allows it. After a failure before integration the
// whole step is tried again; after one during collide, integrate is skipped, since the bodies have
// already moved, and collide resumes; after one during the TOI solve only advanceTime runs. When
// integrate is skipped, delta is not used: the retry works with the m_physicsDeltaTime stored
// earlier.
hkpStepResult hkpSimulation::stepDeltaTime(float delta)
{
    if (m_previousStepResult == HK_STEP_RESULT_SUCCESS ||
        m_previousStepResult == HK_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION) {
        integrate(delta);
    }
    if (m_previousStepResult == HK_STEP_RESULT_SUCCESS ||
        m_previousStepResult == HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE) {
        collide();
    }
    // Reached with a failure of this call or one that still persists; the current time must not
    // advance over a step whose collisions are incomplete.
    if (m_previousStepResult != HK_STEP_RESULT_SUCCESS &&
        m_previousStepResult != HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE) {
        return hkpStepResult(m_previousStepResult);
    }
    advanceTime();
    return hkpStepResult(m_previousStepResult);
}

// Checks the memory before anything is changed, so a failure here leaves bodies, clocks and
// maintenance untouched and the step can simply be repeated. m_currentPsiTime is not advanced
// here; collide does that.
hkpStepResult hkpSimulation::integrate(float delta)
{
    hkMonitorStream::timerBegin("TtSimulate");
    m_physicsDeltaTime = delta;
    const int n = calcRequiredSolverBufferSize();
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    // The solver buffer may come from the thread's stack, with 16 bytes to spare: a need of 2528
    // bytes asks for 2544 free ones. Only if the stack is too small does the main memory have to
    // offer the n bytes.
    const bool stackRoom = tm && tm->getStack().end - tm->getStack().current >= n + 16;
    if (!stackRoom && !memoryAvailable(n)) {
        m_world->m_memoryOutOfMemory = true;
        m_previousStepResult = HK_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        hkMonitorStream::timerEnd("Et");
        return HK_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
    }
    // The memory system answered: it is fine again for this step.
    m_world->m_memoryOutOfMemory = false;
    hkpStepTimes st = hkpMakeStepTimes(m_currentPsiTime, m_currentPsiTime + delta);
    setStepTimes(st);
    m_world->m_maintenanceMgr->performMaintenance(m_world, st);
    integrateInternal(st);
    m_lastProcessingStep = INTEGRATE;
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    hkMonitorStream::timerEnd("Et");
    return HK_STEP_RESULT_SUCCESS;
}

// Prepares the solver values, runs the actions, then integrates each active island. The solver
// values have to be set first, as both the build input and the integrators read them.
void hkpSimulation::integrateInternal(const hkpStepTimes& st)
{
    hkMonitorStream::timerListBegin("LtIntegrate", "StInit");
    hkpWorld* w = m_world;
    setStepTimes(st);
    hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    // The solver works in substeps: with 4 steps (inverse 0.25) and a delta of 0.02 a substep
    // lasts 0.005 and its inverse is 200. Gravity is scaled for both lengths, as bodies without
    // constraints are integrated with the per-step value.
    si.m_deltaTime = si.m_invNumSteps * st.m_deltaTime;
    si.m_invDeltaTime = float(si.m_numSteps) * st.m_invDeltaTime;
    si.m_globalAccelerationPerSubStep.setMul4(si.m_deltaTime, w->m_gravity);
    si.m_globalAccelerationPerStep.setMul4(st.m_deltaTime, w->m_gravity);

    hkpWorldOps::cleanupDirtyIslands(w);

    // Actions run with entity changes deferred and phantom changes allowed.
    w->lockCriticalOperations();
    // Must be matched by the increment after the loop, before the unlock, or the phantom lock
    // count stays out of balance for the rest of the world's life.
    w->m_criticalOperationsLockCountForPhantoms -= 1;
    const hkStepInfo stepInfo{st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
    hkMonitorStream::timerSplit("StActions");
    for (int i = 0; i < w->m_activeSimulationIslands.getSize(); ++i) {
        hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
        for (int k = 0; k < island->m_actions.getSize(); ++k) {
            // Slots of an island's action array may be null and are skipped.
            if (hkpAction* a = island->m_actions[k]) {
                a->applyActionStep(stepInfo);
            }
        }
    }
    w->m_criticalOperationsLockCountForPhantoms += 1;
    w->unlockCriticalOperations();

    w->lockCriticalOperations();
    // Advance the deactivation counters (the substep values were set above).
    {
        // The counter runs through a cycle of 16 steps. Bit 0 of the first flag flips at steps 4
        // and 12, bit 1 at steps 8 and 16, so from 0 the flag reads 1, 3, 2 and 0 again after
        // steps 4, 8, 12 and 16. At step 16 the counter restarts and the second flag switches
        // between 0 and 1.
        const uint8_t c = uint8_t(si.m_deactivationIntegrateCounter + 1);
        si.m_deactivationIntegrateCounter = c;
        if (((c - 4) & 7) == 0) {
            si.m_deactivationNumInactiveFramesSelectFlag[0] ^= 1;
        }
        if ((c & 7) == 0) {
            si.m_deactivationNumInactiveFramesSelectFlag[0] ^= 2;
        }
        if ((c & 15) == 0) {
            si.m_deactivationIntegrateCounter = 0;
            si.m_deactivationNumInactiveFramesSelectFlag[1] = uint8_t(1 - si.m_deactivationNumInactiveFramesSelectFlag[1]);
        }
    }
    hkMonitorStream::timerSplit("StIntegrate");
    // Filled once, since the solver values and step times are the same for every island of the
    // step.
    hkpJacobianBuildInput buildInput;
    buildInput.set(si, st);
    for (int i = w->m_activeSimulationIslands.getSize() - 1; i >= 0; --i) {
        hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
        // Islands whose constraints have schemas go through the solver; the others integrate
        // their bodies directly.
        int inactive;
        if (island->m_constraintInfo.m_sizeOfSchemas != 0) {
            inactive = hkpIslandIntegrate::integrateIslandWithSolver(st, si, buildInput, island,
                                                                     island->m_entities.begin(),
                                                                     island->m_entities.getSize());
        } else {
            hkMonitorStream::timerBegin("TtSingleObj");
            inactive = hkRigidMotionUtil::integrateSingleObjects(si, st, si.m_globalAccelerationPerStep,
                                                                 island->m_entities.begin(),
                                                                 island->m_entities.getSize());
            // The bodies have just moved, and discreteBroadPhase takes their stored boxes as they
            // are unless they are marked invalid; without this the collide stage would sweep the
            // old boxes.
            hkpWorldOps::recalcEntityAabbs(*w->m_collisionInput, island->m_entities.begin(),
                                           island->m_entities.getSize());
            hkMonitorStream::timerEnd("Et");
        }
        // Deactivation needs a returned count of at least 6, an island still marked active and a
        // world that wants deactivation.
        if (inactive > 5 && island->m_activeMark && w->m_wantDeactivation) {
            hkpWorldOps::markIslandInactive(w, island);
        }
        if (w->m_islandPostIntegrateListeners.getSize() != 0) {
            hkMonitorStream::timerSplit("StIslandPostIntegrateCb");
            w->fireIslandPostIntegrate(island, st);
        }
    }
    w->unlockCriticalOperations();
    // Unlike the island listeners above, the world listeners are called after the
    // critical-operations lock of this function is released.
    if (w->m_worldPostIntegrateListeners.getSize() != 0) {
        hkMonitorStream::timerBegin("TtWorldPostIntegrateCb");
        w->fireWorldPostIntegrate(w->m_dynamicsStepInfo.m_stepInfo);
        hkMonitorStream::timerEnd("Et");
    }
    hkMonitorStream::timerListEnd("lt");
}

// Works on the interval that integrate just moved the bodies over, rebuilt from m_currentPsiTime
// and the stored delta. After an earlier failure it hands over to resume instead.
hkpStepResult hkpSimulation::collide()
{
    hkMonitorStream::timerBegin("TtSimulate");
    if (m_previousStepResult != HK_STEP_RESULT_SUCCESS) {
        const hkpStepResult r = resume();
        hkMonitorStream::timerEnd("Et");
        return r;
    }
    const hkpStepTimes st = hkpMakeStepTimes(m_currentPsiTime, m_currentPsiTime + m_physicsDeltaTime);
    m_world->m_memoryOutOfMemory = !memoryAvailable(0);
    collideInternal(st);
    // Returns before m_currentPsiTime moves, so that resume can compute the same interval again.
    if (m_world->m_memoryOutOfMemory) {
        m_previousStepResult = HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
        hkMonitorStream::timerEnd("Et");
        return HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
    }
    // Advanced before the listeners are called: they see the new clock, while st still describes
    // the interval just collided.
    m_currentPsiTime += m_physicsDeltaTime;
    if (m_world->m_worldPostCollideListeners.getSize() != 0) {
        hkMonitorStream::timerBegin("TtPostCollideCB");
        m_world->fireWorldPostCollide(st);
        hkMonitorStream::timerEnd("Et");
    }
    m_lastProcessingStep = COLLIDE;
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    hkMonitorStream::timerEnd("Et");
    return HK_STEP_RESULT_SUCCESS;
}

// Repeats the collision work of a failed step. If memory is still short, the old failure is
// returned and stays recorded, so the next call tries again.
hkpStepResult hkpSimulation::resume()
{
    // The memory is asked again; pairs that a failed broadphase step left without agents are
    // found again by the next broadphase pass over the moved bodies.
    m_world->m_memoryOutOfMemory = !memoryAvailable(0);
    // After a TOI failure m_currentPsiTime already stands at the step's end, otherwise still at
    // its start. With a step from 2.0 to 2.5, the first case uses the current time 2.0 and the psi
    // time 2.5, the second 2.0 and 2.0 + 0.5; both give the same interval.
    const hkpStepTimes st = m_previousStepResult == HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE
                                ? hkpMakeStepTimes(m_currentTime, m_currentPsiTime)
                                : hkpMakeStepTimes(m_currentPsiTime, m_currentPsiTime + m_physicsDeltaTime);
    collideInternal(st);
    if (m_world->m_memoryOutOfMemory) {
        return hkpStepResult(m_previousStepResult);
    }
    // Only a failed collide still owes the clock advance and the post-collide callbacks; doing
    // this after a TOI failure would count the step twice.
    if (m_previousStepResult == HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE) {
        m_currentPsiTime += m_physicsDeltaTime;
        if (m_world->m_worldPostCollideListeners.getSize() != 0) {
            hkMonitorStream::timerBegin("TtPostCollideCB");
            m_world->fireWorldPostCollide(st);
            hkMonitorStream::timerEnd("Et");
        }
        m_lastProcessingStep = COLLIDE;
    }
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    return HK_STEP_RESULT_SUCCESS;
}

// Working arrays of one broadphase update. handles and boxes run in parallel: entry i of one
// belongs to entry i of the other, and bodies without a shape have no entry in either.
struct hkpSimulation::BroadPhaseScratch {
    hkArray<hkpBroadPhaseHandle*> handles;
    hkArray<hkAabbUint32> boxes;
    hkArray<hkpBroadPhasePair> newPairs, lost;
};

// Finishes the broadphase of the active islands before the first narrow phase, so the agents are
// processed after the step's pairs have been removed and added. A shortage of memory is reported
// only through the world's flag, which the callers set before the call and test after it.
void hkpSimulation::collideInternal(const hkpStepTimes& st)
{
    hkMonitorStream::timerBegin("TtCollide");
    hkpWorld* w = m_world;
    setStepTimes(st);
    hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    si.m_deltaTime = si.m_invNumSteps * st.m_deltaTime;
    si.m_invDeltaTime = float(si.m_numSteps) * st.m_invDeltaTime;

    w->lockCriticalOperations();
    {
        // Most islands hold one body: one set of working arrays serves them all, released before
        // the narrow phase as the per-island ones were.
        BroadPhaseScratch scratch;
        for (int i = 0; i < w->m_activeSimulationIslands.getSize() && !w->m_memoryOutOfMemory; ++i) {
            hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
            discreteBroadPhase(island->m_entities.begin(), island->m_entities.getSize(), scratch);
        }
    }
    w->unlockCriticalOperations();

    w->lockCriticalOperations();
    for (int i = 0; i < w->m_activeSimulationIslands.getSize(); ++i) {
        hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
        hkMonitorStream::timerBegin("TtNarrowPhase");
        // The collision input is shared, and discreteNarrowPhase leaves the quality info of its
        // last agent in it; clearing it keeps that from carrying over into this track.
        w->m_collisionInput->m_collisionQualityInfo = nullptr;
        hkAgentNnMachine::processTrack(*island, island->m_agentTrack, *w->m_collisionInput);
        hkMonitorStream::timerEnd("Et");
        if (!memoryAvailable(0)) {
            w->m_memoryOutOfMemory = true;
        }
        // Tested before the listeners, so they are not called for an island whose narrow phase ran
        // out of memory.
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

// For single calls outside the island loop, with working arrays that live only for this call.
void hkpSimulation::discreteBroadPhase(hkpEntity* const* entities, int count)
{
    BroadPhaseScratch scratch;
    discreteBroadPhase(entities, count, scratch);
}

// Hands the bodies' boxes to the broadphase in one update and turns the resulting pair changes
// into agents removed and added. Does nothing without a broadphase or entities. The scratch arrays
// are cleared here, so the caller may pass them on from island to island.
void hkpSimulation::discreteBroadPhase(hkpEntity* const* entities, int count, BroadPhaseScratch& scratch)
{
    hkpWorld* w = m_world;
    if (!w->m_broadPhase || count == 0) {
        return;
    }
    hkMonitorStream::timerListBegin("LtBroadPhase", "StInitMem");
    hkArray<hkpBroadPhaseHandle*>& handles = scratch.handles;
    hkArray<hkAabbUint32>& boxes = scratch.boxes;
    handles.clear();
    boxes.clear();
    handles.reserve(count);
    boxes.reserve(count);
    hkMonitorStream::timerSplit("StCalcAabbs");
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        if (!e->getShape()) {
            continue;
        }
        hkpCollidableBoundingVolumeData& bv = e->m_collidable.m_boundingVolumeData;
        // A box whose minimum lies above its maximum on the first axis counts as not computed. bv
        // is a reference to the body's own data, so the copy below reads the refreshed values.
        if (bv.m_min[0] > bv.m_max[0]) {
            hkpWorldOps::recalcEntityAabbs(*w->m_collisionInput, &e, 1);
        }
        // Written in place: a box assembled field by field on the stack and then copied whole
        // would be read back before its narrow stores reached the cache.
        hkAabbUint32& box = boxes.expandOne();
        for (int k = 0; k < 3; ++k) {
            box.m_min[k] = bv.m_min[k];
            box.m_max[k] = bv.m_max[k];
            box.m_expansionMin[k] = bv.m_expansionMin[k];
            box.m_expansionMax[k] = bv.m_expansionMax[k];
        }
        box.m_expansionShift = bv.m_expansionShift;
        handles.pushBack(&e->m_collidable.m_broadPhaseHandle);
    }
    hkArray<hkpBroadPhasePair>& newPairs = scratch.newPairs;
    hkArray<hkpBroadPhasePair>& lost = scratch.lost;
    newPairs.clear();
    lost.clear();
    newPairs.reserve(w->m_broadPhaseUpdateSize);
    lost.reserve(w->m_broadPhaseUpdateSize);
    hkMonitorStream::timerSplit("St3AxisSweep");
    w->m_broadPhase->updateQuantizedAabbs(handles.begin(), boxes.begin(), handles.getSize(), newPairs, lost);
    if (newPairs.getSize() + lost.getSize() == 0) {
        hkMonitorStream::timerListEnd("lt");
        return;
    }
    hkMonitorStream::timerSplit("StRemoveDup");
    hkpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, lost);
    hkMonitorStream::timerSplit("StRemoveAgt");
    w->m_broadPhaseDispatcher->removePairs(lost.begin(), lost.getSize());
    // Reckons 640 bytes for each new pair, so 10 pairs need 6400. It is all or nothing: on a
    // shortage none of the new pairs is added, but the lost ones are already removed.
    if (memoryAvailable(640 * newPairs.getSize())) {
        hkMonitorStream::timerSplit("StAddAgt");
        w->m_broadPhaseDispatcher->addPairs(newPairs.begin(), newPairs.getSize(),
                                            static_cast<const hkpCollidableCollidableFilter*>(w->m_collisionFilter));
    } else {
        w->m_memoryOutOfMemory = true;
    }
    hkMonitorStream::timerListEnd("lt");
}

// Goes through the agents of the given entities, invalidating each one and, unless invalidateOnly
// is set, processing it and passing its contact points to its contact manager.
void hkpSimulation::discreteNarrowPhase(hkpEntity* const* entities, int count, bool invalidateOnly)
{
    hkpWorld* w = m_world;
    std::unordered_set<const hkpLinkedCollidable*> done;
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        // Entered before the entity's pairs are looked at, so that a pair is handled once even if
        // both bodies are listed. For A and B, the pair is processed at A, when B is not yet in
        // the set, and skipped at B, when A is. A partner outside the list never enters the set,
        // so its pairs are not lost.
        done.insert(&e->m_collidable);
        for (int k = 0; k < e->m_collidable.m_collisionEntries.getSize(); ++k) {
            const auto& ce = e->m_collidable.m_collisionEntries[k];
            if (done.count(ce.m_partner)) {
                continue;
            }
            hkAgentNnMachine::invalidateTimEntry(ce.m_agentEntry, *w->m_collisionInput);
            if (invalidateOnly) {
                continue;
            }
            hkpProcessCollisionOutput output(nullptr);
            // processEntry gets its settings through the shared input, so the quality info has to
            // be set anew for each agent.
            w->m_collisionInput->m_collisionQualityInfo =
                w->m_collisionDispatcher->getCollisionQualityInfo(ce.m_agentEntry->m_collisionQualityIndex);
            hkAgentNnMachine::processEntry(ce.m_agentEntry, *w->m_collisionInput, output);
            if (!memoryAvailable(0)) {
                w->m_memoryOutOfMemory = true;
            }
            // Contacts are passed on only when memory held out, there are points, and the agent
            // has a contact manager, which may be null.
            if (!w->m_memoryOutOfMemory && output.getNumContactPoints() > 0 && ce.m_agentEntry->m_contactMgr) {
                ce.m_agentEntry->m_contactMgr->processContact(*ce.m_agentEntry->m_collidable[0],
                                                               *ce.m_agentEntry->m_collidable[1],
                                                               *w->m_collisionInput, output);
            }
        }
        if (w->m_memoryOutOfMemory) {
            return;
        }
    }
}

// Collides the given entities at once, outside the regular stages. Only the collision input's
// times are replaced, and they are put back afterwards, so a step in progress continues with its
// own interval.
void hkpSimulation::collideEntitiesDiscrete(hkpEntity** entities, int numEntities, hkpWorld* world,
                                            const hkpStepTimes& st, FindContacts)
{
    world->lockCriticalOperations();
    const hkStepInfo previous = world->m_collisionInput->m_stepInfo;
    world->m_collisionInput->m_stepInfo = {st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
    discreteBroadPhase(entities, numEntities);
    discreteNarrowPhase(entities, numEntities, false);
    world->m_collisionInput->m_stepInfo = previous;
    world->unlockCriticalOperations();
}

// The boxes are invalidated in either case; skipNarrowPhase spares only the agents.
void hkpSimulation::resetCollisionInformationForEntities(hkpEntity** entities, int numEntities, hkpWorld*,
                                                         bool skipNarrowPhase)
{
    if (!skipNarrowPhase) {
        discreteNarrowPhase(entities, numEntities, true);
    }
    hkpWorldOps::invalidateEntityAabbs(entities, numEntities);
}

// Redoes parts of the span from the current time to the psi time for some entities; the mode bits
// can be combined. Agents are invalidated whatever the mode, since what they hold may no longer
// fit the bodies.
void hkpSimulation::reintegrateAndRecollideEntities(hkpEntity** entities, int numEntities, hkpWorld* world, int mode)
{
    world->lockCriticalOperations();
    const hkpStepTimes st = hkpMakeStepTimes(m_currentTime, m_currentPsiTime);
    world->m_collisionInput->m_stepInfo = {st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
    if (mode & RR_MODE_REINTEGRATE) {
        for (int i = 0; i < numEntities; ++i) {
            // The motion is first taken back to the current time; integrating from where the body
            // stands would move it over the same span twice.
            hkSweptTransformUtil::backStepMotionState(m_currentTime, entities[i]->getMotion()->m_motionState);
        }
        hkRigidMotionUtil::integrateTransforms(st, entities, numEntities);
        hkpWorldOps::recalcEntityAabbs(*world->m_collisionInput, entities, numEntities);
    }
    // Comes before the narrow phase so that pairs first found here are already in the entities'
    // collision entries when these are processed.
    if (mode & RR_MODE_RECOLLIDE_BROADPHASE) {
        discreteBroadPhase(entities, numEntities);
    }
    discreteNarrowPhase(entities, numEntities, true);
    if (mode & RR_MODE_RECOLLIDE_NARROWPHASE) {
        discreteNarrowPhase(entities, numEntities, false);
    }
    world->unlockCriticalOperations();
}

// Returns the psi time, or the frame marker if that comes earlier. With a psi time of 1.0, a
// marker of 0.97 gives 0.97 and one of 1.01 gives 1.0. A marker closer than m_frameMarkerPsiSnap,
// such as 1.00005 with a snap of 0.0001, is moved onto 1.0, so that rounding does not leave it
// just out of reach.
float hkpSimulation::timeToAdvanceTo()
{
    if (m_simulateUntilTime != -1.0f && m_currentPsiTime - m_simulateUntilTime < m_frameMarkerPsiSnap &&
        m_simulateUntilTime - m_currentPsiTime < m_frameMarkerPsiSnap) {
        m_simulateUntilTime = m_currentPsiTime;
    }
    float t = m_currentPsiTime;
    if (m_simulateUntilTime != -1.0f && m_simulateUntilTime <= m_currentPsiTime) {
        t = m_simulateUntilTime;
    }
    return t;
}

hkpStepResult hkpSimulation::advanceTime()
{
    m_currentTime = timeToAdvanceTo();
    // The listeners are called once the marker is reached, or after every step when it is -1,
    // which lies below any time from 0 on. With the marker at 1.01 and the time at 1.0 they wait
    // for a later step.
    if (m_simulateUntilTime <= m_currentTime && m_world->m_worldPostSimulationListeners.getSize() != 0) {
        hkMonitorStream::timerBegin("TtPostSimCb");
        m_world->fireWorldPostSimulation();
        hkMonitorStream::timerEnd("Et");
    }
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    return HK_STEP_RESULT_SUCCESS;
}
