// Random solids against a double-precision integration of the same solid: closed convex meshes
// through geometryVolume, their vertex sets through hullVolume, and primitives of random size
// against their closed forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/hkTriangleGeometry.h"
#include "physics/utilities/hkpMassAndInertiaComputer.h"

namespace {

using Vec3d = std::array<double, 3>;

// Reference values that the computer's single-precision results are held against. The centre is in
// the mesh's own frame, the inertia is taken about that centre and scaled to the requested mass,
// and the volume does not depend on the mass.
struct ExactMass {
    double volume = 0;
    Vec3d centre{0, 0, 0};
    double inertia[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

// Divergence theorem over the tetrahedra from the origin, in double precision, for the given mass.
ExactMass integrateClosedMesh(const std::vector<Vec3d>& v, const std::vector<std::array<int, 3>>& tris, double mass)
{
    // These three sums hold the integrals of 1, x_i and x_i x_j at unit density, all about the
    // origin. The mass enters only after the loop.
    double vol = 0;
    Vec3d first{0, 0, 0};
    double second[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const auto& t : tris) {
        const Vec3d& a = v[size_t(t[0])];
        const Vec3d& b = v[size_t(t[1])];
        const Vec3d& c = v[size_t(t[2])];
        // Six times the signed volume of the tetrahedron from the origin to this triangle,
        // positive where the outward face looks away from the origin. Regions swept outside the
        // solid are added once and subtracted once, so the origin may lie outside the mesh, as it
        // can for the shifted hulls below. Inverted winding would flip the sign of the volume.
        const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                           a[2] * (b[0] * c[1] - b[1] * c[0]);
        vol += det / 6;
        for (int i = 0; i < 3; ++i) {
            // The tetrahedron's centroid is (a + b + c) / 4, the fourth corner being the origin,
            // and its volume is det / 6, which together give det / 24.
            first[size_t(i)] += det / 24 * (a[size_t(i)] + b[size_t(i)] + c[size_t(i)]);
            for (int j = 0; j < 3; ++j) {
                const double s = a[size_t(i)] * a[size_t(j)] + b[size_t(i)] * b[size_t(j)] + c[size_t(i)] * c[size_t(j)];
                const double sum = (a[size_t(i)] + b[size_t(i)] + c[size_t(i)]) * (a[size_t(j)] + b[size_t(j)] + c[size_t(j)]);
                // Exact second moment of a tetrahedron with one corner at the origin. For the unit
                // corners (1,0,0), (0,1,0), (0,0,1) and i = j = 0, det, s and sum are all 1, so
                // the term is 2 / 120 = 1 / 60, the integral of x² over that tetrahedron.
                second[i][j] += det / 120 * (s + sum);
            }
        }
    }
    ExactMass r;
    r.volume = vol;
    // The mesh must enclose a non-zero volume, since this and the centre divide by it. The hull
    // test asserts a positive volume before it compares anything.
    const double density = mass / vol;
    for (int i = 0; i < 3; ++i) {
        r.centre[size_t(i)] = first[size_t(i)] / vol;
    }
    // Second moments about the centre, then I = tr(C) E − C.
    double c[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The parallel axis theorem moves the moments from the origin to the centre; without
            // the subtraction the offset of the hull would show up as extra inertia.
            c[i][j] = density * (second[i][j] - vol * r.centre[size_t(i)] * r.centre[size_t(j)]);
        }
    }
    const double tr = c[0][0] + c[1][1] + c[2][2];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.inertia[i][j] = (i == j ? tr : 0.0) - c[i][j];
        }
    }
    return r;
}

// A latitude-longitude sphere (outward triangles; each quad is an isosceles trapezoid, so planar)
// carried by a random rotation, scale and offset: a random convex polyhedron.
struct RandomHull {
    std::vector<Vec3d> vertices;
    std::vector<std::array<int, 3>> triangles;
};

// Vertex 0 is the top pole, then come rings 1 to rings - 1 with `sectors` vertices each, then the
// bottom pole. Needs at least 2 rings and 3 sectors. With 8 rings and 10 sectors there are 72
// vertices and 140 triangles. Scaling, rotating and shifting keep the quads planar and the solid
// convex, so the same vertices serve as input for a hull.
RandomHull makeRandomHull(std::mt19937& rng, int rings, int sectors)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> scaleDist(0.7, 1.5);
    const double qx = u(rng), qy = u(rng), qz = u(rng), qw = u(rng);
    const double qn = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    // Dividing by the norm makes a unit quaternion, so the matrix is a pure rotation without
    // reflection and the triangles stay outward.
    const double x = qx / qn, y = qy / qn, z = qz / qn, w = qw / qn;
    const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                              {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                              {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const double sx = scaleDist(rng), sy = scaleDist(rng), sz = scaleDist(rng);
    const double ox = 3 * u(rng), oy = 3 * u(rng), oz = 3 * u(rng);
    RandomHull h;
    // The order matters: scale along the local axes, then rotate, then shift. Scaling after the
    // rotation would shear the solid instead of stretching it along its own axes.
    const auto put = [&](double px, double py, double pz) {
        px *= sx;
        py *= sy;
        pz *= sz;
        h.vertices.push_back({rot[0][0] * px + rot[0][1] * py + rot[0][2] * pz + ox,
                              rot[1][0] * px + rot[1][1] * py + rot[1][2] * pz + oy,
                              rot[2][0] * px + rot[2][1] * py + rot[2][2] * pz + oz});
    };
    const double pi = 3.14159265358979323846;
    put(0, 0, 1);
    for (int r = 1; r < rings; ++r) {
        const double phi = pi * r / rings;
        for (int s = 0; s < sectors; ++s) {
            const double theta = 2 * pi * s / sectors;
            put(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    }
    put(0, 0, -1);
    const int bottom = 1 + (rings - 1) * sectors;
    // The remainder closes the seam: with 10 sectors, at(2, 10) is 1 + 10 + 0 = 11, the first
    // vertex of ring 2, not the first of ring 3.
    const auto at = [&](int ring, int s) { return 1 + (ring - 1) * sectors + (s % sectors); };
    for (int s = 0; s < sectors; ++s) {
        h.triangles.push_back({0, at(1, s), at(1, s + 1)});
        // Fills the bands between neighbouring rings. With 2 rings there is no band and the two
        // caps share ring 1.
        for (int r = 1; r + 1 < rings; ++r) {
            h.triangles.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            h.triangles.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
        // The bottom fan takes s + 1 before s, opposite to the top fan, so that its triangles also
        // face outward.
        h.triangles.push_back({bottom, at(rings - 1, s + 1), at(rings - 1, s)});
    }
    return h;
}

void expectMatches(const hkpMassAndInertia& got, const ExactMass& want, double mass, const char* what, int trial)
{
    EXPECT_NEAR(double(got.m_volume), want.volume, 2e-5 * want.volume) << what << " trial " << trial;
    EXPECT_NEAR(double(got.m_mass), mass, 1e-6 * mass) << what << " trial " << trial;
    const double scale = std::cbrt(want.volume);
    for (int i = 0; i < 3; ++i) {
        // Float error in a position grows with its distance from the origin, so the allowance adds
        // the offset range of 3 per axis to the size of the solid.
        EXPECT_NEAR(double(got.m_centerOfMass(i)), want.centre[size_t(i)], 2e-5 * (scale + 3)) << what << " trial " << trial;
    }
    const double tr = want.inertia[0][0] + want.inertia[1][1] + want.inertia[2][2];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Measured against the trace, because off-diagonal elements may be close to zero and a
            // relative bound on them would be meaninglessly tight.
            EXPECT_NEAR(double(got.m_inertiaTensor(i, j)), want.inertia[i][j], 2e-4 * tr)
                << what << " trial " << trial << " element " << i << j;
        }
    }
}

TEST(MassAndInertiaRandom, RandomHullsMatchADoublePrecisionIntegration)
{
    collide_test::ThreadMemoryScope tm(4 << 20);
    // The seed fixes the engine's sequence, but the standard leaves the distributions' algorithm
    // open, so another library may build a different hull for the same trial number.
    std::mt19937 rng(38101);
    for (int trial = 0; trial < 40; ++trial) {
        // Rings run from 8 to 12 and sectors from 10 to 16. The periods 5 and 7 share no factor,
        // so the first 35 trials meet each pairing once.
        const RandomHull h = makeRandomHull(rng, 8 + trial % 5, 10 + trial % 7);
        std::uniform_real_distribution<double> massDist(0.5, 50.0);
        const double mass = massDist(rng);
        const ExactMass exact = integrateClosedMesh(h.vertices, h.triangles, mass);
        ASSERT_GT(exact.volume, 0.0);

        hkTriangleGeometry g;
        for (const Vec3d& p : h.vertices) {
            // Pushed in the order of h.vertices so that the triangle indices stay valid. The
            // reference keeps the unrounded doubles, so the tolerances also absorb this rounding
            // to float.
            g.m_vertices.pushBack(hkVector4(float(p[0]), float(p[1]), float(p[2])));
        }
        for (const auto& t : h.triangles) {
            g.addTriangle(t[0], t[1], t[2]);
        }
        hkpMassAndInertia solid;
        ASSERT_EQ(hkpMassAndInertiaComputer::geometryVolumeStrict(g, float(mass), solid), HK_SUCCESS);
        expectMatches(solid, exact, mass, "geometry", trial);

        std::vector<float> points;
        for (const Vec3d& p : h.vertices) {
            // The fourth float only pads a point to the 16-byte stride passed below; the count
            // passed is in points, not floats.
            points.insert(points.end(), {float(p[0]), float(p[1]), float(p[2]), 0.0f});
        }
        hkpMassAndInertia hull;
        ASSERT_EQ(hkpMassAndInertiaComputer::hullVolume(points.data(), 16, int(h.vertices.size()), float(mass), hull),
                  HK_SUCCESS);
        expectMatches(hull, exact, mass, "hull", trial);
    }
}

TEST(MassAndInertiaRandom, RandomPrimitivesMatchTheirClosedForms)
{
    std::mt19937 rng(38102);
    std::uniform_real_distribution<double> size(0.1, 3.0);
    const double pi = 3.14159265358979323846;
    for (int trial = 0; trial < 50; ++trial) {
        const double hx = size(rng), hy = size(rng), hz = size(rng), r = size(rng), len = size(rng), m = size(rng) * 10;

        hkpMassAndInertia box;
        ASSERT_EQ(hkpMassAndInertiaComputer::boxVolume(hkVector4(float(hx), float(hy), float(hz)), float(m), box),
                  HK_SUCCESS);
        EXPECT_NEAR(box.m_volume, 8 * hx * hy * hz, 1e-5 * 8 * hx * hy * hz) << trial;
        // The sizes are half extents: m / 12 · ((2hy)² + (2hz)²) reduces to m / 3 · (hy² + hz²).
        // The 9 in the tolerance is the square of the largest half extent, 3.
        EXPECT_NEAR(box.m_inertiaTensor(0, 0), m / 3 * (hy * hy + hz * hz), 1e-5 * m * 9) << trial;
        EXPECT_NEAR(box.m_inertiaTensor(2, 2), m / 3 * (hx * hx + hy * hy), 1e-5 * m * 9) << trial;

        hkpMassAndInertia sphere;
        ASSERT_EQ(hkpMassAndInertiaComputer::sphereVolume(float(r), float(m), sphere), HK_SUCCESS);
        EXPECT_NEAR(sphere.m_volume, 4.0 / 3 * pi * r * r * r, 1e-5 * 4.0 / 3 * pi * r * r * r) << trial;
        EXPECT_NEAR(sphere.m_inertiaTensor(1, 1), 0.4 * m * r * r, 1e-5 * m * r * r) << trial;

        // A capsule along z: a cylinder and two hemispheres.
        hkpMassAndInertia capsule;
        ASSERT_EQ(hkpMassAndInertiaComputer::capsuleVolume(hkVector4(0, 0, float(-len / 2)),
                                                           hkVector4(0, 0, float(len / 2)), float(r), float(m), capsule),
                  HK_SUCCESS);
        const double vs = 4.0 / 3 * pi * r * r * r, vc = pi * r * r * len;
        // Uniform density splits the mass by volume. For r = 1, len = 2 and m = 5 the volumes
        // stand 2 to 3, so ms = 2, mc = 3 and the axial inertia is 1.5 + 0.8 = 2.3.
        const double ms = m * vs / (vs + vc), mc = m * vc / (vs + vc);
        const double axial = mc * r * r / 2 + 0.4 * ms * r * r;
        // Each hemisphere about its own centre of mass, moved out to 3r/8 beyond the cylinder's end.
        const double arm = len / 2 + 3 * r / 8;
        // A hemisphere has 0.4 m r² about the centre of its flat face; taking off m (3r/8)² moves
        // that to its own centre of mass, and the next line adds m · arm² back. In the example
        // above arm = 1.375, hemiOwn = 0.259375 and across = 1.75 + 4.3 = 6.05.
        const double hemiOwn = 0.4 * (ms / 2) * r * r - (ms / 2) * (3 * r / 8) * (3 * r / 8);
        const double across = mc * (len * len / 12 + r * r / 4) + 2 * (hemiOwn + (ms / 2) * arm * arm);
        EXPECT_NEAR(capsule.m_volume, vs + vc, 1e-5 * (vs + vc)) << trial;
        EXPECT_NEAR(capsule.m_inertiaTensor(2, 2), axial, 2e-5 * (axial + across)) << trial;
        EXPECT_NEAR(capsule.m_inertiaTensor(0, 0), across, 2e-5 * (axial + across)) << trial;
    }
}

} // namespace
