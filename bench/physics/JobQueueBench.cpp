// Job queue throughput: a step of trivial jobs taken and finished by 1 to 4 threads (the
// calling thread plus workers started once, before timing), the same step with jobs that each
// carry a few microseconds of arithmetic, and the single-thread add/take/finish round trip.
//
// Empty jobs measure the queue alone: every take passes through the queue's one lock, so extra
// threads would mostly hand that lock's cache line to each other. The step declares its jobs'
// work (none), so the queue keeps it on the calling thread and the workers are not woken. Jobs
// with work show what the simulation gets from the queue, where a job's work is far longer than
// the take: that step declares it and is shared.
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

// The work a job carries: a chain of dependent multiply-adds seeded by the job's first byte,
// `rounds` long (0: none).
uint64_t work(const hkJob& job, int rounds)
{
    uint64_t x = job.data[0] + 1u;
    for (int i = 0; i < rounds; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    }
    return x;
}

void drain(hkJobThreadQueue* queue, int rounds)
{
    hkJob job;
    const hkJob* finished = nullptr;
    while (queue->finishJobAndGetNext(0, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE) ==
           hkJobThreadQueue::GOT_NEXT_JOB) {
        benchmark::DoNotOptimize(work(job, rounds));
        finished = &job;
    }
}

// Workers that live for the whole benchmark: each step they are released and take jobs until
// the queue reports the step finished. Starting and joining them stays outside the timed loop.
// A step is over when the queue tells the calling thread that every job is finished, as in the
// simulation; a worker still on its way out of the queue then finds the next step's jobs, or
// the end. No thread is pinned to a core.
struct StepWorkers {
    StepWorkers(hkJobThreadQueue* q, int n, int r) : queue(q), rounds(r), threads(size_t(n))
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
            drain(w->queue, w->rounds);
        }
    }

    hkJobThreadQueue* queue;
    int rounds;
    hkSemaphore start{0, 1000};
    std::atomic<bool> quit{false};
    std::vector<hkThread> threads;
};

void runSteps(benchmark::State& state, int numJobs, int rounds, int workPerJob)
{
    ThreadMemoryScope scope;
    const int numThreads = int(state.range(0));
    hkJobThreadQueue queue(nullptr, nullptr, nullptr);
    queue.reserve(numJobs);
    std::vector<hkJob> jobs(numJobs);
    for (int i = 0; i < numJobs; ++i) {
        jobs[i].data[0] = static_cast<unsigned char>(i);
    }
    StepWorkers workers(&queue, numThreads - 1, rounds);
    for (auto _ : state) {
        queue.addJobs(jobs.data(), numJobs, true, 0, workPerJob);
        // A step that the queue keeps on this thread leaves the workers asleep.
        if (queue.isStepShared()) {
            workers.beginStep();
        }
        drain(&queue, rounds);
    }
    state.SetItemsProcessed(state.iterations() * numJobs);
}

void BM_JobQueueStep(benchmark::State& state) { runSteps(state, 20000, 0, 0); }

// 500 jobs of 3,000 dependent multiply-adds each (a few microseconds on a current core: four
// cycles each, declared as 3,000 ns).
void BM_JobQueueStepWork(benchmark::State& state) { runSteps(state, 500, 3000, 3000); }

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
BENCHMARK(BM_JobQueueStepWork)->DenseRange(1, 4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobQueueRoundTrip);
