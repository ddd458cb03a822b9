/*
 * Measures a car's tuning into a table of figures, builds the ranges those figures are rated
 * against, and makes a record blended towards a target performance. MeasurePerformance is the
 * common path: it builds a model from the record, puts it through the runs, then adds figures read
 * straight from the record. RateAllCars fills the global ranges that MeasureLevel and
 * CorrectedPerformance::Compute normalise with, so the ranges have to be filled before either
 * gives a meaningful rating. MatchPerformance measures two reference levels the same way and
 * blends between two levels category by category.
 */
#include "game/vehicle/public/PerformanceMeasure.h"
#include "game/vehicle/PerformanceModel.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/physics/CarUpgrades.h"
#include "game/physics/UpgradeBlend.h"

#include <algorithm>
#include <cstring>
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

// Mean of a front/rear value's two curves at 0, 70 and 140 mph (six values; an empty curve reads 0).
float MeanOfAxles(const Attrib::Instance& record, const char* name)
{
    TuningCurve axles[2];
    ReadTuningCurvePair(record, name, axles);
    float sum = 0.0f;
    for (const TuningCurve& c : axles)
        if (!c.IsEmpty())
            sum += c.GetValueClamped(0.0f) + c.GetValueClamped(70.0f) + c.GetValueClamped(140.0f);
    // Divides by six even when one axle has no curve: a front mean of 300 with an empty rear gives
    // 150.
    return sum / 6.0f;
}

// Rpm of peak power over the torque curve with the induction gain, in 50 rpm steps from idle.
float PeakPowerRpm(const EngineTuning& e)
{
    // Only the comparison matters, so power stays in raw torque × rpm. The strict test below keeps
    // the lowest rpm on a tie, and idle when no sample gives positive power.
    float best = 0.0f, bestRpm = e.idleRpm;
    for (float rpm = e.idleRpm; rpm <= e.redLine; rpm += 50.0f) {
        const float power = Gearbox::CurveTorque(e, rpm) * (1.0f + Gearbox::InductionGain(e, rpm)) * rpm;
        if (power > best)
            best = power, bestRpm = rpm;
    }
    return bestRpm;
}

} // namespace

// Writes slots 0 to 14 from the model's runs and 30 to 35 from the tuning and mass, leaving 15 to
// 29 to ReadOutFigures. An unbuilt model returns false with the table untouched; a false from the
// last line comes with the slots already written.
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
    // An entry still at zero after the run becomes 50, since zero would otherwise read as the
    // smallest possible figure.
    out.v[2] = fast[150.0f].first < 1e-6f ? 50.0f : fast[150.0f].first;
    // Both stops use the key 0, so each run needs its own map or the second would land on the
    // first's entry.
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
    // Both figures come from acceleration runs; a zero in either marks the car as not measured.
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
    out.v[27] = MeanOfAxles(record, "antiroll_rate");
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
    // Runs whatever MeasureModel returned, so a false result still comes with slots 15 to 29
    // filled.
    ReadOutFigures(record, out);
    return measured;
}

int BuildPerformanceRanges(const std::vector<Attrib::Instance>& levels, const RatingWeights& weights,
                           PerformanceRanges& ranges)
{
    std::vector<PerformanceTable> measured;
    for (const Attrib::Instance& level : levels) {
        PerformanceTable t;
        // Levels that could not be measured are left out, so their zeros do not stretch the
        // ranges. Build runs even when none is left.
        if (MeasurePerformance(level, t))
            measured.push_back(t);
    }
    ranges.Build(measured, weights);
    return int(measured.size());
}

// Sets up the global ranges in one of two ways, chosen by GetMeasureRangesAtBoot: stored ranges
// read class by class, or ranges measured from the enabled cars' levels. The return value counts
// measured levels, so 0 on the stored path is not a failure.
int RateAllCars()
{
    PerformanceRanges& ranges = GlobalPerformanceRanges();
    RatingWeights weights;
    ReadRatingWeights(weights);
    ranges.SetWeights(weights);
    std::vector<std::pair<int, float>> tiers;
    if (!GetMeasureRangesAtBoot()) {
        // The ranges as the game data stores them, class by class.
        for (int cls = 0; cls < 8; ++cls)
            ReadPerformanceRanges(cls, ranges);
        if (ReadTierThresholds(0, tiers))
            ranges.SetTierThresholds(0, std::move(tiers));
        ranges.SetReady();
        return 0;
    }
    std::vector<Attrib::Instance> levels;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* vehicles = db ? db->GetClass(Attrib::StringToKey("pvehicle")) : nullptr;
    const uint32_t carTuning = Attrib::StringToKey("car_tuning");
    if (vehicles) {
        for (uint32_t key = vehicles->GetFirstCollection(); key; key = vehicles->GetNextCollection(key)) {
            if (key == Attrib::kDefaultCollectionKey)
                continue;
            const Attrib::Instance vehicle(vehicles->GetCollection(key), nullptr);
            if (!IsCarEnabled(vehicle))
                continue;
            const Attrib::Attribute list = vehicle.Get(carTuning);
            // The size check guards the cast below: elements of another size would be misread as
            // references.
            if (!list.IsValid() || list.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
                continue;
            // Entry 0 is the car's current physics, so only entries 1 and 2 shape the ranges and a
            // car's own upgrades do not shift them.
            for (uint32_t level : {1u, 2u}) {
                const auto* ref = static_cast<const Attrib::RefSpec*>(list.GetElementPointer(level));
                if (ref)
                    levels.emplace_back(Attrib::RefSpec(ref->GetClassKey(), ref->GetCollectionKey()), nullptr);
            }
        }
    }
    const int measured = BuildPerformanceRanges(levels, weights, ranges);
    if (ReadTierThresholds(0, tiers))
        ranges.SetTierThresholds(0, std::move(tiers));
    return measured;
}

// ---------------------------------------------------------------- corrected performance

namespace {

// Shared by every CorrectedPerformance: when set, Compute takes the car's stored values.
// MeasureLevel ignores it and still measures.
bool gUseStored = false;

// Null stands for a level that cannot be read, including an array whose elements are not the size
// of a reference, so callers test the pointer instead of checking the array themselves.
const Attrib::RefSpec* LevelRef(const Attrib::Attribute& levels, uint32_t index)
{
    if (!levels.IsValid() || levels.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return nullptr;
    return static_cast<const Attrib::RefSpec*>(levels.GetElementPointer(index));
}

uint32_t LevelCount(const Attrib::Instance& vehicle)
{
    const Attrib::Attribute levels = vehicle.Get(Physics::Upgrades::Keys::CarTuning());
    // Entry 0 has to be readable, so an array of the wrong type counts as empty instead of
    // reporting its raw length.
    return LevelRef(levels, 0) ? levels.GetLength() : 0;
}

// The class's pair of levels: 2c + 1 and 2c + 2 when both exist, else the fallback pair.
void ClassLevels(const Attrib::Instance& vehicle, int cls, uint32_t fallbackLow, uint32_t fallbackHigh,
                 uint32_t& low, uint32_t& high)
{
    const uint32_t count = LevelCount(vehicle);
    // Class 0 uses entries 1 and 2 and needs at least 3 entries; class 3 uses 7 and 8 and needs 9.
    // The 64-bit sum keeps a huge class from wrapping: in 32 bits 2 × 2147483647 + 2 is 0 and
    // would pass.
    if (cls >= 0 && uint64_t(2) * uint32_t(cls) + 2 < count) {
        low = 2 * uint32_t(cls) + 1;
        high = low + 1;
    } else {
        low = fallbackLow;
        high = fallbackHigh;
    }
}

// Each element starts with a 4-byte slot index followed by a 4-byte float. A later duplicate wins,
// an index outside the measured slots is skipped, and slots not listed keep what the caller put
// there. True means the array was readable, not that it held values.
bool ReadStoredValues(const Attrib::Instance& vehicle, PerformanceTable& out)
{
    const Attrib::Attribute a = vehicle.Get(RatingVehicleKeys::StoredValues());
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < 8)
        return false;
    for (uint32_t i = 0, n = a.GetLength(); i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(a.GetElementPointer(i));
        uint32_t index;
        float value;
        if (!e)
            continue;
        std::memcpy(&index, e, 4);
        std::memcpy(&value, e + 4, 4);
        if (index < uint32_t(kMeasuredValues))
            out.v[index] = value;
    }
    return true;
}

bool ClampFlag(const Attrib::Instance& vehicle)
{
    uint8_t flag = 0;
    vehicle.Get(RatingVehicleKeys::ClampFlag()).ReadElement(0, &flag);
    return flag != 0;
}

} // namespace

uint32_t RatingVehicleKeys::ClampFlag() { return Attrib::StringToKey("clamp_performance"); }
uint32_t RatingVehicleKeys::StoredValues() { return Attrib::StringToKey("performance_values"); }
uint32_t RatingVehicleKeys::Enabled() { return Attrib::StringToKey("enabled"); }

// A missing attribute counts as enabled; only a value whose tested bytes are all zero disables the
// car. Up to four bytes are tested because the width comes from the data: a 4-byte 256 has a zero
// low byte yet still enables.
bool IsCarEnabled(const Attrib::Instance& vehicle)
{
    const Attrib::Attribute a = vehicle.Get(RatingVehicleKeys::Enabled());
    const auto* p = a.IsValid() ? static_cast<const uint8_t*>(a.GetElementPointer(0)) : nullptr;
    const uint32_t size = p ? std::min<uint32_t>(a.GetTypeDesc().GetSize(), 4) : 0;
    if (size == 0)
        return true;
    for (uint32_t i = 0; i < size; ++i)
        if (p[i] != 0)
            return true;
    return false;
}

void SetUseStoredPerformance(bool on) { gUseStored = on; }
bool GetUseStoredPerformance() { return gUseStored; }

Attrib::Instance GetTuningLevel(const Attrib::Instance& vehicle, uint32_t index)
{
    const Attrib::RefSpec* ref = LevelRef(vehicle.Get(Physics::Upgrades::Keys::CarTuning()), index);
    return ref ? Attrib::Instance(Attrib::RefSpec(ref->GetClassKey(), ref->GetCollectionKey()), nullptr)
               : Attrib::Instance();
}

bool MeasureLevel(const Attrib::Instance& level, int cls, PerformanceTable& out, bool clamp)
{
    // Clearing drops figures from an earlier use, and cls with them, which is why cls is set
    // afterwards. Normalising below happens even when measuring fails.
    out = PerformanceTable{};
    out.cls = cls;
    const bool measured = level.GetCollection() && MeasurePerformance(level, out);
    const PerformanceRanges& ranges = GlobalPerformanceRanges();
    ranges.NormaliseTable(out, ranges.GetWeights(), clamp);
    return measured;
}

void CorrectedPerformance::Rebuild(const Attrib::Instance& vehicle, int cls)
{
    // Compute takes its class from mCar, so this must come first.
    mCar.cls = mLow.cls = mHigh.cls = cls;
    uint32_t low, high;
    // Without a pair for the class both ends fall back to entry 0, the current physics.
    ClassLevels(vehicle, cls, 0, 0, low, high);
    MeasureLevel(GetTuningLevel(vehicle, low), cls, mLow, false);
    MeasureLevel(GetTuningLevel(vehicle, high), cls, mHigh, false);
    Compute(vehicle);
}

bool CorrectedPerformance::Compute(const Attrib::Instance& vehicle)
{
    // The reset below would lose the class, so it is carried across. mLow and mHigh stay as
    // Rebuild left them, so the car can be computed again without measuring its reference levels.
    const int cls = mCar.cls;
    mCar = PerformanceTable{};
    mCar.cls = cls;
    bool measured;
    if (gUseStored) {
        measured = ReadStoredValues(vehicle, mCar);
    } else {
        const Attrib::Instance current = GetTuningLevel(vehicle, 0);
        measured = current.GetCollection() && MeasurePerformance(current, mCar);
    }
    const PerformanceRanges& ranges = GlobalPerformanceRanges();
    ranges.NormaliseTable(mCar, ranges.GetWeights(), ClampFlag(vehicle));
    return measured;
}

float CorrectedPerformance::GetPerformanceBars(int index) const
{
    return GlobalPerformanceRanges().GetPerformanceBars(mCar, index);
}

// On failure out is untouched. The result lives under one fixed key, so a later call rewrites the
// record an earlier caller received.
bool MatchPerformance(const Attrib::Instance& vehicle, const PerformanceTable& target, int cls, Attrib::Instance& out)
{
    namespace Up = Physics::Upgrades;
    if (!vehicle.GetCollection()) {
        Up::Report("UPGRADE WARNING : (Physics::Upgrades::MatchPerformance) pvehicle is not a valid instance\n");
        return false;
    }
    // 1-2. The target's place between the class's reference levels.
    uint32_t low, high;
    ClassLevels(vehicle, cls, 0, 0, low, high);
    PerformanceTable lowTable, highTable;
    MeasureLevel(GetTuningLevel(vehicle, low), cls, lowTable, false);
    MeasureLevel(GetTuningLevel(vehicle, high), cls, highTable, false);
    const std::array<float, kPerformanceValues> f = MatchFractions(target, lowTable, highTable);

    // 3. The matching record: a copy of the source car.
    const uint32_t pvehicle = Up::Keys::PVehicle();
    const uint32_t key = Attrib::StringToKey("DynamicPVehicleFromMatching");
    Attrib::Instance record;
    if (Attrib::Collection* existing = Attrib::FindCollection(pvehicle, key)) {
        record = Attrib::Instance(existing, nullptr);
        // When the source is this very record, as when a matched car is matched again, copying it
        // onto itself is skipped.
        if (existing != vehicle.GetCollection())
            record.CopyFrom(vehicle);
    } else {
        Attrib::Database* db = Attrib::Database::Get();
        Attrib::Class* cls0 = db ? db->GetClass(pvehicle) : nullptr;
        Attrib::Collection* made = cls0 ? Attrib::Collection::CreateDynamic(cls0, nullptr, key, 0) : nullptr;
        if (!made)
            return false;
        record = Attrib::Instance(made, nullptr);
        made->Release(); // the instance holds it now
        record.CopyFrom(vehicle);
    }

    // 4. The class's two levels blended category by category.
    const uint32_t carTuningClass = Up::Keys::CarTuning();
    // The fallback differs from the measuring step: without a class pair the blend runs between
    // entries 1 and 2. If either does not resolve, entry 0 serves as both ends.
    ClassLevels(vehicle, cls, 1, 2, low, high);
    Attrib::Instance from = GetTuningLevel(vehicle, low), to = GetTuningLevel(vehicle, high);
    if (!from.GetCollection() || !to.GetCollection())
        from = to = GetTuningLevel(vehicle, 0);
    // The blends work in a private copy of the low level, so no level (a car's own current
    // physics among them) is ever written.
    Attrib::Instance blended;
    {
        Attrib::Database* db = Attrib::Database::Get();
        Attrib::Collection* low0 = from.GetCollection();
        Attrib::Collection* copy =
            db && low0 ? Attrib::Collection::CreateDynamic(
                             low0->GetClass(), low0, db->MakeUniqueKey(carTuningClass, "DynamicCollectionFromUpgrading"), 0)
                       : nullptr;
        if (!copy)
            return false;
        blended = Attrib::Instance(copy, nullptr);
        copy->Release(); // the instance holds it now
    }
    // Each pass is handed the previous result, so the categories accumulate, while from and to
    // stay the same ends throughout.
    for (const CategoryFraction& c : MatchCategoryFractions(f)) {
        const Attrib::Instance next =
            Up::DynamicCollectionFromUpgradingKeepRefs(from, blended, to, c.fraction, c.category);
        blended = next;
    }

    // The result is the record's current physics (entry 0 of its own car_tuning array).
    const uint32_t carTuning = Up::Keys::CarTuning();
    const Attrib::Attribute inherited = record.Get(carTuning);
    if (blended.GetCollection() && LevelRef(inherited, 0)) {
        if (inherited.GetCollection() != record.GetCollection()) {
            // Inherited from a parent: the record gets a copy of its own before writing.
            const uint32_t n = inherited.GetLength();
            // The references are read out before Add, because afterwards the record's own array
            // answers for this attribute.
            std::vector<Attrib::RefSpec> copy;
            for (uint32_t i = 0; i < n; ++i)
                copy.push_back(*LevelRef(inherited, i));
            if (record.Add(carTuning, n)) {
                const Attrib::Attribute own = record.Get(carTuning);
                for (uint32_t i = 0; i < n; ++i)
                    if (auto* slot = static_cast<Attrib::RefSpec*>(own.GetElementPointer(i)))
                        slot->SetKeys(copy[i].GetClassKey(), copy[i].GetCollectionKey());
            }
        }
        const Attrib::Attribute levels = record.Get(carTuning);
        if (auto* slot = levels.IsDynamic() ? static_cast<Attrib::RefSpec*>(levels.GetElementPointer(0)) : nullptr) {
            // The attribute and the class share one key, so carTuning serves as the class key
            // here.
            slot->SetKeys(carTuning, blended.GetCollectionKey());
            slot->GetCollection(); // the resolved reference keeps the blend alive
        }
    }
    Attrib::CollectGarbage();
    out = record;
    return true;
}

namespace {
// The physics boot stage runs the pass through the physics library.
const bool gBootPassRegistered = (SetBootRatingPass(&RateAllCars), true);
} // namespace

} // namespace Physics::Info
