/*
 * Runs threads through reference-counted records and keeps track of the handles that threads hold
 * of themselves. Begin or BeginObject fills a record, Start creates the thread suspended, finishes
 * the setup and resumes it, and ThreadEntry runs the work, stores the exit code and drops the
 * thread's reference. Join and Poll read the result through the owner's reference, so it outlives
 * the thread. Separately, GetCurrentThreadHandle caches a handle in a thread-local slot, and a
 * locked registry closes such handles after their threads end.
 */
#include "packages/zt/thread/Thread.h"

#include "host/CriticalSection.h"
#include "host/Tls.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zt::core::thread {
namespace {

ThreadRecord g_records[Thread::kRecordPoolSize];
// A flag is 1 while the record of the same index is taken; it is claimed by compare-exchange, so
// the pool needs no lock.
std::atomic<int32_t> g_recordInUse[Thread::kRecordPoolSize];
std::atomic<int32_t> g_heapRecords{0};

// Holds the number last given out automatically, not the next one: from 0 the first automatic
// thread gets 1.
std::atomic<int32_t> g_processorCounter{0};

// The registry and the index of the thread-local slot that holds each thread's own handle.
struct Registry {
    host::CriticalSection lock;
    ThreadHandle slots[kThreadHandleRegistrySize] = {};
    std::atomic<int> tlsIndex{-1};

    ~Registry()
    {
        // At process exit every handle still registered is closed.
        lock.Enter();
        for (ThreadHandle& h : slots) {
            if (h) {
                host::CloseThreadHandle(h);
                h = nullptr;
            }
        }
        lock.Leave();
    }
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

// The thread-handle slot index, allocated on first use; -1 when none can be had.
int HandleTlsIndex()
{
    Registry& r = GetRegistry();
    int index = r.tlsIndex.load();
    if (index != -1)
        return index;
    int fresh = host::TlsAlloc();
    if (fresh == -1)
        return -1;
    int expected = -1;
    // Two threads may both allocate an index. The loser frees its own and returns the winner's,
    // which the failed exchange has left in expected.
    if (!r.tlsIndex.compare_exchange_strong(expected, fresh)) {
        host::TlsFree(fresh);
        return expected;
    }
    return fresh;
}

// A handle of the calling thread that the registry had no room for: cached in the thread's slot
// and closed when the thread ends, so the cached value never names a closed handle.
struct UnregisteredHandle {
    ThreadHandle handle = nullptr;
    ~UnregisteredHandle()
    {
        if (!handle)
            return;
        int index = GetRegistry().tlsIndex.load();
        // The slot is cleared before the handle is closed, so code running later in this thread's
        // exit does not pick up a dead handle. A different value in the slot is left alone.
        if (index != -1 && host::TlsGetValue(index) == handle)
            host::TlsSetValue(index, nullptr);
        host::CloseThreadHandle(handle);
    }
};
thread_local UnregisteredHandle t_unregistered;

bool ThreadHasEnded(ThreadHandle h)
{
    uint32_t code = 0;
    // A handle whose exit code cannot be read counts as ended, which lets Poll and pruning drop it
    // instead of keeping it forever.
    if (!host::GetExitCodeThread(h, &code))
        return true;
    // The exit code alone cannot tell a thread that returned 259 from a live one.
    return host::WaitForThread(h, 0) == host::WaitResult::Signaled;
}

void Announce(ThreadHandle handle, const char* name)
{
    // The debugger convention for thread names is the system thread name here.
    host::SetThreadName(handle, name);
}

// The handle stays owned by the thread record and is not entered in the registry, so pruning
// cannot close it. Without a slot index nothing is published, and GetCurrentThreadHandle makes a
// duplicate instead.
void PublishOwnHandle(ThreadHandle handle)
{
    int index = HandleTlsIndex();
    if (index == -1)
        return;
    PruneThreadHandles(false);
    host::TlsSetValue(index, handle);
}

uint32_t ThreadEntry(void* p)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(p);
    ThreadFunction entry = record->entry;
    IRunnable* object = record->object;
    void* argument = record->argument;
    PublishOwnHandle(record->publishedHandle);
    record->state.store(kThreadRunning);
    // The name is read back from the thread object (the owner may be renaming the thread).
    char name[64];
    if (host::GetThreadName(record->publishedHandle, name, sizeof name) > 0)
        Announce(record->publishedHandle, name);
    int code;
    if (object)
        code = record->objectHook ? record->objectHook(object, argument) : object->Run(argument);
    else
        code = record->hook ? record->hook(entry, argument) : entry(argument);
    // The order matters: the exit code is stored before the state says finished, and the slot is
    // emptied before the reference is dropped, because that drop may close the handle. The record
    // must not be touched afterwards, hence the return from the local code.
    record->exitCode = code;
    PublishOwnHandle(nullptr);
    record->state.store(kThreadFinished);
    ReleaseThreadRecord(record);
    return uint32_t(code);
}

} // namespace

// ---- record pool ----

ThreadRecord* AllocThreadRecord()
{
    for (int i = 0; i < Thread::kRecordPoolSize; ++i) {
        int32_t expected = 0;
        if (g_recordInUse[i].compare_exchange_strong(expected, 1)) {
            ThreadRecord* r = &g_records[i];
            r->pooled = true;
            return r;
        }
    }
    g_heapRecords.fetch_add(1);
    ThreadRecord* r = new ThreadRecord;
    r->pooled = false;
    return r;
}

void ReleaseThreadRecord(ThreadRecord* record)
{
    // fetch_sub gives the value before the subtraction, so 1 marks the last holder; the other
    // holder returns here and leaves the record alive.
    if (!record || record->references.fetch_sub(1) != 1)
        return;
    if (record->handle) {
        host::CloseThreadHandle(record->handle);
        record->handle = nullptr;
    }
    if (record->pooled) {
        // Clearing the flag comes last, since another thread may claim the record the moment it
        // reads 0.
        g_recordInUse[record - g_records].store(0);
    } else {
        delete record;
        g_heapRecords.fetch_sub(1);
    }
}

int PooledThreadRecordsInUse()
{
    int n = 0;
    for (auto& flag : g_recordInUse)
        n += flag.load() != 0;
    return n;
}

int HeapThreadRecordsAlive() { return g_heapRecords.load(); }

// ---- Thread ----

Thread::~Thread() { ReleaseThreadRecord(std::exchange(m_record, nullptr)); }

ThreadHandle Thread::Begin(ThreadFunction entry, void* argument, const ThreadParameters* parameters, StartHook hook)
{
    // The previous record is let go even when entry is null, so a failed Begin leaves this object
    // with no thread. An earlier thread still running goes on, kept alive by its own reference.
    ReleaseThreadRecord(std::exchange(m_record, nullptr));
    if (!entry)
        return nullptr;
    m_record = AllocThreadRecord();
    m_record->entry = entry;
    m_record->object = nullptr;
    m_record->hook = hook;
    m_record->objectHook = nullptr;
    m_record->argument = argument;
    return Start(parameters);
}

ThreadHandle Thread::BeginObject(IRunnable* object, void* argument, const ThreadParameters* parameters,
                                 ObjectStartHook hook)
{
    ReleaseThreadRecord(std::exchange(m_record, nullptr));
    if (!object)
        return nullptr;
    m_record = AllocThreadRecord();
    m_record->entry = nullptr;
    m_record->object = object;
    m_record->hook = nullptr;
    m_record->objectHook = hook;
    m_record->argument = argument;
    return Start(parameters);
}

ThreadHandle Thread::Start(const ThreadParameters* parameters)
{
    ThreadRecord* r = m_record;
    r->handle = nullptr;
    r->id = 0;
    r->state.store(kThreadCreated);
    r->exitCode = 0;
    r->publishedHandle = nullptr;
    r->name[0] = 0;
    // Set before the thread exists, as it will drop its share on its own.
    r->references.store(2); // this object's and the thread's

    uint32_t stack = parameters ? parameters->stackSize : 0;
    ThreadHandle h = host::CreateThread(&ThreadEntry, r, stack, true, &r->id);
    if (!h) {
        // No thread took the second reference, so the count is cut to 1 and the release below
        // really frees the record.
        r->references.store(1);
        ReleaseThreadRecord(std::exchange(m_record, nullptr));
        return nullptr;
    }
    // SetName, SetPriority and SetIdealProcessor reach the thread through this field, so it must
    // be set before they are called.
    r->handle = h;
    if (parameters)
        SetName(parameters->name);
    r->publishedHandle = h;
    if (parameters && parameters->priority != 0)
        SetPriority(parameters->priority);

    int processor;
    if (parameters && parameters->processor >= 0) {
        processor = parameters->processor;
        int32_t current = processor;
        // Moves the counter on only if it equals the requested processor. With the counter at 3,
        // an explicit 3 makes it 4, and the next automatic thread gets 5.
        g_processorCounter.compare_exchange_strong(current, processor + 1);
    } else {
        processor = g_processorCounter.fetch_add(1) + 1;
    }
    SetIdealProcessor(processor);
    // Resumed only now, because ThreadEntry reads publishedHandle and the name as soon as it runs.
    host::ResumeThread(h);
    return h;
}

int Thread::Join(uint32_t deadline, int* exitCode)
{
    ThreadRecord* r = m_record;
    // Nothing started: a Thread has one owner, so no thread can appear while its owner waits
    // here; report at once instead of polling until the deadline.
    if (!r)
        return 0;
    if (r->handle) {
        if (host::WaitForThread(r->handle, WaitTimeFromDeadline(deadline)) == host::WaitResult::Timeout)
            return 1;
        host::CloseThreadHandle(r->handle);
        // Null keeps ReleaseThreadRecord from closing the handle again and lets a repeated Join
        // return 2 with the same exit code at once.
        r->handle = nullptr;
        r->state.store(kThreadFinished);
    }
    if (exitCode)
        *exitCode = r->exitCode;
    return 2;
}

int Thread::Poll(int* exitCode)
{
    ThreadRecord* r = m_record;
    if (!r)
        return 0;
    if (r->handle) {
        // Tests with a zero wait, so Poll does not block; on the end of the thread it closes the
        // handle just as Join does.
        if (!ThreadHasEnded(r->handle))
            return 1;
        host::CloseThreadHandle(r->handle);
        r->handle = nullptr;
    }
    if (exitCode)
        *exitCode = r->exitCode;
    r->state.store(kThreadFinished);
    return 2;
}

bool Thread::SetPriority(int level)
{
    ThreadHandle h = GetHandle();
    if (!h)
        return false;
    if (host::SetThreadPriority(h, level))
        return true;
    if (level >= 15)
        return host::SetThreadPriority(h, 15);
    if (level <= -15)
        return host::SetThreadPriority(h, -15);
    // A refused level is raised step by step until one is accepted. If the host takes only -15, -2
    // to 2 and 15, then -7 ends at -2 and 5 ends at 15.
    for (int l = level; l <= 14; ++l)
        if (host::SetThreadPriority(h, l))
            return true;
    return host::SetThreadPriority(h, 15);
}

void Thread::SetName(const char* name)
{
    if (!m_record || !name)
        return;
    std::strncpy(m_record->name, name, sizeof m_record->name - 1);
    m_record->name[sizeof m_record->name - 1] = 0;
    if (m_record->handle)
        Announce(m_record->handle, m_record->name);
}

void Thread::SetIdealProcessor(int index)
{
    ThreadHandle h = GetHandle();
    if (!h)
        return;
    // At least 1, so the modulo below cannot divide by zero. With 8 processors, index 9 becomes 1.
    int count = std::max(host::ProcessorCount(), 1);
    if (index < 0)
        index = host::kNoIdealProcessor;
    else if (index >= count)
        index %= count;
    host::SetThreadIdealProcessor(h, index);
}

ThreadHandle Thread::GetHandle() const { return m_record ? m_record->handle : nullptr; }

StartHook GetStartHook() { return nullptr; }
ObjectStartHook GetObjectStartHook() { return nullptr; }

void SleepMs(uint32_t milliseconds) { host::SleepMs(milliseconds); }

// ---- handles of the calling thread ----

ThreadHandle GetCurrentThreadHandle()
{
    // Only looks the index up; allocating one is left until a handle has really been made.
    int index = GetRegistry().tlsIndex.load();
    if (index != -1) {
        if (void* cached = host::TlsGetValue(index))
            return static_cast<ThreadHandle>(cached);
    }
    ThreadHandle h = host::DuplicateCurrentThreadHandle();
    if (!h)
        return nullptr;
    index = HandleTlsIndex();
    if (index == -1) {
        // No slot to cache it in: the handle stays the thread's until it ends.
        if (t_unregistered.handle)
            host::CloseThreadHandle(t_unregistered.handle);
        t_unregistered.handle = h;
        return h;
    }
    // Frees the slots of ended threads first, so the registry is less likely to be full.
    PruneThreadHandles(false);
    // A registered handle is closed by a later prune or at process exit; one that found no room is
    // handed to t_unregistered, which closes it when this thread ends.
    if (!RegisterThreadHandle(h, true))
        t_unregistered.handle = h;
    host::TlsSetValue(index, h);
    return h;
}

// A successful add passes ownership of the handle to the registry. Duplicates are not looked for:
// the same handle added twice takes two slots.
bool RegisterThreadHandle(ThreadHandle handle, bool add)
{
    if (!handle)
        return false;
    Registry& r = GetRegistry();
    host::CriticalSectionGuard g(r.lock);
    for (ThreadHandle& slot : r.slots) {
        if (add && !slot) {
            slot = handle;
            return true;
        }
        if (!add && slot == handle) {
            host::CloseThreadHandle(slot);
            slot = nullptr;
            return true;
        }
    }
    return false;
}

void PruneThreadHandles(bool all)
{
    Registry& r = GetRegistry();
    host::CriticalSectionGuard g(r.lock);
    for (ThreadHandle& slot : r.slots) {
        // The check waits zero milliseconds, so the registry lock is not held for a running
        // thread.
        if (slot && (all || ThreadHasEnded(slot))) {
            host::CloseThreadHandle(slot);
            slot = nullptr;
        }
    }
}

int RegisteredThreadHandleCount()
{
    Registry& r = GetRegistry();
    host::CriticalSectionGuard g(r.lock);
    int n = 0;
    for (ThreadHandle slot : r.slots)
        n += slot != nullptr;
    return n;
}

int32_t GetProcessorCounter() { return g_processorCounter.load(); }
void SetProcessorCounter(int32_t value) { g_processorCounter.store(value); }

} // namespace zt::core::thread
