#pragma once
// How a vehicle is rated and matched to a target performance when it is made. The rating and the
// matching measure the car with the performance model of the vehicle library, which registers
// them here (the physics objects cannot call it directly). Without them a vehicle is unrated and a
// performance request cannot be met.
#include "game/physics/PerformanceRating.h"

namespace Attrib {
class Instance;
}

namespace Physics::Info {

class CorrectedPerformance;

struct VehiclePerformanceHooks {
    // A new rating record of the vehicle record in the class (out); rating[0..2] get the first
    // three combined ratings. Answers the rating's valid flag.
    bool (*rate)(const Attrib::Instance& vehicle, int cls, CorrectedPerformance** out, float rating[3]) = nullptr;
    // Copies a rating record (its tables).
    void (*copy)(const CorrectedPerformance& from, CorrectedPerformance& to) = nullptr;
    // Deletes a rating record made by rate.
    void (*release)(CorrectedPerformance* record) = nullptr;
    // A vehicle record whose upgrades are blended to reach the target (normalised values) in the
    // class; false when the source cannot be matched.
    bool (*match)(const Attrib::Instance& vehicle, const PerformanceTable& target, int cls, Attrib::Instance& out) = nullptr;
};

// Null for none; the hooks must outlive every vehicle rated with them.
void SetVehiclePerformanceHooks(const VehiclePerformanceHooks* hooks);
const VehiclePerformanceHooks* GetVehiclePerformanceHooks();

// The class vehicles are rated in at creation: the class the boot pass builds the ranges of.
constexpr int kCreationRatingClass = 0;

} // namespace Physics::Info
