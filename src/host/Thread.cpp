// Threads over POSIX threads. Every system thread is detached; its end is observed through the
// thread object, which the running thread and every open handle keep alive by reference.
#include "host/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace host {

struct ThreadObject {
    std::atomic<int> references{1};
    std::mutex lock;
    std::condition_variable changed;
    bool resumed = false;
    bool started = false; // the system thread has published its id
    bool finished = false;
    uint32_t exitCode = kStillActive;
    uint32_t id = 0;
    int priority = 0;
    int idealProcessor = kNoIdealProcessor;
    char name[64] = {};
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
};

namespace {

std::atomic<int> g_liveObjects{0};
std::atomic<int> g_processorOverride{0};

ThreadObject* NewObject()
{
    g_liveObjects.fetch_add(1);
    return new ThreadObject;
}

void AddRef(ThreadObject* t) { t->references.fetch_add(1); }

void Release(ThreadObject* t)
{
    if (t->references.fetch_sub(1) == 1) {
        delete t;
        g_liveObjects.fetch_sub(1);
    }
}

uint32_t SystemThreadId() { return uint32_t(syscall(SYS_gettid)); }

void ForgetSystemIdInChild() { detail::t_currentThreadId = 0; }

// Copies at most capacity - 1 characters and terminates.
void CopyName(char* destination, size_t capacity, const char* source)
{
    size_t n = strnlen(source, capacity - 1);
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

// Marks the thread ended and drops the running thread's own reference in one step, so a
// waiter that sees the end also sees the reference gone.
void FinishAndRelease(ThreadObject* t, uint32_t exitCode)
{
    bool last;
    {
        std::lock_guard<std::mutex> g(t->lock);
        t->exitCode = exitCode;
        t->finished = true;
        last = t->references.fetch_sub(1) == 1;
        if (!last)
            t->changed.notify_all();
    }
    // Once unlocked, `t` may already be gone unless this was the last reference.
    if (last) {
        delete t;
        g_liveObjects.fetch_sub(1);
    }
}

// The calling thread's object: set at start for threads made here, made on first request for
// the others (and finished when such a thread ends).
struct CurrentThread {
    ThreadObject* object = nullptr;
    bool adopted = false;
    ~CurrentThread()
    {
        if (object && adopted)
            FinishAndRelease(object, 0);
    }
};

thread_local CurrentThread t_current;

// Maps a priority level to a nice value; only levels below normal can be applied without
// privileges, raising fails quietly.
void ApplyPriority(uint32_t tid, int level)
{
    int nice = 0;
    switch (level) {
    case -15: nice = 19; break;
    case -2: nice = 10; break;
    case -1: nice = 5; break;
    case 0: nice = 0; break;
    case 1: nice = -5; break;
    case 2: nice = -10; break;
    case 15: nice = -20; break;
    default: return;
    }
    (void)setpriority(PRIO_PROCESS, id_t(tid), nice);
}

void ApplyName(const char* name)
{
    char shortName[16];
    CopyName(shortName, sizeof shortName, name);
    (void)pthread_setname_np(pthread_self(), shortName);
}

void* Routine(void* p)
{
    ThreadObject* t = static_cast<ThreadObject*>(p);
    t_current.object = t;
    {
        std::unique_lock<std::mutex> g(t->lock);
        t->id = CurrentThreadId();
        t->started = true;
        t->changed.notify_all();
        t->changed.wait(g, [&] { return t->resumed; });
        if (t->name[0])
            ApplyName(t->name);
    }
    uint32_t code = t->entry(t->argument);
    t_current.object = nullptr;
    FinishAndRelease(t, code);
    return nullptr;
}

} // namespace

ThreadHandle CreateThread(ThreadEntry entry, void* argument, uint32_t stackSize, bool suspended, uint32_t* threadId)
{
    if (!entry)
        return nullptr;
    ThreadObject* t = NewObject();
    t->entry = entry;
    t->argument = argument;
    t->references.store(2); // the handle's and the running thread's
    t->resumed = !suspended;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        // The system thread also carries the thread-local storage of the program, so small
        // requests are raised to a floor that holds it.
        size_t size = std::max<size_t>(stackSize, 256 * 1024);
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, &Routine, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        g_liveObjects.fetch_sub(1);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> g(t->lock);
        t->changed.wait(g, [&] { return t->started; });
        if (threadId)
            *threadId = t->id;
    }
    return t;
}

bool ResumeThread(ThreadHandle t)
{
    if (!t)
        return false;
    {
        std::lock_guard<std::mutex> g(t->lock);
        t->resumed = true;
    }
    t->changed.notify_all();
    return true;
}

WaitResult WaitForThread(ThreadHandle t, uint32_t timeoutMs)
{
    if (!t)
        return WaitResult::Failed;
    std::unique_lock<std::mutex> g(t->lock);
    auto done = [&] { return t->finished; };
    if (timeoutMs == kInfinite) {
        t->changed.wait(g, done);
        return WaitResult::Signaled;
    }
    bool ok = t->changed.wait_until(g, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), done);
    return ok ? WaitResult::Signaled : WaitResult::Timeout;
}

bool GetExitCodeThread(ThreadHandle t, uint32_t* exitCode)
{
    if (!t)
        return false;
    std::lock_guard<std::mutex> g(t->lock);
    if (exitCode)
        *exitCode = t->finished ? t->exitCode : kStillActive;
    return true;
}

ThreadHandle DuplicateCurrentThreadHandle()
{
    if (!t_current.object) {
        ThreadObject* t = NewObject(); // its one reference belongs to the thread itself
        t->id = CurrentThreadId();
        t->started = true;
        t->resumed = true;
        t_current.object = t;
        t_current.adopted = true;
    }
    AddRef(t_current.object);
    return t_current.object;
}

ThreadHandle DuplicateThreadHandle(ThreadHandle t)
{
    if (!t)
        return nullptr;
    AddRef(t);
    return t;
}

bool CloseThreadHandle(ThreadHandle t)
{
    if (!t)
        return false;
    Release(t);
    return true;
}

int LiveThreadObjectCount() { return g_liveObjects.load(); }

uint32_t GetThreadId(ThreadHandle t)
{
    if (!t)
        return 0;
    std::lock_guard<std::mutex> g(t->lock);
    return t->id;
}

constinit thread_local uint32_t detail::t_currentThreadId = 0;

uint32_t detail::AskCurrentThreadId()
{
    // The fork handler is registered by the first thread that asks, before any id is kept.
    static const int registered = pthread_atfork(nullptr, nullptr, &ForgetSystemIdInChild);
    (void)registered;
    t_currentThreadId = SystemThreadId();
    return t_currentThreadId;
}

bool SetThreadPriority(ThreadHandle t, int level)
{
    if (!t)
        return false;
    switch (level) {
    case -15: case -2: case -1: case 0: case 1: case 2: case 15: break;
    default: return false;
    }
    std::lock_guard<std::mutex> g(t->lock);
    t->priority = level;
    if (!t->finished)
        ApplyPriority(t->id, level);
    return true;
}

int GetThreadPriority(ThreadHandle t)
{
    if (!t)
        return 0;
    std::lock_guard<std::mutex> g(t->lock);
    return t->priority;
}

int SetThreadIdealProcessor(ThreadHandle t, int processor)
{
    if (!t || (processor != kNoIdealProcessor && (processor < 0 || processor >= ProcessorCount())))
        return -1;
    std::lock_guard<std::mutex> g(t->lock);
    int previous = t->idealProcessor;
    t->idealProcessor = processor;
    return previous;
}

int GetThreadIdealProcessor(ThreadHandle t)
{
    if (!t)
        return -1;
    std::lock_guard<std::mutex> g(t->lock);
    return t->idealProcessor;
}

bool SetThreadAffinityMask(ThreadHandle t, uint64_t mask)
{
    if (!t || mask == 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
        if (mask & (uint64_t(1) << i))
            CPU_SET(i, &set);
    std::lock_guard<std::mutex> g(t->lock);
    if (!t->finished)
        (void)sched_setaffinity(pid_t(t->id), sizeof set, &set); // refused masks are ignored
    return true;
}

void SetThreadName(ThreadHandle t, const char* name)
{
    if (!t || !name)
        return;
    std::lock_guard<std::mutex> g(t->lock);
    CopyName(t->name, sizeof t->name, name);
    if (t_current.object == t)
        ApplyName(t->name);
    else if (t->started && t->resumed && !t->finished) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", t->id);
        if (FILE* f = std::fopen(path, "w")) {
            char shortName[16];
            CopyName(shortName, sizeof shortName, t->name);
            std::fputs(shortName, f);
            std::fclose(f);
        }
    }
}

size_t GetThreadName(ThreadHandle t, char* buffer, size_t capacity)
{
    if (!t)
        return 0;
    std::lock_guard<std::mutex> g(t->lock);
    size_t len = std::strlen(t->name);
    if (buffer && capacity) {
        size_t n = std::min(len, capacity - 1);
        std::memcpy(buffer, t->name, n);
        buffer[n] = 0;
    }
    return len;
}

int ProcessorCount()
{
    int o = g_processorOverride.load();
    if (o > 0)
        return o;
    static const int count = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return int(CPU_COUNT(&set));
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? int(n) : 1;
    }();
    return count;
}

void SetProcessorCountOverride(int count) { g_processorOverride.store(count > 0 ? count : 0); }

bool SetCurrentThreadWakesWithoutPreempting()
{
    // Batch threads keep their nice value; the only difference to the normal policy is that a
    // wake-up never preempts the running thread (the tick does that).
    sched_param parameters{};
    parameters.sched_priority = 0;
    return sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
}

void SleepMs(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace host
