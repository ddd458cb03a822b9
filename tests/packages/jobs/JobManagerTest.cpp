/*
 * Tests the job manager from the packed entry word up to worker threads and parallel loops. Jobs
 * are built, given dependencies, submitted through the manager and then run by the backend, and a
 * job's start or end fires the records that release others. Tests on the NoWorkers fixture call
 * RunOne themselves, which fixes the order of events; the others start real workers and check
 * results that hold for any scheduling. Entry functions take four machine words, so pointers to
 * counters and gates travel as integers and their targets must outlive the job.
 */
#include "host/Event.h"
#include "host/Thread.h"
#include "packages/jobs/Manager.h"
#include "packages/jobs/ParallelForEach.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Qv::Jobs;

namespace {

// A manager whose backend has no workers: the test thread (or threads it starts) run the jobs,
// so the order of events is fully decided by the test.
class NoWorkers : public ::testing::Test {
protected:
    // Creates the backend without calling Start or AddThread, so no worker exists that could take
    // a job before the test does.
    void SetUp() override { backend = manager.CreateLocalBackend(Manager::kDefaultEntryCount); }
    Manager manager;
    LocalBackend* backend = nullptr;
};

// Guards g_order while entries record into it.
std::mutex g_orderLock;
// Shared by the tests of this process, so a test that checks the order clears it first.
std::vector<uintptr_t> g_order;

// Appends its first word, so g_order shows which job or index ran when.
void RecordWord0(uintptr_t a, uintptr_t, uintptr_t, uintptr_t)
{
    std::lock_guard<std::mutex> g(g_orderLock);
    g_order.push_back(a);
}

// Adds one to the std::atomic<int> whose address is the first word.
void Count(uintptr_t counter, uintptr_t, uintptr_t, uintptr_t)
{
    reinterpret_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Lets a test hold a job inside its entry: started reports that the entry is running, release lets
// it return.
struct Gate {
    host::Event started{true, false};
    host::Event release{true, false};
};

// Blocks the thread that runs it until release is set, so the thread that sets release must not be
// the one running this job.
void StartThenWait(uintptr_t gate, uintptr_t, uintptr_t, uintptr_t)
{
    auto* g = reinterpret_cast<Gate*>(gate);
    g->started.Set();
    g->release.Wait(host::kInfinite);
}

// Builds a job without submitting it; the caller keeps ownership and must keep it alive until it
// has finished. The default affinity 63 has all six mask bits set, so any worker with a non-empty
// mask may take the job.
std::unique_ptr<Job> MakeJob(const char* name, EntryFunction entry, uintptr_t word0, uint32_t priority = 128,
                             uint32_t affinity = 63)
{
    auto job = std::make_unique<Job>(name, entry);
    job->declaration.priority = priority;
    job->declaration.affinityMask = affinity;
    job->data.word[0] = word0;
    return job;
}

} // namespace

TEST(JobEntryWord, FieldsSitWhereTheTableExpectsThem)
{
    // The low 47 bits carry the first argument, here 0x1234 above 0xCAFEF00D. Above it come 8 bits
    // of priority from bit 47, 6 bits of inverted affinity from bit 55 and 3 bits of state from
    // bit 61.
    uint64_t w = MakeEntryWord((uint64_t(0x1234) << 32) | 0xCAFEF00D, 0x5A, 0b000101, kStateSubmitted);
    EXPECT_EQ(uint32_t(w), 0xCAFEF00Du);
    uint32_t high = uint32_t(w >> 32);
    EXPECT_EQ(high & 0x7FFF, 0x1234u);
    EXPECT_EQ((high >> 15) & 0xFF, 0x5Au);
    // The mask 000101 is stored as 111010, so a wider mask gives a smaller field.
    EXPECT_EQ((high >> 23) & 0x3F, 0b111010u); // inverted mask
    EXPECT_EQ(high >> 29, uint32_t(kStateSubmitted));
    EXPECT_EQ(EntryStateOf(WithState(w, kStateReady)), uint32_t(kStateReady));
}

struct PriorityCase {
    uint32_t first;
    uint32_t second;
    uintptr_t runsFirst; // 1: the job submitted first, 2: the second
};

class JobPriority : public NoWorkers, public ::testing::WithParamInterface<PriorityCase> {};

// Both jobs are submitted in one batch before either runs, so the first RunOne really chooses
// between two. With priorities 200 and 10 the second runs first; with 128 twice the batch order
// decides.
TEST_P(JobPriority, SmallerPriorityRunsFirstAndTiesRunOldestFirst)
{
    const PriorityCase& c = GetParam();
    g_order.clear();
    auto a = MakeJob("a", &RecordWord0, 1, c.first);
    auto b = MakeJob("b", &RecordWord0, 2, c.second);
    Job* batch[] = {a.get(), b.get()};
    manager.Run(batch, 2);
    EXPECT_TRUE(backend->RunOne(63));
    EXPECT_TRUE(backend->RunOne(63));
    // Nothing is ready any more, and RunOne returns false instead of waiting.
    EXPECT_FALSE(backend->RunOne(63));
    ASSERT_EQ(g_order.size(), 2u);
    EXPECT_EQ(g_order[0], c.runsFirst);
}

// 0 and 255 are the ends of the 8-bit priority field.
INSTANTIATE_TEST_SUITE_P(Cases, JobPriority,
                         ::testing::Values(PriorityCase{10, 200, 1}, PriorityCase{200, 10, 2},
                                           PriorityCase{128, 128, 1}, PriorityCase{0, 255, 1}));

TEST_F(NoWorkers, AJobIsNeverTakenByAWorkerWhoseMaskSharesNoBit)
{
    std::atomic<int> ran{0};
    auto job = MakeJob("narrow", &Count, reinterpret_cast<uintptr_t>(&ran), 128, 0b000010);
    manager.RunOne(*job);
    EXPECT_FALSE(backend->RunOne(0b000001));
    // This mask has each bit except the one the job asks for. A refused RunOne leaves the job in
    // place for the matching call below.
    EXPECT_FALSE(backend->RunOne(0b111101));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(backend->RunOne(0b000010));
    EXPECT_EQ(ran.load(), 1);
}

// The narrow job has the better priority, 10 against 200, and comes first in the batch, yet the
// wide one runs first. This agrees with the entry word, where the inverted mask sits above the
// priority: 63 is stored as 0, 000001 as 111110.
TEST_F(NoWorkers, WiderAffinityIsPickedBeforeBetterPriority)
{
    g_order.clear();
    auto narrow = MakeJob("narrow", &RecordWord0, 1, 10, 0b000001);
    auto wide = MakeJob("wide", &RecordWord0, 2, 200, 63);
    Job* batch[] = {narrow.get(), wide.get()};
    manager.Run(batch, 2);
    EXPECT_TRUE(backend->RunOne(63));
    EXPECT_TRUE(backend->RunOne(63));
    ASSERT_EQ(g_order.size(), 2u);
    EXPECT_EQ(g_order[0], 2u);
}

TEST_F(NoWorkers, StageZeroDependencyMayStartWhileTheOtherStillRuns)
{
    Gate gate;
    std::atomic<int> ran{0};
    auto a = MakeJob("a", &StartThenWait, reinterpret_cast<uintptr_t>(&gate));
    auto b = MakeJob("b", &Count, reinterpret_cast<uintptr_t>(&ran));
    b->AddDependency(*a, kStageStarted);
    Job* batch[] = {a.get(), b.get()};
    manager.Run(batch, 2);
    // A second thread is needed because a blocks inside its entry until the gate is released.
    std::thread runner([&] { EXPECT_TRUE(backend->RunOne(63)); }); // takes a (b is held)
    // Makes sure the runner has taken a. Otherwise the RunOne below could take it and block the
    // test thread, which is the one that has to open the gate.
    gate.started.Wait(host::kInfinite);
    EXPECT_TRUE(backend->RunOne(63)); // b, while a is still inside its entry
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(a->IsFinished());
    gate.release.Set();
    // Once the runner's RunOne has returned, a has been marked finished, so the check after the
    // join does not race.
    runner.join();
    EXPECT_TRUE(a->IsFinished());
}

TEST_F(NoWorkers, StageOneDependencyStartsOnlyAfterTheOtherFinished)
{
    Gate gate;
    std::atomic<int> ran{0};
    auto a = MakeJob("a", &StartThenWait, reinterpret_cast<uintptr_t>(&gate));
    auto b = MakeJob("b", &Count, reinterpret_cast<uintptr_t>(&ran));
    b->AddDependency(*a, kStageFinished);
    Job* batch[] = {a.get(), b.get()};
    manager.Run(batch, 2);
    std::thread runner([&] { EXPECT_TRUE(backend->RunOne(63)); });
    gate.started.Wait(host::kInfinite);
    // a is inside its entry and b waits for its end, so no job can be taken.
    EXPECT_FALSE(backend->RunOne(63)); // b is still held
    gate.release.Set();
    // The release of b is sure to have happened only when the runner's RunOne has returned, so the
    // join comes before the next RunOne.
    runner.join();
    EXPECT_TRUE(backend->RunOne(63));
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(NoWorkers, ADependencyOnAFinishedJobFiresAtOnce)
{
    // Tries the dependency both while a's finished entry is still in the table and after it has
    // been collected.
    for (bool collected : {false, true}) {
        std::atomic<int> ran{0};
        auto a = MakeJob("a", &Count, reinterpret_cast<uintptr_t>(&ran));
        manager.RunOne(*a);
        EXPECT_TRUE(backend->RunOne(63));
        // The dependency is made through a copied handle, which must still say "finished" once its
        // entry is gone.
        JobHandle done = a->handle;
        if (collected)
            backend->CollectAll();
        EXPECT_TRUE(backend->IsFinished(done));
        auto b = MakeJob("b", &Count, reinterpret_cast<uintptr_t>(&ran));
        b->AddDependency(done, kStageFinished);
        manager.RunOne(*b);
        EXPECT_TRUE(backend->RunOne(63)) << collected;
        // One run by a and one by b.
        EXPECT_EQ(ran.load(), 2);
    }
}

// Fills the table with entries that are allocated but never released, so none can run or finish.
// Another thread's Allocate then has to wait until the test readies and runs one entry by hand.
TEST_F(NoWorkers, AFullTableMakesAllocateWaitUntilAJobFinishesAndIsCollected)
{
    JobDeclaration held("held");
    JobData none;
    std::vector<JobHandle> handles;
    for (int i = 0; i < LocalBackend::kMaxEntries; ++i)
        handles.push_back(backend->Allocate(held, none)); // never released
    EXPECT_EQ(backend->ActiveEntryCount(), LocalBackend::kMaxEntries);

    std::atomic<bool> allocated{false};
    JobHandle late;
    std::thread allocator([&] {
        late = backend->Allocate(held, none);
        allocated = true;
    });
    EXPECT_FALSE(allocated.load()); // nothing can have been freed yet
    uint64_t ready = 0;
    // Returns the entry's atomic word, and in ready the value that makes the entry runnable.
    std::atomic<uint64_t>* word = backend->GetReadyWord(handles[77], &ready);
    ASSERT_NE(word, nullptr);
    // Storing that value does by hand what a release would do.
    word->store(ready);
    EXPECT_TRUE(backend->RunOne(63));
    // late is a plain variable written by the other thread, so it may be read only after the join.
    allocator.join();
    EXPECT_TRUE(allocated.load());
    // Entry 77 is the only one that ever became free, so the waiting Allocate must receive it.
    EXPECT_EQ(late.index, 77);
    // The old handle names the same index as late but counts as finished, so an index alone does
    // not identify a job.
    EXPECT_TRUE(backend->IsFinished(handles[77])); // its entry was collected and reused
}

TEST_F(NoWorkers, ReleaseRecordsActOnlyWhenTheirCounterReachesZero)
{
    struct Case {
        int32_t counter;
        bool fires;
        int32_t after;
    };
    // A counter at 1 drops to 0 and fires; 2 and 5 only drop to 1 and 4. A counter already at 0
    // fires and stays at 0 instead of going negative.
    const Case cases[] = {{0, true, 0}, {1, true, 0}, {2, false, 1}, {5, false, 4}};
    for (const Case& c : cases) {
        std::atomic<uint32_t> target{0};
        std::atomic<int32_t> counter{c.counter};
        ReleaseRecord r = ReleaseRecord::Store(&target, 0xABCD);
        r.counter = &counter;
        r.Fire();
        EXPECT_EQ(target.load(), c.fires ? 0xABCDu : 0u) << c.counter;
        EXPECT_EQ(counter.load(), c.after) << c.counter;
    }
    int calls = 0;
    // A record without a counter acts on its first Fire. The lambda captures nothing, so the
    // counter to raise is passed as the target.
    ReleaseRecord call = ReleaseRecord::Call([](void* t, ReleaseRecord*) { ++*static_cast<int*>(t); }, &calls);
    call.Fire();
    EXPECT_EQ(calls, 1);
    ReleaseRecord stale = backend->GetReleaseRecord(JobHandle{});
    stale.Fire(); // names no job: nothing happens
}

TEST_F(NoWorkers, NotificationListsGrowBeyondTheirFirstNode)
{
    constexpr int kRecords = 40; // more than one node of either list
    std::atomic<uint32_t> flags[kRecords] = {};
    auto job = MakeJob("notify", nullptr, 0);
    // The stage alternates, so 20 records go on the started list and 20 on the finished list.
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(job->AddNotification(ReleaseRecord::Store(&flags[i], uint32_t(i + 1)), i % 2));
    manager.RunOne(*job);
    EXPECT_TRUE(backend->RunOne(63));
    // Each flag expects i + 1, so a record that never fired would show as 0 even for the first
    // flag.
    for (int i = 0; i < kRecords; ++i)
        EXPECT_EQ(flags[i].load(), uint32_t(i + 1)) << i;
}

TEST_F(NoWorkers, WaitersOfAWaitableJobAllWakeWhenItFinishes)
{
    auto job = MakeJob("waitable", nullptr, 0);
    // Set before Allocate, which is given the declaration.
    job->declaration.waitable = 1;
    std::atomic<uint32_t> hold{0};
    // Hold the job with a dependency on a flag-like record the test fires itself.
    manager.Run(nullptr, 0);
    Job* one = job.get();
    // Fills in the backend and the handle by hand instead of submitting through the manager, so
    // the entry stays held until the test fires its record.
    job->backend = backend;
    job->handle = backend->Allocate(job->declaration, job->data);
    ReleaseRecord own = backend->GetReleaseRecord(job->handle);
    EXPECT_TRUE(backend->IsWaitable(job->handle));
    std::atomic<int> woken{0};
    std::thread waiters[2];
    for (auto& t : waiters)
        t = std::thread([&] {
            backend->Wait(one->handle);
            woken.fetch_add(1);
        });
    // Holds however far the threads have come: no Wait may return before the job has run, and the
    // job is not released yet.
    EXPECT_EQ(woken.load(), 0);
    own.Fire();
    EXPECT_TRUE(backend->RunOne(63));
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 2);
    // Collected only after both waiters have returned, so neither still depends on the entry.
    backend->CollectAll();
    EXPECT_EQ(backend->GetEntryWord(job->handle.index), kFreeEntry);
    (void)hold;
}

TEST_F(NoWorkers, JobWaitEndsOnTheCallbackOrHelpsRunTheJob)
{
    std::atomic<int> ran{0};
    auto job = MakeJob("w", &Count, reinterpret_cast<uintptr_t>(&ran));
    manager.RunOne(*job);
    int asked = 0;
    // The callback returns 1 to go on waiting and 0 to give up. It returns 1, 1, 0, so the wait
    // ends on the third call although the job has not run.
    job->Wait([](void* p) { return ++*static_cast<int*>(p) == 3 ? 0 : 1; }, &asked, -1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(ran.load(), 0);
    // There are no workers, so the plain Wait below can return only because the waiting thread now
    // runs the job itself.
    backend->SetHelpWhileWaiting(true);
    job->Wait();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(job->IsFinished());
    backend->SetHelpWhileWaiting(false);
}

TEST_F(NoWorkers, RunInlineRunsTheBatchOnTheSubmittingThread)
{
    backend->SetRunInline(true);
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Job*> batch;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(MakeJob("inline", &Count, reinterpret_cast<uintptr_t>(&ran)));
        batch.push_back(jobs.back().get());
    }
    // Job 0 stands earlier in the batch, so job 4 can still complete inside the same Run call.
    jobs[4]->AddDependency(*jobs[0], kStageFinished);
    manager.Run(batch.data(), int(batch.size()));
    // Checked without a single RunOne call, so Run itself must have executed the jobs.
    EXPECT_EQ(ran.load(), 5);
}

// Runs 30 jobs one at a time. A callback comes with 23 records, and by the time CollectAll has
// returned the remaining 7 have arrived as well.
TEST_F(NoWorkers, HistoryArrivesInBatchesOf23)
{
    std::vector<int> batches;
    // The lambda captures nothing, so the batches vector reaches it through the user pointer set
    // below.
    backend->SetHistoryCallback([](const JobHistoryRecord* records, int count, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(count);
        EXPECT_STREQ(records[0].declaration.name, "traced");
        EXPECT_LE(records[0].startTime, records[0].endTime);
    });
    backend->SetHistoryUserData(&batches);
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < 30; ++i) {
        jobs.push_back(MakeJob("traced", nullptr, 0));
        manager.RunOne(*jobs.back());
        EXPECT_TRUE(backend->RunOne(63));
    }
    backend->CollectAll();
    EXPECT_EQ(batches, (std::vector<int>{23, 7}));
    EXPECT_EQ(backend->ActiveEntryCount(), 0);
}

// With chaining on, each index waits for the one before it, so the recorded order must be 0 to 5.
// The entry checks that the parameter block and both user words reach it unchanged.
TEST_F(NoWorkers, ParallelForEachChainsIndicesInOrderAndJoins)
{
    g_order.clear();
    // The pool of parameter blocks is shared by all loops, so the test compares with the earlier
    // count instead of expecting zero.
    int before = ParallelForEach::BlocksInUse();
    int parameters[2] = {7, 9};
    JobDeclaration d("each", [](uintptr_t block, uintptr_t index, uintptr_t u0, uintptr_t u1) {
        EXPECT_EQ(reinterpret_cast<const int*>(block)[1], 9);
        EXPECT_EQ(u0, 5u);
        EXPECT_EQ(u1, 6u);
        RecordWord0(index, 0, 0, 0);
    });
    ParallelForEach each(d, 6, parameters, sizeof parameters, 5, 6, true);
    ASSERT_TRUE(each.Start(*backend));
    EXPECT_EQ(backend->ActiveEntryCount(), 7); // six jobs and the joining job
    EXPECT_FALSE(each.IsDone());
    // Keeps running until nothing is ready; a finished index releases the next one, so this works
    // through the whole chain and the joining job.
    while (backend->RunOne(63)) {
    }
    EXPECT_TRUE(each.IsDone());
    each.Wait();
    EXPECT_EQ(g_order, (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ParallelForEach::BlocksInUse(), before);
}

// The joining job has no index to wait for and is ready at once, so IsDone becomes true in the
// same way as for a loop with indices.
TEST_F(NoWorkers, ParallelForEachOverNoIndicesMakesOnlyTheJoiningJob)
{
    JobDeclaration d("empty", &RecordWord0);
    ParallelForEach each(d, 0, nullptr, 0, 0, 0, false);
    ASSERT_TRUE(each.Start(*backend));
    EXPECT_EQ(backend->ActiveEntryCount(), 1);
    EXPECT_TRUE(backend->RunOne(63)); // the joining job, released at once
    EXPECT_FALSE(backend->RunOne(63));
    EXPECT_TRUE(each.IsDone());
}

TEST_F(NoWorkers, ParallelForEachFailsCleanlyWhenEveryParameterBlockIsTaken)
{
    JobDeclaration d("each", nullptr);
    std::vector<std::unique_ptr<ParallelForEach>> running;
    // Takes into account blocks that are already in use, so the loop below uses up exactly what is
    // left.
    int free = ParallelForEach::kPoolBlocks - ParallelForEach::BlocksInUse();
    for (int i = 0; i < free; ++i) {
        // A loop takes a block even when it has no parameters. Nothing runs here, so all of these
        // stay in use.
        running.push_back(std::make_unique<ParallelForEach>(d, 1, nullptr, 0, 0, 0, false));
        ASSERT_TRUE(running.back()->Start(*backend));
    }
    int active = backend->ActiveEntryCount();
    ParallelForEach refused(d, 3, nullptr, 0, 0, 0, false);
    EXPECT_FALSE(refused.Start(*backend));
    EXPECT_EQ(backend->ActiveEntryCount(), active); // nothing created
    // A loop that could not start counts as done, so a caller polling IsDone does not wait for
    // jobs that were never made.
    EXPECT_TRUE(refused.IsDone());
    char tooBig[ParallelForEach::kBlockSize];
    ParallelForEach oversized(d, 1, tooBig, sizeof tooBig, 0, 0, false);
    EXPECT_FALSE(oversized.Start(*backend));
    // Finishing the started loops gives their blocks back, which the last check confirms.
    while (backend->RunOne(63)) {
    }
    for (auto& e : running)
        EXPECT_TRUE(e->IsDone());
    EXPECT_EQ(ParallelForEach::BlocksInUse(), ParallelForEach::kPoolBlocks - free);
}

struct WorkerCase {
    int processors;
    int workers;
};

class JobWorkers : public ::testing::TestWithParam<WorkerCase> {};

// Expects max(1, processors - 1) workers and checks each one's name, ideal processor and affinity
// mask.
TEST_P(JobWorkers, OneWorkerPerProcessorBeyondTheFirstAndAtLeastOne)
{
    const WorkerCase& c = GetParam();
    // Set before the manager exists and reset after the inner scope has destroyed it, so its
    // workers live under one processor count throughout.
    host::SetProcessorCountOverride(c.processors);
    {
        Manager manager;
        EXPECT_EQ(manager.Start(c.processors), c.workers);
        LocalBackend* backend = manager.GetBackend();
        EXPECT_EQ(backend->FreeWorkerSlots(), LocalBackend::kMaxWorkers - c.workers);
        for (int slot = 0; slot < c.workers; ++slot) {
            host::ThreadHandle h = backend->GetWorkerThread(slot);
            ASSERT_NE(h, nullptr);
            char name[64];
            host::GetThreadName(h, name, sizeof name);
            EXPECT_STREQ(name, "Job Manager - Job Thread");
            // Worker 0 goes to processor 1, leaving processor 0 to others: with 4 processors the
            // slots get 1, 2 and 3. With one processor the remainder brings slot 0 back to
            // processor 0.
            EXPECT_EQ(host::GetThreadIdealProcessor(h), (slot + 1) % c.processors);
            EXPECT_EQ(backend->GetWorkerParameters(slot)->affinityMask, 63u);
        }
    }
    host::SetProcessorCountOverride(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobWorkers,
                         ::testing::Values(WorkerCase{1, 1}, WorkerCase{2, 1}, WorkerCase{4, 3}, WorkerCase{8, 7}));

// Start without an argument takes the host's count, here overridden to 3, and leaves one processor
// without a worker.
TEST(JobManager, ProcessorCountComesFromTheMachineWhenNotGiven)
{
    host::SetProcessorCountOverride(3);
    {
        Manager manager;
        EXPECT_EQ(manager.Start(), 2);
    }
    host::SetProcessorCountOverride(0);
}

// AddThread answers with 0 and the slot number on success, and with -1 twice when there is no
// backend or no free slot.
TEST(JobManager, AddThreadReturnsAnEmptyPairWhenAllSlotsAreTaken)
{
    Manager manager;
    EXPECT_EQ(manager.AddThread(ThreadParameters{}), std::make_pair(-1, -1)); // no backend yet
    manager.CreateLocalBackend(128);
    for (int i = 0; i < LocalBackend::kMaxWorkers; ++i)
        ASSERT_EQ(manager.AddThread(ThreadParameters{}), std::make_pair(0, i));
    EXPECT_EQ(manager.AddThread(ThreadParameters{}), std::make_pair(-1, -1));
}

TEST(JobManager, WorkersRunEveryJobOfABatchWithDependencies)
{
    Manager manager;
    manager.Start(4);
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Job*> batch;
    for (int i = 0; i < 300; ++i) {
        // The remainder keeps the priority within its 8-bit range.
        jobs.push_back(MakeJob("work", &Count, reinterpret_cast<uintptr_t>(&ran), uint32_t(i % 256)));
        // Makes ten independent chains of 30 jobs. i and i - 10 have the same parity, so even
        // chains wait for their predecessor's start and odd ones for its end. Some predecessors
        // belong to an earlier batch and may already have finished.
        if (i >= 10)
            jobs.back()->AddDependency(*jobs[size_t(i - 10)], i % 2);
        batch.push_back(jobs.back().get());
        // 300 is a multiple of 50, so the last batch goes out inside the loop; another total would
        // leave jobs unsubmitted.
        if (batch.size() == 50) { // more than the table holds in all: submit in batches
            manager.Run(batch.data(), int(batch.size()));
            batch.clear();
        }
    }
    // Waits for each job before ran and the job objects go out of scope.
    for (auto& j : jobs)
        j->Wait();
    EXPECT_EQ(ran.load(), 300);
}

TEST(JobManager, WorkersRunAParallelForEachOverManyIndices)
{
    Manager manager;
    manager.Start(4);
    std::atomic<int> sum{0};
    // The lambda captures nothing, so the address of sum arrives as the third word.
    JobDeclaration d("sum", [](uintptr_t, uintptr_t index, uintptr_t target, uintptr_t) {
        reinterpret_cast<std::atomic<int>*>(target)->fetch_add(int(index));
    });
    // More indices than the table has entries: the chain runs while it is being built.
    ParallelForEach each(d, 300, nullptr, 0, reinterpret_cast<uintptr_t>(&sum), 0, true);
    ASSERT_TRUE(each.Start(*manager.GetBackend()));
    each.Wait();
    EXPECT_TRUE(each.IsDone());
    // Each index from 0 to 299 is added once, which gives 44850.
    EXPECT_EQ(sum.load(), 299 * 300 / 2);
}

// Workers whose idle wait never ends take jobs only when they are woken: a batch whose jobs
// each only some workers may take runs whole, every job on a worker it may run on, however the
// batches and the workers' masks fall. Every case runs many rounds, so the orders in which
// workers go idle and wake vary.
struct WakeCase {
    // Becomes the suffix of the test's name, so it may hold only characters that GoogleTest allows
    // there.
    const char* name;
    std::vector<uint32_t> workerMasks;
    std::vector<uint32_t> jobAffinities; // cycled over the jobs of a batch
};

class JobWakes : public ::testing::TestWithParam<WakeCase> {};

// Holds the id of the thread that ran the job. An atomic cannot be copied or moved, so a vector of
// these is created at its final size and never grown.
struct RanOn {
    std::atomic<uint32_t> thread{0};
};

void RecordThread(uintptr_t ranOn, uintptr_t, uintptr_t, uintptr_t)
{
    reinterpret_cast<RanOn*>(ranOn)->thread.store(host::CurrentThreadId());
}

// Starts one worker per mask, then submits batches of 1 to 12 jobs and waits for each job. The
// entry records its thread, and the test checks that this thread is a worker whose mask shares a
// bit with the job.
TEST_P(JobWakes, EveryJobOfEveryBatchRunsOnAWorkerItMayRunOn)
{
    const WakeCase& c = GetParam();
    Manager manager;
    LocalBackend* backend = manager.CreateLocalBackend(Manager::kDefaultEntryCount);
    // Set before the workers are added, so none of them can begin with a wait that would end by
    // itself and hide a missed wake-up.
    backend->SetIdleWait(host::kInfinite);
    std::vector<std::pair<uint32_t, uint32_t>> workers; // thread id, mask
    for (uint32_t mask : c.workerMasks) {
        ThreadParameters p;
        p.affinityMask = mask;
        auto added = manager.AddThread(p);
        ASSERT_EQ(added.first, 0);
        workers.emplace_back(host::GetThreadId(backend->GetWorkerThread(added.second)), mask);
    }
    // A job left asleep would hold its wait for ever: the wait gives up long after any normal run.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for one job and tells whether it finished. The callback returns 1 until the deadline
    // has passed, then 0 to end the wait. The deadline is shared by all 400 rounds together.
    auto waitBounded = [&deadline](Job& job) {
        job.Wait(
            [](void* d) {
                return std::chrono::steady_clock::now() < *static_cast<std::chrono::steady_clock::time_point*>(d) ? 1 : 0;
            },
            &deadline);
        return job.IsFinished();
    };
    for (int round = 0; round < 400; ++round) {
        const int count = 1 + round % 12;
        // Declared inside the round and addressed by the running jobs, so the round may end
        // normally only after each job has been waited for.
        std::vector<RanOn> ran(static_cast<size_t>(count));
        std::vector<std::unique_ptr<Job>> jobs;
        std::vector<Job*> batch;
        for (int i = 0; i < count; ++i) {
            // With affinities 4, 1, 2, 4, a batch of six jobs gets 4, 1, 2, 4, 4, 1.
            uint32_t affinity = c.jobAffinities[size_t(i) % c.jobAffinities.size()];
            jobs.push_back(MakeJob("wake", &RecordThread, reinterpret_cast<uintptr_t>(&ran[size_t(i)]), 128, affinity));
            // Every third round chains the batch, so jobs become ready as others start or end.
            if (round % 3 == 2 && i > 0)
                jobs.back()->AddDependency(*jobs[size_t(i - 1)], i % 2);
            batch.push_back(jobs.back().get());
        }
        manager.Run(batch.data(), count);
        for (int i = 0; i < count; ++i) {
            // Stops the test on the first job that never ran, because going on would destroy
            // objects that a queued job still points to.
            ASSERT_TRUE(waitBounded(*jobs[size_t(i)])) << "round " << round << ", job " << i << " never ran";
            uint32_t affinity = jobs[size_t(i)]->declaration.affinityMask;
            uint32_t thread = ran[size_t(i)].thread.load();
            // Stays false when the recorded thread is not one of the workers, so a job run by the
            // waiting test thread would fail as well.
            bool allowed = false;
            for (auto& w : workers)
                allowed |= w.first == thread && (w.second & affinity) != 0;
            EXPECT_TRUE(allowed) << "round " << round << ", job " << i << " ran on thread " << thread;
        }
    }
}

// In several cases only some workers fit a job. With masks 1, 2, 4, 8 and jobs of affinity 8,
// waking any worker but the last would leave the job lying, since no idle wait ends by itself.
INSTANTIATE_TEST_SUITE_P(Cases, JobWakes,
                         ::testing::Values(WakeCase{"SameMasks", {63, 63, 63}, {63}},
                                           WakeCase{"OneBitEach", {1, 2, 4}, {4, 1, 2, 4}},
                                           WakeCase{"WideWorkerBesideNarrowOnes", {63, 1, 2}, {2, 1, 63}},
                                           WakeCase{"NarrowJobsOnly", {3, 63, 1}, {1}},
                                           WakeCase{"OnlyTheLastWorkerFits", {1, 2, 4, 8}, {8}}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

// A worker woken for a job does not take the processor from the thread that woke it (batch
// scheduling), and keeps the priority level it was started with.
TEST(JobManager, WorkersRunUnderBatchSchedulingAtTheirOwnPriority)
{
    Manager manager;
    manager.CreateLocalBackend(Manager::kDefaultEntryCount);
    ThreadParameters p;
    p.priority = -1; // below normal: nice 5, which needs no privilege
    ASSERT_EQ(manager.AddThread(p).first, 0);
    struct Seen {
        std::atomic<int> policy{-1};
        // Lies outside the range of nice values, so a job that never ran cannot be mistaken for a
        // real reading.
        std::atomic<int> nice{-100};
    } seen;
    auto job = MakeJob("policy", [](uintptr_t s, uintptr_t, uintptr_t, uintptr_t) {
        auto* out = reinterpret_cast<Seen*>(s);
        // On Linux the nice value belongs to the thread, and id 0 means the caller, so the job
        // reads the priority of the worker running it. The scheduler query below works in the same
        // way.
        out->nice.store(getpriority(PRIO_PROCESS, 0));
        out->policy.store(sched_getscheduler(0));
    }, reinterpret_cast<uintptr_t>(&seen));
    manager.RunOne(*job);
    // The job writes into seen, a local object, so it must have finished before the checks and
    // before the scope ends.
    job->Wait();
    EXPECT_EQ(seen.policy.load(), SCHED_BATCH);
    EXPECT_EQ(seen.nice.load(), 5);
}

// The program's manager is a static destroyed at exit, after statics made later than it; it
// still gives its backend and worker slots back to a live allocator then. The child process
// runs only this test, so the manager is the first static of the allocation path it makes.
TEST(JobManagerDeathTest, TheProgramsManagerEndsCleanlyAtExit)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so the child does not inherit statics that earlier tests have made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the static destructors. A crash there would end the child by a signal instead
    // of with exit code 0, and a hang would keep the test from finishing.
    EXPECT_EXIT(
        {
            Qv::Jobs::Manager::Instance().Start(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
