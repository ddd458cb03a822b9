/*
 * Delivers an entity's events to the listeners registered on that entity. Lifecycle events go
 * through walkEntityListeners and contact events through walkCollisionListeners, which also marks
 * the event with its entity. Removal does more than notify: once the listeners have run, the
 * constraints and then the actions are told, and they are expected to detach themselves. Those
 * callbacks change the very arrays being walked, so the removal code rereads or copies them
 * instead of trusting a plain loop.
 */
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"
#include "physics/dynamics/common/hkpListenerArray.h"
#include "physics/dynamics/entity/hkpEntity.h"

namespace {
constexpr int ERROR_ID_STAYED = 0x4C1A90E3;

// The listener block exists only once a listener has needed it, so a null pointer means there is
// nobody to call.
template <class Call>
void walkEntityListeners(hkpEntity* entity, const char* timer, Call call)
{
    if (entity->m_extendedListeners) {
        hkpListenerArray::walkBackward(entity->m_extendedListeners->m_entityListeners, timer, call);
    }
}

template <class Event, class Call>
void walkCollisionListeners(hkpEntity* entity, Event& event, const char* timer, Call call)
{
    // Overwritten on each call, so one event object can be fired for one entity and then for
    // another, and each listener reads the entity it is being called for.
    event.m_firedFrom = entity;
    hkpListenerArray::dispatch(entity->m_collisionListeners, timer, call);
}

// Tells the first constraint of the array that the entity leaves, while the array holds one.
// Each call is expected to take its constraint out of the array; one that stays is reported and
// passed over, so the loop always ends.
template <class T, class InstanceOf>
void letGoOneByOne(hkpEntity* entity, hkArray<T>& items, InstanceOf instanceOf)
{
    int i = 0;
    // The size is read again on each pass because the callback shrinks the array. With A, B, C and
    // B refusing to leave: A goes and B moves to index 0, B stays and i becomes 1, then C is told.
    while (i < items.getSize()) {
        hkpConstraintInstance* before = instanceOf(items[i]);
        hkMonitorStream::timerBegin("TtentRemCb");
        before->onEntityRemoved(entity);
        hkMonitorStream::timerEnd("Et");
        // Bounds come first: if the last item left, index i is past the end. The old pointer is
        // only compared, not followed, since the callback may have let go of the constraint.
        if (i < items.getSize() && instanceOf(items[i]) == before) {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_STAYED,
                            "A constraint kept hold of an entity leaving the world; it is passed over",
                            "dynamics/entity", 0);
            ++i;
        }
    }
}
} // namespace

void hkpEntityListener::onEntityShapeSet(hkpEntity* entity)
{
    if (entity->m_world) {
        onEntityRemoved(entity);
        onEntityAdded(entity);
    }
}

namespace hkpEntityCallbackUtil {

void fireEntityAdded(hkpEntity* entity)
{
    walkEntityListeners(entity, "TtentAddCb", [&](hkpEntityListener* l) { l->onEntityAdded(entity); });
}

// Listeners run first, so they still see the entity with its constraints and actions attached.
void fireEntityRemoved(hkpEntity* entity)
{
    walkEntityListeners(entity, "TtentRemCb", [&](hkpEntityListener* l) { l->onEntityRemoved(entity); });
    letGoOneByOne(entity, entity->m_constraintsMaster, [](const hkpConstraintInternal& c) { return c.m_constraint; });
    letGoOneByOne(entity, entity->m_constraintsSlave, [](hkpConstraintInstance* c) { return c; });
    // An action asks the world to remove it; inside the world's lock that request is queued, so
    // the action stays listed until the queue runs. Each action is therefore told once.
    hkInplaceArray<hkpAction*, 8> actions;
    // The copy keeps the walk steady when an action does leave at once: the last action then moves
    // into the freed slot, and a direct walk would miss it.
    for (hkpAction* a : entity->m_actions) {
        actions.pushBack(a);
    }
    for (hkpAction* a : actions) {
        hkMonitorStream::timerBegin("TtentRemCb");
        a->onEntityRemoved(entity);
        hkMonitorStream::timerEnd("Et");
    }
}

void fireEntityShapeSet(hkpEntity* entity)
{
    walkEntityListeners(entity, "TtsetShapeCb", [&](hkpEntityListener* l) { l->onEntityShapeSet(entity); });
}

void fireEntityDeleted(hkpEntity* entity)
{
    walkEntityListeners(entity, "TtentDelCb", [&](hkpEntityListener* l) { l->onEntityDeleted(entity); });
}

void fireContactPointAdded(hkpEntity* entity, hkpContactAddedEvent& event)
{
    walkCollisionListeners(entity, event, "TtcpAddCb",
                           [&](hkpCollisionListener* l) { l->contactPointAddedCallback(event); });
}

void fireContactPointConfirmed(hkpEntity* entity, hkpContactConfirmedEvent& event)
{
    walkCollisionListeners(entity, event, "TtcpConfCb",
                           [&](hkpCollisionListener* l) { l->contactPointConfirmedCallback(event); });
}

void fireContactPointRemoved(hkpEntity* entity, hkpContactRemovedEvent& event)
{
    walkCollisionListeners(entity, event, "TtcpRemCb",
                           [&](hkpCollisionListener* l) { l->contactPointRemovedCallback(event); });
}

void fireContactProcess(hkpEntity* entity, hkpContactProcessedEvent& event)
{
    walkCollisionListeners(entity, event, "TtcpProCb",
                           [&](hkpCollisionListener* l) { l->contactProcessCallback(event); });
}

} // namespace hkpEntityCallbackUtil
