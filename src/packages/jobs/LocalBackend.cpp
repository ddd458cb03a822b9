/*
 * Runs jobs from a fixed table in which each entry pairs an atomic word with a job instance.
 * Allocate claims a free word as submitted, release records turn it ready once its holds are gone,
 * and RunOne moves it to running, calls the job and fires its two stage lists around the call. The
 * entry is then freed at once or left finished for Collect, which reports it to the history
 * callback and frees it. Handles stay valid to ask about after reuse, because lookups compare the
 * sequence number in the word.
 */
#include "packages/jobs/LocalBackend.h"

#include "host/Clock.h"
#include "host/DebugOutput.h"
#include "host/Thread.h"

#include <new>

namespace Qv::Jobs {

using zt::core::thread::SleepMs;

// The field order makes a plain integer comparison pick the next job: state decides first, then
// the inverted mask, then priority, then sequence. Between two ready jobs with mask 63, priority 0
// with sequence 9 sorts below priority 1 with sequence 5, so it goes first. Mask 1 is stored as 62
// and mask 63 as 0.
uint64_t MakeEntryWord(uint64_t sequence, uint32_t priority, uint32_t affinityMask, uint32_t state)
{
    uint64_t inverted = ~uint64_t(affinityMask) & 63;
    return (sequence & ((uint64_t(1) << 47) - 1)) | (uint64_t(priority & 0xFF) << 47) | (inverted << 55) |
           (uint64_t(state & 7) << 61);
}

void ReleaseRecord::Fire()
{
    // Each firing gives up one hold, and only the one that brings the count to zero goes on to the
    // action. With a count of 3, the first two firings return here and the third acts. A count
    // already at zero is left alone and the action still runs.
    if (counter) {
        int32_t c = counter->load();
        while (c != 0) {
            if (counter->compare_exchange_weak(c, c - 1)) {
                if (c - 1 > 0)
                    return; // other holds remain
                break;
            }
        }
    }
    switch (kind) {
    case kMakeReady: {
        // Only the entry that still holds this job, waiting for its release, becomes ready.
        auto* word = static_cast<std::atomic<uint64_t>*>(target);
        // The expected word includes the sequence, so a late record cannot ready a different job
        // that has since taken the entry.
        uint64_t expected = WithState(value, kStateSubmitted);
        word->compare_exchange_strong(expected, value);
        break;
    }
    case kCallback:
        if (callback)
            callback(target, this);
        break;
    case kStore:
        if (target)
            static_cast<std::atomic<uint32_t>*>(target)->store(uint32_t(value));
        break;
    default:
        break;
    }
}

LocalBackend::LocalBackend(int entryCount, const uint8_t* keepFinished)
    : m_entryCount(entryCount < 1 || entryCount > kMaxEntries ? kMaxEntries : entryCount), m_keepFinished(keepFinished)
{
    Qv::Allocator::ICoreAllocator* a = GetAllocator();
    void* words = a->Alloc(sizeof(std::atomic<uint64_t>) * kMaxEntries, "Qv::Jobs::PriorityQueueEntry", 0, 128, 0);
    m_entries = static_cast<std::atomic<uint64_t>*>(words);
    for (int i = 0; i < kMaxEntries; ++i)
        new (&m_entries[i]) std::atomic<uint64_t>(kFreeEntry);
    void* instances = a->Alloc(sizeof(Detail::JobInstance) * kMaxEntries, "Qv::Jobs::LocalBackend::JobInstance", 0, 16, 0);
    m_instances = static_cast<Detail::JobInstance*>(instances);
    for (int i = 0; i < kMaxEntries; ++i)
        new (&m_instances[i]) Detail::JobInstance();
}

LocalBackend::~LocalBackend()
{
    // Workers go first, since they use the table until their threads end. CollectAll must also
    // come before the arrays are torn down, because it still reports finished jobs to the history
    // callback.
    for (int i = 0; i < kMaxWorkers; ++i)
        JoinWorker(i);
    while (Detail::WorkerSlot* w = m_retired) {
        m_retired = w->nextRetired;
        Detail::Delete(w);
    }
    CollectAll();
    Qv::Allocator::ICoreAllocator* a = GetAllocator();
    for (int i = 0; i < kMaxEntries; ++i) {
        ResetInstance(m_instances[i]);
        m_instances[i].~JobInstance();
    }
    a->Free(m_instances, 0);
    a->Free(m_entries, 0);
}

// Words are read one after another without a lock, so the count may be out of date as soon as
// other threads submit or finish jobs.
int LocalBackend::ActiveEntryCount() const
{
    int n = 0;
    for (int i = 0; i < m_entryCount; ++i) {
        uint64_t w = m_entries[i].load();
        if (w == kFreeEntry)
            continue;
        uint32_t s = EntryStateOf(w);
        n += s == kStateSubmitted || s == kStateReady || s == kStateRunning;
    }
    return n;
}

int LocalBackend::FreeWorkerSlots() const
{
    int used = 0;
    for (const auto& w : m_workers)
        used += w.load() != nullptr;
    return kMaxWorkers - used;
}

// ---- workers ----

uint32_t LocalBackend::WorkerMain(void* p)
{
    auto* slot = static_cast<Detail::WorkerSlot*>(p);
    LocalBackend* backend = slot->backend;
    uint32_t mask = slot->parameters.affinityMask;
    // A worker woken for a job waits for the processor instead of taking it from its waker: on a
    // busy processor the thread that submits a batch goes on until it waits, rather than
    // switching to each worker the moment it wakes it.
    host::SetCurrentThreadWakesWithoutPreempting();
    // Stop is tested between jobs, so a running job completes first while jobs still ready stay in
    // the table. The wait is bounded by the idle wait, after which the worker scans again even if
    // nobody woke it.
    while (!slot->stop.load()) {
        while (!slot->stop.load() && backend->RunOne(mask)) {
        }
        if (!slot->stop.load())
            slot->wake.Wait(backend->GetIdleWait());
    }
    slot->running.store(0);
    return 0;
}

// Finding an empty slot and filling it are separate steps, so calls must not overlap;
// Manager::AddThread makes them under its thread lock.
int LocalBackend::StartWorker(const ThreadParameters& parameters)
{
    int index = -1;
    for (int i = 0; i < kMaxWorkers && index < 0; ++i)
        if (!m_workers[i].load())
            index = i;
    if (index < 0)
        return -1;
    Detail::WorkerSlot* slot = Detail::New<Detail::WorkerSlot>("Qv::Jobs::LocalBackend::WorkerSlot", 16);
    if (!slot)
        return -1;
    slot->backend = this;
    slot->parameters = parameters;
    // The caller's array might be filled to the last byte, so the copy is terminated here. The
    // thread is given this copy, which lives as long as the slot.
    slot->parameters.name[sizeof slot->parameters.name - 1] = 0;
    // Set before the thread begins, so that it cannot overwrite the zero a quickly ending worker
    // stores.
    slot->running.store(1);
    zt::core::thread::ThreadParameters tp;
    tp.stackSize = parameters.stackSize;
    tp.priority = parameters.priority;
    tp.processor = parameters.processor;
    tp.name = slot->parameters.name;
    auto entry = [](void* s) -> int { return int(WorkerMain(s)); };
    if (!slot->thread.Begin(entry, slot, &tp)) {
        Detail::Delete(slot);
        return -1;
    }
    // Published only after the thread has started, so a failed start leaves the slot empty. The
    // worker may already be running by now, which is fine as it reaches its data through its own
    // argument.
    m_workers[index].store(slot);
    return index;
}

void LocalBackend::WakeWorker(int slot)
{
    if (slot < 0 || slot >= kMaxWorkers)
        return;
    if (Detail::WorkerSlot* w = m_workers[slot].load())
        w->wake.Set();
}

void LocalBackend::WakeAll()
{
    for (auto& slot : m_workers)
        if (Detail::WorkerSlot* w = slot.load())
            w->wake.Set();
}

void LocalBackend::JoinWorker(int slot)
{
    if (slot < 0 || slot >= kMaxWorkers || !m_workers[slot].load())
        return;
    Detail::WorkerSlot* w = m_workers[slot].load();
    // Stop is set before the wake, so a worker roused by it sees the flag and leaves its loop.
    w->stop.store(1);
    w->wake.Set();
    w->thread.Join(zt::core::thread::kDeadlineForever);
    m_workers[slot].store(nullptr);
    // Other workers may be waking this slot right now; its memory is kept until the backend
    // goes away.
    w->nextRetired = m_retired;
    m_retired = w;
}

zt::core::thread::ThreadHandle LocalBackend::GetWorkerThread(int slot) const
{
    if (slot < 0 || slot >= kMaxWorkers || !m_workers[slot].load())
        return nullptr;
    return m_workers[slot].load()->thread.GetHandle();
}

// The pointer remains readable after the worker is joined, because retired slots are freed only in
// the destructor.
const ThreadParameters* LocalBackend::GetWorkerParameters(int slot) const
{
    if (slot < 0 || slot >= kMaxWorkers || !m_workers[slot].load())
        return nullptr;
    return &m_workers[slot].load()->parameters;
}

// ---- entries ----

void LocalBackend::LockInstance(Detail::JobInstance& instance)
{
    int32_t expected = 0;
    while (!instance.spinLock.compare_exchange_weak(expected, 1)) {
        // A failed exchange writes the current value into expected; without this reset the next
        // try would swap 1 for 1 and appear to win a lock someone else holds.
        expected = 0;
        SleepMs(0);
    }
}

// The entry must be out of reach of waiters first, as the semaphore is deleted here. Taking the
// lock keeps AddNotification from appending while the lists are emptied.
void LocalBackend::ResetInstance(Detail::JobInstance& instance)
{
    LockInstance(instance);
    if (instance.semaphore) {
        Detail::Delete(instance.semaphore);
        instance.semaphore = nullptr;
    }
    instance.stages[0].Clear();
    instance.stages[1].Clear();
    instance.stagePassed[0] = instance.stagePassed[1] = false;
    instance.spinLock.store(0);
}

JobHandle LocalBackend::Allocate(const JobDeclaration& declaration, const JobData& data)
{
    uint64_t sequence = m_sequence.fetch_add(1) + 1;
    uint64_t word = MakeEntryWord(sequence, declaration.priority, declaration.affinityMask, kStateSubmitted);
    // The search begins just past the last entry handed out. Collect stores the index before the
    // first one it freed, so freeing entry 7 leaves 6 and the search starts at 7.
    int start = m_allocHint.load() + 1;
    for (;;) {
        for (int i = start < 0 ? 0 : start; i < m_entryCount; ++i) {
            uint64_t expected = kFreeEntry;
            if (m_entries[i].load() != kFreeEntry || !m_entries[i].compare_exchange_strong(expected, word))
                continue;
            // The entry is already claimed but its state is submitted, which RunOne does not take,
            // so the instance can be filled in before the job can run.
            Detail::JobInstance& inst = m_instances[i];
            LockInstance(inst);
            inst.declaration = declaration;
            inst.creationTime = host::PerformanceCounter();
            inst.data = data;
            inst.thread = nullptr;
            inst.startTime = inst.endTime = 0;
            inst.releaseCountdown.store(0);
            inst.stages[0].Clear();
            inst.stages[1].Clear();
            inst.stagePassed[0] = inst.stagePassed[1] = false;
            if (declaration.waitable) {
                zt::core::thread::SemaphoreParameters sp(0);
                inst.semaphore = Detail::New<zt::core::thread::Semaphore>("Qv::Jobs::JobSemaphore", 16, sp);
                // The 1 is the table's own share. Waiters add to it, and Collect may take the
                // entry only by changing exactly 1 to 0.
                inst.waiterCount.store(1);
            } else {
                inst.waiterCount.store(0);
            }
            inst.spinLock.store(0);
            m_allocHint.store(i);
            JobHandle h;
            h.sequenceLow = uint32_t(sequence);
            h.sequenceHigh = uint32_t(sequence >> 32);
            h.backend = declaration.backend < 0 ? 0 : declaration.backend;
            h.index = i;
            return h;
        }
        // The table is full: free finished entries, help when allowed, then scan from the start.
        Collect(false);
        if (m_helpWhileWaiting.load())
            RunOne(63);
        start = 0;
    }
}

bool LocalBackend::HoldsSequence(int index, const JobHandle& handle, uint64_t* word) const
{
    if (index < 0 || index >= m_entryCount)
        return false;
    // One load serves both the comparison and the caller's copy, so the two cannot disagree. The
    // copy is written even when the sequence does not match, but not when the index is out of
    // range.
    uint64_t w = m_entries[index].load();
    if (word)
        *word = w;
    return w != kFreeEntry && EntrySequenceOf(w) == EntrySequenceOf(handle.Sequence());
}

// Changes nothing itself. The caller swaps the submitted word for readyValue, as ParallelForEach
// does to start its first job without a release record.
std::atomic<uint64_t>* LocalBackend::GetReadyWord(const JobHandle& handle, uint64_t* readyValue)
{
    uint64_t w;
    if (!HoldsSequence(handle.index, handle, &w))
        return nullptr;
    if (readyValue)
        *readyValue = WithState(w, kStateReady);
    return &m_entries[handle.index];
}

bool LocalBackend::IsFinished(const JobHandle& handle) const
{
    uint64_t w;
    if (!HoldsSequence(handle.index, handle, &w))
        return true; // collected (and perhaps reused)
    uint32_t s = EntryStateOf(w);
    return s == kStateFinished || s == kStateCollecting;
}

bool LocalBackend::IsWaitable(const JobHandle& handle) const
{
    if (!HoldsSequence(handle.index, handle, nullptr))
        return false;
    return m_instances[handle.index].declaration.waitable != 0;
}

ReleaseRecord LocalBackend::GetReleaseRecord(const JobHandle& handle)
{
    ReleaseRecord r;
    uint64_t w;
    if (!HoldsSequence(handle.index, handle, &w))
        return r; // kind none: firing does nothing
    Detail::JobInstance& inst = m_instances[handle.index];
    // Every record taken must be fired once, or the job stays submitted. Manager::Run takes the
    // job's own record before adding dependencies: with two of them the count reaches 3, and early
    // firings cannot ready the job while it is still being set up.
    inst.releaseCountdown.fetch_add(1);
    r.kind = ReleaseRecord::kMakeReady;
    r.value = WithState(w, kStateReady);
    r.target = &m_entries[handle.index];
    r.counter = &inst.releaseCountdown;
    return r;
}

void LocalBackend::AddNotification(const JobHandle& handle, const ReleaseRecord& record, int stage)
{
    ReleaseRecord copy = record;
    if (stage < 0 || stage > 1 || IsFinished(handle)) {
        copy.Fire();
        return;
    }
    Detail::JobInstance& inst = m_instances[handle.index];
    int32_t expected = 0;
    while (!inst.spinLock.compare_exchange_weak(expected, 1)) {
        expected = 0;
        // The lock may be held by a thread that is resetting this instance, so each failed try
        // checks whether the job has ended and, if so, fires the record instead of waiting on.
        if (IsFinished(handle)) {
            copy.Fire();
            return;
        }
        SleepMs(0);
    }
    bool appended = false;
    // Tested again under the lock, where FireStage also sets the flag. A record is therefore
    // either in the list before the stage passes, or refused and fired below, after the lock is
    // released.
    if (!IsFinished(handle) && !inst.stagePassed[stage])
        appended = inst.stages[stage].Append(record);
    inst.spinLock.store(0);
    if (!appended)
        copy.Fire();
}

bool LocalBackend::FireStage(Detail::JobInstance& inst, int stage)
{
    LockInstance(inst);
    inst.stagePassed[stage] = true;
    inst.spinLock.store(0);
    // No record is appended once the stage has passed, so the list can be read unlocked.
    inst.stages[stage].ForEach([](ReleaseRecord& r) {
        // A callback receives the address of this local copy, so it must not keep the pointer
        // after returning.
        ReleaseRecord copy = r;
        copy.Fire();
    });
    return true;
}

// ---- running ----

bool LocalBackend::RunOne(uint32_t affinityMask)
{
    // Sets the bits this worker lacks in the key. A worker with mask 1 gives 62; a job with mask 2
    // holds 61, and together they make 63, meaning no bit is shared.
    uint64_t excluded = (~uint64_t(affinityMask) & 63) << 55;
    int best = -1;
    uint64_t bestKey = kFreeEntry;
    uint64_t bestWord = kFreeEntry;
    for (int i = 0; i < m_entryCount; ++i) {
        // Relaxed order is enough for the scan, because the exchange below succeeds only if the
        // chosen word is still unchanged.
        uint64_t w = m_entries[i].load(std::memory_order_relaxed);
        uint64_t key = w | excluded;
        if (key < bestKey) {
            bestKey = key;
            bestWord = w;
            best = i;
        }
    }
    // Ready is state 0 in the top bits, so if the smallest key is not ready, no scanned entry was.
    // Likewise, a smallest ready key with all six mask bits set means no ready job suits this
    // worker.
    if (best < 0 || EntryStateOf(bestWord) != kStateReady)
        return false;
    if (((bestKey >> 55) & 63) == 63)
        return false; // no shared worker bit
    // Losing the race for the entry also returns false, so false does not prove that nothing is
    // ready.
    if (!m_entries[best].compare_exchange_strong(bestWord, WithState(bestWord, kStateRunning)))
        return false;

    Detail::JobInstance& inst = m_instances[best];
    FireStage(inst, kStageStarted);
    if (inst.declaration.breakFlag)
        host::DebugBreakIfDebugged();
    inst.startTime = host::PerformanceCounter();
    inst.thread = zt::core::thread::GetCurrentThreadHandle();
    // The entry function may be null: the joining job of ParallelForEach has none and exists just
    // to pass its stages.
    if (inst.declaration.entry)
        inst.declaration.entry(inst.data.word[0], inst.data.word[1], inst.data.word[2], inst.data.word[3]);
    inst.endTime = host::PerformanceCounter();
    // Fired while the word still says running, so by the time IsFinished turns true these
    // notifications have been fired.
    FireStage(inst, kStageFinished);

    uint64_t running = WithState(bestWord, kStateRunning);
    if (inst.declaration.waitable) {
        // The extra count keeps Collect from deleting the semaphore between the finished state
        // becoming visible and the Release. With no waiters it goes 1 to 2, then back to 1
        // afterwards, when Collect can claim the entry.
        int32_t c = inst.waiterCount.load();
        while (c != 0 && !inst.waiterCount.compare_exchange_weak(c, c + 1)) {
        }
        bool raised = c != 0;
        m_entries[best].store(WithState(running, kStateFinished));
        if (inst.semaphore)
            inst.semaphore->Release(1);
        if (raised) {
            c = inst.waiterCount.load();
            while (c >= 2 && !inst.waiterCount.compare_exchange_weak(c, c - 1)) {
            }
        }
    } else if (m_keepFinished && *m_keepFinished) {
        m_entries[best].store(WithState(running, kStateFinished));
    } else {
        // Marked as being collected first, so a late notification fires at once instead of
        // landing in the list being emptied.
        m_entries[best].store(WithState(running, kStateCollecting));
        ResetInstance(inst);
        m_entries[best].store(kFreeEntry);
    }
    // The stages fired above may have made several jobs ready, more than this thread can take by
    // itself.
    WakeAll();
    return true;
}

void LocalBackend::Kick()
{
    if (m_runInline.load()) {
        // Jobs that become ready through the ones run here are picked up by the same loop. Mask 63
        // covers all six affinity bits.
        while (RunOne(63)) {
        }
        return;
    }
    WakeAll();
}

void LocalBackend::Wait(const JobHandle& handle)
{
    while (!IsFinished(handle)) {
        // Helping runs whichever job sorts first, not necessarily the awaited one, so unrelated
        // jobs can run on the caller's stack inside Wait.
        if (m_helpWhileWaiting.load()) {
            RunOne(63);
            continue;
        }
        Detail::JobInstance& inst = m_instances[handle.index];
        if (!IsWaitable(handle)) {
            SleepMs(0);
            continue;
        }
        // Registering as a waiter pins the semaphore, since Collect needs the count to be exactly
        // 1. It must not raise a zero, which means a collector has already claimed the entry.
        int32_t c = inst.waiterCount.load();
        while (c != 0 && !inst.waiterCount.compare_exchange_weak(c, c + 1)) {
        }
        if (c == 0)
            continue; // being collected: finished
        // The state is checked again after registering, as the job may have finished in between
        // and then needs no wait. RunOne releases the semaphore once, so each waiter passes that
        // release on.
        if (!IsFinished(handle) && inst.semaphore) {
            inst.semaphore->Wait(zt::core::thread::kDeadlineForever);
            inst.semaphore->Release(1); // the next waiter wakes too
        }
        inst.waiterCount.fetch_sub(1);
    }
}

// ---- collection ----

void LocalBackend::CollectAll() { Collect(true); }

void LocalBackend::Collect(bool all)
{
    int count = all ? m_entryCount : (kCollectBatch < m_entryCount ? kCollectBatch : m_entryCount);
    int start = 0;
    if (!all) {
        start = m_collectCursor.load();
        // Successive partial passes cover different stretches: 0 to 31, then 32 to 63 with 128
        // entries. In a table of 40, a start of 32 wraps inside the loop, where offset 10 becomes
        // entry 2.
        m_collectCursor.store((start + count) % kMaxEntries);
    }
    HistoryCallback history = m_history.load();
    JobHistoryRecord batch[kHistoryBatch];
    int batched = 0;
    int firstFreed = -1;
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % m_entryCount;
        uint64_t w = m_entries[i].load();
        if (w == kFreeEntry || EntryStateOf(w) != kStateFinished)
            continue;
        // The exchange gives the entry to one collector. On success w keeps the finished word,
        // which is what gets put back if a waiter is found.
        if (!m_entries[i].compare_exchange_strong(w, WithState(w, kStateCollecting)))
            continue;
        Detail::JobInstance& inst = m_instances[i];
        if (inst.declaration.waitable) {
            int32_t one = 1;
            if (!inst.waiterCount.compare_exchange_strong(one, 0)) {
                m_entries[i].store(w); // a waiter is still registered: keep it finished
                continue;
            }
        }
        // Copied out before the entry is freed, because Allocate may refill the instance right
        // after that. The callback runs on the collecting thread, which may be one inside
        // Allocate, and the records are valid only during the call. Fifty finished jobs arrive as
        // 23, 23 and 4.
        if (history) {
            JobHistoryRecord& r = batch[batched++];
            r.declaration = inst.declaration;
            r.thread = inst.thread;
            r.creationTime = inst.creationTime;
            r.startTime = inst.startTime;
            r.endTime = inst.endTime;
            if (batched == kHistoryBatch) {
                history(batch, batched, m_historyUser.load());
                batched = 0;
            }
        }
        ResetInstance(inst);
        // Freed last: until this store no Allocate can claim the entry and touch the instance
        // being reset.
        m_entries[i].store(kFreeEntry);
        if (firstFreed < 0)
            firstFreed = i;
    }
    if (history && batched)
        history(batch, batched, m_historyUser.load());
    if (firstFreed >= 0)
        m_allocHint.store(firstFreed - 1);
    else
        SleepMs(0);
}

} // namespace Qv::Jobs
