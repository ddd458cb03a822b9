// The deformation lattice: building from welded geometry, the Verlet step with damping, gravity
// and relaxation, step-length rescale, carrying, the deformation box and repair.
#include "game/damage/DeformLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks the lattice against hand-worked results and against InOrderStep, a second and plainer
// version of the step. The tests build a lattice, displace particles, then step, carry, rescale or
// repair it and read the particles back. Velocity is not a field of its own: it is position minus
// previous, so moving just one of the two sets it. A lattice is given SnapshotRest before its
// first Step, and the larger builders displace particles only after that, so rest means the
// undisturbed shape. Tests of the change stamp set gLatticeFrame and install it through
// FrameStandIn.
uint32_t gLatticeFrame = 0;
uint32_t TestFrame() { return gLatticeFrame; }

// Holds TestFrame installed as the frame counter for one test's scope. Removal sits in the
// destructor because a failed ASSERT returns early, and the next test must not inherit this
// counter.
struct FrameStandIn {
    FrameStandIn() { SetDamageFrameCounterSource(&TestFrame); }
    ~FrameStandIn() { SetDamageFrameCounterSource(nullptr); }
};

// Gravity is cleared on all axes first, so a test that passes only kd runs without it whatever the
// defaults hold.
DamageSettings Settings(float kd, float gravityY = 0.0f)
{
    DamageSettings s;
    s.SetDefaults();
    s.kd = kd;
    s.gravity[0] = s.gravity[1] = s.gravity[2] = 0.0f;
    s.gravity[1] = gravityY;
    return s;
}

// A unit square (0, 1, 2, 3) made as one quad, plus a triangle (1, 4, 2) on its side.
DeformLattice SquareAndTriangle(const DamageSettings& s, const float (*colours)[3] = nullptr)
{
    static const float kPositions[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    // A fourth corner of -1 makes the polygon a triangle.
    std::vector<LatticePolygon> polygons = {{{0, 1, 2, 3}, -1, 0}, {{1, 4, 2, -1}, -1, 1}};
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(polygons, edges);
    // The edge 1-2 is shared: its second entry is a copy.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if ((edges[i].a == edges[j].a && edges[i].b == edges[j].b) ||
                (edges[i].a == edges[j].b && edges[i].b == edges[j].a))
                edges[i].copyOf = int32_t(j);
    // Copies have to be marked before the build, which leaves them out: 4 + 3 outline entries less
    // 1 copy, plus 2 diagonals, give 8 edges.
    DeformLattice l;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a lattice.
    EXPECT_TRUE(l.BuildLattice(kPositions, 5, polygons, edges, colours, 2, s, false));
    return l;
}

TEST(DeformLattice, BuildGivesOutlineEdgesQuadDiagonalsAndRestLengths)
{
    DeformLattice l = SquareAndTriangle(Settings(0.0f));
    ASSERT_EQ(l.ParticleCount(), 5);
    // Quad: 4 outline + 2 diagonals; triangle: 3 outline, one of them shared.
    ASSERT_EQ(l.EdgeCount(), 8);
    const LatticeEdge* e = l.Edges();
    // Diagonals come after all outline edges. Six distinct outline edges fill 0 to 5, so 0-2 and
    // 1-3 land at 6 and 7.
    EXPECT_EQ(e[6].a, 0);
    EXPECT_EQ(e[6].b, 2);
    EXPECT_FLOAT_EQ(e[6].restLength, std::sqrt(2.0f));
    EXPECT_EQ(e[7].a, 1);
    EXPECT_EQ(e[7].b, 3);
    EXPECT_FLOAT_EQ(e[0].restLength, 1.0f);
    // The build does not take the rest snapshot itself; it stays pending until SnapshotRest.
    EXPECT_TRUE(l.SnapshotPending());
}

// The comparison with (1, 0, 0) has no tolerance: a blue of 0.01 or a red of 0.99 leaves the
// particle free. With a null colour array, particle 0 is free too.
TEST(DeformLattice, OnlyExactRedPins)
{
    const float colours[5][3] = {{1, 0, 0}, {1, 0, 0.01f}, {0, 0, 0}, {1, 0, 0}, {0.99f, 0, 0}};
    DeformLattice l = SquareAndTriangle(Settings(0.0f), colours);
    const int expected[5] = {1, 0, 0, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l.Particles()[i].pinned, expected[i]) << i;
    DeformLattice none = SquareAndTriangle(Settings(0.0f));
    EXPECT_EQ(none.Particles()[0].pinned, 0);
}

// Both sides of the limit are tried on one object: the refused build must leave it empty and still
// able to take a build of 256.
TEST(DeformLattice, MoreThan256ParticlesAreRefused)
{
    std::vector<float> positions(257 * 3, 0.0f);
    DeformLattice l;
    EXPECT_FALSE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), 257, {}, {}, nullptr, 0,
                                Settings(0.0f), false));
    EXPECT_EQ(l.ParticleCount(), 0);
    EXPECT_TRUE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), 256, {}, {}, nullptr, 0,
                               Settings(0.0f), false));
    EXPECT_EQ(l.ParticleCount(), 256);
}

TEST(DeformLattice, DampingTable)
{
    // One free particle with velocity 0.1 per step along x: Kd decides how much carries on.
    struct Case {
        float kd;
        float moved;
    };
    // The share kept is 1 - kd held to 0..1. A kd of 0.25 moves 0.1 * 0.75 = 0.075; -1 would give
    // 2 and is held at 1, so damping never adds speed; 3 would give -2 and is held at 0, so motion
    // never reverses.
    for (const Case c : {Case{-1.0f, 0.1f}, Case{0.0f, 0.1f}, Case{0.25f, 0.075f}, Case{1.0f, 0.0f}, Case{3.0f, 0.0f}}) {
        SCOPED_TRACE(c.kd);
        const float p[1][3] = {{0, 0, 0}};
        DeformLattice l;
        ASSERT_TRUE(l.BuildLattice(p, 1, {}, {}, nullptr, 0, Settings(c.kd), false));
        l.SnapshotRest();
        // With position at 0 this is a velocity of 0.1 per step, whatever dt is.
        l.Particles()[0].previous[0] = -0.1f;
        l.Step(1.0f / 60.0f);
        EXPECT_NEAR(l.Particles()[0].position[0], c.moved, 1e-6f);
        EXPECT_FLOAT_EQ(l.Particles()[0].previous[0], 0.0f);
    }
}

TEST(DeformLattice, GravityUsesYOnlyAndRelaxationSplitsTheCorrection)
{
    FrameStandIn frame;
    gLatticeFrame = 41;
    // A kd of 1 drops all carried velocity, so only gravity and the edge move the particles.
    DamageSettings s = Settings(1.0f, -9.8f);
    s.gravity[0] = 100.0f; // ignored by the step
    const float p[2][3] = {{0, 0, 0}, {1, 0, 0}};
    std::vector<LatticeEdgeEntry> edges = {{0, 1, -1, 0}};
    DeformLattice l;
    ASSERT_TRUE(l.BuildLattice(p, 2, {}, edges, nullptr, 0, s, false));
    l.SnapshotRest();
    l.Particles()[1].position[0] = 1.4f; // stretched by 0.4
    // previous moves along with position, so the stretch is not read as velocity.
    l.Particles()[1].previous[0] = 1.4f;
    const float dt = 0.1f;
    l.Step(dt);
    // The length is 1.4 against a rest length of 1, and each end takes half of the 0.4: 0 becomes
    // 0.2 and 1.4 becomes 1.2. Gravity along x would have added 100 * 0.1 * 0.1 = 1 to both.
    EXPECT_FLOAT_EQ(l.Particles()[0].position[0], 0.2f);
    EXPECT_FLOAT_EQ(l.Particles()[1].position[0], 1.2f);
    // Both ends fall by the same 0.098, so the edge stays level and its correction has no y part.
    EXPECT_FLOAT_EQ(l.Particles()[0].position[1], -9.8f * dt * dt);
    EXPECT_EQ(l.ChangeStamp(), 41u);
    EXPECT_FLOAT_EQ(l.LastStep(), dt);
}

// Rest length and current length are both 0 here. A correction divided by that length would be 0 /
// 0 and spread NaN to both ends, so the step has to pass over the edge.
TEST(DeformLattice, CoincidentEdgeEndsStayFinite)
{
    const float p[2][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    std::vector<LatticeEdgeEntry> edges = {{0, 1, -1, 0}};
    DeformLattice l;
    ASSERT_TRUE(l.BuildLattice(p, 2, {}, edges, nullptr, 0, Settings(0.0f), false));
    l.SnapshotRest();
    l.Step(1.0f / 60.0f);
    for (int i = 0; i < 2; ++i)
        for (float v : l.Particles()[i].position)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(DeformLattice, HalvingTheSubStepHalvesEveryVelocity)
{
    DeformLattice l = SquareAndTriangle(Settings(0.0f, -9.8f));
    l.SnapshotRest();
    // Each particle gets a different push, so the edges are strained and the velocities differ
    // from one particle to the next.
    for (int i = 0; i < 5; ++i)
        l.Particles()[i].position[0] += 0.01f * float(i + 1);
    l.Step(1.0f / 60.0f);
    std::vector<float> before;
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            before.push_back(l.Particles()[i].position[c] - l.Particles()[i].previous[c]);
    // Velocity is stored as distance per step, so going from 1/60 to 1/120 must halve position
    // minus previous; left alone, the particles would move twice as fast in real time.
    l.RescaleVelocity(1.0f / 60.0f, 1.0f / 120.0f);
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(l.Particles()[i].position[c] - l.Particles()[i].previous[c], before[std::size_t(i * 3 + c)] * 0.5f,
                        1e-6f);
}

TEST(DeformLattice, AverageVelocityAndRestore)
{
    DeformLattice l = SquareAndTriangle(Settings(0.0f));
    l.SnapshotRest();
    float v[3], w[3];
    l.AverageVelocity(v, w);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    for (int i = 0; i < 5; ++i) {
        l.Particles()[i].previous[1] -= 0.02f;
        l.Particles()[i].damage = 0.5f;
    }
    l.Step(0.01f); // every particle moves 0.02 in y: velocity 2
    l.AverageVelocity(v, w);
    EXPECT_NEAR(v[1], 2.0f, 1e-4f);
    // All particles move alike, so the second output has nothing to show.
    EXPECT_EQ(w[0] + w[1] + w[2], 0.0f);
    l.RestoreRest();
    // position and previous both return to the built shape, so no velocity is left over from the
    // step.
    const float built[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(l.Particles()[i].position[c], built[i][c]);
            EXPECT_FLOAT_EQ(l.Particles()[i].previous[c], built[i][c]);
            EXPECT_EQ(l.Particles()[i].damage, 0.0f);
        }
}

TEST(DeformLattice, CarryKeepsOrDropsTheJumpAsVelocity)
{
    bMatrix4 t{};
    for (int i = 0; i < 4; ++i)
        t.At(i, i) = 1.0f;
    // Translation sits in row 3 of the matrix.
    t.At(3, 2) = 0.5f; // move 0.5 along z
    // At weight 0 previous is moved along with position and the jump adds no velocity. At weight 1
    // previous stays at 0 while position goes to 0.5, so the whole jump becomes velocity.
    for (float w : {0.0f, 1.0f}) {
        SCOPED_TRACE(w);
        DeformLattice l = SquareAndTriangle(Settings(0.0f));
        l.Carry(t, w, w);
        const LatticeParticle& p = l.Particles()[2];
        EXPECT_FLOAT_EQ(p.position[2], 0.5f);
        EXPECT_FLOAT_EQ(p.position[0], 1.0f);
        EXPECT_FLOAT_EQ(p.position[2] - p.previous[2], w * 0.5f);
    }
    DamageSettings rk4 = Settings(0.0f);
    rk4.integrator = 2;
    DeformLattice other = SquareAndTriangle(rk4);
    other.Carry(t, 1, 1);
    EXPECT_FLOAT_EQ(other.Particles()[2].position[2], 0.0f) << "only Verlet lattices are carried";
}

TEST(DeformLattice, DeformationBoxRaisesDamageAndRepairClearsIt)
{
    FrameStandIn frame;
    gLatticeFrame = 7;
    DeformLattice l = SquareAndTriangle(Settings(0.0f));
    float low[5][3] = {}, high[5][3] = {};
    // That is 0.0045 / 0.014, about 0.32. The scale runs over squared distance, from 0.02 to 0.12.
    low[1][0] = -0.07f; // |d|^2 = 0.0049: u = (0.0049 - 0.0004) / (0.0144 - 0.0004)
    // 0.04 squared distance gives 0.0396 / 0.014, about 2.8: the amount is not capped at 1.
    high[2][1] = 0.2f;  // past full
    high[3][2] = 0.015f; // below the start: no damage, below the restamp distance
    EXPECT_TRUE(l.ApplyDeformationBox(low, high));
    EXPECT_EQ(l.ChangeStamp(), 7u);
    EXPECT_NEAR(l.Particles()[1].damage, (0.0049f - 0.0004f) / (0.0144f - 0.0004f), 1e-5f);
    EXPECT_GT(l.Particles()[2].damage, 1.0f);
    EXPECT_EQ(l.Particles()[3].damage, 0.0f);
    EXPECT_FLOAT_EQ(l.Particles()[1].position[0], 0.93f);
    // A smaller box never lowers a stored amount.
    low[1][0] = -0.03f;
    // 0.03 alone would give 0.0005 / 0.014, about 0.04, well under the 0.32 already stored.
    l.ApplyDeformationBox(low, high);
    EXPECT_NEAR(l.Particles()[1].damage, (0.0049f - 0.0004f) / (0.0144f - 0.0004f), 1e-5f);
    // A new frame value, so that a stamp of 9 can come only from the reset and not from the box
    // calls at 7.
    gLatticeFrame = 9;
    l.ResetDeformation();
    EXPECT_EQ(l.ChangeStamp(), 9u);
    EXPECT_EQ(l.Particles()[2].damage, 0.0f);
    EXPECT_FLOAT_EQ(l.Particles()[2].position[1], 1.0f);
}

// The step as its rules read, one particle and one edge at a time in the lattice's order.
void InOrderStep(std::vector<LatticeParticle>& ps, const LatticeEdge* edges, int edgeCount, const DamageSettings& s,
                 float dt)
{
    const float k = std::fmin(std::fmax(1.0f - s.kd, 0.0f), 1.0f);
    const float g = s.gravity[1] * dt * dt;
    // Every particle is integrated before the first edge is relaxed. The pinned flag is not read
    // here; the lattices compared with this function are built without colours.
    for (LatticeParticle& p : ps) {
        float next[3];
        for (int i = 0; i < 3; ++i)
            next[i] = p.position[i] + (p.position[i] - p.previous[i]) * k;
        // Added after damping, so this step's gravity is damped only from the next step on, as
        // part of the velocity.
        next[1] += g;
        for (int i = 0; i < 3; ++i) {
            p.previous[i] = p.position[i];
            p.position[i] = next[i];
        }
    }
    // Edges work on the positions in place, so each one sees the corrections of those before it.
    // Another order gives other results, not just other rounding.
    for (int n = 0; n < edgeCount; ++n) {
        const LatticeEdge& e = edges[n];
        float* pa = ps[e.a].position;
        float* pb = ps[e.b].position;
        const float d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Covers coincident ends and an edge from a particle to itself, where pa and pb are the
        // same pointer. Dividing by this length would give NaN or infinity.
        if (len == 0.0f)
            continue;
        // Half the error per end, as a fraction of d. With length 1.4 and rest 1, t is 0.4 / 2.8 =
        // 1/7, and 1/7 of 1.4 moves each end by 0.2.
        const float t = (len - e.restLength) / (2.0f * len);
        for (int i = 0; i < 3; ++i) {
            pa[i] -= d[i] * t;
            pb[i] += d[i] * t;
        }
    }
}

// A side × side panel with its grid edges and quad diagonals, dented in the middle.
DeformLattice DentedPanel(int side, const DamageSettings& s)
{
    std::vector<float> positions;
    // Particles run row by row, 0.05 apart on y = 0: index is row * side + column, which the quads
    // below rely on.
    for (int i = 0; i < side * side; ++i) {
        positions.push_back(0.05f * float(i % side));
        positions.push_back(0.0f);
        positions.push_back(0.05f * float(i / side));
    }
    std::vector<LatticePolygon> quads;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            quads.push_back({{a, a + 1, a + 1 + side, a + side}, -1, 0});
        }
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(quads, edges);
    // Only the reversed pair is compared. All quads wind the same way, so two neighbours run along
    // their shared edge in opposite directions.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (edges[i].a == edges[j].b && edges[i].b == edges[j].a)
                edges[i].copyOf = int32_t(j);
    DeformLattice l;
    EXPECT_TRUE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), side * side, quads, edges,
                               nullptr, 0, s, false));
    // Taken before the dent, so the rest shape is the flat panel.
    l.SnapshotRest();
    const float c = 0.5f * float(side - 1);
    for (int i = 0; i < side * side; ++i) {
        const float dx = float(i % side) - c, dy = float(i / side) - c;
        // previous is left alone, so the dent is also a velocity in the first step. For side 16
        // the centre is 7.5, between particles, and the four middle ones go deepest, by 0.02 *
        // exp(-0.5 / 8), about 0.0188.
        l.Particles()[i].position[1] -= 0.02f * std::exp(-(dx * dx + dy * dy) / 8.0f);
    }
    return l;
}

// Particles scattered in a small box (some at one place), joined by random edges: repeats, edges
// from a particle to itself and indices past the lattice (tied to particle 0) among them.
DeformLattice ScatteredLattice(int particles, int edgeCount, uint32_t seed, const DamageSettings& s)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-0.5f, 0.5f);
    std::vector<float> positions;
    // Particles 5, 22, 39 and so on all get the point (0.25, 0.25, 0.25), so an edge between two
    // of them has a rest length of 0.
    for (int i = 0; i < particles; ++i)
        for (int c = 0; c < 3; ++c)
            positions.push_back(i % 17 == 5 ? 0.25f : at(rng));
    // The upper bound is inclusive: the last three values, particles to particles + 2, are the
    // indices past the lattice.
    std::uniform_int_distribution<int> pick(0, particles + 2);
    std::vector<LatticeEdgeEntry> edges;
    for (int n = 0; n < edgeCount; ++n) {
        const int a = pick(rng);
        // Edges 3, 32, 61 and so on join a particle to itself; they have no length at any time.
        edges.push_back({a, n % 29 == 3 ? a : pick(rng), -1, 0});
    }
    DeformLattice l;
    EXPECT_TRUE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), particles, {}, edges, nullptr, 0,
                               s, false));
    l.SnapshotRest();
    // Strains the edges and, with previous untouched, gives each particle a velocity of up to 0.05
    // per axis.
    for (int i = 0; i < particles; ++i)
        for (int c = 0; c < 3; ++c)
            l.Particles()[i].position[c] += 0.1f * at(rng);
    return l;
}

// A chain 0-1-2-...: every edge waits for the one before it.
DeformLattice Chain(int particles, const DamageSettings& s)
{
    std::vector<float> positions;
    for (int i = 0; i < particles; ++i) {
        positions.push_back(0.1f * float(i));
        positions.push_back(0.01f * float(i % 3));
        positions.push_back(0.0f);
    }
    std::vector<LatticeEdgeEntry> edges;
    for (int i = 0; i + 1 < particles; ++i)
        edges.push_back({i, i + 1, -1, 0});
    DeformLattice l;
    EXPECT_TRUE(l.BuildLattice(reinterpret_cast<const float(*)[3]>(positions.data()), particles, {}, edges, nullptr, 0,
                               s, false));
    l.SnapshotRest();
    // One lifted particle in the middle, number 128 of 256. As edges run in index order, its
    // correction can pass down the rest of the chain within one step.
    l.Particles()[particles / 2].position[1] += 0.3f;
    return l;
}

// Coincident pairs at signed zeros (one end -0, the other +0), tied to the rest by edges of
// length: the edges of no length leave both ends exactly as they are, the sign of zero included.
DeformLattice SignedZeros(const DamageSettings& s)
{
    const float p[6][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Particle 3 is touched only by 2-3 and 3-2, which have no length. Even adding a correction of
    // +0 would turn a -0 into +0, so these edges must be skipped and not merely corrected by
    // nothing.
    std::vector<LatticeEdgeEntry> edges = {{0, 1, -1, 0}, {2, 3, -1, 0}, {3, 2, -1, 0}, {1, 4, -1, 0},
                                           {5, 0, -1, 0}, {4, 5, -1, 0}};
    DeformLattice l;
    EXPECT_TRUE(l.BuildLattice(p, 6, {}, edges, nullptr, 0, s, false));
    l.SnapshotRest();
    for (int c = 0; c < 3; ++c) {
        l.Particles()[0].position[c] = -0.0f; // previous +0: the step keeps -0
        l.Particles()[3].position[c] = -0.0f;
    }
    return l;
}

TEST(DeformLattice, StepMatchesTheInOrderPassBitForBit)
{
    struct Case {
        const char* name;
        DeformLattice lattice;
    };
    const DamageSettings damped = Settings(0.02f, -9.8f);
    // The kd values reach both ends of the clamp: -0.5 keeps all velocity and 1 keeps none.
    Case cases[] = {
        {"panel 16", DentedPanel(16, damped)},
        {"panel 5", DentedPanel(5, Settings(0.3f, 2.0f))},
        {"scattered 256", ScatteredLattice(256, 1200, 7, damped)},
        {"scattered 40", ScatteredLattice(40, 90, 11, Settings(-0.5f, 0.0f))},
        {"scattered 3", ScatteredLattice(3, 5, 13, Settings(1.0f, -9.8f))},
        {"chain 256", Chain(256, damped)},
        {"chain 2", Chain(2, Settings(0.0f))},
        {"signed zeros", SignedZeros(Settings(0.0f))},
        {"no edges", ScatteredLattice(9, 0, 17, damped)},
    };
    const float steps[] = {1.0f / 60.0f, 0.13f / 7.0f, 0.13f / 7.0f, 0.005f, 1.0f / 60.0f, 0.03f};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeformLattice& l = c.lattice;
        // Copied after the builder displaced the particles, so both passes start from the same
        // bytes.
        std::vector<LatticeParticle> expected(l.Particles(), l.Particles() + l.ParticleCount());
        for (int round = 0; round < 3; ++round)
            for (float dt : steps) {
                InOrderStep(expected, l.Edges(), l.EdgeCount(), l.Settings(), dt);
                l.Step(dt);
                // Comparing bytes tells -0 from +0, which == does not, and covers the fields the
                // step has no business changing. It stops at the first difference, since later
                // steps would only carry it on.
                ASSERT_EQ(std::memcmp(expected.data(), l.Particles(), expected.size() * sizeof(LatticeParticle)), 0)
                    << "round " << round << ", step " << dt;
            }
    }
}

TEST(DeformLattice, RestoredRestShapeStepsAsBuilt)
{
    DeformLattice l = ScatteredLattice(120, 400, 23, Settings(0.02f, -9.8f));
    // Moves the lattice away from its rest shape, so that the restore has something to undo.
    for (int n = 0; n < 5; ++n)
        l.Step(1.0f / 60.0f);
    l.RestoreRest();
    // The copy is taken after the restore. Anything the lattice keeps beside its particles must
    // fit the restored shape too, or the two passes part in the steps below.
    std::vector<LatticeParticle> expected(l.Particles(), l.Particles() + l.ParticleCount());
    for (LatticeParticle& p : expected)
        p.position[0] += 0.01f;
    for (int n = 0; n < 120; ++n)
        l.Particles()[n].position[0] += 0.01f;
    for (int n = 0; n < 4; ++n) {
        InOrderStep(expected, l.Edges(), l.EdgeCount(), l.Settings(), 1.0f / 60.0f);
        l.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(std::memcmp(expected.data(), l.Particles(), expected.size() * sizeof(LatticeParticle)), 0);
}

// The benchmark's panel through three ticks of seven sub-steps: the particles' bytes are pinned.
TEST(DeformLattice, DentedPanelTicksArePinned)
{
    DeformLattice l = DentedPanel(16, Settings(0.02f, 0.0f));
    for (int n = 0; n < 21; ++n)
        l.Step(0.13f / 7.0f);
    // Each byte is mixed in before a multiplication, so its value and its place both count. The
    // unsigned product wraps, which is well defined.
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(l.Particles());
    for (std::size_t i = 0; i < std::size_t(l.ParticleCount()) * sizeof(LatticeParticle); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    // The raw bytes are hashed, so a change in rounding, edge order or the layout of
    // LatticeParticle changes the value as much as a change in the rules.
    EXPECT_EQ(h, 0x2474cfa94eff1403ull) << std::hex << h;
    // Row 8, column 8 is one of the four deepest particles. It must still be off its rest height,
    // so the hash is not that of a panel gone flat.
    EXPECT_NE(l.Particles()[8 * 16 + 8].position[1], l.RestParticles()[8 * 16 + 8].position[1]);
}

} // namespace
