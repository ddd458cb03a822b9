#pragma once
// The solver step loop: walks an island's jacobian schema stream over its body accumulators,
// pass after pass, and (in the complete form) integrates the accumulators over the substeps:
// gravity, the sum velocities that later integrate the motions, repair of invalid velocities and
// damping of slow bodies. Element temps accumulate every row's impulse over the step.
#include "physics/solver/hkpSolverRows.h"

// A whole step of one island: prologue, then numSubsteps x max(1, numMicrosteps) passes with a
// substep integration after each substep. Always returns true.
bool hkSolveAndIntegrateSubsteps(const hkpSolverInfo& info, const void* schemas, hkpBodyAccumulator* accumulators,
                                 float* elemTemps);

// One pass of a job of the multithreaded integration (no gravity, no integration).
bool hkSolvePass(const hkpSolverInfo& info, int substep, int microstep, const void* schemas,
                 hkpBodyAccumulator* accumulators, float* elemTemps);

// One pass with substep 0 and no first-microstep factor (the localized time-of-impact solve).
void hkSolveSinglePass(const hkpSolverInfo& info, const void* schemas, hkpBodyAccumulator* accumulators,
                       float* elemTemps);

namespace hkpSolverLoop {
// The pass body shared by the three entry points.
void solvePass(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, const void* schemas,
               hkpBodyAccumulator* accumulators, float* elemTemps);
// The prologue (sums cleared, gravity once) and one substep integration.
void prologue(const hkpSolverInfo& info, hkpBodyAccumulator* accumulators);
void integrateSubstep(const hkpSolverInfo& info, hkpBodyAccumulator* accumulators, bool last, float lastSumFactor);
} // namespace hkpSolverLoop
