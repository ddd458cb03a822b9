#pragma once
// Advances motions by one step: the transform step shared by every routine, the velocity limits
// and the deactivation sampling that counts how long a body has been still.
#include "physics/base/math/hkQuaternion.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpEntity;
class hkpMotion;
struct hkpBodyAccumulator;

namespace hkRigidMotionUtil {
// After a solve: writes the solved velocities back from the accumulators (one per entity, in
// order), integrates, clamps and samples. Same result rule as integrateSingleObjects.
int integrateMotions(const hkpSolverInfo& solverInfo, const hkpStepTimes& stepTimes,
                     const hkpBodyAccumulator* accumulators, hkpEntity* const* entities, int count);
// Islands without constraints: gravity (per step) and damping, then the transform step and
// sampling. Fixed motions are skipped. Returns the smallest, over the entities, of the larger of
// the two inactive-frame counts (0x7FFFFFFF for none).
int integrateSingleObjects(const hkpSolverInfo& solverInfo, const hkpStepTimes& stepTimes,
                           const hkVector4& gravityPerStep, hkpEntity* const* entities, int count);
// The transform step from the motions' current velocities only.
void integrateTransforms(const hkpStepTimes& stepTimes, hkpEntity* const* entities, int count);
// Whether no entity moves faster than the largest velocity measure recorded by its samples.
bool canIslandSleep(hkpEntity* const* entities, int count);
// r^2 |angular velocity|^2 + |linear velocity|^2.
float velocityMeasure(const hkpMotion& motion, float r);

// The pieces, for the solver's integration and for tests.
// Replaces a pair with a non-number or a component of magnitude 1e6 or more by (1, 0, 0, 0) each.
bool checkAndFixVelocities(hkVector4& linear, hkVector4& angular);
// Moves the swept transform one step with these velocities (limited in place).
void transformStep(hkpMotion& motion, const hkpStepTimes& stepTimes, hkVector4& linear, hkVector4& angular);
// Clamps the stored velocities to the motion's limits (rad/s for the angular one).
void clampVelocities(hkpMotion& motion);
// Samples the motion when its cycle says so; returns the larger of its two counts.
int sampleDeactivation(hkpMotion& motion, const hkpSolverInfo& solverInfo);
} // namespace hkRigidMotionUtil
