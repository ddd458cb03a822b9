#pragma once
// Services around the simulation system: the collision-listener registry, body budgets, clearing
// models around a point, and the geometric helpers the simple bodies use.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

#include <cstdint>

namespace Sim {
namespace Collision {

constexpr int32_t kMaxListenerRecords = 564;

class IListener {
public:
    virtual ~IListener() = default;
    virtual void OnCollision(const Info& collision) = 0;
};

// The table exists between Sim::Start and Sim::Stop.
void CreateTable();
void FreeTable();
bool TableExists();

// Inserts {handle, listener, name} at its sorted place unless that pair is listed; false when the
// pair is listed, there is no table or the table is full (564 records).
bool AddListener(IListener* listener, HSIMABLE handle, const char* name);
bool AddSimableListener(IListener* listener, ISimable* object, const char* name);
void RemoveListener(IListener* listener, ISimable* object);
void RemoveListenerAll(IListener* listener);
void RemoveObject(HSIMABLE handle);
// The listeners of the first body, then (kind 1 with a second body) those of the second.
void Dispatch(const Info& collision);
int32_t RecordCount();

} // namespace Collision
} // namespace Sim
