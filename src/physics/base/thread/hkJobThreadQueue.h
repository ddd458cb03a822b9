#pragma once
// Hands the simulation's work items (fixed 128-byte jobs, opaque here) to threads. Jobs wait in
// three ring buffers; a thread's type decides which queues it takes from and in which order
// (type 0: queues 0 then 1; type 1: 1 then 0; type 2: 0 then 1; queue 2 is served by none).
// Idle threads of types 0 and 1 sleep on semaphore A (the owner's), type 2 on semaphore B
// (the queue's own). The owner gives the meaning of jobs through two callbacks.
//
// A step is the jobs from an add to a queue with no job waiting in queues 0 and 1 or running,
// until its last job is finished. The thread of that add begins the step. An adder may declare
// the work its jobs carry; a step too small for threads to pay (see MIN_STEP_WORK_FOR_THREADS)
// runs on the thread that began it: every other thread that asks for a job while the step runs
// gets NO_JOB at once. Jobs run in the same order either way, so a step's outcome is the same.
#include <atomic>
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"
#include "physics/base/thread/hkCriticalSection.h"

class hkSemaphore;

struct alignas(16) hkJob {
    unsigned char data[128];
};
static_assert(sizeof(hkJob) == 128, "jobs are 128 bytes");

// A ring of jobs: head is the next job to take, tail the next free slot at the back.
struct hkJobRingBuffer {
    hkJob* jobs = nullptr;
    int capacity = 0;
    int head = 0;
    int tail = 0;
    int count = 0;
};

class hkJobThreadQueue {
public:
    enum { NUM_QUEUES = 3, JOB_SIZE = 128 };
    enum WaitMode : int { WAIT_UNTIL_ALL_DONE = 0, DO_NOT_WAIT = 1 };
    enum Result : int { GOT_NEXT_JOB = 0, NO_JOB = 1, ALL_JOBS_FINISHED = 3 };

    struct SharedData {
        int numActiveJobs = 0;
        int numThreadsWaitingA = 0;
        int unused = 0;
        int numThreadsWaitingB = 0;
        uint8_t moreJobsMayArrive = 0;
        hkJobRingBuffer queues[NUM_QUEUES];
    };

    // A job produced when a job finishes: pushed at the back or front of queue queueIndex.
    struct NewJob {
        int queueIndex;
        bool atBack;
        hkJob job;
    };

    // Takes job (the front of a queue) and writes the job to run into jobOut; returns 1 when the
    // (modified) job must go back to the front of its queue, 0 otherwise.
    using PopJobFunction = int (*)(hkJobThreadQueue& queue, SharedData& data, hkJob& job, hkJob& jobOut);
    // Called for a finished job; returns 0 when it produced newJobOut.
    using FinishJobFunction = int (*)(hkJobThreadQueue& queue, SharedData& data, const hkJob& finishedJob,
                                      NewJob& newJobOut);

    // semaphoreA: the owner's semaphore for thread types 0 and 1 (null: the queue makes one).
    hkJobThreadQueue(hkSemaphore* semaphoreA, void* user1, void* user2);
    ~hkJobThreadQueue();
    hkJobThreadQueue(const hkJobThreadQueue&) = delete;
    hkJobThreadQueue& operator=(const hkJobThreadQueue&) = delete;

    void setPopJobFunction(PopJobFunction f) { m_popJobFunction = f; }
    void setFinishJobFunction(FinishJobFunction f) { m_finishJobFunction = f; }

    // The work an adder declares for each of its jobs: about the nanoseconds the job runs for on
    // a current core, beside its take from the queue. UNKNOWN_WORK (the default) counts as large.
    static constexpr int UNKNOWN_WORK = -1;
    // A step's jobs are shared by the threads that ask for them once the work declared for the
    // step's added jobs comes to MIN_STEP_WORK_FOR_THREADS and MIN_JOB_WORK_FOR_THREADS per job
    // (or any of them is of unknown work) and the process may run on more than one core (the
    // host's processor count); until then the step runs on its first thread. Below
    // these, threads would mostly wait for the queue's lock and pass its cache lines between
    // them, and waking a sleeping thread takes tens of microseconds. Jobs pushed by the finish
    // callback or by finishAddAndGetNextJob belong to their step and leave its choice as it is.
    static constexpr int MIN_JOB_WORK_FOR_THREADS = 1000;
    static constexpr int64_t MIN_STEP_WORK_FOR_THREADS = 100000;

    // Fails (the job is not queued) only when a queue must grow and no memory is available.
    hkResult addJob(const hkJob& job, bool atBack, int queueIndex, int work = UNKNOWN_WORK);
    hkResult addJobs(const hkJob* jobs, int numJobs, bool atBack, int queueIndex, int workPerJob = UNKNOWN_WORK);
    // Whether the step begun last shares its jobs between threads (true before any step). A
    // caller that wakes worker threads for a step may leave them asleep when it does not.
    bool isStepShared() const { return m_stepShared.load(std::memory_order_relaxed); }
    hkResult reserve(int numJobs);

    // Reports the finished job (may be null), takes the next job or sleeps until one comes.
    // threadType -1 only finishes. Returns GOT_NEXT_JOB, NO_JOB or ALL_JOBS_FINISHED; NO_JOB at
    // once, whatever the wait mode, to a thread other than the first of a step kept on it.
    Result finishJobAndGetNext(int threadType, const hkJob* finishedJob, hkJob& jobOut, WaitMode waitMode);
    Result getNextJob(int threadType, hkJob& jobOut, WaitMode waitMode)
    {
        return finishJobAndGetNext(threadType, nullptr, jobOut, waitMode);
    }
    // Replaces the finished job by job (pushed into queueIndex) and takes the next one, which is
    // written back into job.
    Result finishAddAndGetNextJob(int queueIndex, bool atBack, int threadType, hkJob& job, WaitMode waitMode);

    void setMoreJobsMayArrive(bool more);
    void releaseAllWaiters();

    SharedData& getData() { return *m_data; }
    hkCriticalSection& getLock() { return m_lock; }
    void* getUser1() const { return m_user1; }
    void* getUser2() const { return m_user2; }
    // Number of queues and their indices (priority order) for a thread type.
    const uint8_t* getQueuesOfThreadType(int type) const { return m_queuesOfThreadType[type]; }

    // --- ring-buffer helpers (the caller holds the lock) ---
    // Grows the ring to at least n jobs (max(n, 2 x capacity)), keeping queue order.
    static hkResult reserveJobBuffer(hkJobRingBuffer& ring, int n);
    static hkResult pushJobFront(hkJobRingBuffer& ring, const hkJob& job);
    static hkResult pushJobBack(hkJobRingBuffer& ring, const hkJob& job);
    // Pushes numJobs jobs at the back of a ring with room for them all.
    static void appendJobs(hkJobRingBuffer& ring, const hkJob* jobs, int numJobs);
    static void popJobFront(hkJobRingBuffer& ring, hkJob& jobOut);
    static void freeJobBuffer(hkJobRingBuffer& ring);

    // Looking for the lock while another thread holds it: pauses before the first look and the
    // longest pause between two looks, the pause that confirms a free lock stays free, and the
    // looks before the thread sleeps on the lock. A lock taken again within the confirming pause
    // by at least LOCK_STREAM_ENTRIES entries has a holder taking job after job.
    static constexpr int LOCK_FIRST_PAUSE = 32;
    static constexpr int LOCK_MAX_PAUSE = 1024;
    static constexpr int LOCK_CONFIRM_PAUSE = 16;
    static constexpr int LOCK_LOOKS = 6;
    static constexpr int LOCK_STREAM_ENTRIES = 4;
    // Pauses a thread without a job spends looking for a unit of its semaphore before it waits
    // on the semaphore (which looks a while longer, then sleeps). A thread out of jobs mostly
    // waits for the last jobs of its step, tens of microseconds; a sleeping thread takes about as
    // long again to wake, and the thread ending the step makes a system call for it.
    static constexpr int WAIT_PAUSES = 4000;
    // Pauses between two offers of the waiting thread's core to other threads.
    static constexpr int WAIT_YIELD_PAUSES = 256;

private:
    // Semaphore units owed to sleeping threads, counted while the lock is held and released
    // once it is left: a release that wakes a sleeper is a system call, which must not keep the
    // other threads out of the queue.
    struct Wakes {
        int a = 0;
        int b = 0;
    };
    // Enters the lock, looking for it as described in the source while another thread holds it.
    void enterLock();
    // The looks; false when they did not find the lock free.
    bool lookForLock();
    // Leaves the lock, then releases the owed units.
    void leaveLock(Wakes& wakes);
    void releaseWakes(const Wakes& wakes);
    // Owes one unit to a sleeping thread when queues 0 and 1 hold jobs.
    void signalWaiter(Wakes& wakes);
    // Owes a unit to every sleeping thread.
    void wakeAllWaiters(Wakes& wakes);
    // Takes a unit of sem, looking for one for WAIT_PAUSES pauses before waiting on it.
    static void waitForUnit(hkSemaphore* sem);
    bool queues01HoldJobs() const { return m_data->queues[0].count + m_data->queues[1].count > 0; }
    // Counts numJobs jobs added to queue queueIndex (before they are pushed) into the step they
    // belong to, beginning a step on an idle queue.
    void countStepJobs(int numJobs, int workPerJob, int queueIndex);
    // Whether a thread holding no job of the running step may take one of its jobs.
    bool mayJoinStep() const;
    hkSemaphore* semaphoreFor(int threadType) const { return threadType == 2 ? m_semaphoreB : m_semaphoreA; }
    hkResult pushJob(const hkJob& job, bool atBack, int queueIndex);
    // Steps shared by the two get-next routines after the finished job has been dealt with:
    // returns true with result set when the call is over (the lock is then released).
    bool takeOrDecide(int threadType, hkJob& jobOut, WaitMode waitMode, bool allDoneIgnoresMoreJobs, Result& result,
                      Wakes& wakes);

    hkCriticalSection m_lock;
    // Entries through enterLock, counted by the holder: a thread looking for the lock reads
    // from it whether the lock is taken by a thread now and then or by one taking job after job.
    std::atomic<uint32_t> m_lockEntries{0};
    SharedData* m_data;
    uint8_t m_queuesOfThreadType[3][4];
    PopJobFunction m_popJobFunction = nullptr;
    FinishJobFunction m_finishJobFunction = nullptr;
    // The step begun last: whether it is shared, the mark of the thread that began it, and the
    // jobs and work declared for it so far (written under the lock).
    std::atomic<bool> m_stepShared{true};
    const void* m_stepThread = nullptr;
    int64_t m_stepJobs = 0;
    int64_t m_stepWork = 0;
    hkSemaphore* m_semaphoreB;
    hkSemaphore* m_semaphoreA;
    bool m_ownsSemaphoreA = false;
    void* m_user1;
    void* m_user2;
};
