#pragma once
// The jobs of the multithreaded simulation: 128-byte records handed out by the SDK job queue.
// Every job starts with its type, a 16-bit field, the island it works on and the island's
// integrate task; the payload of its type follows. Records hold native pointers and are only
// ever copied inside one process.
#include <cstdint>
#include <cstring>

#include "physics/base/thread/hkJobThreadQueue.h"

class hkpSimulationIsland;
struct hkpIslandIntegrateTask;

enum hkpDynamicsJobType : uint16_t {
    JOB_INTEGRATE = 0,
    JOB_BUILD_ACCUMULATORS = 1,
    JOB_SETUP_DONE = 2,
    JOB_CONSTRAINT_CALLBACKS = 3,
    JOB_BUILD_JACOBIANS = 4,
    JOB_SPLIT_ISLAND = 5,
    JOB_SOLVE_AND_EXPORT = 6,
    JOB_APPLY_GRAVITY = 7,
    JOB_SOLVE = 8,
    JOB_INTEGRATE_VELOCITIES = 9,
    JOB_EXPORT = 10,
    JOB_INTEGRATE_MOTIONS = 11,
    JOB_BROADPHASE = 12,
    JOB_NARROWPHASE = 13,
    JOB_POST_COLLIDE = 14,
    JOB_NARROWPHASE_TOI = 15,
};

// The common header of every job.
struct hkpDynamicsJobHeader {
    uint16_t m_jobType;
    uint16_t m_field;
    uint32_t m_padding;
    hkpSimulationIsland* m_island;
    hkpIslandIntegrateTask* m_task;

    explicit hkpDynamicsJobHeader(hkpDynamicsJobType type, hkpSimulationIsland* island = nullptr,
                                  hkpIslandIntegrateTask* task = nullptr)
        : m_jobType(type), m_field(0), m_padding(0), m_island(island), m_task(task)
    {
    }
};
static_assert(sizeof(hkpDynamicsJobHeader) == 24, "job header");

// Any job: the header and its type's payload.
struct alignas(16) hkpDynamicsJob : hkpDynamicsJobHeader {
    unsigned char m_payload[128 - 24];

    explicit hkpDynamicsJob(hkpDynamicsJobType type, hkpSimulationIsland* island = nullptr,
                            hkpIslandIntegrateTask* task = nullptr)
        : hkpDynamicsJobHeader(type, island, task)
    {
        std::memset(m_payload, 0, sizeof(m_payload));
    }
};
static_assert(sizeof(hkpDynamicsJob) == 128, "a dynamics job fills one queue record");

// JOB_INTEGRATE: the active islands [m_firstIsland, m_firstIsland + m_numIslands) of the step's
// island list; a thread takes one island at a time, the rest stays queued.
struct alignas(16) hkpIntegrateJob : hkpDynamicsJobHeader {
    int32_t m_firstIsland;
    int32_t m_numIslands;
    unsigned char m_rest[128 - 24 - 8];

    explicit hkpIntegrateJob(int numIslands) : hkpDynamicsJobHeader(JOB_INTEGRATE), m_firstIsland(0), m_numIslands(numIslands)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpIntegrateJob) == 128, "integrate job record");

// JOB_BROADPHASE: the collision detection of one island after its integration; m_mayDeactivate
// is cleared when the island's bodies were not at rest long enough. m_boxes holds the swept boxes
// of the island and of the islands split off it when the thread that integrated it gathered them
// at once (while the bodies were in that processor's caches), and m_slot is then the island's
// index among the step's islands; null and -1: the broadphase job gathers the island's boxes.
struct hkpBroadphaseBoxes;
struct alignas(16) hkpBroadphaseJob : hkpDynamicsJobHeader {
    int32_t m_mayDeactivate;
    int32_t m_slot;
    hkpBroadphaseBoxes* m_boxes;
    unsigned char m_rest[128 - 24 - 16];

    hkpBroadphaseJob(hkpSimulationIsland* island, bool mayDeactivate, hkpBroadphaseBoxes* boxes = nullptr,
                     int slot = -1)
        : hkpDynamicsJobHeader(JOB_BROADPHASE, island), m_mayDeactivate(mayDeactivate ? 1 : 0), m_slot(slot),
          m_boxes(boxes)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpBroadphaseJob) == 128, "broadphase job record");

// JOB_BUILD_JACOBIANS: one jacobian task of the island's integrate task.
struct hkpJacobianTask;
struct alignas(16) hkpBuildJacobiansJob : hkpDynamicsJobHeader {
    hkpJacobianTask* m_jacobianTask;
    unsigned char m_rest[128 - 24 - 8];

    hkpBuildJacobiansJob(hkpSimulationIsland* island, hkpIslandIntegrateTask* task, hkpJacobianTask* jacobianTask)
        : hkpDynamicsJobHeader(JOB_BUILD_JACOBIANS, island, task), m_jacobianTask(jacobianTask)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpBuildJacobiansJob) == 128, "build jacobians job record");

// The stages of an island's solve run as jobs over its solver batches (one batch group after the
// other) and over chunks of its accumulators or entities:
// JOB_APPLY_GRAVITY, JOB_INTEGRATE_VELOCITIES: accumulators [m_first, m_first + m_count);
// JOB_INTEGRATE_MOTIONS: entities [m_first, m_first + m_count), then the batches from m_batch
//   are exported (the queued remainder turns into JOB_EXPORT);
// JOB_SOLVE: the batches from m_batch to the end of its group, one pass (m_substep, m_microstep);
// JOB_EXPORT: the batches from m_batch to the end of the list.
// The queue hands them out one chunk of 128 or one batch at a time.
struct hkpSolverBatch;
struct alignas(16) hkpSolverStageJob : hkpDynamicsJobHeader {
    enum : int { CHUNK = 128 };
    hkpSolverBatch* m_batch;
    int32_t m_first;
    int32_t m_count;
    int16_t m_substep;
    int16_t m_microstep;
    // Integrate motions: the smallest inactive-frame count of the chunk's bodies.
    int32_t m_result;
    unsigned char m_rest[128 - 24 - 8 - 16];

    hkpSolverStageJob(hkpDynamicsJobType type, hkpSimulationIsland* island, hkpIslandIntegrateTask* task)
        : hkpDynamicsJobHeader(type, island, task), m_batch(nullptr), m_first(0), m_count(0), m_substep(0),
          m_microstep(0), m_result(0)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpSolverStageJob) == 128, "solver stage job record");

// A narrow-phase job cut into pieces: every piece keeps its constraint changes here until the
// last piece has finished; the post-collide job then applies them all to the island.
struct hkpConstraintOwnerCommand;
struct hkpCollidePieceResult;
struct hkpCollideTask {
    int32_t m_numPieces;
    // Pieces still running; counted down by the queue's finish rule (under the queue's lock).
    int32_t m_pendingPieces;
    hkpCollidePieceResult* m_results;
};

// JOB_NARROWPHASE: the agent sectors [m_firstSector, m_firstSector + m_numSectors) of the
// island's agent track. With a collide task the queue hands out at most m_maxSectorsPerPiece
// sectors at a time, numbering the pieces.
struct alignas(16) hkpNarrowphaseJob : hkpDynamicsJobHeader {
    hkpCollideTask* m_collideTask;
    int32_t m_firstSector;
    int32_t m_numSectors;
    int32_t m_maxSectorsPerPiece;
    int32_t m_pieceIndex;
    unsigned char m_rest[128 - 24 - 8 - 16];

    hkpNarrowphaseJob(hkpSimulationIsland* island, hkpCollideTask* collideTask, int numSectors, int maxSectorsPerPiece)
        : hkpDynamicsJobHeader(JOB_NARROWPHASE, island), m_collideTask(collideTask), m_firstSector(0),
          m_numSectors(numSectors), m_maxSectorsPerPiece(maxSectorsPerPiece), m_pieceIndex(0)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpNarrowphaseJob) == 128, "narrow-phase job record");

// JOB_NARROWPHASE_TOI: agent entries [m_first, m_first + m_count) of a list made by the
// continuous simulation's narrow phases (the list and the collision input belong to the thread
// that posted the job, which waits until every piece is done). With m_useToiQuality the agents
// collide at the time-of-impact quality and make no events; otherwise at their own quality,
// their impacts becoming events. The queue hands out at most m_maxPerPiece entries at a time.
struct hkpAgentNnEntry;
struct hkpProcessCollisionInput;
struct alignas(16) hkpNarrowphaseToiJob : hkpDynamicsJobHeader {
    hkpCollideTask* m_collideTask;
    hkpAgentNnEntry* const* m_entries;
    const hkpProcessCollisionInput* m_input;
    int32_t m_first;
    int32_t m_count;
    int32_t m_maxPerPiece;
    int32_t m_pieceIndex;
    int32_t m_useToiQuality;
    unsigned char m_rest[128 - 24 - 24 - 20];

    hkpNarrowphaseToiJob(hkpSimulationIsland* island, hkpCollideTask* collideTask, hkpAgentNnEntry* const* entries,
                         int count, int maxPerPiece, const hkpProcessCollisionInput* input, bool useToiQuality)
        : hkpDynamicsJobHeader(JOB_NARROWPHASE_TOI, island), m_collideTask(collideTask), m_entries(entries),
          m_input(input), m_first(0), m_count(count), m_maxPerPiece(maxPerPiece), m_pieceIndex(0),
          m_useToiQuality(useToiQuality ? 1 : 0)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpNarrowphaseToiJob) == 128, "time-of-impact narrow-phase job record");

// JOB_POST_COLLIDE: applies a collide task's results to its island.
struct alignas(16) hkpPostCollideJob : hkpDynamicsJobHeader {
    hkpCollideTask* m_collideTask;
    unsigned char m_rest[128 - 24 - 8];

    hkpPostCollideJob(hkpSimulationIsland* island, hkpCollideTask* collideTask)
        : hkpDynamicsJobHeader(JOB_POST_COLLIDE, island), m_collideTask(collideTask)
    {
        std::memset(m_rest, 0, sizeof(m_rest));
    }
};
static_assert(sizeof(hkpPostCollideJob) == 128, "post-collide job record");

// The queue's ring of job records.
using hkpJobRing = hkJobRingBuffer;

// Jobs travel through the queue as plain bytes.
template <class T>
inline hkJob hkpToQueueJob(const T& job)
{
    static_assert(sizeof(T) == sizeof(hkJob), "job records fill one queue record");
    hkJob out;
    std::memcpy(&out, static_cast<const void*>(&job), sizeof(out));
    return out;
}
template <class T>
inline void hkpFromQueueJob(const hkJob& job, T& out)
{
    static_assert(sizeof(T) == sizeof(hkJob), "job records fill one queue record");
    std::memcpy(static_cast<void*>(&out), &job, sizeof(T));
}
inline uint16_t hkpJobTypeOf(const hkJob& job)
{
    uint16_t t;
    std::memcpy(&t, &job, sizeof(t));
    return t;
}
