#pragma once
// Operations on jointed bodies: pivots and motors of hinge, ball-and-socket and ragdoll
// constraints, powered and limits-only copies of them, and snapping a child body onto its
// parent's pivot. Failures are warnings plus a failure result.
#include "physics/base/system/hkBaseTypes.h"

class hkpConstraintData;
class hkpConstraintInstance;
class hkpConstraintMotor;
class hkVector4;

struct hkpConstraintUtils {
    // Ball-and-socket, hinge, limited hinge and ragdoll; others warn and fail.
    static hkResult getPivotsInBodySpace(const hkpConstraintInstance* constraint, hkVector4& pivotA,
                                         hkVector4& pivotB);
    // Limited hinge: its motor; ragdoll: twist, plane, cone; others warn and fail (all null).
    static hkResult getMotors(const hkpConstraintData* data, hkpConstraintMotor*& motor0,
                              hkpConstraintMotor*& motor1, hkpConstraintMotor*& motor2);
    // A limited hinge or ragdoll copy on the same bodies driven by the motor (active or not);
    // null with two warnings for other kinds.
    static hkpConstraintInstance* makePoweredCopy(const hkpConstraintInstance* constraint, hkpConstraintMotor* motor,
                                                  bool enableMotors);
    // Limited hinge → hinge limits, ragdoll → ragdoll limits (new instance); limits kinds give the
    // instance itself with a reference added; other kinds give null.
    static hkpConstraintInstance* makeLimitsCopy(hkpConstraintInstance* constraint);
    // Moves the child (entity A) onto the parent's pivot when they are more than maxAllowedError
    // apart; true when it moved.
    static bool snapChildToPivot(hkpConstraintInstance* constraint, float maxAllowedError, float fixupFactor);
};
