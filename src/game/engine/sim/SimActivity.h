#pragma once
// Activities and entities: the simulation objects that carry the game's long-lived logic.
//
// An activity (the game state, gameplay, scenes, AI managers) and an entity (a player or AI driver,
// bound to the one simulated object it drives, its "simable") can be attached to other objects and
// are never deleted directly: Release hands them to their kind's collector, which the simulation
// system flushes at the start of every tick. Both are created by class name through their factories.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimCollector.h"
#include "game/engine/sim/SimFactory.h"
#include "game/engine/sim/SimObject.h"

#include <cstdint>

class ISimable;

namespace Sim {

using HACTIVITY = uint32_t;
constexpr int32_t kMaxActivities = 40;
constexpr int32_t kMaxEntities = 8;

class IActivity : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IActivity"; }
    // Takes the next activity handle (from 1) and enters the handle table.
    explicit IActivity(UCOM::Object* owner);
    ~IActivity() override;

    virtual void Release() = 0;
    virtual bool Attach(UCOM::IUnknown* object) = 0;
    virtual bool Detach(UCOM::IUnknown* object) = 0;
    virtual const Attachments* GetAttachments() const = 0;

    HACTIVITY GetActivityHandle() const { return mHandle; }
    // The activity of a handle (binary search of the sorted table), or null.
    static IActivity* Find(HACTIVITY handle);
    static int32_t Count();

private:
    HACTIVITY mHandle;
};

class Activity : public Object, public IActivity, public IAttachable {
public:
    using Collector = Sim::Collector<Activity, kMaxActivities>;
    static Collector& Garbage();
    // Whether one more activity fits; create operations ask before they construct.
    static bool CanCreate() { return Garbage().CanRegister(); }

    // An object with room for `interfaceCount` + 3 interfaces, entered into the live list.
    explicit Activity(size_t interfaceCount);
    ~Activity() override;

    // IActivity: marks the activity released and hands it to the collector.
    void Release() override;
    // IActivity and IAttachable.
    bool Attach(UCOM::IUnknown* object) override;
    bool Detach(UCOM::IUnknown* object) override;
    bool IsAttached(const UCOM::IUnknown* object) const override;
    const Attachments* GetAttachments() const override { return mAttachments; }

    // Deletes the attachment list at once (detaching everything) and forgets it.
    void DeleteAttachments();
    bool IsReleased() const { return mReleased; }
    UCOM::Object* AsObject() { return this; }

private:
    bool mReleased = false;
    Attachments* mAttachments = nullptr;
};

// Creates activities by class name.
using ActivityFactory = UCOM::Factory<Param, IActivity>;
// The activity of the class (its name key), or null when no class has the key or creation failed.
IActivity* CreateActivity(uint32_t classKey, const Param& param);

enum eEntityList { ENTITY_ALL = 0 };

class IEntity : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IEntity"; }
    explicit IEntity(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IEntity>()) {}

    // AttachSimable for an object, ClearSimable for null.
    virtual void SetSimable(UCOM::IUnknown* object) = 0;
    virtual void ClearSimable() = 0;
    virtual ISimable* GetSimable() const = 0;
    // The simable's rigid-body position, or a zero vector.
    virtual const bVector3* GetPosition() const = 0;
    virtual void Release() = 0;
    virtual bool AttachSimable(UCOM::IUnknown* object) = 0;
    virtual bool DetachSimable(UCOM::IUnknown* object) = 0;
    virtual const Attachments* GetAttachments() const = 0;
};

using EntityList = UTL::ListableSet<IEntity, kMaxEntities, eEntityList, 4>;

class Entity : public Object, public IEntity, public IAttachable {
public:
    using Collector = Sim::Collector<Entity, kMaxEntities>;
    static Collector& Garbage();
    static bool CanCreate() { return Garbage().CanRegister(); }

    // Room for 4 interfaces; entered into the live list and entity list 0.
    Entity();
    ~Entity() override;

    void SetSimable(UCOM::IUnknown* object) override;
    void ClearSimable() override;
    ISimable* GetSimable() const override { return mSimable; }
    const bVector3* GetPosition() const override;
    void Release() override;
    bool AttachSimable(UCOM::IUnknown* object) override;
    bool DetachSimable(UCOM::IUnknown* object) override;
    const Attachments* GetAttachments() const override { return mAttachments; }

    // IAttachable: attach and detach are AttachSimable and DetachSimable.
    bool Attach(UCOM::IUnknown* object) override { return AttachSimable(object); }
    bool Detach(UCOM::IUnknown* object) override { return DetachSimable(object); }
    bool IsAttached(const UCOM::IUnknown* object) const override;
    void OnDetached(IAttachable* other) override;

    // Places the simable's rigid body at `position`; false without a simable or body.
    virtual bool SetPosition(const bVector3& position);
    bool IsReleased() const { return mReleased; }

private:
    bool mReleased = false;
    ISimable* mSimable = nullptr;
    Attachments* mAttachments = nullptr;
};

using EntityFactory = UCOM::Factory<Param, IEntity>;
IEntity* CreateEntity(uint32_t classKey, const Param& param);

// Entity lists: append to one of the four, remove from all four.
bool AddEntity(IEntity* entity, int32_t list);
void RemoveEntity(IEntity* entity);
// The first entity of list 0 whose simable has the handle, or null.
IEntity* FindEntityBySimable(HSIMABLE handle);

} // namespace Sim
