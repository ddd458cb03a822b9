/*
 * Picks a copy routine by the data's type and pairs it with a small function that tells where that
 * kind keeps its motor pointers. One template then does the copying for all three kinds.
 */
#include "physics/dynamics/constraint/hkpConstraintDataCloningUtil.h"

#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

namespace {

// The atoms copied over; each motor the copy refers to becomes a clone of its own.
template <class T>
hkpConstraintData* copyWithMotors(const hkpConstraintData* source, hkpConstraintMotor** (*motorsOf)(T&, int&))
{
    // The cast is unchecked, so T must match the type reported by getType, as the switch below
    // ensures.
    const T& from = *static_cast<const T*>(source);
    T* copy = hkCreateObject<T>();
    // After this assignment the copy's slots still point at the source's motors, and the loop
    // replaces them. Empty slots stay null, and a motor used in three slots becomes three separate
    // clones.
    copy->m_atoms = from.m_atoms;
    copy->m_userData = from.m_userData;
    int count = 0;
    hkpConstraintMotor** motors = motorsOf(*copy, count);
    for (int i = 0; i < count; ++i) {
        if (motors[i]) {
            motors[i] = motors[i]->clone();
        }
    }
    return copy;
}

hkpConstraintMotor** hingeMotors(hkpLimitedHingeConstraintData& d, int& count)
{
    count = 1;
    // The address of a single pointer serves as an array of length 1.
    return &d.m_atoms.m_angMotor.m_motor;
}

hkpConstraintMotor** prismaticMotors(hkpPrismaticConstraintData& d, int& count)
{
    count = 1;
    return &d.m_atoms.m_motor.m_motor;
}

hkpConstraintMotor** ragdollMotors(hkpRagdollConstraintData& d, int& count)
{
    count = 3;
    return d.m_atoms.m_ragdollMotors.m_motors;
}

} // namespace

namespace hkpConstraintDataCloningUtil {

hkpConstraintData* cloneConstraintDataWithMotors(const hkpConstraintData* data)
{
    if (data == nullptr) {
        return nullptr;
    }
    switch (data->getType()) {
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE:
        return copyWithMotors<hkpLimitedHingeConstraintData>(data, hingeMotors);
    case hkpConstraintData::CONSTRAINT_TYPE_PRISMATIC:
        return copyWithMotors<hkpPrismaticConstraintData>(data, prismaticMotors);
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL:
        return copyWithMotors<hkpRagdollConstraintData>(data, ragdollMotors);
    default:
        // For other kinds hkpConstraintInstance::clone takes null as the sign to share the source
        // data.
        return nullptr;
    }
}

} // namespace hkpConstraintDataCloningUtil
