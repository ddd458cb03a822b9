/*
 * Detects rigid bodies entering or leaving trigger volumes and creates the trigger's event. Each
 * trigger has a broad-phase phantom, which sits on a circular active list while rigid bodies
 * overlap its box. The set's update walks that list, refines each overlap with a swept shape test,
 * and then fires or, for exit-mode triggers, stores a (key, trigger) pair. Its second pass fires a
 * stored pair once the object is outside. The set, the two lookups and the list head are shared by
 * the whole file, and without the lookups an update finds no objects.
 */
#include "game/world/public/WTrigger.h"

#include "game/world/WTriggerRudarProxy.h"

#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "physics/dynamics/world/hkpWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct V3 {
    float x, y, z;
};
V3 ToV(const bVector3& v) { return V3{v.x, v.y, v.z}; }
V3 ToV(const bVector4& v) { return V3{v.x, v.y, v.z}; }
V3 Add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Mul(V3 a, float s) { return V3{a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Len(V3 a) { return std::sqrt(Dot(a, a)); }

// An oriented box: centre, unit axes, half extents.
struct Obb {
    V3 c;
    V3 axis[3];
    float half[3];
};

// Half the length of the box's shadow on l. The axis need not be a unit vector, since both sides
// of the overlap comparison scale with its length.
float ProjectedRadius(const Obb& b, V3 l)
{
    return std::fabs(Dot(b.axis[0], l)) * b.half[0] + std::fabs(Dot(b.axis[1], l)) * b.half[1] +
           std::fabs(Dot(b.axis[2], l)) * b.half[2];
}

// Separating-axis test of box a swept by `sweep` (from a.c - sweep to a.c) against box b.
bool SweptBoxesOverlap(const Obb& a, V3 sweep, const Obb& b)
{
    // The moving box is treated as one still box centred halfway along the sweep and widened by
    // half of it. With half extent 1 and a sweep of 4 along one axis, the centre moves back 2 and
    // the radius becomes 3, covering -5 to +1 around a.c.
    V3 mid = Sub(a.c, Mul(sweep, 0.5f));
    V3 t = Sub(b.c, mid);
    // Three face axes of each box plus the nine cross products of their edges; two boxes are apart
    // exactly when one of these separates them.
    V3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i)
        axes[n++] = a.axis[i];
    for (int i = 0; i < 3; ++i)
        axes[n++] = b.axis[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            axes[n++] = Cross(a.axis[i], b.axis[j]);
    for (int k = 0; k < n; ++k) {
        V3 l = axes[k];
        if (Dot(l, l) < 1e-10f)
            continue; // parallel edges: covered by the face axes
        float ra = ProjectedRadius(a, l) + std::fabs(Dot(sweep, l)) * 0.5f;
        float rb = ProjectedRadius(b, l);
        if (std::fabs(Dot(t, l)) > ra + rb)
            return false;
    }
    return true;
}

// Only the part beyond each face counts, so a point inside gives 0. With a half extent of 2, a
// coordinate of -5 has an excess of 3 and adds 9.
float PointBoxDistanceSquare(V3 p, const Obb& b)
{
    V3 d = Sub(p, b.c);
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float u = Dot(d, b.axis[i]);
        float excess = std::fabs(u) - b.half[i];
        if (excess > 0.0f)
            sum += excess * excess;
    }
    return sum;
}

// A sphere of radius r moving from `end - sweep` to `end` against the box. The distance from a
// point moving on a line to a convex box is convex in the line parameter, so a ternary search
// finds the nearest approach.
bool SweptSphereHitsBox(V3 end, V3 sweep, float r, const Obb& b)
{
    V3 start = Sub(end, sweep);
    float lo = 0.0f, hi = 1.0f;
    // Each round keeps two thirds of the interval, so 40 rounds narrow it to about 1e-7 of the
    // sweep.
    for (int i = 0; i < 40; ++i) {
        float m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
        if (PointBoxDistanceSquare(Add(start, Mul(sweep, m1)), b) <= PointBoxDistanceSquare(Add(start, Mul(sweep, m2)), b))
            hi = m2;
        else
            lo = m1;
    }
    // Both end points are tested as well, so a nearest approach at the very start or end is not
    // lost to rounding.
    float best = std::min({PointBoxDistanceSquare(start, b), PointBoxDistanceSquare(end, b),
                           PointBoxDistanceSquare(Add(start, Mul(sweep, 0.5f * (lo + hi))), b)});
    return best <= r * r;
}

Obb TriggerBox(const WTrigger& t)
{
    // The trigger stores full sizes while the box tests take half extents. The y axis comes from
    // YAxis, as it is not stored.
    Obb b;
    b.c = ToV(t.position);
    b.axis[0] = ToV(t.xAxis);
    b.axis[1] = ToV(t.YAxis());
    b.axis[2] = ToV(t.zAxis);
    b.half[0] = t.width * 0.5f;
    b.half[1] = t.height * 0.5f;
    b.half[2] = t.depth * 0.5f;
    return b;
}

// A body that reports no velocity counts as standing still, which also lets it pass the one-sided
// test.
V3 Velocity(const IRigidBody& body)
{
    const bVector3* v = body.GetLinearVelocity();
    return v != nullptr ? ToV(*v) : V3{0, 0, 0};
}

V3 Position(const IRigidBody& body)
{
    const bVector3* p = body.GetPosition();
    return p != nullptr ? ToV(*p) : V3{0, 0, 0};
}

// One-sided triggers ignore bodies moving against their z axis.
bool PassesOneSided(const WTrigger& t, const IRigidBody& body)
{
    // Zero passes, so a body at rest or moving across the z axis still counts.
    return (t.flags & WTrigger::kOneSided) == 0 || Dot(Velocity(body), ToV(t.zAxis)) >= 0.0f;
}

float HorizontalDistanceSquare(V3 a, V3 b)
{
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

bool VerticalOverlap(const WTrigger& t, V3 p, float r)
{
    // The trigger's height is centred on its position. Touching the bottom face counts as overlap,
    // touching the top face does not.
    return p.y + r >= t.position.y - t.height * 0.5f && t.position.y + t.height * 0.5f > p.y - r;
}

// Null before Create and after Destroy, so code outside the set's own methods checks it first.
WTriggerSet* gSet = nullptr;
WTriggerSet::OwnerLookup gOwnerLookup = nullptr;
WTriggerSet::KeyLookup gKeyLookup = nullptr;
WTriggerRudarProxy* gActiveHead = nullptr; // circular list; the head is the oldest

} // namespace

// ---- WTrigger ----

bVector3 WTrigger::YAxis() const
{
    // An upright trigger gets exact world up without its other axes being read.
    if ((flags & kTilted) == 0)
        return bVector3{0.0f, 1.0f, 0.0f};
    // z cross x, in this order, gives the upward axis: (0,0,1) with (1,0,0) yields (0,1,0).
    V3 y = Cross(ToV(zAxis), ToV(xAxis));
    return bVector3{y.x, y.y, y.z};
}

// h holds half extents. With h = (2, 1, 3) the trigger becomes 4 wide, 2 high and 6 deep, and its
// radius is sqrt(14), about 3.74, the sphere through the box's corners. The matrix rows v0 to v2
// are the axes and v3 is the position.
void WTrigger::SetTransform(const bMatrix4& m, const bVector3& h)
{
    flags = (flags & ~kShapeMask) | (kBox << 4);
    height = 2.0f * h.y;
    // For a unit y axis, 0.999 is a lean of about 2.6 degrees; anything less is treated as
    // upright.
    if (m.v1.y < 0.999f)
        flags |= kTilted;
    else
        flags &= ~kTilted;
    position = bVector3{m.v3.x, m.v3.y, m.v3.z};
    radius = Len(ToV(h));
    xAxis = bVector3{m.v0.x, m.v0.y, m.v0.z};
    width = 2.0f * h.x;
    zAxis = bVector3{m.v2.x, m.v2.y, m.v2.z};
    depth = 2.0f * h.z;
    // Must come last, because the proxy's box is computed from the radius and height set above.
    UpdateProxy(&position);
}

// A null point removes the proxy. Otherwise an existing proxy is moved, and a missing one is
// created and added to the physics world if there is one.
void WTrigger::UpdateProxy(const bVector3* at)
{
    if (at == nullptr) {
        if (proxy != nullptr) {
            // The phantom leaves the world before the trigger gives up its own reference.
            if (proxy->getWorld() != nullptr && GetPhysicsWorld() != nullptr)
                GetPhysicsWorld()->RemovePhantom(proxy);
            proxy->removeReference();
            proxy = nullptr;
        }
        return;
    }
    // Sideways the box reaches the full radius, so it fits the shape at any heading. The margin is
    // added in full on each side there, but split between top and bottom.
    const float m = kProxyMargin;
    hkAabb box;
    box.m_min = hkVector4(at->x - (radius + m), at->y - (height + m) * 0.5f, at->z - (radius + m));
    box.m_max = hkVector4(at->x + (radius + m), at->y + (height + m) * 0.5f, at->z + (radius + m));
    if (proxy != nullptr) {
        // Storing the box is not enough for a proxy already in a world; the broad phase has to be
        // told of the new bounds too.
        proxy->assignAabb(box);
        if (proxy->getWorld() != nullptr)
            proxy->updateBroadPhaseAabb(box);
        return;
    }
    // Made in the physics memory, which the proxy's last reference gives it back to.
    proxy = hkCreateObject<WTriggerRudarProxy>(this, box);
    if (proxy != nullptr && GetPhysicsWorld() != nullptr)
        GetPhysicsWorld()->AddPhantom(proxy);
}

// Cuts the trigger's ties before it goes away. The event block is freed unless kNotOwned is set,
// so an owned one must come from new[]. Dropping the pairs keeps the set from firing a trigger
// that is gone.
void WTrigger::Release()
{
    if ((flags & kNotOwned) == 0 && eventType != nullptr) {
        delete[] eventType;
        eventType = nullptr;
    }
    UpdateProxy(nullptr);
    if (gSet != nullptr)
        gSet->RemovePairsOf(this);
}

// The first word of the event block is the key of its event type. If the type is unknown or cannot
// be created, no event is made, but a one-shot trigger is still used up.
void WTrigger::Fire(uint32_t objectKey)
{
    if (eventType != nullptr) {
        const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(*eventType);
        if (type != nullptr && (type->kind & EventSys::kEventHasCreate) != 0 && type->create != nullptr) {
            // A record of the type's size holding the block's fields, the rest zero; the context
            // carries the trigger, its position, the object and the pass.
            std::vector<uint8_t> record(std::max<uint32_t>(type->recordSize, 4), 0);
            // The copy is bounded by both sizes: a 32-byte record with a 20-byte block gets 20
            // bytes and keeps 12 zeros. The minimum of 4 covers the key word.
            std::memcpy(record.data(), eventType, std::min<size_t>(record.size(), std::max<uint32_t>(eventBytes, 4)));
            EventSys::DynamicData context =
                EventSys::MakeTriggerContext(*this, gSet != nullptr ? gSet->pass : 0, objectKey);
            type->create(record.data(), &context);
        }
    }
    // Admits rejects a trigger without kEnabled, so hits on it still waiting in the same update
    // are dropped.
    if ((flags & kOneShot) != 0)
        flags &= ~kEnabled;
}

// The block handed out still belongs to the trigger and must not be used after Release. Pass null
// to ask only about the type.
bool WTrigger::HasEventType(uint32_t key, const uint32_t** block) const
{
    if (eventType == nullptr || *eventType != key)
        return false;
    if (block != nullptr)
        *block = eventType;
    return true;
}

// ---- WTriggerRudarProxy ----

WTriggerRudarProxy::WTriggerRudarProxy(WTrigger* trigger, const hkAabb& box)
    : hkpAabbPhantom(box, kFilterInfo), fTrigger(trigger)
{
    // The cast to ICollidableOwner comes before the pointer becomes a number, because readers turn
    // the number back into exactly that type and a base may sit at a different address.
    m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(this)));
}

// Without this the active list would keep a pointer to a destroyed proxy.
WTriggerRudarProxy::~WTriggerRudarProxy() { LeaveActive(); }

// Stores only entities whose owner is a rigid body, which is what lets the update turn each
// overlap's user data into an owner without checking again.
void WTriggerRudarProxy::addOverlap(const hkpCollidable* collidable)
{
    if (collidable->m_broadPhaseHandle.m_type != hkpWorldObject::BROAD_PHASE_ENTITY)
        return;
    auto* owner = reinterpret_cast<ICollidableOwner*>(uintptr_t(hkpWorldObject::fromCollidable(collidable)->m_userData));
    if (owner == nullptr || owner->GetOwnerKind() != ICollidableOwner::kRigidBody)
        return;
    // The proxy joins before the base call and leaves again if the base kept nothing, so it is
    // listed only while it holds an overlap.
    if (m_overlappingCollidables.getSize() == 0)
        JoinActive();
    hkpAabbPhantom::addOverlap(collidable);
    if (m_overlappingCollidables.getSize() == 0)
        LeaveActive();
}

void WTriggerRudarProxy::removeOverlap(const hkpCollidable* collidable)
{
    if (m_overlappingCollidables.getSize() == 0)
        return;
    hkpAabbPhantom::removeOverlap(collidable);
    if (m_overlappingCollidables.getSize() == 0)
        LeaveActive();
}

// A null fNext means "not listed", so joining twice does nothing. A lone proxy links to itself; a
// later one goes in just before the head, which keeps the order of joining.
void WTriggerRudarProxy::JoinActive()
{
    if (fNext != nullptr)
        return;
    if (gActiveHead == nullptr) {
        gActiveHead = this;
        fPrev = fNext = this;
        return;
    }
    WTriggerRudarProxy* tail = gActiveHead->fPrev;
    tail->fNext = this;
    fPrev = tail;
    fNext = gActiveHead;
    gActiveHead->fPrev = this;
}

void WTriggerRudarProxy::LeaveActive()
{
    if (fNext == nullptr)
        return;
    if (fNext == this) {
        gActiveHead = nullptr;
    } else {
        fPrev->fNext = fNext;
        fNext->fPrev = fPrev;
        // The next proxy in line is now the oldest, so it becomes the head.
        if (gActiveHead == this)
            gActiveHead = fNext;
    }
    fPrev = fNext = nullptr;
}

WTriggerRudarProxy* WTriggerRudarProxy::FirstActive() { return gActiveHead; }

// The ring has no null end, so reaching the head again ends the walk. The current proxy must stay
// listed until this is called.
WTriggerRudarProxy* WTriggerRudarProxy::NextActive() const { return fNext == gActiveHead ? nullptr : fNext; }

// ---- WTriggerSet ----

void WTriggerSet::SetLookups(OwnerLookup owner, KeyLookup key)
{
    gOwnerLookup = owner;
    gKeyLookup = key;
}

WTriggerSet* WTriggerSet::Get() { return gSet; }

WTriggerSet* WTriggerSet::Create()
{
    if (gSet == nullptr)
        gSet = new WTriggerSet;
    return gSet;
}

void WTriggerSet::Destroy()
{
    delete gSet;
    gSet = nullptr;
}

// A trigger with kNeedsSetEnabled also depends on the set's own switch. The masks need just one
// bit in common.
bool WTriggerSet::Admits(const WTrigger& t, const WTriggerObject& object) const
{
    if ((t.flags & WTrigger::kEnabled) == 0)
        return false;
    if ((t.flags & WTrigger::kNeedsSetEnabled) != 0 && !enabled)
        return false;
    return (t.ObjectMask() & object.triggerMask) != 0;
}

void WTriggerSet::Update(float dt)
{
    // Fire copies the pass into the event context: 1 for hits found now, 2 for objects that left.
    pass = 1;
    // A fired event may change the list (a one-shot, a smacked prop): take the overlaps first.
    std::vector<std::pair<WTrigger*, ICollidableOwner*>> hits;
    for (WTriggerRudarProxy* p = WTriggerRudarProxy::FirstActive(); p != nullptr; p = p->NextActive()) {
        const auto& overlaps = p->getOverlappingCollidables();
        for (int i = 0; i < overlaps.getSize(); ++i) {
            auto* owner = reinterpret_cast<ICollidableOwner*>(
                uintptr_t(hkpWorldObject::fromCollidable(overlaps[i])->m_userData));
            hits.emplace_back(p->GetTrigger(), owner);
        }
    }
    for (auto& [trigger, owner] : hits) {
        WTriggerObject object;
        // The owner is looked up only when its turn comes, and one that the lookup refuses or that
        // has no body is skipped.
        if (gOwnerLookup != nullptr && gOwnerLookup(owner, &object) && object.body != nullptr)
            TestProxyObject(object, trigger, dt);
    }

    pass = 2;
    for (auto it = fPairs.begin(); it != fPairs.end();) {
        const uint32_t key = it->first;
        WTrigger* trigger = it->second;
        WTriggerObject object;
        // An object that no longer exists did not leave the volume, so its pair is dropped without
        // an event.
        if (key == 0 || gKeyLookup == nullptr || !gKeyLookup(key, &object) || object.body == nullptr) {
            it = fPairs.erase(it);
            continue;
        }
        bool inside;
        // Simple bodies are tested as moving spheres; the others go through the test that uses
        // their oriented box.
        if (object.body->IsSimpleBody()) {
            inside = TestBody(object, *trigger, dt);
        } else {
            V3 d = Mul(Velocity(*object.body), dt);
            inside = TestPoint(object, *trigger, bVector3{d.x, d.y, d.z});
        }
        if (inside) {
            ++it;
            continue;
        }
        // The pair is erased before firing, so HasPair already answers false while the event is
        // being created.
        it = fPairs.erase(it);
        trigger->Fire(key);
    }
}

void WTriggerSet::TestProxyObject(const WTriggerObject& object, WTrigger* trigger, float dt)
{
    if (!Admits(*trigger, object))
        return;
    // The test looks one step ahead: a speed of 30 with dt 0.02 moves the body 0.6.
    V3 d = Mul(Velocity(*object.body), dt);
    if (TestPoint(object, *trigger, bVector3{d.x, d.y, d.z}))
        OnHit(trigger, object.key);
}

// Tests a single trigger with a displacement chosen by the caller. True means the object hit, even
// if an exit-mode trigger only stored the pair and has not fired.
bool WTriggerSet::TestObject(const WTriggerObject& object, const bVector3& displacement, WTrigger* trigger)
{
    if (trigger == nullptr || object.body == nullptr || !Admits(*trigger, object))
        return false;
    if (!TestPoint(object, *trigger, displacement))
        return false;
    OnHit(trigger, object.key);
    return true;
}

// An exit-mode trigger waits for the object to leave, which needs a key that can be looked up
// later; without one it fires now. Without kExitMode both branches at the end fire, so
// kFireEveryHit matters only for exit-mode triggers, which then also fire while the object is
// inside.
void WTriggerSet::OnHit(WTrigger* trigger, uint32_t key)
{
    if ((trigger->flags & WTrigger::kExitMode) != 0) {
        WTriggerObject live;
        if (key != 0 && gKeyLookup != nullptr && gKeyLookup(key, &live))
            fPairs.emplace(key, trigger);
        else
            trigger->Fire(key);
    }
    if ((trigger->flags & WTrigger::kFireEveryHit) != 0)
        trigger->Fire(key);
    else if ((trigger->flags & WTrigger::kExitMode) == 0)
        trigger->Fire(key);
}

bool WTriggerSet::TestPoint(const WTriggerObject& object, const WTrigger& t, const bVector3& dv)
{
    const IRigidBody& body = *object.body;
    const float r = body.GetRadius();
    const V3 d = ToV(dv);
    const V3 p = Add(Position(body), d);
    // A generous bound around the predicted position: moving 0.5 with body radius 1 and trigger
    // radius 4 reaches 5.5. It settles spheres alone, while for boxes it is a cheap filter before
    // the costly test.
    const float reach = Len(d) + r + t.radius;
    const V3 P = ToV(t.position);
    switch (t.GetShape()) {
    case WTrigger::kSphere:
        return Len(Sub(P, p)) <= reach && PassesOneSided(t, body);
    case WTrigger::kCylinder:
        if (HorizontalDistanceSquare(P, p) > reach * reach || !PassesOneSided(t, body))
            return false;
        return VerticalOverlap(t, p, r);
    case WTrigger::kBox: {
        if (HorizontalDistanceSquare(P, p) > reach * reach || !PassesOneSided(t, body))
            return false;
        bMatrix4 m;
        body.GetMatrix(&m);
        bVector3 h;
        body.GetDimensions(&h);
        // The body's box is placed where it will be after the step but keeps its present
        // orientation. The dimensions are used as half extents.
        Obb own;
        own.c = p;
        own.axis[0] = ToV(m.v0);
        own.axis[1] = ToV(m.v1);
        own.axis[2] = ToV(m.v2);
        own.half[0] = h.x;
        own.half[1] = h.y;
        own.half[2] = h.z;
        // The sweep reaches back from the predicted position to the current one, so a fast body
        // cannot skip a thin trigger between steps.
        return SweptBoxesOverlap(own, d, TriggerBox(t));
    }
    default:
        return false;
    }
}

// The counterpart of TestPoint for simple bodies: the body is a sphere throughout, so no matrix or
// dimensions are needed.
bool WTriggerSet::TestBody(const WTriggerObject& object, const WTrigger& t, float dt)
{
    const IRigidBody& body = *object.body;
    const float r = body.GetRadius();
    const V3 d = Mul(Velocity(body), dt);
    const V3 p = Add(Position(body), d);
    const float s = body.GetSpeed() * dt + r;
    const V3 P = ToV(t.position);
    switch (t.GetShape()) {
    case WTrigger::kBox:
        return PassesOneSided(t, body) && SweptSphereHitsBox(p, d, r, TriggerBox(t));
    case WTrigger::kSphere: {
        V3 e = Sub(P, p);
        return Dot(e, e) < (t.radius + s) * (t.radius + s) && PassesOneSided(t, body);
    }
    case WTrigger::kCylinder:
        return HorizontalDistanceSquare(P, p) < (t.radius + s) * (t.radius + s) && PassesOneSided(t, body) &&
               VerticalOverlap(t, p, r);
    default:
        return false;
    }
}

// Appends to `out` without clearing it. Height is checked only by the box query; the circle test
// afterwards compares horizontal distance against both radii together.
void WTriggerSet::FindTriggersNear(const bVector3& point, float r, std::vector<WTrigger*>* out) const
{
    hkSKDPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr || out == nullptr)
        return;
    std::vector<ICollidableOwner*> owners;
    world->QueryAabb(bVector3{point.x - r, point.y - r, point.z - r}, bVector3{point.x + r, point.y + r, point.z + r},
                     owners);
    for (ICollidableOwner* owner : owners) {
        // The kind check is what makes the downcast to a proxy valid.
        if (owner->GetOwnerKind() != ICollidableOwner::kTrigger)
            continue;
        auto* proxy = static_cast<WTriggerRudarProxy*>(owner);
        WTrigger* t = proxy->GetTrigger();
        const float reach = t->radius + r;
        if (HorizontalDistanceSquare(ToV(t->position), ToV(point)) < reach * reach)
            out->push_back(t);
    }
}

void WTriggerSet::RemovePairsOf(const WTrigger* trigger)
{
    // erase returns the following pair, so the walk stays valid while entries disappear.
    for (auto it = fPairs.begin(); it != fPairs.end();)
        it = it->second == trigger ? fPairs.erase(it) : std::next(it);
}

bool WTriggerSet::HasPair(const WTrigger* trigger, uint32_t key) const
{
    // The stored pairs hold non-const pointers, so the cast only serves to build a matching key;
    // the trigger is not changed.
    return fPairs.count({key, const_cast<WTrigger*>(trigger)}) != 0;
}
