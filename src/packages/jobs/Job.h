#pragma once
// A job as its user builds it: a declaration, four data words, dependencies on other jobs
// reaching a stage, and records to fire when it starts and when it finishes.
#include "packages/jobs/JobTypes.h"

#include <cstddef>

namespace Qv::Jobs {

class LocalBackend;

// Called while waiting; 0 ends the wait, 2 also yields the rest of the time slice.
using WaitCallback = int (*)(void* argument);

class Job {
public:
    explicit Job(const char* name, EntryFunction entry = nullptr);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Jobs made with new come from the package allocator; null when it fails.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // Fills the second and third data words with a pointer and a size.
    void SetData(const void* pointer, size_t size);
    // Runs only once `other` (submitted in the same batch or earlier) has reached `stage`.
    bool AddDependency(Job& other, int stage);
    bool AddDependency(const JobHandle& other, int stage);
    // Fires `record` when this job reaches `stage`.
    bool AddNotification(const ReleaseRecord& record, int stage);

    // Waits until the job has finished: helps run jobs when the backend allows it, asks the
    // callback (a result of 0 ends the wait), sleeps `sleepMilliseconds` when not negative.
    void Wait(WaitCallback callback = nullptr, void* argument = nullptr, int sleepMilliseconds = -1);
    bool IsFinished() const;

    JobDeclaration declaration;
    JobData data;
    JobHandle handle;
    Detail::BucketList<DependencyRecord, 10> dependencies;
    Detail::BucketList<ReleaseRecord, 10> notifications[2];
    ReleaseRecord ownRelease;
    LocalBackend* backend = nullptr; // set when submitted
};

} // namespace Qv::Jobs
