#pragma once
// The multithreaded simulation: one step of the continuous simulation run by several threads.
// The first thread to call stepDeltaTime begins the step on its own (clock, maintenance, solver
// values, single-threaded actions) and posts one integrate job per active island; every calling
// thread then takes jobs from the job queue: an island's integration, followed by its collision
// detection. A new pair between bodies of two different islands found while jobs run is not
// given an agent at once (that would merge islands other threads are working on) but kept in a
// list; the first thread ends the step by applying those lists (merging islands, creating and
// removing agents) and running the continuous simulation's advance-time stage.
//
// Stepped through the single-threaded stages (integrate, collide, advanceTime) the simulation
// runs the continuous simulation's paths, the job queue stays empty and the listener acts at
// once like the plain one.
#include <atomic>
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/base/thread/hkJobThreadQueue.h"
#include "physics/base/thread/hkSemaphore.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"

class hkpSimulationIsland;
struct hkpIslandIntegrateTask;
struct hkpBroadphaseBoxes;
struct hkpDynamicsJobContext;

class hkpMultiThreadedSimulation : public hkpContinuousSimulation {
public:
    enum : int { DEFAULT_MULTITHREAD_CONFIG = 70 };
    // A step whose active islands hold fewer bodies than this runs on the calling thread alone:
    // below it, handing jobs between threads costs more than the threads take off the step.
    enum : int { DEFAULT_MIN_BODIES_FOR_THREADS = 1000 };

    // Entity-entity pairs: deferred while a step's jobs run when both bodies move and lie in
    // different islands; otherwise handed to the world's own listener at once.
    class MtEntityEntityBroadPhaseListener : public hkpBroadPhaseListener {
    public:
        explicit MtEntityEntityBroadPhaseListener(hkpMultiThreadedSimulation* simulation) : m_simulation(simulation) {}
        void addCollisionPair(hkpBroadPhasePair& pair) override;
        void removeCollisionPair(hkpBroadPhasePair& pair) override;
        hkpMultiThreadedSimulation* m_simulation;
    };

    // Pairs with a phantom and pairs with a border plate: broadphase jobs of several islands
    // report them at the same time, and the world's own listeners change the phantoms' overlap
    // lists and call their overlap listeners, so each call is made under the listener lock.
    class MtPhantomBroadPhaseListener : public hkpBroadPhaseListener {
    public:
        MtPhantomBroadPhaseListener(hkpWorld* world, hkCriticalSection* lock) : m_world(world), m_lock(lock) {}
        void addCollisionPair(hkpBroadPhasePair& pair) override;
        void removeCollisionPair(hkpBroadPhasePair& pair) override;
        hkpWorld* m_world;
        hkCriticalSection* m_lock;
    };
    class MtBroadPhaseBorderListener : public hkpBroadPhaseListener {
    public:
        MtBroadPhaseBorderListener(hkpWorld* world, hkCriticalSection* lock) : m_world(world), m_lock(lock) {}
        void addCollisionPair(hkpBroadPhasePair& pair) override;
        void removeCollisionPair(hkpBroadPhasePair& pair) override;
        hkpWorld* m_world;
        hkCriticalSection* m_lock;
    };

    explicit hkpMultiThreadedSimulation(hkpWorld* world);
    ~hkpMultiThreadedSimulation() override;

    int getSimulationType() const override { return SIMULATION_TYPE_MULTITHREADED; }

    // While a multithreaded step processes time-of-impact jobs (the world's
    // processToisMultithreaded, from the step's begin until its end), the narrow phases of the
    // continuous simulation are cut into jobs of at most the world's maxEntriesPerToiCollideTask
    // agents that the step's threads share; the calling thread takes part and then applies the
    // constraint changes. Otherwise they are the continuous simulation's.
    void collideEntitiesNarrowPhaseContinuous(hkpEntity** entities, int count,
                                              const hkpProcessCollisionInput& input) override;
    void collideAgentsNarrowPhaseToi(hkpAgentNnEntry** entries, int count, const hkpProcessCollisionInput& input,
                                     hkpSimulationIsland* island) override;
    bool processesToisInJobs();

    // The whole step by every calling thread (see the file comment). Threads that want to share
    // a step call it together; a thread whose token is handed out after the first thread began
    // the step joins without waiting, and one arriving after the step ended begins the next.
    // When the step's begin keeps it on one thread the first thread runs every job and the
    // others return once the jobs are done.
    hkpStepResult stepDeltaTime(float delta) override;
    // The same, telling the caller its token.
    hkpStepResult stepDeltaTime(float delta, int& tokenOut);

    int getThreadToken();
    void resetThreadTokens();
    int getNumThreadTokens();

    void stepBeginSt(float delta);
    // Token 0 takes jobs as thread type 2, token 1 as type 1, every other token as type 0.
    // In a step that the begin kept on one thread (see isStepSpreadOverThreads) every token but
    // 0 returns at once: the thread of token 0 runs all of the step's jobs. So does every token
    // at or past the processor count in a shared step.
    void stepProcessMt(int threadToken);
    // Runs jobs until the queue has none for this thread type; returns the queue's answer when
    // it had no job at all, else 0.
    int processJobs(int threadType);
    void finishMtStep();

    hkJobThreadQueue& getJobQueue() { return m_jobQueue; }
    int getMultithreadConfig() const { return m_multithreadConfig; }
    void setMultithreadConfig(int config) { m_multithreadConfig = config; }
    // The least number of bodies in active islands for which a step's jobs are shared by the
    // threads that call stepProcessMt; 0 shares every step. Read by the step's begin.
    int getMinBodiesForThreads() const { return m_minBodiesForThreads; }
    void setMinBodiesForThreads(int bodies) { m_minBodiesForThreads = bodies; }
    // Whether the step begun last shares its jobs between threads. A caller that wakes worker
    // threads for a step may leave them asleep when it does not. The outcome of a step is the
    // same either way, bit for bit.
    bool isStepSpreadOverThreads() const { return m_stepSpread.load(std::memory_order_acquire); }
    // How many threads took jobs of the step begun last so far (the step's first thread
    // included). A step uses at most as many threads as the process has cores (the host's
    // processor count at the step's begin); the tokens past that return from stepProcessMt at
    // once, and a step kept on one thread is run by token 0 alone.
    int getNumThreadsInStep() const { return m_threadsInStep.load(std::memory_order_relaxed); }
    bool isStepInProgress() const { return m_stepInProgress; }
    const hkArray<hkpBroadPhasePair>& getAddedPairs() const { return m_addedPairs; }
    const hkArray<hkpBroadPhasePair>& getRemovedPairs() const { return m_removedPairs; }
    int getNumActiveIslandsAtStepBegin() const { return m_numActiveIslandsAtStepBegin; }
    int getNumInactiveIslandsAtStepBegin() const { return m_numInactiveIslandsAtStepBegin; }

    // The queue's hand-out rule: takes one island of an integrate job; 1 when part of the job
    // stays queued.
    static int onDynamicsJobTaken(hkJobThreadQueue& queue, hkJobThreadQueue::SharedData& data, hkJob& queuedJob,
                                  hkJob& jobOut);
    // The queue's finish rule (called under its lock): the last jacobian job of an island
    // starts the island's solve; 0 when it wrote that job.
    static int onDynamicsJobFinished(hkJobThreadQueue& queue, hkJobThreadQueue::SharedData& data,
                                     const hkJob& finishedJob, hkJobThreadQueue::NewJob& newJobOut);

    MtEntityEntityBroadPhaseListener m_entityEntityListener;
    MtPhantomBroadPhaseListener m_phantomListener;
    MtBroadPhaseBorderListener m_borderListener;
    bool m_stepInProgress = false;
    // Set by the step's begin when time-of-impact narrow phases run as jobs (the queue's
    // more-jobs-may-arrive flag is set with it); cleared at the step's end. Only the stepping
    // thread reads and writes it.
    bool m_stepInProgressToiJobs = false;
    hkArray<hkpBroadPhasePair> m_addedPairs;
    hkCriticalSection m_addedPairsLock;
    hkArray<hkpBroadPhasePair> m_removedPairs;
    hkCriticalSection m_removedPairsLock;
    // Islands with at least this many entities or constraints are solved through jacobian tasks.
    int m_multithreadConfig = DEFAULT_MULTITHREAD_CONFIG;
    int m_minBodiesForThreads = DEFAULT_MIN_BODIES_FOR_THREADS;
    // Set by the step's begin before any other thread may join the step.
    std::atomic<bool> m_stepSpread{false};
    // Odd while the jobs of a step that stepDeltaTime keeps on its first thread run; the other
    // callers of that step wait for it to turn even.
    std::atomic<unsigned> m_aloneJobsPhase{0};
    hkSemaphore m_stepSemaphore;
    hkCriticalSection m_threadTokenLock;
    int m_numThreadTokens = 0;
    bool m_stepReleased = false;
    hkSemaphore m_jobQueueSemaphore; // the queue's semaphore A
    hkJobThreadQueue m_jobQueue;
    // Islands collide in parallel: the broadphase serialises its own updates on its lock, agents
    // are created and removed and contact constraints enter and leave islands under the world's
    // constraint-update lock, and time-of-impact events are added under this lock.
    hkCriticalSection m_toiEventLock;
    // The impulse-limit-breach and island post-collide callbacks of islands are called one
    // island at a time.
    hkCriticalSection m_callbackLock;
    // Taken by the phantom and border listeners around their work.
    hkCriticalSection m_listenerLock;
    int m_numActiveIslandsAtStepBegin = 0;
    int m_numInactiveIslandsAtStepBegin = 0;

private:
    // The job bodies; each returns what the island's next job needs.
    enum IntegrateOutcome : int { INTEGRATE_STAYS_ACTIVE = 0, INTEGRATE_MAY_DEACTIVATE = 1, INTEGRATE_CHAINED = 2 };
    // Islands split off the island after its integration are appended to newIslandsOut.
    // An island solved through jacobian tasks returns INTEGRATE_CHAINED with its task.
    int integrateJob(hkpDynamicsJobContext& context, hkpSimulationIsland* island,
                     hkArray<hkpSimulationIsland*>& newIslandsOut, hkpIslandIntegrateTask*& chainedTaskOut);
    // The split check of an integrate job: advances the island's frame counter; a sparse island
    // is regrouped every eighth step (every fourth once it is big enough and no longer
    // sparse), another one every eighth step when a split was requested.
    bool wantsSplit(hkpSimulationIsland* island) const;
    // Splits the island and appends the new islands to the world's active islands.
    void splitIslandInJob(hkpSimulationIsland* island, hkArray<hkpSimulationIsland*>& newIslands);
    // An island of at least the multithread configuration's size: its buffer and partition into
    // jacobian tasks, and the jobs building its accumulators; then (the finish rule) the
    // constraints' callbacks, one job per jacobian task building its rows into its segment, and
    // the island's solve.
    // With split set the island is also split in this step, by a job of its own once the rows
    // are built; the task then keeps a copy of the island's entity array for its jobs.
    hkpIslandIntegrateTask* setupJacobianJobs(hkpSimulationIsland* island, bool split);
    // The island's whole stream solved, exported and its motions integrated; the task's records
    // are released. True when the island may deactivate.
    bool solveAndExportJob(hkpIslandIntegrateTask* task);
    // One chunk or one batch of a solver stage (gravity, a batch's solve pass, velocity
    // integration, motion integration, a batch's export).
    void solverStageJob(struct hkpSolverStageJob& job);
    // The queue's hand-out rule for the solver stages: one chunk of 128 or one batch per take.
    static int takeSolverStageJob(hkJob& queuedJob, hkJob& jobOut);
    // After a chained solve: reports the impulse-limit breaches of the island's exports at once.
    void reportBreaches(hkpIslandIntegrateTask* task);
    static void releaseIntegrateTask(hkpIslandIntegrateTask* task);
    // The island's broadphase update. The broadphase is one structure that every island's
    // update writes to: updates made by different threads one after the other would pass its
    // memory from processor to processor each time. So a job only hands in its island's boxes;
    // whichever thread finds the broadphase free applies every update handed in so far, one
    // after the other, and queues the narrow-phase job of each island that has agents (one
    // job, or one cut into pieces with a collide task when the agents fill more than the
    // world's maxSectorsPerCollideTask sectors).
    //
    // The updates of the step's islands are applied in the order of the islands, whichever
    // threads integrate them: bodies with equal broadphase coordinates (a lattice of bodies, a
    // row of parked cars) then keep their order in the broadphase from step to step, and an
    // update passes only the ends that really changed places; in an order changing from step to
    // step each body would pass most of the ends equal to its own.
    //
    // The boxes come gathered by the island's integrate job (with those of the islands split off
    // it, which are updated just before it) and take the island's slot; when null they are
    // gathered here and applied as soon as possible (the islands solved through jacobian tasks,
    // whose slots their integrate jobs gave up).
    void broadphaseJob(hkpSimulationIsland* island, bool mayDeactivate, hkpBroadphaseBoxes* boxes, int slot);
    // With few step islands per thread (at most kHandInIslandsPerThread) the thread that
    // integrated an island runs its broadphase job at once instead of queueing it: it hands in
    // the boxes and applies the updates that are ready when it finds the broadphase free. With
    // more, the queued jobs go to the thread of token 1 first, which then keeps the broadphase
    // in its caches while the others integrate. A single thread always queues them.
    static constexpr int kHandInIslandsPerThread = 4;
    bool handsInBroadphaseAtOnce() const;
    // The swept boxes of the island's bodies, for its broadphase update.
    hkpBroadphaseBoxes* gatherBoxes(hkpSimulationIsland* island);
    // Gives up the slot of a step island whose update comes without one.
    void skipBroadphaseSlot(int slot);
    void applyBroadphaseRequests();
    // Moves the updates that may be applied now into batch, in their order (the caller holds
    // the request lock).
    void takeReadyBroadphaseRequests(hkArray<hkpBroadphaseBoxes*>& batch);
    bool broadphaseRequestsReady() const;
    bool makeNarrowphaseJob(hkpSimulationIsland* island, hkJob& jobOut);
    // Processes the job's agents with a deferred constraint owner; without a collide task the
    // owner's changes are applied under the world's constraint-update lock at the end, else
    // they are left in the piece's result.
    void narrowphaseJob(hkpDynamicsJobContext& context, const struct hkpNarrowphaseJob& job);
    // Applies every piece's result to the island under the constraint-update lock and frees the
    // collide task.
    void postCollideJob(hkpSimulationIsland* island, struct hkpCollideTask* task);
    // The island's post-collide listeners, once its narrow phase is complete (as the
    // single-threaded collide calls them after each island's narrow phase, and not once memory
    // ran out); islands of different threads call them one at a time.
    void fireIslandPostCollide(hkpSimulationIsland* island);
    // The world's out-of-memory flag, which narrow-phase jobs of several threads may set.
    bool outOfMemory() const;
    void setOutOfMemory();
    void narrowphaseToiJob(const struct hkpNarrowphaseToiJob& job);
    // Posts the entries as time-of-impact narrow-phase jobs, runs jobs until they are done and
    // applies their constraint changes.
    void collideAgentsInToiJobs(hkpAgentNnEntry* const* entries, int count, const hkpProcessCollisionInput& input,
                                hkpSimulationIsland* island, bool useToiQuality);

public:
    // What the jobs one thread takes in one call of processJobs share, made once from the
    // thread memory instead of for every job: the world, the simulation, the thread type, a
    // copy of the world's collision input (with the step's times) and the jacobian build input
    // of the world's solver values and step times.
    static hkpDynamicsJobContext* initJobContext(hkpWorld* world, hkpMultiThreadedSimulation* simulation, int threadType);
    static void releaseJobContext(hkpDynamicsJobContext* context);
    static struct hkpCollideTask* createCollideTask(int numPieces);
    static void destroyCollideTask(struct hkpCollideTask* task);

private:
    // The deferred pairs: duplicates dropped, oriented and sorted by body uids, then applied.
    void processDeferredPairs();

    hkpStepTimes m_stepTimes{};
    // The active islands at the step's begin, in order: integrate jobs name islands by index.
    hkArray<hkpSimulationIsland*> m_stepIslands;
    // Broadphase updates handed in and not yet applied: those without a slot, and the slots.
    hkCriticalSection m_broadphaseRequestLock;
    hkArray<hkpBroadphaseBoxes*> m_broadphaseRequests;
    // One slot per step island, in the islands' order: null until its update is handed in, or
    // the skipped mark; the updates before m_nextBroadphaseSlot are applied.
    hkArray<hkpBroadphaseBoxes*> m_broadphaseSlots;
    int m_nextBroadphaseSlot = 0;
    // Broadphase jobs between their start and the hand-in of their boxes.
    std::atomic<int> m_broadphaseJobsGathering{0};
    // The step's islands are dealt into one range per thread that took part in the last steps
    // (range r holds the islands r, r + R, r + 2R, ... of R ranges; m_rangeNext and m_rangeEnd
    // count within the range): a thread takes the islands of its own range first, so that an
    // island's bodies stay in one processor's caches from step to step, and the islands are
    // integrated about in their order, the order their broadphase updates are applied in; a
    // thread whose range is done takes from the front of the fullest other range (a range's
    // first island taken last, by a thread that is late or missing, would hold back the
    // broadphase updates of all the islands after it to the step's end). Changed under the job
    // queue's lock.
    hkArray<int> m_rangeNext;
    hkArray<int> m_rangeEnd;
    bool takesPartInStep(int threadToken) const
    {
        return threadToken == 0 ||
               (m_stepSpread.load(std::memory_order_acquire) && threadToken < m_stepThreadCap);
    }
    // The most threads the step begun last may use; set by its begin before it is opened.
    int m_stepThreadCap = 1;
    std::atomic<int> m_threadsInStep{0};
    // The highest thread token that processed jobs so far.
    std::atomic<int> m_highestToken{0};
    // The world's collision input as the step's begin leaves it, copied into the job context of
    // every thread that joins the step's jobs: the world's own input is written by the thread
    // applying broadphase updates (new agents get their quality through it) while other threads
    // join. Made on the first step.
    hkpDynamicsJobContext* m_stepJobContext = nullptr;
};
