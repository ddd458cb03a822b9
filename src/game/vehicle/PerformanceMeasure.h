#pragma once
// Measuring a car for the performance rating: the simulated runs and engine figures of the
// performance model, the chassis read-outs of the car_tuning record, and the boot pass that
// sets the rating ranges from every car's measurements.
#include "game/physics/PerformanceRating.h"
#include "game/vehicle/PerformanceModel.h"

#include <vector>

namespace Physics::Info {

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

// The boot pass over the game's cars: levels 1 and 2 of every pvehicle's `car_tuning` array
// (the "default" template record left out), into the program's rating ranges.
int RateAllCars();

} // namespace Physics::Info
