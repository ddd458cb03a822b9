#pragma once
// Deep copies of the motorised joint kinds (limited hinge, prismatic, ragdoll) with clones of
// their motors, so that a cloned constraint can drive its motors apart from the original.
class hkpConstraintData;

namespace hkpConstraintDataCloningUtil {

// A new data (reference count 1) holding clones of the source's motors, or null for a kind that
// is shared rather than copied. The source and its motors are left as they are.
hkpConstraintData* cloneConstraintDataWithMotors(const hkpConstraintData* data);

} // namespace hkpConstraintDataCloningUtil
