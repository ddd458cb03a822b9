#pragma once
// What events reach of a car and its behaviours: the vehicle, its rigid body and the behaviour
// interfaces (chassis, engine, reset, damage). Each is a UCOM interface on the car's object.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IVehicleAI;
class IExplosion;
class IAttachmentSystem;
class WWorldPos;
class WCollider;
struct CarCustomisation;
namespace Physics::Info {
class CorrectedPerformance;
}
struct SteeringOutput;

// What a vehicle hands its event sequencer: pose and motion (vectors with a fourth element: 0 for
// position and forward, 1 for the velocities), two words the vehicle leaves alone, its handle, one
// more word left alone, its world id and its drawing model (left alone without one).
struct VehicleSequencerState {
    float position[4] = {0, 0, 0, 0};
    float forward[4] = {0, 0, 0, 0};
    float linearVelocity[4] = {0, 0, 0, 1};
    float angularVelocity[4] = {0, 0, 0, 1};
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t handle = 0;
    uint32_t reserved2 = 0;
    uint32_t worldId = 0;
    uint32_t modelHandle = 0;
};

// The interface through which behaviours, the AI, gameplay, scripts, cameras, audio and rendering
// read and drive a vehicle. Operations that need a behaviour the vehicle lacks do nothing and
// answer 0, false, null or -1. The defaults below are those answers, so a class that offers only
// part of the interface (a recording stand-in) stays small; the vehicle object answers them all.
class IVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicle)
    // Nine control settings, numbered 0-8 (0 the engine's traction control, 1-8 the chassis').
    static constexpr int kNumControlSettings = 9;
    // Driver classes.
    enum DriverClass : int {
        kDriverHuman = 0,
        kDriverTraffic = 1,
        kDriverCop = 2,
        kDriverRacer = 3,
        kDriverNone = 4,
        kDriverUnlistedTraffic = 5,
        kDriverRemote = 6,
        kDriverRemoteReplay = 7,
        kDriverGhost = 8,
    };

    virtual ISimable* GetSimable() = 0;
    virtual bVector3 GetPosition() const { return bVector3{0.0f, 0.0f, 0.0f}; }

    // ---- behaviour overrides (committed at the start of the vehicle's next update) ----
    // Replaces the behaviour of one mechanic (keys as Attrib::StringToKey of the names).
    virtual void SetBehaviorOverride(uint32_t mechanic, uint32_t implementation) { (void)mechanic, (void)implementation; }
    virtual void ClearBehaviorOverride(uint32_t mechanic) { (void)mechanic; }
    // Rebuilds the behaviours once when an override changed since the last commit.
    virtual void CommitBehaviorOverrides() {}
    // Unloads the sound behaviour.
    virtual void ReleaseAudio() {}

    // Held in place: setting it also stops the car (SetSpeed 0).
    virtual void SetHeld(bool held) { (void)held; }
    virtual bool IsHeld() const { return false; }
    virtual void TriggerPerfectLaunch() {}
    // The launch quality while the launch timer runs and the car is not held, else 0.
    virtual float GetPerfectLaunch() const { return 0.0f; }
    // The physics mode (1 drag racing, 4 traffic); 0 until reported.
    virtual void SetPhysicsMode(int mode) { (void)mode; }
    virtual int GetPhysicsMode() const { return 0; }
    // 0 inactive, 1 active, 2 and 3 body only.
    virtual void SetActivationState(int state) { (void)state; }
    virtual int GetActivationState() const { return 0; }
    virtual void SetScaleFactor(float value) { (void)value; }
    virtual float GetScaleFactor() const { return 1.0f; }
    // The car type id of the vehicle's budget record.
    virtual uint32_t GetCarType() const { return 0; }
    virtual WWorldPos* GetWorldPos() { return nullptr; }
    // Vehicle flag bits 1 (0x2), 11 (0x800) and 9 (0x200, exempt from the vehicle budget).
    virtual bool HasVehicleFlag1() const { return false; }
    virtual bool HasVehicleFlag11() const { return false; }
    virtual bool IsBudgetExempt() const { return false; }
    // The name key of the vehicle's class ("CAR", "CHOPPER", "TRAILER", ...).
    virtual uint32_t GetVehicleClass() const = 0;
    // The vehicle's attributes (the pvehicle collection it was made from).
    virtual const Attrib::Instance& GetAttributes() const
    {
        static const Attrib::Instance unbound;
        return unbound;
    }
    virtual const char* GetModelName() const { return ""; }
    virtual uint32_t GetVehicleKey() const { return 0; }
    virtual uint32_t GetCustomizationId() const { return 0; }
    virtual uint32_t GetModelKey() const { return 0; }
    // The driver class (0 human, 6 online human, see DriverClass); -1 while unknown.
    virtual void SetDriverClass(int driverClass) { (void)driverClass; }
    virtual int GetDriverClass() const { return -1; }
    virtual void SetRacerSlot(int slot) { (void)slot; }
    virtual int GetRacerSlot() const { return -1; }
    // True while the car's models, textures or sounds are still loading.
    virtual bool IsLoading() const = 0;
    virtual float GetHiddenTime() const { return 0.0f; }
    virtual float GetVisibleTime() const { return 0.0f; }
    // Places the vehicle on the ground at `position` facing `direction` (flattened); false when
    // the direction is vertical, nothing holds the car or no ground is found (the car is then
    // left at `position`). `reset` resets the driving behaviours and stops the car.
    virtual bool SetVehicleOnGround(const bVector3& position, const bVector3& direction, bool reset)
    {
        (void)position, (void)direction, (void)reset;
        return false;
    }
    // Input flags (1 soft stop, 2 hard stop, 4 coast); a change clears the input behaviour's input.
    virtual void SetInputFlags(uint32_t mask) { (void)mask; }
    virtual void ClearInputFlags(uint32_t mask) { (void)mask; }
    virtual uint32_t GetInputFlags() const { return 0; }
    virtual bool IsDamaged() const { return false; }
    virtual bool IsWrecked() const { return false; }
    // Activate: state 1 when the state is 0; Deactivate: state 0; IsActive: state not 0.
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual bool IsActive() const { return false; }
    virtual float GetSpeedometer() const { return 0.0f; }
    // Signed forward speed, metres per second.
    virtual float GetSpeed() const = 0;
    virtual void SetSpeed(float speed) = 0;
    // As SetSpeed, with the velocity pitched and turned from the facing (degrees).
    virtual void SetVelocity(float speed, float pitch, float headingOffset) { (void)speed, (void)pitch, (void)headingOffset; }
    virtual float GetAbsoluteSpeed() const { return 0.0f; }
    virtual bool TestLightFlags(uint32_t mask) const { (void)mask; return false; }
    virtual void SetLightFlags(uint32_t mask) { (void)mask; }
    virtual void ClearLightFlags(uint32_t mask) { (void)mask; }
    virtual bool GetReservedFlag() const { return false; }
    virtual IVehicleAI* GetVehicleAI() = 0;
    virtual float GetSlipAngle() const { return 0.0f; }
    virtual const bVector3* GetLocalVelocity() const { return nullptr; }
    // Below 1 m/s a blend from the facing towards the direction of travel.
    virtual void GetHeading(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual bool IsSimplePhysics() const { return false; }
    virtual void SetSimplePhysics(bool simple) { (void)simple; }
    virtual bool IsOffSurface() const { return false; }
    virtual void NotifyWarped() {}
    // The vehicle's own copy of its customisation, or null; a new one rebuilds every behaviour.
    virtual const CarCustomisation* GetCustomization() const { return nullptr; }
    // Whether the part the customisation installs in a car slot (0-114) stands in for the damage
    // model's own part there, so that part never flies off as an object of its own.
    virtual bool CustomisationReplacesDamagePart(int slot) const { (void)slot; return false; }
    virtual void SetCustomization(const CarCustomisation* customisation) { (void)customisation; }
    virtual void* GetReserved() { return nullptr; }
    virtual void Reserved(uint32_t value) { (void)value; }
    // The rating (three floats) and the corrected performance; both answer the rating's valid flag.
    virtual bool GetPerformanceRating(float* out) const { (void)out; return false; }
    virtual bool GetPerformance(Physics::Info::CorrectedPerformance* out) const { (void)out; return false; }
    virtual uint32_t GetOwnerId() const { return 0; }
    virtual bool GetSequencerState(uint32_t unused, VehicleSequencerState* out) const { (void)unused, (void)out; return false; }

    // ---- control settings: while a setting is held it is 0 on the behaviour, and a new level is
    // kept and applied on release ----
    virtual bool IsControlSettingAvailable(int setting) const { (void)setting; return false; }
    virtual void SetControlSetting(int setting, int level) { (void)setting, (void)level; }
    virtual int GetControlSetting(int setting) const { (void)setting; return -1; }
    // 0: 4; 1, 2, 6: 3; 3: 10; 4, 5, 7, 8: 20; other numbers -1.
    static constexpr int ControlSettingMax(int setting)
    {
        switch (setting) {
        case 0: return 4;
        case 1: case 2: case 6: return 3;
        case 3: return 10;
        case 4: case 5: case 7: case 8: return 20;
        default: return -1;
        }
    }
    virtual int GetControlSettingMax(int setting) const { return ControlSettingMax(setting); }
    virtual void HoldAllControlSettings() {}
    virtual void HoldControlSetting(int setting) { (void)setting; }
    virtual void ReleaseAllControlSettings() {}
    virtual void ReleaseControlSetting(int setting) { (void)setting; }

    // ---- parts ----
    // Makes a part of the car's model a prop moving with the car; null when it cannot.
    virtual ISimable* SpawnPart(uint32_t part) { (void)part; return nullptr; }
    virtual void HidePart(uint32_t part) { (void)part; }
    virtual void ShowPart(uint32_t part) { (void)part; }
    // The headlight flash pattern (the collection of class 0x05079AA6 with that key).
    virtual void SetHeadlightPattern(uint32_t key) { (void)key; }
    virtual bool HasTrafficFlag() const { return false; }

    // ---- the names other game code knows these operations by (stand-ins may answer them directly) ----
    virtual void OverrideBehavior(uint32_t mechanicKey, uint32_t behaviorKey) { SetBehaviorOverride(mechanicKey, behaviorKey); }
    virtual void RemoveBehaviorOverride(uint32_t mechanicKey) { ClearBehaviorOverride(mechanicKey); }
    virtual void CommitBehaviors() { CommitBehaviorOverrides(); }
    virtual bool PlaceOnGround(const bVector3& position, const bVector3& direction, bool reset)
    {
        return SetVehicleOnGround(position, direction, reset);
    }
    // Stop requests (1 soft stop, 2 hard stop) and force stops (1 stop, 4 coast) are input flags.
    virtual void SetStopFlags(uint32_t bits) { SetInputFlags(bits); }
    virtual void ClearStopFlags(uint32_t bits) { ClearInputFlags(bits); }
    virtual void SetForceStop(uint32_t flags) { SetInputFlags(flags); }
    virtual uint32_t GetForceStop() const { return GetInputFlags(); }
    virtual void ClearForceStop(uint32_t flags) { ClearInputFlags(flags); }
    virtual void SetLightBits(uint32_t bits) { SetLightFlags(bits); }
    virtual void ClearLightBits(uint32_t bits) { ClearLightFlags(bits); }
    // The state a cut-scene gives each car it controls: the lights it shows in the scene (the head
    // lights 0x7, and the cop lights 0xF000 on police car types), which the car's own lights task
    // leaves alone while a cinematic plays.
    virtual void SetSceneState(uint32_t bits) { SetLightFlags(bits); }
    virtual bool IsSimplified() const { return IsSimplePhysics(); }

    // ---- operations of other game code that the vehicle does not define ----
    virtual void SetDriverSubclass(uint32_t subclass) { (void)subclass; }
    // The driver subclass last set (0 while none is kept).
    virtual uint32_t GetDriverSubclass() const { return 0; }
    // Whether the in-game scene drives the car.
    virtual void SetNISControlled(bool controlled) { (void)controlled; }
    // The headlight flash pattern as a collection of class 0x05079AA6.
    virtual void SetFlashPattern(const Attrib::Collection* pattern) { (void)pattern; }
    virtual void Wake() {}
    // The collection that the car's attribute `attributeKey` names, or null.
    virtual const Attrib::Collection* GetAttributeCollection(uint32_t attributeKey) const
    {
        (void)attributeKey;
        return nullptr;
    }
    // Disabled: a state in which a player's speed breaker cannot run.
    virtual bool IsDisabled() const { return false; }
    // Sets / clears bits of the car's state flags (16: held by a pause of the online game).
    virtual void SetStateFlags(uint32_t bits) { (void)bits; }
    virtual void ClearStateFlags(uint32_t bits) { (void)bits; }
    // Staging holds the car on the line (and sets its speed to 0); the launch check at the end of
    // the countdown gives a well-timed launch its boost.
    virtual void SetStaging(bool staging) { (void)staging; }
    virtual void CheckLaunch() {}
    // Moves the vehicle to the list of every vehicle only (hands it over).
    virtual void ResetVehicleList() {}
};

// What an explosion does to an object that can be pushed by one.
class IExplodeable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IExplodeable)
    // True when the object reacted to the explosion (direction and point in world space).
    virtual bool OnExplosion(const bVector3& direction, const bVector3& point, float divisor, IExplosion* explosion) = 0;
};

// A growing blast sphere as the objects it pushes see it.
class IExplosion : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IExplosion)
    // The sphere's centre (zero without a body) and current radius (0 without a body).
    virtual bVector3 GetCenter() const = 0;
    // Metres per second: the sphere's growth and the blast speed pushed objects are driven toward.
    virtual float GetExpansionSpeed() const = 0;
    virtual float GetMaximumRadius() const = 0;
    virtual float GetRadius() const = 0;
    // The cause handle and value taken from the causer's model when the explosion was made.
    virtual int32_t GetInheritedId() const = 0;
    virtual float GetInheritedValue() const = 0;
    // Pushed props also start their secondary explosion event.
    virtual bool HasSecondaryEvent() const = 0;
    // Bit 0 is read by props, bits 1 and 2 by vehicles.
    virtual uint32_t GetFlags() const = 0;
    // The model of the object that caused it, 0 for none.
    virtual HMODEL GetCauser() const = 0;
};

// Where the race flow puts a racer (on the grid or back on the road): its position, speed (m/s),
// direction and heat; flag bit 0 repairs the car.
struct RacerResetRecord {
    bVector3 position{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    bVector3 direction{0.0f, 0.0f, 1.0f};
    float heat = 1.0f;
    int32_t flags = 0;
    static constexpr int32_t kRepair = 1;
};

// A racer as the race flow drives it: placed, started (with the vehicle's mode value), withdrawn,
// and asked whether it joins late (the script's IsRacerReady).
class IRacer : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRacer)
    virtual void PlaceRacer(const RacerResetRecord& record) = 0;
    virtual void StartRace(int mode) = 0;
    virtual void QuitRace() = 0;
    virtual bool IsLateStart() const { return false; }
};

// The driving controls of a car. The system calls this interface IInput; the input subsystem's
// seam already carries that name here, so the class is IVehicleInput with the id "IInput".
class IVehicleInput : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IInput"; }
    explicit IVehicleInput(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IVehicleInput>()) {}
    // Clears every control value to zero.
    virtual void ClearInput() {}
    virtual void SetControlSteering(float value) = 0;
    virtual void SetControlGas(float value) = 0;
    virtual void SetControlBrake(float value) = 0;
    virtual void SetControlHandBrake(float value) = 0;
    virtual void SetControlNOS(bool on) = 0;
    // The clutch pedal, the fifth control (what GetControlClutch reads back); an input without a
    // clutch ignores it.
    virtual void SetControlClutch(float value) { (void)value; }
    // The controls as the driver set them: steering -1..1, throttle 0..1.
    virtual float GetControlSteering() const { return 0.0f; }
    virtual float GetControlGas() const { return 0.0f; }
    // Brake 0..1, handbrake 0..1, the nitrous button, the clutch pedal (0 released), whether the
    // driver shifts automatically and whether the car is driven with a clutch pedal.
    virtual float GetControlBrake() const { return 0.0f; }
    virtual float GetControlHandBrake() const { return 0.0f; }
    virtual bool GetControlNOS() const { return false; }
    virtual float GetControlClutch() const { return 0.0f; }
    virtual bool IsAutomaticShift() const { return true; }
    virtual bool HasClutchPedal() const { return false; }
    // The look-back and pull-back controls, which only the cameras read (held by a player's
    // driver; never by the AI's).
    virtual bool IsLookBack() const { return false; }
    virtual bool IsPullBack() const { return false; }
    // The two auxiliary axes (the first carries the player's oversteer) and the four auxiliary
    // values (the hydraulics' lift per wheel, index 0-3; another index reads 0 and is not kept).
    virtual float GetAuxControl() const { return 0.0f; }
    virtual float GetAuxControl2() const { return 0.0f; }
    virtual void SetAuxControl(float value) { (void)value; }
    virtual void SetAuxControl2(float value) { (void)value; }
    virtual float GetAuxValue(int index) const { (void)index; return 0.0f; }
    virtual void SetAuxValue(int index, float value) { (void)index, (void)value; }
};

// A truck with a trailer: the tractor's simulation object.
class IArticulatedVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IArticulatedVehicle)
    virtual ISimable* GetTractor() = 0;
    // The vehicle it tows, or null.
    virtual IVehicle* GetTrailer() { return nullptr; }
    // Hitches (joins the two bodies at their fifth wheels and lines the trailer up) or unhitches.
    virtual void SetConnected(bool on) { (void)on; }
    // The hitch point in body space: the trailer's when `trailerSide`, else the truck's.
    virtual bVector3 GetMountPosition(bool trailerSide) const
    {
        (void)trailerSide;
        return bVector3{0.0f, 0.0f, 0.0f};
    }
    // Puts a hitched trailer on the ground behind the truck; false when it was not placed.
    virtual bool PlaceTrailer() { return false; }
    virtual bool IsConnected() const { return false; }
};

// The engine's damage.
class IEngineDamage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IEngineDamage)
    virtual bool IsBlown() const { return false; }
    // Blows the engine now; false when it already was.
    virtual bool Blow() = 0;
    // The engine fails `seconds` from now (sputtering until then), unless it already fails or is
    // blown; Repair clears both.
    virtual void StartFailure(float seconds) { (void)seconds; }
    virtual bool IsFailing() const { return false; }
    virtual void Repair() {}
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

    // ---- the rest of a simulated body's view; the defaults answer for a body that is not
    // simulated (nothing moves, nothing is accumulated) ----
    // The body's collision-body slot (0-91 for rigid-body systems), -1 without one.
    virtual int GetIndex() const { return -1; }
    // 1 vehicle, 2 prop; 0 unknown.
    virtual int GetOwnerType() const { return 0; }
    virtual float GetRadius() const { return 0.0f; }
    virtual void SetRadius(float radius) { (void)radius; }
    // 1 / mass, and 0 for a body without mass (it cannot be pushed).
    virtual float GetInverseMass() const { return 0.0f; }
    virtual void SetMass(float mass) { (void)mass; }
    // Length of the velocity's x and z components.
    virtual float GetHorizontalSpeed() const { return 0.0f; }
    virtual void GetRightVector(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void GetUpVector(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // The orientation quaternion (x, y, z, w).
    virtual void GetOrientation(bVector4* out) const { *out = bVector4{0.0f, 0.0f, 0.0f, 1.0f}; }
    // Orientation from the rotation rows of a matrix, or from a quaternion (normalised; a zero
    // quaternion stays zero).
    virtual void SetOrientation(const bMatrix4& matrix) { (void)matrix; }
    virtual void SetOrientation(const bVector4& quaternion) { (void)quaternion; }
    virtual uint32_t GetCollisionTypeFlags() const { return 0; }
    // v + w x (point - world centre of mass).
    virtual void GetPointVelocity(const bVector3& point, bVector3* out) const
    {
        (void)point;
        *out = bVector3{0.0f, 0.0f, 0.0f};
    }
    virtual void TranslateX(float d) { (void)d; }
    virtual void TranslateY(float d) { (void)d; }
    virtual void TranslateZ(float d) { (void)d; }
    // Forces and torques are summed during the tick (world axes) and act on the body in the next
    // pre-step.
    virtual void AddForceAndTorque(const bVector3& force, const bVector3& torque) { (void)force, (void)torque; }
    // force += F; torque += (point - world centre of mass) x F.
    virtual void AddForceAtPoint(const bVector3& force, const bVector3& point) { (void)force, (void)point; }
    // The torque of the force at the point only.
    virtual void AddTorqueFromForce(const bVector3& force, const bVector3& point) { (void)force, (void)point; }
    virtual void AddTorque(const bVector3& torque) { (void)torque; }
    virtual const bVector3* GetForceAccumulator() const { return nullptr; }
    virtual const bVector3* GetTorqueAccumulator() const { return nullptr; }
    // The body's own weight where it is summed into the force accumulator this tick (world axes);
    // zero while the accumulator holds none.
    virtual bVector3 GetAccumulatedWeight() const { return bVector3{0.0f, 0.0f, 0.0f}; }
    // v += direction * scale, only while the body is simulated.
    virtual void AddVelocity(const bVector3& direction, float scale) { (void)direction, (void)scale; }
    // Mass properties for this tick only: undone at the end of the first tick that does not renew them.
    virtual void OverrideInertia(const bVector3& diagonal) { (void)diagonal; }
    virtual void OverrideMass(float mass) { (void)mass; }
    virtual void OverrideFriction(float friction) { (void)friction; }
    virtual void OverrideCenterOfMass(const bVector3& point) { (void)point; }
    // Rotates a world vector into body axes (subtracting the position first when asked).
    virtual void WorldToLocal(bVector3* vector, bool translate) const { (void)vector, (void)translate; }
    // Permanent mass properties (body space).
    virtual void SetCenterOfMass(const bVector3& point) { (void)point; }
    virtual const bVector3* GetCenterOfMass() const { return nullptr; }
    virtual void SetInertia(const bVector3& diagonal) { (void)diagonal; }
    virtual void GetInertia(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // While driven from outside (a scene, a replay), gravity and the speed clamps leave it alone.
    virtual bool IsSimulated() const { return false; }
    virtual void SetExternallyDriven() {}
    virtual void ClearExternallyDriven() {}
    // The body's last operation: it takes a value and has no effect in any body (players forward a
    // value to their car's body through it).
    virtual void Reserved(uint32_t value) { (void)value; }
};

class IRBVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRBVehicle)
    // The collision-response record of a response set (the AI sets 0 and 3 per goal); nothing by
    // default.
    virtual void SetCollisionSpecs(int set, const Attrib::Instance& specs) { (void)set, (void)specs; }
    // The body's one-value hook, which the race's body reset calls with 0: no body acts on it, so a
    // racer's car keeps its motion, forces, offsets and modes through the reset.
    virtual void ResetBody(uint32_t value) { (void)value; }
    virtual void SetSpeedBreakerMass(float value) = 0;
    virtual void EnableObjectCollisions(bool enable) = 0;
    virtual bool ObjectCollisionsEnabled() const = 0;
    virtual void SetTimedMode(int mode, float seconds) = 0;
    virtual void SetSpeedBreakerImmunity(bool immune) = 0;
    // A one-byte flag the body keeps for its driver (a traffic car sets 1 when it is placed); 0
    // until set. Nothing in the body acts on it.
    virtual void SetBodyFlag(uint8_t flag) { (void)flag; }
    virtual uint8_t GetBodyFlag() const { return 0; }
    // Drops the body's offset from its rendered place (a remote car settles where the peer put it).
    virtual void ResetBodyOffset() {}
    // The mass that object contacts of this vehicle use while above 1e-6 (SetSpeedBreakerMass).
    virtual float GetSpeedBreakerMass() const { return 0.0f; }
    // The window of SetTimedMode: contacts with vehicles other than those linked to this one are
    // refused while it is active.
    virtual bool IsTimedModeActive() const { return false; }
    virtual bool GetSpeedBreakerImmunity() const { return false; }
    // Velocity and yaw rate added by other behaviours; removed again (from the body) as soon as the
    // vehicle touches something.
    virtual void SetVelocityOffset(const bVector3& offset) { (void)offset; }
    virtual void GetVelocityOffset(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetYawRateOffset(float rate) { (void)rate; }
    virtual float GetYawRateOffset() const { return 0.0f; }
    virtual void RemoveVelocityOffsets() {}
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
    // The driving assists the vehicle's control settings 1-8 reach: whether one is offered, its
    // level and a new level.
    virtual bool IsAssistAvailable(int setting) const { (void)setting; return false; }
    virtual int GetAssistLevel(int setting) const { (void)setting; return 0; }
    virtual void SetAssistLevel(int setting, int level) { (void)setting, (void)level; }
    virtual bool IsWheelOnGround(int wheel) const
    {
        (void)wheel;
        return false;
    }
    virtual int GetNumWheelsOnGround() const
    {
        int n = 0;
        for (int wheel = 0; wheel < GetNumWheels(); ++wheel)
            n += IsWheelOnGround(wheel) ? 1 : 0;
        return n;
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
    // What the drivetrain reads and writes of each wheel (0 front left, 1 front right, 2 rear left,
    // 3 rear right): angular velocity (rad/s), the engine-implied speed that limits it, grip
    // (1 - |ground slip|, at least 0), slip speed (m/s), the tyre's traction torque, the torque
    // resisting it (brakes and rolling resistance), the traction force times the radius, and the
    // traction-control cap of its torque ratio (0 none).
    virtual float GetWheelAngularVelocity(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    virtual void SetWheelAngularVelocity(int wheel, float w) { (void)wheel, (void)w; }
    virtual void SetWheelEngineSpeed(int wheel, float w) { (void)wheel, (void)w; }
    virtual float GetWheelGrip(int wheel) const
    {
        (void)wheel;
        return 1.0f;
    }
    virtual float GetWheelSlip(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    virtual float GetWheelTractionTorque(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    virtual float GetWheelResistTorque(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    virtual float GetWheelTractionForce(int wheel) const
    {
        (void)wheel;
        return 0.0f;
    }
    virtual void SetWheelTractionCap(int wheel, float cap) { (void)wheel, (void)cap; }
    // The launch amount (0..1) of all four wheels.
    virtual void SetLaunchAmount(float amount) { (void)amount; }
    // Whether a shift may go through with the clutch pedal pressed the wrong way.
    virtual bool CanForceShift() const { return false; }
    // True while the steering model counter-steers (no power boost then).
    virtual bool IsBoostBlocked() const { return false; }
    // ---- what the sound and drawing feeds read of the wheels; 0 (none) for a chassis that keeps none ----
    // m/s across the wheel; slip ratio against the ground; slip angle and steering angle in turns.
    virtual float GetWheelLateralSpeed(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelGroundSlip(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelSlipAngle(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetSteerAngle(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelCompression(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelTorqueRatio(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelSlipSpeedLimit(int wheel) const { (void)wheel; return 0.0f; }
    virtual float GetWheelRadius(int wheel) const { (void)wheel; return 0.0f; }
    // The tuning's downforce coefficient at a speed in mph (0 for a chassis without one).
    virtual float DownforceAt(float mph) const { (void)mph; return 0.0f; }
    virtual float GetRideHeight(int wheel) const { (void)wheel; return 0.0f; }
    // The surface collection under the wheel, null when unknown.
    virtual const Attrib::Collection* GetWheelSurfaceCollection(int wheel) const { (void)wheel; return nullptr; }
    // Wheels on the ground whose surface is one of the drift surfaces.
    virtual int GetNumWheelsOnSurfaceSet() const { return 0; }
    virtual bool AnyWheelLocked() const { return false; }
    virtual bool IsStabilityActive() const { return false; }
    virtual float GetTuningValue() const { return 0.0f; }
    virtual float GetWheelspinRumble() const { return 0.0f; }
    // What placing the car on the ground fits to (with the ride height above): a wheel's mounting
    // point in body axes (false while the chassis has none) and its static spring compression
    // under the car's weight (load: the weight force in newtons, negative, gravity times mass).
    virtual bool GetWheelMount(int wheel, bVector3* out) const
    {
        (void)wheel, (void)out;
        return false;
    }
    virtual float GetWheelStaticCompression(int wheel, float load) const { (void)wheel, (void)load; return 0.0f; }
    // ---- the full chassis's wheel and body answers; neutral for a chassis that keeps none ----
    virtual float GetGripBoost() const { return 0.0f; }
    // The world position of the wheel's ground probe (its mounting point moved with the body) and
    // the world velocity of that point; null without one.
    virtual const bVector3* GetWheelProbePosition(int wheel) const { (void)wheel; return nullptr; }
    virtual const bVector3* GetWheelPointVelocity(int wheel) const { (void)wheel; return nullptr; }
    // The damper speed of the last suspension step after its limit, m/s.
    virtual float GetDamperLimitSpeed(int wheel) const { (void)wheel; return 0.0f; }
    // The wheel's mounting point in body axes, null without one.
    virtual const bVector3* GetWheelLocalPosition(int wheel) const { (void)wheel; return nullptr; }
    // The distance from the mounting point to the ground its probe found, m.
    virtual float GetWheelProbeValue(int wheel) const { (void)wheel; return 0.0f; }
    // The wheel's suspension travel, m.
    virtual float GetTravel(int wheel) const { (void)wheel; return 0.0f; }
    // The suspension starts the wheel from this compression on its next step.
    virtual void SetWheelCompressionInput(int wheel, float value) { (void)wheel, (void)value; }
    // The next suspension step does not damp (after a teleport).
    virtual void SkipNextDamping() {}
    // The ground normal under the wheel, null without one.
    virtual const bVector3* GetWheelGroundNormal(int wheel) const { (void)wheel; return nullptr; }
    // The steering model's report; false for a chassis without a steering model.
    virtual bool GetSteeringOutput(SteeringOutput* out) const { (void)out; return false; }
    // The tyre's side force, N.
    virtual float GetWheelSideForce(int wheel) const { (void)wheel; return 0.0f; }
    // The steering wheel's angle in turns.
    virtual float GetSteeringWheelAngle() const { return 0.0f; }
    // The largest steering angle of the front wheels in turns (degrees / 360); 45 degrees for a
    // chassis that steers without a model of its own.
    virtual float GetMaxSteeringAngle() const { return 0.125f; }
    // A disabled wheel applies no force.
    virtual void SetWheelDisabled(int wheel, bool disabled) { (void)wheel, (void)disabled; }
    virtual float GetDragCoefficient() const { return 0.0f; }
    // The front tyres' grip coefficient at a speed in mph.
    virtual float GetFrontTireGrip(float mph) const { (void)mph; return 0.0f; }
    // The angle between the body's up axis and the ground normal, rad; upside down: slower than
    // 0.1 m/s, no wheel down and that angle beyond a right angle.
    virtual float GetUprightAngle() const { return 0.0f; }
    virtual bool IsUpsideDown() const { return false; }
    // A flag other behaviours set; it does not change the driving.
    virtual void SetImpactFlag(bool flag) { (void)flag; }
    // Seconds since the last contact's cooldown began running down, in the air, on the ground.
    virtual float GetCollisionCooldown() const { return 0.0f; }
    virtual float GetAirTime() const { return 0.0f; }
    virtual float GetGroundTime() const { return 0.0f; }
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
    // Whether the engine offers traction control (the vehicle's control setting 0).
    virtual bool IsTractionControlAvailable() const { return false; }
    virtual float GetRedLineRPM() const { return 0.0f; }
    // The rpm limit under manual shifting, the rpm of the peak torque, the peak torque (N·m) and
    // power (hp), the idle power (hp) and the power now.
    virtual float GetMaxRPM() const { return 0.0f; }
    virtual float GetPeakTorqueRPM() const { return 0.0f; }
    virtual float GetPeakTorque() const { return 0.0f; }
    virtual float GetPeakPower() const { return 0.0f; }
    virtual float GetIdlePower() const { return 0.0f; }
    virtual float GetPower() const { return 0.0f; }
    // How far (rpm) the body's speed holds the engine below idle in drag racing.
    virtual float GetIdleAssist() const { return 0.0f; }
    // Drive torque over the traction limit of the last tick.
    virtual float GetTractionUse() const { return 0.0f; }
    // The throttle after the throttle model and the limiters, 0..1.
    virtual float GetThrottle() const { return 0.0f; }
    virtual void SetNitrousLevel(float level) { (void)level; }
    virtual bool IsNitrousBurning() const { return false; }
    virtual float GetNitrousMultiplier() const { return 1.0f; }
    virtual bool CanUseNitrous() const { return false; }
    // Adds to the tank of a car that has nitrous (clamped to 0..1); false without nitrous.
    virtual bool AddNitrous(float amount)
    {
        (void)amount;
        return false;
    }
    virtual float GetEngineParam() const { return 0.0f; }
    // Traction control: the level (0 off, 1-4) and whether it cut the drive this tick.
    virtual bool IsTractionLimited() const { return false; }
    virtual int GetTractionControl() const { return 0; }
    virtual void SetTractionControl(int level) { (void)level; }
    virtual float GetReserve() const { return 0.0f; }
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
    // Gear indices: 0 reverse, 1 neutral, 2 first ... up to the top gear.
    virtual int GetTopGear() const { return 0; }
    // A validated shift; unless forced, refused for remote and replayed drivers.
    virtual bool Shift(int gear, bool force)
    {
        (void)gear, (void)force;
        return false;
    }
    virtual bool IsInReverse() const { return GetGear() == 0; }
    // Clutch: state (0 engaged, 1 disengaged, 2 engaging after an upshift, 3 after a downshift),
    // timer (s), engagement 0..1, and the slip captured by a shift with the clutch pedal.
    virtual bool IsClutchEngaged() const { return true; }
    virtual bool IsClutchTimerRunning() const { return false; }
    virtual int GetClutchState() const { return 0; }
    virtual float GetClutchTimer() const { return 0.0f; }
    virtual float GetClutchEngagement() const { return 1.0f; }
    virtual float GetManualClutchSlip() const { return 0.0f; }
    // Road speed (m/s) at the wheel-side engine speed in the current gear; the top speed.
    virtual float GetSpeedAtCurrentRpm() const { return 0.0f; }
    virtual float GetTopSpeed() const { return 0.0f; }
    // Torques of the last tick: through the clutch, to the driven wheels, engine braking at them.
    virtual float GetClutchTorque() const { return 0.0f; }
    virtual float GetDriveTorque() const { return 0.0f; }
    virtual float GetWheelBrakeTorque() const { return 0.0f; }
    // The shift point (rpm) from one gear toward another; 0 where none applies.
    virtual float GetShiftRpm(int from, int to) const
    {
        (void)from, (void)to;
        return 0.0f;
    }
    virtual int GetShiftRequested() const { return 0; }
    // The last automatic decision: 0 none, 1 down, 2 up.
    virtual int GetShiftDecision() const { return 0; }
    // Launch control from the gas pedal: full pedal arms it, releasing fires it.
    virtual bool SetLaunchControl(float pedal)
    {
        (void)pedal;
        return false;
    }
    // Share of the drive on the front axle: 0 rear-wheel drive, 1 front-wheel drive.
    virtual float GetTorqueSplit() const { return 0.0f; }
    virtual float GetShiftDuration() const { return 0.0f; }
    // 1 switches automatic shifting off.
    virtual void SetShiftMode(int mode) { (void)mode; }
    virtual int GetShiftMode() const { return 0; }
    virtual float GetShiftReserve() const { return 0.0f; }
};

class INISCarEngine : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(INISCarEngine)
    // Revs the engine in place toward idle + (red line - idle) × fraction, at `rate` of that range
    // per second (0: at once), while enabled.
    virtual void SetEngineTarget(bool enabled, float fraction, float rate) { (void)enabled, (void)fraction, (void)rate; }
    // Gives the engine back to the wheels at idle.
    virtual void ClearEngineTarget() {}
    // The cinematic's nitrous flame.
    virtual void SetNitrous(bool on) = 0;
};

// A car's way back to the road: the safe places it passed and the reset that puts it there.
class IResetable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IResetable)
    virtual bool HasResetPoint() const { return false; }
    // Puts the car on the ground at its oldest safe place; `manual` when the player asked. True
    // when it reset.
    virtual bool ResetVehicle(bool manual) { (void)manual; return false; }
    // Forgets the history and keeps this one place.
    virtual void SetResetPoint(const bVector3& position, const bVector3& direction) { (void)position, (void)direction; }
    virtual void ClearResetPoints() {}

    // The name other game code uses.
    virtual bool Reset(bool onlyIfNeeded) { return ResetVehicle(onlyIfNeeded); }
};

// A vehicle's damage: the damage level (1 = destroyed), a short-lived impact shock, ten visual
// zone levels and the repair that clears them all.
class IDamageable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDamageable)
    // Raises the shock to `level` (at most 1) when the level is above 0.2 and the shock decays.
    virtual void AddShock(float level) { (void)level; }
    // The shock of an impulse: impulse / mass / the tuning's impulse scale.
    virtual void AddShockImpulse(float impulse) { (void)impulse; }
    // The same two operations under the names other game code knows them by.
    virtual void RaiseDamageLevel(float level) { AddShock(level); }
    virtual void AddImpulseDamage(float impulse) { AddShockImpulse(impulse); }
    virtual float GetShock() const { return 0.0f; }
    virtual void Repair() {}
    // 1 - damage level, 0 to 1.
    virtual float GetHealth() const { return 1.0f; }
    virtual bool IsDestroyed() const { return false; }
    // First call: marks the vehicle destroyed and posts EVehicleDestroyed; later calls do nothing.
    virtual void Destroy() = 0;
    // Ten 3-bit zone levels, zone z in bits 3z..3z+2.
    virtual uint32_t GetZoneLevels() const { return 0; }
    // The vehicle's deformable body (the damage model's system), or null.
    virtual IAttachmentSystem* GetDamageSystem() const { return nullptr; }
};

// The lights and windows of a vehicle a hit damaged or broke, and the vehicle's damage switches.
// Light bits are the LIGHT_* masks of the drawing; window bits 1, 2, 4, 8, 16, 32.
class IDamageableVehicle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDamageableVehicle)
    virtual bool IsLightBroken(uint32_t mask) const { (void)mask; return false; }
    virtual void SetLightBroken(uint32_t mask, bool on) { (void)mask, (void)on; }
    virtual bool IsLightDamaged(uint32_t mask) const { (void)mask; return false; }
    virtual void SetLightDamaged(uint32_t mask, bool on) { (void)mask, (void)on; }
    virtual bool IsWindowBroken(uint32_t mask) const { (void)mask; return false; }
    virtual void SetWindowBroken(uint32_t mask, bool on) { (void)mask, (void)on; }
    virtual bool IsWindowDamaged(uint32_t mask) const { (void)mask; return false; }
    virtual void SetWindowDamaged(uint32_t mask, bool on) { (void)mask, (void)on; }
    // When above 0, replaces the toughness a hit's damage is divided by.
    virtual void SetToughnessOverride(float value) { (void)value; }
    virtual void EnableDamage(bool on) { (void)on; }
    // Makes the deformable body on demand, and drops it again.
    virtual void LoadAttachments() {}
    virtual void UnloadAttachments() {}

    // The names other game code uses.
    virtual void SetLightDamage(uint32_t lightBits, bool set) { SetLightDamaged(lightBits, set); }
    virtual void SetWindowDamage1(uint32_t windowMask, bool set) { SetWindowDamaged(windowMask, set); }
    virtual void SetWindowDamage2(uint32_t windowMask, bool set) { SetWindowBroken(windowMask, set); }
    virtual void EnableHitpointDamage(bool enable) { EnableDamage(enable); }
};

// A racer's tyres as spike strips see them: 0 intact, 1 punctured and deflating, 2 blown.
class ISpikeable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISpikeable)
    virtual int GetTireState(int wheel) const { (void)wheel; return 0; }
    virtual int CountBlownTires() const { return 0; }
    virtual void PunctureTire(int wheel) { (void)wheel; }
};

// A racer's damaged wheels (1 = damaged).
class IWheelDamage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IWheelDamage)
    virtual int GetWheelDamage(int wheel) const { (void)wheel; return 0; }
    virtual int CountDamagedWheels() const { return 0; }
    virtual void DamageWheel(int wheel) { (void)wheel; }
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
    // Whether the car was drawn in a view this frame.
    virtual bool IsInView() const { return false; }
    // How far from the viewer the render side last saw the car, in metres.
    virtual float GetViewDistance() const { return 0.0f; }
};

class ICollisionBody : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ICollisionBody)
    virtual void SuspendModeling() = 0;
    virtual void ResumeModeling() = 0;
    virtual void SetGeometryFlag(uint32_t geometryKey, bool set) = 0;
    // Whether the body may be chosen for removal by its distance (the rigid-body budget asks).
    virtual bool IsDistanceCandidate() const { return false; }

    // ---- a simulated body's collision state; the defaults answer for a body that is in no world ----
    virtual void GetHalfExtents(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetUserFlag80(bool on) { (void)on; }
    virtual void SetSimplePhysics(bool on) { (void)on; }
    // Not removed (SuspendModeling removes, ResumeModeling restores).
    virtual bool IsInWorld() const { return false; }
    virtual bool IsParked() const { return false; }
    // Collision type flags read 0 while disabled.
    virtual bool HasCollisionTypes() const { return false; }
    virtual void DisableCollisionTypes() {}
    virtual void EnableCollisionTypes() {}
    // Contacts of this tick: ground, barrier (fixed world objects), other bodies.
    virtual bool HasAnyContact() const { return false; }
    virtual bool HasGroundContact() const { return false; }
    virtual bool HasBarrierContact() const { return false; }
    virtual bool HasObjectContact() const { return false; }
    // Anchored: no gravity, drag or speed clamps, immovable to contacts until a hit above the
    // breakaway threshold frees it.
    virtual bool IsAnchored() const { return false; }
    virtual void SetAnchored(bool on, float breakawayThreshold) { (void)on, (void)breakawayThreshold; }
    virtual bool IsOnGround() const { return false; }
    virtual void GetGroundNormal(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual float GetGroundDistance() const { return 0.0f; }
    virtual float GetGravity() const { return 0.0f; }
    // The shared world-geometry collider that gathers the ground around the body, or none.
    virtual WCollider* GetWorldCollider() const { return nullptr; }
    // Moves the body (orientation rows and position) and stops it.
    virtual void Warp(const bMatrix4& orientation, const bVector3& position) { (void)orientation, (void)position; }
    // The body's SDK body belongs to a physics world.
    virtual bool IsInSDKWorld() const { return false; }
};

class IDynamicsEntity : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDynamicsEntity)
    // The articulated-body solver's view of the main body (world space; the transform's rows 0-2
    // are the rotation, row 3 the position; quaternions are x, y, z, w). A body without one sits
    // still at the origin, weighs nothing and ignores what it is told.
    virtual void GetPosition(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetPosition(const bVector3& position) { (void)position; }
    virtual void GetAngularVelocity(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetAngularVelocity(const bVector3& velocity) { (void)velocity; }
    virtual void GetLinearVelocity(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetLinearVelocity(const bVector3& velocity) { (void)velocity; }
    virtual void GetTransform(bMatrix4* out) const { bIdentityMatrix(out); }
    virtual void SetOrientation(const bMatrix4& rotation) { (void)rotation; }
    virtual void GetOrientation(bVector4* out) const { *out = bVector4{0.0f, 0.0f, 0.0f, 1.0f}; }
    virtual void SetOrientation(const bVector4& quaternion) { (void)quaternion; }
    // The principal inertia diagonal in body axes.
    virtual void GetInertia(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual float GetMass() const { return 0.0f; }
    // Body space.
    virtual void GetCenterOfMass(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // Immovable: true while the body is anchored.
    virtual bool IsAnchored() const { return false; }
};

// The name the articulated-body solver uses for the same view.
namespace Dynamics {
using IEntity = ::IDynamicsEntity;
}
