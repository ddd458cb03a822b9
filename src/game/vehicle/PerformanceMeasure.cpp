#include "game/vehicle/PerformanceMeasure.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"

#include <algorithm>
#include <cmath>

namespace Physics::Info {
namespace {

constexpr float kQuarterMile = 402.335f;
constexpr float kSixtyFeet = 18.288f;

// Mean of a curve at 0, 70 and 140 mph (an empty curve reads 0).
float Mean3(const Attrib::Instance& record, const char* name)
{
    const TuningCurve c = ReadTuningCurve(record, name);
    if (c.IsEmpty())
        return 0.0f;
    return (c.GetValueClamped(0.0f) + c.GetValueClamped(70.0f) + c.GetValueClamped(140.0f)) / 3.0f;
}

// Rpm of peak power over the torque curve with the induction gain, in 50 rpm steps from idle.
float PeakPowerRpm(const EngineTuning& e)
{
    float best = 0.0f, bestRpm = e.idleRpm;
    for (float rpm = e.idleRpm; rpm <= e.redLine; rpm += 50.0f) {
        const float power = Gearbox::CurveTorque(e, rpm) * (1.0f + Gearbox::InductionGain(e, rpm)) * rpm;
        if (power > best)
            best = power, bestRpm = rpm;
    }
    return bestRpm;
}

} // namespace

bool MeasureModel(const PerformanceModel& model, const EngineTuning& engine, float mass, PerformanceTable& out)
{
    if (!model.IsBuilt())
        return false;
    Checkpoints speeds{{60.0f, {}}, {100.0f, {}}}, distances{{kSixtyFeet, {}}, {kQuarterMile, {}}};
    model.AccelerationRun(0.0f, speeds, distances, false, false);
    out.v[1] = speeds[60.0f].first;
    out.v[0] = speeds[100.0f].first;
    out.v[7] = distances[kQuarterMile].first;
    out.v[8] = distances[kQuarterMile].second;
    out.v[9] = distances[kSixtyFeet].first;
    Checkpoints fast{{150.0f, {}}}, none;
    out.v[10] = model.AccelerationRun(70.0f, fast, none, true, false);
    out.v[2] = fast[150.0f].first < 1e-6f ? 50.0f : fast[150.0f].first;
    Checkpoints stop100{{0.0f, {}}}, stop60{{0.0f, {}}};
    model.BrakingRun(100.0f, stop100);
    model.BrakingRun(60.0f, stop60);
    out.v[3] = stop100[0.0f].first;
    out.v[6] = stop100[0.0f].second;
    out.v[4] = stop60[0.0f].first;
    out.v[5] = stop60[0.0f].second;
    std::map<float, float> grip{{30.0f, 0.0f}, {60.0f, 0.0f}, {100.0f, 0.0f}};
    model.LateralGrip(grip);
    out.v[11] = grip[30.0f];
    out.v[12] = grip[60.0f];
    out.v[13] = grip[100.0f];
    out.v[14] = model.CompositeRun(0.005f, 0.025f, 0.0033333f, 200.0f, 500.0f);
    const Gearbox::ShiftPoints points = Gearbox::ComputeShiftPoints(engine);
    out.v[30] = points.peakPower;
    out.v[31] = PeakPowerRpm(engine);
    out.v[32] = points.peakTorque;
    out.v[33] = points.peakTorqueRpm;
    out.v[34] = mass;
    out.v[35] = points.peakPower > 0.0f ? mass / points.peakPower : 0.0f;
    return out.v[10] != 0.0f && out.v[0] != 0.0f;
}

void ReadOutFigures(const Attrib::Instance& record, PerformanceTable& out)
{
    out.v[15] = Mean3(record, "downforce");
    out.v[16] = ReadTuningFloat(record, "drag_coefficient");
    const TuningCurve toe = ReadTuningCurve(record, "front_toe_angle");
    out.v[17] = toe.IsEmpty() ? 0.0f : toe.GetValueClamped(30.0f);
    out.v[18] = toe.IsEmpty() ? 0.0f : toe.GetValueClamped(60.0f);
    out.v[19] = toe.IsEmpty() ? 0.0f : toe.GetValueClamped(100.0f);
    out.v[20] = Mean3(record, "caster_angle");
    out.v[21] = Mean3(record, "front_weight_bias");
    out.v[22] = Mean3(record, "handbrake_torque");
    out.v[23] = Mean3(record, "self_centre");
    out.v[24] = Mean3(record, "downforce_balance");
    out.v[25] = Mean3(record, "ride_height_curve");
    out.v[26] = ReadTuningFloat(record, "spring_rate", 0) + ReadTuningFloat(record, "spring_rate", 1);
    out.v[27] = Mean3(record, "antiroll_rate"); // one curve serves both axles
    out.v[28] = ReadTuningFloat(record, "damper_digression", 0) + ReadTuningFloat(record, "damper_digression", 1);
    out.v[29] = ReadTuningFloat(record, "damper_knee_speed", 0) + ReadTuningFloat(record, "damper_knee_speed", 1);
}

bool MeasurePerformance(const Attrib::Instance& record, PerformanceTable& out)
{
    EngineTuning engine;
    ReadEngineTuning(record, &engine);
    const ChassisFigures chassis = ReadChassisFigures(record);
    PerformanceModel model;
    model.Build(engine, chassis);
    const bool measured = MeasureModel(model, engine, chassis.mass, out);
    ReadOutFigures(record, out);
    return measured;
}

int BuildPerformanceRanges(const std::vector<Attrib::Instance>& levels, const RatingWeights& weights,
                           PerformanceRanges& ranges)
{
    std::vector<PerformanceTable> measured;
    for (const Attrib::Instance& level : levels) {
        PerformanceTable t;
        if (MeasurePerformance(level, t))
            measured.push_back(t);
    }
    ranges.Build(measured, weights);
    return int(measured.size());
}

int RateAllCars()
{
    std::vector<Attrib::Instance> levels;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* vehicles = db ? db->GetClass(Attrib::StringToKey("pvehicle")) : nullptr;
    const uint32_t carTuning = Attrib::StringToKey("car_tuning");
    if (vehicles) {
        for (uint32_t key = vehicles->GetFirstCollection(); key; key = vehicles->GetNextCollection(key)) {
            if (key == Attrib::kDefaultCollectionKey)
                continue;
            const Attrib::Instance vehicle(vehicles->GetCollection(key), nullptr);
            const Attrib::Attribute list = vehicle.Get(carTuning);
            if (!list.IsValid() || list.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
                continue;
            for (uint32_t level : {1u, 2u}) {
                const auto* ref = static_cast<const Attrib::RefSpec*>(list.GetElementPointer(level));
                if (ref)
                    levels.emplace_back(Attrib::RefSpec(ref->GetClassKey(), ref->GetCollectionKey()), nullptr);
            }
        }
    }
    return BuildPerformanceRanges(levels, RatingWeights{}, GlobalPerformanceRanges());
}

namespace {
// The physics boot stage runs the pass through the physics library.
const bool gBootPassRegistered = (SetBootRatingPass(&RateAllCars), true);
} // namespace

} // namespace Physics::Info
