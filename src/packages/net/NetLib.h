#pragma once
// Base of the network library: recursive locks, the library thread with its periodic tasks, the
// millisecond clock and the stack of memory groups that tags every allocation.
#include <atomic>
#include <cstdint>

// A recursive lock. Any lock call given null acts on the library's global lock.
// An all-zero lock is a free one, so a lock with static storage is usable before its init.
struct NetLock {
    // Thread id of the holder, 0 when free. Only the holder writes its own id here, and other
    // threads only compare it with theirs, so a stale value never matches the reader's id.
    std::atomic<uint32_t> owner{0};
    int32_t count = 0; // recursion count of the holder; touched only by the holder
    // Busy word, taken by a compare-exchange from 0 to 1 and given back by an exchange to 0:
    // 0 free, 1 held, 2 held while threads may sleep on it waiting their turn. A try that finds
    // it taken reports another holder and never blocks.
    std::atomic<uint32_t> busy{0};
};

void NetLockInit(NetLock* lock, const char* name);
void NetLockDestroy(NetLock* lock);
void NetLockEnter(NetLock* lock);
// 1 when the caller now holds the lock (or held it already), 0 when another thread holds it.
int NetLockTry(NetLock* lock);
void NetLockLeave(NetLock* lock);
// Whether the calling thread holds the lock.
bool NetLockHeld(NetLock* lock);

// Starts the library thread at the given priority (host thread priority level).
void NetLibStartup(int priority);
// Stops the library thread and deletes the locks.
void NetLibShutdown();

using NetPeriodicTask = void (*)(void* user);
constexpr int kNetPeriodicTaskCount = 32;
constexpr uint32_t kNetPeriodicIntervalMs = 50;
// Appends a task; 0, or -1 when the table is full (the task is then not added) or the task is null.
int NetLibAddPeriodicTask(NetPeriodicTask task, void* user);
// Clears the entry holding both values; returns the index where the search stopped.
int NetLibDelPeriodicTask(NetPeriodicTask task, void* user);
// Returns once no periodic pass is running.
void NetLibSyncPeriodicTasks();
// One pass over the tasks (the library thread runs one every 50 ms).
void NetLibRunPeriodicTasks();
// Number of used periodic-task entries.
int NetLibPeriodicTaskCount();

// Milliseconds from the installed clock, wrapping at 2^32. Every time-out of the library compares
// unsigned differences of this value, so they survive the wrap.
uint32_t NetLibTickMs();
// Replaces the clock (null restores the program clock's millisecond tick).
using NetClock = uint32_t (*)();
void NetLibSetClock(NetClock clock);
// True when `now` lies more than `interval` ms after `then` (wrap-safe).
inline bool NetTickElapsed(uint32_t now, uint32_t then, uint32_t interval) { return uint32_t(now - then) > interval; }

void NetMemGroupPush(uint32_t group);
void NetMemGroupPop();
uint32_t NetMemGroupCurrent();

// The library thread's state word: -1 after start-up, 1 while its loop runs, 0 once it has left.
int NetLibThreadState();
