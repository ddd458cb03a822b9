// Locks, library thread, periodic tasks, clock and memory groups of the network library.
#include "packages/net/NetLib.h"

#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/Clock.h"
#include "host/Thread.h"
#include "packages/net/NetUtil.h"

namespace {

struct PeriodicEntry {
    NetPeriodicTask task;
    void* user;
};

constinit NetLock gGlobalLock;
constinit NetLock gTaskLock;
PeriodicEntry gTasks[kNetPeriodicTaskCount];
std::atomic<int> gTaskCount{0};
std::atomic<int> gThreadHandle{0};
std::atomic<int> gThreadState{0};
std::atomic<NetClock> gClock{nullptr};

uint32_t gGroups[17] = {NetSel("dflt")};
int gGroupDepth = 0;

// The global lock needs no set-up: an all-zero lock is free, and one with static storage lives as
// long as the process, so modules may lock before start-up and after shutdown.
NetLock* Resolve(NetLock* lock) { return lock != nullptr ? lock : &gGlobalLock; }

// Sleeps while the busy word still holds `value` (returns at once when it does not, and may
// return early; the caller looks again).
void BusyWait(std::atomic<uint32_t>* word, uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void BusyWakeOne(std::atomic<uint32_t>* word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Takes a free busy word; false when it is taken. While the process has one thread nobody else
// can reach the word, so plain loads and stores do (as the C library's own mutexes do); the C
// library clears its flag before a second thread starts, and from then on a take is a
// compare-exchange.
bool TakeFreeBusy(std::atomic<uint32_t>* busy)
{
    if (__libc_single_threaded) {
        if (busy->load(std::memory_order_relaxed) != 0)
            return false;
        busy->store(1, std::memory_order_relaxed);
        return true;
    }
    uint32_t seen = 0;
    return busy->compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// The busy word was found taken: marks that a thread waits and sleeps until a leave hands the
// word back, then takes it. A thread taking the word here leaves the mark 2 in place, since other
// sleepers may remain; their holder's leave wakes one more, which at worst finds nobody.
[[gnu::noinline]] void TakeBusyAfterWait(std::atomic<uint32_t>* busy)
{
    while (busy->exchange(2, std::memory_order_acquire) != 0)
        BusyWait(busy, 2);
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

// The owner field needs no ordering of its own: the busy word orders the data the lock guards
// (acquired when taken, released when given back), and a thread compares the owner only with its
// own id, which no other thread ever stores. A thread that left stored 0 itself, so it later
// reads 0 or another holder's id, never a stale copy of its own; hence relaxed loads and stores.
void NetLockInit(NetLock* lock, const char* /*name*/)
{
    lock->owner.store(0, std::memory_order_relaxed);
    lock->count = 0;
    lock->busy.store(0, std::memory_order_relaxed);
}

// The lock holds no system resource, so there is nothing to delete; a global lock stays usable.
void NetLockDestroy(NetLock* /*lock*/) {}

void NetLockEnter(NetLock* lock)
{
    lock = Resolve(lock);
    const uint32_t self = host::CurrentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->count;
        return;
    }
    if (!TakeFreeBusy(&lock->busy))
        TakeBusyAfterWait(&lock->busy); // blocks until the holder leaves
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
    // A taken busy word means another thread holds the lock (or is about to); a try never waits.
    if (!TakeFreeBusy(&lock->busy))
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
    // With one thread in the process nobody sleeps on the word. Otherwise a sleeper marked it 2:
    // hand the lock back and wake one of them.
    if (__libc_single_threaded) {
        lock->busy.store(0, std::memory_order_relaxed);
        return;
    }
    if (lock->busy.exchange(0, std::memory_order_release) == 2)
        BusyWakeOne(&lock->busy);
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
    NetLockEnter(&gTaskLock);
    NetLockLeave(&gTaskLock);
}

void NetLibRunPeriodicTasks()
{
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
