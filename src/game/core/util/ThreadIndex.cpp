/*
 * Gives each calling thread a position in gThreadIds and caches it in tCachedIndex. An uncached
 * call searches the table without a lock, and only a miss takes gAppendLock to append. Entries are
 * not removed, so positions stay valid.
 */
#include "game/core/util/ThreadIndex.h"

#include "game/core/debug/bDebug.h"
#include "host/Thread.h"

#include <atomic>
#include <mutex>

namespace {

// Stays -1 when the table is full, so such a thread searches again on its next call.
thread_local int32_t tCachedIndex = -1;
std::atomic<uint32_t> gThreadIds[kMaxIndexedThreads];
std::atomic<uint32_t> gThreadCount{0};
std::mutex gAppendLock;

int32_t Find(uint32_t id, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (gThreadIds[i].load(std::memory_order_relaxed) == id) {
            return int32_t(i);
        }
    }
    return -1;
}

} // namespace

int32_t GetThreadIndex()
{
    if (tCachedIndex >= 0) {
        return tCachedIndex;
    }
    const uint32_t id = host::CurrentThreadId();
    int32_t index = Find(id, gThreadCount.load(std::memory_order_acquire));
    if (index < 0) {
        // Two threads asking for the first time at once must not take the same position.
        std::lock_guard<std::mutex> lock(gAppendLock);
        // Read again under the lock: another thread may have appended since the first search, and
        // the new id must go at the current end.
        const uint32_t count = gThreadCount.load(std::memory_order_relaxed);
        index = Find(id, count);
        if (index < 0) {
            if (count >= uint32_t(kMaxIndexedThreads)) {
                bDebugOutput(0, "GetThreadIndex: thread table full\n");
                return -1;
            }
            gThreadIds[count].store(id, std::memory_order_relaxed);
            // Published after the id is stored; the acquire load of the count then guarantees that
            // every entry below it is readable.
            gThreadCount.store(count + 1, std::memory_order_release);
            index = int32_t(count);
        }
    }
    tCachedIndex = index;
    return index;
}

uint32_t GetIndexedThreadCount()
{
    return gThreadCount.load(std::memory_order_acquire);
}
