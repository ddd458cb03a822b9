/*
 * Carries worlds and their contents to the viewers and the owning debugger along two routes. World
 * arrivals and removals go straight to the registered listeners, with or without an owner.
 * Contents go through inspection: the context subscribes to a world, then feeds what it already
 * holds through the same callbacks that later changes use, and these become tracked-object calls
 * on m_owner. The viewer base at the end finds the context, listens to it and holds a reference to
 * it until destroyed.
 */
#include "physics/debugger/hkpPhysicsContext.h"

#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {
// A constraint without data counts as non-contact, so it is tracked like an ordinary one.
bool pcIsContact(const hkpConstraintInstance* c)
{
    return c->getData() && c->getData()->getType() == hkpConstraintData::CONSTRAINT_TYPE_CONTACT;
}
} // namespace

hkpPhysicsContext::~hkpPhysicsContext()
{
    // Runs backwards because removeWorld takes the entry out of m_worlds during the loop.
    // Listeners, and the owner if one is set, still get their removal calls here.
    for (int i = m_worlds.getSize() - 1; i >= 0; --i) {
        removeWorld(m_worlds[i]);
    }
    m_worlds.clearAndDeallocate();
    m_worldListeners.clearAndDeallocate();
}

void hkpPhysicsContext::setOwner(hkVisualDebugger* owner)
{
    // removeFromInspection returns early without m_owner and reports removals to it, so this pass
    // must come before the pointer changes; otherwise the old debugger would never hear that these
    // objects are gone.
    if (m_owner) {
        for (hkpWorld* w : m_worlds) {
            removeFromInspection(w);
        }
    }
    m_owner = owner;
    // Attaching has to follow the assignment, as the callbacks send to the new m_owner. A null
    // owner leaves the worlds listed but not inspected.
    if (owner) {
        for (hkpWorld* w : m_worlds) {
            addForInspection(w);
        }
    }
}

void hkpPhysicsContext::addWorld(hkpWorld* world)
{
    // Null and already listed worlds are ignored, so a second call neither subscribes nor
    // announces the world again.
    if (!world || findWorld(world) >= 0) {
        return;
    }
    world->addWorldDeletionListener(this);
    m_worlds.pushBack(world);
    for (int i = 0; i < m_worldListeners.getSize(); ++i) {
        m_worldListeners[i]->worldAddedCallback(world);
    }
    addForInspection(world);
}

void hkpPhysicsContext::removeWorld(hkpWorld* world)
{
    const int index = findWorld(world);
    if (index < 0) {
        return;
    }
    // Listeners are told while the world is still in m_worlds; inspection ends after it has left
    // the list.
    world->removeWorldDeletionListener(this);
    for (int i = 0; i < m_worldListeners.getSize(); ++i) {
        m_worldListeners[i]->worldRemovedCallback(world);
    }
    m_worlds.removeAt(index);
    removeFromInspection(world);
}

int hkpPhysicsContext::findWorld(const hkpWorld* world) const
{
    for (int i = 0; i < m_worlds.getSize(); ++i) {
        if (m_worlds[i] == world) {
            return i;
        }
    }
    return -1;
}

void hkpPhysicsContext::addWorldAddedListener(hkpPhysicsContextWorldListener* listener)
{
    // Registering twice is harmless to the count: the listener still gets one call per event, and
    // one removal is enough.
    if (m_worldListeners.indexOf(listener) < 0) {
        m_worldListeners.pushBack(listener);
    }
}

void hkpPhysicsContext::removeWorldAddedListener(hkpPhysicsContextWorldListener* listener)
{
    const int i = m_worldListeners.indexOf(listener);
    if (i >= 0) {
        m_worldListeners.removeAt(i);
    }
}

void hkpPhysicsContext::addForInspection(hkpWorld* world)
{
    if (!m_owner) {
        return;
    }
    world->lock();
    world->addEntityListener(this);
    world->addPhantomListener(this);
    world->addActionListener(this);
    world->addConstraintListener(this);
    // The system stands for what the world holds at this moment and comes with a reference that is
    // released after the loops. When it is null, only the subscriptions remain.
    if (hkpPhysicsSystem* system = world->getWorldAsOneSystem()) {
        for (hkpRigidBody* b : system->getRigidBodies()) {
            onEntityAdded(b);
        }
        for (hkpPhantom* p : system->getPhantoms()) {
            onPhantomAdded(p);
        }
        for (hkpAction* a : system->getActions()) {
            actionAddedCallback(a);
        }
        for (hkpConstraintInstance* c : system->getConstraints()) {
            constraintAddedCallback(c);
        }
        system->removeReference();
    }
    world->unlock();
}

void hkpPhysicsContext::removeFromInspection(hkpWorld* world)
{
    if (!m_owner) {
        return;
    }
    // Mirrors addForInspection: subscriptions end first, then the current contents are replayed as
    // removals so that the owner drops them.
    world->removeEntityListener(this);
    world->removePhantomListener(this);
    world->removeActionListener(this);
    world->removeConstraintListener(this);
    if (hkpPhysicsSystem* system = world->getWorldAsOneSystem()) {
        for (hkpRigidBody* b : system->getRigidBodies()) {
            onEntityRemoved(b);
        }
        for (hkpPhantom* p : system->getPhantoms()) {
            onPhantomRemoved(p);
        }
        for (hkpAction* a : system->getActions()) {
            actionRemovedCallback(a);
        }
        for (hkpConstraintInstance* c : system->getConstraints()) {
            constraintRemovedCallback(c);
        }
        system->removeReference();
    }
}

// Deletion takes the same path as an explicit removal, so m_worlds keeps no pointer to the dying
// world.
void hkpPhysicsContext::worldDeletedCallback(hkpWorld* world)
{
    removeWorld(world);
}

void hkpPhysicsContext::onEntityAdded(hkpEntity* entity)
{
    if (m_owner) {
        m_owner->addTrackedObject(entity, hkpEntityClass, "Entities");
    }
}

void hkpPhysicsContext::onEntityRemoved(hkpEntity* entity)
{
    if (m_owner) {
        m_owner->removeTrackedObject(entity);
    }
}

void hkpPhysicsContext::onPhantomAdded(hkpPhantom* phantom)
{
    if (m_owner) {
        m_owner->addTrackedObject(phantom, hkpPhantomClass, "Phantoms");
    }
}

void hkpPhysicsContext::onPhantomRemoved(hkpPhantom* phantom)
{
    if (m_owner) {
        m_owner->removeTrackedObject(phantom);
    }
}

void hkpPhysicsContext::constraintAddedCallback(hkpConstraintInstance* constraint)
{
    if (m_owner && !pcIsContact(constraint)) {
        m_owner->addTrackedObject(constraint, hkpConstraintInstanceClass, "Constraints");
    }
}

void hkpPhysicsContext::constraintRemovedCallback(hkpConstraintInstance* constraint)
{
    // Uses the same filter as the added callback, so the debugger is not asked to drop a contact
    // constraint it was never given.
    if (m_owner && !pcIsContact(constraint)) {
        m_owner->removeTrackedObject(constraint);
    }
}

void hkpPhysicsContext::actionAddedCallback(hkpAction* action)
{
    if (m_owner) {
        m_owner->addTrackedObject(action, hkpActionClass, "Actions");
    }
}

void hkpPhysicsContext::actionRemovedCallback(hkpAction* action)
{
    if (m_owner) {
        m_owner->removeTrackedObject(action);
    }
}

hkpWorldViewerBase::hkpWorldViewerBase(const hkArray<hkProcessContext*>& contexts) : hkProcess(true)
{
    for (hkProcessContext* c : contexts) {
        // The type string justifies the downcast, since the list may hold other kinds of context.
        // The search stops at the first match; without one, m_context stays null and the viewer
        // sees no worlds.
        if (c && std::strcmp(c->getType(), "Physics") == 0) {
            m_context = static_cast<hkpPhysicsContext*>(c);
            m_context->addWorldAddedListener(this);
            m_context->addReference();
            break;
        }
    }
}

hkpWorldViewerBase::~hkpWorldViewerBase()
{
    if (m_context) {
        // Unregisters before giving up the reference, because the release may destroy the context.
        m_context->removeWorldAddedListener(this);
        m_context->removeReference();
        m_context = nullptr;
    }
}

// The callback is virtual, so call this after construction, as from init; inside this class's
// constructor the empty base version would run.
void hkpWorldViewerBase::addContextWorlds()
{
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldAddedCallback(m_context->getWorld(i));
        }
    }
}
