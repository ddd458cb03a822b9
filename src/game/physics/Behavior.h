#pragma once
// Behaviours: the parts a physics object is made of, one per mechanic (rigid body, engine,
// suspension, damage, drawing, sound, AI ...). A behaviour is created by the name key of its
// class through the behaviour factory, knows its owner and its mechanic, and reaches the other
// behaviours of its owner only through the interfaces they register on the owner.
#include "game/engine/sim/SimFactory.h"
#include "game/engine/sim/SimObject.h"

#include <cstddef>
#include <cstdint>

class PhysicsObject;
class ISimable;
class IAttachable;
class IVehicle;

// The mechanic keys: name hashes of "BEHAVIOR_MECHANIC_" and the mechanic's name.
struct BehaviorMechanics {
    uint32_t ai, rigidBody, input, suspension, engine, damage, draw, audio, effects, reset, styleMan, dynometer;
};
const BehaviorMechanics& GetBehaviorMechanics();

// The attribute of an owner's record that lists mechanics in update order.
constexpr uint32_t kBehaviorOrderKey = 0x104E9D16; // "BEHAVIOR_ORDER"

// A behaviour's typed parameter record: the name key of the record's type and the record, or
// {0, null} when the mechanic takes none.
struct BehaviorCustomParams {
    uint32_t typeKey = 0;
    const void* data = nullptr;
};

struct BehaviorParams {
    const BehaviorCustomParams& custom;
    PhysicsObject* owner;
    const uint32_t& implementation;
    const uint32_t& mechanic;
};

class Behavior : public Sim::Object {
public:
    using Factory = UCOM::Factory<const BehaviorParams&, Behavior>;

    // `interfaceCount`: the interfaces the concrete behaviour adds. The priority is the index of
    // the mechanic in the owner's BEHAVIOR_ORDER, or that list's length when it is not listed.
    Behavior(const BehaviorParams& params, size_t interfaceCount);
    ~Behavior() override;

    virtual void Reset() = 0;
    virtual uint32_t GetPriority() const { return fPriority; }
    virtual void OnOwnerAttached(IAttachable* other) { (void)other; }
    virtual void OnOwnerDetached(IAttachable* other) { (void)other; }
    virtual void OnTaskSimulate(float dt) { (void)dt; }
    virtual void OnBehaviorChange(uint32_t mechanic) { (void)mechanic; }
    virtual void OnPause() {}
    virtual void OnUnPause() {}

    PhysicsObject* GetOwner() const { return fOwner; }
    ISimable* GetOwnerSimable() const { return fOwnerSimable; }
    uint32_t GetMechanic() const { return fMechanic; }
    uint32_t GetImplementation() const { return fImplementation; }
    bool IsPaused() const { return fPaused != 0; }
    void SetPausedFlag(bool paused) { fPaused = paused ? 1 : 0; }

private:
    uint8_t fPaused = 0;
    PhysicsObject* fOwner;
    ISimable* fOwnerSimable;
    uint32_t fMechanic;
    uint32_t fImplementation;
    uint32_t fPriority = 0;
    uint32_t fReserved = 0;
};

// The base of the vehicle behaviours: the owner's vehicle interface, looked up once (null when
// the owner is no vehicle).
class VehicleBehavior : public Behavior {
public:
    VehicleBehavior(const BehaviorParams& params, size_t interfaceCount);
    IVehicle* GetVehicle() const { return fVehicle; }

private:
    IVehicle* fVehicle = nullptr;
};
