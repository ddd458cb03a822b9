#pragma once
// The per-contact bookkeeping of the rigid bodies' collision listener: every contact point the
// physics keep carries, in its 32-bit user-data word, the handle of one contact record from a
// fixed pool; the listener classifies the pair (object against ground, barrier or object), decides
// whether the contact is accepted and, on each process call, hands barrier and object contacts to
// their handlers, which post one collision event per pair of bodies and physics step.
#include "game/core/math/bVector.h"
#include "game/vehicle/ContactHandlers.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"

#include <cstdint>
#include <vector>

// Contact types of the listener's record (not the collision event's kinds).
enum ContactType : int {
    kContactTypeNone = -1,
    kContactTypeGround = 0,
    kContactTypeBarrier = 1,
    kContactTypeObject = 2,
};

// The type of a pair from its higher layer and that body's system field: layers 3 to 5 meet as
// objects; layer 6 is the world, whose system field 0 is the ground and 1 a barrier; anything
// else has no type.
int ContactTypeFromLayers(int higherLayer, int higherSystemField);

// The pair is ordered so that A has the lower layer; true when the two sides must be swapped.
inline bool ContactPairSwapped(int layerA, int layerB) { return layerB < layerA; }

// A restitution as the contact point keeps it: value × 128, rounded, held in 0-255.
uint8_t EncodeContactRestitution(float restitution);

// A one-way barrier stops only a body moving against its face: the triangle's winding normal
// (w − v) × (u − v), normalised, against the body's velocity. True when the contact is refused
// (the body is leaving through the back or sliding along it).
bool OneWayBarrierRefuses(const bVector3& u, const bVector3& v, const bVector3& w, const bVector3& velocity);

// The ground impact of a body: a := −(n · v), J := m · a; an event only when J is above 10.
struct GroundImpact {
    float normalSpeed = 0.0f;
    float impulse = 0.0f;
    bool posts = false;
};
GroundImpact EvaluateGroundImpact(const bVector3& normal, const bVector3& velocity, float mass);

// The collision events the listener posted in this physics step, by contact type.
struct ContactEventCounts {
    int ground = 0, barrier = 0, object = 0;
};
ContactEventCounts& CurrentContactEventCounts();
// Once per physics step (the rigid bodies' pre-step): the live contact records and the step's
// event counts go to the frame report as "MiContactPoint_Cur", "MiECollisionOG", "MiECollisionOB"
// and "MiECollisionOO"; the event counts start again from zero.
void PublishContactCounters();

// Whether side S meets the other side O of an object contact as immovable: a free system never
// is; an anchored one is unless it broke away in this contact, or the hit (O's mass × |O's
// linear velocity · n| + |O's angular velocity · n|) exceeds its breakaway threshold now, which
// breaks it away (`brokeAway` set). A threshold of 0 or less never gives.
bool ContactSideImmovable(const RigidBodyPart* s, const RigidBodyPart* o, const bVector3& normal, uint8_t& brokeAway);

class RigidBodySystem;

// How the solver meets an object contact after the immovable tests: the inverse-mass factors of
// sides A and B (both 1: unchanged) and whether the contact loses its friction. An immovable side
// gets 0 and the other 1; a car (layer 3) on a prop (layer 5) that vehicles must not feel, or on
// which the car rests, is not moved by it (car 0, prop 1) and slides on it without friction.
struct ObjectContactResponse {
    float factorA = 1.0f, factorB = 1.0f;
    bool noFriction = false;
    // Two cars (both layer 3, neither immovable): the contact is flattened (below).
    bool flatten = false;
    bool Scaled() const { return factorA != 1.0f || factorB != 1.0f; }
};
// The contact of two cars made flat: each car sees the normal in its own axes with the vertical
// part cubed (sign kept) and renormalised; the new normal is the normalised mean of the two. Each
// car puts the point at the height of its centre of mass in its own axes; the new point is the
// mean. Cars pushing each other therefore push mostly sideways and at body height.
void FlattenCarContact(const RigidBodyPart* a, const RigidBodyPart* b, bVector3* normal, bVector3* position);
ObjectContactResponse DecideObjectContactResponse(int layerA, int layerB, bool immovableA, bool immovableB,
                                                  bool propIgnoresVehicles, bool carRests);
// The resting test of a car (A) against a prop (B) at a contact point: B free and no heavier than
// A, A above the point, A's surface within its half height + 0.3 and its surface normal, in A's
// axes, pointing up by more than 0.9.
bool CarRestsOnProp(const RigidBodyPart* a, const RigidBodyPart* b, const bVector3& contactPosition);
// A prop whose smackable settings say vehicles do not feel its hits (the byte at offset 12).
bool PropIgnoresVehicles(const RigidBodySystem* system);

// A car's (layer 3) ground contact as the solver gets it: the record's normal, a depth of at most
// 0.1, and no friction when that normal is within the car's up axis by more than 0.9.
struct Layer3GroundContact {
    bVector3 normal{0, 0, 0};
    float distance = 0.0f;
    bool noFriction = false;
};
Layer3GroundContact AdjustLayer3Ground(const bVector3& recordNormal, float distance, const bVector3& up);
// A car's barrier contact point is lifted or lowered to the height of its centre of mass.
bVector3 Layer3BarrierPoint(const bVector3& point, const RigidBodyPart* part);

// The listener's share of a contact record beyond what the handlers read.
struct ListenerContactRecord {
    ContactRecord contact;
    const void* owner = nullptr; // the listener handling the record
    int type = kContactTypeNone;
    int layerA = 0, layerB = 0;
    int processCount = 0;
    uint8_t confirmed = 0, swapped = 0;
    // The object response of the last process call, and whether the solver was told to scale.
    ObjectContactResponse response;
    uint8_t massScaled = 0;
    bool inUse = false;
    // Counts the slot's reuses; part of its handle, so that a word left on a contact point that
    // went away unseen never names the slot's next record.
    uint16_t generation = 0;
};

// The records of every live contact point, named by 32-bit handles (the slot's generation in the
// high 16 bits, its index + 1 in the low 16; 0 is none) so that the contact point's user-data word
// never holds a pointer. The pool has a fixed capacity (at most 65535 slots): when it is full no
// record is made and the contact stays as the physics made it.
class ContactRecordPool {
public:
    explicit ContactRecordPool(uint32_t capacity = 8192) : fCapacity(capacity < 0xFFFFu ? capacity : 0xFFFFu) {}
    // A fresh record (owner set, counts and flags zero, last event step -1), or 0 when full.
    uint32_t Allocate(const void* owner);
    // The record of a handle, or null for 0, a handle out of range, a freed one or one of an
    // earlier use of its slot.
    ListenerContactRecord* Get(uint32_t handle);
    void Free(uint32_t handle);
    // When a body goes: frees every record the listener `owner` handles and every record that
    // names `part` on either side (the other listener's records of the body's contacts).
    void FreeRecordsOf(const void* owner, const RigidBodyPart* part);
    int Live() const { return fLive; }

    // The pool every listener of the game's physics world shares.
    static ContactRecordPool& Shared();

private:
    uint32_t fCapacity;
    std::vector<ListenerContactRecord> fRecords;
    std::vector<uint32_t> fFree;
    int fLive = 0;
};

// The game-side listener of one rigid-body part's contacts.
class RigidBodyContactListener {
public:
    explicit RigidBodyContactListener(ContactRecordPool& pool = ContactRecordPool::Shared()) : fPool(pool) {}

    // A live record handle already on the contact point: taken over when its part A is `ownPart`; the
    // contact is accepted untouched either way. Otherwise a new record is made for the ordered
    // pair of the given type; `accept` is the acceptance verdict of the systems (ignored for a
    // contact of no type). Returns true when the contact is accepted; `userData` then holds the
    // record's handle (still 0 when no record could be made).
    bool OnContactPointAdded(uint32_t& userData, const RigidBodyPart* ownPart, const ContactRecord& filled, int type,
                             int layerA, int layerB, bool swapped, bool accept);
    void OnContactPointConfirmed(uint32_t userData);
    // Frees the record this listener owns and clears the word.
    void OnContactPointRemoved(uint32_t& userData);
    // One process call for a point: an object contact is handled on the odd calls only (both
    // listeners of the pair see it), any other type by the record's owner only. Barrier and
    // object contacts go to their handlers; a ground contact marks its system and posts a ground
    // event when the impact is hard enough (for a body not on layer 3 only at the listener's
    // first moving contact point of the step). An object contact takes the physics' current
    // normal (`sdkNormal`, in the pair's own order) when given. True when the call acted.
    bool OnContactProcess(uint32_t userData, const bVector3& position, const bVector3* sdkNormal = nullptr);

private:
    void TryGroundEvent(ListenerContactRecord& record, int64_t step);

    ContactRecordPool& fPool;
    int64_t fGroundEventStep = -1; // the step of the listener's last ground-event try
};

// What the acceptance of a new contact asks of the rigid-body systems of its parts.
struct ContactAcceptance {
    int type = kContactTypeNone;
    RigidBodyPart* partA = nullptr;
    RigidBodyPart* partB = nullptr; // object contacts only
    bool layer3A = false;           // A is on layer 3 (a car's body)
    uint32_t boundsHashA = 0, boundsHashB = 0;
    // The world triangle touched (ground and barrier contacts), its vertices in order.
    bool hasTriangle = false;
    bVector3 u{0, 0, 0}, v{0, 0, 0}, w{0, 0, 0};
    bool oneWayBarrier = false;
};

// The triangle's unit normal turned upwards (zero for a degenerate triangle).
bVector3 UpwardTriangleNormal(const bVector3& u, const bVector3& v, const bVector3& w);

// Asks the systems whether the contact is accepted and, when it is, notifies them. A ground
// contact of a layer-3 body whose triangle tilts more than the contact normal allows (dot product
// below 0.9) is refused; accepted, the triangle's upward normal replaces the record's with
// distance 0. A one-way barrier refuses a body not moving against its face. `record` is the
// record being filled (normal in, normal out).
bool AcceptContact(const ContactAcceptance& ask, ContactRecord& record, float& distance);

// The physics bodies' side of the listener: one per rigid-body part, registered with the part's
// body for its contact events. New contacts are classified from the two bodies' filter words
// (layer bits 0-5, system field bits 6-9, surface bits 19-23) and owners, ordered by layer and
// put to the systems; processed contacts get the contact's friction and restitution from the
// bodies' settings and go to the handlers.
class hkSKDRigidBodyCollisionListener : public hkpCollisionListener {
public:
    explicit hkSKDRigidBodyCollisionListener(RigidBodyPart* part,
                                             ContactRecordPool& pool = ContactRecordPool::Shared())
        : fPart(part), fPool(pool), fCore(pool)
    {
    }
    // The listener goes with its body: the records of the body's contacts go with it, whether or
    // not the physics reported their points removed.
    ~hkSKDRigidBodyCollisionListener() override
    {
        fPool.FreeRecordsOf(&fCore, fPart);
        ForgetContactPairReports(fPart);
    }
    void contactPointAddedCallback(hkpContactAddedEvent& event) override;
    void contactPointConfirmedCallback(hkpContactConfirmedEvent& event) override;
    void contactPointRemovedCallback(hkpContactRemovedEvent& event) override;
    void contactProcessCallback(hkpContactProcessedEvent& event) override;

private:
    // One contact point with a record: the record's process call, then the material, the object
    // response or a car's ground and barrier adjustments on the point and its properties.
    void ProcessPoint(hkpContactProperties& properties, hkContactPoint& point, hkpContactMgr* manager);
    void ApplyMaterial(const ListenerContactRecord& record, hkpContactProperties& properties) const;
    // A car's ground and barrier contacts: the record's normal, a limited depth and no friction
    // on flat ground; barrier points at the height of its centre of mass.
    void AdjustCarContact(const ListenerContactRecord& record, hkpContactProperties& properties,
                          hkContactPoint& point) const;
    // The object response decided for the contact: no friction, the solver's mass factors and the
    // flattened contact of two cars.
    void ApplyObjectResponse(ListenerContactRecord& record, hkpContactProperties& properties,
                             hkpContactMgr* manager, hkContactPoint* point) const;

    RigidBodyPart* fPart;
    ContactRecordPool& fPool;
    RigidBodyContactListener fCore;
};
