/*
 * Splits an island's constraints into tasks of bounded size and, unless one constraint forces a
 * single stream, into solver batches that can run side by side. buildJacobianTasks numbers the
 * bodies, collects the constraint records and sweeps over them, while the Partition state closes
 * each full task and hands it a consecutive slice of the schema and temp regions.
 * buildJacobianTask later fills one such slice, reading just its own slots, the shared build input
 * and its own part of the header table. The lists hang on the hkpIslandIntegrateTask, which has to
 * carry its region pointers before partitioning and gives the lists back through releaseTasks.
 */
#include "physics/dynamics/world/hkpJacobianTask.h"

#include <cstring>
#include <initializer_list>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkpMotion.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpJacobianSchema.h"

namespace hkpJacobianTasks {

namespace {

// Body indices are 16 bits wide and this value is reserved, so real indices may run from 0 to
// 65534.
constexpr uint16_t OUTSIDE = 0xFFFF;
constexpr int MEMORY_CLASS_CALLBACKS = 3;
constexpr int MEMORY_CLASS_TASKS = 0;

// Points at a record inside an entity's own constraint list, so those lists must not change until
// the partitioning has copied what it needs into the task slots.
struct Entry {
    const hkpConstraintInternal* m_record;
    uint16_t m_bodyA; // index in the island, OUTSIDE for the fixed body or another island's
    uint16_t m_bodyB;
};

// The partitioning's running state: the open task, the offsets into the two regions and the
// lists built so far.
struct Partition {
    hkpSimulationIsland* m_island;
    hkpIslandIntegrateTask* m_task;
    bool m_useBatches;
    hkArray<Entry> m_open;
    // Both offsets count bytes from the starts of their regions and only grow, so consecutive
    // tasks get consecutive slices and the final values are the totals used.
    int m_schemaOffset = 0;
    int m_tempOffset = 0;
    hkpJacobianTask* m_lastTask = nullptr;
    hkArray<hkpSolverBatch*> m_batches;
    hkArray<int> m_batchSweeps;
    TaskList* m_tasks;

    // Turns the open entries into a finished task: links it behind the previous one, copies what
    // the build needs out of each record, reserves its slice of both regions and, when batches are
    // used, adds a batch over the same slice. Expects at least one open entry and leaves the open
    // list empty for the next task.
    void closeTask(int sweep)
    {
        auto* t = static_cast<hkpJacobianTask*>(
            hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkpJacobianTask)), MEMORY_CLASS_TASKS));
        t->m_next = nullptr;
        t->m_task = m_task;
        t->m_accumulators = m_task->m_accumulators;
        t->m_numConstraints = m_open.getSize();
        if (m_lastTask) {
            m_lastTask->m_next = t;
        } else {
            m_tasks->m_first = t;
        }
        m_lastTask = t;
        m_tasks->m_numTasks += 1;

        // Remembered before the loop advances the offsets, since the task's and the batch's
        // pointers and byte counts are measured from here.
        const int schemaStart = m_schemaOffset;
        const int tempStart = m_tempOffset;
        for (int i = 0; i < m_open.getSize(); ++i) {
            const Entry& e = m_open[i];
            const hkpConstraintInternal& rec = *e.m_record;
            hkpJacobianTaskSlot& s = t->m_slots[i];
            s.m_atoms = rec.m_atoms;
            s.m_instance = rec.m_constraint;
            s.m_runtime = rec.m_runtime;
            s.m_transformA = &rec.m_entities[0]->getMotion()->getMotionState()->m_transform;
            s.m_transformB = &rec.m_entities[1]->getMotion()->getMotionState()->m_transform;
            s.m_atomsSize = rec.m_atomsSize;
            // The request sits in the low byte and the priority in the high one: request 0x02 with
            // priority 3 is stored as 0x0302.
            s.m_callbackRequestAndPriority = uint16_t(rec.m_callbackRequest | (uint16_t(rec.m_priority) << 8));
            // Outside bodies become the fixed body's accumulator (0xFFFF + 1 wraps to 0).
            s.m_accumulatorIndexA = uint16_t(e.m_bodyA + 1);
            s.m_accumulatorIndexB = uint16_t(e.m_bodyB + 1);
            // The slice is sized from what the record declares, before any row exists. The later
            // build must not write more than this for the constraint, or it would run into the
            // next task's segment.
            m_schemaOffset += rec.m_sizeOfSchemas;
            m_tempOffset += 4 * rec.m_numSolverElemTemps;
        }
        // Room for the task's terminating record; temps of the next task start 16-aligned.
        m_schemaOffset += 16;
        // Rounds up to a multiple of 16: 40 bytes of temps become 48, while 48 stays 48.
        m_tempOffset = (m_tempOffset + 15) & ~15;
        // The next task's segment starts exactly at this end, which is what lets a single stream
        // jump from one segment to the next.
        t->m_schemaStart = m_task->m_schemas ? m_task->m_schemas + schemaStart : nullptr;
        t->m_schemaEnd = m_task->m_schemas ? m_task->m_schemas + m_schemaOffset : nullptr;

        if (m_useBatches) {
            auto* b = static_cast<hkpSolverBatch*>(
                hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkpSolverBatch)), MEMORY_CLASS_TASKS));
            b->m_next = nullptr;
            b->m_task = m_task;
            b->m_accumulators = m_task->m_accumulators;
            b->m_schemaStart = t->m_schemaStart;
            // The offset counts bytes but m_temps is a float pointer, hence the division by 4.
            b->m_tempsStart = m_task->m_temps ? m_task->m_temps + tempStart / 4 : nullptr;
            b->m_schemaBytes = m_schemaOffset - schemaStart;
            b->m_tempBytes = m_tempOffset - tempStart;
            b->m_lastInGroup = 0;
            b->m_nextGroupSize = 0;
            b->m_nextGroupHead = nullptr;
            // The chain runs through all batches across group borders; m_lastInGroup, set later by
            // linkGroups, is what tells a reader of the chain where a group stops.
            if (!m_batches.isEmpty()) {
                m_batches.back()->m_next = b;
            }
            m_batches.pushBack(b);
            m_batchSweeps.pushBack(sweep);
        }
        m_open.clear();
    }

    // Links the batches into groups (one group per sweep that produced batches).
    void linkGroups(BatchList& out)
    {
        // Works on the finished batch list, because a group's size is known only once the
        // following sweep has begun. Batches from sweeps 0, 0, 1 give starts 0, 2, 3: the first
        // two get next size 1 and batch 2 as next head, the second is marked last in its group,
        // and batch 2 gets size 0 and no next head.
        const int n = m_batches.getSize();
        if (n == 0) {
            return;
        }
        out.m_first = m_batches[0];
        // Group starts.
        hkArray<int> starts;
        for (int i = 0; i < n; ++i) {
            if (i == 0 || m_batchSweeps[i] != m_batchSweeps[i - 1]) {
                starts.pushBack(i);
            }
        }
        // The end position closes the list, so that the last group's size comes from the same
        // subtraction as the others.
        starts.pushBack(n);
        out.m_firstGroupSize = starts[1] - starts[0];
        for (int g = 0; g + 1 < starts.getSize(); ++g) {
            const bool last = g + 2 == starts.getSize();
            const int nextSize = last ? 0 : starts[g + 2] - starts[g + 1];
            hkpSolverBatch* nextHead = last ? nullptr : m_batches[starts[g + 1]];
            for (int i = starts[g]; i < starts[g + 1]; ++i) {
                // Stored in every batch of the group, since any of them may be the last to finish
                // and its finished job is the one that starts the next group.
                m_batches[i]->m_nextGroupSize = uint16_t(nextSize);
                m_batches[i]->m_nextGroupHead = nextHead;
            }
            m_batches[starts[g + 1] - 1]->m_lastInGroup = 1;
        }
    }
};

} // namespace

// Works in three passes: number the bodies, sort the records into normal and high priority, then
// sweep over each list until it is empty. The first entry of a sweep meets cleared marks and is
// always taken, so every sweep shrinks the list and the loop ends.
void buildJacobianTasks(hkpSimulationIsland* island, bool forceCoherentOrdering, hkpIslandIntegrateTask* task,
                        TaskList& outTasks, BatchList& outBatches)
{
    hkMonitorStream::timerBegin("TtBuildJacTask");
    outTasks = TaskList{};
    outBatches = BatchList{};
    hkpEntity* const* entities = island->m_entities.begin();
    const int count = island->m_entities.getSize();

    // Every island entity gets its accumulator offset first, so that the other side of a
    // constraint is known whichever of the two comes first in the island.
    for (int i = 0; i < count; ++i) {
        // Offset 0 is left to the fixed body: body 0 gets 128, body 1 gets 256.
        const uint32_t offset = uint32_t(128 * (i + 1));
        // Writes only on a change, so the memory of bodies that kept their place is not dirtied.
        if (entities[i]->m_solverData != offset) {
            entities[i]->m_solverData = offset;
        }
    }
    // The island is checked first because a body of another island carries an offset that counts
    // within that island. The offset is then turned back into an index: 384 / 128 - 1 = 2.
    auto indexOf = [island](const hkpEntity* e) -> uint16_t {
        if (e->m_simulationIsland != island) {
            return OUTSIDE;
        }
        return uint16_t(e->m_solverData / 128 - 1);
    };

    hkArray<Entry> normal, high;
    hkArray<const hkpConstraintInternal*> callbacks;
    uint8_t solveAsOneJob = 0;
    const uint8_t callbackBits = hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                                 hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY |
                                 hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK;
    for (int i = 0; i < count; ++i) {
        for (const hkpConstraintInternal& rec : entities[i]->m_constraintsMaster) {
            Entry e;
            e.m_record = &rec;
            const uint16_t self = uint16_t(i);
            const uint16_t other = indexOf(rec.getOtherEntity(entities[i]));
            // The entity whose list is walked is the record's master, and m_whoIsMaster tells
            // whether it is body A or body B. Mixing the two up would swap the constraint's
            // accumulators.
            e.m_bodyA = rec.m_whoIsMaster == 0 ? self : other;
            e.m_bodyB = rec.m_whoIsMaster == 0 ? other : self;
            if (rec.m_callbackRequest & callbackBits) {
                callbacks.pushBack(&rec);
            }
            // High-priority constraints are partitioned after the normal ones, so their rows come
            // later in the stream and their batches in later groups.
            if (rec.m_priority >= hkpConstraintInstance::PRIORITY_TOI_HIGHER) {
                high.pushBack(e);
            } else {
                normal.pushBack(e);
            }
            // A single record of this kind is enough to have the whole island solved as one
            // stream, without batches.
            if (rec.m_isNormalType == 0) {
                solveAsOneJob = 1;
            }
        }
    }
    task->m_solveAsOneJob = solveAsOneJob;
    hkMonitorStream::addValue("MiNumEntities", float(count));
    hkMonitorStream::addValue("MiNumConstraints", float(island->m_numConstraints));
    hkMonitorStream::addValue("MiNumJacobians", float(island->m_constraintInfo.m_numSolverResults));

    Partition p;
    p.m_island = island;
    p.m_task = task;
    p.m_useBatches = solveAsOneJob == 0;
    p.m_tasks = &outTasks;
    hkArray<int> marks;
    marks.setSize(count, 0);
    int sweep = 0;
    hkArray<Entry> next;
    // The sweep number keeps counting from the normal list into the high one, so the two never
    // share a group.
    for (hkArray<Entry>* array : {&normal, &high}) {
        hkArray<Entry>& current = *array;
        while (!current.isEmpty()) {
            for (int i = 0; i < count; ++i) {
                marks[i] = 0;
            }
            // A mark of 0 means the body is untouched in this sweep; otherwise it is the number of
            // the batch that took it. When batches are off this number stays 1, no conflict can
            // arise, and each list is used up in one sweep of tasks filled to the maximum.
            int batchMark = 1;
            next.clear();
            for (int k = 0; k < current.getSize(); ++k) {
                const Entry& e = current[k];
                if (p.m_open.getSize() == hkpJacobianTask::MAX_CONSTRAINTS) {
                    p.closeTask(sweep);
                    if (p.m_useBatches) {
                        ++batchMark;
                    }
                }
                // With coherent ordering a sweep ends at its first full batch. The rest, from the
                // current constraint on, moves to the next sweep in unchanged order instead of
                // being picked over for entries without conflict.
                if (forceCoherentOrdering && batchMark > 1) {
                    for (int j = k; j < current.getSize(); ++j) {
                        next.pushBack(current[j]);
                    }
                    break;
                }
                const int markA = e.m_bodyA == OUTSIDE ? 0 : marks[e.m_bodyA];
                const int markB = e.m_bodyB == OUTSIDE ? 0 : marks[e.m_bodyB];
                // Sharing a body inside one batch is fine, as a batch is solved by one thread. If
                // batch 1 took body 7, a constraint between 7 and 9 met during batch 2 is put off,
                // and body 9 stays unmarked for others. Outside bodies read as 0 and never
                // conflict.
                if ((markA != 0 && markA != batchMark) || (markB != 0 && markB != batchMark)) {
                    next.pushBack(e);
                    continue;
                }
                p.m_open.pushBack(e);
                if (e.m_bodyA != OUTSIDE) {
                    marks[e.m_bodyA] = batchMark;
                }
                if (e.m_bodyB != OUTSIDE) {
                    marks[e.m_bodyB] = batchMark;
                }
            }
            // Closed even when partly filled, because a task belongs to exactly one sweep and the
            // marks are about to be reset.
            if (!p.m_open.isEmpty()) {
                p.closeTask(sweep);
            }
            // The postponed entries become the list of the next sweep; the used-up list lands in
            // next and is cleared when that sweep begins.
            current.swap(next);
            ++sweep;
        }
    }

    if (p.m_useBatches) {
        p.linkGroups(outBatches);
        task->m_accumulatorsEnd = task->m_accumulators
                                      ? reinterpret_cast<hkpBodyAccumulator*>(
                                            reinterpret_cast<uint8_t*>(task->m_accumulators) + (count + 1) * 128)
                                      : nullptr;
        // Counts the chunks of 128 over count + 1 accumulators: 127 bodies need one, 128 bodies
        // need two because of the fixed body.
        task->m_numGravityChunks = (count >> 7) + 1;
        task->m_numVelocityChunks = (count >> 7) + 1;
    }
    if (!callbacks.isEmpty()) {
        const int bytes = callbacks.getSize() * int(sizeof(const hkpConstraintInternal*));
        auto** list = static_cast<const hkpConstraintInternal**>(
            hkThreadMemory::getInstance().allocateBlock(bytes, MEMORY_CLASS_CALLBACKS));
        // Only the pointers are copied, so the records themselves must stay where they are until
        // the callbacks have run.
        std::memcpy(static_cast<void*>(list), callbacks.begin(), size_t(bytes));
        outTasks.m_callbackConstraints = list;
        outTasks.m_numCallbackConstraints = callbacks.getSize();
    }
    outTasks.m_schemaBytes = p.m_schemaOffset;
    outTasks.m_tempBytes = p.m_tempOffset;

    // From here on the task owns the lists; releaseTasks finds them, and the size of the callback
    // array, through these fields.
    task->m_jacobianTasks = outTasks.m_first;
    task->m_numJacobianTasks = outTasks.m_numTasks;
    task->m_callbackConstraints = outTasks.m_callbackConstraints;
    task->m_numCallbackConstraints = outTasks.m_numCallbackConstraints;
    task->m_solverBatches = outBatches.m_first;
    task->m_firstBatchGroupSize = outBatches.m_firstGroupSize;
    hkMonitorStream::timerEnd("Et");
}

uint8_t* buildJacobianTask(const hkpJacobianTask& jobTask, const hkpJacobianBuildInput& buildInput,
                           bool solveAsOneJob)
{
    // A private copy, since the loop rewrites its accumulator, transform and runtime fields for
    // each constraint while other threads may build from the same shared input.
    hkpJacobianBuildInput in = buildInput;
    hkpJacobianHeaderTable part;
    const hkpIslandIntegrateTask* owner = jobTask.m_task;
    if (owner && buildInput.m_headerTable == &owner->m_headers && owner->m_headers.m_entries) {
        // At most one header per 16 schema bytes: the segment's offset / 16 starts its part.
        const uint32_t first = uint32_t((jobTask.m_schemaStart - owner->m_schemas) / 16);
        // Tasks built at the same time thus write to separate ranges of the table. A segment 320
        // bytes into the schemas starts at entry 20, and one of 160 bytes gets 10 entries.
        part.m_indexBase = first;
        part.m_entries = owner->m_headers.m_entries + first;
        part.m_capacity = uint32_t((jobTask.m_schemaEnd - jobTask.m_schemaStart) / 16);
        in.m_headerTable = &part;
    }
    uint8_t* cursor = jobTask.m_schemaStart;
    for (int i = 0; i < jobTask.m_numConstraints; ++i) {
        const hkpJacobianTaskSlot& s = jobTask.m_slots[i];
        in.m_accumulatorA = jobTask.m_accumulators + s.m_accumulatorIndexA;
        in.m_accumulatorB = jobTask.m_accumulators + s.m_accumulatorIndexB;
        in.m_transformA = s.m_transformA;
        in.m_transformB = s.m_transformB;
        in.m_constraintInstance = s.m_instance;
        in.m_runtime = s.m_runtime;
        in.m_runtimeCopy = s.m_runtime;
        in.m_accumulatorIndexA = s.m_accumulatorIndexA;
        in.m_accumulatorIndexB = s.m_accumulatorIndexB;
        const auto* first = static_cast<const hkpConstraintAtom*>(s.m_atoms);
        // The type of the first atom picks the builder. A null atom pointer goes to the general
        // one with the stored size.
        if (first && first->m_type == hkpConstraintAtom::TYPE_CONTACT) {
            hkpJacobianBuilder::buildContactJacobians(reinterpret_cast<const hkpSimpleContactConstraintAtom*>(first), in,
                                                      true, cursor);
        } else {
            hkpJacobianBuilder::buildFromAtoms(s.m_atoms, s.m_atomsSize, in, cursor);
        }
    }
    // The offset is counted from the cursor, where the goto itself is written: with the cursor at
    // 400 and the segment ending at 480 it is 80. In the other branch 16 zero bytes end the
    // stream, filling the room closeTask reserved.
    if (solveAsOneJob && jobTask.m_next && jobTask.m_schemaEnd > cursor) {
        hkpJacobianSchema::Goto g{};
        g.m_type = uint8_t(hkpJacobianSchema::SCHEMA_GOTO);
        g.m_offset = int32_t(jobTask.m_schemaEnd - cursor);
        std::memcpy(cursor, &g, sizeof(g));
    } else {
        std::memset(cursor, 0, 16);
    }
    return cursor;
}

// Block sizes and memory classes must match those of the allocations above. Each successor is read
// before its block is given back, and the fields are reset at the end, so a second call finds
// nothing to free.
void releaseTasks(hkpIslandIntegrateTask* task)
{
    hkThreadMemory& tm = hkThreadMemory::getInstance();
    for (hkpJacobianTask* t = task->m_jacobianTasks; t;) {
        hkpJacobianTask* next = t->m_next;
        tm.deallocateBlock(t, int(sizeof(hkpJacobianTask)), MEMORY_CLASS_TASKS);
        t = next;
    }
    for (hkpSolverBatch* b = task->m_solverBatches; b;) {
        hkpSolverBatch* next = b->m_next;
        tm.deallocateBlock(b, int(sizeof(hkpSolverBatch)), MEMORY_CLASS_TASKS);
        b = next;
    }
    if (task->m_callbackConstraints) {
        tm.deallocateBlock(const_cast<hkpConstraintInternal**>(task->m_callbackConstraints),
                           task->m_numCallbackConstraints * int(sizeof(const hkpConstraintInternal*)),
                           MEMORY_CLASS_CALLBACKS);
    }
    task->m_jacobianTasks = nullptr;
    task->m_numJacobianTasks = 0;
    task->m_solverBatches = nullptr;
    task->m_firstBatchGroupSize = 0;
    task->m_callbackConstraints = nullptr;
    task->m_numCallbackConstraints = 0;
}

} // namespace hkpJacobianTasks
