#include "packages/ostrel/OstrelThread.h"

#include "packages/ostrel/OstrelTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// What a thread handle refers to. The thread holds one reference while it runs and every open
// handle another; the last release frees it.
struct ThreadState {
    std::atomic<int> refs{1};
    std::atomic<bool> finished{false};
    std::atomic<bool> killRequested{false};
    std::atomic<int> systemPriority{0};
    std::atomic<uint32_t> id{0};
};

void Retain(ThreadState* state) { state->refs.fetch_add(1, std::memory_order_relaxed); }

void Release(ThreadState* state)
{
    if (state && state->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete state;
}

uint32_t CurrentId()
{
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

// The calling thread's state: set up by the start routine for our own threads, made on first
// use for any other thread. Its destructor runs when the thread ends, however it ends.
struct SelfHolder {
    ThreadState* state = nullptr;
    ~SelfHolder()
    {
        if (state) {
            state->finished.store(true, std::memory_order_release);
            Release(state);
        }
    }
};
thread_local SelfHolder t_self;

ThreadState* CurrentState()
{
    if (!t_self.state) {
        t_self.state = new ThreadState;
        t_self.state->id.store(CurrentId(), std::memory_order_relaxed);
    }
    return t_self.state;
}

// Ends the calling thread when another thread asked for it to be killed.
void EndIfKilled()
{
    if (t_self.state && t_self.state->killRequested.load(std::memory_order_acquire))
        pthread_exit(nullptr);
}

struct MainRecord {
    std::mutex lock;
    std::atomic<bool> registered{false};
    std::atomic<uint32_t> id{0};
    ThreadState* handle = nullptr;
};
MainRecord g_main;

// The new thread reports its id (created), waits until the creator has filled the record (go),
// copies entry and argument and reports that it runs (started), as a thread created suspended
// and then resumed would.
enum StartPhase : int { kCreated = 1, kGo = 2, kStarted = 3 };

struct StartBlock {
    std::atomic<int> phase{0};
    OstrelThreadEntry entry = nullptr;
    void* argument = nullptr;
    ThreadState* state = nullptr;
};

void* ostrel_thread_entry(void* parameter)
{
    auto* block = static_cast<StartBlock*>(parameter);
    t_self.state = block->state; // the thread's own reference
    t_self.state->id.store(CurrentId(), std::memory_order_release);
    block->phase.store(kCreated, std::memory_order_release);
    while (block->phase.load(std::memory_order_acquire) != kGo)
        sched_yield();
    const OstrelThreadEntry entry = block->entry;
    void* const argument = block->argument;
    block->phase.store(kStarted, std::memory_order_release); // the block dies with the creator's frame
    entry(argument);
    return nullptr;
}

ThreadState* StateOf(const OstrelThread* record)
{
    if (record == OSTREL_THREAD_CURRENT)
        return CurrentState();
    if (!record)
        return g_main.handle;
    return static_cast<ThreadState*>(record->handle);
}

// Slice of every blocking wait, so a kill request is noticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

uint32_t TicksToMs(int32_t n)
{
    int32_t rate = ostrel_tick_rate();
    if (rate <= 0)
        rate = 100;
    if (n <= 0)
        return 0;
    return static_cast<uint32_t>(int64_t(n) * 1000 / rate);
}

struct EventState {
    std::mutex lock;
    std::condition_variable wake;
    bool signalled = false;
};

EventState* EventOf(OstrelEvent* event) { return event ? static_cast<EventState*>(event->handle) : nullptr; }

// Waits until the event is signalled (consuming it) or the deadline passes.
bool WaitEvent(EventState* state, const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
        if (state->signalled) {
            state->signalled = false;
            return true;
        }
        auto until = std::chrono::steady_clock::now() + kWaitSlice;
        if (deadline) {
            if (std::chrono::steady_clock::now() >= *deadline)
                return false;
            until = std::min(until, *deadline);
        }
        state->wake.wait_until(guard, until);
        if (!state->signalled && t_self.state && t_self.state->killRequested.load()) {
            guard.unlock();
            EndIfKilled();
            guard.lock();
        }
    }
}

} // namespace

int ostrel_priority_to_system(int level)
{
    switch (level) {
    case 3: return 15;
    case 2: return 2;
    case 1: return 1;
    case -1: return -1;
    case -2: return -2;
    case -3: return -15;
    default: return 0;
    }
}

int ostrel_priority_from_system(int systemPriority)
{
    switch (systemPriority) {
    case 15: return 3;
    case 2: return 2;
    case 1: return 1;
    case -1: return -1;
    case -2: return -2;
    case -15: return -3;
    default: return 0;
    }
}

bool ostrel_thread_create(OstrelThread* record, OstrelThreadEntry entry, void* argument,
                          size_t stackSize, int level)
{
    if (!entry)
        return false;
    if (record == OSTREL_THREAD_CURRENT)
        record = nullptr; // no record to fill
    auto* state = new ThreadState;
    state->refs.store(2); // the thread's and the handle's
    state->systemPriority.store(ostrel_priority_to_system(level));

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete state;
        return false;
    }
    bool ok = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    if (ok && stackSize)
        ok = pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN)) == 0;

    StartBlock block;
    block.entry = entry;
    block.argument = argument;
    block.state = state;
    pthread_t thread;
    if (ok)
        ok = pthread_create(&thread, &attributes, &ostrel_thread_entry, &block) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) {
        delete state;
        return false;
    }
    while (block.phase.load(std::memory_order_acquire) != kCreated)
        sched_yield();
    if (record) {
        record->handle = state;
        record->id = state->id.load(std::memory_order_acquire);
    }
    block.phase.store(kGo, std::memory_order_release);
    while (block.phase.load(std::memory_order_acquire) != kStarted)
        ostrel_sleep_ms(1);
    if (!record)
        Release(state);
    return true;
}

void ostrel_thread_register_main()
{
    std::lock_guard<std::mutex> guard(g_main.lock);
    if (g_main.registered.load())
        return;
    ThreadState* state = CurrentState();
    Retain(state);
    g_main.handle = state;
    g_main.id.store(CurrentId());
    g_main.registered.store(true, std::memory_order_release);
}

void ostrel_thread_unregister_main()
{
    std::lock_guard<std::mutex> guard(g_main.lock);
    if (!g_main.registered.load())
        return;
    g_main.registered.store(false, std::memory_order_release);
    g_main.id.store(0);
    Release(g_main.handle);
    g_main.handle = nullptr;
}

bool ostrel_thread_is_current(const OstrelThread* record)
{
    if (record == OSTREL_THREAD_CURRENT)
        return true;
    if (!record)
        return g_main.registered.load(std::memory_order_acquire) && g_main.id.load() == CurrentId();
    return record->id != 0 && record->id == CurrentId();
}

int ostrel_thread_get_priority(const OstrelThread* record)
{
    ThreadState* state = StateOf(record);
    return state ? ostrel_priority_from_system(state->systemPriority.load()) : 0;
}

void ostrel_thread_set_priority(OstrelThread* record, int level)
{
    // The level is kept with the thread; the Linux scheduler gives unprivileged threads no
    // higher priorities to map it onto.
    if (ThreadState* state = StateOf(record))
        state->systemPriority.store(ostrel_priority_to_system(level));
}

bool ostrel_thread_finished(const OstrelThread* record)
{
    if (!record || record == OSTREL_THREAD_CURRENT || !record->handle)
        return false;
    return static_cast<ThreadState*>(record->handle)->finished.load(std::memory_order_acquire);
}

bool ostrel_thread_wait_finished(const OstrelThread* record, int32_t timeoutTicks)
{
    const uint32_t start = static_cast<uint32_t>(ostrel_ticks());
    for (;;) {
        if (ostrel_thread_finished(record))
            return true;
        if (timeoutTicks != 0 &&
            int32_t(static_cast<uint32_t>(ostrel_ticks()) - start - static_cast<uint32_t>(timeoutTicks)) > 0)
            return false;
        EndIfKilled();
        sched_yield();
    }
}

void ostrel_thread_kill(OstrelThread* record)
{
    if (record == OSTREL_THREAD_CURRENT)
        pthread_exit(nullptr);
    if (!record || !record->handle)
        return;
    auto* state = static_cast<ThreadState*>(record->handle);
    record->handle = nullptr;
    const bool self = state == t_self.state;
    if (!state->finished.load(std::memory_order_acquire))
        state->killRequested.store(true, std::memory_order_release);
    Release(state);
    if (self)
        pthread_exit(nullptr);
}

void ostrel_thread_exit() { pthread_exit(nullptr); }

void ostrel_sleep_ms(uint32_t ms)
{
    EndIfKilled();
    if (ms == 0) {
        sched_yield();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice));
        EndIfKilled();
    }
}

void ostrel_sleep_ticks(int32_t n) { ostrel_sleep_ms(TicksToMs(n)); }

bool ostrel_event_create(OstrelEvent* event)
{
    if (!event)
        return false;
    event->handle = new (std::nothrow) EventState;
    return event->handle != nullptr;
}

void ostrel_event_set(OstrelEvent* event)
{
    if (EventState* state = EventOf(event)) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->signalled = true;
        state->wake.notify_one();
    }
}

bool ostrel_event_test(OstrelEvent* event)
{
    EventState* state = EventOf(event);
    if (!state)
        return false;
    std::lock_guard<std::mutex> guard(state->lock);
    const bool was = state->signalled;
    state->signalled = false;
    return was;
}

void ostrel_event_wait(OstrelEvent* event)
{
    if (EventState* state = EventOf(event))
        WaitEvent(state, nullptr);
}

bool ostrel_event_wait_ticks(OstrelEvent* event, int32_t n)
{
    EventState* state = EventOf(event);
    if (!state)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TicksToMs(n));
    return WaitEvent(state, &deadline);
}

void ostrel_event_close(OstrelEvent* event)
{
    if (!event)
        return;
    delete static_cast<EventState*>(event->handle);
    event->handle = nullptr;
}

void ostrel_crit_construct(OstrelCrit* crit)
{
    if (crit)
        std::memset(static_cast<void*>(crit), 0, sizeof *crit);
}

void ostrel_crit_init(OstrelCrit* crit)
{
    if (!crit)
        return;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&crit->section, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void ostrel_crit_delete(OstrelCrit* crit)
{
    if (crit)
        pthread_mutex_destroy(&crit->section);
}

void ostrel_crit_enter(OstrelCrit* crit)
{
    if (crit)
        pthread_mutex_lock(&crit->section);
}

void ostrel_crit_leave(OstrelCrit* crit)
{
    if (crit)
        pthread_mutex_unlock(&crit->section);
}
