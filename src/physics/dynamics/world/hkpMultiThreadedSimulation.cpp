/*
 * Runs a world's step on as many threads as call stepDeltaTime: token 0 prepares the step and
 * finishes it, and the threads taking part work through one shared job queue in between. An island
 * passes through integration, broadphase update and narrow phase, and each stage is queued when
 * the one before it ends; a large island's solve is itself a chain of smaller jobs driven by
 * onDynamicsJobFinished. Changes that reach across islands are collected under locks and applied
 * at the step's end by one thread. Several results are ordered by uid, slot or piece index rather
 * than by the order in which threads finished.
 */
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpDeferredConstraintOwner.h"
#include "physics/dynamics/world/hkpDynamicsJob.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/dynamics/world/hkpJacobianTask.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"
#include "physics/dynamics/world/hkpWorldOperationQueue.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolve.h"
#include "physics/solver/hkpSolverExport.h"
#include "host/Thread.h"

namespace {

// Whether the main memory behind this thread's memory can still serve requests.
bool memoryAvailable(int bytes)
{
    // With no thread memory, or no main memory behind it, the answer is yes. The narrow-phase jobs
    // ask with 0 bytes after each agent.
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    hkMemory* main = tm ? tm->getMainMemory() : nullptr;
    return !main || main->hasMemoryAvailable(bytes);
}

// The memory classes of solver buffers and of the records of an island's solve.
constexpr int kSolverBufferMemoryClass = 44;
// A block must be given back with the class it was allocated with, so these constants are used at
// both ends.
constexpr int kTaskMemoryClass = 3;

// The cast is unchecked: it holds only for handles of entities, such as those in the pairs of the
// entity-entity listener.
hkpEntity* entityOfHandle(const hkpBroadPhaseHandle* handle)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(hkpTypedBroadPhaseDispatcher::getCollidable(handle)));
}

hkpLinkedCollidable* collidableOfHandle(const hkpBroadPhaseHandle* handle)
{
    return static_cast<hkpLinkedCollidable*>(hkpTypedBroadPhaseDispatcher::getCollidable(handle));
}

// Pairs whose bodies move and lie in different islands cannot get their agent while other
// threads work on those islands.
bool mustDefer(const hkpMultiThreadedSimulation& sim, const hkpBroadPhasePair& pair)
{
    // Outside the parallel part nothing is put off. During it, a pair with a fixed body or with
    // both bodies in one island is handled at once, while bodies of islands 3 and 5 wait for
    // processDeferredPairs, which merges the islands first.
    if (!sim.m_stepInProgress) {
        return false;
    }
    const hkpEntity* a = entityOfHandle(pair.m_a);
    const hkpEntity* b = entityOfHandle(pair.m_b);
    return !a->isFixed() && !b->isFixed() && a->m_simulationIsland != b->m_simulationIsland;
}

// Broadphase jobs wait in the queue that the thread of token 1 serves first and the others only
// when the first queue is empty: while the others integrate islands, one thread updates the
// broadphase, which then stays in that processor's caches.
constexpr int kBroadphaseQueue = 1;

// The token of the thread running jobs (see stepProcessMt).
thread_local int t_threadToken = 0;

// Job queue thread types of the step's tokens.
int threadTypeOfToken(int token)
{
    // Type 1 marks the thread that looks into the broadphase queue first. Type 2, given to token
    // 0, is also what collideAgentsInToiJobs passes when it works on its own jobs.
    return token == 0 ? 2 : token == 1 ? 1 : 0;
}

} // namespace

// One per thread for the length of its job loop. The collision input is held by value because the
// narrow phase writes the quality of the current agent into it.
struct hkpDynamicsJobContext {
    hkpWorld* m_world;
    hkpMultiThreadedSimulation* m_simulation;
    int m_threadType;
    hkpProcessCollisionInput m_collisionInput;
    hkpJacobianBuildInput m_buildInput;
};

// ---- the entity-entity listener ----

void hkpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    // The added and the removed pairs have a lock and a list each, and the pair is copied into the
    // list. Whatever need not wait goes to the world's own listener at once, with no lock taken
    // here.
    if (mustDefer(*m_simulation, pair)) {
        hkCriticalSectionLock lock(m_simulation->m_addedPairsLock);
        m_simulation->m_addedPairs.pushBack(pair);
        return;
    }
    m_simulation->m_world->m_entityEntityBroadPhaseListener->addCollisionPair(pair);
}

void hkpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    if (mustDefer(*m_simulation, pair)) {
        hkCriticalSectionLock lock(m_simulation->m_removedPairsLock);
        m_simulation->m_removedPairs.pushBack(pair);
        return;
    }
    m_simulation->m_world->m_entityEntityBroadPhaseListener->removeCollisionPair(pair);
}

// ---- the phantom and border listeners ----

void hkpMultiThreadedSimulation::MtPhantomBroadPhaseListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    // The phantom and the border listener are constructed with the same lock, so calls that come
    // through them reach the world's listeners one at a time, even between the two kinds.
    hkCriticalSectionLock lock(*m_lock);
    m_world->m_phantomBroadPhaseListener->addCollisionPair(pair);
}

void hkpMultiThreadedSimulation::MtPhantomBroadPhaseListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    hkCriticalSectionLock lock(*m_lock);
    m_world->m_phantomBroadPhaseListener->removeCollisionPair(pair);
}

void hkpMultiThreadedSimulation::MtBroadPhaseBorderListener::addCollisionPair(hkpBroadPhasePair& pair)
{
    hkCriticalSectionLock lock(*m_lock);
    m_world->m_broadPhaseBorderListener->addCollisionPair(pair);
}

void hkpMultiThreadedSimulation::MtBroadPhaseBorderListener::removeCollisionPair(hkpBroadPhasePair& pair)
{
    hkCriticalSectionLock lock(*m_lock);
    m_world->m_broadPhaseBorderListener->removeCollisionPair(pair);
}

// ---- construction ----

hkpMultiThreadedSimulation::hkpMultiThreadedSimulation(hkpWorld* world)
    : hkpContinuousSimulation(world),
      m_entityEntityListener(this),
      m_phantomListener(world, &m_listenerLock),
      m_borderListener(world, &m_listenerLock),
      m_addedPairsLock(4000),
      m_removedPairsLock(4000),
      // Every thread of a step takes one permit; the maximum bounds the threads of one step.
      m_stepSemaphore(0, 1000),
      m_threadTokenLock(4000),
      m_jobQueueSemaphore(0, 1000),
      m_jobQueue(&m_jobQueueSemaphore, this, world),
      m_toiEventLock(4000),
      m_callbackLock(4000),
      m_listenerLock(4000),
      m_broadphaseRequestLock(4000)
{
    // Both are static functions that the queue calls back when a job is taken or finished; they
    // get at the simulation through the user pointer given to the queue's constructor.
    m_jobQueue.setPopJobFunction(&hkpMultiThreadedSimulation::onDynamicsJobTaken);
    m_jobQueue.setFinishJobFunction(&hkpMultiThreadedSimulation::onDynamicsJobFinished);
    if (world->m_broadPhase) {
        world->m_broadPhase->enableLocking(10000);
    }
    if (world->m_broadPhaseDispatcher) {
        constexpr int E = hkpWorldObject::BROAD_PHASE_ENTITY;
        constexpr int P = hkpWorldObject::BROAD_PHASE_PHANTOM;
        constexpr int B = hkpWorldObject::BROAD_PHASE_BORDER;
        hkpTypedBroadPhaseDispatcher* d = world->m_broadPhaseDispatcher;
        // The wrappers replace the listeners for every pairing of the three types. Mixed pairs are
        // entered in both orders, because the dispatcher is set up per ordered pair of types. Any
        // pairing with a border goes to the border listener.
        d->setListener(E, E, &m_entityEntityListener);
        d->setListener(E, P, &m_phantomListener);
        d->setListener(P, E, &m_phantomListener);
        d->setListener(P, P, &m_phantomListener);
        d->setListener(E, B, &m_borderListener);
        d->setListener(B, E, &m_borderListener);
        d->setListener(P, B, &m_borderListener);
        d->setListener(B, P, &m_borderListener);
        d->setListener(B, B, &m_borderListener);
    }
}

hkpMultiThreadedSimulation::~hkpMultiThreadedSimulation()
{
    // This context is made with plain new in stepBeginSt, unlike the threads' own contexts, which
    // come from thread memory and go back through releaseJobContext.
    delete m_stepJobContext;
}

// ---- thread tokens ----

int hkpMultiThreadedSimulation::getThreadToken()
{
    hkCriticalSectionLock lock(m_threadTokenLock);
    return m_numThreadTokens++;
}

void hkpMultiThreadedSimulation::resetThreadTokens()
{
    // Counter and release flag change under one lock, so a thread asking for a token sees both as
    // they were in the old step or both as they are for the new one.
    hkCriticalSectionLock lock(m_threadTokenLock);
    m_numThreadTokens = 0;
    m_stepReleased = false;
}

int hkpMultiThreadedSimulation::getNumThreadTokens()
{
    hkCriticalSectionLock lock(m_threadTokenLock);
    return m_numThreadTokens;
}

// ---- the step ----

hkpStepResult hkpMultiThreadedSimulation::stepDeltaTime(float delta)
{
    int token;
    return stepDeltaTime(delta, token);
}

// Every participating thread calls this for each step. Token 0 prepares the step alone, releases
// the others, works on jobs like them and then finishes the step; the others return without
// touching the result.
hkpStepResult hkpMultiThreadedSimulation::stepDeltaTime(float delta, int& tokenOut)
{
    int token;
    bool waits;
    {
        // Token and flag are read together, so the number of permits released later matches
        // exactly the threads that decided to wait.
        hkCriticalSectionLock lock(m_threadTokenLock);
        token = m_numThreadTokens++;
        // A token handed out after the release has no permit waiting for it.
        waits = !m_stepReleased;
    }
    tokenOut = token;
    if (token == 0) {
        stepBeginSt(delta);
        hkCriticalSectionLock lock(m_threadTokenLock);
        // Odd while the step's jobs run: a token left out of them (every other token in a step
        // kept on this thread, the tokens past the processor count in a shared one) waits for it.
        m_aloneJobsPhase.fetch_add(1, std::memory_order_release);
        m_stepReleased = true;
        // One permit per token handed out so far, including token 0 itself, which takes its own
        // just below: three tokens, three permits, three acquires.
        m_stepSemaphore.release(m_numThreadTokens);
    }
    if (waits) {
        m_stepSemaphore.acquire();
    }
    stepProcessMt(token);
    if (token != 0 && !takesPartInStep(token)) {
        // This thread took no job: it returns once the step's jobs are done, as it would have
        // from a shared step, instead of coming back at once for a new token of the same step.
        const unsigned phase = m_aloneJobsPhase.load(std::memory_order_acquire);
        // An odd phase means the jobs still run. If the phase changes between the load and the
        // wait, the wait sees a different value and returns at once, so the wake-up cannot be
        // missed.
        if ((phase & 1u) != 0) {
            m_aloneJobsPhase.wait(phase, std::memory_order_acquire);
        }
    }
    hkpStepResult result = HK_STEP_RESULT_SUCCESS;
    if (token == 0) {
        // Makes the phase even again and wakes the threads left out. It has to come after
        // stepProcessMt, which on this thread returns once the queue's jobs are done.
        m_aloneJobsPhase.fetch_add(1, std::memory_order_release);
        m_aloneJobsPhase.notify_all();
        // A narrow-phase job that ran out of memory left agents unprocessed: the step is
        // finished (its islands are consistent) but reported as failed.
        if (outOfMemory()) {
            result = HK_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
        }
        finishMtStep();
        // The next call begins the next step.
        resetThreadTokens();
    }
    return result;
}

// Runs on the thread of token 0 while all other threads of the step are still held at the
// semaphore, so it may change world state without locks.
void hkpMultiThreadedSimulation::stepBeginSt(float delta)
{
    hkMonitorStream::timerBegin("TtSimulate");
    hkpWorld* w = m_world;
    m_physicsDeltaTime = delta;
    hkpStepTimes st = hkpMakeStepTimes(m_currentPsiTime, m_currentPsiTime + delta);
    setStepTimes(st);
    // Islands are split inside their integrate jobs, or by a split job while their solve runs.
    w->m_maintenanceMgr->performMaintenanceNoSplit(w, st);
    hkpWorldOps::cleanupDirtyIslands(w);
    // Cleared once per step; from here on the flag tells whether this step ran short of memory.
    w->m_memoryOutOfMemory = false;

    // From this point mustDefer starts putting pairs off. The three settings are undone together
    // in finishMtStep.
    m_stepInProgress = true;
    w->lockCriticalOperations();
    w->m_pendingOperations->m_stepMode = true;

    setStepTimes(st);
    m_stepTimes = st;
    hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    // The solver works in substeps: a step of 1/60 s with 4 substeps gives 1/240 s here and 240
    // for the inverse. Gravity is prepared per substep for the solver and per step for islands
    // without constraint rows.
    si.m_deltaTime = si.m_invNumSteps * st.m_deltaTime;
    si.m_invDeltaTime = float(si.m_numSteps) * st.m_invDeltaTime;
    si.m_globalAccelerationPerSubStep.setMul4(si.m_deltaTime, w->m_gravity);
    si.m_globalAccelerationPerStep.setMul4(st.m_deltaTime, w->m_gravity);

    if (w->m_processToisMultithreaded) {
        // Keeps the other threads waiting at the queue after the islands' jobs are used up, so
        // that they can still help with time-of-impact work until finishMtStep lets them go.
        m_jobQueue.setMoreJobsMayArrive(true);
        m_stepInProgressToiJobs = true;
    }

    const int numActive = w->m_activeSimulationIslands.getSize();
    m_stepIslands.clear();
    m_stepSpread.store(false, std::memory_order_release);
    m_threadsInStep.store(0, std::memory_order_relaxed);
    if (numActive > 0) {
        if (w->m_processActionsInSingleThread) {
            // Lowered only while the actions run and raised again right after; the two changes
            // have to stay paired.
            w->m_criticalOperationsLockCountForPhantoms -= 1;
            const hkStepInfo stepInfo{st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
            for (int i = 0; i < numActive; ++i) {
                hkpSimulationIsland* island = w->m_activeSimulationIslands[i];
                for (int k = 0; k < island->m_actions.getSize(); ++k) {
                    // The action array may hold empty places, which are skipped.
                    if (hkpAction* a = island->m_actions[k]) {
                        a->applyActionStep(stepInfo);
                    }
                }
            }
            w->m_criticalOperationsLockCountForPhantoms += 1;
        }
        // Actions may not change the island arrays (the world is locked): the list is final.
        for (int i = 0; i < w->m_activeSimulationIslands.getSize(); ++i) {
            m_stepIslands.pushBack(w->m_activeSimulationIslands[i]);
        }
        // Small steps stay on this thread: other threads would mostly wait for the queue's lock
        // and pass the islands' memory between processors.
        int bodies = 0;
        // Bodies, not islands, are counted, since they are the better measure of work: many
        // islands of one body each can still be a small step.
        for (const hkpSimulationIsland* island : m_stepIslands) {
            bodies += island->m_entities.getSize();
        }
        // Threads past the cores the process may run on would only take turns on the same
        // cores and pay for the hand-offs: the step uses at most one thread per core.
        m_stepThreadCap = std::max(host::ProcessorCount(), 1);
        const bool spread = bodies >= m_minBodiesForThreads && m_stepThreadCap > 1;
        m_stepSpread.store(spread, std::memory_order_release);
        // One range of islands per thread seen so far, dealt out in turn.
        const int n = m_stepIslands.getSize();
        // The thread count comes from the highest token met so far, so it lags behind when threads
        // join. The result is also limited by the islands and by the cores. A step kept on one
        // thread has a single range.
        const int ranges = spread ? std::min({n, m_highestToken.load(std::memory_order_relaxed) + 1, m_stepThreadCap}) : 1;
        m_rangeNext.setSize(ranges);
        m_rangeEnd.setSize(ranges);
        for (int r = 0; r < ranges; ++r) {
            m_rangeNext[r] = 0;
            // Range r covers the islands r, r + ranges, r + 2 * ranges and so on, and this is how
            // many there are: 5 islands in 2 ranges give 3 (0, 2, 4) and 2 (1, 3).
            m_rangeEnd[r] = (n - r + ranges - 1) / ranges;
        }
        // One slot per island of the step, where null means its boxes have not arrived yet.
        // Without a broadphase there are no slots.
        m_broadphaseSlots.setSize(w->m_broadPhase ? n : 0);
        for (int i = 0; i < m_broadphaseSlots.getSize(); ++i) {
            m_broadphaseSlots[i] = nullptr;
        }
        m_nextBroadphaseSlot = 0;
        // Holds a snapshot of the collision input, renewed at each step. Threads copy their own
        // input from it while jobs run, rather than from the world's.
        if (!m_stepJobContext) {
            m_stepJobContext = new hkpDynamicsJobContext{w, this, 0, *w->m_collisionInput, {}};
        } else {
            m_stepJobContext->m_collisionInput = *w->m_collisionInput;
        }
        m_jobQueue.reserve(m_stepIslands.getSize());
        // One queue entry stands for all islands; onDynamicsJobTaken cuts a single island off it
        // for each take.
        m_jobQueue.addJob(hkpToQueueJob(hkpIntegrateJob(m_stepIslands.getSize())), true, 0);
    }

    // The deactivation counters advance as in the discrete integration.
    {
        // The counter runs from 1 to 16 and starts over. Bit 0 of the first flag flips at 4 and
        // 12, bit 1 at 8 and 16, and the second flag changes at 16 only. The jobs queued above
        // still read the new values, because no thread takes one before this method returns.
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
    // Islands split off during the step are appended behind this position, and finishMtStep sorts
    // just that tail.
    m_numActiveIslandsAtStepBegin = w->m_activeSimulationIslands.getSize();
    m_numInactiveIslandsAtStepBegin = w->m_inactiveSimulationIslands.getSize();
    hkMonitorStream::timerEnd("Et");
}

void hkpMultiThreadedSimulation::stepProcessMt(int threadToken)
{
    // A thread left out returns at once; stepDeltaTime then has it wait for the end of the jobs.
    if (!takesPartInStep(threadToken)) {
        return;
    }
    m_threadsInStep.fetch_add(1, std::memory_order_relaxed);
    hkMonitorStream::timerBegin("TtSimulate");
    t_threadToken = threadToken;
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
    // this token is stored or a higher one is found. The next step deals its ranges from this
    // value.
    int seen = m_highestToken.load(std::memory_order_relaxed);
    while (threadToken > seen && !m_highestToken.compare_exchange_weak(seen, threadToken)) {
    }
    processJobs(threadTypeOfToken(threadToken));
    hkMonitorStream::timerEnd("Et");
}

// Decides how much of a queued job one thread gets. A result of 0 hands out all of it; with 1,
// queuedJob has been rewritten to the remainder, which stays queued for the next taker.
int hkpMultiThreadedSimulation::onDynamicsJobTaken(hkJobThreadQueue& queue, hkJobThreadQueue::SharedData&,
                                                   hkJob& queuedJob, hkJob& jobOut)
{
    if (hkpJobTypeOf(queuedJob) == JOB_NARROWPHASE) {
        hkpNarrowphaseJob job(nullptr, nullptr, 0, 0);
        hkpFromQueueJob(queuedJob, job);
        // With 10 sectors and at most 4 per piece, the takes give sectors 0 to 3, 4 to 7 and 8 to
        // 9 as pieces 0, 1 and 2. The count must agree with the one makeNarrowphaseJob gave the
        // collide task, or its pending counter would not end at zero.
        if (!job.m_collideTask || job.m_numSectors <= job.m_maxSectorsPerPiece) {
            jobOut = queuedJob;
            return 0;
        }
        // One piece from the front; the rest stays queued as the next piece.
        hkpNarrowphaseJob piece = job;
        piece.m_numSectors = job.m_maxSectorsPerPiece;
        jobOut = hkpToQueueJob(piece);
        job.m_firstSector += job.m_maxSectorsPerPiece;
        job.m_numSectors -= job.m_maxSectorsPerPiece;
        job.m_pieceIndex += 1;
        queuedJob = hkpToQueueJob(job);
        return 1;
    }
    switch (hkpJobTypeOf(queuedJob)) {
    case JOB_BUILD_ACCUMULATORS:
    case JOB_APPLY_GRAVITY:
    case JOB_INTEGRATE_VELOCITIES:
    case JOB_INTEGRATE_MOTIONS:
    case JOB_SOLVE:
    case JOB_EXPORT:
        return takeSolverStageJob(queuedJob, jobOut);
    case JOB_BUILD_JACOBIANS: {
        // One jacobian task per take.
        hkpBuildJacobiansJob job(nullptr, nullptr, nullptr);
        hkpFromQueueJob(queuedJob, job);
        jobOut = queuedJob;
        // The job carries just a pointer into the task chain, so the remainder is the same job
        // moved on by one link.
        if (!job.m_jacobianTask->m_next) {
            return 0;
        }
        job.m_jacobianTask = job.m_jacobianTask->m_next;
        queuedJob = hkpToQueueJob(job);
        return 1;
    }
    default:
        break;
    }
    if (hkpJobTypeOf(queuedJob) == JOB_NARROWPHASE_TOI) {
        hkpNarrowphaseToiJob job(nullptr, nullptr, nullptr, 0, 0, nullptr, false);
        hkpFromQueueJob(queuedJob, job);
        // Cut like the narrow-phase sectors, but by agent entries; the piece index picks the
        // result slot.
        if (job.m_count <= job.m_maxPerPiece) {
            jobOut = queuedJob;
            return 0;
        }
        hkpNarrowphaseToiJob piece = job;
        piece.m_count = job.m_maxPerPiece;
        jobOut = hkpToQueueJob(piece);
        job.m_first += job.m_maxPerPiece;
        job.m_count -= job.m_maxPerPiece;
        job.m_pieceIndex += 1;
        queuedJob = hkpToQueueJob(job);
        return 1;
    }
    if (hkpJobTypeOf(queuedJob) != JOB_INTEGRATE) {
        jobOut = queuedJob;
        return 0;
    }
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(queue.getUser1());
    hkpIntegrateJob job(0);
    hkpFromQueueJob(queuedJob, job);
    hkpIntegrateJob one = job;
    // The thread's own range first, else the front of the fullest range.
    int index = job.m_firstIsland;
    hkArray<int>& next = sim->m_rangeNext;
    hkArray<int>& end = sim->m_rangeEnd;
    if (next.getSize() > 0) {
        const int ranges = next.getSize();
        // A thread tends to get the same places of the island list step after step, which suits
        // its caches. There may be more threads than ranges, hence the modulo.
        int r = t_threadToken % ranges;
        if (next[r] >= end[r]) {
            for (int k = 0; k < ranges; ++k) {
                // Starts from the thread's own range, which has nothing left, and keeps the one
                // with the most islands: with 0, 1 and 4 remaining, range 2 is chosen.
                if (end[k] - next[k] > end[r] - next[r]) {
                    r = k;
                }
            }
        }
        // Turns the position within the range into an island index: in range 1 of 3, position 2
        // gives 1 + 3 * 2 = 7.
        index = r + ranges * next[r]++;
    }
    one.m_island = sim->m_stepIslands[index];
    // Reused as the island's index in the step's list, which is also the number of its broadphase
    // slot.
    one.m_firstIsland = index;
    one.m_numIslands = 1;
    jobOut = hkpToQueueJob(one);
    // These two count how many islands are still to be handed out. Which island a take gets is
    // decided by the ranges, so the first index here matters only if there are none.
    job.m_firstIsland += 1;
    job.m_numIslands -= 1;
    if (job.m_numIslands <= 0) {
        return 0;
    }
    queuedJob = hkpToQueueJob(job);
    return 1;
}

// Cuts the stages of one island's chained solve: solve and export jobs by batch, all others by a
// range of bodies or accumulators.
int hkpMultiThreadedSimulation::takeSolverStageJob(hkJob& queuedJob, hkJob& jobOut)
{
    hkpSolverStageJob job(JOB_SOLVE, nullptr, nullptr);
    hkpFromQueueJob(queuedJob, job);
    hkpSolverStageJob out = job;
    switch (job.m_jobType) {
    case JOB_SOLVE:
    case JOB_EXPORT: {
        // One batch; a solve stays queued up to the end of its group, an export to the end of
        // the list.
        hkpSolverBatch* b = job.m_batch;
        out.m_batch = b;
        jobOut = hkpToQueueJob(out);
        // A solve has to stop at the group's end, since the next group may touch the same bodies
        // and is started only when this one is done. Exports write into their own batch's segment,
        // so they run on through the whole list.
        const bool more = job.m_jobType == JOB_SOLVE ? !b->m_lastInGroup : b->m_next != nullptr;
        if (!more || !b->m_next) {
            return 0;
        }
        job.m_batch = b->m_next;
        queuedJob = hkpToQueueJob(job);
        return 1;
    }
    default: {
        // 300 items in chunks of 128 are handed out as 128, 128 and 44.
        const int n = std::min<int>(job.m_count, hkpSolverStageJob::CHUNK);
        out.m_count = n;
        out.m_batch = nullptr;
        jobOut = hkpToQueueJob(out);
        job.m_first += n;
        job.m_count -= n;
        if (job.m_count > 0) {
            queuedJob = hkpToQueueJob(job);
            return 1;
        }
        // The motions job carries the batch list along for this moment. The exports take over its
        // queue entry without a new job being added, and the pending count set for this stage
        // already includes them.
        if (job.m_jobType == JOB_INTEGRATE_MOTIONS && job.m_batch) {
            // The last chunk of bodies is out: the batches' exports follow in its place.
            hkpSolverStageJob exportJob(JOB_EXPORT, job.m_island, job.m_task);
            exportJob.m_batch = job.m_batch;
            queuedJob = hkpToQueueJob(exportJob);
            return 1;
        }
        return 0;
    }
    }
}

// Runs the one piece that was taken. Pieces of a stage work on separate bodies or separate
// segments, so nothing is locked here; the order between stages is kept by the pending counter.
void hkpMultiThreadedSimulation::solverStageJob(hkpSolverStageJob& job)
{
    hkpIslandIntegrateTask* task = job.m_task;
    const hkpSolverInfo& si = m_world->m_dynamicsStepInfo.m_solverInfo;
    hkpBodyAccumulator* acc = task->m_accumulators;
    switch (job.m_jobType) {
    case JOB_BUILD_ACCUMULATORS: {
        hkMonitorStream::timerBegin("StBuildAccumulators");
        hkpEntity* const* entities = task->m_entities;
        // Slot 0 belongs to the fixed body, so body i lands in slot i + 1.
        hkpBodyAccumulator* end =
            hkpBuildAccumulators(m_stepTimes, entities + job.m_first, job.m_count, acc + 1 + job.m_first);
        // Only the piece with the last bodies puts the end mark behind them; any other piece would
        // write it into a slot that a neighbour is filling.
        if (job.m_first + job.m_count == task->m_numEntities) {
            end->m_kind = hkpBodyAccumulator::ACCUMULATOR_END;
        }
        break;
    }
    case JOB_CONSTRAINT_CALLBACKS: {
        // Before any rows are built: the callbacks may change what the rows are built from.
        hkMonitorStream::timerBegin("StConstraintCallbacks");
        // A copy, because running the callbacks points the input at one constraint after the
        // other. The header table is taken out, as no rows are written in this stage.
        hkpJacobianBuildInput in = task->m_buildInput;
        in.m_headerTable = nullptr;
        for (int i = 0; i < task->m_numCallbackConstraints; ++i) {
            hkpIslandIntegrate::runConstraintCallbacks(in, *task->m_callbackConstraints[i], acc);
        }
        break;
    }
    case JOB_APPLY_GRAVITY:
        hkMonitorStream::timerBegin("StAppGrav");
        // This range counts accumulators from the fixed body's on, so there is no + 1 as in the
        // stages that count bodies.
        hkpApplyGravity(si, acc + job.m_first, acc + job.m_first + job.m_count);
        break;
    case JOB_SOLVE: {
        hkMonitorStream::timerBegin("StSolve");
        const hkpSolverBatch* b = job.m_batch;
        // Each batch is solved exactly once in the very first pass, which makes that pass the
        // place to clear its temps. Clearing them in later passes would throw away the impulses
        // summed up so far.
        if (job.m_substep == 0 && job.m_microstep == 0) {
            // The batch's impulses accumulate over the whole step.
            std::memset(b->m_tempsStart, 0, size_t((b->m_tempBytes + 15) & ~15));
        }
        hkSolvePass(si, job.m_substep, job.m_microstep, b->m_schemaStart, acc, b->m_tempsStart);
        break;
    }
    case JOB_INTEGRATE_VELOCITIES: {
        hkMonitorStream::timerBegin("StIntVel");
        uint8_t last = 0;
        hkpIntegrateVelocities(si, job.m_substep, acc + job.m_first, acc + job.m_first + job.m_count, last);
        break;
    }
    case JOB_INTEGRATE_MOTIONS: {
        hkMonitorStream::timerBegin("StIntegrateMotions");
        hkpEntity* const* entities = task->m_entities + job.m_first;
        // The piece's smallest inactive-frame count travels back in the job record, where the
        // finish rule reads it.
        job.m_result = hkRigidMotionUtil::integrateMotions(si, m_stepTimes, acc + 1 + job.m_first, entities, job.m_count);
        // Follows the integration, since the new boxes depend on the new transforms; gatherBoxes
        // picks them up later.
        hkpWorldOps::recalcEntityAabbs(*m_world->m_collisionInput, entities, job.m_count);
        break;
    }
    default: { // JOB_EXPORT
        hkMonitorStream::timerBegin("StSolverExport");
        const hkpSolverBatch* b = job.m_batch;
        // Writes the breach count and records over the start of the batch's rows, so it may come
        // only after the last solve pass.
        hkpIslandIntegrate::s_exportSolverResults(si, b->m_tempsStart, b->m_schemaStart, acc, &task->m_headers);
        break;
    }
    }
    hkMonitorStream::timerEnd("Et");
}

// An island's update for the broadphase. The broadphase knows an object by its handle's id; the
// update hands it copies of the bodies' handles, so the thread applying it, often not the one
// that integrated the island, reads none of the bodies' memory (which the integrating thread
// writes again in the next step).
struct hkpBroadphaseBoxes {
    hkpSimulationIsland* m_island = nullptr;
    // The update applied after this one in the same slot.
    hkpBroadphaseBoxes* m_next = nullptr;
    // After gatherBoxes these pointers lead into m_handleCopies, so that array must not be resized
    // afterwards.
    hkArray<hkpBroadPhaseHandle*> m_handles;
    hkArray<hkAabbUint32> m_boxes;
    hkArray<hkpBroadPhaseHandle> m_handleCopies;
};

namespace {
// The mark of a slot given up.
hkpBroadphaseBoxes* skippedSlot()
{
    // Only its address counts: it sets a slot given up apart from an empty one, for which the
    // updates behind it still have to wait. It is never put into a batch and so never deleted.
    static hkpBroadphaseBoxes mark;
    return &mark;
}
} // namespace

hkpDynamicsJobContext* hkpMultiThreadedSimulation::initJobContext(hkpWorld* world, hkpMultiThreadedSimulation* simulation,
                                                                  int threadType)
{
    // Allocated and given back by the same thread, before and after its job loop.
    void* block = hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkpDynamicsJobContext)), kTaskMemoryClass);
    // While the step's jobs run, the input as the step's begin left it (see m_stepJobContext).
    const hkpProcessCollisionInput& input = simulation->m_stepInProgress && simulation->m_stepJobContext
                                                ? simulation->m_stepJobContext->m_collisionInput
                                                : *world->m_collisionInput;
    auto* context = new (block) hkpDynamicsJobContext{world, simulation, threadType, input, {}};
    context->m_buildInput.set(world->m_dynamicsStepInfo.m_solverInfo, simulation->m_stepTimes);
    return context;
}

void hkpMultiThreadedSimulation::releaseJobContext(hkpDynamicsJobContext* context)
{
    // The object was built by placement new in a raw block, so its destructor is called by hand
    // before the block goes back.
    context->~hkpDynamicsJobContext();
    hkThreadMemory::getInstance().deallocateBlock(context, int(sizeof(hkpDynamicsJobContext)), kTaskMemoryClass);
}

// True when several threads share few islands: with 4 threads, up to 4 * kHandInIslandsPerThread
// of them. A step kept on one thread always queues its broadphase jobs.
bool hkpMultiThreadedSimulation::handsInBroadphaseAtOnce() const
{
    const int threads = m_stepSpread.load(std::memory_order_relaxed) ? std::min(m_highestToken.load(std::memory_order_relaxed) + 1, m_stepThreadCap) : 1;
    return threads > 1 && m_stepIslands.getSize() <= kHandInIslandsPerThread * threads;
}

// The job loop of a thread. Each case finishes its job and fetches the next in one call, which
// overwrites job, so the record to report is copied beforehand. The loop ends when the queue has
// no more work for this thread.
int hkpMultiThreadedSimulation::processJobs(int threadType)
{
    const auto wait = hkJobThreadQueue::WAIT_UNTIL_ALL_DONE;
    hkJob job;
    hkJobThreadQueue::Result r = m_jobQueue.getNextJob(threadType, job, wait);
    if (r != hkJobThreadQueue::GOT_NEXT_JOB) {
        return int(r);
    }
    // The world's collision input and solver values do not change while jobs run.
    hkpDynamicsJobContext* context = initJobContext(m_world, this, threadType);
    while (r == hkJobThreadQueue::GOT_NEXT_JOB) {
        switch (hkpJobTypeOf(job)) {
        case JOB_INTEGRATE: {
            hkpIntegrateJob j(0);
            hkpFromQueueJob(job, j);
            hkInplaceArray<hkpSimulationIsland*, 8> split;
            hkpIslandIntegrateTask* task = nullptr;
            const int outcome = integrateJob(*context, j.m_island, split, task);
            if (outcome == INTEGRATE_CHAINED) {
                // The island's update comes once its solve is done, without its slot.
                if (m_world->m_broadPhase) {
                    // Slots are applied strictly in order, so one that never gets filled would
                    // hold back every update behind it.
                    skipBroadphaseSlot(j.m_firstIsland);
                }
                // The island's setup is done; its accumulator jobs are queued.
                const hkJob setupDone = hkpToQueueJob(hkpSolverStageJob(JOB_SETUP_DONE, j.m_island, task));
                // The setup counts as one of the pending jobs. Reporting it as a finished job
                // keeps the chain from moving on before the task is complete, however early the
                // accumulator jobs are done.
                r = m_jobQueue.finishJobAndGetNext(threadType, &setupDone, job, wait);
            } else {
                // The island's collision detection follows as a job of its own, and so does that
                // of every island split off it.
                const bool mayDeactivate = outcome == INTEGRATE_MAY_DEACTIVATE;
                bool queued = true;
                if (m_world->m_broadPhase) {
                    // The boxes are gathered here, while the bodies are in this processor's
                    // caches: the broadphase job, often run by another thread, then reads none
                    // of the bodies' memory. The islands split off this one are updated just
                    // before it, in its slot.
                    hkpBroadphaseBoxes* first = nullptr;
                    // Always points at the link to fill next: the islands split off come first in
                    // the chain, the island itself last.
                    hkpBroadphaseBoxes** link = &first;
                    for (hkpSimulationIsland* ni : split) {
                        *link = gatherBoxes(ni);
                        link = &(*link)->m_next;
                    }
                    *link = gatherBoxes(j.m_island);
                    job = hkpToQueueJob(hkpBroadphaseJob(j.m_island, mayDeactivate, first, j.m_firstIsland));
                    // The boxes are handed in right here, and the broadphase job is then reported
                    // as finished without ever having been queued.
                    if (handsInBroadphaseAtOnce()) {
                        // Every thread integrates until the step's last islands: a queued
                        // broadphase job would wait for one of them to come free, and the
                        // updates behind its slot with it, to the step's end.
                        broadphaseJob(j.m_island, mayDeactivate, first, j.m_firstIsland);
                        const hkJob finished = job;
                        r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
                        queued = false;
                    }
                } else {
                    if (split.getSize() > 0) {
                        hkArray<hkJob> more;
                        // Without a broadphase there are no boxes or slots to share, so every
                        // island split off gets its own job.
                        for (hkpSimulationIsland* ni : split) {
                            more.pushBack(hkpToQueueJob(hkpBroadphaseJob(ni, mayDeactivate)));
                        }
                        m_jobQueue.addJobs(more.begin(), more.getSize(), true, kBroadphaseQueue);
                    }
                    job = hkpToQueueJob(hkpBroadphaseJob(j.m_island, mayDeactivate));
                }
                if (queued) {
                    // The job variable goes in as the broadphase job to add and comes back holding
                    // this thread's next job.
                    r = m_jobQueue.finishAddAndGetNextJob(kBroadphaseQueue, true, threadType, job, wait);
                }
            }
            break;
        }
        case JOB_BUILD_ACCUMULATORS:
        case JOB_CONSTRAINT_CALLBACKS:
        case JOB_APPLY_GRAVITY:
        case JOB_SOLVE:
        case JOB_INTEGRATE_VELOCITIES:
        case JOB_INTEGRATE_MOTIONS:
        case JOB_EXPORT: {
            hkpSolverStageJob j(JOB_SOLVE, nullptr, nullptr);
            hkpFromQueueJob(job, j);
            solverStageJob(j);
            // Packed after the stage has run, because a motions piece stores its result in j.
            const hkJob finished = hkpToQueueJob(j);
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_BUILD_JACOBIANS: {
            hkpBuildJacobiansJob j(nullptr, nullptr, nullptr);
            hkpFromQueueJob(job, j);
            hkMonitorStream::timerBegin("StBuildJacobians");
            // The build input is shared by all tasks of the island; the builder works on a copy.
            hkpJacobianTasks::buildJacobianTask(*j.m_jacobianTask, j.m_task->m_buildInput, j.m_task->m_solveAsOneJob != 0);
            hkMonitorStream::timerEnd("Et");
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_SOLVE_AND_EXPORT: {
            hkpDynamicsJob j(JOB_SOLVE_AND_EXPORT);
            hkpFromQueueJob(job, j);
            hkpSolverStageJob finished(JOB_SOLVE_AND_EXPORT, j.m_island, j.m_task);
            // Translates the yes or no into an inactive-frame count on the proper side of the
            // finish rule's limit of 5.
            finished.m_result = solveAndExportJob(j.m_task) ? 6 : 0;
            const hkJob record = hkpToQueueJob(finished);
            r = m_jobQueue.finishJobAndGetNext(threadType, &record, job, wait);
            break;
        }
        case JOB_SPLIT_ISLAND: {
            hkpDynamicsJob j(JOB_SPLIT_ISLAND);
            hkpFromQueueJob(job, j);
            // The new islands wait in the task until the island's own broadphase job queues
            // theirs.
            splitIslandInJob(j.m_task->m_island, j.m_task->m_splitIslands);
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_BROADPHASE: {
            hkpBroadphaseJob j(nullptr, false);
            hkpFromQueueJob(job, j);
            if (hkpIslandIntegrateTask* task = j.m_task) {
                // The island's solve ran as a chain of jobs: the island's own broadphase job
                // reports its breaches, then queues the broadphase jobs of the islands split off
                // it during the solve; the last of them releases the task.
                if (j.m_field == 0) {
                    reportBreaches(task);
                    const int n = task->m_splitIslands.getSize();
                    // One count for each island split off and one for this job, so two splits
                    // start it at 3. It is stored before the jobs are added, since another thread
                    // may take one and count down at once.
                    task->m_broadphaseCountdown.store(n + 1, std::memory_order_relaxed);
                    if (n > 0) {
                        hkArray<hkJob> more;
                        for (hkpSimulationIsland* ni : task->m_splitIslands) {
                            hkpBroadphaseJob bj(ni, j.m_mayDeactivate != 0);
                            bj.m_task = task;
                            bj.m_field = 1;
                            more.pushBack(hkpToQueueJob(bj));
                        }
                        m_jobQueue.addJobs(more.begin(), more.getSize(), true, kBroadphaseQueue);
                    }
                }
                // Whoever brings the count to zero releases the task. The broadphase work below
                // needs only the island, the flag and the boxes in the job record, not the task.
                if (task->m_broadphaseCountdown.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    releaseIntegrateTask(task);
                }
            }
            broadphaseJob(j.m_island, j.m_mayDeactivate != 0, j.m_boxes, j.m_slot);
            const hkJob finished = hkpToQueueJob(j);
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_NARROWPHASE: {
            hkpNarrowphaseJob j(nullptr, nullptr, 0, 0);
            hkpFromQueueJob(job, j);
            narrowphaseJob(*context, j);
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_NARROWPHASE_TOI: {
            hkpNarrowphaseToiJob j(nullptr, nullptr, nullptr, 0, 0, nullptr, false);
            hkpFromQueueJob(job, j);
            narrowphaseToiJob(j);
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        case JOB_POST_COLLIDE: {
            hkpPostCollideJob j(nullptr, nullptr);
            hkpFromQueueJob(job, j);
            // The pieces' constraint changes are applied before the listeners are called, so that
            // they see the island complete.
            postCollideJob(j.m_island, j.m_collideTask);
            fireIslandPostCollide(j.m_island);
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        default: {
            const hkJob finished = job;
            r = m_jobQueue.finishJobAndGetNext(threadType, &finished, job, wait);
            break;
        }
        }
    }
    releaseJobContext(context);
    return 0;
}

// Takes one island through actions and integration in the order actions, split check, solve,
// split. Large islands with constraint rows leave early: they get a task, and the chain of jobs
// does the rest, including the split.
int hkpMultiThreadedSimulation::integrateJob(hkpDynamicsJobContext& context, hkpSimulationIsland* island,
                                             hkArray<hkpSimulationIsland*>& newIslandsOut,
                                             hkpIslandIntegrateTask*& chainedTaskOut)
{
    hkpWorld* w = m_world;
    const hkpStepTimes& st = m_stepTimes;
    const hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    hkMonitorStream::timerBegin("StActions");
    if (!w->m_processActionsInSingleThread) {
        const hkStepInfo stepInfo{st.m_startTime, st.m_endTime, st.m_deltaTime, st.m_invDeltaTime};
        for (int k = 0; k < island->m_actions.getSize(); ++k) {
            if (hkpAction* a = island->m_actions[k]) {
                a->applyActionStep(stepInfo);
            }
        }
    }
    hkMonitorStream::timerEnd("Et");
    int inactive;
    // Asked once per island and step, as each call moves the island's frame counter on.
    const bool split = wantsSplit(island);
    // Few bodies with many constraints can be as costly as many bodies, so the larger count
    // decides whether the solve is worth cutting up.
    const int size = std::max(island->m_entities.getSize(), island->m_numConstraints);
    if (island->m_constraintInfo.m_sizeOfSchemas != 0 && size >= m_multithreadConfig) {
        chainedTaskOut = setupJacobianJobs(island, split);
        return INTEGRATE_CHAINED;
    } else if (island->m_constraintInfo.m_sizeOfSchemas != 0) {
        hkMonitorStream::timerBegin("StSolver 1Cpu");
        inactive = hkpIslandIntegrate::integrateIslandWithSolver(st, si, context.m_buildInput, island, island->m_entities.begin(),
                                                                 island->m_entities.getSize());
        hkMonitorStream::timerEnd("Et");
    } else {
        hkMonitorStream::timerBegin("StSingleObj");
        // Without constraint rows no solver runs, so gravity is applied for the whole step instead
        // of per substep.
        inactive = hkRigidMotionUtil::integrateSingleObjects(si, st, si.m_globalAccelerationPerStep,
                                                             island->m_entities.begin(), island->m_entities.getSize());
        hkpWorldOps::recalcEntityAabbs(*w->m_collisionInput, island->m_entities.begin(), island->m_entities.getSize());
        hkMonitorStream::timerEnd("Et");
    }
    // Comes after the integration, which still walks the island's own entity array.
    if (split) {
        splitIslandInJob(island, newIslandsOut);
    }
    // The limit is the same as in the chained solve: 6 frames of rest allow deactivation, 5 do
    // not.
    return inactive > 5 ? INTEGRATE_MAY_DEACTIVATE : INTEGRATE_STAYS_ACTIVE;
}

bool hkpMultiThreadedSimulation::wantsSplit(hkpSimulationIsland* island) const
{
    hkpWorld* w = m_world;
    // May wrap from 255 to 0 without harm, since only its low bits are tested.
    const uint8_t counter = uint8_t(island->m_splitCheckFrameCounter + 1);
    island->m_splitCheckFrameCounter = counter;
    if (island->m_isSparse) {
        // A sparse island is regrouped now and then; once it is big enough it is sparse no more.
        if (std::max(island->m_entities.getSize(), island->m_numConstraints) < int(w->m_minDesiredIslandSize)) {
            // Every eighth step while the island is small. In the step in which it is found big
            // enough the sparse flag goes, and that one check uses the mask 3, which hits every
            // fourth count.
            return (counter & 7) == 0;
        }
        island->m_isSparse = 0;
        return (counter & 3) == 0;
    }
    // An island that is not sparse is split only on request. The request stays set until a split
    // clears it, so it waits up to eight steps for the counter.
    return island->m_splitCheckRequested && (counter & 7) == 0 && w->m_wantSimulationIslands;
}

void hkpMultiThreadedSimulation::splitIslandInJob(hkpSimulationIsland* island, hkArray<hkpSimulationIsland*>& newIslands)
{
    hkpWorld* w = m_world;
    hkMonitorStream::timerBegin("TtSplitIsle");
    // Splitting moves agents whose partner may be a fixed body that other islands' jobs add
    // agents to, and changes bodies' islands that pair checks read: both happen under the
    // world's constraint-update lock, and so does the append to the active islands.
    w->lockIslandForConstraintUpdate();
    island->m_splitCheckRequested = 0;
    hkInplaceArray<hkpSimulationIsland*, 8> created;
    // The new islands also need no work in this step's integration: the step runs through its own
    // list of islands, to which they are not added.
    hkpWorldOps::splitIsland(island, w, created);
    hkArray<hkpSimulationIsland*>& active = w->m_activeSimulationIslands;
    for (hkpSimulationIsland* ni : created) {
        // Keeps the rule that an island's storage index is its position in the active array;
        // finishMtStep renumbers these once it has sorted them.
        ni->m_storageIndex = uint32_t(active.getSize());
        ni->m_isInActiveIslandsArray = 1;
        ni->m_activeMark = island->m_activeMark;
        active.pushBack(ni);
        newIslands.pushBack(ni);
    }
    w->unlockIslandForConstraintUpdate();
    hkMonitorStream::timerEnd("Et");
}

// Prepares everything the chain of solver jobs shares, in one task record: the solver buffer, the
// header table, the bodies, the partition and the build input. The first jobs are queued at the
// end, when the fields they read are in place.
hkpIslandIntegrateTask* hkpMultiThreadedSimulation::setupJacobianJobs(hkpSimulationIsland* island, bool split)
{
    hkMonitorStream::timerBegin("StSetupJobs");
    hkpWorld* w = m_world;
    const hkpStepTimes& st = m_stepTimes;
    const hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    const int count = island->m_entities.getSize();
    const hkpConstraintInfo& info = island->m_constraintInfo;

    // The buffer: accumulators, then the schemas and temps with room for every task's
    // terminating record and temp alignment (at worst one task per constraint).
    const int numConstraints = island->m_numConstraints;
    // For 10 bodies this is 11 * 128 + 16 = 1424. With 1000 bytes of schemas and 4 constraints the
    // next line gives 1000 + 80 = 1080, rounded up to 1088.
    const int accBytes = (count + 1) * 128 + 16;
    const int schemaBytes = ((info.m_sizeOfSchemas + 16 * (numConstraints + 1)) + 15) & ~15;
    const int tempBytes = ((4 * info.m_numSolverElemTemps + 16 * (numConstraints + 1)) + 15) & ~15;
    auto* task = new (tm.allocateBlock(int(sizeof(hkpIslandIntegrateTask)), kTaskMemoryClass)) hkpIslandIntegrateTask;
    task->m_island = island;
    task->m_numEntities = count;
    task->m_numSolverElemTemps = info.m_numSolverElemTemps;
    task->m_splitCheck = split ? 1 : 0;
    // The solve is one piece and the split, if there is one, the other; the island goes on to
    // collide when both are done.
    task->m_pendingFinishPieces = 1 + task->m_splitCheck;
    if (split) {
        auto* copy = static_cast<hkpEntity**>(tm.allocateBlock(count * int(sizeof(hkpEntity*)), kTaskMemoryClass));
        std::memcpy(copy, island->m_entities.begin(), size_t(count) * sizeof(hkpEntity*));
        task->m_entities = copy;
        task->m_ownsEntities = true;
    } else {
        task->m_entities = island->m_entities.begin();
    }
    task->m_bufferSize = accBytes + schemaBytes + tempBytes;
    // The size is kept in the task, because giving the block back needs the same value.
    task->m_buffer = static_cast<uint8_t*>(tm.allocateBlock(task->m_bufferSize, kSolverBufferMemoryClass));
    task->m_accumulators = reinterpret_cast<hkpBodyAccumulator*>(task->m_buffer);
    task->m_schemas = task->m_buffer + accBytes;
    task->m_temps = reinterpret_cast<float*>(task->m_buffer + accBytes + schemaBytes);
    task->m_headers.m_capacity = uint32_t(schemaBytes / 16 + 1);
    const int headerBytes = int(task->m_headers.m_capacity * sizeof(hkpJacobianHeaderInfo));
    task->m_headers.m_entries = static_cast<hkpJacobianHeaderInfo*>(tm.allocateBlock(headerBytes, kTaskMemoryClass));
    // A zeroed entry counts as empty. That matters because each jacobian task fills just the
    // beginning of its part and leaves gaps, while the entry count spans the whole table.
    std::memset(static_cast<void*>(task->m_headers.m_entries), 0, size_t(headerBytes));
    task->m_headers.m_numEntries = task->m_headers.m_capacity;

    // The partition gives every entity its accumulator offset.
    hkpJacobianTasks::TaskList tasks;
    hkpJacobianTasks::BatchList batches;
    // Needs the region pointers set above, as each task and batch gets its addresses from them.
    hkpJacobianTasks::buildJacobianTasks(island, false, task, tasks, batches);

    // The accumulator jobs begin at slot 1, so the fixed body's is prepared here.
    task->m_accumulators[0].setFixed();
    task->m_buildInput.set(si, st);
    task->m_buildInput.m_headerTable = &task->m_headers;

    // The accumulators are built by jobs of 128 bodies; when they and this setup are done, the
    // constraints' callbacks (if any) and then the jacobian tasks follow (the finish rule).
    const int chunks = (count + hkpSolverStageJob::CHUNK - 1) / hkpSolverStageJob::CHUNK;
    // 300 bodies make 3 chunks, so 4 jobs are pending with this setup. The count is set before the
    // job is added, because other threads may take chunks immediately.
    task->m_pendingJobs = chunks + 1;
    hkpSolverStageJob build(JOB_BUILD_ACCUMULATORS, island, task);
    build.m_count = count;
    m_jobQueue.addJob(hkpToQueueJob(build), false, 0);
    hkMonitorStream::timerEnd("Et");
    return task;
}

// Decides what follows a finished job. A result of 0 means newJobOut holds a job to queue, 1 that
// there is none. The task counters are plain integers, which works because they change only under
// the queue's lock.
int hkpMultiThreadedSimulation::onDynamicsJobFinished(hkJobThreadQueue& queue, hkJobThreadQueue::SharedData&,
                                                      const hkJob& finishedJob, hkJobThreadQueue::NewJob& newJobOut)
{
    if (hkpJobTypeOf(finishedJob) == JOB_NARROWPHASE_TOI) {
        // The posting thread applies the pieces' results once all are done.
        hkpNarrowphaseToiJob j(nullptr, nullptr, nullptr, 0, 0, nullptr, false);
        hkpFromQueueJob(finishedJob, j);
        j.m_collideTask->m_pendingPieces -= 1;
        return 1;
    }
    if (hkpJobTypeOf(finishedJob) == JOB_NARROWPHASE) {
        hkpNarrowphaseJob j(nullptr, nullptr, 0, 0);
        hkpFromQueueJob(finishedJob, j);
        // An island collided in one piece has no collide task: narrowphaseJob committed its
        // changes itself, so nothing follows.
        if (!j.m_collideTask || --j.m_collideTask->m_pendingPieces != 0) {
            return 1;
        }
        // The last piece: the island's constraint changes are applied together.
        newJobOut.queueIndex = 0;
        newJobOut.atBack = false;
        newJobOut.job = hkpToQueueJob(hkpPostCollideJob(j.m_island, j.m_collideTask));
        return 0;
    }
    const uint16_t type = hkpJobTypeOf(finishedJob);
    // The island collides once its solve has ended and, when it is split in this step, its
    // split is done.
    auto finishPiece = [&](hkpIslandIntegrateTask* task, hkpSimulationIsland* island) {
        // Both the solve and the split come through here in either order; the second one queues
        // the broadphase job. That job carries the task but no boxes, so its update will have no
        // slot.
        if (--task->m_pendingFinishPieces != 0) {
            return 1;
        }
        hkpBroadphaseJob bp(island, task->m_mayDeactivate != 0);
        bp.m_task = task;
        newJobOut.job = hkpToQueueJob(bp);
        newJobOut.queueIndex = kBroadphaseQueue;
        newJobOut.atBack = true;
        return 0;
    };
    if (type == JOB_SPLIT_ISLAND || type == JOB_SOLVE_AND_EXPORT) {
        hkpSolverStageJob j(JOB_SOLVE, nullptr, nullptr);
        hkpFromQueueJob(finishedJob, j);
        // Only the combined solve reports a result; the split has no say in whether the island may
        // rest.
        if (type == JOB_SOLVE_AND_EXPORT && j.m_result <= 5) {
            j.m_task->m_mayDeactivate = 0;
        }
        return finishPiece(j.m_task, j.m_task->m_island);
    }
    if (type != JOB_BUILD_ACCUMULATORS && type != JOB_SETUP_DONE && type != JOB_CONSTRAINT_CALLBACKS &&
        type != JOB_BUILD_JACOBIANS && type != JOB_APPLY_GRAVITY && type != JOB_SOLVE &&
        type != JOB_INTEGRATE_VELOCITIES && type != JOB_INTEGRATE_MOTIONS && type != JOB_EXPORT) {
        return 1;
    }
    hkpSolverStageJob j(JOB_SOLVE, nullptr, nullptr);
    hkpFromQueueJob(finishedJob, j);
    hkpIslandIntegrateTask* task = j.m_task;
    if (type == JOB_INTEGRATE_MOTIONS && j.m_result <= 5) {
        task->m_mayDeactivate = 0;
    }
    // The callbacks job is queued when the count has already reached zero and is a single job, so
    // it is left out of the counting. Every other stage moves on with its last piece.
    if (type != JOB_CONSTRAINT_CALLBACKS && --task->m_pendingJobs != 0) {
        return 1;
    }
    if (type == JOB_BUILD_JACOBIANS && task->m_splitCheck) {
        // The rows are built: nothing reads the island's constraints or entity array any more,
        // so it can be split while it is solved. The split job goes to the front.
        hkJobThreadQueue::pushJobFront(queue.getData().queues[0],
                                       hkpToQueueJob(hkpDynamicsJob(JOB_SPLIT_ISLAND, j.m_island, task)));
    }
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(queue.getUser1());
    const hkpSolverInfo& si = sim->m_world->m_dynamicsStepInfo.m_solverInfo;
    const int numAccumulators = task->m_numEntities + 1;
    // Values of 0 and 1 both mean a single pass over the groups in each substep.
    const int microsteps = si.m_numMicroSteps > 1 ? si.m_numMicroSteps : 1;
    newJobOut.queueIndex = 0;
    newJobOut.atBack = false;
    hkpSolverStageJob next(JOB_SOLVE, j.m_island, task);
    // Starts one group of batches. The pending count becomes the group's size, because the queued
    // job will be handed out batch by batch.
    auto solveFrom = [&](hkpSolverBatch* head, int groupSize, int substep, int microstep) {
        next = hkpSolverStageJob(JOB_SOLVE, j.m_island, task);
        next.m_batch = head;
        next.m_substep = int16_t(substep);
        next.m_microstep = int16_t(microstep);
        task->m_pendingJobs = groupSize;
    };
    // The chain of one island. With 2 groups, 2 substeps and 1 microstep it runs: accumulators,
    // callbacks if any, rows, gravity, group 1, group 2, velocities, group 1, group 2, velocities,
    // then motions and exports.
    switch (type) {
    case JOB_BUILD_ACCUMULATORS:
    case JOB_SETUP_DONE:
        if (task->m_numCallbackConstraints > 0) {
            newJobOut.job = hkpToQueueJob(hkpSolverStageJob(JOB_CONSTRAINT_CALLBACKS, j.m_island, task));
            return 0;
        }
        [[fallthrough]];
    case JOB_CONSTRAINT_CALLBACKS:
        // One build job per jacobian task, handed out one task per take.
        task->m_pendingJobs = task->m_numJacobianTasks;
        newJobOut.job = hkpToQueueJob(hkpBuildJacobiansJob(j.m_island, task, task->m_jacobianTasks));
        return 0;
    case JOB_BUILD_JACOBIANS:
        if (task->m_solveAsOneJob) {
            // The island's stream is complete and must be solved as one.
            newJobOut.job = hkpToQueueJob(hkpDynamicsJob(JOB_SOLVE_AND_EXPORT, j.m_island, task));
            return 0;
        }
        next = hkpSolverStageJob(JOB_APPLY_GRAVITY, j.m_island, task);
        next.m_count = numAccumulators;
        // Rounds up: 129 accumulators, that is 128 bodies and the fixed one, make 2 jobs.
        task->m_pendingJobs = (numAccumulators + hkpSolverStageJob::CHUNK - 1) / hkpSolverStageJob::CHUNK;
        break;
    case JOB_APPLY_GRAVITY:
        solveFrom(task->m_solverBatches, task->m_firstBatchGroupSize, 0, 0);
        break;
    case JOB_SOLVE:
        // Next group first, then the next microstep from the first group again, then the
        // velocities. Any batch of the group can supply the next head, as linkGroups stored it in
        // all of them.
        if (j.m_batch->m_nextGroupHead) {
            solveFrom(j.m_batch->m_nextGroupHead, j.m_batch->m_nextGroupSize, j.m_substep, j.m_microstep);
        } else if (j.m_microstep + 1 < microsteps) {
            solveFrom(task->m_solverBatches, task->m_firstBatchGroupSize, j.m_substep, j.m_microstep + 1);
        } else {
            next = hkpSolverStageJob(JOB_INTEGRATE_VELOCITIES, j.m_island, task);
            next.m_count = numAccumulators;
            next.m_substep = j.m_substep;
            task->m_pendingJobs = (numAccumulators + hkpSolverStageJob::CHUNK - 1) / hkpSolverStageJob::CHUNK;
        }
        break;
    case JOB_INTEGRATE_VELOCITIES:
        if (j.m_substep + 1 < si.m_numSteps) {
            solveFrom(task->m_solverBatches, task->m_firstBatchGroupSize, j.m_substep + 1, 0);
        } else {
            // The bodies' motions in chunks, then every batch's export.
            const int numEntities = numAccumulators - 1;
            next = hkpSolverStageJob(JOB_INTEGRATE_MOTIONS, j.m_island, task);
            next.m_count = numEntities;
            next.m_batch = task->m_solverBatches;
            // Motions and exports are counted together. Each jacobian task has exactly one batch
            // when batches are used, so the task count is also the number of exports.
            task->m_pendingJobs =
                (numEntities + hkpSolverStageJob::CHUNK - 1) / hkpSolverStageJob::CHUNK + task->m_numJacobianTasks;
        }
        break;
    default: // the last motions chunk or export: the island collides next
        return finishPiece(task, j.m_island);
    }
    newJobOut.job = hkpToQueueJob(next);
    return 0;
}

// The solve for islands whose rows must be handled as one stream: one thread runs all substeps,
// the export, the motions and the boxes one after the other. True means that every body has been
// at rest for more than 5 frames.
bool hkpMultiThreadedSimulation::solveAndExportJob(hkpIslandIntegrateTask* task)
{
    hkpWorld* w = m_world;
    const hkpStepTimes& st = m_stepTimes;
    const hkpSolverInfo& si = w->m_dynamicsStepInfo.m_solverInfo;
    hkpEntity* const* entities = task->m_entities;
    const int count = task->m_numEntities;
    hkpBodyAccumulator* accumulators = task->m_accumulators;

    hkMonitorStream::timerBegin("StSolve");
    std::memset(task->m_temps, 0, size_t(task->m_numSolverElemTemps) * 4);
    hkSolveAndIntegrateSubsteps(si, task->m_schemas, accumulators, task->m_temps);
    hkMonitorStream::timerSplit("StSolverExport");
    // Reuses the start of the schema area for the breach records, so it has to wait until the
    // substeps are done.
    hkpIslandIntegrate::s_exportSolverResults(si, task->m_temps, task->m_schemas, accumulators, &task->m_headers);
    hkMonitorStream::timerSplit("StIntegrateMotions");
    const int result = hkRigidMotionUtil::integrateMotions(si, st, accumulators + 1, entities, count);
    hkpWorldOps::recalcEntityAabbs(*w->m_collisionInput, entities, count);
    hkMonitorStream::timerEnd("Et");
    return result > 5;
}

void hkpMultiThreadedSimulation::reportBreaches(hkpIslandIntegrateTask* task)
{
    // Every batch's export (or the one export of the whole stream) left its breach count in
    // its segment's first word and the records from byte 16; they are reported together.
    hkArray<hkpImpulseLimitBreach> breaches;
    if (task->m_solveAsOneJob) {
        uint32_t n;
        // The records start at byte 16; the count is read with memcpy, as the area holds raw
        // bytes.
        std::memcpy(&n, task->m_schemas, 4);
        const auto* records = reinterpret_cast<const hkpImpulseLimitBreach*>(task->m_schemas + 16);
        for (uint32_t i = 0; i < n; ++i) {
            breaches.pushBack(records[i]);
        }
    }
    // Starts at null when the island was solved as one stream, so the segments are read by one of
    // the two ways, never both.
    for (const hkpSolverBatch* b = task->m_solveAsOneJob ? nullptr : task->m_solverBatches; b; b = b->m_next) {
        uint32_t n;
        std::memcpy(&n, b->m_schemaStart, 4);
        const auto* records = reinterpret_cast<const hkpImpulseLimitBreach*>(b->m_schemaStart + 16);
        for (uint32_t i = 0; i < n; ++i) {
            breaches.pushBack(records[i]);
        }
    }
    if (breaches.getSize() > 0) {
        // The same lock guards the post-collide callbacks, so listeners are not called from two
        // jobs at once.
        hkCriticalSectionLock lock(m_callbackLock);
        m_world->fireContactImpulseLimitBreached(breaches.begin(), breaches.getSize());
    }
}

// Takes the task apart from the inside out: the sizes and pointers it holds are needed for the
// other blocks, so its own block goes last. The entity array is given back only when it is the
// copy made for a split.
void hkpMultiThreadedSimulation::releaseIntegrateTask(hkpIslandIntegrateTask* task)
{
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    hkpJacobianTasks::releaseTasks(task);
    tm.deallocateBlock(task->m_headers.m_entries, int(task->m_headers.m_capacity * sizeof(hkpJacobianHeaderInfo)),
                       kTaskMemoryClass);
    tm.deallocateBlock(task->m_buffer, task->m_bufferSize, kSolverBufferMemoryClass);
    if (task->m_ownsEntities) {
        tm.deallocateBlock(const_cast<hkpEntity**>(task->m_entities), task->m_numEntities * int(sizeof(hkpEntity*)),
                           kTaskMemoryClass);
    }
    task->~hkpIslandIntegrateTask();
    tm.deallocateBlock(task, int(sizeof(hkpIslandIntegrateTask)), kTaskMemoryClass);
}

// Made by the thread that integrated the island and deleted by whichever thread applies it in
// applyBroadphaseRequests.
hkpBroadphaseBoxes* hkpMultiThreadedSimulation::gatherBoxes(hkpSimulationIsland* island)
{
    auto* request = new hkpBroadphaseBoxes;
    request->m_island = island;
    gatherBroadPhaseBoxes(island->m_entities.begin(), island->m_entities.getSize(), m_world, request->m_handles,
                          request->m_boxes);
    const int n = request->m_handles.getSize();
    // Sized in full before any pointer into it is taken, so that no later growth can move the
    // copies.
    request->m_handleCopies.setSize(n);
    for (int i = 0; i < n; ++i) {
        request->m_handleCopies[i] = *request->m_handles[i];
        request->m_handles[i] = &request->m_handleCopies[i];
    }
    return request;
}

void hkpMultiThreadedSimulation::skipBroadphaseSlot(int slot)
{
    {
        // Held just for the store, because applyBroadphaseRequests takes the same lock itself.
        hkCriticalSectionLock lock(m_broadphaseRequestLock);
        m_broadphaseSlots[slot] = skippedSlot();
    }
    // The updates waiting behind this slot may go now.
    applyBroadphaseRequests();
}

// Marks the island inactive if it may rest, then hands its boxes in. With boxes given they go to
// the slot and the chain's islands are marked; otherwise they are gathered here and join the list
// without slots.
void hkpMultiThreadedSimulation::broadphaseJob(hkpSimulationIsland* island, bool mayDeactivate,
                                               hkpBroadphaseBoxes* boxes, int slot)
{
    hkpWorld* w = m_world;
    hkMonitorStream::timerBegin("TtBroadphase");
    auto markInactive = [&](hkpSimulationIsland* is) {
        // All four conditions must hold. Sparse islands are left out, and the dirty list is shared
        // by all threads, hence its own lock.
        if (mayDeactivate && w->m_wantDeactivation && is->m_activeMark && !is->m_isSparse) {
            hkCriticalSectionLock dirty(*w->m_islandDirtyListCriticalSection);
            hkpWorldOps::markIslandInactive(w, is);
        }
    };
    if (boxes) {
        // The marking has to come before the slot is filled: from then on another thread may apply
        // the chain and delete it.
        for (hkpBroadphaseBoxes* b = boxes; b; b = b->m_next) {
            markInactive(b->m_island);
        }
        {
            hkCriticalSectionLock lock(m_broadphaseRequestLock);
            m_broadphaseSlots[slot] = boxes;
        }
        applyBroadphaseRequests();
    } else {
        markInactive(island);
        if (w->m_broadPhase) {
            // Raised before the gathering and lowered only after the update is on the list, so the
            // thread holding the broadphase can tell that one more is about to arrive.
            m_broadphaseJobsGathering.fetch_add(1, std::memory_order_relaxed);
            boxes = gatherBoxes(island);
            hkCriticalSectionLock lock(m_broadphaseRequestLock);
            m_broadphaseRequests.pushBack(boxes);
            m_broadphaseJobsGathering.fetch_sub(1, std::memory_order_relaxed);
        }
        // A second test instead of one block, so that the request lock is let go before the
        // updates are applied.
        if (w->m_broadPhase) {
            applyBroadphaseRequests();
        }
    }
    hkMonitorStream::timerEnd("Et");
}

// The caller must hold the request lock. A filled slot counts only if it is the next in turn, so
// updates stuck behind an empty slot are not reported as ready.
bool hkpMultiThreadedSimulation::broadphaseRequestsReady() const
{
    return m_broadphaseRequests.getSize() > 0 ||
           (m_nextBroadphaseSlot < m_broadphaseSlots.getSize() && m_broadphaseSlots[m_nextBroadphaseSlot] != nullptr);
}

void hkpMultiThreadedSimulation::takeReadyBroadphaseRequests(hkArray<hkpBroadphaseBoxes*>& batch)
{
    // Stops at the first empty slot: with slots 0, 1 and 3 filled, it takes 0 and 1, and 3 waits
    // for 2. The position is kept between calls, so no slot is taken twice. Requires the request
    // lock.
    for (; m_nextBroadphaseSlot < m_broadphaseSlots.getSize(); ++m_nextBroadphaseSlot) {
        hkpBroadphaseBoxes* b = m_broadphaseSlots[m_nextBroadphaseSlot];
        if (!b) {
            break;
        }
        for (; b && b != skippedSlot(); b = b->m_next) {
            batch.pushBack(b);
        }
    }
    // The updates without a slot in island order: bodies keep their places among equal
    // broadphase coordinates from step to step when their islands are updated in the same order.
    const int first = batch.getSize();
    for (hkpBroadphaseBoxes* b : m_broadphaseRequests) {
        batch.pushBack(b);
    }
    m_broadphaseRequests.clear();
    // Sorts only what was added without a slot; the slotted updates in front keep their order.
    std::sort(batch.begin() + first, batch.end(), [](const hkpBroadphaseBoxes* a, const hkpBroadphaseBoxes* b) {
        return a->m_island->m_storageIndex < b->m_island->m_storageIndex;
    });
}

void hkpMultiThreadedSimulation::applyBroadphaseRequests()
{
    // Requires a broadphase, which the callers make sure of. The lock itself may be null, and then
    // this thread simply goes ahead.
    hkCriticalSection* bpLock = m_world->m_broadPhase->getCriticalSection();
    hkArray<hkpBroadphaseBoxes*> batch;
    hkArray<hkJob> narrowphaseJobs;
    // Islands without agents are collided once their broadphase is updated; their listeners
    // are called after the broadphase is let go.
    hkInplaceArray<hkpSimulationIsland*, 8> collided;
    for (;;) {
        // The thread holding the broadphase applies the updates; a thread finding it taken
        // leaves its update to the holder, which looks for more before and after letting go.
        if (bpLock && !bpLock->tryEnter()) {
            break;
        }
        for (;;) {
            {
                hkCriticalSectionLock lock(m_broadphaseRequestLock);
                // Taken in one go under the lock and applied outside it, so other threads can hand
                // in updates meanwhile.
                takeReadyBroadphaseRequests(batch);
            }
            if (batch.getSize() == 0) {
                // Another thread is gathering its island's boxes right now: its update follows
                // in a moment and is best applied here, where the broadphase is in the caches.
                if (bpLock && m_broadphaseJobsGathering.load(std::memory_order_relaxed) > 0) {
                    std::this_thread::yield();
                    continue;
                }
                break;
            }
            for (hkpBroadphaseBoxes* r : batch) {
                // This can report new and lost pairs to the listeners on this thread. The
                // narrow-phase job is therefore made afterwards, when the island's agents for this
                // step are known.
                updateBroadPhase(m_world, r->m_handles.begin(), r->m_boxes.begin(), r->m_handles.getSize());
                hkJob job;
                if (makeNarrowphaseJob(r->m_island, job)) {
                    narrowphaseJobs.pushBack(job);
                } else {
                    collided.pushBack(r->m_island);
                }
                delete r;
            }
            batch.clear();
            if (narrowphaseJobs.getSize() > 0) {
                // Queued while the broadphase is still held, so free threads can start colliding
                // these islands during the next batch.
                m_jobQueue.addJobs(narrowphaseJobs.begin(), narrowphaseJobs.getSize(), false, 0);
                narrowphaseJobs.clear();
            }
        }
        if (bpLock) {
            bpLock->leave();
        }
        hkCriticalSectionLock lock(m_broadphaseRequestLock);
        // Looks again after letting go. A thread may have handed in an update after the last look
        // and given up because the broadphase was still taken; without this check nobody would
        // apply it.
        if (!broadphaseRequestsReady() || !bpLock) {
            break;
        }
    }
    for (hkpSimulationIsland* island : collided) {
        fireIslandPostCollide(island);
    }
}

bool hkpMultiThreadedSimulation::makeNarrowphaseJob(hkpSimulationIsland* island, hkJob& jobOut)
{
    // Only this island's jobs add agents to its track (pairs with bodies of other islands wait
    // for the step's end), so the sector count is final here.
    const int sectors = island->m_agentTrack.m_sectors.getSize();
    if (sectors == 0) {
        return false;
    }
    const int maxSectors = m_world->m_maxSectorsPerCollideTask > 0 ? m_world->m_maxSectorsPerCollideTask : sectors;
    // A collide task is needed only to gather the results of several pieces. 10 sectors with at
    // most 4 per piece give (10 - 1) / 4 + 1 = 3; 4 sectors give none, and the job commits its own
    // changes.
    hkpCollideTask* task = sectors > maxSectors ? createCollideTask((sectors - 1) / maxSectors + 1) : nullptr;
    jobOut = hkpToQueueJob(hkpNarrowphaseJob(island, task, sectors, maxSectors));
    return true;
}

// The number of pieces must be exactly the number of jobs that will be cut, as the counter set
// here reaches zero with the last of them.
hkpCollideTask* hkpMultiThreadedSimulation::createCollideTask(int numPieces)
{
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    auto* task = new (tm.allocateBlock(int(sizeof(hkpCollideTask)), kTaskMemoryClass)) hkpCollideTask;
    task->m_numPieces = numPieces;
    task->m_pendingPieces = numPieces;
    const int bytes = int(sizeof(hkpCollidePieceResult)) * numPieces;
    task->m_results = static_cast<hkpCollidePieceResult*>(tm.allocateBlock(bytes, kTaskMemoryClass));
    for (int i = 0; i < numPieces; ++i) {
        new (&task->m_results[i]) hkpCollidePieceResult;
    }
    return task;
}

// The results were built in a raw block, so each is destroyed by hand before the blocks go back.
void hkpMultiThreadedSimulation::destroyCollideTask(hkpCollideTask* task)
{
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    for (int i = 0; i < task->m_numPieces; ++i) {
        task->m_results[i].~hkpCollidePieceResult();
    }
    tm.deallocateBlock(task->m_results, int(sizeof(hkpCollidePieceResult)) * task->m_numPieces, kTaskMemoryClass);
    tm.deallocateBlock(task, int(sizeof(hkpCollideTask)), kTaskMemoryClass);
}

// Collides a range of sectors of one island. Constraint changes are collected in a local owner
// instead of going straight to the island, since other pieces may be working on it at the same
// moment.
void hkpMultiThreadedSimulation::narrowphaseJob(hkpDynamicsJobContext& context, const hkpNarrowphaseJob& job)
{
    hkpWorld* w = m_world;
    hkpSimulationIsland* island = job.m_island;
    hkMonitorStream::timerBegin("TtNarrowPhase");
    const hkpAgentNnTrack& track = island->m_agentTrack;
    const int first = job.m_firstSector * hkpAgentNnSector::NUM_ENTRIES;
    // The last sector may be partly filled, so the end is limited by the number of entries.
    const int last = std::min(track.getNumEntries(), (job.m_firstSector + job.m_numSectors) * hkpAgentNnSector::NUM_ENTRIES);
    hkpDeferredConstraintOwner owner(island);
    // The thread's copy: every entry sets its own quality.
    hkpProcessCollisionInput& in = context.m_collisionInput;
    const hkpCollisionDispatcher* d = in.getDispatcher();
    for (int i = first; i < last; ++i) {
        hkpAgentNnEntry* entry = track.getEntry(i);
        in.m_collisionQualityInfo = d->getCollisionQualityInfo(entry->m_collisionQualityIndex);
        in.m_createPredictiveAgents = in.m_collisionQualityInfo->m_useContinuousPhysics;
        hkpProcessCollisionOutput output(&owner);
        hkAgentNnMachine::processEntry(entry, in, output);
        if (!memoryAvailable(0)) {
            setOutOfMemory();
        }
        if (outOfMemory()) {
            // As the single-threaded narrow phase: the island's remaining agents wait for the
            // step that is repeated once memory is back; what was processed is kept.
            break;
        }
        // Contact processing is skipped for agents that found nothing.
        if (!output.isEmpty()) {
            entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], in, output);
        }
        // HK_REAL_MAX stands for no time of impact. The event list is shared by all islands, hence
        // the lock.
        if (output.m_toi.m_time != hkMath::HK_REAL_MAX) {
            hkCriticalSectionLock lock(m_toiEventLock);
            addToiEvent(output, *entry);
        }
    }
    if (job.m_collideTask) {
        // Each piece writes to the result of its own index, so no lock is needed here.
        hkpCollidePieceResult& result = job.m_collideTask->m_results[job.m_pieceIndex];
        owner.takeResults(result.m_deltas, result.m_commands);
    } else if (owner.getNumCommands() > 0 || owner.m_constraintInfo.m_sizeOfSchemas != 0 ||
               owner.m_constraintInfo.m_numSolverResults != 0 || owner.m_constraintInfo.m_maxSizeOfSchema != 0) {
        w->lockIslandForConstraintUpdate();
        owner.commit();
        w->unlockIslandForConstraintUpdate();
    }
    hkMonitorStream::timerEnd("Et");
    // With several pieces it is the post-collide job that calls the listeners, once all results
    // are in.
    if (!job.m_collideTask) {
        fireIslandPostCollide(island);
    }
}

bool hkpMultiThreadedSimulation::outOfMemory() const
{
    // The world keeps a plain bool, so it is accessed through atomic_ref wherever jobs may set it.
    // Relaxed order is enough: no other data is passed along with the flag.
    return std::atomic_ref<bool>(m_world->m_memoryOutOfMemory).load(std::memory_order_relaxed);
}

void hkpMultiThreadedSimulation::setOutOfMemory()
{
    std::atomic_ref<bool>(m_world->m_memoryOutOfMemory).store(true, std::memory_order_relaxed);
}

void hkpMultiThreadedSimulation::fireIslandPostCollide(hkpSimulationIsland* island)
{
    hkpWorld* w = m_world;
    // After a shortage some agents were not processed, so no listener is called for the island.
    if (w->m_islandPostCollideListeners.getSize() == 0 || outOfMemory()) {
        return;
    }
    hkMonitorStream::timerBegin("TtIslandPostCollideCb");
    {
        hkCriticalSectionLock lock(m_callbackLock);
        w->fireIslandPostCollide(island, m_stepTimes);
    }
    hkMonitorStream::timerEnd("Et");
}

// The time-of-impact counterpart of narrowphaseJob. It works on a given list of agents, and its
// results always go to the collide task.
void hkpMultiThreadedSimulation::narrowphaseToiJob(const hkpNarrowphaseToiJob& job)
{
    hkMonitorStream::timerBegin("TtNarrowPhaseTOI");
    hkpDeferredConstraintOwner owner(job.m_island);
    const hkpProcessCollisionInput& input = *job.m_input;
    const hkpCollisionDispatcher* d = input.getDispatcher();
    // A private copy, as the pieces share the caller's input and each agent sets its own quality
    // in it.
    hkpProcessCollisionInput in = input;
    for (int i = job.m_first; i < job.m_first + job.m_count; ++i) {
        hkpAgentNnEntry* entry = job.m_entries[i];
        const hkpCollisionQualityInfo* own = d->getCollisionQualityInfo(entry->m_collisionQualityIndex);
        // The resolution may be forced to the time-of-impact level, but whether predictive agents
        // are made still follows the agent's own quality.
        in.m_collisionQualityInfo = job.m_useToiQuality ? d->getCollisionQualityInfo(TOI_QUALITY_LEVEL) : own;
        in.m_createPredictiveAgents = own->m_useContinuousPhysics;
        hkpProcessCollisionOutput output(&owner);
        hkAgentNnMachine::processEntry(entry, in, output);
        if (!memoryAvailable(0)) {
            setOutOfMemory();
        }
        if (outOfMemory()) {
            break;
        }
        if (!output.isEmpty()) {
            entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], in, output);
        }
        // No new events are recorded while colliding at the time-of-impact quality.
        if (!job.m_useToiQuality && output.m_toi.m_time != hkMath::HK_REAL_MAX) {
            hkCriticalSectionLock lock(m_toiEventLock);
            addToiEvent(output, *entry);
        }
    }
    hkpCollidePieceResult& result = job.m_collideTask->m_results[job.m_pieceIndex];
    owner.takeResults(result.m_deltas, result.m_commands);
    hkMonitorStream::timerEnd("Et");
}

bool hkpMultiThreadedSimulation::processesToisInJobs()
{
    // Only in the advance-time stage of a multithreaded step, where the step's other threads
    // wait for jobs; never from inside a job.
    return m_world->m_processToisMultithreaded && m_stepInProgressToiJobs && !m_stepInProgress;
}

void hkpMultiThreadedSimulation::collideAgentsInToiJobs(hkpAgentNnEntry* const* entries, int count,
                                                        const hkpProcessCollisionInput& input,
                                                        hkpSimulationIsland* island, bool useToiQuality)
{
    if (count <= 0) {
        return;
    }
    // A limit of 0 or less puts all entries into one piece. With 250 entries and a limit of 100
    // there are 3 pieces: 100, 100 and 50.
    const int k = m_world->m_maxEntriesPerToiCollideTask > 0 ? m_world->m_maxEntriesPerToiCollideTask : count;
    hkpCollideTask* task = createCollideTask((count - 1) / k + 1);
    // The job refers to the caller's entries and input without copying them. Both must stay valid
    // until the pieces are done, which holds because this thread does not return before that.
    m_jobQueue.addJob(hkpToQueueJob(hkpNarrowphaseToiJob(island, task, entries, count, k, &input, useToiQuality)),
                      false, 0);
    // This thread takes part until every piece is done, then applies their results.
    processJobs(2);
    // Also destroys the task, so the results cannot be read after this call.
    postCollideJob(island, task);
}

void hkpMultiThreadedSimulation::collideEntitiesNarrowPhaseContinuous(hkpEntity** entities, int count,
                                                                      const hkpProcessCollisionInput& input)
{
    // The count is tested before entities[0] is read. Outside the multithreaded stage the base
    // class does the work on this thread.
    if (!processesToisInJobs() || count == 0) {
        hkpContinuousSimulation::collideEntitiesNarrowPhaseContinuous(entities, count, input);
        return;
    }
    // The agents as the continuous narrow phase walks them: a pair inside the island once.
    hkpSimulationIsland* island = entities[0]->m_simulationIsland;
    const int n = island->m_entities.getSize();
    hkArray<uint8_t> done;
    done.setSize(n, 0);
    hkInplaceArray<hkpAgentNnEntry*, 1000> agents;
    for (int i = 0; i < count; ++i) {
        hkpEntity* e = entities[i];
        const int self = island->getEntityIndex(e);
        // A body that is not in the island has no index here and cannot be marked.
        if (self >= 0) {
            done[self] = 1;
        }
        hkpLinkedCollidable& c = e->m_collidable;
        for (int k = 0; k < c.m_collisionEntries.getSize(); ++k) {
            hkpEntity* partner = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c.m_collisionEntries[k].m_partner));
            const int other = island->getEntityIndex(partner);
            // For touching bodies A and B, A is walked first and adds the agent; when B is
            // reached, A is marked and the agent is passed over. Without this the pair would be
            // processed twice. Partners outside the island are never marked, so those agents are
            // always taken.
            if (other >= 0 && done[other] && partner != e) {
                continue; // taken from the partner's side
            }
            agents.pushBack(c.m_collisionEntries[k].m_agentEntry);
        }
    }
    collideAgentsInToiJobs(agents.begin(), agents.getSize(), input, island, false);
}

void hkpMultiThreadedSimulation::collideAgentsNarrowPhaseToi(hkpAgentNnEntry** entries, int count,
                                                             const hkpProcessCollisionInput& input,
                                                             hkpSimulationIsland* island)
{
    if (!processesToisInJobs()) {
        hkpContinuousSimulation::collideAgentsNarrowPhaseToi(entries, count, input, island);
        return;
    }
    collideAgentsInToiJobs(entries, count, input, island, true);
}

// Applies the pieces in index order, not in the order they finished, so the island's constraints
// come out the same however the threads ran. The lock spans all of them.
void hkpMultiThreadedSimulation::postCollideJob(hkpSimulationIsland* island, hkpCollideTask* task)
{
    hkMonitorStream::timerListBegin("LtNarrowPhase", "StPostCollide");
    m_world->lockIslandForConstraintUpdate();
    for (int i = 0; i < task->m_numPieces; ++i) {
        const hkpCollidePieceResult& r = task->m_results[i];
        hkpDeferredConstraintOwner::apply(island, r.m_deltas, r.m_commands.begin(), r.m_commands.getSize());
    }
    destroyCollideTask(task);
    m_world->unlockIslandForConstraintUpdate();
    hkMonitorStream::timerListEnd("lt");
}

// Handles the pairs between islands that were put off during the jobs. One thread runs it when the
// jobs are over, so it may merge islands and write to the world's own collision input.
void hkpMultiThreadedSimulation::processDeferredPairs()
{
    hkpWorld* w = m_world;
    hkMonitorStream::timerListBegin("LtInterIsland", "Stduplicates");
    hkpTypedBroadPhaseDispatcher::removeDuplicates(m_addedPairs, m_removedPairs);
    hkMonitorStream::timerSplit("StsortPairs");
    // The lists were filled in the order threads came by. Turning each pair so that the lower uid
    // comes first and sorting by both uids removes that: (9, 4) becomes (4, 9) and goes before (5,
    // 6).
    auto orientAndSort = [](hkArray<hkpBroadPhasePair>& pairs) {
        for (hkpBroadPhasePair& p : pairs) {
            if (entityOfHandle(p.m_b)->getUid() < entityOfHandle(p.m_a)->getUid()) {
                std::swap(p.m_a, p.m_b);
            }
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const hkpBroadPhasePair& x, const hkpBroadPhasePair& y) {
            const uint32_t xa = entityOfHandle(x.m_a)->getUid(), ya = entityOfHandle(y.m_a)->getUid();
            if (xa != ya) {
                return xa < ya;
            }
            return entityOfHandle(x.m_b)->getUid() < entityOfHandle(y.m_b)->getUid();
        });
    };
    orientAndSort(m_addedPairs);
    orientAndSort(m_removedPairs);

    hkMonitorStream::timerSplit("StaddAgt");
    const hkpCollisionDispatcher* d = w->m_collisionDispatcher;
    for (const hkpBroadPhasePair& p : m_addedPairs) {
        hkpLinkedCollidable* a = collidableOfHandle(p.m_a);
        hkpLinkedCollidable* b = collidableOfHandle(p.m_b);
        hkpEntity* ea = entityOfHandle(p.m_a);
        hkpEntity* eb = entityOfHandle(p.m_b);
        // Read anew for every pair, because an earlier pair may have merged the two islands
        // already, and then no merge is needed.
        hkpSimulationIsland* island = ea->m_simulationIsland;
        if (island != eb->m_simulationIsland) {
            island = hkpWorldOps::mergeIslands(w, island, eb->m_simulationIsland);
        }
        const int level = d->getCollisionQualityIndex(a->getQualityType(), b->getQualityType());
        // Level 0 gets no agent.
        if (level == 0) {
            continue;
        }
        hkpProcessCollisionInput& input = *w->m_collisionInput;
        input.m_collisionQualityInfo = d->getCollisionQualityInfo(level);
        input.m_createPredictiveAgents = input.m_collisionQualityInfo->m_useContinuousPhysics;
        if (hkpAgentNnEntry* entry = hkpWorldOps::addAgent(a, b, input)) {
            // The narrow phase of this step has already run, so a new agent is processed at once
            // to have its contacts in this step.
            processAgentContinuous(entry, input, island);
        }
    }
    m_addedPairs.clear();

    hkMonitorStream::timerSplit("StremoveAgt");
    for (const hkpBroadPhasePair& p : m_removedPairs) {
        // The pair may have no agent, for example because its quality level was 0; then there is
        // nothing to remove.
        if (hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(*collidableOfHandle(p.m_a), *collidableOfHandle(p.m_b))) {
            hkpWorldOps::removeAgentAndToiEvents(e);
        }
    }
    m_removedPairs.clear();
    hkMonitorStream::timerListEnd("lt");
}

// Runs on token 0 after all island jobs are done. The order matters: islands are sorted, deferred
// pairs applied, the world unlocked, the time moved on, and only then may listeners and the
// time-of-impact stage run.
void hkpMultiThreadedSimulation::finishMtStep()
{
    hkMonitorStream::timerBegin("TtSimulate");
    hkpWorld* w = m_world;
    // Islands split off during the step were appended in the order their jobs ran: they are
    // put in the order of their first bodies' uids, so that the step's outcome does not depend
    // on the threads.
    {
        hkArray<hkpSimulationIsland*>& active = w->m_activeSimulationIslands;
        const int first = std::min(m_numActiveIslandsAtStepBegin, active.getSize());
        if (active.getSize() - first > 1) {
            std::sort(active.begin() + first, active.end(), [](const hkpSimulationIsland* a, const hkpSimulationIsland* b) {
                // Relies on every island split off having at least one body.
                return a->m_entities[0]->getUid() < b->m_entities[0]->getUid();
            });
            // Brings the storage indices back in line with the sorted positions.
            for (int i = first; i < active.getSize(); ++i) {
                active[i]->m_storageIndex = uint32_t(i);
            }
        }
    }
    if (m_addedPairs.getSize() + m_removedPairs.getSize() > 0) {
        processDeferredPairs();
    }
    m_stepIslands.clear();

    // Cleared before advanceTime, so that pairs are no longer put off and time-of-impact
    // collisions may use jobs.
    m_stepInProgress = false;
    w->m_pendingOperations->m_stepMode = false;
    w->unlockCriticalOperations();

    m_currentPsiTime += m_physicsDeltaTime;
    if (w->m_worldPostCollideListeners.getSize() != 0) {
        hkMonitorStream::timerBegin("TtPostCollideCB");
        w->fireWorldPostCollide(m_stepTimes);
        hkMonitorStream::timerEnd("Et");
    }
    m_lastProcessingStep = COLLIDE;
    m_previousStepResult = HK_STEP_RESULT_SUCCESS;
    hkMonitorStream::timerEnd("Et");
    advanceTime();

    // No more jobs can follow once advanceTime is back, so the threads still waiting at the queue
    // are sent home.
    if (w->m_processToisMultithreaded && m_stepInProgressToiJobs) {
        m_stepInProgressToiJobs = false;
        m_jobQueue.setMoreJobsMayArrive(false);
        m_jobQueue.releaseAllWaiters();
    }
}
