// The AI's records in the demo vault: the performance-matching curves' "default" collection and
// the collision response a stunned car's body takes, both resolved from the loaded vault "db".
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoRoadBlockProps.h"
#include "game/ai/AIRoadBlock.h"
#include "game/core/UCrc32.h"
#include "game/vehicle/Smackable.h"
#include "game/world/PropModel.h"
#include "game/ai/AICatchUp.h"
#include "game/ai/AIVehiclePerp.h"
#include "game/ai/AIVehicleHuman.h"
#include "game/vehicle/EngineTuning.h"
#include "game/ai/AIActionsGeneric.h"
#include "game/ai/AIPerformance.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/Curve.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/ai/AICatchUpTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace aidemo_test {

class AIDemoData : public ::testing::Test {
protected:
    void SetUp() override
    {
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override { EXPECT_TRUE(attribtest::UnloadDbVault()); }
    std::vector<uint8_t> fPack;
};

} // namespace aidemo_test

using aidemo_test::AIDemoData;

TEST_F(AIDemoData, TheDefaultPerformanceCurvesResolveAndReadTheirValuesClamped)
{
    ASSERT_EQ(Attrib::StringToKey(nrtools::kDemoPerformanceDefault), AIPerformanceKeys::kDefaultCollection);
    ASSERT_EQ(nrtools::kDemoPerformanceClass, AIPerformanceKeys::kTuningClass);
    ASSERT_NE(Attrib::FindCollection(AIPerformanceKeys::kTuningClass, AIPerformanceKeys::kDefaultCollection), nullptr);
    // Full mode, no car: the curves are bound all the same.
    PerformanceLimits limits;
    const float wanted[3] = {1.0f, 1.0f, 1.0f};
    limits.Refresh(nullptr, wanted, false, AIPerformanceKeys::kDefaultCollection);
    ASSERT_NE(limits.tuning.GetCollection(), nullptr);
    struct Case {
        PerformanceCurve curve;
        float x, want;
    } cases[] = {
        {PerformanceCurve::kSpeedScale, 0.0f, 1.0f},       {PerformanceCurve::kSpeedScale, 0.5f, 1.0f},
        {PerformanceCurve::kSpeedScale, 1.0f, 1.0f},       {PerformanceCurve::kSimpleTurnRelief, 0.0f, 0.0f},
        {PerformanceCurve::kSimpleTurnRelief, 1.0f, 0.25f}, {PerformanceCurve::kSimpleTurnRelief, 3.0f, 0.25f},
        {PerformanceCurve::kNitrousCurve, 0.0f, 0.5f},     {PerformanceCurve::kNitrousCurve, 1.0f, 1.0f},
        {PerformanceCurve::kGripRise, 0.0f, 0.5f},         {PerformanceCurve::kGripRise, 1.0f, 1.0f},
        {PerformanceCurve::kAccelSkillScale, 0.0f, 0.85f}, {PerformanceCurve::kAccelSkillScale, -1.0f, 0.85f},
        {PerformanceCurve::kAccelSkillScale, 1.0f, 1.0f},  {PerformanceCurve::kAccelSurplusScale, 0.0f, 1.0f},
        {PerformanceCurve::kAccelSurplusScale, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << PerformanceCurveName(c.curve) << " at " << c.x);
        EXPECT_NEAR(limits.GetCurveValue(c.curve, c.x), c.want, 1e-5f);
    }
    // Between its ends a curve lies between its end values.
    const float mid = limits.GetCurveValue(PerformanceCurve::kAccelSkillScale, 0.5f);
    EXPECT_GT(mid, 0.85f);
    EXPECT_LT(mid, 1.0f);
    // An event profile the class does not hold (the demo has no "outrun" curves, which the hub
    // names for an outrun) drives with the "default" curves; left unbound, the speed scale would
    // read 0 and the car's cornering speed with it: it would never move off the grid.
    for (const char* profile : {"outrun", "no_such_curves"}) {
        SCOPED_TRACE(profile);
        limits.Refresh(nullptr, wanted, true, Attrib::StringToKey(profile));
        ASSERT_NE(limits.tuning.GetCollection(), nullptr);
        EXPECT_EQ(limits.tuning.GetCollection(),
                  Attrib::FindCollection(AIPerformanceKeys::kTuningClass, AIPerformanceKeys::kDefaultCollection));
        EXPECT_FLOAT_EQ(limits.GetCurveValue(PerformanceCurve::kSpeedScale, 0.5f), 1.0f);
        EXPECT_FLOAT_EQ(limits.GetCurveValue(PerformanceCurve::kAccelSkillScale, 0.0f), 0.85f);
    }
    limits.ReleaseTuning();
}

TEST_F(AIDemoData, TheStunnedCollisionResponseResolvesWithItsLayout)
{
    ASSERT_EQ(nrtools::kDemoCollisionResponseClass, AIActionStunned::kResponseClass);
    ASSERT_EQ(nrtools::kDemoCollisionStunnedKey, AIActionStunned::kResponseCollection);
    const Attrib::Instance specs(Attrib::RefSpec(AIActionStunned::kResponseClass, AIActionStunned::kResponseCollection),
                                 nullptr);
    ASSERT_NE(specs.GetCollection(), nullptr);
    const auto* layout = static_cast<const uint8_t*>(specs.GetLayout());
    ASSERT_NE(layout, nullptr);
    // Four zones {push, height offset, length offset, mass scale}: no push, lighter in every zone;
    // not a ram.
    float zones[4][4];
    std::memcpy(zones, layout, sizeof zones);
    for (int z = 0; z < 4; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(zones[z][0], 0.0f);
        EXPECT_FLOAT_EQ(zones[z][3], 0.8f);
    }
    EXPECT_EQ(layout[64], 0);
}

namespace aidemo_test {

// A scalar of the collection (int32 or float), read through an instance; false when absent.
template <class T>
bool DemoScalar(const Attrib::Instance& instance, uint32_t key, T* out)
{
    const Attrib::Attribute a = instance.Get(key);
    const void* value = a.IsValid() ? a.GetElementPointer(0) : nullptr;
    if (value == nullptr || a.GetTypeDesc().GetSize() != sizeof(T))
        return false;
    std::memcpy(out, value, sizeof(T));
    return true;
}

// The elements of a float array attribute.
std::vector<float> DemoFloats(const Attrib::Instance& instance, uint32_t key)
{
    std::vector<float> out;
    const Attrib::Attribute a = instance.Get(key);
    for (uint32_t i = 0; a.IsValid() && i < a.GetLength(); ++i) {
        float v = 0.0f;
        std::memcpy(&v, a.GetElementPointer(i), 4);
        out.push_back(v);
    }
    return out;
}

} // namespace aidemo_test

TEST_F(AIDemoData, TheHeatClassHoldsItsLevelsIntervalAndChancesPerLevel)
{
    ASSERT_EQ(Attrib::StringToKey(nrtools::kDemoHeatClass), nrtools::kDemoHeatClassKey);
    ASSERT_EQ(Attrib::StringToKey(nrtools::kDemoHeatDefault), nrtools::kDemoHeatDefaultKey);
    ASSERT_EQ(nrtools::kDemoHeatClassKey, AIVehiclePerp::kHeatClass);
    ASSERT_EQ(nrtools::kDemoHeatDefaultKey, AIVehiclePerp::kHeatDefault);
    ASSERT_EQ(nrtools::kDemoMaxHeatLevelKey, AIVehiclePerp::kMaxHeatLevelKey);
    ASSERT_EQ(nrtools::kDemoSecondsPerHeatLevelKey, AIVehiclePerp::kSecondsPerLevelKey);
    const Attrib::Instance heat(Attrib::FindCollection(AIVehiclePerp::kHeatClass, AIVehiclePerp::kHeatDefault), nullptr);
    ASSERT_NE(heat.GetCollection(), nullptr);
    const nrtools::DemoHeatSpec& spec = nrtools::DemoHeat();
    int32_t maxLevel = 0, seconds = 0;
    float interval = 0.0f;
    ASSERT_TRUE(aidemo_test::DemoScalar(heat, AIVehiclePerp::kMaxHeatLevelKey, &maxLevel));
    ASSERT_TRUE(aidemo_test::DemoScalar(heat, AIVehiclePerp::kSecondsPerLevelKey, &seconds));
    ASSERT_TRUE(aidemo_test::DemoScalar(heat, nrtools::kDemoOffenceCheckIntervalKey, &interval));
    EXPECT_EQ(maxLevel, 5);
    EXPECT_EQ(seconds, 30);
    EXPECT_EQ(interval, 2.0f);
    // One chance per heat level (element level - 1), rising with the heat.
    const struct {
        uint32_t key;
        const std::vector<float>& want;
    } arrays[] = {{nrtools::kDemoSightingChanceKey, spec.sighting},
                  {nrtools::kDemoSpeedingChanceKey, spec.speeding},
                  {nrtools::kDemoCooldownChanceKey, spec.cooldown}};
    for (const auto& a : arrays) {
        SCOPED_TRACE(testing::Message() << std::hex << a.key);
        const std::vector<float> got = aidemo_test::DemoFloats(heat, a.key);
        EXPECT_EQ(got, a.want);
        EXPECT_EQ(got.size(), size_t(maxLevel));
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    }
}

TEST_F(AIDemoData, TheCostsToTheStateResolveByName)
{
    ASSERT_EQ(Attrib::StringToKey(nrtools::kDemoCostToStateClass), AIVehiclePerp::kCostClass);
    ASSERT_EQ(nrtools::kDemoCostKey, AIVehiclePerp::kCostKey);
    EXPECT_EQ(nrtools::kDemoPursuitCollections,
              1 + nrtools::DemoCostsToState().size() + nrtools::DemoCatchUps().size() +
                  2 * (nrtools::DemoCityPursuit().levels.size() + nrtools::DemoCityPursuit().roamLevels.size()) + 4 +
                  nrtools::DemoCityPursuit().statisticCosts.size());
    const struct {
        const char* name;
        int32_t cost;
    } cases[] = {{"perp_hit_cop_direct", 1000}, {"perp_hit_cop_indirect", 500}, {"perp_hit_cop_explosion", 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Attrib::Instance cost(Attrib::FindCollection(AIVehiclePerp::kCostClass, Attrib::StringToKey(c.name)),
                                    nullptr);
        ASSERT_NE(cost.GetCollection(), nullptr);
        int32_t v = 0;
        ASSERT_TRUE(aidemo_test::DemoScalar(cost, AIVehiclePerp::kCostKey, &v));
        EXPECT_EQ(v, c.cost);
    }
}

TEST_F(AIDemoData, TheDefaultCatchUpCurvesResolveAndPullATrailingRacerUp)
{
    ASSERT_EQ(nrtools::kDemoCatchUpClassKey, AICatchUpRecord::kClassKey);
    const Attrib::Instance curves(Attrib::FindCollection(AICatchUpRecord::kClassKey, Attrib::kDefaultCollectionKey),
                                  nullptr);
    ASSERT_NE(curves.GetCollection(), nullptr);
    const nrtools::DemoCatchUpSpec& spec = nrtools::DemoCatchUps().at(0);
    // The pairs are arrays of two curves (low, high); the others single curves; each reads its
    // end points back.
    const struct {
        uint32_t key;
        const std::vector<float>* points[2];
    } fields[] = {
        {nrtools::kDemoDistanceScaleKey, {&spec.distanceScale[0], &spec.distanceScale[1]}},
        {nrtools::kDemoGainKey, {&spec.gain[0], &spec.gain[1]}},
        {nrtools::kDemoBoostBySkillKey, {&spec.boostBySkill, nullptr}},
        {nrtools::kDemoBrakeBySkillKey, {&spec.brakeBySkill, nullptr}},
        {nrtools::kDemoSurplusBySkillKey, {&spec.surplusBySkill, nullptr}},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(testing::Message() << std::hex << f.key);
        const Attrib::Attribute a = curves.Get(f.key);
        ASSERT_TRUE(a.IsValid());
        EXPECT_EQ(a.GetType(), Attrib::StringToKey("Curve"));
        EXPECT_EQ(a.GetLength(), f.points[1] != nullptr ? 2u : 1u);
        for (uint32_t i = 0; i < 2 && f.points[i] != nullptr; ++i) {
            const auto* c = static_cast<const Curve*>(a.GetElementPointer(i));
            ASSERT_NE(c, nullptr);
            const std::vector<float>& p = *f.points[i];
            EXPECT_NEAR(c->GetValue(p[0]), p[1], 1e-5f);
            EXPECT_NEAR(c->GetValue(p[2]), p[3], 1e-5f);
        }
    }

    // A racer 150 m behind the player in an outrun at the middle difficulty is pulled up.
    cu_test::CuGameplay gameplay;
    ScopedSeam<IGameplay> seam(&gameplay);
    cu_test::CuCar player(true), racer;
    cu_test::CuRacer record;
    record.gap = -150.0f;
    cu_test::CuRaceParameters parameters;
    GRaceSettings settings;
    settings.difficultyLevel = 1;
    cu_test::CuRaceStatus race;
    race.raceType = kRaceTypeOutRun;
    race.parameters = &parameters;
    race.settings = &settings;
    race.racers = {{&racer.simable, &record}};
    gameplay.race = &race;
    AICatchUpRecord catchUp(0.0f);
    AISkill skill{0.5f, 0.5f, 0.0f};
    for (int i = 0; i < 5; ++i)
        catchUp.Update(&racer.vehicle, 1.0f, skill);
    EXPECT_EQ(catchUp.GetCollectionKey(), Attrib::kDefaultCollectionKey);
    EXPECT_GT(catchUp.GetResults().bias, 0.0f);
    EXPECT_GT(catchUp.GetResults().delta, 0.0f);
    EXPECT_GT(skill.adjustedSkill, 0.5f);
    EXPECT_LT(skill.adjustedSkill, 1.0f);
}

// Free roam (and events with police) and the events without police read different level records:
// the demo's free-roam levels send a helicopter at every level and put a road block with spike
// strips up on every draw soon after a pursuit starts; the race levels keep the shared tuning.
TEST_F(AIDemoData, FreeRoamHasPursuitLevelsOfItsOwn)
{
    const Attrib::Instance escalation(
        Attrib::FindCollection(AIPursuitKeys::kEscalationClass, Attrib::kDefaultCollectionKey), nullptr);
    ASSERT_NE(escalation.GetCollection(), nullptr);
    const uint32_t helicopter = Attrib::StringToKey(nrtools::kDemoCopHelicopter);
    for (int32_t heat = 1; heat <= 5; ++heat) {
        SCOPED_TRACE(heat);
        struct Side {
            uint32_t levels, supports;
            const char *levelName, *supportName;
        } sides[] = {{AIPursuitKeys::kLevels, AIPursuitKeys::kSupport, "pursuit_roam_level_", "pursuit_roam_support_"},
                     {AIPursuitKeys::kRaceLevels, AIPursuitKeys::kRaceSupport, "pursuit_level_", "pursuit_support_"}};
        for (const Side& side : sides) {
            const Attrib::Attribute levels = escalation.Get(side.levels);
            const Attrib::Attribute supports = escalation.Get(side.supports);
            ASSERT_TRUE(levels.IsValid() && supports.IsValid());
            ASSERT_GT(levels.GetLength(), uint32_t(heat));
            ASSERT_GT(supports.GetLength(), uint32_t(heat));
            const auto* levelRef = static_cast<const Attrib::RefSpec*>(levels.GetElementPointer(uint32_t(heat)));
            const auto* supportRef = static_cast<const Attrib::RefSpec*>(supports.GetElementPointer(uint32_t(heat)));
            ASSERT_NE(levelRef, nullptr);
            ASSERT_NE(supportRef, nullptr);
            EXPECT_EQ(levelRef->GetCollectionKey(),
                      Attrib::StringToKey((side.levelName + std::to_string(heat)).c_str()));
            EXPECT_EQ(supportRef->GetCollectionKey(),
                      Attrib::StringToKey((side.supportName + std::to_string(heat)).c_str()));
            const AIPursuitLevel level(*levelRef, nullptr);
            ASSERT_TRUE(level.IsBound());
            // The police radio's 911 values: the behaviours a 911 call waits for, and the heat the
            // call gives the player's car (the level's own heat).
            {
                const Attrib::Instance record(*levelRef, nullptr);
                int32_t count = 0;
                float heat911 = 0.0f;
                EXPECT_TRUE(aidemo_test::DemoScalar(record, nrtools::kDemoLevel911CountKey, &count));
                EXPECT_TRUE(aidemo_test::DemoScalar(record, nrtools::kDemoLevel911HeatKey, &heat911));
                EXPECT_EQ(count, nrtools::kDemoLevel911Count);
                EXPECT_EQ(heat911, float(heat));
            }
            bool wantsHelicopter = false;
            for (uint32_t k = 0; k < level.KindCount(); ++k) {
                AIPursuitKindEntry entry;
                ASSERT_TRUE(level.Kind(k, &entry));
                wantsHelicopter = wantsHelicopter || entry.vehicleKey == helicopter;
            }
            const Attrib::Instance support(*supportRef, nullptr);
            ASSERT_NE(support.GetLayout(), nullptr);
            float minimumLength = 0.0f;
            std::memcpy(&minimumLength, support.GetLayout(), 4);
            if (side.levels == AIPursuitKeys::kLevels) {
                EXPECT_EQ(level.RoadBlockChanceSeen(), 100.0f);
                EXPECT_EQ(level.SpikeStripChance(), 100.0f);
                EXPECT_EQ(level.HeliChance(), 100.0f);
                EXPECT_TRUE(wantsHelicopter);
                EXPECT_EQ(minimumLength, 1.0f);
            } else {
                // The shared tuning: spike strips in 5 x level % of road blocks, a helicopter from
                // level 3.
                EXPECT_EQ(level.SpikeStripChance(), 5.0f * float(heat));
                EXPECT_EQ(wantsHelicopter, heat >= 3);
                EXPECT_EQ(minimumLength, 30.0f - 2.0f * float(heat));
            }
        }
    }
}

// The road block's props have their records in the demo vault, under the keys the block asks for:
// the sawhorse a full body of its mass, the spike strip always a simple body that loads the strip
// behaviour (the behaviour that punctures the tyres crossing it). Without a record a placed prop
// is not made at all.
TEST_F(AIDemoData, TheRoadBlocksSawhorseAndSpikeStripHaveTheirSmackableRecords)
{
    struct Case {
        const char* key;
        float mass;
        bool simple;
        std::vector<std::pair<uint32_t, uint32_t>> behaviours;
    } cases[] = {
        {AIRoadBlockKeys::kSawhorseKey, nrtools::kDemoSawhorseMass, false, {}},
        {AIRoadBlockKeys::kSpikeStripKey, nrtools::kDemoSpikeStripMass, true,
         {{UCrc32::HashString("SpikeStrip"), UCrc32::HashString("SpikeStrip")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Attrib::Collection* collection = Props::FindSmackableCollection(Attrib::StringToKey(c.key));
        ASSERT_NE(collection, nullptr);
        const Attrib::Instance attributes(collection, nullptr);
        SmackableSettings settings;
        ASSERT_TRUE(SmackableSettings::Read(attributes, &settings));
        EXPECT_EQ(settings.mass, c.mass);
        EXPECT_EQ(settings.alwaysSimple, c.simple);
        std::vector<std::pair<uint32_t, uint32_t>> behaviours;
        const Attrib::Attribute list = attributes.Get(SmackableSettings::kBehaviors);
        for (uint32_t i = 0; list.IsValid() && i < list.GetLength(); ++i) {
            ASSERT_EQ(list.GetTypeDesc().GetSize(), 8u);
            uint32_t pair[2];
            std::memcpy(pair, list.GetElementPointer(i), sizeof pair);
            behaviours.emplace_back(pair[0], pair[1]);
        }
        EXPECT_EQ(behaviours, c.behaviours);
    }
}

// Every demo car's tuning record carries the handbrake assist's pull curve (the human driver reads
// it from the record its chassis hands the assist): a car sliding on the gas is drawn on along the
// road, harder the faster it goes.
TEST_F(AIDemoData, TheDemoCarsTuningPullsASlidingCarOnHarderTheFasterItGoes)
{
    Attrib::Collection* tuning = Attrib::FindCollection(Attrib::StringToKey("car_tuning"), Attrib::StringToKey(nrtools::kDemoTuning));
    ASSERT_NE(tuning, nullptr);
    const Attrib::Instance record(tuning, nullptr);
    const TuningCurve pull = ReadTuningCurve(record, AIVehicleHuman::kAssistPullCurve);
    const struct {
        float mph, pull;
    } cases[] = {{0.0f, 2.0f}, {30.0f, 3.2f}, {100.0f, 6.0f}, {150.0f, 6.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(pull.GetValueClamped(c.mph), c.pull, 1e-4f) << c.mph << " mph";
}
