#pragma once
// Switching a constraint in a world off and on again without taking it out of its island: an
// ignore modifier on top of its atoms makes the solver build nothing for it.
class hkpConstraintInstance;
class hkpSimulationIsland;

namespace hkpWorldOps {

// Puts an ignore modifier outermost on the instance unless it already wears one; the island's
// accounts lose the constraint's own share.
void disableConstraint(hkpConstraintInstance* constraint, hkpSimulationIsland* island);
// Takes the ignore modifier off again (when there is one) and, when the instance has a runtime
// block, restarts its solver results at zero.
void enableConstraint(hkpConstraintInstance* constraint, hkpSimulationIsland* island);

} // namespace hkpWorldOps
