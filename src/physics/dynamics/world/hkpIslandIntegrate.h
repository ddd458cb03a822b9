#pragma once
// Integrating one island with constraints on one thread: its solver buffer (accumulators, the
// jacobian schema stream and the element temps) on the thread's stack area, the constraints'
// callbacks and jacobians (time-of-impact priorities last), the solve, the export of solver
// results, the motion integration and the new bounding volumes.
#include <cstdint>

#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpEntity;
class hkpSimulationIsland;
struct hkpConstraintInternal;
struct hkpJacobianHeaderTable;

namespace hkpIslandIntegrate {

// Returns the smallest inactive-frame count of the island's motions.
int integrateIslandWithSolver(const hkpStepTimes& stepTimes, const hkpSolverInfo& solverInfo,
                              const hkpJacobianBuildInput& buildInput, hkpSimulationIsland* island,
                              hkpEntity* const* entities, int count);

// The per-constraint pieces, shared with the time-of-impact solve. Accumulators are found at the
// bodies' solverData byte offsets from `accumulators`.
// Points the build input at the constraint's accumulators, transforms and runtime.
void pointBuildInput(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec, hkpBodyAccumulator* accumulators);
// The new-point and setup callbacks the constraint's record asks for.
void runConstraintCallbacks(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec,
                            hkpBodyAccumulator* accumulators);
// The constraint's header and schemas at the cursor (contact lists with the contact builder,
// everything else through its atom list); the cursor moves past them.
void buildConstraintJacobians(hkpJacobianBuildInput& in, const hkpConstraintInternal& rec,
                              hkpBodyAccumulator* accumulators, uint8_t*& cursor);

// The export of solver results (the solver's, unless a test puts another in its place): it
// writes the constraints' results and the breach count into the first word of the schema area
// (breach records from byte 16) and returns that count.
using ExportFunc = int (*)(const hkpSolverInfo& info, const float* temps, void* schemas,
                           hkpBodyAccumulator* accumulators, const hkpJacobianHeaderTable* headers);
extern ExportFunc s_exportSolverResults;

} // namespace hkpIslandIntegrate
