/*
 * Checks the running averages and the cubic position filter against values small enough to work
 * out by hand. The averaging tests feed samples into rings of fixed capacity and read back the
 * sum, count, average and write position, which pins down both the running totals and the slot
 * order. The filter tests set a target and then step time, because it is the update that plans the
 * curve and moves the position along it.
 */
#include "game/core/math/Average.h"
#include "game/core/math/CubicFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Average, CapacityThreeFedOneToFour)
{
    Average avg(3);
    EXPECT_EQ(avg.GetKind(), 4);
    EXPECT_TRUE(avg.UsesInlineBuffer());
    // The fourth value wraps onto slot 0 and pushes out the 1, so the average is (4 + 2 + 3) / 3 =
    // 3 and the next write goes to slot 1.
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
        avg.Record(v);
    EXPECT_EQ(avg.GetAverage(), 3.0f);
    EXPECT_EQ(avg.GetSample(0), 4.0f);
    EXPECT_EQ(avg.GetSample(1), 2.0f);
    EXPECT_EQ(avg.GetSample(2), 3.0f);
    EXPECT_EQ(avg.GetCount(), 3);
    EXPECT_EQ(avg.GetPosition(), 1);
}

TEST(Average, ResetAndRecalculate)
{
    Average avg(4);
    avg.Reset(5.0f);
    EXPECT_EQ(avg.GetSum(), 20.0f);
    EXPECT_EQ(avg.GetCount(), 4);
    EXPECT_EQ(avg.GetAverage(), 5.0f);
    // After the reset the ring counts as full, so 9 replaces one of the fives: 20 - 5 + 9 = 24,
    // and 24 / 4 = 6.
    avg.Record(9.0f);
    EXPECT_EQ(avg.GetAverage(), 6.0f);
    avg.Recalculate();
    EXPECT_EQ(avg.GetSum(), 24.0f);
    Average empty(2);
    empty.Recalculate();
    EXPECT_EQ(empty.GetAverage(), 0.0f); // count 0 counts as 1
}

TEST(Average, LargeCapacityUsesTheHeapAndInitKeepsPositionInside)
{
    Average avg(6);
    EXPECT_FALSE(avg.UsesInlineBuffer());
    for (int i = 1; i <= 5; ++i)
        avg.Record((float)i);
    // The divisor is the five samples recorded, not the capacity of six: 15 / 5 = 3.
    EXPECT_EQ(avg.GetAverage(), 3.0f);
    avg.Init(2); // smaller: the write position must stay inside the new buffer
    EXPECT_TRUE(avg.UsesInlineBuffer());
    EXPECT_LT(avg.GetPosition(), 2);
    EXPECT_LE(avg.GetCount(), 2);
    avg.Record(1.0f);
    Average big(1000);
    EXPECT_EQ(big.GetCapacity(), 255);
    Average none(0);
    EXPECT_EQ(none.GetCapacity(), 1);
    none.Record(3.0f);
    EXPECT_EQ(none.GetAverage(), 3.0f);
}

TEST(AverageWindow, DropsOnlySamplesOlderThanTheWindow)
{
    AverageWindow w(1.0f, 4.0f);
    EXPECT_EQ(w.GetCapacity(), 4);
    w.Record(1.0f, 0.5f);
    w.Record(3.0f, 1.0f);
    EXPECT_EQ(w.GetAverage(), 2.0f);
    w.Record(5.0f, 2.0f); // drops (1, 0.5); (3, 1.0) is exactly one window old and stays
    EXPECT_EQ(w.GetCount(), 2);
    EXPECT_EQ(w.GetAverage(), 4.0f);
    EXPECT_EQ(w.GetOldest(), 1);
}

TEST(AverageWindow, ResetAndNegativeWindowTerminate)
{
    AverageWindow w(0.5f, 8.0f);
    w.Reset(2.0f);
    // The sum covers 0.5 x 8 = 4 slots of 2, yet the count stays 0 and the average reads 0, unlike
    // Average, whose reset leaves a full ring.
    EXPECT_EQ(w.GetSum(), 8.0f);
    EXPECT_EQ(w.GetAverage(), 0.0f);
    EXPECT_EQ(w.GetCount(), 0);
    w.Init(12); // the times grow with the samples (Init keeps the sum, so reset it)
    w.Reset(0.0f);
    // Times run from 1.00 to 1.23, all inside the 0.5 window, so samples leave only because 24
    // records go round 12 slots twice.
    for (int i = 0; i < 24; ++i)
        w.Record(1.0f, 1.0f + i * 0.01f);
    EXPECT_EQ(w.GetCapacity(), 12);
    EXPECT_EQ(w.GetAverage(), 1.0f);
    AverageWindow odd(-1.0f, -1.0f); // capacity clamps to 1; the drop loop must still end
    odd.Record(1.0f, 3.0f);
    // With a window of -1 even a sample of age 0 is too old, so the age test alone cannot end the
    // loop.
    odd.Record(2.0f, 4.0f);
    SUCCEED();
}

TEST(RateAverager, RecordsStepsIntegralsAndRates)
{
    RateAverager r(2);
    r.Record(10.0f, 0.5f, false, false);
    r.Record(20.0f, 0.5f, false, false);
    EXPECT_EQ(r.GetLast(), 20.0f);
    EXPECT_EQ(r.GetPrevious(), 10.0f);
    EXPECT_EQ(r.Steps().GetAverage(), 0.5f);
    // Integrals: (10 / 2 + 0) * 0.5 = 2.5, then (10 / 2 + 10) * 0.5 = 7.5.
    EXPECT_EQ(r.Integrals().GetSample(1), 7.5f);
    // Rates: 20 and 20.
    EXPECT_EQ(r.Rates().GetAverage(), 20.0f);
    r.Record(20.0f, 0.0f, false, true); // zero step: no rate, and no infinity in the sum
    EXPECT_TRUE(std::isfinite(r.Rates().GetAverage()));
    EXPECT_EQ(r.Integrals().GetSample(0), 0.0f);
}

TEST(CubicFilter, MovesAlongTheCubicThenIdles)
{
    CubicFilter f;
    f.duration = 1.0f;
    f.SetTarget(10.0f);
    EXPECT_EQ(f.state, CubicFilter::kNewTarget);
    // The limits are 0, which means unlimited. From rest to rest the curve is 30 t^2 - 20 t^3, so
    // t = 0.5 gives 7.5 - 2.5 = 5.
    EXPECT_EQ(CubicFilter::Update(&f, 0.5f, 0.0f, 0.0f), 0);
    EXPECT_EQ(f.position, 5.0f);
    EXPECT_EQ(f.state, CubicFilter::kMoving);
    EXPECT_EQ(f.velocity, 15.0f); // units per curve at the midpoint
    EXPECT_EQ(CubicFilter::Update(&f, 0.5f, 0.0f, 0.0f), 0);
    EXPECT_EQ(f.position, 10.0f);
    EXPECT_EQ(f.state, CubicFilter::kIdle);
    // The update that arrives still returns 0; the idle status comes from the next one.
    EXPECT_EQ(CubicFilter::Update(&f, 0.5f, 0.0f, 0.0f), CubicFilter::kStatusIdle);
    EXPECT_EQ(f.position, 10.0f);
}

TEST(CubicFilter, SameTargetStaysIdleAndReplanKeepsPlanning)
{
    CubicFilter f;
    f.SetTarget(0.0f);
    EXPECT_EQ(f.state, CubicFilter::kIdle);
    f.replan = 1;
    f.duration = 2.0f;
    f.SetTarget(4.0f);
    CubicFilter::Update(&f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(f.state, CubicFilter::kNewTarget);
    EXPECT_EQ(f.t, 0.25f);
}

TEST(CubicFilter, AccelerationLimitRefitsTheCurve)
{
    CubicFilter f;
    f.duration = 1.0f;
    f.SetTarget(10.0f);
    // Start acceleration 2 c2 = 60 and end acceleration 6 c3 + 2 c2 = -60, both clamped to 20.
    EXPECT_EQ(CubicFilter::Update(&f, 0.0f, 0.0f, 20.0f), 1);
    EXPECT_EQ(f.c2, 10.0f);
    EXPECT_FLOAT_EQ(f.c3, -40.0f / 6.0f);
    CubicFilter g;
    g.duration = 1.0f;
    g.SetTarget(10.0f);
    // The planned accelerations are 60 and -60, so a limit of 100 leaves c2 at 3 x 10 = 30.
    EXPECT_EQ(CubicFilter::Update(&g, 0.0f, 0.0f, 100.0f), 0); // within the limit
    EXPECT_EQ(g.c2, 30.0f);
}

TEST(CubicFilter, SpeedLimitCapsTheTargetVelocity)
{
    CubicFilter f;
    f.duration = 2.0f;
    f.c3 = 0.0f;
    f.c2 = 0.0f;
    f.c1 = 10.0f; // the previous curve ended at 10 units per curve = 5 per second
    f.targetVelocity = 8.0f;
    f.SetTarget(1.0f);
    CubicFilter::Update(&f, 0.0f, 3.0f, 0.0f);
    EXPECT_EQ(f.targetVelocity, 6.0f); // 3 per second over 2 seconds
}

TEST(CubicFilter2, PairMovesBothAxes)
{
    CubicFilter2 p;
    p.x.duration = p.y.duration = 1.0f;
    p.SetTarget(10.0f, -10.0f);
    CubicFilter::Update2(&p, 0.5f);
    float x, y;
    p.GetPosition(&x, &y);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, -5.0f);
    p.GetTarget(&x, &y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, -10.0f);
}

} // namespace
