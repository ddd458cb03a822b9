// Job queue throughput: a step of trivial jobs taken and finished by 1 to 4 threads (the
// calling thread plus workers started once, before timing), and the single-thread
// add/take/finish round trip.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/thread/hkJobThreadQueue.h"
#include "physics/base/thread/hkSemaphore.h"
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

// Workers that live for the whole benchmark: each step they are released and take jobs until
// the queue reports the step finished. Starting and joining them stays outside the timed loop.
// A step is over when the queue tells the calling thread that every job is finished, as in the
// simulation; a worker still on its way out of the queue then finds the next step's jobs, or
// the end. No thread is pinned to a core.
struct StepWorkers {
    explicit StepWorkers(hkJobThreadQueue* q, int n) : queue(q), threads(size_t(n))
    {
        for (hkThread& t : threads) {
            t.startThread(workerMain, this);
        }
    }
    ~StepWorkers()
    {
        quit.store(true);
        start.release(int(threads.size()));
        for (hkThread& t : threads) {
            t.joinThread();
        }
    }
    // Lets every worker take part in the step that the caller has queued (a worker that has
    // not yet come back from the last step keeps its earlier release).
    void beginStep()
    {
        const int missing = int(threads.size()) - start.getCount();
        if (missing > 0) {
            start.release(missing);
        }
    }

    static void* workerMain(void* p)
    {
        auto* w = static_cast<StepWorkers*>(p);
        ThreadMemoryScope scope;
        for (;;) {
            w->start.acquire();
            if (w->quit.load()) {
                return nullptr;
            }
            drain(w->queue);
        }
    }

    hkJobThreadQueue* queue;
    hkSemaphore start{0, 1000};
    std::atomic<bool> quit{false};
    std::vector<hkThread> threads;
};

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
    StepWorkers workers(&queue, numThreads - 1);
    for (auto _ : state) {
        queue.addJobs(jobs.data(), numJobs, true, 0);
        workers.beginStep();
        drain(&queue);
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
