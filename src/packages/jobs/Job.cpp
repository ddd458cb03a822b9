/*
 * Gathers a job's data words, dependencies and notifications inside the object, then answers
 * completion queries by passing its handle to the backend. Until both handle and backend are set,
 * the job counts as finished and waiting returns at once.
 */
#include "packages/jobs/Job.h"

#include "packages/jobs/LocalBackend.h"
#include "packages/zt/thread/Thread.h"

#include <new>

namespace Qv::Jobs {

Job::Job(const char* name, EntryFunction entry) : declaration(name, entry) {}

// Being noexcept, a null result makes the new-expression yield null without running the
// constructor.
void* Job::operator new(size_t size) noexcept { return GetAllocator()->Alloc(size, "Qv::Jobs::Job", 0, 16, 0); }

void Job::operator delete(void* block) { GetAllocator()->Free(block, 0); }

void Job::SetData(const void* pointer, size_t size)
{
    data.word[1] = reinterpret_cast<uintptr_t>(pointer);
    data.word[2] = uintptr_t(size);
}

bool Job::AddDependency(Job& other, int stage)
{
    DependencyRecord d;
    // Only the address is kept, so the other job must outlive this record's use.
    d.job = &other;
    d.stage = stage;
    return dependencies.Append(d);
}

bool Job::AddDependency(const JobHandle& other, int stage)
{
    DependencyRecord d;
    d.handle = other;
    d.stage = stage;
    return dependencies.Append(d);
}

bool Job::AddNotification(const ReleaseRecord& record, int stage)
{
    // The stage indexes the two-element array directly.
    if (stage < 0 || stage > 1)
        return false;
    return notifications[stage].Append(record);
}

bool Job::IsFinished() const
{
    if (!handle.IsValid() || !backend)
        return true;
    return backend->IsFinished(handle);
}

void Job::Wait(WaitCallback callback, void* argument, int sleepMilliseconds)
{
    while (handle.IsValid() && backend && !backend->IsFinished(handle)) {
        if (backend->GetHelpWhileWaiting())
            backend->RunOne(63);
        // Stays 2 without a callback, so each unfinished pass yields.
        int result = 2;
        if (callback) {
            result = callback(argument);
            if (result == 0)
                return;
        }
        if (sleepMilliseconds >= 0)
            zt::core::thread::SleepMs(uint32_t(sleepMilliseconds));
        if (!callback || result == 2)
            zt::core::thread::SleepMs(0);
    }
}

} // namespace Qv::Jobs
