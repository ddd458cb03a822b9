/*
 * Checks quaternion, matrix and Euler conversions, then bounding boxes and plane geometry. The
 * rotation tests convert one way and back, or reach the same result by two routes, so a sign or
 * axis error in either half shows up as a mismatch. Quaternions are stored x, y, z, w and are
 * normalised before use as rotations. The bounds and polygon tests concentrate on touching, empty
 * and degenerate shapes, where the comparison chosen decides the answer.
 */
#include "game/core/math/bBounds.h"
#include "game/core/math/bQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(Quaternion, IdentityBothWays)
{
    const bVector4 q = {0, 0, 0, 1};
    bMatrix4 m;
    bQuaternionToMatrix(&q, &m);
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    // A byte comparison is stricter than ==: a -0 in any element would fail it.
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
    bVector4 back;
    bMatrixToQuaternion(&identity, &back);
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_EQ(back.y, 0.0f);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_EQ(back.w, 1.0f);
    const float m3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bMatrixToQuaternion(m3, &back);
    EXPECT_EQ(back.w, 1.0f);
}

TEST(Quaternion, RotateAgreesWithTheMatrixAndAxes)
{
    bVector4 q = {0.1f, -0.7f, 0.3f, 0.5f};
    // The squared length is 0.01 + 0.49 + 0.09 + 0.25 = 0.84, so the raw values are not yet a
    // rotation.
    bNormalizeQuaternion(&q, &q);
    bMatrix4 m;
    bQuaternionToMatrix(&q, &m);
    const bVector3 v = {1.5f, -2.0f, 0.25f};
    bVector3 byQuat, byMatrix;
    bQuaternionRotate(&q, &v, &byQuat);
    bRotateVector(&v, &m, &byMatrix);
    EXPECT_TRUE(bNear3(&byQuat, &byMatrix, 1e-5f));
    const bVector3 t = {10, 20, 30};
    bVector3 moved;
    bQuaternionTransform(&q, &v, &t, &moved);
    // The translation is added after the rotation, so it arrives unrotated.
    EXPECT_NEAR(moved.y, byMatrix.y + 20.0f, 1e-5f);
    bVector3 axis;
    bQuaternionXAxis(&q, &axis);
    // Compared exactly, so the axis functions must round just as the matrix conversion does.
    EXPECT_EQ(axis, (bVector3{m.v0.x, m.v0.y, m.v0.z}));
    bQuaternionYAxis(&q, &axis);
    EXPECT_EQ(axis, (bVector3{m.v1.x, m.v1.y, m.v1.z}));
    bQuaternionZAxis(&q, &axis);
    EXPECT_EQ(axis, (bVector3{m.v2.x, m.v2.y, m.v2.z}));
}

TEST(Quaternion, MatrixRoundTripThroughEveryBranch)
{
    // Rotations whose trace is positive, and half turns where x, y or z has the largest diagonal.
    const bVector4 cases[] = {{0.1f, 0.2f, 0.3f, 0.9f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                              {0.7f, 0.1f, -0.1f, 0.05f}, {-0.1f, 0.2f, 0.9f, 0.1f}};
    for (bVector4 q : cases) {
        bNormalizeQuaternion(&q, &q);
        bMatrix4 m;
        bQuaternionToMatrix(&q, &m);
        bVector4 back;
        // The trace is 4 w^2 - 1. The first case gives about 2.4, while a half turn gives -1 with
        // w = 0, so dividing by w is impossible and the largest diagonal element must lead
        // instead.
        bMatrixToQuaternion(&m, &back);
        // q and -q are the same rotation and the conversion may return either, so the sign of the
        // dot product lines them up before comparing.
        float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.x, q.x, 1e-5f);
        EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * back.z, q.z, 1e-5f);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
    }
}

TEST(Quaternion, NlerpTakesTheShortWayAndNeverPassesZero)
{
    bVector4 q = {0.2f, 0.4f, 0.4f, 0.8f};
    bNormalizeQuaternion(&q, &q);
    const bVector4 minusQ = {-q.x, -q.y, -q.z, -q.w};
    bVector4 out;
    // A plain average of q and -q is zero and has no direction; one of them must be negated before
    // blending.
    bQuaternionNlerp(&q, &minusQ, 0.5f, &out);
    EXPECT_NEAR(bLength4(&out), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(out.x * q.x + out.y * q.y + out.z * q.z + out.w * q.w), 1.0f, 1e-6f);
    const bVector4 id = {0, 0, 0, 1}, z90 = {0, 0, 0.70710678f, 0.70710678f};
    bQuaternionNlerp(&id, &z90, 0.5f, &out);
    // Halfway to a 90 degree turn about z is 45 degrees, stored as the sine and cosine of 22.5
    // degrees.
    EXPECT_NEAR(out.z, 0.38268343f, 1e-6f);
    EXPECT_NEAR(out.w, 0.92387953f, 1e-6f);
    const bVector4 zero = {0, 0, 0, 0};
    // A zero quaternion has no length to divide by and must stay zero rather than turn into NaN.
    bNormalizeQuaternion(&zero, &out);
    EXPECT_EQ(out.w, 0.0f);
}

TEST(Quaternion, EulerAnglesRoundTrip)
{
    // Angles are in turns, so 0.25 is 90 degrees. Each y stays inside a quarter turn either way,
    // since beyond that another triple describes the same rotation and the round trip could not
    // return the input.
    const bVector3 cases[] = {{0.1f, -0.2f, 0.05f}, {-0.24f, 0.24f, -0.24f}, {0, 0, 0}, {0.2f, 0.0f, -0.13f}};
    for (const bVector3& e : cases) {
        bVector4 q;
        bEulerToQuaternion(&e, &q);
        bVector3 back;
        bQuaternionToEuler(&q, &back);
        EXPECT_TRUE(bNear3(&back, &e, 1e-5f)) << e.x << " " << e.y << " " << e.z << " -> " << back.x << " "
                                              << back.y << " " << back.z;
        bMatrix4 m;
        bEulerToMatrix(&e, &m);
        bMatrixToEuler(&m, &back);
        EXPECT_TRUE(bNear3(&back, &e, 1e-5f));
    }
    // Gimbal lock: y a quarter turn, z folded into x.
    const bVector3 locked = {0.1f, 0.25f, 0.0f};
    bMatrix4 m;
    bEulerToMatrix(&locked, &m);
    bVector3 back;
    bMatrixToEuler(&m, &back);
    EXPECT_NEAR(back.y, 0.25f, 1e-4f);
    EXPECT_NEAR(back.x, 0.1f, 1e-4f);
    // At a quarter turn of y, the x and z rotations share an axis and only their combination can
    // be recovered; all of it goes to x and z is exactly 0.
    EXPECT_EQ(back.z, 0.0f);
}

TEST(Bounds, EmptyExtendAndContain)
{
    bVector3 min, max;
    bBounds3Empty(&min, &max);
    uint32_t bits;
    // Empty bounds are inverted, with min at the largest finite float and max at its negative, so
    // the first point added replaces both.
    std::memcpy(&bits, &min.x, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    std::memcpy(&bits, &max.z, 4);
    EXPECT_EQ(bits, 0xFF7FFFFFu);
    const bVector3 p = {1, 2, 3};
    bBounds3Extend(&min, &max, &p);
    EXPECT_EQ(min, p);
    EXPECT_EQ(max, p);
    bBounds3ExtendRadius(&min, &max, &p, 0.5f);
    EXPECT_EQ(min, (bVector3{0.5f, 1.5f, 2.5f}));
    const bVector3 boxMin = {-1, 0, 0}, boxMax = {0, 5, 0};
    // Each component is merged on its own: max x keeps 1.5 from the sphere, while max y takes 5
    // from the box.
    bBounds3ExtendBox(&min, &max, &boxMin, &boxMax);
    EXPECT_EQ(min, (bVector3{-1, 0, 0}));
    EXPECT_EQ(max, (bVector3{1.5f, 5, 3.5f}));
    const bVector3 outside = {2, 0, 0};
    EXPECT_FALSE(bBounds3Contains(&min, &max, &outside, 0.0f));
    // The margin moves the x limit from 1.5 to exactly 2, and a point on the limit counts as
    // inside.
    EXPECT_TRUE(bBounds3Contains(&min, &max, &outside, 0.5f));
    bBounds3FromPoint(&min, &max, &p);
    EXPECT_TRUE(bBounds3Contains(&min, &max, &p, 0.0f));

    bVector2 min2, max2;
    bBounds2Empty(&min2, &max2);
    const bVector2 a = {1, 1}, b = {-2, 3};
    bBounds2Extend(&min2, &max2, &a);
    bBounds2Extend(&min2, &max2, &b);
    EXPECT_EQ(min2.x, -2.0f);
    EXPECT_EQ(max2.y, 3.0f);
    const bVector2 edge = {-2, 3};
    EXPECT_TRUE(bBounds2Contains(&min2, &max2, &edge, 0.0f));
    bBounds2FromPoint(&min2, &max2, &a);
    EXPECT_EQ(max2.x, 1.0f);
}

TEST(Bounds, BoxesSharingAFaceDoNotOverlap)
{
    const bVector3 aMin = {0, 0, 0}, aMax = {1, 1, 1};
    const bVector3 bMin = {1, 0, 0}, bMax = {2, 1, 1};
    const bVector3 cMin = {0.99f, 0.5f, 0.5f}, cMax = {2, 2, 2};
    // Overlap needs shared volume, so the common face at x = 1 is not enough, although Contains
    // accepts points on a face. The third box reaches 0.01 further and does overlap.
    EXPECT_FALSE(bBounds3Overlap(&aMin, &aMax, &bMin, &bMax));
    EXPECT_TRUE(bBounds3Overlap(&aMin, &aMax, &cMin, &cMax));
    const bVector2 a2Min = {0, 0}, a2Max = {1, 1}, b2Min = {0, 1}, b2Max = {1, 2}, c2Min = {0.5f, 0.5f};
    EXPECT_FALSE(bBounds2Overlap(&a2Min, &a2Max, &b2Min, &b2Max));
    EXPECT_TRUE(bBounds2Overlap(&a2Min, &a2Max, &c2Min, &b2Max));
}

TEST(Polygon, DistancesAndArea)
{
    const bVector2 a = {0, 0}, b = {10, 0};
    struct Case {
        bVector2 p;
        float expected;
    };
    // The first point projects inside the segment; the next two lie past an end, where the nearest
    // point is that end: (-3, 4) to (0, 0) is 5.
    const Case cases[] = {{{5, 3}, 3}, {{-3, 4}, 5}, {{13, -4}, 5}, {{10, 0}, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(bSegmentDistance2D(&c.p, &a, &b), c.expected);
    EXPECT_FLOAT_EQ(bSegmentDistance2D(&cases[0].p, &a, &a), std::sqrt(34.0f)); // degenerate segment
    const bVector3 p3 = {5, 3, 100}, a3 = {0, 0, 0}, b3 = {10, 0, -50};
    // The 3D form ignores z, so the heights 100 and -50 do not matter.
    EXPECT_FLOAT_EQ(bSegmentDistance2D(&p3, &a3, &b3), 3.0f);

    const bVector3 lp = {0, 5, 0}, la = {-1, 0, 0}, lb = {1, 0, 0};
    EXPECT_FLOAT_EQ(bLineDistance(&lp, &la, &lb), 5.0f);
    EXPECT_FLOAT_EQ(bLineDistance(&lp, &la, &la), std::sqrt(26.0f)); // no direction: distance to a

    const bVector2 square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The area is signed: counterclockwise order is positive and clockwise negative.
    EXPECT_EQ(bPolygonArea2D(square, 4), 4.0f);
    const bVector2 clockwise[] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    EXPECT_EQ(bPolygonArea2D(clockwise, 4), -4.0f);
}

TEST(Polygon, PointInPolygonHalfOpenRule)
{
    const bVector2 square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The nines fill z and w, which must not affect the result.
    const bVector4 square4[] = {{0, 0, 9, 9}, {2, 0, 9, 9}, {2, 2, 9, 9}, {0, 2, 9, 9}};
    struct Case {
        bVector2 p;
        bool inside;
    };
    // An edge counts for y from its lower end up to but not including its upper end, so a corner
    // shared by two edges is not counted twice. The left side likewise belongs to the square and
    // the right side does not.
    const Case cases[] = {
        {{1, 1}, true},  {{3, 1}, false}, {{-1, 1}, false},
        {{1, 0}, true},  // on the bottom edge's line: counts (lower end included)
        {{1, 2}, false}, // on the top edge's line: does not
        {{0, 1}, true},  {{2, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bPointInPolygon2D(&c.p, square, 4), c.inside) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(bPointInPolygon2D(&c.p, square4, 4), c.inside) << c.p.x << ", " << c.p.y;
    }
    const bVector2 concave[] = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    const bVector2 notch = {2, 3}, body = {1, 0.5f};
    // At y = 3 the notch point has edges at x = 3.33 and x = 4 to its right; two crossings mean
    // outside. The body point has one, at x = 4.
    EXPECT_FALSE(bPointInPolygon2D(&notch, concave, 5));
    EXPECT_TRUE(bPointInPolygon2D(&body, concave, 5));
}

} // namespace
