/*
 * Checks sampled curves, point tables and cubic segments, mostly at points whose values can be
 * worked out by hand. Curves are built from raw points into arrays the caller supplies, normalised
 * to unit axes, and then attached to a Curve that maps results back through its range. The segment
 * tests set a basis and four points before evaluating position, tangent or curvature. Segments
 * also share one free list of nodes, so the test that counts them has to control what is in it.
 */
#include "game/core/math/Curve.h"
#include "game/core/math/PointTable.h"
#include "game/core/math/bCubicSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A curve through (0, 0), (5, 10), (10, 0) with ranges [0, 10] and [0, 10].
struct Arch {
    // The arrays sit beside the curve that is attached to them, so they live exactly as long as it
    // does.
    float X[3], Y[3], Y2[3];
    bCurveRange range;
    Curve curve;
    Arch()
    {
        const float values[] = {0, 10, 0}, positions[] = {0, 5, 10};
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
        // does not compile in a constructor.
        EXPECT_TRUE(bCurveFromPoints(values, positions, 3, &range, X, Y, Y2, 3));
        curve.Attach(range, X, Y, Y2, 3);
    }
};

TEST(Curve, FromPointsNormalisesAndInterpolates)
{
    Arch a;
    EXPECT_EQ(a.range.xMin, 0.0f);
    EXPECT_EQ(a.range.xMax, 10.0f);
    EXPECT_EQ(a.range.yMax, 10.0f);
    EXPECT_EQ(a.X[1], 0.5f);
    EXPECT_EQ(a.Y[1], 1.0f);
    EXPECT_EQ(a.curve.GetValue(0.0f), 0.0f);
    EXPECT_EQ(a.curve.GetValue(5.0f), 10.0f);
    EXPECT_EQ(a.curve.GetValue(10.0f), 0.0f);
    // Natural spline through three points: y2 = (0, -12, 0) on the unit axes, symmetric arch.
    EXPECT_FLOAT_EQ(a.Y2[1], -12.0f);
    // On unit axes x = 0.25 is midway along an interval of 0.5: the linear part is 0.5 and the
    // spline term (0.125 - 0.5) x -12 x 0.25 / 6 = 0.1875, so 0.6875 x 10 = 6.875.
    EXPECT_FLOAT_EQ(a.curve.GetValue(2.5f), 6.875f);
    EXPECT_FLOAT_EQ(a.curve.GetValue(7.5f), 6.875f);
    // Outside the x range the end values hold.
    EXPECT_EQ(a.curve.GetValue(-5.0f), 0.0f);
    EXPECT_EQ(a.curve.GetValue(50.0f), 0.0f);
}

TEST(Curve, ClampedAndLinearValues)
{
    Arch a;
    a.curve.yMin = 2.0f; // values now map into [2, 10]
    EXPECT_EQ(a.curve.GetValueClamped(-100.0f), a.curve.GetValue(0.0f));
    // The stored end value 0 maps to the new lower bound, 2 + 0 x 8 = 2.
    EXPECT_EQ(a.curve.GetValueClamped(100.0f), 2.0f);
    a.curve.yMax = 5.0f;
    EXPECT_LE(a.curve.GetValueClamped(5.0f), 5.0f);
    Arch b;
    const float values[] = {2, 8}, positions[] = {10, 0};
    ASSERT_TRUE(bCurveFromPoints(values, positions, 2, &b.range, b.X, b.Y, b.Y2, 3));
    EXPECT_EQ(b.X[0], 0.0f); // stored in increasing position order
    EXPECT_EQ(b.Y[0], 1.0f);
    b.curve.Attach(b.range, b.X, b.Y, b.Y2, 2);
    EXPECT_EQ(b.curve.GetLinearValue(5.0f), 5.0f);
    // A natural spline through two points is a straight line, so this is 8 - 0.25 x 6 = 6.5.
    EXPECT_EQ(b.curve.GetValue(2.5f), 6.5f);
}

TEST(Curve, FromPointsRejectsBadInput)
{
    float X[4], Y[4], Y2[4];
    bCurveRange r;
    const float values[] = {1, 2, 3, 4};
    const float decreasing[] = {0, 2, 1, 3};
    // The order may run downwards, as in the two-point case above, but it may not turn: here the
    // positions rise to 2 and fall back to 1.
    EXPECT_FALSE(bCurveFromPoints(values, decreasing, 4, &r, X, Y, Y2, 4));
    const float firstPairEqual[] = {0, 0, 1, 2};
    EXPECT_FALSE(bCurveFromPoints(values, firstPairEqual, 4, &r, X, Y, Y2, 4));
    const float laterEqual[] = {0, 1, 1, 2};
    EXPECT_TRUE(bCurveFromPoints(values, laterEqual, 4, &r, X, Y, Y2, 4));
    // The repeated position gives an interval of zero width, which the spline equations would
    // divide by; the second derivatives must still come out finite.
    for (float v : Y2)
        EXPECT_TRUE(std::isfinite(v));
    const float ok[] = {0, 1, 2, 3};
    EXPECT_FALSE(bCurveFromPoints(values, ok, 4, &r, X, Y, Y2, 3)); // over capacity
    EXPECT_FALSE(bCurveFromPoints(values, ok, 0, &r, X, Y, Y2, 3));
}

TEST(Curve, OnePointIsAConstant)
{
    float X[1], Y[1], Y2[1];
    bCurveRange r;
    const float value = 7.0f, position = 3.0f;
    // The x range has no width here, so a position cannot be scaled into it; the one value holds
    // everywhere.
    ASSERT_TRUE(bCurveFromPoints(&value, &position, 1, &r, X, Y, Y2, 1));
    Curve c;
    c.Attach(r, X, Y, Y2, 1);
    EXPECT_EQ(c.GetValue(-10.0f), 7.0f);
    EXPECT_EQ(c.GetValue(3.0f), 7.0f);
    EXPECT_EQ(bSplineValue(0.5f, 0, 1, 2, 4, X, Y, Y2, 0), 2.0f); // no points: y min
}

TEST(Curve, CloneOwnsItsCopies)
{
    Curve copy;
    {
        // The arch and its arrays are gone at the end of this scope, so the readings below pass
        // only if the clone holds its own data.
        Arch a;
        a.curve.fifth = 3.0f;
        copy.Clone(a.curve);
    }
    EXPECT_EQ(copy.owned, 1);
    EXPECT_EQ(copy.fifth, 3.0f);
    EXPECT_EQ(copy.xCount, 3);
    EXPECT_FLOAT_EQ(copy.GetValue(2.5f), 6.875f);
    Curve again;
    again.Clone(copy);
    again.Clone(copy); // frees the first copy
    EXPECT_FLOAT_EQ(again.GetValue(7.5f), 6.875f);
}

TEST(Curve, RampAndBlend)
{
    const float positions[] = {0, 0.5f, 1}, values[] = {0, 0, 0};
    const bCurveRange range = {0, 1, 0, 2};
    float X[3], Y[3], Y2[3];
    // The ramp adds 0 to 2 along the positions and the given range scales the result: at 0.5 the
    // sum is 0 + 1, stored as 1 / 2 = 0.5.
    ASSERT_TRUE(bCurveWithRamp(positions, values, 3, 0.0f, 2.0f, &range, X, Y, Y2, 3));
    EXPECT_EQ(Y[0], 0.0f);
    EXPECT_EQ(Y[1], 0.5f);
    EXPECT_EQ(Y[2], 1.0f);

    Arch a, b;
    float BX[8], BY[8], BY2[8];
    bCurveRange blended;
    ASSERT_TRUE(bBlendCurves(a.curve, b.curve, 0.25f, 8, &blended, BX, BY, BY2, 8));
    EXPECT_EQ(blended.xMax, 10.0f);
    // Samples are spaced 1 / 8 apart, not 1 / 7, so index 4 falls exactly on the peak and the last
    // sample stops at 7 / 8. Both arches are equal, so the weight does not alter the shape.
    EXPECT_EQ(BX[4], 0.5f);
    EXPECT_EQ(BY[4], 1.0f); // the arch's peak becomes the maximum
    EXPECT_EQ(BY[0], 0.0f);
    EXPECT_FALSE(bBlendCurves(a.curve, b.curve, 0.25f, 9, &blended, BX, BY, BY2, 8));
}

TEST(PointTable, LookupAndEdges)
{
    const bVector2 pairs[] = {{0, 0}, {1, 10}, {3, 40}};
    PointTable t(pairs, 3);
    struct Case {
        float x, expected;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {0.5f, 5}, {1, 10}, {2, 25}, {3, 40}, {9, 40}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(t.GetValue(c.x), c.expected) << c.x;
    // 1.0000001f rounds to the next float above 1, about 1.2e-7 away, so the two positions differ
    // but lie too close to interpolate.
    const bVector2 narrow[] = {{0, 0}, {1, 10}, {1.0000001f, 20}, {3, 40}};
    PointTable n(narrow, 4);
    EXPECT_EQ(n.GetValue(1.0f), 15.0f); // interval narrower than 1e-6: the mean
    PointTable one(pairs + 1, 1);
    EXPECT_EQ(one.GetValue(100.0f), 10.0f);
    PointTable none(nullptr, 0);
    EXPECT_EQ(none.GetValue(1.0f), 0.0f);
}

TEST(PointTable, UniformTableStaysInsideForAnyX)
{
    const float values[] = {0, 10, 20, 40};
    // The third field is the reciprocal of the spacing: x = 4 gives (4 - 1) x 0.5 = 1.5, halfway
    // between 10 and 20.
    const bUniformTable table = {4, 1.0f, 0.5f, values}; // x = 1, 3, 5, 7
    struct Case {
        float x, expected;
    };
    // For x = 1e30 the scaled index does not fit an int, and converting it would be undefined, so
    // it has to be limited first.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 5}, {4, 15}, {6, 30}, {7, 40}, {1e30f, 40}, {-1e30f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bUniformTableValue(&table, c.x), c.expected) << c.x;
    EXPECT_EQ(bUniformTableValue(&table, std::numeric_limits<float>::quiet_NaN()), 40.0f);
    float out;
    bLerp(&out, 10.0f, 20.0f, 0.25f);
    EXPECT_EQ(out, 17.5f); // (1 - t) b + t a
    bVector3 v;
    const bVector3 a = {10, 0, 0}, b = {20, 4, 0};
    bLerp(&v, &a, &b, 0.25f);
    EXPECT_EQ(v, (bVector3{17.5f, 3, 0}));
}

// The caller owns the returned segment and must delete it.
bCubicSegment* LineSegment(uint32_t basis)
{
    auto* s = new bCubicSegment;
    s->SetBasis(basis);
    // Arguments: start, start handle, end, end handle.
    s->SetPoints({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0});
    return s;
}

TEST(CubicSegment, ConstructionState)
{
    bCubicSegment s;
    EXPECT_EQ(s.GetBasis(), 2u);
    EXPECT_EQ(s.GetState(), 0u);
    EXPECT_EQ(s.GetPoint(2).z, 1.0f);
    EXPECT_EQ(s.GetPoint(3).w, 1.0f);
}

TEST(CubicSegment, BezierLineEvaluatesLinearlyWithZeroCurvature)
{
    bCubicSegment* s = LineSegment(bCubicSegment::kBezier);
    EXPECT_EQ(s->GetPoint(3).x, 3.0f);
    // Setting points from three components leaves w at 0, whereas a new segment has 1 here.
    EXPECT_EQ(s->GetPoint(3).w, 0.0f);
    bVector4 p = s->Evaluate(0.5f);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(s->Curvature(0.5f), 0.0f);
    bVector4 t = s->Tangent(0.3f);
    // The derivative along x is 3, so a result of 1 shows that the tangent is normalised.
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.w, 1.0f);
    delete s;
}

TEST(CubicSegment, CatmullRomPassesThroughTheInnerPoints)
{
    bCubicSegment s;
    s.SetBasis(bCubicSegment::kCatmullRom);
    // The end handle comes last in the arguments but is stored before the end, so the inner points
    // are (1, 2, 3) and (4, 5, 6).
    s.SetPoints({0, 0, 0}, {1, 2, 3}, {9, 9, 9}, {4, 5, 6});
    bVector4 a = s.Evaluate(0.0f), b = s.Evaluate(1.0f);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.z, 3.0f);
    EXPECT_EQ(b.x, 4.0f);
    EXPECT_EQ(b.y, 5.0f);
}

TEST(CubicSegment, CoincidentPointsAndLockedState)
{
    bCubicSegment s;
    s.SetPoints({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
    // With no derivative the curvature has no defined value; a fixed 1000 stands in for it, and
    // the tangent stays zero instead of becoming NaN.
    EXPECT_EQ(s.Curvature(0.5f), 1000.0f);
    bVector4 t = s.Tangent(0.5f);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    s.SetState(2);
    // State 2 locks the points, so this call changes nothing.
    s.SetPoints({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5});
    EXPECT_EQ(s.GetPoint(0).x, 1.0f);
}

TEST(CubicSegment, CurvatureOfAQuarterCircleArcInXZ)
{
    // A Bezier approximation of a quarter circle of radius 1 turning left in the x-z plane.
    const float k = 0.5522847f;
    bCubicSegment s;
    s.SetPoints({1, 0, 0}, {1, 0, k}, {0, 0, 1}, {k, 0, 1});
    // Curvature is 1 / radius with a sign for the turn direction. The tolerance allows for a cubic
    // only approximating a circle.
    EXPECT_NEAR(s.Curvature(0.5f), 1.0f, 0.01f);
    bCubicSegment mirrored;
    mirrored.SetPoints({1, 0, 0}, {1, 0, -k}, {0, 0, -1}, {k, 0, -1});
    EXPECT_NEAR(mirrored.Curvature(0.5f), -1.0f, 0.01f);
}

TEST(CubicSegment, ReleaseNodesReturnsThemToTheSharedFreeList)
{
    // The free list outlives single segments, so nodes left by earlier tests would upset the
    // counts.
    bCubicSegment::PurgeFreeNodes();
    {
        bCubicSegment a;
        a.AddNode();
        a.AddNode();
        a.AddNode();
        EXPECT_EQ(a.NodeCount(), 3);
        a.ReleaseNodes();
        EXPECT_EQ(a.NodeCount(), 0);
        EXPECT_EQ(bCubicSegment::FreeNodeCount(), 3);
        bCubicSegment b;
        b.AddNode(); // reuses a free node
        EXPECT_EQ(bCubicSegment::FreeNodeCount(), 2);
    } // b's destructor releases its node
    EXPECT_EQ(bCubicSegment::FreeNodeCount(), 3);
    bCubicSegment::PurgeFreeNodes();
    EXPECT_EQ(bCubicSegment::FreeNodeCount(), 0);
}

TEST(CubicSegment, ScaleOffset2D)
{
    bVector2 p = {2, 3};
    const bVector2 offset = {1, -1}, scale = {10, 0.5f};
    // Scale comes first, then offset: 2 x 10 + 1 = 21. The other order would give 30.
    bScaleOffset2D(&p, &offset, &scale);
    EXPECT_EQ(p.x, 21.0f);
    EXPECT_EQ(p.y, 0.5f);
}

} // namespace
