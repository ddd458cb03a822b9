#pragma once
// A worker-side dispatcher for the job queue: one function per job type (0 to 99) and a loop
// that hands each job the queue gives this worker to its type's function until the queue has
// nothing more for it.
#include <cstdint>

#include "physics/base/thread/hkJobThreadQueue.h"

class hkJobHandlerTable {
public:
    enum { NUM_JOB_TYPES = 100 };

    // Processes the job in the buffer and puts the worker's next job there; returns the queue's
    // result (GOT_NEXT_JOB when the buffer holds the next job).
    using JobFunction = int (*)(int threadType, void* userArgument, hkJobThreadQueue& queue, hkJob& job);

    explicit hkJobHandlerTable(JobFunction function = defaultJobHandler);

    // Types outside 0..99 have no slot and are ignored.
    void setHandler(int jobType, JobFunction function);
    JobFunction getHandler(int jobType) const;

    // Finishes the job unprocessed and takes the next one without waiting.
    static int defaultJobHandler(int threadType, void* userArgument, hkJobThreadQueue& queue, hkJob& job);

    // NO_JOB when the queue has no first job; otherwise the first non-zero result of a handler.
    // A job of type 100 or more is finished unprocessed, never handed to a function.
    int processJobs(int threadType, void* userArgument, hkJobThreadQueue& queue) const;

    // The type in a job's first 16-bit word.
    static uint16_t jobType(const hkJob& job);

private:
    JobFunction m_handlers[NUM_JOB_TYPES];
};
