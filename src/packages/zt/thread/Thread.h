#pragma once
// Starting, naming, polling and joining threads. A Thread object holds one reference to a
// shared ThreadRecord; the running thread holds the other. Records come from a pool of 128
// and from the heap beyond it.
#include "host/Thread.h"
#include "packages/zt/thread/Deadline.h"

#include <atomic>
#include <cstdint>

namespace zt::core::thread {

using ThreadHandle = host::ThreadHandle;
using ThreadFunction = int (*)(void* argument);

// An object thread runs Run on its own thread.
class IRunnable {
public:
    virtual ~IRunnable() = default;
    virtual int Run(void* argument) = 0;
};

// A start hook runs the entry itself (for instance inside a handler); null calls it directly.
using StartHook = int (*)(ThreadFunction entry, void* argument);
using ObjectStartHook = int (*)(IRunnable* object, void* argument);

struct ThreadParameters {
    uint32_t flags = 0;       // not read when starting
    uint32_t stackSize = 0;   // 0 = the process default
    int32_t priority = 0;     // 0 = leave the default; else a priority level (-15..15)
    int32_t processor = -1;   // ideal processor; -1 = choose automatically
    uint32_t reserved = 0;    // not read
    const char* name = "";
};

enum ThreadState : int32_t { kThreadCreated = 0, kThreadRunning = 1, kThreadFinished = 2 };

struct ThreadRecord {
    ThreadHandle handle = nullptr; // null after a successful Join
    uint32_t id = 0;
    std::atomic<int32_t> state{kThreadCreated};
    int32_t exitCode = 0;
    ThreadFunction entry = nullptr;
    IRunnable* object = nullptr;
    void* argument = nullptr;
    ThreadHandle publishedHandle = nullptr; // what the thread stores as its own handle
    StartHook hook = nullptr;
    ObjectStartHook objectHook = nullptr;
    std::atomic<int32_t> references{0};
    char name[64] = {};
    bool pooled = false;
};

class Thread {
public:
    static constexpr int kRecordPoolSize = 128;

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(argument); the new thread's handle, or null when it could not be started.
    ThreadHandle Begin(ThreadFunction entry, void* argument, const ThreadParameters* parameters = nullptr,
                       StartHook hook = nullptr);
    ThreadHandle BeginObject(IRunnable* object, void* argument, const ThreadParameters* parameters = nullptr,
                             ObjectStartHook hook = nullptr);

    // 0 no thread (at once), 1 still running at the deadline, 2 finished (exit code stored when asked).
    int Join(uint32_t deadline = kDeadlineForever, int* exitCode = nullptr);
    // 0 no thread, 1 running, 2 finished.
    int Poll(int* exitCode = nullptr);

    bool SetPriority(int level);
    // Copies at most 63 characters; announces the name when the thread exists. Null: no change.
    void SetName(const char* name);
    // A negative index means no preference; an index past the processor count is folded into it.
    void SetIdealProcessor(int index);
    ThreadHandle GetHandle() const;
    const ThreadRecord* GetRecord() const { return m_record; }

private:
    ThreadHandle Start(const ThreadParameters* parameters);

    ThreadRecord* m_record = nullptr;
};

// The process-wide start hooks; never installed by the program (null).
StartHook GetStartHook();
ObjectStartHook GetObjectStartHook();

// Alertable sleep of the calling thread.
void SleepMs(uint32_t milliseconds);

// A real handle of the calling thread, kept in a thread-local slot; owned by the layer (do not close).
ThreadHandle GetCurrentThreadHandle();

// Record pool.
ThreadRecord* AllocThreadRecord();
void ReleaseThreadRecord(ThreadRecord* record);
int PooledThreadRecordsInUse();
int HeapThreadRecordsAlive();

// Registry of handles that threads hold of themselves (128 slots).
constexpr int kThreadHandleRegistrySize = 128;
// Adding takes the first free slot (false when full, the handle stays with the caller);
// removing closes the handle and frees its slot. Null handles are ignored.
bool RegisterThreadHandle(ThreadHandle handle, bool add);
// Closes and frees the slots of ended threads, or of all threads with `all`.
void PruneThreadHandles(bool all);
int RegisteredThreadHandleCount();

// The automatic processor counter used by Begin (advanced atomically).
int32_t GetProcessorCounter();
void SetProcessorCounter(int32_t value);

} // namespace zt::core::thread
