/*
 * Turns the narrow phase's contact reports into listener events and, for pairs with a constraint,
 * into points for the solver. hkpSimpleConstraintContactMgr embeds one constraint and its contact
 * data: the first point brings the constraint to an owner, and removing points can take it out
 * again. hkpReportContactMgr stores no points and just fires events. Added events let listeners
 * reject a contact, and a rejection is followed by a removed event, so listeners see both ends.
 * Time-of-impact contacts stay out of the contact list; they travel in a caller's record until
 * onToiConfirmed().
 */
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"

#include <cmath>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/world/hkpDeferredConstraintOwner.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"

namespace {

hkpEntity* entityOf(const hkpCdBody& body)
{
    // The body may be a child inside a compound shape, so its root collidable is looked up first.
    // The cast is unchecked: the root has to belong to an entity.
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(hkpGetRootCollidable(&body)));
}

// Velocity of the body's material at p: linear velocity plus angular velocity crossed with the arm
// from the centre of mass. Linear (3, 0, 0), angular (0, 0, 2) and arm (1, 0, 0) give (3, 2, 0).
hkVector4 velocityAt(const hkpEntity* e, const hkVector4& p)
{
    const hkpMotion* m = e->getMotion();
    hkVector4 arm;
    arm.setSub4(p, m->getMotionState()->m_sweptTransform.m_centerOfMass1);
    hkVector4 v;
    v.setCross(m->getAngularVelocity(), arm);
    v.add4(m->getLinearVelocity());
    return v;
}

// normal . (v(a) - v(b)) at the point, over x, y, z.
float projectedVelocity(const hkContactPoint& cp, const hkpEntity* a, const hkpEntity* b)
{
    // The sign depends on the order of the entities. With normal (0, 1, 0), a moving at (0, -3, 0)
    // and b at rest the result is -3; swapping a and b gives 3.
    hkVector4 d;
    d.setSub4(velocityAt(a, cp.m_position), velocityAt(b, cp.m_position));
    return cp.m_separatingNormal.dot3(d);
}

bool hasCollisionListeners(const hkpEntity* e)
{
    return e->m_collisionListeners.getSize() > 0;
}

// The world's collision listeners first, then those of the first and the second entity.
template <class Event, class WorldFire, class EntityFire>
void fireToAll(hkpWorld* world, hkpEntity* first, hkpEntity* second, Event& event, WorldFire worldFire,
               EntityFire entityFire)
{
    // A null world or entity is skipped. The event is passed on by reference, so a listener called
    // later sees what earlier ones changed in it.
    if (world) {
        (world->*worldFire)(event);
    }
    for (hkpEntity* e : {first, second}) {
        if (e && hasCollisionListeners(e)) {
            entityFire(e, event);
        }
    }
}

// Listeners answer through the event itself, so callers read m_acceptance and the other fields
// after this returns.
void fireAdded(hkpWorld* w, hkpEntity* a, hkpEntity* b, hkpContactAddedEvent& e)
{
    fireToAll(w, a, b, e, &hkpWorld::fireContactPointAdded, hkpEntityCallbackUtil::fireContactPointAdded);
}
void fireRemoved(hkpWorld* w, hkpEntity* a, hkpEntity* b, hkpContactRemovedEvent& e)
{
    fireToAll(w, a, b, e, &hkpWorld::fireContactPointRemoved, hkpEntityCallbackUtil::fireContactPointRemoved);
}
void fireProcessed(hkpWorld* w, hkpEntity* a, hkpEntity* b, hkpContactProcessedEvent& e)
{
    fireToAll(w, a, b, e, &hkpWorld::fireContactProcess, hkpEntityCallbackUtil::fireContactProcess);
}

// Offers a time-of-impact contact to the world's and both entities' listeners. Answers whether
// they rejected it; an accepted impact takes back the projected velocity they left.
bool toiRejected(hkpWorld* world, hkpEntity* first, hkpEntity* second, hkpContactMgr* mgr, const hkpCdBody& a,
                 const hkpCdBody& b, const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output,
                 float toi, hkContactPoint& point, const hkpGskVertexCache* cache, float& projectedVelocityInOut,
                 hkpContactProperties* properties)
{
    // properties may be null, which is what the report manager passes; listeners then find no
    // properties in the event.
    hkpContactAddedEvent event;
    event.m_properties = properties;
    event.m_bodyA = &a;
    event.m_bodyB = &b;
    event.m_eventType = hkpContactAddedEvent::EVENT_TOI;
    event.m_contactPoint = &point;
    event.m_agentCache = cache;
    event.m_projectedVelocity = projectedVelocityInOut;
    event.m_contactMgr = mgr;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    event.m_toi = toi;
    fireAdded(world, first, second, event);
    // A rejection returns before the velocity is copied back, leaving the caller's value as it
    // was.
    if (event.m_acceptance == hkpContactAddedEvent::CONTACT_REJECT) {
        return true;
    }
    projectedVelocityInOut = event.m_projectedVelocity;
    return false;
}

// The smaller delay wins, so the entity that wants events more often gets them: delays 4 and 10
// give 4.
uint16_t processDelay(const hkpEntity* a, const hkpEntity* b)
{
    return a->m_processContactCallbackDelay < b->m_processContactCallbackDelay ? a->m_processContactCallbackDelay
                                                                               : b->m_processContactCallbackDelay;
}

} // namespace

// --- simple constraint manager ---

hkpSimpleConstraintContactMgr::hkpSimpleConstraintContactMgr(hkpWorld* world, hkpEntity* a, hkpEntity* b)
    : hkpDynamicsContactMgr(world), m_constraint(hkpConstraintInstance::PRIORITY_PSI), m_contactData(&m_constraint, a, b)
{
    // Both embedded objects have no memory size of their own: references never free them.
    m_constraint.m_entities[0] = a;
    // Written directly and without counting a reference. The destructor nulls the same fields, so
    // the embedded instance does not release what it never counted.
    m_constraint.m_entities[1] = b;
    m_constraint.m_data = &m_contactData;
}

hkpSimpleConstraintContactMgr::~hkpSimpleConstraintContactMgr()
{
    // A constraint with points may still be listed by its owner, so it is taken out before the
    // embedded members are destroyed.
    if (m_contactData.getNumContactPoints() > 0 && m_constraint.m_owner) {
        hkpWorld* world = m_constraint.m_owner->m_world;
        hkpWorldOps::removeConstraintLocked(world, &m_constraint, true);
    }
    // Contact modifiers go now, while the contact list their chain ends at is still alive (the
    // embedded data is destroyed before the embedded instance).
    auto* m = static_cast<hkpConstraintAtom*>(m_constraint.m_constraintModifiers);
    while (m && m->isModifierType()) {
        auto* modifier = reinterpret_cast<hkpModifierConstraintAtom*>(m);
        // The link lies inside the block being freed, so it is read first. The walk ends at the
        // first atom that is not a modifier.
        hkpConstraintAtom* next = modifier->m_child;
        hkThreadMemory::getInstance().deallocateBlock(modifier, modifier->m_modifierAtomSize, 44);
        m = next;
    }
    // The blocks are gone, so the embedded instance must not find them when it is destroyed
    // afterwards.
    m_constraint.m_constraintModifiers = nullptr;
    // The embedded instance holds no references on its entities or data.
    m_constraint.m_entities[0] = m_constraint.m_entities[1] = nullptr;
    m_constraint.m_data = nullptr;
}

hkpContactMgr* hkpSimpleConstraintContactMgr::Factory::createContactMgr(const hkpCollidable& a, const hkpCollidable& b,
                                                                        const hkpCollisionAgentInput&)
{
    // The casts are unchecked: both collidables have to belong to entities.
    hkpEntity* ea = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&a));
    hkpEntity* eb = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&b));
    auto* mgr = hkCreateObject<hkpSimpleConstraintContactMgr>(m_world, ea, eb);
    const hkpCollisionDispatcher* d = m_world->m_collisionDispatcher;
    // The pair's quality level decides the solver priority, which replaces the PRIORITY_PSI set in
    // the constructor.
    const int level = d->getCollisionQualityIndex(a.m_broadPhaseHandle.m_objectQualityType,
                                                  b.m_broadPhaseHandle.m_objectQualityType);
    mgr->m_constraint.setPriority(
        hkpConstraintInstance::ConstraintPriority(d->getCollisionQualityInfo(level)->m_constraintPriority));
    return mgr;
}

// Picks the island for a new point. An owner the constraint already has comes first, so further
// points stay with it; next comes the caller's owner if it is an island, and last the constraint's
// own answer.
hkpSimulationIsland* hkpSimpleConstraintContactMgr::ownerIsland(hkpConstraintOwner* owner)
{
    if (m_constraint.m_owner) {
        return m_constraint.m_owner;
    }
    if (hkpSimulationIsland* island = (owner != nullptr ? owner->asSimulationIsland() : nullptr)) {
        return island;
    }
    return m_constraint.getSimulationIsland();
}

int hkpSimpleConstraintContactMgr::reserveContactPoints(int numPoints)
{
    const hkpSimpleContactConstraintAtom* atom = m_contactData.m_atom;
    // Two entries of the maximum stay out of reach of reservations. With a maximum of 16 and 10
    // points in use, 4 more can be reserved (14) but 5 cannot (15). The result is 1 for refused
    // and 0 for reserved.
    if (atom->m_numContactPoints + m_reservedContactPoints + numPoints > atom->m_maxNumContactPoints - 2) {
        return 1;
    }
    m_reservedContactPoints = uint16_t(uint8_t(m_reservedContactPoints + numPoints));
    return 0;
}

// Fills the material values and shape keys of one contact and returns the entity that body a
// belongs to, which callers use as the first entity of their events.
hkpEntity* hkpSimpleConstraintContactMgr::setContactPointProperties(const hkpCdBody& a, const hkpCdBody& b,
                                                                    int shapeKeyLimit, hkpContactProperties& p)
{
    const hkpEntity* ea = m_constraint.m_entities[0];
    const hkpEntity* eb = m_constraint.m_entities[1];
    // Friction and restitution are geometric means of the two materials, so a zero on either side
    // gives zero. Restitutions 0.25 and 1 combine to 0.5 and are stored as 64; the combined value
    // has to stay below about 1.99 to fit the byte.
    p.m_friction = UFloat8Encode(std::sqrt(ea->m_material.m_friction * eb->m_material.m_friction));
    p.m_restitution =
        uint8_t(std::lround(std::sqrt(ea->m_material.m_restitution * eb->m_material.m_restitution) * 128.0f));
    p.m_maxImpulse = 0;
    hkpEntity* e1 = entityOf(a);
    const hkpSimpleContactConstraintAtom* atom = m_contactData.m_atom;
    const int nA = atom->m_numUserDatasForBodyA;
    const int nB = atom->m_numUserDatasForBodyB;
    // The contact atom has no room for shape keys, so none may be written behind the fixed part.
    if (nA + nB == 0) {
        return e1;
    }
    // The bodies can arrive in either order, but the keys are stored in the constraint's order,
    // entity 0 first.
    const hkpCdBody* first = e1 == ea ? &a : &b;
    const hkpCdBody* second = e1 == ea ? &b : &a;
    // The first body's keys take what they need of the limit and the second body's get the rest:
    // with 5 and 4 keys and a limit of 7, 5 and 2 are written.
    const int cA = nA < shapeKeyLimit ? nA : shapeKeyLimit;
    const int cB = nB < shapeKeyLimit - cA ? nB : shapeKeyLimit - cA;
    uint32_t* keys = p.getUserDatas();
    int slot = 0;
    // Goes from the touching body up through its parents, so the innermost key comes first; a
    // short chain ends the loop early.
    for (const hkpCdBody* body = first; body && slot < cA; body = body->m_parent) {
        keys[slot++] = body->m_shapeKey;
    }
    // Counted apart from slot, which already stands behind the first body's keys.
    int written = 0;
    for (const hkpCdBody* body = second; body && written < cB; body = body->m_parent) {
        keys[slot++] = body->m_shapeKey;
        ++written;
    }
    return e1;
}

hkContactPointId hkpSimpleConstraintContactMgr::addContactPoint(const hkpCdBody& a, const hkpCdBody& b,
                                                                const hkpProcessCollisionInput& input,
                                                                hkpProcessCollisionOutput& output,
                                                                const hkpGskVertexCache* cache, hkContactPoint& point)
{
    const hkpSimpleContactConstraintAtom* atom = m_contactData.m_atom;
    // Points in use and points reserved both count. With a maximum of 16 a point is still taken at
    // 14 and refused at 15, before anything has been changed or fired.
    if (atom->m_numContactPoints + m_reservedContactPoints > atom->m_maxNumContactPoints - 2) {
        return HK_INVALID_CONTACT_POINT;
    }
    hkpSimulationIsland* island = ownerIsland(output.m_constraintOwner);
    // A collision job's owner records the add; the constraint joins the island when the job
    // commits.
    auto* deferred = (output.m_constraintOwner != nullptr ? output.m_constraintOwner->asDeferredOwner() : nullptr);
    // Tested before the allocation below, which adds to the count. With points already present the
    // constraint has been given to an owner earlier.
    if (atom->m_numContactPoints == 0) {
        if (deferred) {
            deferred->addConstraintToOwner(&m_constraint);
        } else if (!m_constraint.m_owner && island) {
            island->addConstraintToOwner(&m_constraint);
        }
    }
    hkContactPoint* cp;
    hkpContactProperties* props;
    // The id is the lasting handle of the point; cp and props are addresses in the contact list
    // and hold only until the list moves.
    const int id = m_contactData.allocateContactPoint(deferred ? static_cast<hkpConstraintOwner*>(deferred) : island,
                                                      &cp, &props);
    *cp = point;
    // e1 is the entity of body a, which may be either of the constraint's two, so e2 is found by
    // comparison. The large limit leaves the number of keys to the atom.
    hkpEntity* e1 = setContactPointProperties(a, b, 10000, *props);
    hkpEntity* e2 = e1 == m_constraint.m_entities[0] ? m_constraint.m_entities[1] : m_constraint.m_entities[0];
    const float pv = projectedVelocity(*cp, e1, e2);
    props->m_appliedImpulse = 0.0f;
    props->m_userData = 0;

    hkpContactAddedEvent event;
    event.m_bodyA = &a;
    event.m_bodyB = &b;
    event.m_eventType = hkpContactAddedEvent::EVENT_MANIFOLD;
    // Listeners get the stored point and properties, so what they change there is what the solver
    // will use.
    event.m_contactPoint = cp;
    event.m_agentCache = cache;
    event.m_properties = props;
    event.m_projectedVelocity = pv;
    event.m_acceptance = hkpContactAddedEvent::CONTACT_ACCEPT;
    event.m_contactMgr = this;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    event.m_pointId = uint16_t(id);
    event.m_nextProcessDelay = 0;
    fireAdded(m_world, e1, e2, event);

    if (event.m_acceptance == hkpContactAddedEvent::CONTACT_REJECT) {
        // The point is already in the list, so it leaves by the normal path: the removed event is
        // fired, the point is freed and the constraint may leave its owner.
        removeContactPoint(uint16_t(id), output.m_constraintOwner);
        return HK_INVALID_CONTACT_POINT;
    }
    // A listener's delay replaces the running count; if it is left at 0, the next processContact()
    // fires its event.
    m_processSkipCount = event.m_nextProcessDelay;
    // Listeners may have moved the list: find the point's properties again.
    props = m_contactData.findProperties(id);
    // Restitution or a listener on either entity needs the later confirmation, so the impulse
    // estimate below is skipped for these points.
    if (props->m_restitution != 0 || hasCollisionListeners(e1) || hasCollisionListeners(e2)) {
        // Finished after the solve, when the point is confirmed.
        hkpConstraintOwner* owner = deferred ? static_cast<hkpConstraintOwner*>(deferred) : m_constraint.m_owner;
        // Without an owner there is nowhere to put the request, and the point is returned without
        // one.
        if (owner) {
            owner->addCallbackRequest(&m_constraint, hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT);
        }
        return uint16_t(id);
    }
    const float invMasses = e1->getMotion()->getMassInv() + e2->getMotion()->getMassInv();
    // A fifth of the impulse that would cancel the projected velocity, with rotation left out. A
    // velocity of -2 and inverse masses of 0.5 each give 0.4. The tiny term keeps the division
    // finite when both inverse masses are zero.
    props->m_appliedImpulse = pv * (-0.2f / (invMasses + 1e-10f));
    props->m_solverScratch = 0.0f;
    props->m_separatingDistance = m_contactData.findPoint(id)->getDistance();
    return uint16_t(id);
}

void hkpSimpleConstraintContactMgr::removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner)
{
    hkpContactRemovedEvent event;
    event.m_pointId = id;
    event.m_properties = m_contactData.findProperties(id);
    event.m_entityA = m_constraint.m_entities[0];
    event.m_entityB = m_constraint.m_entities[1];
    event.m_contactMgr = this;
    event.m_constraintOwner = constraintOwner;
    // Fired while the point is still in the list, so that listeners can read its properties.
    fireRemoved(m_world, event.m_entityA, event.m_entityB, event);
    // A listener may have removed the point itself during the event; then there is nothing left to
    // free.
    if (m_contactData.indexOf(id) < 0) {
        return;
    }
    // Any answer but 0 leaves the constraint with its owner.
    if (m_contactData.freeContactPoint(constraintOwner, id) != 0) {
        return;
    }
    // Mirrors addContactPoint(): inside a collision job the removal goes to the job's deferred
    // owner, otherwise straight to the current one.
    if (auto* deferred = (constraintOwner != nullptr ? constraintOwner->asDeferredOwner() : nullptr)) {
        deferred->removeConstraintFromOwner(&m_constraint);
    } else if (m_constraint.m_owner) {
        m_constraint.m_owner->removeConstraintFromOwner(&m_constraint);
    }
}

void hkpSimpleConstraintContactMgr::processContact(const hkpCollidable& a, const hkpCollidable& b,
                                                   const hkpProcessCollisionInput&, hkpProcessCollisionOutput& output)
{
    const int n = output.getNumContactPoints();
    // Spaces out the events. After one is fired with a delay of 3, the next three calls count down
    // and the fourth fires again.
    if (m_processSkipCount > 0) {
        --m_processSkipCount;
    } else {
        hkpEntity* ea = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&a));
        hkpEntity* eb = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&b));
        // Read before the listeners run, so a delay they change in the callback is not picked up
        // until the next event that is fired.
        const uint16_t delay = processDelay(ea, eb);
        // Each of the output's points gets its properties (null for an id without a point) below.
        hkpContactProcessedEvent event{hkpContactProcessedEvent::PointPropertiesFilledByMaker{}};
        event.m_collidableA = &a;
        event.m_collidableB = &b;
        event.m_collisionData = &output;
        event.m_contactMgr = this;
        for (int i = 0; i < n; ++i) {
            event.m_pointProperties[i] = m_contactData.findProperties(output.m_contactPoints[i].m_contactPointId);
        }
        fireProcessed(m_world, ea, eb, event);
        m_processSkipCount = delay;
    }
    // The list always carries the agent's latest positions, normals and distances.
    for (int i = 0; i < n; ++i) {
        if (hkContactPoint* cp = m_contactData.findPoint(output.m_contactPoints[i].m_contactPointId)) {
            *cp = output.m_contactPoints[i].m_contact;
        }
    }
}

int hkpSimpleConstraintContactMgr::addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                          hkpProcessCollisionOutput& output, float toi, hkContactPoint& point,
                                          const hkpGskVertexCache* cache, float& projectedVelocityInOut,
                                          hkpContactPointProperties& properties)
{
    // The manager keeps the impact's byte-coded properties (friction, restitution, limit and up
    // to seven shape keys) in the 48-byte record the narrow phase hands over.
    static_assert(sizeof(hkpContactPointProperties) >= sizeof(hkpContactProperties) + 7 * sizeof(uint32_t),
                  "room for the properties and seven keys");
    // A view of the caller's record, not a copy: 20 fixed bytes and 7 keys of 4 bytes fill its 48
    // bytes.
    auto& coded = reinterpret_cast<hkpContactProperties&>(properties);
    // The record is reused from impact to impact: listeners must not find the last one's word.
    coded.m_userData = 0;
    // The limit of 7 keys must agree with the size assertion above; a higher one would write past
    // the record.
    hkpEntity* e1 = setContactPointProperties(a, b, 7, coded);
    hkpEntity* e2 = e1 == m_constraint.m_entities[0] ? m_constraint.m_entities[1] : m_constraint.m_entities[0];
    // On a rejection the removed event is fired before 1 is returned, so the caller gets the
    // refusal after listeners have been told. An accepted impact returns 0 and keeps its coded
    // properties in the record.
    if (toiRejected(m_world, e1, e2, this, a, b, input, output, toi, point, cache, projectedVelocityInOut, &coded)) {
        removeToi(output.m_constraintOwner, properties);
        return 1;
    }
    return 0;
}

// Just fires the event: addToi() put nothing into the contact list, so there is no point to free
// and no constraint to take out.
void hkpSimpleConstraintContactMgr::removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties& properties)
{
    hkpContactRemovedEvent event;
    event.m_pointId = HK_INVALID_CONTACT_POINT;
    // The impact's properties as its added event showed them, so listeners can let go of what
    // they tied to them.
    event.m_properties = &reinterpret_cast<hkpContactProperties&>(properties);
    event.m_entityA = m_constraint.m_entities[0];
    event.m_entityB = m_constraint.m_entities[1];
    event.m_contactMgr = this;
    event.m_constraintOwner = constraintOwner;
    fireRemoved(m_world, event.m_entityA, event.m_entityB, event);
}

void hkpSimpleConstraintContactMgr::onToiConfirmed(const hkpToiEvent& toi, float rotateNormal,
                                                   hkArray<hkpEntity*>& changed)
{
    hkpEntity* a = m_constraint.m_entities[0];
    hkpEntity* b = m_constraint.m_entities[1];
    hkpContactConfirmedEvent event;
    event.m_collidableA = &a->m_collidable;
    event.m_collidableB = &b->m_collidable;
    event.m_contactPoint = &toi.m_contactPoint;
    event.m_rotateNormal = rotateNormal;
    event.m_projectedVelocity = toi.m_separatingVelocity;
    event.m_eventType = hkpContactAddedEvent::EVENT_TOI;
    event.m_contactData = &m_contactData;
    // The impact's properties as its added event showed them: listeners may still set the
    // material the response below uses.
    event.m_properties = &reinterpret_cast<hkpContactProperties&>(const_cast<hkpContactPointProperties&>(toi.m_properties));
    fireToAll(m_world, a, b, event, &hkpWorld::fireContactPointConfirmed,
              hkpEntityCallbackUtil::fireContactPointConfirmed);
    // If neither body can be moved by an impulse, the response is skipped; one movable body is
    // enough to run it.
    if (!(a->isFixedOrKeyframed() && b->isFixedOrKeyframed())) {
        // The rotation value is taken from the event, so a listener can change it. The projected
        // velocity left in the event is not read back.
        hkpApplySimpleToiResponse(m_world, toi, event.m_rotateNormal, changed);
    }
}

// Gives up the manager's reference. This may destroy the object, so nothing may touch it
// afterwards.
void hkpSimpleConstraintContactMgr::cleanup()
{
    removeReference();
}

void hkpSimpleConstraintContactMgr::collectPointIds(hkArray<hkContactPointId>& ids)
{
    // The position in m_pointIds is the id itself, and free slots hold FREE_ID: if slot 1 of three
    // is free, ids 0 and 2 are collected.
    for (int i = 0; i < m_contactData.m_pointIds.getSize(); ++i) {
        if (m_contactData.m_pointIds[i] != hkpSimpleContactConstraintData::FREE_ID) {
            ids.pushBack(hkContactPointId(i));
        }
    }
}

// --- report manager ---

hkpReportContactMgr::hkpReportContactMgr(hkpWorld* world, hkpEntity* a, hkpEntity* b)
    : hkpDynamicsContactMgr(world), m_entityA(a), m_entityB(b), m_processSkipCount(processDelay(a, b))
{
}

hkpContactMgr* hkpReportContactMgr::Factory::createContactMgr(const hkpCollidable& a, const hkpCollidable& b,
                                                              const hkpCollisionAgentInput&)
{
    // No priority is looked up here, because this manager has no constraint to give it to.
    return hkCreateObject<hkpReportContactMgr>(m_world, static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&a)),
                                               static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&b)));
}

hkContactPointId hkpReportContactMgr::addContactPoint(const hkpCdBody& a, const hkpCdBody& b,
                                                      const hkpProcessCollisionInput& input,
                                                      hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache,
                                                      hkContactPoint& point)
{
    // The event carries the caller's own point, as nothing is stored here, and its properties
    // pointer stays null.
    hkpContactAddedEvent event;
    event.m_bodyA = &a;
    event.m_bodyB = &b;
    event.m_eventType = hkpContactAddedEvent::EVENT_MANIFOLD;
    event.m_contactPoint = &point;
    event.m_agentCache = cache;
    event.m_projectedVelocity = projectedVelocity(point, m_entityB, m_entityA);
    event.m_contactMgr = this;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    // With no list to index, id 0 stands for each accepted point, so listeners cannot tell points
    // apart by it.
    event.m_pointId = 0;
    fireAdded(m_world, m_entityA, m_entityB, event);
    if (event.m_acceptance == hkpContactAddedEvent::CONTACT_REJECT) {
        // Nothing was stored, but listeners that noted the added event still get the matching
        // removed event.
        removeContactPoint(0, output.m_constraintOwner);
        return HK_INVALID_CONTACT_POINT;
    }
    m_processSkipCount = event.m_nextProcessDelay;
    return 0;
}

void hkpReportContactMgr::removeContactPoint(hkContactPointId id, hkpConstraintOwner* constraintOwner)
{
    // The id is simply passed on to the listeners, and m_properties stays null.
    hkpContactRemovedEvent event;
    event.m_pointId = id;
    event.m_entityA = m_entityA;
    event.m_entityB = m_entityB;
    event.m_contactMgr = this;
    event.m_constraintOwner = constraintOwner;
    fireRemoved(m_world, m_entityA, m_entityB, event);
}

void hkpReportContactMgr::processContact(const hkpCollidable& a, const hkpCollidable& b,
                                         const hkpProcessCollisionInput&, hkpProcessCollisionOutput& output)
{
    // A skipped call can return at once, since there is no contact list to refresh.
    if (m_processSkipCount > 0) {
        --m_processSkipCount;
        return;
    }
    // Set before the event is fired, so the count already stands for the next calls while
    // listeners run.
    m_processSkipCount = processDelay(m_entityA, m_entityB);
    // The default constructor nulls the whole properties array. That is needed here because this
    // manager has no properties to fill in and listeners may read the entry of any point.
    hkpContactProcessedEvent event;
    event.m_collidableA = &a;
    event.m_collidableB = &b;
    event.m_collisionData = &output;
    event.m_contactMgr = this;
    fireProcessed(m_world, m_entityA, m_entityB, event);
}

int hkpReportContactMgr::addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                hkpProcessCollisionOutput& output, float toi, hkContactPoint& point,
                                const hkpGskVertexCache* cache, float& projectedVelocityInOut,
                                hkpContactPointProperties& properties)
{
    // Null is passed for the properties, and the caller's record is left unwritten.
    if (toiRejected(m_world, m_entityA, m_entityB, this, a, b, input, output, toi, point, cache,
                    projectedVelocityInOut, nullptr)) {
        removeToi(output.m_constraintOwner, properties);
        return 1;
    }
    return 0;
}

// The record is ignored, matching addToi(), which did not fill it.
void hkpReportContactMgr::removeToi(hkpConstraintOwner* constraintOwner, hkpContactPointProperties&)
{
    hkpContactRemovedEvent event;
    event.m_pointId = HK_INVALID_CONTACT_POINT;
    event.m_entityA = m_entityA;
    event.m_entityB = m_entityB;
    event.m_contactMgr = this;
    event.m_constraintOwner = constraintOwner;
    fireRemoved(m_world, m_entityA, m_entityB, event);
}

// Reports the impact and stops there: no response is applied and the list of changed entities
// stays as it was, so the bodies keep their velocities unless a listener acts.
void hkpReportContactMgr::onToiConfirmed(const hkpToiEvent& toi, float rotateNormal, hkArray<hkpEntity*>&)
{
    hkpContactConfirmedEvent event;
    event.m_collidableA = &m_entityA->m_collidable;
    event.m_collidableB = &m_entityB->m_collidable;
    event.m_contactPoint = &toi.m_contactPoint;
    event.m_rotateNormal = rotateNormal;
    event.m_projectedVelocity = toi.m_separatingVelocity;
    event.m_eventType = hkpContactAddedEvent::EVENT_TOI;
    fireToAll(m_world, m_entityA, m_entityB, event, &hkpWorld::fireContactPointConfirmed,
              hkpEntityCallbackUtil::fireContactPointConfirmed);
}

// As in the constraint manager, dropping this reference may destroy the object.
void hkpReportContactMgr::cleanup()
{
    removeReference();
}
