#pragma once
// One contact point resolved on its own, written straight into the two bodies: a new manifold
// point with a bounce worth resolving (on the bodies' solver accumulators, while an island
// integrates) and a time-of-impact contact (on the bodies' motions at the impact). Both build a
// one-point contact frame, let the contact's modifiers adjust the bodies, solve the point in
// closed form and write the new velocities back.
#include "physics/solver/hkpSingleContactSolver.h"

class hkpConstraintInstance;
class hkpContactMgr;
class hkpEntity;
class hkpMotion;
class hkpSimpleContactConstraintData;
struct hkContactPoint;

namespace hkpSingleContactResponse {

// n and two tangents: t from the two largest components of n (unit length; a zero normal gives
// zero tangents), b = n x t.
void buildContactFrame(const hkVector4& normal, hkpSingleContactFrame& out);

// The manifold entry point: returns the impulse.
float solveForNewPoint(hkpSimpleContactConstraintData* contactData, const hkContactPoint& point,
                       hkpSingleContactParams& params, hkpEntity* entityA, hkpEntity* entityB,
                       hkpBodyAccumulator* accumulatorA, hkpBodyAccumulator* accumulatorB);

// The time-of-impact entry point: out[0] the impulse, out[1] and out[2] the normal velocities of
// (A's path, B's new) and (A's new, B's path). The modifiers of the constraint (when given)
// adjust the bodies around the solve.
void solveAtToi(const hkContactPoint& point, float time, hkpSingleContactParams& params, hkpMotion* motionA,
                hkpMotion* motionB, hkpConstraintInstance* constraint, float out[3]);

} // namespace hkpSingleContactResponse
