#pragma once
// Services around the simulation system: the collision-listener registry, body budgets, clearing
// models around a point, and the geometric helpers the simple bodies use.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

#include <cstdint>
#include <string>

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
// The collision records dispatched since the process began (each Dispatch with a table counts one).
uint32_t DispatchCount();
// Of them those of one kind (1 object, 2 barrier, 3 ground; 0 and any other kind count as 4).
uint32_t DispatchCountOfKind(uint32_t kind);
// The times a listener registered under `name` was told of a collision since the process began.
uint32_t ToldCountOf(const char* name);
// One line on the dispatches: the records by kind and the listeners told, by name.
std::string DescribeDispatches();

} // namespace Collision
} // namespace Sim

namespace Sim {

// ---- players ----
// The players of list 1 (the running game's), and of them those numbered 1 or 2.
int32_t CountPlayers();
int32_t CountLocalPlayers();
// The first player of `list` whose index is `index`, or null.
IPlayer* FindPlayer(int32_t list, int32_t index);
bool AddPlayer(IPlayer* player, int32_t list);
void RemovePlayer(IPlayer* player);

// ---- body budgets ----
constexpr int32_t kMaxRigidBodies = 92;
constexpr int32_t kRigidBodyLimit = 80;
constexpr int32_t kMaxSimpleBodies = 96;
constexpr int32_t kSimpleBodyLimit = 72;
// The live rigid and simple bodies, counted by the physical objects as they make and lose them.
void CountRigidBody(int32_t delta);
void CountSimpleBody(int32_t delta);
int32_t RigidBodyCount();
int32_t SimpleBodyCount();
// Called before a physical object is made: above the limit (92 when more is allowed, else 80) the
// farthest unprotected disposable body from `position` (or, first, one that is not drawn) is killed.
// True when the count is then below the limit.
bool EnforceRigidBodyBudget(const bVector3& position, bool allowMore);
// Kills unprotected disposable objects with an active body until fewer than 72 remain asked for;
// true when the count is then below 96 (more allowed) or 72.
bool EnforceSimpleBodyBudget(bool allowMore);

// ---- bodies by index ----
// Indices below 92 name rigid-body slots, 92 to 187 simple-body slots (index - 92); an empty slot or
// an index out of range gives null.
constexpr int32_t kBodyIndexCount = kMaxRigidBodies + kMaxSimpleBodies;
IRigidBody* GetBodyByIndex(int32_t index);

// ---- clearing ----
// Scenery models, placeable scenery, and the parts of scenery or of vehicles.
bool IsClearableModel(IModel* model);
// Deactivates and releases every clearable model whose matrix translation lies within `radius`.
void ClearModelsNear(const bVector3& position, float radius);

// ---- geometry ----
// Row 2 the normalised forward, row 0 = up x row 2 (normalised), row 1 = row 2 x row 0; up defaults
// to (0, 1, 0).
void BuildOrientedFrame(bMatrix4* out, const bVector3& forward, const bVector3* up);
// The diagonal inertia of a solid box of half extents (hx, hy, hz), each axis times its factor.
void BoxInertia(bVector3* out, float mass, float hx, float hy, float hz, const bVector3& factor);
float DistanceSquared(const bVector3& a, const bVector3& b);

} // namespace Sim

// The oriented box of a simple body, for the overlap test.
struct SimpleBox {
    bVector3 centre;
    bVector3 axes[3];       // unit axes (the orientation's rows 0, 1, 2)
    bVector3 scaledAxes[3]; // the axes times the half extents
    bVector3 halfExtents;
    int32_t type;           // 1 = box
    float depth;            // contact depth, preset to -100,000

    static void Init(SimpleBox* box, const bMatrix4& orientation, const bVector3& centre, const bVector3& halfExtents);
    // The separating-axis test on the six face axes (edge axes are not tested, so some boxes
    // separated only across an edge count as overlapping). Touching faces overlap.
    static bool Overlap(const SimpleBox& a, const SimpleBox& b);
};

namespace Sim {

// ---- streaming and placement ----
// Centres the track streamer on `position` (simulation coordinates) and starts loading; blocking,
// it blocks player input and runs blocking frames behind a loading screen until the streamer is
// done, or gives up (saying so) after `maxLoadingFrames` of them. Nothing without a simulation.
constexpr int kMaxStreamLoadingFrames = 10000;
void SetStream(const bVector3& position, bool blocking, int maxLoadingFrames = kMaxStreamLoadingFrames);
// Whether the track is loaded at `position` (simulation coordinates): the streaming state of the
// visible section there (or of its alternate numbering, or of its partner section) is 4.
bool IsTrackLoadedAt(const bVector3& position);
// Streams (blocking) to the position, then places the car of the running game's player with that
// index there facing `direction`, gives it `speed` when above 0 and resets its camera. False when a
// link is missing or the placement is refused.
bool TeleportPlayer(const bVector3& position, const bVector3& direction, float speed, int32_t playerIndex);

// Simulation (x, y, z) is world (z, -x, y).
inline bVector3 SimToWorld(const bVector3& p)
{
    return bVector3{p.z, -p.x, p.y};
}

} // namespace Sim
