// Frames bound to lattice polygons follow the lattice, and the geometry routines under them.
#include "game/damage/LatticeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A frame turned about y by 30 degrees, lifted above the lattice.
bMatrix4 TiltedFrame()
{
    // Cleared first, so the entries not set below are 0.
    bMatrix4 m{};
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    m.At(0, 0) = c, m.At(0, 2) = -s;
    m.At(1, 1) = 1.0f;
    m.At(2, 0) = s, m.At(2, 2) = c;
    // The frame stands 0.05 over the point x = 0.3, z = 0.4, which lies in the square 0, 1, 2, 3
    // of the sheet.
    m.At(3, 0) = 0.3f, m.At(3, 1) = 0.05f, m.At(3, 2) = 0.4f;
    m.At(3, 3) = 1.0f;
    return m;
}

// One tolerance serves the axes and the translation alike, and the message names the entry that is
// off.
void ExpectSameFrame(const bMatrix4& a, const bMatrix4& b, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.At(r, c), b.At(r, c), tolerance) << r << "," << c;
}

// A 2 × 1 sheet on y = 0: one quad, and the same sheet as two triangles.
struct Sheet {
    // Points 0 to 3 make the square from x = 0 to 1; points 4 and 5 extend it to x = 2.
    std::vector<DamageVec3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 0}, {2, 0, 1}};
    std::vector<LatticeParticle> Particles() const
    {
        std::vector<LatticeParticle> out(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            for (int c = 0; c < 3; ++c)
                out[i].position[c] = out[i].previous[c] = positions[i][std::size_t(c)];
        return out;
    }
};

TEST(LatticeFrame, RebuildsTheBoundFrameOnTrianglesAndQuads)
{
    Sheet sheet;
    // The far polygon comes first in both lists, so a binding that simply took the first one would
    // fail. It starts at particle 1 and the near ones at 0, which is what the check on polygon[0]
    // tells apart.
    const std::vector<LatticePolygon> quads = {{{1, 4, 5, 2}}, {{0, 1, 2, 3}}};
    const std::vector<LatticePolygon> triangles = {{{1, 4, 5, -1}}, {{0, 1, 2, -1}}, {{0, 2, 3, -1}}};
    for (const auto* polygons : {&quads, &triangles}) {
        SCOPED_TRACE(polygons == &quads ? "quads" : "triangles");
        LatticeFrameBinding binding;
        ASSERT_TRUE(BindFrameToLattice(TiltedFrame(), binding, sheet.positions.data(), sheet.positions.size(),
                                       *polygons, 1.0f));
        EXPECT_EQ(binding.polygon[0], 0) << "the polygon under the frame wins";
        EXPECT_NEAR(std::fabs(binding.offsets[0]), 0.05f, 1e-5f); // above the sheet (its normal points down)
        const std::vector<LatticeParticle> particles = sheet.Particles();
        bMatrix4 rebuilt{};
        // The particles have not moved yet, so the rebuilt frame must be the one that was bound.
        ASSERT_TRUE(FrameFromLattice(particles.data(), int(particles.size()), binding, rebuilt));
        ExpectSameFrame(rebuilt, TiltedFrame(), 2e-4f);

        // Moving every particle by one rigid transform moves the frame by it.
        bMatrix4 move{};
        move.At(0, 1) = 1.0f, move.At(1, 0) = -1.0f, move.At(2, 2) = 1.0f; // 90 degrees about z
        move.At(3, 0) = 5.0f, move.At(3, 1) = -2.0f, move.At(3, 2) = 1.0f, move.At(3, 3) = 1.0f;
        std::vector<LatticeParticle> moved = particles;
        for (LatticeParticle& p : moved) {
            const DamageVec3 q = TransformPoint(move, {p.position[0], p.position[1], p.position[2]});
            // previous keeps its old place: the frame has to follow position alone.
            for (int c = 0; c < 3; ++c)
                p.position[c] = q[std::size_t(c)];
        }
        ASSERT_TRUE(FrameFromLattice(moved.data(), int(moved.size()), binding, rebuilt));
        bMatrix4 expected{};
        // Points are rows multiplied from the left, so the frame comes first and the move second.
        // The other order would turn the move's translation by the frame.
        MultiplyInto(TiltedFrame(), move, expected);
        ExpectSameFrame(rebuilt, expected, 2e-4f);
    }
}

TEST(LatticeFrame, RefusesMissingPolygonsAndParticles)
{
    Sheet sheet;
    LatticeFrameBinding binding;
    EXPECT_FALSE(BindFrameToLattice(TiltedFrame(), binding, sheet.positions.data(), sheet.positions.size(), {}, 1.0f));
    EXPECT_FALSE(binding.IsSet());
    // Corner 99 lies past the six positions, and with no other polygon to fall back on the binding
    // is refused.
    const std::vector<LatticePolygon> bad = {{{0, 1, 99, -1}}};
    EXPECT_FALSE(BindFrameToLattice(TiltedFrame(), binding, sheet.positions.data(), sheet.positions.size(), bad, 1.0f));
    // Set by hand, since the bind would not produce it: particle 40 does not exist among six, and
    // two good corners are not enough to build a frame.
    binding.polygon[0] = 0, binding.polygon[1] = 1, binding.polygon[2] = 40;
    const std::vector<LatticeParticle> particles = sheet.Particles();
    bMatrix4 frame = TiltedFrame();
    EXPECT_FALSE(FrameFromLattice(particles.data(), int(particles.size()), binding, frame));
}

TEST(GeometryRoutines, ClosestPointsBarycentricAndQuadProjection)
{
    const DamageVec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    // A segment of no length must give back its end point and not divide by 0.
    EXPECT_EQ(ClosestPointOnSegment(a, a, {3, 4, 5}), a);
    EXPECT_EQ(ClosestPointOnSegment(a, b, {0.25f, 7, 0}), (DamageVec3{0.25f, 0, 0}));
    // The nearest point of both sides that meet at b is b itself.
    EXPECT_EQ(ClosestPointOnTriangle(a, b, c, {2, -1, 0}), b);
    EXPECT_EQ(ClosestPointOnTriangle(a, b, c, {0.25f, 0.25f, 3}), (DamageVec3{0.25f, 0.25f, 0}));
    // The weights come in the order a, b, c and add up to 1: 0.25 * a + 0.25 * b + 0.5 * c is
    // (0.25, 0.5, 0).
    const DamageVec3 w = BarycentricInTriangle(a, b, c, {0.25f, 0.5f, 0});
    EXPECT_NEAR(w[0], 0.25f, 1e-6f);
    EXPECT_NEAR(w[1], 0.25f, 1e-6f);
    EXPECT_NEAR(w[2], 0.5f, 1e-6f);
    // The weights are 1.5, -1 and 0.5: a negative one marks a point outside, beyond the side
    // facing that corner.
    const DamageVec3 outside = BarycentricInTriangle(a, b, c, {-1, 0.5f, 0});
    EXPECT_LT(outside[1], 0.0f);
    EXPECT_EQ(BarycentricInTriangle(a, b, b, {1, 1, 1}), (DamageVec3{0, 0, 0})) << "no area, no weights";
    // This point lies on the side b-c, and the border counts as inside. At (0.6, 0.6) the two
    // weights add up to 1.2, so a's is negative.
    EXPECT_TRUE(PointInTriangle(a, b, c, {0.5f, 0.5f, 0}));
    EXPECT_FALSE(PointInTriangle(a, b, c, {0.6f, 0.6f, 0}));

    // On the unit square the two coordinates found equal the point's x and y, and its height of
    // 0.4 must not affect them.
    for (const auto& st : {std::array<float, 2>{0.3f, 0.7f}, std::array<float, 2>{0.9f, 0.1f}}) {
        const auto found = ProjectOntoQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {st[0], st[1], 0.4f});
        EXPECT_NEAR(found[0], st[0], 1e-4f);
        EXPECT_NEAR(found[1], st[1], 1e-4f);
    }

    bMatrix4 m{};
    m.At(0, 0) = 2.0f, m.At(0, 1) = 0.1f;
    m.At(1, 0) = 0.3f, m.At(1, 1) = 3.0f;
    m.At(3, 0) = 7.0f;
    // Row 2 is still zero here, so the third axis has to come from the first two, whose cross
    // product points along +z. The translation is kept, and the zero at (3, 3) must come out as 1.
    Orthonormalise(m);
    const DamageVec3 x{m.At(0, 0), m.At(0, 1), m.At(0, 2)}, y{m.At(1, 0), m.At(1, 1), m.At(1, 2)};
    EXPECT_NEAR(x[0] * x[0] + x[1] * x[1] + x[2] * x[2], 1.0f, 1e-6f);
    EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0f, 1e-6f);
    EXPECT_NEAR(m.At(2, 2), 1.0f, 1e-6f);
    EXPECT_EQ(m.At(3, 0), 7.0f);
    EXPECT_EQ(m.At(3, 3), 1.0f);
}

} // namespace
