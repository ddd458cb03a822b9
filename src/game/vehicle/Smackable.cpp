/*
 * Runs a prop knocked loose from the scenery, from spawn to removal. CreateFromParam checks the
 * parameter block, Smackable::Create applies the limits, and the constructor loads either a full
 * or a simple rigid body as a behaviour. OnBehaviorChange is where the two body pointers are set,
 * so the rest of the code learns there which kind the prop has. Update ages, sinks and moves the
 * prop tick by tick, while the slower disposal task decides in UpdateDisposal when it ends. While
 * fModel is set, Kill releases that model unless the prop is placeable, so a path that hands the
 * model back must clear fModel first.
 */
#include "game/vehicle/Smackable.h"

#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Counts constructed objects, not active ones: a killed prop stays in the count until its
// destructor runs.
int gLive = 0;

constexpr uint32_t kParamsKey = UCrc32::Constant("SmackableParams");
constexpr float kImpactScale = 44.703f; // 100 mph in m/s
constexpr float kBarrierScale = 10.0f;

ISimable* CreateFromParam(Sim::Param param)
{
    // The data pointer is untyped, so the key is the only evidence that the cast below is valid.
    if (param.typeKey != kParamsKey || param.data == nullptr)
        return nullptr;
    return Smackable::Create(*static_cast<const Sim::SmackableParams*>(param.data));
}

PhysicsObjectFactory::Prototype gSmackablePrototype{"Smackable", &CreateFromParam};

uint32_t SmackableClassKey()
{
    static const uint32_t key = UCrc32::HashString("smackable");
    return key;
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 Xyz(const bVector4& v) { return bVector3{v.x, v.y, v.z}; }

// Copies `size` bytes of element `index` of the attribute `key` when its type holds that many.
bool ReadValue(const Attrib::Instance& attributes, uint32_t key, uint32_t index, void* out, size_t size)
{
    // The size goes along with the request, so a value stored with an unsuitable type comes back
    // as null instead of being copied past its end.
    const void* value = attributes.Get(key).GetElementOfSize(index, uint32_t(size));
    if (value == nullptr)
        return false;
    std::memcpy(out, value, size);
    return true;
}

template <class T>
T ReadOr(const Attrib::Instance& attributes, uint32_t key, uint32_t index, T fallback)
{
    // Left uninitialised on purpose of the flow below: it is returned only after ReadValue has
    // filled it, otherwise the fallback is.
    T value;
    return ReadValue(attributes, key, index, &value, sizeof(T)) ? value : fallback;
}

// The first node of the bounds tree below `node` (itself included) named `key`.
const scgBounds* FindNode(const scgBounds* node, uint32_t key, int depth = 0)
{
    // The depth limit ends the recursion on a tree that is too deep or loops back on itself. The
    // null test also lets the child loop pass empty slots without a check of its own.
    if (node == nullptr || depth > 64)
        return nullptr;
    if (node->fNameHash == key)
        return node;
    if (node->fChildren.data == nullptr)
        return nullptr;
    for (int32_t i = 0; i < node->fChildren.size; ++i)
        if (const scgBounds* found = FindNode(node->fChildren.data[i], key, depth + 1))
            return found;
    return nullptr;
}

// The prop's bodies' gravity, from the owner's rigid-body settings.
float GravityOf(const PhysicsObject* owner)
{
    const uint32_t key = PhysicsSpecs::FindRigidBodySpecKey(owner != nullptr ? &owner->GetAttributes() : nullptr, 0);
    PhysicsSpecs::SpecAccessor accessor(PhysicsSpecs::GetKeys().rigidbodyspecs, PhysicsSpecs::kRigidBodySpecsLayoutSize,
                                        key);
    return RigidBodySpecs::Read(accessor.GetLayout(), PhysicsSpecs::kRigidBodySpecsLayoutSize).gravity;
}

// The route through Sim::Object gives the three interface bases one and the same UCOM::Object to
// be built on.
UCOM::Object* TableOf(Smackable* prop) { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(prop)); }

} // namespace

bool SmackableSettings::Read(const Attrib::Instance& attributes, SmackableSettings* out)
{
    const Attrib::Collection* collection = attributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    // 36 bytes is the least that covers the last field read below, a float at offset 32. On any
    // refusal *out is left untouched, because the values are gathered in a local first.
    if (cls == nullptr || cls->GetKey() != SmackableClassKey() || attributes.GetLayout() == nullptr ||
        cls->GetLayoutSize() < 36)
        return false;
    SmackableSettings s;
    // Optional attributes fall back to zero or false, which switches the matching feature off: no
    // sinking, no simplifying by age, no push from explosions.
    s.alwaysSimple = ReadOr<uint8_t>(attributes, kAlwaysSimple, 0, 0) != 0;
    const float sink0 = ReadOr<float>(attributes, kSink, 0, 0.0f);
    const float sink1 = ReadOr<float>(attributes, kSink, 1, 0.0f);
    // Sinking needs both a duration and a speed.
    if (sink0 > 0.0f && sink1 > 0.0f) {
        s.sinkDuration = sink0;
        s.sinkSpeed = sink1;
    }
    s.simplifyAge = ReadOr<float>(attributes, kSimplifyAge, 0, 0.0f);
    s.disposalWeight = ReadOr<int32_t>(attributes, kDisposalWeight, 0, 0);
    s.keepWithoutWorld = ReadOr<uint8_t>(attributes, kKeepWithoutWorld, 0, 0) != 0;
    s.explosionPush = ReadOr<float>(attributes, kExplosionPush, 0, 0.0f);
    const auto* layout = static_cast<const uint8_t*>(attributes.GetLayout());
    s.vehiclesIgnore = layout[12];
    // The floats are copied bytewise because the layout is raw memory, and reading it through a
    // float pointer would rest on its type and alignment.
    std::memcpy(&s.mass, layout + 16, sizeof(float));
    std::memcpy(&s.breakawayThreshold, layout + 32, sizeof(float));
    *out = s;
    return true;
}

ISimable* Smackable::Create(const Sim::SmackableParams& params)
{
    // The cast from a void pointer checks nothing: the spawner must have stored an IModel pointer,
    // not another interface of the same object.
    IModel* model = static_cast<IModel*>(const_cast<void*>(params.source));
    if (model == nullptr)
        return nullptr;
    ISmackableModel* source = FindSibling<ISmackableModel>(model);
    Attrib::Collection* collection = source != nullptr ? source->GetSmackableAttributes() : nullptr;
    const Attrib::Instance attributes(collection, nullptr);
    SmackableSettings settings;
    // The collection is tested before Read is called, and settings stays at its defaults unless
    // Read succeeds.
    if (collection == nullptr || !SmackableSettings::Read(attributes, &settings))
        return nullptr;
    // The prop lists hold 188; a 189th is refused here rather than left off them.
    if (SmackableManager::Exists() && SmackableManager::Get().CountProps() >= SmackableManager::kMaxProps)
        return nullptr;
    const bool placeable = FindSibling<IPlaceableScenery>(model) != nullptr;
    // A prop smacked by nothing in particular (no impact) starts simple.
    bool simple = settings.alwaysSimple || params.flags[1] == 0;
    // The order of the tests matters: SimplifyOne changes another prop, so it is reached only when
    // this one wants a full body, is not placeable and finds the cap already met. The spawn fails
    // only if no other prop could be turned simple.
    if (!simple && !placeable && SmackableManager::CountFullProps() >= SmackableManager::CurrentCaps().cap &&
        !SmackableManager::Get().SimplifyOne())
        return nullptr;
    const scgBounds* bounds = source->GetCollisionBounds();
    // Written as a negated comparison so that a mass that is not a number is refused too.
    if (bounds == nullptr || !(settings.mass > 0.000001f))
        return nullptr;
    const bVector3 position{params.matrix.v3.x, params.matrix.v3.y, params.matrix.v3.z};
    if (!simple) {
        // A full body is built only from a node or geometry bounds; a simple one needs just the
        // radius, so its bounds type is not tested.
        if (bounds->fType != scgBounds::kBounds_Node && bounds->fType != scgBounds::kBounds_Geometry)
            return nullptr;
        // At the limit the budget is enforced, yet this spawn is refused whatever that frees; room
        // gained can only serve a later one. The simple branch works the same way.
        if (RigidBodySystem::CountLive() >= Sim::kRigidBodyLimit) {
            Sim::EnforceRigidBodyBudget(position, false);
            return nullptr;
        }
    } else if (SimpleRigidBody::CountLive() >= Sim::kSimpleBodyLimit) {
        Sim::EnforceSimpleBodyBudget(false);
        return nullptr;
    }
    SmackableManager::Get();
    auto* prop = new Smackable(params, model, source, bounds, collection, settings, simple, placeable);
    // Both pointers are filled by OnBehaviorChange during construction, so two nulls mean the load
    // produced no body.
    if (prop->fCollisionBody == nullptr && prop->fSimpleBody == nullptr) {
        // No body could be made (bounds without a shape): the world keeps its model as it was.
        prop->Detach(model);
        // Cleared before Kill, since Kill would otherwise release the model that is meant to stay
        // in the world.
        prop->fModel = nullptr;
        prop->Kill();
        return nullptr;
    }
    const scgHeader* header = bounds->fCollection;
    // The mask comes from the finished body, so this has to wait until construction is over.
    // Simple props and bounds without bones leave the model's mask alone.
    if (header != nullptr && header->arrBones.size > 0 && prop->fCollisionBody != nullptr)
        source->SetBoneMask(prop->fCollisionBody->GetBoneMask());
    return prop;
}

int Smackable::CountLive() { return gLive; }

Smackable::Smackable(const Sim::SmackableParams& params, IModel* model, ISmackableModel* source,
                     const scgBounds* bounds, Attrib::Collection* attributes, const SmackableSettings& settings,
                     bool simple, bool placeable)
    : PhysicsObject(attributes, kSimableSmackable, model->GetWorldID(), 10), IDisposable(TableOf(this)),
      IRenderable(TableOf(this)), IExplodeable(TableOf(this)), fSettings(settings), fAnchoring(params.flags[0] == 0),
      fPlaceable(placeable), fPersistent(params.flags[3] == 1), fModel(model), fBounds(bounds)
{
    (void)source;
    ++gLive;
    // Registering at the start of the body means that the destructor can undo it without asking
    // how far the rest of the setup got.
    SmackableManager::Get().Register(this);
    DisposableList::Add(DISPOSABLE_ALL, this);

    // Flat bounds are thickened for the radius only; LoadFullBody passes on the raw half
    // dimensions. With all three at 0 the radius is sqrt(3) * 0.025, about 0.043, so the phantom
    // box and the simple body never get a zero size.
    const bVector3 half{std::max(bounds->fHalfDimensions[0], kMinHalfDimension),
                        std::max(bounds->fHalfDimensions[1], kMinHalfDimension),
                        std::max(bounds->fHalfDimensions[2], kMinHalfDimension)};
    fBoundingRadius = std::sqrt(Dot(half, half));

    // The spawn place moves by the bounds' bone offset, turned with the prop.
    bMatrix4 transform = params.matrix;
    const bVector3 offset{bounds->fBoneOffset[0], bounds->fBoneOffset[1], bounds->fBoneOffset[2]};
    // The offset is given in the prop's own axes: an offset of (2, 0, 0) moves the prop by twice
    // v0, wherever v0 points in the world.
    const bVector3 turned =
        Xyz(transform.v0) * offset.x + Xyz(transform.v1) * offset.y + Xyz(transform.v2) * offset.z;
    const bVector3 position = Xyz(transform.v3) + turned;
    transform.v3 = bVector4{position.x, position.y, position.z, 1.0f};

    Attach(model);
    if (simple) {
        const bVector3 zero{0, 0, 0};
        LoadSimpleBody(position, zero, zero, transform, fBoundingRadius, settings.mass);
    } else {
        const bool articulated = params.flags[2] == 1;
        // The body may be built from a child of the bounds, but fBounds, the radius and the
        // position keep to the bounds first given.
        const scgBounds* body = MakeRigInstance(bounds, articulated, params.value1);
        LoadFullBody(transform, position, params.value2 == 1 ? 1 : 2, articulated, body);
    }
    LoadExtraBehaviors();

    // The task drives UpdateDisposal through OnTask. Its id is kept so that Kill can stop it, and
    // 0 stands for no task.
    fDisposalTask = AddTask(kTaskPhase, kDisposalRate, 0.0f, Sim::TASK_PER_TICK);
    ComputePriority();

    const hkAabb box{hkVector4(position.x - fBoundingRadius, position.y - fBoundingRadius, position.z - fBoundingRadius),
                     hkVector4(position.x + fBoundingRadius, position.y + fBoundingRadius, position.z + fBoundingRadius)};
    // The box spans the bounding sphere, so it holds the prop in every rotation and later needs to
    // be moved only, not resized. The prop keeps its own reference to the phantom, dropped in Kill
    // or in the destructor.
    fPhantom = hkCreateObject<hkSKDWorldBindPhantom>(box);
    if (fPhantom != nullptr && GetPhysicsWorld() != nullptr)
        GetPhysicsWorld()->AddPhantom(fPhantom);

    StartEvent(kSpawnEvent);
    Sim::Collision::AddListener(this, GetHandle(), "Smackable");
}

Smackable::~Smackable()
{
    // Kill leaves the listener in place, so it has to be removed here before the object goes away.
    Sim::Collision::RemoveListenerAll(this);
    // Kill sets the phantom and the task id to null and 0 after freeing them, so this part acts
    // only on a prop that is destroyed without having been killed.
    if (fPhantom != nullptr) {
        if (fPhantom->getWorld() != nullptr && GetPhysicsWorld() != nullptr)
            GetPhysicsWorld()->RemovePhantom(fPhantom);
        fPhantom->removeReference();
        fPhantom = nullptr;
    }
    if (fDisposalTask != 0)
        RemoveTask(fDisposalTask);
    if (SmackableManager::Exists())
        SmackableManager::Get().Unregister(this);
    DisposableList::Remove(DISPOSABLE_ALL, this);
    // The rig instance outlives Kill and is given back only here, under the world id saved when it
    // was made.
    if (fRigWorldId != 0)
        Seam<ICameras>::Get().ReleaseRigInstance(fRigWorldId);
    --gLive;
}

namespace {

bool IsHierarchyNode(const scgBounds* b)
{
    return b != nullptr && b->fType == scgBounds::kBounds_Node && b->fSubType == scgBounds::kBounds_Node_Heirarchy;
}

} // namespace

const scgBounds* Smackable::MakeRigInstance(const scgBounds* bounds, bool articulated, uint32_t animationState)
{
    const scgHeader* header = bounds != nullptr ? bounds->fCollection : nullptr;
    // A rig is made only if the spawn asks for it, the bounds are a hierarchy node and the header
    // names a rig. Otherwise the bounds pass through unchanged and fRigWorldId stays 0.
    if (!articulated || !IsHierarchyNode(bounds) || header == nullptr || header->fRigHash == 0)
        return bounds;
    const uint32_t worldId = fModel != nullptr ? fModel->GetWorldID() : 0;
    if (worldId == 0 || !Seam<ICameras>::Get().CreateRigInstance(worldId, header->fRigHash))
        return bounds;
    // Set only after the instance exists, because a nonzero id is what makes the destructor
    // release it.
    fRigWorldId = worldId;
    if (animationState != 0)
        Seam<ICameras>::Get().SetRigAnimation(worldId, animationState);
    // Bounds that are already a part below the root are used as they are; the search for a child
    // is for the root alone.
    if (bounds != header->fRoot)
        return bounds;
    // The root stands for the whole tree: the body is built from its first child that is a
    // hierarchy node itself (the root when it has none).
    for (int32_t i = 0; i < bounds->fChildren.size; ++i) {
        const scgBounds* child = bounds->fChildren.data != nullptr ? bounds->fChildren.data[i] : nullptr;
        if (IsHierarchyNode(child))
            return child;
    }
    return bounds;
}

void Smackable::LoadFullBody(const bMatrix4& transform, const bVector3& position, int mode, bool articulated,
                             const scgBounds* bounds)
{
    const bVector3 zero{0, 0, 0};
    const bVector3 half{bounds->fHalfDimensions[0], bounds->fHalfDimensions[1], bounds->fHalfDimensions[2]};
    const bVector3 inertia{1, 1, 1};
    // The block holds pointers to this call's locals and arguments, so it must not be used after
    // the function returns.
    RBComplexParams block;
    block.typeKey = RBComplexParams::TypeKey();
    block.data = &block;
    block.position = &position;
    block.linearVelocity = &zero;
    block.angularVelocity = &zero;
    block.orientation = &transform;
    block.mass = fSettings.mass;
    block.inertia = &inertia;
    block.dimension = &half;
    block.description = bounds;
    block.buildMode = mode;
    // A persistent prop is the exception here, as it is in UpdateDisposal, which does not count it
    // down while it rests.
    block.freezeWhenAsleep = fPersistent ? 0 : 1;
    block.treeMode = articulated ? 1 : 0;
    block.inertiaFromShape = 1;
    const uint32_t implementation = UCrc32::HashString(fPlaceable ? "RigidBodySystem" : "RBSmackable");
    LoadBehavior(GetBehaviorMechanics().rigidBody, implementation, BehaviorCustomParams{RBComplexParams::TypeKey(), &block});
    // Effects are loaded only when OnBehaviorChange has reported a full body; without one Create
    // is about to drop the prop.
    if (fCollisionBody != nullptr)
        LoadBehavior(GetBehaviorMechanics().effects, UCrc32::HashString("EffectsSmackable"), BehaviorCustomParams{});
}

void Smackable::LoadSimpleBody(const bVector3& position, const bVector3& velocity, const bVector3& angular,
                               const bMatrix4& transform, float radius, float mass)
{
    // As with the full body, the block borrows its vectors and matrix from the caller and is valid
    // only during this call.
    RBSimpleParams block;
    block.typeKey = RBSimpleParams::TypeKey();
    block.data = &block;
    block.position = &position;
    block.linearVelocity = &velocity;
    block.angularVelocity = &angular;
    block.orientation = &transform;
    block.radius = radius;
    block.mass = mass;
    LoadBehavior(GetBehaviorMechanics().rigidBody, UCrc32::HashString("SimpleRigidBody"),
                 BehaviorCustomParams{RBSimpleParams::TypeKey(), &block});
}

void Smackable::LoadExtraBehaviors()
{
    // Each entry: the mechanic key and the implementation's name key (0, or the empty name's key,
    // for none).
    const Attrib::Attribute list = GetAttributes().Get(SmackableSettings::kBehaviors);
    // An entry is two 32-bit keys, so a type under 8 bytes would make the copy below read past the
    // element.
    if (!list.IsValid() || list.GetTypeDesc().GetSize() < 8)
        return;
    const uint32_t n = list.GetLength();
    // The dying test is repeated for each entry so that nothing more is loaded onto a prop that
    // was killed in the meantime.
    for (uint32_t i = 0; i < n && !IsDying(); ++i) {
        const void* element = list.GetElementPointer(i);
        if (element == nullptr)
            continue;
        uint32_t pair[2];
        std::memcpy(pair, element, sizeof(pair));
        if (pair[1] == 0 || pair[1] == 0xFFFFFFFFu)
            continue;
        LoadBehavior(pair[0], pair[1], BehaviorCustomParams{});
    }
}

void Smackable::OnBehaviorChange(uint32_t mechanic)
{
    PhysicsObject::OnBehaviorChange(mechanic);
    if (mechanic != GetBehaviorMechanics().rigidBody)
        return;
    Behavior* body = FindBehavior(mechanic);
    // Both casts run on each change, so loading one kind clears the pointer to the other, and
    // having no body clears both. This is how MakeSimple ends with fCollisionBody null.
    fCollisionBody = dynamic_cast<RigidBodySystem*>(body);
    fSimpleBody = dynamic_cast<SimpleRigidBody*>(body);
    if (fCollisionBody != nullptr) {
        // A threshold of exactly 0 means the prop is not anchored at all, even if the spawn asked
        // for it.
        if (fAnchoring && fSettings.breakawayThreshold != 0.0f)
            fCollisionBody->SetAnchored(true, fSettings.breakawayThreshold);
        // The search starts at the root of the whole collection when there is one, so the node is
        // found even if fBounds is only a part of the tree. Without such a node the body keeps the
        // centre it was built with.
        if (const scgBounds* cog = FindNode(fBounds != nullptr && fBounds->fCollection != nullptr
                                                ? fBounds->fCollection->fRoot
                                                : fBounds,
                                            kCentreOfMassNode)) {
            if (RigidBodyPart* part = fCollisionBody->GetMainPart())
                part->SetCenterOfMass(bVector3{cog->fPosition[0], cog->fPosition[1], cog->fPosition[2]});
        }
    }
    if (fSimpleBody != nullptr) {
        // The first argument names flags to clear and the second flags to set; Kill uses the same
        // call the other way round.
        fSimpleBody->SetFlags(0, kSimpleBodyFlags);
        UnloadBehavior(GetBehaviorMechanics().effects);
    }
}

bool Smackable::MakeSimple()
{
    // Placeable props stay full. A refusal changes nothing, so the caller may simply try again
    // later.
    if (fCollisionBody == nullptr || fPlaceable || SimpleRigidBody::CountLive() >= Sim::kMaxSimpleBodies)
        return false;
    // The motion is copied out before the new body is loaded, because that load replaces the body
    // it is read from.
    bVector3 position, velocity, angular;
    bMatrix4 transform;
    fCollisionBody->GetPosition(&position);
    fCollisionBody->GetLinearVelocity(&velocity);
    fCollisionBody->GetAngularVelocity(&angular);
    fCollisionBody->GetTransform(&transform);
    const float mass = fCollisionBody->GetMass();
    const float radius = fCollisionBody->GetRadius();
    LoadSimpleBody(position, velocity, angular, transform, radius, mass);
    if (fSimpleBody == nullptr)
        return false;
    UnloadBehavior(GetBehaviorMechanics().effects);
    // From here on the prop gets no collision calls, so it starts no more impact events.
    Sim::Collision::RemoveListenerAll(this);
    return true;
}

void Smackable::Update(float dt)
{
    ++fTicks;
    fAge += dt;
    // A failed attempt is repeated on the next tick, as fCollisionBody is still set; success sets
    // it to null and ends the attempts.
    if (fCollisionBody != nullptr && fSettings.simplifyAge > 0.0f && fAge > fSettings.simplifyAge)
        MakeSimple();
    // UpdateDisposal starts the timer after taking the body out of the world, so the prop is moved
    // by hand here. With a duration of 2 and a speed of 0.5 it drops about 1 unit before it is
    // killed.
    if (fSinkTimer > 0.0f) {
        fSinking = true;
        fSinkTimer -= dt;
        if (IRigidBody* body = GetRigidBody())
            body->TranslateY(-fSettings.sinkSpeed * dt);
        if (fSinkTimer <= 0.0f) {
            fSinking = false;
            Kill();
            // Kill has freed the phantom and the model by now, so the rest of the tick must be
            // skipped.
            return;
        }
    }
    FollowWithPhantom();
    if (fSimpleBody != nullptr)
        fSimpleBody->AddForce(bVector3{0.0f, fSimpleBody->GetMass() * GravityOf(this), 0.0f});
}

void Smackable::FollowWithPhantom()
{
    IRigidBody* body = GetRigidBody();
    if (fPhantom == nullptr || body == nullptr)
        return;
    const bVector3 c = *body->GetPosition();
    const float r = fBoundingRadius;
    const hkAabb box{hkVector4(c.x - r, c.y - r, c.z - r, 0.0f), hkVector4(c.x + r, c.y + r, c.z + r, 0.0f)};
    SetAabb(fPhantom, box);
}

bool Smackable::OnTask(int32_t task, float dt)
{
    // The test for 0 matters after Kill, when fDisposalTask is 0 and must not match. The task
    // counts as handled even on a dying prop.
    if (task != 0 && task == fDisposalTask) {
        if (!IsDying())
            UpdateDisposal(dt);
        return true;
    }
    return PhysicsObject::OnTask(task, dt);
}

bool Smackable::IsAtRest() const
{
    // The wait of 30 ticks keeps a prop from counting as still before the hit has had time to move
    // it. Simple props never count as at rest.
    if (fCollisionBody == nullptr || fTicks < kRestTicks)
        return false;
    if (fCollisionBody->IsParked())
        return true;
    bVector3 v, w;
    fCollisionBody->GetLinearVelocity(&v);
    fCollisionBody->GetAngularVelocity(&w);
    // These are squared speeds: the limits are about 0.032 linear and 0.045 angular.
    return Dot(v, v) < 0.001f && Dot(w, w) < 0.002f;
}

void Smackable::UpdateDisposal(float dt)
{
    const bool atRest = IsAtRest();
    // The countdown starts afresh while the prop is persistent, sinking, or moving inside the
    // world. A simple prop lands here each time, so it never leaves by resting; the timer without
    // world contact below can still end it.
    if (fPersistent || fSinking || fSinkTimer > 0.0f ||
        (!atRest && (fCollisionBody == nullptr || fCollisionBody->IsInWorld()))) {
        fCountdown = kRestCountdown;
    } else if (fCountdown > 0.0f) {
        // With steps of 0.1 the countdown goes 0.125, 0.025, -0.075, so the prop is disposed of on
        // the third resting step in a row. A single moving step resets it.
        fCountdown -= dt;
    } else {
        // Sinking takes precedence over the ways of giving up the model below, and Update finishes
        // it. An anchored prop does not sink, as it still stands in its place.
        if (fCollisionBody != nullptr && fSettings.sinkDuration > 0.0f && !fCollisionBody->IsAnchored()) {
            fCollisionBody->Remove();
            fCollisionBody->DisableCollisionTypes();
            fSinkTimer = fSettings.sinkDuration;
            fSinking = true;
            return;
        }
        // A body that has left the world without coming to rest has no final place worth keeping,
        // so its model is released here. A placeable prop's model is only let go.
        if (fModel == nullptr || fCollisionBody == nullptr || !atRest) {
            if (fModel != nullptr && !fPlaceable)
                fModel->Release();
            fModel = nullptr;
        } else if (fAnchoring && fCollisionBody->IsAnchored()) {
            if (ISceneryModel* scenery = FindSibling<ISceneryModel>(fModel)) {
                scenery->Reset();
                fModel = nullptr;
            }
        } else if (ITriggerableModel* triggerable = FindSibling<ITriggerableModel>(fModel)) {
            // The resting transform is handed over while the body still exists; then the model is
            // detached and fModel cleared, so that Kill does not release it.
            bMatrix4 transform;
            GetTransform(&transform);
            triggerable->UpdateSmackTrigger(transform, true);
            Detach(fModel);
            fModel = nullptr;
        }
        Kill();
        return;
    }

    // Catches props that left the loaded world: with no overlap on the phantom for 1 second, about
    // ten steps, the prop is killed. One step with an overlap sets the time back to 0.
    if (!fSettings.keepWithoutWorld) {
        if (fPhantom != nullptr && fPhantom->GetOverlaps().getSize() > 0)
            fNoWorldTime = 0.0f;
        else
            fNoWorldTime += dt;
        if (fNoWorldTime >= kNoWorldTimeout) {
            Kill();
            return;
        }
    }
    ComputePriority();
}

void Smackable::ComputePriority()
{
    // -1 marks a prop that has no full body to give up or may not give it up. The radius test also
    // protects the division below.
    if (fCollisionBody == nullptr || fPlaceable || fCollisionBody->GetRadius() <= 0.0f) {
        fPriority = -1.0f;
        return;
    }
    float weight = float(fSettings.disposalWeight);
    if (!IsInView())
        weight *= 2.0f;
    bVector3 position;
    fCollisionBody->GetPosition(&position);
    // Far, small and unseen props score highest. A weight of 10 out of view counts as 20; at
    // distance 30 and radius 2 that gives (20 + 30) / 2 = 25, against 20 in view.
    fPriority = (weight + Sim::DistanceToFocus(position)) / fCollisionBody->GetRadius();
}

bool Smackable::IsProtected() const
{
    return IsInView() || fPlaceable || fPersistent || fSimpleBody == nullptr;
}

bool Smackable::IsInView() const { return fModel != nullptr && fModel->GetServiceFlag() != 0; }

float Smackable::GetViewDistance() const { return fModel != nullptr ? fModel->GetServiceValue() : 0.0f; }

void Smackable::ReleaseModel()
{
    // A placeable prop's model is not the prop's to release, so only the pointer is dropped.
    if (fModel != nullptr && !fPlaceable)
        fModel->Release();
    fModel = nullptr;
}

void Smackable::Kill()
{
    // Several paths can end the same prop, so a repeated call has to be harmless.
    if (IsDying())
        return;
    if (fPhantom != nullptr) {
        if (fPhantom->getWorld() != nullptr && GetPhysicsWorld() != nullptr)
            GetPhysicsWorld()->RemovePhantom(fPhantom);
        fPhantom->removeReference();
        fPhantom = nullptr;
    }
    if (fDisposalTask != 0) {
        RemoveTask(fDisposalTask);
        fDisposalTask = 0;
    }
    ReleaseModel();
    if (fCollisionBody != nullptr) {
        // The full body is only taken out of the world and stopped from colliding here, while a
        // simple body is unloaded at once.
        fCollisionBody->Remove();
        fCollisionBody->DisableCollisionTypes();
    }
    if (fSimpleBody != nullptr) {
        fSimpleBody->SetFlags(kKillClearFlags, 0);
        UnloadBehavior(GetBehaviorMechanics().rigidBody);
        fSimpleBody = nullptr;
    }
    PhysicsObject::Kill();
}

void Smackable::OnDetached(IAttachable* other)
{
    PhysicsObject::OnDetached(other);
    // The two pointers are of different interface types, so identity is asked of the objects and
    // not by comparing addresses.
    if (fModel == nullptr || IsDying() || !Sim::SameObject(other, fModel))
        return;
    // The model detached itself: it is no longer the prop's to release.
    fModel = nullptr;
    Kill();
}

bool Smackable::OnExplosion(const bVector3& normal, const bVector3& point, float dt, IExplosion* explosion)
{
    const float push = fSettings.explosionPush;
    IRigidBody* body = GetRigidBody();
    // The negated comparisons also refuse values that are not numbers, and dt must be above 0
    // because the force is divided by it.
    if (explosion == nullptr || (explosion->GetFlags() & 1u) == 0 || !(push > 0.0f) || body == nullptr || !(dt > 0.0f))
        return false;
    // Example: an expansion speed of 20 and a push of 0.5 give a target of 10. If the point
    // already moves at 4 along the normal, a mass of 50 and a dt of 0.02 give a force of 6 * 50 /
    // 0.02 = 15000. A point that is already faster is not slowed, but the events still start.
    const float target = explosion->GetExpansionSpeed() * push;
    bVector3 velocity;
    body->GetPointVelocity(point, &velocity);
    const float along = Dot(normal, velocity);
    // The force that brings the point to the target speed along the normal in one tick.
    if (target > along)
        body->AddForceAtPoint(normal * ((target - along) * body->GetMass() / dt), point);
    StartEvent(kExplosionEvent);
    if (explosion->HasSecondaryEvent())
        StartEvent(kExplosionSecondEvent);
    // The cause that set the explosion off hears of the prop it reached (a prop that carries a
    // cause of its own does not tell).
    if (GetInheritedId() == 0 && explosion->GetInheritedId() != 0)
        if (ICause* cause = UCOM::FindCauseByHandle(HCAUSE(explosion->GetInheritedId())))
            cause->OnExplosion(explosion, this);
    return true;
}

void Smackable::OnCollision(const Sim::Collision::Info& c)
{
    // Recorded before any test, so even a light touch or a hit on a prop without a model counts as
    // the last collision.
    fLastCollisionTick = Sim::GetTickCount();
    if (fModel == nullptr || fModel->GetEngine() == nullptr)
        return;
    // These fields hold the bits of floats in integer form, so they are reinterpreted, not
    // converted.
    const bVector3 closing{std::bit_cast<float>(c.unread0[0]), std::bit_cast<float>(c.unread0[1]),
                           std::bit_cast<float>(c.unread0[2])};
    const float speed = std::sqrt(Dot(closing, closing));
    // Contacts slower than 1 start no events, which keeps a prop that rolls or settles quiet.
    if (!(speed >= 1.0f))
        return;
    switch (c.Kind()) {
    case 1: {
        // The prop can be either side of the pair, and each side has its own impulse field, so the
        // choice of field must follow the choice of handle.
        const bool first = c.body1 == GetHandle();
        const HSIMABLE otherHandle = first ? c.body2 : c.body1;
        const float impulse = first ? std::bit_cast<float>(c.rest[0]) : std::bit_cast<float>(c.velocityPad);
        ISimable* other = otherHandle != 0 ? UCOM::FindObjectByHandle(otherHandle) : nullptr;
        if (other == nullptr)
            return;
        const float k = std::fabs(impulse) / kImpactScale;
        // The events add up: a player's vehicle starts the object, player and vehicle events, all
        // at the same strength. An impulse of 22.35 gives about 0.5.
        StartImpactEvent(kObjectHitEvent, k);
        if (other->IsPlayer())
            StartImpactEvent(kPlayerHitEvent, k);
        if (other->GetSimableType() == kSimableVehicle)
            StartImpactEvent(kVehicleHitEvent, k);
        break;
    }
    case 2:
        // Barriers use a smaller scale, so the same speed counts for more: 5 gives 0.5 and
        // variants 0 to 3 here, but about 0.11 and variant 0 alone on the ground.
        StartImpactEvent(kBarrierHitEvent, speed / kBarrierScale);
        break;
    case 3:
        StartImpactEvent(kGroundHitEvent, speed / kImpactScale);
        break;
    default:
        break;
    }
}

void Smackable::StartImpactEvent(uint32_t key, float intensity)
{
    EventSequencer::IEngine* engine = fModel != nullptr ? fModel->GetEngine() : nullptr;
    EventSequencer::ISystem* system = engine != nullptr ? engine->FindSystem(key) : nullptr;
    if (system == nullptr)
        return;
    const float k = std::clamp(intensity, 0.0f, 1.0f);
    // Full strength gives 6, so seven variants start. A harder hit starts the weaker variants too,
    // and a strength of 0 still starts variant 0.
    const int last = int(std::floor(6.0f * k));
    for (int i = 0; i <= last; ++i)
        if (const uint32_t variant = EventKeyVariant(key, i))
            system->Input(variant, Sim::GetTime(), 0, kEventKind);
}

void Smackable::StartEvent(uint32_t key)
{
    // Without a model or an engine the event is dropped silently, so callers need no check of
    // their own.
    if (EventSequencer::IEngine* engine = fModel != nullptr ? fModel->GetEngine() : nullptr)
        engine->Input(key, Sim::GetTime(), 0, kEventKind);
}
