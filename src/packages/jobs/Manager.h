#pragma once
// The job manager: one backend (the local one, index 0), the lock under which worker threads
// are started, and the batch submission that turns jobs with dependencies into table entries.
#include "host/CriticalSection.h"
#include "packages/jobs/Job.h"
#include "packages/jobs/LocalBackend.h"

#include <utility>

namespace Qv::Jobs {

class Manager {
public:
    static constexpr int kDefaultEntryCount = 128;
    static constexpr const char* kWorkerName = "Job Manager - Job Thread";

    Manager() = default;
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // The program's manager.
    static Manager& Instance();

    // Creates the local backend (once); the second count is not used.
    LocalBackend* CreateLocalBackend(int entryCount, int unused = 0);
    LocalBackend* GetBackend() const { return m_backend; }

    // Starts a worker on the backend; {backend, slot}, or {-1, -1} when no slot is free.
    std::pair<int, int> AddThread(const ThreadParameters& parameters);
    // Start-up: the local backend with 128 entries and processorCount - 1 workers (at least
    // one); worker i (from 1) prefers processor i. A count <= 0 asks the machine. Returns the
    // number of workers started.
    int Start(int processorCount = 0);
    // Stops and joins every worker (the backend stays).
    void StopWorkers();

    // Submits a batch and wakes the workers.
    void Run(Job* const* jobs, int count);
    JobHandle RunOne(Job& job);

    uint8_t GetKeepFinished() const { return m_keepFinished; }

private:
    LocalBackend* m_backend = nullptr;
    host::CriticalSection m_threadLock;
    uint8_t m_keepFinished = 1;
    uint8_t m_ownsBackend = 0;
};

} // namespace Qv::Jobs
