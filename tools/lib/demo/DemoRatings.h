#pragma once
// The demo's performance-rating data, written into the global vault: the weight lists of the four
// combined ratings (class "performance_rating", collections "rating_36" to "rating_39", array
// "weights" of 12-byte {index, invert flag, weight} elements) and the tier thresholds of class 0
// (class "performance_tier", collection "class_0", float array "thresholds").
#include "formats/VaultWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

// The database type the weight lists need (besides "float").
constexpr const char* kRatingWeightType = "PerformanceRatingWeight";
constexpr uint32_t kRatingWeightSize = 12;

// What AddDemoRatingData adds.
constexpr uint32_t kDemoRatingClasses = 2;
constexpr uint32_t kDemoRatingCollections = 5;
constexpr uint32_t kDemoRatingWeights = 13;
constexpr float kDemoTierThresholds[2] = {0.33f, 0.66f};

void AddDemoRatingData(VaultWriter& w);

// A curve value through raw (position, value) pairs, in the stored form the attribute reader
// decodes.
VaultWriter::CurveData DemoStoredCurve(const std::vector<float>& pairs);

// A car the boot pass can rate: the vehicle "demo_rated_car" (inheriting the default vehicle's
// behaviours) whose car_tuning array names its current physics and two levels, "demo_rated_stock"
// and "demo_rated_tuned", records with the engine, gearbox, tyre and chassis figures the
// performance simulation reads; its "enabled" flag is 1. Needs the pvehicle and car_tuning classes
// and the default vehicle.
// Layout of the demo "car_tuning" class's fixed block: mass (kg, float), then arrays (an 8-byte
// header, then the floats) of up to 3 floats, the inertia tensor scale, and of 2 floats each (front,
// rear), the ride height (in) and the spring rate (lb/in). A tuned copy of a record writes only
// what its fixed block holds (the nodes stay its parent's), so the figures the tuning sliders scale
// live there.
struct DemoTuningLayout {
    static constexpr uint16_t kMass = 0;
    static constexpr uint16_t kTensorScale = 4;
    static constexpr uint16_t kRideHeight = 24;
    static constexpr uint16_t kSpringRate = 40;
    static constexpr uint16_t kSize = 56;
};
// The ride height of every demo car (front, rear; in) and the spring rates before `power` scales
// them (lb/in).
constexpr float kDemoRideHeight[2] = {8.0f, 8.0f};
constexpr float kDemoSpringRate[2] = {400.0f, 450.0f};

// The fixed block of a car_tuning record: its mass, tensor scale, ride height and the spring
// rates scaled by `power`.
std::vector<uint8_t> DemoTuningBlock(float mass, const float (&tensorScale)[3], float power);

// The driving figures of a car_tuning record, added to `c` as nodes: engine, gearbox, tyres, brakes
// and the suspension geometry (axle positions, track, travel and dampers) that place the wheels
// and carry the car (the ride height and springs are in its fixed block); `power` scales torque
// and grip and `topGear` is the top gear's ratio, which sets the speed of the red line in top gear.
void AddDemoDrivingFigures(VaultWriter& w, VaultCollection& c, float power, float topGear);

// The top gear of the driven cars (the player's, the opponents', the police and the traffic): the
// red line in it comes at the speed those cars reach flat out on the flat, so the top speed the
// vehicle AI plans with, the red line's speed in top gear, is the speed they can drive.
constexpr float kDemoDrivenTopGear = 1.03f;

// The steering curves of a driven car's car_tuning record (lock, digital steering speed, rate).
void AddDemoSteeringCurves(VaultWriter& w, VaultCollection& c);

constexpr const char* kDemoRatedCar = "demo_rated_car";
constexpr uint32_t kDemoRatedCollections = 3; // two levels and the vehicle (which has a parent)
void AddDemoRatedCar(VaultWriter& w);

} // namespace nrtools
