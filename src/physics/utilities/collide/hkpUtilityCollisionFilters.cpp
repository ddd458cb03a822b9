/*
 * Answers whether two collidables, two child shapes or a ray and a shape may interact, from a pair
 * list, a group table, an entity list or the constraints between two bodies. The two list filters
 * keep raw entity pointers, so being listed and being registered as an entity listener have to
 * change together; the removal and deletion callbacks then purge the lists. The group filter
 * reduces its queries to two 32-bit masks. The constraint filter puts its own body test behind
 * another filter's answer. Editing a list or the table changes later answers only; an existing
 * agent is removed here only when a constraint is added.
 */
#include "physics/utilities/collide/hkpUtilityCollisionFilters.h"

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/collide/shape/hkpCdBody.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {

// The extended listener block may be absent, which counts as not registered. The two helpers below
// test with this first, so repeated calls neither register a filter twice nor remove it when it is
// not there.
bool isListenerOf(const hkpEntity* e, const hkpEntityListener* l)
{
    const hkpEntityExtendedListeners* x = e->m_extendedListeners;
    if (!x) {
        return false;
    }
    for (int i = 0; i < x->m_entityListeners.getSize(); ++i) {
        if (x->m_entityListeners[i] == l) {
            return true;
        }
    }
    return false;
}

void listenTo(hkpEntity* e, hkpEntityListener* l)
{
    if (!isListenerOf(e, l)) {
        e->addEntityListener(l);
    }
}

void stopListening(hkpEntity* e, hkpEntityListener* l)
{
    if (isListenerOf(e, l)) {
        e->removeEntityListener(l);
    }
}

// The downcast is unchecked, so the result is good for comparing addresses only, unless the caller
// has already tested the broad-phase type.
hkpEntity* entityOf(const hkpCollidable& c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(&c));
}

// Puts the higher address first, so that (x, y) and (y, x) give the same pair and findPair needs
// just one comparison per entry. Pairs have to go through here before they are stored or looked
// up.
hkpPairwiseCollisionFilterCollisionPair orderedPair(hkpEntity* x, hkpEntity* y)
{
    return x > y ? hkpPairwiseCollisionFilterCollisionPair{x, y} : hkpPairwiseCollisionFilterCollisionPair{y, x};
}

int findPair(const hkArray<hkpPairwiseCollisionFilterCollisionPair>& pairs,
             const hkpPairwiseCollisionFilterCollisionPair& p)
{
    for (int i = 0; i < pairs.getSize(); ++i) {
        if (pairs[i].m_a == p.m_a && pairs[i].m_b == p.m_b) {
            return i;
        }
    }
    return -1;
}

// Climbs from a child shape's body to the outermost one. Only that root is a full collidable with
// a broad-phase handle, which is what makes the cast valid.
uint32_t rootFilterInfo(const hkpCdBody* body)
{
    while (body->m_parent) {
        body = body->m_parent;
    }
    return static_cast<const hkpCollidable*>(body)->m_broadPhaseHandle.m_collisionFilterInfo;
}

} // namespace

// ---- pairwise ----

hkpPairwiseCollisionFilter::hkpPairwiseCollisionFilter(hkFinishLoadedObjectFlag f) : hkpPairDecidingFilter(f)
{
    m_type = HK_FILTER_UNKNOWN;
}

hkpPairwiseCollisionFilter::~hkpPairwiseCollisionFilter()
{
    // An entity named by several pairs comes up several times; stopListening ignores it after the
    // first.
    for (int i = 0; i < m_disabledPairs.getSize(); ++i) {
        stopListening(m_disabledPairs[i].m_a, this);
        stopListening(m_disabledPairs[i].m_b, this);
    }
}

// Stands in for a use count: the filter stays registered with an entity for as long as this is
// true.
bool hkpPairwiseCollisionFilter::namesEntity(const hkpEntity* e) const
{
    for (int i = 0; i < m_disabledPairs.getSize(); ++i) {
        if (m_disabledPairs[i].m_a == e || m_disabledPairs[i].m_b == e) {
            return true;
        }
    }
    return false;
}

// Removes the pairs naming e and unregisters partners left without one. With pairs AB, AC and BC,
// dropping A leaves BC, and both B and C stay registered because BC still names them. The listener
// on e itself is left to the caller.
void hkpPairwiseCollisionFilter::dropPairsOf(const hkpEntity* e)
{
    int i = 0;
    // The index moves on only when nothing was removed, because a removal puts a pair not yet
    // looked at into slot i.
    while (i < m_disabledPairs.getSize()) {
        if (m_disabledPairs[i].m_a == e || m_disabledPairs[i].m_b == e) {
            // Read before removeAt, which overwrites or ends this slot.
            hkpEntity* partner = m_disabledPairs[i].m_a == e ? m_disabledPairs[i].m_b : m_disabledPairs[i].m_a;
            m_disabledPairs.removeAt(i);
            // A partner no other pair names is let go: the filter may be freed before it is.
            if (partner != e && !namesEntity(partner)) {
                stopListening(partner, this);
            }
        } else {
            ++i;
        }
    }
}

void hkpPairwiseCollisionFilter::disablePair(hkpEntity* a, hkpEntity* b)
{
    if (!a || !b) {
        return;
    }
    const hkpPairwiseCollisionFilterCollisionPair p = orderedPair(a, b);
    // Keeping pairs unique lets enablePair undo any number of disablePair calls with a single
    // removal.
    if (findPair(m_disabledPairs, p) >= 0) {
        return;
    }
    m_disabledPairs.pushBack(p);
    listenTo(a, this);
    listenTo(b, this);
}

void hkpPairwiseCollisionFilter::enablePair(hkpEntity* a, hkpEntity* b)
{
    // Null arguments end here too, since disablePair stores no pair holding a null.
    const int i = findPair(m_disabledPairs, orderedPair(a, b));
    if (i < 0) {
        return;
    }
    m_disabledPairs.removeAt(i);
    // An entity another pair still names stays registered, so its removal still purges that pair.
    if (!namesEntity(a)) {
        stopListening(a, this);
    }
    // For a pair of one entity with itself, the test on a has already done the work.
    if (b != a && !namesEntity(b)) {
        stopListening(b, this);
    }
}

// Searches the whole pair list on each query, so the cost grows with the number of disabled pairs.
bool hkpPairwiseCollisionFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    const hkpPairwiseCollisionFilterCollisionPair p = orderedPair(entityOf(a), entityOf(b));
    return findPair(m_disabledPairs, p) < 0;
}

// The pairs are forgotten, not suspended: an entity added again later collides with its old
// partners until disablePair is called anew.
void hkpPairwiseCollisionFilter::onEntityRemoved(hkpEntity* entity)
{
    dropPairsOf(entity);
    stopListening(entity, this);
}

void hkpPairwiseCollisionFilter::onEntityDeleted(hkpEntity* entity)
{
    dropPairsOf(entity);
}

// ---- groups ----

hkpGroupCollisionFilter::hkpGroupCollisionFilter() : m_noGroupCollisionEnabled(true)
{
    // With empty rows and the flag true, infos without groups collide with everything, while two
    // infos that both carry groups do not collide until their groups are enabled.
    for (uint32_t& g : m_collisionGroups) {
        g = 0;
    }
}

// Both arguments are bit masks of groups, and rows are written in both directions to keep the
// table symmetric. With a = 1 and b = 6, row 0 gains 6 and rows 1 and 2 each gain 1.
void hkpGroupCollisionFilter::enableGroupCollisions(uint32_t a, uint32_t b)
{
    // Two empty masks address the flag for infos without groups. If just one mask is empty, the
    // loop leaves the table as it was.
    if (a == 0 && b == 0) {
        m_noGroupCollisionEnabled = true;
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (a & (1u << i)) {
            m_collisionGroups[i] |= b;
        }
        if (b & (1u << i)) {
            m_collisionGroups[i] |= a;
        }
    }
}

// Clears in both directions, as enabling sets. After enabling 1 with 6, disabling 1 with 2 takes
// row 0 from 6 to 4 and row 1 from 1 to 0; infos 1 and 6 still collide through group 2.
void hkpGroupCollisionFilter::disableGroupCollisions(uint32_t a, uint32_t b)
{
    if (a == 0 && b == 0) {
        m_noGroupCollisionEnabled = false;
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (a & (1u << i)) {
            m_collisionGroups[i] &= ~b;
        }
        if (b & (1u << i)) {
            m_collisionGroups[i] &= ~a;
        }
    }
}

bool hkpGroupCollisionFilter::isCollisionEnabled(uint32_t a, uint32_t b) const
{
    // An info of zero selects no row, so the table could only refuse it; the flag decides instead,
    // even when the other info has groups.
    if (a == 0 || b == 0) {
        return m_noGroupCollisionEnabled;
    }
    // Gathers the groups that any group of a may hit; one common bit with b is enough. With row 0
    // = 4, a = 1 and b = 6 give 6 & 4 = 4, so they collide.
    uint32_t m = 0;
    for (int i = 0; i < 32; ++i) {
        if (a & (1u << i)) {
            m |= m_collisionGroups[i];
        }
    }
    return (b & m) != 0;
}

bool hkpGroupCollisionFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    return isCollisionEnabled(a.m_broadPhaseHandle.m_collisionFilterInfo, b.m_broadPhaseHandle.m_collisionFilterInfo);
}

// Both sides are containers here, so the infos of the two child shapes decide and those of the
// bodies play no part.
bool hkpGroupCollisionFilter::isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&,
                                                 const hkpShapeContainer& containerA,
                                                 const hkpShapeContainer& containerB, hkpShapeKey keyA,
                                                 hkpShapeKey keyB) const
{
    return isCollisionEnabled(containerA.getCollisionFilterInfo(keyA), containerB.getCollisionFilterInfo(keyB));
}

// Only B has a shape key. A may itself be a child, so its side is judged by the info of its root
// collidable.
bool hkpGroupCollisionFilter::isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody& a, const hkpCdBody&,
                                                 const hkpShapeContainer& containerB, hkpShapeKey keyB) const
{
    return isCollisionEnabled(rootFilterInfo(&a), containerB.getCollisionFilterInfo(keyB));
}

// The ray's own info takes the place of the first collidable, so an info of zero follows the flag
// for rays as well.
bool hkpGroupCollisionFilter::isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape&,
                                                 const hkpShapeContainer& container, hkpShapeKey key) const
{
    return isCollisionEnabled(input.m_filterInfo, container.getCollisionFilterInfo(key));
}

bool hkpGroupCollisionFilter::isCollisionEnabled(const hkpWorldRayCastInput& input,
                                                 const hkpCollidable& collidable) const
{
    return isCollisionEnabled(input.m_filterInfo, collidable.m_broadPhaseHandle.m_collisionFilterInfo);
}

// ---- disabled entities ----

hkpDisableEntityCollisionFilter::hkpDisableEntityCollisionFilter(hkFinishLoadedObjectFlag f) : hkpPairDecidingFilter(f)
{
    m_type = HK_FILTER_UNKNOWN;
}

hkpDisableEntityCollisionFilter::~hkpDisableEntityCollisionFilter()
{
    // The list holds raw pointers, so a listed entity must still be alive here; the removal and
    // deletion callbacks see to that.
    for (int i = 0; i < m_disabledEntities.getSize(); ++i) {
        stopListening(m_disabledEntities[i], this);
    }
}

// Listing an entity once is what allows enableEntity to end its disabling with one removal.
bool hkpDisableEntityCollisionFilter::disableEntity(hkpEntity* entity)
{
    if (!entity || m_disabledEntities.indexOf(entity) >= 0) {
        return false;
    }
    m_disabledEntities.pushBack(entity);
    listenTo(entity, this);
    return true;
}

bool hkpDisableEntityCollisionFilter::enableEntity(hkpEntity* entity)
{
    const int i = m_disabledEntities.indexOf(entity);
    if (i < 0) {
        return false;
    }
    m_disabledEntities.removeAt(i);
    // No longer listed: the filter stops listening, so it may be freed before the entity.
    stopListening(entity, this);
    return true;
}

// Compares collidable addresses and needs no cast back to an entity, so any kind of collidable can
// be passed. Only body pairs are refused: the inherited ray queries still let rays hit a listed
// entity.
bool hkpDisableEntityCollisionFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    for (int i = 0; i < m_disabledEntities.getSize(); ++i) {
        const hkpCollidable* own = m_disabledEntities[i]->getCollidable();
        if (own == &a || own == &b) {
            return false;
        }
    }
    return true;
}

// Also ends the disabling, so an entity added again collides until disableEntity is called once
// more.
void hkpDisableEntityCollisionFilter::onEntityRemoved(hkpEntity* entity)
{
    const int i = m_disabledEntities.indexOf(entity);
    if (i >= 0) {
        m_disabledEntities.removeAt(i);
    }
    stopListening(entity, this);
}

void hkpDisableEntityCollisionFilter::onEntityDeleted(hkpEntity* entity)
{
    const int i = m_disabledEntities.indexOf(entity);
    if (i >= 0) {
        m_disabledEntities.removeAt(i);
    }
}

// ---- constrained systems ----

hkpConstrainedSystemFilter::hkpConstrainedSystemFilter(const hkpCollisionFilter* otherFilter)
    : m_otherFilter(otherFilter)
{
    // The filter is held as const, but counting references changes the object, hence the cast here
    // and in the destructor.
    if (m_otherFilter) {
        const_cast<hkpCollisionFilter*>(m_otherFilter)->addReference();
    }
}

hkpConstrainedSystemFilter::hkpConstrainedSystemFilter(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f)
{
    m_type = HK_FILTER_UNKNOWN;
}

hkpConstrainedSystemFilter::~hkpConstrainedSystemFilter()
{
    if (m_otherFilter) {
        const_cast<hkpCollisionFilter*>(m_otherFilter)->removeReference();
    }
}

// A refusal by the other filter is final; the constraint test can only turn an allowed pair into a
// refused one.
bool hkpConstrainedSystemFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    // The cast picks the interface that declares this overload; the forwarding methods below do
    // the same for theirs.
    if (m_otherFilter && !static_cast<const hkpCollidableCollidableFilter*>(m_otherFilter)->isCollisionEnabled(a, b)) {
        return false;
    }
    // Only entities carry constraints. This test has to come before entityOf, because the results
    // are used as entities below.
    if (a.m_broadPhaseHandle.m_type != hkpWorldObject::BROAD_PHASE_ENTITY ||
        b.m_broadPhaseHandle.m_type != hkpWorldObject::BROAD_PHASE_ENTITY) {
        return true;
    }
    hkpEntity* ea = entityOf(a);
    hkpEntity* eb = entityOf(b);
    hkpEntity* scan = ea;
    hkpEntity* other = eb;
    // A constraint can be found from either of its bodies, so the shorter list is enough. A wall
    // segment with 40 constraints against a door with one costs one step.
    if (eb->getNumConstraints() < ea->getNumConstraints()) {
        scan = eb;
        other = ea;
    }
    const int n = scan->getNumConstraints();
    for (int i = 0; i < n; ++i) {
        const hkpConstraintInstance* c = scan->getConstraint(i);
        // Contacts are held as constraints too. Without this skip, two touching bodies would be
        // refused because of their own contact.
        if (!c || !c->getData() || c->getData()->getType() == hkpConstraintData::CONSTRAINT_TYPE_CONTACT) {
            continue;
        }
        if (c->m_entities[0] == other || c->m_entities[1] == other) {
            return false;
        }
    }
    return true;
}

// Constraints act on whole bodies, so child shape and ray queries just pass to the other filter,
// and are allowed when there is none.
bool hkpConstrainedSystemFilter::isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a,
                                                    const hkpCdBody& b, const hkpShapeContainer& containerA,
                                                    const hkpShapeContainer& containerB, hkpShapeKey keyA,
                                                    hkpShapeKey keyB) const
{
    return !m_otherFilter || static_cast<const hkpShapeCollectionFilter*>(m_otherFilter)->isCollisionEnabled(input, a, b, containerA, containerB, keyA, keyB);
}

bool hkpConstrainedSystemFilter::isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a,
                                                    const hkpCdBody& b, const hkpShapeContainer& containerB,
                                                    hkpShapeKey keyB) const
{
    return !m_otherFilter || static_cast<const hkpShapeCollectionFilter*>(m_otherFilter)->isCollisionEnabled(input, a, b, containerB, keyB);
}

bool hkpConstrainedSystemFilter::isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                                                    const hkpShapeContainer& container, hkpShapeKey key) const
{
    return !m_otherFilter || static_cast<const hkpRayShapeCollectionFilter*>(m_otherFilter)->isCollisionEnabled(input, shape, container, key);
}

bool hkpConstrainedSystemFilter::isCollisionEnabled(const hkpWorldRayCastInput& input,
                                                    const hkpCollidable& collidable) const
{
    return !m_otherFilter || static_cast<const hkpRayCollidableFilter*>(m_otherFilter)->isCollisionEnabled(input, collidable);
}

// The pair may have gained an agent while it was still allowed. Removing it makes the new
// constraint count at once, instead of leaving the old agent in place.
void hkpConstrainedSystemFilter::constraintAddedCallback(hkpConstraintInstance* constraint)
{
    if (!constraint || !constraint->getData() ||
        constraint->getData()->getType() == hkpConstraintData::CONSTRAINT_TYPE_CONTACT) {
        return;
    }
    hkpEntity* a = constraint->getEntityA();
    hkpEntity* b = constraint->getEntityB();
    // A constraint with only one body has no pair to separate.
    if (!a || !b) {
        return;
    }
    if (hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable())) {
        hkpWorldOps::removeAgent(entry);
    }
}
