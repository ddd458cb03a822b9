#pragma once
// A game vehicle as the online car states see it: the car's simulation object and the interfaces
// it carries (vehicle, rigid body, collision body, chassis, input, engine, transmission, rigid-body
// vehicle) read and driven through their public operations. A vehicle without one of them answers
// as a car that lacks that part: no body (the origin, at rest), no wheels, no input, gear 0. The
// view keeps only the simulation object it is bound to; the interfaces are asked for on each call,
// so a vehicle that changes its parts is followed.
#include "game/render/cars/OnlineCarPorts.h"

class ISimable;

class OnlineCarVehicle final : public IOnlineCarVehicle {
public:
    OnlineCarVehicle() = default;
    explicit OnlineCarVehicle(ISimable* simable) : mSimable(simable) {}
    void Bind(ISimable* simable) { mSimable = simable; }
    ISimable* Simable() const { return mSimable; }

    bool IsActive() const override;
    void Deactivate() override;
    uint32_t WorldId() const override;
    int DriverClass() const override;
    // The vehicle's physics mode: 1 follows the received states, 2 is simulated here.
    int ControlMode() const override;
    void SetControlMode(int mode) override;
    // Off its driving surface (not all wheels down and sliding) or wrecked.
    bool IsOutOfControl() const override;

    OnlineVehicleBody Body() const override;
    void SetPosition(const float position[3]) override;
    void SetOrientation(const float orientation[4]) override;
    void SetVelocity(const float velocity[3]) override;
    void SetAngularVelocity(const float angularVelocity[3]) override;
    void Wake() override;
    void LocalAngularAcceleration(float out[3]) const override;
    float BoundingRadius() const override;

    bool IsDriving() const override;
    float ScalarAcceleration() const override;
    void AccelerationDirection(float out[3]) const override;
    bool SphereHits(const float position[3], float radius) const override;
    void ResolveCollision() override;

    int WheelCount() const override;
    int WheelsOnGround() const override;
    void NotifyPlaced() override;
    void Damp(int setting, float amount) override;

    OnlineVehicleControls Controls() const override;
    void SetControls(const OnlineVehicleControls& controls) override;
    float EnginePowerRequest() const override;
    int Gear() const override;
    void SetGear(int gear) override;

    bool HasRigidBodyVehicle() const override;
    void NotifyVelocityCorrection(const float correction[3]) override;
    void NotifyAngularCorrection(float yawRate) override;

    bool HasRacerHandle() const override;
    // A live online entity racer was made for this vehicle.
    bool HasOnlineRacer() const override;
    bool HasFinished() const override;
    float RaceProgress() const override;

private:
    ISimable* mSimable = nullptr;
};
