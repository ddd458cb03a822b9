/*
 * Jobs are dispatched by indexing a fixed array of function pointers with the type read from each
 * job's leading bytes. One job buffer serves the whole loop: a handler consumes the job in it and
 * refills it through the queue, so the loop goes on only while the buffer holds fresh work.
 */
#include "physics/utilities/jobs/hkJobHandlerTable.h"

#include <cstring>

hkJobHandlerTable::hkJobHandlerTable(JobFunction function)
{
    for (JobFunction& f : m_handlers) {
        f = function;
    }
}

void hkJobHandlerTable::setHandler(int jobType, JobFunction function)
{
    if (jobType >= 0 && jobType < NUM_JOB_TYPES) {
        m_handlers[jobType] = function;
    }
}

hkJobHandlerTable::JobFunction hkJobHandlerTable::getHandler(int jobType) const
{
    return jobType >= 0 && jobType < NUM_JOB_TYPES ? m_handlers[jobType] : nullptr;
}

uint16_t hkJobHandlerTable::jobType(const hkJob& job)
{
    uint16_t t;
    // Copying the bytes reads the type without relying on the alignment or declared type of the
    // data.
    std::memcpy(&t, job.data, sizeof(t));
    return t;
}

int hkJobHandlerTable::defaultJobHandler(int threadType, void*, hkJobThreadQueue& queue, hkJob& job)
{
    // The queue writes the next job into the same buffer, so the finished one is copied out first.
    const hkJob finished = job;
    return queue.finishJobAndGetNext(threadType, &finished, job, hkJobThreadQueue::DO_NOT_WAIT);
}

int hkJobHandlerTable::processJobs(int threadType, void* userArgument, hkJobThreadQueue& queue) const
{
    hkJob job;
    if (queue.getNextJob(threadType, job, hkJobThreadQueue::DO_NOT_WAIT) != hkJobThreadQueue::GOT_NEXT_JOB) {
        return hkJobThreadQueue::NO_JOB;
    }
    for (;;) {
        const uint16_t type = jobType(job);
        JobFunction f = type < NUM_JOB_TYPES ? m_handlers[type] : nullptr;
        // A slotless or empty slot's job is finished as it stands, so the loop moves on.
        const int result = f ? f(threadType, userArgument, queue, job) : defaultJobHandler(threadType, userArgument, queue, job);
        if (result != hkJobThreadQueue::GOT_NEXT_JOB) {
            return result;
        }
    }
}
