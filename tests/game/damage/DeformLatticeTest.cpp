// The deformation lattice: building from welded geometry, the Verlet step with damping, gravity
// and relaxation, step-length rescale, carrying, the deformation box and repair.
#include "game/damage/DeformLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint32_t gLatticeFrame = 0;
uint32_t TestFrame() { return gLatticeFrame; }

struct FrameStandIn {
    FrameStandIn() { SetDamageFrameCounterSource(&TestFrame); }
    ~FrameStandIn() { SetDamageFrameCounterSource(nullptr); }
};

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
    std::vector<LatticePolygon> polygons = {{{0, 1, 2, 3}, -1, 0}, {{1, 4, 2, -1}, -1, 1}};
    std::vector<LatticeEdgeEntry> edges;
    AddPolygonEdges(polygons, edges);
    // The edge 1-2 is shared: its second entry is a copy.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if ((edges[i].a == edges[j].a && edges[i].b == edges[j].b) ||
                (edges[i].a == edges[j].b && edges[i].b == edges[j].a))
                edges[i].copyOf = int32_t(j);
    DeformLattice l;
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
    EXPECT_EQ(e[6].a, 0);
    EXPECT_EQ(e[6].b, 2);
    EXPECT_FLOAT_EQ(e[6].restLength, std::sqrt(2.0f));
    EXPECT_EQ(e[7].a, 1);
    EXPECT_EQ(e[7].b, 3);
    EXPECT_FLOAT_EQ(e[0].restLength, 1.0f);
    EXPECT_TRUE(l.SnapshotPending());
}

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
    for (const Case c : {Case{-1.0f, 0.1f}, Case{0.0f, 0.1f}, Case{0.25f, 0.075f}, Case{1.0f, 0.0f}, Case{3.0f, 0.0f}}) {
        SCOPED_TRACE(c.kd);
        const float p[1][3] = {{0, 0, 0}};
        DeformLattice l;
        ASSERT_TRUE(l.BuildLattice(p, 1, {}, {}, nullptr, 0, Settings(c.kd), false));
        l.SnapshotRest();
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
    DamageSettings s = Settings(1.0f, -9.8f);
    s.gravity[0] = 100.0f; // ignored by the step
    const float p[2][3] = {{0, 0, 0}, {1, 0, 0}};
    std::vector<LatticeEdgeEntry> edges = {{0, 1, -1, 0}};
    DeformLattice l;
    ASSERT_TRUE(l.BuildLattice(p, 2, {}, edges, nullptr, 0, s, false));
    l.SnapshotRest();
    l.Particles()[1].position[0] = 1.4f; // stretched by 0.4
    l.Particles()[1].previous[0] = 1.4f;
    const float dt = 0.1f;
    l.Step(dt);
    EXPECT_FLOAT_EQ(l.Particles()[0].position[0], 0.2f);
    EXPECT_FLOAT_EQ(l.Particles()[1].position[0], 1.2f);
    EXPECT_FLOAT_EQ(l.Particles()[0].position[1], -9.8f * dt * dt);
    EXPECT_EQ(l.ChangeStamp(), 41u);
    EXPECT_FLOAT_EQ(l.LastStep(), dt);
}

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
    for (int i = 0; i < 5; ++i)
        l.Particles()[i].position[0] += 0.01f * float(i + 1);
    l.Step(1.0f / 60.0f);
    std::vector<float> before;
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            before.push_back(l.Particles()[i].position[c] - l.Particles()[i].previous[c]);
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
    EXPECT_EQ(w[0] + w[1] + w[2], 0.0f);
    l.RestoreRest();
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
    t.At(3, 2) = 0.5f; // move 0.5 along z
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
    low[1][0] = -0.07f; // |d|^2 = 0.0049: u = (0.0049 - 0.0004) / (0.0144 - 0.0004)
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
    l.ApplyDeformationBox(low, high);
    EXPECT_NEAR(l.Particles()[1].damage, (0.0049f - 0.0004f) / (0.0144f - 0.0004f), 1e-5f);
    gLatticeFrame = 9;
    l.ResetDeformation();
    EXPECT_EQ(l.ChangeStamp(), 9u);
    EXPECT_EQ(l.Particles()[2].damage, 0.0f);
    EXPECT_FLOAT_EQ(l.Particles()[2].position[1], 1.0f);
}

} // namespace
