/*
 * Keeps reference-counted lists of rigid bodies, phantoms, constraints and actions as units that
 * can be cloned, and turns worlds into such units and back. Export walks a world's islands into
 * one or two systems; physics data stores them beside the world's construction info and can build
 * a new world from both. Adding a system puts bodies and phantoms in before the actions and
 * constraints, and removal takes those out first. Lists may have null slots, which cloning keeps
 * so that positions match. Splitting sorts one system into fixed, keyframed, unconstrained and
 * connected bodies without changing the input.
 */
#include "physics/dynamics/system/hkpPhysicsSystem.h"

#include <cstring>

#include "physics/base/system/hkError.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {

constexpr int ERROR_ID_SYSTEM_INDEX = 0x3b2c1a60;
constexpr int ERROR_ID_SYSTEM_CLONE = 0x3b2c1a61;

// The list owns one reference per filled slot: the count goes up here and comes down in
// removeCounted or releaseEntries. Null is ignored, so an add never makes an empty slot. Equal
// entries are not looked for, so an object added twice is held and counted twice.
template <class T>
void addCounted(hkArray<T*>& array, T* object)
{
    if (object == nullptr) {
        return;
    }
    object->addReference();
    array.pushBack(object);
}

// Valid indices run from 0 to size - 1: with three entries, both 3 and -1 are reported and change
// nothing. An empty slot has no reference to give back but is still taken out of the list.
template <class T>
void removeCounted(hkArray<T*>& array, int index)
{
    if (index < 0 || index >= array.getSize()) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_SYSTEM_INDEX,
                        "physics system: remove of an index it does not hold; nothing changes", __FILE__, __LINE__);
        return;
    }
    if (array[index] != nullptr) {
        array[index]->removeReference();
    }
    array.removeAt(index);
}

// Clearing the list after the releases keeps the dropped pointers from being released again, as
// when releaseAll runs in copyFrom and later in the destructor.
template <class T>
void releaseEntries(hkArray<T*>& array)
{
    for (T* object : array) {
        if (object != nullptr) {
            object->removeReference();
        }
    }
    array.clear();
}

// First position of the object, or -1. Pointers are compared as U, so a list of hkpRigidBody can
// be searched for an hkpEntity. Empty slots are passed over, so a search for null gives -1 even
// when the list has a null slot.
template <class T, class U>
int indexOf(const hkArray<T*>& array, const U* object)
{
    for (int i = 0; i < array.getSize(); ++i) {
        if (array[i] != nullptr && static_cast<const U*>(array[i]) == object) {
            return i;
        }
    }
    return -1;
}

// Reports and returns false, so a caller can refuse in a single return. The reported file and line
// are those of this function, so the text is what tells the refusals apart.
bool refuseClone(const char* text)
{
    hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_SYSTEM_CLONE, text, __FILE__, __LINE__);
    return false;
}

// Whether every body and phantom the constraints and actions name is one of the system's.
bool isSelfContained(const hkpPhysicsSystem& s)
{
    for (const hkpConstraintInstance* c : s.m_constraints) {
        if (c == nullptr) {
            continue;
        }
        // A null body on either side is refused too, because indexOf gives -1 for null. clone
        // later uses the same lookups as array indices without checking them, so this test has to
        // cover each body and phantom that clone looks up.
        if (indexOf(s.m_rigidBodies, c->getEntityA()) < 0 || indexOf(s.m_rigidBodies, c->getEntityB()) < 0) {
            return refuseClone("physics system clone refused: a constraint joins a body outside the system");
        }
        if (c->getType() == hkpConstraintInstance::TYPE_CHAIN) {
            for (const hkpEntity* e : static_cast<const hkpConstraintChainInstance*>(c)->m_chainedEntities) {
                if (indexOf(s.m_rigidBodies, e) < 0) {
                    return refuseClone("physics system clone refused: a chain links a body outside the system");
                }
            }
        }
    }
    for (hkpAction* a : s.m_actions) {
        if (a == nullptr) {
            continue;
        }
        hkArray<hkpEntity*> entities;
        hkArray<hkpPhantom*> phantoms;
        a->collectEntities(entities);
        a->collectPhantoms(phantoms);
        for (const hkpEntity* e : entities) {
            if (indexOf(s.m_rigidBodies, e) < 0) {
                return refuseClone("physics system clone refused: an action works on a body outside the system");
            }
        }
        for (const hkpPhantom* p : phantoms) {
            if (indexOf(s.m_phantoms, p) < 0) {
                return refuseClone("physics system clone refused: an action works on a phantom outside the system");
            }
        }
    }
    return true;
}

} // namespace

hkpPhysicsSystem::hkpPhysicsSystem() : m_name(nullptr), m_userData(0), m_active(true) {}

// Passes the flag on to the base and the four lists. The initialiser list names no other member,
// as this runs over an object that was loaded in place.
hkpPhysicsSystem::hkpPhysicsSystem(hkFinishLoadedObjectFlag flag)
    : hkReferencedObject(flag), m_rigidBodies(flag), m_constraints(flag), m_actions(flag), m_phantoms(flag)
{
}

hkpPhysicsSystem::~hkpPhysicsSystem()
{
    releaseAll();
}

// Empties the four lists only; name, user data and active flag stay as they are, and copyFrom
// overwrites them itself.
void hkpPhysicsSystem::releaseAll()
{
    releaseEntries(m_rigidBodies);
    releaseEntries(m_phantoms);
    releaseEntries(m_constraints);
    releaseEntries(m_actions);
}

void hkpPhysicsSystem::addRigidBody(hkpRigidBody* body)
{
    addCounted(m_rigidBodies, body);
}

void hkpPhysicsSystem::addPhantom(hkpPhantom* phantom)
{
    addCounted(m_phantoms, phantom);
}

void hkpPhysicsSystem::addConstraint(hkpConstraintInstance* constraint)
{
    addCounted(m_constraints, constraint);
}

void hkpPhysicsSystem::addAction(hkpAction* action)
{
    addCounted(m_actions, action);
}

void hkpPhysicsSystem::removeRigidBody(int index)
{
    removeCounted(m_rigidBodies, index);
}

void hkpPhysicsSystem::removePhantom(int index)
{
    removeCounted(m_phantoms, index);
}

void hkpPhysicsSystem::removeConstraint(int index)
{
    removeCounted(m_constraints, index);
}

void hkpPhysicsSystem::removeAction(int index)
{
    removeCounted(m_actions, index);
}

void hkpPhysicsSystem::copyFrom(const hkpPhysicsSystem& other)
{
    // Without this check a self-copy would add a reference to each object, release it again, and
    // then assign the lists that releaseAll had just emptied, so the contents would be lost.
    if (&other == this) {
        return;
    }
    // Referenced before the old entries are let go, in case both systems share objects.
    for (hkpRigidBody* b : other.m_rigidBodies) {
        if (b) {
            b->addReference();
        }
    }
    for (hkpPhantom* p : other.m_phantoms) {
        if (p) {
            p->addReference();
        }
    }
    for (hkpConstraintInstance* c : other.m_constraints) {
        if (c) {
            c->addReference();
        }
    }
    for (hkpAction* a : other.m_actions) {
        if (a) {
            a->addReference();
        }
    }
    releaseAll();
    // Copies pointers, empty slots included. Their references were counted in the loops above, so
    // adding them through addCounted here would count them twice.
    m_rigidBodies = other.m_rigidBodies;
    m_phantoms = other.m_phantoms;
    m_constraints = other.m_constraints;
    m_actions = other.m_actions;
    m_name = other.m_name;
    m_userData = other.m_userData;
    m_active = other.m_active;
}

// Returns a system the caller owns, or null when a constraint or action reaches outside this one
// or creation fails. Bodies and phantoms are cloned first because constraints and actions are then
// rebuilt against the new ones.
hkpPhysicsSystem* hkpPhysicsSystem::clone() const
{
    if (!isSelfContained(*this)) {
        return nullptr;
    }
    hkpPhysicsSystem* out = hkCreateObject<hkpPhysicsSystem>();
    if (out == nullptr) {
        return nullptr;
    }
    out->m_name = m_name;
    out->m_userData = m_userData;
    out->m_active = m_active;
    out->m_rigidBodies.reserve(m_rigidBodies.getSize());
    out->m_phantoms.reserve(m_phantoms.getSize());
    out->m_constraints.reserve(m_constraints.getSize());
    out->m_actions.reserve(m_actions.getSize());
    // Slot i of the new list is the clone of slot i of the old one, null for null, and the lookups
    // below rely on it: a constraint between old bodies 2 and 0 is joined to new bodies 2 and 0.
    // Clones are pushed without addReference because the list takes over the reference they are
    // created with.
    for (const hkpRigidBody* b : m_rigidBodies) {
        out->m_rigidBodies.pushBack(b ? b->clone() : nullptr);
    }
    // A phantom of a kind that cannot be copied yields null; pushing that null keeps the phantoms
    // after it at their old positions.
    for (const hkpPhantom* p : m_phantoms) {
        out->m_phantoms.pushBack(p ? p->clonePhantom() : nullptr);
    }
    for (const hkpConstraintInstance* c : m_constraints) {
        if (c == nullptr) {
            out->m_constraints.pushBack(nullptr);
            continue;
        }
        if (c->getType() == hkpConstraintInstance::TYPE_CHAIN) {
            // A chain links all its bodies, not just the pair: it is cloned over every chained
            // body, mapped in order (its data shared, as for the other constraints).
            hkArray<hkpEntity*> chained;
            for (const hkpEntity* e : static_cast<const hkpConstraintChainInstance*>(c)->m_chainedEntities) {
                chained.pushBack(out->m_rigidBodies[indexOf(m_rigidBodies, e)]);
            }
            out->m_constraints.pushBack(static_cast<const hkpConstraintChainInstance*>(c)->cloneChain(chained));
            continue;
        }
        hkpRigidBody* a = out->m_rigidBodies[indexOf(m_rigidBodies, c->getEntityA())];
        hkpRigidBody* b = out->m_rigidBodies[indexOf(m_rigidBodies, c->getEntityB())];
        out->m_constraints.pushBack(c->clone(a, b, hkpConstraintInstance::CLONE_INSTANCES_ONLY));
    }
    for (hkpAction* action : m_actions) {
        if (action == nullptr) {
            out->m_actions.pushBack(nullptr);
            continue;
        }
        // The replacements are handed to cloneAction in the order in which the action collected
        // its own bodies and phantoms, so each new object stands where its original did.
        hkArray<hkpEntity*> entities, newEntities;
        hkArray<hkpPhantom*> phantoms, newPhantoms;
        action->collectEntities(entities);
        action->collectPhantoms(phantoms);
        for (const hkpEntity* e : entities) {
            newEntities.pushBack(out->m_rigidBodies[indexOf(m_rigidBodies, e)]);
        }
        for (const hkpPhantom* p : phantoms) {
            newPhantoms.pushBack(out->m_phantoms[indexOf(m_phantoms, p)]);
        }
        out->m_actions.pushBack(action->cloneAction(newEntities, newPhantoms));
    }
    return out;
}

hkpPhysicsData::hkpPhysicsData() : m_worldCinfo(nullptr) {}

hkpPhysicsData::hkpPhysicsData(hkFinishLoadedObjectFlag flag) : hkReferencedObject(flag), m_systems(flag) {}

hkpPhysicsData::~hkpPhysicsData()
{
    releaseEntries(m_systems);
    if (m_worldCinfo != nullptr) {
        m_worldCinfo->removeReference();
    }
}

// The new info is referenced before the old one is released, so setting the info already held is
// harmless: its count goes from 1 to 2 and back to 1 instead of reaching 0. Null just drops the
// current info.
void hkpPhysicsData::setWorldCinfo(hkpWorldCinfo* info)
{
    if (info != nullptr) {
        info->addReference();
    }
    if (m_worldCinfo != nullptr) {
        m_worldCinfo->removeReference();
    }
    m_worldCinfo = info;
}

void hkpPhysicsData::addPhysicsSystem(hkpPhysicsSystem* system)
{
    addCounted(m_systems, system);
}

void hkpPhysicsData::removePhysicsSystem(int index)
{
    removeCounted(m_systems, index);
}

// First match in list order. Unnamed systems are skipped, and a null name finds nothing instead of
// reaching strcmp.
hkpPhysicsSystem* hkpPhysicsData::findPhysicsSystemByName(const char* name) const
{
    for (hkpPhysicsSystem* s : m_systems) {
        if (s != nullptr && s->m_name != nullptr && name != nullptr && std::strcmp(s->m_name, name) == 0) {
            return s;
        }
    }
    return nullptr;
}

// Searches the systems in list order and the bodies of each in turn, so when two systems hold a
// body of the same name, the earlier system wins. No reference is added for the caller.
hkpRigidBody* hkpPhysicsData::findRigidBodyByName(const char* name) const
{
    for (const hkpPhysicsSystem* s : m_systems) {
        if (s == nullptr) {
            continue;
        }
        for (hkpRigidBody* b : s->m_rigidBodies) {
            if (b != nullptr && b->getName() != nullptr && name != nullptr && std::strcmp(b->getName(), name) == 0) {
                return b;
            }
        }
    }
    return nullptr;
}

namespace {

// An empty list also counts as having no null slot, which is why inBatchOrOneByOne checks the size
// before it makes the batch call.
template <class T>
bool noneNull(const hkArray<T*>& array)
{
    for (const T* p : array) {
        if (p == nullptr) {
            return false;
        }
    }
    return true;
}

// Hands a list without empty slots to `batch` in one call (when it holds anything); otherwise
// hands each filled slot to `one`.
template <class T, class Batch, class One>
void inBatchOrOneByOne(const hkArray<T*>& array, Batch batch, One one)
{
    if (noneNull(array)) {
        if (array.getSize() > 0) {
            batch(array);
        }
    } else {
        // One empty slot switches the whole list to single calls: {a, null, b} gives one(a) and
        // one(b).
        for (T* p : array) {
            if (p != nullptr) {
                one(p);
            }
        }
    }
}

// The bodies as the entity list the world's batch calls take.
void collectEntities(const hkArray<hkpRigidBody*>& bodies, hkArray<hkpEntity*>& entities)
{
    // An array of hkpRigidBody pointers does not convert to an array of hkpEntity pointers, so the
    // pointers are converted one at a time, in order. A null would be copied as it is; the batch
    // branches that call this have already ruled it out.
    for (hkpRigidBody* b : bodies) {
        entities.pushBack(b);
    }
}

} // namespace

namespace {

// The world's contents, added to systems in the export's order.
void addIslandBodies(hkpPhysicsSystem& system, const hkpSimulationIsland* island, const hkpWorld* world)
{
    // The shape test applies to index 0 of the fixed island alone, so a shapeless fixed body
    // further down is exported like the others.
    const hkArray<hkpEntity*>& entities = island->getEntities();
    for (int i = 0; i < entities.getSize(); ++i) {
        hkpEntity* e = entities[i];
        // the world's own fixed body heads the fixed island without a shape
        if (e == nullptr || (i == 0 && island == world->getFixedIsland() && e->getShape() == nullptr)) {
            continue;
        }
        // The cast is unchecked and relies on the islands holding rigid bodies only.
        system.addRigidBody(static_cast<hkpRigidBody*>(e));
    }
}

void addFixedAndInactiveBodies(hkpPhysicsSystem& system, const hkpWorld* world)
{
    if (world->getFixedIsland() != nullptr) {
        addIslandBodies(system, world->getFixedIsland(), world);
    }
    for (const hkpSimulationIsland* island : world->getInactiveSimulationIslands()) {
        addIslandBodies(system, island, world);
    }
}

void addActiveBodies(hkpPhysicsSystem& system, const hkpWorld* world)
{
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        addIslandBodies(system, island, world);
    }
}

void addPhantomsConstraintsAndActions(hkpPhysicsSystem& system, const hkpWorld* world)
{
    // Border plates sit in the world's phantom list like other phantoms, so each phantom is
    // compared with the border's faces and left out on a match. Without a border the loop
    // condition fails at once and no phantom is left out.
    const hkpBroadPhaseBorder* border = world->getBroadPhaseBorder();
    for (hkpPhantom* p : world->getPhantoms()) {
        bool borders = false;
        for (int f = 0; border != nullptr && f < hkpBroadPhaseBorder::NUM_FACES; ++f) {
            borders = borders || static_cast<const hkpPhantom*>(border->m_phantoms[f]) == p;
        }
        if (!borders) {
            system.addPhantom(p);
        }
    }
    // Contact constraints are left out, since contacts travel separately through s_contactHooks.
    // Records without a constraint or without data are skipped as well.
    auto addConstraintsOf = [&](const hkpSimulationIsland* island) {
        for (const hkpEntity* e : island->getEntities()) {
            for (const hkpConstraintInternal& rec : e->m_constraintsMaster) {
                const hkpConstraintData* data = rec.m_constraint ? rec.m_constraint->getData() : nullptr;
                if (data != nullptr && data->getType() != hkpConstraintData::CONSTRAINT_TYPE_CONTACT) {
                    system.addConstraint(rec.m_constraint);
                }
            }
        }
    };
    // Constraints and then actions are taken from the active islands first and the inactive ones
    // second; the fixed island is not walked for either.
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        addConstraintsOf(island);
    }
    for (const hkpSimulationIsland* island : world->getInactiveSimulationIslands()) {
        addConstraintsOf(island);
    }
    for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
        for (hkpAction* a : island->m_actions) {
            system.addAction(a);
        }
    }
    for (const hkpSimulationIsland* island : world->getInactiveSimulationIslands()) {
        for (hkpAction* a : island->m_actions) {
            system.addAction(a);
        }
    }
}

} // namespace

namespace hkpPhysicsSystemWorldOps {

hkpPhysicsSystem* getWorldAsOneSystem(const hkpWorld* world)
{
    hkpPhysicsSystem* system = hkCreateObject<hkpPhysicsSystem>();
    if (system == nullptr) {
        return nullptr;
    }
    addFixedAndInactiveBodies(*system, world);
    addActiveBodies(*system, world);
    // One flag has to serve the whole system: with one active island and five sleeping ones it is
    // set, and addPhysicsSystem then asks for activation of the sleeping bodies too.
    // getWorldAsSystems keeps the two groups apart.
    system->setActive(world->getActiveSimulationIslands().getSize() > 0);
    addPhantomsConstraintsAndActions(*system, world);
    return system;
}

// Appends one or two systems, fixed and sleeping bodies before active ones. The caller owns a
// reference to each and must release it.
void getWorldAsSystems(const hkpWorld* world, hkArray<hkpPhysicsSystem*>& systemsOut)
{
    hkpPhysicsSystem* system = hkCreateObject<hkpPhysicsSystem>();
    if (system == nullptr) {
        return;
    }
    system->setActive(false);
    addFixedAndInactiveBodies(*system, world);
    if (system->getRigidBodies().getSize() > 0) {
        systemsOut.pushBack(system);
        // A system is active by construction, so the one made here for the active bodies needs no
        // setActive call, unlike the reused one below.
        system = hkCreateObject<hkpPhysicsSystem>();
        if (system == nullptr) {
            return;
        }
    } else {
        // Nothing fixed or asleep: the one system holds the active bodies and is active.
        system->setActive(true);
    }
    addActiveBodies(*system, world);
    // Phantoms, constraints and actions go into the last system even when they concern sleeping
    // bodies. It can therefore name bodies held by the first one, so the systems have to enter a
    // world in list order, and clone refuses the last one when it has such a link.
    addPhantomsConstraintsAndActions(*system, world);
    // Pushed even when nothing was added to it, so a world without bodies still yields one system.
    systemsOut.pushBack(system);
}

// Bodies go in first because constraints and actions refer to them. The system's one active flag
// decides the activation for all its bodies, whether they enter as a batch or singly.
void addPhysicsSystem(hkpWorld* world, const hkpPhysicsSystem* system)
{
    const hkpEntityActivation activation =
        system->m_active ? HK_ENTITY_ACTIVATION_DO_ACTIVATE : HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE;
    inBatchOrOneByOne(
        system->m_rigidBodies,
        [&](const hkArray<hkpRigidBody*>& bodies) {
            hkArray<hkpEntity*> entities;
            collectEntities(bodies, entities);
            world->addEntityBatch(entities.begin(), entities.getSize(), activation);
        },
        [&](hkpRigidBody* b) { world->addEntity(b, activation); });
    inBatchOrOneByOne(
        system->m_phantoms,
        [&](const hkArray<hkpPhantom*>& phantoms) { world->addPhantomBatch(phantoms.begin(), phantoms.getSize()); },
        [&](hkpPhantom* p) { world->addPhantom(p); });
    for (hkpAction* a : system->m_actions) {
        if (a != nullptr) {
            world->addAction(a);
        }
    }
    for (hkpConstraintInstance* c : system->m_constraints) {
        // A constraint with null on both sides joins nothing and is not added; one with a single
        // null side is.
        if (c != nullptr && (c->getEntityA() != nullptr || c->getEntityB() != nullptr)) {
            world->addConstraint(c);
        }
    }
}

// Constraints and actions leave before the bodies they refer to, so neither is left in the world
// pointing at a body that is already out.
void removePhysicsSystem(hkpWorld* world, const hkpPhysicsSystem* system)
{
    for (hkpConstraintInstance* c : system->m_constraints) {
        if (c != nullptr) {
            world->removeConstraint(c);
        }
    }
    for (hkpAction* a : system->m_actions) {
        if (a != nullptr) {
            world->removeAction(a);
        }
    }
    inBatchOrOneByOne(
        system->m_rigidBodies,
        [&](const hkArray<hkpRigidBody*>& bodies) {
            hkArray<hkpEntity*> entities;
            collectEntities(bodies, entities);
            world->removeEntityBatch(entities.begin(), entities.getSize());
        },
        [&](hkpRigidBody* b) { world->removeEntity(b); });
    inBatchOrOneByOne(
        system->m_phantoms,
        [&](const hkArray<hkpPhantom*>& phantoms) { world->removePhantomBatch(phantoms.begin(), phantoms.getSize()); },
        [&](hkpPhantom* p) { world->removePhantom(p); });
}

} // namespace hkpPhysicsSystemWorldOps

void hkpWorld::addPhysicsSystem(const hkpPhysicsSystem* system)
{
    hkpPhysicsSystemWorldOps::addPhysicsSystem(this, system);
}

void hkpWorld::removePhysicsSystem(const hkpPhysicsSystem* system)
{
    hkpPhysicsSystemWorldOps::removePhysicsSystem(this, system);
}

hkpPhysicsSystem* hkpWorld::getWorldAsOneSystem() const
{
    return hkpPhysicsSystemWorldOps::getWorldAsOneSystem(this);
}

void hkpWorld::getWorldAsSystems(hkArray<hkpPhysicsSystem*>& systemsOut) const
{
    hkpPhysicsSystemWorldOps::getWorldAsSystems(this, systemsOut);
}

// ---- whole worlds ----

hkpPhysicsData::ContactHooks hkpPhysicsData::s_contactHooks;

// Systems are appended to those already held. An info object that is already set is overwritten in
// place, which also shows to anyone else holding it.
void hkpPhysicsData::populateFromWorld(const hkpWorld* world, bool saveContactPoints)
{
    if (!world) {
        return;
    }
    if (m_worldCinfo == nullptr) {
        m_worldCinfo = hkCreateObject<hkpWorldCinfo>();
    }
    world->getCinfo(*m_worldCinfo);
    hkArray<hkpPhysicsSystem*> systems;
    world->getWorldAsSystems(systems);
    for (hkpPhysicsSystem* s : systems) {
        // The data takes its own reference before the one from the export is released: the count
        // goes from 1 to 2 and back to 1, leaving the data as the owner.
        addPhysicsSystem(s);
        s->removeReference();
    }
    // Contacts are saved only when asked for and when a hook is installed. Their system goes in
    // last, and createWorld works in list order, so the bodies of this export are in the new world
    // before their contacts are loaded.
    if (saveContactPoints && s_contactHooks.m_saveContactPoints) {
        if (hkpPhysicsSystem* contacts = s_contactHooks.m_saveContactPoints(world)) {
            contacts->setActive(false);
            addPhysicsSystem(contacts);
            contacts->removeReference();
        }
    }
}

// Builds the world from the stored info, or from default values when none is set. The caller owns
// the result, which is null when creation fails.
hkpWorld* hkpPhysicsData::createWorld(bool registerAgents) const
{
    hkpWorldCinfo defaults;
    hkpWorld* world = hkCreateObject<hkpWorld>(m_worldCinfo ? *m_worldCinfo : defaults, int(hkpWorld::SDK_VERSION));
    if (!world) {
        return nullptr;
    }
    // Agents are registered before the systems go in, because objects that overlap on entry may
    // need an agent for their pair of shape types, as a caching phantom does.
    if (registerAgents) {
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    }
    for (const hkpPhysicsSystem* s : m_systems) {
        if (s) {
            world->addPhysicsSystem(s);
            // The contacts are loaded right after their own system is added. The hook takes a
            // non-const system, hence the cast, and may change the system even though createWorld
            // is const.
            if (s->hasContacts() && s_contactHooks.m_loadContactPoints) {
                s_contactHooks.m_loadContactPoints(const_cast<hkpPhysicsSystem*>(s), world);
            }
        }
    }
    // Runs after the last system is in, so the check covers everything that was added. It is
    // skipped when the info is missing or carries no filter.
    if (m_worldCinfo && m_worldCinfo->m_collisionFilter) {
        world->updateCollisionFilterOnWorld(hkpWorldOps::HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                                            hkpWorldOps::HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    }
    return world;
}

namespace {

hkpPhysicsSystem* newSplitSystem(const char* name, uint32_t userData, bool active)
{
    hkpPhysicsSystem* s = hkCreateObject<hkpPhysicsSystem>();
    s->setName(name);
    s->setUserData(userData);
    s->setActive(active);
    return s;
}

// Hands a system over when it holds a body, else destroys it.
hkpPhysicsSystem* keepIfFilled(hkpPhysicsSystem* s)
{
    if (s->m_rigidBodies.getSize() > 0) {
        return s;
    }
    s->removeReference();
    return nullptr;
}

// Moves the body at index i of the working system into the target (the target takes a reference
// before the working system lets go of its own).
void moveBody(hkpPhysicsSystem& from, int i, hkpPhysicsSystem& to)
{
    to.addRigidBody(from.m_rigidBodies[i]);
    from.removeRigidBody(i);
}

} // namespace

// Sorts the input's objects into new systems that share them by reference; the caller owns the
// systems handed out in the result. The sorting consumes a working system, so the input's lists
// stay as they were.
void hkpPhysicsData::splitPhysicsSystem(const hkpPhysicsSystem* input, SplitResult& out)
{
    out = SplitResult();
    if (!input) {
        return;
    }
    const uint32_t userData = input->getUserData();
    hkpPhysicsSystem* work = hkCreateObject<hkpPhysicsSystem>();
    // addRigidBody, addAction and addConstraint ignore null, so the working lists have no empty
    // slots and the loops below can use bodies and constraints without testing them.
    for (hkpRigidBody* b : input->m_rigidBodies) {
        work->addRigidBody(b);
    }
    for (hkpAction* a : input->m_actions) {
        work->addAction(a);
    }
    for (hkpConstraintInstance* c : input->m_constraints) {
        work->addConstraint(c);
    }

    hkpPhysicsSystem* fixed = newSplitSystem("Fixed Rigid Bodies", userData, false);
    // The index stays put after a move, because the list has become shorter and slot i now holds a
    // body that has not been looked at.
    for (int i = 0; i < work->m_rigidBodies.getSize();) {
        if (work->m_rigidBodies[i]->getMotionType() == hkpMotion::MOTION_FIXED) {
            moveBody(*work, i, *fixed);
        } else {
            ++i;
        }
    }
    out.m_fixedBodies = keepIfFilled(fixed);

    hkpPhysicsSystem* unconstrained = newSplitSystem("Unconstrained Rigid Bodies", userData, false);
    hkpPhysicsSystem* keyframed = newSplitSystem("Keyframed Rigid Bodies", userData, false);

    // A body that is in no world counts as active whatever isActive says. Used for bodies that end
    // up without constraints or actions.
    const auto activeOrNew = [](const hkpRigidBody* b) { return b->isActive() || b->m_world == nullptr; };
    while (work->m_rigidBodies.getSize() > 0) {
        hkpPhysicsSystem* group = newSplitSystem("Constrained System", userData, false);
        group->setActive(work->m_rigidBodies[0]->isActive());
        moveBody(*work, 0, *group);
        // Takes a non-fixed body still in the working system into the group.
        const auto pull = [&](hkpEntity* e) {
            // Fixed bodies never join a group, so they do not connect one either: two bodies each
            // hinged to the same fixed floor end up in two constrained systems. The constraints
            // still name the floor, so the fixed bodies must be in the world before these systems
            // are added.
            if (!e || e->isFixed()) {
                return false;
            }
            hkpRigidBody* b = static_cast<hkpRigidBody*>(e);
            const int at = work->m_rigidBodies.indexOf(b);
            // A negative position means the body is outside the input or has already been moved to
            // a group.
            if (at < 0 || group->m_rigidBodies.indexOf(b) >= 0) {
                return false;
            }
            // One active body is enough to make the group active. This reads the body before
            // moveBody shortens the working list.
            group->setActive(group->isActive() || b->isActive());
            moveBody(*work, at, *group);
            return true;
        };
        // Grows the group until a full pass moves nothing. Pulled bodies are appended and so are
        // reached by the same pass: with constraints A-B and B-C, A takes A-B and pulls B, then B
        // takes B-C and pulls C. A body D without a link to them starts a group of its own.
        for (bool moved = true; moved;) {
            moved = false;
            for (int g = 0; g < group->m_rigidBodies.getSize(); ++g) {
                hkpRigidBody* body = group->m_rigidBodies[g];
                for (int c = 0; c < work->m_constraints.getSize();) {
                    hkpConstraintInstance* k = work->m_constraints[c];
                    if (k->getEntityA() != body && k->getEntityB() != body) {
                        ++c;
                        continue;
                    }
                    // Added to the group before it leaves the working system, so it stays
                    // referenced while k is still used below. The index c is not advanced, since
                    // the removal puts another constraint in that slot.
                    group->addConstraint(k);
                    work->removeConstraint(c);
                    moved = true;
                    pull(k->getEntityA() == body ? k->getEntityB() : k->getEntityA());
                }
                for (int a = 0; a < work->m_actions.getSize();) {
                    hkpAction* action = work->m_actions[a];
                    // Collected afresh for each action and each body; up to eight entities fit
                    // without a heap allocation. The action belongs to the group when the current
                    // body is among them.
                    hkInplaceArray<hkpEntity*, 8> entities;
                    if (action) {
                        action->collectEntities(entities);
                    }
                    if (entities.indexOf(body) < 0) {
                        ++a;
                        continue;
                    }
                    group->addAction(action);
                    work->removeAction(a);
                    moved = true;
                    for (hkpEntity* e : entities) {
                        if (e != body) {
                            pull(e);
                        }
                    }
                }
            }
        }
        // Bodies are pulled only along with a constraint or an action, so a group without either
        // holds exactly the one body it started with. Keyframed bodies that do have a constraint
        // stay in the constrained group.
        if (group->m_constraints.getSize() > 0 || group->m_actions.getSize() > 0) {
            out.m_constrainedSystems.pushBack(group);
            continue;
        }
        hkpRigidBody* alone = group->m_rigidBodies[0];
        hkpPhysicsSystem* to =
            alone->getMotionType() == hkpMotion::MOTION_KEYFRAMED ? keyframed : unconstrained;
        // The shared system becomes active as soon as one of its bodies counts as active, and
        // later inactive bodies do not reset it.
        if (activeOrNew(alone)) {
            to->setActive(true);
        }
        // Referenced by the shared system before the group is released, so the body does not lose
        // its last reference in between.
        to->addRigidBody(alone);
        group->removeReference();
    }
    out.m_keyframedBodies = keepIfFilled(keyframed);
    out.m_unconstrainedBodies = keepIfFilled(unconstrained);

    if (input->m_phantoms.getSize() > 0) {
        hkpPhysicsSystem* phantoms = newSplitSystem("Phantoms", userData, false);
        for (hkpPhantom* p : input->m_phantoms) {
            phantoms->addPhantom(p);
        }
        out.m_phantoms = phantoms;
    }
    // Also gives back the references to constraints and actions that no group claimed, such as a
    // constraint between two fixed bodies.
    work->removeReference();
}
