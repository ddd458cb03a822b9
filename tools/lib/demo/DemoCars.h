#pragma once
// The demo content's car part database (in the global bundle): the car types of the demo's
// vehicles, the slot templates and one part pack with a body part per car type; and what the
// attribute vault holds about each car type (its car_visuals collection with the budget cost).
#include "formats/ChunkWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct DemoCarType {
    const char* name;     // the vehicle's model name
    const char* baseName; // the base model it shares
    int32_t id;
    int32_t typeClass;    // 0: a racer's car, 1: a police vehicle (the driver class the vehicle takes from it)
    int32_t budget;       // vehicle budget cost (units of 1000)
    // A racing car's performance class ("tuner", "muscle", "exotic"); null for the traffic car.
    const char* carClass = nullptr;
    // Its tuning: mass (kg) and the factor on torque, grip and spring rates of the driving figures.
    float mass = 1400.0f;
    float power = 1.0f;
    // Half its width, height and length (m): the box of its body.
    float halfExtents[3] = {0.9f, 0.55f, 2.25f};
};
// The police's car types: the patrol car the cop manager sends out of a pursuit, the pursuit
// levels' two cars and the pursuit's helicopter.
constexpr const char* kDemoPatrolCopCar = "cop_car_med";
constexpr const char* kDemoPursuitCopCar = "cop_car_mid_05";
constexpr const char* kDemoInterceptorCopCar = "cop_car_mst_08";
constexpr const char* kDemoCopHelicopter = "cop_hel_fed_01";
constexpr int32_t kDemoCopTypeClass = 1;

// The player's car "ptn_901_tur_06", the traffic car type "default", the seven racing cars the
// races' opponents drive (DemoRacingCars) and the four police vehicles.
const std::vector<DemoCarType>& DemoCarTypes();
// The police cars (the helicopter left out), each with its own tuning "<car type>_tuning".
std::vector<const DemoCarType*> DemoCopCars();
// The car type of that name (the first car type when there is none).
const DemoCarType& DemoCarTypeNamed(const char* name);
// The eight racing cars, the player's car first: three tuners, three muscle cars and two exotics.
std::vector<const DemoCarType*> DemoRacingCars();
// The tuning collection (class car_tuning) of a racing car other than the player's, which runs on
// the default vehicle's "demo_tuning": "<car type>_tuning".
std::string DemoCarTuningName(const DemoCarType& car);
// The racing cars other than the player's each add a car_tuning collection, a pvehicle collection
// (its parent the default vehicle) and a car_visuals collection.
constexpr uint32_t kDemoOpponentCars = 7;
constexpr uint32_t kDemoOpponentCarCollections = 3 * kDemoOpponentCars;

// The police cars each add a car_tuning, a pvehicle (its parent the default vehicle) and a
// car_visuals collection; the helicopter a pvehicle (its parent the demo helicopter) and a
// car_visuals collection.
constexpr uint32_t kDemoCopCars = 3;
constexpr uint32_t kDemoCopVehicles = kDemoCopCars + 1;
constexpr uint32_t kDemoCopCarCollections = 3 * kDemoCopCars + 2;

constexpr uint32_t kDemoCarVisualsClass = 0xa5b543b7;

// Chunks 0x34600 (car types), 0x34607 (slot templates) and 0x80034602 (the part pack).
void WriteDemoCarPartDatabase(ChunkWriter& bundle);
// The part key of the player car's stock vinyl ("<car type>_STOCK" in the vector-vinyl slot), which
// the player car's preset ride lists as its vinyl.
uint32_t DemoStockVinylPartKey();
// The sorted vinyl table (chunk 0x3CE13, rows {part key, aspect}) that customisations name their
// vinyls by: the stock vinyl's one row.
void WriteDemoVinylPartTable(ChunkWriter& bundle);

// The body of the player's and the traffic car as the physics builds it: half its width, height and
// length in metres, the size of the box the car's rigid body is made of and the height its wheels
// hang from.
constexpr float kDemoCarHalfExtents[3] = {0.9f, 0.55f, 2.25f};

// A collision chunk (0x8003b900) with one collision header per car type, named by the hash of the
// car type's name, whose root bounds carry the body's half extents (DemoCarType::halfExtents).
void WriteDemoCarCollision(ChunkWriter& bundle);

} // namespace nrtools
