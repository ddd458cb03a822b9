#pragma once
// The job table of this process: 128 entries whose state lives in one 64-bit word each, changed
// only by compare-and-swap, so submitting, picking and finishing take no lock; plus up to 32
// worker threads that pick ready jobs.
//
// Entry word: low 32 bits the sequence's low 32 bits; high 32 bits: bits 0-14 sequence bits
// 32-46, bits 15-22 priority, bits 23-28 the inverted affinity mask, bits 29-31 the state.
// All ones marks a free entry.
#include "host/Event.h"
#include "packages/jobs/JobTypes.h"
#include "packages/zt/thread/Semaphore.h"
#include "packages/zt/thread/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Qv::Jobs {

class LocalBackend;

enum EntryState : uint32_t {
    kStateReady = 0,
    kStateRunning = 1,
    kStateSubmitted = 2,
    kStateFinished = 3,
    kStateCollecting = 4,
};

constexpr uint64_t kFreeEntry = ~uint64_t(0);

struct ThreadParameters {
    int32_t backend = 0;
    uint32_t stackSize = 0;
    int32_t priority = 0;
    int32_t processor = -1;
    uint32_t affinityMask = 63;
    char name[32] = "Job Manager - Job Thread";
};

// A finished job as handed to the history callback.
struct JobHistoryRecord {
    JobDeclaration declaration;
    zt::core::thread::ThreadHandle thread = nullptr;
    uint64_t creationTime = 0;
    uint64_t startTime = 0;
    uint64_t endTime = 0;
};
using HistoryCallback = void (*)(const JobHistoryRecord* records, int count, void* userData);

namespace Detail {

struct JobInstance {
    std::atomic<int32_t> releaseCountdown{0};
    JobDeclaration declaration;
    uint64_t creationTime = 0;
    JobData data;
    zt::core::thread::ThreadHandle thread = nullptr;
    uint64_t startTime = 0;
    uint64_t endTime = 0;
    BucketList<ReleaseRecord, 16> stages[2];
    std::atomic<int32_t> waiterCount{0};
    zt::core::thread::Semaphore* semaphore = nullptr;
    std::atomic<int32_t> spinLock{0};
    bool stagePassed[2] = {false, false};
};

struct WorkerSlot {
    std::atomic<uint8_t> running{0};
    std::atomic<uint8_t> stop{0};
    zt::core::thread::Thread thread;
    ThreadParameters parameters;
    host::Event wake{false, false};
    LocalBackend* backend = nullptr;
    WorkerSlot* nextRetired = nullptr;
};

} // namespace Detail

class LocalBackend {
public:
    static constexpr int kMaxEntries = 128;
    static constexpr int kMaxWorkers = 32;
    static constexpr int kCollectBatch = 32;
    static constexpr int kHistoryBatch = 23;

    // `keepFinished` points at the owner's flag: when set, finished jobs stay in the table until
    // collected; otherwise a job frees its entry as it finishes.
    LocalBackend(int entryCount, const uint8_t* keepFinished);
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    int GetEntryCount() const { return m_entryCount; }
    // Entries submitted, ready or running.
    int ActiveEntryCount() const;
    int FreeWorkerSlots() const;

    // Starts a worker; its slot, or -1 when all slots are in use or the thread did not start.
    int StartWorker(const ThreadParameters& parameters);
    void WakeWorker(int slot);
    // Stops the worker, waits without limit for its thread to end and frees the slot.
    void JoinWorker(int slot);
    void WakeAll();
    zt::core::thread::ThreadHandle GetWorkerThread(int slot) const;
    const ThreadParameters* GetWorkerParameters(int slot) const;

    // Takes an entry (waiting, collecting and possibly helping while the table is full).
    JobHandle Allocate(const JobDeclaration& declaration, const JobData& data);
    // The entry's word and the value that makes it ready (state 000).
    std::atomic<uint64_t>* GetReadyWord(const JobHandle& handle, uint64_t* readyValue);
    bool IsFinished(const JobHandle& handle) const;
    // Fires `record` when `handle`'s job reaches `stage` (at once when it already has, or when
    // the handle no longer names a job in the table).
    void AddNotification(const JobHandle& handle, const ReleaseRecord& record, int stage);
    // A record that holds the job once more; firing it releases that hold.
    ReleaseRecord GetReleaseRecord(const JobHandle& handle);
    void Wait(const JobHandle& handle);
    bool IsWaitable(const JobHandle& handle) const;

    void SetHistoryCallback(HistoryCallback callback) { m_history.store(callback); }
    void SetHistoryUserData(void* userData) { m_historyUser.store(userData); }
    void CollectAll();

    void SetHelpWhileWaiting(bool on) { m_helpWhileWaiting.store(on); }
    bool GetHelpWhileWaiting() const { return m_helpWhileWaiting.load(); }
    void SetRunInline(bool on) { m_runInline.store(on); }
    bool GetRunInline() const { return m_runInline.load(); }
    uint32_t GetIdleWait() const { return m_idleWait.load(); }
    void SetIdleWait(uint32_t milliseconds) { m_idleWait.store(milliseconds); }

    // Runs the best ready job whose affinity shares a bit with `affinityMask` on the calling
    // thread; false when none could be taken.
    bool RunOne(uint32_t affinityMask);
    // Wakes the workers, or with run-inline set runs every ready job on the calling thread.
    void Kick();

    uint64_t GetEntryWord(int index) const { return m_entries[index].load(); }

private:
    void Collect(bool all);
    bool FireStage(Detail::JobInstance& instance, int stage);
    void ResetInstance(Detail::JobInstance& instance);
    void LockInstance(Detail::JobInstance& instance);
    static uint32_t WorkerMain(void* slot);
    bool HoldsSequence(int index, const JobHandle& handle, uint64_t* word) const;

    std::atomic<int> m_collectCursor{0};
    std::atomic<int> m_allocHint{-1};
    int m_entryCount;
    std::atomic<uint64_t>* m_entries = nullptr; // 128-byte aligned
    Detail::JobInstance* m_instances = nullptr;
    std::atomic<Detail::WorkerSlot*> m_workers[kMaxWorkers] = {};
    Detail::WorkerSlot* m_retired = nullptr; // joined slots, chained and freed with the backend
    std::atomic<uint64_t> m_sequence{0};
    std::atomic<HistoryCallback> m_history{nullptr};
    std::atomic<void*> m_historyUser{nullptr};
    const uint8_t* m_keepFinished;
    std::atomic<uint32_t> m_idleWait{1};
    std::atomic<bool> m_helpWhileWaiting{false};
    std::atomic<bool> m_runInline{false};
};

// Entry word fields.
inline uint32_t EntryStateOf(uint64_t word) { return uint32_t(word >> 61); }
inline uint64_t EntrySequenceOf(uint64_t word) { return word & ((uint64_t(1) << 47) - 1); }
uint64_t MakeEntryWord(uint64_t sequence, uint32_t priority, uint32_t affinityMask, uint32_t state);
inline uint64_t WithState(uint64_t word, uint32_t state)
{
    return (word & ~(uint64_t(7) << 61)) | (uint64_t(state & 7) << 61);
}

} // namespace Qv::Jobs
