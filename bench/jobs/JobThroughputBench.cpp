// Throughput of small jobs: batches submitted to the job manager and waited for, against a
// plain mutex-and-condition-variable pool with the same number of workers. Neither side pins
// its threads to cores: the manager's workers only carry an ideal processor, a scheduling hint
// that the host records without binding the thread, and the pool's threads are plain threads.
// Both sides start their workers before the timed loop.
#include "packages/jobs/Manager.h"
#include "packages/jobs/ParallelForEach.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkers = 3;

void Spin(uintptr_t counter, uintptr_t, uintptr_t, uintptr_t)
{
    reinterpret_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}

void BM_JobManagerBatch(benchmark::State& state)
{
    const int batchSize = int(state.range(0));
    Qv::Jobs::Manager manager;
    manager.Start(kWorkers + 1);
    std::atomic<int> counter{0};
    std::vector<std::unique_ptr<Qv::Jobs::Job>> jobs;
    for (int i = 0; i < batchSize; ++i) {
        jobs.push_back(std::make_unique<Qv::Jobs::Job>("bench", &Spin));
        jobs.back()->data.word[0] = reinterpret_cast<uintptr_t>(&counter);
    }
    std::vector<Qv::Jobs::Job*> batch;
    for (auto& j : jobs)
        batch.push_back(j.get());
    for (auto _ : state) {
        manager.Run(batch.data(), batchSize);
        for (auto& j : jobs)
            j->Wait();
    }
    state.SetItemsProcessed(state.iterations() * batchSize);
}
BENCHMARK(BM_JobManagerBatch)->Arg(16)->Arg(64)->UseRealTime();

void BM_JobManagerParallelForEach(benchmark::State& state)
{
    const int count = int(state.range(0));
    Qv::Jobs::Manager manager;
    manager.Start(kWorkers + 1);
    std::atomic<int> counter{0};
    Qv::Jobs::JobDeclaration d("each", [](uintptr_t, uintptr_t, uintptr_t c, uintptr_t) {
        reinterpret_cast<std::atomic<int>*>(c)->fetch_add(1, std::memory_order_relaxed);
    });
    for (auto _ : state) {
        Qv::Jobs::ParallelForEach each(d, count, nullptr, 0, reinterpret_cast<uintptr_t>(&counter), 0, true);
        each.Start(*manager.GetBackend());
        each.Wait();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobManagerParallelForEach)->Arg(64)->UseRealTime();

// The peer: a queue of functions under one mutex, served by the same number of threads.
class PlainPool {
public:
    PlainPool()
    {
        for (int i = 0; i < kWorkers; ++i)
            m_threads.emplace_back([this] { Loop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_ready.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Submit(std::function<void()> f)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_queue.push_back(std::move(f));
            ++m_pending;
        }
        m_ready.notify_one();
    }
    void WaitAll()
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_done.wait(g, [this] { return m_pending == 0; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            m_ready.wait(g, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop && m_queue.empty())
                return;
            auto f = std::move(m_queue.front());
            m_queue.pop_front();
            g.unlock();
            f();
            g.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_ready, m_done;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_pending = 0;
    bool m_stop = false;
};

void BM_PlainPoolBatch(benchmark::State& state)
{
    const int batchSize = int(state.range(0));
    PlainPool pool;
    std::atomic<int> counter{0};
    for (auto _ : state) {
        for (int i = 0; i < batchSize; ++i)
            pool.Submit([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * batchSize);
}
BENCHMARK(BM_PlainPoolBatch)->Arg(16)->Arg(64)->UseRealTime();

} // namespace
