#pragma once
// The chain solvers: a chain record's whole (block-)tridiagonal system is solved exactly in each
// pass from the factors its builder computed. Every link's velocity error is measured first
// (forward substitution down the chain), then the impulses come out of the backward
// substitution and are applied to each link's two bodies and added to its element temps.
// The records' scratch areas are rewritten in every pass.
#include <cstdint>

#include "physics/solver/hkpSolverRows.h"

// One temp per link.
void hkSolveStiffSpringChain(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, hkpBodyAccumulator* accumulators,
                             uint8_t* record, float* temps);
// Three temps per link (its x, y and z rows).
void hkSolveBallSocketChain(const hkpSolverInfo& info, const hkpSolverPassInfo& pass, hkpBodyAccumulator* accumulators,
                            uint8_t* record, float* temps);
