/*
 * Runs a simulated object as a set of behaviours, one per mechanic key, around one cached rigid
 * body. fMap finds a behaviour by mechanic, fPriorityList orders the calls and fOwned holds what
 * must be deleted; loading and unloading change them together and then call OnBehaviorChange,
 * which refreshes the body and opens the world connection. Ticks enter through OnTask, and
 * OnService hands position and velocity back to the world. Once fDying is set, behaviours are
 * neither loaded nor simulated, and the destructor takes the rest apart in a fixed order.
 */
#include "game/physics/PhysicsObject.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"

#include <algorithm>
#include <cstring>

namespace {

const bVector3 kZero{0.0f, 0.0f, 0.0f};

// Null both for a null simable and for one that is not a PhysicsObject; the owner walks below stop
// on either.
PhysicsObject* AsPhysicsObject(ISimable* simable)
{
    return simable != nullptr ? dynamic_cast<PhysicsObject*>(simable) : nullptr;
}

bMatrix4 Identity()
{
    return bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

} // namespace

PhysicsObject::Collector& PhysicsObject::Garbage()
{
    // Built on the first call, so an object can register whatever the order of static
    // initialisation.
    static Collector sCollector;
    return sCollector;
}

int32_t CountPhysicsObjects() { return PhysicsObject::Garbage().Count(); }

ISimable* CreatePhysicsObject(uint32_t classKey, const void* params)
{
    if (params == nullptr)
        return nullptr;
    Sim::Param param;
    // The parameter block must begin with its type key. Copying the bytes avoids assuming anything
    // about the alignment or type of the block.
    std::memcpy(&param.typeKey, params, sizeof(param.typeKey));
    // Points at the caller's block without copying it, so the block has to outlive the
    // CreateInstance call.
    param.data = params;
    return PhysicsObjectFactory::CreateInstance(classKey, param);
}

// The 3 added to the count matches the three interface bases built here: ISimable, IBody and
// IAttachable.
PhysicsObject::PhysicsObject(Attrib::Collection* attributes, int simableType, uint32_t worldId, size_t extraInterfaces)
    : Sim::Object(extraInterfaces + 3), ISimable(this), IBody(this), IAttachable(this), fAttributes(attributes, this)
{
    Construct(simableType, worldId);
}

PhysicsObject::PhysicsObject(const char* className, const char* collectionName, int simableType, HSIMABLE ownerHandle,
                             uint32_t worldId)
    : Sim::Object(13), ISimable(this), IBody(this), IAttachable(this),
      fAttributes(Attrib::FindCollectionWithDefault(Attrib::StringToKey(className), Attrib::StringToKey(collectionName)),
                  this)
{
    Construct(simableType, worldId);
    fOwnerHandle = ownerHandle;
}

void PhysicsObject::Construct(int simableType, uint32_t worldId)
{
    // The handle comes first because the fallback world id below is derived from it.
    fHandle = UCOM::RegisterSimable(this);
    Garbage().Register(this);
    fSimableType = simableType;
    fAttributeRef = fAttributes.GetCollectionKey();
    // A world id of 0 means the caller has none: an object with handle 5 then gets 5 with
    // kWorldIdBit set, while a nonzero id is taken unchanged.
    fWorldId = worldId != 0 ? worldId : (fHandle | kWorldIdBit);
    fAttachments = new Sim::Attachments(static_cast<IAttachable*>(this));
    fTask = AddTask(kTaskPhase, 1.0f, 0.0f, 0);
}

PhysicsObject::~PhysicsObject()
{
    // Set before anything is torn down: the unloading below calls OnBehaviorChange, which would
    // otherwise open a new world service, and LoadBehavior refuses from here on.
    fDying = 1;
    UnloadAllBehaviors();
    RemoveTask(fTask);
    fTask = 0;
    // Detach works through fAttachments, so the entity has to go before that list is deleted.
    if (fEntity != nullptr)
        Detach(fEntity);
    delete fAttachments;
    // Attach, Detach, IsAttached and GetAttachments test for this null and then report nothing
    // attached.
    fAttachments = nullptr;
    CloseWorldService();
    Sim::Collision::RemoveObject(fHandle);
    fPriorityList.clear();
    fMap.clear();
    // Deletes behaviours still owned although no map entry led UnloadAllBehaviors to them.
    for (Behavior* behavior : fOwned)
        delete behavior;
    fOwned.clear();
    Garbage().Remove(this);
    UCOM::UnregisterSimable(fHandle);
}

// ---- behaviours ----

void PhysicsObject::InsertByPriority(Behavior* behavior)
{
    // Keeps the list in ascending priority, and equal priorities in load order: inserting 20 into
    // 10, 20, 30 puts it after the existing 20 and before 30.
    const uint32_t priority = behavior->GetPriority();
    auto at = std::find_if(fPriorityList.begin(), fPriorityList.end(),
                           [&](const Behavior* b) { return b->GetPriority() > priority; });
    fPriorityList.insert(at, behavior);
}

// Leaves fMap alone, so the caller must clear the map entry first. The behaviour is deleted here
// if fOwned holds it, and its pointer must not be used afterwards.
void PhysicsObject::RemoveFromLists(Behavior* behavior)
{
    fPriorityList.erase(std::remove(fPriorityList.begin(), fPriorityList.end(), behavior), fPriorityList.end());
    auto owned = std::find(fOwned.begin(), fOwned.end(), behavior);
    if (owned != fOwned.end()) {
        fOwned.erase(owned);
        delete behavior;
    }
}

Behavior* PhysicsObject::LoadBehavior(uint32_t mechanic, uint32_t implementation, const BehaviorCustomParams& custom)
{
    if (fDying != 0)
        return nullptr;
    // Asking for the implementation already loaded returns the running behaviour with its state
    // kept; `custom` is ignored in that case.
    auto found = fMap.find(mechanic);
    if (found != fMap.end() && found->second != nullptr && found->second->GetImplementation() == implementation)
        return found->second;
    // The old behaviour goes before the new one is made, so a failed creation leaves the mechanic
    // empty instead of restoring the old one. An implementation of 0 therefore just unloads.
    UnloadBehavior(mechanic);
    if (implementation == 0)
        return nullptr;
    const BehaviorParams params{custom, this, implementation, mechanic};
    Behavior* behavior = Behavior::Factory::CreateInstance(implementation, params);
    if (behavior == nullptr)
        return nullptr;
    // Entered in all three containers before the notification, so the new behaviour is found by
    // FindBehavior and also hears of its own arrival.
    fOwned.push_back(behavior);
    fMap[mechanic] = behavior;
    InsertByPriority(behavior);
    OnBehaviorChange(mechanic);
    return behavior;
}

void PhysicsObject::UnloadBehavior(uint32_t mechanic)
{
    auto found = fMap.find(mechanic);
    if (found == fMap.end() || found->second == nullptr)
        return;
    Behavior* behavior = found->second;
    // Erased before the behaviour is deleted, so a lookup made during its destruction does not
    // find it. The remaining behaviours are told once it is gone.
    fMap.erase(found);
    RemoveFromLists(behavior);
    OnBehaviorChange(mechanic);
}

void PhysicsObject::UnloadAllBehaviors()
{
    for (auto& [mechanic, behavior] : fMap) {
        if (behavior == nullptr)
            continue;
        Behavior* gone = behavior;
        // The entry is emptied rather than erased, because erasing it would invalidate the running
        // loop. The key stays in fMap with a null value, which is why lookups check the pointer as
        // well as the key.
        behavior = nullptr;
        RemoveFromLists(gone);
        OnBehaviorChange(mechanic);
    }
}

bool PhysicsObject::ResetBehavior(uint32_t mechanic)
{
    Behavior* behavior = FindBehavior(mechanic);
    if (behavior == nullptr)
        return false;
    behavior->Reset();
    return true;
}

// OnPause and OnUnPause run on a change of state, not on a repeated request, and the flag already
// has its new value when they are called.
void PhysicsObject::PauseBehavior(uint32_t mechanic, bool paused)
{
    Behavior* behavior = FindBehavior(mechanic);
    if (behavior == nullptr || behavior->IsPaused() == paused)
        return;
    behavior->SetPausedFlag(paused);
    if (paused)
        behavior->OnPause();
    else
        behavior->OnUnPause();
}

Behavior* PhysicsObject::FindBehavior(uint32_t mechanic) const
{
    auto found = fMap.find(mechanic);
    return found != fMap.end() ? found->second : nullptr;
}

std::vector<uint32_t> PhysicsObject::GetMechanics() const
{
    std::vector<uint32_t> keys;
    for (const auto& entry : fMap)
        keys.push_back(entry.first);
    return keys;
}

void PhysicsObject::Reset()
{
    // Works on a copy, so a Reset that changes fPriorityList does not invalidate the loop. The
    // order is by priority.
    const std::vector<Behavior*> behaviors = fPriorityList;
    for (Behavior* behavior : behaviors)
        behavior->Reset();
}

void PhysicsObject::OnBehaviorChange(uint32_t mechanic)
{
    // The cached body pointer feeds the position, transform and velocity getters, so it is renewed
    // before the matrix below is read and before the behaviours hear of the change.
    if (mechanic == GetBehaviorMechanics().rigidBody)
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(this), &fRigidBody);
    // A dying object's service stays closed.
    if (fRigidBody != nullptr && fWorldService == nullptr && fDying == 0) {
        bMatrix4 matrix;
        GetTransform(&matrix);
        WorldConn::Pkt_Body_Open open(matrix, fWorldId);
        fWorldService = OpenService(Sim::kDomainWorld, &open);
    }
    const std::vector<Behavior*> behaviors = fPriorityList;
    for (Behavior* behavior : behaviors)
        behavior->OnBehaviorChange(mechanic);
}

// ---- the simulation object ----

bool PhysicsObject::OnService(Sim::Connection* connection, Sim::Packet* packet)
{
    // The packet type is checked before the cast below relies on it; a packet from another
    // connection is left unanswered.
    if (connection == nullptr || connection != fWorldService || packet == nullptr ||
        packet->PacketType() != WorldConn::BodyServicePacketType())
        return false;
    auto* service = static_cast<WorldConn::Pkt_Body_Service*>(packet);
    GetTransform(&service->fMatrix);
    GetLinearVelocity(&service->fLinearVelocity);
    return true;
}

bool PhysicsObject::OnTask(int32_t task, float dt)
{
    if (task == 0 || task != fTask)
        return false;
    // The task is still this object's, so it counts as handled although nothing is simulated.
    if (fDying != 0)
        return true;
    Update(dt);
    // A behaviour may load or unload others while it runs: walk the list as it stood.
    const std::vector<Behavior*> behaviors = fPriorityList;
    // An earlier behaviour may have unloaded and deleted a later one, so membership is tested
    // before the pointer is followed. With A, B, C in the list, if A unloads B and loads D, then A
    // and C run now and D waits for the next tick.
    for (Behavior* behavior : behaviors)
        if (fDying == 0 && std::find(fPriorityList.begin(), fPriorityList.end(), behavior) != fPriorityList.end() &&
            !behavior->IsPaused())
            behavior->OnTaskSimulate(dt);
    return true;
}

void PhysicsObject::CloseWorldService()
{
    if (fWorldService != nullptr)
        CloseService(fWorldService);
    // Cleared so that a second call does nothing: a killed object comes through here again in its
    // destructor.
    fWorldService = nullptr;
}

void PhysicsObject::ProcessStimulus(uint32_t stimulus)
{
    constexpr int kQueuedStimulus = 2;
    // Without a sequencer engine the stimulus is dropped.
    if (EventSequencer::IEngine* engine = GetSequencerEngine())
        engine->Input(stimulus, Sim::GetTime(), 0u, kQueuedStimulus);
}

void PhysicsObject::Kill()
{
    fDying = 1;
    // Release must leave the object alive, since its world service is closed right after. The
    // behaviours stay loaded until the destructor.
    Garbage().Release(this);
    CloseWorldService();
}

// ---- ISimable ----

UCOM::Object* PhysicsObject::GetEntity() { return fEntity != nullptr ? fEntity->GetOwner() : nullptr; }

int PhysicsObject::GetAttachments(ISimable** out, int capacity)
{
    int written = 0;
    if (fAttachments == nullptr || out == nullptr)
        return 0;
    // Attachments that are not simables are skipped and take no room in `out`. The result stops at
    // `capacity`, with no sign that more were left.
    for (int32_t i = 0; i < fAttachments->Count() && written < capacity; ++i) {
        ISimable* simable = nullptr;
        if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(fAttachments->At(i)), &simable))
            out[written++] = simable;
    }
    return written;
}

void PhysicsObject::SetEntity(UCOM::IUnknown* entity)
{
    if (entity != nullptr)
        Attach(entity);
    else
        ClearEntity();
}

void PhysicsObject::ClearEntity()
{
    // Goes to the attachment list directly; the two pointers are cleared even when that list no
    // longer exists.
    if (fEntity != nullptr && fAttachments != nullptr)
        fAttachments->Detach(fEntity);
    fEntity = nullptr;
    fPlayer = nullptr;
}

bool PhysicsObject::IsOwnedByPlayer() const
{
    // A chain can hold each registered object at most once before it repeats itself.
    HSIMABLE handle = fOwnerHandle;
    const int32_t objects = Garbage().Count();
    // The walk starts at the owner, so the object's own IsPlayer is not asked. The step limit ends
    // a ring of owners: with 2 registered objects owning each other, three lookups are made and
    // the answer is false.
    for (int32_t steps = 0; handle != 0 && steps <= objects; ++steps) {
        ISimable* owner = UCOM::FindObjectByHandle(handle);
        if (owner == nullptr)
            return false;
        if (owner->IsPlayer())
            return true;
        const PhysicsObject* next = AsPhysicsObject(owner);
        // The chain ends at an owner that is no PhysicsObject, or at one that owns itself.
        if (next == nullptr || next->fOwnerHandle == handle)
            return false;
        handle = next->fOwnerHandle;
    }
    return false;
}

bool PhysicsObject::IsOwnedBy(const ISimable* object) const
{
    if (object == nullptr)
        return false;
    const HSIMABLE wanted = object->GetHandle();
    HSIMABLE handle = fOwnerHandle;
    const int32_t objects = Garbage().Count();
    for (int32_t steps = 0; handle != 0 && steps <= objects; ++steps) {
        // Handles are compared before they are resolved, so a match does not depend on the owner
        // still being found. An object without an owner matches nothing.
        if (handle == wanted)
            return true;
        const PhysicsObject* next = AsPhysicsObject(UCOM::FindObjectByHandle(handle));
        if (next == nullptr || next->fOwnerHandle == handle)
            return false;
        handle = next->fOwnerHandle;
    }
    return false;
}

ISimable* PhysicsObject::GetOwnerSimable() const { return UCOM::FindObjectByHandle(fOwnerHandle); }

// Keeps a handle instead of a pointer, so an owner that has gone is seen as a failed lookup. Null
// clears the owner.
void PhysicsObject::SetOwner(const ISimable* object) { fOwnerHandle = object != nullptr ? object->GetHandle() : 0; }

bool PhysicsObject::IsSimpleBody() const { return fRigidBody != nullptr && fRigidBody->IsSimpleBody(); }

// The reference points into the rigid body's own data, or at the shared zero vector without one,
// so copy it if the body may be unloaded.
const bVector3& PhysicsObject::GetPosition() const
{
    const bVector3* position = fRigidBody != nullptr ? fRigidBody->GetPosition() : nullptr;
    return position != nullptr ? *position : kZero;
}

void PhysicsObject::GetTransform(bMatrix4* out) const
{
    if (fRigidBody == nullptr) {
        *out = Identity();
        return;
    }
    fRigidBody->GetMatrix(out);
    // Whatever the body left in the w components and the last row is overwritten, giving a plain
    // affine matrix with the position in v3.
    out->v0.w = out->v1.w = out->v2.w = 0.0f;
    const bVector3& p = GetPosition();
    out->v3 = bVector4{p.x, p.y, p.z, 1.0f};
}

void PhysicsObject::GetLinearVelocity(bVector3* out) const
{
    const bVector3* v = fRigidBody != nullptr ? fRigidBody->GetLinearVelocity() : nullptr;
    *out = v != nullptr ? *v : kZero;
}

void PhysicsObject::GetAngularVelocity(bVector3* out) const
{
    if (fRigidBody != nullptr)
        fRigidBody->GetAngularVelocity(out);
    else
        *out = kZero;
}

void PhysicsObject::GetHalfExtents(bVector3* out) const
{
    if (fRigidBody != nullptr)
        fRigidBody->GetDimensions(out);
    else
        *out = kZero;
}

// Returns 1 when a model took the value and 0 when there is no model.
int PhysicsObject::SetInheritedValues(int32_t id, float value)
{
    IModel* model = GetModel();
    if (model == nullptr)
        return 0;
    model->SetInherited(id, value);
    return 1;
}

int32_t PhysicsObject::GetInheritedId()
{
    IModel* model = GetModel();
    return model != nullptr ? model->GetInheritedInt() : 0;
}

float PhysicsObject::GetInheritedValue()
{
    IModel* model = GetModel();
    return model != nullptr ? model->GetInheritedFloat() : 0.0f;
}

// ---- IAttachable ----

bool PhysicsObject::Attach(UCOM::IUnknown* object)
{
    if (fAttachments == nullptr)
        return false;
    // The current entity again, or nothing while there is no entity.
    if (Sim::SameObject(object, fEntity))
        return false;
    Sim::IEntity* entity = nullptr;
    if (object != nullptr && UCOM::QueryInterface(object, &entity)) {
        // An object has one entity at a time, so the previous one is detached before the new one
        // takes its place. Objects that are not entities skip this block and are simply attached.
        if (fEntity != nullptr)
            Detach(fEntity);
        fEntity = entity;
        // Cleared first, so the previous entity's player is not carried over to the new one.
        fPlayer = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(entity), &fPlayer);
    }
    return fAttachments->Attach(object);
}

bool PhysicsObject::Detach(UCOM::IUnknown* object)
{
    if (fAttachments == nullptr)
        return false;
    if (fEntity != nullptr && object != nullptr && Sim::SameObject(object, fEntity)) {
        // `object` is a separate copy of the pointer, so a call such as Detach(fEntity) still has
        // its target for the last line after this is cleared.
        fEntity = nullptr;
        fPlayer = nullptr;
    }
    return fAttachments->Detach(object);
}

bool PhysicsObject::IsAttached(const UCOM::IUnknown* object) const
{
    return fAttachments != nullptr && fAttachments->IsAttached(object);
}

void PhysicsObject::OnAttached(IAttachable* other)
{
    // Passes the event on in priority order, from a copy because a handler may load or unload
    // behaviours.
    const std::vector<Behavior*> behaviors = fPriorityList;
    for (Behavior* behavior : behaviors)
        behavior->OnOwnerAttached(other);
}

void PhysicsObject::OnDetached(IAttachable* other)
{
    const std::vector<Behavior*> behaviors = fPriorityList;
    for (Behavior* behavior : behaviors)
        behavior->OnOwnerDetached(other);
}
