// Slot pools against the C library's malloc for fixed-size records: the same churn of taking
// and returning 48-byte records.
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/SlotPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Puts equal-sized records through a random take-and-return sequence, once from a slot pool and
// once from malloc. The slot pool gets its memory from an Arena that registers itself as the
// override for pool number kPool, so the Arena must exist before the pool is created and outlast
// its deletion. Churn sees either allocator as two callables and hands everything back before it
// returns.
constexpr size_t kSlots = 4096;
constexpr size_t kSteps = 200000;
constexpr int kPool = 27;

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The table is static, so the loop at the end must leave it null; otherwise a later call would
// release records of a pool that has since been deleted.
template <typename Alloc, typename Release>
uint64_t Churn(Alloc&& alloc, Release&& release, uint32_t seed)
{
    static void* slots[kSlots];
    uint64_t checksum = 0;
    uint32_t state = seed;
    for (size_t i = 0; i < kSteps; ++i) {
        const size_t slot = NextRandom(state) % kSlots;
        if (slots[slot]) {
            checksum += *static_cast<unsigned char*>(slots[slot]);
            release(slots[slot]);
            slots[slot] = nullptr;
        } else {
            void* p = alloc();
            // Writes the first 16 of the record's 48 bytes, the first of which is read back when
            // the record is released.
            std::memset(p, static_cast<int>(i), 16);
            slots[slot] = p;
        }
    }
    for (void*& p : slots)
        if (p) {
            release(p);
            p = nullptr;
        }
    return checksum;
}

// The pool's blocks come from a private arena through a pool override.
struct Arena {
    // A bump allocator: blocks are cut from the buffer in order and never reused. The record holds
    // this object's own address and a pointer into its buffer, so an Arena must stay where it was
    // built.
    Arena() : memory(8u << 20)
    {
        record.user = this;
        record.rangeStart = reinterpret_cast<uintptr_t>(memory.data());
        record.rangeSize = memory.size();
        record.allocate = [](void* user, size_t n, const char*, int, uint32_t) -> void* {
            auto* self = static_cast<Arena*>(user);
            // Rounds the offset up to a multiple of 16: with 50 bytes used, the next block starts
            // at 64. A request that does not fit returns null and leaves used unchanged.
            const size_t start = (self->used + 15) & ~size_t(15);
            if (start + n > self->memory.size())
                return nullptr;
            self->used = start + n;
            return self->memory.data() + start;
        };
        // Does nothing; the space comes back when the Arena itself is destroyed.
        record.free = [](void*, void*) {};
        bSetPoolOverride(kPool, &record);
    }
    // The override is withdrawn in the destructor body, before the members it points to are
    // destroyed.
    ~Arena() { bSetPoolOverride(kPool, nullptr); }
    std::vector<unsigned char> memory;
    bPoolOverride record;
    size_t used = 0;
};

void RunPool(benchmark::State& state, bool zeroing)
{
    // At most 4,096 records of 48 bytes, 196,608 bytes in all, are live at once, well within the 8
    // MiB buffer.
    Arena arena;
    SlotPool* pool = bNewSlotPool(48, 1024, "bench", 0, kPool);
    // Cleared after creation but before the first Malloc, so the whole churn runs with one
    // setting.
    if (!zeroing)
        pool->flags &= ~SlotPool::kFlagZeroSlots;
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn([&] { return pool->Malloc(); }, [&](void* p) { pool->Free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
    bDeleteSlotPool(pool);
}

void BM_SlotPool(benchmark::State& state) { RunPool(state, false); }
void BM_SlotPoolZeroing(benchmark::State& state) { RunPool(state, true); }

void BM_GlibcMalloc(benchmark::State& state)
{
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint64_t sum = Churn([] { return std::malloc(48); }, [](void* p) { std::free(p); }, seed++);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSteps));
}

BENCHMARK(BM_SlotPool);
BENCHMARK(BM_SlotPoolZeroing);
BENCHMARK(BM_GlibcMalloc);

} // namespace
