// The speech queue pump with a full event pool: 200 posted lines (every fourth an "interrupt"),
// each made a sentence of three samples by a scripted scheduler, sorted, dispatched and moved to
// the ready queue by one FlushScheduledEvents. No outside peer exists: the peer moves the same 200
// pointers through four vectors with the same slot sort and nothing else.
#include "game/core/attrib/AttribKey.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechQueues.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The queues and this builder call each other: an event arrives through Send, and Service answers
// by pushing samples back into the same queues. It holds only a reference, so the queues must
// outlive it; the benchmark declares them first.
class BenchBuilder : public Speech::ISentenceBuilder {
public:
    explicit BenchBuilder(Speech::SpeechEventQueues& q) : q(q) {}
    int Send(Speech::ScheduledSpeechEvent& e) override
    {
        // Service reads the event through this pointer, so a Send has to come before the first
        // Service.
        event = &e;
        return 0;
    }
    bool ServiceChannel() override { return true; }
    int Service() override
    {
        for (uint32_t i = 0; i < 3; ++i) {
            Speech::SpeechSampleRef r;
            r.bankHandle = 1;
            // Ids lie 1024 bytes apart and three samples take 192, so the ranges of two ids never
            // overlap: id 5 with i = 2 gives 5 * 1024 + 2 * 64 = 5248.
            r.byteOffset = uint32_t(event->speechId) * 1024u + i * 64u;
            r.byteSize = 64;
            r.bankBytes = 1u << 20;
            q.OnSample(r);
        }
        return 3;
    }
    Speech::SpeechEventQueues& q;
    Speech::ScheduledSpeechEvent* event = nullptr;
};

const Speech::SpeechDataTable& BenchTable()
{
    // Built on the first call and shared afterwards. Record i takes its key from the name of
    // descriptor i, the one the benchmark posts i-th.
    static const Speech::SpeechDataTable table = [] {
        Speech::SpeechDataTable t;
        const Speech::SpeechEventDescriptor* d = Speech::SpeechEventDescriptors();
        for (int i = 0; i < Speech::kScheduledEventSlots; ++i) {
            Speech::SpeechDataRecord r;
            r.key = Attrib::StringToLowerCaseKey(d[i].name);
            r.speechId = i;
            // Priorities run from 0 to 49 and start again, so records 0, 50, 100 and 150 tie.
            r.priority = uint8_t(i % 50);
            r.interrupt = i % 4 == 0;
            r.interruptible = 1;
            t.Add(r);
        }
        return t;
    }();
    return table;
}

void BM_FlushScheduledEventsFull(benchmark::State& state)
{
    Speech::SpeechEventQueues q;
    BenchBuilder builder(q);
    q.Start(BenchTable());
    q.SetSentenceBuilder(&builder);
    const Speech::SpeechEventDescriptor* d = Speech::SpeechEventDescriptors();
    uint32_t word = 1;
    for (auto _ : state) {
        // Emptying and refilling the queues stay off the clock; only the flush is timed.
        state.PauseTiming();
        q.ClearQueues();
        q.BeginFrame();
        for (int i = 0; i < Speech::kScheduledEventSlots; ++i)
            q.PostEvent(4, &word, &d[i], nullptr);
        state.ResumeTiming();
        q.FlushScheduledEvents();
        benchmark::DoNotOptimize(q.QueueAt(Speech::SpeechEventQueues::kReady).data());
    }
    state.SetItemsProcessed(state.iterations() * Speech::kScheduledEventSlots);
}
BENCHMARK(BM_FlushScheduledEventsFull);

void BM_PlainQueueMove(benchmark::State& state)
{
    struct Item {
        int slot;
        bool interrupt;
    };
    std::vector<Item> items(Speech::kScheduledEventSlots);
    // Slots descend, so both sorts have to reverse their input. With 200 slots, i = 0 gets slot
    // 199 and i = 196 gets slot 3, the lowest of the interrupts.
    for (int i = 0; i < Speech::kScheduledEventSlots; ++i)
        items[size_t(i)] = {Speech::kScheduledEventSlots - 1 - i, i % 4 == 0};
    std::vector<Item*> q0, q1, q2, q3;
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing keeps each vector's capacity, so later rounds reuse the memory of the first.
        q0.clear(), q1.clear(), q2.clear(), q3.clear();
        for (Item& it : items)
            q0.push_back(&it);
        state.ResumeTiming();
        for (Item* it : q0)
            (it->interrupt ? q3 : q1).push_back(it);
        q0.clear();
        std::stable_sort(q1.begin(), q1.end(), [](const Item* a, const Item* b) { return a->slot < b->slot; });
        for (Item* it : q1)
            q2.push_back(it);
        q1.clear();
        // Only the lowest interrupt slot goes to the front of q2; the others stay in q3 until the
        // next round clears it.
        std::stable_sort(q3.begin(), q3.end(), [](const Item* a, const Item* b) { return a->slot < b->slot; });
        if (!q3.empty())
            q2.insert(q2.begin(), q3.front());
        benchmark::DoNotOptimize(q2.data());
    }
    state.SetItemsProcessed(state.iterations() * Speech::kScheduledEventSlots);
}
BENCHMARK(BM_PlainQueueMove);

} // namespace
