/*
 * Picks the row solver for one jacobian record from its type number and runs it on the two body
 * accumulators and the record's temps. The type alone decides how the untyped pointer is read, so
 * type and record must agree. The result says whether the type was a row record, not whether an
 * impulse was applied.
 */
#include "physics/solver/hkpSolverRows.h"

namespace hkpSolverRows {

bool solveRecord(int type, const void* p, const hkpSolverInfo& info, const hkpSolverPassInfo& pass,
                 hkpBodyAccumulator& a, hkpBodyAccumulator& b, float* t)
{
    // The temps must suit the type: a bilateral row touches t[0] alone, while 3D friction writes
    // up to t[3].
    switch (type) {
    case SCHEMA_1D_BILATERAL:
        solveBilateral(*static_cast<const Bilateral*>(p), a, b, t);
        return true;
    case SCHEMA_1D_BILATERAL_USER_TAU:
        solveUserTau(*static_cast<const BilateralUserTau*>(p), info, a, b, t);
        return true;
    case SCHEMA_1D_LINEAR_LIMIT:
        solveLinearLimit(*static_cast<const LinearLimit*>(p), a, b, t);
        return true;
    case SCHEMA_1D_FRICTION:
        solveFriction(*static_cast<const Friction*>(p), a, b, t);
        return true;
    case SCHEMA_1D_LINEAR_MOTOR:
        solveMotor(*static_cast<const LinearMotor*>(p), info, pass, a, b, t);
        return true;
    case SCHEMA_1D_PULLEY:
        solvePulley(*static_cast<const Pulley*>(p), a, b, t);
        return true;
    case SCHEMA_1D_ANGULAR:
        solveAngular(*static_cast<const Angular*>(p), a, b, t);
        return true;
    case SCHEMA_1D_ANGULAR_LIMIT:
        solveAngularLimit(*static_cast<const AngularLimit*>(p), info, a, b, t);
        return true;
    case SCHEMA_1D_ANGULAR_FRICTION:
        solveAngularFriction(*static_cast<const AngularFriction*>(p), a, b, t);
        return true;
    case SCHEMA_1D_ANGULAR_MOTOR:
        solveMotor(*static_cast<const AngularMotor*>(p), info, pass, a, b, t);
        return true;
    case SCHEMA_SINGLE_CONTACT:
    case SCHEMA_SINGLE_CONTACT_B:
        solveSingleContact(*static_cast<const SingleContact*>(p), a, b, t);
        return true;
    // Same record layout as the plain contact, but the w of m_angularB is read as a ceiling on the
    // total in t[0]: with 4 in t[0], a ceiling of 5 and a new impulse of 3, just 1 is applied.
    case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE:
    case SCHEMA_SINGLE_CONTACT_MAX_IMPULSE_B:
        solveSingleContactMaxImpulse(*static_cast<const SingleContact*>(p), a, b, t);
        return true;
    case SCHEMA_PAIR_CONTACT:
    case SCHEMA_PAIR_CONTACT_B:
        solvePairContact(*static_cast<const PairContact*>(p), a, b, t);
        return true;
    case SCHEMA_2D_FRICTION:
        solveFriction2d(*static_cast<const Friction2d*>(p), a, b, t);
        return true;
    case SCHEMA_3D_FRICTION:
        solveFriction3d(*static_cast<const Friction3d*>(p), a, b, t);
        return true;
    default:
        return false;
    }
}

} // namespace hkpSolverRows
