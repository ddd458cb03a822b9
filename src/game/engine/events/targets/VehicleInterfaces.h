#pragma once
// What events reach of a car and its behaviours: the vehicle, its rigid body and the behaviour
// interfaces (chassis, engine, reset, damage). Each is a UCOM interface on the car's object.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IVehicleAI;
namespace Attrib {
class Collection;
}

class IVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicle)
    virtual ISimable* GetSimable() = 0;
    // True while the car's models and textures are still loading.
    virtual bool IsLoading() const = 0;
    // Sets / clears these bits of the stop-request flags (1 soft stop, 2 hard stop).
    virtual void SetStopFlags(uint32_t bits) = 0;
    virtual void ClearStopFlags(uint32_t bits) = 0;
    virtual IVehicleAI* GetVehicleAI() = 0;
    // Replaces the behaviour of one mechanic (keys as Attrib::StringToKey of the names).
    virtual void OverrideBehavior(uint32_t mechanicKey, uint32_t behaviorKey) = 0;
    virtual void RemoveBehaviorOverride(uint32_t mechanicKey) = 0;
    // Rebuilds the behaviours when an override changed.
    virtual void CommitBehaviors() = 0;
    // Metres per second.
    virtual float GetSpeed() const = 0;
    virtual void SetSpeed(float speed) = 0;
    // Places the vehicle on the ground at `position` facing `direction`; false when it cannot.
    virtual bool PlaceOnGround(const bVector3& position, const bVector3& direction, bool flag)
    {
        (void)position, (void)direction, (void)flag;
        return false;
    }
    virtual void SetDriverSubclass(uint32_t subclass) = 0;
    // The name key of the vehicle's class ("CHOPPER", "TRAILER", ...).
    virtual uint32_t GetVehicleClass() const = 0;
    virtual void SetLightBits(uint32_t bits) = 0;
    virtual void ClearLightBits(uint32_t bits) = 0;
    // Whether the in-game scene drives the car.
    virtual void SetNISControlled(bool controlled) = 0;
    // The headlight flash pattern (a collection of class 0x05079AA6).
    virtual void SetFlashPattern(const Attrib::Collection* pattern) = 0;
    virtual void Wake() = 0;
    // The collection that the car's attribute `attributeKey` names, or null.
    virtual const Attrib::Collection* GetAttributeCollection(uint32_t attributeKey) const = 0;
    // Held in place, in simplified physics, disabled: the states in which a player's speed breaker
    // cannot run.
    virtual bool IsHeld() const { return false; }
    virtual bool IsSimplified() const { return false; }
    virtual bool IsDisabled() const { return false; }
    // Sets / clears bits of the car's state flags (16: held by a pause of the online game).
    virtual void SetStateFlags(uint32_t bits) { (void)bits; }
    // The physics mode (1 is the mode that gets the engine rumble); 0 until reported.
    virtual int GetPhysicsMode() const { return 0; }
    virtual void ClearStateFlags(uint32_t bits) { (void)bits; }
    // Staging holds the car on the line (and sets its speed to 0); the launch check at the end of
    // the countdown gives a well-timed launch its boost.
    virtual void SetStaging(bool staging) { (void)staging; }
    virtual void CheckLaunch() {}
    // Force-stop flags (1 stop, 4 coast).
    virtual void SetForceStop(uint32_t flags) { (void)flags; }
    virtual uint32_t GetForceStop() const { return 0; }
    virtual void ClearForceStop(uint32_t flags) { (void)flags; }
    // The driver class (0 human, 6 online human); −1 while unknown.
    virtual int GetDriverClass() const { return -1; }
    // Moves the vehicle to the list of every vehicle only (hands it over).
    virtual void ResetVehicleList() {}
};

// A vehicle that takes part in races.
class IRacer : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRacer)
    // The pre-start reset.
    virtual void PrepareStart(int mode) = 0;
    // Puts the car back at its saved start (with the reset flag) and gives it its speed and heat.
    virtual void ResetToStart(const bVector3& position, const bVector3& direction, float speed, float heat,
                              bool reset) = 0;
    virtual void StopRacing() = 0;
};

// The driving controls of a car. The system calls this interface IInput; the input subsystem's
// seam already carries that name here, so the class is IVehicleInput with the id "IInput".
class IVehicleInput : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IInput"; }
    explicit IVehicleInput(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IVehicleInput>()) {}
    virtual void SetControlSteering(float value) = 0;
    virtual void SetControlGas(float value) = 0;
    virtual void SetControlBrake(float value) = 0;
    virtual void SetControlHandBrake(float value) = 0;
    virtual void SetControlNOS(bool on) = 0;
    // The controls as the driver set them: steering -1..1, throttle 0..1.
    virtual float GetControlSteering() const { return 0.0f; }
    virtual float GetControlGas() const { return 0.0f; }
};

// A truck with a trailer: the tractor's simulation object.
class IArticulatedVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IArticulatedVehicle)
    virtual ISimable* GetTractor() = 0;
};

// The engine's damage.
class IEngineDamage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IEngineDamage)
    virtual void Blow() = 0;
};

class IRigidBody : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRigidBody)
    virtual float GetMass() const = 0;
    virtual const bVector3* GetPosition() const = 0;
    // Moves the body to `position` (world coordinates).
    virtual void SetPosition(const bVector3& position) = 0;
    virtual const bVector3* GetLinearVelocity() const = 0;
    virtual void GetDimensions(bVector3* out) const = 0;
    virtual void SetLinearVelocity(const bVector3& velocity) = 0;
    virtual void SetAngularVelocity(const bVector3& velocity) = 0;
    virtual void ApplyImpulseAtPoint(const bVector3& impulse, const bVector3& angularImpulse,
                                     const bVector3& worldPoint) = 0;
    // Wakes the body and adds the force; a body that does not simulate forces ignores it.
    virtual void AddForce(const bVector3& force) = 0;
    // Rotates a body-frame vector into world axes (and translates by the position when asked).
    virtual void LocalToWorld(bVector3* vector, bool translate) const = 0;
    // The body's speed in metres per second (the length of its linear velocity).
    virtual float GetSpeed() const
    {
        const bVector3* v = GetLinearVelocity();
        return v != nullptr ? bLength(v) : 0.0f;
    }
    // The body's unit forward vector; a zero vector while unknown.
    virtual void GetForwardVector(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // The body's matrix: rows right, up, forward (fourth elements 0) and the position with 1; the
    // identity rotation while the orientation is unknown.
    virtual void GetMatrix(bMatrix4* out) const
    {
        const bVector3* p = GetPosition();
        *out = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {p ? p->x : 0.0f, p ? p->y : 0.0f, p ? p->z : 0.0f, 1}};
    }
    virtual void GetAngularVelocity(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // True for a simple body (props), false for a rigid-body system's part.
    virtual bool IsSimpleBody() const { return false; }
};

class IRBVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRBVehicle)
    virtual void SetSpeedBreakerMass(float value) = 0;
    virtual void EnableObjectCollisions(bool enable) = 0;
    virtual bool ObjectCollisionsEnabled() const = 0;
    virtual void SetTimedMode(int mode, float seconds) = 0;
    virtual void SetSpeedBreakerImmunity(bool immune) = 0;
    // Drops the body's offset from its rendered place (a remote car settles where the peer put it).
    virtual void ResetBodyOffset() {}
};

// The chassis' steering force-feedback record.
struct ChassisFeedback {
    bool active = false;
    float direction = 0.0f;
    float amount = 0.0f;
    float fullAmount = 0.0f;
};

// The rumble of the road surface under a wheel: magnitude, period, waveform selector (1 square,
// 2 triangle, else sine) and the surface record's value (must be above 0) and speed threshold.
struct SurfaceRumbleInfo {
    uint8_t magnitude = 0;
    uint16_t period = 0;
    int32_t waveform = 0;
    float value = 0.0f;
    float speedThreshold = 0.0f;
};

class IChassis : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IChassis)
    virtual const bVector3* GetWheelPosition(int wheel) const = 0;
    virtual int GetNumWheels() const { return 4; }
    // How much the chassis slides sideways (0 none).
    virtual float GetSlide() const { return 0.0f; }
    virtual void MatchSpeed(float speed, bool flag) = 0;
    // What the steering force feedback reads (front wheels 0 and 1); neutral until the chassis
    // simulation reports it: no record, no ground contact, no load, the default surface's rumble.
    virtual bool GetForceFeedback(ChassisFeedback* out) const
    {
        (void)out;
        return false;
    }
    virtual bool IsWheelOnGround(int wheel) const
    {
        (void)wheel;
        return false;
    }
    virtual float GetWheelLoad(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    // The surface under the wheel when it touches the ground, else the default surface.
    virtual SurfaceRumbleInfo GetWheelSurface(int wheel) const
    {
        (void)wheel;
        return SurfaceRumbleInfo{};
    }
};

class IEngine : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IEngine)
    virtual void MatchSpeed(float speed) = 0;
    virtual float GetNitrousLevel() const = 0;
    virtual bool HasNitrous() const = 0;
    // Revolutions per minute: now, the reference (the shift lights' centre) and the upper limit;
    // 0 until the engine simulation reports them.
    virtual float GetRPM() const { return 0.0f; }
    virtual float GetReferenceRPM() const { return 0.0f; }
    virtual float GetUpperRPM() const { return 0.0f; }
    // Both of the engine's short-rumble conditions hold.
    virtual bool IsRumbling() const { return false; }
    // The engine's idle and red-line speeds (revolutions per minute); 0 until reported.
    virtual float GetIdleRPM() const { return 0.0f; }
    virtual float GetRedLineRPM() const { return 0.0f; }
};

// The gearbox.
class ITransmission : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITransmission)
    virtual int GetGear() const = 0;
    // While a shift is under way, its value (the gear change); false otherwise.
    virtual bool GetShift(int* value) const
    {
        (void)value;
        return false;
    }
    // The driven wheels lose traction.
    virtual bool IsLosingTraction() const { return false; }
};

class INISCarEngine : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(INISCarEngine)
    virtual void SetNitrous(bool on) = 0;
};

class IResetable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IResetable)
    // Moves the car back to its last safe position; true when it reset.
    virtual bool Reset(bool onlyIfNeeded) = 0;
};

class IDamageable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDamageable)
    virtual void Shock(float amount) = 0;
    virtual void ResetDamage() = 0;
    // First call: marks the vehicle destroyed and posts EVehicleDestroyed; later calls do nothing.
    virtual void Destroy() = 0;
};

class IDamageableVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDamageableVehicle)
    virtual void SetLightDamage(uint32_t lightBits, bool set) = 0;
    virtual void SetWindowDamage1(uint32_t windowMask, bool set) = 0;
    virtual void SetWindowDamage2(uint32_t windowMask, bool set) = 0;
    virtual void EnableHitpointDamage(bool enable) = 0;
};

// A vehicle's sound side: whether its sound is ready.
class IAudible : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAudible)
    virtual bool IsSoundReady() const = 0;
};

// A vehicle's render side: whether its render assets are ready.
class IRenderable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRenderable)
    virtual bool IsRenderReady() const = 0;
};

class ICollisionBody : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ICollisionBody)
    virtual void SuspendModeling() = 0;
    virtual void ResumeModeling() = 0;
    virtual void SetGeometryFlag(uint32_t geometryKey, bool set) = 0;
    // Whether the body may be chosen for removal by its distance (the rigid-body budget asks).
    virtual bool IsDistanceCandidate() const { return false; }
};

class IDynamicsEntity : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDynamicsEntity)
};
