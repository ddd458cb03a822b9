#pragma once
// Measuring a car for the performance rating: the simulated runs and engine figures of the
// performance model, the chassis read-outs of the car_tuning record, and the boot pass that
// sets the rating ranges from every car's measurements.
#include "game/core/attrib/Instance.h"
#include "game/physics/PerformanceRating.h"

#include <vector>

struct EngineTuning;

namespace Physics::Info {

class PerformanceModel;

// The simulated and engine values: 0-14 and 30-35. False for a car that cannot be measured or
// whose top speed or 0-100 time measures 0 (the table is then left with those values only).
bool MeasureModel(const PerformanceModel& model, const EngineTuning& engine, float mass, PerformanceTable& out);
// The read-outs of the record: 15-29.
void ReadOutFigures(const Attrib::Instance& record, PerformanceTable& out);
// All 36 values of a car_tuning record.
bool MeasurePerformance(const Attrib::Instance& record, PerformanceTable& out);

// The boot pass: measures every car_tuning record (level) given, skips those that cannot be
// measured and builds the class-0 ranges; returns the number of measured levels.
int BuildPerformanceRanges(const std::vector<Attrib::Instance>& levels, const RatingWeights& weights,
                           PerformanceRanges& ranges);

// The boot pass over the game's cars: the rating weights and class 0's tier thresholds from the
// game data, then levels 1 and 2 of every enabled pvehicle's `car_tuning` array (the "default"
// template record left out) measured into the program's rating ranges.
int RateAllCars();

// Vehicle-record attributes the rating reads: the clamp flag (a byte; non-zero clamps the car's
// normalised values to 0..1) and the stored values (elements of 8 bytes {u32 index, f32 value})
// used instead of the simulation while stored values are switched on; the enabled flag (a byte
// or 32-bit value; a car whose flag is 0 is left out of the boot pass, a car without one is in).
struct RatingVehicleKeys {
    static uint32_t ClampFlag();    // "clamp_performance"
    static uint32_t StoredValues(); // "performance_values"
    static uint32_t Enabled();      // "enabled"
};
// Whether the boot pass rates the car (see RatingVehicleKeys::Enabled).
bool IsCarEnabled(const Attrib::Instance& vehicle);
// The stored-values switch (off: cars are measured by the simulation).
void SetUseStoredPerformance(bool on);
bool GetUseStoredPerformance();

// The rating of one car (a pvehicle record) within a class: its raw and normalised values and the
// class's two reference cars, normalised with the program's ranges.
class CorrectedPerformance {
public:
    CorrectedPerformance() = default;
    CorrectedPerformance(const Attrib::Instance& vehicle, int cls) { Rebuild(vehicle, cls); }
    virtual ~CorrectedPerformance() = default;

    // Stores the class, measures the class's reference levels (entries 2c + 1 and 2c + 2 of the
    // car_tuning array; entry 0 for both when either is missing), normalises them, then Compute.
    virtual void Rebuild(const Attrib::Instance& vehicle, int cls);
    // Measures the car's current physics (entry 0) or reads its stored values, and normalises.
    // False when the car could not be measured (its values are then what the runs gave).
    virtual bool Compute(const Attrib::Instance& vehicle);

    const PerformanceTable& GetTable() const { return mCar; }
    const PerformanceTable& GetLowReference() const { return mLow; }
    const PerformanceTable& GetHighReference() const { return mHigh; }
    int GetClass() const { return mCar.cls; }
    // Bars and tiers with the program's ranges (see PerformanceRanges::GetPerformanceBars).
    float GetPerformanceBars(int index) const;
    // Replaces the car's table (a rating taken over from elsewhere).
    void SetTable(const PerformanceTable& table) { mCar = table; }

private:
    PerformanceTable mCar, mLow, mHigh;
};

// The car_tuning level at index of a pvehicle record (unbound when it has none).
Attrib::Instance GetTuningLevel(const Attrib::Instance& vehicle, uint32_t index);
// Measures one level into a table of the class and normalises it with the program's ranges.
bool MeasureLevel(const Attrib::Instance& level, int cls, PerformanceTable& out, bool clamp);

// A vehicle record whose upgrades are blended to reach a target rating (normalised values): the
// fractions of the target between the class's reference levels blend the two levels category by
// category into a private car_tuning collection, which becomes entry 0 of the car_tuning array
// of the record "DynamicPVehicleFromMatching" (made in the pvehicle class, or reused, as a copy
// of the source car). False, with a report, when the source is not a valid instance.
bool MatchPerformance(const Attrib::Instance& vehicle, const PerformanceTable& target, int cls,
                      Attrib::Instance& out);

} // namespace Physics::Info
