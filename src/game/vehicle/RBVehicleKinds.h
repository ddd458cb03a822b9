#pragma once
// The kinds of a car's rigid body that change a few of RBVehicle's rules: police cars (RBCop,
// exactly a car), cars of remote players (RBRemote: the no-collide window can neither be opened
// nor read), replay ghosts (RBGhost: as a remote car, and never touching another simulated
// object, only the ground and barriers) and trailers (RBTrailer: four times as heavy and stiff
// toward anything but the truck that tows it). The vehicle object picks one by its factory name.
#include "game/vehicle/RBVehicle.h"

class RBCop : public RBVehicle {
public:
    using RBVehicle::RBVehicle;
    ~RBCop() override;
};

class RBRemote : public RBVehicle {
public:
    using RBVehicle::RBVehicle;
    ~RBRemote() override;
    // A remote car's contacts are the peer's business: no window of its own.
    void SetTimedMode(int, float) override {}
    bool IsTimedModeActive() const override { return false; }
};

class RBGhost : public RBVehicle {
public:
    using RBVehicle::RBVehicle;
    ~RBGhost() override;
    void SetTimedMode(int, float) override {}
    bool IsTimedModeActive() const override { return false; }
    // A ghost passes through every other car and prop; it still lands on the road.
    bool AcceptsContactA(const RigidBodySystem*, uint32_t, uint32_t) override { return false; }
};

class RBTrailer : public RBVehicle {
public:
    using RBVehicle::RBVehicle;
    ~RBTrailer() override;
    // A car's response; then, unless the other body belongs to the truck towing this trailer, mass
    // and inertia four times over for the contact.
    void OnObjectContact(const ContactResponse& contact) override;
};
