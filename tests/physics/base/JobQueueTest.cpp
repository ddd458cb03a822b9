#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/Thread.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/thread/hkJobThreadQueue.h"
#include "physics/base/thread/hkSemaphore.h"
#include "physics/base/thread/hkThread.h"

using namespace physics_test;

namespace {

hkJob makeJob(int id, int work = 0)
{
    hkJob j;
    std::memset(j.data, 0, sizeof(j.data));
    std::memcpy(j.data, &id, sizeof(id));
    std::memcpy(j.data + 4, &work, sizeof(work));
    return j;
}
int jobId(const hkJob& j)
{
    int id;
    std::memcpy(&id, j.data, sizeof(id));
    return id;
}
int jobWork(const hkJob& j)
{
    int w;
    std::memcpy(&w, j.data + 4, sizeof(w));
    return w;
}

std::vector<int> drain(hkJobRingBuffer& ring)
{
    std::vector<int> ids;
    while (ring.count > 0) {
        hkJob j;
        hkJobThreadQueue::popJobFront(ring, j);
        ids.push_back(jobId(j));
    }
    return ids;
}

} // namespace

TEST(JobRing, GrowsWithoutReorderingAlsoWhenWrapped)
{
    ScopedThreadMemory tm;
    struct Case {
        int popsBeforeFill; // how far head has moved before the ring fills up
    };
    for (const Case& c : {Case{0}, Case{3}, Case{7}}) {
        SCOPED_TRACE(c.popsBeforeFill);
        hkJobRingBuffer ring;
        int next = 0;
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(hkJobThreadQueue::pushJobBack(ring, makeJob(next++)), HK_SUCCESS);
        }
        EXPECT_EQ(ring.capacity, 8);
        hkJob j;
        for (int i = 0; i < c.popsBeforeFill; ++i) {
            hkJobThreadQueue::popJobFront(ring, j);
        }
        while (ring.count < 8) {
            hkJobThreadQueue::pushJobBack(ring, makeJob(next++)); // wraps the tail
        }
        ASSERT_EQ(hkJobThreadQueue::pushJobBack(ring, makeJob(next++)), HK_SUCCESS); // full: grows
        EXPECT_EQ(ring.capacity, 16);
        EXPECT_EQ(ring.head, 0);
        std::vector<int> expected;
        for (int id = c.popsBeforeFill; id < next; ++id) {
            expected.push_back(id);
        }
        EXPECT_EQ(drain(ring), expected);
        hkJobThreadQueue::freeJobBuffer(ring);
    }
}

TEST(JobRing, FrontPushTakenFirstAndReserve)
{
    ScopedThreadMemory tm;
    hkJobRingBuffer ring;
    hkJobThreadQueue::pushJobFront(ring, makeJob(1)); // empty ring: 8 slots, head wraps to the end
    EXPECT_EQ(ring.capacity, 8);
    EXPECT_EQ(ring.head, 7);
    hkJobThreadQueue::pushJobBack(ring, makeJob(2));
    hkJobThreadQueue::pushJobFront(ring, makeJob(0));
    ASSERT_EQ(hkJobThreadQueue::reserveJobBuffer(ring, 5), HK_SUCCESS); // already enough: nothing
    EXPECT_EQ(ring.capacity, 8);
    ASSERT_EQ(hkJobThreadQueue::reserveJobBuffer(ring, 20), HK_SUCCESS);
    EXPECT_EQ(ring.capacity, 20);
    EXPECT_EQ(ring.tail, 3);
    EXPECT_EQ(drain(ring), (std::vector<int>{0, 1, 2}));
    hkJobThreadQueue::freeJobBuffer(ring);
}

TEST(JobRing, GrowthFailureKeepsTheRing)
{
    ScopedThreadMemory tm(0);
    hkJobRingBuffer ring;
    for (int i = 0; i < 8; ++i) {
        hkJobThreadQueue::pushJobBack(ring, makeJob(i));
    }
    tm.main.failAfter = 0;
    EXPECT_EQ(hkJobThreadQueue::pushJobBack(ring, makeJob(8)), HK_FAILURE);
    EXPECT_EQ(ring.count, 8);
    tm.main.failAfter = -1;
    EXPECT_EQ(drain(ring).back(), 7);
    hkJobThreadQueue::freeJobBuffer(ring);
}

TEST(JobRing, BlockAppendFillsTheSlotsOfOneByOnePushes)
{
    // A ring of 8 whose head and tail have moved: the block goes in at the tail, wrapping to the
    // start only before a store, so a block ending in the last slot leaves the tail at the end.
    ScopedThreadMemory tm;
    struct Case {
        int pops;   // jobs taken before the append (moves head and frees slots)
        int queued; // jobs then left queued
        int block;  // jobs appended
    };
    for (const Case& c : {Case{0, 0, 8}, Case{3, 2, 3}, Case{3, 2, 6}, Case{5, 3, 5}, Case{8, 0, 8}, Case{6, 2, 2},
                          Case{2, 6, 1}}) {
        SCOPED_TRACE(testing::Message() << c.pops << " " << c.queued << " " << c.block);
        hkJobRingBuffer byOne, byBlock;
        for (hkJobRingBuffer* ring : {&byOne, &byBlock}) {
            ASSERT_EQ(hkJobThreadQueue::reserveJobBuffer(*ring, 8), HK_SUCCESS);
            int next = 0;
            hkJob j;
            for (int i = 0; i < c.pops + c.queued; ++i) {
                if (ring->count == 8) {
                    hkJobThreadQueue::popJobFront(*ring, j);
                }
                hkJobThreadQueue::pushJobBack(*ring, makeJob(next++));
            }
            while (ring->count > c.queued) {
                hkJobThreadQueue::popJobFront(*ring, j);
            }
        }
        std::vector<hkJob> block;
        for (int i = 0; i < c.block; ++i) {
            block.push_back(makeJob(100 + i));
        }
        for (const hkJob& j : block) {
            hkJobThreadQueue::pushJobBack(byOne, j);
        }
        hkJobThreadQueue::appendJobs(byBlock, block.data(), c.block);
        EXPECT_EQ(byBlock.capacity, 8);
        EXPECT_EQ(byBlock.head, byOne.head);
        EXPECT_EQ(byBlock.tail, byOne.tail);
        EXPECT_EQ(byBlock.count, byOne.count);
        EXPECT_EQ(std::memcmp(byBlock.jobs, byOne.jobs, 8 * sizeof(hkJob)), 0);
        EXPECT_EQ(drain(byBlock), drain(byOne));
        hkJobThreadQueue::freeJobBuffer(byOne);
        hkJobThreadQueue::freeJobBuffer(byBlock);
    }
}

TEST(JobRing, LargeBlockAppendFillsTheSlotsOfOneByOnePushes)
{
    // Blocks of thousands of jobs are written by another path than small ones; the slots, tail
    // and every byte of every job must still be those of one-by-one pushes, also when the block
    // wraps around the end of the ring or fills it exactly.
    ScopedThreadMemory tm;
    const int capacity = 4096;
    struct Case {
        int moved;  // jobs pushed and taken before the append (moves head and tail)
        int queued; // jobs then left queued
        int block;  // jobs appended
    };
    for (const Case& c : {Case{0, 0, 4096}, Case{2000, 100, 3000}, Case{1000, 0, 2048}, Case{4000, 96, 4000},
                          Case{10, 5, 2047}}) {
        SCOPED_TRACE(testing::Message() << c.moved << " " << c.queued << " " << c.block);
        hkJobRingBuffer byOne, byBlock;
        for (hkJobRingBuffer* ring : {&byOne, &byBlock}) {
            ASSERT_EQ(hkJobThreadQueue::reserveJobBuffer(*ring, capacity), HK_SUCCESS);
            hkJob j;
            for (int i = 0; i < c.moved + c.queued; ++i) {
                hkJobThreadQueue::pushJobBack(*ring, makeJob(i));
            }
            for (int i = 0; i < c.moved; ++i) {
                hkJobThreadQueue::popJobFront(*ring, j);
            }
        }
        std::vector<hkJob> block(size_t(c.block));
        for (int i = 0; i < c.block; ++i) {
            for (int b = 0; b < int(sizeof(hkJob)); ++b) {
                block[size_t(i)].data[b] = static_cast<unsigned char>(i * 7 + b * 13 + 1);
            }
        }
        for (const hkJob& j : block) {
            hkJobThreadQueue::pushJobBack(byOne, j);
        }
        hkJobThreadQueue::appendJobs(byBlock, block.data(), c.block);
        EXPECT_EQ(byBlock.capacity, capacity);
        EXPECT_EQ(byBlock.head, byOne.head);
        EXPECT_EQ(byBlock.tail, byOne.tail);
        EXPECT_EQ(byBlock.count, byOne.count);
        EXPECT_EQ(std::memcmp(byBlock.jobs, byOne.jobs, size_t(capacity) * sizeof(hkJob)), 0);
        hkJobThreadQueue::freeJobBuffer(byOne);
        hkJobThreadQueue::freeJobBuffer(byBlock);
    }
}

TEST(JobQueue, AddingJobsKeepsTheirOrderWithAndWithoutGrowing)
{
    ScopedThreadMemory tm;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    q.setMoreJobsMayArrive(true);
    hkJob j;
    int next = 0;
    std::vector<int> expected, order;
    // 100 of 128 slots taken and given back, so the second block wraps; the third needs growth
    for (int round = 0; round < 3; ++round) {
        const int n = round == 2 ? 300 : 100;
        std::vector<hkJob> jobs;
        for (int i = 0; i < n; ++i) {
            expected.push_back(next);
            jobs.push_back(makeJob(next++));
        }
        ASSERT_EQ(q.addJobs(jobs.data(), n, true, 0), HK_SUCCESS);
        while (q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT) == hkJobThreadQueue::GOT_NEXT_JOB) {
            order.push_back(jobId(j));
        }
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(q.getData().queues[0].capacity, 512); // doubled job by job: 256, then 512
    EXPECT_EQ(q.getData().numActiveJobs, 500);
    // at the front, a block is pushed job by job: the last one is taken first
    const hkJob front[3] = {makeJob(1), makeJob(2), makeJob(3)};
    ASSERT_EQ(q.addJobs(front, 3, false, 1), HK_SUCCESS);
    order.clear();
    while (q.getNextJob(1, j, hkJobThreadQueue::DO_NOT_WAIT) == hkJobThreadQueue::GOT_NEXT_JOB) {
        order.push_back(jobId(j));
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(q.addJobs(front, 3, true, 3), HK_FAILURE); // no such queue
}

TEST(JobQueue, ConstructionReservesAndMapsThreadTypes)
{
    ScopedThreadMemory tm;
    hkSemaphore a(0, 1000);
    hkJobThreadQueue q(&a, nullptr, nullptr);
    EXPECT_EQ(q.getData().queues[0].capacity, 128);
    EXPECT_EQ(q.getData().queues[1].capacity, 128);
    EXPECT_EQ(q.getData().queues[2].capacity, 0);
    EXPECT_EQ(q.getLock().getSpinCount(), 0);
    const uint8_t expected[3][3] = {{2, 0, 1}, {2, 1, 0}, {2, 0, 1}};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(std::memcmp(q.getQueuesOfThreadType(t), expected[t], 3), 0) << t;
    }
}

TEST(JobQueue, PriorityOrderAndFrontJobs)
{
    ScopedThreadMemory tm;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    q.addJob(makeJob(10), true, 0);
    q.addJob(makeJob(11), true, 0);
    q.addJob(makeJob(20), true, 1);
    q.addJob(makeJob(9), false, 0); // front of queue 0
    q.setMoreJobsMayArrive(true);
    hkJob j;
    // type 1 prefers queue 1
    ASSERT_EQ(q.getNextJob(1, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);
    EXPECT_EQ(jobId(j), 20);
    std::vector<int> order;
    while (q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT) == hkJobThreadQueue::GOT_NEXT_JOB) {
        order.push_back(jobId(j));
    }
    EXPECT_EQ(order, (std::vector<int>{9, 10, 11}));
    EXPECT_EQ(q.getData().numActiveJobs, 4);
    // nothing queued, jobs active: returns at once without sleeping
    EXPECT_EQ(q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::NO_JOB);
    // queue 2 is served by no thread type
    q.addJob(makeJob(30), true, 2);
    EXPECT_EQ(q.getNextJob(2, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::NO_JOB);
}

TEST(JobQueue, SplittingPopLeavesRemainderAtFront)
{
    ScopedThreadMemory tm;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    // a job with work n hands out one unit and keeps n - 1 at the front
    q.setPopJobFunction([](hkJobThreadQueue&, hkJobThreadQueue::SharedData&, hkJob& job, hkJob& out) -> int {
        const int work = jobWork(job);
        out = makeJob(jobId(job), 1);
        if (work > 1) {
            job = makeJob(jobId(job), work - 1);
            return 1;
        }
        return 0;
    });
    q.addJob(makeJob(1, 3), true, 0);
    q.addJob(makeJob(2, 1), true, 0);
    std::vector<int> order;
    hkJob j;
    while (q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT) == hkJobThreadQueue::GOT_NEXT_JOB) {
        order.push_back(jobId(j));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 1, 1, 2}));
}

TEST(JobQueue, FinishingTheLastJobEndsTheStep)
{
    ScopedThreadMemory tm;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    q.addJob(makeJob(1), true, 0);
    hkJob j;
    ASSERT_EQ(q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);
    hkJob next;
    EXPECT_EQ(q.finishJobAndGetNext(0, &j, next, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::ALL_JOBS_FINISHED);
    EXPECT_EQ(q.getData().numActiveJobs, 0);
    // with more jobs announced, a type 0 caller that may not wait gets NO_JOB, type 2 is done
    q.setMoreJobsMayArrive(true);
    EXPECT_EQ(q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::NO_JOB);
    EXPECT_EQ(q.getNextJob(2, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::ALL_JOBS_FINISHED);
}

TEST(JobQueue, FinishAddReplacesTheFinishedJob)
{
    ScopedThreadMemory tm;
    hkMonitorStream::initThread();
    alignas(16) static char buffer[1024];
    hkMonitorStream::getInstancePtr()->setStaticBuffer(buffer, sizeof(buffer));
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    q.addJob(makeJob(1), true, 0);
    hkJob j;
    ASSERT_EQ(q.getNextJob(0, j, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);
    hkJob follow = makeJob(2);
    ASSERT_EQ(q.finishAddAndGetNextJob(1, true, 0, follow, hkJobThreadQueue::DO_NOT_WAIT),
              hkJobThreadQueue::GOT_NEXT_JOB);
    EXPECT_EQ(jobId(follow), 2);
    EXPECT_EQ(q.getData().numActiveJobs, 1);
    hkJob last = makeJob(3);
    q.setMoreJobsMayArrive(true); // ignored by the all-done test of this routine
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    ASSERT_EQ(q.finishAddAndGetNextJob(2, true, 0, last, hkJobThreadQueue::DO_NOT_WAIT),
              hkJobThreadQueue::ALL_JOBS_FINISHED);
    // every call brackets itself with markers
    std::vector<std::string> markers;
    for (const char* p = s->start; p < s->pos; p += sizeof(hkMonitorStream::TimerCommand)) {
        hkMonitorStream::Command c;
        std::memcpy(&c, p, sizeof(c));
        markers.push_back(c.string);
    }
    EXPECT_EQ(markers, (std::vector<std::string>{"TtGetNextJob", "Et", "TtGetNextJob", "Et", "TtGetNextJob", "Et"}));
    s->setStaticBuffer(nullptr, 0);
    hkMonitorStream::quitThread();
}

namespace {
struct WorkerArgs {
    hkJobThreadQueue* queue;
    hkThreadMemory* memory;
    int threadType;
    std::atomic<int>* processed;
    int lastResult = -1;
};

void* worker(void* p)
{
    auto* a = static_cast<WorkerArgs*>(p);
    hkThreadMemory::replaceInstance(a->memory);
    hkJob job;
    const hkJob* finished = nullptr;
    for (;;) {
        const auto r = a->queue->finishJobAndGetNext(a->threadType, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE);
        if (r != hkJobThreadQueue::GOT_NEXT_JOB) {
            a->lastResult = r;
            break;
        }
        a->processed->fetch_add(1);
        finished = &job;
    }
    hkThreadMemory::replaceInstance(nullptr);
    return nullptr;
}
} // namespace

namespace {
// One step of 200 root jobs, each with three follow-ups, run by four workers of all types.
void runSharedStep(hkFreeListMemory& shared, hkSemaphore& semA)
{
    hkJobThreadQueue q(&semA, nullptr, nullptr);
    // every finished job with depth d < 3 produces a follow-up of depth d + 1 in queue (d % 2)
    q.setFinishJobFunction([](hkJobThreadQueue&, hkJobThreadQueue::SharedData&, const hkJob& done,
                              hkJobThreadQueue::NewJob& out) -> int {
        const int depth = jobWork(done);
        if (depth >= 3) {
            return 1;
        }
        out.queueIndex = depth % 2;
        out.atBack = true;
        out.job = makeJob(jobId(done), depth + 1);
        return 0;
    });
    const int numRoots = 200;
    std::atomic<int> processed{0};
    std::vector<hkThreadMemory*> memories;
    std::vector<WorkerArgs> args;
    const int types[] = {0, 1, 2, 0};
    for (int t : types) {
        memories.push_back(new hkThreadMemory(&shared, 16));
        args.push_back({&q, memories.back(), t, &processed});
    }
    std::vector<hkJob> roots;
    for (int i = 0; i < numRoots; ++i) {
        roots.push_back(makeJob(i, 0));
    }
    q.addJobs(roots.data(), numRoots, true, 0); // queued before the workers start
    std::vector<hkThread> threads(args.size());
    for (size_t i = 0; i < threads.size(); ++i) {
        threads[i].startThread(worker, &args[i]);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(processed.load(), numRoots * 4);
    for (const WorkerArgs& a : args) {
        EXPECT_EQ(a.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
    }
    EXPECT_EQ(q.getData().numActiveJobs, 0);
    EXPECT_EQ(q.getData().numThreadsWaitingA, 0);
    EXPECT_EQ(q.getData().numThreadsWaitingB, 0);
    for (hkThreadMemory* m : memories) {
        delete m;
    }
}

// The main thread's memory on a thread-safe manager the workers' memories share, installed for
// the scope; the thread memory there before comes back at its end.
struct SharedMainMemory {
    hkSystemMemoryBlockServer server;
    hkFreeListMemory shared{&server};
    hkThreadMemory mainMemory{&shared, 16};
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    SharedMainMemory()
    {
        if (previous) {
            previous->addReference();
        }
        hkThreadMemory::replaceInstance(&mainMemory);
    }
    ~SharedMainMemory()
    {
        hkThreadMemory::replaceInstance(previous); // mainMemory keeps its own first reference
        if (previous) {
            previous->removeReference();
        }
    }
};
} // namespace

TEST(JobQueue, WorkersShareTheStepAndAllWakeAtTheEnd)
{
    // the workers' thread memories share one thread-safe manager
    SharedMainMemory memory;
    hkSemaphore semA(0, 1000);
    runSharedStep(memory.shared, semA);
}

namespace {
struct TakerArgs {
    hkJobThreadQueue* queue;
    std::vector<int> ids;
    int lastResult = -1;
};

void* taker(void* p)
{
    auto* a = static_cast<TakerArgs*>(p);
    hkJob job;
    const hkJob* finished = nullptr;
    while ((a->lastResult = a->queue->finishJobAndGetNext(0, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE)) ==
           hkJobThreadQueue::GOT_NEXT_JOB) {
        a->ids.push_back(jobId(job));
        finished = &job;
    }
    return nullptr;
}
} // namespace

TEST(JobQueue, ThreadsTakingTrivialJobsTakeEveryJobOnce)
{
    // Jobs that take no time keep the queue's lock busy all the time: threads that find it held
    // look for it, sleep on it and are woken again, and between them take every job exactly once.
    SharedMainMemory memory;
    {
        hkJobThreadQueue q(nullptr, nullptr, nullptr);
        const int numJobs = 40000;
        std::vector<hkJob> jobs;
        for (int i = 0; i < numJobs; ++i) {
            jobs.push_back(makeJob(i));
        }
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(q.addJobs(jobs.data(), numJobs, true, 0), HK_SUCCESS);
            std::vector<TakerArgs> args(4, TakerArgs{&q, {}, -1});
            std::vector<hkThread> threads(args.size());
            for (size_t i = 0; i < threads.size(); ++i) {
                threads[i].startThread(taker, &args[i]);
            }
            for (hkThread& t : threads) {
                t.joinThread();
            }
            std::vector<int> times(numJobs, 0);
            for (const TakerArgs& a : args) {
                EXPECT_EQ(a.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
                for (int id : a.ids) {
                    ASSERT_TRUE(id >= 0 && id < numJobs);
                    ++times[id];
                }
            }
            for (int i = 0; i < numJobs; ++i) {
                ASSERT_EQ(times[i], 1) << "job " << i << " in step " << step;
            }
            EXPECT_EQ(q.getData().numActiveJobs, 0);
            EXPECT_EQ(q.getLock().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
        }
    }
}

namespace {
struct SleeperArgs {
    hkJobThreadQueue* queue;
    int threadType;
    std::atomic<int> processed{0};
    int lastResult = -1;
};

void* sleeper(void* p)
{
    auto* a = static_cast<SleeperArgs*>(p);
    hkJob job;
    const hkJob* finished = nullptr;
    for (;;) {
        const auto r = a->queue->finishJobAndGetNext(a->threadType, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE);
        if (r != hkJobThreadQueue::GOT_NEXT_JOB) {
            a->lastResult = r;
            return nullptr;
        }
        a->processed.fetch_add(1);
        finished = &job;
    }
}

// Polls the queue's sleeper counts under its lock.
void waitForSleepers(hkJobThreadQueue& q, int a, int b)
{
    for (;;) {
        q.getLock().enter();
        const bool done = q.getData().numThreadsWaitingA == a && q.getData().numThreadsWaitingB == b;
        q.getLock().leave();
        if (done) {
            return;
        }
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
}
} // namespace

TEST(JobQueue, TypeTwoSleeperWakesFirstAndAllWakeWithTheEnd)
{
    ScopedThreadMemory tm;
    ASSERT_EQ(tm.memory.getMaxNumElemsOnFreeList(), 16);
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    ASSERT_EQ(q.reserve(256), HK_SUCCESS); // no worker ever grows a queue
    q.setMoreJobsMayArrive(true);
    // the calling thread holds one active job, so the step cannot end yet
    q.addJob(makeJob(1), true, 0);
    hkJob held;
    ASSERT_EQ(q.getNextJob(0, held, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);

    SleeperArgs typeZero{&q, 0}, typeTwo{&q, 2};
    hkThread t0, t2;
    t0.startThread(sleeper, &typeZero);
    t2.startThread(sleeper, &typeTwo);
    waitForSleepers(q, 1, 1);

    q.addJob(makeJob(2), true, 0); // wakes the type-2 sleeper, not the other
    while (typeTwo.processed.load() == 0) {
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
    waitForSleepers(q, 1, 1); // the type-2 thread is back asleep
    EXPECT_EQ(typeZero.processed.load(), 0);

    q.setMoreJobsMayArrive(false);
    hkJob next;
    EXPECT_EQ(q.finishJobAndGetNext(0, &held, next, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::ALL_JOBS_FINISHED);
    t0.joinThread();
    t2.joinThread();
    EXPECT_EQ(typeZero.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
    EXPECT_EQ(typeTwo.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
}

TEST(JobQueue, AddedJobsWakeOneSleeperEachAndTheRestSleepOn)
{
    // The units for sleepers are released once the adding thread has left the lock: every job
    // still wakes exactly one sleeper, none is lost and none wakes a second thread.
    ScopedThreadMemory tm;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    ASSERT_EQ(q.reserve(256), HK_SUCCESS);
    q.setMoreJobsMayArrive(true);
    q.addJob(makeJob(1), true, 0);
    hkJob held;
    ASSERT_EQ(q.getNextJob(0, held, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::GOT_NEXT_JOB);

    SleeperArgs sleepers[3] = {{&q, 0}, {&q, 0}, {&q, 1}};
    hkThread threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i].startThread(sleeper, &sleepers[i]);
    }
    waitForSleepers(q, 3, 0);

    const hkJob two[2] = {makeJob(2), makeJob(3)};
    ASSERT_EQ(q.addJobs(two, 2, true, 0), HK_SUCCESS);
    // Two sleepers were counted out at once; they take the jobs and sleep again.
    for (;;) {
        int done = 0;
        for (const SleeperArgs& s : sleepers) {
            done += s.processed.load();
        }
        if (done == 2) {
            break;
        }
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
    waitForSleepers(q, 3, 0);
    EXPECT_EQ(q.getData().queues[0].count, 0);
    EXPECT_EQ(q.getData().numActiveJobs, 1);

    q.setMoreJobsMayArrive(false);
    hkJob next;
    EXPECT_EQ(q.finishJobAndGetNext(0, &held, next, hkJobThreadQueue::DO_NOT_WAIT), hkJobThreadQueue::ALL_JOBS_FINISHED);
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        threads[i].joinThread();
        EXPECT_EQ(sleepers[i].lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
        total += sleepers[i].processed.load();
    }
    EXPECT_EQ(total, 2);
}

namespace {
// A thread taking jobs of one step as thread type 0, writing its mark into the slot of every
// job it runs. With holdUntil, the first job it takes waits (for up to ten seconds) until that
// flag is set.
struct StepRuleTaker {
    hkJobThreadQueue* queue;
    std::vector<int>* ranOn;
    int mark;
    std::atomic<bool>* holdUntil = nullptr;
    std::atomic<int> taken{0};
    std::atomic<bool> tookOne{false};
    std::atomic<bool> done{false};
    int lastResult = -1;
};

// Waits (in steps of 0.1 ms) for flag, at most ten seconds; whether it came.
bool stepRuleWaitFor(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 100000 && !flag.load(); ++i) {
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
    return flag.load();
}

void stepRuleTake(StepRuleTaker& t)
{
    hkJob job;
    const hkJob* finished = nullptr;
    while ((t.lastResult = t.queue->finishJobAndGetNext(0, finished, job, hkJobThreadQueue::WAIT_UNTIL_ALL_DONE)) ==
           hkJobThreadQueue::GOT_NEXT_JOB) {
        (*t.ranOn)[size_t(jobId(job))] = t.mark;
        t.taken.fetch_add(1);
        t.tookOne.store(true);
        if (t.holdUntil) {
            stepRuleWaitFor(*t.holdUntil);
            t.holdUntil = nullptr;
        }
        finished = &job;
    }
    t.done.store(true);
}

void* stepRuleTakerMain(void* p)
{
    stepRuleTake(*static_cast<StepRuleTaker*>(p));
    return nullptr;
}
} // namespace

TEST(JobQueue, StepsTooSmallForThreadsRunOnTheirFirstThreadAndLargerOnesAreShared)
{
    // Steps one after another on one queue (each begins on an idle queue): the work declared for
    // the step's adds and the cores the process may run on decide whether a second thread may
    // take its jobs.
    SharedMainMemory memory;
    hkJobThreadQueue q(nullptr, nullptr, nullptr);
    struct Add {
        int jobs;
        int work;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        bool shared;
        int processors = 2; // the cores the process may run on
    };
    const int unknown = hkJobThreadQueue::UNKNOWN_WORK;
    const Case cases[] = {
        {"many trivial jobs", {{20000, 0}}, false},
        {"undeclared work", {{8, unknown}}, true},
        {"jobs of microseconds", {{500, 3000}}, true},
        {"too little work in all", {{30, 3000}}, false},
        {"many jobs too short each", {{1000, 500}}, false},
        {"exactly the least of both", {{100, 1000}}, true},
        {"long jobs joining short ones", {{100, 0}, {100, 5000}}, true},
        {"an undeclared job joining trivial ones", {{100, 0}, {1, unknown}}, true},
        {"trivial jobs after a shared step", {{200, 0}}, false},
        {"undeclared work on one core", {{8, unknown}}, false, 1},
        {"jobs of microseconds on one core", {{500, 3000}}, false, 1},
        {"jobs of microseconds on two cores after one", {{500, 3000}}, true, 2},
    };
    struct ProcessorCountReset {
        ~ProcessorCountReset() { host::SetProcessorCountOverride(0); }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::SetProcessorCountOverride(c.processors);
        std::vector<hkJob> jobs;
        for (const Add& a : c.adds) {
            const int first = int(jobs.size());
            for (int i = 0; i < a.jobs; ++i) {
                jobs.push_back(makeJob(int(jobs.size())));
            }
            if (a.jobs == 1) {
                ASSERT_EQ(q.addJob(jobs.back(), true, 0, a.work), HK_SUCCESS);
            } else {
                ASSERT_EQ(q.addJobs(jobs.data() + first, a.jobs, true, 0, a.work), HK_SUCCESS);
            }
        }
        EXPECT_EQ(q.isStepShared(), c.shared);
        std::vector<int> ranOn(jobs.size(), -1);
        StepRuleTaker other{&q, &ranOn, 1};
        // In a shared step this thread holds its first job until the other has taken one.
        StepRuleTaker self{&q, &ranOn, 0, c.shared ? &other.tookOne : nullptr};
        hkThread thread;
        ASSERT_EQ(thread.startThread(stepRuleTakerMain, &other), HK_SUCCESS);
        if (c.shared) {
            stepRuleTake(self);
            EXPECT_GT(other.taken.load(), 0);
            thread.joinThread();
            EXPECT_EQ(other.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
        } else {
            // The other thread is turned away before this one takes a job.
            EXPECT_TRUE(stepRuleWaitFor(other.done));
            const bool awayFirst = other.done.load();
            stepRuleTake(self);
            thread.joinThread();
            EXPECT_TRUE(awayFirst);
            EXPECT_EQ(other.lastResult, hkJobThreadQueue::NO_JOB);
            EXPECT_EQ(other.taken.load(), 0);
        }
        EXPECT_EQ(self.lastResult, hkJobThreadQueue::ALL_JOBS_FINISHED);
        EXPECT_EQ(self.taken.load() + other.taken.load(), int(jobs.size()));
        for (size_t i = 0; i < ranOn.size(); ++i) {
            ASSERT_NE(ranOn[i], -1) << "job " << i << " never ran";
            if (!c.shared) {
                ASSERT_EQ(ranOn[i], 0) << "job " << i << " ran on another thread";
            }
        }
        EXPECT_EQ(q.getData().numThreadsWaitingA + q.getData().numThreadsWaitingB, 0);
    }
}
