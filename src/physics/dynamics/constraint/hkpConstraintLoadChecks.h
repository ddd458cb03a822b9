#pragma once
// The load checks of the constraint classes that load in place: every kind's atoms (types, axes,
// counts, the motors' runtime offsets), motors, chains and constraint instances. Whatever the
// solver later reads from a loaded constraint is checked here, so a damaged file is refused
// instead of steering the solver outside its buffers.
#include "physics/base/system/hkBaseTypes.h"

namespace hkpConstraintLoadChecks {

// Before finishing (reads the stored bytes only): each constraint data holds exactly its kind's
// atom types, axis indexes 0..2, axis counts inside the three axes, motor and stabilisation
// offsets inside the kind's runtime block; a chain data has links and its bridge; a motor's
// type is its class's; an instance has data, an entity and a priority of the enumeration; a
// chain instance's bodies are all present. HK_FAILURE refuses; other classes pass.
hkResult checkLoadedObject(const char* className, const void* object);

// Once every object of the file is finished (reads through the finished tables): an instance's
// data is a kind its instance can solve (a chain data only in a chain instance, with one body
// more than links), and the data's schema, result and runtime sizes fit the 16-bit counts the
// world keeps for a constraint. HK_FAILURE refuses.
hkResult checkFinishedObject(const char* className, const void* object);

} // namespace hkpConstraintLoadChecks
