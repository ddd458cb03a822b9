// The stand-alone performance simulation: gear choice, speed limiter, checkpoints, braking and
// the guards against cars that cannot be measured.
#include "game/vehicle/PerformanceModel.h"
#include "game/vehicle/public/PerformanceMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/attrib/AttribKey.h"
#include "game/engine/TestAttributeDatabase.h"

using namespace Physics::Info;

namespace {

// A curve with a single point at x = 0. The tests rely on it giving the same value at every speed:
// a grip of 1.0 still counts as 1.0 at 60 mph.
TuningCurve Constant(float value)
{
    TuningCurve c;
    const float x = 0.0f;
    c.Set(&x, &value, 1);
    return c;
}

// A plain road car that Build accepts, which the tests then alter one figure at a time. Slots 0
// and 1 of the gear tables hold the negative and the zero ratio, so the first forward gear is
// index 2 (3.2) and the top gear is index 6 (0.9).
EngineTuning SampleEngine()
{
    EngineTuning e;
    const float rpm[] = {1000.0f, 3000.0f, 5000.0f, 7000.0f};
    const float torque[] = {150.0f, 250.0f, 280.0f, 220.0f};
    e.torque.Set(rpm, torque, 4);
    e.gearRatio.Assign({-3.0f, 0.0f, 3.2f, 2.1f, 1.5f, 1.15f, 0.9f});
    e.gearEfficiency.Assign({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
    e.engineBraking.Assign({0.1f, 0.3f});
    e.finalDrive = 3.6f;
    e.redLine = 7000.0f;
    e.maxRpm = 7200.0f;
    e.idleRpm = 1000.0f;
    e.torqueSplit = 0.0f;
    e.tireWidth.Assign({245.0f, 265.0f});
    e.tireAspectRatio.Assign({40.0f, 35.0f});
    e.rimSize.Assign({18.0f, 18.0f});
    return e;
}

// The matching chassis, with the same grip on both axles at every speed. Passing a grip of 0
// leaves drag as the one force that can slow the car, which the braking test uses.
ChassisFigures SampleChassis(float grip = 1.2f)
{
    ChassisFigures c;
    c.mass = 1400.0f;
    c.drag = 0.4f;
    c.downforce0 = 0.1f;
    c.frontGrip = Constant(grip);
    c.rearGrip = Constant(grip);
    c.frontBrake = Constant(1500.0f);
    c.rearBrake = Constant(1000.0f);
    c.yawFactors.Assign({1.0f});
    c.yawControlScale = 1.0f;
    return c;
}

} // namespace

TEST(PerformanceModel, GearForStandstillIsFirstWhateverTheGearbox)
{
    // Vectors, not initializer lists: a list's values live only as long as the statement that
    // made it.
    const std::vector<std::vector<float>> boxes = {{-3.0f, 0.0f, 3.2f, 2.1f, 1.5f}, {-3.0f, 0.0f}, {}};
    for (const auto& box : boxes) {
        EngineTuning e = SampleEngine();
        // The sample's seven ratios stay in values behind the new count. With the box {-3, 0} slot
        // 2 still reads 3.2, so the checks below hold only if the model goes by count and not by
        // what the slots contain.
        e.gearRatio.count = 0;
        for (float ratio : box)
            e.gearRatio.values[e.gearRatio.count++] = ratio;
        PerformanceModel m;
        // The result is not asserted, because two of these boxes have no forward gear; the gear
        // queries have to answer whatever Build returns.
        m.Build(e, SampleChassis());
        EXPECT_EQ(m.GearForSpeed(0.0f), 2);
        // Fewer than three entries means no forward gear. The top gear is then 1 and a moving car
        // gets 1, while standstill still answers 2, so the gear for a speed can lie above TopGear.
        if (box.size() < 3) {
            EXPECT_EQ(m.TopGear(), 1);
            EXPECT_EQ(m.GearForSpeed(20.0f), 1);
        }
    }
    PerformanceModel m;
    ASSERT_TRUE(m.Build(SampleEngine(), SampleChassis()));
    // Starting at first gear makes the loop check two things at once: no speed gives a gear below
    // 2, and a rising speed never gives a lower gear than the one before.
    int previous = 2;
    for (float v = 1.0f; v < 80.0f; v += 1.0f) {
        const int g = m.GearForSpeed(v);
        EXPECT_GE(g, previous) << v;
        previous = g;
    }
    EXPECT_EQ(previous, m.TopGear());
}

TEST(PerformanceModel, SpeedLimiterCapsTheTopSpeedRun)
{
    EngineTuning e = SampleEngine();
    e.speedLimiter.Assign({0.0f, 150.0f});
    // The overall top ratio falls from 0.9 × 3.6 = 3.24 to 0.75 × 2.9 = 2.175, and the drag below
    // from 0.4 to 0.05. That leaves the car room to reach 150 mph, so the limiter is what ends the
    // climb.
    e.gearRatio.Assign({-3.0f, 0.0f, 2.8f, 1.9f, 1.4f, 1.05f, 0.75f});
    e.finalDrive = 2.9f;
    ChassisFigures c = SampleChassis();
    c.drag = 0.05f;
    PerformanceModel m;
    ASSERT_TRUE(m.Build(e, c));
    // A run fills in the entries whose keys are already in the map, so each test inserts the marks
    // it wants first. Speed marks are keyed in mph and hold time and distance.
    Checkpoints speeds{{150.0f, {0.0f, 0.0f}}}, distances;
    const float top = m.AccelerationRun(70.0f, speeds, distances, true, false);
    // The run reports mph while the limiter works in m/s: 150 × 0.44703 = 67.0545. The two rounded
    // factors multiply to about 1.0000016, hence the small tolerances here and on the next check.
    EXPECT_LE(top / 2.23699f, 67.0545f + 1e-3f);
    EXPECT_NEAR(top, 150.0f * 0.44703f * 2.23699f, 1e-3f);
    // A mark that lies exactly on the limiter speed still has to count as reached; a limiter that
    // held the car just short of it would leave the time at 0.
    EXPECT_GT(speeds[150.0f].first, 0.0f);
}

TEST(PerformanceModel, CheckpointsFollowTheRun)
{
    PerformanceModel m;
    ASSERT_TRUE(m.Build(SampleEngine(), SampleChassis()));
    // Distance marks are keyed in metres, 18.288 being 60 feet and 402.335 a quarter mile. Their
    // pairs hold the time and then the speed in mph, unlike the speed marks, whose second value is
    // a distance.
    Checkpoints speeds{{0.0f, {}}, {60.0f, {}}, {100.0f, {}}}, distances{{18.288f, {}}, {402.335f, {}}};
    m.AccelerationRun(0.0f, speeds, distances, false, false);
    // The 0 mph checkpoint is written in the first step: time 0, the distance of that step.
    EXPECT_EQ(speeds[0.0f].first, 0.0f);
    EXPECT_GT(speeds[0.0f].second, 0.0f);
    EXPECT_LT(speeds[0.0f].second, 0.125f * 5.0f);
    EXPECT_GT(speeds[60.0f].first, 2.0f);
    EXPECT_GT(speeds[100.0f].first, speeds[60.0f].first);
    EXPECT_GT(distances[402.335f].first, distances[18.288f].first);
    EXPECT_GT(distances[402.335f].second, 60.0f);
}

TEST(PerformanceModel, BrakingWithoutGripSlowsByDragAlone)
{
    PerformanceModel m;
    ASSERT_TRUE(m.Build(SampleEngine(), SampleChassis(0.0f)));
    // The mark lies above the starting speed, so it is already met after the first step and the
    // run ends there. That makes the result small enough to work out by hand below.
    Checkpoints speeds{{100.0f, {}}};
    m.BrakingRun(60.0f, speeds);
    const float v = 60.0f * 0.44703f;
    // One step of 0.1 s under drag alone: v = 26.82 m/s gives a force of about 287.8, a
    // deceleration of about 0.206 and a new speed of about 26.80. The distance uses this new
    // speed, about 2.68 m, while the recorded time is still that of the step's start, 0.
    const float next = v - (0.4f * v * v) / 1400.0f * 0.1f;
    EXPECT_EQ(speeds[100.0f].first, 0.0f);
    EXPECT_FLOAT_EQ(speeds[100.0f].second, next * 0.1f);
    // With grip the car stops; several checkpoints are written when the speed reaches the smallest.
    PerformanceModel gripping;
    ASSERT_TRUE(gripping.Build(SampleEngine(), SampleChassis()));
    // Both marks are filled in the step that reaches 0, so the 5 mph entry holds the time and
    // distance of the full stop and not of the moment the car passed 5 mph.
    Checkpoints stops{{0.0f, {}}, {5.0f, {}}};
    gripping.BrakingRun(60.0f, stops);
    EXPECT_GT(stops[0.0f].first, 1.0f);
    EXPECT_EQ(stops[0.0f], stops[5.0f]);
    Checkpoints none;
    gripping.BrakingRun(60.0f, none); // an empty map runs no step
}

TEST(PerformanceModel, CarsThatCannotBeMeasuredStayUnmeasured)
{
    // The change is a plain function pointer, so the lambdas below must not capture anything.
    struct Case {
        const char* name;
        void (*change)(EngineTuning&, ChassisFigures&);
    };
    // Each case spoils one figure of a car that is otherwise measurable. The wheel radius comes
    // from the rim and from width times aspect ratio, so emptying the widths and rims takes away
    // both parts even though the aspect ratios stay.
    const Case cases[] = {
        {"zero mass", [](EngineTuning&, ChassisFigures& c) { c.mass = 0.0f; }},
        {"zero wheel radius", [](EngineTuning& e, ChassisFigures&) { e.tireWidth.Assign({}), e.rimSize.Assign({}); }},
        {"red line at idle", [](EngineTuning& e, ChassisFigures&) { e.redLine = e.idleRpm; }},
        {"zero yaw_control_scale", [](EngineTuning&, ChassisFigures& c) { c.yawControlScale = 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTuning e = SampleEngine();
        ChassisFigures ch = SampleChassis();
        c.change(e, ch);
        PerformanceModel m;
        EXPECT_FALSE(m.Build(e, ch));
        // The entry starts at zero and must still be zero after the run. A caller that ignores the
        // result of Build therefore reads an unfilled mark, and the checks for finite values make
        // sure no division by zero leaks out as infinity or NaN.
        Checkpoints speeds{{60.0f, {}}}, distances;
        const float out = m.AccelerationRun(10.0f, speeds, distances, true, false);
        EXPECT_TRUE(std::isfinite(out));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the angle brackets and braces.
        EXPECT_EQ(speeds[60.0f], (std::pair<float, float>{0.0f, 0.0f}));
        EXPECT_TRUE(std::isfinite(m.EngineBrakingForce(20.0f)));
    }
}

TEST(PerformanceModel, LongTablesKeepTheirFirstEntries)
{
    EngineTuning e = SampleEngine();
    // Two entries more than the model keeps, with a clearly different value. If either 0.9 took
    // part, the forces would differ from those of the three-entry reference; Build still succeeds
    // and reports the cut through WasTruncated.
    e.engineBraking.Assign({0.2f, 0.2f, 0.2f, 0.9f, 0.9f});
    PerformanceModel m;
    ASSERT_TRUE(m.Build(e, SampleChassis()));
    EXPECT_TRUE(m.WasTruncated());
    EngineTuning three = SampleEngine();
    three.engineBraking.Assign({0.2f, 0.2f, 0.2f});
    PerformanceModel reference;
    ASSERT_TRUE(reference.Build(three, SampleChassis()));
    EXPECT_FALSE(reference.WasTruncated());
    // Exact equality is fair here, since both models end up with the same table and go through the
    // same arithmetic.
    for (float v : {5.0f, 20.0f, 40.0f})
        EXPECT_EQ(m.EngineBrakingForce(v), reference.EngineBrakingForce(v)) << v;
    // An empty table is not a reason to refuse the car: it builds and simply has no engine
    // braking.
    EngineTuning empty = SampleEngine();
    empty.engineBraking.Assign({});
    PerformanceModel none;
    ASSERT_TRUE(none.Build(empty, SampleChassis()));
    EXPECT_EQ(none.EngineBrakingForce(20.0f), 0.0f);
}

namespace {

struct RecordField {
    const char* name;
    std::vector<float> values; // one value: a scalar
};

// A car_tuning record in a test database: every field a float or a float array in the layout.
class TuningRecord {
public:
    // Works in three steps: lay out the fields, register the class and its default collection,
    // then write the values at the offsets of the layout. Every field needs at least one value,
    // because a scalar is read from values[0].
    explicit TuningRecord(const std::vector<RecordField>& fields)
    {
        const uint32_t cls = Attrib::StringToKey("car_tuning");
        std::vector<TestAttributeDatabase::Field> layout;
        uint16_t offset = 0;
        for (const RecordField& f : fields) {
            // The gear ratios count as an array even if a test gives a single one; for the other
            // fields the number of values decides.
            const bool array = f.values.size() > 1 || std::string(f.name) == "gear_ratio";
            layout.push_back({Attrib::StringToKey(f.name), offset, uint16_t(array ? 32 : 0)});
            // An array takes 8 bytes plus room for 32 floats, 136 in all, and a scalar takes 4.
            // With the fields below, speed_limiter sits at 0 and front_toe_angle at 136. A list of
            // more than 32 values would not fit.
            offset = uint16_t(offset + (array ? 8 + 4 * 32 : 4));
        }
        db.AddClass(cls, layout);
        Attrib::Collection* c = db.AddCollection(cls, Attrib::kDefaultCollectionKey);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (layout[i].maxCount > 0)
                TestAttributeDatabase::SetArray(c, layout[i].offset, fields[i].values);
            else
                TestAttributeDatabase::SetValue(c, layout[i].offset, fields[i].values[0]);
        }
        instance = Attrib::Instance(c, nullptr);
    }
    // The instance refers to a collection that belongs to db, so it is let go while db still
    // exists. Declaring it after db keeps the same order when the members are destroyed.
    ~TuningRecord() { instance = Attrib::Instance(); }

    TestAttributeDatabase db;
    Attrib::Instance instance;
};

// The same car as SampleEngine, written as a record. Curves are stored as x and y in turn, so
// torque reads 150 at 1000 rpm, 250 at 3000 and so on. A limiter of 0 mph means no limit, and a
// mass of 0 makes the car unmeasurable.
std::vector<RecordField> RecordFields(float mass, float limiterMph = 0.0f)
{
    return {
        {"speed_limiter", {0.0f, limiterMph}},
        {"front_toe_angle", {0, 0.1f, 100, 0.3f}},
        {"spring_rate", {50, 60}},
        {"torque", {1000, 150, 3000, 250, 5000, 280, 7000, 220}},
        {"gear_ratio", {-3.0f, 0, 3.2f, 2.1f, 1.5f, 1.15f, 0.9f}},
        {"gear_efficiency", {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}},
        {"engine_braking", {0.1f, 0.3f}},
        {"final_drive", {3.6f}},
        {"red_line", {7000}},
        {"idle_rpm", {1000}},
        {"tire_width", {245, 265}},
        {"tire_aspect_ratio", {40, 35}},
        {"rim_size", {18, 18}},
        {"mass", {mass}},
        {"drag_coefficient", {0.4f}},
        {"downforce", {0, 0.1f, 100, 0.3f}},
        {"tire_grip", {0, 1.2f, 200, 1.1f}},
        {"brake_torque", {0, 1500, 200, 1400}},
        {"upshift_throttle", {0, 0, 0.25f, 1}},
        {"yaw_control", {1.0f, 0.9f}},
        {"yaw_control_scale", {1.0f}},
    };
}

} // namespace

TEST(PerformanceMeasurements, RecordsAreMeasuredOrReportedUnmeasured)
{
    {
        TuningRecord car(RecordFields(1400.0f));
        float top = 0, time = 0, mph = 0, distance = 0;
        ASSERT_TRUE(TopSpeed(car.instance, &top));
        EXPECT_GT(top, 100.0f);
        ASSERT_TRUE(TimeAndSpeedAtDistance(car.instance, 0.0f, 402.335f, &time, &mph));
        EXPECT_GT(time, 5.0f);
        EXPECT_GT(mph, 60.0f);
        float t60 = 0;
        // The order of the outputs differs between these calls: distance comes before time here,
        // but time before distance in StoppingTimeAndDistance.
        ASSERT_TRUE(TimeAndDistanceToSpeed(car.instance, 0.0f, 60.0f, &distance, &t60));
        EXPECT_GT(t60, 1.0f);
        EXPECT_LT(t60, time);
        ASSERT_TRUE(StoppingTimeAndDistance(car.instance, 60.0f, &time, &distance));
        EXPECT_GT(time, 1.0f);
        EXPECT_GT(distance, 10.0f);
        // At 0 mph the grip curve gives 1.2 for both axles, and the first yaw factor over the
        // scale is 1.0 / 1.0, so the front axle counts in full.
        EXPECT_NEAR(LateralGripAtSpeed(car.instance, 0.0f), (1.2f + 1.2f) * 0.5f, 1e-5f);
    }
    {
        TuningRecord weightless(RecordFields(0.0f));
        // The outputs start at -1 so that the zeros expected below prove the functions write them
        // even when they return false.
        float top = -1, time = -1, distance = -1;
        EXPECT_FALSE(TopSpeed(weightless.instance, &top));
        EXPECT_EQ(top, 0.0f);
        EXPECT_FALSE(StoppingTimeAndDistance(weightless.instance, 60.0f, &time, &distance));
        EXPECT_EQ(time, 0.0f);
        EXPECT_EQ(distance, 0.0f);
        EXPECT_EQ(LateralGripAtSpeed(weightless.instance, 30.0f), 0.0f);
    }
}

TEST(PerformanceCornering, GripAndCorneringSpeed)
{
    ChassisFigures c = SampleChassis();
    c.downforce0 = 0.0f;
    c.rearGrip = Constant(1.0f);
    c.frontGrip = Constant(1.2f);
    c.yawFactors.Assign({1.0f, 0.5f});
    c.yawControlScale = 2.0f;
    PerformanceModel m;
    ASSERT_TRUE(m.Build(SampleEngine(), c));
    // Band 0 (below 20 mph) uses factor 1; bands beyond the last factor use the last one.
    std::map<float, float> grip{{0.0f, 0.0f}, {5.0f, 0.0f}, {60.0f, 0.0f}};
    m.LateralGrip(grip);
    // The rear grip and the front grip times factor over scale are averaged: (1.0 + 1.2 × 1 / 2) /
    // 2 = 0.8. At 60 mph the band is 60 / 20 = 3, past the last factor, so 0.5 applies and the
    // result is 0.65.
    EXPECT_FLOAT_EQ(grip[0.0f], (1.0f + 1.2f * 1.0f / 2.0f) * 0.5f);
    EXPECT_FLOAT_EQ(grip[60.0f], (1.0f + 1.2f * 0.5f / 2.0f) * 0.5f);
    for (float k : {0.005f, 0.025f, 0.1f}) {
        const float v = m.CorneringSpeed(k);
        // Without downforce the speed is sqrt(mu1 g / k), mu1 from the band of the first estimate.
        const float w = std::sqrt(9.81f / k);
        // The band comes from w / 20. For k = 0.005, w is about 44.3 and the factor 0.5, giving a
        // speed of about 35.7; for k = 0.025, w is about 19.8, just inside band 0, giving about
        // 17.7.
        const float mu1 = (1.0f + 1.2f * (w / 20.0f >= 1.0f ? 0.5f : 1.0f) / 2.0f) * 0.5f;
        EXPECT_NEAR(v, std::sqrt(mu1 * 9.81f / k), 1e-3f) << k;
    }
    // No yaw factors: the front axle adds nothing (never a read before the table).
    c.yawFactors.Assign({});
    PerformanceModel bare;
    ASSERT_TRUE(bare.Build(SampleEngine(), c));
    std::map<float, float> rear{{10.0f, 0.0f}};
    bare.LateralGrip(rear);
    EXPECT_FLOAT_EQ(rear[10.0f], 0.5f);
}

TEST(PerformanceCornering, CornerTimeIsFiniteAndSpeedsNeverFall)
{
    PerformanceModel m;
    ASSERT_TRUE(m.Build(SampleEngine(), SampleChassis()));
    const float apex = m.CorneringSpeed(0.025f);
    float t = 0, v = 0;
    m.SegmentTime(apex, 0.025f, 0.005f, 200.0f, &t, &v, true);
    EXPECT_GE(v, apex);
    EXPECT_GT(t, 0.0f);
    // Since the speed never falls below the apex speed, covering the 200 at that constant speed is
    // the slowest possible case.
    EXPECT_LT(t, 200.0f / apex);
    float t2 = 0, v2 = 0;
    m.SegmentTime(apex, 0.025f, 0.0033333f, 300.0f, &t2, &v2, false);
    EXPECT_GE(v2, apex);
    // The composite run is the two legs above put together, both starting from the apex speed: the
    // first 200 with the braking flag set, and the remaining 500 - 200 = 300 without it.
    EXPECT_NEAR(m.CompositeRun(0.005f, 0.025f, 0.0033333f, 200.0f, 500.0f), t + t2, 1e-4f);
    // Using all the grip for cornering leaves drag alone when braking and nothing when driving.
    EXPECT_FLOAT_EQ(m.NetForce(30.0f, 1.0f, true), 0.4f * 900.0f);
    EXPECT_EQ(m.NetForce(30.0f, 1.0f, false), 0.0f);
}

TEST(PerformanceMeasurements, AllValuesOfARecordAndTheBootRanges)
{
    {
        TuningRecord car(RecordFields(1400.0f));
        PerformanceTable t;
        ASSERT_TRUE(MeasurePerformance(car.instance, t));
        EXPECT_GT(t.v[0], t.v[1]);
        EXPECT_GT(t.v[10], 100.0f);
        EXPECT_GT(t.v[6], t.v[5]);
        EXPECT_GT(t.v[14], 0.0f);
        EXPECT_EQ(t.v[34], 1400.0f);
        EXPECT_GT(t.v[30], 0.0f);
        EXPECT_FLOAT_EQ(t.v[35], 1400.0f / t.v[30]);
        EXPECT_GT(t.v[31], t.v[33]);
        // This is 0.16, the value 30 percent of the way along a curve that rises from 0.1 to 0.3.
        // Both front_toe_angle and downforce carry such points in the record.
        EXPECT_FLOAT_EQ(t.v[17], 0.1f + 0.2f * 0.3f);
        // The sum of the two spring rates, 50 + 60.
        EXPECT_EQ(t.v[26], 110.0f);
        EXPECT_EQ(t.v[16], 0.4f);
        // The boot pass skips a level that cannot be measured; one car sets every range to a point.
        PerformanceRanges ranges;
        EXPECT_EQ(BuildPerformanceRanges({car.instance, Attrib::Instance()}, {}, ranges), 1);
        EXPECT_TRUE(ranges.IsReady());
        EXPECT_EQ(ranges.Get(0, 10).low, t.v[10]);
        EXPECT_EQ(ranges.Get(0, 10).high, t.v[10]);
    }
    {
        // A car held below 150 mph reports 50 s for the 70-150 run.
        TuningRecord slow(RecordFields(1400.0f, 120.0f));
        PerformanceTable s;
        ASSERT_TRUE(MeasurePerformance(slow.instance, s));
        EXPECT_EQ(s.v[2], 50.0f);
        EXPECT_NEAR(s.v[10], 120.0f, 0.01f);
    }
}

TEST(PerformanceMeasurements, TheBootPassIsRegisteredAndRatesNothingWithoutCars)
{
    // The vehicle library registers its pass; without a database there is no car to rate.
    EXPECT_EQ(Physics::Info::RunBootRatingPass(), 0);
    EXPECT_EQ(Physics::Info::GetBootRatingCount(), 0);
    // Ready means that the pass has run, not that it found a car, so this check depends on the
    // call to RunBootRatingPass above.
    EXPECT_TRUE(Physics::Info::GlobalPerformanceRanges().IsReady());
}
