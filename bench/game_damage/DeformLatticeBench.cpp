// Eight cars' deformation lattices of 256 particles each (a 16 × 16 panel with its grid edges
// and quad diagonals), one tick of 0.13 s divided into seven sub-steps. The peer is Bullet's
// btSoftBody with the same particles and links, one position iteration per sub-step.
#include "game/damage/DamageSubSteps.h"
#include "game/damage/DeformLattice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#if NR_BENCH_WITH_BULLET
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#endif

namespace {

// A flat panel is built once and turned into eight independent copies for each solver, each dented
// in the middle; every benchmark iteration then advances all copies by one tick. The copies are
// made before the timed loop and never reset, so each tick carries on from the state the last one
// left. Both sides take their sub-step length and count from the same two functions, which keeps
// the amount of simulated time equal.
constexpr int kCars = 8;
constexpr int kSide = 16;
constexpr float kTick = 0.13f;

// Shared input for both solvers. Links are pairs of particle indices, so they depend on the order
// in which positions were appended.
struct Panel {
    std::vector<float> positions; // 3 per particle
    std::vector<std::pair<int, int>> links;
};

Panel MakePanel()
{
    Panel p;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            p.positions.push_back(0.05f * float(x));
            p.positions.push_back(0.0f);
            p.positions.push_back(0.05f * float(y));
        }
    // Must match the append order above, x fastest: at(8, 8) = 8 * 16 + 8 = 136.
    auto at = [](int x, int y) { return y * kSide + x; };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The bounds checks drop the missing neighbour at the right and bottom borders, giving
            // 15 * 16 = 240 links in each direction.
            if (x + 1 < kSide)
                p.links.push_back({at(x, y), at(x + 1, y)});
            if (y + 1 < kSide)
                p.links.push_back({at(x, y), at(x, y + 1)});
        }
    // Both diagonals of each of the 15 * 15 quads, 450 links, making 930 in all. The first quad
    // adds 0-17 and 1-16.
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            p.links.push_back({at(x, y), at(x + 1, y + 1)});
            p.links.push_back({at(x + 1, y), at(x, y + 1)});
        }
    return p;
}

std::vector<std::unique_ptr<DeformLattice>> MakeLattices(const Panel& panel)
{
    DamageSettings s;
    s.SetDefaults();
    s.kd = 0.02f;
    std::vector<LatticeEdgeEntry> edges;
    for (auto [a, b] : panel.links)
        edges.push_back({a, b, -1, 0});
    std::vector<std::unique_ptr<DeformLattice>> out;
    for (int c = 0; c < kCars; ++c) {
        auto l = std::make_unique<DeformLattice>();
        // The flat float vector is viewed as rows of three, so its 768 floats must stay tightly
        // packed x, y, z.
        l->BuildLattice(reinterpret_cast<const float(*)[3]>(panel.positions.data()), kSide * kSide, {}, edges, nullptr,
                        0, s, false);
        // Taken while the panel is still flat; the dent is applied afterwards. It lowers particle
        // 136 by the full 0.02 and fades to almost nothing at the corners.
        l->SnapshotRest();
        // A dent in the middle so the relaxation has work to do.
        for (int i = 0; i < kSide * kSide; ++i)
            l->Particles()[i].position[1] -= 0.02f * std::exp(-float((i % kSide - 8) * (i % kSide - 8) + (i / kSide - 8) * (i / kSide - 8)) / 8.0f);
        out.push_back(std::move(l));
    }
    return out;
}

double OursTick(std::vector<std::unique_ptr<DeformLattice>>& lattices)
{
    const float h = DamageSubStepLength(kTick);
    const int n = DamageSubStepCount(kTick, h);
    // Sub-steps are the outer loop, so every car finishes one before any car starts the next. The
    // peer's Tick uses the same order.
    for (int i = 0; i < n; ++i)
        for (auto& l : lattices)
            l->Step(h);
    // One height is returned so that the caller has a result to hand to DoNotOptimize.
    return double(lattices[0]->Particles()[8 * kSide + 8].position[1]);
}

void BM_DeformLatticeTick(benchmark::State& state)
{
    const Panel panel = MakePanel();
    auto lattices = MakeLattices(panel);
    for (auto _ : state)
        benchmark::DoNotOptimize(OursTick(lattices));
    state.counters["substeps"] = double(DamageSubStepCount(kTick, DamageSubStepLength(kTick)));
    state.counters["links"] = double(panel.links.size());
}
BENCHMARK(BM_DeformLatticeTick)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct BulletCars {
    // Each body keeps a pointer to this, so it has to outlive them; the destructor deletes the
    // bodies before members are destroyed.
    btSoftBodyWorldInfo info;
    std::vector<btSoftBody*> bodies;
    explicit BulletCars(const Panel& panel)
    {
        // Bullet's default world info has downward gravity, which would make the unpinned panels
        // fall.
        info.m_gravity.setValue(0, 0, 0);
        std::vector<btVector3> x;
        std::vector<btScalar> m(kSide * kSide, 1.0f);
        for (int i = 0; i < kSide * kSide; ++i)
            x.emplace_back(panel.positions[3 * i], panel.positions[3 * i + 1], panel.positions[3 * i + 2]);
        for (int c = 0; c < kCars; ++c) {
            auto* b = new btSoftBody(&info, kSide * kSide, x.data(), m.data());
            for (auto [p, q] : panel.links)
                b->appendLink(p, q);
            b->m_cfg.piterations = 1;
            b->m_cfg.kDP = 0.02f;
            for (int i = 0; i < kSide * kSide; ++i)
                b->m_nodes[i].m_x.setY(b->m_nodes[i].m_x.y() -
                                       0.02f * std::exp(-float((i % kSide - 8) * (i % kSide - 8) + (i / kSide - 8) * (i / kSide - 8)) / 8.0f));
            bodies.push_back(b);
        }
    }
    ~BulletCars()
    {
        for (auto* b : bodies)
            delete b;
    }
    double Tick()
    {
        const float h = DamageSubStepLength(kTick);
        const int n = DamageSubStepCount(kTick, h);
        for (int i = 0; i < n; ++i)
            for (auto* b : bodies) {
                // Prediction moves the nodes by their velocities first; the constraint solve then
                // corrects those predicted positions.
                b->predictMotion(h);
                b->solveConstraints();
            }
        return double(bodies[0]->m_nodes[8 * kSide + 8].m_x.y());
    }
};

void BM_DeformLatticeTickVersusBullet(benchmark::State& state)
{
    const Panel panel = MakePanel();
    auto lattices = MakeLattices(panel);
    BulletCars peer(panel);
    double oursSeconds = 0.0, peerSeconds = 0.0;
    int64_t n = 0;
    using Clock = std::chrono::steady_clock;
    // Both solvers run in each iteration, so slow changes in machine speed affect them alike. The
    // benchmark's own reported time therefore covers the two together, and the separate figures
    // come from the counters.
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(OursTick(lattices));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(peer.Tick());
        auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++n;
    }
    if (n == 0 || oursSeconds <= 0.0)
        return;
    // Mean microseconds per tick of all eight cars: 0.5 s over 1000 iterations gives 500.
    state.counters["ours_us"] = benchmark::Counter(oursSeconds / double(n) * 1e6);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds / double(n) * 1e6);
    // Above 1 means Bullet took longer.
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}
BENCHMARK(BM_DeformLatticeTickVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

