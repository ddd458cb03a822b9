/*
 * Hands out slot indices under a lock and keeps each thread's pointers in thread-local arrays,
 * tagged with the generation they were stored under. A get or set takes no lock: it compares the
 * index's shared generation with the calling thread's own tag. Freeing an index therefore touches
 * no thread's values, it only makes their tags stale.
 */
#include "host/Tls.h"

#include <atomic>
#include <mutex>

namespace host {
namespace {

// Each index carries a generation that changes on every allocation, so a value a thread
// stored under an earlier use of the index reads as null.
struct SlotTable {
    std::mutex lock;
    bool used[kTlsSlotCount] = {};
    std::atomic<uint32_t> generation[kTlsSlotCount] = {};
};

SlotTable& Table()
{
    static SlotTable table;
    return table;
}

struct ThreadValues {
    void* value[kTlsSlotCount] = {};
    // Starts at 0, which is even, so a slot this thread never set cannot match an allocated index.
    uint32_t generation[kTlsSlotCount] = {};
};

ThreadValues& Values()
{
    thread_local ThreadValues values;
    return values;
}

bool Valid(int index) { return index >= 0 && index < kTlsSlotCount; }

} // namespace

int TlsAlloc()
{
    SlotTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    for (int i = 0; i < kTlsSlotCount; ++i) {
        if (!t.used[i]) {
            t.used[i] = true;
            // Odd generations mark allocated indices.
            t.generation[i].fetch_add(1);
            return i;
        }
    }
    return -1;
}

bool TlsFree(int index)
{
    if (!Valid(index))
        return false;
    SlotTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    if (!t.used[index])
        return false;
    t.used[index] = false;
    // Back to an even number. An index goes from 0 to 1 on allocation, 2 on free and 3 on the next
    // allocation, so a pointer stored under 1 no longer matches.
    t.generation[index].fetch_add(1);
    return true;
}

void* TlsGetValue(int index)
{
    if (!Valid(index))
        return nullptr;
    uint32_t gen = Table().generation[index].load(std::memory_order_acquire);
    if ((gen & 1) == 0)
        return nullptr;
    ThreadValues& v = Values();
    return v.generation[index] == gen ? v.value[index] : nullptr;
}

bool TlsSetValue(int index, void* value)
{
    if (!Valid(index))
        return false;
    uint32_t gen = Table().generation[index].load(std::memory_order_acquire);
    if ((gen & 1) == 0)
        return false;
    ThreadValues& v = Values();
    v.generation[index] = gen;
    v.value[index] = value;
    return true;
}

} // namespace host
