/*
 * Ties an ordered list of bodies to one constraint and to an action that stands for the whole
 * list. The action points back at the chain without a reference, so it can list the bodies and
 * pass a body's removal on. The chain holds counted references on the action and the bodies, and
 * its destructor cuts the back pointer before dropping the action.
 */
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

void hkpConstraintChainInstanceAction::collectEntities(hkArray<hkpEntity*>& entitiesOut)
{
    // Null once the chain is destroyed: an action that outlives it lists no bodies.
    if (m_constraintInstance == nullptr) {
        return;
    }
    const hkArray<hkpEntity*>& chained = m_constraintInstance->m_chainedEntities;
    for (int i = 0; i < chained.getSize(); ++i) {
        entitiesOut.pushBack(chained[i]);
    }
}

void hkpConstraintChainInstanceAction::onEntityRemoved(hkpEntity* entity)
{
    if (m_constraintInstance) {
        m_constraintInstance->onEntityRemoved(entity);
    }
}

hkpConstraintChainInstance::hkpConstraintChainInstance(hkpConstraintChainData* data)
    : hkpConstraintInstance(PRIORITY_PSI)
{
    m_data = data;
    if (data) {
        data->addReference();
    }
    m_action = hkCreateObject<hkpConstraintChainInstanceAction>(this);
}

hkpConstraintChainInstance::~hkpConstraintChainInstance()
{
    // A chain whose world let go of it while the removal of its action is still queued (a body
    // leaving inside a locked section) goes before that removal runs. Without the chain the
    // action can no longer name its bodies, so they are told now: none of them keeps listing an
    // action that the world's later release frees.
    if (m_action && m_action->m_world) {
        // This runs before the references below are dropped, since releasing a body may destroy it
        // along with its action list.
        for (int i = 0; i < m_chainedEntities.getSize(); ++i) {
            hkpEntity* e = m_chainedEntities[i];
            const int at = e ? e->m_actions.indexOf(m_action) : -1;
            if (at >= 0) {
                e->m_actions.removeAt(at);
            }
        }
    }
    for (int i = 0; i < m_chainedEntities.getSize(); ++i) {
        m_chainedEntities[i]->removeReference();
    }
    m_chainedEntities.clearAndDeallocate();
    if (m_action) {
        // Cleared before the release because another holder may keep the action alive.
        m_action->m_constraintInstance = nullptr;
        m_action->removeReference();
        m_action = nullptr;
    }
}

void hkpConstraintChainInstance::addEntity(hkpEntity* entity)
{
    // Each of the first two bodies can take two references, one for its slot in the entity pair
    // and one for the chain list; later bodies take the list's alone. The body must not be null.
    const int k = m_chainedEntities.getSize();
    if (k < 2 && m_entities[k] == nullptr) {
        entity->addReference();
        m_entities[k] = entity;
    }
    entity->addReference();
    m_chainedEntities.pushBack(entity);
}

void hkpConstraintChainInstance::onEntityRemoved(hkpEntity* entity)
{
    hkpWorld* world = entity->m_world;
    if (world == nullptr) {
        return;
    }
    // Both removals share one critical section, and each is guarded so that a part already
    // detached is skipped.
    world->lockCriticalOperations();
    if (m_action && m_action->m_world) {
        world->removeAction(m_action);
    }
    if (m_owner) {
        hkpWorldOps::removeConstraintFromIsland(world, this);
    }
    world->unlockCriticalOperations();
}

hkpConstraintChainInstance* hkpConstraintChainInstance::cloneChain(const hkArray<hkpEntity*>& newEntities) const
{
    if (newEntities.getSize() != m_chainedEntities.getSize()) {
        hkError::report(hkError::MESSAGE_WARNING, 0x5B1C3A2E,
                        "Chain clone refused: the number of bodies differs from the chain's", "dynamics/constraint", 0);
        return nullptr;
    }
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(static_cast<hkpConstraintChainData*>(m_data));
    // The constructor sets PRIORITY_PSI, so the source's priority is copied over it.
    chain->m_priority = m_priority;
    for (int i = 0; i < newEntities.getSize(); ++i) {
        chain->addEntity(newEntities[i]);
    }
    return chain;
}
