// The rating of a car record within its class (reference levels, stored values, clamping, bars
// and tiers from game data), the boot pass reading the weights and thresholds, and matching a
// target rating by blending a car's levels category by category.
#include "game/vehicle/public/PerformanceMeasure.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoRatings.h"
#include "game/core/attrib/Vault.h"

#include "game/physics/CarUpgrades.h"
#include "game/physics/UpgradeBlend.h"
#include "game/vehicle/EngineTuning.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using namespace Physics::Info;
using attribtest::Key;
namespace Up = Physics::Upgrades;

namespace {

struct Field {
    const char* name;
    std::vector<float> values; // one value: a scalar
};

// A measurable car: torque scaled by `power`, the given mass and front spring rate.
std::vector<Field> Fields(float mass, float power, float spring)
{
    std::vector<float> torque = {1000, 150, 3000, 250, 5000, 280, 7000, 220};
    for (size_t i = 1; i < torque.size(); i += 2)
        torque[i] *= power;
    return {
        {"torque", torque},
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
        {"yaw_control", {1.0f, 0.9f}},
        {"yaw_control_scale", {1.0f}},
        {"spring_rate", {spring, 60}},
    };
}

Attrib::Definition D(uint32_t key, const char* type, uint16_t offset, uint16_t size, uint8_t flags,
                     uint16_t maxCount = 0)
{
    return Attrib::Definition{key, Key(type), offset, size, maxCount, flags, 0};
}

class RatingTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        static const Attrib::TypeSetup types[] = {{"float", 4},
                                                  {"int32_t", 4},
                                                  {"Attrib::RefSpec", 12},
                                                  {"uint8_t", 1},
                                                  {"PerformanceRatingWeight", 12},
                                                  {"PerformanceValue", 8},
                                                  {"PhysicsUpgrade", 12},
                                                  {"PerformanceRange", 12}};
        ASSERT_NE(Attrib::Database::Create(16, types, uint32_t(std::size(types))), nullptr);
        std::vector<Attrib::Definition> tuning;
        uint16_t offset = 0;
        for (const Field& f : Fields(0, 0, 0)) {
            const bool array = f.values.size() > 1 || std::string(f.name) == "gear_ratio";
            mOffsets.push_back(offset);
            tuning.push_back(D(Key(f.name), "float", offset, 4, array ? 0x03 : 0x02, array ? 32 : 0));
            offset = uint16_t(offset + (array ? 8 + 4 * 32 : 4));
        }
        Class(Up::Keys::CarTuning(), tuning, offset);
        Class(Up::Keys::PVehicle(),
              {D(Up::Keys::CarTuning(), "Attrib::RefSpec", 0, 12, 0x21),
               D(RatingVehicleKeys::ClampFlag(), "uint8_t", 0, 1, 0x00),
               D(RatingVehicleKeys::Enabled(), "uint8_t", 0, 1, 0x00),
               D(RatingVehicleKeys::StoredValues(), "PerformanceValue", 0, 8, 0x01)},
              0);
        Class(Up::Keys::kPhysicsUpgradeSet, {D(Up::BlendKeys::PhysicsUpgrades(), "PhysicsUpgrade", 0, 12, 0x01)}, 0);
        Class(RatingDataKeys::WeightClass(), {D(RatingDataKeys::Weights(), "PerformanceRatingWeight", 0, 12, 0x01)},
              0);
        Class(RatingDataKeys::TierClass(), {D(RatingDataKeys::Thresholds(), "float", 0, 4, 0x01)}, 0);
        Class(RangeDataKeys::RangeClass(), {D(RangeDataKeys::Ranges(), "PerformanceRange", 0, 12, 0x01)}, 0);
        mSlow = Level("slow", Fields(1600.0f, 0.8f, 40.0f));
        mFast = Level("fast", Fields(1300.0f, 1.2f, 50.0f));
        mFaster = Level("faster", Fields(1100.0f, 1.6f, 55.0f));
    }
    void TearDown() override
    {
        GlobalPerformanceRanges() = PerformanceRanges{};
        SetUseStoredPerformance(false);
        SetMeasureRangesAtBoot(true);
        Up::SetReportSink(nullptr);
        for (Attrib::Collection* c : mOwned)
            c->Release();
        AttribFixture::TearDown();
    }

    void Class(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        mDefinitions.push_back(defs);
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = mDefinitions.back().data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        ASSERT_TRUE(Attrib::Database::Get()->AddClass(c));
    }
    Attrib::Collection* Dynamic(uint32_t cls, uint32_t key)
    {
        Attrib::Collection* c =
            Attrib::Collection::CreateDynamic(Attrib::Database::Get()->GetClass(cls), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        mOwned.push_back(c);
        return c;
    }
    Attrib::Collection* Level(const char* name, const std::vector<Field>& fields)
    {
        Attrib::Collection* c = Dynamic(Up::Keys::CarTuning(), Key(name));
        auto* layout = static_cast<uint8_t*>(c->GetLayout());
        for (size_t i = 0; i < fields.size(); ++i) {
            const bool array = fields[i].values.size() > 1 || std::string(fields[i].name) == "gear_ratio";
            if (array) {
                auto* a = reinterpret_cast<Attrib::Array*>(layout + mOffsets[i]);
                EXPECT_TRUE(a->SetCount(uint32_t(fields[i].values.size())));
                std::memcpy(a->Data(), fields[i].values.data(), 4 * fields[i].values.size());
            } else {
                std::memcpy(layout + mOffsets[i], &fields[i].values[0], 4);
            }
        }
        return c;
    }
    // A pvehicle whose car_tuning array names the levels in order.
    Attrib::Collection* Vehicle(const char* name, const std::vector<Attrib::Collection*>& levels)
    {
        Attrib::Collection* c = Dynamic(Up::Keys::PVehicle(), Key(name));
        EXPECT_TRUE(c->Add(Up::Keys::CarTuning(), uint32_t(levels.size())));
        for (size_t i = 0; i < levels.size(); ++i)
            static_cast<Attrib::RefSpec*>(c->GetAttributePointer(Up::Keys::CarTuning(), uint32_t(i)))
                ->SetKeys(Up::Keys::CarTuning(), levels[i]->GetKey());
        return c;
    }
    template <class T>
    void Array(Attrib::Collection* c, uint32_t key, const std::vector<T>& elements)
    {
        ASSERT_TRUE(c->Add(key, uint32_t(elements.size())));
        for (size_t i = 0; i < elements.size(); ++i)
            std::memcpy(c->GetAttributePointer(key, uint32_t(i)), &elements[i], sizeof(T));
    }
    static float Float(const Attrib::Instance& i, const char* name)
    {
        const auto* p = static_cast<const float*>(i.GetAttributePointer(Key(name), 0));
        return p ? *p : -1.0f;
    }
    // The class ranges from the two references, as the boot pass sets them.
    void Ranges()
    {
        const std::vector<Attrib::Instance> levels = {Attrib::Instance(mSlow, nullptr), Attrib::Instance(mFast, nullptr)};
        ASSERT_EQ(BuildPerformanceRanges(levels, GlobalPerformanceRanges().GetWeights(), GlobalPerformanceRanges()), 2);
    }

    struct Weight {
        uint32_t index;
        uint8_t invert, pad[3] = {};
        float weight;
    };
    struct Range {
        uint32_t index;
        float low, high;
    };
    struct Stored {
        uint32_t index;
        float value;
    };
    struct Upgrade {
        uint32_t cls, attribute;
        float power;
    };

    std::list<std::vector<Attrib::Definition>> mDefinitions;
    std::vector<uint16_t> mOffsets;
    std::vector<Attrib::Collection*> mOwned;
    Attrib::Collection *mSlow = nullptr, *mFast = nullptr, *mFaster = nullptr;
};

} // namespace

TEST_F(RatingTest, BootPassReadsWeightsAndTiersFromGameData)
{
    // Rating 36 weighs top speed twice and the inverted 0-60 score once; 37 has one entry.
    Array<Weight>(Dynamic(RatingDataKeys::WeightClass(), RatingDataKeys::WeightList(0)), RatingDataKeys::Weights(),
                  {{10, 0, {}, 2.0f}, {1, 1, {}, 1.0f}, {99, 0, {}, 5.0f}});
    Array<Weight>(Dynamic(RatingDataKeys::WeightClass(), RatingDataKeys::WeightList(1)), RatingDataKeys::Weights(),
                  {{34, 0, {}, 1.0f}});
    Array<float>(Dynamic(RatingDataKeys::TierClass(), RatingDataKeys::TierList(0)), RatingDataKeys::Thresholds(),
                 {0.3f, 0.7f});
    Vehicle("default", {mSlow, mSlow, mFast}); // the template record is left out
    Vehicle("coupe", {mSlow, mSlow, mFast});
    Vehicle("short", {mSlow}); // no levels 1 and 2
    EXPECT_EQ(RunBootRatingPass(), 2);

    const PerformanceRanges& r = GlobalPerformanceRanges();
    ASSERT_EQ(r.GetWeights()[0].size(), 2u); // index 99 skipped
    EXPECT_TRUE(r.GetWeights()[0][1].invert);
    EXPECT_EQ(r.GetWeights()[1][0].index, 34);
    EXPECT_TRUE(r.GetWeights()[2].empty());
    // The slow car scores 0 on top speed and, inverted, 1 on 0-60: (0 + 1) / 3; the fast one 2 / 3.
    EXPECT_NEAR(r.Get(0, 36).low, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(r.Get(0, 36).high, 2.0f / 3.0f, 1e-6f);
    ASSERT_NE(r.GetTierThresholds(0), nullptr);
    EXPECT_EQ(*r.GetTierThresholds(0), (std::vector<std::pair<int, float>>{{0, 0.3f}, {1, 0.7f}}));
    EXPECT_EQ(DescribeBootRating(), "ratings: 2 car level(s) rated, 3 rating weight(s), class 0 tiers at 0.30 0.70");

    // The slow car's combined rating 36 sits at the bottom of the range: tier 0; the fast at the top: 2.
    const Attrib::Instance slow(Vehicle("slow_car", {mSlow, mSlow, mFast}), nullptr);
    const Attrib::Instance fast(Vehicle("fast_car", {mFast, mSlow, mFast}), nullptr);
    EXPECT_EQ(CorrectedPerformance(slow, 0).GetPerformanceBars(36), 0.0f);
    EXPECT_EQ(CorrectedPerformance(fast, 0).GetPerformanceBars(36), 2.0f);
    EXPECT_NEAR(CorrectedPerformance(fast, 0).GetPerformanceBars(10), 2.97f, 1e-6f);
}

TEST_F(RatingTest, TheBootPassLeavesOutCarsThatAreNotEnabled)
{
    // A disabled car with the fastest levels would widen every range; an enabled one and a car
    // without the flag are rated.
    Vehicle("coupe", {mSlow, mSlow, mFast});
    Array<uint8_t>(Vehicle("enabled_coupe", {mSlow, mSlow, mFast}), RatingVehicleKeys::Enabled(), {1});
    Attrib::Collection* off = Vehicle("retired", {mFaster, mFaster, mFaster});
    Array<uint8_t>(off, RatingVehicleKeys::Enabled(), {0});
    EXPECT_FALSE(IsCarEnabled(Attrib::Instance(off, nullptr)));
    EXPECT_EQ(RunBootRatingPass(), 4);
    PerformanceTable slow, fast;
    ASSERT_TRUE(MeasurePerformance(Attrib::Instance(mSlow, nullptr), slow));
    ASSERT_TRUE(MeasurePerformance(Attrib::Instance(mFast, nullptr), fast));
    EXPECT_EQ(GlobalPerformanceRanges().Get(0, 10).high, fast.v[10]);
    EXPECT_EQ(GlobalPerformanceRanges().Get(0, 34).low, 1300.0f);
    EXPECT_EQ(GlobalPerformanceRanges().Get(0, 34).high, 1600.0f);

    // Enabled again, it is rated and sets the top of the ranges.
    *static_cast<uint8_t*>(off->GetAttributePointer(RatingVehicleKeys::Enabled(), 0)) = 1;
    EXPECT_EQ(RunBootRatingPass(), 6);
    EXPECT_EQ(GlobalPerformanceRanges().Get(0, 34).low, 1100.0f);
}

TEST_F(RatingTest, CarsAreNormalisedAgainstTheClassAndItsReferenceLevels)
{
    Ranges();
    const Attrib::Instance car(Vehicle("car", {mFaster, mSlow, mFast}), nullptr);
    const CorrectedPerformance p(car, 0);
    // References: entries 1 and 2 of class 0, each at one end of every measured range.
    PerformanceTable slow, fast;
    ASSERT_TRUE(MeasurePerformance(Attrib::Instance(mSlow, nullptr), slow));
    ASSERT_TRUE(MeasurePerformance(Attrib::Instance(mFast, nullptr), fast));
    for (int i : {0, 1, 7, 10, 30, 34}) {
        EXPECT_EQ(p.GetLowReference().v[i], slow.v[i]) << i;
        EXPECT_EQ(p.GetHighReference().v[i], fast.v[i]) << i;
        EXPECT_EQ(p.GetLowReference().n[i], 0.0f) << i;
        EXPECT_EQ(p.GetHighReference().n[i], 1.0f) << i;
    }
    // The car (entry 0) beats both, so it lies beyond 1 where the values differ.
    EXPECT_GT(p.GetTable().n[10], 1.0f);
    EXPECT_GT(p.GetTable().n[34], 1.0f);
    EXPECT_EQ(p.GetTable().n[16], 0.0f); // equal drag everywhere: a zero range

    // The clamp flag holds every normalised value within 0..1.
    Attrib::Collection* clamped = Vehicle("clamped", {mFaster, mSlow, mFast});
    ASSERT_TRUE(clamped->Add(RatingVehicleKeys::ClampFlag(), 1));
    *static_cast<uint8_t*>(clamped->GetAttributePointer(RatingVehicleKeys::ClampFlag(), 0)) = 1;
    const CorrectedPerformance c(Attrib::Instance(clamped, nullptr), 0);
    EXPECT_EQ(c.GetTable().n[10], 1.0f);
    EXPECT_EQ(c.GetTable().v[10], p.GetTable().v[10]);

    // A class whose levels are missing uses entry 0 for both references.
    const CorrectedPerformance other(car, 3);
    EXPECT_EQ(other.GetClass(), 3);
    EXPECT_EQ(other.GetLowReference().v[10], p.GetTable().v[10]);
    EXPECT_EQ(other.GetHighReference().v[10], p.GetTable().v[10]);
}

TEST_F(RatingTest, StoredValuesReplaceTheSimulationWhenSwitchedOn)
{
    Ranges();
    Attrib::Collection* c = Vehicle("stored", {mSlow, mSlow, mFast});
    Array<Stored>(c, RatingVehicleKeys::StoredValues(), {{10, 123.0f}, {0, 4.5f}, {77, 1.0f}});
    const Attrib::Instance car(c, nullptr);
    EXPECT_NE(CorrectedPerformance(car, 0).GetTable().v[10], 123.0f);
    SetUseStoredPerformance(true);
    CorrectedPerformance p(car, 0);
    EXPECT_EQ(p.GetTable().v[10], 123.0f);
    EXPECT_EQ(p.GetTable().v[0], 4.5f);
    EXPECT_EQ(p.GetTable().v[34], 0.0f);
    const ValueRange top = GlobalPerformanceRanges().Get(0, 10);
    EXPECT_FLOAT_EQ(p.GetTable().n[10], (123.0f - top.low) / (top.high - top.low));
}

TEST_F(RatingTest, MatchingBlendsEachCategoryByItsFraction)
{
    Ranges();
    std::vector<std::string> reports;
    Up::SetReportSink([&](const std::string& t) { reports.push_back(t); });
    // The top-speed category (fraction f[10]) upgrades the mass; the category of f[5] the spring
    // rates; the other categories list nothing.
    const uint32_t car = Up::Keys::CarTuning();
    for (const CategoryFraction& c : MatchCategoryFractions({})) {
        std::vector<Upgrade> list;
        if (c.category == 0x1F7B74D8u)
            list = {{car, Key("mass"), 1.0f}};
        if (c.category == 0xBCDEF531u)
            list = {{car, Key("spring_rate"), 1.0f}};
        Attrib::Collection* set = Dynamic(Up::Keys::kPhysicsUpgradeSet, c.category);
        if (!list.empty())
            Array<Upgrade>(set, Up::BlendKeys::PhysicsUpgrades(), list);
    }
    const Attrib::Instance source(Vehicle("source", {mSlow, mSlow, mFast}), nullptr);
    const CorrectedPerformance refs(source, 0);
    PerformanceTable target = refs.GetLowReference();
    auto place = [&](int i, float f) {
        target.n[i] = refs.GetLowReference().n[i] + f * (refs.GetHighReference().n[i] - refs.GetLowReference().n[i]);
    };
    place(10, 0.25f);
    place(5, 0.75f);
    const auto f = MatchFractions(target, refs.GetLowReference(), refs.GetHighReference());

    Attrib::Instance matched;
    ASSERT_TRUE(MatchPerformance(source, target, 0, matched));
    EXPECT_EQ(matched.GetCollectionKey(), Key("DynamicPVehicleFromMatching"));
    const Attrib::Instance physics = GetTuningLevel(matched, 0);
    ASSERT_NE(physics.GetCollection(), nullptr);
    EXPECT_TRUE(physics.IsDynamic());
    EXPECT_FLOAT_EQ(Float(physics, "mass"), float((1.0 - f[10]) * 1600.0 + f[10] * 1300.0));
    EXPECT_FLOAT_EQ(Float(physics, "spring_rate"), float((1.0 - f[5]) * 40.0 + f[5] * 50.0));
    EXPECT_NEAR(f[10], 0.25f, 1e-5f);
    EXPECT_NEAR(f[5], 0.75f, 1e-5f);
    EXPECT_EQ(Float(physics, "drag_coefficient"), 0.4f);
    // The record keeps the source's levels; the source and its levels are untouched.
    EXPECT_EQ(GetTuningLevel(matched, 2).GetCollection(), mFast);
    EXPECT_EQ(GetTuningLevel(source, 0).GetCollection(), mSlow);
    EXPECT_EQ(Float(Attrib::Instance(mSlow, nullptr), "mass"), 1600.0f);
    EXPECT_EQ(Float(Attrib::Instance(mFast, nullptr), "mass"), 1300.0f);

    // A second match reuses the record; an unbound source fails with the diagnostic.
    Attrib::Instance again;
    ASSERT_TRUE(MatchPerformance(source, refs.GetHighReference(), 0, again));
    EXPECT_EQ(again.GetCollection(), matched.GetCollection());
    EXPECT_FLOAT_EQ(Float(GetTuningLevel(again, 0), "mass"), 1300.0f);
    Attrib::Instance none;
    EXPECT_FALSE(MatchPerformance(Attrib::Instance(), target, 0, none));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "UPGRADE WARNING : (Physics::Upgrades::MatchPerformance) pvehicle is not a valid instance\n");
}

TEST_F(RatingTest, SwitchedToGameDataTheBootPassReadsTheStoredRanges)
{
    Array<Range>(Dynamic(RangeDataKeys::RangeClass(), RatingDataKeys::TierList(0)), RangeDataKeys::Ranges(),
                 {{10, 100.0f, 200.0f}, {36, 0.2f, 0.8f}, {40, 1.0f, 2.0f}});
    Array<Range>(Dynamic(RangeDataKeys::RangeClass(), RatingDataKeys::TierList(2)), RangeDataKeys::Ranges(),
                 {{5, 30.0f, 60.0f}});
    Array<float>(Dynamic(RatingDataKeys::TierClass(), RatingDataKeys::TierList(0)), RatingDataKeys::Thresholds(),
                 {0.5f});
    Vehicle("coupe", {mSlow, mSlow, mFast}); // not measured
    SetMeasureRangesAtBoot(false);
    EXPECT_EQ(RunBootRatingPass(), 0);
    const PerformanceRanges& r = GlobalPerformanceRanges();
    EXPECT_TRUE(r.IsReady());
    EXPECT_EQ(r.Get(0, 10).low, 100.0f);
    EXPECT_EQ(r.Get(0, 10).high, 200.0f);
    EXPECT_EQ(r.Get(0, 36).high, 0.8f);
    EXPECT_EQ(r.Get(2, 5).high, 60.0f);
    EXPECT_EQ(r.Get(0, 5).high, 0.0f); // no range: normalises to 0
    EXPECT_EQ(r.Normalise(150.0f, 10, 0), 0.5f);
    ASSERT_NE(r.GetTierThresholds(0), nullptr);
    EXPECT_EQ(r.GetTierThresholds(0)->size(), 1u);
}

namespace {
class DemoRatingTest : public attribtest::AttribFixture {};
} // namespace

TEST_F(DemoRatingTest, TheBootPassRatesTheDemoCarsLevels)
{
    // The demo content's global vault, as the program loads it: the rated car's two levels are
    // measured; the template and the player's car (one tuning record, no levels) are not.
    std::vector<uint8_t> pack = nrtools::WriteDemoAttributesPack();
    Attrib::Vault* v = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false);
    ASSERT_NE(v, nullptr) << Attrib::GetLastVaultError();
    EXPECT_EQ(RunBootRatingPass(), 2);
    EXPECT_EQ(DescribeBootRating(), "ratings: 2 car level(s) rated, 13 rating weight(s), class 0 tiers at 0.33 0.66");
    {
        const Attrib::Instance car(Attrib::FindCollection(Up::Keys::PVehicle(), Key(nrtools::kDemoRatedCar)), nullptr);
        // The rated car names its enabled flag (an int32 1) in the vault.
        const Attrib::Attribute enabled = car.Get(RatingVehicleKeys::Enabled());
        ASSERT_TRUE(enabled.IsValid());
        EXPECT_EQ(enabled.GetTypeDesc().GetSize(), 4u);
        EXPECT_TRUE(IsCarEnabled(car));
        const CorrectedPerformance stock(car, 0);
        EXPECT_EQ(stock.GetTable().n[10], 0.0f); // the stock level is the slower end of every range
        EXPECT_EQ(stock.GetHighReference().n[10], 1.0f);
        EXPECT_EQ(stock.GetPerformanceBars(36), 0.0f);
    }
    {
        // The driven cars' top speed, the red line in their top gear, lies between the stock level's
        // and the tuned level's, so the garage's top-speed figure places the player's car inside
        // the game's range rather than past either end.
        const Attrib::Instance car(Attrib::FindCollection(Up::Keys::PVehicle(), Key(nrtools::kDemoPlayerCar)), nullptr);
        ASSERT_NE(car.GetCollection(), nullptr);
        const CorrectedPerformance player(car, 0);
        EXPECT_GT(player.GetTable().n[10], 0.1f);
        EXPECT_LT(player.GetTable().n[10], 0.9f);
    }
    {
        // The levels hold their curves in the stored `Curve` and `AxlePairCurve` forms: the torque
        // reads as the engine's curve, the anti-roll rate apart per axle.
        const Attrib::Instance level(Attrib::FindCollection(Key("car_tuning"), Key("demo_rated_stock")), nullptr);
        ASSERT_NE(level.GetCollection(), nullptr);
        EXPECT_EQ(level.Get(Key("torque")).GetType(), Key("Curve"));
        EXPECT_EQ(level.Get(Key("antiroll_rate")).GetType(), Key("AxlePairCurve"));
        EngineTuning engine;
        ReadEngineTuning(level, &engine);
        EXPECT_NEAR(engine.torque.GetValue(5000.0f), 280.0f * 0.9f, 1e-3f);
        TuningCurve antiroll[2];
        ReadTuningCurvePair(level, "antiroll_rate", antiroll);
        EXPECT_NEAR(antiroll[0].GetValue(100.0f), 100.0f, 1e-3f);
        EXPECT_NEAR(antiroll[1].GetValue(100.0f), 80.0f, 1e-3f);
    }
    GlobalPerformanceRanges() = PerformanceRanges{};
    v->Unbind(0);
    Attrib::CollectGarbage();
    v->Release();
    Attrib::UnregisterMemoryFile("db.bin");
    Attrib::UnregisterVault("db.vlt");
    DropEverything();
}
