#pragma once
// AIComCache: a vehicle AI's cache of its vehicle's interfaces, the parameter of every mover and
// control. A presence bit per interface tells which were found; controls test combinations of
// bits before they run.
#include <cstdint>

class AIVehicle;
class IAIHelicopter;
class IChassis;
class ICollisionBody;
class IEngine;
class IHumanAI;
class IPerpetrator;
class IPursuitAI;
class IRigidBody;
class ISimable;
class ITransmission;
class IVehicle;
class IVehicleAI;
class IVehicleInput;

struct AIComCache {
    enum Bits : uint32_t {
        kSimable = 0x1,
        kEngine = 0x2,
        kVehicle = 0x4,
        kRigidBody = 0x8,
        kVehicleAI = 0x10,
        kPerpetrator = 0x20,
        kChassis = 0x40,
        kInput = 0x80,
        kPursuitAI = 0x100,
        kHelicopter = 0x200,
        kHumanAI = 0x400,
        kCollisionBody = 0x800,
        kTransmission = 0x1000,
    };
    // What the steering control needs, and the throttle and reverse controls.
    static constexpr uint32_t kSteeringNeeds = 0x101C;
    static constexpr uint32_t kThrottleNeeds = 0x1014;

    explicit AIComCache(AIVehicle* owner) : owner(owner) {}

    // Clears the bits and every pointer, takes the simable from the AI (stopping there without
    // one) and looks each interface up on the vehicle, setting its bit when found.
    void Refresh();
    bool Has(uint32_t mask) const { return (bits & mask) == mask; }

    uint32_t bits = 0;
    AIVehicle* owner;
    ISimable* simable = nullptr;
    IEngine* engine = nullptr;
    IVehicle* vehicle = nullptr;
    IRigidBody* rigidBody = nullptr;
    IVehicleAI* vehicleAI = nullptr;
    IPerpetrator* perpetrator = nullptr;
    IChassis* chassis = nullptr;
    IVehicleInput* input = nullptr;
    IPursuitAI* pursuitAI = nullptr;
    IAIHelicopter* helicopter = nullptr;
    IHumanAI* humanAI = nullptr;
    ICollisionBody* collisionBody = nullptr;
    ITransmission* transmission = nullptr;
};
