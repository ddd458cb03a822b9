/*
 * Adjusts how one pair of bodies responds to contact by hanging modifier atoms (mass factors,
 * softness, surface velocity, viscosity) on the pair's contact constraint. Each setter resolves
 * the contact manager to its constraint, then gets the atom of its type from findOrCreate, so a
 * repeated call reuses that atom instead of stacking another. Values given for a named entity are
 * converted to the constraint's own entity order before they are stored. A manager that has no
 * constraint turns the call into a no-op.
 */
#include "physics/dynamics/collide/hkpResponseModifier.h"

#include <cstring>

#include "physics/base/math/hkVector4.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {

hkpConstraintInstance* constraintOf(hkpContactMgr* manager)
{
    // The cast yields null for a null manager or one outside the dynamics family; report managers
    // pass it but inherit the getContactConstraint that returns null.
    auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(manager);
    return mgr ? mgr->getContactConstraint() : nullptr;
}

// The constraint's modifier of the type; made (zeroed, sized) and added when it has none.
template <class Atom> Atom* findOrCreate(hkpConstraintInstance* c, hkpSimulationIsland* island, int type, bool& created)
{
    created = false;
    if (hkpModifierConstraintAtom* m = hkpWorldOps::findModifier(c, type)) {
        return static_cast<Atom*>(m);
    }
    // No constructor runs on this raw block, so Atom must be a type for which zeroed memory is a
    // valid start.
    void* mem = hkThreadMemory::getInstance().allocateBlock(int(sizeof(Atom)), 44);
    std::memset(mem, 0, sizeof(Atom));
    auto* atom = static_cast<Atom*>(mem);
    atom->m_type = uint16_t(type);
    atom->m_modifierAtomSize = uint16_t(sizeof(Atom));
    created = true;
    // Type and size are filled in before the atom is handed over. The setters write their
    // parameters afterwards through the returned pointer, so they rely on the constraint keeping
    // this very block.
    hkpWorldOps::addModifier(c, island, atom);
    return atom;
}

} // namespace

namespace hkpResponseModifier {

void setMassChangerModifier(hkpContactMgr* manager, hkpEntity* entity, hkpSimulationIsland* island,
                            float factorForEntity, float factorForOther)
{
    hkpConstraintInstance* c = constraintOf(manager);
    if (!c) {
        return;
    }
    // The timer starts after the null check, so the early return leaves no timer open.
    hkMonitorStream::timerBegin("TtSetMassChang");
    bool created;
    auto* atom = findOrCreate<hkpMassChangerModifierConstraintAtom>(
        c, island, hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER, created);
    // factorA belongs to the instance's first entity.
    const bool first = c->getEntityA() == entity;
    // With factors 0.5 for entity and 2 for the other, an entity that is second in the constraint
    // gives m_factorA = 2 and m_factorB = 0.5.
    atom->m_factorA = first ? factorForEntity : factorForOther;
    atom->m_factorB = first ? factorForOther : factorForEntity;
    hkMonitorStream::timerEnd("Et");
}

void setSoftContactModifier(hkpContactMgr* manager, hkpSimulationIsland* island, float tau, float maxAcceleration)
{
    hkpConstraintInstance* c = constraintOf(manager);
    if (!c) {
        return;
    }
    hkMonitorStream::timerBegin("TtSetSoftContact");
    bool created;
    auto* atom = findOrCreate<hkpSoftContactModifierConstraintAtom>(
        c, island, hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT, created);
    atom->m_tau = tau;
    atom->m_maxAcceleration = maxAcceleration;
    hkMonitorStream::timerEnd("Et");
}

// One velocity is held per pair: a call for the other entity replaces the earlier value and does
// not add to it.
void setSurfaceVelocity(hkpContactMgr* manager, hkpEntity* entity, hkpSimulationIsland* island,
                        const hkVector4& velocity)
{
    hkpConstraintInstance* c = constraintOf(manager);
    if (!c) {
        return;
    }
    hkMonitorStream::timerBegin("TtSetSurfVel");
    bool created;
    auto* atom = findOrCreate<hkpMovingSurfaceModifierConstraintAtom>(
        c, island, hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE, created);
    // The stored velocity is the second body's surface relative to the first's.
    const float sign = c->getEntityA() == entity ? -1.0f : 1.0f;
    // A velocity of (3, 0, 0, 0) on the first entity is stored with x = -3; on the second it is
    // stored unchanged.
    for (int k = 0; k < 4; ++k) {
        atom->m_velocity.v[k] = sign * velocity.v[k];
    }
    hkMonitorStream::timerEnd("Et");
}

// Needs no entity, since the pair's single atom is removed whichever body it was set for.
void clearSurfaceVelocity(hkpContactMgr* manager, hkpSimulationIsland* island)
{
    hkpConstraintInstance* c = constraintOf(manager);
    if (!c) {
        return;
    }
    hkMonitorStream::timerBegin("TtClrSurfVel");
    hkpWorldOps::removeModifier(c, island, hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    hkMonitorStream::timerEnd("Et");
}

void setSurfaceViscosity(hkpContactMgr* manager, hkpSimulationIsland* island)
{
    hkpConstraintInstance* c = constraintOf(manager);
    if (!c) {
        return;
    }
    hkMonitorStream::timerBegin("TtSetSurfVisc");
    bool created;
    // There are no parameters to write: the atom's presence is the whole setting.
    findOrCreate<hkpViscousSurfaceModifierConstraintAtom>(c, island, hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE,
                                                          created);
    hkMonitorStream::timerEnd("Et");
}

} // namespace hkpResponseModifier
