// Locks, library thread, periodic tasks, clock and memory groups of the network library.
#include "packages/net/NetLib.h"

#include <new>

#include "host/Clock.h"
#include "host/Thread.h"
#include "packages/net/NetUtil.h"

namespace {

struct PeriodicEntry {
    NetPeriodicTask task;
    void* user;
};

NetLock gGlobalLock;
NetLock gTaskLock;
PeriodicEntry gTasks[kNetPeriodicTaskCount];
std::atomic<int> gTaskCount{0};
std::atomic<int> gThreadHandle{0};
std::atomic<int> gThreadState{0};
std::atomic<NetClock> gClock{nullptr};

uint32_t gGroups[17] = {NetSel("dflt")};
int gGroupDepth = 0;

std::mutex& Cs(NetLock* lock) { return *std::launder(reinterpret_cast<std::mutex*>(lock->cs)); }

// The global and periodic-task locks exist from the first use on and live as long as the process,
// so modules may lock before start-up and after shutdown, and the library can start again.
void EnsureLocks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NetLockInit(&gGlobalLock, "global");
        NetLockInit(&gTaskLock, "periodic");
    });
}

NetLock* Resolve(NetLock* lock)
{
    if (lock != nullptr)
        return lock;
    EnsureLocks();
    return &gGlobalLock;
}

uint32_t LibraryThread(void*)
{
    gThreadState.store(1);
    while (gThreadHandle.load() != 0) {
        NetLibRunPeriodicTasks();
        host::SleepMs(kNetPeriodicIntervalMs);
    }
    gThreadState.store(0);
    return 0;
}

} // namespace

// The owner field needs no ordering of its own: the mutex orders the data the lock guards, and
// a thread compares the owner only with its own id, which no other thread ever stores. A thread
// that left stored 0 itself, so it later reads 0 or another holder's id, never a stale copy of
// its own; hence relaxed loads and stores throughout.
void NetLockInit(NetLock* lock, const char* /*name*/)
{
    lock->owner.store(0, std::memory_order_relaxed);
    lock->count = 0;
    new (lock->cs) std::mutex();
}

void NetLockDestroy(NetLock* lock)
{
    lock = Resolve(lock);
    Cs(lock).~mutex();
}

void NetLockEnter(NetLock* lock)
{
    lock = Resolve(lock);
    const uint32_t self = host::CurrentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->count;
        return;
    }
    Cs(lock).lock(); // blocks until the holder leaves
    lock->owner.store(self, std::memory_order_relaxed);
    lock->count = 1;
}

int NetLockTry(NetLock* lock)
{
    lock = Resolve(lock);
    const uint32_t self = host::CurrentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->count;
        return 1;
    }
    // The mutex is taken only by a holder, so a failed try means another thread holds the lock;
    // a try never blocks, so a try inside another lock orders nothing against it.
    if (!Cs(lock).try_lock())
        return 0;
    lock->owner.store(self, std::memory_order_relaxed);
    lock->count = 1;
    return 1;
}

void NetLockLeave(NetLock* lock)
{
    lock = Resolve(lock);
    if (lock->count > 1) {
        --lock->count;
        return;
    }
    lock->owner.store(0, std::memory_order_relaxed);
    lock->count = 0;
    Cs(lock).unlock();
}

bool NetLockHeld(NetLock* lock)
{
    lock = Resolve(lock);
    return lock->owner.load(std::memory_order_relaxed) == host::CurrentThreadId();
}

void NetLibStartup(int priority)
{
    for (PeriodicEntry& e : gTasks)
        e = PeriodicEntry{};
    gTaskCount.store(0);
    gThreadState.store(-1);
    EnsureLocks();
    gThreadHandle.store(1);
    uint32_t id = 0;
    host::ThreadHandle t = host::CreateThread(LibraryThread, nullptr, 0, false, &id);
    if (t == nullptr) {
        gThreadHandle.store(0);
        gThreadState.store(0);
    } else {
        host::SetThreadPriority(t, priority);
        host::SetThreadName(t, "NetLib");
        host::CloseThreadHandle(t);
    }
}

void NetLibShutdown()
{
    gThreadHandle.store(0);
    while (gThreadState.load() != 0)
        host::SleepMs(1);
}

int NetLibAddPeriodicTask(NetPeriodicTask task, void* user)
{
    if (task == nullptr)
        return -1;
    EnsureLocks();
    // The table is guarded against a running pass; a task that adds a task holds the lock already.
    NetLockEnter(&gTaskLock);
    const int n = gTaskCount.load();
    int result = -1;
    if (n < kNetPeriodicTaskCount) {
        gTasks[n] = PeriodicEntry{task, user};
        gTaskCount.store(n + 1);
        result = 0;
    }
    NetLockLeave(&gTaskLock);
    return result;
}

int NetLibDelPeriodicTask(NetPeriodicTask task, void* user)
{
    EnsureLocks();
    NetLockEnter(&gTaskLock);
    const int n = gTaskCount.load();
    int k = 0;
    for (; k < n; ++k) {
        if (gTasks[k].task == task && gTasks[k].user == user) {
            gTasks[k] = PeriodicEntry{};
            break;
        }
    }
    NetLockLeave(&gTaskLock);
    return k;
}

void NetLibSyncPeriodicTasks()
{
    EnsureLocks();
    NetLockEnter(&gTaskLock);
    NetLockLeave(&gTaskLock);
}

void NetLibRunPeriodicTasks()
{
    EnsureLocks();
    if (!NetLockTry(&gTaskLock))
        return;
    for (int k = 0; k < gTaskCount.load();) {
        if (gTasks[k].task != nullptr) {
            const PeriodicEntry e = gTasks[k];
            e.task(e.user);
            ++k;
        } else {
            const int last = gTaskCount.load() - 1;
            gTasks[k] = gTasks[last];
            gTasks[last] = PeriodicEntry{};
            gTaskCount.store(last);
        }
    }
    NetLockLeave(&gTaskLock);
}

int NetLibPeriodicTaskCount() { return gTaskCount.load(); }

uint32_t NetLibTickMs()
{
    const NetClock c = gClock.load();
    return c != nullptr ? c() : host::TickCountMs();
}

void NetLibSetClock(NetClock clock) { gClock.store(clock); }

void NetMemGroupPush(uint32_t group)
{
    if (gGroupDepth < 16)
        gGroups[++gGroupDepth] = group;
}

void NetMemGroupPop()
{
    if (gGroupDepth > 0)
        --gGroupDepth;
}

uint32_t NetMemGroupCurrent() { return gGroups[gGroupDepth]; }

int NetLibThreadState() { return gThreadState.load(); }
