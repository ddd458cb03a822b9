// Records through the frame hand-off against a std::mutex / condition-variable queue. Each
// iteration is one frame: the main thread writes 1,000 records of 32 bytes that another thread
// executes as they arrive, and waits until the last has run. Ours: the frame queue (single
// producer, single consumer, release/acquire counts, the render thread spinning on them); the
// peer: a deque under a mutex, one notify per record, the consumer waiting on the condition.
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eRenderThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kRecordsPerFrame = 1000;

struct BenchRecord {
    CommandRecord head;
    uint64_t value;
    uint64_t spare;
};
static_assert(sizeof(BenchRecord) == 32);

std::atomic<uint64_t> gSum{0};

void BenchExecute(CommandRecord* record)
{
    gSum.fetch_add(reinterpret_cast<BenchRecord*>(record)->value, std::memory_order_relaxed);
}

void BM_HandOffRecords(benchmark::State& state)
{
    for (auto& event : gShellEvents)
        event = std::make_shared<host::Event>(true, false);
    eResetHandOff();
    eRegisterMainThread();
    std::thread render([] { eRenderThreadProc(nullptr); });
    gShellEvents[kShellEventRenderStarted]->Wait(host::kInfinite);
    eSyncRenderThread();
    BenchRecord r{};
    for (auto _ : state) {
        eBeginFrameKick();
        for (int i = 0; i < kRecordsPerFrame; ++i) {
            r.value = uint64_t(i);
            eAddFrameRecord(&r.head, BenchExecute, sizeof r);
        }
        eEndFrameKick();
        eWaitForRenderThread();
    }
    SignalShellEvent(kShellEventQuit);
    render.join();
    eResetHandOff();
    for (auto& event : gShellEvents)
        event.reset();
    state.SetItemsProcessed(state.iterations() * kRecordsPerFrame);
    benchmark::DoNotOptimize(gSum.load());
}
BENCHMARK(BM_HandOffRecords)->UseRealTime();

// The peer: the same records, copied into a deque under a lock.
class MutexRecordQueue {
public:
    void Push(const BenchRecord& record)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mRecords.push_back(record);
        }
        mReady.notify_one();
    }
    void Close()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mClosed = true;
        }
        mReady.notify_one();
    }
    void WaitEmpty()
    {
        std::unique_lock<std::mutex> guard(mLock);
        mDrained.wait(guard, [&] { return mRecords.empty() && mBusy == 0; });
    }
    // The consumer: runs records until closed.
    void Consume()
    {
        std::unique_lock<std::mutex> guard(mLock);
        for (;;) {
            mReady.wait(guard, [&] { return !mRecords.empty() || mClosed; });
            if (mRecords.empty() && mClosed)
                return;
            BenchRecord record = mRecords.front();
            mRecords.pop_front();
            ++mBusy;
            guard.unlock();
            BenchExecute(&record.head);
            guard.lock();
            --mBusy;
            if (mRecords.empty())
                mDrained.notify_all();
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mReady;
    std::condition_variable mDrained;
    std::deque<BenchRecord> mRecords;
    int mBusy = 0;
    bool mClosed = false;
};

void BM_MutexQueueRecords(benchmark::State& state)
{
    MutexRecordQueue queue;
    std::thread consumer([&] { queue.Consume(); });
    BenchRecord r{};
    for (auto _ : state) {
        for (int i = 0; i < kRecordsPerFrame; ++i) {
            r.value = uint64_t(i);
            queue.Push(r);
        }
        queue.WaitEmpty();
    }
    queue.Close();
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kRecordsPerFrame);
    benchmark::DoNotOptimize(gSum.load());
}
BENCHMARK(BM_MutexQueueRecords)->UseRealTime();

} // namespace
