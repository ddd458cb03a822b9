#include "packages/jobs/Manager.h"

#include "host/Thread.h"

#include <atomic>

namespace Qv::Jobs {
namespace {

std::atomic<Qv::Allocator::ICoreAllocator*> g_allocator{nullptr};

// The C heap allocator used until one is set. It is never destroyed: the program's manager is a
// static destroyed at exit, and frees its backend and worker slots then, whatever statics were
// made after it (a destroyed static allocator would no longer be an allocator).
Qv::Allocator::ICoreAllocator& DefaultAllocator()
{
    static Qv::Allocator::MallocCoreAllocator* allocator = new Qv::Allocator::MallocCoreAllocator();
    return *allocator;
}

} // namespace

void SetAllocator(Qv::Allocator::ICoreAllocator* allocator) { g_allocator.store(allocator); }

Qv::Allocator::ICoreAllocator* GetAllocator()
{
    Qv::Allocator::ICoreAllocator* a = g_allocator.load();
    return a ? a : &DefaultAllocator();
}

Manager::~Manager()
{
    StopWorkers();
    if (m_ownsBackend)
        Detail::Delete(m_backend);
    m_backend = nullptr;
}

Manager& Manager::Instance()
{
    static Manager manager;
    return manager;
}

LocalBackend* Manager::CreateLocalBackend(int entryCount, int)
{
    host::CriticalSectionGuard g(m_threadLock);
    if (!m_backend) {
        m_backend = Detail::New<LocalBackend>("Qv::Jobs::LocalBackend::LocalBackend", 16, entryCount, &m_keepFinished);
        m_ownsBackend = m_backend != nullptr;
    }
    return m_backend;
}

std::pair<int, int> Manager::AddThread(const ThreadParameters& parameters)
{
    host::CriticalSectionGuard g(m_threadLock);
    if (!m_backend)
        return {-1, -1};
    int slot = m_backend->StartWorker(parameters);
    if (slot < 0)
        return {-1, -1};
    return {0, slot};
}

int Manager::Start(int processorCount)
{
    if (processorCount <= 0)
        processorCount = host::ProcessorCount();
    if (!CreateLocalBackend(kDefaultEntryCount))
        return 0;
    int workers = processorCount - 1 < 1 ? 1 : processorCount - 1;
    int started = 0;
    for (int i = 1; i <= workers; ++i) {
        ThreadParameters p;
        p.processor = i;
        p.affinityMask = 63;
        if (AddThread(p).first < 0)
            break;
        ++started;
    }
    return started;
}

void Manager::StopWorkers()
{
    host::CriticalSectionGuard g(m_threadLock);
    if (!m_backend)
        return;
    for (int i = 0; i < LocalBackend::kMaxWorkers; ++i)
        m_backend->JoinWorker(i);
}

void Manager::Run(Job* const* jobs, int count)
{
    LocalBackend* b = m_backend;
    if (!b || !jobs || count <= 0)
        return;
    // 1. An entry per job, held once by the job's own release record.
    for (int i = 0; i < count; ++i) {
        Job* job = jobs[i];
        job->backend = b;
        job->handle = b->Allocate(job->declaration, job->data);
        job->ownRelease = b->GetReleaseRecord(job->handle);
    }
    // 2. Each dependency holds the job until the other job reaches its stage; then the job's
    //    own notifications go to its stage lists.
    for (int i = 0; i < count; ++i) {
        Job* job = jobs[i];
        job->dependencies.ForEach([&](DependencyRecord& d) {
            JobHandle other = d.job ? d.job->handle : d.handle;
            b->AddNotification(other, b->GetReleaseRecord(job->handle), d.stage);
        });
        for (int stage = 0; stage < 2; ++stage)
            job->notifications[stage].ForEach(
                [&](ReleaseRecord& r) { b->AddNotification(job->handle, r, stage); });
    }
    // 3. Release the own holds: jobs with nothing pending become ready now.
    for (int i = 0; i < count; ++i)
        jobs[i]->ownRelease.Fire();
    // 4. Wake the workers (or run inline).
    b->Kick();
}

JobHandle Manager::RunOne(Job& job)
{
    Job* one = &job;
    Run(&one, 1);
    return job.handle;
}

} // namespace Qv::Jobs
