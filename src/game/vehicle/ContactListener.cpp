/*
 * Turns the physics library's contact callbacks into game contact records and writes the game's
 * answer back into each contact. Adding a point sorts its two sides, classifies the pair by layer,
 * asks the systems involved for acceptance and stores a pooled record whose handle sits in the
 * point's user data. Later process calls find the record by that handle, let the handlers post
 * events, then rewrite friction, restitution, masses or geometry. Removal frees the record, after
 * which an old handle no longer matches its generation. Record ownership decides which of a pair's
 * listeners may confirm or remove a point.
 */
#include "game/vehicle/ContactListener.h"

#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "game/physics/scgTypes.h"
#include "physics/collide/shape/hkpCdBody.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/dynamics/collide/hkpResponseModifier.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/entity/hkpWorldObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Works on side B's word once the sides are sorted. Layers 3 to 5 give an object whatever the
// second field holds; layer 6 depends on that field, so 6 with 1 is a barrier while 6 with 2 has
// no type.
int ContactTypeFromLayers(int higherLayer, int higherSystemField)
{
    if (higherLayer >= 3 && higherLayer <= 5)
        return kContactTypeObject;
    if (higherLayer == 6) {
        if (higherSystemField == 0)
            return kContactTypeGround;
        if (higherSystemField == 1)
            return kContactTypeBarrier;
    }
    return kContactTypeNone;
}

uint8_t EncodeContactRestitution(float restitution)
{
    // One unit of restitution is 128 steps: 0.5 becomes 64 and 1.0 becomes 128. Anything from
    // about 1.99 upward is held at 255, so the cast cannot overflow the byte.
    const float scaled = std::nearbyint(restitution * 128.0f);
    // Written as a negated comparison so that NaN also ends up as 0, along with zero and negative
    // input.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? uint8_t(255) : uint8_t(scaled);
}

// True when the body moves along the triangle's face direction, which the winding of u, v and w
// decides. Only movement against the face lets the contact stand.
bool OneWayBarrierRefuses(const bVector3& u, const bVector3& v, const bVector3& w, const bVector3& velocity)
{
    const bVector3 e1 = w - v, e2 = u - v;
    bVector3 face;
    bCross(&face, &e1, &e2);
    bVector3 unit{0, 0, 0};
    bNormalizeOrZero(&face, &unit);
    // The small negative limit puts a body at rest, one sliding parallel to the face, and a zero
    // face normal (dot product 0) all on the refused side.
    return bDot(&unit, &velocity) > -0.000001f;
}

GroundImpact EvaluateGroundImpact(const bVector3& normal, const bVector3& velocity, float mass)
{
    GroundImpact impact;
    // The normal points toward the body, so an approaching body has a negative dot product and
    // gets a positive speed here. With mass 1000 and 0.02 of approach the impulse is 20 and posts;
    // at 0.005 it is 5 and does not. A separating body has a negative impulse and never posts.
    impact.normalSpeed = -bDot(&normal, &velocity);
    impact.impulse = mass * impact.normalSpeed;
    impact.posts = impact.impulse > 10.0f;
    return impact;
}

ContactEventCounts& CurrentContactEventCounts()
{
    static ContactEventCounts counts;
    return counts;
}

void PublishContactCounters()
{
    ContactEventCounts& counts = CurrentContactEventCounts();
    hkMonitorStream::addValue("MiContactPoint_Cur", float(ContactRecordPool::Shared().Live()));
    hkMonitorStream::addValue("MiECollisionOG", float(counts.ground));
    hkMonitorStream::addValue("MiECollisionOB", float(counts.barrier));
    hkMonitorStream::addValue("MiECollisionOO", float(counts.object));
    // The event counts start again after each publish, so the monitor shows events since the
    // previous one. The pool's live count is a current level and is not reset.
    counts = ContactEventCounts{};
}

// Tests side s against the body o that hits it. A true result makes the response treat s as
// immovable for this contact; breaking away is noted in the caller's flag.
bool ContactSideImmovable(const RigidBodyPart* s, const RigidBodyPart* o, const bVector3& normal, uint8_t& brokeAway)
{
    const RigidBodySystem* system = s != nullptr ? s->GetSystem() : nullptr;
    // A side that broke away once stays movable for as long as its record keeps the flag, even if
    // the system still reports itself anchored.
    if (system == nullptr || o == nullptr || !system->IsAnchored() || brokeAway)
        return false;
    const float threshold = system->GetBreakawayThreshold();
    // A threshold of zero or less means no hit, however hard, frees the anchored side.
    if (threshold <= 0.0f)
        return true;
    bVector3 angular{0, 0, 0};
    o->GetAngularVelocity(&angular);
    // Only the hitting body's motion counts, not the relative speed, and the spin term is not
    // multiplied by mass. Mass 200 moving at 3 along the normal with a spin of 0.5 about it gives
    // 600.5, which breaks a threshold of 600. The absolute values make the sign of the normal
    // irrelevant.
    const float hit = o->GetMass() * std::fabs(bDot(o->GetLinearVelocity(), &normal)) + std::fabs(bDot(&angular, &normal));
    if (hit > threshold) {
        brokeAway = 1;
        return false;
    }
    return true;
}

namespace {

// The low half holds the slot number plus one and the high half the generation, so index 4 in
// generation 2 becomes 0x00020005. The added one keeps 0 free to mean "no record". The index must
// stay below 65535 or it would run into the generation bits.
uint32_t RecordHandle(uint32_t index, uint16_t generation) { return uint32_t(generation) << 16 | (index + 1); }

// DecideObjectContactResponse written into `out` field by field from values held in registers.
// A response put together in memory and then copied whole would be read back in wider pieces than
// it was written in, and each such read waits for the writes before it to settle: the contact
// listener decides a response for every object contact point it processes.
inline void WriteObjectContactResponse(ObjectContactResponse& out, int layerA, int layerB, bool immovableA,
                                       bool immovableB, bool propIgnoresVehicles, bool carRests)
{
    float factorA = 1.0f, factorB = 1.0f;
    bool noFriction = false, flatten = false;
    // The first matching rule wins. An immovable side gets factor 0 and rules out the car rules
    // below, so at most one factor is ever changed.
    if (immovableA) {
        factorA = 0.0f;
    } else if (immovableB) {
        factorB = 0.0f;
    } else if (layerA == 3 && layerB == 5 && (propIgnoresVehicles || carRests)) {
        // The car gets the factor an immovable side would get, and the contact loses its friction
        // as well, so the prop gives way without dragging on the car.
        factorA = 0.0f;
        noFriction = true;
    } else if (layerA == 3 && layerB == 3) {
        // Two layer 3 bodies keep their masses; only the contact's geometry is changed later, by
        // FlattenCarContact.
        flatten = true;
    }
    out.factorA = factorA;
    out.factorB = factorB;
    out.noFriction = noFriction;
    out.flatten = flatten;
}

} // namespace

// Reuses the most recently freed slot before growing. Returns 0 once the pool is at capacity with
// no free slot, and callers must cope with that.
uint32_t ContactRecordPool::Allocate(const void* owner)
{
    uint32_t index;
    if (!fFree.empty()) {
        index = fFree.back();
        fFree.pop_back();
    } else {
        if (fRecords.size() >= fCapacity)
            return 0;
        fRecords.emplace_back();
        index = uint32_t(fRecords.size() - 1);
    }
    ListenerContactRecord& record = fRecords[index];
    // The generation has to survive the reset. If it fell back to its starting value, a handle
    // from the slot's first use would match again and reach a stranger's record.
    const uint16_t generation = record.generation;
    record = ListenerContactRecord{};
    record.generation = generation;
    record.owner = owner;
    record.inUse = true;
    ++fLive;
    return RecordHandle(index, generation);
}

ListenerContactRecord* ContactRecordPool::Get(uint32_t handle)
{
    const uint32_t slot = handle & 0xFFFFu;
    if (slot == 0 || slot > fRecords.size())
        return nullptr;
    ListenerContactRecord& record = fRecords[slot - 1];
    // Both tests are needed: a freed slot may still be empty, or it may already serve another
    // contact under a newer generation.
    return record.inUse && record.generation == (handle >> 16) ? &record : nullptr;
}

void ContactRecordPool::Free(uint32_t handle)
{
    // Going through Get makes a second Free of the same handle do nothing, so a slot cannot enter
    // the free list twice.
    ListenerContactRecord* record = Get(handle);
    if (record == nullptr)
        return;
    record->inUse = false;
    record->owner = nullptr;
    // Makes every handle given out for this use of the slot stale before the slot can be handed
    // out again.
    ++record->generation;
    fFree.push_back((handle & 0xFFFFu) - 1);
    --fLive;
}

// Drops a listener's own records and also those of other listeners that touch the part on either
// side, so no live record keeps a pointer to it. Slots stay in place, which makes freeing during
// the walk harmless.
void ContactRecordPool::FreeRecordsOf(const void* owner, const RigidBodyPart* part)
{
    for (uint32_t i = 0; i < fRecords.size(); ++i) {
        const ListenerContactRecord& record = fRecords[i];
        if (!record.inUse)
            continue;
        // The null check matters: barrier and ground records have a null partB, and a null part
        // would otherwise match them all.
        if (record.owner == owner ||
            (part != nullptr && (record.contact.partA == part || record.contact.partB == part)))
            Free(RecordHandle(i, record.generation));
    }
}

ContactRecordPool& ContactRecordPool::Shared()
{
    static ContactRecordPool pool;
    return pool;
}

bool RigidBodyContactListener::OnContactPointAdded(uint32_t& userData, const RigidBodyPart* ownPart,
                                                   const ContactRecord& filled, int type, int layerA, int layerB,
                                                   bool swapped, bool accept)
{
    // A word that names no live record (left by a point whose record went with its body) is
    // treated as none.
    if (ListenerContactRecord* existing = fPool.Get(userData); existing != nullptr) {
        // Both bodies' listeners can report the same point. Whichever came first, the record ends
        // up with the listener of side A's part.
        if (existing->contact.partA == ownPart)
            existing->owner = this;
        // A point that already has a record was accepted when the record was made, so the accept
        // argument is not looked at again.
        return true;
    }
    // Clears a stale word first, so that a full pool or a refusal below leaves 0 behind.
    userData = 0;
    const uint32_t handle = fPool.Allocate(this);
    // Without a record the contact is left as the physics made it.
    if (handle == 0)
        return true;
    ListenerContactRecord* record = fPool.Get(handle);
    record->contact = filled;
    record->contact.lastReportedStep = -1;
    record->type = type;
    record->layerA = layerA;
    record->layerB = layerB;
    record->swapped = swapped ? 1 : 0;
    // A refused contact gives its record back at once. Contacts without a type are kept whatever
    // accept says, because the acceptance rules do not cover them.
    if (type != kContactTypeNone && !accept) {
        fPool.Free(handle);
        return false;
    }
    userData = handle;
    return true;
}

void RigidBodyContactListener::OnContactPointConfirmed(uint32_t userData)
{
    ListenerContactRecord* record = fPool.Get(userData);
    if (record != nullptr && record->owner == this)
        record->confirmed = 1;
}

void RigidBodyContactListener::OnContactPointRemoved(uint32_t& userData)
{
    ListenerContactRecord* record = fPool.Get(userData);
    // A listener that does not own the record leaves both the record and the word alone, so the
    // owner can still find and free it.
    if (record == nullptr || record->owner != this)
        return;
    fPool.Free(userData);
    userData = 0;
}

// Returns true when this call did the point's work and the caller should go on to write material
// and response. False means the call was not this listener's turn or the word names no live
// record.
bool RigidBodyContactListener::OnContactProcess(uint32_t userData, const bVector3& position, const bVector3* sdkNormal)
{
    ListenerContactRecord* record = fPool.Get(userData);
    if (record == nullptr)
        return false;
    ++record->processCount;
    if (record->type == kContactTypeObject) {
        // Object points go by turn rather than by owner: odd counts go on and even counts stop
        // here. Of two successive calls one gets through, whichever listener makes it.
        if ((record->processCount & 1) == 0)
            return false;
    } else if (record->owner != this) {
        return false;
    }
    record->contact.position = position;
    const int64_t step = int64_t(GetPhysicsStepCount());
    // The handlers post (and count) their event on the pair's first report in a step.
    if (record->type == kContactTypeBarrier) {
        HandleBarrierContact(record->contact);
    } else if (record->type == kContactTypeObject) {
        ContactRecord& c = record->contact;
        // The normal as the physics see it now, toward side A.
        if (sdkNormal != nullptr)
            c.normal = record->swapped != 0 ? bVector3{-sdkNormal->x, -sdkNormal->y, -sdkNormal->z} : *sdkNormal;
        const bool immovableA = ContactSideImmovable(c.partA, c.partB, c.normal, c.brokeAwayA);
        // Side B is tested only if side A gives way, so both can never be immovable together, and
        // B's break-away flag is left untouched while A holds.
        const bool immovableB = !immovableA && ContactSideImmovable(c.partB, c.partA, c.normal, c.brokeAwayB);
        bool ignores = false, rests = false;
        // These answers matter only for a layer 3 body against a layer 5 body with neither side
        // immovable. Either one is enough for the response, so the resting test is skipped when
        // the prop already ignores vehicles.
        if (!immovableA && !immovableB && record->layerA == 3 && record->layerB == 5) {
            ignores = PropIgnoresVehicles(c.partB != nullptr ? c.partB->GetSystem() : nullptr);
            rests = !ignores && CarRestsOnProp(c.partA, c.partB, c.position);
        }
        // Stored in the record because ApplyObjectResponse reads it afterwards, in the same pass
        // over the point.
        WriteObjectContactResponse(record->response, record->layerA, record->layerB, immovableA, immovableB, ignores,
                                   rests);
        HandleObjectContact(record->contact);
    } else if (record->type == kContactTypeGround) {
        TryGroundEvent(*record, step);
    }
    // Must come after the handlers. TryGroundEvent compares this field with the current step, and
    // setting it earlier would make the first report look like a repeat.
    record->contact.lastReportedStep = step;
    return true;
}

Layer3GroundContact AdjustLayer3Ground(const bVector3& recordNormal, float distance, const bVector3& up)
{
    Layer3GroundContact g;
    g.normal = recordNormal;
    // Caps the penetration a car's ground contact may show: -0.25 becomes -0.1, while -0.05 and
    // positive gaps pass unchanged.
    g.distance = std::max(distance, -0.1f);
    // For unit vectors 0.9 is an angle of about 26 degrees. A car standing upright on the surface
    // gets no contact friction; one on its side or roof keeps it.
    g.noFriction = bDot(&recordNormal, &up) > 0.9f;
    return g;
}

bVector3 Layer3BarrierPoint(const bVector3& point, const RigidBodyPart* part)
{
    if (part == nullptr)
        return point;
    // Moves the point to the height of the centre of mass and keeps x and z, so a level push there
    // has little leverage to tip the car. Position y 2.0 with an offset of 0.5 gives 2.5. The
    // offset is added without rotating it by the body's orientation.
    return bVector3{point.x, part->GetPosition()->y + part->GetBodyCenterOfMass().y, point.z};
}

ObjectContactResponse DecideObjectContactResponse(int layerA, int layerB, bool immovableA, bool immovableB,
                                                  bool propIgnoresVehicles, bool carRests)
{
    ObjectContactResponse r;
    WriteObjectContactResponse(r, layerA, layerB, immovableA, immovableB, propIgnoresVehicles, carRests);
    return r;
}

// Each part flattens the same incoming normal and position, and the results are averaged, so the
// outcome does not depend on which car is side A. With either part missing both values stay as
// they came.
void FlattenCarContact(const RigidBodyPart* a, const RigidBodyPart* b, bVector3* normal, bVector3* position)
{
    if (a == nullptr || b == nullptr)
        return;
    const RigidBodyPart* parts[2] = {a, b};
    bVector3 sumNormal{0, 0, 0}, sumPosition{0, 0, 0};
    for (const RigidBodyPart* part : parts) {
        bVector3 unit, p;
        part->FlattenContactSide(*normal, *position, &unit, &p);
        sumNormal = sumNormal + unit;
        sumPosition = sumPosition + p;
    }
    bVector3 unit{0, 0, 0};
    const bVector3 half = sumNormal * 0.5f;
    bNormalizeOrZero(&half, &unit);
    // Two opposite results cancel to zero. The incoming normal is then kept, since a zero normal
    // is no use to the solver, while the position is still averaged.
    if (unit.x != 0.0f || unit.y != 0.0f || unit.z != 0.0f)
        *normal = unit;
    *position = sumPosition * 0.5f;
}

bool CarRestsOnProp(const RigidBodyPart* a, const RigidBodyPart* b, const bVector3& contactPosition)
{
    const RigidBodySystem* sa = a != nullptr ? a->GetSystem() : nullptr;
    const RigidBodySystem* sb = b != nullptr ? b->GetSystem() : nullptr;
    // The prop must be free to move and no heavier than the car; equal masses still pass.
    if (sa == nullptr || sb == nullptr || sb->IsAnchored() || b->GetMass() > a->GetMass())
        return false;
    if (!(a->GetPosition()->y > contactPosition.y))
        return false;
    bVector3 half;
    sa->GetHalfExtents(&half);
    // The car must also be near the ground: with a half height of 0.7, its ground distance has to
    // be below 1.0.
    if (!(half.y + 0.3f > sa->GetGroundDistance()))
        return false;
    bVector3 normal;
    sa->GetGroundNormal(&normal);
    // Seen in the car's own frame, the y component shows how upright the car is relative to the
    // ground, sloped or not. Above 0.9 means a tilt of less than about 26 degrees.
    a->WorldToLocal(&normal, false);
    return normal.y > 0.9f;
}

bool PropIgnoresVehicles(const RigidBodySystem* system)
{
    static const uint32_t smackable = UCrc32::HashString("smackable");
    const PhysicsObject* owner = system != nullptr ? system->Behavior::GetOwner() : nullptr;
    if (owner == nullptr)
        return false;
    const Attrib::Instance& attributes = owner->GetAttributes();
    const Attrib::Collection* collection = attributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    // The class key shows how the layout is to be read, and the size and null tests must pass
    // before the byte at offset 12 is touched.
    if (cls == nullptr || cls->GetKey() != smackable || cls->GetLayoutSize() <= 12 || attributes.GetLayout() == nullptr)
        return false;
    return static_cast<const uint8_t*>(attributes.GetLayout())[12] != 0;
}

bVector3 UpwardTriangleNormal(const bVector3& u, const bVector3& v, const bVector3& w)
{
    const bVector3 e1 = v - u, e2 = w - u;
    bVector3 cross;
    bCross(&cross, &e1, &e2);
    bVector3 unit{0, 0, 0};
    bNormalizeOrZero(&cross, &unit);
    // The result does not depend on winding. A normal of (0, -1, 0) is turned to (0, 1, 0), while
    // an exactly vertical triangle keeps the direction its winding gave.
    if (unit.y < 0.0f)
        unit = bVector3{-unit.x, -unit.y, -unit.z};
    return unit;
}

// Asks the systems' hooks whether a new contact may exist. For a layer 3 body on a ground triangle
// it may also replace the record's normal and the distance, so the record must be stored after
// this call.
bool AcceptContact(const ContactAcceptance& ask, ContactRecord& record, float& distance)
{
    RigidBodySystem* a = ask.partA != nullptr ? ask.partA->GetSystem() : nullptr;
    if (a == nullptr)
        return false;
    RigidBodySystem* b = nullptr;
    switch (ask.type) {
    case kContactTypeGround:
        if (!a->AcceptsContactC(ask.boundsHashA))
            return false;
        if (ask.layer3A && ask.hasTriangle) {
            const bVector3 up = UpwardTriangleNormal(ask.u, ask.v, ask.w);
            // Contacts whose normal leans more than about 26 degrees from the triangle's are
            // refused, such as hits on its edges. The rest take the triangle's own normal, so a
            // car crossing a seam is not pushed sideways.
            if (bDot(&up, &record.normal) < 0.9f)
                return false;
            record.normal = up;
            distance = 0.0f;
        }
        break;
    case kContactTypeBarrier:
        if (!a->AcceptsContactB(ask.boundsHashB))
            return false;
        if (ask.oneWayBarrier && ask.hasTriangle &&
            OneWayBarrierRefuses(ask.u, ask.v, ask.w, *ask.partA->GetLinearVelocity()))
            return false;
        // A car's body is told at once (and once more below).
        if (ask.layer3A)
            a->OnContactAccepted();
        break;
    case kContactTypeObject:
        b = ask.partB != nullptr ? ask.partB->GetSystem() : nullptr;
        if (b == nullptr)
            return false;
        // Both systems must agree, and each is given the other's hash before its own. Side B is
        // not asked once side A has refused.
        if (!a->AcceptsContactA(b, ask.boundsHashB, ask.boundsHashA) ||
            !b->AcceptsContactA(a, ask.boundsHashA, ask.boundsHashB))
            return false;
        break;
    default:
        // Leaves before the notifications below, so a contact without a type is accepted without
        // telling any system.
        return true;
    }
    // Reached only when every hook asked has agreed, so a system is not told of a contact that its
    // partner refused.
    a->OnContactAccepted();
    if (b != nullptr)
        b->OnContactAccepted();
    return true;
}

namespace {

// One side of a pair as read from the physics. The part stays null unless the owner is a rigid
// body, which is how callers recognise scenery.
struct ContactSide {
    uint32_t word = 0;
    ICollidableOwner* owner = nullptr;
    RigidBodyPart* part = nullptr;
    const hkpCdBody* body = nullptr; // the touching leaf
};

ContactSide DescribeSide(const hkpCdBody* body)
{
    ContactSide side;
    if (body == nullptr)
        return side;
    side.body = body;
    // The touching leaf may sit deep in a compound shape; the filter word and the game's user data
    // belong to the root.
    const hkpCollidable* root = hkpGetRootCollidable(body);
    side.word = root->m_broadPhaseHandle.m_collisionFilterInfo;
    // A child of a shape collection (a triangle of the world's mesh) has the word the collection
    // keeps for it, unless that word's layer is 2 or less.
    const hkpShape* parent = body->m_parent != nullptr ? body->m_parent->m_shape : nullptr;
    if (const hkpShapeContainer* container = parent != nullptr ? parent->getContainer() : nullptr) {
        const uint32_t childWord = container->getCollisionFilterInfo(body->m_shapeKey);
        if ((childWord & 0x3F) > 2)
            side.word = childWord;
    }
    const hkpWorldObject* object = hkpWorldObject::fromCollidable(root);
    // Relies on each world object's user data being either zero or a pointer to an
    // ICollidableOwner. Storing anything else there would break this cast.
    side.owner = reinterpret_cast<ICollidableOwner*>(uintptr_t(object->m_userData));
    if (side.owner != nullptr && side.owner->GetOwnerKind() == ICollidableOwner::kRigidBody)
        side.part = static_cast<RigidBodyPart*>(side.owner->GetPart());
    return side;
}

int LayerOf(uint32_t word) { return int(word & 0x3F); }

uint32_t SurfaceOf(const ContactSide& side)
{
    // The owner looks its surface up by the five bits from bit 19: a word of 0x00180000 selects 3.
    // Without an owner the surface is 0.
    return side.owner != nullptr ? side.owner->GetSurface((side.word >> 19) & 0x1F) : 0;
}

bVector3 AsVector(const hkVector4& v) { return bVector3{v.v[0], v.v[1], v.v[2]}; }

// The collision model node built from `shape`: its own shape, or the child of its translated or
// transformed convex shape (the body is made from the child).
const scgBounds* FindBoundsOfShape(const scgBounds* node, const hkpShape* shape, int depth)
{
    // The depth limit ends the recursion on a very deep or looping tree. The search is depth
    // first, so the first match in child order wins.
    if (node == nullptr || shape == nullptr || depth > 64)
        return nullptr;
    const hkpShape* own = node->fShape;
    if (own == shape)
        return node;
    if (own != nullptr) {
        const hkpShapeType type = own->getType();
        if ((type == HK_SHAPE_CONVEX_TRANSLATE || type == HK_SHAPE_CONVEX_TRANSFORM) &&
            static_cast<const hkpConvexTransformShapeBase*>(own)->getChildShape() == shape)
            return node;
    }
    for (int32_t i = 0; i < node->fChildren.size; ++i)
        if (const scgBounds* found = FindBoundsOfShape(node->fChildren.data[i], shape, depth + 1))
            return found;
    return nullptr;
}

// The name hash of the collision model node the touching leaf (or the first of its parents that
// has one) was built from; 0 for a body without a collision model.
uint32_t BoundsNameHash(const RigidBodyPart* part, const hkpCdBody* leaf)
{
    const RigidBodySystem* system = part != nullptr ? part->GetSystem() : nullptr;
    const scgBounds* model = system != nullptr ? system->GetCollisionModel() : nullptr;
    if (model == nullptr)
        return 0;
    // Walks from the leaf outward and searches the whole model at each step, so the innermost
    // shape that has a node gives the name.
    for (const hkpCdBody* body = leaf; body != nullptr; body = body->m_parent)
        if (const scgBounds* node = FindBoundsOfShape(model, body->m_shape, 0))
            return node->fNameHash;
    return 0;
}

// The world triangle a contact touches, in world space, when the touching leaf is one.
bool TouchedTriangle(const hkpCdBody* leaf, bVector3* u, bVector3* v, bVector3* w)
{
    if (leaf == nullptr || leaf->m_shape == nullptr || leaf->m_motion == nullptr ||
        leaf->m_shape->getType() != HK_SHAPE_TRIANGLE)
        return false;
    const auto* triangle = static_cast<const hkpTriangleShape*>(leaf->m_shape);
    const hkTransform& frame = *static_cast<const hkTransform*>(leaf->m_motion);
    bVector3* out[3] = {u, v, w};
    // The vertices keep the triangle's own order, because OneWayBarrierRefuses takes the face
    // direction from that winding.
    for (int i = 0; i < 3; ++i) {
        hkVector4 p;
        p.setTransformedPos(frame, triangle->getVertex(i));
        *out[i] = AsVector(p);
    }
    return true;
}

} // namespace

void hkSKDRigidBodyCollisionListener::contactPointAddedCallback(hkpContactAddedEvent& event)
{
    if (event.m_properties == nullptr || event.m_contactPoint == nullptr)
        return;
    Sim::NoteContactPoint();
    ContactSide a = DescribeSide(event.m_bodyA), b = DescribeSide(event.m_bodyB);
    // From here on a and b are in the game's order, not the library's. The flag is kept in the
    // record so that normals can be turned back when they are written to the physics.
    const bool swapped = ContactPairSwapped(LayerOf(a.word), LayerOf(b.word));
    if (swapped)
        std::swap(a, b);
    int type = ContactTypeFromLayers(LayerOf(b.word), int((b.word >> 6) & 0xF));
    // Only a game body on side A (and on side B of an object pair) is handled further.
    if (a.part == nullptr || (type == kContactTypeObject && b.part == nullptr))
        type = kContactTypeNone;

    ContactRecord filled;
    filled.surfaceA = SurfaceOf(a);
    filled.surfaceB = SurfaceOf(b);
    filled.normal = AsVector(event.m_contactPoint->getNormal());
    if (swapped)
        filled.normal = bVector3{-filled.normal.x, -filled.normal.y, -filled.normal.z};
    filled.position = AsVector(event.m_contactPoint->getPosition());
    filled.partA = a.part;
    filled.partB = type == kContactTypeObject ? b.part : nullptr;

    bool accept = true;
    // Acceptance is asked only for a point without a live record. One that the other body's
    // listener has already added is not put to the hooks twice.
    if (type != kContactTypeNone && fPool.Get(event.m_properties->m_userData) == nullptr) {
        ContactAcceptance ask;
        ask.type = type;
        ask.partA = a.part;
        ask.partB = filled.partB;
        ask.layer3A = LayerOf(a.word) == 3;
        ask.boundsHashA = BoundsNameHash(a.part, a.body);
        if (type == kContactTypeObject)
            ask.boundsHashB = BoundsNameHash(b.part, b.body);
        if (type == kContactTypeGround || type == kContactTypeBarrier) {
            // The triangle is taken from side B, the world's side for ground and barrier contacts.
            // Bit 26 of that side's word marks a barrier as one-way.
            ask.hasTriangle = TouchedTriangle(b.body, &ask.u, &ask.v, &ask.w);
            ask.oneWayBarrier = type == kContactTypeBarrier && (b.word & (1u << 26)) != 0;
        }
        float distance = -event.m_contactPoint->getDistance();
        accept = AcceptContact(ask, filled, distance);
    }
    // Passed on only after AcceptContact, which may have replaced the normal in filled.
    const bool accepted = fCore.OnContactPointAdded(event.m_properties->m_userData, fPart, filled, type,
                                                    LayerOf(a.word), LayerOf(b.word), swapped, accept);
    event.m_acceptance = accepted ? hkpContactAddedEvent::CONTACT_ACCEPT : hkpContactAddedEvent::CONTACT_REJECT;
}

void RigidBodyContactListener::TryGroundEvent(ListenerContactRecord& record, int64_t step)
{
    RigidBodyPart* part = record.contact.partA;
    RigidBodySystem* system = part != nullptr ? part->GetSystem() : nullptr;
    if (system == nullptr)
        return;
    // Marked before any early return, so the system learns of the ground contact even when no
    // event follows.
    system->MarkContact(RigidBodySystem::kGroundContact);
    if (record.contact.lastReportedStep == step)
        return;
    const bVector3 velocity = *part->GetLinearVelocity();
    // Bodies outside layer 3 get one attempt per listener and step, and none below a speed of 0.1
    // (0.01 squared). The step is claimed before the impulse is known, so a weak first point uses
    // it up. Layer 3 bodies are limited per record only.
    if (record.layerA != 3) {
        if (fGroundEventStep == step || bDot(&velocity, &velocity) < 0.01f)
            return;
        fGroundEventStep = step;
    }
    const GroundImpact impact = EvaluateGroundImpact(record.contact.normal, velocity, part->GetMass());
    if (!impact.posts)
        return;
    PostGroundContactEvent(record.contact, impact.normalSpeed, impact.impulse);
    ++CurrentContactEventCounts().ground;
}

void hkSKDRigidBodyCollisionListener::contactPointConfirmedCallback(hkpContactConfirmedEvent& event)
{
    if (event.m_properties == nullptr)
        return;
    fCore.OnContactPointConfirmed(event.m_properties->m_userData);
    // A time-of-impact contact has its single point, confirmed just before the impact is
    // answered: it is processed here, so that the physics answer it with the bodies' material and
    // its events are posted like those of any other point. The point itself stays as it is.
    if (event.m_eventType == hkpContactAddedEvent::EVENT_TOI && event.m_contactPoint != nullptr) {
        // Works on a copy, so flattening or moving the point does not reach the physics. The null
        // manager also makes ApplyObjectResponse leave the masses alone.
        hkContactPoint point = *event.m_contactPoint;
        ProcessPoint(*event.m_properties, point, nullptr);
    }
}

void hkSKDRigidBodyCollisionListener::contactPointRemovedCallback(hkpContactRemovedEvent& event)
{
    if (event.m_properties != nullptr)
        fCore.OnContactPointRemoved(event.m_properties->m_userData);
}

void hkSKDRigidBodyCollisionListener::ApplyMaterial(const ListenerContactRecord& record,
                                                    hkpContactProperties& properties) const
{
    const RigidBodySystem* a = record.contact.partA != nullptr ? record.contact.partA->GetSystem() : nullptr;
    if (a == nullptr)
        return;
    const RigidBodySpecs& specsA = a->GetSpecs();
    switch (record.type) {
    case kContactTypeGround:
        properties.m_friction = UFloat8Encode(specsA.groundFriction);
        properties.m_restitution = EncodeContactRestitution(specsA.groundRestitution);
        break;
    case kContactTypeBarrier:
        properties.m_friction = UFloat8Encode(specsA.barrierFriction);
        properties.m_restitution = EncodeContactRestitution(specsA.barrierRestitution);
        break;
    case kContactTypeObject: {
        const RigidBodySystem* b = record.contact.partB != nullptr ? record.contact.partB->GetSystem() : nullptr;
        if (b == nullptr)
            return;
        const RigidBodySpecs& specsB = b->GetSpecs();
        // Friction is the geometric mean, so 0.8 and 0.2 give 0.4; the floor at 0 keeps the square
        // root defined. Restitution takes the larger value, so the bouncier body decides.
        properties.m_friction = UFloat8Encode(std::sqrt(std::max(specsA.friction * specsB.friction, 0.0f)));
        properties.m_restitution = EncodeContactRestitution(std::max(specsA.restitution, specsB.restitution));
        break;
    }
    default:
        break;
    }
}

void hkSKDRigidBodyCollisionListener::ApplyObjectResponse(ListenerContactRecord& record,
                                                          hkpContactProperties& properties, hkpContactMgr* manager,
                                                          hkContactPoint* point) const
{
    const ObjectContactResponse& r = record.response;
    // Overrides the friction that ApplyMaterial has just written, so it must run second.
    if (r.noFriction)
        properties.m_friction = UFloat8Encode(0.0f);
    if (r.flatten && point != nullptr) {
        bVector3 n = record.contact.normal, p = AsVector(point->getPosition());
        FlattenCarContact(record.contact.partA, record.contact.partB, &n, &p);
        // The record's normal points toward side A, so it is turned back to the library's order
        // for a swapped pair.
        const hkVector4 sdkNormal = record.swapped ? hkVector4(-n.x, -n.y, -n.z) : hkVector4(n.x, n.y, n.z);
        point->setPositionNormalAndDistance(hkVector4(p.x, p.y, p.z), sdkNormal, point->getDistance());
    }
    // An unscaled pair still goes on if it was scaled earlier: the call below then passes factors
    // of 1 and 1, which undoes the old scaling.
    if (!r.Scaled() && record.massScaled == 0)
        return;
    hkpRigidBody* a = record.contact.partA != nullptr ? record.contact.partA->GetBody() : nullptr;
    hkpRigidBody* b = record.contact.partB != nullptr ? record.contact.partB->GetBody() : nullptr;
    if (a == nullptr || b == nullptr || manager == nullptr)
        return;
    // Only bodies with the ordinary contact response are seen with other masses; a pair scaled
    // before is given its own masses back once the rule no longer holds.
    if (a->getMaterial().m_responseType != hkpMaterial::RESPONSE_SIMPLE_CONTACT ||
        b->getMaterial().m_responseType != hkpMaterial::RESPONSE_SIMPLE_CONTACT)
        return;
    hkpResponseModifier::setMassChangerModifier(manager, a, a->getSimulationIsland(), r.factorA, r.factorB);
    record.massScaled = r.Scaled() ? 1 : 0;
}

void hkSKDRigidBodyCollisionListener::AdjustCarContact(const ListenerContactRecord& record,
                                                       hkpContactProperties& properties, hkContactPoint& point) const
{
    const RigidBodyPart* part = record.contact.partA;
    if (part == nullptr)
        return;
    // The record keeps its normal toward side A; the physics' point has it in the pair's own order.
    const bVector3 n = record.contact.normal;
    const hkVector4 sdkNormal = record.swapped ? hkVector4(-n.x, -n.y, -n.z) : hkVector4(n.x, n.y, n.z);
    if (record.type == kContactTypeGround) {
        bVector3 up;
        part->GetUpVector(&up);
        const Layer3GroundContact g = AdjustLayer3Ground(n, point.getDistance(), up);
        // Position stays as it was; the normal comes from the record, so a triangle normal chosen
        // at acceptance replaces the library's own.
        point.setPositionNormalAndDistance(point.getPosition(), sdkNormal, g.distance);
        if (g.noFriction)
            properties.m_friction = UFloat8Encode(0.0f);
    } else if (record.type == kContactTypeBarrier) {
        const bVector3 at = Layer3BarrierPoint(AsVector(point.getPosition()), part);
        point.setPositionNormalAndDistance(hkVector4(at.x, at.y, at.z), sdkNormal, point.getDistance());
    }
}

void hkSKDRigidBodyCollisionListener::ProcessPoint(hkpContactProperties& properties, hkContactPoint& point,
                                                    hkpContactMgr* manager)
{
    const uint32_t handle = properties.m_userData;
    if (handle == 0)
        return;
    const bVector3 position = AsVector(point.getPosition());
    const bVector3 normal = AsVector(point.getNormal());
    if (!fCore.OnContactProcess(handle, position, &normal))
        return;
    // Looked up again rather than assumed, because the handlers ran in between and the record may
    // be gone.
    ListenerContactRecord* record = fPool.Get(handle);
    if (record == nullptr)
        return;
    // Material first, then the special cases, which may set friction to 0 on top of it.
    ApplyMaterial(*record, properties);
    if (record->type == kContactTypeObject)
        ApplyObjectResponse(*record, properties, manager, &point);
    else if (record->layerA == 3)
        AdjustCarContact(*record, properties, point);
}

void hkSKDRigidBodyCollisionListener::contactProcessCallback(hkpContactProcessedEvent& event)
{
    if (event.m_collisionData == nullptr)
        return;
    const int points = event.m_collisionData->getNumContactPoints();
    // Bounded by the reported count and by the fixed array size. Points are passed by reference,
    // so changes to position, normal and distance land in the collision data itself.
    for (int i = 0; i < points && i < hkpProcessCollisionOutput::MAX_CONTACT_POINTS; ++i) {
        hkpContactProperties* properties = event.m_pointProperties[i];
        if (properties != nullptr)
            ProcessPoint(*properties, event.m_collisionData->m_contactPoints[i].m_contact, event.m_contactMgr);
    }
}
