#pragma once
// Cutting an island's constraints into jacobian tasks and solver batches. A jacobian task holds
// up to 144 constraints whose jacobians it builds into its own segment of the schema area, so
// that tasks can be built on different threads. Each task also becomes a solver batch; batches
// are gathered into groups whose batches touch disjoint bodies of the island, so that the
// batches of one group can be solved at the same time. A constraint whose body was taken by an
// earlier batch of the sweep waits for the next sweep (and group).
#include <atomic>
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpConstraintInstance;
class hkpEntity;
class hkpSimulationIsland;
struct hkpConstraintInternal;
class hkTransform;
struct hkpIslandIntegrateTask;

// One constraint of a jacobian task: what its build reads.
struct hkpJacobianTaskSlot {
    const void* m_atoms;
    hkpConstraintInstance* m_instance;
    void* m_runtime;
    const hkTransform* m_transformA;
    const hkTransform* m_transformB;
    uint16_t m_atomsSize;
    uint16_t m_callbackRequestAndPriority; // the record's two bytes, kept for inspection only
    uint16_t m_accumulatorIndexA;          // entity index in the island + 1; 0 is the fixed body
    uint16_t m_accumulatorIndexB;
};

struct hkpJacobianTask {
    enum : int { MAX_CONSTRAINTS = 144 };
    hkpJacobianTask* m_next;
    hkpIslandIntegrateTask* m_task;
    hkpBodyAccumulator* m_accumulators;
    uint8_t* m_schemaStart;
    uint8_t* m_schemaEnd;
    int m_numConstraints;
    hkpJacobianTaskSlot m_slots[MAX_CONSTRAINTS];
};

struct hkpSolverBatch {
    hkpSolverBatch* m_next;
    hkpIslandIntegrateTask* m_task;
    hkpBodyAccumulator* m_accumulators;
    uint8_t* m_schemaStart;
    float* m_tempsStart;
    int m_schemaBytes;
    int m_tempBytes;
    uint8_t m_lastInGroup;
    uint16_t m_nextGroupSize;      // batches in the group after this one's (0 on the last group)
    hkpSolverBatch* m_nextGroupHead;
};

// What an island's integration as a chain of jobs keeps about the island's solve while its jobs
// run: the solver buffer, the partitioning's lists and the count of jobs still building.
struct hkpIslandIntegrateTask {
    hkpSimulationIsland* m_island = nullptr;
    int m_pendingJobs = 0; // changed only under the job queue's lock
    uint8_t* m_buffer = nullptr;
    int m_bufferSize = 0;
    // The whole stream's header table (one entry per 16 schema bytes, unused entries empty);
    // each jacobian task fills the part that lies at its segment's offset / 16.
    hkpJacobianHeaderTable m_headers;
    hkpBodyAccumulator* m_accumulators = nullptr; // the fixed body's accumulator first
    hkpBodyAccumulator* m_accumulatorsEnd = nullptr;
    uint8_t* m_schemas = nullptr;
    float* m_temps = nullptr;
    int m_numGravityChunks = 0;
    int m_numVelocityChunks = 0;
    uint8_t m_solveAsOneJob = 0;
    hkpJacobianBuildInput m_buildInput;
    hkpJacobianTask* m_jacobianTasks = nullptr;
    int m_numJacobianTasks = 0;
    const hkpConstraintInternal** m_callbackConstraints = nullptr;
    int m_numCallbackConstraints = 0;
    hkpSolverBatch* m_solverBatches = nullptr;
    int m_firstBatchGroupSize = 0;
    // Cleared when an integrate-motions chunk reports bodies that moved lately (5 or fewer
    // inactive frames); changed only under the job queue's lock.
    uint8_t m_mayDeactivate = 1;
    // The bodies the island's jobs integrate. When the island is split during its solve they
    // are a copy owned by the task, since the split rewrites the island's own array.
    hkpEntity* const* m_entities = nullptr;
    int m_numEntities = 0;
    bool m_ownsEntities = false;
    int m_numSolverElemTemps = 0;
    // Set when the island is also split in this step, by a job of its own once its rows are
    // built; the islands it makes collide with jobs of their own.
    uint8_t m_splitCheck = 0;
    hkArray<hkpSimulationIsland*> m_splitIslands;
    // The end of the solve and the split (when there is one) both come before the island's
    // collision; changed only under the job queue's lock.
    int m_pendingFinishPieces = 0;
    // The broadphase jobs of the island and of the islands split off it that have not yet let
    // go of the task; the last one releases it.
    std::atomic<int> m_broadphaseCountdown{0};
};

namespace hkpJacobianTasks {

struct TaskList {
    hkpJacobianTask* m_first = nullptr;
    int m_numTasks = 0;
    const hkpConstraintInternal** m_callbackConstraints = nullptr;
    int m_numCallbackConstraints = 0;
    // The schema and temp bytes the tasks take from the regions' starts. Conflicting constraints
    // make small tasks, each with its terminating record and temp alignment, so this can exceed
    // an estimate made from the constraint count alone: the buffer must hold it.
    int m_schemaBytes = 0;
    int m_tempBytes = 0;
};
struct BatchList {
    hkpSolverBatch* m_first = nullptr;
    int m_firstGroupSize = 0;
};

// Partitions the island's constraints (task's accumulators, schemas and temps must be set);
// sets every entity's solverData to 128 x (index + 1) and fills the task's lists and, when
// batches are used, its accumulator end and chunk counts. A constraint whose record asks for
// any callback (new contact points, setup in the solver or a setup callback) is listed for the
// callbacks job. Blocks come from the thread memory; releaseTasks gives them back.
void buildJacobianTasks(hkpSimulationIsland* island, bool forceCoherentOrdering, hkpIslandIntegrateTask* task,
                        TaskList& outTasks, BatchList& outBatches);

// Builds one task's jacobians into its segment: the end record at the cursor, or, when the
// island is solved as one stream and another task follows, a goto record to the next segment.
// Returns the cursor (where that record was written). When the build input names the task's
// integrate task's header table, the task fills its own part of it.
uint8_t* buildJacobianTask(const hkpJacobianTask& jobTask, const hkpJacobianBuildInput& buildInput,
                           bool solveAsOneJob);

// Frees the task's jacobian tasks, solver batches and callback array.
void releaseTasks(hkpIslandIntegrateTask* task);

} // namespace hkpJacobianTasks
