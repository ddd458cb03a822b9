/*
 * Carries activities and entities from construction to deletion. Construction enters an object in
 * its kind's collector and gives it an attachment list; Release only queues it, and the
 * collector's flush later runs the destructor, which drops the links before the registrations.
 * Activities can be looked up by handle in a sorted table, entities by their simable's handle in
 * the entity list. An entity also remembers one attachment as its simable, a pointer that
 * attaching, detaching and the OnDetached callback update.
 */
#include "game/engine/sim/SimActivity.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <algorithm>

namespace Sim {
namespace {

// The activity handle table: {handle, activity} sorted by handle (handles only grow, so appending
// keeps the order).
struct HandleEntry {
    HACTIVITY handle;
    IActivity* activity;
};
HandleEntry gActivityHandles[kMaxActivities];
int32_t gActivityHandleCount = 0;
HACTIVITY gNextActivityHandle = 1;

} // namespace

IActivity::IActivity(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IActivity>()), mHandle(gNextActivityHandle++)
{
    // With the table full the activity still has a handle, but Find returns null for it and Count
    // leaves it out.
    if (gActivityHandleCount < kMaxActivities)
        gActivityHandles[gActivityHandleCount++] = HandleEntry{mHandle, this};
}

IActivity::~IActivity()
{
    // Compacting in place keeps the handles ascending, which the binary search in Find relies on.
    int32_t kept = 0;
    for (int32_t i = 0; i < gActivityHandleCount; ++i)
        if (gActivityHandles[i].activity != this)
            gActivityHandles[kept++] = gActivityHandles[i];
    gActivityHandleCount = kept;
}

IActivity* IActivity::Find(HACTIVITY handle)
{
    const HandleEntry* begin = gActivityHandles;
    const HandleEntry* end = begin + gActivityHandleCount;
    const HandleEntry* at = std::lower_bound(begin, end, handle,
                                             [](const HandleEntry& e, HACTIVITY h) { return e.handle < h; });
    // lower_bound stops at the first handle not below the one asked for, so a gap needs the
    // equality test: with handles 1 and 3 listed, asking for 2 lands on 3 and gives null.
    return at != end && at->handle == handle ? at->activity : nullptr;
}

int32_t IActivity::Count()
{
    return gActivityHandleCount;
}

Activity::Collector& Activity::Garbage()
{
    static Collector collector;
    return collector;
}

Activity::Activity(size_t interfaceCount) : Object(interfaceCount + 3), IActivity(this), IAttachable(this)
{
    // Creators ask CanCreate first: an activity the collector did not list cannot be moved to the
    // garbage by Release, so no flush would delete it.
    Garbage().Register(this);
    mAttachments = new Attachments(this);
}

Activity::~Activity()
{
    // The subclass part is already destroyed here, so a subclass's OnDetached does not run for
    // these links. A subclass that needs those calls has to use DeleteAttachments in its own
    // destructor; this second call then finds no list and returns.
    DeleteAttachments();
    Garbage().Remove(this);
}

void Activity::Release()
{
    if (mReleased)
        return;
    mReleased = true;
    Garbage().Release(this);
}

bool Activity::Attach(UCOM::IUnknown* object)
{
    return mAttachments != nullptr && mAttachments->Attach(object);
}

bool Activity::Detach(UCOM::IUnknown* object)
{
    return mAttachments != nullptr && mAttachments->Detach(object);
}

bool Activity::IsAttached(const UCOM::IUnknown* object) const
{
    return mAttachments != nullptr && mAttachments->IsAttached(object);
}

void Activity::DeleteAttachments()
{
    Attachments* list = mAttachments;
    if (list == nullptr)
        return;
    // The pointer stays set until the delete is done, because the other sides call IsAttached back
    // meanwhile and are answered from the list, where their node is already erased.
    delete list;
    mAttachments = nullptr;
}

IActivity* CreateActivity(uint32_t classKey, const Param& param)
{
    return ActivityFactory::CreateInstance(classKey, param);
}

// ---- entities ----

Entity::Collector& Entity::Garbage()
{
    static Collector collector;
    return collector;
}

Entity::Entity() : Object(4), IEntity(this), IAttachable(this)
{
    Garbage().Register(this);
    mAttachments = new Attachments(this);
    AddEntity(this, ENTITY_ALL);
}

Entity::~Entity()
{
    if (mSimable != nullptr) {
        ISimable* simable = mSimable;
        DetachSimable(simable);
        mSimable = nullptr;
    }
    Attachments* list = mAttachments;
    delete list;
    mAttachments = nullptr;
    RemoveEntity(this);
    Garbage().Remove(this);
}

void Entity::SetSimable(UCOM::IUnknown* object)
{
    if (object != nullptr)
        AttachSimable(object);
    else
        ClearSimable();
}

void Entity::ClearSimable()
{
    if (mSimable != nullptr) {
        ISimable* simable = mSimable;
        DetachSimable(simable);
        // If the other side refuses the detach, the link stays in the attachment list, but the
        // entity no longer treats that object as its simable.
        mSimable = nullptr;
    }
}

const bVector3* Entity::GetPosition() const
{
    // Callers get a valid pointer in every case, so a missing body looks the same as a body at the
    // origin.
    static const bVector3 kZero{0.0f, 0.0f, 0.0f};
    if (mSimable != nullptr)
        if (IRigidBody* body = mSimable->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                return p;
    return &kZero;
}

void Entity::Release()
{
    if (mReleased)
        return;
    mReleased = true;
    Garbage().Release(this);
}

bool Entity::AttachSimable(UCOM::IUnknown* object)
{
    if (object == nullptr || mAttachments == nullptr)
        return false;
    if (mSimable != nullptr && SameObject(object, mSimable))
        return false;
    ISimable* simable = nullptr;
    // An object without ISimable is still attached, as an ordinary link that leaves the current
    // simable alone.
    if (UCOM::QueryInterface(object, &simable)) {
        if (mSimable != nullptr)
            DetachSimable(mSimable);
        mSimable = simable;
    }
    return mAttachments->Attach(object);
}

bool Entity::DetachSimable(UCOM::IUnknown* object)
{
    if (object == nullptr)
        return false;
    // Cleared before the list is touched, so the OnDetached callback that follows finds nothing
    // left to clear.
    if (mSimable != nullptr && SameObject(object, mSimable))
        mSimable = nullptr;
    return mAttachments != nullptr && mAttachments->Detach(object);
}

bool Entity::IsAttached(const UCOM::IUnknown* object) const
{
    return mAttachments != nullptr && mAttachments->IsAttached(object);
}

void Entity::OnDetached(IAttachable* other)
{
    // Runs for each link the list drops, so only the simable's own link may clear the pointer.
    if (mSimable != nullptr && SameObject(other, mSimable))
        mSimable = nullptr;
}

bool Entity::SetPosition(const bVector3& position)
{
    if (mSimable == nullptr)
        return false;
    IRigidBody* body = mSimable->GetRigidBody();
    if (body == nullptr)
        return false;
    body->SetPosition(position);
    return true;
}

IEntity* CreateEntity(uint32_t classKey, const Param& param)
{
    return EntityFactory::CreateInstance(classKey, param);
}

bool AddEntity(IEntity* entity, int32_t list)
{
    return EntityList::Add(list, entity);
}

void RemoveEntity(IEntity* entity)
{
    EntityList::RemoveEverywhere(entity);
}

IEntity* FindEntityBySimable(HSIMABLE handle)
{
    for (int32_t i = 0; i < EntityList::Count(ENTITY_ALL); ++i) {
        IEntity* e = EntityList::At(ENTITY_ALL, i);
        ISimable* s = e->GetSimable();
        // Entities without a simable stay listed and are passed over.
        if (s != nullptr && s->GetHandle() == handle)
            return e;
    }
    return nullptr;
}

} // namespace Sim
