#pragma once
// The demo's rigid-body settings: the class "rigidbodyspecs" (its 180-byte layout read by offset)
// with the "default" collection every vehicle and prop falls back to: gravity, friction and
// restitution against the ground, barriers and other objects, and light drag. And the vehicles of
// the other classes the behaviours tell apart: a helicopter and a tractor unit.
#include "formats/VaultWriter.h"

#include <cstdint>

namespace nrtools {

// Offsets of the fields the demo sets in the layout.
struct DemoRigidBodySpecsLayout {
    static constexpr uint16_t kLinearDrag = 48;    // 3 floats
    static constexpr uint16_t kAngularDrag = 64;   // 3 floats
    static constexpr uint16_t kRestitution = 140;  // objects, then ground (144) and barriers (148)
    static constexpr uint16_t kGravity = 164;      // m/s^2 along y (negative: down)
    static constexpr uint16_t kFriction = 168;     // objects, then ground (172) and barriers (176)
    static constexpr uint16_t kSize = 180;
};
constexpr float kDemoGravity = -9.81f;

// What AddDemoRigidBodySpecs adds.
constexpr uint32_t kDemoRigidBodySpecsClasses = 1;
constexpr uint32_t kDemoRigidBodySpecsCollections = 1;
void AddDemoRigidBodySpecs(VaultWriter& w);

// The helicopter's flight settings: the class "chopperspecs" with the "default" collection every
// helicopter flies by: its top speed (mph), the accelerations its flight model drives the
// velocity error with, the velocity gain, the turn-rate limits, and in its layout the five tilt
// gains (roll, roll rate, pitch accelerating, pitch braking, pitch rate).
struct DemoChopperSpecs {
    float maxSpeed = 110.0f;          // mph
    float maxAcceleration = 14.0f;    // m/s^2
    float minAcceleration = 6.0f;     // m/s^2
    float brakeAcceleration = 18.0f;  // m/s^2
    float velocityGain = 1.5f;        // 1/s
    float yawRateLimit = 1.2f;        // rad/s
    float climbPitchGain = 0.02f;
    float pitchRateUpLimit = 0.6f;    // rad/s
    float pitchRateLimit = 0.8f;      // rad/s
    float rollRateLimit = 0.8f;       // rad/s
    float tiltGains[5] = {0.04f, 4.0f, 0.04f, 0.03f, 4.0f};
};
void AddDemoChopperSpecs(VaultWriter& w, const DemoChopperSpecs& specs = {});
// The helicopter's classes and collections: the flight settings and the part (below).
constexpr uint32_t kDemoHelicopterClasses = 2;
constexpr uint32_t kDemoHelicopterCollections = 2;

// The vehicle attribute naming a helicopter's part, whose MASS (kg) and TENSOR_SCALE (3 floats)
// give the helicopter's body its mass and inertia: without it the body has no mass and the
// flight model's forces move nothing. AddDemoVehicleKinds gives the demo helicopter one, of the
// class "helicopterpart".
constexpr uint32_t kDemoHelicopterPartAttribute = 0x5D898EE7u;
constexpr float kDemoHelicopterMass = 2500.0f;

// Vehicle collections (class "pvehicle", inheriting the default vehicle's model name and tuning)
// of the classes CHOPPER and TRACTOR, each naming the implementation of every mechanic for its
// kind. Needs the pvehicle class and the default vehicle.
constexpr const char* kDemoChopper = "demo_chopper";
constexpr const char* kDemoTractor = "demo_tractor";
constexpr uint32_t kDemoVehicleKindCollections = 2;
// The default vehicle "trf_car_stw_83", a plain car the vehicle object makes when the requested
// vehicle's car type is not loaded. It is also the traffic's first model, and its one record is
// the traffic's (DemoAttributes.h: kDemoTrafficModels), with the AI nodes its name is given.
constexpr const char* kDemoDefaultVehicle = "trf_car_stw_83";
void AddDemoVehicleKinds(VaultWriter& w);

// Every vehicle collection (class "pvehicle") has a fixed block of seven words whose last holds
// the collection's own name (a text pointer slot); the racing cars (DemoRacingCars, the player's
// first) carry the flag that lists them in the debug vehicle selection, and the quick car inherits
// it from the player's car.
constexpr uint16_t kDemoVehicleLayoutSize = 28;
constexpr uint32_t kDemoVehicleNameAt = 24;
constexpr uint32_t kDemoVehicleSelectableAttribute = 0xf099b6acu;
// Gives the vehicle collection its fixed block naming it.
void SetDemoVehicleLayout(VaultWriter& w, VaultCollection& c, const char* name);

} // namespace nrtools
