// Job queue throughput: a step of trivial jobs taken and finished by 1 to 4 threads (the
// calling thread plus started workers), and the single-thread add/take/finish round trip.
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkJobThreadQueue.h"
#include "physics/base/thread/hkThread.h"

namespace {

hkFreeListMemory& sharedMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    return memory;
}

// Installs a thread memory on the calling thread for its lifetime.
struct ThreadMemoryScope {
    ThreadMemoryScope() : memory(&sharedMemory(), 16) { hkThreadMemory::replaceInstance(&memory); }
    ~ThreadMemoryScope()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(nullptr);
    }
    hkThreadMemory memory;
};

void drain(hkJobThreadQueue* queue)
{
    hkJob job;
    const hkJob* finished = nullptr;
    while (queue->finishJobAndGetNext(0, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE) ==
           hkJobThreadQueue::GOT_NEXT_JOB) {
        benchmark::DoNotOptimize(job.data[0]);
        finished = &job;
    }
}

void* workerMain(void* p)
{
    ThreadMemoryScope scope;
    drain(static_cast<hkJobThreadQueue*>(p));
    return nullptr;
}

void BM_JobQueueStep(benchmark::State& state)
{
    ThreadMemoryScope scope;
    const int numThreads = int(state.range(0));
    const int numJobs = 20000;
    hkJobThreadQueue queue(nullptr, nullptr, nullptr);
    queue.reserve(numJobs);
    std::vector<hkJob> jobs(numJobs);
    for (int i = 0; i < numJobs; ++i) {
        jobs[i].data[0] = static_cast<unsigned char>(i);
    }
    for (auto _ : state) {
        queue.addJobs(jobs.data(), numJobs, true, 0);
        std::vector<hkThread> workers(size_t(numThreads - 1));
        for (hkThread& w : workers) {
            w.startThread(workerMain, &queue);
        }
        drain(&queue);
        for (hkThread& w : workers) {
            w.joinThread();
        }
    }
    state.SetItemsProcessed(state.iterations() * numJobs);
}

void BM_JobQueueRoundTrip(benchmark::State& state)
{
    ThreadMemoryScope scope;
    hkJobThreadQueue queue(nullptr, nullptr, nullptr);
    queue.setMoreJobsMayArrive(true);
    hkJob job{};
    hkJob out;
    for (auto _ : state) {
        queue.addJob(job, true, 0);
        queue.getNextJob(0, out, hkJobThreadQueue::DO_NOT_WAIT);
        queue.finishJobAndGetNext(0, &out, out, hkJobThreadQueue::DO_NOT_WAIT); // finds nothing: NO_JOB
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_JobQueueStep)->DenseRange(1, 4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobQueueRoundTrip);
