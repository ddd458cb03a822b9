#pragma once
// What events reach of the simulation framework: the simulation object (ISimable) behind a handle,
// the model interface (IModel), collision causes, the players and the vehicle lists, and the
// simulation's global state. The objects are UCOM objects: an interface reaches its siblings through
// its owner (UCOM::QueryInterface).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class IExplosion;
class IFeedback;
class IPlayer;
struct ControllerSettings;
class IRigidBody;
class SteeringWheelDevice;
class IVehicle;
namespace Attrib {
class Collection;
}
namespace EventSequencer {
class IEngine;
}
namespace Sim::Collision {
struct Info;
}

// A player's input device as the driving model asks it: whether it reports the kind of
// controller it is (0 digital pad, 1 linear, 2 steering wheel, 3 analogue stick), and which.
class IPlayerInputDevice {
public:
    virtual ~IPlayerInputDevice() = default;
    virtual bool GetControllerKind(int* kind) const = 0;
};

class IModel;

// A simulation object: a car, a prop, a character.
class ISimable : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "ISimable"; }
    explicit ISimable(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<ISimable>()) {}

    virtual HSIMABLE GetHandle() const = 0;
    // The body that moves the object, or null.
    virtual IRigidBody* GetRigidBody() = 0;
    // The entity (player, AI driver) that owns the object, or null.
    virtual UCOM::Object* GetEntity() = 0;
    // The player driving the object, or null.
    virtual IPlayer* GetPlayer() = 0;
    // True when a player (local or remote) drives the object.
    virtual bool IsPlayer() const = 0;
    virtual uint32_t GetWorldID() const = 0;
    // The object's collision cause, 0 for none.
    virtual HCAUSE GetCause() const = 0;
    // Up to `capacity` attached objects into `out`; the number written.
    virtual int GetAttachments(ISimable** out, int capacity) = 0;
    // Hands a data-defined stimulus key to the object's stimulus handler.
    virtual void ProcessStimulus(uint32_t stimulus) = 0;
    // 1 for vehicles.
    virtual int GetSimableType() const = 0;
    // The object's attribute reference (the value effects carry).
    virtual const uint32_t* GetAttributeRef() const = 0;
    virtual void Kill() = 0;
    // Whether the object's body takes part in the simulation (the simple-body budget asks).
    virtual bool HasActiveBody() const { return false; }
    // The object's event-sequencer engine, or null.
    virtual EventSequencer::IEngine* GetSequencerEngine() { return nullptr; }
    // The model that draws the object, or null (the rigid-body budget asks whether it is drawn).
    virtual IModel* GetModel() { return nullptr; }
    // The object that owns this one (a car owns the pieces that break off it), kept by handle so
    // an owner that ends leaves no dangling link; 0 without one. Null clears it.
    virtual void SetOwner(const ISimable* object) { (void)object; }
    virtual HSIMABLE GetOwnerHandle() const { return 0; }
    // The object's causality: which collision cause last acted on it (GetCause) and the simulated
    // time stored with it. Nothing is stored by an object without a causality record.
    virtual void SetCausality(HCAUSE cause, float time) { (void)cause, (void)time; }
    virtual float GetCausalityTime() const { return 0.0f; }
    // The damage flag of the causality record: whether a cause that struck the object counts the
    // damage (a prop that can be damaged).
    virtual bool HasDamageFlag() const { return false; }
};

// A model placed in the world (props and simulation models).
class IModel : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IModel"; }
    explicit IModel(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IModel>()) {}

    struct AttachPoints; // the model's attach-point table (looked up by key)
    struct DetachedPart; // the record of a part that came off

    virtual uint32_t GetWorldID() const = 0;
    // The object the model belongs to, or null. (Named apart from IUnknown::GetOwner, which is the
    // UCOM object carrying this interface.)
    virtual UCOM::Object* GetModelOwner() const = 0;
    virtual bool IsHidden() const = 0;
    // Hides the model and releases its render instance.
    virtual void Hide() = 0;
    virtual void GetLinearVelocity(bVector3* out) const = 0;
    virtual void GetAngularVelocity(bVector3* out) const = 0;
    // The 4x4 world matrix: the owner's when owned, else the placement, else identity.
    virtual void GetTransform(bMatrix4* out) const = 0;
    virtual const AttachPoints* GetAttachPoints() const = 0;
    // A 32-bit value that effects spawned on the model carry.
    virtual uint32_t* GetKey() = 0;
    // The part's detached record, null while the part is attached.
    virtual const DetachedPart* GetDetachedPart(uint32_t partKey) const = 0;
    // The part object of a breakable part, or null.
    virtual UCOM::Object* CreatePartObject(uint32_t partKey, uint32_t fragmentModelKey, uint32_t attributeKey) = 0;
    virtual void HidePart(uint32_t partKey) = 0;
    // Drops one hide of the part (a vehicle model counts its hides); nothing by default.
    virtual void ShowPart(uint32_t partKey) { (void)partKey; }
    virtual void HideAltPart(uint32_t partKey) = 0;
    virtual bool HasPart(uint32_t partKey) const = 0;
    virtual bool HasAltPart(uint32_t partKey) const = 0;
    virtual void AttachEffect(uint32_t effectId, const Attrib::Collection* collection, const bVector3& position,
                              const bVector3& direction, bool local) = 0;
    virtual void StopEffect(uint32_t effectId) = 0;
    virtual void StopAllEffects() = 0;
    // The event-sequencer engine that runs on the model, or null.
    virtual EventSequencer::IEngine* GetEngine() const = 0;

    // ---- the simulation framework's model operations (Sim::Model implements them) ----
    // Once per frame, with the frame's simulated time.
    virtual void Update(float frameTime) { (void)frameTime; }
    // The model's own name key (given at construction).
    virtual void GetModelKey(uint32_t* key) const { *key = 0; }
    virtual HMODEL GetModelHandle() const { return 0; }
    virtual void SetInherited(int32_t value, float amount) { (void)value, (void)amount; }
    virtual int32_t GetInheritedInt() const { return 0; }
    virtual float GetInheritedFloat() const { return 0.0f; }
    // The simulated object the model is attached to, or null.
    virtual ISimable* GetModelSimable() const { return nullptr; }
    virtual bool IsServiceClosed() const { return true; }
    // Closes the model's service and detaches it from its simulated object.
    virtual void Deactivate() {}
    virtual uint8_t GetServiceFlag() const { return 0; }
    virtual float GetServiceValue() const { return 0.0f; }
    virtual void GetPosition(bVector3* out) const { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    virtual const void* GetDescription() const { return nullptr; }
    // Calls `visit(child, user)` with each child until it answers false.
    virtual void ForEachChild(bool (*visit)(IModel* child, void* user), void* user) { (void)visit, (void)user; }
    // The first child whose model key is `key`; null for key 0.
    virtual IModel* FindChild(uint32_t key) { (void)key; return nullptr; }
    virtual IModel* GetRoot() { return this; }
    virtual bool IsRoot() const { return true; }
    virtual IModel* GetParent() const { return nullptr; }
    // Releases the model and its whole subtree (deleted at the next collector flush).
    virtual void Release() {}
    virtual void ReleaseChildren() {}
    // A piece of the model that came off: a model of its own for the part `partKey` of the model's
    // collision geometry, described by the world's model description `collisionKey` (0: the
    // part's own), with `flags` passed through to it. Null when the model makes none.
    virtual IModel* SpawnFragment(uint32_t flags, uint32_t partKey, uint32_t collisionKey)
    {
        (void)flags, (void)partKey, (void)collisionKey;
        return nullptr;
    }

    // ---- a vehicle model's collision partner: the object it last touched and when ----
    virtual void SetPartner(HSIMABLE handle, float time) { (void)handle, (void)time; }
    virtual HSIMABLE GetPartnerHandle() const { return 0; }
    virtual float GetPartnerTime() const { return 0.0f; }
};

// The reaction of a collision cause to a collision: `cause` is the object that carries this
// cause's handle as its causality (its own car, or an object it passed the causality on to),
// `other` the object it struck.
class ICause {
public:
    virtual ~ICause() = default;
    virtual void OnCollision(const Sim::Collision::Info& collision, ISimable* cause, ISimable* other) = 0;
    // An explosion carrying this cause (its inherited id and time) reached `other`. Nothing by
    // default.
    virtual void OnExplosion(IExplosion* explosion, ISimable* other) { (void)explosion, (void)other; }
};

// A player: a human at this machine (local) or across the network (remote).
class IPlayer : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IPlayer"; }
    explicit IPlayer(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IPlayer>()) {}

    virtual ISimable* GetSimable() = 0;
    virtual bool IsLocal() const = 0;
    // -1 until assigned.
    virtual int GetPlayerIndex() const = 0;
    // The player's HUD: a UCOM object whose interfaces are the HUD elements; null without a HUD.
    virtual UCOM::Object* GetHud() = 0;
    virtual void ReleaseHud() = 0;
    virtual bool IsSpeedBreakerOn() const = 0;
    // Off when on; on when off and the meter is above 0. True when it changed.
    virtual bool ToggleSpeedBreaker() = 0;
    virtual void SetNosRechargeModifier(float value) = 0;
    virtual void SetNosTorqueModifier(float value) = 0;
    virtual void SetNosThirdModifier(float value) = 0;
    virtual void SetNoBrakes(uint8_t flag) = 0;

    // The player's number (1 and 2 for the players at this machine, 0 until assigned) and the
    // settings the game state gives the local player.
    virtual int GetPlayerNumber() const { return 0; }
    virtual void SetControllerPort(int port, bool rebind) { (void)port, (void)rebind; }
    virtual void SetPlayerIndex(int index) { (void)index; }
    virtual void SetPlayerNumber(int number) { (void)number; }
    virtual void SetHudType(int type) { (void)type; }

    // The rest answer as a player without a car, devices or speed breaker does (a remote player);
    // the local player holds the real values.
    // The driven car's position; zero without a car or body.
    virtual bVector3 GetPosition() { return bVector3{0.0f, 0.0f, 0.0f}; }
    // -1 without a controller.
    virtual int GetControllerPort() const { return -1; }
    // The force-feedback and steering-wheel interfaces of the device on the controller port.
    virtual IFeedback* GetFeedback() const { return nullptr; }
    virtual SteeringWheelDevice* GetSteeringWheel() const { return nullptr; }
    virtual bool IsSpeedBreakerIdle() const { return true; }
    // Meter to full (1.0) or empty (0.0); an engaged speed breaker then turns off.
    virtual void FillSpeedBreaker(bool full) { (void)full; }
    // Meter plus `amount`, kept within 0..1.
    virtual void AddSpeedBreaker(float amount) { (void)amount; }
    virtual float GetSpeedBreakerMeter() const { return 0.0f; }
    // 1.0: a full meter lasts 10 s of real time.
    virtual void SetSpeedBreakerCapacity(float capacity) { (void)capacity; }
    // The three per-player factors (set by the Nos modifiers above) and the player flag (set by
    // SetNoBrakes).
    virtual float GetNosRechargeModifier() const { return 1.0f; }
    // Whether the player's nitrous tank may refill; a player that says nothing allows it.
    virtual bool IsNosRechargeAllowed() const { return true; }
    virtual float GetNosTorqueModifier() const { return 1.0f; }
    virtual float GetNosThirdModifier() const { return 1.0f; }
    virtual bool GetNoBrakes() const { return false; }
    // The player's input device; null when none.
    virtual const IPlayerInputDevice* GetInputDevice() const { return nullptr; }
    // The front end's controller-settings record of the player's index; null for a remote player
    // or a negative index.
    virtual const ControllerSettings* GetProfileRecord() const { return nullptr; }
    // An operation every player answers false.
    virtual bool ReservedQuery() const { return false; }
    // Hands `value` to the driven car's rigid body (its reserved operation); false without a car or
    // without a body. A player without a car of its own answers false.
    virtual bool ForwardToCarBody(uint32_t value)
    {
        (void)value;
        return false;
    }
};

enum ePlayerList { PLAYER_ALL = 0, PLAYER_LOCAL = 1, PLAYER_REMOTE = 2 };
// The twelve vehicle lists; the vehicle keeps its membership (list 1, the humans, holds the local
// player's car first).
enum eVehicleList {
    VEHICLE_ALL = 0,
    VEHICLE_PLAYERS = 1,
    VEHICLE_LIST_ALL = 0,
    VEHICLE_LIST_HUMANS = 1,
    VEHICLE_LIST_AI = 2,
    VEHICLE_LIST_RACERS = 3,
    VEHICLE_LIST_COPS = 4,
    VEHICLE_LIST_TRAFFIC = 5,
    VEHICLE_LIST_RACING = 6,
    VEHICLE_LIST_REMOTE = 7,
    VEHICLE_LIST_INACTIVE = 8,
    VEHICLE_LIST_TRAILERS = 9,
    VEHICLE_LIST_ACTIVE_RACING = 10,
    VEHICLE_LIST_GHOSTS = 11,
};
enum eModelList { MODEL_ALL = 0 };

// List 0 every player, list 1 the local players (a local player adds itself to both).
using PlayerList = UTL::ListableSet<IPlayer, 8, ePlayerList, 3>;
// List 0 every vehicle, list 1 the player vehicles; each holds 30 vehicles in place and grows past
// that.
using VehicleList = UTL::ListableSet<IVehicle, 30, eVehicleList, 12, true>;
// Every model that takes part in the world (list 0).
using ModelList = UTL::ListableSet<IModel, 2366, eModelList, 1>;

// The first player of `list` whose index is `index`, or null.
inline IPlayer* FindPlayerByIndex(int list, int index)
{
    for (int i = 0; i < PlayerList::Count(list); ++i) {
        IPlayer* p = PlayerList::At(list, i);
        if (p->GetPlayerIndex() == index)
            return p;
    }
    return nullptr;
}
// The first local player, or null.
inline IPlayer* FirstLocalPlayer() { return PlayerList::First(PLAYER_LOCAL); }
// The first local player's car (its simulation object), or null without a player or a car.
inline ISimable* FirstLocalPlayerCar()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? player->GetSimable() : nullptr;
}
// The rigid body of the first local player's car, or null without a player, a car or a body.
inline IRigidBody* FirstLocalPlayerBody()
{
    ISimable* car = FirstLocalPlayerCar();
    return car != nullptr ? car->GetRigidBody() : nullptr;
}
// The first player vehicle, or null.
inline IVehicle* PlayerVehicle() { return VehicleList::First(VEHICLE_PLAYERS); }

// Finds interface I on the object carrying `from`; null when `from` is null or I is missing.
template <class I>
I* FindSibling(const UCOM::IUnknown* from)
{
    I* out = nullptr;
    UCOM::QueryInterface(from, &out);
    return out;
}
template <class I>
I* FindOn(const UCOM::Object* object)
{
    I* out = nullptr;
    UCOM::QueryInterface(object, &out);
    return out;
}

namespace Sim {

// The simulation system's state as events read it (kept by the simulation system, SimSystem.h):
// whether it exists (between Sim::Start and Sim::Stop), the mode given to Sim::Start (0 for
// normal play), its total simulated time in seconds, and its tick step and rate; every value is 0
// without a system.
bool Exists();
int GetStartMode();
float GetTime();
float GetTickStep();
float GetTickRate();

} // namespace Sim
