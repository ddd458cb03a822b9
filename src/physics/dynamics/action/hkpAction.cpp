/*
 * Keeps an action's entity references and its links in the world in step. Constructors count the
 * entities given and destructors release them; a null entity is accepted by both. Changing an
 * entity while the action is in a world also moves the world's attachment from the old entity to
 * the new one.
 */
#include "physics/dynamics/action/hkpAction.h"

#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"

void hkpAction::onEntityRemoved(hkpEntity*)
{
    // An action that is in no world has nothing to be removed from.
    if (m_world) {
        m_world->removeAction(this);
    }
}

hkpUnaryAction::hkpUnaryAction(hkpEntity* entity, uint64_t userData) : hkpAction(userData), m_entity(entity)
{
    if (m_entity) {
        m_entity->addReference();
    }
}

hkpUnaryAction::~hkpUnaryAction()
{
    if (m_entity) {
        m_entity->removeReference();
        m_entity = nullptr;
    }
}

void hkpUnaryAction::assignEntity(hkpEntity* entity)
{
    if (m_entity) {
        if (m_world) {
            // Detaching comes before the release, since dropping the reference may destroy the
            // entity that the world still has to unlink.
            m_world->detachActionFromEntity(this, m_entity);
        }
        m_entity->removeReference();
        m_entity = nullptr;
    }
    // Null is a valid argument: the old entity is let go and the action is left without one.
    if (!entity) {
        return;
    }
    m_entity = entity;
    m_entity->addReference();
    if (m_world) {
        m_world->attachActionToEntity(this, m_entity);
    }
}

hkpBinaryAction::hkpBinaryAction(hkpEntity* entityA, hkpEntity* entityB, uint64_t userData)
    : hkpAction(userData), m_entityA(entityA), m_entityB(entityB)
{
    if (m_entityA) {
        m_entityA->addReference();
    }
    if (m_entityB) {
        m_entityB->addReference();
    }
}

hkpBinaryAction::~hkpBinaryAction()
{
    if (m_entityA) {
        m_entityA->removeReference();
        m_entityA = nullptr;
    }
    if (m_entityB) {
        m_entityB->removeReference();
        m_entityB = nullptr;
    }
}

void hkpBinaryAction::assign(hkpEntity*& slot, hkpEntity* entity)
{
    // slot refers to m_entityA or m_entityB itself, so writing to it updates the member, and the
    // other entity's attachment is not touched.
    if (slot) {
        if (m_world) {
            m_world->detachActionFromEntity(this, slot);
        }
        slot->removeReference();
        slot = nullptr;
    }
    if (!entity) {
        return;
    }
    slot = entity;
    slot->addReference();
    if (m_world) {
        m_world->attachActionToEntity(this, slot);
    }
}

void hkpBinaryAction::assignEntityA(hkpEntity* entity)
{
    assign(m_entityA, entity);
}

void hkpBinaryAction::assignEntityB(hkpEntity* entity)
{
    assign(m_entityB, entity);
}
