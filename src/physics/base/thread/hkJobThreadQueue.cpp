#include "physics/base/thread/hkJobThreadQueue.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <sched.h>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkSemaphore.h"
#include "host/Thread.h"

namespace {

template <class T, class... Args>
T* newFromThreadMemory(Args&&... args)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(int(sizeof(T)), HK_MEMORY_CLASS_BASE) : nullptr;
    if (!p) {
        hkFatalError("no memory for the job queue");
    }
    return new (p) T(static_cast<Args&&>(args)...);
}

template <class T>
void deleteFromThreadMemory(T* p)
{
    if (!p) {
        return;
    }
    p->~T();
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        mem->deallocateBlock(p, int(sizeof(T)), HK_MEMORY_CLASS_BASE);
    }
}

// One per thread: its address tells the thread that began a step from the others.
thread_local const char t_jobQueueThreadMark = 0;

} // namespace

// ---- ring buffers ----

hkResult hkJobThreadQueue::reserveJobBuffer(hkJobRingBuffer& ring, int n)
{
    if (ring.capacity >= n) {
        return HK_SUCCESS;
    }
    const int newCapacity = n > 2 * ring.capacity ? n : 2 * ring.capacity;
    if (newCapacity > 0x7FFFFFFF / JOB_SIZE) {
        return HK_FAILURE;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    auto* jobs = mem ? static_cast<hkJob*>(mem->allocateBlock(newCapacity * JOB_SIZE, HK_MEMORY_CLASS_ARRAY)) : nullptr;
    if (!jobs) {
        return HK_FAILURE;
    }
    for (int i = 0; i < ring.count; ++i) {
        int from = ring.head + i;
        if (from >= ring.capacity) {
            from -= ring.capacity;
        }
        jobs[i] = ring.jobs[from];
    }
    if (ring.jobs) {
        mem->deallocateBlock(ring.jobs, ring.capacity * JOB_SIZE, HK_MEMORY_CLASS_ARRAY);
    }
    ring.jobs = jobs;
    ring.capacity = newCapacity;
    ring.head = 0;
    ring.tail = ring.count;
    return HK_SUCCESS;
}

void hkJobThreadQueue::freeJobBuffer(hkJobRingBuffer& ring)
{
    if (ring.jobs) {
        if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
            mem->deallocateBlock(ring.jobs, ring.capacity * JOB_SIZE, HK_MEMORY_CLASS_ARRAY);
        }
    }
    ring = hkJobRingBuffer{};
}

hkResult hkJobThreadQueue::pushJobFront(hkJobRingBuffer& ring, const hkJob& job)
{
    if (ring.count >= ring.capacity) {
        if (reserveJobBuffer(ring, ring.capacity ? 2 * ring.capacity : 8) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    if (ring.head == 0) {
        ring.head = ring.capacity;
    }
    --ring.head;
    ring.jobs[ring.head] = job;
    ++ring.count;
    return HK_SUCCESS;
}

hkResult hkJobThreadQueue::pushJobBack(hkJobRingBuffer& ring, const hkJob& job)
{
    if (ring.count >= ring.capacity) {
        if (reserveJobBuffer(ring, ring.capacity ? 2 * ring.capacity : 8) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    if (ring.tail == ring.capacity) {
        ring.tail = 0;
    }
    ring.jobs[ring.tail] = job;
    ++ring.tail;
    ++ring.count;
    return HK_SUCCESS;
}

namespace {

// Copies n jobs into ring slots. A batch of STREAM_MIN_JOBS jobs or more does not stay in the
// writing core's cache until it is taken anyway, and its slots were last read by the threads
// that took the previous batch: stored through the cache, every line would first be fetched and
// taken back from those threads. Such a batch is written with streaming stores, which write
// whole lines without fetching them; the fence makes the jobs visible before the lock is left.
constexpr int STREAM_MIN_JOBS = 2048;

void copyJobs(hkJob* to, const hkJob* from, int n, bool stream)
{
    if (!stream || (reinterpret_cast<uintptr_t>(to) & 15) != 0) {
        std::memcpy(to, from, size_t(n) * sizeof(hkJob));
        return;
    }
    auto* d = reinterpret_cast<__m128i*>(to);
    const auto* s = reinterpret_cast<const __m128i*>(from);
    for (size_t i = 0, e = size_t(n) * (sizeof(hkJob) / 16); i < e; ++i) {
        _mm_stream_si128(d + i, _mm_loadu_si128(s + i));
    }
}

} // namespace

void hkJobThreadQueue::appendJobs(hkJobRingBuffer& ring, const hkJob* jobs, int numJobs)
{
    // The same slots and tail as numJobs pushes at the back: the tail wraps to 0 only before a
    // store, so it ends at capacity when the last job fills the last slot.
    const bool stream = numJobs >= STREAM_MIN_JOBS;
    const int toEnd = ring.capacity - ring.tail;
    if (numJobs <= toEnd) {
        copyJobs(ring.jobs + ring.tail, jobs, numJobs, stream);
        ring.tail += numJobs;
    } else {
        copyJobs(ring.jobs + ring.tail, jobs, toEnd, stream);
        copyJobs(ring.jobs, jobs + toEnd, numJobs - toEnd, stream);
        ring.tail = numJobs - toEnd;
    }
    if (stream) {
        _mm_sfence();
    }
    ring.count += numJobs;
}

void hkJobThreadQueue::popJobFront(hkJobRingBuffer& ring, hkJob& jobOut)
{
    jobOut = ring.jobs[ring.head];
    ++ring.head;
    if (ring.head == ring.capacity) {
        ring.head = 0;
    }
    --ring.count;
}

// ---- the queue ----

// A thread taking trivial jobs one after another takes the lock again a few nanoseconds after
// leaving it; every look at the lock word by another thread pulls the word's cache line (and,
// when the look wins, the queue's data and the jobs) away from it, so that the queue would hand
// out jobs more slowly on many threads than on one. A thread that finds the lock held therefore
// looks at it rarely, pausing twice as long after every look. A lock that is free at one look
// but held again a moment later was taken either by another thread arriving at about the same
// time (a step's threads starting together, threads finishing long jobs together) or by a
// holder taking job after job: the entry count tells them apart. Only the second keeps the
// thread away for the longest pause; the first is looked at again after the next doubled pause,
// since its holder leaves after one take and a thread staying away that long would lose much of
// a step of short jobs. A lock that stays free is taken at once, so a holder that has gone on to
// a long job loses nobody more than one pause. After a few looks (about as long as the lock's
// own spin) a thread sleeps on the lock, looking once whenever a leaving holder wakes it, rather
// than spinning on: a spinning waiter takes a core the holder may need.
void hkJobThreadQueue::enterLock()
{
    if (!m_lock.tryEnter()) {
        const bool timers = hkCriticalSection::isTimersEnabled();
        if (timers) {
            hkMonitorStream::timerBegin("TtCriticalLock");
        }
        if (!lookForLock()) {
            m_lock.enterAfterLooking();
        }
        if (timers) {
            hkMonitorStream::timerEnd("Et");
        }
    }
    // Only the holder writes the count.
    m_lockEntries.store(m_lockEntries.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool hkJobThreadQueue::lookForLock()
{
    int pause = LOCK_FIRST_PAUSE;
    for (int look = 0; look < LOCK_LOOKS; ++look) {
        for (int k = 0; k < pause; ++k) {
            __builtin_ia32_pause();
        }
        const int doubled = pause * 2 < LOCK_MAX_PAUSE ? pause * 2 : LOCK_MAX_PAUSE;
        if (m_lock.looksFree()) {
            const uint32_t entries = m_lockEntries.load(std::memory_order_relaxed);
            for (int k = 0; k < LOCK_CONFIRM_PAUSE; ++k) {
                __builtin_ia32_pause();
            }
            if (m_lock.looksFree() && m_lock.tryEnter()) {
                return true;
            }
            const uint32_t taken = m_lockEntries.load(std::memory_order_relaxed) - entries;
            pause = taken >= uint32_t(LOCK_STREAM_ENTRIES) ? LOCK_MAX_PAUSE : doubled;
        } else {
            pause = doubled;
        }
    }
    return false;
}

void hkJobThreadQueue::waitForUnit(hkSemaphore* sem)
{
    // A plain read of the count, which leaves its cache line with the releasing thread until a
    // unit is there. Now and then the thread offers its core to another thread that is ready to
    // run there (one of the step's threads, when there are more than cores): a look costs the
    // thread nothing when there is none.
    for (int i = 1; i <= WAIT_PAUSES && sem->getCount() == 0; ++i) {
        __builtin_ia32_pause();
        if (i % WAIT_YIELD_PAUSES == 0) {
            sched_yield();
        }
    }
    sem->acquire();
}

void hkJobThreadQueue::releaseWakes(const Wakes& wakes)
{
    if (wakes.b > 0) {
        m_semaphoreB->release(wakes.b);
    }
    if (wakes.a > 0) {
        m_semaphoreA->release(wakes.a);
    }
}

void hkJobThreadQueue::leaveLock(Wakes& wakes)
{
    m_lock.leave();
    if (wakes.a + wakes.b != 0) {
        releaseWakes(wakes);
        wakes = Wakes{};
    }
}

hkJobThreadQueue::hkJobThreadQueue(hkSemaphore* semaphoreA, void* user1, void* user2)
    : m_lock(0), m_semaphoreA(semaphoreA), m_user1(user1), m_user2(user2)
{
    m_data = newFromThreadMemory<SharedData>();
    m_semaphoreB = newFromThreadMemory<hkSemaphore>(0, 1000);
    if (!m_semaphoreA) {
        m_semaphoreA = newFromThreadMemory<hkSemaphore>(0, 1000);
        m_ownsSemaphoreA = true;
    }
    if (reserve(128) != HK_SUCCESS) {
        hkFatalError("no memory for the job queue");
    }
    const uint8_t table[3][4] = {{2, 0, 1, 0}, {2, 1, 0, 0}, {2, 0, 1, 0}};
    std::memcpy(m_queuesOfThreadType, table, sizeof(table));
}

hkJobThreadQueue::~hkJobThreadQueue()
{
    for (hkJobRingBuffer& q : m_data->queues) {
        freeJobBuffer(q);
    }
    deleteFromThreadMemory(m_data);
    deleteFromThreadMemory(m_semaphoreB);
    if (m_ownsSemaphoreA) {
        deleteFromThreadMemory(m_semaphoreA);
    }
}

hkResult hkJobThreadQueue::reserve(int numJobs)
{
    hkCriticalSectionLock lock(m_lock);
    if (reserveJobBuffer(m_data->queues[0], numJobs) != HK_SUCCESS ||
        reserveJobBuffer(m_data->queues[1], numJobs) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    return HK_SUCCESS;
}

void hkJobThreadQueue::setMoreJobsMayArrive(bool more)
{
    hkCriticalSectionLock lock(m_lock);
    m_data->moreJobsMayArrive = more ? 1 : 0;
}

void hkJobThreadQueue::countStepJobs(int numJobs, int workPerJob, int queueIndex)
{
    // Jobs in queue 2 are taken by no thread: they neither begin a step nor join one.
    if (numJobs <= 0 || (queueIndex != 0 && queueIndex != 1)) {
        return;
    }
    if (m_data->numActiveJobs == 0 && !queues01HoldJobs()) {
        m_stepThread = &t_jobQueueThreadMark;
        m_stepJobs = 0;
        m_stepWork = 0;
        m_stepShared.store(false, std::memory_order_relaxed);
    }
    // On one core other threads could only take turns with the first one: the step stays on it.
    if (m_stepShared.load(std::memory_order_relaxed) || host::ProcessorCount() < 2) {
        return;
    }
    if (workPerJob < 0) {
        m_stepShared.store(true, std::memory_order_relaxed);
        return;
    }
    m_stepJobs += numJobs;
    m_stepWork += int64_t(numJobs) * workPerJob;
    if (m_stepWork >= MIN_STEP_WORK_FOR_THREADS && m_stepWork >= m_stepJobs * MIN_JOB_WORK_FOR_THREADS) {
        m_stepShared.store(true, std::memory_order_relaxed);
    }
}

bool hkJobThreadQueue::mayJoinStep() const
{
    // Once the step is over, a thread finds the end (or waits for the next step) as always.
    return m_stepShared.load(std::memory_order_relaxed) || m_stepThread == &t_jobQueueThreadMark ||
           (m_data->numActiveJobs == 0 && !queues01HoldJobs());
}

void hkJobThreadQueue::signalWaiter(Wakes& wakes)
{
    // A sleeping thread could take no job of a step kept on its first thread.
    if (!m_stepShared.load(std::memory_order_relaxed)) {
        return;
    }
    if (m_data->numThreadsWaitingA + m_data->numThreadsWaitingB == 0 || !queues01HoldJobs()) {
        return;
    }
    if (m_data->numThreadsWaitingB > 0) {
        --m_data->numThreadsWaitingB;
        ++wakes.b;
    } else if (m_data->numThreadsWaitingA > 0) {
        --m_data->numThreadsWaitingA;
        ++wakes.a;
    }
}

void hkJobThreadQueue::wakeAllWaiters(Wakes& wakes)
{
    wakes.a += m_data->numThreadsWaitingA;
    wakes.b += m_data->numThreadsWaitingB;
    m_data->numThreadsWaitingA = 0;
    m_data->numThreadsWaitingB = 0;
}

void hkJobThreadQueue::releaseAllWaiters()
{
    Wakes wakes;
    {
        hkCriticalSectionLock lock(m_lock);
        wakeAllWaiters(wakes);
    }
    releaseWakes(wakes);
}

hkResult hkJobThreadQueue::pushJob(const hkJob& job, bool atBack, int queueIndex)
{
    if (queueIndex < 0 || queueIndex >= NUM_QUEUES) {
        return HK_FAILURE;
    }
    hkJobRingBuffer& ring = m_data->queues[queueIndex];
    const hkResult r = atBack ? pushJobBack(ring, job) : pushJobFront(ring, job);
    if (r != HK_SUCCESS) {
        hkError::report(hkError::MESSAGE_ERROR, -1, "A job could not be queued: out of memory.", "Thread/hkJobThreadQueue",
                        0);
    }
    return r;
}

hkResult hkJobThreadQueue::addJob(const hkJob& job, bool atBack, int queueIndex, int work)
{
    Wakes wakes;
    hkResult r;
    {
        hkCriticalSectionLock lock(m_lock);
        countStepJobs(1, work, queueIndex);
        r = pushJob(job, atBack, queueIndex);
        signalWaiter(wakes);
    }
    releaseWakes(wakes);
    return r;
}

hkResult hkJobThreadQueue::addJobs(const hkJob* jobs, int numJobs, bool atBack, int queueIndex, int workPerJob)
{
    Wakes wakes;
    hkResult r = HK_SUCCESS;
    {
        hkCriticalSectionLock lock(m_lock);
        countStepJobs(numJobs, workPerJob, queueIndex);
        if (atBack && queueIndex >= 0 && queueIndex < NUM_QUEUES && numJobs > 0 &&
            numJobs <= m_data->queues[queueIndex].capacity - m_data->queues[queueIndex].count) {
            // Room for all: the jobs go in as one or two block copies, which write whole cache
            // lines far faster than job by job; then one wake per job as long as threads sleep.
            appendJobs(m_data->queues[queueIndex], jobs, numJobs);
            const bool wake = m_stepShared.load(std::memory_order_relaxed);
            for (int i = 0; wake && i < numJobs && m_data->numThreadsWaitingA + m_data->numThreadsWaitingB > 0; ++i) {
                signalWaiter(wakes);
            }
        } else {
            for (int i = 0; i < numJobs; ++i) {
                if (pushJob(jobs[i], atBack, queueIndex) != HK_SUCCESS) {
                    r = HK_FAILURE;
                }
                signalWaiter(wakes);
            }
        }
    }
    // All units at once, after the lock is left.
    releaseWakes(wakes);
    return r;
}

bool hkJobThreadQueue::takeOrDecide(int threadType, hkJob& jobOut, WaitMode waitMode, bool allDoneIgnoresMoreJobs,
                                    Result& result, Wakes& wakes)
{
    SharedData& d = *m_data;
    if (!mayJoinStep()) {
        leaveLock(wakes);
        result = NO_JOB;
        return true;
    }
    const uint8_t* order = m_queuesOfThreadType[threadType];
    for (int i = 0; i < order[0]; ++i) {
        hkJobRingBuffer& ring = d.queues[order[1 + i]];
        if (ring.count == 0) {
            continue;
        }
        if (m_popJobFunction) {
            hkJob job;
            popJobFront(ring, job);
            if (m_popJobFunction(*this, d, job, jobOut) == 1) {
                pushJobFront(ring, job); // the taken slot is free: no growth needed
            }
        } else {
            popJobFront(ring, jobOut);
        }
        ++d.numActiveJobs;
        signalWaiter(wakes);
        leaveLock(wakes);
        result = GOT_NEXT_JOB;
        return true;
    }
    if (d.numActiveJobs == 0 && !queues01HoldJobs()) {
        if (allDoneIgnoresMoreJobs || d.moreJobsMayArrive == 0) {
            wakeAllWaiters(wakes);
            leaveLock(wakes);
            result = ALL_JOBS_FINISHED;
            return true;
        }
        if (d.numThreadsWaitingB > 0) {
            --d.numThreadsWaitingB;
            ++wakes.b;
        }
        if (threadType == 2) {
            leaveLock(wakes);
            result = ALL_JOBS_FINISHED;
            return true;
        }
    }
    if (waitMode == DO_NOT_WAIT) {
        leaveLock(wakes);
        result = NO_JOB;
        return true;
    }
    return false;
}

hkJobThreadQueue::Result hkJobThreadQueue::finishJobAndGetNext(int threadType, const hkJob* finishedJob, hkJob& jobOut,
                                                               WaitMode waitMode)
{
    if (threadType < -1 || threadType > 2) {
        return NO_JOB;
    }
    hkMonitorStream::timerBegin("TtGetNextJob");
    Wakes wakes;
    for (;;) {
        enterLock();
        SharedData& d = *m_data;
        if (finishedJob) {
            if (m_finishJobFunction) {
                NewJob newJob;
                if (m_finishJobFunction(*this, d, *finishedJob, newJob) == 0) {
                    pushJob(newJob.job, newJob.atBack, newJob.queueIndex);
                }
            }
            if (threadType == -1) {
                signalWaiter(wakes);
                leaveLock(wakes);
                hkMonitorStream::timerEnd("Et");
                return NO_JOB;
            }
            --d.numActiveJobs;
            finishedJob = nullptr;
        }
        Result result;
        if (threadType >= 0 && takeOrDecide(threadType, jobOut, waitMode, false, result, wakes)) {
            hkMonitorStream::timerEnd("Et");
            return result;
        }
        if (threadType < 0) {
            leaveLock(wakes);
            hkMonitorStream::timerEnd("Et");
            return NO_JOB;
        }
        hkSemaphore* sem = semaphoreFor(threadType);
        if (threadType == 2) {
            ++d.numThreadsWaitingB;
        } else {
            ++d.numThreadsWaitingA;
        }
        leaveLock(wakes);
        hkMonitorStream::timerBegin("TtWaitForSignal");
        waitForUnit(sem);
        hkMonitorStream::timerEnd("Et");
    }
}

hkJobThreadQueue::Result hkJobThreadQueue::finishAddAndGetNextJob(int queueIndex, bool atBack, int threadType,
                                                                  hkJob& job, WaitMode waitMode)
{
    if (threadType < 0 || threadType > 2) {
        return NO_JOB;
    }
    hkMonitorStream::timerBegin("TtGetNextJob");
    bool first = true;
    Wakes wakes;
    for (;;) {
        enterLock();
        if (first) {
            pushJob(job, atBack, queueIndex);
            --m_data->numActiveJobs;
            first = false;
        }
        Result result;
        hkJob next;
        if (takeOrDecide(threadType, next, waitMode, true, result, wakes)) {
            if (result == GOT_NEXT_JOB) {
                job = next;
            }
            hkMonitorStream::timerEnd(result == NO_JOB ? "EtGetNextJob" : "Et");
            return result;
        }
        hkSemaphore* sem = semaphoreFor(threadType);
        if (threadType == 2) {
            ++m_data->numThreadsWaitingB;
        } else {
            ++m_data->numThreadsWaitingA;
        }
        leaveLock(wakes);
        hkMonitorStream::timerBegin("TtWaitForSignal");
        waitForUnit(sem);
        hkMonitorStream::timerEnd("Et");
    }
}
