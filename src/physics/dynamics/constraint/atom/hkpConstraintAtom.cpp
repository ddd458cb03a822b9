/*
 * Works out how much solver memory a constraint's atom list needs and applies the modifiers
 * stacked above such a list. A list is stepped through by atom type, with one table giving each
 * type's solver cost and another its byte size, so the two must agree on the types a list may
 * hold. Modifiers form a chain through their child pointers that ends at the plain list, and each
 * adjusts totals already gathered from it. During a collision response a modifier is called twice,
 * before and after the velocities change, with the same normal and saved record both times.
 */
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

namespace {

// Both warnings of the list walk share this id; only their message text tells them apart.
constexpr int ERROR_ID_ATOM_WALK = 0x3b2c1a20;

// The schema bytes, solver results and element temps an atom of a plain list produces.
struct AtomFigures {
    int schemaBytes;
    int results;
    int temps;
};

// The enabled flags are not consulted: a disabled limit, friction or motor counts in full, so
// switching one on or off leaves the figures unchanged.
AtomFigures figuresOf(const hkpConstraintAtom* atom)
{
    switch (atom->m_type) {
    case hkpConstraintAtom::TYPE_BALL_SOCKET:
        return {144, 3, 3};
    case hkpConstraintAtom::TYPE_STIFF_SPRING:
    case hkpConstraintAtom::TYPE_LIN:
        return {48, 1, 1};
    case hkpConstraintAtom::TYPE_LIN_SOFT:
    case hkpConstraintAtom::TYPE_LIN_LIMIT:
        return {64, 1, 1};
    case hkpConstraintAtom::TYPE_LIN_FRICTION:
        return {64, 1, 2};
    case hkpConstraintAtom::TYPE_LIN_MOTOR:
        return {80, 1, 3};
    case hkpConstraintAtom::TYPE_2D_ANG:
        return {96, 2, 2};
    // Cost scales with the axis count stored in the atom: two constrained axes give 96 bytes, 2
    // results and 2 temps, the same as a 2D angular atom.
    case hkpConstraintAtom::TYPE_ANG: {
        const int n = reinterpret_cast<const hkpAngConstraintAtom*>(atom)->m_numConstrainedAxes;
        return {48 * n, n, n};
    }
    case hkpConstraintAtom::TYPE_ANG_LIMIT:
    case hkpConstraintAtom::TYPE_TWIST_LIMIT:
    case hkpConstraintAtom::TYPE_CONE_LIMIT:
        return {48, 1, 1};
    // Friction takes two temps per axis but one result: three axes give 144 bytes, 3 results and 6
    // temps.
    case hkpConstraintAtom::TYPE_ANG_FRICTION: {
        const int n = reinterpret_cast<const hkpAngFrictionConstraintAtom*>(atom)->m_numFrictionAxes;
        return {48 * n, n, 2 * n};
    }
    case hkpConstraintAtom::TYPE_ANG_MOTOR:
        return {64, 1, 3};
    case hkpConstraintAtom::TYPE_RAGDOLL_MOTOR:
        return {192, 3, 9};
    case hkpConstraintAtom::TYPE_PULLEY:
        return {64, 1, 1};
    // Atoms that only set frames or overwrite a pivot land here: they take up room in the list but
    // add nothing to the totals.
    default:
        return {0, 0, 0};
    }
}

// The atom stores a plain function pointer, which cannot hold a member function, so this adapter
// turns the call into one on the data object and passes schemaOut through for it to advance.
void buildThroughData(hkpConstraintData* data, const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    data->buildJacobian(in, schemaOut);
}

} // namespace

// Writes every field, so it works on raw storage as well as on a loaded atom whose function
// pointer has to be set again. The data pointer is stored as is and must stay valid as long as the
// atom is used.
void hkpBridgeConstraintAtom::init(hkpConstraintData* data)
{
    m_type = hkpConstraintAtom::TYPE_BRIDGE;
    m_buildJacobianFunc = buildThroughData;
    m_constraintData = data;
}

// Sizes come from sizeof so that a walk follows the native layout, pointers and tail padding
// included. A new type that may appear in a list needs a case here: with a size of 0 the walk in
// hkpCollectAtomInfo would stay on the same atom for ever.
int hkpConstraintAtom::getAtomSize(int type)
{
    switch (type) {
    case TYPE_BRIDGE:
        return int(sizeof(hkpBridgeConstraintAtom));
    case TYPE_SET_LOCAL_TRANSFORMS:
        return int(sizeof(hkpSetLocalTransformsConstraintAtom));
    case TYPE_SET_LOCAL_TRANSLATIONS:
        return int(sizeof(hkpSetLocalTranslationsConstraintAtom));
    case TYPE_SET_LOCAL_ROTATIONS:
        return int(sizeof(hkpSetLocalRotationsConstraintAtom));
    case TYPE_BALL_SOCKET:
        return int(sizeof(hkpBallSocketConstraintAtom));
    case TYPE_STIFF_SPRING:
        return int(sizeof(hkpStiffSpringConstraintAtom));
    case TYPE_LIN:
        return int(sizeof(hkpLinConstraintAtom));
    case TYPE_LIN_SOFT:
        return int(sizeof(hkpLinSoftConstraintAtom));
    case TYPE_LIN_LIMIT:
        return int(sizeof(hkpLinLimitConstraintAtom));
    case TYPE_LIN_FRICTION:
        return int(sizeof(hkpLinFrictionConstraintAtom));
    case TYPE_LIN_MOTOR:
        return int(sizeof(hkpLinMotorConstraintAtom));
    case TYPE_2D_ANG:
        return int(sizeof(hkp2dAngConstraintAtom));
    case TYPE_ANG:
        return int(sizeof(hkpAngConstraintAtom));
    case TYPE_ANG_LIMIT:
        return int(sizeof(hkpAngLimitConstraintAtom));
    case TYPE_TWIST_LIMIT:
        return int(sizeof(hkpTwistLimitConstraintAtom));
    case TYPE_CONE_LIMIT:
        return int(sizeof(hkpConeLimitConstraintAtom));
    case TYPE_ANG_FRICTION:
        return int(sizeof(hkpAngFrictionConstraintAtom));
    case TYPE_ANG_MOTOR:
        return int(sizeof(hkpAngMotorConstraintAtom));
    case TYPE_RAGDOLL_MOTOR:
        return int(sizeof(hkpRagdollMotorConstraintAtom));
    case TYPE_PULLEY:
        return int(sizeof(hkpPulleyConstraintAtom));
    case TYPE_OVERWRITE_PIVOT:
        return int(sizeof(hkpOverwritePivotConstraintAtom));
    case TYPE_MODIFIER_SOFT_CONTACT:
        return int(sizeof(hkpSoftContactModifierConstraintAtom));
    case TYPE_MODIFIER_MASS_CHANGER:
        return int(sizeof(hkpMassChangerModifierConstraintAtom));
    case TYPE_MODIFIER_VISCOUS_SURFACE:
        return int(sizeof(hkpViscousSurfaceModifierConstraintAtom));
    case TYPE_MODIFIER_MOVING_SURFACE:
        return int(sizeof(hkpMovingSurfaceModifierConstraintAtom));
    case TYPE_MODIFIER_IGNORE_CONSTRAINT:
        return int(sizeof(hkpIgnoreModifierConstraintAtom));
    default:
        return 0;
    }
}

const uint8_t* hkpConstraintAtom::skipPadding(const uint8_t* p, const uint8_t* end)
{
    // The bound is tested before the type is read, so a list ending in padding yields end without
    // a read past it. A 2-byte ball socket at offset 0 followed by a 16-byte aligned atom leaves
    // 14 zero bytes, which is seven steps.
    while (p < end && reinterpret_cast<const hkpConstraintAtom*>(p)->m_type == TYPE_INVALID) {
        p += 2;
    }
    return p;
}

void hkpSimpleContactConstraintAtom::updatePropertiesStriding()
{
    // One user data for A and two for B give 4 * 8 = 32 bytes. The result is kept in a byte, so
    // both counts together may reach 58 (252 bytes) at most. Call this again whenever either count
    // changes.
    m_contactPointPropertiesStriding =
        uint8_t(4 * (int(m_numUserDatasForBodyA) + int(m_numUserDatasForBodyB) + 5));
}

void hkpCollectAtomInfo(const void* atoms, int sizeOfAllAtoms, hkpConstraintAtomListInfo& info)
{
    info.m_atoms = atoms;
    info.m_sizeOfAllAtoms = sizeOfAllAtoms;
    info.m_maxSizeOfSchema = 0;
    // Every list starts from 16 schema bytes, so even an empty or null one reports 16 with no
    // results or temps. All fields are reset first, which lets a caller reuse the same info.
    info.m_sizeOfSchemas = 16;
    info.m_numSolverResults = 0;
    info.m_numSolverElemTemps = 0;
    if (atoms == nullptr || sizeOfAllAtoms <= 0) {
        return;
    }
    const auto* first = static_cast<const hkpConstraintAtom*>(atoms);
    if (first->m_type == hkpConstraintAtom::TYPE_CONTACT) {
        const int n = static_cast<const hkpSimpleContactConstraintAtom*>(atoms)->m_numContactPoints;
        // Points are costed in pairs, with an odd one left over at 48 bytes. One point gives s =
        // 192, three give 112 + 48 + 144 = 304.
        const int s = (n / 2) * 112 + (n % 2) * 48 + 144;
        // From two points on, 32 more bytes, one more result and one more temp are counted: two
        // points give 288 bytes, 5 results and 6 temps, while one point gives 192, 3 and 4. The
        // maximum includes the 32 bytes in both branches.
        if (n >= 2) {
            info.m_sizeOfSchemas = s + 32;
            info.m_maxSizeOfSchema = s + 32;
            info.m_numSolverResults = n + 3;
            info.m_numSolverElemTemps = n + 4;
        } else {
            info.m_sizeOfSchemas = s;
            info.m_maxSizeOfSchema = s + 32;
            info.m_numSolverResults = n + 2;
            info.m_numSolverElemTemps = n + 3;
        }
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(atoms);
    const uint8_t* end = p + sizeOfAllAtoms;
    while (p < end) {
        const auto* atom = reinterpret_cast<const hkpConstraintAtom*>(p);
        const int type = atom->m_type;
        if (type == hkpConstraintAtom::TYPE_INVALID) {
            p = hkpConstraintAtom::skipPadding(p, end);
            continue;
        }
        // A bridge or modifier ends the walk quietly, and the totals keep what was added before
        // it. A lone bridge therefore reports just the 16 starting bytes. Only a type beyond the
        // last modifier is worth a warning.
        if (type == hkpConstraintAtom::TYPE_BRIDGE || type >= hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT) {
            if (type > hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT) {
                hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_ATOM_WALK,
                                "atom list holds a type past the enumeration: walk stopped", __FILE__, __LINE__);
            }
            return;
        }
        // A contact atom is accepted only at the head of a list, handled above. It has no fixed
        // size to step by, so the walk cannot go on past it.
        if (type == hkpConstraintAtom::TYPE_CONTACT) {
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_ATOM_WALK,
                            "contact atom inside an atom list: walk stopped", __FILE__, __LINE__);
            return;
        }
        const AtomFigures f = figuresOf(atom);
        info.m_sizeOfSchemas += f.schemaBytes;
        info.m_numSolverResults += f.results;
        info.m_numSolverElemTemps += f.temps;
        // Only types 2 to 21 get this far, and each has a non-zero size, so the walk always
        // advances. A set-local-transforms atom followed by a ball socket steps 144 bytes, then 2,
        // and totals 16 + 144 = 160 schema bytes, 3 results and 3 temps.
        p += hkpConstraintAtom::getAtomSize(type);
    }
}

const hkpConstraintAtom* hkpModifierConstraintAtom::getConstraintAtoms(int& sizeOut) const
{
    const hkpModifierConstraintAtom* m = this;
    for (;;) {
        const hkpConstraintAtom* child = m->m_child;
        // The size is overwritten at each level, so the caller ends up with the one stored in the
        // innermost modifier, which measures the plain list and not a modifier. The returned
        // pointer is null if that modifier has no child.
        sizeOut = m->m_childSize;
        if (child == nullptr || !child->isModifierType()) {
            return child;
        }
        m = reinterpret_cast<const hkpModifierConstraintAtom*>(child);
    }
}

void hkpIgnoreModifierConstraintAtom::removeChildInfo(hkpConstraintInfo& info) const
{
    int size = 0;
    const hkpConstraintAtom* atoms = getConstraintAtoms(size);
    if (atoms == nullptr || atoms->m_type == hkpConstraintAtom::TYPE_CONTACT ||
        atoms->m_type == hkpConstraintAtom::TYPE_BRIDGE) {
        return;
    }
    // The list is measured afresh and subtracted, its 16 starting bytes included, so info must
    // already contain this list's figures. The maximum schema size is left alone, as are the bytes
    // added by other modifiers in the chain.
    hkpConstraintAtomListInfo child;
    hkpCollectAtomInfo(atoms, size, child);
    info.m_sizeOfSchemas -= child.m_sizeOfSchemas;
    info.m_numSolverResults -= child.m_numSolverResults;
    info.m_numSolverElemTemps -= child.m_numSolverElemTemps;
}

int hkpModifierConstraintAtom::addToConstraintInfo(hkpConstraintInfo& info) const
{
    switch (m_type) {
    case hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
    case hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE:
        return hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
    case hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER:
    case hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE:
        // These two modifiers need 80 schema bytes of their own but no further results or temps.
        info.m_sizeOfSchemas += 80;
        return hkpConstraintAtom::CALLBACK_REQUEST_NONE;
    case hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT:
        static_cast<const hkpIgnoreModifierConstraintAtom*>(this)->removeChildInfo(info);
        return hkpConstraintAtom::CALLBACK_REQUEST_NONE;
    default:
        return hkpConstraintAtom::CALLBACK_REQUEST_NONE;
    }
}

int hkpModifierConstraintAtom::addChainToConstraintInfo(const hkpModifierConstraintAtom* first,
                                                        hkpConstraintInfo& info)
{
    int request = 0;
    const hkpModifierConstraintAtom* m = first;
    // The test also covers the first atom, so a chain that is null or starts directly with a plain
    // list returns 0 and leaves info untouched. A soft contact above a mass changer adds 80 bytes
    // and returns the setup request of the former.
    while (m != nullptr && reinterpret_cast<const hkpConstraintAtom*>(m)->isModifierType()) {
        request |= m->addToConstraintInfo(info);
        m = reinterpret_cast<const hkpModifierConstraintAtom*>(m->m_child);
    }
    return request;
}

namespace {

// The surface velocity's part along the contact plane: v - (n . v) n over all four lanes.
hkVector4 tangentialSurfaceVelocity(const hkVector4& v, const hkVector4& n)
{
    // The normal must have unit length for the whole normal part to cancel. With n = (0, 1, 0) and
    // v = (2, 3, 0), e is 3 and the result is (2, 0, 0).
    const float e = n.dot3(v);
    hkVector4 r;
    for (int k = 0; k < 4; ++k) {
        r.v[k] = v.v[k] - e * n.v[k];
    }
    return r;
}

} // namespace

void hkpModifierCollisionResponseBegin(const hkpModifierConstraintAtom& modifier, const hkVector4& normal,
                                       hkpModifierResponseMass& massA, hkpModifierResponseVelocity& velocityA,
                                       hkpModifierResponseMass& massB, hkpModifierResponseVelocity& velocityB,
                                       hkpModifierResponseSaved& saved)
{
    switch (modifier.m_type) {
    // The saved record is written for a soft contact only; for other modifiers it keeps whatever
    // it held, and the end callback does not read it.
    case hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
        saved.m_velocityA = velocityA;
        saved.m_velocityB = velocityB;
        break;
    case hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER: {
        const auto& m = static_cast<const hkpMassChangerModifierConstraintAtom&>(modifier);
        // The factors scale inverse values: 2 makes a body respond as if half as heavy, 0 as if
        // immovable. The end callback receives no masses, so the scaling stays in the caller's
        // records.
        massA.m_inverseMass *= m.m_factorA;
        massA.m_inverseInertiaWorld.mul(m.m_factorA);
        massB.m_inverseMass *= m.m_factorB;
        massB.m_inverseInertiaWorld.mul(m.m_factorB);
        break;
    }
    case hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE: {
        const auto& m = static_cast<const hkpMovingSurfaceModifierConstraintAtom&>(modifier);
        // Body B carries the surface motion while the response is computed, so the contact sees
        // the surface sliding. Just the part along the contact plane is added, which keeps the
        // approach speed along the normal unchanged.
        velocityB.m_linearVelocity.add4(tangentialSurfaceVelocity(m.m_velocity, normal));
        break;
    }
    default:
        break;
    }
}

void hkpModifierCollisionResponseEnd(const hkpModifierConstraintAtom& modifier, const hkVector4& normal,
                                     hkpModifierResponseVelocity& velocityA, hkpModifierResponseVelocity& velocityB,
                                     const hkpModifierResponseSaved& saved)
{
    switch (modifier.m_type) {
    case hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT: {
        const float tau = static_cast<const hkpSoftContactModifierConstraintAtom&>(modifier).m_tau;
        hkpModifierResponseVelocity* now[2] = {&velocityA, &velocityB};
        const hkpModifierResponseVelocity* before[2] = {&saved.m_velocityA, &saved.m_velocityB};
        for (int body = 0; body < 2; ++body) {
            hkVector4* v[2] = {&now[body]->m_linearVelocity, &now[body]->m_angularVelocity};
            const hkVector4* s[2] = {&before[body]->m_linearVelocity, &before[body]->m_angularVelocity};
            for (int j = 0; j < 2; ++j) {
                for (int k = 0; k < 4; ++k) {
                    // Blends the response's outcome with the saved velocity: tau 1 keeps the
                    // outcome, tau 0 restores the old value. With tau 0.25, a component that went
                    // from 4 to 0 ends at 0.25 * 0 + 0.75 * 4 = 3.
                    v[j]->v[k] = tau * v[j]->v[k] + (1.0f - tau) * s[j]->v[k];
                }
            }
        }
        break;
    }
    case hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE: {
        const auto& m = static_cast<const hkpMovingSurfaceModifierConstraintAtom&>(modifier);
        // Takes out exactly what the begin callback added, leaving B with only the change from the
        // response. This needs the same normal and surface velocity as at begin; otherwise a
        // remainder would stay in B's motion.
        velocityB.m_linearVelocity.sub4(tangentialSurfaceVelocity(m.m_velocity, normal));
        break;
    }
    default:
        break;
    }
}
