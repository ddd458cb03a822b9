/*
 * Binds a constraint data to two entities and manages what the binding holds: references on the
 * entities and the data, and a chain of modifier blocks. It also finds the island, clones the
 * binding, and fills an empty end with the world's fixed body or empties it again.
 */
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"

#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintDataCloningUtil.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

void hkpConstraintData::initRuntime(hkpConstraintInstance*, void* runtime, int size) const
{
    if (runtime && size > 0) {
        std::memset(runtime, 0, size_t(size));
    }
}

void hkpConstraintData::buildJacobian(const hkpJacobianBuildInput&, uint8_t**) {}

hkpConstraintInstance::hkpConstraintInstance(hkpEntity* a, hkpEntity* b, hkpConstraintData* data,
                                             ConstraintPriority priority)
    : m_data(data), m_entities{a, b}, m_priority(priority)
{
    // Either entity and the data may be null. The destructor mirrors these checks, so references
    // stay balanced.
    if (a) {
        a->addReference();
    }
    if (b) {
        b->addReference();
    }
    if (data) {
        data->addReference();
    }
}

hkpConstraintInstance::hkpConstraintInstance(ConstraintPriority priority) : m_priority(priority) {}

hkpConstraintInstance::~hkpConstraintInstance()
{
    // The modifier blocks belong to the instance.
    auto* m = static_cast<hkpConstraintAtom*>(m_constraintModifiers);
    // The chain is followed only while it consists of modifiers; an ordinary atom at its end is
    // not freed here.
    while (m && m->isModifierType()) {
        auto* modifier = reinterpret_cast<hkpModifierConstraintAtom*>(m);
        // Read before the block is freed, since the link lies inside it.
        hkpConstraintAtom* next = modifier->m_child;
        hkThreadMemory::getInstance().deallocateBlock(modifier, modifier->m_modifierAtomSize, 44);
        m = next;
    }
    m_constraintModifiers = nullptr;
    for (hkpEntity*& e : m_entities) {
        if (e) {
            e->removeReference();
            e = nullptr;
        }
    }
    if (m_data) {
        m_data->removeReference();
        m_data = nullptr;
    }
}

void hkpConstraintInstance::onEntityRemoved(hkpEntity* entity)
{
    // A constraint without an owner, or an entity outside a world, has nothing to be taken out of.
    if (m_owner && entity->m_world) {
        hkpWorldOps::removeConstraintFromIsland(entity->m_world, this);
    }
}

hkpSimulationIsland* hkpConstraintInstance::getSimulationIsland() const
{
    // A fixed or missing first entity is passed over in favour of the second, whose island is
    // returned even if that one is fixed too.
    if (m_entities[0] && !m_entities[0]->isFixed()) {
        return m_entities[0]->getSimulationIsland();
    }
    return m_entities[1] ? m_entities[1]->getSimulationIsland() : nullptr;
}

void hkpConstraintInstance::setPriority(ConstraintPriority priority)
{
    m_priority = priority;
    if (m_internal) {
        // The internal record keeps its own copy of the priority, so both must change together.
        m_internal->m_priority = priority;
    }
}

hkpConstraintInstance* hkpConstraintInstance::clone(hkpEntity* newEntityA, hkpEntity* newEntityB,
                                                    CloningMode mode) const
{
    hkpConstraintData* copy = nullptr;
    if (mode == CLONE_DATAS_WITH_MOTORS) {
        copy = hkpConstraintDataCloningUtil::cloneConstraintDataWithMotors(m_data);
    }
    // Only the data and the priority are handed on, so modifiers stay with this instance.
    hkpConstraintInstance* instance =
        hkCreateObject<hkpConstraintInstance>(newEntityA, newEntityB, copy ? copy : m_data, ConstraintPriority(m_priority));
    if (copy) {
        // The copy starts with a count of 1 and the constructor makes it 2; this leaves the
        // instance as sole holder.
        copy->removeReference();  // the instance holds it now
    }
    return instance;
}

void hkpConstraintInstance::substituteFixedBodyForNulls()
{
    for (int i = 0; i < 2; ++i) {
        hkpEntity* other = m_entities[1 - i];
        // With {A, null} the second end gets the fixed body of A's world. With both ends null
        // there is no world to ask, and nothing changes.
        if (!m_entities[i] && other && other->m_world) {
            m_entities[i] = other->m_world->getFixedRigidBody();
            m_entities[i]->addReference();
        }
    }
}

void hkpConstraintInstance::releaseFixedBodySubstitutes(hkpWorld* world)
{
    for (hkpEntity*& e : m_entities) {
        // The match is by pointer, so pass the world whose fixed body was put in; releasing it
        // gives back the reference taken by the substitution.
        if (e && e == world->getFixedRigidBody()) {
            e->removeReference();
            e = nullptr;
        }
    }
}
