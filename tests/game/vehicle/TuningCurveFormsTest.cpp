// The forms a car_tuning curve is stored in: a `Curve` value and an `AxlePairCurve` (front and rear
// curves apart) read as the same splines the car evaluates, an array of two `Curve` values gives
// the front and the rear axle, and the older x, y float pairs still read; a curve in `Curve` form
// no longer reads as empty, so the engine makes torque from it; scaling a stored curve by a
// factor changes its values and keeps its positions.
#include "game/vehicle/EngineTuning.h"

#include "game/vehicle/ChassisSplineWheel.h"

#include "game/core/attrib/CurveTypes.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/Curve.h"
#include "game/physics/TuningSliders.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using attribtest::Key;

// A curve through raw points, its arrays kept by this holder.
struct TcfPoints {
    float x[8] = {}, y[8] = {}, y2[8] = {};
    Curve curve;
    TcfPoints(std::vector<float> positions, std::vector<float> values)
    {
        bCurveRange range{};
        EXPECT_TRUE(bCurveFromPoints(values.data(), positions.data(), int(positions.size()), &range, x, y, y2, 8));
        curve.Attach(range, x, y, y2, int(positions.size()));
    }
};

class TuningCurveFormsTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {{"int32_t", 4},
                                                  {"float", 4},
                                                  {"Curve", Attrib::kCurveValueSize},
                                                  {"AxlePairCurve", Attrib::kAxlePairCurveValueSize}};
        ASSERT_NE(Attrib::Database::Create(4, types, uint32_t(std::size(types))), nullptr);
        mClass = MakeClass("car_tuning",
                           Sorted({Def("torque", "Curve", 0x00), Def("tire_grip", "AxlePairCurve", 0x00),
                                   Def("brake_torque", "Curve", 0x01), Def("camber", "float", 0x01),
                                   Def("downforce", "Curve", 0x00), Def("antiroll_rate", "AxlePairCurve", 0x00)}),
                           0);
        mTuning = Attrib::Collection::CreateDynamic(mClass, nullptr, Key("test_car"), 8);
        ASSERT_NE(mTuning, nullptr);
    }
    void TearDown() override
    {
        if (mTuning != nullptr)
            mTuning->Release();
        DropEverything();
        AttribFixture::TearDown();
    }
    static Attrib::Definition Def(const char* name, const char* type, uint8_t flags)
    {
        const uint16_t size = std::string(type) == "Curve"           ? uint16_t(Attrib::kCurveValueSize)
                              : std::string(type) == "AxlePairCurve" ? uint16_t(Attrib::kAxlePairCurveValueSize)
                                                                     : uint16_t(4);
        return Attrib::Definition{Key(name), Key(type), 0, size, 0, flags, 0};
    }
    static std::vector<Attrib::Definition> Sorted(std::vector<Attrib::Definition> defs)
    {
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        return defs;
    }
    // Element i of a curve-typed attribute of the collection, copied in through the type.
    void PutCurve(const char* name, uint32_t count, uint32_t i, const void* value)
    {
        if (!Attrib::Instance(mTuning, nullptr).Get(Key(name)).IsValid()) {
            ASSERT_TRUE(mTuning->Add(Key(name), count));
        }
        const Attrib::Instance inst(mTuning, nullptr); // the attribute reads through it
        const Attrib::Attribute a = inst.Get(Key(name));
        void* p = a.GetElementPointer(i);
        ASSERT_NE(p, nullptr);
        a.GetTypeDesc().Copy(p, value);
    }
    void PutFloats(const char* name, const std::vector<float>& values)
    {
        ASSERT_TRUE(mTuning->Add(Key(name), uint32_t(values.size())));
        const Attrib::Instance inst(mTuning, nullptr);
        const Attrib::Attribute a = inst.Get(Key(name));
        for (uint32_t i = 0; i < values.size(); ++i)
            std::memcpy(a.GetElementPointer(i), &values[i], 4);
    }

    Attrib::Class* mClass = nullptr;
    Attrib::Collection* mTuning = nullptr;
};

TEST_F(TuningCurveFormsTest, ACurveValueReadsAsTheSplineItHoldsAndTheEngineMakesTorqueFromIt)
{
    TcfPoints torque({1000, 3000, 5000, 7000}, {150, 250, 280, 220});
    PutCurve("torque", 1, 0, &torque.curve);
    const Attrib::Instance record(mTuning, nullptr);
    const TuningCurve read = ReadTuningCurve(record, "torque");
    ASSERT_FALSE(read.IsEmpty());
    for (float rpm : {1000.0f, 2000.0f, 4200.0f, 7000.0f, 9000.0f})
        EXPECT_FLOAT_EQ(read.GetValue(rpm), torque.curve.GetValue(rpm)) << rpm;
    EngineTuning engine;
    ReadEngineTuning(record, &engine);
    EXPECT_NEAR(engine.torque.GetValue(5000.0f), 280.0f, 1e-3f);
}

// The engine's reader keeps each key's node, and whether it holds a curve value, between ticks:
// its first and later reads of a record with curve values give the splines a fresh look-up gives.
TEST_F(TuningCurveFormsTest, TheEnginesKeptReaderReadsCurveValuesAsAFreshLookUpDoes)
{
    TcfPoints torque({1000, 3000, 5000, 7000}, {150, 250, 280, 220});
    PutCurve("torque", 1, 0, &torque.curve);
    const Attrib::Instance record(mTuning, nullptr);
    EngineTuningReader reader;
    EngineTuning plain, first, later;
    ReadEngineTuning(record, &plain);
    reader.Read(record, &first);
    reader.Read(record, &later);
    for (const EngineTuning* t : {&first, &later}) {
        ASSERT_FALSE(t->torque.IsEmpty());
        for (float rpm : {1000.0f, 2000.0f, 4200.0f, 7000.0f})
            EXPECT_EQ(t->torque.GetValue(rpm), plain.torque.GetValue(rpm)) << rpm;
        EXPECT_NEAR(t->torque.GetValue(5000.0f), 280.0f, 1e-3f);
        EXPECT_EQ(std::memcmp(t, &plain, sizeof plain), 0);
    }
}

TEST_F(TuningCurveFormsTest, FrontAndRearCurvesOfAPairReadApart)
{
    struct Case {
        const char* name;
        bool pair; // an AxlePairCurve; else an array of two Curve values
    };
    TcfPoints front({0, 100, 200}, {1.2f, 1.1f, 1.0f}), rear({0, 200}, {0.9f, 1.4f});
    Attrib::AxlePairCurve grip;
    grip.Front.Clone(front.curve);
    grip.Rear.Clone(rear.curve);
    PutCurve("tire_grip", 1, 0, &grip);
    PutCurve("brake_torque", 2, 0, &front.curve);
    PutCurve("brake_torque", 2, 1, &rear.curve);
    const Attrib::Instance record(mTuning, nullptr);
    for (const Case& c : {Case{"tire_grip", true}, Case{"brake_torque", false}}) {
        SCOPED_TRACE(c.name);
        TuningCurve axles[2];
        ReadTuningCurvePair(record, c.name, axles);
        for (float mph : {0.0f, 50.0f, 150.0f, 200.0f}) {
            EXPECT_FLOAT_EQ(axles[0].GetValue(mph), front.curve.GetValue(mph)) << mph;
            EXPECT_FLOAT_EQ(axles[1].GetValue(mph), rear.curve.GetValue(mph)) << mph;
        }
        EXPECT_NE(axles[0].GetValue(200.0f), axles[1].GetValue(200.0f));
        // The single read of a pair is its front.
        EXPECT_FLOAT_EQ(ReadTuningCurve(record, c.name).GetValue(150.0f), front.curve.GetValue(150.0f));
    }
}

TEST_F(TuningCurveFormsTest, OneCurveOrOldFloatPairsServeBothAxles)
{
    TcfPoints downforce({0, 100}, {0.1f, 0.3f});
    PutCurve("downforce", 1, 0, &downforce.curve);
    PutFloats("camber", {0.0f, -1.0f, 200.0f, -2.0f});
    const Attrib::Instance record(mTuning, nullptr);
    TuningCurve d[2], c[2];
    ReadTuningCurvePair(record, "downforce", d);
    ReadTuningCurvePair(record, "camber", c);
    for (int a = 0; a < 2; ++a) {
        EXPECT_FLOAT_EQ(d[a].GetValue(50.0f), downforce.curve.GetValue(50.0f)) << a;
        EXPECT_FLOAT_EQ(c[a].GetValue(0.0f), -1.0f) << a;
        EXPECT_FLOAT_EQ(c[a].GetValue(200.0f), -2.0f) << a;
    }
    TuningCurve none[2];
    ReadTuningCurvePair(record, "no_such_curve", none);
    EXPECT_TRUE(none[0].IsEmpty());
    EXPECT_TRUE(none[1].IsEmpty());
}

// A slider factor of 1.3 on the curve through (0, 1.2) and (200, 1.0): its samples (held over the
// curve's value range, 1 at x 0 and 0 at x 200) scale to 1.3 and 0 with the ranges kept, so the car
// reads 1.0 + 1.3 x 0.2 = 1.26 at 0 and 1.0 at 200, and the positions stay at 0 and 200 (an x, y
// float list scaled as plain floats would have moved the second point to 260).
TEST_F(TuningCurveFormsTest, ScalingAStoredCurveKeepsItsPositions)
{
    TcfPoints grip({0, 200}, {1.2f, 1.0f});
    Curve scaled;
    Physics::Upgrades::ScaledCurve(grip.curve, 1.3f, scaled);
    PutCurve("downforce", 1, 0, &scaled);
    const TuningCurve read = ReadTuningCurve(Attrib::Instance(mTuning, nullptr), "downforce");
    EXPECT_FLOAT_EQ(read.FirstX(), 0.0f);
    EXPECT_FLOAT_EQ(read.LastX(), 200.0f);
    EXPECT_NEAR(read.GetValue(0.0f), 1.26f, 1e-5f);
    EXPECT_NEAR(read.GetValue(200.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(read.GetValue(100.0f), 1.0f + 0.65f * 0.2f, 1e-5f);
}

// The axles of a chassis read their own halves of a front/rear value: anti-roll 100 lb/in at the
// front and 60 at the rear give the two axles different stiffnesses.
TEST_F(TuningCurveFormsTest, EachAxleOfAChassisTakesItsOwnCurveOfAPair)
{
    TcfPoints front({0, 200}, {100.0f, 100.0f}), rear({0, 200}, {60.0f, 60.0f});
    Attrib::AxlePairCurve antiroll;
    antiroll.Front.Clone(front.curve);
    antiroll.Rear.Clone(rear.curve);
    PutCurve("antiroll_rate", 1, 0, &antiroll);
    const Attrib::Instance record(mTuning, nullptr);
    SplineWheel::Tuning tuning;
    tuning.Read(&record);
    EXPECT_NEAR(tuning.AxleAt(0, 50.0f).antiroll, 100.0f * SplineWheel::kLbPerInToNPerM, 1e-2f);
    EXPECT_NEAR(tuning.AxleAt(1, 50.0f).antiroll, 60.0f * SplineWheel::kLbPerInToNPerM, 1e-2f);
}

// A stored curve whose samples are not numbers reads as empty rather than as a spline of NaN.
TEST_F(TuningCurveFormsTest, ACurveWithNonFiniteSamplesReadsEmpty)
{
    TcfPoints bad({0, 100}, {1.0f, 2.0f});
    bad.y[1] = std::numeric_limits<float>::quiet_NaN();
    PutCurve("downforce", 1, 0, &bad.curve);
    EXPECT_TRUE(ReadTuningCurve(Attrib::Instance(mTuning, nullptr), "downforce").IsEmpty());
}

} // namespace
