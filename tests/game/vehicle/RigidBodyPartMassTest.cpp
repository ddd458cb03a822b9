/*
 * Checks the mass properties computed from a collision shape against values worked out by hand for
 * a compound, a cylinder, a capsule and a convex hull. The hand-made inertia and centre pass
 * through the same finishing step as the computed ones, so a mismatch points at the integration
 * over the shape. A second test covers a mass of zero.
 */
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include <cmath>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

namespace rb_test {
namespace {

using PartMassTest = WorldFixture;

constexpr double kPartMassPi = 3.14159265358979323846;

// A part whose shape is not a lone box or sphere takes its centre of mass and inertia from the
// shape's solid: the same result as the volume rules applied to the shape's exact properties.
TEST_F(PartMassTest, EveryShapeKindGivesItsExactMassProperties)
{
    hkpBoxShape cube(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpSphereShape ball(0.5f);
    hkpConvexTranslateShape ballAt(&ball, hkVector4(1, 0, 0));
    const hkpShape* children[2] = {&cube, &ballAt};
    hkpListShape cubeAndBall(children, 2);
    hkpCylinderShape cylinder(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 0.5f, 0.0f);
    hkpCapsuleShape capsule(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f);
    // The hull of a 1 x 2 x 3 box's corners, off centre by 0.25 in z.
    float corners[8][4];
    // The three bits of i choose the signs of x, y and z, so i = 5 gives (0.5, -1, 1.75).
    for (int i = 0; i < 8; ++i) {
        corners[i][0] = i & 1 ? 0.5f : -0.5f;
        corners[i][1] = i & 2 ? 1.0f : -1.0f;
        corners[i][2] = (i & 4 ? 1.5f : -1.5f) + 0.25f;
        corners[i][3] = 0.0f;
    }
    hkArray<hkVector4> noPlanes;
    // The stride of 16 bytes is four floats, one row of corners. The expected inertia is that of
    // the bare box, so the 0.05 convex radius must not add to the solid.
    hkpConvexVerticesShape hull(hkStridedVertices(&corners[0][0], 8, 16), noPlanes, 0.05f);

    const double m = 10;
    const double vBall = 4.0 / 3 * kPartMassPi * 0.125;
    // The cube has volume 1 and the ball about 0.524, centred 1 along x, so the joint centre is at
    // 0.524 / 1.524 = 0.344, and the masses split into about 6.56 and 3.44.
    const double com = vBall / (1 + vBall);
    const double mCube = m / (1 + vBall), mBall = m - mCube;
    const double listX = mCube / 6 + 0.4 * mBall * 0.25;
    // Across x, the parallel axis rule adds mass times squared distance to the joint centre: about
    // 1.44 + 0.78 + 1.48 = 3.69.
    const double listY = listX + mCube * com * com + mBall * (1 - com) * (1 - com);
    const double cylAcross = m * (4.0 / 12 + 0.25 / 4), cylAxial = m * 0.25 / 2;
    const double vs = 4.0 / 3 * kPartMassPi * 0.125, vc = kPartMassPi * 0.25 * 2;
    // The two caps make one ball, a third of the cylinder's volume, so the masses are 2.5 and 7.5.
    const double ms = m * vs / (vs + vc), mc = m * vc / (vs + vc);
    const double capAxial = mc * 0.125 + 0.4 * ms * 0.25;
    const double arm = 1 + 3 * 0.5 / 8;
    // A half ball's centroid lies 3r/8 beyond its flat face, so arm is 1.1875, and 83/320 m r² is
    // its inertia about that centroid. The sum is 2.969 + 3.6875 = 6.656.
    const double capSide = mc * (4.0 / 12 + 0.25 / 4) + ms * (83.0 / 320 * 0.25 + arm * arm);
    struct Case {
        const char* what;
        const hkpShape* shape;
        bVector3 halfExtents;
        bVector3 diagonal;
        bVector3 center;
    };
    const Case cases[] = {
        {"cube and sphere", &cubeAndBall, {1.5f, 1, 1}, {float(listX), float(listY), float(listY)}, {float(com), 0, 0}},
        {"cylinder", &cylinder, {0.5f, 0.5f, 1}, {float(cylAcross), float(cylAcross), float(cylAxial)}, {0, 0, 0}},
        {"capsule", &capsule, {0.5f, 1.5f, 0.5f}, {float(capSide), float(capAxial), float(capSide)}, {0, 0, 0}},
        {"convex hull", &hull, {0.5f, 1, 2}, {float(m * 13 / 12), float(m * 10 / 12), float(m * 5 / 12)}, {0, 0, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PartMassProperties got = ComputePartMassProperties(c.shape, float(m), {0, 0, 0}, c.halfExtents, true);
        const PartMassProperties want =
            FinishPartMassProperties(true, c.diagonal, c.center, float(m), {0, 0, 0}, c.halfExtents);
        ExpectNear(got.centerOfMass, want.centerOfMass, 1e-4f);
        // The tolerance scales with the size of the inertia, so large and small shapes are held to
        // the same relative error.
        ExpectNear(got.inertia, want.inertia, 2e-4f * (want.inertia.x + want.inertia.y + want.inertia.z));
    }
    // A literal checks the centre without going through the finishing step.
    EXPECT_NEAR(ComputePartMassProperties(&cubeAndBall, 10, {0, 0, 0}, {1.5f, 1, 1}, true).centerOfMass.x, 0.344f,
                5e-4f);
}

// A mass that is not positive keeps an immovable body without inertia, whatever the shape.
TEST_F(PartMassTest, NoMassGivesNoInertia)
{
    hkpCylinderShape cylinder(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 0.5f, 0.0f);
    const PartMassProperties p = ComputePartMassProperties(&cylinder, 0.0f, {0, 0, 0}, {0.5f, 0.5f, 1}, true);
    // A tolerance of zero asks for exact zeros, not merely small values.
    ExpectNear(p.inertia, {0, 0, 0}, 0.0f);
    ExpectNear(p.centerOfMass, {0, 0, 0}, 0.0f);
}

} // namespace
} // namespace rb_test
