#pragma once
// PhysicsObject: every simulated physical thing (a vehicle, a smackable prop, an explosion). A
// simulation object with the interfaces ISimable, IBody and IAttachable that owns one behaviour per
// mechanic, runs them each tick in the order its BEHAVIOR_ORDER attribute gives, opens the world's
// body connection once it has a rigid body and answers that connection with its pose. Objects are
// deleted through the physics-object collector, so one killed during a tick stays valid until the
// next flush.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimCollector.h"
#include "game/engine/sim/SimConnection.h"
#include "game/engine/sim/SimFactory.h"
#include "game/engine/sim/SimObject.h"
#include "game/physics/Behavior.h"
#include "game/physics/WorldBodyPackets.h"

#include <cstdint>
#include <map>
#include <vector>

class IRigidBody;
class IPlayer;
class IModel;

// The pose a body offers the world side.
class IBody : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IBody"; }
    explicit IBody(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IBody>()) {}
    virtual void GetTransform(bMatrix4* out) const = 0;
    virtual void GetLinearVelocity(bVector3* out) const = 0;
    virtual void GetAngularVelocity(bVector3* out) const = 0;
    virtual void GetHalfExtents(bVector3* out) const = 0;
    virtual const Attrib::Instance& GetAttributes() const = 0;
    virtual uint32_t GetWorldID() const = 0;
};

// Simable types.
enum : int { kSimableVehicle = 1, kSimableSmackable = 2, kSimableExplosion = 3 };

class PhysicsObject : public Sim::Object, public ISimable, public IBody, public IAttachable {
public:
    static constexpr int kMaxObjects = 188;
    static constexpr uint32_t kWorldIdBit = 0x01000000;
    static constexpr int32_t kTaskPhase = 8;
    // Room for kMaxObjects in each list before they grow: every physics object is collected.
    using Collector = Sim::Collector<PhysicsObject, kMaxObjects, Sim::CollectorGrowth::kGrows>;
    // The collector the simulation system flushes once per tick, before its other collectors.
    static Collector& Garbage();

    // Attributes bound to `attributes`; the world id is handle | 0x01000000 unless `worldId` is
    // not 0; room for `extraInterfaces` + 3 interfaces.
    PhysicsObject(Attrib::Collection* attributes, int simableType, uint32_t worldId, size_t extraInterfaces);
    // Attributes found by class and collection name (falling back to the class's "default"),
    // room for 13 interfaces, and the owner handle given.
    PhysicsObject(const char* className, const char* collectionName, int simableType, HSIMABLE ownerHandle,
                  uint32_t worldId);
    ~PhysicsObject() override;

    // ---- the simulation object ----
    bool OnService(Sim::Connection* connection, Sim::Packet* packet) override;
    // The object's own task: when it is not dying, Update, then every unpaused behaviour's
    // OnTaskSimulate in priority order. False for any other task.
    bool OnTask(int32_t task, float dt) override;
    virtual void Reset();
    virtual void Update(float dt) = 0;
    virtual void OnBehaviorChange(uint32_t mechanic);

    // ---- behaviours ----
    // The behaviour now serving the mechanic: the one already there when its implementation is the
    // one asked for (no change notice); null for a dying object, the null implementation key, or
    // an implementation no factory entry makes (the mechanic is then empty).
    Behavior* LoadBehavior(uint32_t mechanic, uint32_t implementation, const BehaviorCustomParams& custom);
    void UnloadBehavior(uint32_t mechanic);
    // Empties every mechanic in key order; the emptied entries stay in the map.
    void UnloadAllBehaviors();
    bool ResetBehavior(uint32_t mechanic);
    void PauseBehavior(uint32_t mechanic, bool paused);
    Behavior* FindBehavior(uint32_t mechanic) const;
    // In update order: ascending priority, equal priorities in load order.
    const std::vector<Behavior*>& GetBehaviors() const { return fPriorityList; }
    // Mechanics with an entry in the map (also emptied ones), in key order.
    std::vector<uint32_t> GetMechanics() const;

    // ---- ISimable ----
    HSIMABLE GetHandle() const override { return fHandle; }
    IRigidBody* GetRigidBody() override { return fRigidBody; }
    UCOM::Object* GetEntity() override;
    IPlayer* GetPlayer() override { return fPlayer; }
    bool IsPlayer() const override { return fPlayer != nullptr; }
    uint32_t GetWorldID() const override { return fWorldId; }
    HCAUSE GetCause() const override { return fCausality; }
    void SetCausality(HCAUSE cause, float time) override { fCausality = cause, fCausalityTime = time; }
    float GetCausalityTime() const override { return fCausalityTime; }
    int GetAttachments(ISimable** out, int capacity) override;
    // Passes the stimulus to the object's event sequencer (`GetSequencerEngine`), stamped with the
    // simulation time, as a queued input without a filter; without a sequencer nothing happens.
    void ProcessStimulus(uint32_t stimulus) override;
    int GetSimableType() const override { return fSimableType; }
    const uint32_t* GetAttributeRef() const override { return &fAttributeRef; }
    // Marks the object dying, hands it to the collector (once) and closes its world service.
    void Kill() override;
    bool HasActiveBody() const override { return fRigidBody != nullptr; }

    // The other operations every simulated physics object answers.
    void SetEntity(UCOM::IUnknown* entity);
    void ClearEntity();
    Sim::IEntity* GetEntityInterface() const { return fEntity; }
    // Along the owner chain: an owner driven by a player. The walk ends at an object without an
    // owner, at a handle that resolves to nothing, and when it comes back to an object it visited.
    bool IsOwnedByPlayer() const;
    bool IsOwnedBy(const ISimable* object) const;
    HSIMABLE GetOwnerHandle() const override { return fOwnerHandle; }
    ISimable* GetOwnerSimable() const;
    void SetOwner(const ISimable* object) override;
    const Attrib::Instance& GetAttributes() const override { return fAttributes; }
    bool IsSimpleBody() const;
    bool IsComplexBody() const { return !IsSimpleBody(); }
    // Zero without a rigid body.
    const bVector3& GetPosition() const;
    // Identity without a rigid body.
    void GetTransform(bMatrix4* out) const override;
    void GetLinearVelocity(bVector3* out) const override;
    void GetAngularVelocity(bVector3* out) const override;
    void GetHalfExtents(bVector3* out) const override;
    // The model that draws the object; none here (the vehicle answers through its drawing).
    IModel* GetModel() override { return nullptr; }
    int SetInheritedValues(int32_t id, float value);
    int32_t GetInheritedId();
    float GetInheritedValue();
    bool IsDying() const { return fDying != 0; }
    Sim::Connection* GetWorldService() const { return fWorldService; }
    int32_t GetOwnTask() const { return fTask; }

    // ---- IAttachable ----
    bool Attach(UCOM::IUnknown* object) override;
    bool Detach(UCOM::IUnknown* object) override;
    bool IsAttached(const UCOM::IUnknown* object) const override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;
    const Sim::Attachments* GetAttachments() const override { return fAttachments; }

protected:
    // The attributes for a class that reverts its modified collections when it goes.
    Attrib::Instance& EditAttributes() { return fAttributes; }

private:
    void Construct(int simableType, uint32_t worldId);
    void InsertByPriority(Behavior* behavior);
    void RemoveFromLists(Behavior* behavior);
    void CloseWorldService();
    IRigidBody* RigidBodyOf() const { return fRigidBody; }

    HSIMABLE fHandle = 0;
    uint8_t fDying = 0;
    std::vector<Behavior*> fOwned;
    int fSimableType = 0;
    HSIMABLE fOwnerHandle = 0;
    HCAUSE fCausality = 0;
    float fCausalityTime = 0.0f;
    Attrib::Instance fAttributes;
    uint32_t fAttributeRef = 0;
    IRigidBody* fRigidBody = nullptr;
    int32_t fTask = 0;
    Sim::IEntity* fEntity = nullptr;
    IPlayer* fPlayer = nullptr;
    Sim::Connection* fWorldService = nullptr;
    uint32_t fWorldId = 0;
    std::map<uint32_t, Behavior*> fMap;
    std::vector<Behavior*> fPriorityList;
    Sim::Attachments* fAttachments = nullptr;
};

// The factory of simulated physics objects ("PVehicle", "Smackable", "Explosion" ...): each class
// registers a prototype under its name.
using PhysicsObjectFactory = UCOM::Factory<Sim::Param, ISimable>;
// The object of the class made from a parameter record whose first word is the record's type key;
// null for no record, a class nobody registered, or a creation that fails.
ISimable* CreatePhysicsObject(uint32_t classKey, const void* params);

// Tests: the physics objects not yet deleted (live and awaiting deletion).
int32_t CountPhysicsObjects();
