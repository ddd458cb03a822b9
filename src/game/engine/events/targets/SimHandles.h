#pragma once
// Simulation handles: 32-bit values that name simulation objects, models and collision causes in
// events and messages. Each kind has a sorted handle table filled when the object is made; firing an
// event resolves its handles here. Handle 0 and handles that are not (or no longer) in the table
// resolve to null.
#include <cstdint>

using HSIMABLE = uint32_t;
using HMODEL = uint32_t;
using HCAUSE = uint32_t;

class ISimable;
class IModel;
class ICause;

namespace UCOM {

// Table capacities.
constexpr uint32_t kMaxSimables = 188;
constexpr uint32_t kMaxModels = 2366;
constexpr uint32_t kMaxCauses = 2366;

// The object registered under `handle`, or null for 0 or an unknown handle.
ISimable* FindObjectByHandle(HSIMABLE handle);
IModel* FindModelByHandle(HMODEL handle);
ICause* FindCauseByHandle(HCAUSE handle);

// Gives the object the next handle (handles increase, never 0) and enters it in the table.
// Returns 0 (nothing registered) for a null object or a full table.
HSIMABLE RegisterSimable(ISimable* object);
HMODEL RegisterModel(IModel* model);
HCAUSE RegisterCause(ICause* cause);
// Takes the handle out of its table; unknown handles are ignored.
void UnregisterSimable(HSIMABLE handle);
void UnregisterModel(HMODEL handle);
void UnregisterCause(HCAUSE handle);

// Empties the three tables (tests and shutdown). Handle numbering continues.
void ResetHandleTables();

} // namespace UCOM
