/*
 * Turns a creation block into a group of SDK rigid bodies, joined by constraints where the
 * description has them, and runs them through each physics tick. The constructor registers the
 * system, builds its parts by build mode and puts them in the world; the destructor undoes this.
 * PreStepAll hands the accumulated forces of active systems to their bodies; PostStepAll then
 * restores overrides, adds drag and weight for the next pre-step and caps the main part's speeds.
 * fState (active, parked or removed) decides which of this work runs. One list drives the passes,
 * and a fixed slot table serves lookup by index.
 */
#include "game/vehicle/RigidBodySystem.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/WorldObjectEvents.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/Articulation.h"
#include "game/vehicle/ContactListener.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/physics/scgTypes.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

#include <algorithm>
#include <cmath>

namespace {

// The systems in construction order, and the slot table with its live count.
std::vector<RigidBodySystem*>& Systems()
{
    // Being local to the function, the list is constructed on first use, so it is ready even for a
    // caller that runs during static initialisation.
    static std::vector<RigidBodySystem*> systems;
    return systems;
}
RigidBodySystem* gSlots[RigidBodySystem::kMaxSlots] = {};
int gLiveInSlots = 0;

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

RigidBodySpecs SpecsOfOwner(PhysicsObject* owner)
{
    const uint32_t key = PhysicsSpecs::FindRigidBodySpecKey(owner != nullptr ? &owner->GetAttributes() : nullptr, 0);
    PhysicsSpecs::SpecAccessor accessor(PhysicsSpecs::GetKeys().rigidbodyspecs, PhysicsSpecs::kRigidBodySpecsLayoutSize,
                                        key);
    return RigidBodySpecs::Read(accessor.GetLayout(), PhysicsSpecs::kRigidBodySpecsLayoutSize);
}

bool IsZero(const bVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Needs a limit that is not negative; the callers test for one above 0. With limit 50, 70 gives 50
// and -70 gives -50.
float Clamp(float v, float limit) { return std::min(std::max(v, -limit), limit); }

Behavior* MakeRigidBodySystem(const BehaviorParams& params)
{
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new RigidBodySystem(params, *static_cast<const RBComplexParams*>(params.custom.data));
    // The constructor has already entered the system in the list, the budget and possibly a slot.
    // Deleting it lets the destructor take all of that back before the caller gets null.
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRigidBodySystemPrototype{"RigidBodySystem", &MakeRigidBodySystem};

} // namespace

uint32_t RBComplexParams::TypeKey()
{
    static const uint32_t key = UCrc32::HashString("RBComplexParams");
    return key;
}

// A nonzero build mode gives the fixed word 5. Otherwise the low bits are 3 and two creation flags
// form a number from 0 to 3 in the top byte: 0x80 adds 1 and 0x40 adds 2, so 0xC0 gives
// 0x03000003.
uint32_t RigidBodyFilterWord(int buildMode, uint32_t creationFlags)
{
    if (buildMode != 0)
        return 5u;
    const uint32_t group = ((creationFlags & 0x80) != 0 ? 1u : 0u) + ((creationFlags & 0x40) != 0 ? 2u : 0u);
    return 3u | group << 24;
}

bool RigidBodySystem::CanBuild(const BehaviorCustomParams& custom)
{
    // The data pointer is untyped, so the type key has to match before the block is cast and read.
    if (custom.data == nullptr || custom.typeKey != RBComplexParams::TypeKey())
        return false;
    const auto* block = static_cast<const RBComplexParams*>(custom.data);
    // Build modes 1 and 2 need a description node with a collision shape; a block without one
    // makes no system rather than one without a main part.
    if (block->buildMode == 0)
        return true;
    const auto* node = static_cast<const scgBounds*>(block->description);
    return (block->buildMode == 1 || block->buildMode == 2) && node != nullptr && node->fShape != nullptr;
}

RigidBodySystem::RigidBodySystem(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs)
    : Behavior(params, 0), ICollisionBody(TableOf(params.owner)), IDynamicsEntity(TableOf(params.owner)),
      CollisionGeometry::IBoundable(TableOf(params.owner)), fSpecs(specs != nullptr ? *specs : SpecsOfOwner(params.owner)),
      fDescription(static_cast<const scgBounds*>(block.description))
{
    // The contact listener's per-step bookkeeping runs with the physics tick's pre-step pass.
    SetRigidBodyPreStepHook(&PublishContactCounters);
    // Registration comes before building, and the pieces follow in a fixed order: parts,
    // constraints between them, entry into the world, then the slot. GetByIndex reads the slot
    // table, so it cannot return this system while it is still being built.
    PhysicsObject* owner = params.owner;
    fOwnerType = owner != nullptr ? static_cast<ISimable*>(owner)->GetSimableType() : 0;
    fCreationFlags = block.creationFlags;
    fParkable = block.freezeWhenAsleep == 1 ? 1 : 0;
    fFilterWord = RigidBodyFilterWord(block.buildMode, block.creationFlags);

    Systems().push_back(this);
    // Every live system counts against the rigid-body budget, with or without a slot.
    Sim::CountRigidBody(1);
    AddRigidBodySystem(this);
    const bVector3 dimension = block.dimension != nullptr ? *block.dimension : bVector3{0, 0, 0};
    // The radius is the length of the half-extent vector, taken before the clamp below: (3, 4, 12)
    // gives 13, and a block without a dimension gives 0.
    fRadius = bLength(&dimension);
    fHalfExtents = bVector3{std::max(dimension.x, 0.001f), std::max(dimension.y, 0.001f), std::max(dimension.z, 0.001f)};
    // NaN components are not below 0.001 and would pass the comparison above.
    if (!(fHalfExtents.x >= 0.001f))
        fHalfExtents.x = 0.001f;
    if (!(fHalfExtents.y >= 0.001f))
        fHalfExtents.y = 0.001f;
    if (!(fHalfExtents.z >= 0.001f))
        fHalfExtents.z = 0.001f;
    // Takes the lowest free slot. When all are in use fSlot keeps its initial value; the system
    // still steps through the list, but lookup by index cannot find it.
    for (int i = 0; i < kMaxSlots; ++i) {
        if (gSlots[i] == nullptr) {
            fSlot = i;
            break;
        }
    }

    fFlags = kAwake;
    // The drag bits are settled once here from the settings, so ApplyDrag can skip a kind of drag
    // whose three coefficients are all zero.
    if (!IsZero(fSpecs.angularDrag))
        fFlags |= kAngularDrag;
    if (!IsZero(fSpecs.linearDrag))
        fFlags |= kLinearDrag;

    if (block.buildMode == 0) {
        BuildSinglePart(block);
    } else if (block.buildMode == 1) {
        BuildFromDescription(block);
    } else if (block.buildMode == 2) {
        const auto* node = static_cast<const scgBounds*>(block.description);
        const scgHeader* header = node != nullptr ? node->fCollection : nullptr;
        // The index must have its size before BuildPartTree fills it, and the parts must exist
        // before BuildConstraints looks them up through it. Without a header it stays empty: parts
        // are still made, but no constraint can find its two bodies.
        fPartIndex.assign(header != nullptr ? std::min<size_t>(header->fNumBounds, kMaxPartIndex) : 0, nullptr);
        BuildPartTree(block, node, 0);
        BuildConstraints(block, node, 0);
    }

    AddToWorld();
    if (fSlot >= 0) {
        gSlots[fSlot] = this;
        ++gLiveInSlots;
    }
    fFlags |= kConstructed;
}

void RigidBodySystem::BuildSinglePart(const RBComplexParams& block)
{
    hkpShape* shape = nullptr;
    if (fSpecs.shape == SphereShapeKey()) {
        // A sphere takes the largest half extent as its radius, so (1, 2, 3) gives radius 3 and
        // the sphere reaches past the box on the shorter axes.
        const float radius = std::max(fHalfExtents.x, std::max(fHalfExtents.y, fHalfExtents.z));
        shape = hkCreateObject<hkpSphereShape>(radius);
    } else {
        shape = hkCreateObject<hkpBoxShape>(hkVector4(fHalfExtents.x, fHalfExtents.y, fHalfExtents.z), 0.0f);
    }
    if (shape == nullptr)
        return;
    const bVector3 zero{0, 0, 0};
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    const bVector3 inertiaInput = block.inertia != nullptr ? *block.inertia : zero;
    // A mass that is not a positive number makes an immovable body of mass 0.
    const float blockMass = block.mass > 0.0f && block.mass < 3.4e38f ? block.mass : 0.0f;
    const PartMassProperties mass =
        ComputePartMassProperties(shape, blockMass, inertiaInput, fHalfExtents, block.inertiaFromShape == 1);
    RigidBodyPart* part = RigidBodyPart::Create(
        this, TableOf(Behavior::GetOwner()), shape, fFilterWord, block.position != nullptr ? *block.position : zero,
        block.orientation != nullptr ? *block.orientation : identity,
        block.linearVelocity != nullptr ? *block.linearVelocity : zero,
        block.angularVelocity != nullptr ? *block.angularVelocity : zero, mass, fSpecs.friction, fSpecs.material);
    // Drops the reference held since the shape was created. After this the shape lives on through
    // the body's own reference, or goes away if no part was made.
    shape->removeReference();
    if (part == nullptr)
        return;
    fParts.push_back(part);
    // For this build mode the settings' centre of mass replaces the one computed with the mass
    // properties, even when it is zero. Parts from MakePart keep the computed one.
    part->SetCenterOfMass(fSpecs.centerOfMass);
}

// Makes one part for the description modes and appends it to fParts. On failure it returns null
// and fParts does not change, so the next part made can still be the first and take the owner's
// table.
RigidBodyPart* RigidBodySystem::MakePart(const RBComplexParams& block, const hkpShape* shape)
{
    const bVector3 zero{0, 0, 0};
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    const bVector3 inertiaInput = block.inertia != nullptr ? *block.inertia : zero;
    // NaN fails both comparisons and infinity fails the second, so either gives mass 0 instead of
    // spreading into the inertia.
    const float blockMass = block.mass > 0.0f && block.mass < 3.4e38f ? block.mass : 0.0f;
    const PartMassProperties mass =
        ComputePartMassProperties(shape, blockMass, inertiaInput, fHalfExtents, block.inertiaFromShape == 1);
    // Only the first part answers through the owner's interface table.
    UCOM::Object* table = fParts.empty() ? TableOf(Behavior::GetOwner()) : nullptr;
    RigidBodyPart* part = RigidBodyPart::Create(
        this, table, shape, fFilterWord, block.position != nullptr ? *block.position : zero,
        block.orientation != nullptr ? *block.orientation : identity,
        block.linearVelocity != nullptr ? *block.linearVelocity : zero,
        block.angularVelocity != nullptr ? *block.angularVelocity : zero, mass, fSpecs.friction, fSpecs.material);
    if (part != nullptr)
        fParts.push_back(part);
    return part;
}

void RigidBodySystem::BuildFromDescription(const RBComplexParams& block)
{
    const auto* node = static_cast<const scgBounds*>(block.description);
    const hkpShape* shape = node != nullptr ? node->fShape : nullptr;
    if (shape == nullptr)
        return;
    const hkpShapeType type = shape->getType();
    // Only these two types may be cast to the wrapper's base class. One wrapper is removed and its
    // offset is not applied to the body; a wrapper nested inside it would stay.
    if (type == HK_SHAPE_CONVEX_TRANSLATE || type == HK_SHAPE_CONVEX_TRANSFORM)
        shape = static_cast<const hkpConvexTransformShapeBase*>(shape)->getChildShape();
    // The description keeps its shape; the part's body holds its own reference.
    if (shape != nullptr)
        MakePart(block, shape);
}

RigidBodyPart* RigidBodySystem::FindOrMakePart(const RBComplexParams& block, const scgBounds* node)
{
    // Nodes with the same valid bone index share one part, the first one made. A node whose index
    // is negative or past the table still gets a part, but the part is not recorded, so
    // constraints cannot refer to it.
    const int index = node->fBoneIndex;
    const bool mapped = index >= 0 && size_t(index) < fPartIndex.size();
    if (mapped && fPartIndex[size_t(index)] != nullptr)
        return fPartIndex[size_t(index)];
    RigidBodyPart* part = node->fShape != nullptr ? MakePart(block, node->fShape) : nullptr;
    if (mapped)
        fPartIndex[size_t(index)] = part;
    return part;
}

// Makes the node's part and, in tree mode 1, goes down through its hierarchy children, handing
// each its world pose in a copy of the block. The depth limit ends the recursion on a very deep or
// looping description. The collection's root gets its own part but its children are not visited.
void RigidBodySystem::BuildPartTree(const RBComplexParams& block, const scgBounds* node, int depth)
{
    if (node == nullptr || depth > kMaxTreeDepth)
        return;
    FindOrMakePart(block, node);
    const bool root = node->fCollection != nullptr && node->fCollection->fRoot == node;
    if (block.treeMode != 1 || root || node->fChildren.data == nullptr)
        return;
    bMatrix4 parent;
    bIdentityMatrix(&parent);
    if (block.orientation != nullptr)
        parent = *block.orientation;
    const bVector3 at = block.position != nullptr ? *block.position : bVector3{0, 0, 0};
    for (int32_t i = 0; i < node->fChildren.size; ++i) {
        const scgBounds* child = node->fChildren.data[i];
        if (child == nullptr || child->fType != scgBounds::kBounds_Node ||
            child->fSubType != scgBounds::kBounds_Node_Heirarchy || (child->fFlags & scgBounds::kFlag_Disabled) != 0)
            continue;
        // The child's world transform: its local rotation (x, y, z, w) and translation in the
        // parent's frame.
        const float x = child->fOrientation[0], y = child->fOrientation[1], z = child->fOrientation[2],
                    w = child->fOrientation[3];
        // The three rows are the images of the child's x, y and z axes, to be used with row
        // vectors. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives rows (0, 1, 0), (-1, 0,
        // 0) and (0, 0, 1), so x turns into y.
        const bVector3 local[3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                                   {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                                   {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
        auto toParent = [&parent](const bVector3& v) {
            return bVector3{v.x * parent.v0.x + v.y * parent.v1.x + v.z * parent.v2.x,
                            v.x * parent.v0.y + v.y * parent.v1.y + v.z * parent.v2.y,
                            v.x * parent.v0.z + v.y * parent.v1.z + v.z * parent.v2.z};
        };
        const bVector3 r0 = toParent(local[0]), r1 = toParent(local[1]), r2 = toParent(local[2]);
        // The child's position is in the parent's axes, so it has to be rotated before the
        // parent's position is added. With the parent turned a quarter about z and standing at
        // (10, 0, 0), a child at (2, 0, 0) ends at (10, 2, 0).
        const bVector3 offset = toParent(bVector3{child->fPosition[0], child->fPosition[1], child->fPosition[2]});
        const bMatrix4 orientation{{r0.x, r0.y, r0.z, 0}, {r1.x, r1.y, r1.z, 0}, {r2.x, r2.y, r2.z, 0}, {0, 0, 0, 1}};
        const bVector3 position{at.x + offset.x, at.y + offset.y, at.z + offset.z};
        RBComplexParams childBlock = block;
        // The copied block points at locals of this loop pass. That holds because the recursion
        // finishes before they go out of scope; a callee must not keep these pointers.
        childBlock.orientation = &orientation;
        childBlock.position = &position;
        childBlock.description = child;
        // A child takes the block's inertia input directly as its diagonal, with a zero centre of
        // mass, whatever the first node was told to do. Mass, velocities and tree mode are
        // inherited unchanged.
        childBlock.inertiaFromShape = 0;
        BuildPartTree(childBlock, child, depth + 1);
    }
}

RigidBodySystem::~RigidBodySystem()
{
    // Leaves the list first, so no later pass can reach a half-destroyed system. Joints and
    // constraints go before the parts, because they refer to the bodies that the parts release.
    auto& systems = Systems();
    systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
    Sim::CountRigidBody(-1);
    Dynamics::Articulation::RemoveJoints(this);
    RemoveRigidBodySystem(this);
    // A system may hold a slot number it never published, since the table is filled at the end of
    // construction. The comparison keeps the live count right in that case.
    if (fSlot >= 0 && fSlot < kMaxSlots && gSlots[fSlot] == this) {
        gSlots[fSlot] = nullptr;
        --gLiveInSlots;
    }
    ReleaseConstraints();
    for (RigidBodyPart* part : fParts)
        delete part;
    fParts.clear();
}

// Outside tree mode 1 just the given node is considered. In tree mode 1 the walk covers node and
// constraint children, leaving out disabled and internal ones, but it ends at once when it starts
// on the collection's root.
void RigidBodySystem::BuildConstraints(const RBComplexParams& block, const scgBounds* node, int depth)
{
    if (node == nullptr || depth > kMaxTreeDepth)
        return;
    const bool root = node->fCollection != nullptr && node->fCollection->fRoot == node;
    if (block.treeMode != 1) {
        if (node->fType == scgBounds::kBounds_Constraint)
            MakeConstraint(node);
        return;
    }
    if (root && depth == 0)
        return; // the root holds no joint of its own
    if (node->fType == scgBounds::kBounds_Constraint)
        MakeConstraint(node);
    for (int32_t i = 0; node->fChildren.data != nullptr && i < node->fChildren.size; ++i) {
        const scgBounds* child = node->fChildren.data[i];
        const bool kind = child != nullptr && (child->fType == scgBounds::kBounds_Node ||
                                               child->fType == scgBounds::kBounds_Constraint);
        if (!kind || (child->fFlags & (scgBounds::kFlag_Disabled | scgBounds::kFlag_Internal)) != 0)
            continue;
        BuildConstraints(block, child, depth + 1);
    }
}

void RigidBodySystem::MakeConstraint(const scgBounds* node)
{
    const scgConstraintInfo* info = node->fConstraintInfo;
    if (info == nullptr || info->fConstraintData == nullptr)
        return;
    // The description names its two bodies by index into fPartIndex. An index past the table, or
    // an entry whose node made no part, gives null, and the constraint is then left out, as is one
    // that would join a part to itself.
    auto partAt = [this](uint32_t index) { return index < fPartIndex.size() ? fPartIndex[index] : nullptr; };
    RigidBodyPart* a = partAt(info->fPartA);
    RigidBodyPart* b = partAt(info->fPartB);
    if (a == nullptr || b == nullptr || a == b || a->GetBody() == nullptr || b->GetBody() == nullptr)
        return;
    fConstraints.push_back(new hkpConstraintInstance(a->GetBody(), b->GetBody(),
                                                     static_cast<hkpConstraintData*>(info->fConstraintData)));
}

void RigidBodySystem::ReleaseConstraints()
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    for (hkpConstraintInstance* c : fConstraints) {
        // A constraint with an owner is still in the world and has to leave it before the system
        // drops the reference it has held since MakeConstraint.
        if (world != nullptr && c->getOwner() != nullptr)
            world->RemoveConstraint(c);
        c->removeReference();
    }
    fConstraints.clear();
}

void RigidBodySystem::PreStepAll(float dt)
{
    PublishContactCounters();
    // The loop walks the live list itself, so no system may be constructed or destroyed during
    // this pass or the one in PostStepAll: either would change the vector under the iteration.
    for (RigidBodySystem* system : Systems())
        system->PreStep(dt);
}

void RigidBodySystem::PostStepAll()
{
    for (RigidBodySystem* system : Systems())
        system->PostStep();
    // The game's own joints (trailers, fragments) after the bodies have moved.
    Dynamics::Articulation::SolveAll();
}

IRigidBody* RigidBodySystem::GetByIndex(int n)
{
    if (n < 0 || n >= kMaxSlots || gSlots[n] == nullptr)
        return nullptr;
    return gSlots[n]->GetMainPart();
}

int RigidBodySystem::CountLive() { return gLiveInSlots; }

const std::vector<RigidBodySystem*>& RigidBodySystem::GetAll() { return Systems(); }

void RigidBodySystem::Reset()
{
    ResetCollider();
    RefreshCollider();
}

bool RigidBodySystem::IsWallContact(uint32_t contactKind, const bVector3& normal) const
{
    // Only the low three bits of the kind count, so 2 and 10 both match. The normal must be all
    // but horizontal: y = 0.0005 passes and y = 0.01 does not.
    return (contactKind & 7u) == 2u && std::fabs(normal.y) < 0.001f;
}

void RigidBodySystem::PreStep(float dt)
{
    // Forces summed while the system is parked or removed are thrown away here, so they cannot
    // build up and hit the bodies all at once when it becomes active again.
    if (fState != kActive) {
        for (RigidBodyPart* part : fParts)
            part->ClearAccumulators();
        return;
    }
    for (RigidBodyPart* part : fParts)
        part->ApplyAccumulators(dt);
    // The contact bits start each active tick clear. PostStep has already copied the last tick's
    // flags to fPreviousFlags, so the two can be compared.
    fFlags &= ~uint32_t(kGroundContact | kBarrierContact | kObjectContact);
}

void RigidBodySystem::PostStep()
{
    fPreviousFlags = fFlags;
    // Runs in every state, so an override cannot outlast its tick because the system was parked or
    // removed meanwhile.
    for (RigidBodyPart* part : fParts)
        part->RestoreOverrides();
    if (fState == kParked) {
        for (RigidBodyPart* part : fParts)
            part->ZeroVelocities();
        UpdateSurroundings(true);
        return;
    }
    if (fState == kRemoved) {
        UpdateSurroundings(true);
        return;
    }
    RefreshCollider();
    const bool ground = UpdateSurroundings(true);
    ApplyDrag();

    // Only systems created with freezeWhenAsleep equal to 1 are parked. The rest of this function
    // still runs in the parking tick; weight added below is cleared by the next PreStep, as the
    // system is no longer active.
    if (fParkable != 0 && IsAsleep()) {
        for (RigidBodyPart* part : fParts)
            part->ZeroVelocities();
        if (IsInSDKWorld()) {
            for (RigidBodyPart* part : fParts)
                part->ZeroVelocities();
            RemoveFromWorld();
        }
        fState = kParked;
    }

    // An anchored or externally driven body gets neither weight nor speed limits. Drag was applied
    // above, and ApplyDrag itself leaves out anchored bodies alone.
    if ((fFlags & (kAnchored | kUserFlag80 | kExternallyDriven)) != 0)
        return;
    if (ground) {
        const bVector3 weight{0.0f, GetMass() * fSpecs.gravity, 0.0f};
        // Added straight to the accumulator: gravity does not wake a parked system.
        for (RigidBodyPart* part : fParts)
            part->AddWeight(weight);
    }
    RigidBodyPart* main = GetMainPart();
    if (main == nullptr)
        return;
    // Each axis is capped on its own, so the limit is a box and not a sphere: with 50, (60, 10, 0)
    // becomes (50, 10, 0), which also turns the direction a little. A limit of 0 means none, and
    // parts other than the main one are not capped.
    if (const float m = fSpecs.maxLinearSpeed; m > 0.0f) {
        const bVector3 v = *main->GetLinearVelocity();
        main->SetLinearVelocity(bVector3{Clamp(v.x, m), Clamp(v.y, m), Clamp(v.z, m)});
    }
    if (const float m = fSpecs.maxAngularSpeed; m > 0.0f) {
        bVector3 w;
        main->GetAngularVelocity(&w);
        main->SetAngularVelocity(bVector3{Clamp(w.x, m), Clamp(w.y, m), Clamp(w.z, m)});
    }
}

void RigidBodySystem::ApplyDrag()
{
    RigidBodyPart* main = GetMainPart();
    if ((fFlags & kAnchored) != 0 || main == nullptr)
        return;
    const bVector3& h = fHalfExtents;
    if ((fFlags & kLinearDrag) != 0) {
        bVector3 v = *main->GetLinearVelocity();
        // Extents and coefficients belong to the body's axes, so the velocity is turned into them
        // and the force turned back. Both are directions, hence no translation.
        main->WorldToLocal(&v, false);
        const float k = -0.5f * kAirDensity * bLength(&v);
        const bVector3& c = fSpecs.linearDrag;
        // The force grows with the square of the speed, as k already holds the speed once. With
        // half extents (1, 3, 4) the x factor is sqrt(9 + 16) * 4 * 1 = 20; at v = (10, 0, 0) and
        // c.x = 0.5 the force is -500 times kAirDensity along x.
        bVector3 f{v.x * (std::sqrt(h.y * h.y + h.z * h.z) * 4.0f * h.x) * c.x * k,
                   v.y * (std::sqrt(h.z * h.z + h.x * h.x) * 4.0f * h.y) * c.y * k,
                   v.z * (std::sqrt(h.y * h.y + h.x * h.x) * 4.0f * h.z) * c.z * k};
        main->LocalToWorld(&f, false);
        main->AccumulateForce(f);
    }
    if ((fFlags & kAngularDrag) != 0) {
        bVector3 w;
        main->GetAngularVelocity(&w);
        main->WorldToLocal(&w, false);
        const float k = -0.5f * kAirDensity * bLength(&w);
        const bVector3& c = fSpecs.angularDrag;
        // Here the size factor is four times the axis's own half extent squared: for h.x = 1, w =
        // (2, 0, 0) and c.x = 0.5 the torque is -4 times kAirDensity about x.
        bVector3 t{w.x * 4.0f * h.x * h.x * c.x * k, w.y * 4.0f * h.y * h.y * c.y * k, w.z * 4.0f * h.z * h.z * c.z * k};
        main->LocalToWorld(&t, false);
        main->AccumulateTorque(t);
    }
}

uint32_t RigidBodySystem::GetCollisionTypeFlags() const
{
    return (fFlags & kNoCollisionTypes) != 0 || fState == kParked ? 0u : 64u;
}

namespace {

bVector3 PerAxis(const bVector3& a, const bVector3& b) { return bVector3{a.x * b.x, a.y * b.y, a.z * b.z}; }

} // namespace

void RigidBodySystem::OnBarrierContact(const ContactResponse& contact)
{
    if (contact.own == nullptr || IsZero(fSpecs.barrierContactInertiaScale))
        return;
    bVector3 inertia;
    contact.own->GetInertia(&inertia);
    // An inertia of (100, 200, 300) with scale (1, 0.5, 2) is queued as (100, 100, 600). The test
    // above turns away only a scale that is zero on all three axes.
    QueueInertia(contact.own, PerAxis(inertia, fSpecs.barrierContactInertiaScale));
}

void RigidBodySystem::OnObjectContact(const ContactResponse& contact)
{
    if (contact.own == nullptr)
        return;
    // An all-zero scale (settings that give none) would leave the body without inertia for the
    // tick: it is ignored, as the barrier scale is.
    if (!IsZero(fSpecs.objectContactInertiaScale)) {
        bVector3 inertia;
        contact.own->GetInertia(&inertia);
        QueueInertia(contact.own, PerAxis(inertia, fSpecs.objectContactInertiaScale));
    }
    // The setting works as a switch: any value above 0 queues the part's own mass, and the value
    // itself is not a factor.
    if (fSpecs.objectContactMassFlag > 0.0f)
        QueueMass(contact.own, contact.own->GetMass());
}

// The three tests share the ignore list but treat the state differently: this one does not look at
// it, B refuses a parked system, and C takes an active one only.
bool RigidBodySystem::AcceptsContactA(const RigidBodySystem*, uint32_t otherHandle, uint32_t)
{
    return fSpecs.noObjectCollision == 0 && !IsIgnored(otherHandle);
}

bool RigidBodySystem::AcceptsContactB(uint32_t handle)
{
    return fSpecs.noBarrierCollision == 0 && fState != kParked && !IsIgnored(handle);
}

bool RigidBodySystem::AcceptsContactC(uint32_t handle)
{
    return fSpecs.noGroundCollision == 0 && fState == kActive && !IsIgnored(handle);
}

bool RigidBodySystem::UpdateSurroundings(bool) { return true; }

bool RigidBodySystem::IsInSDKWorld() const
{
    // The main part answers for the whole system, which works because the parts enter and leave
    // the world together. A system without parts is never in the world.
    const RigidBodyPart* main = GetMainPart();
    return main != nullptr && main->IsInSDKWorld();
}

void RigidBodySystem::AddToWorld()
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    // Bodies go in before the constraints, since the SDK expects both ends of a constraint to be
    // in the world already. The checks skip what is already there, so a repeated call adds nothing
    // twice.
    for (RigidBodyPart* part : fParts)
        if (!part->IsInSDKWorld())
            world->AddEntity(part->GetBody());
    for (hkpConstraintInstance* c : fConstraints)
        if (c->getOwner() == nullptr)
            world->AddConstraint(c);
}

void RigidBodySystem::RemoveFromWorld()
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr)
        return;
    // The reverse order of AddToWorld: constraints leave while their bodies are still in the
    // world.
    for (hkpConstraintInstance* c : fConstraints)
        if (c->getOwner() != nullptr)
            world->RemoveConstraint(c);
    for (RigidBodyPart* part : fParts)
        if (part->IsInSDKWorld())
            world->RemoveEntity(part->GetBody());
}

void RigidBodySystem::SetState(int state)
{
    switch (state) {
    case kActive:
        // A system coming back from outside the world starts at rest with empty accumulators, all
        // set before its bodies are added. If it is already in the world, just fState changes and
        // its motion goes on.
        if (!IsInSDKWorld()) {
            for (RigidBodyPart* part : fParts) {
                part->Wake();
                part->ZeroVelocities();
                part->ClearAccumulators();
            }
            AddToWorld();
            UpdateSurroundings(false);
        }
        break;
    case kParked:
        if (IsInSDKWorld()) {
            for (RigidBodyPart* part : fParts)
                part->ZeroVelocities();
            RemoveFromWorld();
        }
        break;
    case kRemoved:
        if (IsInSDKWorld())
            RemoveFromWorld();
        break;
    default:
        return; // not a state
    }
    fState = state;
}

void RigidBodySystem::Remove()
{
    if (IsInSDKWorld())
        RemoveFromWorld();
    fState = kRemoved;
}

void RigidBodySystem::Restore()
{
    // Only a removed system is brought back; a parked one stays parked.
    if (fState == kRemoved)
        SetState(kActive);
}

void RigidBodySystem::SetContactExclusion(uint32_t handle, bool add)
{
    if (handle == 0)
        return;
    // fIgnore stays sorted and without duplicates, which IsIgnored's binary search depends on.
    // Adding 5 to {3, 9} finds the place of 9 and gives {3, 5, 9}; adding it again does nothing.
    const auto at = std::lower_bound(fIgnore.begin(), fIgnore.end(), handle);
    const bool present = at != fIgnore.end() && *at == handle;
    if (add && !present)
        fIgnore.insert(at, handle);
    else if (!add && present)
        fIgnore.erase(at);
}

bool RigidBodySystem::IsIgnored(uint32_t handle) const
{
    return std::binary_search(fIgnore.begin(), fIgnore.end(), handle);
}

void RigidBodySystem::SetAnchored(bool on, float breakawayThreshold)
{
    SetFlag(kAnchored, on);
    fBreakawayThreshold = breakawayThreshold;
}

void RigidBodySystem::BreakAway(bool post)
{
    // Since the flag is cleared right after this test, a second call does nothing and the stimulus
    // is posted at most once per anchoring.
    if ((fFlags & kAnchored) == 0)
        return;
    fFlags &= ~uint32_t(kAnchored);
    // The owner's stimulus for a broken-away object, handled when the event is processed.
    if (post) {
        if (ISimable* owner = Behavior::GetOwnerSimable())
            EventSys::Post<EProcessObjectStimulus>(0, owner->GetHandle(), kBreakAwayStimulus);
    }
}

void RigidBodySystem::Warp(const bMatrix4& orientation, const bVector3& position)
{
    // A removed system is moved but stays out of the world; a parked one becomes active first. The
    // anchor is dropped without the stimulus that BreakAway can post, and all parts get the same
    // pose.
    if (fState != kRemoved)
        SetState(kActive);
    for (RigidBodyPart* part : fParts)
        part->SetOrientation(orientation);
    fFlags &= ~uint32_t(kAnchored);
    for (RigidBodyPart* part : fParts) {
        part->ClearAccumulators();
        part->SetPosition(position);
        part->SetOrientation(orientation);
        part->SetLinearVelocity(bVector3{0, 0, 0});
        part->SetAngularVelocity(bVector3{0, 0, 0});
    }
    // Position and rotation set together: the next step starts without motion between the
    // body's previous and current transform.
    for (RigidBodyPart* part : fParts) {
        hkpRigidBody* body = part->GetBody();
        // This position is read back from the body and hides the function's parameter of the same
        // name.
        const hkVector4 position = body->getPosition();
        const hkQuaternion rotation = body->getRotation();
        body->setPositionAndRotation(position, rotation);
    }
    ResetCollider();
    RefreshCollider();
}

float RigidBodySystem::GetMass() const
{
    const RigidBodyPart* main = GetMainPart();
    return main != nullptr ? main->GetMass() : 0.0f;
}

void RigidBodySystem::GetInertia(bVector3* out) const
{
    if (const RigidBodyPart* main = GetMainPart())
        main->GetInertia(out);
    else
        *out = bVector3{0, 0, 0};
}
