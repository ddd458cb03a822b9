#include "game/ai/AIAvoidable.h"

#include "game/ai/public/IVehicleAI.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/online/public/IOnline.h"
#include "game/physics/CollisionPrimitive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <xmmintrin.h>

namespace {

AvoidAxisList* const gAvoidAxes = gAvoidShared.axes;

AIAvoidableManager::Axis gAvoidLastAxis = AIAvoidableManager::Axis::kNone;
uint64_t gAvoidUpdates = 0;

AvoidSweepRecord* AvoidTakeSweep()
{
    AvoidSweepRecord* r = gAvoidShared.spare;
    if (r == nullptr)
        return new AvoidSweepRecord;
    gAvoidShared.spare = r->nextFree;
    *r = AvoidSweepRecord{};
    return r;
}

// Links `e` just before `before` (at the tail when null).
void AvoidLinkBefore(AvoidAxisList& list, AvoidEndpoint* e, AvoidEndpoint* before)
{
    e->next = before;
    e->previous = before != nullptr ? before->previous : list.tail;
    (e->previous != nullptr ? e->previous->next : list.head) = e;
    (before != nullptr ? before->previous : list.tail) = e;
}

// Places `e` after the last endpoint with a smaller value met walking from `from`.
void AvoidInsertFrom(AvoidAxisList& list, AvoidEndpoint* e, AvoidEndpoint* from)
{
    AvoidEndpoint* at = from;
    while (at != nullptr && at->value < e->value)
        at = at->next;
    AvoidLinkBefore(list, e, at);
}

void AvoidSetValues(AvoidSweepRecord* s, const bVector3& c, float r)
{
    AvoidEndpoint* x = s->ends[AvoidSweepRecord::kX];
    AvoidEndpoint* z = s->ends[AvoidSweepRecord::kZ];
    x[0].value = z[0].otherMin = c.x - r;
    x[1].value = z[0].otherMax = c.x + r;
    z[0].value = x[0].otherMin = c.z - r;
    z[1].value = x[0].otherMax = c.z + r;
}

// Another endpoint lies between the record's two on the axis (in list order).
bool AvoidStraddles(const AvoidSweepRecord* s, int axis) { return s->ends[axis][0].next != &s->ends[axis][1]; }

AvoidSweepRecord* AvoidCreateSweep(AIAvoidable* owner, const bVector3& c, float r)
{
    AvoidSweepRecord* s = AvoidTakeSweep();
    s->owner = owner;
    AvoidSetValues(s, c, r);
    for (int axis = 0; axis < 2; ++axis) {
        AvoidEndpoint* lo = &s->ends[axis][0];
        AvoidEndpoint* hi = &s->ends[axis][1];
        lo->record = hi->record = s;
        lo->isMin = true;
        hi->isMin = false;
        AvoidInsertFrom(gAvoidAxes[axis], lo, gAvoidAxes[axis].head);
        // The max goes after its own min even when the radius is 0 (equal values keep their
        // order from then on), so the walk from a min always ends at its max.
        AvoidInsertFrom(gAvoidAxes[axis], hi, lo->next);
    }
    return s;
}

// Stable insertion sort by value: each endpoint moves back past those with a larger value. The
// records move little between updates, so this is nearly linear.
void AvoidSortAxis(AvoidAxisList& list)
{
    AvoidEndpoint* e = list.head != nullptr ? list.head->next : nullptr;
    while (e != nullptr) {
        AvoidEndpoint* next = e->next;
        AvoidEndpoint* at = e->previous;
        if (at->value > e->value) {
            while (at->previous != nullptr && at->previous->value > e->value)
                at = at->previous;
            AvoidShared::Unlink(list, e);
            AvoidLinkBefore(list, e, at);
        }
        e = next;
    }
}

// The sweep's flat copy of one axis list (kept between updates, so a warm game allocates none).
struct AvoidSweepScratch {
    std::vector<float> lows, highs;
    std::vector<int32_t> ends;
    std::vector<AIAvoidable*> owners;
};
AvoidSweepScratch gAvoidScratch;

// A shape the lists can hold: finite centre and a finite radius of at least 0.
bool AvoidShapeUsable(const bVector3& c, float r)
{
    return std::isfinite(c.x) && std::isfinite(c.z) && std::isfinite(r) && r >= 0.0f;
}

const Sim::ActivityFactory::Prototype gAvoidableManagerPrototype(AIAvoidableManager::kClassName,
                                                                 [](Sim::Param) -> Sim::IActivity* {
                                                                     if (!Sim::Activity::CanCreate())
                                                                         return nullptr;
                                                                     return new AIAvoidableManager();
                                                                 });

} // namespace

// ---- AIAvoidableManager ----

AIAvoidableManager::AIAvoidableManager() : Sim::Activity(0)
{
    fTask = AddTask(kTaskPhase, kTaskRate, 0.0f, Sim::TASK_PER_TICK);
}

AIAvoidableManager::~AIAvoidableManager() { RemoveTask(fTask); }

bool AIAvoidableManager::OnTask(int32_t task, float dt)
{
    if (task == 0 || task != fTask)
        return false;
    UpdateAvoidance(dt);
    return true;
}

AIAvoidableManager::Axis AIAvoidableManager::LastSweptAxis() { return gAvoidLastAxis; }

uint64_t AIAvoidableManager::UpdateCount() { return gAvoidUpdates; }

void AIAvoidableManager::Sweep(int axis)
{
    // The axis list is copied once, in order, into flat arrays that the walks then read in
    // sequence: each place holds the other axis's interval of a min endpoint (empty, +inf to -inf,
    // for a max endpoint, so no test accepts it) and, for a min, the place of its record's max.
    // Past the last place three more empty ones let a walk test four places at once.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    AvoidSweepScratch& w = gAvoidScratch;
    int32_t n = 0;
    for (const AvoidEndpoint* e = gAvoidAxes[axis].head; e != nullptr; e = e->next)
        ++n;
    if (size_t(n) + 3 > w.lows.size()) {
        w.lows.resize(size_t(n) + 3);
        w.highs.resize(size_t(n) + 3);
        w.ends.resize(size_t(n));
        w.owners.resize(size_t(n));
    }
    float* lows = w.lows.data();
    float* highs = w.highs.data();
    int32_t* ends = w.ends.data();
    AIAvoidable** owners = w.owners.data();
    int32_t k = 0;
    for (const AvoidEndpoint* e = gAvoidAxes[axis].head; e != nullptr; e = e->next, ++k) {
        AvoidSweepRecord* r = e->record;
        ends[k] = 0;
        if (e->isMin) {
            lows[k] = e->otherMin;
            highs[k] = e->otherMax;
            owners[k] = r->owner;
            r->slot = k;
        } else {
            lows[k] = kInf;
            highs[k] = -kInf;
            ends[r->slot] = k;
        }
    }
    for (int32_t pad = 0; pad < 3; ++pad) {
        lows[n + pad] = kInf;
        highs[n + pad] = -kInf;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t end = ends[i];
        if (end == 0)
            continue;
        const __m128 lo = _mm_set1_ps(lows[i]), hi = _mm_set1_ps(highs[i]);
        AIAvoidable* a = owners[i];
        // Closed intervals on the second axis: touching squares overlap. Four places a step; the
        // bits of a step are taken lowest first, so the neighbours are listed in axis order.
        for (int32_t j = i + 1; j < end; j += 4) {
            const __m128 hit = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(lows + j), hi),
                                          _mm_cmpge_ps(_mm_loadu_ps(highs + j), lo));
            unsigned bits = unsigned(_mm_movemask_ps(hit));
            if (end - j < 4)
                bits &= (1u << unsigned(end - j)) - 1u;
            while (bits != 0) {
                AIAvoidable* b = owners[j + __builtin_ctz(bits)];
                bits &= bits - 1u;
                a->fNeighbours.push_back(b);
                b->fNeighbours.push_back(a);
            }
        }
    }
}

void AIAvoidableManager::UpdateAvoidance(float dt)
{
    (void)dt;
    gAvoidLastAxis = Axis::kNone;
    if (Seam<IOnline>::Get().IsGameActive())
        return;
    ++gAvoidUpdates;

    int straddle[2] = {0, 0};
    for (AIAvoidable* a = gAvoidShared.first; a != nullptr; a = a->fNext) {
        bVector3 c{0.0f, 0.0f, 0.0f};
        float r = 0.0f;
        if (a->GetShape(&c, &r) && AvoidShapeUsable(c, r)) {
            if (a->fSweep != nullptr) {
                AvoidSetValues(a->fSweep, c, r);
                for (int axis = 0; axis < 2; ++axis)
                    straddle[axis] += AvoidStraddles(a->fSweep, axis) ? 1 : 0;
            } else {
                a->fSweep = AvoidCreateSweep(a, c, r);
            }
        } else if (a->fSweep != nullptr) {
            gAvoidShared.Free(a->fSweep);
            a->fSweep = nullptr;
        }
        a->fNeighbours.clear();
    }

    AvoidSortAxis(gAvoidAxes[AvoidSweepRecord::kX]);
    AvoidSortAxis(gAvoidAxes[AvoidSweepRecord::kZ]);

    const bool sweepX = straddle[AvoidSweepRecord::kX] < straddle[AvoidSweepRecord::kZ];
    Sweep(sweepX ? AvoidSweepRecord::kX : AvoidSweepRecord::kZ);
    gAvoidLastAxis = sweepX ? Axis::kX : Axis::kZ;
}

// ---- FindOverlappingVehicle ----

namespace {

// The vehicle's collision box (its body's matrix, position and half extents grown by `margin`).
bool AvoidVehicleBox(const UCOM::IUnknown* vehicle, float margin, Dynamics::CollisionPrimitive* out)
{
    ISimable* simable = nullptr;
    if (!UCOM::QueryInterface(vehicle, &simable))
        return false;
    IRigidBody* body = simable->GetRigidBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    bMatrix4 m;
    body->GetMatrix(&m);
    bVector3 half;
    body->GetDimensions(&half);
    half = bVector3{half.x + margin, half.y + margin, half.z + margin};
    out->Init(m, *body->GetPosition(), half, Dynamics::CollisionPrimitive::kBox, bVector3{0.0f, 0.0f, 0.0f});
    return true;
}

} // namespace

IVehicle* FindOverlappingVehicle(IVehicle* vehicle, float margin, const std::function<bool(IVehicle*)>& accept)
{
    IVehicleAI* ai = nullptr;
    if (vehicle == nullptr || !UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &ai))
        return nullptr;
    const AIAvoidable* record = ai->GetAvoidableRecord();
    if (record == nullptr)
        return nullptr;
    Dynamics::CollisionPrimitive own;
    if (!AvoidVehicleBox(vehicle, 0.0f, &own))
        return nullptr;
    for (const AIAvoidable* n : record->GetNeighbours()) {
        IVehicle* other = nullptr;
        if (!UCOM::QueryInterface(n->GetAvoidableOwner(), &other) || other == vehicle)
            continue;
        if (accept && !accept(other))
            continue;
        Dynamics::CollisionPrimitive theirs;
        if (!AvoidVehicleBox(other, margin, &theirs))
            continue;
        Dynamics::CollisionPrimitive a = own;
        if (Dynamics::CollisionPrimitive::Collide(a, theirs, &a))
            return other;
    }
    return nullptr;
}
