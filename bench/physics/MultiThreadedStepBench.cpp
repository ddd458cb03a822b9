// The free-body scene of the free-body step benchmark (10,000 spheres 2 m apart, all moving at
// 1 m/s the same way, never touching, 1/60 s steps without gravity) stepped by the
// multithreaded simulation on 1 to 4 threads, and the first 1,000 and 500 places of the same
// lattice (small scenes, where the step's own costs count most; below the simulation's least
// number of bodies for threads a step stays on the stepping thread and the workers are not
// woken). In a shared step the first thread begins the step, every thread takes island
// integration and collision jobs, the first ends the step. Worker threads
// live for the whole run. The stepping thread opens each step once it has begun it and starts
// taking jobs at once; workers join as soon as they see it open, as threads joining a step do
// (one that wakes late finds the jobs taken). The stepping thread closes the step to latecomers,
// ends it (which lets go of the workers waiting in it for impact jobs) and waits only for the
// workers inside it to leave before it begins the next. No thread waits for all the others to
// arrive. A thread waiting at the gate or for the workers to leave looks at the word for a short
// while before it sleeps, as the engine's own semaphore does: steps follow each other closely,
// and waking a sleeping thread takes longer than the 500-body step's share of a thread.
// When Bullet is present its btDiscreteDynamicsWorld steps the same spheres in the same program,
// in alternation, and the ratio is reported (ours/bullet above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench/physics/FreeSpheresScene.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

using free_spheres::kDt;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
using physics_bench::ensureThreadMemory;

// Waits while word holds value: looks for up to kGatePauses pauses, then sleeps on the word.
constexpr int kGatePauses = 1000;
template <class T>
void waitWhileEqual(const std::atomic<T>& word, T value)
{
    for (int i = 0; i < kGatePauses; ++i) {
        if (word.load(std::memory_order_acquire) != value) {
            return;
        }
        __builtin_ia32_pause();
    }
    word.wait(value);
}

// A world of the spheres with its multithreaded simulation and threads - 1 workers.
class Ours {
public:
    // minBodiesForThreads < 0 keeps the simulation's default.
    explicit Ours(int threads, int bodies = free_spheres::kBodies, int minBodiesForThreads = -1) : m_threads(threads)
    {
        m_world = free_spheres::createWorld(hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, &m_shape, bodies);
        m_sim = static_cast<hkpMultiThreadedSimulation*>(m_world->getSimulation());
        if (minBodiesForThreads >= 0) {
            m_sim->setMinBodiesForThreads(minBodiesForThreads);
        }
        for (int t = 1; t < threads; ++t) {
            m_workers.emplace_back([this, t] { work(t); });
        }
    }
    ~Ours()
    {
        m_quit = true;
        m_gate.fetch_add(2);
        m_gate.notify_all();
        for (std::thread& w : m_workers) {
            w.join();
        }
        delete m_world;
        m_shape->removeReference();
    }
    int step()
    {
        m_sim->stepBeginSt(kDt);
        // A step that the simulation keeps on this thread leaves the workers asleep.
        const bool open = m_threads > 1 && m_sim->isStepSpreadOverThreads();
        if (open) {
            // Odd: a step is open.
            m_gate.fetch_add(1);
            m_gate.notify_all();
        }
        m_sim->stepProcessMt(0);
        if (open) {
            m_gate.fetch_add(1);
        }
        // Ending the step lets go of the workers still waiting in it for impact jobs.
        m_sim->finishMtStep();
        for (int inside = m_inside.load(); inside != 0; inside = m_inside.load()) {
            waitWhileEqual(m_inside, inside);
        }
        return int(m_sim->m_previousStepResult);
    }
    int numIslands() const { return m_world->m_activeSimulationIslands.getSize(); }
    int movingBodies() const { return free_spheres::movingBodies(m_world); }

private:
    void work(int token)
    {
        hkThreadMemory memory(&physics_bench::sharedMemory(), 16);
        std::vector<char> stack(4 << 20);
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference(); // the installed instance holds the one reference
        memory.setStackArea(stack.data(), int(stack.size()));
        unsigned seen = 0;
        for (;;) {
            // The next open step, or the quit.
            unsigned gate = m_gate.load();
            while (!m_quit && (gate == seen || (gate & 1) == 0)) {
                waitWhileEqual(m_gate, gate);
                gate = m_gate.load();
            }
            if (m_quit) {
                break;
            }
            seen = gate;
            // Inside, unless the step closed meanwhile (then the stepping thread may be ending it
            // or beginning the next).
            m_inside.fetch_add(1);
            if (m_gate.load() == gate) {
                m_sim->stepProcessMt(token);
            }
            if (m_inside.fetch_sub(1) == 1) {
                m_inside.notify_all();
            }
        }
        memory.addReference();
        hkThreadMemory::replaceInstance(nullptr);
        memory.releaseCachedMemory();
    }

    int m_threads;
    // Raised by one when a step opens and by one when it closes (odd: open).
    std::atomic<unsigned> m_gate{0};
    // Workers inside the open step.
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_workers;
    hkpSphereShape* m_shape;
    hkpWorld* m_world;
    hkpMultiThreadedSimulation* m_sim;
};

void runSteps(benchmark::State& state, Ours& ours)
{
    int failures = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        failures += ours.step();
    }
    const double cpu1 = processCpuSeconds();
    if (failures != 0) {
        state.SkipWithError("a step failed");
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The processor time of all threads per step: equal work on 1, 2 and 4 threads should cost
    // about the same; more means the threads spin or repeat work.
    state.counters["cpu_ms_per_step"] = benchmark::Counter(1000.0 * (cpu1 - cpu0) / double(state.iterations()));
    state.counters["islands"] = benchmark::Counter(double(ours.numIslands()));
}

void BM_MultiThreadedStep(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(int(state.range(0)), int(state.range(1)));
    runSteps(state, ours);
}

// Every step shared by the threads, whatever its size (the least number of bodies for threads
// set to 0): where threads start to pay. Measured on a busy 15-core machine (medians of 9 runs
// taken in random alternation), 2 threads lost below about 100 bodies and 3 or 4 below about
// 250, and all of them were 1.2-2x one thread from 250 to 1,000; another day's run had 4
// threads at 0.7x of one on 500 bodies. The simulation's default, 1,000, keeps that margin.
void BM_MultiThreadedStepAlwaysSpread(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(int(state.range(0)), int(state.range(1)), 0);
    runSteps(state, ours);
}
BENCHMARK(BM_MultiThreadedStepAlwaysSpread)
    ->ArgsProduct({{1, 2, 4}, {64, 250, 500}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Arguments: threads, bodies (the whole lattice, its first 1,000 places, where the simulation
// starts to share its steps between threads by default, and its first 500, whose steps it keeps
// on the stepping thread).
BENCHMARK(BM_MultiThreadedStep)
    ->ArgsProduct({{1, 2, 3, 4}, {free_spheres::kBodies, 1000, 500}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if NR_BENCH_WITH_BULLET
using free_spheres::Peer;

// Ours on 1, 2 or 4 threads and Bullet's (one thread) on the same spheres in alternation.
void BM_MultiThreadedStepVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(int(state.range(0)));
    Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        check += ours.step();
        auto t1 = std::chrono::steady_clock::now();
        check += peer.step();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    // Every sphere must still be awake and flying on both sides.
    const int oursMoving = ours.movingBodies(), peerMoving = peer.movingBodies();
    if (oursMoving != free_spheres::kBodies || peerMoving != free_spheres::kBodies) {
        state.SkipWithError(oursMoving != free_spheres::kBodies ? "our spheres are not all flying"
                                                                : "Bullet's spheres are not all flying");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_steps_per_s"] = benchmark::Counter(n / oursSeconds);
    state.counters["bullet_steps_per_s"] = benchmark::Counter(n / peerSeconds);
    state.counters["ours/bullet"] = benchmark::Counter((n / oursSeconds) / (n / peerSeconds));
}
BENCHMARK(BM_MultiThreadedStepVersusBullet)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
