#pragma once
// The stages around the schema passes of a solve: gravity before the first substep, velocity
// integration after every substep (for pipelines that run them as separate stages over ranges
// of accumulators), and the export that turns element temps and sum velocities into the
// constraints' solver results and collects the contacts whose impulse reached its limit.
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpJacobianSchema.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpConstraintInstance;

// A contact point whose accumulated impulse reached its limit. Laid out natively; the export
// writes these records from byte 16 of the schema area, after the count in its first word.
struct hkpImpulseLimitBreach {
    uint32_t m_solverId;  // 0
    hkpConstraintInstance* m_constraintInstance;
    void* m_properties;  // the point's properties (their first two floats are its solver result)
};
static_assert(sizeof(hkpImpulseLimitBreach) == 24, "native breach record");

// Clears the sum velocities and adds one substep of gravity to dynamic bodies, from `first` up
// to `end` (or to the end marker when `end` is null).
void hkpApplyGravity(const hkpSolverInfo& info, hkpBodyAccumulator* first, const hkpBodyAccumulator* end = nullptr);

// Rest test, validity repair and the substep's fold into the sum velocities, over the same kind
// of range. Returns 1; isLastSubstep is set when substep >= numSubsteps - 1.
int hkpIntegrateVelocities(const hkpSolverInfo& info, int substep, hkpBodyAccumulator* first,
                           const hkpBodyAccumulator* end, uint8_t& isLastSubstep);

// The per-accumulator fold without the rest test, with the gravity and the four-lane last-substep
// scale passed in.
void hkpIntegrateAccumulatorVelocity(hkpBodyAccumulator& acc, const hkpSolverInfo& info, const hkVector4& gravity,
                                     const hkVector4& lastScale, bool isLastSubstep);

// Walks the schema stream once more after the last substep: writes every row's solver result
// (impulse and residual), the manifolds' friction results and the motors' collected targets,
// then the breach count into the first word of the schema area and the breach records from
// byte 16. `headers` resolves the headers' solver-result and constraint entries (null: no
// results anywhere). Returns the number of breaches.
int hkpExportSolverResults(const hkpSolverInfo& info, const float* temps, void* schemas,
                           hkpBodyAccumulator* accumulators, const hkpJacobianHeaderTable* headers);
