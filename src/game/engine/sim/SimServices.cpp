/*
 * Keeps a table of collision listeners sorted by body handle and passes each collision to the
 * listeners of its first body and, for object hits, of its second, counting who was told. The
 * table must be created before a listener can be added, while the counts outlive it. A second part
 * holds the rigid and simple body counters, which callers raise and lower, and kills disposable
 * objects when a limit is passed. The rest streams track, moves a player's car, clears models
 * round a point and does vector and box arithmetic. Walks that kill or release objects go over
 * copies of the shared lists.
 */
#include "game/engine/sim/SimServices.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/IRenderWorld.h"
#include "host/DebugOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <algorithm>
#include <memory>

namespace Sim {
namespace Collision {
namespace {

struct Record {
    HSIMABLE handle;
    // Not owned: the table never deletes a listener, so it has to be removed before it is
    // destroyed, or a later dispatch would call through a dangling pointer.
    IListener* listener;
    // Only the pointer is kept, and the told counts keep it even after the record is removed, so
    // the text must stay valid until the process ends; a string literal does.
    const char* name;
    uint32_t spare;
};

// The first `count` records are sorted by handle, and those of one handle stand in registration
// order. The binary search and the walks over one handle's run depend on this.
struct Table {
    Record records[kMaxListenerRecords];
    int32_t count = 0;
};

std::unique_ptr<Table> gTable;
uint32_t gDispatched = 0;

// What the dispatches did since the process began: the records by kind (0 none, 1 object, 2
// barrier, 3 ground, 4 any other) and the listeners told, by the name they registered under (the
// names are few; any beyond the table's room count under the last entry's null name).
uint32_t gDispatchedByKind[5] = {};
struct ToldCount {
    const char* name;
    uint32_t count;
};
constexpr int kToldNames = 48;
ToldCount gTold[kToldNames] = {};
int gToldNames = 0;

// Names are matched by text, not by pointer, so equal names held at different addresses share an
// entry. The first 47 distinct names get entries 0 to 46; the 48th and later ones share entry 47.
void NoteTold(const char* name)
{
    // A null name is counted as the empty one, because a null name in the table marks the overflow
    // entry.
    const char* key = name != nullptr ? name : "";
    for (int i = 0; i < gToldNames; ++i)
        if (gTold[i].name != nullptr && std::strcmp(gTold[i].name, key) == 0) {
            ++gTold[i].count;
            return;
        }
    if (gToldNames < kToldNames - 1) {
        gTold[gToldNames++] = ToldCount{key, 1};
        return;
    }
    gTold[kToldNames - 1].name = nullptr; // the overflow entry
    // With the count at 48 the test above fails from now on, so each further new name lands here
    // again.
    gToldNames = kToldNames;
    ++gTold[kToldNames - 1].count;
}

// The first record of the handle's run, or the place where one would go, which may be the end of
// the table. For handles 3, 5, 5, 9, asking for 5 gives index 1 and asking for 7 gives index 3.
// The table must exist.
Record* LowerBound(HSIMABLE handle)
{
    return std::lower_bound(gTable->records, gTable->records + gTable->count, handle,
                            [](const Record& r, HSIMABLE h) { return r.handle < h; });
}

template <class Pred>
void RemoveIf(Pred pred)
{
    if (!gTable)
        return;
    // Kept records slide down over removed ones without changing their order, so the table stays
    // sorted with no new sort.
    int32_t kept = 0;
    for (int32_t i = 0; i < gTable->count; ++i)
        if (!pred(gTable->records[i]))
            gTable->records[kept++] = gTable->records[i];
    gTable->count = kept;
}

// Compares listener addresses without calling through them, so it can be asked about a listener
// that has already been destroyed.
bool IsListed(HSIMABLE handle, const IListener* listener)
{
    if (!gTable)
        return false;
    for (const Record* r = LowerBound(handle); r != gTable->records + gTable->count && r->handle == handle; ++r)
        if (r->listener == listener)
            return true;
    return false;
}

void DispatchTo(HSIMABLE handle, const Info& collision)
{
    // A listener may change the table while it is told (remove itself or others, add more): the
    // listeners of the handle are taken as they stand, and each is told when it is still listed.
    IListener* listeners[kMaxListenerRecords];
    const char* names[kMaxListenerRecords];
    int32_t n = 0;
    for (const Record* r = LowerBound(handle); r != gTable->records + gTable->count && r->handle == handle; ++r) {
        names[n] = r->name;
        listeners[n++] = r->listener;
    }
    // The table is asked again before each call, since an earlier listener may have removed this
    // one or freed the whole table. A listener added for this handle during the loop is not in the
    // copy and misses this pass.
    for (int32_t i = 0; i < n; ++i)
        if (gTable && IsListed(handle, listeners[i])) {
            NoteTold(names[i]);
            listeners[i]->OnCollision(collision);
        }
}

} // namespace

// A second call keeps the existing table and its records.
void CreateTable()
{
    if (!gTable)
        gTable = std::make_unique<Table>();
}

void FreeTable()
{
    gTable.reset();
}

bool TableExists()
{
    return gTable != nullptr;
}

bool AddListener(IListener* listener, HSIMABLE handle, const char* name)
{
    if (!gTable || listener == nullptr)
        return false;
    Record* at = LowerBound(handle);
    // Duplicates are looked for before the room check, so registering a listed pair again on a
    // full table returns false without the message.
    for (Record* r = at; r != gTable->records + gTable->count && r->handle == handle; ++r)
        if (r->listener == listener)
            return false;
    if (gTable->count >= kMaxListenerRecords) {
        host::DebugOutput("nightrun: the collision-listener table is full; a listener is not registered\n");
        return false;
    }
    // Records of the same handle keep their registration order: insert after them.
    while (at != gTable->records + gTable->count && at->handle == handle)
        ++at;
    // Opens a gap of one record, working from the back because source and destination overlap; the
    // room check above guarantees the extra slot. With handles 3, 5, 9 and a new 5, the insertion
    // index is 2 and 9 moves to index 3.
    std::move_backward(at, gTable->records + gTable->count, gTable->records + gTable->count + 1);
    *at = Record{handle, listener, name, 0};
    ++gTable->count;
    return true;
}

bool AddSimableListener(IListener* listener, ISimable* object, const char* name)
{
    return object != nullptr && AddListener(listener, object->GetHandle(), name);
}

void RemoveListener(IListener* listener, ISimable* object)
{
    if (object == nullptr)
        return;
    // The handle is read from the object, so the object must still be alive here; RemoveObject
    // needs only the handle.
    const HSIMABLE handle = object->GetHandle();
    RemoveIf([&](const Record& r) { return r.handle == handle && r.listener == listener; });
}

void RemoveListenerAll(IListener* listener)
{
    RemoveIf([&](const Record& r) { return r.listener == listener; });
}

void RemoveObject(HSIMABLE handle)
{
    RemoveIf([&](const Record& r) { return r.handle == handle; });
}

uint32_t DispatchCount()
{
    return gDispatched;
}

void Dispatch(const Info& collision)
{
    if (!gTable)
        return;
    // Counted before any listener is looked up, so a collision that nobody listens to still
    // counts.
    ++gDispatched;
    ++gDispatchedByKind[std::min<uint32_t>(collision.Kind(), 4)];
    DispatchTo(collision.body1, collision);
    // The table is tested again because a listener of the first body may have freed it. The second
    // body's listeners are copied only now, so changes made during the first pass apply to them,
    // and a listener registered for both bodies is told twice.
    if (gTable && collision.Kind() == 1 && collision.body2 != 0)
        DispatchTo(collision.body2, collision);
}

int32_t RecordCount()
{
    return gTable ? gTable->count : 0;
}

uint32_t DispatchCountOfKind(uint32_t kind)
{
    return gDispatchedByKind[std::min<uint32_t>(kind, 4)];
}

// Gives 0 for a null name and for a name that went into the overflow entry; listeners registered
// without a name are found under the empty string.
uint32_t ToldCountOf(const char* name)
{
    for (int i = 0; i < gToldNames; ++i)
        if (gTold[i].name != nullptr && name != nullptr && std::strcmp(gTold[i].name, name) == 0)
            return gTold[i].count;
    return 0;
}

std::string DescribeDispatches()
{
    char head[192];
    std::snprintf(head, sizeof head,
                  "collisions: %u handed to collision listeners (%u object, %u barrier, %u ground, %u other)",
                  gDispatched, gDispatchedByKind[1], gDispatchedByKind[2], gDispatchedByKind[3],
                  gDispatchedByKind[0] + gDispatchedByKind[4]);
    std::string text = head;
    // What the hits did to the cars still alive: their damage (health below 1) and visual zones.
    int cars = 0, damaged = 0, zoned = 0;
    // Stays at 1 when no car is found, so the text then gives a lowest health of 1.000.
    float lowest = 1.0f;
    for (int32_t i = 0; i < VehicleList::Count(VEHICLE_ALL); ++i) {
        const IDamageable* damage = FindSibling<IDamageable>(VehicleList::At(VEHICLE_ALL, i));
        if (damage == nullptr)
            continue;
        ++cars;
        const float health = damage->GetHealth();
        damaged += health < 1.0f ? 1 : 0;
        zoned += damage->GetZoneLevels() != 0 ? 1 : 0;
        lowest = std::min(lowest, health);
    }
    char cars_[160];
    std::snprintf(cars_, sizeof cars_, "; %d of %d car(s) damaged (lowest health %.3f), %d with damaged zones", damaged,
                  cars, double(lowest), zoned);
    text += cars_;
    if (gToldNames == 0)
        return text + "; no listener was told";
    // Sorts a copy, since NoteTold relies on the overflow entry staying in the last slot of the
    // real table.
    std::vector<ToldCount> told(gTold, gTold + gToldNames);
    std::sort(told.begin(), told.end(), [](const ToldCount& a, const ToldCount& b) {
        if ((a.name == nullptr) != (b.name == nullptr))
            return b.name == nullptr; // the overflow entry last
        return a.name != nullptr && std::strcmp(a.name, b.name) < 0;
    });
    text += "; listeners told:";
    for (size_t i = 0; i < told.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += told[i].name == nullptr ? "(others)" : told[i].name[0] == '\0' ? "(unnamed)" : told[i].name;
        text += " " + std::to_string(told[i].count);
    }
    return text;
}

} // namespace Collision
} // namespace Sim

// ---- players, budgets, clearing, geometry ----

namespace Sim {

static float Dot(const bVector3& a, const bVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

namespace {

// Both counters move only by the deltas callers pass, and the budgets trust them instead of
// counting bodies, so each body made needs a matching decrement when it is lost.
int32_t gRigidBodies = 0;
int32_t gSimpleBodies = 0;

bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back as zero, which avoids a division by zero.
bVector3 Normalised(const bVector3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? bVector3{v.x / length, v.y / length, v.z / length} : bVector3{0.0f, 0.0f, 0.0f};
}

// A copy of the list, so that killing an object, which may take it off the list, cannot upset a
// walk in progress.
std::vector<IDisposable*> Disposables()
{
    std::vector<IDisposable*> out;
    for (int32_t i = 0; i < DisposableList::Count(DISPOSABLE_ALL); ++i)
        out.push_back(DisposableList::At(DISPOSABLE_ALL, i));
    return out;
}

// Looks the pointer up without dereferencing it, so it may be asked about an object that is
// already gone.
bool StillDisposable(IDisposable* d)
{
    return DisposableList::Contains(DISPOSABLE_ALL, d);
}

} // namespace

int32_t CountPlayers()
{
    return PlayerList::Count(PLAYER_LOCAL);
}

int32_t CountLocalPlayers()
{
    int32_t n = 0;
    for (int32_t i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        const int number = PlayerList::At(PLAYER_LOCAL, i)->GetPlayerNumber();
        n += (number == 1 || number == 2) ? 1 : 0;
    }
    return n;
}

IPlayer* FindPlayer(int32_t list, int32_t index)
{
    return FindPlayerByIndex(list, index);
}

bool AddPlayer(IPlayer* player, int32_t list)
{
    return PlayerList::Add(list, player);
}

void RemovePlayer(IPlayer* player)
{
    PlayerList::RemoveEverywhere(player);
}

void SetStream(const bVector3& position, bool blocking, int maxLoadingFrames)
{
    SimSystem* system = GetSystem();
    if (system == nullptr)
        return;
    IRenderWorld& streamer = Seam<IRenderWorld>::Get();
    // The streamer works in world coordinates: simulation (1, 2, 3) is passed as (3, -1, 2).
    streamer.StreamAround(SimToWorld(position));
    if (!blocking)
        return;
    system->SetInputBlocked(true);
    if (!streamer.IsStreamerLoading())
        return;
    // A named object, so it lives until the function returns, by either exit, and spans every
    // frame of the wait.
    const LoadingMonitor::Screen request(0xE469857C, "Sim::SetStream(blocking)");
    // Loading is tested before each frame and the limit before the frame is run, so a limit of 0
    // gives up without running any.
    for (int frames = 0; streamer.IsStreamerLoading(); ++frames) {
        if (frames >= maxLoadingFrames) {
            // A streamer that never finishes (a section whose file never arrives) must not hold
            // the game for ever: the wait gives up, says so, and the game goes on with what is in.
            std::fprintf(stderr,
                         "nightrun: the track streamer is still loading round (%.2f, %.2f, %.2f) after %d loading "
                         "frame(s); the wait for it is given up\n",
                         double(position.x), double(position.y), double(position.z), frames);
            return;
        }
        ServiceBlockingFrame();
    }
}

bool IsTrackLoadedAt(const bVector3& position)
{
    IRenderWorld& streamer = Seam<IRenderWorld>::Get();
    const bVector3 world = SimToWorld(position);
    const int32_t n = streamer.FindVisibleSection(world.x, world.y);
    if (n == -1)
        return false;
    const int32_t stride = streamer.SectionStride();
    int32_t state = 0;
    // Leaves the section's state in `state` when it is found. The alternate number is the number
    // plus the stride: were the stride 100, 2045 would be looked up again as 2145, while 2000
    // would not, its last three digits being 0.
    auto find = [&](int32_t number) {
        if (streamer.FindStreamingSection(number, &state))
            return true;
        // A valid section number may be kept under its alternate numbering.
        const bool valid = number != -1 && uint8_t(number / 1000) <= 19 && number % 1000 >= 1 &&
                           number % 1000 < stride;
        return valid && streamer.FindStreamingSection(number + stride, &state);
    };
    // Four sections have a fixed partner that can answer for them, 2398 with 2147 and 2397 with
    // 2090. The partner is consulted only when the section is found under neither of its own
    // numbers.
    if (!find(n)) {
        int32_t partner;
        switch (n) {
        case 2398: partner = 2147; break;
        case 2147: partner = 2398; break;
        case 2397: partner = 2090; break;
        case 2090: partner = 2397; break;
        default: return false;
        }
        if (!streamer.FindStreamingSection(partner, &state) && !streamer.FindStreamingSection(partner + stride, &state))
            return false;
    }
    return state == 4;
}

bool TeleportPlayer(const bVector3& position, const bVector3& direction, float speed, int32_t playerIndex)
{
    // Comes first so that the wait for the track is over before the car is put on the ground. The
    // wait may have been given up; the placement is tried all the same.
    SetStream(position, true);
    IPlayer* player = FindPlayer(PLAYER_LOCAL, playerIndex);
    ISimable* car = player != nullptr ? player->GetSimable() : nullptr;
    IVehicle* vehicle = car != nullptr ? FindSibling<IVehicle>(car) : nullptr;
    if (vehicle == nullptr || !vehicle->PlaceOnGround(position, direction, false))
        return false;
    // With a speed of 0 or less, the car keeps whatever speed the placement left it.
    if (speed > 0.0f)
        vehicle->SetSpeed(speed);
    Seam<ICameras>::Get().ResetFollowCamera(vehicle);
    return true;
}

void CountRigidBody(int32_t delta)
{
    gRigidBodies += delta;
}

void CountSimpleBody(int32_t delta)
{
    gSimpleBodies += delta;
}

int32_t RigidBodyCount()
{
    return gRigidBodies;
}

int32_t SimpleBodyCount()
{
    return gSimpleBodies;
}

bool EnforceRigidBodyBudget(const bVector3& position, bool allowMore)
{
    const int32_t limit = allowMore ? kMaxRigidBodies : kRigidBodyLimit;
    // One call kills at most one object, after the walk has ended, so the entries of the copied
    // list need no second check as they do in the simple-body budget.
    if (gRigidBodies > limit) {
        ISimable* chosen = nullptr;
        float farthest = 0.0f;
        for (IDisposable* d : Disposables()) {
            if (d->IsProtected())
                continue;
            ISimable* simable = FindSibling<ISimable>(d);
            // The owner's model: registered with it, or the one that draws it (a prop's world model).
            IModel* model = FindSibling<IModel>(d);
            if (model == nullptr && simable != nullptr)
                model = simable->GetModel();
            if (simable == nullptr || model == nullptr)
                continue;
            if (chosen == nullptr && model->IsServiceClosed())
                chosen = simable; // not drawn: the first such is the choice unless a farther one is found
            ICollisionBody* body = FindSibling<ICollisionBody>(d);
            if (body == nullptr || !body->IsDistanceCandidate())
                continue;
            bVector3 at{0.0f, 0.0f, 0.0f};
            if (IRigidBody* rigid = simable->GetRigidBody())
                if (const bVector3* p = rigid->GetPosition())
                    at = *p;
            const float d2 = DistanceSquared(at, position);
            // A distance candidate replaces an undrawn choice whatever its distance, as long as
            // that is above 0; the undrawn one is killed only when no candidate qualifies.
            if (d2 > farthest) {
                farthest = d2;
                chosen = simable;
            }
        }
        if (chosen != nullptr)
            chosen->Kill();
    }
    return gRigidBodies < limit;
}

bool EnforceSimpleBodyBudget(bool allowMore)
{
    // Kills until n falls below 0, one more than the excess: 75 bodies give n = 3 and four kills,
    // leaving 71 if each kill loses one body. `allowMore` does not change this target, only the
    // limit used for the answer.
    int32_t n = gSimpleBodies - kSimpleBodyLimit;
    // One walk: an object killed may leave the list, so the walk goes over a copy and skips those
    // that have left meanwhile.
    for (IDisposable* d : Disposables()) {
        if (n < 0)
            break;
        if (!StillDisposable(d) || d->IsProtected())
            continue;
        ISimable* simable = FindSibling<ISimable>(d);
        if (simable == nullptr || !simable->HasActiveBody())
            continue;
        simable->Kill();
        --n;
    }
    return gSimpleBodies < (allowMore ? kMaxSimpleBodies : kSimpleBodyLimit);
}

bool IsClearableModel(IModel* model)
{
    if (model == nullptr)
        return false;
    if (FindSibling<ISceneryModel>(model) != nullptr || FindSibling<IPlaceableScenery>(model) != nullptr)
        return true;
    // A root that is not scenery is refused, so a vehicle's own root model stays while the parts
    // below it can be cleared.
    if (model->IsRoot())
        return false;
    IModel* root = model->GetRoot();
    if (root == nullptr)
        return false;
    if (FindSibling<ISceneryModel>(root) != nullptr || FindSibling<IPlaceableScenery>(root) != nullptr)
        return true;
    ISimable* simable = root->GetModelSimable();
    return simable != nullptr && FindSibling<IVehicle>(simable) != nullptr;
}

void ClearModelsNear(const bVector3& position, float radius)
{
    std::vector<IModel*> models;
    for (int32_t i = 0; i < ModelList::Count(MODEL_ALL); ++i)
        models.push_back(ModelList::At(MODEL_ALL, i));
    // Squared distances are compared to save a square root; a model exactly at the radius stays.
    const float r2 = radius * radius;
    for (IModel* m : models) {
        // Releasing a model releases its subtree, but nothing is deleted before the next flush.
        if (!IsClearableModel(m))
            continue;
        bMatrix4 matrix;
        m->GetTransform(&matrix);
        const bVector3 at{matrix.v3.x, matrix.v3.y, matrix.v3.z};
        if (DistanceSquared(at, position) < r2) {
            m->Deactivate();
            m->Release();
        }
    }
}

// Forward (0, 0, 1) with the default up gives rows (1, 0, 0), (0, 1, 0), (0, 0, 1). Forward must
// not be zero or parallel to up, as the cross product then vanishes and rows 0 and 1 become zero.
void BuildOrientedFrame(bMatrix4* out, const bVector3& forward, const bVector3* up)
{
    const bVector3 upAxis = up != nullptr ? *up : bVector3{0.0f, 1.0f, 0.0f};
    const bVector3 row2 = Normalised(forward);
    const bVector3 row0 = Normalised(Cross(upAxis, row2));
    // Needs no normalising: both factors are unit vectors at right angles.
    const bVector3 row1 = Cross(row2, row0);
    out->v0 = bVector4{row0.x, row0.y, row0.z, 0.0f};
    out->v1 = bVector4{row1.x, row1.y, row1.z, 0.0f};
    out->v2 = bVector4{row2.x, row2.y, row2.z, 0.0f};
    out->v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
}

void BoxInertia(bVector3* out, float mass, float hx, float hy, float hz, const bVector3& factor)
{
    constexpr float kTwelfth = 0.083333336f;
    // Full edge lengths, as the solid-box formula with one twelfth expects. Mass 12 with half
    // extents 0.5, 1, 1.5 has edges 1, 2, 3 and, with factors of 1, gives 13, 10, 5.
    const float x = 2.0f * hx, y = 2.0f * hy, z = 2.0f * hz;
    out->x = factor.x * mass * (y * y + z * z) * kTwelfth;
    out->y = factor.y * mass * (x * x + z * z) * kTwelfth;
    out->z = factor.z * mass * (x * x + y * y) * kTwelfth;
}

float DistanceSquared(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return Dot(d, d);
}

} // namespace Sim

// The orientation's rows must have unit length, because Overlap uses them as unit axes when it
// measures distances.
void SimpleBox::Init(SimpleBox* box, const bMatrix4& orientation, const bVector3& centre, const bVector3& halfExtents)
{
    box->type = 1;
    box->centre = centre;
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    for (int i = 0; i < 3; ++i) {
        const bVector4& row = orientation[i];
        box->axes[i] = bVector3{row.x, row.y, row.z};
        box->scaledAxes[i] = box->axes[i] * h[i];
    }
    box->halfExtents = halfExtents;
    box->depth = -100000.0f;
}

bool SimpleBox::Overlap(const SimpleBox& a, const SimpleBox& b)
{
    // Tests only the three face axes of p, which is why it is run both ways round.
    auto separated = [](const SimpleBox& p, const SimpleBox& q) {
        const float h[3] = {p.halfExtents.x, p.halfExtents.y, p.halfExtents.z};
        const bVector3 d = p.centre - q.centre;
        for (int i : {0, 2, 1}) {
            const bVector3& n = p.axes[i];
            // The gap along n: the distance between the centres less the reach of each box. For
            // aligned boxes of half extent 1, centres 3 apart on an axis leave 3 - 1 - 1 = 1, so
            // they are separate; 2 apart leaves 0, which does not separate them.
            const float s = std::fabs(Sim::Dot(d, n)) - h[i] - std::fabs(Sim::Dot(q.scaledAxes[0], n)) -
                            std::fabs(Sim::Dot(q.scaledAxes[1], n)) - std::fabs(Sim::Dot(q.scaledAxes[2], n));
            if (s > 0.0f)
                return true;
        }
        return false;
    };
    return !separated(a, b) && !separated(b, a);
}

namespace Sim {

IRigidBody* GetBodyByIndex(int32_t index)
{
    // The two slot ranges together hold 92 + 96 = 188 indices, so 187 is the last one passed on.
    if (index < 0 || index >= kBodyIndexCount)
        return nullptr;
    return Seam<IPhysics>::Get().GetBodyByIndex(index);
}

} // namespace Sim
