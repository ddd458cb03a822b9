#pragma once
// The suspension behaviour every chassis shares: the owner's cached interfaces, the per-tick
// snapshot of the vehicle, the assist level and the at-rest timer. A concrete chassis runs its
// wheels in OnTaskSimulate on the snapshot taken here.
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/vehicle/ChassisAero.h"
#include "game/vehicle/ChassisState.h"

#include <memory>

class Chassis : public VehicleBehavior, public IChassis {
public:
    // `frozen`: the snapshot is not recomputed; the cached one is returned.
    Chassis(const BehaviorParams& params, bool frozen = false);
    ~Chassis() override;

    const char* GetName() const { return name; }

    // Takes this tick's snapshot from the body, the controls, the gearbox and the vehicle.
    const ChassisState& TakeSnapshot(float dt);
    const ChassisState& GetState() const { return state; }

    int GetControlLevel() const { return assistLevel; }
    // Stores the level within 0..the limit and answers the limit.
    virtual int SetControlLevel(int level)
    {
        assistLevel = level < 0 ? 0 : (level > assistLimit ? assistLimit : level);
        return assistLimit;
    }
    int GetAssistLimit() const { return assistLimit; }
    void SkipNextDamping() override { skipDamping = true; }

    void OnBehaviorChange(uint32_t mechanic) override;

protected:
    void LookUpInterfaces();
    const Attrib::Instance* TuningRecord() const { return tuningRecord.get(); }
    // The aerodynamics input as far as the snapshot, the centre of mass and the loaded wheels tell
    // it; the chassis adds its clearance, rake, axles and tuning.
    static AeroInput AeroInputFromSnapshot(const ChassisState& s, const bVector3& centreOfMass, int loadedWheels);
    // Side force, downforce and drag at their points, then the damping torque, on the body.
    void ApplyAeroForces(const AeroForces& aero);
    // The at-rest hold decided on this tick's snapshot: `allDown` tells whether every wheel is on
    // the ground; only a car in full physics, on the road surface and touching no other object is
    // held. Advances the rest timer; the body is left alone (see ApplyRestHold).
    RestHold DecideHold(const ChassisState& s, bool allDown);
    // What a hold (1) or a slow stop (2) does to the body: its velocities scaled by the hold's
    // factor (zeroed for remote and replayed players) and the forces and torques pushed on it so
    // far this tick cancelled in the proportion 1 - factor, so that a car held at rest neither
    // creeps nor sinks, not even while its wheels are asleep. The body's own weight in those
    // forces is cancelled with them only when `withWeight`: a chassis whose springs still push
    // this tick keeps the weight they answer, else the held car would rise off its wheels.
    void ApplyRestHold(const ChassisState& s, const RestHold& hold, bool withWeight);

    const char* name = "ChassisUnknown";
    IRigidBody* body = nullptr;
    IVehicleInput* input = nullptr;
    ITransmission* transmission = nullptr;
    IEngine* engine = nullptr;
    IEngineDamage* engineDamage = nullptr;
    ISpikeable* spikeable = nullptr;
    ICollisionBody* collisionBody = nullptr;
    std::unique_ptr<PhysicsSpecs::SpecAccessor> tuningRecord;
    ChassisState state;
    bool frozen = false;
    float restTimer = 0.0f;
    int assistLevel = 1, assistLimit = 3;
    bool skipDamping = false;
    float previousValue = 0.0f;
    float boostAngleLimit = 0.0f; // degrees of sideslip above 50 mph beyond which boost is refused
    float reverseBrakeMph = 0.0f; // reverse speed above which the snapshot brakes (0: none)
};
