#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/entity/hkpRigidBodyCinfo.h"
#include "physics/utilities/hkTriangleGeometry.h"
#include "physics/utilities/hkpMassAndInertiaComputer.h"

namespace {

using MassComputer = hkpMassAndInertiaComputer;
using collide_test::ThreadMemoryScope;

constexpr double kMassPi = 3.14159265358979323846;

// Relative closeness of a computed value to an exact one.
void expectRel(float got, double want, double rel, const char* what)
{
    EXPECT_NEAR(double(got), want, rel * std::fabs(want) + 1e-6) << what;
}

void expectDiagonal(const hkpMassAndInertia& r, double x, double y, double z, double rel, const char* what)
{
    expectRel(r.m_inertiaTensor(0, 0), x, rel, what);
    expectRel(r.m_inertiaTensor(1, 1), y, rel, what);
    expectRel(r.m_inertiaTensor(2, 2), z, rel, what);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i != j) {
                EXPECT_NEAR(r.m_inertiaTensor(i, j), 0.0f, 1e-4f * float(x + y + z)) << what << " " << i << j;
            }
        }
    }
}

hkpMassAndInertia marked()
{
    hkpMassAndInertia r;
    r.m_volume = 77.0f;
    r.m_mass = 55.0f;
    return r;
}

// The eight corners of a box of half extents h, centred at c.
std::vector<float> massBoxCorners(float hx, float hy, float hz, float cx = 0, float cy = 0, float cz = 0)
{
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) {
        v.push_back(cx + (i & 1 ? hx : -hx));
        v.push_back(cy + (i & 2 ? hy : -hy));
        v.push_back(cz + (i & 4 ? hz : -hz));
    }
    return v;
}

// A closed cube surface of side s (outward winding), two triangles a face.
void massCubeSurface(float s, hkTriangleGeometry& g)
{
    const std::vector<float> c = massBoxCorners(s / 2, s / 2, s / 2);
    for (int i = 0; i < 8; ++i) {
        g.m_vertices.pushBack(hkVector4(c[3 * i], c[3 * i + 1], c[3 * i + 2], 0));
    }
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        g.addTriangle(q[0], q[1], q[2]);
        g.addTriangle(q[0], q[2], q[3]);
    }
}

TEST(MassAndInertiaComputer, PrimitivesMatchTheirClosedForms)
{
    ThreadMemoryScope tm;
    hkpMassAndInertia r;
    ASSERT_EQ(MassComputer::sphereVolume(2.0f, 10.0f, r), HK_SUCCESS);
    expectRel(r.m_volume, 4.0 / 3.0 * kMassPi * 8, 1e-6, "sphere volume");
    expectDiagonal(r, 16, 16, 16, 1e-6, "sphere");

    ASSERT_EQ(MassComputer::boxVolume(hkVector4(1, 2, 3), 12.0f, r), HK_SUCCESS);
    EXPECT_FLOAT_EQ(r.m_volume, 48.0f);
    expectDiagonal(r, 4 * 13, 4 * 10, 4 * 5, 1e-6, "box");

    // Cylinder along x, length 4, radius 0.5: axial m r^2 / 2, across m (L^2/12 + r^2/4).
    ASSERT_EQ(MassComputer::cylinderVolume(hkVector4(-2, 0, 0), hkVector4(2, 0, 0), 0.5f, 6.0f, r), HK_SUCCESS);
    expectRel(r.m_volume, kMassPi * 0.25 * 4, 1e-6, "cylinder volume");
    const double across = 6 * (16.0 / 12 + 0.25 / 4);
    expectDiagonal(r, 6 * 0.25 / 2, across, across, 1e-5, "cylinder");
    EXPECT_NEAR(r.m_centerOfMass.v[0], 0.0f, 1e-6f);

    // Capsule along y, segment length L = 2, radius 1: a cylinder and two hemispheres whose
    // centroids lie 3r/8 beyond the segment's ends (83/320 m r^2 about their own centroid).
    const double L = 2, rad = 1, m = 3;
    const double vs = 4.0 / 3.0 * kMassPi, vc = kMassPi * L;
    const double ms = m * vs / (vs + vc), mc = m * vc / (vs + vc);
    const double axial = mc * rad * rad / 2 + 0.4 * ms * rad * rad;
    const double arm = L / 2 + 3 * rad / 8;
    const double side = mc * (L * L / 12 + rad * rad / 4) + ms * (83.0 / 320 * rad * rad + arm * arm);
    ASSERT_EQ(MassComputer::capsuleVolume(hkVector4(0, 1, 0), hkVector4(0, 3, 0), 1.0f, 3.0f, r), HK_SUCCESS);
    expectRel(r.m_volume, vs + vc, 1e-6, "capsule volume");
    expectDiagonal(r, side, axial, side, 1e-5, "capsule");
    EXPECT_NEAR(r.m_centerOfMass.v[1], 2.0f, 1e-5f);

    // Thin shells tend to their surface forms; exact: 2/5 m (r^5 - ri^5) / (r^3 - ri^3).
    ASSERT_EQ(MassComputer::sphereShell(1.0f, 2.0f, 0.25f, r), HK_SUCCESS);
    const double ri = 0.75;
    const double sphereShell = 0.4 * 2 * (1 - std::pow(ri, 5)) / (1 - std::pow(ri, 3));
    expectDiagonal(r, sphereShell, sphereShell, sphereShell, 1e-5, "sphere shell");
    EXPECT_FLOAT_EQ(r.m_mass, 2.0f);
    ASSERT_EQ(MassComputer::boxShell(hkVector4(1, 1, 1), 5.0f, 0.5f, r), HK_SUCCESS);
    const double vo = 8, vi = 1;
    const double shell = (vo * 2.0 / 3 - vi * 0.5 / 3) * 5 / (vo - vi);
    expectRel(r.m_inertiaTensor(0, 0), shell, 1e-5, "box shell");
    expectRel(r.m_volume, 7, 1e-6, "box shell volume");
}

TEST(MassAndInertiaComputer, RefusalsLeaveTheOutputAlone)
{
    ThreadMemoryScope tm;
    struct Case {
        const char* what;
        hkResult result;
    };
    hkpMassAndInertia r = marked();
    const Case cases[] = {
        {"sphere radius 0", MassComputer::sphereVolume(0.0f, 1.0f, r)},
        {"box mass 0", MassComputer::boxVolume(hkVector4(1, 1, 1), 0.0f, r)},
        {"cylinder ends coincide", MassComputer::cylinderVolume(hkVector4(1, 1, 1), hkVector4(1, 1, 1), 1, 1, r)},
        {"capsule radius 0", MassComputer::capsuleVolume(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 0, 1, r)},
        {"shell as thick as the sphere", MassComputer::sphereShell(1.0f, 1.0f, 1.0f, r)},
        {"box shell too thick", MassComputer::boxShell(hkVector4(1, 2, 3), 1.0f, 1.0f, r)},
        {"negative thickness", MassComputer::triangleSurface(hkVector4(0, 0, 0), hkVector4(1, 0, 0),
                                                             hkVector4(0, 1, 0), 1.0f, -1.0f, r)},
        {"no points", MassComputer::pointCloud(nullptr, 16, 0, 1.0f, r)},
        {"hull mass 0", MassComputer::hullVolume(nullptr, 16, 0, 0.0f, r)},
        {"no elements", MassComputer::combine(nullptr, 0, r)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, HK_FAILURE) << c.what;
    }
    EXPECT_EQ(r.m_volume, 77.0f);
    EXPECT_EQ(r.m_mass, 55.0f);

    // A zero extent is not refused: its volume is 0.
    EXPECT_EQ(MassComputer::boxVolume(hkVector4(1, 0, 1), 1.0f, r), HK_SUCCESS);
    EXPECT_EQ(r.m_volume, 0.0f);
    // Coinciding capsule ends give a sphere built from two hemispheres.
    ASSERT_EQ(MassComputer::capsuleVolume(hkVector4(1, 2, 3), hkVector4(1, 2, 3), 0.5f, 4.0f, r), HK_SUCCESS);
    expectDiagonal(r, 0.4 * 4 * 0.25, 0.4 * 4 * 0.25, 0.4 * 4 * 0.25, 1e-5, "capsule sphere");
    EXPECT_NEAR(r.m_centerOfMass.v[2], 3.0f, 1e-6f);
}

TEST(MassAndInertiaComputer, AxisRotationOfCylindersAndCapsules)
{
    ThreadMemoryScope tm;
    // Along -z the identity is used (|n.z| >= 0.99999); along a diagonal the axial moment turns
    // with the axis.
    hkpMassAndInertia down, diagonal;
    ASSERT_EQ(MassComputer::cylinderVolume(hkVector4(0, 0, 1), hkVector4(0, 0, -1), 1.0f, 2.0f, down), HK_SUCCESS);
    expectDiagonal(down, 2 * (4.0 / 12 + 0.25), 2 * (4.0 / 12 + 0.25), 1.0, 1e-6, "down");
    const float s = 1.0f / std::sqrt(3.0f);
    ASSERT_EQ(MassComputer::cylinderVolume(hkVector4(-s, -s, -s), hkVector4(s, s, s), 1.0f, 2.0f, diagonal),
              HK_SUCCESS);
    const double ax = 1.0, tr = 2 * (4.0 / 12 + 0.25);
    // I = tr E + (ax - tr) n n^T with n = (1, 1, 1)/sqrt 3.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double want = (i == j ? tr : 0.0) + (ax - tr) / 3.0;
            EXPECT_NEAR(diagonal.m_inertiaTensor(i, j), want, 2e-5) << i << j;
        }
    }
}

TEST(MassAndInertiaComputer, TrianglesAsLaminaAndPrism)
{
    ThreadMemoryScope tm;
    // Equilateral lamina of side a: m a^2 / 12 about the normal, m a^2 / 24 in the plane.
    const float a = 2.0f, h = a * std::sqrt(3.0f) / 2;
    const hkVector4 p0(0, 0, 0), p1(a, 0, 0), p2(a / 2, h, 0);
    hkpMassAndInertia lamina, prism;
    ASSERT_EQ(MassComputer::triangleSurface(p0, p1, p2, 3.0f, 0.0f, lamina), HK_SUCCESS);
    EXPECT_EQ(lamina.m_volume, 0.0f);
    expectDiagonal(lamina, 3 * 4.0 / 24, 3 * 4.0 / 24, 3 * 4.0 / 12, 1e-5, "lamina");
    EXPECT_NEAR(lamina.m_centerOfMass.v[1], h / 3, 1e-6f);
    // A prism of thickness t adds m t^2 / 12 to the in-plane axes.
    const float t = 0.2f;
    ASSERT_EQ(MassComputer::triangleSurface(p0, p1, p2, 3.0f, t, prism), HK_SUCCESS);
    expectRel(prism.m_volume, t * a * h / 2, 1e-5, "prism volume");
    expectDiagonal(prism, 3 * (4.0 / 24 + 0.04 / 12), 3 * (4.0 / 24 + 0.04 / 12), 3 * 4.0 / 12, 1e-4, "prism");
    EXPECT_NEAR(prism.m_centerOfMass.v[0], a / 2, 1e-5f);

    // No area but a thickness: a point mass at the centroid (1, 2, 0), taken about the origin.
    hkpMassAndInertia point;
    ASSERT_EQ(MassComputer::triangleSurface(hkVector4(0, 0, 0), hkVector4(1, 2, 0), hkVector4(2, 4, 0), 2.0f, 0.1f,
                                            point),
              HK_SUCCESS);
    EXPECT_FLOAT_EQ(point.m_volume, 0.0f);
    EXPECT_NEAR(point.m_inertiaTensor(0, 0), 2 * 4.0f, 1e-5f);
    EXPECT_NEAR(point.m_inertiaTensor(1, 1), 2 * 1.0f, 1e-5f);
    EXPECT_NEAR(point.m_inertiaTensor(2, 2), 2 * 5.0f, 1e-5f);
    EXPECT_NEAR(point.m_inertiaTensor(0, 1), -2 * 2.0f, 1e-5f);
    EXPECT_NEAR(point.m_centerOfMass.v[1], 2.0f, 1e-6f);
}

TEST(MassAndInertiaComputer, GeometriesHullsAndPointClouds)
{
    ThreadMemoryScope tm;
    // A closed cube of side 2: a solid 2 x 2 x 2 box.
    hkTriangleGeometry cube;
    massCubeSurface(2.0f, cube);
    hkpMassAndInertia solid;
    MassComputer::geometryVolume(cube, 6.0f, solid);
    expectRel(solid.m_volume, 8, 1e-5, "cube volume");
    expectDiagonal(solid, 4, 4, 4, 1e-5, "cube");
    ASSERT_EQ(MassComputer::geometryVolumeStrict(cube, 6.0f, solid), HK_SUCCESS);

    // Its surface as a thin shell: 5/18 m s^2 about each axis.
    hkpMassAndInertia surface;
    ASSERT_EQ(MassComputer::geometrySurface(cube, 1e-6f, true, 6.0f, surface), HK_SUCCESS);
    expectDiagonal(surface, 5.0 / 18 * 6 * 4, 5.0 / 18 * 6 * 4, 5.0 / 18 * 6 * 4, 1e-4, "cube surface");

    // Without triangles the reference box (full extents as half extents, mass 1 for mass 0).
    hkTriangleGeometry points;
    points.m_vertices.pushBack(hkVector4(0, 0, 0));
    points.m_vertices.pushBack(hkVector4(1, 2, 3));
    hkpMassAndInertia box;
    MassComputer::geometryVolume(points, 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_mass, 1.0f);
    EXPECT_FLOAT_EQ(box.m_volume, 48.0f);
    EXPECT_FLOAT_EQ(box.m_centerOfMass.v[2], 1.5f);
    hkpMassAndInertia untouched = marked();
    EXPECT_EQ(MassComputer::geometryVolumeStrict(points, 1.0f, untouched), HK_FAILURE);
    EXPECT_EQ(untouched.m_volume, 77.0f);
    // A triangle naming a vertex the geometry does not have is skipped, not read.
    points.addTriangle(0, 1, 1000);
    MassComputer::geometryVolume(points, 1.0f, box);
    EXPECT_FLOAT_EQ(box.m_volume, 48.0f);

    // The hull of a 2 x 4 x 6 box's corners (and a point inside) is that solid box.
    std::vector<float> corners = massBoxCorners(1, 2, 3, 0.5f, 0, -1);
    corners.insert(corners.end(), {0.5f, 0.5f, -1});
    hkpMassAndInertia hull;
    ASSERT_EQ(MassComputer::hullVolume(corners.data(), 12, 9, 3.0f, hull), HK_SUCCESS);
    expectRel(hull.m_volume, 48, 1e-5, "box hull volume");
    expectDiagonal(hull, 13, 10, 5, 1e-5, "box hull");
    EXPECT_NEAR(hull.m_centerOfMass.v[0], 0.5f, 1e-5f);
    EXPECT_NEAR(hull.m_centerOfMass.v[2], -1.0f, 1e-5f);

    // Octahedron |x| + |y| + |z| <= a: volume 4a^3/3 and exactly m a^2 / 5 about every axis (it
    // stays well above the floor, a tenth of its bounding box's m/3 (2 a^2)).
    const float oct[6][3] = {{1.5f, 0, 0}, {-1.5f, 0, 0}, {0, 1.5f, 0}, {0, -1.5f, 0}, {0, 0, 1.5f}, {0, 0, -1.5f}};
    ASSERT_EQ(MassComputer::hullVolume(&oct[0][0], 12, 6, 2.0f, hull), HK_SUCCESS);
    expectRel(hull.m_volume, 4.0 / 3 * 3.375, 1e-5, "octahedron volume");
    expectDiagonal(hull, 2 * 2.25 / 5, 2 * 2.25 / 5, 2 * 2.25 / 5, 1e-5, "octahedron");
    // A flat set of points encloses nothing: the reference box of its extents, flat too.
    const float square[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    ASSERT_EQ(MassComputer::hullVolume(&square[0][0], 12, 4, 2.0f, hull), HK_SUCCESS);
    EXPECT_EQ(hull.m_volume, 0.0f);
    EXPECT_FLOAT_EQ(hull.m_centerOfMass.v[0], 1.0f);

    // Two unit point masses at x = +-1: nothing about x, 1 about y and z.
    const float pair[2][4] = {{1, 5, 0, 0}, {-1, 5, 0, 0}};
    hkpMassAndInertia cloud;
    ASSERT_EQ(MassComputer::pointCloud(&pair[0][0], 16, 2, 2.0f, cloud), HK_SUCCESS);
    expectDiagonal(cloud, 0, 2, 2, 1e-6, "cloud");
    EXPECT_FLOAT_EQ(cloud.m_centerOfMass.v[1], 5.0f);
}

TEST(MassAndInertiaComputer, CombineAndParallelAxes)
{
    ThreadMemoryScope tm;
    hkpMassAndInertiaElement e[2];
    MassComputer::sphereVolume(1.0f, 2.0f, e[0].m_properties);
    MassComputer::sphereVolume(1.0f, 2.0f, e[1].m_properties);
    e[0].m_transform.m_translation.set(3, 1, 0);
    e[1].m_transform.m_translation.set(-3, 1, 0);
    hkpMassAndInertia r;
    ASSERT_EQ(MassComputer::combine(e, 2, r), HK_SUCCESS);
    EXPECT_FLOAT_EQ(r.m_mass, 4.0f);
    EXPECT_NEAR(r.m_centerOfMass.v[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.m_centerOfMass.v[1], 1.0f);
    expectDiagonal(r, 4 * 0.4, 4 * 0.4 + 4 * 9, 4 * 0.4 + 4 * 9, 1e-6, "pair");

    hkMatrix3 I;
    I.setZero();
    const hkVector4 d(1, 2, 3);
    MassComputer::shiftInertiaFromCenter(d, 2.0f, I);
    EXPECT_FLOAT_EQ(I(0, 0), 2 * 13.0f);
    EXPECT_FLOAT_EQ(I(0, 1), -4.0f);
    EXPECT_FLOAT_EQ(I(1, 0), -4.0f);
    EXPECT_FLOAT_EQ(I(2, 1), -12.0f);
    MassComputer::shiftInertiaToCenter(d, 2.0f, I);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(I(i, j), 0.0f);
        }
    }

    hkpMassAndInertia p;
    MassComputer::boxVolume(hkVector4(1, 1, 1), 3.0f, p);
    p.scaleToDensity(2.0f); // volume 8: mass 16
    EXPECT_FLOAT_EQ(p.m_mass, 16.0f);
    EXPECT_FLOAT_EQ(p.m_inertiaTensor(0, 0), 16.0f * 2 / 3);
    hkpRigidBodyCinfo info;
    MassComputer::copyToCinfoScaledToMass(p, 4.0f, info);
    EXPECT_FLOAT_EQ(info.m_mass, 4.0f);
    EXPECT_FLOAT_EQ(info.m_inertiaTensor(1, 1), 4.0f * 2 / 3);
}

TEST(MassAndInertiaComputer, ShapeTreesOfEveryKind)
{
    ThreadMemoryScope tm;
    // Two unit cubes side by side in a list: a 2 x 1 x 1 box.
    hkpBoxShape cube(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpConvexTranslateShape left(&cube, hkVector4(-0.5f, 0, 0)), right(&cube, hkVector4(0.5f, 0, 0));
    // A unit cube and a sphere of radius 0.5 one metre along x: the centre of mass moves
    // 0.5236 / 1.5236 = 0.344 m towards the sphere.
    hkpSphereShape ball(0.5f);
    hkpConvexTranslateShape ballAt(&ball, hkVector4(1, 0, 0));
    hkpCylinderShape cylinder(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 0.5f, 0.05f);
    hkpCapsuleShape capsule(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.5f);
    const float octPoints[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    hkArray<hkVector4> noPlanes;
    hkpConvexVerticesShape octahedron(hkStridedVertices(&octPoints[0][0], 6, 16), noPlanes, 0.05f);
    const hkVector4 spheres[2] = {hkVector4(0, 2, 0, 1), hkVector4(0, -2, 0, 1)};
    hkpMultiSphereShape dumbbell(spheres, 2);
    hkRotation quarter;
    quarter.setAxisAngle(hkVector4(0, 0, 1), 1.5707964f);
    hkpTransformShape turned(&cylinder, hkTransform(quarter, hkVector4(0, 0, 0)));

    const hkpShape* twoCubes[2] = {&left, &right};
    hkpListShape cubes(twoCubes, 2);
    const hkpShape* cubeAndBall[2] = {&cube, &ballAt};
    hkpListShape mixed(cubeAndBall, 2);

    const double vBall = 4.0 / 3 * kMassPi * 0.125;
    const double com = vBall / (1 + vBall);
    const double mTotal = 10, rho = mTotal / (1 + vBall);
    const double mCube = rho, mBall = rho * vBall;
    const double mixedYY = mCube / 6 + mCube * com * com + 0.4 * mBall * 0.25 + mBall * (1 - com) * (1 - com);
    const double cylAcross = mTotal * (4.0 / 12 + 0.25 / 4);
    const double capVs = 4.0 / 3 * kMassPi * 0.125, capVc = kMassPi * 0.25 * 2;
    const double capMs = mTotal * capVs / (capVs + capVc), capMc = mTotal * capVc / (capVs + capVc);
    const double capAxial = capMc * 0.125 + 0.4 * capMs * 0.25;
    const double capArm = 1 + 3 * 0.5 / 8;
    const double capSide = capMc * (4.0 / 12 + 0.25 / 4) + capMs * (83.0 / 320 * 0.25 + capArm * capArm);
    struct Case {
        const char* what;
        const hkpShape* shape;
        double volume, ix, iy, iz, comX;
    };
    const Case cases[] = {
        {"list of two cubes", &cubes, 2, mTotal * 2 / 12, mTotal * 5 / 12, mTotal * 5 / 12, 0},
        {"cube and sphere", &mixed, 1 + vBall, mCube / 6 + 0.4 * mBall * 0.25, mixedYY, mixedYY, com},
        {"cylinder", &cylinder, kMassPi * 0.25 * 2, cylAcross, cylAcross, mTotal * 0.125, 0},
        {"turned cylinder", &turned, kMassPi * 0.25 * 2, cylAcross, cylAcross, mTotal * 0.125, 0},
        {"capsule", &capsule, capVs + capVc, capAxial, capSide, capSide, 0},
        {"octahedron hull", &octahedron, 4.0 / 3, mTotal / 5, mTotal / 5, mTotal / 5, 0},
        {"multi-sphere", &dumbbell, 2 * 4.0 / 3 * kMassPi, mTotal * (0.4 + 4), mTotal * 0.4, mTotal * (0.4 + 4), 0},
    };
    for (const Case& c : cases) {
        hkpMassAndInertia r;
        MassComputer::shapeVolume(c.shape, float(mTotal), r);
        expectRel(r.m_volume, c.volume, 1e-5, c.what);
        EXPECT_FLOAT_EQ(r.m_mass, float(mTotal)) << c.what;
        expectDiagonal(r, c.ix, c.iy, c.iz, 2e-4, c.what);
        EXPECT_NEAR(r.m_centerOfMass.v[0], c.comX, 1e-5) << c.what;
    }
    EXPECT_NEAR(com, 0.344, 5e-4);

    // A triangle of thickness 0 and a plane add nothing: the output stays as it was.
    hkpTriangleShape flat(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), 0.0f);
    hkpPlaneShape plane(hkVector4(0, 1, 0, 0), hkVector4(0, 0, 0), hkVector4(10, 10, 10));
    const hkpShape* nothing[2] = {&flat, &plane};
    hkpListShape empty(nothing, 2);
    hkpMassAndInertia r = marked();
    MassComputer::shapeVolume(&empty, 1.0f, r);
    EXPECT_EQ(r.m_volume, 77.0f);
    hkpRigidBodyCinfo info;
    info.m_mass = 9.0f;
    MassComputer::shapeVolumeToCinfo(&empty, 1.0f, info);
    EXPECT_EQ(info.m_mass, 0.0f);
}

TEST(MassAndInertiaComputer, PrincipalAxesAndInertiaRewrites)
{
    // A diagonal (1, 2, 3) turned by a rotation comes back as its principal moments.
    hkRotation turn;
    hkVector4 axis(1, 2, 0.5f);
    axis.normalize3();
    turn.setAxisAngle(axis, 0.7f);
    hkMatrix3 I;
    I.setDiagonal(1, 2, 3);
    const hkMatrix3 original = [&] {
        hkMatrix3 m = I;
        m.changeBasis(turn);
        return m;
    }();
    hkMatrix3 work = original;
    hkRotation R;
    MassComputer::toPrincipalAxes(work, R);
    std::vector<float> moments = {work(0, 0), work(1, 1), work(2, 2)};
    std::sort(moments.begin(), moments.end());
    EXPECT_NEAR(moments[0], 1.0f, 1e-3f);
    EXPECT_NEAR(moments[1], 2.0f, 1e-3f);
    EXPECT_NEAR(moments[2], 3.0f, 1e-3f);
    EXPECT_TRUE(R.isOrthonormal(1e-4f));
    hkMatrix3 back;
    back.setDiagonal(work(0, 0), work(1, 1), work(2, 2));
    back.changeBasis(R);
    EXPECT_TRUE(back.isApproximatelyEqual(original, 2e-3f));

    hkMatrix3 J;
    J.setDiagonal(1, 50, 20);
    MassComputer::clampInertiaRatio(10.0f, J);
    EXPECT_FLOAT_EQ(J(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(J(2, 2), 20.0f);
    MassComputer::makeSphericalInertia(J);
    EXPECT_FLOAT_EQ(J(0, 0), 50.0f);
    EXPECT_FLOAT_EQ(J(2, 2), 50.0f);

    hkVector4 c, e;
    const hkVector4 pts[2] = {hkVector4(0, -2, 4, 1), hkVector4(2, 2, 6, 3)};
    MassComputer::aabbOfPoints(pts, 2, c, e);
    EXPECT_FLOAT_EQ(c.v[0], 1.0f);
    EXPECT_FLOAT_EQ(c.v[3], 2.0f);
    EXPECT_FLOAT_EQ(e.v[1], 4.0f); // the full size
    MassComputer::aabbOfPoints(pts, 0, c, e);
    EXPECT_EQ(c.v[0], 0.0f);
    EXPECT_EQ(e.v[0], 0.0f);
}

// Convex vertex hulls against the closed forms of their solids, through the hull computer and
// through the shape walk the rigid-body parts use, within 0.1 %.
struct HullClosedForm {
    double volume;
    double centre[3];
    double inertia[3][3];
};

void expectHullClosedForm(const hkpMassAndInertia& r, const HullClosedForm& want, double mass, const char* what)
{
    expectRel(r.m_volume, want.volume, 1e-3, what);
    EXPECT_FLOAT_EQ(r.m_mass, float(mass)) << what;
    double scale = 0;
    for (int i = 0; i < 3; ++i) {
        scale = std::max(scale, std::fabs(want.inertia[i][i]));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.m_centerOfMass.v[i], want.centre[i], 1e-4 + 1e-3 * std::fabs(want.centre[i])) << what << " " << i;
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(r.m_inertiaTensor(i, j), want.inertia[i][j], 1e-3 * scale) << what << " " << i << j;
        }
    }
}

// The corner tetrahedron 0, (a,0,0), (0,b,0), (0,0,c) of mass m: volume abc/6, centre (a,b,c)/4,
// covariance (1 + [i = j]) x_i x_j / 20 - x_i x_j / 16.
HullClosedForm hullTetrahedron(double a, double b, double c, double m)
{
    const double x[3] = {a, b, c};
    double cov[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            cov[i][j] = x[i] * x[j] * ((i == j ? 2.0 : 1.0) / 20 - 1.0 / 16);
        }
    }
    HullClosedForm f{a * b * c / 6, {a / 4, b / 4, c / 4}, {}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            f.inertia[i][j] = i == j ? m * (cov[(i + 1) % 3][(i + 1) % 3] + cov[(i + 2) % 3][(i + 2) % 3]) : -m * cov[i][j];
        }
    }
    return f;
}

TEST(MassAndInertiaComputer, ConvexHullsMatchTheirSolids)
{
    ThreadMemoryScope tm;
    hkpMassAndInertia r;

    // The octahedron |x|/0.5 + |y|/0.3 + |z|/0.2 <= 1 of mass 10, shifted off the origin:
    // m (b^2 + c^2) / 10 and so on, about its own centre.
    const double sh[3] = {3, -2, 5};
    const float octP[6][3] = {{3.5f, -2, 5}, {2.5f, -2, 5}, {3, -1.7f, 5}, {3, -2.3f, 5}, {3, -2, 5.2f}, {3, -2, 4.8f}};
    ASSERT_EQ(MassComputer::hullVolume(&octP[0][0], 12, 6, 10.0f, r), HK_SUCCESS);
    const HullClosedForm oct{4 * 0.5 * 0.3 * 0.2 / 3, {sh[0], sh[1], sh[2]}, {{0.13, 0, 0}, {0, 0.29, 0}, {0, 0, 0.34}}};
    expectHullClosedForm(r, oct, 10, "shifted octahedron");

    // The corner tetrahedron: off-diagonal products of inertia as well.
    const float tetP[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}};
    ASSERT_EQ(MassComputer::hullVolume(&tetP[0][0], 12, 4, 6.0f, r), HK_SUCCESS);
    const HullClosedForm tet = hullTetrahedron(2, 1, 3, 6);
    expectHullClosedForm(r, tet, 6, "tetrahedron");
    EXPECT_NEAR(tet.inertia[0][0], 6 * 3 * (1 + 9) / 80.0, 1e-12);

    // A box given as a hull, through the shape walk.
    const std::vector<float> corners = massBoxCorners(0.5f, 1, 1.5f);
    std::vector<float> corners4;
    for (size_t i = 0; i < corners.size(); i += 3) {
        corners4.insert(corners4.end(), {corners[i], corners[i + 1], corners[i + 2], 0});
    }
    hkArray<hkVector4> noPlanes;
    hkpConvexVerticesShape boxHull(hkStridedVertices(corners4.data(), 8, 16), noPlanes, 0.0f);
    MassComputer::shapeVolume(&boxHull, 4.0f, r);
    const HullClosedForm box{6, {0, 0, 0}, {{4.0 / 3 * (1 + 2.25), 0, 0}, {0, 4.0 / 3 * (0.25 + 2.25), 0}, {0, 0, 4.0 / 3 * 1.25}}};
    expectHullClosedForm(r, box, 4, "box hull");

    // The tetrahedron as a vertex shape inside a transform: centre R c + t, inertia R I R^T.
    const float tet4[4][4] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}};
    hkpConvexVerticesShape tetShape(hkStridedVertices(&tet4[0][0], 4, 16), noPlanes, 0.0f);
    hkRotation turn;
    turn.setAxisAngle(hkVector4(0.6f, 0, 0.8f), 0.7f);
    const hkpConvexTransformShape placed(&tetShape, hkTransform(turn, hkVector4(1, 2, -3)));
    MassComputer::shapeVolume(&placed, 6.0f, r);
    HullClosedForm moved{tet.volume, {1, 2, -3}, {}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            moved.centre[i] += double(turn(i, k)) * tet.centre[k];
        }
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                for (int l = 0; l < 3; ++l) {
                    s += double(turn(i, k)) * tet.inertia[k][l] * double(turn(j, l));
                }
            }
            moved.inertia[i][j] = s;
        }
    }
    expectHullClosedForm(r, moved, 6, "transformed tetrahedron");
}

TEST(MassAndInertiaComputer, BalancedConstraintTreeRaisesLightBodies)
{
    ThreadMemoryScope tm;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    auto makeBody = [&](float ix, float iy, float iz, int motionType) {
        hkpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_motionType = int8_t(motionType);
        info.m_inertiaTensor.setDiagonal(ix, iy, iz);
        return hkCreateObject<hkpRigidBody>(info);
    };
    hkpRigidBody* a = makeBody(10, 1, 2, hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* b = makeBody(1, 1, 1, hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* c = makeBody(5, 5, 5, hkpMotion::MOTION_BOX_INERTIA);
    hkpRigidBody* f = makeBody(1, 1, 1, hkpMotion::MOTION_FIXED);
    // a - b - c, a fixed body on a, and a second constraint between a and b.
    hkpRigidBody* links[4][2] = {{a, b}, {b, c}, {f, a}, {b, a}};
    hkpConstraintInstance instances[4] = {hkpConstraintInstance(hkpConstraintInstance::PRIORITY_PSI),
                                          hkpConstraintInstance(hkpConstraintInstance::PRIORITY_PSI),
                                          hkpConstraintInstance(hkpConstraintInstance::PRIORITY_PSI),
                                          hkpConstraintInstance(hkpConstraintInstance::PRIORITY_PSI)};
    hkpConstraintInstance* list[4];
    for (int i = 0; i < 4; ++i) {
        instances[i].m_entities[0] = links[i][0];
        instances[i].m_entities[1] = links[i][1];
        list[i] = &instances[i];
    }
    // c (5) lifts b to 5; a's children then give 5 (b through the first link), 0 (fixed) and 5
    // (b again through the last link, now without children), so a is raised to min(10 x 3, 10).
    MassComputer::balanceConstraintTreeInertia(list, 4, a, 3.0f);
    hkMatrix3 I;
    b->getMotion()->getInertiaLocal(I);
    EXPECT_FLOAT_EQ(I(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(I(2, 2), 5.0f);
    a->getMotion()->getInertiaLocal(I);
    EXPECT_FLOAT_EQ(I(0, 0), 10.0f);
    EXPECT_FLOAT_EQ(I(1, 1), 10.0f);
    EXPECT_FLOAT_EQ(I(2, 2), 10.0f);
    c->getMotion()->getInertiaLocal(I);
    EXPECT_FLOAT_EQ(I(1, 1), 5.0f);
    for (hkpConstraintInstance& ci : instances) {
        ci.m_entities[0] = ci.m_entities[1] = nullptr; // the instances hold no references
    }
    for (hkpRigidBody* body : {a, b, c, f}) {
        body->removeReference();
    }
    box->removeReference();
}

} // namespace
